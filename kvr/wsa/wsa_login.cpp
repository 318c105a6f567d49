// Tenant login, the service version and what it tells: the version info,
// the old service, single-step validation.
#include <cstdio>
#include <cstring>
#include <memory>

#include "kvr/wsa/soap/wsa_soap.h"
#include "kvr/wsa/wsa_connection.h"
#include "kvr/wsa/wsa_state.h"
#include "webservices_hesk.h"

// Logs in to the tenant service and answers questions that depend on the service's version text.
// kvr__wsa_do_login with flag 1 records its outcome in tenant_login and zrm_offline; zrm_offline
// in turn leaves the version info empty and lets single-step validation count as supported without
// a request. kvr__wsa_get_version picks the SOAP or the REST road, and its callers here print or
// compare the text and then free it.
int kvr__wsa_do_login(unsigned char flag)
{
    if (tenant_login) return 0;
    std::unique_ptr<kvr_connection_descriptor_t> cd(new (std::nothrow) kvr_connection_descriptor_t());
    KVR_REQUIRE(cd != nullptr, KVR_NOT_NULL_TEXT(cd), KVR_WSA_NOMEM);
    KVR_PASS_ON(kvr__wsa_get_connection_descriptor(cd.get()));
    const kvr_login_record_t login = {cd->version, cd->raw_version, cd->transportVersion,
                                      cd->time_stamp};
    int st = webservices__proxy_login(flag, &login);
    // Only flag 1 changes the shared state. Success sets tenant_login, so the next call returns at
    // once; failure sets zrm_offline before the status is passed on.
    if (flag == 1) {
        tenant_login = st == 0;
        zrm_offline = st != 0;
    }
    KVR_PASS_ON(st);
    return 0;
}

int kvr__wsa_get_version(char **resp)
{
    KVR_PASS_ON(kvr_wsa_soap_road() ? kvr_wsa_version_soap(resp)
                                    : kvr_wsa_version_rest(resp));
    return 0;
}

// The caller's buffer must hold KVR_VERSION_INFO_SIZE bytes. Direct and tenant connections are
// described without asking the service for its version.
int kvr__wsa_get_zrm_version_info(char *zrm_version_info)
{
    KVR_REQUIRE_PTR(zrm_version_info, KVR_WSA_BAD_ARG);
    zrm_version_info[0] = '\0';
    if (zrm_offline) return 0;
    const char *host = server_descriptor.host_url ? server_descriptor.host_url : "";
    const int port = server_descriptor.port;
    char *out = zrm_version_info;
    const size_t cap = KVR_VERSION_INFO_SIZE;
    if (gruvo_connection) {
        snprintf(out, cap, "%s %.512s:%d<br>%s",
                 hesk__nls_nlst("@$@#kvr_wsa@$@#GENERAL@$@#5726@$@#ZRM Server:"), host, port,
                 hesk__nls_nlst("@$@#kvr_wsa@$@#GENERAL@$@#5727@$@#ZRM Direct Connection"));
        return 0;
    }
    if (tenant_mode) {
        snprintf(out, cap, "%s %.512s:%d<br>%s",
                 hesk__nls_nlst("@$@#kvr_wsa@$@#GENERAL@$@#5731@$@#ZRM Server:"), host, port,
                 hesk__nls_nlst("@$@#kvr_wsa@$@#GENERAL@$@#5732@$@#ZRM Tenant Connection"));
        return 0;
    }
    char *version = nullptr;
    int st = kvr__wsa_get_version(&version);
    // The text decides here, not the status: without a version the buffer stays empty, even when
    // st is 0. With one, the line is composed and st is still returned.
    if (version == nullptr) {
        if (st != 0) KVR_TRACE();
        return st;
    }
    // host and reply text are bounded so the composed text fits the buffer
    char server[200];
    snprintf(server, sizeof server, "%s", hesk__nls_nlst("@$@#kvr_wsa@$@#GENERAL@$@#5739@$@#ZRM Server:"));
    snprintf(out, cap, "%s %.512s:%d<br>%s %.256s", server, host, port,
             hesk__nls_nlst("@$@#kvr_wsa@$@#GENERAL@$@#5740@$@#ZRM Version:"), version);
    KVR_FREE(version);
    return st;
}

unsigned char kvr__wsa_use_old_zrm_service(void)
{
    char *version = nullptr;
    int st = kvr__wsa_get_version(&version);
    // A failed request or a null text counts as not old. "5.0.9" gives 1, "5.1.0" gives 0.
    unsigned char old = st == 0 && version != nullptr && strcmp(version, "5.1.0") < 0;
    KVR_FREE(version);
    return old;
}

int kvr__wsa_single_step_validation_supported(unsigned char *supported_p)
{
    KVR_REQUIRE(KVR_PTR_OK(supported_p), "((ullong)(supported_p) > 1000)", KVR_WSA_BAD_ARG);
    *supported_p = 1;
    if (zrm_offline) return 0;
    char *version = nullptr;
    // the probe of the first connection; on the SOAP road after the readiness checks
    const int st = kvr_wsa_probe_checks_connection() ? kvr__wsa_check_connection(&version)
                                                     : kvr__wsa_get_version(&version);
    // A failed probe shows only in the flag, since the function still returns 0. "5.1.9" clears
    // the flag, "5.2.0" keeps it at 1.
    if (st != 0 || version == nullptr || strcmp(version, "5.2.0") < 0) *supported_p = 0;
    KVR_FREE(version);
    return 0;
}
