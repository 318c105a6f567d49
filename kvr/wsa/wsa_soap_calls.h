/*
 * SOAP call machinery: the call table and the service table, the lookup of a
 * call id with its endpoint and the settings placed on the SOAP context, the
 * request descriptor every call sends, the readiness checks, the mapping of
 * runtime errors and server exceptions to status codes, the communication-
 * error report, and the set-up of the SOAP context at initialisation.
 *
 * A SOAP operation runs in this order:
 *
 *   KVR_PASS_ON(kvr_wsa_soap_ready());                 // first connection, 296040/296008/296005
 *   kvr_soap_request_descriptor<DorvakApplicationsServices4__RequestDescriptor> rd;
 *   _DorvakApplicationsServices1__getVersion req = {};
 *   req.param0 = rd.fill(1);                            // second domain type and transport version
 *   _DorvakApplicationsServices1__getVersionResponse resp = {};
 *   int st = kvr_wsa_soap_call(0, &req, &resp);        // lookup, stub, error mapping
 *   ... use resp (context memory) ...
 *   kvr_wsa_soap_end();                                 // end the message on every path
 */
#ifndef KVR_WSA_SOAP_CALLS_H
#define KVR_WSA_SOAP_CALLS_H

#include <type_traits>
#include <typeinfo>

#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "kvr_soap_tables.h"
#include "soapH.h"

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
/* Ends the message on the context: deletes and releases its request, reply
 * and fault data (soap_destroy and soap_end; soap_end alone leaves what the
 * C++ bindings made). */
void kvr_wsa_soap_end(void);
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
/* Closes the context's connection, whatever its keep-alive state. */
void kvr_wsa_soap_close_connection(void);

/* Lookup, stub call on the process's context with the endpoint and no
 * SOAPAction, error mapping; the endpoint is released. The reply lives in the
 * context until kvr_wsa_soap_end. 296050 (direct) or 296051 (otherwise) when
 * the context is not set up. */
template <class Req, class Resp>
int kvr_wsa_soap_call(int call_id, Req *request, Resp *response)
{
    if (soap_descriptor == nullptr) {
        hesk__log_write("ERROR", "The SOAP context is not set up: call %d not made\n", call_id);
        return gruvo_connection ? KVR_WSA_NO_SOAP_DIRECT : KVR_WSA_NO_SOAP_OTHER;
    }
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

    RD descriptor{};
    details_t details{};
    enum xsd__boolean flags[4] = {false_, false_, false_, false_};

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
        flags[0] = r.binary_content_type ? true_ : false_;
        flags[1] = r.gkf_domain ? true_ : false_;
        flags[2] = r.zrm_domain ? true_ : false_;
        flags[3] = r.xstream_content_type ? true_ : false_;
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
};

#endif /* KVR_WSA_SOAP_CALLS_H */
