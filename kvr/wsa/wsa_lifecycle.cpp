// Initialisation and release of the service access interface: the modes,
// host, account, client identification, time-out and proxy from the
// environment and the settings, and the SOAP context of the SOAP road.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvr/wsa/soap/wsa_soap.h"
#include "kvr/wsa/wsa_cipher.h"
#include "kvr/wsa/wsa_state.h"

namespace {

const char kAuthRealm[] = "ZRM";

// Fails kvr__wsa_init with code after the INTERNAL line.
#define INIT_FAIL(text, code)                                   \
    do {                                                        \
        kvr_internal_failure((text), __FILE__, __LINE__);       \
        kvr__wsa_close();                                       \
        return (code);                                          \
    } while (0)

// Passes a failing status of an init step on, traced.
#define INIT_PASS_ON(expr)                                      \
    do {                                                        \
        int st_ = (expr);                                       \
        if (st_ != 0) {                                         \
            KVR_TRACE();                                        \
            kvr__wsa_close();                                   \
            return st_;                                         \
        }                                                       \
    } while (0)

// Replaces *slot with a copy of text; 0 or 296002 after the condition line.
int set_copy(char **slot, const char *text, const char *condition, const char *file, int line)
{
    KVR_FREE(*slot);
    *slot = KVR_STRDUP(text);
    if (*slot == nullptr) {
        kvr_internal_failure(condition, file, line);
        return KVR_WSA_NOMEM;
    }
    return 0;
}
#define SET_COPY(slot, text, condition) set_copy(&(slot), (text), (condition), __FILE__, __LINE__)

// Reads a decimal integer as "%d" does (white space, a sign, digits; what
// follows is ignored), without its wrap-around: a number beyond the range of
// long long reads as that range's end. False when there are no digits.
bool read_decimal(const char *text, long long *value)
{
    if (text == nullptr) return false;
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return false;
    *value = strtoll(text, nullptr, 10);
    return true;
}

const int kPortMax = 65535;
// the request record carries the time-out in milliseconds, as an int
const long long kTimeoutMax = INT_MAX / 1000;
const int kTimeoutDefault = 120;

// A service or proxy port: 1 to 65535.
bool port_in_range(long long port) { return port >= 1 && port <= kPortMax; }

// Time-out in seconds from ZRM_SERVICE_TIMEOUT: unset 120; not a number keeps
// the earlier value; negative or beyond what milliseconds can hold counts as
// not given (120, with a warning).
void read_timeout()
{
    const char *text = getenv("ZRM_SERVICE_TIMEOUT");
    long long seconds = 0;
    if (text == nullptr) {
        server_descriptor.timeout = kTimeoutDefault;
    } else if (read_decimal(text, &seconds)) {
        if (seconds >= 0 && seconds <= kTimeoutMax) {
            server_descriptor.timeout = (int)seconds;
        } else {
            server_descriptor.timeout = kTimeoutDefault;
            hesk__log_write("WARNING",
                            "Illegal value of environment variable ZRM_SERVICE_TIMEOUT\n"
                            "Application will use the default time-out of %d seconds\n",
                            kTimeoutDefault);
        }
    }
}

const char *setting_text(const char *name)
{
    const char *value = nullptr;
    int is_set = 0;
    if (hesk__cfg_get_text(name, &value, &is_set) != 0 || !is_set || value == nullptr) return "";
    return value;
}

int client_details_plain()
{
    struct {
        char **slot;
        const char *text;
        const char *condition;
    } const rows[] = {
        {&request_descriptor.client_details.build, "@BUILD_DATE@",
         "((ullong)(request_descriptor.client_details.build) > 1000)"},
        {&request_descriptor.client_details.transport_version[0], "2.0.0",
         "((ullong)(request_descriptor.client_details.transport_version[0]) > 1000)"},
        {&request_descriptor.client_details.transport_version[1], "1.0",
         "((ullong)(request_descriptor.client_details.transport_version[1]) > 1000)"},
        {&request_descriptor.client_details.version, "2.0",
         "((ullong)(request_descriptor.client_details.version) > 1000)"},
        {&request_descriptor.attachment_content_type, "XStream",
         "((ullong)(request_descriptor.attachment_content_type) > 1000)"},
        {&request_descriptor.domain_type[0], "GKF",
         "((ullong)(request_descriptor.domain_type[0]) > 1000)"},
        {&request_descriptor.domain_type[1], "VTORNIC",
         "((ullong)(request_descriptor.domain_type[1]) > 1000)"},
        {&request_descriptor.initiator, "vTornic", "((ullong)(request_descriptor.initiator) > 1000)"},
    };
    KVR_FREE(request_descriptor.client_details.raw_version);
    for (const auto &row : rows) {
        int st = set_copy(row.slot, row.text, row.condition, __FILE__, __LINE__);
        if (st != 0) return st;
    }
    return 0;
}

int client_details_enciphered()
{
    kvr_client_details_t &cd = request_descriptor.client_details;
    KVR_FREE(cd.build);
    KVR_PASS_ON(kvr_wsa_make_time_stamp(&cd.build));
    KVR_FREE(cd.transport_version[0]);
    KVR_PASS_ON(kvr_wsa_encrypt_field("3.0", &cd.transport_version[0]));
    KVR_FREE(cd.transport_version[1]);
    KVR_PASS_ON(kvr_wsa_encrypt_field("3.0", &cd.transport_version[1]));

    int major = 0, minor = 0;
    hesk__ver_get_version(&major, &minor);
    KVR_FREE(cd.raw_version);
    cd.raw_version = (char *)KVR_CALLOC(KVR_TEXT_SIZE, 1);
    KVR_REQUIRE(cd.raw_version != nullptr,
                KVR_NOT_NULL_TEXT(request_descriptor.client_details.raw_version), KVR_WSA_NOMEM);
    snprintf(cd.raw_version, KVR_TEXT_SIZE, "%d.%d", major, minor);
    KVR_FREE(cd.version);
    KVR_PASS_ON(kvr_wsa_encrypt_field(cd.raw_version, &cd.version));

    char **const rest[] = {&request_descriptor.attachment_content_type,
                           &request_descriptor.domain_type[0], &request_descriptor.domain_type[1],
                           &request_descriptor.initiator};
    const char *const conditions[] = {
        "((ullong)(request_descriptor.attachment_content_type) > 1000)",
        "((ullong)(request_descriptor.domain_type[0]) > 1000)",
        "((ullong)(request_descriptor.domain_type[1]) > 1000)",
        "((ullong)(request_descriptor.initiator) > 1000)"};
    for (size_t i = 0; i < sizeof rest / sizeof rest[0]; ++i) {
        int st = set_copy(rest[i], "vQNV", conditions[i], __FILE__, __LINE__);
        if (st != 0) return st;
    }
    return 0;
}

int proxy_settings()
{
    kvr_wsa_release_proxy_texts();
    // every exit without a complete proxy leaves the flag cleared: an earlier
    // initialisation may have set it
    proxy_in_use = 0;
    const char *host = getenv("ZRM_SERVICE_PROXY_HOST");
    if (host == nullptr || *host == '\0') {
        proxy_descriptor.port = 0;
        return 0;
    }
    proxy_descriptor.host_url = KVR_STRDUP(host);
    if (!KVR_PTR_OK(proxy_descriptor.host_url)) {
        kvr_internal_failure(KVR_PTR_TEXT(proxy_descriptor.host_url), __FILE__, __LINE__);
        kvr_wsa_release_proxy_texts();
        proxy_descriptor.port = 0;
        return KVR_WSA_NOMEM;
    }
    long long port = 0;
    const char *port_text = getenv("ZRM_SERVICE_PROXY_PORT");
    if (port_text == nullptr || *port_text == '\0' || !read_decimal(port_text, &port) ||
        !port_in_range(port)) {
        if (port > kPortMax)
            hesk__log_write("WARNING",
                            "Illegal value of environment variable ZRM_SERVICE_PROXY_PORT\n"
                            "Application will use no proxy\n");
        kvr_wsa_release_proxy_texts();
        proxy_descriptor.port = 0;
        return 0;
    }
    proxy_descriptor.port = (int)port;

    struct {
        const char *variable;
        char **slot;
        const char *condition;
    } const credentials[] = {
        {"ZRM_SERVICE_PROXY_USER", &proxy_descriptor.user_id,
         KVR_PTR_TEXT(proxy_descriptor.user_id)},
        {"ZRM_SERVICE_PROXY_PASSWORD", &proxy_descriptor.password,
         KVR_PTR_TEXT(proxy_descriptor.password)},
    };
    for (const auto &c : credentials) {
        const char *value = getenv(c.variable);
        if (value == nullptr || *value == '\0') continue;
        *c.slot = KVR_STRDUP(value);
        if (!KVR_PTR_OK(*c.slot)) {
            kvr_internal_failure(c.condition, __FILE__, __LINE__);
            kvr_wsa_release_proxy_texts();
            proxy_descriptor.port = 0;
            return KVR_WSA_NOMEM;
        }
    }
    proxy_in_use = 1;
    proxy_descriptor.auth_realm = kAuthRealm;
    return 0;
}

}  // namespace

// ---- initialisation and release ------------------------------------------------------------------

int kvr__wsa_init(const char *report_path)
{
    // the communication-error report: report_path with ".zrm" appended
    if (KVR_PTR_OK(report_path) && report_path[0] != '\0') {
        KVR_REQUIRE(strlen(report_path) <= KVR_REPORT_PATH_MAX,
                    "((report_path)?(int)strlen(report_path):0) <= 512", KVR_WSA_BAD_ARG);
        hesk__str_ncpy(ws_report_path, report_path, KVR_REPORT_PATH_MAX);
        hesk__str_ncat(ws_report_path, ".zrm", KVR_REPORT_PATH_MAX);
    }

    // the mode and connection flags of an earlier initialisation are cleared
    proxy_auth_failed = 0;
    gruvo_connection = 0;
    zrm_offline = 0;
    tenant_mode = 0;

    // tenant mode (ZRM_CONTENT_SERVICE) wins over direct mode (ZRM_DIRECT_CONNECTION)
    const char *content = getenv("ZRM_CONTENT_SERVICE");
    const char *direct = getenv("ZRM_DIRECT_CONNECTION");
    if (content != nullptr && strcmp(content, "YES") == 0)
        tenant_mode = 1;
    else
        gruvo_connection = direct != nullptr && strcmp(direct, "YES") == 0;

    // host and port from ZRM_SERVICE_HOST, where a first connection starts;
    // NO_HOST leaves the library offline
    KVR_FREE(server_descriptor.first_host_url);
    const char *host = getenv("ZRM_SERVICE_HOST");
    if (host != nullptr && strcmp(host, "NO_HOST") == 0) {
        // nothing of an earlier initialisation stays: no host, account,
        // client identification or proxy
        kvr__wsa_close();
        proxy_in_use = 0;
        service_approved = 0;
        zrm_offline = 1;
        hesk__log_write("WARNING",
                        "@$@#kvr_wsa@$@#GENERAL@$@#1669@$@#There is no connection to ZRM services, "
                        "because the ZRM host is defined as NO_HOST.\nThe ZRM is in offline mode, and "
                        "ZRM services are not available.\nIf you wish to access ZRM services, set a "
                        "legal host and port in\nenvironment variable ZRM_SERVICE_HOST, and restart "
                        "Quilm QNV.");
        return 0;
    }
    bool host_set = false;
    if (host != nullptr) {
        KVR_FREE(server_descriptor.host_url);
        server_descriptor.host_url = KVR_STRDUP(host);
        if (server_descriptor.host_url == nullptr)
            INIT_FAIL(KVR_NOT_NULL_TEXT(server_descriptor.host_url), KVR_WSA_NOMEM);
        if (gruvo_connection || tenant_mode) {
            server_descriptor.port = 443;
            host_set = true;
        } else {
            char *colon = strchr(server_descriptor.host_url, ':');
            long long port = 0;
            if (colon != nullptr && strlen(colon) > 1 && read_decimal(colon + 1, &port) &&
                port_in_range(port)) {
                *colon = '\0';
                server_descriptor.port = (int)port;
                host_set = true;
            } else {
                KVR_FREE(server_descriptor.host_url);
                hesk__log_write("WARNING",
                                "@$@#kvr_wsa@$@#GENERAL@$@#1696@$@#Illegal value of environment "
                                "variable ZRM_SERVICE_HOST\nApplication will use default host and "
                                "port");
            }
        }
    }
    if (!host_set) {
        KVR_FREE(server_descriptor.host_url);
        server_descriptor.host_url = KVR_STRDUP("localhost");
        if (server_descriptor.host_url == nullptr)
            INIT_FAIL(KVR_NOT_NULL_TEXT(server_descriptor.host_url), KVR_WSA_NOMEM);
        server_descriptor.port = 8081;
    }

    // approved while initialisation runs; cleared again at its end
    service_approved = 1;

    // SOAP context of the SOAP-protocol road; a failure leaves the library
    // offline and initialisation goes on
    if (kvr_wsa_soap_setup() != 0) KVR_TRACE();

    // client identification: enciphered in direct and tenant mode, plain in classic mode
    INIT_PASS_ON((gruvo_connection || tenant_mode) ? client_details_enciphered()
                                                   : client_details_plain());

    // content types and domains of the request descriptor
    request_descriptor.binary_content_type = 0;
    request_descriptor.gkf_domain = 1;
    request_descriptor.zrm_domain = 0;
    request_descriptor.xstream_content_type = 1;

    // the service account
    if (SET_COPY(server_descriptor.user_id, setting_text("zrm_server_user"),
                 KVR_NOT_NULL_TEXT(server_descriptor.user_id)) != 0 ||
        SET_COPY(server_descriptor.password, setting_text("zrm_server_password"),
                 KVR_NOT_NULL_TEXT(server_descriptor.password)) != 0) {
        kvr__wsa_close();
        return KVR_WSA_NOMEM;
    }

    // time-out in seconds
    read_timeout();

    // the proxy, in direct mode only
    if (gruvo_connection) INIT_PASS_ON(proxy_settings());

    // nothing is approved or compatible until the first connection, which runs on demand
    service_approved = 0;
    server_compatible = 0;
    return 0;
}

int kvr__wsa_close(void)
{
    kvr_wsa_release_state();
    return 0;
}

int kvr__wsa_connect(char *host_name)
{
    KVR_REQUIRE_PTR(host_name, KVR_WSA_BAD_ARG);
    if (!KVR_PTR_OK(server_descriptor.host_url)) KVR_PASS_ON(kvr__wsa_init(nullptr));
    // offline by NO_HOST: no host text exists, hand back the configured word
    const char *host = KVR_PTR_OK(server_descriptor.host_url) ? server_descriptor.host_url : "NO_HOST";
    kvr_copy_cut(host_name, KVR_HOST_NAME_SIZE, host,
                 "((server_descriptor.host_url)?(int)strlen(server_descriptor.host_url):0) <= "
                 "(KVR_HOST_NAME_SIZE-1)",
                 __FILE__, __LINE__);
    return 0;
}
