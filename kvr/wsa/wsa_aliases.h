/*
 * Manufacturer aliases: the alias list of a customer and the operations by
 * name on the classic HTTP and tenant roads.
 */
#ifndef KVR_WSA_ALIASES_H
#define KVR_WSA_ALIASES_H

#include "kvr/kvr_wsa.h"

/*
 * Writes into guid_p (KVR_GUID_SIZE bytes) the GUID of the alias named alias_name in
 * the count rows, as they apply to the id of customer (looked up here), or an
 * empty text. 0; 296001 when guid_p is absent; the lookup's status.
 */
int kvr_wsa_find_alias_guid(const char *customer, const char *alias_name, char **rows, int count,
                            char *guid_p);

/* The same for a customer id already looked up (NULL: none). */
int kvr_wsa_find_alias_guid_for_id(const char *customer_id, const char *alias_name, char **rows,
                                   int count, char *guid_p);

#endif /* KVR_WSA_ALIASES_H */
