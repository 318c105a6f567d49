/*
 * The SOAP road, the one header of kvr/wsa/soap/:
 *
 *   wsa_soap_calls.cpp     the transport: call and service tables, the lookup
 *                          of a call id with its endpoint and the settings
 *                          placed on the SOAP context, the mapping of runtime
 *                          errors and server exceptions to status codes, the
 *                          communication-error report, the end of a message
 *                          and the set-up of the context at initialisation
 *   wsa_soap_version.cpp   the version call alone: the probe of the first
 *                          connection
 *   wsa_legacy_search.cpp  the legacy part and package searches, the part
 *                          status calls and parts geometry
 *   wsa_soap_variants.cpp  the SOAP variants of the operations that direct
 *                          mode takes while the SOAP-protocol flag is set
 *
 * Layers, each calling only those below it: the roads (legacy searches and
 * variants) above the readiness checks and the first connection
 * (wsa_connection.h), those above the transport and the version call, which
 * depend on the state (wsa_state.h) only.
 *
 * A SOAP road runs in this order:
 *
 *   KVR_PASS_ON(kvr_wsa_soap_ready());                 // first connection, 296040/296008/296005
 *   kvr_soap_request_descriptor<DorvakApplicationsServices4__RequestDescriptor> rd;
 *   _DorvakApplicationsServices1__getVersion req = {};
 *   req.param0 = rd.fill(1);                            // second domain type and transport version
 *   _DorvakApplicationsServices1__getVersionResponse resp = {};
 *   int st = kvr_wsa_soap_call(0, &req, &resp);        // lookup, stub, error mapping
 *   ... use resp (context memory) ...
 *   kvr_wsa_soap_end();                                 // end the message on every path
 *
 * This header names the generated types only; the files that make calls
 * include the generated bindings (soapH.h).
 */
#ifndef KVR_WSA_SOAP_H
#define KVR_WSA_SOAP_H

#include <stddef.h>

#include <type_traits>
#include <typeinfo>

#include "kvr/kvr_wsa.h"
#include "kvr/wsa/wsa_raw.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "kvr_soap_tables.h"

struct xsd__base64Binary;

/* ---- the transport ------------------------------------------------------------------------- */

/* A generated client stub of any operation, as the tables hold it. */
typedef void (*kvr_soap_stub_t)(void);

/* The stub type of an operation with request Req and response Resp. */
template <class Req, class Resp>
using kvr_soap_stub_fn = int (*)(struct soap *, const char *, const char *, Req *, Resp *);

typedef struct soap_call_target_s {
    int service_id;                  /* row of web_service_table, -1 for an empty pair */
    kvr_soap_stub_t stub;            /* NULL for an empty pair */
    const std::type_info *stub_type; /* the stub's own function type */
} soap_call_target_t;

typedef struct soap_call_s {
    int call_id;
    soap_call_target_t primary;     /* gateway service, outside direct mode */
    soap_call_target_t alternative; /* gateway2 service, in direct mode */
} soap_call_t;

typedef struct web_service_s {
    const struct Namespace *namespaces;
    const char *service_name;
} web_service_t;

#define KVR_SOAP_CALL_COUNT 23
extern const soap_call_t soap_call_table[KVR_SOAP_CALL_COUNT];
extern const web_service_t web_service_table[KVR_SOAP_SERVICE_COUNT];

/* Package prefix of the service's exception classes (KVR_EXCEPTION_PREFIX,
 * shared with the request client), 14 characters. */
#define KVR_EXCEPTION_PREFIX_LEN 14
#define KVR_CLASS_NAME_SIZE 501

typedef struct kvr_wsa_server_exception_s {
    int code;
    char class_name[KVR_CLASS_NAME_SIZE];
    bool report; /* a match writes the communication-error report */
} kvr_wsa_server_exception_t;

#define KVR_SERVER_EXCEPTION_COUNT 7
extern const kvr_wsa_server_exception_t server_exception_table[KVR_SERVER_EXCEPTION_COUNT];

/* Size of the endpoint buffer. */
#define KVR_SOAP_ENDPOINT_SIZE 5000

/* Most bytes of the runtime's description of the last error or fault that
 * the communication-error report holds (64 KiB); a longer description is cut
 * there and followed by the cut mark. */
#define KVR_REPORT_FAULT_MAX (64 * 1024)
#define KVR_REPORT_CUT_MARK "\n[... the rest of the description is cut]\n"

/* The operation of call_id for the current mode: *call_addr its stub; in
 * direct mode with the SOAP-protocol flag *service_endpoint the endpoint
 * (base library allocator, the caller releases it) and the connection
 * settings placed on the context; otherwise the endpoint is left alone. */
int kvr_wsa_soap_call_lookup(int call_id, char **service_endpoint, kvr_soap_stub_t *call_addr);
/* Builds the endpoint of a service and places the connection settings on the
 * SOAP context. An endpoint *service_endpoint still holds is released. */
int kvr_wsa_soap_endpoint(int service_id, char **service_endpoint);
/* Status of a runtime error number; writes the report for every failure. */
int kvr_wsa_map_soap_error(int soap_error);
/* Status of a fault reason "<class name>: <message>". */
int kvr_wsa_map_server_exception(const char *reason);
/* Writes the communication-error report (replacing the file) and logs the
 * ACTION line that points to it. */
void kvr_wsa_write_error_report(const char *message);

/* The version text over SOAP (call id 0) into *resp (the caller's), without
 * the readiness checks: the probe of the first connection. */
int kvr_wsa_soap_version(char **resp);
/* The type of the stub (one of the tables'), NULL for another pointer. */
const std::type_info *kvr_wsa_soap_stub_type(kvr_soap_stub_t stub);

/* Sets up the SOAP context of the SOAP-protocol road (direct mode): releases
 * an earlier one, initialises the new one (keep-alive, MTOM) and gives it the
 * TLS client settings with the installation's CA file. A TLS failure is
 * mapped like a runtime error and sets the offline flag; the result is then
 * that status (initialisation goes on). */
int kvr_wsa_soap_setup(void);
/* The CA file of the TLS set-up: "<installation path>/all/certificate/cacerts.pem". */
int kvr_wsa_soap_cafile(char *path, size_t size);

/* Starts a stub call on the process's context: the whole call (connect, send,
 * receive) is bounded by the server descriptor's time-out. */
void kvr_wsa_soap_start_call(void);
/* The status of a stub's result. A call that did not end cleanly closes the
 * connection, so nothing of its reply is read by the next call; a reply the
 * context's guard refused, or a call it ended at the time-out, is logged. */
int kvr_wsa_soap_call_result(int call_id, int soap_error);

/* 0 while the process's SOAP context is set up; otherwise 296050 (direct
 * mode) or 296051, after the ERROR line "The SOAP context is not set up: "
 * followed by the text of format ("call 3 not made", "BOM validation not
 * read"); a NULL format writes no line. Initialisation sets the context up
 * whenever the SOAP road is taken: this guards a flag set afterwards. */
int kvr_wsa_soap_context_check(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Lookup, stub call on the process's context with the endpoint and no
 * SOAPAction, error mapping; the endpoint is released. The reply lives in the
 * context until kvr_wsa_soap_end. 296050 (direct) or 296051 (otherwise) when
 * the context is not set up. */
template <class Req, class Resp>
int kvr_wsa_soap_call(int call_id, Req *request, Resp *response)
{
    const int refused = kvr_wsa_soap_context_check("call %d not made", call_id);
    if (refused != 0) return refused;
    char *endpoint = nullptr;
    kvr_soap_stub_t stub = nullptr;
    int st = kvr_wsa_soap_call_lookup(call_id, &endpoint, &stub);
    if (st == 0) {
        using Fn = kvr_soap_stub_fn<Req, Resp>;
        const std::type_info *type = kvr_wsa_soap_stub_type(stub);
        if (type == nullptr || *type != typeid(Fn)) {
            kvr_internal_failure("stub type of the call matches its request and response",
                                 __FILE__, __LINE__);
            st = KVR_WSA_BAD_ARG;
        } else {
            kvr_wsa_soap_start_call();
            st = kvr_wsa_soap_call_result(
                call_id,
                reinterpret_cast<Fn>(stub)(soap_descriptor, endpoint, nullptr, request, response));
        }
    }
    KVR_FREE(endpoint);
    if (st != 0) KVR_TRACE();
    return st;
}

/* The request descriptor as every call sends it (param0), for the
 * RequestDescriptor type of any service; its storage lives in this object. */
template <class RD>
struct kvr_soap_request_descriptor {
    using details_t = typename std::remove_pointer<decltype(RD::clientDetails)>::type;

    /* the generated boolean: false_ 0, true_ 1 */
    using boolean_t = typename std::remove_pointer<decltype(RD::binaryContentType)>::type;

    RD descriptor{};
    details_t details{};
    boolean_t flags[4] = {};

    kvr_soap_request_descriptor() = default;
    /* the descriptor points into this object */
    kvr_soap_request_descriptor(const kvr_soap_request_descriptor &) = delete;
    kvr_soap_request_descriptor &operator=(const kvr_soap_request_descriptor &) = delete;

    /* which: 0 the first domain type and transport version (the legacy
     * searches, checkStatus, the manufacturers list, BOM validation), 1 the
     * second (getPartsForPartsStatus, the version, part and package
     * metadata, packages by name, the extended part search).
     * attachment_content_type NULL sends the module's own. */
    RD *fill(int which = 0, const char *attachment_content_type = nullptr)
    {
        const kvr_request_descriptor_t &r = request_descriptor;
        const int i = which == 1 ? 1 : 0;
        descriptor = RD{};
        details = details_t{};
        details.build = r.client_details.build;
        details.version = r.client_details.version;
        details.transportVersion = r.client_details.transport_version[i];
        flags[0] = boolean(r.binary_content_type);
        flags[1] = boolean(r.gkf_domain);
        flags[2] = boolean(r.zrm_domain);
        flags[3] = boolean(r.xstream_content_type);
        descriptor.attachmentContentType =
            attachment_content_type ? const_cast<char *>(attachment_content_type)
                                    : r.attachment_content_type;
        descriptor.binaryContentType = &flags[0];
        descriptor.clientDetails = &details;
        descriptor.domainType = r.domain_type[i];
        descriptor.initiator = r.initiator;
        descriptor.gKFDomain = &flags[1];
        descriptor.zRMDomain = &flags[2];
        descriptor.xStreamContentType = &flags[3];
        return &descriptor;
    }

private:
    static boolean_t boolean(int flag) { return static_cast<boolean_t>(flag ? 1 : 0); }
};

/* ---- the roads ----------------------------------------------------------------------------- */

/* The status of a SOAP road, passed on: a road that fails keeps no raw
 * reply, wherever it stopped (argument checks, readiness checks, a refused
 * option, the call, the decoding). */
inline int kvr_wsa_soap_road_status(int st)
{
    if (st != 0) kvr_wsa_copy_attachment(nullptr, 0);
    return st;
}

/* One SOAP call: the kept raw reply released and cleared, then the call
 * looked up, its stub run and its error mapped. The reply stays in the
 * context until the caller ends the message. */
template <class Req, class Resp>
int kvr_wsa_soap_call_fresh(int call_id, Req *request, Resp *response)
{
    kvr_wsa_copy_attachment(nullptr, 0);
    return kvr_wsa_soap_call(call_id, request, response);
}

/* The SOAP roads of the operations that take one in direct mode while the
 * SOAP-protocol flag is set (wsa_soap_variants.cpp, parts geometry in
 * wsa_legacy_search.cpp). Same arguments and results as the operations. */
/* The version after the readiness checks. */
int kvr_wsa_version_soap(char **resp);
int kvr_wsa_part_metadata_soap(char **resp);
int kvr_wsa_package_metadata_soap(char **resp);
int kvr_wsa_package_by_name_soap(const char *names, char **resp);
int kvr_wsa_parts_geometry_soap(kvr_zrm_rqst_t *rqst, char **resp);
int kvr_wsa_extend_search_part_soap(const char *mcode, const char *mpn, int max_part_num,
                                    char **resp);
int kvr_wsa_bom_validation_soap(kvr_parts_container_t *partsData, kvr_bom_response_t *resp);
/* The manufacturers list. */
int kvr_wsa_all_manufacturers_soap(char ***resp, int *resp_length);

/* Standard locations of the part-status check, by index 0 to 2. */
#define KVR_STANDARD_LOCATIONS 3

/* The words of the temporary-data options 0 to 3; 296001 for any other. */
int kvr_wsa_temporary_option_name(int option, const char **name);

/* checkStatus (call id 3) of the record's part keys; location option 0 gives
 * Site, 1 Site and Corporate, any other all three. On success *resp is the
 * response's data in the SOAP context's memory (or NULL) and the message is
 * left open for the caller. */
int kvr_wsa_check_status_soap(kvr_zrm_rqst_t *rqst, int option, struct xsd__base64Binary **resp);

/* getPartsForPartsStatus (call id 4) of the status data: *text (the
 * caller's) the decoded reply, *length its length. Ends the message on every
 * path. */
int kvr_wsa_parts_for_status_soap(const char *content_type, const struct xsd__base64Binary *status,
                                  char **text, unsigned int *length);

/* The GUID of a package-search reply document: the first <guid> element's
 * text, else the first guid="..." attribute; 1 to 255 characters, else none.
 * Returns 1 and copies at most size - 1 characters into guid when found. */
int kvr_wsa_guid_of_reply(const char *reply, char *guid, size_t size);

/* The package lookup of a temporary part on the SOAP road: the GUID of the
 * one package the legacy package search finds by name; 296007 when none. */
int kvr_wsa_resolve_temp_package_soap(const kvr_filter_t *filter, char *guid, size_t size);

#endif /* KVR_WSA_SOAP_H */
