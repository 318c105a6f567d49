/*
 * Status codes of KvrWebService. Every kvr__wsa_ function returns 0 for
 * success or one of these codes; codes of the platform libraries pass through
 * unchanged. The reply parsers return 1 (bad argument) and 2 (out of memory)
 * to their callers, and 2 is also what a failed text copy into a request
 * record, a request URL or a version text returns.
 */
#ifndef KVR_STATUS_H
#define KVR_STATUS_H

#ifdef __cplusplus
extern "C" {
#endif

/* X(name, code, message) */
#define KVR_STATUS_LIST(X) \
    X(KVR_OK, 0, "success") \
    X(KVR_PARSE_BAD_ARG, 1, "bad argument to a reply parser") \
    X(KVR_COPY_FAILED, 2, "out of memory for a text copy") \
    X(KVR_PARSE_MALFORMED, 3, "reply is not well-formed JSON") \
    /* service access interface */ \
    X(KVR_WSA_BAD_ARG, 296001, "bad argument or failed internal check") \
    X(KVR_WSA_NOMEM, 296002, "out of memory") \
    X(KVR_WSA_CANNOT_CONNECT, 296003, "cannot reach the service") \
    X(KVR_WSA_SOAP_NOMEM, 296004, "the SOAP runtime ran out of memory") \
    X(KVR_WSA_NOT_COMPATIBLE, 296005, "the server version is not accepted") \
    X(KVR_WSA_PKG_NOT_FOUND, 296007, "package not found") \
    X(KVR_WSA_NOT_APPROVED, 296008, "the service is not approved") \
    X(KVR_WSA_TCP_FAILED, 296009, "TCP connection failure") \
    X(KVR_WSA_SERVER_EXCEPTION, 296010, "unknown server exception") \
    X(KVR_WSA_BAD_PKG_NAME, 296011, "invalid graphics package name") \
    X(KVR_WSA_ENTITY_EXISTS, 296013, "the request entity already exists") \
    X(KVR_WSA_SP_EXCEPTION, 296014, "content-creation service exception") \
    X(KVR_WSA_MAX_PACKAGES, 296015, "the maximum number of packages was exceeded") \
    X(KVR_WSA_NO_PART, 296016, "no part with this manufacturer part number and code") \
    X(KVR_WSA_NO_MANUFACTURER, 296017, "no manufacturer with this code") \
    X(KVR_WSA_NO_ALIAS, 296018, "no manufacturer alias with this name and customer") \
    X(KVR_WSA_OFFLINE, 296040, "offline") \
    X(KVR_WSA_PROXY_AUTH, 296045, "the proxy requires authentication") \
    X(KVR_WSA_NO_SOAP_DIRECT, 296050, "the operation has no SOAP call in direct mode") \
    X(KVR_WSA_NO_SOAP_OTHER, 296051, "the operation has no SOAP call in classic or tenant mode") \
    /* cloud request client */ \
    X(KVR_ZRM_BAD_ARG, 293001, "bad argument") \
    X(KVR_ZRM_NOMEM, 293002, "out of memory") \
    X(KVR_ZRM_NO_URL, 293003, "URL or format missing") \
    X(KVR_ZRM_HTTP_OTHER, 293045, "unexpected HTTP status") \
    X(KVR_ZRM_NO_HTTP_STATUS, 293046, "no HTTP answer") \
    X(KVR_ZRM_HTTP_404, 293047, "HTTP 404 not found") \
    X(KVR_ZRM_HTTP_401, 293048, "HTTP 401 unauthorized") \
    X(KVR_ZRM_TIMEOUT, 293049, "time-out") \
    X(KVR_ZRM_HTTP_400, 293050, "HTTP 400 bad request") \
    X(KVR_ZRM_HTTP_500_EMPTY, 293051, "HTTP 500 without text") \
    X(KVR_ZRM_HTTP_405, 293053, "HTTP 405 method not allowed") \
    X(KVR_ZRM_HTTP_500, 293054, "HTTP 500 server error") \
    X(KVR_ZRM_NOT_AUTHENTICATED, 293055, "user not authenticated") \
    X(KVR_ZRM_ALIAS_STORAGE, 293056, "manufacturer alias storage error") \
    X(KVR_ZRM_HTTP_406, 293057, "HTTP 406 not acceptable") \
    X(KVR_ZRM_NOT_CONNECTED, 293058, "not connected") \
    X(KVR_ZRM_NOT_ACCESSIBLE, 293059, "the network is not accessible") \
    X(KVR_ZRM_MAX_PACKAGES, 293060, "maximum number of packages exceeded") \
    X(KVR_ZRM_PROXY_AUTH, 293061, "HTTP 407 proxy authentication required") \
    X(KVR_ZRM_HTTP_403, 293062, "HTTP 403 forbidden") \
    X(KVR_ZRM_HTTP_408, 293063, "HTTP 408 request time-out")

#define KVR_STATUS_ENUM_(name, code, text) name = code,
enum kvr_status { KVR_STATUS_LIST(KVR_STATUS_ENUM_) };
#undef KVR_STATUS_ENUM_

#ifdef __cplusplus
}
#endif

#endif /* KVR_STATUS_H */
