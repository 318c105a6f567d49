// BOM, customer-part-number and manufacturer validation on the tenant, HTTP and
// SOAP-protocol roads.
#include "kvr/wsa/wsa_validation.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "kvr/wsa/soap/wsa_soap.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"

namespace {

// Copies a text field of a record into dst, reading at most the source
// field's width (a full field need not be terminated); a longer text is
// logged with condition and cut.
template <size_t N, size_t M>
void copy_record_field(char (&dst)[N], const char (&src)[M], const char *condition,
                       const char *file, int line)
{
    // The search for the terminator stops at M, so a source field filled to its last byte is not
    // read past its end.
    size_t len = strnlen(src, M);
    // One byte of dst is kept for the terminator: with N = 8, a text of 7 characters fits and one
    // of 8 is logged and cut to 7.
    if (len > N - 1) {
        kvr_internal_failure(condition, file, line);
        len = N - 1;
    }
    memcpy(dst, src, len);
    dst[len] = '\0';
}
#define COPY_RECORD_FIELD(dst, src, limit) \
    copy_record_field((dst), (src), KVR_LEN_TEXT(src, limit), __FILE__, __LINE__)

// A count of a proxy record kept within [0, limit]; a count outside is logged.
int bounded_count(int count, int limit, const char *condition, const char *file, int line)
{
    // With a limit of 10, a count of 4 passes unchanged, 12 is logged and becomes 10, and -1 is
    // logged and becomes 0. The result can thus bound a loop over a fixed array.
    if (count >= 0 && count <= limit) return count;
    kvr_internal_failure(condition, file, line);
    return count < 0 ? 0 : limit;
}
#define BOUNDED_COUNT(count, limit, text) bounded_count((count), (limit), (text), __FILE__, __LINE__)
// A count of a proxy record that must not be negative.
#define COUNT_OF(count, text) bounded_count((count), (count) < 0 ? 0 : (count), (text), __FILE__, __LINE__)

// The customer name handed to the proxy library: the current data context.
std::string customer_name()
{
    // The name is returned as a string of its own, so callers do not depend on how long the
    // queried text lives. A failed query or an absent name gives an empty string, not an error.
    const char *dc_name = nullptr;
    if (hesk__quilm_get_current_dc(&dc_name) != 0 || dc_name == nullptr) return "";
    return dc_name;
}

// Releases both arrays of one request together. The pointers come by reference, so KVR_FREE works
// on the caller's own variables. The allocation path calls this with partsOptData still null.
void release_bom_parts(kvr_raw_part_t *&partsRawData, kvr_part_opt_t *&partsOptData)
{
    KVR_FREE(partsRawData);
    KVR_FREE(partsOptData);
}

// The manufacturer-validation type as the host reads it.
const char *mapped_type(const char (&type)[KVR_TEXT_SIZE])
{
    const size_t len = strnlen(type, sizeof type);
    // Length and bytes must both agree, so only the whole lower-case word counts: "exactly" or
    // "Exact" falls through to NONE.
    auto is = [&](const char *word) { return len == strlen(word) && memcmp(type, word, len) == 0; };
    if (is("exact")) return "EXACT";
    if (is("extended")) return "EXTENDED_MATCH";
    return "NONE";
}

}  // namespace

// ---- BOM validation ---------------------------------------------------------------------

int kvr_wsa_tenant_bom_parts(const kvr_parts_container_t *partsData,
                             kvr_raw_part_t **partsRawData_p, kvr_part_opt_t **partsOptData_p)
{
    // Builds the two parallel arrays for the proxy, one element per part. On success the caller
    // owns both and frees them with release_bom_parts; on failure both outputs stay null, because
    // they are set only after the last part is converted.
    KVR_REQUIRE_PTR(partsData, KVR_WSA_BAD_ARG);
    KVR_REQUIRE_PTR(partsRawData_p, KVR_WSA_BAD_ARG);
    KVR_REQUIRE_PTR(partsOptData_p, KVR_WSA_BAD_ARG);
    *partsRawData_p = nullptr;
    *partsOptData_p = nullptr;
    const int num = partsData->num;
    // An empty or negative list is refused before num is turned into an allocation size, where a
    // negative value would become huge.
    KVR_REQUIRE(num > 0, "num > 0", KVR_WSA_NOMEM);
    KVR_REQUIRE_PTR(partsData->parts, KVR_WSA_BAD_ARG);

    kvr_raw_part_t *partsRawData = (kvr_raw_part_t *)KVR_CALLOC((size_t)num, sizeof(kvr_raw_part_t));
    kvr_part_opt_t *partsOptData = nullptr;
    if (partsRawData == nullptr) {
        kvr_internal_failure(KVR_NOT_NULL_TEXT(partsRawData), __FILE__, __LINE__);
        return KVR_WSA_NOMEM;
    }
    // This array stays zeroed; no option is filled in here, but it has the same length as the raw
    // parts.
    partsOptData = (kvr_part_opt_t *)KVR_CALLOC((size_t)num, sizeof(kvr_part_opt_t));
    if (partsOptData == nullptr) {
        kvr_internal_failure(KVR_NOT_NULL_TEXT(partsOptData), __FILE__, __LINE__);
        // The first array already exists here and would be lost without this release.
        release_bom_parts(partsRawData, partsOptData);
        return KVR_WSA_NOMEM;
    }
    for (int i = 0; i < num; ++i) {
        COPY_RECORD_FIELD(partsRawData[i].cpn, partsData->parts[i].cpn,
                          sizeof(partsRawData[i].cpn)-1);
        COPY_RECORD_FIELD(partsRawData[i].mpn, partsData->parts[i].mpn,
                          sizeof(partsRawData[i].mpn)-1);
        COPY_RECORD_FIELD(partsRawData[i].manufacturer, partsData->parts[i].manufacturer,
                          sizeof(partsRawData[i].manufacturer)-1);
        // The mcode of the proxy record comes from the field called zrmMcode on the host side;
        // kvr_wsa_tenant_bom_result maps it back the same way.
        COPY_RECORD_FIELD(partsRawData[i].mcode, partsData->parts[i].zrmMcode,
                          sizeof(partsRawData[i].mcode)-1);
        COPY_RECORD_FIELD(partsRawData[i].cadPackage, partsData->parts[i].cadPackage,
                          sizeof(partsRawData[i].cadPackage)-1);
        const kvr_part_data_t &part = partsData->parts[i];
        kvr_raw_part_t &raw = partsRawData[i];
        // truncated toward zero; values outside the int range are kept at its ends
        auto to_int = [](double v) {
            // Written as a negated comparison so that NaN, which fails every ordering test, lands
            // here too: NaN gives 0 and -3e9 gives the smallest int. That value is spelled
            // -2147483647 - 1 because 2147483648 does not fit an int literal.
            if (!(v > -2147483648.0)) return v != v ? 0 : (int)-2147483647 - 1;
            // The bound is exclusive: 2147483647.5 is still converted by the cast, while 3e9 is
            // held at the largest int. Casting it directly would be undefined behaviour.
            if (!(v < 2147483648.0)) return 2147483647;
            return (int)v;
        };
        // Only the body sizes and the pitch go through to_int, so 1.9 becomes 1 and -1.9 becomes
        // -1. Tolerances and the lead count are assigned as they are.
        raw.bodyX = to_int(part.bodyX);
        raw.bodyXUpperTol = part.bodyXUpperTol;
        raw.bodyXLowerTol = part.bodyXLowerTol;
        raw.bodyY = to_int(part.bodyY);
        raw.bodyYUpperTol = part.bodyYUpperTol;
        raw.bodyYLowerTol = part.bodyYLowerTol;
        raw.pitch = to_int(part.pitch);
        raw.pitchTol = part.pitchTol;
        raw.leadCount = part.leadCount;
    }
    *partsRawData_p = partsRawData;
    *partsOptData_p = partsOptData;
    return 0;
}

// Moves the proxy's answer into the array the host supplied and releases result->parts. Entry i of
// the answer goes to entry i of resp->parts; nothing is matched by part number. Capacity is the
// number of elements the host's array holds.
int kvr_wsa_tenant_bom_result(kvr_tenant_bom_result_t *result, kvr_bom_response_t *resp,
                              int capacity)
{
    KVR_REQUIRE(KVR_PTR_OK(result) && KVR_PTR_OK(resp),
                "((ullong)(result) > 1000) && ((ullong)(resp) > 1000)", KVR_WSA_BAD_ARG);
    // Only negative counts are corrected here. The upper limit waits until both arrays have been
    // checked.
    int count = COUNT_OF(result->num, "result.num >= 0");
    if (count > 0 && !KVR_PTR_OK(result->parts)) {
        kvr_internal_failure(KVR_PTR_TEXT(result->parts), __FILE__, __LINE__);
        count = 0;
    }
    // With no entries the host's array is not needed, so it is tested only for a positive count.
    // The proxy's array is released before this early return.
    if (count > 0 && !KVR_PTR_OK(resp->parts)) {
        KVR_FREE(result->parts);
        kvr_internal_failure(KVR_PTR_TEXT(resp->parts), __FILE__, __LINE__);
        return KVR_WSA_BAD_ARG;
    }
    // the host's array holds one element per requested part
    count = BOUNDED_COUNT(count, capacity < 0 ? 0 : capacity, "result.num <= partsData->num");

    // With 5 answers and a capacity of 3, count is 3 by now: the first three are copied and the
    // rest is dropped.
    for (int i = 0; i < count; ++i) {
        const kvr_tenant_result_part_t &part = result->parts[i];
        kvr_bom_part_t *bomPart = &resp->parts[i];
        COPY_RECORD_FIELD(bomPart->partData.cpn, part.partData.cpn,
                          sizeof(bomPart->partData.cpn)-1);
        COPY_RECORD_FIELD(bomPart->partData.mpn, part.partData.mpn,
                          sizeof(bomPart->partData.mpn)-1);
        COPY_RECORD_FIELD(bomPart->partData.manufacturer, part.partData.manufacturer,
                          sizeof(bomPart->partData.manufacturer)-1);
        COPY_RECORD_FIELD(bomPart->partData.zrmMcode, part.partData.mcode,
                          sizeof(bomPart->partData.zrmMcode)-1);
        bomPart->matchType = part.matchType;

        const kvr_vendor_validation_t &vendor = part.vendorValidation;
        kvr_manuf_validation_t &validation = bomPart->manufacturerValidation;
        COPY_RECORD_FIELD(validation.manufacturer, vendor.manufacturer,
                          sizeof(validation.manufacturer)-1);
        // The type text is copied as the proxy delivered it; the translation by mapped_type
        // belongs to manufacturer validation only.
        COPY_RECORD_FIELD(validation.type, vendor.type, sizeof(validation.type)-1);
        // The limit is the size of the fixed matches array, so a larger count from the proxy
        // cannot run over it. Candidates are bounded in the same way below.
        const int matches = BOUNDED_COUNT(vendor.matchesNum, KVR_MAX_MATCHES,
                                          "vendorValidation.matchesNum <= 10");
        for (int m = 0; m < matches; ++m) {
            COPY_RECORD_FIELD(validation.matches[m].key, vendor.matches[m].key,
                              sizeof(validation.matches[m].key)-1);
            COPY_RECORD_FIELD(validation.matches[m].value, vendor.matches[m].value,
                              sizeof(validation.matches[m].value)-1);
        }
        // Stores the bounded number, not the proxy's. Slots beyond it are not cleared, so readers
        // must stop at matchesNum.
        validation.matchesNum = matches;

        const int candidates = BOUNDED_COUNT(part.candidatesNum, KVR_MAX_POSSIBLE_PARTS,
                                             "part.candidatesNum <= 100");
        for (int c = 0; c < candidates; ++c) {
            const kvr_part_candidate_t &candidate = part.candidates[c];
            kvr_possible_part_t &possible = bomPart->possibleParts[c];
            COPY_RECORD_FIELD(possible.mpn, candidate.mpn, sizeof(possible.mpn)-1);
            COPY_RECORD_FIELD(possible.zrmMcode, candidate.mcode, sizeof(possible.zrmMcode)-1);
            COPY_RECORD_FIELD(possible.zrmPkg, candidate.pkgName, sizeof(possible.zrmPkg)-1);
            possible.reason = candidate.reason;
            possible.status = candidate.status;
            possible.location = candidate.location;
            possible.recommended = candidate.recommended;
        }
        // As with the matches, this is the number copied; later slots of possibleParts keep what
        // the host's array held before.
        bomPart->possiblePartsNum = candidates;
    }
    // Set after the entries are filled; it can be 0, in which case the host's array was not
    // touched.
    resp->num = count;
    KVR_FREE(result->parts);
    return 0;
}

// Runs one tenant BOM validation: gathers the options, converts the parts, calls the proxy and
// hands the answer to kvr_wsa_tenant_bom_result. kvr_wsa_bom_validation_rest logs in before
// calling this.
int kvr_wsa_tenant_bom_validation(kvr_zrm_rqst_t *zrm_rqst, kvr_bom_response_t *resp)
{
    KVR_REQUIRE(KVR_PTR_OK(zrm_rqst) && KVR_PTR_OK(zrm_rqst->partsData) && KVR_PTR_OK(resp),
                "((ullong)(zrm_rqst) > 1000) && ((ullong)(zrm_rqst->partsData) > 1000) && "
                "((ullong)(resp) > 1000)",
                KVR_WSA_BAD_ARG);
    // Held on the heap by a smart pointer, so each return below releases it. The nothrow form
    // turns a failed allocation into a null that the next line can report as a status.
    std::unique_ptr<kvr_tenant_bom_options_t> options(new (std::nothrow) kvr_tenant_bom_options_t());
    KVR_REQUIRE(options != nullptr, KVR_NOT_NULL_TEXT(options), KVR_WSA_NOMEM);
    // This string must outlive the proxy call, because options->customer points into its
    // characters.
    const std::string customer = customer_name();
    KVR_PASS_ON(kvr__wsa_get_connection_descriptor(&options->descriptor));
    options->raw_version = options->descriptor.raw_version;
    options->customer = customer.c_str();

    kvr_tenant_parts_request_t parts = {};
    KVR_PASS_ON(kvr_wsa_tenant_bom_parts(zrm_rqst->partsData, &parts.partsRawData,
                                         &parts.partsOptData));
    // Set by hand, since kvr_wsa_tenant_bom_parts fills the arrays but does not hand back their
    // length.
    parts.num = zrm_rqst->partsData->num;

    kvr_tenant_bom_result_t result = {};
    const int st = webservices__proxy_bom_validation(&parts, options.get(), &result);
    // The request arrays are needed only during the call, so they go before the status is looked
    // at and neither path leaks them.
    release_bom_parts(parts.partsRawData, parts.partsOptData);
    if (st != 0) {
        // A failed call can leave an array behind; it is released here because the result
        // function, which otherwise does so, is not reached.
        KVR_FREE(result.parts);
        KVR_TRACE();
        return st;
    }
    // The request's part count serves as the capacity, which relies on the host having sized
    // resp->parts for at least that many parts.
    KVR_PASS_ON(kvr_wsa_tenant_bom_result(&result, resp, zrm_rqst->partsData->num));
    return 0;
}

// Replaces the URL of a built request with one that carries two more query parameters. It must run
// after kvr_wsa_build_request and before the send, and only once per record, as a second call
// would append the parameters again.
int kvr_wsa_direct_validation_url(kvr_zrm_rqst_t *zrm_rqst)
{
    KVR_REQUIRE_PTR(zrm_rqst, KVR_WSA_BAD_ARG);
    static const char kParameters[] = "accurateOnly=true&validateManufacturers=true";
    char info_str[KVR_ROW_SIZE];  // the URL, in a work buffer of a list row's size
    kvr_copy_cut(info_str, sizeof info_str, zrm_rqst->url,
                 "((zrm_rqst.url)?(int)strlen(zrm_rqst.url):0) <= (sizeof(info_str)-1)", __FILE__,
                 __LINE__);
    size_t len = strlen(info_str);
    // A URL that already has a query is continued with an ampersand, any other starts one:
    // "h/p?x=1" becomes "h/p?x=1&accurateOnly=true&validateManufacturers=true", while "h/p" gets a
    // question mark.
    const char *separator = strchr(info_str, '?') != nullptr ? "&" : "?";
    // Writes from the terminator onward, with only the remaining space as the limit, so the buffer
    // is not overrun.
    snprintf(info_str + len, sizeof info_str - len, "%s%s", separator, kParameters);
    // The new text is made before the old one is freed, so a failed allocation leaves the record
    // with its former URL.
    char *url = KVR_STRDUP(info_str);
    KVR_REQUIRE(url != nullptr, KVR_NOT_NULL_TEXT(zrm_rqst.url), KVR_COPY_FAILED);
    KVR_FREE(zrm_rqst->url);
    zrm_rqst->url = url;
    return 0;
}

// BOM validation for the roads other than SOAP. One status runs through build, login and exchange:
// each step starts only if the one before it succeeded, and all paths after the offline test meet
// at the single release of the record.
int kvr_wsa_bom_validation_rest(kvr_parts_container_t *partsData, kvr_bom_response_t *resp)
{
    kvr_zrm_rqst_t zrm_rqst = {};
    if (zrm_offline) return 0;
    zrm_rqst.type = KVR_RQ_BOM_VALIDATION;
    // The record borrows the host's container; the parts are not copied.
    zrm_rqst.partsData = partsData;
    int st = kvr_wsa_build_request(&zrm_rqst);
    // The request is built before the login in tenant mode as well, so a build failure ends the
    // call without logging in.
    if (st == 0 && tenant_mode) {
        st = kvr__wsa_do_login(1);
        if (st == 0) st = kvr_wsa_tenant_bom_validation(&zrm_rqst, resp);
    } else if (st == 0) {
        // Only a gruvo connection gets the extra parameters; other HTTP connections use the URL as
        // built.
        if (gruvo_connection) st = kvr_wsa_direct_validation_url(&zrm_rqst);
        if (st == 0) st = kvr_zrm_bom_validation(&zrm_rqst, resp);
    }
    kvr_wsa_free_request(&zrm_rqst);
    KVR_PASS_ON(st);
    return 0;
}

// Checks the containers, then picks the road. A missing container is logged but reported as 0,
// whereas a positive count with an unreadable parts array is an error. An empty list passes this
// check and is left to the chosen road.
int kvr__wsa_bom_validation(kvr_parts_container_t *partsData, kvr_bom_response_t *resp)
{
    if (!KVR_PTR_OK(partsData) || !KVR_PTR_OK(resp)) {
        // nothing to validate into: the call does nothing
        kvr_internal_failure("((ullong)(partsData) > 1000) && ((ullong)(resp) > 1000)", __FILE__,
                             __LINE__);
        return 0;
    }
    // the parts are read and the answers written through the two arrays
    KVR_REQUIRE(partsData->num <= 0 || (KVR_PTR_OK(partsData->parts) && KVR_PTR_OK(resp->parts)),
                "partsData->num <= 0 || (((ullong)(partsData->parts) > 1000) && "
                "((ullong)(resp->parts) > 1000))",
                KVR_WSA_BAD_ARG);
    KVR_PASS_ON(kvr_wsa_soap_road() ? kvr_wsa_bom_validation_soap(partsData, resp)
                                    : kvr_wsa_bom_validation_rest(partsData, resp));
    return 0;
}

// ---- manufacturer validation ------------------------------------------------------------------

int kvr_wsa_tenant_manuf_result(kvr_tenant_manuf_result_t *result,
                                kvr_manuf_validation_response_t *resp)
{
    // Unlike the BOM answer, this result goes into an array allocated here and handed to the host
    // through resp. The proxy's vendorData is released on each path after this check.
    KVR_REQUIRE(KVR_PTR_OK(result) && KVR_PTR_OK(resp),
                "((ullong)(result) > 1000) && ((ullong)(resp) > 1000)", KVR_WSA_BAD_ARG);
    const int count = result->num;
    // no entries is no answer; the counts are set only once the array exists
    const char *refusal = !(count > 0)                     ? "resp->num > 0"
                          : !KVR_PTR_OK(result->vendorData) ? KVR_PTR_TEXT(result->vendorData)
                                                            : nullptr;
    // The chosen text doubles as flag and log message. A count of zero or less, or an unreadable
    // array, ends here before resp is touched.
    if (refusal != nullptr) {
        KVR_FREE(result->vendorData);
        kvr_internal_failure(refusal, __FILE__, __LINE__);
        return KVR_WSA_NOMEM;
    }
    // Zeroed memory is needed, not just convenient: matchesNum is counted up from 0 in the loop
    // below.
    kvr_manuf_validation_t *validations =
        (kvr_manuf_validation_t *)KVR_CALLOC((size_t)count, sizeof(kvr_manuf_validation_t));
    if (validations == nullptr) {
        KVR_FREE(result->vendorData);
        kvr_internal_failure(KVR_NOT_NULL_TEXT(resp->manuf_validations), __FILE__, __LINE__);
        return KVR_WSA_NOMEM;
    }
    resp->manuf_validations = validations;
    resp->num = count;
    resp->capacity = count;
    for (int i = 0; i < count; ++i) {
        const kvr_vendor_validation_t &vendorData = result->vendorData[i];
        COPY_RECORD_FIELD(resp->manuf_validations[i].manufacturer, vendorData.manufacturer,
                          sizeof(resp->manuf_validations[i].manufacturer)-1);
        // The proxy's word is translated for the host, so "extended" arrives as EXTENDED_MATCH and
        // an unknown word as NONE.
        kvr_copy_cut(resp->manuf_validations[i].type, sizeof resp->manuf_validations[i].type,
                     mapped_type(vendorData.type), "type", __FILE__, __LINE__);
        const int matches = BOUNDED_COUNT(vendorData.matchesNum, KVR_MAX_MATCHES,
                                          "vendorData.matchesNum <= 10");
        kvr_manuf_validation_t &validation = resp->manuf_validations[i];
        for (int m = 0; m < matches; ++m) {
            COPY_RECORD_FIELD(validation.matches[m].key, vendorData.matches[m].key,
                              sizeof(validation.matches[m].key)-1);
            COPY_RECORD_FIELD(validation.matches[m].value, vendorData.matches[m].value,
                              sizeof(validation.matches[m].value)-1);
            // Rises with each copied pair, ending at the bounded count and not at the number the
            // proxy claimed.
            validation.matchesNum++;
        }
    }
    KVR_FREE(result->vendorData);
    return 0;
}

// Sends only the manufacturer names of the parts. They are copied into a list of separate texts,
// the form the proxy call takes; the list lives for that call only, and the answer goes through
// kvr_wsa_tenant_manuf_result.
int kvr_wsa_tenant_manuf_validation(kvr_zrm_rqst_t *zrm_rqst,
                                    kvr_manuf_validation_response_t *resp)
{
    KVR_REQUIRE(KVR_PTR_OK(zrm_rqst) && KVR_PTR_OK(zrm_rqst->partsData) && KVR_PTR_OK(resp),
                "((ullong)(zrm_rqst) > 1000) && ((ullong)(zrm_rqst->partsData) > 1000) && "
                "((ullong)(resp) > 1000)",
                KVR_WSA_BAD_ARG);
    const int num = zrm_rqst->partsData->num;
    // Also keeps a negative count away from the size conversion in the allocation below.
    KVR_REQUIRE(num > 0, "num > 0", KVR_WSA_NOMEM);
    KVR_REQUIRE_PTR(zrm_rqst->partsData->parts, KVR_WSA_BAD_ARG);
    char **manuf_names = (char **)KVR_CALLOC((size_t)num, sizeof(char *));
    KVR_REQUIRE(manuf_names != nullptr, KVR_NOT_NULL_TEXT(manuf_names), KVR_WSA_NOMEM);
    for (int i = 0; i < num; ++i) {
        manuf_names[i] = (char *)KVR_CALLOC(KVR_MANUFACTURER_SIZE, 1);
        if (manuf_names[i] == nullptr) {
            // Exactly i names exist at this point, indexes 0 to i - 1, so that is the length given
            // to the release.
            hesk__str_list_text_free(manuf_names, i);
            kvr_internal_failure(KVR_NOT_NULL_TEXT(manuf_names[i]), __FILE__, __LINE__);
            return KVR_WSA_NOMEM;
        }
        // A reference to the whole array, not a pointer, so that sizeof in the copy below gives
        // the width of the field.
        const char(&manufacturer)[KVR_MANUFACTURER_SIZE] =
            zrm_rqst->partsData->parts[i].manufacturer;
        kvr_copy_cut_limit(manuf_names[i], KVR_MANUFACTURER_SIZE, manufacturer, sizeof manufacturer,
                           KVR_LEN_HEAD(zrm_rqst->partsData->parts[i].manufacturer), __FILE__,
                           __LINE__);
    }
    kvr_tenant_manuf_result_t result = {};
    const std::string customer = customer_name();
    const int st = webservices__proxy_manuf_validation(customer.c_str(), manuf_names, num, &result);
    // The names are released before the status is tested, so success and failure share this line.
    hesk__str_list_text_free(manuf_names, num);
    if (st != 0) {
        KVR_FREE(result.vendorData);
        KVR_TRACE();
        return st;
    }
    KVR_PASS_ON(kvr_wsa_tenant_manuf_result(&result, resp));
    return 0;
}

// Follows the same steps as kvr_wsa_bom_validation_rest, but has no SOAP branch and leaves the URL
// alone. Missing containers are logged and give 0.
int kvr__wsa_manufacturer_validation(kvr_parts_container_t *partsData,
                                     kvr_manuf_validation_response_t *resp)
{
    if (!KVR_PTR_OK(partsData) || !KVR_PTR_OK(resp)) {
        kvr_internal_failure("((ullong)(partsData) > 1000) && ((ullong)(resp) > 1000)", __FILE__,
                             __LINE__);
        return 0;
    }
    // Offline wins over the check of the parts array: a container with an unreadable array still
    // returns 0 here.
    if (zrm_offline) return 0;
    // Only the input array is checked, because the answers go into an array allocated later.
    KVR_REQUIRE(partsData->num <= 0 || KVR_PTR_OK(partsData->parts),
                "partsData->num <= 0 || ((ullong)(partsData->parts) > 1000)", KVR_WSA_BAD_ARG);
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_MANUFACTURER_VALIDATION;
    zrm_rqst.partsData = partsData;
    int st = kvr_wsa_build_request(&zrm_rqst);
    if (st == 0 && tenant_mode) {
        st = kvr__wsa_do_login(1);
        if (st == 0) st = kvr_wsa_tenant_manuf_validation(&zrm_rqst, resp);
    } else if (st == 0) {
        st = kvr_zrm_manufacturer_validation(&zrm_rqst, resp);
    }
    kvr_wsa_free_request(&zrm_rqst);
    KVR_PASS_ON(st);
    return 0;
}

// ---- parts by customer part number ---------------------------------------------------------------

namespace {

// The host's list as the proxy library reads it: an absent name (at or below
// 1000) is an empty one. *names is the list itself when every name is
// present, else a new array (the caller's, hesk__mem_free) of the same texts.
int present_names(char **names_list, int size, char ***names)
{
    *names = names_list;
    // Looks for the first absent name. If there is none, i reaches size and the host's list is
    // used without an allocation.
    int i = 0;
    while (i < size && KVR_PTR_OK(names_list[i])) ++i;
    if (i == size) return 0;
    char **copy = (char **)KVR_CALLOC((size_t)size, sizeof(char *));
    KVR_REQUIRE(copy != nullptr, KVR_NOT_NULL_TEXT(copy), KVR_WSA_NOMEM);
    // Static, because the new list keeps pointing at it after this function returns. The texts are
    // shared, so the caller frees the array alone and not its elements.
    static char empty[] = "";
    // Positions are kept: {"A", absent, "B"} becomes {"A", "", "B"}, and the host's own list is
    // not modified.
    for (i = 0; i < size; ++i) copy[i] = KVR_PTR_OK(names_list[i]) ? names_list[i] : empty;
    *names = copy;
    return 0;
}

}  // namespace

// Asks the proxy for the parts behind a list of names and stores them in a new array owned by
// resp. The array length follows the answer, not the number of names, so entries need not line up
// with names_list.
int kvr_wsa_tenant_parts_by_cpn(char **names_list, int size, kvr_cpn_response_t *resp)
{
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    char **names = nullptr;
    KVR_PASS_ON(present_names(names_list, size, &names));
    kvr_tenant_cpn_result_t response = {};
    const int st = webservices__proxy_get_parts_by_cpn(names, size, &response);
    // Only the list made by present_names is freed; the host's own list must survive the call.
    if (names != names_list) KVR_FREE(names);
    if (st != 0) {
        KVR_FREE(response.part_keys);
        KVR_TRACE();
        return st;
    }
    // No matches is a success that leaves resp as the caller passed it in.
    if (response.num == 0) {
        KVR_FREE(response.part_keys);
        return 0;
    }
    // What remains here is a negative count or a positive one without a readable array; both are
    // refused before the count is used as a size.
    if (!(response.num > 0) || !KVR_PTR_OK(response.part_keys)) {
        KVR_FREE(response.part_keys);
        kvr_internal_failure("response.num > 0", __FILE__, __LINE__);
        return KVR_WSA_NOMEM;
    }
    kvr_cpn_part_t *parts = (kvr_cpn_part_t *)KVR_CALLOC((size_t)response.num, sizeof(kvr_cpn_part_t));
    if (parts == nullptr) {
        KVR_FREE(response.part_keys);
        kvr_internal_failure(KVR_NOT_NULL_TEXT(resp->parts), __FILE__, __LINE__);
        return KVR_WSA_NOMEM;
    }
    // resp is changed only once the array exists, so the failures above leave it untouched.
    resp->parts = parts;
    resp->num = response.num;
    resp->capacity = response.num;
    for (int i = 0; i < response.num; ++i) {
        kvr_cpn_part_t *partData = &resp->parts[i];
        COPY_RECORD_FIELD(partData->cpn, response.part_keys[i].cpn, sizeof(partData->cpn)-1);
        COPY_RECORD_FIELD(partData->mpn, response.part_keys[i].mpn, sizeof(partData->mpn)-1);
        // The proxy calls this value manufacturerId; the host reads it as zrmMcode.
        COPY_RECORD_FIELD(partData->zrmMcode, response.part_keys[i].manufacturerId,
                          sizeof(partData->zrmMcode)-1);
    }
    KVR_FREE(response.part_keys);
    return 0;
}

// Validates the list, then serves tenant mode through the proxy and the rest through a request
// record. Single absent names are tolerated in tenant mode, where present_names replaces them.
int kvr__wsa_get_parts_by_cpn(char **names_list, int size, kvr_cpn_response_t *resp)
{
    KVR_REQUIRE(KVR_PTR_OK(names_list) && size > 0, "((ullong)(names_list) > 1000) && size > 0",
                KVR_WSA_BAD_ARG);
    // Offline and on a gruvo connection the call succeeds without writing to resp, so the caller
    // should pass it in already empty.
    if (zrm_offline || gruvo_connection) return 0;
    if (tenant_mode) {
        KVR_PASS_ON(kvr__wsa_do_login(1));
        KVR_PASS_ON(kvr_wsa_tenant_parts_by_cpn(names_list, size, resp));
        return 0;
    }
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_PARTS_BY_CPN;
    int st = kvr_wsa_build_request(&zrm_rqst);
    if (st == 0) {
        // The host's list is attached only after a successful build, and it is borrowed, not
        // copied.
        zrm_rqst.cpns = names_list;
        zrm_rqst.cpns_num = size;
        st = kvr_zrm_get_parts_by_cpn(&zrm_rqst, resp);
    }
    kvr_wsa_free_request(&zrm_rqst);
    KVR_PASS_ON(st);
    return 0;
}

// ---- customer part numbers in use -------------------------------------------------------------------

int kvr_wsa_tenant_cpn_inuse(int *parts_by_cpn_inuse)
{
    KVR_PASS_ON(webservices__proxy_get_parts_by_cpn_inuse(parts_by_cpn_inuse));
    return 0;
}

// Reports through *parts_by_cpn_inuse: 1 for in use, 0 for not in use, and 2 when the non-tenant
// road ends before the service could be asked. The value is set ahead of each step that can
// return, so an early exit leaves the right one behind.
int kvr__wsa_get_parts_by_cpn_inuse(int *parts_by_cpn_inuse)
{
    KVR_REQUIRE_PTR(parts_by_cpn_inuse, KVR_WSA_BAD_ARG);
    *parts_by_cpn_inuse = 0;
    // A gruvo connection answers 0 without any exchange.
    if (gruvo_connection) return 0;
    if (tenant_mode) {
        KVR_PASS_ON(kvr__wsa_do_login(1));
        KVR_PASS_ON(kvr_wsa_tenant_cpn_inuse(parts_by_cpn_inuse));
        return 0;
    }
    *parts_by_cpn_inuse = 2;
    // Offline keeps the 2 set just above.
    if (zrm_offline) return 0;
    char *version = nullptr;
    // The version text itself is not used; the call only shows whether the service answers. If it
    // does not, the function returns 0 and the value stays 2.
    const int version_st = kvr__wsa_get_version(&version);
    KVR_FREE(version);
    if (version_st != 0) return 0;

    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_CPNS_IN_USE;
    int st = kvr_wsa_build_request(&zrm_rqst);
    // A build failure is passed on as an error, with the value still 2.
    if (st != 0) {
        kvr_wsa_free_request(&zrm_rqst);
        KVR_TRACE();
        return st;
    }
    bool in_use = false;
    // A failed query is not passed on: it gives the value 0 and the return status 0, just like an
    // answer that nothing is in use.
    st = kvr_zrm_get_parts_by_cpn_inuse(&zrm_rqst, &in_use);
    *parts_by_cpn_inuse = st == 0 && in_use ? 1 : 0;
    kvr_wsa_free_request(&zrm_rqst);
    return 0;
}
