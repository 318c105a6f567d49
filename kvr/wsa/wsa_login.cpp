// Tenant login and the service version.
#include "kvr/wsa/wsa_login.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_soap_calls.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "webservices_hesk.h"

const char kvr_wsa_fixed_version[] = "5.2.0-April 28 2019-0-|-1.0-5.2.0";

namespace {

// Copy of the fixed version text into *resp; 0 or 2.
int fixed_version_copy(char **resp)
{
    *resp = KVR_STRDUP(kvr_wsa_fixed_version);
    KVR_REQUIRE(*resp != nullptr, KVR_NOT_NULL_TEXT(*resp), KVR_COPY_FAILED);
    return 0;
}

}  // namespace

int kvr__wsa_do_login(unsigned char flag)
{
    if (tenant_login) return 0;
    std::unique_ptr<kvr_connection_descriptor_t> cd(new (std::nothrow) kvr_connection_descriptor_t());
    KVR_REQUIRE(cd != nullptr, KVR_NOT_NULL_TEXT(cd), KVR_WSA_NOMEM);
    KVR_PASS_ON(kvr__wsa_get_connection_descriptor(cd.get()));
    const kvr_login_record_t login = {cd->version, cd->raw_version, cd->transportVersion,
                                      cd->time_stamp};
    int st = webservices__proxy_login(flag, &login);
    if (flag == 1) {
        tenant_login = st == 0;
        zrm_offline = st != 0;
    }
    KVR_PASS_ON(st);
    return 0;
}

int kvr_wsa_version_rest(char **resp)
{
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    KVR_FREE(*resp);
    if (gruvo_connection || tenant_login) return fixed_version_copy(resp);
    if (zrm_offline) return 0;

    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_VERSION;
    int st = kvr_wsa_build_request(&zrm_rqst);
    if (st == 0) {
        kvr_string_response_t answer = {};
        st = kvr_zrm_get_version(&zrm_rqst, &answer);
        if (st == 0)
            *resp = answer.str;
        else
            KVR_FREE(answer.str);
    }
    kvr_wsa_free_request(&zrm_rqst);
    KVR_PASS_ON(st);
    return 0;
}

int kvr_wsa_version_soap(char **resp)
{
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    KVR_FREE(*resp);
    KVR_PASS_ON(kvr_wsa_soap_ready());

    kvr_soap_request_descriptor<DorvakApplicationsServices4__RequestDescriptor> descriptor;
    _DorvakApplicationsServices1__getVersion request = {};
    request.param0 = descriptor.fill(1);
    _DorvakApplicationsServices1__getVersionResponse response = {};
    int st = kvr_wsa_soap_call(0, &request, &response);
    if (st == 0 && !KVR_PTR_OK(response.return_)) {
        // a reply without its text is a malformed version
        kvr_internal_failure("((ullong)(response.return_) > 1000)", __FILE__, __LINE__);
        st = KVR_WSA_BAD_ARG;
    }
    if (st == 0) {
        *resp = KVR_STRDUP(response.return_);
        if (!KVR_PTR_OK(*resp)) {
            kvr_internal_failure("((ullong)(*resp) > 1000)", __FILE__, __LINE__);
            *resp = nullptr;
            st = KVR_WSA_NOMEM;
        }
    }
    kvr_wsa_soap_end();
    KVR_PASS_ON(st);
    return 0;
}

int kvr__wsa_get_version(char **resp)
{
    KVR_PASS_ON(gruvo_connection && soap_protocol ? kvr_wsa_version_soap(resp)
                                                  : kvr_wsa_version_rest(resp));
    return 0;
}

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
    unsigned char old = st == 0 && version != nullptr && strcmp(version, "5.1.0") < 0;
    KVR_FREE(version);
    return old;
}
