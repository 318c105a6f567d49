// The first connection with the version probe of both roads, the readiness
// checks of the SOAP road, the connection status and the check of the
// connection.
#include "kvr/wsa/wsa_connection.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kvr/wsa/soap/wsa_soap.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "kvr/zrm/zrm_request_types.h"

// Brings up the connection to the ZRM service, records the outcome and turns it into statuses and
// messages. kvr_wsa_report_connection runs the attempt: kvr_wsa_check_server_version goes through
// hosts and ports with a probe and then judges the version text it got. The outcome lives in
// shared state, chiefly server_descriptor, zrm_offline, service_approved and server_compatible,
// which kvr_wsa_soap_ready and kvr__wsa_connection_status read after asking for the attempt. While
// connection_in_progress is set, a call that comes back into this code does not start a second
// one.
const char kvr_wsa_fixed_version[] = "5.2.0-April 28 2019-0-|-1.0-5.2.0";

namespace {

// The interface version this library expects.
const int kExpectedMajor = 2;
// Both numbers serve the log messages alone. kvr_wsa_check_server_version compares with literals
// of its own, so a change here does not alter which servers are accepted.
const int kExpectedMinor = 0;

const char *host_text() { return server_descriptor.host_url ? server_descriptor.host_url : ""; }

// The versions may be null or empty before a server has answered, and the log formats need a text
// for %s.
const char *version_text(const char *v) { return v != nullptr && v[0] != '\0' ? v : "???"; }

// Copy of the fixed version text into *resp; 0 or 2.
int fixed_version_copy(char **resp)
{
    *resp = KVR_STRDUP(kvr_wsa_fixed_version);
    KVR_REQUIRE(*resp != nullptr, KVR_NOT_NULL_TEXT(*resp), KVR_COPY_FAILED);
    return 0;
}

bool no_host()
{
    // A missing or empty host counts like NO_HOST, so the messages point to the setting and not to
    // a failed attempt.
    const char *host = server_descriptor.host_url;
    return host == nullptr || host[0] == '\0' || strcmp(host, "NO_HOST") == 0;
}

// Replaces *slot with a copy of the len first bytes of text; 0 or 296002.
int replace_text(char **slot, const char *text, size_t len, const char *condition, int line)
{
    // The copy is complete before the old text is freed, so a failure leaves the slot as it was,
    // and text may even point into the old value.
    char *copy = (char *)KVR_MALLOC(len + 1);
    if (copy == nullptr) {
        kvr_internal_failure(condition, __FILE__, line);
        return KVR_WSA_NOMEM;
    }
    memcpy(copy, text, len);
    copy[len] = '\0';
    KVR_FREE(*slot);
    *slot = copy;
    return 0;
}

// Makes host_url a copy of host and splits it into host and port.
int take_host(const char *host)
{
    // Parsing cuts the text at its colon, so it works on the descriptor's copy and leaves the
    // entry of the host list whole.
    KVR_PASS_ON(replace_text(&server_descriptor.host_url, host, strlen(host),
                             KVR_PTR_TEXT(server_descriptor.host_url), __LINE__));
    kvr_wsa_parse_host_port(server_descriptor.host_url, &server_descriptor.port);
    return 0;
}

// The host text and port a first connection starts from: on its first run
// those it finds, kept; on a later run (a TCP failure cleared the approval)
// the kept ones again, not the host it split off and the port it moved to.
int start_from_first_host()
{
    kvr_server_descriptor_t &s = server_descriptor;
    // With "a;b:9000" the whole list is kept here, while host_url ends up as the single host "b"
    // if that one answers. A later run puts the list back and so begins with "a" again.
    if (s.first_host_url == nullptr) {
        if (s.host_url == nullptr) return 0;
        s.first_port = s.port;
        return replace_text(&s.first_host_url, s.host_url, strlen(s.host_url),
                            KVR_PTR_TEXT(server_descriptor.first_host_url), __LINE__);
    }
    s.port = s.first_port;
    return replace_text(&s.host_url, s.first_host_url, strlen(s.first_host_url),
                        KVR_PTR_TEXT(server_descriptor.host_url), __LINE__);
}

// Tries the candidate ports of the current port; when none answers, probes the
// first candidate once more and returns its failure.
int connect_single_host(char **version, unsigned char *connected)
{
    int candidates[KVR_CANDIDATE_PORTS_MAX];
    const int count = kvr_wsa_candidate_ports(server_descriptor.port, candidates);
    KVR_PASS_ON(kvr_wsa_try_ports(candidates, count, version, connected));
    if (*connected) return 0;
    // kvr_wsa_try_ports leaves the port at the last candidate and drops the statuses of its
    // probes. Going back to the first candidate yields a status to return and makes the messages
    // name that port. A server that answers this time counts as connected.
    server_descriptor.port = candidates[0];
    int st = kvr_wsa_probe(version);
    if (st != 0) {
        KVR_FREE(*version);
        KVR_TRACE();
        return st;
    }
    *connected = 1;
    return 0;
}

// Direct mode: the hosts of a ";"-separated list in order, the first that
// answers on one of its ports wins.
int connect_host_list(char **version, unsigned char *connected)
{
    char **hosts_as_list = nullptr;
    int count = 0;
    // A missing host text is treated like a failed split and goes to the single-host branch below.
    const int split = server_descriptor.host_url
                          ? hesk__str_str2list(server_descriptor.host_url, ';', &hosts_as_list, &count)
                          : HESK_ERR_ARG;
    if (split == HESK_ERR_NOMEM) {
        kvr_internal_failure(KVR_PTR_TEXT(hosts_as_list), __FILE__, __LINE__);
        return KVR_WSA_NOMEM;
    }
    // Fewer than two entries, or a split that failed for a reason other than memory, means that
    // the text is taken as one host with an optional port.
    if (split != 0 || count < 2 || !KVR_PTR_OK(hosts_as_list)) {
        if (hosts_as_list != nullptr) hesk__str_list_text_free(hosts_as_list, count);
        if (server_descriptor.host_url)
            kvr_wsa_parse_host_port(server_descriptor.host_url, &server_descriptor.port);
        return connect_single_host(version, connected);
    }
    int st = 0;
    // Each entry brings its own port. As this runs for a gruvo connection, "a;b:9000" tries a on
    // 443 alone and then b on 9000, 8082, 8081 and 8080. A failure of take_host ends the loop,
    // while a silent host just leads to the next one.
    for (int i = 0; i < count && st == 0 && !*connected; ++i) {
        st = take_host(hosts_as_list[i]);
        if (st != 0) break;
        int candidates[KVR_CANDIDATE_PORTS_MAX];
        const int n = kvr_wsa_candidate_ports(server_descriptor.port, candidates);
        st = kvr_wsa_try_ports(candidates, n, version, connected);
    }
    if (st == 0 && !*connected) {
        // No host answered, so the first is probed once more on its own port to get a status. Host
        // and port stay on it for the messages that follow.
        st = take_host(hosts_as_list[0]);
        if (st == 0) {
            st = kvr_wsa_probe(version);
            if (st != 0)
                KVR_FREE(*version);
            else
                *connected = 1;
        }
    }
    hesk__str_list_text_free(hosts_as_list, count);
    KVR_PASS_ON(st);
    return 0;
}

#define MALFORMED_NEXT "next != ((void *)0) && ((next)?(int)strlen(next):0) > 1"

// Reads the product and the interface version of a version text.
int read_version_text(const char *text, std::string &interface_version)
{
    // a probe that answered without a text has a malformed one
    const char *next = text;
    // Steps over three '-' marks, each of which must have something after it. In
    // kvr_wsa_fixed_version the text before the first mark is "5.2.0", and next ends at
    // "|-1.0-5.2.0".
    for (int k = 0; k < 3; ++k) {
        next = next != nullptr ? strchr(next, '-') : nullptr;
        KVR_REQUIRE(next != nullptr && strlen(next) > 1, MALFORMED_NEXT, KVR_WSA_BAD_ARG);
        // Stored in the first round, so the product version stays known even if the rest proves
        // malformed.
        if (k == 0)
            KVR_PASS_ON(replace_text(&server_descriptor.zrm_version, text, (size_t)(next - text),
                                     KVR_PTR_TEXT(server_descriptor.zrm_version), __LINE__));
        ++next;
    }
    // A '|' anywhere in the text stands for interface version 2.0, and the remaining fields are
    // not read.
    if (strchr(text, '|') != nullptr) {
        interface_version = "2.0";
        return 0;
    }
    // Without a '|' the rest must be the interface version alone: "7.1-x-y-1.3" gives "1.3", and a
    // fourth '-' is refused.
    const char *ver_ptr = next;
    next = strchr(ver_ptr, '-');
    KVR_REQUIRE(next == nullptr, "next == ((void *)0)", KVR_WSA_BAD_ARG);
    interface_version = ver_ptr;
    return 0;
}

// Classic mode, server 2.0 or later: the transport versions of that server.
int set_transport_versions()
{
    struct {
        char **slot;
        const char *text;
        const char *condition;
    } const rows[] = {
        {&request_descriptor.client_details.transport_version[0], "3.0.0",
         "((ullong)(request_descriptor.client_details.transport_version[0]) > 1000)"},
        {&request_descriptor.client_details.transport_version[1], "2.0",
         "((ullong)(request_descriptor.client_details.transport_version[1]) > 1000)"},
    };
    // A slot gives up its old text after the new copy exists. The table also carries the condition
    // text that is logged for that slot.
    for (const auto &row : rows) {
        char *copy = KVR_STRDUP(row.text);
        if (!KVR_PTR_OK(copy)) {
            kvr_internal_failure(row.condition, __FILE__, __LINE__);
            kvr_wsa_release_state();
            return KVR_WSA_NOMEM;
        }
        KVR_FREE(*row.slot);
        *row.slot = copy;
    }
    return 0;
}

}  // namespace

// Works in place and needs writable text: "srv:9000" becomes "srv" with port 9000. "srv:" and
// "srv:abc" are cut at the colon as well but keep the default 443. The first colon counts, and
// port must not be null.
void kvr_wsa_parse_host_port(char *host_url, int *port)
{
    *port = 443;
    if (host_url == nullptr) return;
    char *colon = strchr(host_url, ':');
    if (colon == nullptr) return;
    int value = 0;
    if (strlen(colon) > 1 && sscanf(colon + 1, "%d", &value) == 1) *port = value;
    *colon = '\0';
}

// The configured port comes first and the fixed ones follow, even when that repeats a port: 8080
// gives 8080, 8082, 8081, 8080. A gruvo connection on 443 has no alternatives.
// KVR_CANDIDATE_PORTS_MAX has to be at least the 4 entries written here.
int kvr_wsa_candidate_ports(int port, int candidates[KVR_CANDIDATE_PORTS_MAX])
{
    candidates[0] = port;
    if (gruvo_connection && port == 443) return 1;
    candidates[1] = 8082;
    candidates[2] = 8081;
    candidates[3] = 8080;
    return 4;
}

// On these roads the version text is the fixed one and would prove nothing, so the probe has to
// run a real operation instead.
bool kvr_wsa_probe_checks_connection(void)
{
    return (gruvo_connection && !soap_protocol) || tenant_login;
}

// Overwrites *version without freeing it, so the caller must not hold a text there. After a
// failure a text may still be set, because kvr__wsa_check_connection stores it before its test;
// the callers therefore free it.
int kvr_wsa_probe(char **version)
{
    *version = nullptr;
    if (kvr_wsa_probe_checks_connection()) return kvr__wsa_check_connection(version);
    // the version on the road of the operations, without their readiness
    // checks: the connection they check for is this one
    KVR_PASS_ON(kvr_wsa_soap_road() ? kvr_wsa_soap_version(version)
                                    : kvr_wsa_version_rest(version));
    return 0;
}

int kvr_wsa_version_rest(char **resp)
{
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    KVR_FREE(*resp);
    // Asked before zrm_offline, so these roads deliver the fixed text even when offline. The
    // classic road then returns 0 without storing a text, so the status alone does not promise
    // one.
    if (gruvo_connection || tenant_login) return fixed_version_copy(resp);
    if (zrm_offline) return 0;

    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_VERSION;
    int st = kvr_wsa_build_request(&zrm_rqst);
    if (st == 0) {
        kvr_string_response_t answer = {};
        st = kvr_zrm_get_version(&zrm_rqst, &answer);
        // On success the text passes to the caller, who frees it; after a failure whatever the
        // answer holds is released here.
        if (st == 0)
            *resp = answer.str;
        else
            KVR_FREE(answer.str);
    }
    kvr_wsa_free_request(&zrm_rqst);
    KVR_PASS_ON(st);
    return 0;
}

// Returns 0 even when no port answered, so callers have to look at *connected. The port that
// answered stays in server_descriptor.port, where the later messages find it.
int kvr_wsa_try_ports(const int *candidates, int count, char **response, unsigned char *connected)
{
    KVR_REQUIRE(KVR_PTR_OK(response) && KVR_PTR_OK(connected),
                "((ullong)(response) > 1000) && ((ullong)(connected) > 1000)", KVR_WSA_BAD_ARG);
    *connected = 0;
    *response = nullptr;
    for (int i = 0; KVR_PTR_OK(candidates) && i < count; ++i) {
        server_descriptor.port = candidates[i];
        hesk__log_write("NONE",
                        "@$@#kvr_wsa@$@#GENERAL@$@#2158@$@#CONNECTING TO ZRM SERVICES (HOST: %s "
                        "PORT: %d)...\n",
                        host_text(), server_descriptor.port);
        if (kvr_wsa_probe(response) == 0) {
            *connected = 1;
            break;
        }
        KVR_FREE(*response);
    }
    return 0;
}

// Connects, reads the version and judges it. Status 0 with *compatible at 0 means that a server
// answered but its version is refused, which is different from a failed connection.
int kvr_wsa_check_server_version(unsigned char *compatible)
{
    KVR_REQUIRE(KVR_PTR_OK(compatible), "((ullong)(compatible) > 1000)", KVR_WSA_BAD_ARG);
    *compatible = 0;

    char *version = nullptr;
    unsigned char connected = 0;
    // Comes before the connection attempt, which changes host_url and port in place.
    KVR_PASS_ON(start_from_first_host());
    KVR_PASS_ON(gruvo_connection ? connect_host_list(&version, &connected)
                                 : connect_single_host(&version, &connected));

    std::string ver;
    int st = read_version_text(version, ver);
    // Freed ahead of KVR_PASS_ON, which may leave the function; ver holds its own copy.
    KVR_FREE(version);
    KVR_PASS_ON(st);

    int major = 0, minor = 0;
    const char *ver_ptr = ver.c_str();
    // Both numbers are required: "1.3.5" gives 1 and 3, while a plain "2" is refused as malformed.
    KVR_REQUIRE(sscanf(ver_ptr, "%d.%d", &major, &minor) == 2,
                "sscanf(ver_ptr, \"%d.%d\", &major, &minor) == 2", KVR_WSA_BAD_ARG);
    // 0.9 is refused, 1.3 passes with a warning, and 2.0 or 3.1 pass silently.
    if (major < 1 || (major == 2 && minor < 0)) {
        hesk__log_write("ERROR",
                        "@$@#kvr_wsa@$@#GENERAL@$@#2292@$@#Unsupported server version %d.%d "
                        "(expected server version %d.%d) ",
                        major, minor, kExpectedMajor, kExpectedMinor);
    } else if (major == 1) {
        hesk__log_write("WARNING",
                        "@$@#kvr_wsa@$@#GENERAL@$@#2283@$@#The version of ZRM server (%d.%d) is "
                        "older than expected (%d.%d).\nSome actions may fail due to unsupported "
                        "ZRM functionality ",
                        major, minor, kExpectedMajor, kExpectedMinor);
        *compatible = 1;
    } else {
        *compatible = 1;
        // Gruvo and tenant connections keep the transport versions they have.
        if (!gruvo_connection && !tenant_mode) KVR_PASS_ON(set_transport_versions());
    }
    // Stored for a refused version too, so that kvr_wsa_report_offline can name it.
    KVR_PASS_ON(replace_text(&server_descriptor.server_version, ver.c_str(), ver.size(),
                             KVR_PTR_TEXT(server_descriptor.server_version), __LINE__));
    return 0;
}

void kvr_wsa_report_connection(void)
{
    // An attempt is not repeated after either outcome: success sets service_approved and failure
    // sets zrm_offline, and both end later calls here for as long as they stay set.
    if (service_approved || connection_in_progress || zrm_offline) return;
    // Raised for the length of the attempt because a probe may run a real operation, and one that
    // asks for the connection again would otherwise start the attempt anew from within itself.
    connection_in_progress = 1;
    unsigned char compatible = 0;
    const int st = kvr_wsa_check_server_version(&compatible);
    const bool classic = !gruvo_connection && !tenant_mode;
    if (st != 0) {
        server_compatible = 0;
        service_approved = 0;
        // Set anew on each failed attempt, so kvr__wsa_connection_status can tell a rejected proxy
        // login from other failures.
        proxy_auth_failed = st == KVR_ZRM_PROXY_AUTH;
        zrm_offline = 1;
        if (classic)
            hesk__log_write("NONE",
                            "@$@#kvr_wsa@$@#GENERAL@$@#625@$@#CONNECTION TO ZRM SERVICES (HOST: %s "
                            "PORT: %d SERVICE VERSION %s ZRM VERSION %s) HAS NOT BEEN "
                            "ESTABLISHED!\n\n",
                            host_text(), server_descriptor.port,
                            version_text(server_descriptor.server_version),
                            version_text(server_descriptor.zrm_version));
        else
            hesk__log_write("NONE",
                            "@$@#kvr_wsa@$@#GENERAL@$@#620@$@#CONNECTION TO ZRM SERVICES (HOST: %s "
                            "PORT: %d) HAS NOT BEEN ESTABLISHED!\n\n",
                            host_text(), server_descriptor.port);
    } else {
        service_approved = 1;
        server_compatible = compatible;
        // A server that answered with a refused version is approved but gets no success message;
        // kvr_wsa_soap_ready reports it as KVR_WSA_NOT_COMPATIBLE.
        if (compatible && classic)
            hesk__log_write("NONE",
                            "@$@#kvr_wsa@$@#GENERAL@$@#644@$@#SUCCESSFULLY CONNECTED TO ZRM "
                            "SERVICES (HOST: %s PORT: %d SERVICE VERSION %s ZRM VERSION %s)\n\n",
                            host_text(), server_descriptor.port,
                            version_text(server_descriptor.server_version),
                            version_text(server_descriptor.zrm_version));
        else if (compatible)
            hesk__log_write("NONE",
                            "@$@#kvr_wsa@$@#GENERAL@$@#638@$@#SUCCESSFULLY CONNECTED TO ZRM "
                            "SERVICES (HOST: %s PORT: %d)\n\n",
                            host_text(), server_descriptor.port);
    }
    connection_in_progress = 0;
}

// string_len does not count the terminator, so the buffer needs string_len + 1 bytes. A message
// that does not fit is an error and is not cut. *connected says just that the service is not
// offline; a refused version still gives 1.
int kvr__wsa_connection_status(int *connected, char *status_string, int string_len)
{
    if (!(KVR_PTR_OK(connected) && KVR_PTR_OK(status_string) && string_len > 0)) {
        kvr_internal_failure("((ullong)(connected) > 1000) && ((ullong)(status_string) > 1000) && "
                             "string_len > 0",
                             __FILE__, __LINE__);
        return KVR_WSA_BAD_ARG;
    }
    // The first call may run the whole connection attempt, with its probes of each port, before it
    // returns.
    kvr_wsa_report_connection();
    *connected = zrm_offline ? 0 : 1;
    // What the caller is left with when a later step fails.
    status_string[0] = '?';
    status_string[1] = '\0';  // string_len > 0: the buffer holds two bytes

    const char *format;
    bool with_host = false;
    // Runs from the particular cause to the general one. In another order a proxy login failure on
    // a gruvo connection, for instance, would be reported just as a missing direct connection.
    if (zrm_offline && no_host()) {
        format = "@$@#kvr_wsa@$@#GENERAL@$@#4947@$@#ZRM host is defined as NO_HOST";
    } else if (zrm_offline && proxy_auth_failed) {
        format = "@$@#kvr_wsa@$@#GENERAL@$@#4950@$@#Wrong user name or password for proxy connection";
    } else if (zrm_offline && gruvo_connection) {
        format = "@$@#kvr_wsa@$@#GENERAL@$@#4960@$@#No ZRM direct connection";
    } else if (zrm_offline) {
        format = "@$@#kvr_wsa@$@#GENERAL@$@#4964@$@#Failed to connect to %s:%d";
        with_host = true;
    } else if (gruvo_connection) {
        format = "@$@#kvr_wsa@$@#GENERAL@$@#4969@$@#ZRM direct connection";
    } else {
        format = "@$@#kvr_wsa@$@#GENERAL@$@#4972@$@#Connected to %s:%d";
        with_host = true;
    }
    // translated first, so a translation keeps its place holders
    const char *translated = hesk__nls_nlst(format);
    const size_t size = (size_t)string_len + 100;
    char *message = (char *)KVR_MALLOC(size);
    KVR_REQUIRE(message != nullptr, "(message) != ((void *)0)", KVR_WSA_NOMEM);
    int length = with_host ? snprintf(message, size, translated, host_text(), server_descriptor.port)
                           : snprintf(message, size, "%s", translated);
    // snprintf returns the full length even when the text was cut, so this test also catches a
    // message longer than the allocated buffer.
    if (length < 0 || length > string_len) {
        KVR_FREE(message);
        kvr_internal_failure("strlen(hesk__nls_nlst((message))) <= string_len", __FILE__, __LINE__);
        return KVR_WSA_BAD_ARG;
    }
    memcpy(status_string, message, (size_t)length + 1);
    KVR_FREE(message);
    return 0;
}

// Stores the fixed version text and then tests the connection by validating one dummy part; the
// status counts, not the content of the answer. After a failed validation *resp still holds the
// text, which the caller has to free.
int kvr__wsa_check_connection(char **resp)
{
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    KVR_FREE(*resp);
    if (const int st = fixed_version_copy(resp)) return st;

    kvr_part_data_t part = {};
    snprintf(part.manufacturer, sizeof part.manufacturer, "%s", "VISHAY");
    snprintf(part.mpn, sizeof part.mpn, "%s", "DUMMY_MPN");
    kvr_parts_container_t partsData = {};
    partsData.parts = &part;
    partsData.num = 1;
    kvr_manuf_validation_response_t validation = {};
    const int st = kvr__wsa_manufacturer_validation(&partsData, &validation);
    // Released before the status is passed on, since the answer is not needed in either case.
    KVR_FREE(validation.manuf_validations);
    KVR_PASS_ON(st);
    return 0;
}

void kvr_wsa_report_offline(void)
{
    if (zrm_offline && no_host()) {
        hesk__log_write("ERROR",
                        "@$@#kvr_wsa@$@#GENERAL@$@#575@$@#There is no connection to ZRM services, "
                        "because the ZRM host is defined as NO_HOST.\nThe ZRM is in offline mode, "
                        "and ZRM services are not available.\nIf you wish to access ZRM services, "
                        "set a legal host and port in\nenvironment variable ZRM_SERVICE_HOST, and "
                        "restart Quilm QNV.");
    } else if (zrm_offline) {
        hesk__log_write("ERROR",
                        "@$@#kvr_wsa@$@#GENERAL@$@#582@$@#No connection established with ZRM "
                        "server %s:%d.\nThe ZRM is in offline mode, and ZRM services are not "
                        "available.\nIf you wish to access ZRM services, set a legal host and port "
                        "in\nenvironment variable ZRM_SERVICE_HOST, and restart Quilm QNV.",
                        host_text(), server_descriptor.port);
    } else if ((server_descriptor.server_version && server_descriptor.server_version[0]) ||
               (server_descriptor.zrm_version && server_descriptor.zrm_version[0])) {
        // A stored version shows that a server did answer, so its software is named as the cause.
        // With no version stored the last branch points to host and port.
        hesk__log_write("ERROR",
                        "@$@#kvr_wsa@$@#GENERAL@$@#589@$@#CANNOT CONNECT TO SERVER DUE TO "
                        "UNSUPPORTED SERVER SOFTWARE\nHOST: %s PORT: %d SERVICE VERSION %s ZRM "
                        "VERSION %s\n",
                        host_text(), server_descriptor.port,
                        version_text(server_descriptor.server_version),
                        version_text(server_descriptor.zrm_version));
    } else {
        hesk__log_write("ERROR",
                        "@$@#kvr_wsa@$@#GENERAL@$@#597@$@#CANNOT CONNECT TO SERVER DUE TO WRONG "
                        "HOST NAME AND/OR PORT\nHOST: %s PORT: %d\n",
                        host_text(), server_descriptor.port);
    }
}

int kvr_wsa_soap_ready(void)
{
    kvr_wsa_report_connection();
    // During the attempt its own operations have to get through, although nothing is approved yet;
    // a refusal here would keep the connection from ever being made.
    if (connection_in_progress) return 0;
    int st = 0;
    if (zrm_offline)
        st = KVR_WSA_OFFLINE;
    else if (!service_approved)
        st = KVR_WSA_NOT_APPROVED;
    else if (!server_compatible)
        st = KVR_WSA_NOT_COMPATIBLE;
    // One status is reported, that of the first condition that fails: offline, then not approved,
    // then not compatible. The log entry is written on each refused call, not just the first.
    if (st != 0) kvr_wsa_report_offline();
    return st;
}
