// Extended part search by manufacturer code and part number, plain and with
// attribute filters.

#include "kvr/wsa/soap/wsa_soap.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_filters.h"
#include "kvr/wsa/wsa_raw.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_request_types.h"
#include "webservices_hesk.h"

namespace {

// One HTTP search of type 12 or 13; filters_text (may be NULL) becomes the
// record's and is released with it.
int http_extended_search(int type, const char *mcode, const char *mpn, int max_part_num,
                         char *filters_text, char **resp)
{
    // The record starts zeroed because kvr_wsa_free_request runs on it even when only some members
    // have been set.
    kvr_zrm_rqst_t zrm_rqst = {};
    // Attached before the first step that can fail, so the release on the out-of-memory path frees
    // the filter text too.
    zrm_rqst.filters_text = filters_text;
    zrm_rqst.parts_keys.keys = (kvr_part_key_t *)KVR_CALLOC(1, sizeof(kvr_part_key_t));
    if (zrm_rqst.parts_keys.keys == nullptr) {
        kvr_wsa_free_request(&zrm_rqst);
        kvr_internal_failure(KVR_NOT_NULL_TEXT(zrm_rqst.parts_keys.keys), __FILE__, __LINE__);
        return KVR_WSA_NOMEM;
    }
    // The count is set only once the array exists, so the record never claims a key it does not
    // hold.
    zrm_rqst.parts_keys.num = 1;
    zrm_rqst.type = type;
    KVR_COPY_CUT(zrm_rqst.parts_keys.keys[0].mpn, mpn);
    KVR_COPY_CUT(zrm_rqst.parts_keys.keys[0].mcode, mcode);
    zrm_rqst.max_results = max_part_num;
    unsigned int length = 0;
    // The status is kept, not passed on at once, so that the record is released on failure as
    // well. The length is not handed to the caller.
    int st = kvr_wsa_send_and_decode(&zrm_rqst, resp, &length);
    kvr_wsa_free_request(&zrm_rqst);  // the part key and the document with it
    KVR_PASS_ON(st);
    return 0;
}

int tenant_constrained_search(const char *mcode, const char *mpn, int max_part_num,
                              const kvr_filter_t *filters, int filters_num, char **resp)
{
    kvr_part_pkg_search_t partPkgSearch;
    // A failure here can return directly: the fill step allocates the filters array last among its
    // failing steps, so there is nothing to release.
    KVR_PASS_ON(kvr_wsa_fill_tenant_search(filters, filters_num, max_part_num, &partPkgSearch));
    // The part number and manufacturer go in after the fill step, which zeroes the whole record
    // and would wipe them.
    kvr_copy_cut(partPkgSearch.mpn, sizeof partPkgSearch.mpn, mpn,
                 "((mpn)?(int)strlen(mpn):0) <= (sizeof(partPkgSearch.mpn)-1)", __FILE__,
                 __LINE__);
    kvr_copy_cut(partPkgSearch.manufacturerId, sizeof partPkgSearch.manufacturerId, mcode,
                 "((mcode)?(int)strlen(mcode):0) <= (sizeof(partPkgSearch.manufacturerId)-1)",
                 __FILE__, __LINE__);
    int st = webservices__proxy_find_part_with_constraints_extended(&partPkgSearch, resp);
    // Released before the status is examined, so success and failure both free the array.
    KVR_FREE(partPkgSearch.filters);
    KVR_PASS_ON(st);
    // An absent reply with a zero status means no match: it is logged as a warning and still
    // returned as success.
    if (*resp == nullptr)
        hesk__log_write("WARNING",
                        "@$@#kvr_wsa@$@#GENERAL@$@#4531@$@#No part meets the filter conditions!\n");
    return 0;
}

}  // namespace

int kvr__wsa_extend_search_part(const char *mcode, const char *mpn, int max_part_num, char **resp)
{
    // The SOAP road branches off first, so the pointer check, the release and the offline test
    // below apply to the other roads only.
    if (kvr_wsa_soap_road()) {
        KVR_PASS_ON(kvr_wsa_extend_search_part_soap(mcode, mpn, max_part_num, resp));
        return 0;
    }
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    // an earlier text never comes back as a new result, on any road
    KVR_FREE(*resp);
    // Offline counts as success without a result, so a caller must look at the text as well as the
    // status.
    if (zrm_offline) return 0;
    KVR_PASS_ON(
        http_extended_search(KVR_RQ_EXTENDED_SEARCH, mcode, mpn, max_part_num, nullptr, resp));
    return 0;
}

int kvr__wsa_extend_search_part_constrains(const char *mcode, const char *mpn, int max_part_num,
                                           const kvr_filter_t *filters, int filters_num,
                                           char **resp)
{
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    KVR_FREE(*resp);
    if (zrm_offline) return 0;
    // In direct mode the filters are neither checked nor sent; the plain search runs instead.
    if (gruvo_connection) {
        KVR_PASS_ON(kvr__wsa_extend_search_part(mcode, mpn, max_part_num, resp));
        return 0;
    }
    if (tenant_mode) {
        // The login comes first and its failure ends the call before a search record is built.
        KVR_PASS_ON(kvr__wsa_do_login(1));
        KVR_PASS_ON(tenant_constrained_search(mcode, mpn, max_part_num, filters, filters_num, resp));
        return 0;
    }
    char *xml_string = nullptr;
    // Built before the request, so an invalid filter fails without any search being sent.
    const int st = kvr_wsa_filter_document(filters, filters_num, &xml_string);
    if (st != 0) return st;  // traced there
    // Ownership of xml_string passes with this call, which frees it on each of its paths; freeing
    // it here too would be a double release.
    KVR_PASS_ON(http_extended_search(KVR_RQ_EXTENDED_SEARCH_CONSTRAINTS, mcode, mpn, max_part_num,
                                     xml_string, resp));
    return 0;
}
