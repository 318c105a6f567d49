/*
 * Temporary parts: a new part modelled on an existing part or given an
 * existing graphics package.
 */
#ifndef KVR_WSA_TEMPORARY_H
#define KVR_WSA_TEMPORARY_H

#include "kvr/kvr_wsa.h"

/* Completes a filled request record of type 26 or 27, sends it and releases
 * it; *reply_ok tells whether the service answered True. Offline: 0 unsent. */
int kvr_wsa_send_temporary(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok);

/* The GUID of the package named pkg_name into pkg_guid_p (KVR_GUID_SIZE bytes) and
 * whether it was found; 296007 when the search finds none. */
int kvr_wsa_resolve_temp_package(const char *pkg_name, char *pkg_guid_p, bool *found_p);

#endif /* KVR_WSA_TEMPORARY_H */
