// The SOAP roads that direct mode takes while the SOAP-protocol flag is set:
// the version, manufacturers list, part and package metadata, packages by
// name, the plain extended part search, BOM validation and the package lookup
// of a temporary part.
#include <cstring>

#include "kvr/wsa/soap/wsa_soap.h"
#include "kvr/wsa/wsa_connection.h"
#include "kvr/zrm/zrm_entry.h"
#include "soapH.h"

namespace {

// The longest GUID text that kvr_wsa_guid_of_reply accepts, terminator not counted. A longer one
// counts as not found.
const int kGuidMax = 255;

// A reply's data, or NULL when it holds none.
const xsd__base64Binary *data_of(const xsd__base64Binary *data)
{
    // A null structure, a null buffer and a size of 0 or less are folded into one null result, so
    // callers have a single pointer to test.
    return data != nullptr && data->__ptr != nullptr && data->__size > 0 ? data : nullptr;
}

// Metadata of call id 5 or 10: kept as the raw reply and uncompressed into *resp.
template <class Req, class Resp, class RD>
int metadata(int call_id, const char *what, char **resp)
{
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    KVR_FREE(*resp);
    // Offline counts as success with nothing read, as does a reply without data below, so status 0
    // alone does not promise a text in *resp.
    if (zrm_offline) return 0;
    KVR_PASS_ON(kvr_wsa_soap_context_check("%s not read", what));
    KVR_PASS_ON(kvr_wsa_soap_ready());
    // The request only points at the descriptor and at the empty text, so both have to stay in
    // scope until the call has returned.
    kvr_soap_request_descriptor<RD> descriptor;
    char empty[1] = "";
    Req req{};
    Resp response{};
    req.param0 = descriptor.fill(1);
    req.param1 = empty;
    int st = kvr_wsa_soap_call_fresh(call_id, &req, &response);
    const xsd__base64Binary *data = st == 0 ? data_of(response.return_) : nullptr;
    if (data != nullptr) {
        // The raw bytes are copied and then uncompressed before kvr_wsa_soap_end, because the
        // reply's data lies in memory that the runtime manages.
        kvr_wsa_copy_attachment(data->__ptr, data->__size);
        unsigned int length = 0;
        st = kvr_wsa_gunzip_attachment(data->__ptr, data->__size, true, resp, &length);
        // Whatever a failed step left in *resp is freed, so an error status does not come with a
        // partial text.
        if (st != 0) KVR_FREE(*resp);
    }
    // Runs after a failed call too; this is why the status is kept in st and passed on only
    // afterwards.
    kvr_wsa_soap_end();
    KVR_PASS_ON(st);
    return 0;
}

// Decodes a reply's data (deciphering, decompression) into *resp.
int decode_into(const xsd__base64Binary *reply, char **resp)
{
    const xsd__base64Binary *data = data_of(reply);
    // A reply without data is no error: the status is 0 and *resp stays untouched, so callers test
    // the pointer, as bom_validation does.
    if (data == nullptr) return 0;
    unsigned int length = 0;
    const int st = kvr_wsa_decode_reply((const char *)data->__ptr, data->__size, resp, &length);
    if (st != 0) KVR_FREE(*resp);
    return st;
}

// Releases a list of texts of count entries.
void free_list(char **list, int count)
{
    // The null test sits in the loop condition, so a list that could not be allocated is not read.
    for (int i = 0; list != nullptr && i < count; ++i) KVR_FREE(list[i]);
    KVR_FREE(list);
}

}  // namespace

// Puts the readiness check in front of kvr_wsa_soap_version, which goes without it as the probe of
// the first connection. Unlike the other roads here, this one tests neither zrm_offline nor the
// context itself.
int kvr_wsa_version_soap(char **resp)
{
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    KVR_FREE(*resp);
    KVR_PASS_ON(kvr_wsa_soap_ready());
    // traced there
    return kvr_wsa_soap_version(resp);
}

// Fills the shared metadata routine with the part service's types. They must belong to call id 5:
// the id picks the stub, while the types shape the request and response handed to it.
int kvr_wsa_part_metadata_soap(char **resp)
{
    KVR_PASS_ON(kvr_wsa_soap_road_status(
        metadata<_DorvakApplicationsPartServices1__getPartMetaData,
                 _DorvakApplicationsPartServices1__getPartMetaDataResponse,
                 DorvakApplicationsPartServices6__RequestDescriptor>(5, "part metadata", resp)));
    return 0;
}

// Takes the same path with call id 10; the three package types have to change together with the
// id.
int kvr_wsa_package_metadata_soap(char **resp)
{
    KVR_PASS_ON(kvr_wsa_soap_road_status(
        metadata<_DorvakApplicationsPackageServices1__getGraphicsPackageMetaData,
                 _DorvakApplicationsPackageServices1__getGraphicsPackageMetaDataResponse,
                 DorvakApplicationsPackageServices4__RequestDescriptor>(10, "package metadata",
                                                                        resp)));
    return 0;
}

// Turns the comma-separated names into one JSON array, sends it as call 9 and decodes the reply
// into *resp. An unusable pointer or an empty array gives KVR_WSA_BAD_PKG_NAME before the
// readiness check is made.
static int package_by_name(const char *names, char **resp)
{
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    KVR_FREE(*resp);
    // Tested ahead of zrm_offline, so an unusable name is reported even when offline.
    if (!KVR_PTR_OK(names)) return KVR_WSA_BAD_PKG_NAME;
    if (zrm_offline) return 0;
    KVR_PASS_ON(kvr_wsa_soap_context_check("packages by name not read"));
    char *json = nullptr;
    int json_size = 0;
    KVR_PASS_ON(kvr_zrm_split_to_json_array(names, ",", &json, &json_size));
    if (json == nullptr || json_size <= 0) {
        KVR_FREE(json);
        return KVR_WSA_BAD_PKG_NAME;
    }
    // From here the status is gathered in st rather than passed on at once, because json has to be
    // freed on each way out.
    int st = kvr_wsa_soap_ready();
    if (st == 0) {
        kvr_soap_request_descriptor<DorvakApplicationsPart2Services4__RequestDescriptor> descriptor;
        char *param1[1] = {json};
        _DorvakApplicationsPart2Services1__getPackagesAsXML req{};
        _DorvakApplicationsPart2Services1__getPackagesAsXMLResponse response{};
        req.param0 = descriptor.fill(1);
        // Counts the entries of param1, not bytes or names: "A,B" becomes one JSON text, so the
        // count is still 1.
        req.__sizeparam1 = 1;
        req.param1 = param1;
        st = kvr_wsa_soap_call_fresh(9, &req, &response);
        if (st == 0) st = decode_into(response.return_, resp);
        kvr_wsa_soap_end();
    }
    KVR_FREE(json);
    KVR_PASS_ON(st);
    return 0;
}

// The work sits in a function of its own so that each of its early returns passes through
// kvr_wsa_soap_road_status in one place. The search, BOM and manufacturers pairs below are built
// the same way.
int kvr_wsa_package_by_name_soap(const char *names, char **resp)
{
    KVR_PASS_ON(kvr_wsa_soap_road_status(package_by_name(names, resp)));
    return 0;
}

// Sends both search texts and the limit as call 12 and decodes the reply into *resp. Both texts
// must be non-empty and max_part_num at least 1, which is checked even when offline.
static int extend_search_part(const char *mcode, const char *mpn, int max_part_num, char **resp)
{
    KVR_REQUIRE(KVR_PTR_OK(mcode) && mcode[0] != '\0' && KVR_PTR_OK(mpn) && mpn[0] != '\0' &&
                    max_part_num > 0,
                "!((mcode) ? (mcode)[0]=='\\0' : 1) && !((mpn) ? (mpn)[0]=='\\0' : 1) && "
                "(max_part_num > 0)",
                KVR_WSA_BAD_ARG);
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    KVR_FREE(*resp);
    if (zrm_offline) return 0;
    KVR_PASS_ON(kvr_wsa_soap_context_check("extended part search not read"));
    char mpn_text[KVR_TEXT_SIZE], mcode_text[KVR_TEXT_SIZE];
    KVR_COPY_BOUNDED(mpn_text, sizeof mpn_text, mpn, sizeof(mpn_text) - 1);
    KVR_COPY_BOUNDED(mcode_text, sizeof mcode_text, mcode, sizeof(mcode_text) - 1);
    KVR_PASS_ON(kvr_wsa_soap_ready());
    kvr_soap_request_descriptor<DorvakApplicationsPartServices6__RequestDescriptor> descriptor;
    // The request takes the limit by address, so it needs a variable that lives until the call has
    // returned.
    int param3 = max_part_num;
    _DorvakApplicationsPartServices1__searchPart req{};
    _DorvakApplicationsPartServices1__searchPartResponse response{};
    req.param0 = descriptor.fill(1, "xml");
    // The order turns round here: the caller passes mcode before mpn, while the request wants mpn
    // first.
    req.param1 = mpn_text;
    req.param2 = mcode_text;
    req.param3 = &param3;
    int st = kvr_wsa_soap_call_fresh(12, &req,
                               &response);
    if (st == 0) st = decode_into(response.return_, resp);
    kvr_wsa_soap_end();
    KVR_PASS_ON(st);
    return 0;
}

int kvr_wsa_extend_search_part_soap(const char *mcode, const char *mpn, int max_part_num,
                                    char **resp)
{
    KVR_PASS_ON(kvr_wsa_soap_road_status(extend_search_part(mcode, mpn, max_part_num, resp)));
    return 0;
}

// The BOM body over SOAP: the decoded reply text into *reply_text.
static int soap_bom_validation(const char *body, int body_size, char **reply_text)
{
    KVR_PASS_ON(kvr_wsa_soap_ready());
    kvr_soap_request_descriptor<DorvakApplicationsPart2Services4__RequestDescriptor> descriptor;
    xsd__base64Binary param1{};
    // The body is sent in place, and const is cast away only to fit the field's type. It has to
    // stay allocated during the call; bom_validation frees it afterwards.
    param1.__ptr = (unsigned char *)const_cast<char *>(body);
    param1.__size = body_size;
    _DorvakApplicationsPart2Services1__bomValidation req{};
    _DorvakApplicationsPart2Services1__bomValidationResponse response{};
    req.param0 = descriptor.fill(0);
    req.param1 = &param1;
    int st = kvr_wsa_soap_call_fresh(22, &req, &response);
    if (st == 0) st = decode_into(response.return_, reply_text);
    kvr_wsa_soap_end();
    KVR_PASS_ON(st);
    return 0;
}

static int bom_validation(kvr_parts_container_t *partsData, kvr_bom_response_t *resp)
{
    // Without parts or when offline this ends with status 0 before resp is checked, and nothing is
    // written to *resp.
    if (!KVR_PTR_OK(partsData) || zrm_offline) return 0;
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    KVR_PASS_ON(kvr_wsa_soap_context_check("BOM validation not read"));
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.partsData = partsData;
    zrm_rqst.gruvo_connection = 1;
    char *body = nullptr;
    int body_size = 0;
    KVR_PASS_ON(kvr_zrm_bom_validation_json(&zrm_rqst, &body, &body_size));
    char *reply_text = nullptr;
    int st = soap_bom_validation(body, body_size, &reply_text);
    // Freed before the status is looked at, so the body is released on success and failure alike.
    KVR_FREE(body);
    // An empty reply skips the parser, which leaves *resp as the caller passed it and the status
    // at 0.
    if (st == 0 && reply_text != nullptr)
        st = kvr_zrm_parse_bom_validation(reply_text, true, resp, partsData->num);
    KVR_FREE(reply_text);
    KVR_PASS_ON(st);
    return 0;
}

int kvr_wsa_bom_validation_soap(kvr_parts_container_t *partsData, kvr_bom_response_t *resp)
{
    KVR_PASS_ON(kvr_wsa_soap_road_status(bom_validation(partsData, resp)));
    return 0;
}

// Copies the reply of call 2 into a new array of separately allocated texts, all owned by the
// caller. The array is handed out only when every copy succeeded; an empty reply gives status 0
// and length 0.
static int all_manufacturers(char ***resp, int *resp_length)
{
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    // Only the array goes here; the texts of an earlier list are the caller's to free beforehand.
    KVR_FREE(*resp);
    KVR_REQUIRE_PTR(resp_length, KVR_WSA_BAD_ARG);
    *resp_length = 0;
    if (zrm_offline) return 0;
    KVR_PASS_ON(kvr_wsa_soap_context_check("manufacturers list not read"));
    KVR_PASS_ON(kvr_wsa_soap_ready());
    kvr_soap_request_descriptor<DorvakApplicationsManufacturerServices4__RequestDescriptor> descriptor;
    _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortString req{};
    _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortStringResponse response{};
    req.param0 = descriptor.fill(0);
    int st = kvr_wsa_soap_call_fresh(2, &req, &response);
    const int size = st == 0 && response.return_ != nullptr ? response.__sizereturn : 0;
    if (size > 0) {
        // Zeroed, so that free_list can run over all entries even when the copying stopped early.
        char **list = (char **)KVR_CALLOC((size_t)size, sizeof(char *));
        if (list == nullptr) {
            kvr_internal_failure(KVR_NOT_NULL_TEXT(list), __FILE__, __LINE__);
            st = KVR_WSA_NOMEM;
        }
        // Testing st here ends the copying at the first failure and skips it altogether when the
        // array could not be allocated.
        for (int i = 0; i < size && st == 0; ++i) {
            // each text whole, an absent one as an empty text
            const char *text = response.return_[i] ? response.return_[i] : "";
            list[i] = KVR_STRDUP(text);
            if (list[i] == nullptr) {
                kvr_internal_failure(KVR_NOT_NULL_TEXT(list[i]), __FILE__, __LINE__);
                st = KVR_WSA_NOMEM;
            }
        }
        if (st == 0) {
            *resp = list;
            *resp_length = size;
        } else {
            free_list(list, size);
        }
    }
    kvr_wsa_soap_end();
    KVR_PASS_ON(st);
    return 0;
}

int kvr_wsa_all_manufacturers_soap(char ***resp, int *resp_length)
{
    KVR_PASS_ON(kvr_wsa_soap_road_status(all_manufacturers(resp, resp_length)));
    return 0;
}

// Looks for a guid element first and tries the attribute form only when no opening tag is found,
// so an unclosed element gives 0 with no second try. From guid="12AB" it copies the 4 characters
// 12AB and returns 1.
int kvr_wsa_guid_of_reply(const char *reply, char *guid, size_t size)
{
    if (!KVR_PTR_OK(reply) || !KVR_PTR_OK(guid) || size == 0) return 0;
    guid[0] = '\0';
    const char *begin = nullptr, *end = nullptr;
    const char *element = strstr(reply, "<guid>");
    if (element != nullptr) {
        begin = element + strlen("<guid>");
        end = strstr(begin, "</guid>");
    } else {
        const char *attribute = strstr(reply, "guid=\"");
        if (attribute != nullptr) {
            begin = attribute + strlen("guid=\"");
            end = strchr(begin, '"');
        }
    }
    if (begin == nullptr || end == nullptr) return 0;
    const size_t length = (size_t)(end - begin);
    if (length < 1 || length > (size_t)kGuidMax) return 0;
    // A text longer than the buffer is cut and still counts as found: 36 characters fit whole into
    // a size of 37, while a size of 20 takes the first 19.
    const size_t copied = length < size - 1 ? length : size - 1;
    memcpy(guid, begin, copied);
    guid[copied] = '\0';
    return 1;
}

int kvr_wsa_resolve_temp_package_soap(const kvr_filter_t *filter, char *guid, size_t size)
{
    KVR_REQUIRE_PTR(filter, KVR_WSA_BAD_ARG);
    KVR_REQUIRE_PTR(guid, KVR_WSA_BAD_ARG);
    KVR_REQUIRE_EXPR(size > 0, KVR_WSA_BAD_ARG);
    // Cleared before the first step that can fail, so a caller that ignores the status finds an
    // empty text and no stale GUID.
    guid[0] = '\0';
    KVR_PASS_ON(kvr_wsa_soap_context_check("package of the temporary part not read"));
    char *reply = nullptr;
    KVR_PASS_ON(kvr__wsa_find_package_Old(filter, 1, &reply));
    // guid receives its own copy, which is why the reply can be freed right after this.
    const int found = kvr_wsa_guid_of_reply(reply, guid, size);
    KVR_FREE(reply);
    kvr_wsa_soap_end();
    // Decided last, so that the reply is freed and the call ended also when no GUID was found.
    if (!found) return KVR_WSA_PKG_NOT_FOUND;
    return 0;
}
