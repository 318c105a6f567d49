// The version call of the SOAP road without the readiness checks: the probe
// of the first connection.
#include "kvr/wsa/soap/wsa_soap.h"
#include "soapH.h"

int kvr_wsa_soap_version(char **resp)
{
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    KVR_FREE(*resp);
    kvr_soap_request_descriptor<DorvakApplicationsServices4__RequestDescriptor> descriptor;
    _DorvakApplicationsServices1__getVersion request = {};
    request.param0 = descriptor.fill(1);
    _DorvakApplicationsServices1__getVersionResponse response = {};
    int st = kvr_wsa_soap_call(0, &request, &response);
    if (st == 0 && !KVR_PTR_OK(response.return_)) {
        // a reply without its text is a malformed version
        kvr_internal_failure(KVR_PTR_TEXT(response.return_), __FILE__, __LINE__);
        st = KVR_WSA_BAD_ARG;
    }
    if (st == 0) {
        *resp = KVR_STRDUP(response.return_);
        if (!KVR_PTR_OK(*resp)) {
            kvr_internal_failure(KVR_PTR_TEXT(*resp), __FILE__, __LINE__);
            *resp = nullptr;
            st = KVR_WSA_NOMEM;
        }
    }
    kvr_wsa_soap_end();
    KVR_PASS_ON(st);
    return 0;
}
