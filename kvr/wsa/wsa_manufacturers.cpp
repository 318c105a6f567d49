// The manufacturers list on the HTTP and tenant roads.
#include "kvr/wsa/wsa_manufacturers.h"

#include <cstring>

#include "kvr/wsa/soap/wsa_soap.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "kvr/zrm/zrm_parser_util.h"

namespace {

const char kFormatSuffix[] = "?format=short_with_details";
const size_t kRowSize = KVR_ROW_MAX + 1;

// Appends at most n characters of text (never past KVR_ROW_MAX in all);
// returns false once something was left out.
bool put_bounded(char *info_str, size_t *len, const char *text, size_t n)
{
    const size_t room = KVR_ROW_MAX - *len;
    const size_t take = n < room ? n : room;
    memcpy(info_str + *len, text, take);
    *len += take;
    info_str[*len] = '\0';
    return take == n;
}

template <size_t N>
bool put_field(char *info_str, size_t *len, const char (&field)[N])
{
    return put_bounded(info_str, len, field, strnlen(field, N));
}

// Length of the first four fields of a service row into *cut: the text
// before its fourth separator, each separator followed by at least one more
// character.
int cut_length(const char *row, size_t *cut)
{
    const char *text = KVR_PTR_OK(row) ? row : "";
    const char *next = text;
    for (int sep = 0; sep < 4; ++sep) {
        next = strchr(sep == 0 ? text : next + 1, '|');
        KVR_REQUIRE(next != nullptr && next[1] != '\0',
                    "next != ((void *)0) && ((next)?(int)strlen(next):0) > 1", KVR_WSA_BAD_ARG);
    }
    const size_t len = (size_t)(next - text);
    KVR_REQUIRE(len <= KVR_ROW_MAX, "len <= 1400", KVR_WSA_BAD_ARG);
    *cut = len;
    return 0;
}

// Cuts a reply row to its first four fields in place, as it is read.
int cut_row(char *row)
{
    size_t len = 0;
    const int st = cut_length(row, &len);
    if (st == 0) row[len] = '\0';
    return st;
}

// Releases the rows handed over so far and the array; the host gets none.
void drop_list(char ***resp, int *resp_length, int rows)
{
    for (int i = 0; i < rows; ++i) KVR_FREE((*resp)[i]);
    KVR_FREE(*resp);
    *resp_length = 0;
}

void release_reply(kvr_str_array_t &response)
{
    hesk__str_list_text_free(response.str_array, response.num > 0 ? response.num : 0);
    response = kvr_str_array_t{};
}

void release_proxy_list(kvr_manufacturer_list_t &list)
{
    for (int i = 0; list.items != nullptr && i < list.count; ++i) {
        KVR_FREE(list.items[i].block1);
        KVR_FREE(list.items[i].block2);
    }
    KVR_FREE(list.items);
    list.count = 0;
}

// Direct mode: the record's URL followed by the format query.
int add_format(kvr_zrm_rqst_t &zrm_rqst)
{
    char info_str[kRowSize];
    KVR_COPY_BOUNDED(info_str, sizeof info_str, zrm_rqst.url, sizeof(info_str)-1);
    hesk__str_ncat(info_str, kFormatSuffix, KVR_ROW_MAX);
    KVR_FREE(zrm_rqst.url);
    zrm_rqst.url = KVR_STRDUP(info_str);
    KVR_REQUIRE(zrm_rqst.url != nullptr, KVR_NOT_NULL_TEXT(zrm_rqst.url), KVR_COPY_FAILED);
    return 0;
}

int http_manufacturers(char ***resp, int *resp_length)
{
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_MANUFACTURERS;
    kvr_str_array_t response = {};
    int st = kvr_wsa_build_request(&zrm_rqst);
    if (st == 0 && gruvo_connection) st = add_format(zrm_rqst);
    // The reply rows are rows of KVR_ROW_SIZE bytes from the base library's
    // allocator already: each is cut in place as it is read and the list
    // handed over as it is.
    static_assert(KVR_ZRM_STR_TEXT == KVR_ROW_MAX + 1, "reply rows are host rows");
    if (st == 0) st = kvr_zrm_get_string_list(&zrm_rqst, &response, cut_row);
    kvr_wsa_free_request(&zrm_rqst);
    if (st != 0) {
        release_reply(response);
        KVR_TRACE();
        return st;
    }
    if (!KVR_PTR_OK(response.str_array) || response.num <= 0) {
        release_reply(response);
        return 0;
    }
    *resp = response.str_array;
    *resp_length = response.num;
    return 0;
}

int tenant_manufacturers(char ***resp, int *resp_length)
{
    kvr_manufacturer_list_t list = {};
    int st = webservices__proxy_get_all_manufacturers(&list);
    if (st != 0) {
        release_proxy_list(list);
        KVR_TRACE();
        return st;
    }
    if (list.count < 1 || !KVR_PTR_OK(list.items)) {
        release_proxy_list(list);
        return 0;
    }
    char **vendors = (char **)KVR_CALLOC((size_t)list.count, sizeof(char *));
    if (vendors == nullptr) {
        release_proxy_list(list);
        kvr_internal_failure(KVR_NOT_NULL_TEXT(vendors), __FILE__, __LINE__);
        return KVR_WSA_NOMEM;
    }
    *resp = vendors;
    *resp_length = list.count;
    char info_str[kRowSize];
    for (int i = 0; i < list.count; ++i) {
        vendors[i] = (char *)KVR_CALLOC(kRowSize, 1);
        if (vendors[i] == nullptr) {
            kvr_internal_failure(KVR_NOT_NULL_TEXT(vendors[i]), __FILE__, __LINE__);
            drop_list(resp, resp_length, i);
            release_proxy_list(list);
            return KVR_WSA_NOMEM;
        }
        kvr_wsa_compose_manufacturer_row(&list.items[i], info_str);
        memcpy(vendors[i], info_str, strlen(info_str) + 1);
    }
    release_proxy_list(list);
    return 0;
}

int soap_manufacturers(char ***resp, int *resp_length)
{
    KVR_PASS_ON(kvr_wsa_all_manufacturers_soap(resp, resp_length));
    return 0;
}

}  // namespace

int kvr_wsa_cut_manufacturer_row(const char *row, char *info_str)
{
    KVR_REQUIRE_PTR(info_str, KVR_WSA_BAD_ARG);
    info_str[0] = '\0';
    size_t len = 0;
    KVR_PASS_ON(cut_length(row, &len));
    memcpy(info_str, row, len);
    info_str[len] = '\0';
    return 0;
}

void kvr_wsa_compose_manufacturer_row(const kvr_manufacturer_rec_t *rec, char *info_str)
{
    if (!KVR_PTR_OK(info_str)) return;
    info_str[0] = '\0';
    if (!KVR_PTR_OK(rec)) return;
    size_t len = 0;
    const bool whole = put_field(info_str, &len, rec->guid) && put_bounded(info_str, &len, "|", 1) &&
                       put_field(info_str, &len, rec->text1) && put_bounded(info_str, &len, "|", 1) &&
                       put_field(info_str, &len, rec->text3) && put_bounded(info_str, &len, "|", 1) &&
                       put_field(info_str, &len, rec->text2);
    if (!whole)
        kvr_internal_failure("((info_str)?(int)strlen(info_str):0) <= (1400)", __FILE__, __LINE__);
}

int kvr__wsa_get_all_manufacturers(char ***resp, int *resp_length)
{
    KVR_REQUIRE(KVR_PTR_OK(resp) && KVR_PTR_OK(resp_length),
                "((ullong)(resp) > 1000) && ((ullong)(resp_length) > 1000)", KVR_WSA_BAD_ARG);
    KVR_FREE(*resp);
    *resp_length = 0;
    if (kvr_wsa_soap_road()) {
        KVR_PASS_ON(soap_manufacturers(resp, resp_length));
        return 0;
    }
    if (zrm_offline) return 0;
    if (tenant_mode) {
        KVR_PASS_ON(kvr__wsa_do_login(1));
        KVR_PASS_ON(tenant_manufacturers(resp, resp_length));
        return 0;
    }
    KVR_PASS_ON(http_manufacturers(resp, resp_length));
    return 0;
}
