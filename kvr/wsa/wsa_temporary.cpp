// Temporary parts on every road; the package is resolved with the package search.
#include "kvr/wsa/wsa_temporary.h"

#include <cstring>

#include "kvr/wsa/soap/wsa_soap.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "webservices_hesk.h"

namespace {

// Releases what a package search stored.
void release_packages(kvr_search_response_t &parts_array)
{
    // A negative count is taken as 0, so the list release below never gets a negative length.
    const int n = parts_array.num > 0 ? parts_array.num : 0;
    // A list that is absent is released with length 0, whatever num says, so no element of it is
    // visited.
    hesk__str_list_text_free(parts_array.pkg_guids, parts_array.pkg_guids ? n : 0);
    hesk__str_list_text_free(parts_array.pkg_names, parts_array.pkg_names ? n : 0);
    KVR_FREE(parts_array.part_keys);
    // The record goes back to empty, so no pointer to released memory stays in it.
    parts_array = kvr_search_response_t{};
}

// out holds KVR_GUID_SIZE bytes
int soap_package_guid(const kvr_filter_t *filter, char *out)
{
    // The resolver writes into a buffer wider than a GUID field; the copy below then cuts the text
    // to KVR_GUID_SIZE, terminator included.
    char pkg_guid[256];
    KVR_PASS_ON(kvr_wsa_resolve_temp_package_soap(filter, pkg_guid, sizeof pkg_guid));
    KVR_COPY_CUT_BOUNDED(out, KVR_GUID_SIZE, pkg_guid);
    return 0;
}

}  // namespace

// Shared last step of both kvr__wsa_add_temporary functions on the non-tenant road. The caller
// sets type and the matching temp_by_part or temp_by_package member first. Build and send share
// one status, so the record is released whether either of them fails or both succeed, and
// *reply_ok changes only after a successful exchange.
int kvr_wsa_send_temporary(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok)
{
    KVR_REQUIRE(KVR_PTR_OK(zrm_rqst) && KVR_PTR_OK(reply_ok),
                "((ullong)(zrm_rqst) > 1000) && ((ullong)(reply_ok) > 1000)", KVR_WSA_BAD_ARG);
    // Offline leaves *reply_ok as the caller set it and does not release the record, which has not
    // been built yet.
    if (zrm_offline) return 0;
    // without an answer the host's value stays
    bool answered = *reply_ok;
    int st = kvr_wsa_build_request(zrm_rqst);
    if (st == 0) st = kvr_zrm_add_temporary(zrm_rqst, &answered);
    kvr_wsa_free_request(zrm_rqst);
    KVR_PASS_ON(st);
    // anything but True (False or an answer of another kind) is a refusal
    *reply_ok = answered;
    // The type decides which member holds the texts, so the warning must read the same one that
    // the caller filled.
    const bool by_part = zrm_rqst->type == KVR_RQ_TEMPORARY_BY_PART;
    if (!answered)
        hesk__log_write("WARNING", "The service did not accept the temporary part %.64s %.64s\n",
                        by_part ? zrm_rqst->temp_by_part.mcode_new
                                : zrm_rqst->temp_by_package.mcode_new,
                        by_part ? zrm_rqst->temp_by_part.mpn_new
                                : zrm_rqst->temp_by_package.mpn_new);
    return 0;
}

// Searches by name and hands back a GUID text. Both outputs are cleared first and filled only at
// the end, so a failure on the way leaves an empty GUID and *found_p false.
int kvr_wsa_resolve_temp_package(const char *pkg_name, char *pkg_guid_p, bool *found_p)
{
    KVR_REQUIRE(KVR_PTR_OK(found_p) && KVR_PTR_OK(pkg_guid_p) &&
                    !((pkg_name) ? (pkg_name)[0] == '\0' : 1),
                "((ullong)(found_p) > 1000) && ((ullong)(pkg_guid_p) > 1000) && "
                "!((pkg_name) ? (pkg_name)[0]=='\\0' : 1)",
                KVR_WSA_BAD_ARG);
    pkg_guid_p[0] = '\0';
    *found_p = false;
    // This is the one way to return 0 with *found_p false; callers use that pair to recognise the
    // offline case.
    if (zrm_offline) return 0;

    // Zeroed first, so filter fields that are not set below hold zero.
    kvr_filter_t filter = {};
    // a name cut to the filter value could find another package
    KVR_REQUIRE(strlen(pkg_name) <= sizeof(filter.val1) - 1,
                "((pkg_name)?(int)strlen(pkg_name):0) <= (sizeof(filter.val1)-1)", KVR_WSA_BAD_ARG);
    filter.category = 1;
    hesk__str_ncpy(filter.name, "name", sizeof filter.name - 1);
    KVR_COPY_FIELD(filter.val1, pkg_name, sizeof(filter.val1)-1);
    // One value is in use, the name in val1.
    filter.val_num = 1;
    filter.predicate = 0;

    char pkg_guid[KVR_GUID_SIZE];
    pkg_guid[0] = '\0';
    // Both roads fill the same local buffer, so the copy to the caller is shared.
    if (kvr_wsa_soap_road()) {
        KVR_PASS_ON(soap_package_guid(&filter, pkg_guid));
    } else {
        kvr_search_response_t parts_array = {};
        int st = kvr__wsa_find_package(&filter, 1, &parts_array);
        // A search that succeeds with no rows, or with no readable GUID list, becomes an error
        // here; otherwise pkg_guids[0] would be read from nothing.
        if (st == 0 && (parts_array.num <= 0 || !KVR_PTR_OK(parts_array.pkg_guids))) {
            hesk__log_write("WARNING", "Package %s of the temporary part not found\n", filter.val1);
            st = KVR_WSA_PKG_NOT_FOUND;
        }
        // The first row wins when several packages match. It must be copied before
        // release_packages frees the list.
        if (st == 0)
            KVR_COPY_CUT(pkg_guid, parts_array.pkg_guids[0]);
        // Runs for failed searches too, and before the status is passed on, so partly filled
        // results are not leaked.
        release_packages(parts_array);
        KVR_PASS_ON(st);
    }
    KVR_COPY_CUT_BOUNDED(pkg_guid_p, KVR_GUID_SIZE, pkg_guid);
    *found_p = true;
    return 0;
}

// Copies a text of the host into a field, logging what it cuts.
#define KVR_TEMP_COPY(field, text) \
    kvr_copy_cut((field), sizeof(field), (text), \
                 "((" #text ")?(int)strlen(" #text "):0) <= (sizeof(" #field ")-1)", __FILE__, __LINE__)

// All four texts must be readable, though they may be empty. In tenant mode they travel as a plain
// array of texts, otherwise in a request record sent by kvr_wsa_send_temporary.
int kvr__wsa_add_temporary_by_part(const char *mcode, const char *mpn, const char *mcode_existing,
                                   const char *mpn_existing, bool *reply_ok)
{
    KVR_REQUIRE_PTR(reply_ok, KVR_WSA_BAD_ARG);
    KVR_REQUIRE(KVR_PTR_OK(mcode) && KVR_PTR_OK(mpn),
                "((ullong)(mcode) > 1000) && ((ullong)(mpn) > 1000)", KVR_WSA_BAD_ARG);
    KVR_REQUIRE(KVR_PTR_OK(mcode_existing) && KVR_PTR_OK(mpn_existing),
                "((ullong)(mcode_existing) > 1000) && ((ullong)(mpn_existing) > 1000)",
                KVR_WSA_BAD_ARG);
    if (tenant_mode) {
        // The login comes before the proxy call, and a failed login ends the call without sending
        // anything.
        KVR_PASS_ON(kvr__wsa_do_login(1));
        char tempPart[4][KVR_TEXT_SIZE];
        // The array is positional: part number before mcode, new part before existing part. This
        // is the reverse of the parameter order, so swapping two lines would mix up the fields
        // without a compile error.
        KVR_TEMP_COPY(tempPart[0], mpn);
        KVR_TEMP_COPY(tempPart[1], mcode);
        KVR_TEMP_COPY(tempPart[2], mpn_existing);
        KVR_TEMP_COPY(tempPart[3], mcode_existing);
        KVR_PASS_ON(webservices__proxy_add_temporary_by_part(tempPart, reply_ok));
        return 0;
    }
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_TEMPORARY_BY_PART;
    KVR_TEMP_COPY(zrm_rqst.temp_by_part.mcode_new, mcode);
    KVR_TEMP_COPY(zrm_rqst.temp_by_part.mpn_new, mpn);
    KVR_TEMP_COPY(zrm_rqst.temp_by_part.mcode_exist, mcode_existing);
    KVR_TEMP_COPY(zrm_rqst.temp_by_part.mpn_exist, mpn_existing);
    KVR_PASS_ON(kvr_wsa_send_temporary(&zrm_rqst, reply_ok));
    return 0;
}

// Turns the package name into a GUID first, since both roads send the GUID and not the name.
// *reply_ok starts as false, so each early return after that point reports a part that was not
// accepted.
int kvr__wsa_add_temporary_by_package(const char *mcode, const char *mpn, const char *package,
                                      bool *reply_ok)
{
    KVR_REQUIRE_PTR(reply_ok, KVR_WSA_BAD_ARG);
    KVR_REQUIRE(KVR_PTR_OK(mcode) && KVR_PTR_OK(mpn),
                "((ullong)(mcode) > 1000) && ((ullong)(mpn) > 1000)", KVR_WSA_BAD_ARG);
    KVR_REQUIRE_PTR(package, KVR_WSA_BAD_ARG);
    *reply_ok = false;
    char pkg_guid[KVR_GUID_SIZE];
    bool found = false;
    KVR_PASS_ON(kvr_wsa_resolve_temp_package(package, pkg_guid, &found));
    // Not found with status 0 means offline; a failed search has already left with its own status.
    if (!found) return 0;
    if (tenant_mode) {
        KVR_PASS_ON(kvr__wsa_do_login(1));
        char tempPart[3][KVR_TEXT_SIZE];
        // Same positional order as for parts by part: part number, mcode, then the package GUID in
        // the third place.
        KVR_TEMP_COPY(tempPart[0], mpn);
        KVR_TEMP_COPY(tempPart[1], mcode);
        KVR_TEMP_COPY(tempPart[2], pkg_guid);
        KVR_PASS_ON(webservices__proxy_add_temporary_by_package(tempPart, reply_ok));
        return 0;
    }
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_TEMPORARY_BY_PACKAGE;
    KVR_TEMP_COPY(zrm_rqst.temp_by_package.mcode_new, mcode);
    KVR_TEMP_COPY(zrm_rqst.temp_by_package.mpn_new, mpn);
    KVR_TEMP_COPY(zrm_rqst.temp_by_package.package, pkg_guid);
    KVR_PASS_ON(kvr_wsa_send_temporary(&zrm_rqst, reply_ok));
    return 0;
}

#undef KVR_TEMP_COPY
