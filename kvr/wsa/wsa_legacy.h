/*
 * The legacy searches, the SOAP road of parts geometry and the SOAP-protocol
 * variants: helpers shared by their files and the steps the tests call.
 */
#ifndef KVR_WSA_LEGACY_H
#define KVR_WSA_LEGACY_H

#include "kvr/kvr_wsa.h"

struct xsd__base64Binary;

/* Standard locations of the part-status check, by index 0 to 2. */
#define KVR_STANDARD_LOCATIONS 3

/* The words of the temporary-data options 0 to 3; 296001 for any other. */
int kvr_wsa_temporary_option_name(int option, const char **name);

/* checkStatus (call id 3) of the record's part keys; location option 0 gives
 * Site, 1 Site and Corporate, any other all three. On success *reply is the
 * response's data in the SOAP context's memory (or NULL) and the message is
 * left open for the caller. */
int kvr_wsa_check_status_soap(kvr_zrm_rqst_t *rqst, int option, struct xsd__base64Binary **reply);

/* getPartsForPartsStatus (call id 4) of the status data: *text (the
 * caller's) the decoded reply, *length its length. Ends the message on every
 * path. */
int kvr_wsa_parts_for_status_soap(const char *content_type, const struct xsd__base64Binary *status,
                                  char **text, unsigned int *length);

/* The GUID of a package-search reply document: the first <guid> element's
 * text, else the first guid="..." attribute; 1 to 255 characters, else none.
 * Returns 1 and copies at most size - 1 characters into guid when found. */
int kvr_wsa_guid_of_reply(const char *reply, char *guid, size_t size);

/* The package lookup of a temporary part on the SOAP road: the GUID of the
 * one package the legacy package search finds by name; 296007 when none. */
int kvr_wsa_resolve_temp_package_soap(const kvr_filter_t *filter, char *guid, size_t size);

/* The SOAP variant of the manufacturers list. */
int kvr_wsa_all_manufacturers_soap(char ***resp, int *resp_length);

#endif /* KVR_WSA_LEGACY_H */
