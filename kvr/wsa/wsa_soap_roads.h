/*
 * SOAP roads of the operations that take one in direct mode while the
 * SOAP-protocol flag is set. Same arguments and results as the operations.
 */
#ifndef KVR_WSA_SOAP_ROADS_H
#define KVR_WSA_SOAP_ROADS_H

#include "kvr/kvr_wsa.h"

/* The version after the readiness checks. */
int kvr_wsa_version_soap(char **resp);
int kvr_wsa_part_metadata_soap(char **resp);
int kvr_wsa_package_metadata_soap(char **resp);
int kvr_wsa_package_by_name_soap(const char *names, char **resp);
int kvr_wsa_parts_geometry_soap(kvr_zrm_rqst_t *rqst, char **resp);
int kvr_wsa_extend_search_part_soap(const char *mcode, const char *mpn, int max_part_num,
                                    char **resp);

#endif /* KVR_WSA_SOAP_ROADS_H */
