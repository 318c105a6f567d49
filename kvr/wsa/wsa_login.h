/*
 * Tenant login and the service version.
 */
#ifndef KVR_WSA_LOGIN_H
#define KVR_WSA_LOGIN_H

#include "kvr/kvr_wsa.h"

/* The version text used in direct mode and after a tenant login. */
extern const char kvr_wsa_fixed_version[];

/* The two roads of kvr__wsa_get_version. */
int kvr_wsa_version_rest(char **resp);
int kvr_wsa_version_soap(char **resp);

#endif /* KVR_WSA_LOGIN_H */
