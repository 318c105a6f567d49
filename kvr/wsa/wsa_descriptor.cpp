/*
 * Connection descriptor, request record and service URLs of the HTTP road.
 */
#include "kvr/wsa/wsa_descriptor.h"

#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "kvr/kvr_util.h"
#include "kvr/wsa/wsa_cipher.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_request_types.h"

namespace {

// Turns the shared connection state (server, proxy and client records plus the mode flags) into
// what one HTTP request carries. fill_urls joins scheme, host and port with the paths of a table,
// kvr__wsa_get_connection_descriptor adds credentials, versions and timeout, and
// kvr_wsa_build_request picks the URL for the request type and copies what it needs into a record
// that owns its strings. Callers set the type before building and hand the record to
// kvr_wsa_free_request afterwards, also when building failed. The other helpers percent-encode
// names into a query or a path segment and check the key list of a record.
struct kvr_url_row {
    size_t offset;      /* of the member in kvr_connection_descriptor_t */
    const char *path;
};

// A row keeps a byte offset, so the compiler does not check what fill_urls writes through it. The
// member named must be a char array of KVR_DESCRIPTOR_TEXT bytes.
#define KVR_URL_ROW(member, path) {offsetof(kvr_connection_descriptor_t, member), path}

/* The URL members of the descriptor, in record order. */
const kvr_url_row url_table[] = {
    KVR_URL_ROW(cc_init_url, "/zrmservices/rest/cc/init"),
    KVR_URL_ROW(parts_by_status_url, "/zrmservices/rest/parts/get/bystatus"),
    KVR_URL_ROW(packages_by_name_url, "/zrmservices/rest/packages/get/byname"),
    KVR_URL_ROW(packages_names_url, "/zrmservices/rest/packages/get/names"),
    KVR_URL_ROW(remote_parts_search_url, "/zrmservices/rest/remote/parts/search"),
    KVR_URL_ROW(parts_search_url, "/zrmservices/rest/parts/search/names"),
    KVR_URL_ROW(packages_search_url, "/zrmservices/rest/packages/search/names"),
    KVR_URL_ROW(parts_validation_url, "/zrmservices/rest/parts/validation"),
    KVR_URL_ROW(cc_link_url, "/zrmservices/rest/cc/link"),
    KVR_URL_ROW(cc_registered_url, "/zrmservices/rest/cc/registered"),
    KVR_URL_ROW(parts_as_xml_url, "/zrmservices/rest/parts/get_parts_as_xml"),
    KVR_URL_ROW(bom_validation_url, "/zrmservices/rest/parts/bomValidation"),
    KVR_URL_ROW(part_validation_url, "/zrmservices/rest/parts/partValidation"),
    KVR_URL_ROW(cpn_validation_url, "/zrmservices/rest/parts/cpnValidation"),
    KVR_URL_ROW(cpns_inuse_url, "/zrmservices/rest/parts/cpns/inuse"),
    KVR_URL_ROW(upload_aliases_url, "/zrmservices/rest/manufacturers/aliases"),
    KVR_URL_ROW(temporary_by_part_url, "/zrmservices/rest/parts/temporaryByPart"),
    KVR_URL_ROW(temporary_by_package_url, "/zrmservices/rest/parts/temporaryByPackage"),
    KVR_URL_ROW(version_url, "/zrmservices/rest/config/server/local/version"),
    KVR_URL_ROW(manufacturers_url, "/zrmservices/rest/manufacturers/all"),
    KVR_URL_ROW(part_metadata_url, "/zrmservices/rest/parts/metadata"),
    KVR_URL_ROW(package_metadata_url, "/zrmservices/rest/packages/metadata"),
    KVR_URL_ROW(aliases_all_url, "/zrmservices/rest/manufacturers/aliases/all"),
    KVR_URL_ROW(aliases_url, "/zrmservices/rest/manufacturers/aliases"),
    KVR_URL_ROW(aliases_exist_url, "/zrmservices/rest/manufacturers/aliases/exist"),
    KVR_URL_ROW(customers_search_url, "/zrmservices/rest/manufacturers/aliases/customers/search"),
    KVR_URL_ROW(manufacturer_validation_url, "/zrmservices/rest/parts/manufacturerValidation"),
};
// A row added to or taken from the table has to change this count as well, or the build stops.
static_assert(sizeof(url_table) / sizeof(url_table[0]) == 27, "27 URL members");
// fill_urls bounds its writes by KVR_DESCRIPTOR_TEXT, not by the size of the member. Only
// cc_init_url is measured here, standing for the other URL members.
static_assert(sizeof(((kvr_connection_descriptor_t *)0)->cc_init_url) == KVR_DESCRIPTOR_TEXT,
              "URL members of 513 bytes");

#undef KVR_URL_ROW

/* Writes the 27 URLs; a URL longer than a member is cut, logged once. */
void fill_urls(kvr_connection_descriptor_t *connection_descriptor)
{
    // tenant mode sends the service account's credentials as well: like
    // direct mode, only over verified TLS
    const char *scheme = gruvo_connection || tenant_mode ? "https://" : "http://";
    const char *host = server_descriptor.host_url ? server_descriptor.host_url : "";
    char prefix[KVR_URL_MAX + 1];
    // snprintf returns the length the full text would have, so a host too long for prefix still
    // counts in full in the length test below.
    int written = snprintf(prefix, sizeof(prefix), "%s%s%s%d", scheme, host, ":",
                           server_descriptor.port);
    size_t prefix_len = written > 0 ? (size_t)written : 0;
    bool logged = false;

    for (const kvr_url_row &row : url_table) {
        char *url = reinterpret_cast<char *>(connection_descriptor) + row.offset;
        snprintf(url, KVR_DESCRIPTOR_TEXT, "%s%s", prefix, row.path);
        // The length before any cut: 512 characters fit beside the terminator, 513 do not. A cut
        // URL stays in its member and the function carries on.
        size_t url_len = prefix_len + strlen(row.path);
        if (url_len > KVR_DESCRIPTOR_TEXT - 1 && !logged) {
            kvr_internal_failure("url_len <= 512", __FILE__, __LINE__);
            logged = true;
        }
    }
}

const char kHex[] = "0123456789ABCDEF";

/* The characters a URL carries as they are in a path segment or a query value. */
bool url_unreserved(unsigned char c)
{
    // Plain ASCII ranges keep the result independent of the locale, and bytes from 0x80 up always
    // count as reserved.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

// Computes the encoded size without writing, so that a caller can tell beforehand whether a value
// fits: "A B" gives 1 + 3 + 1 = 5.
size_t query_encoded_length(const char *text)
{
    size_t len = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p)
        len += url_unreserved(*p) ? 1 : 3;
    return len;
}

/* Writes byte c into out as it goes into a URL: itself when unreserved, else
 * "%XX". Returns the bytes written, 1 or 3. */
size_t encode_byte(unsigned char c, char out[3])
{
    if (url_unreserved(c)) {
        out[0] = (char)c;
        return 1;
    }
    out[0] = '%';
    // The high half of the byte comes first: a blank, 0x20, becomes "%20", and a two-byte UTF-8
    // character such as C3 A9 becomes "%C3%A9", one triplet for each byte. No terminator is
    // written.
    out[1] = kHex[c >> 4];
    out[2] = kHex[c & 0x0F];
    return 3;
}

/* Appends text percent-encoded at url[url_len], keeping at most max_len
 * characters in all; a "%XX" triplet that does not fit is left out whole.
 * Returns the new length. */
size_t append_query_value(char *url, size_t url_len, size_t max_len, const char *text)
{
    // Needs url_len <= max_len on entry and a buffer of max_len + 1 bytes, because the terminator
    // goes behind the last kept character.
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        char enc[3];
        const size_t n = encode_byte(*p, enc);
        // Stops at the first character that does not fit, even if a later one would need less
        // room, so the result is always a prefix of the value.
        if (url_len + n > max_len) break;
        memcpy(url + url_len, enc, n);
        url_len += n;
    }
    url[url_len] = '\0';
    return url_len;
}

}  // namespace

/* Copies src into the record member, failing the function with status 2. */
#define KVR_RQST_DUP(member, src)                                                    \
    do {                                                                             \
        zrm_rqst->member = KVR_STRDUP(src);                                          \
        if (zrm_rqst->member == NULL) {                                              \
            kvr_internal_failure(KVR_NOT_NULL_TEXT(zrm_rqst->member), __FILE__, __LINE__); \
            return KVR_COPY_FAILED;                                                  \
        }                                                                            \
    } while (0)

// Fills the caller's descriptor from the shared records as they stand at the time of the call; a
// later change of host, port or mode flags needs a new call. On a failure status the members
// written so far keep their values.
extern "C" KVR_EXPORT int kvr__wsa_get_connection_descriptor(
    kvr_connection_descriptor_t *connection_descriptor)
{
    KVR_REQUIRE_PTR(connection_descriptor, KVR_WSA_BAD_ARG);

    fill_urls(connection_descriptor);

    // The product is formed in long long and then clamped, so a large setting cannot wrap to a
    // negative timeout: 30 gives 30000, while 3000000 would give 3000000000 and is held at INT_MAX
    // where int has 32 bits.
    long long timeout_ms = (long long)server_descriptor.timeout * 1000;
    if (timeout_ms > INT_MAX) timeout_ms = INT_MAX;
    if (timeout_ms < INT_MIN) timeout_ms = INT_MIN;
    connection_descriptor->timeout = (int)timeout_ms;

    KVR_COPY_FIELD(connection_descriptor->user_id, server_descriptor.user_id,
                   sizeof(connection_descriptor->user_id)-1);
    KVR_COPY_FIELD(connection_descriptor->password, server_descriptor.password,
                   sizeof(connection_descriptor->password)-1);
    KVR_COPY_FIELD(connection_descriptor->zrm_version, server_descriptor.zrm_version,
                   sizeof(connection_descriptor->zrm_version)-1);
    KVR_COPY_FIELD(connection_descriptor->transportVersion,
                   request_descriptor.client_details.transport_version[0],
                   sizeof(connection_descriptor->transportVersion)-1);
    KVR_COPY_FIELD(connection_descriptor->version, request_descriptor.client_details.version,
                   sizeof(connection_descriptor->version)-1);
    KVR_COPY_FIELD(connection_descriptor->raw_version,
                   request_descriptor.client_details.raw_version,
                   sizeof(connection_descriptor->raw_version)-1);
    KVR_COPY_FIELD(connection_descriptor->proxy_url, proxy_descriptor.host_url,
                   sizeof(connection_descriptor->proxy_url)-1);
    connection_descriptor->proxy_port = proxy_descriptor.port;
    KVR_COPY_FIELD(connection_descriptor->proxy_user, proxy_descriptor.user_id,
                   sizeof(connection_descriptor->proxy_user)-1);
    KVR_COPY_FIELD(connection_descriptor->proxy_password, proxy_descriptor.password,
                   sizeof(connection_descriptor->proxy_password)-1);

    int major = 0;
    int minor = 0;
    KVR_PASS_ON(hesk__ver_get_version(&major, &minor));

    char *time_stamp = NULL;
    // A missing time stamp is no failure: the member becomes an empty string and the descriptor is
    // still returned with 0.
    if (kvr_wsa_make_time_stamp(&time_stamp) == 0 && time_stamp != NULL)
        KVR_COPY_FIELD(connection_descriptor->time_stamp, time_stamp,
                       sizeof(connection_descriptor->time_stamp)-1);
    else
        connection_descriptor->time_stamp[0] = '\0';
    KVR_FREE(time_stamp);
    return 0;
}

// The record must come in zeroed except for what the caller has set, because the copies below
// overwrite the pointers without freeing them. A failure can leave it half filled, which
// kvr_wsa_free_request copes with.
int kvr_wsa_build_request(kvr_zrm_rqst_t *zrm_rqst)
{
    KVR_REQUIRE_PTR(zrm_rqst, KVR_WSA_BAD_ARG);

    kvr_connection_descriptor_t connection_descriptor;
    memset(&connection_descriptor, 0, sizeof(connection_descriptor));
    KVR_PASS_ON(kvr__wsa_get_connection_descriptor(&connection_descriptor));

    const bool direct = gruvo_connection != 0;
    // the URL member of the type (none for a type without a row)
    const kvr_request_type_info *row = kvr_request_type(zrm_rqst->type);
    // The row holds pointers to members, one for direct mode and one for the other roads. type_url
    // therefore points into the local descriptor and must be copied before this function returns.
    const char *type_url =
        row != NULL ? connection_descriptor.*(direct ? row->direct_url : row->url) : NULL;
    // Types with this flag get the current customer name added as a query; the others take the
    // table URL unchanged. A type without a row leaves url as it was and still succeeds.
    if (row != NULL && (row->flags & KVR_RQ_CUSTOMER_QUERY) != 0) {
        KVR_PASS_ON(kvr_wsa_customer_url(type_url, &zrm_rqst->url));
    } else if (type_url != NULL) {
        KVR_RQST_DUP(url, type_url);
    }

    KVR_RQST_DUP(version, connection_descriptor.version);
    KVR_RQST_DUP(user_id, connection_descriptor.user_id);
    KVR_RQST_DUP(password, connection_descriptor.password);
    KVR_RQST_DUP(version_zrm, connection_descriptor.zrm_version);
    // Only direct mode sends the client's own transport version; the other roads send a fixed one.
    KVR_RQST_DUP(transport_version, direct ? connection_descriptor.transportVersion : "5.2.0");
    KVR_RQST_DUP(format, "xml");
    KVR_RQST_DUP(time_stamp, connection_descriptor.time_stamp);
    KVR_RQST_DUP(host_url, server_descriptor.host_url ? server_descriptor.host_url : "");
    zrm_rqst->port = server_descriptor.port;
    KVR_RQST_DUP(name, direct ? "vQNV" : "ZRM");

    const char *user_name = NULL;
    KVR_PASS_ON(hesk__unix_get_username(&user_name));
    KVR_RQST_DUP(userName, user_name ? user_name : "");

    zrm_rqst->timeout = connection_descriptor.timeout;
    zrm_rqst->gruvo_connection = gruvo_connection;

    // Outside direct mode the record is complete here, and its accept and proxy members keep what
    // the caller had in them.
    if (!direct) return 0;

    KVR_RQST_DUP(acceptEncoding, "gzip, deflate");
    KVR_RQST_DUP(accept, "*/*");
    if (!proxy_in_use) return 0;

    KVR_RQST_DUP(proxy_url, connection_descriptor.proxy_url);
    zrm_rqst->proxy_port = connection_descriptor.proxy_port;
    KVR_RQST_DUP(proxy_user, connection_descriptor.proxy_user);
    KVR_RQST_DUP(proxy_password, connection_descriptor.proxy_password);
    // Set last, so a record that this function marks as using a proxy already has the address,
    // user and password copied.
    zrm_rqst->proxy_in_use = 1;
    return 0;
}

// Builds cd_url plus "?customerName=" and the encoded name; a name "A&B" ends up as
// "?customerName=A%26B", so the ampersand cannot start another parameter. *rqst_url is a new
// string for the caller, NULL on failure.
int kvr_wsa_customer_url(const char *cd_url, char **rqst_url)
{
    KVR_REQUIRE_PTR(rqst_url, KVR_WSA_BAD_ARG);
    *rqst_url = NULL;

    const char *dc_name = NULL;
    // Having no current name is not an error: the URL then goes out without a query.
    if (hesk__quilm_get_current_dc(&dc_name) != 0) dc_name = NULL;

    char url[KVR_URL_MAX + 1];
    KVR_COPY_FIELD(url, cd_url, sizeof(url)-1);

    if (dc_name != NULL && dc_name[0] != '\0') {
        static const char key[] = "?customerName=";
        size_t url_len = strlen(url);
        size_t query_len = (sizeof(key) - 1) + query_encoded_length(dc_name);
        // An overlong query is logged but not refused; the steps below cut it to the buffer.
        if (url_len + query_len > sizeof(url) - 1)
            kvr_internal_failure("(url_len + query_len) <= (sizeof(url)-1)", __FILE__, __LINE__);
        size_t key_len = sizeof(key) - 1;
        // The key is cut to the room left, which also keeps url_len within the limit that
        // append_query_value relies on.
        if (key_len > sizeof(url) - 1 - url_len) key_len = sizeof(url) - 1 - url_len;
        memcpy(url + url_len, key, key_len);
        url_len += key_len;
        url[url_len] = '\0';
        append_query_value(url, url_len, sizeof(url) - 1, dc_name);
    }

    *rqst_url = KVR_STRDUP(url);
    KVR_REQUIRE(*rqst_url != NULL, KVR_NOT_NULL_TEXT(*rqst_url), KVR_COPY_FAILED);
    return 0;
}

// Adds one "/" and the encoded segment to url. A slash inside the segment becomes "%2F", so "a/b"
// stays a single segment. A refused segment leaves url untouched.
int kvr_wsa_append_path_segment(std::string &url, const char *segment)
{
    // Dots are unreserved and would pass the encoder unchanged, so "." and ".." would be read as
    // steps within the path; an empty segment would leave a bare slash.
    KVR_REQUIRE(KVR_PTR_OK(segment) && segment[0] != '\0' && strcmp(segment, ".") != 0 &&
                    strcmp(segment, "..") != 0,
                "(segment[0] != '\\0') && (strcmp(segment, \".\") != 0) && "
                "(strcmp(segment, \"..\") != 0)",
                KVR_WSA_BAD_ARG);
    url += '/';
    for (const unsigned char *p = (const unsigned char *)segment; *p; ++p) {
        char enc[3];
        // Both arguments are evaluated before append runs, so enc is filled by the time its bytes
        // are read.
        url.append(enc, encode_byte(*p, enc));
    }
    return 0;
}

// Lets callers walk the keys from 0 to num - 1: a count of 0 is fine without an array, but a
// negative count, or a positive one without a usable array, is logged and gives false. rqst itself
// must be valid.
bool kvr_wsa_part_keys_readable(const kvr_zrm_rqst_t *rqst)
{
    const int num = rqst->parts_keys.num;
    if (num >= 0 && (num == 0 || KVR_PTR_OK(rqst->parts_keys.keys))) return true;
    kvr_internal_failure("(rqst->parts_keys.num >= 0) && (rqst->parts_keys.num == 0 || "
                         "((ullong)(rqst->parts_keys.keys) > 1000))",
                         __FILE__, __LINE__);
    return false;
}

// Releases the strings but not the record, which may live on the caller's stack. Members set by
// the caller, such as filters_text, are freed too, so they must come from the same allocator; this
// is why even fixed texts like "xml" are duplicated when the record is built. A new owned member
// needs a line here.
int kvr_wsa_free_request(kvr_zrm_rqst_t *zrm_rqst)
{
    if (!KVR_PTR_OK(zrm_rqst)) return 0;
    KVR_FREE(zrm_rqst->parts_keys.keys);
    KVR_FREE(zrm_rqst->format);
    KVR_FREE(zrm_rqst->packageName);
    KVR_FREE(zrm_rqst->filters_text);
    KVR_FREE(zrm_rqst->url);
    KVR_FREE(zrm_rqst->user_id);
    KVR_FREE(zrm_rqst->password);
    KVR_FREE(zrm_rqst->name);
    KVR_FREE(zrm_rqst->version);
    KVR_FREE(zrm_rqst->version_zrm);
    KVR_FREE(zrm_rqst->transport_version);
    KVR_FREE(zrm_rqst->time_stamp);
    KVR_FREE(zrm_rqst->userName);
    KVR_FREE(zrm_rqst->host_url);
    KVR_FREE(zrm_rqst->acceptEncoding);
    KVR_FREE(zrm_rqst->accept);
    KVR_FREE(zrm_rqst->proxy_url);
    KVR_FREE(zrm_rqst->proxy_user);
    KVR_FREE(zrm_rqst->proxy_password);
    return 0;
}
