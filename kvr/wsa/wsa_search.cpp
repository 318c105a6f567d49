// Part and package search on the tenant and HTTP roads.
#include <cstdio>
#include <cstring>

#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_filters.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "webservices_hesk.h"

namespace {

// The maximum result count of a search: the setting, 1000 when unset.
int max_results(int *count)
{
    int value = 0, is_set = 0;
    // A failed settings read ends here with its own status and leaves *count unwritten, so callers
    // use the count only after a 0 result.
    KVR_PASS_ON(hesk__cfg_get("zrm_match_query_max_results", &value, &is_set));
    *count = is_set ? value : 1000;
    return 0;
}

// Builds the filter document; in direct mode it becomes its base64 form.
int filter_text(const kvr_filter_t *filters, int filters_num, char **text)
{
    char *xml_string = nullptr;
    const int document_st = kvr_wsa_filter_document(filters, filters_num, &xml_string);
    if (document_st != 0) return document_st;  // traced there
    if (gruvo_connection) {
        char *encoded = nullptr;
        int st = hesk__str_encode64(xml_string, &encoded, (int)strlen(xml_string));
        // The XML text is released before the encoding status is looked at, so it is given back
        // whether the encoding succeeded or not. On failure *text stays unwritten and the caller
        // has nothing to release.
        KVR_FREE(xml_string);
        KVR_PASS_ON(st);
        xml_string = encoded;
    }
    *text = xml_string;
    return 0;
}

// Appends "?maxNumberOfResults=" and the count to the record's URL.
int append_count(kvr_zrm_rqst_t &zrm_rqst, int count)
{
    // The 40 spare bytes hold the 20 characters of the parameter text, at most 11 for a 32-bit
    // count with its sign, and the terminator: 32 in all. A longer parameter name needs this
    // number raised.
    size_t len = strlen(zrm_rqst.url ? zrm_rqst.url : "") + 40;
    char *url = (char *)KVR_MALLOC(len);
    if (url != nullptr)
        snprintf(url, len, "%s%s%d", zrm_rqst.url ? zrm_rqst.url : "", "?maxNumberOfResults=", count);
    // The old URL goes only after snprintf has read it. When the allocation failed it is released
    // all the same and the record holds NULL, which the check below turns into KVR_COPY_FAILED.
    KVR_FREE(zrm_rqst.url);
    zrm_rqst.url = url;
    KVR_REQUIRE(zrm_rqst.url != nullptr, KVR_NOT_NULL_TEXT(zrm_rqst.url), KVR_COPY_FAILED);
    return 0;
}

// The common shape of kvr_zrm_find_part and kvr_zrm_find_package, which lets http_search run
// either of them.
typedef int (*entry_fn)(kvr_zrm_rqst_t *, kvr_search_response_t *);

// One HTTP search of type 6 or 11 with the filter text (owned by the record).
int http_search(int type, char *text, int count, bool count_in_url, entry_fn entry,
                kvr_search_response_t *resp)
{
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = type;
    zrm_rqst.max_results = count;
    // From here the text belongs to the record, and releasing the record below releases it, so
    // callers must not free it after this call, even on failure.
    zrm_rqst.filters_text = text;
    int st = kvr_wsa_build_request(&zrm_rqst);
    // The count can be appended only once kvr_wsa_build_request has made the URL. Each step runs
    // only while st is 0, so the first failure skips the rest and still reaches the release.
    if (st == 0 && count_in_url) st = append_count(zrm_rqst, count);
    if (st == 0) st = entry(&zrm_rqst, resp);
    kvr_wsa_free_request(&zrm_rqst);
    KVR_PASS_ON(st);
    return 0;
}

// Searches parts through the tenant proxy and copies its key array into a new one owned by resp.
// No match counts as success with resp->num 0; a failed call returns before resp is touched.
int tenant_find_part(const kvr_filter_t *filters, int filters_num, int count,
                     kvr_search_response_t *resp)
{
    kvr_part_pkg_search_t partPkgSearch;
    KVR_PASS_ON(kvr_wsa_fill_tenant_search(filters, filters_num, count, &partPkgSearch));
    // The part search also names the two attributes that it reads as part number and manufacturer
    // code; the package search sends none. They are set after the fill, which prepares the rest of
    // the structure.
    hesk__str_ncpy(partPkgSearch.mpnAttribute, "mpn", sizeof partPkgSearch.mpnAttribute - 1);
    hesk__str_ncpy(partPkgSearch.mcodeAttribute, "manufacturer.mcode",
                   sizeof partPkgSearch.mcodeAttribute - 1);
    kvr_search_response_t response = {};
    int st = webservices__proxy_find_part(&partPkgSearch, &response);
    // The filter array was made by the fill and is needed only during the call, so it is released
    // before the status can end the function.
    KVR_FREE(partPkgSearch.filters);
    KVR_PASS_ON(st);

    // An empty result is settled before the check below, which would otherwise report a count of 0
    // as an internal failure.
    if (response.num == 0) {
        KVR_FREE(response.part_keys);
        resp->num = 0;
        hesk__log_write("WARNING",
                        "@$@#kvr_wsa@$@#GENERAL@$@#4076@$@#No part meets the filter conditions!\n");
        return 0;
    }
    // What remains here is a negative count, or a positive one without a usable array; neither may
    // reach the allocation and the copy loop.
    if (!(response.num > 0) || !KVR_PTR_OK(response.part_keys)) {
        KVR_FREE(response.part_keys);
        kvr_internal_failure("response.num > 0", __FILE__, __LINE__);
        return KVR_WSA_NOMEM;
    }
    // The zeroed memory matters: the copies below are limited to one byte less than each field, so
    // the last byte stays 0 and ends even a name that fills its field.
    resp->part_keys = (kvr_part_key_t *)KVR_CALLOC((size_t)response.num, sizeof(kvr_part_key_t));
    if (resp->part_keys == nullptr) {
        KVR_FREE(response.part_keys);
        kvr_internal_failure(KVR_NOT_NULL_TEXT(resp->part_keys), __FILE__, __LINE__);
        return KVR_WSA_NOMEM;
    }
    resp->num = response.num;
    for (int i = 0; i < response.num; ++i) {
        // the proxy's fields need not be terminated when full
        KVR_COPY_FROM_FIELD(resp->part_keys[i].mpn, response.part_keys[i].mpn,
                            sizeof(resp->part_keys[i].mpn)-1);
        KVR_COPY_FROM_FIELD(resp->part_keys[i].mcode, response.part_keys[i].mcode,
                            sizeof(resp->part_keys[i].mcode)-1);
    }
    KVR_FREE(response.part_keys);
    return 0;
}

// Searches packages through the tenant proxy and duplicates names and GUIDs into two parallel
// lists, where index i of both describes one package. Failures after the call are kept in result
// instead of returned at once, because the proxy's lists are released at the end.
int tenant_find_package(const kvr_filter_t *filters, int filters_num, int count,
                        kvr_search_response_t *resp)
{
    kvr_part_pkg_search_t partPkgSearch;
    KVR_PASS_ON(kvr_wsa_fill_tenant_search(filters, filters_num, count, &partPkgSearch));
    kvr_search_response_t response = {};
    int st = webservices__proxy_find_package(&partPkgSearch, &response);
    KVR_FREE(partPkgSearch.filters);
    KVR_PASS_ON(st);

    const int num = response.num;
    int result = 0;
    if (num == 0) {
        resp->num = resp->capacity = 0;
        hesk__log_write("WARNING",
                        "@$@#kvr_wsa@$@#GENERAL@$@#4296@$@#No part meets the filter conditions!\n");
    } else if (!(num > 0) || !KVR_PTR_OK(response.pkg_names) || !KVR_PTR_OK(response.pkg_guids)) {
        kvr_internal_failure("resp->num > 0", __FILE__, __LINE__);
        result = KVR_WSA_NOMEM;
    } else {
        resp->pkg_names = (char **)KVR_CALLOC((size_t)num, sizeof(char *));
        // The second list is requested only if the first was obtained. Testing pkg_names first
        // below therefore tells which of the two allocations failed.
        resp->pkg_guids = resp->pkg_names ? (char **)KVR_CALLOC((size_t)num, sizeof(char *)) : nullptr;
        if (resp->pkg_names == nullptr) {
            kvr_internal_failure(KVR_NOT_NULL_TEXT(resp->pkg_names), __FILE__, __LINE__);
            result = KVR_WSA_NOMEM;
        } else if (resp->pkg_guids == nullptr) {
            kvr_internal_failure(KVR_NOT_NULL_TEXT(resp->pkg_guids), __FILE__, __LINE__);
            result = KVR_WSA_NOMEM;
        } else {
            // The counts are set before the copying, so resp describes its lists even when a copy
            // fails. With num 3 and a failure on the second name, entry 0 is complete and the
            // later slots are still NULL from the zeroed allocation; the copies already made stay
            // in resp.
            resp->num = resp->capacity = num;
            for (int i = 0; i < num && result == 0; ++i) {
                // An entry the proxy left NULL becomes an empty text, so after a successful search
                // every slot holds a string.
                resp->pkg_names[i] = KVR_STRDUP(response.pkg_names[i] ? response.pkg_names[i] : "");
                if (resp->pkg_names[i] == nullptr) {
                    kvr_internal_failure(KVR_NOT_NULL_TEXT(resp->pkg_names[i]), __FILE__, __LINE__);
                    result = KVR_COPY_FAILED;
                    break;
                }
                resp->pkg_guids[i] = KVR_STRDUP(response.pkg_guids[i] ? response.pkg_guids[i] : "");
                if (resp->pkg_guids[i] == nullptr) {
                    kvr_internal_failure(KVR_NOT_NULL_TEXT(resp->pkg_guids[i]), __FILE__, __LINE__);
                    result = KVR_COPY_FAILED;
                }
            }
        }
    }
    // Reached on all outcomes after a successful call, including the empty one. A negative count
    // is passed as 0 so that it is never used as a list length.
    hesk__str_list_text_free(response.pkg_guids, num > 0 ? num : 0);
    hesk__str_list_text_free(response.pkg_names, num > 0 ? num : 0);
    return result;
}

}  // namespace

int kvr__wsa_find_part(const kvr_filter_t *filters, int filters_num, kvr_search_response_t *resp)
{
    // Offline, the search reports success without looking at resp or writing to it; callers must
    // have initialised resp themselves.
    if (zrm_offline) return 0;
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    // the document is built on every road: what it cannot express fails everywhere
    char *text = nullptr;
    KVR_PASS_ON(filter_text(filters, filters_num, &text));
    int count = 0;
    int st = max_results(&count);
    if (st != 0) {
        // The document was built before the count was read, and no record owns it yet, so this
        // path has to release it.
        KVR_FREE(text);
        KVR_TRACE();
        return st;
    }
    if (tenant_mode) {
        // The tenant road sends the filters themselves, so the text has served its purpose as a
        // check and is dropped before the login can fail.
        KVR_FREE(text);
        KVR_PASS_ON(kvr__wsa_do_login(1));
        KVR_PASS_ON(tenant_find_part(filters, filters_num, count, resp));
        return 0;
    }
    // Only outside direct mode does the part search put the count in the URL; in direct mode it
    // travels in the record's max_results alone.
    KVR_PASS_ON(
        http_search(KVR_RQ_FIND_PART, text, count, !gruvo_connection, kvr_zrm_find_part, resp));
    return 0;
}

int kvr__wsa_find_package(const kvr_filter_t *filters, int filters_num, kvr_search_response_t *resp)
{
    if (zrm_offline) return 0;
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    int count = 0;
    // Reading the count before any text exists leaves nothing to release on failure, unlike in the
    // part search.
    KVR_PASS_ON(max_results(&count));
    // On this road no filter document is built, so filters are judged only by
    // kvr_wsa_fill_tenant_search.
    if (tenant_mode) {
        KVR_PASS_ON(kvr__wsa_do_login(1));
        KVR_PASS_ON(tenant_find_package(filters, filters_num, count, resp));
        return 0;
    }
    char *text = nullptr;
    KVR_PASS_ON(filter_text(filters, filters_num, &text));
    // The package search appends the count to the URL in direct mode too. The text passes to
    // http_search, which releases it with the record.
    KVR_PASS_ON(http_search(KVR_RQ_FIND_PACKAGE, text, count, true, kvr_zrm_find_package, resp));
    return 0;
}
