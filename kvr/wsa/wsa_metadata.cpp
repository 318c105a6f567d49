// Part and package metadata, parts geometry and packages by name on the
// tenant and HTTP roads.
#include <cstring>

#include "kvr/wsa/soap/wsa_soap.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_raw.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "webservices_hesk.h"

namespace {

// Fetches part and package metadata, parts geometry and packages by name, each as one text that
// the caller owns. Requests go by SOAP, by the tenant proxy or by HTTP, and zrm_offline ends the
// latter two early with 0 and no text. The proxy calls come after kvr__wsa_do_login(1), which
// returns at once when a login already stands. On the HTTP road a zeroed kvr_zrm_rqst_t is filled,
// sent and released; metadata replies are handed over as received, while geometry and package
// replies pass through the decoder in wsa_raw.
typedef int (*proxy_text_fn)(char **);

// Metadata of type 5 (parts) or 10 (packages), handed over as received.
int metadata(int type, proxy_text_fn proxy, char **resp)
{
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    // The earlier text is freed on entry, so the caller must pass an initialised pointer, null or
    // a text from a previous call.
    KVR_FREE(*resp);
    if (zrm_offline) return 0;
    if (tenant_mode) {
        KVR_PASS_ON(kvr__wsa_do_login(1));
        KVR_PASS_ON(proxy(resp));
        return 0;
    }
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = type;
    int st = kvr_wsa_build_request(&zrm_rqst);
    if (st == 0) st = kvr_zrm_execute_raw(&zrm_rqst);
    kvr_wsa_free_request(&zrm_rqst);  // leaves reply alone
    // Releasing the record did not release the reply, so a failed exchange has to free it here; on
    // success its ownership moves to the caller.
    if (st != 0) {
        KVR_FREE(zrm_rqst.reply);
        KVR_TRACE();
        return st;
    }
    *resp = zrm_rqst.reply;
    return 0;
}

// Kind 1 gives "Quilm"; every other value, zero included, gives "Site".
const char *location_word(int location_kind) { return location_kind == 1 ? "Quilm" : "Site"; }

// The proxy library's geometry of the record's keys into *resp.
int tenant_geometry(const kvr_zrm_rqst_t *zrm_rqst, char **resp)
{
    const int num = zrm_rqst->parts_keys.num;
    // No keys is a success without a proxy call, and *resp stays as the caller left it. A negative
    // count is refused next, before the cast to size_t could turn it into a huge allocation.
    if (num == 0) return 0;
    KVR_REQUIRE(num > 0, "num > 0", KVR_WSA_NOMEM);
    kvr_parts_arr_t partsArr = {};
    partsArr.keys = (kvr_geometry_item_t *)KVR_CALLOC((size_t)num, sizeof(kvr_geometry_item_t));
    KVR_REQUIRE(partsArr.keys != nullptr, KVR_NOT_NULL_TEXT(partsArr.keys), KVR_WSA_NOMEM);
    for (int i = 0; i < num; ++i) {
        // Only mpn and mcode travel to the proxy; the location word written by
        // kvr__wsa_get_parts_geometry is not carried over.
        KVR_COPY_CUT(partsArr.keys[i].mpn, zrm_rqst->parts_keys.keys[i].mpn);
        KVR_COPY_CUT(partsArr.keys[i].mcode, zrm_rqst->parts_keys.keys[i].mcode);
    }
    partsArr.flag = false;
    partsArr.count = partsArr.count2 = num;
    char *text = nullptr;
    int length = 0;
    int st = webservices__proxy_get_parts_geometry(&partsArr, &text, &length);
    // The key array is needed only during the call, so it goes before the status is looked at and
    // both outcomes release it.
    KVR_FREE(partsArr.keys);
    if (st != 0) {
        KVR_FREE(text);
        KVR_TRACE();
        return st;
    }
    *resp = text;
    return 0;
}

// The road of a completed geometry record: tenant proxy or HTTP exchange.
int geometry_road(kvr_zrm_rqst_t *zrm_rqst, char **resp)
{
    if (tenant_mode) {
        KVR_PASS_ON(kvr__wsa_do_login(1));
        KVR_PASS_ON(tenant_geometry(zrm_rqst, resp));
        return 0;
    }
    KVR_PASS_ON(kvr_zrm_get_parts_geometry(zrm_rqst));
    unsigned int length = 0;
    int st = kvr_wsa_decode_reply(zrm_rqst->reply, zrm_rqst->reply_size, resp, &length);
    // The decoder returns a buffer of its own, so the received reply can be freed whether or not
    // decoding worked; st is passed on only afterwards.
    KVR_FREE(zrm_rqst->reply);
    zrm_rqst->reply_size = 0;
    KVR_PASS_ON(st);
    return 0;
}

}  // namespace

int kvr__wsa_get_part_metadata(char **resp)
{
    if (kvr_wsa_soap_road()) {
        KVR_PASS_ON(kvr_wsa_part_metadata_soap(resp));
        return 0;
    }
    KVR_PASS_ON(metadata(KVR_RQ_PART_METADATA, webservices__proxy_get_part_metadata, resp));
    return 0;
}

int kvr__wsa_get_package_metadata(char **resp)
{
    if (kvr_wsa_soap_road()) {
        KVR_PASS_ON(kvr_wsa_package_metadata_soap(resp));
        return 0;
    }
    KVR_PASS_ON(metadata(KVR_RQ_PACKAGE_METADATA, webservices__proxy_get_package_metadata, resp));
    return 0;
}

// Borrows the caller's key array for the request instead of copying it. From the moment it is
// attached, every way out must pass the detaching step before kvr_wsa_free_request.
int kvr__wsa_get_parts_geometry(kvr_zrm_rqst_t *rqst, char **resp)
{
    if (kvr_wsa_soap_road()) {
        KVR_PASS_ON(kvr_wsa_parts_geometry_soap(rqst, resp));
        return 0;
    }
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    KVR_REQUIRE_PTR(rqst, KVR_WSA_BAD_ARG);
    KVR_FREE(*resp);
    // refused before anything of the caller's is written
    if (!kvr_wsa_part_keys_readable(rqst)) return KVR_WSA_BAD_ARG;
    const int num = rqst->parts_keys.num;
    if (zrm_offline) return 0;

    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_PARTS_GEOMETRY;
    zrm_rqst.parts_keys.keys = rqst->parts_keys.keys;  // the caller's array, not a copy
    zrm_rqst.parts_keys.num = num;
    // The word goes into the caller's own rows and stays there after the call. The request shares
    // that array, so the locations are in place before it is built.
    const char *word = location_word(rqst->location_kind);
    for (int i = 0; i < num; ++i)
        KVR_COPY_CUT(rqst->parts_keys.keys[i].zrm_location, word);
    int st = kvr_wsa_build_request(&zrm_rqst);
    if (st == 0) st = geometry_road(&zrm_rqst, resp);
    // the array stays the caller's: detached before the record is released
    zrm_rqst.parts_keys.keys = nullptr;
    zrm_rqst.parts_keys.num = 0;
    kvr_wsa_free_request(&zrm_rqst);
    KVR_PASS_ON(st);
    return 0;
}

int kvr__wsa_get_package_by_name(const char *names, char **resp)
{
    if (kvr_wsa_soap_road()) {
        KVR_PASS_ON(kvr_wsa_package_by_name_soap(names, resp));
        return 0;
    }
    // This refusal comes before *resp is freed, so an earlier text survives a bad names pointer.
    if (!KVR_PTR_OK(names)) return KVR_WSA_BAD_PKG_NAME;
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    // an earlier text never comes back as a new result, on any road
    KVR_FREE(*resp);
    if (zrm_offline) return 0;
    if (tenant_mode) {
        KVR_PASS_ON(kvr__wsa_do_login(1));
        KVR_PASS_ON(webservices__proxy_get_package_by_name(names, ",", resp));
        return 0;
    }
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_PACKAGES_BY_NAME;
    // The record gets its own copy, so releasing the record cannot touch the caller's names.
    zrm_rqst.packageName = KVR_STRDUP(names);
    KVR_REQUIRE(zrm_rqst.packageName != nullptr, KVR_NOT_NULL_TEXT(zrm_rqst.packageName),
                KVR_COPY_FAILED);
    unsigned int length = 0;
    // kvr_wsa_send_and_decode builds the request itself, so there is no separate
    // kvr_wsa_build_request step as in metadata().
    int st = kvr_wsa_send_and_decode(&zrm_rqst, resp, &length);
    kvr_wsa_free_request(&zrm_rqst);
    KVR_PASS_ON(st);
    return 0;
}

// Joins the names with commas and leaves the choice of road to kvr__wsa_get_package_by_name. The
// entries "A", null, "B" become "A,,B", so positions are kept.
int kvr__wsa_get_pkg_geometry(const char **names, int count, char **resp)
{
    if (!KVR_PTR_OK(names)) return KVR_WSA_BAD_PKG_NAME;
    KVR_REQUIRE(count >= 0, "count >= 0", KVR_WSA_BAD_ARG);
    hesk_sprintf_t *builder = nullptr;
    KVR_PASS_ON(hesk__str_init_sprintf(&builder));
    int st = 0;
    for (int i = 0; i < count && st == 0; ++i) {
        // an absent entry is an empty name; a name is text, never a format
        const char *name = KVR_PTR_OK(names[i]) ? names[i] : "";
        st = hesk__str_add_sprintf(builder, "%s%s", i > 0 ? "," : "", name);
    }
    // The joined text is read straight from the builder, which therefore must outlive this call.
    if (st == 0) st = kvr__wsa_get_package_by_name(hesk__str_get_sprintf(builder), resp);
    hesk__str_free_sprintf(builder);
    KVR_PASS_ON(st);
    return 0;
}
