/*
 * Process-wide connection state of the service access interface: mode and
 * state flags, the server, request and proxy descriptors, the report path,
 * the SOAP context and the kept raw reply. Unlocked: the host calls from one
 * thread.
 *
 * The files of kvr/wsa in layers; a file calls only the layers below its
 * own, and the exported operations (kvr__wsa_...) of other families:
 *
 *   wsa_lifecycle        kvr__wsa_init, kvr__wsa_close, kvr__wsa_connect
 *   families             search, metadata, extended search, validation,
 *                        manufacturers, aliases, customers, temporary parts,
 *                        utilities, login and version
 *   SOAP roads           soap/wsa_soap_variants above soap/wsa_legacy_search
 *   first connection     wsa_connection: the first connection with its version
 *                        probe on either road, the readiness checks of the
 *                        SOAP road, the connection status
 *   transports           soap/wsa_soap_calls and soap/wsa_soap_version (one
 *                        header: soap/wsa_soap.h); wsa_raw above wsa_descriptor
 *   leaves               this state, wsa_cipher, wsa_filters
 *
 * The one call upward: in direct mode without the SOAP-protocol flag and
 * after a tenant login, the first connection probes the service with
 * kvr__wsa_check_connection, which validates a dummy part with the validation
 * family's kvr__wsa_manufacturer_validation; neither runs readiness checks.
 *
 * This header and its file depend on nothing of kvr/wsa.
 */
#ifndef KVR_WSA_STATE_H
#define KVR_WSA_STATE_H

#include "kvr/kvr_wsa.h"
#include "kvr/kvr_util.h"

struct soap;

typedef struct kvr_client_details_s {
    char *build;
    char *transport_version[2];
    char *version;
    char *raw_version;
} kvr_client_details_t;

typedef struct kvr_request_descriptor_s {
    kvr_client_details_t client_details;
    char *attachment_content_type;
    int binary_content_type;
    char *domain_type[2];
    char *initiator;
    int gkf_domain;
    int zrm_domain;
    int xstream_content_type;
} kvr_request_descriptor_t;

typedef struct kvr_server_descriptor_s {
    char *user_id;
    char *password;
    char *host_url;
    int port;
    int timeout;            /* seconds */
    char *zrm_version;
    char *server_version;
    /* host text and port the first connection started from (absent until it
     * runs); connecting anew starts from them again */
    char *first_host_url;
    int first_port;
} kvr_server_descriptor_t;

typedef struct kvr_proxy_descriptor_s {
    char *user_id;
    char *password;
    char *host_url;
    const char *auth_realm;
    int port;
} kvr_proxy_descriptor_t;

/* Mode and state flags (0 or 1). */
extern unsigned char zrm_offline;
extern unsigned char service_approved;
extern unsigned char gruvo_connection;
extern unsigned char tenant_mode;
extern unsigned char tenant_login;
extern unsigned char proxy_in_use;
extern unsigned char proxy_auth_failed;
/* The first connection runs: calls made from within it (a host's timer
 * during its exchange) skip the connection gates and start no other. */
extern unsigned char connection_in_progress;
extern unsigned char server_compatible;
extern unsigned char soap_protocol;
extern unsigned char linux_os;
extern unsigned char http_scheme;

#define KVR_REPORT_PATH_MAX 512
extern char ws_report_path[KVR_REPORT_PATH_MAX + 1];

extern kvr_server_descriptor_t server_descriptor;
extern kvr_request_descriptor_t request_descriptor;
extern kvr_proxy_descriptor_t proxy_descriptor;
extern struct soap *soap_descriptor;

/* Kept copy of the last raw reply. */
extern char *raw_data;
extern int raw_data_len;

/* The SOAP road: direct mode with the SOAP-protocol flag, where every
 * operation that has a SOAP road takes it. */
inline bool kvr_wsa_soap_road(void) { return gruvo_connection && soap_protocol; }

/* Releases the proxy descriptor's texts. */
void kvr_wsa_release_proxy_texts(void);
/* Ends the message on the SOAP context: deletes and releases its request,
 * reply and fault data (soap_destroy and soap_end; soap_end alone leaves what
 * the C++ bindings made); none set up does nothing. */
void kvr_wsa_soap_end(void);
/* Releases the SOAP context (its message ended, then soap_done); none set up
 * does nothing. */
void kvr_wsa_soap_release(void);
/* Releases every text the descriptors own and the SOAP context; the flags
 * and numbers stay. */
void kvr_wsa_release_state(void);

#include "kvr/wsa/wsa_state_reset.h"

#endif /* KVR_WSA_STATE_H */
