// The process-wide state: flags, descriptors, the SOAP context and the kept
// raw reply, the release of what they own and the reset of them all.
#include "kvr/wsa/wsa_state.h"

#include <cstdio>
#include <cstdlib>

#include <stdsoap2.h>

unsigned char zrm_offline = 0;
unsigned char service_approved = 0;
unsigned char gruvo_connection = 0;
unsigned char tenant_mode = 0;
unsigned char tenant_login = 0;
unsigned char proxy_in_use = 0;
unsigned char proxy_auth_failed = 0;
unsigned char connection_in_progress = 0;
// The one flag that starts at 1: the server counts as compatible until something clears it.
// kvr_wsa_reset_state has to restore this value separately from the zeroed flags.
unsigned char server_compatible = 1;
unsigned char soap_protocol = 0;
unsigned char linux_os = 0;
unsigned char http_scheme = 0;

char ws_report_path[KVR_REPORT_PATH_MAX + 1] = "web_service_report";

// The descriptors start zeroed, so a release before any of them is filled meets only null
// pointers.
kvr_server_descriptor_t server_descriptor = {};
kvr_request_descriptor_t request_descriptor = {};
kvr_proxy_descriptor_t proxy_descriptor = {};
struct soap *soap_descriptor = nullptr;

// Pointer and length describe one buffer and must change together.
char *raw_data = nullptr;
int raw_data_len = 0;

// ---- flags ----------------------------------------------------------------------------------

unsigned char kvr__wsa_zrm_offline(void) { return zrm_offline; }
// Takes effect on the next operation: with the flag set, the part and package searches return 0
// without contacting a service. The value is stored as given, not reduced to 0 or 1.
void kvr__wsa_set_zrm_offline(unsigned char flag) { zrm_offline = flag; }
unsigned char kvr__wsa_gruvo_connection(void) { return gruvo_connection; }
unsigned char kvr__wsa_soap_protocol(void) { return soap_protocol; }
unsigned char kvr__wsa_linux_os(void) { return linux_os; }
unsigned char kvr__wsa_tenant_mode(void) { return tenant_mode; }
void kvr__wsa_set_tenant_mode(unsigned char flag) { tenant_mode = flag; }
unsigned char kvr__wsa_tenant_login(void) { return tenant_login; }
unsigned char kvr__wsa_service_approved(void) { return service_approved; }
void kvr__wsa_set_service_approved(unsigned char flag) { service_approved = flag; }

// ---- release and reset ----------------------------------------------------------------------------

void kvr_wsa_release_proxy_texts(void)
{
    // Only the three owned texts are released. The auth_realm member is a const pointer that is
    // left out here, so it must not be given memory that needs releasing.
    KVR_FREE(proxy_descriptor.host_url);
    KVR_FREE(proxy_descriptor.user_id);
    KVR_FREE(proxy_descriptor.password);
}

// Ends one message but keeps the context set up for the next call. Reply data lives in context
// memory, so anything still needed must be copied out first.
void kvr_wsa_soap_end(void)
{
    if (soap_descriptor == nullptr) return;
    // the bindings are C++: what a reply or fault made is deleted first
    soap_destroy(soap_descriptor);
    soap_end(soap_descriptor);
}

void kvr_wsa_soap_release(void)
{
    if (soap_descriptor == nullptr) return;
    kvr_wsa_soap_end();
    // soap_done closes down the context's internals but does not release the structure itself,
    // hence the separate free after it. The message data has to go before both.
    soap_done(soap_descriptor);
    free(soap_descriptor);
    // The null pointer is what the other SOAP functions test for a context that is not set up; it
    // also makes a second release do nothing.
    soap_descriptor = nullptr;
}

// A new owned text in the request or server descriptor needs a line here, since the reset
// overwrites the structures afterwards and its pointer would be lost. The kept raw reply is not
// covered.
void kvr_wsa_release_state(void)
{
    kvr_client_details_t &cd = request_descriptor.client_details;
    KVR_FREE(cd.build);
    KVR_FREE(cd.transport_version[0]);
    KVR_FREE(cd.transport_version[1]);
    KVR_FREE(cd.version);
    KVR_FREE(cd.raw_version);
    KVR_FREE(request_descriptor.attachment_content_type);
    KVR_FREE(request_descriptor.domain_type[0]);
    KVR_FREE(request_descriptor.domain_type[1]);
    KVR_FREE(request_descriptor.initiator);
    KVR_FREE(server_descriptor.user_id);
    KVR_FREE(server_descriptor.password);
    KVR_FREE(server_descriptor.host_url);
    KVR_FREE(server_descriptor.zrm_version);
    KVR_FREE(server_descriptor.server_version);
    KVR_FREE(server_descriptor.first_host_url);
    kvr_wsa_release_proxy_texts();
    kvr_wsa_soap_release();
}

void kvr_wsa_reset_state(void)
{
    // Must come first: the assignments below overwrite the pointers through which the texts are
    // released.
    kvr_wsa_release_state();
    zrm_offline = service_approved = gruvo_connection = tenant_mode = tenant_login = 0;
    proxy_in_use = proxy_auth_failed = connection_in_progress = 0;
    soap_protocol = linux_os = http_scheme = 0;
    server_compatible = 1;
    snprintf(ws_report_path, sizeof ws_report_path, "%s", "web_service_report");
    // Fresh values clear the numbers as well, such as port and timeout, which the release leaves
    // as they were.
    server_descriptor = kvr_server_descriptor_t{};
    request_descriptor = kvr_request_descriptor_t{};
    proxy_descriptor = kvr_proxy_descriptor_t{};
    // The raw reply is released here because kvr_wsa_release_state leaves it alone; the length
    // follows so that it never describes a released buffer.
    KVR_FREE(raw_data);
    raw_data_len = 0;
}
