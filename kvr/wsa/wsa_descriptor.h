/*
 * Connection descriptor and request record of the HTTP road: the service
 * URLs, the completion of a request record from the connection state, the
 * customer query and the release of a record.
 */
#ifndef KVR_WSA_DESCRIPTOR_H
#define KVR_WSA_DESCRIPTOR_H

#include <string>

#include "kvr/kvr_wsa.h"

/* Longest URL a descriptor member or a request URL holds. */
#define KVR_URL_MAX (KVR_DESCRIPTOR_TEXT - 1)

/*
 * Completes zrm_rqst (its type and inputs set by the caller) with the URL of
 * its type, credentials, client identification, host, port, time-out and, in
 * direct mode, the accepted encodings and the proxy. The texts it sets are the
 * record's; release them with kvr_wsa_free_request on success and failure.
 * A failed text copy returns 2 with the members set before it kept.
 */
int kvr_wsa_build_request(kvr_zrm_rqst_t *zrm_rqst);

/*
 * *rqst_url receives a new text (the caller's, hesk__mem_free): cd_url
 * followed, when the current data context has a non-empty name, by
 * "?customerName=" and that name percent-encoded; at most KVR_URL_MAX characters.
 */
int kvr_wsa_customer_url(const char *cd_url, char **rqst_url);

/*
 * Appends "/" and segment to url as one path segment, every byte but the
 * unreserved ones (RFC 3986) percent-encoded: no "/", "?", "#" or "%" of a
 * value from the service or the host acts as such. Qt decodes "%2E" and
 * resolves dot segments, so a segment that is empty, "." or ".." is refused
 * (296001, logged) and url left as it was. Throws std::bad_alloc.
 */
int kvr_wsa_append_path_segment(std::string &url, const char *segment);

/* Whether the part keys of a record (present) can be read: a count not
 * negative and, unless it is 0, an array. false after the INTERNAL line. */
bool kvr_wsa_part_keys_readable(const kvr_zrm_rqst_t *rqst);

/* Releases every owned text of the record and parts_keys.keys, setting each
 * to NULL; borrowed members and reply stay. An absent record is accepted.
 * Returns 0. */
int kvr_wsa_free_request(kvr_zrm_rqst_t *zrm_rqst);

#endif /* KVR_WSA_DESCRIPTOR_H */
