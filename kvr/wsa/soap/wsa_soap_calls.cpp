// SOAP call machinery: call and service tables, lookup and endpoint, error
// mapping, the communication-error report and the SOAP context set-up.
#include "kvr/wsa/soap/wsa_soap.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "soapH.h"

// Casts the generated client stub to one common function-pointer type and records beside it the
// type_info of its real pointer type. The cast loses the signature, so the stored type is what
// remains to tell how the pointer may be cast back.
#define KVR_STUB(service, op) \
    {service, reinterpret_cast<kvr_soap_stub_t>(&soap_call___##op), &typeid(&soap_call___##op)}
// A service id of -1 with a null stub marks a target that does not exist; kvr_wsa_soap_call_lookup
// answers it with a refusal status. Call 1, for example, has a primary target only and is refused
// while gruvo_connection is set.
#define KVR_NO_STUB {-1, nullptr, nullptr}

// Stored in the order 0 to 7, 22, 8 to 21; looked up by call id.
const soap_call_t soap_call_table[KVR_SOAP_CALL_COUNT] = {
    {0, KVR_STUB(0, ConfigurationManager__getVersion),
     KVR_STUB(7, DorvakApplicationsServices__getVersion)},
    {1, KVR_STUB(0, ConfigurationManager__getUsageDescription), KVR_NO_STUB},
    {2, KVR_STUB(1, ManufacturersManager__getAllManufacturersAsShortString),
     KVR_STUB(8, DorvakApplicationsManufacturerServices__getAllManufacturersAsShortString)},
    {3, KVR_STUB(2, PartsManager__checkStatus), KVR_STUB(9, DorvakApplicationsPartServices__checkStatus)},
    {4, KVR_STUB(2, PartsManager__getPartsForPartsStatus),
     KVR_STUB(9, DorvakApplicationsPartServices__getPartsForPartsStatus)},
    {5, KVR_STUB(2, PartsManager__getPartMetaData),
     KVR_STUB(9, DorvakApplicationsPartServices__getPartMetaData)},
    {6, KVR_STUB(2, PartsManager__findParts), KVR_STUB(9, DorvakApplicationsPartServices__findParts)},
    {7, KVR_STUB(2, PartsManager__addTemporaryParts), KVR_NO_STUB},
    {22, KVR_NO_STUB, KVR_STUB(11, DorvakApplicationsPart2Services__bomValidation)},
    {8, KVR_STUB(3, GraphicsPackagesManager__getGraphicsPackagesByName),
     KVR_STUB(10, DorvakApplicationsPackageServices__getGraphicsPackagesByName)},
    {9, KVR_NO_STUB, KVR_STUB(11, DorvakApplicationsPart2Services__getPackagesAsXML)},
    {10, KVR_STUB(3, GraphicsPackagesManager__getGraphicsPackageMetaData),
     KVR_STUB(10, DorvakApplicationsPackageServices__getGraphicsPackageMetaData)},
    {11, KVR_STUB(3, GraphicsPackagesManager__findPackageNames),
     KVR_STUB(10, DorvakApplicationsPackageServices__findPackageNames)},
    {12, KVR_STUB(4, ExtendedPartsManager__searchPart),
     KVR_STUB(9, DorvakApplicationsPartServices__searchPart)},
    {13, KVR_STUB(4, ExtendedPartsManager__searchPartWithConstraints),
     KVR_STUB(9, DorvakApplicationsPartServices__searchPartWithConstraints)},
    {14, KVR_STUB(4, ExtendedPartsManager__addTemporaryParts), KVR_NO_STUB},
    {15, KVR_STUB(5, ContentCreationManager__getCreditTracking), KVR_NO_STUB},
    {16, KVR_STUB(5, ContentCreationManager__createZRMRequest), KVR_NO_STUB},
    {17, KVR_STUB(6, ManufacturerAliasesManager__getAllManufacturersAliasAsShortString), KVR_NO_STUB},
    {18, KVR_STUB(6, ManufacturerAliasesManager__updateGKFManufacturersAlias), KVR_NO_STUB},
    {19, KVR_STUB(6, ManufacturerAliasesManager__addGKFManufacturersAlias), KVR_NO_STUB},
    {20, KVR_STUB(6, ManufacturerAliasesManager__removeGKFManufacturersAlias), KVR_NO_STUB},
    {21, KVR_STUB(6, ManufacturerAliasesManager__checkExistence), KVR_NO_STUB},
};

// Indexed by the service ids in soap_call_table, so the order of the rows matters: the alternative
// target of call 6 names service 9, which has to stay DorvakApplicationsPartServices. Ids 0 to 6
// belong to primary targets, 7 to 11 to alternative ones.
const web_service_t web_service_table[KVR_SOAP_SERVICE_COUNT] = {
    {kvr_soap_service_namespaces[0], "GKFConfigurationManager"},
    {kvr_soap_service_namespaces[1], "ManufacturersManager"},
    {kvr_soap_service_namespaces[2], "PartsManager"},
    {kvr_soap_service_namespaces[3], "GraphicsPackagesManager"},
    {kvr_soap_service_namespaces[4], "ExtendedPartsManager"},
    {kvr_soap_service_namespaces[5], "ContentCreationManager"},
    {kvr_soap_service_namespaces[6], "ManufacturerAliasesManager"},
    {kvr_soap_service_namespaces[7], "DorvakApplicationsServices"},
    {kvr_soap_service_namespaces[8], "DorvakApplicationsManufacturerServices"},
    {kvr_soap_service_namespaces[9], "DorvakApplicationsPartServices"},
    {kvr_soap_service_namespaces[10], "DorvakApplicationsPackageServices"},
    {kvr_soap_service_namespaces[11], "DorvakApplicationsPart2Services"},
};

// Holds full class names, because a match needs equal length as well as equal text. The last field
// decides whether a match also writes the error report; it is set for SPException alone, and the
// other rows just give their code.
const kvr_wsa_server_exception_t server_exception_table[KVR_SERVER_EXCEPTION_COUNT] = {
    {KVR_WSA_BAD_PKG_NAME,
     KVR_EXCEPTION_PREFIX "domain.model.graphics.exception.InvalidGraphicsPackageNameException", false},
    {KVR_WSA_ENTITY_EXISTS, KVR_EXCEPTION_PREFIX "domain.cc.ZRMRequestEntityExistsException", false},
    {KVR_WSA_SP_EXCEPTION, KVR_EXCEPTION_PREFIX "domain.cc.SPException", true},
    {KVR_WSA_MAX_PACKAGES,
     KVR_EXCEPTION_PREFIX "domain.services.vpackage.exceptions.MaxPackagesExidedException", false},
    {KVR_WSA_NO_PART, KVR_EXCEPTION_PREFIX "dao.exceptions.parts.PartMpnMcodeNoSuchEntityException",
     false},
    {KVR_WSA_NO_MANUFACTURER,
     KVR_EXCEPTION_PREFIX "dao.exceptions.manufacturers.ManufacturerMcodeNoSuchEntityException", false},
    {KVR_WSA_NO_ALIAS,
     KVR_EXCEPTION_PREFIX
     "dao.exceptions.manufacturers.ManufacturerAliasNameCustomerNoSuchEntityException",
     false},
};

// Ties the length that kvr_wsa_map_soap_error compares with to the prefix literal. A literal of
// another length stops the build instead of making strncmp test the wrong number of characters.
static_assert(sizeof(KVR_EXCEPTION_PREFIX) - 1 == KVR_EXCEPTION_PREFIX_LEN,
              "the exception package prefix has 14 characters");

namespace {

// Heads the report for every error mapped by number, running out of memory and a proxy's 407
// included, so this text in the log does not prove that the connection failed.
const char kUnableToConnect[] = "Unable to connect to ZRM";

// The runtime's header writer; the hook below passes every header on to it.
int (*runtime_posthdr)(struct soap *, const char *, const char *) = nullptr;

// The CONNECT request to an HTTP proxy carries the proxy's credentials only:
// the service's Basic credentials never reach the proxy.
int posthdr_hook(struct soap *soap, const char *key, const char *value)
{
    // The runtime holds this status while it sends the CONNECT request, so the header is dropped
    // there only. Returning SOAP_OK lets the rest of the request be written as if the header had
    // gone out; Proxy-Authorization is another key and passes.
    if (soap->status == SOAP_CONNECT && key != nullptr && strcmp(key, "Authorization") == 0)
        return SOAP_OK;
    // kvr_wsa_soap_setup fills this pointer before it installs the hook; the hook relies on that
    // order and does not test for null.
    return runtime_posthdr(soap, key, value);
}

const char *text_or_empty(const char *t) { return t != nullptr ? t : ""; }
const char *version_or_unknown(const char *t) { return t != nullptr && t[0] != '\0' ? t : "???"; }


// The runtime's description of the context's last error or fault, cut at
// KVR_REPORT_FAULT_MAX bytes with the cut mark after it.
void write_fault_description(FILE *report)
{
    // one byte over the bound shows whether the description is longer
    const size_t size = KVR_REPORT_FAULT_MAX + 2;
    char *text = (char *)KVR_MALLOC(size);
    // Without memory for the description the report still gets the cut mark, which shows that
    // something is missing there.
    if (text == nullptr) {
        fputs(KVR_REPORT_CUT_MARK, report);
        return;
    }
    // Leaves a proper empty text if the runtime writes nothing, so the length below is then 0.
    text[0] = '\0';
    soap_sprint_fault(soap_descriptor, text, size);
    // The buffer takes KVR_REPORT_FAULT_MAX + 1 characters and a terminator. A length of exactly
    // KVR_REPORT_FAULT_MAX is therefore a whole description, and one character more means that it
    // has to be cut.
    const size_t length = strnlen(text, size);
    const bool cut = length > KVR_REPORT_FAULT_MAX;
    fwrite(text, 1, cut ? KVR_REPORT_FAULT_MAX : length, report);
    if (cut) fputs(KVR_REPORT_CUT_MARK, report);
    KVR_FREE(text);
}

// The refusal of the SOAP road in the current mode.
int refusal_status() { return gruvo_connection ? KVR_WSA_NO_SOAP_DIRECT : KVR_WSA_NO_SOAP_OTHER; }

// A received server fault: error numbers of a fault the runtime read.
bool is_fault_error(int soap_error)
{
    return soap_error == SOAP_CLI_FAULT || soap_error == SOAP_SVR_FAULT ||
           soap_error == SOAP_FAULT || soap_error == 5;
}

// Closes the context's connection, whatever its keep-alive state.
void close_connection(void)
{
    struct soap *soap = soap_descriptor;
    if (soap == nullptr || !soap_valid_socket(soap->socket)) return;
    // Closing can change the context's error, which callers may still need, so it is saved here
    // and put back afterwards.
    const int error = soap->error;
    // soap_closesock can leave a kept-alive socket open, so the flag has to be cleared before the
    // call for the socket to be closed in each case.
    soap->keep_alive = 0;
    soap_closesock(soap);
    soap->error = error;
}

}  // namespace

// Returns 0 when a context exists, otherwise the refusal status of the current mode. The message
// is logged only for a non-null format and is cut at 255 characters by the size of its buffer.
int kvr_wsa_soap_context_check(const char *format, ...)
{
    if (soap_descriptor != nullptr) return 0;
    if (format != nullptr) {
        char what[256];
        va_list args;
        va_start(args, format);
        vsnprintf(what, sizeof what, format, args);
        va_end(args);
        hesk__log_write("ERROR", "The SOAP context is not set up: %s\n", what);
    }
    return refusal_status();
}

// Walks the call table by stub address and gives the type that KVR_STUB recorded. A null stub is
// turned away first, since it would otherwise match the KVR_NO_STUB entries; an address that is
// not in the table gives null as well.
const std::type_info *kvr_wsa_soap_stub_type(kvr_soap_stub_t stub)
{
    if (stub == nullptr) return nullptr;
    for (const soap_call_t &row : soap_call_table) {
        if (row.primary.stub == stub) return row.primary.stub_type;
        if (row.alternative.stub == stub) return row.alternative.stub_type;
    }
    return nullptr;
}

// Finds the call's target for the current mode, prepares the context for its service and hands out
// the stub. Call 12 gives service 9 with gruvo_connection set and service 4 without it. The stub
// is written last, so each failure after the argument checks leaves *call_addr null.
int kvr_wsa_soap_call_lookup(int call_id, char **service_endpoint, kvr_soap_stub_t *call_addr)
{
    KVR_REQUIRE(KVR_PTR_OK(service_endpoint) && KVR_PTR_OK(call_addr),
                "((ullong)(service_endpoint) > 1000) && ((ullong)(call_addr) > 1000)",
                KVR_WSA_BAD_ARG);
    KVR_REQUIRE(call_id >= 0 && call_id < KVR_SOAP_CALL_COUNT,
                "((call_id) >= 0 && (call_id) < "
                "((sizeof(soap_call_table)/sizeof((soap_call_table)[0]))))",
                KVR_WSA_BAD_ARG);
    *call_addr = nullptr;
    const soap_call_target_t *target = nullptr;
    // A row's position is not its call id: id 22 sits at index 8, which moves id 8 to index 9.
    // Indexing the table by id would pick the wrong call, hence the search.
    for (const soap_call_t &row : soap_call_table)
        if (row.call_id == call_id) target = gruvo_connection ? &row.alternative : &row.primary;
    if (target == nullptr || target->service_id == -1 || target->stub == nullptr)
        return refusal_status();
    // Off the SOAP road neither the endpoint nor the context is touched, yet the stub is still
    // handed out with status 0.
    if (kvr_wsa_soap_road())
        KVR_PASS_ON(kvr_wsa_soap_endpoint(target->service_id, service_endpoint));
    *call_addr = target->stub;
    return 0;
}

// Builds the service's URL in a new buffer and writes what the next call needs into the shared
// soap_descriptor: namespaces, credentials, host, port, time-outs and proxy. The caller owns the
// buffer. An earlier one in *service_endpoint is freed here, so the pointer must not be
// uninitialised on entry.
int kvr_wsa_soap_endpoint(int service_id, char **service_endpoint)
{
    KVR_REQUIRE_PTR(service_endpoint, KVR_WSA_BAD_ARG);
    KVR_REQUIRE(service_id >= 0 && service_id < KVR_SOAP_SERVICE_COUNT,
                "((service_id) >= 0 && (service_id) < "
                "((sizeof(web_service_table)/sizeof((web_service_table)[0]))))",
                KVR_WSA_BAD_ARG);
    KVR_REQUIRE(KVR_PTR_OK(server_descriptor.host_url) && server_descriptor.port >= 0,
                "((ullong)(server_descriptor.host_url) > 1000) && (server_descriptor.port >= 0)",
                KVR_WSA_BAD_ARG);
    KVR_REQUIRE(soap_descriptor != nullptr, KVR_NOT_NULL_TEXT(soap_descriptor), KVR_WSA_BAD_ARG);
    // Comes after the argument checks, so a refused argument leaves the caller's earlier endpoint
    // in place.
    KVR_FREE(*service_endpoint);

    const web_service_t &service = web_service_table[service_id];
    const char *format =
        http_scheme ? "http://%s:%d/gateway2/services/%s" : "https://%s:%d/gateway2/services/%s";
    // This pass has no buffer and only counts characters, without the terminator. The count may
    // thus be at most KVR_SOAP_ENDPOINT_SIZE - 1; a longer URL is refused rather than cut into a
    // different address.
    const int needed = snprintf(nullptr, 0, format, server_descriptor.host_url,
                                server_descriptor.port, service.service_name);
    // a host that does not fit the endpoint buffer is refused
    KVR_REQUIRE_EXPR(needed >= 0 && needed < KVR_SOAP_ENDPOINT_SIZE, KVR_WSA_BAD_ARG);
    *service_endpoint = (char *)KVR_MALLOC(KVR_SOAP_ENDPOINT_SIZE);
    KVR_REQUIRE(*service_endpoint != nullptr, "(*service_endpoint) != ((void *)0)", KVR_WSA_NOMEM);
    snprintf(*service_endpoint, KVR_SOAP_ENDPOINT_SIZE, format, server_descriptor.host_url,
             server_descriptor.port, service.service_name);

    struct soap *soap = soap_descriptor;
    int st = kvr_wsa_map_soap_error(soap_set_namespaces(soap, service.namespaces));
    if (st != 0) {
        // An endpoint whose namespaces could not be set is not handed out, so its buffer is
        // released before the status is returned.
        KVR_FREE(*service_endpoint);
        KVR_TRACE();
        return st;
    }
    // The context keeps these pointers and makes no copies, so the descriptors' texts must outlive
    // the calls made with it. The same holds for the proxy fields below.
    soap->userid = server_descriptor.user_id;
    soap->passwd = server_descriptor.password;
    // The new host goes into a local buffer first, because soap->host must still show the previous
    // host when the comparison below decides about the open socket. The equal size lets memcpy
    // take it over whole.
    char host[sizeof soap->host];
    kvr_copy_cut(host, sizeof host, server_descriptor.host_url,
                 "((server_descriptor.host_url)?(int)strlen(server_descriptor.host_url):0) <= "
                 "(sizeof(soap_descriptor.host)-1)",
                 __FILE__, __LINE__);
    // The runtime keeps its open socket when host and port equal those it
    // connected to last; they are written here before it compares them, so a
    // socket of another host or port is closed first.
    if (soap_valid_socket(soap->socket) &&
        (strcmp(soap->host, host) != 0 || soap->port != server_descriptor.port))
        close_connection();
    memcpy(soap->host, host, sizeof host);
    soap->port = server_descriptor.port;
    // One number limits connecting, sending, receiving and the whole transfer. A reply that
    // trickles in can therefore end by the transfer limit although no single receive ran out of
    // time.
    soap->recv_timeout = server_descriptor.timeout;
    soap->send_timeout = server_descriptor.timeout;
    soap->connect_timeout = server_descriptor.timeout;
    soap->transfer_timeout = server_descriptor.timeout;
    // A proxy counts only with a usable host and a port above 0. User, password and realm are
    // optional and are each set only when present.
    if (KVR_PTR_OK(proxy_descriptor.host_url) && proxy_descriptor.port > 0) {
        soap->proxy_host = proxy_descriptor.host_url;
        soap->proxy_port = proxy_descriptor.port;
        if (proxy_descriptor.user_id != nullptr) soap->proxy_userid = proxy_descriptor.user_id;
        if (proxy_descriptor.password != nullptr) soap->proxy_passwd = proxy_descriptor.password;
        if (proxy_descriptor.auth_realm != nullptr) soap->authrealm = proxy_descriptor.auth_realm;
    }
    return 0;
}

// Maps a fault whose text starts with the exception prefix by its class name, and everything else
// by number: 404 gives KVR_WSA_CANNOT_CONNECT, 500 gives KVR_WSA_BAD_ARG. The second way also
// writes the error report from the fault held in the context, so the mapping has to run before
// that is cleared.
int kvr_wsa_map_soap_error(int soap_error)
{
    if (soap_error == SOAP_OK) return 0;
    // a received server fault: the runtime gives 1, 2 or 12 (5 kept as well)
    if (is_fault_error(soap_error) && soap_descriptor != nullptr) {
        const char *reason = soap_fault_string(soap_descriptor);
        // The text must be longer than the prefix, so that some name follows it. A fault with
        // other text falls through to the ranges, where 1, 2, 5 and 12 all give
        // KVR_WSA_CANNOT_CONNECT.
        if (reason != nullptr && strlen(reason) > KVR_EXCEPTION_PREFIX_LEN &&
            strncmp(reason, KVR_EXCEPTION_PREFIX, KVR_EXCEPTION_PREFIX_LEN) == 0)
            return kvr_wsa_map_server_exception(reason);
    }
    int status;
    // The ranges leave out 20, 21 and 28, which have branches of their own below; widening a range
    // over one of them would make its branch unreachable.
    if (soap_error == -1 || (soap_error >= 1 && soap_error <= 19) ||
        (soap_error >= 22 && soap_error <= 27) || (soap_error >= 29 && soap_error <= 46) ||
        soap_error == 404) {
        status = KVR_WSA_CANNOT_CONNECT;
    } else if (soap_error == 20 || soap_error == 21) {
        status = KVR_WSA_SOAP_NOMEM;
    } else if (soap_error == 28) {
        // This is the one number that also changes shared state here: the service's approval does
        // not outlast a TCP failure.
        service_approved = 0;
        status = KVR_WSA_TCP_FAILED;
    } else if (soap_error == 407) {
        status = KVR_WSA_PROXY_AUTH;
    } else {
        status = KVR_WSA_BAD_ARG;
    }
    kvr_wsa_write_error_report(kUnableToConnect);
    return status;
}

// Takes the text before the first colon as the class name and looks for an equal row. A name that
// is not listed gives KVR_WSA_SERVER_EXCEPTION and a report; a missing colon or a name over
// KVR_CLASS_NAME_SIZE - 1 characters gives the same status without one.
int kvr_wsa_map_server_exception(const char *reason)
{
    const char *colon = reason != nullptr ? strchr(reason, ':') : nullptr;
    if (colon == nullptr) return KVR_WSA_SERVER_EXCEPTION;
    const size_t length = (size_t)(colon - reason);
    if (length > KVR_CLASS_NAME_SIZE - 1) return KVR_WSA_SERVER_EXCEPTION;
    for (const kvr_wsa_server_exception_t &row : server_exception_table) {
        // Both tests are needed: strncmp alone would accept a row that goes on after the received
        // name, for it compares only the first length characters.
        if (strlen(row.class_name) == length && strncmp(row.class_name, reason, length) == 0) {
            if (row.report) kvr_wsa_write_error_report("Server exception");
            return row.code;
        }
    }
    kvr_wsa_write_error_report("Server error");
    return KVR_WSA_SERVER_EXCEPTION;
}

// Writes host, port, versions and the last fault to the file at ws_report_path. Mode "w" discards
// the earlier report, so the file describes the latest error only. If it cannot be opened, that is
// logged, and the ACTION line still follows.
void kvr_wsa_write_error_report(const char *message)
{
    FILE *report = hesk__fs_fopen(ws_report_path, "w", __FILE__, __LINE__);
    if (report == nullptr) {
        hesk__log_write("ERROR",
                        "@$@#kvr_wsa@$@#GENERAL@$@#1277@$@#Unable to open web service report file "
                        "- %s",
                        ws_report_path);
    } else {
        const kvr_server_descriptor_t &s = server_descriptor;
        // Indents the title by about half the combined length of host and versions, which puts it
        // near the middle of the line below. Lengths of 20, 4 and 4 give n = 14, and the loop
        // writes 15 spaces.
        const size_t n = (strlen(text_or_empty(s.host_url)) + strlen(text_or_empty(s.zrm_version)) +
                          strlen(text_or_empty(s.server_version))) /
                         2;
        for (size_t i = 0; i < n + 1; ++i) fputc(' ', report);
        fputs("COMMUNICATION ERROR REPORT FOR ZRM WEB SERVICES\n", report);
        fprintf(report, "HOST: %s PORT: %d SERVICE VERSION %s ZRM VERSION %s\n\n",
                text_or_empty(s.host_url), s.port, version_or_unknown(s.server_version),
                version_or_unknown(s.zrm_version));
        if (soap_descriptor != nullptr) write_fault_description(report);
        hesk__fs_fclose(report, __FILE__, __LINE__);
    }
    hesk__log_write("ACTION",
                    "@$@#kvr_wsa@$@#GENERAL@$@#1293@$@#%s: for details please see - %s",
                    text_or_empty(message), ws_report_path);
}

void kvr_wsa_soap_start_call(void)
{
    kvr_soap_start_call(soap_descriptor, server_descriptor.timeout);
}

// Success returns at once and leaves the connection open for the next call. A failure is mapped
// first and the socket closed after that, because the mapping reads the context's fault for the
// report.
int kvr_wsa_soap_call_result(int call_id, int soap_error)
{
    if (soap_error == SOAP_OK) return 0;
    int refused = SOAP_OK;
    const char *refusal = kvr_soap_refusal(soap_descriptor, &refused);
    if (refusal != nullptr) {
        // A time-out can surface as either of these two errors, so the configured limit is logged
        // with them and left out for other refusals.
        if (refused == SOAP_EOF || refused == SOAP_TCP_ERROR)
            hesk__log_write("ERROR", "SOAP call %d ended: %s (time-out %d s)\n", call_id, refusal,
                            server_descriptor.timeout);
        else
            hesk__log_write("ERROR", "SOAP call %d ended: %s\n", call_id, refusal);
        // the runtime's own error is what it made of the input it then lacked
        soap_error = refused;
        // The context gets the refusal as well, since the report takes its description from there
        // and would otherwise show the follow-on error.
        soap_descriptor->error = refused;
    }
    const int st = kvr_wsa_map_soap_error(soap_error);
    // what is left of the reply on the connection is not the next call's
    close_connection();
    return st;
}

int kvr_wsa_soap_cafile(char *path, size_t size)
{
    KVR_REQUIRE(KVR_PTR_OK(path) && size > 0, "((ullong)(path) > 1000) && (size > 0)",
                KVR_WSA_BAD_ARG);
    const char *epath = hesk__quilm_get_epath();
    const int n = snprintf(path, size, "%s/all/certificate/cacerts.pem", text_or_empty(epath));
    // A length equal to size is refused too, as it leaves no room for the terminator; a cut path
    // would name another file.
    KVR_REQUIRE_EXPR(n >= 0 && (size_t)n < size, KVR_WSA_BAD_ARG);
    return 0;
}

// Builds a context only with both soap_protocol and gruvo_connection set: allocate, initialise,
// hook the header writer, set the limits, then TLS. With the protocol off it returns 0 and creates
// none. Failed limits or TLS set zrm_offline.
int kvr_wsa_soap_setup(void)
{
    // a second initialisation releases the earlier context first
    kvr_wsa_soap_release();
    if (!soap_protocol) return 0;
    if (gruvo_connection) {
        // Raw memory is enough because soap_init1 fills the structure in place; it has to run
        // before anything else uses the context.
        soap_descriptor = (struct soap *)malloc(sizeof(struct soap));
        KVR_REQUIRE(soap_descriptor != nullptr, KVR_NOT_NULL_TEXT(soap_descriptor), KVR_WSA_NOMEM);
        soap_init1(soap_descriptor, SOAP_IO_KEEPALIVE | SOAP_ENC_MTOM);
        // Read once, from a freshly initialised context and before the hook replaces the field.
        // Read after that, it would hold the hook itself, which would then call itself without
        // end.
        if (runtime_posthdr == nullptr) runtime_posthdr = soap_descriptor->fposthdr;
        soap_descriptor->fposthdr = posthdr_hook;
        // a context without its limits and guard reads no reply
        const int st = kvr_wsa_map_soap_error(kvr_soap_set_limits(soap_descriptor));
        if (st != 0) {
            KVR_TRACE();
            kvr_wsa_soap_release();
            zrm_offline = 1;
            return st;
        }
    }
    // TLS only on a context that was initialised (never in tenant mode)
    if (!(gruvo_connection || tenant_mode) || soap_descriptor == nullptr) return 0;

    // the runtime keeps the file name: it lives as long as the library
    static char cafile[KVR_REPORT_PATH_MAX * 4];
    int st = kvr_wsa_soap_cafile(cafile, sizeof cafile);
    if (st == 0) {
        // the installation's CA file only, host name checked
        st = kvr_wsa_map_soap_error(soap_ssl_client_context(
            soap_descriptor, SOAP_SSL_DEFAULT | SOAP_SSL_NO_DEFAULT_CA_PATH, nullptr, nullptr,
            cafile, nullptr, nullptr));
    }
    // Here the context is kept, unlike after failed limits; zrm_offline alone holds back the roads
    // that test it.
    if (st != 0) {
        KVR_TRACE();
        zrm_offline = 1;
    }
    return st;
}
