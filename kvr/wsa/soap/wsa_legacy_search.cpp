// The legacy part and package searches and the SOAP road of parts geometry.
#include <cstring>

#include "kvr/wsa/soap/wsa_soap.h"
#include "kvr/wsa/wsa_connection.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_filters.h"
#include "soapH.h"

namespace {

// Rows are ordered so that a prefix forms each selection: a count of 2 takes Site and Corporate.
// The ids run from 1, one above the row's index, so a new or moved row changes what check_status
// sends.
const struct {
    const char *location;
    const char *description;
    int id;
} kLocations[KVR_STANDARD_LOCATIONS] = {
    {"Site", "Local ZRM Server", 1},
    {"Corporate", "Corporate ZRM Server", 2},
    {"Quilm", "Quilm ZRM Server", 3},
};

// The generated flag members are pointers, so they need an object to point at. All locations share
// this one, so a write through any of their flags would change every flag of every location.
enum xsd__boolean kFalse = false_;

// A template because each service has its own generated Location type with the same members.
// Texts, id and flags point at static storage, so the caller releases only the array of locations,
// never what its elements point to.
template <class Location>
int fill_location(int i, Location *location)
{
    KVR_REQUIRE(i >= 0 && i < KVR_STANDARD_LOCATIONS, "i >= 0 && i < 3", KVR_WSA_NOMEM);
    location->location = const_cast<char *>(kLocations[i].location);
    location->description = const_cast<char *>(kLocations[i].description);
    location->id = const_cast<int *>(&kLocations[i].id);
    location->corporate = location->local = location->remote = location->site = location->quilm =
        &kFalse;
    return 0;
}

enum xsd__boolean soap_boolean(int flag) { return flag ? true_ : false_; }

// One legacy search with the messages of one service: the compressed filter
// document in param1, nothing else; the uncompressed reply into *resp.
template <class Req, class Resp, class RD>
int legacy_call(int call_id, xsd__base64Binary *document, char **resp)
{
    // The request holds a pointer into this object, so it has to live in the same scope as the
    // call.
    kvr_soap_request_descriptor<RD> descriptor;
    Req req{};
    Resp response{};
    req.param0 = descriptor.fill(0);
    req.param1 = document;
    KVR_PASS_ON(kvr_wsa_soap_call_fresh(call_id, &req, &response));
    const xsd__base64Binary *data = response.return_;
    // A missing or empty reply is a success without a result: *resp stays as the caller prepared
    // it, and no raw reply is kept, since the call cleared the earlier one.
    if (data == nullptr || data->__ptr == nullptr || data->__size <= 0) return 0;
    // The raw bytes are kept before they are unpacked. If unpacking fails,
    // kvr_wsa_soap_road_status drops them again in the public search functions.
    kvr_wsa_copy_attachment(data->__ptr, data->__size);
    unsigned int length = 0;
    const int st = kvr_wsa_gunzip_attachment(data->__ptr, data->__size, true, resp, &length);
    if (st != 0) {
        // Whatever the failed unpacking left in *resp is released, so the caller does not receive
        // a partial document.
        KVR_FREE(*resp);
        KVR_TRACE();
        return st;
    }
    return 0;
}

// Lets compressed_search and legacy_search serve both parts and packages; only the generated
// message types differ between the two roads.
typedef int (*legacy_road)(int call_id, xsd__base64Binary *document, char **resp);

// The messages of the mode's column: gateway2 in direct mode, gateway otherwise.
int part_road(int call_id, xsd__base64Binary *document, char **resp)
{
    // The branch has to agree with the table column that the call lookup picks for the same mode.
    // kvr_wsa_soap_call compares the stub's type with these message types and refuses a mismatch
    // with KVR_WSA_BAD_ARG before anything is sent.
    if (gruvo_connection)
        return legacy_call<_DorvakApplicationsPartServices1__findParts,
                           _DorvakApplicationsPartServices1__findPartsResponse,
                           DorvakApplicationsPartServices6__RequestDescriptor>(call_id, document,
                                                                               resp);
    return legacy_call<_PartsManager1__findParts, _PartsManager1__findPartsResponse,
                       PartsManager11__RequestDescriptor>(call_id, document, resp);
}

// Chooses by mode as part_road does, with the package messages; call_id must therefore name the
// package search, 11 in kvr__wsa_find_package_Old.
int package_road(int call_id, xsd__base64Binary *document, char **resp)
{
    if (gruvo_connection)
        return legacy_call<_DorvakApplicationsPackageServices1__findPackageNames,
                           _DorvakApplicationsPackageServices1__findPackageNamesResponse,
                           DorvakApplicationsPackageServices4__RequestDescriptor>(call_id, document,
                                                                                  resp);
    return legacy_call<_GraphicsPackagesManager1__findPackageNames,
                       _GraphicsPackagesManager1__findPackageNamesResponse,
                       GraphicsPackagesManager9__RequestDescriptor>(call_id, document, resp);
}

// The search once the SOAP context is known to be set up: the filter document
// built, compressed and sent; everything released and the message ended.
int compressed_search(int call_id, legacy_road road, const kvr_filter_t *filters, int filters_num,
                      char **resp)
{
    char *xml_string = nullptr;
    const int document_st = kvr_wsa_filter_document(filters, filters_num, &xml_string);
    if (document_st != 0) return document_st;  // traced there
    const size_t doc_length = strlen(xml_string);
    // Compressed data can be longer than a short input, so the buffer gets 100 spare bytes: a
    // document of 2000 bytes gets 2100. The sum is made in long long so that it cannot wrap before
    // the range check.
    const long long attach_length_alloc = (long long)doc_length + 100;
    // The upper bound is the largest int, so both lengths survive the casts to int in the
    // compression call below.
    if (!(attach_length_alloc > 0 && attach_length_alloc < 0x7fffffffLL)) {
        KVR_FREE(xml_string);
        kvr_internal_failure("attach_length_alloc > 0", __FILE__, __LINE__);
        return KVR_WSA_NOMEM;
    }
    xsd__base64Binary param1{};
    param1.__ptr = (unsigned char *)KVR_MALLOC((size_t)attach_length_alloc);
    if (param1.__ptr == nullptr) {
        KVR_FREE(xml_string);
        kvr_internal_failure(KVR_NOT_NULL_TEXT(param1.__ptr), __FILE__, __LINE__);
        return KVR_WSA_NOMEM;
    }
    // The capacity passed is the allocated size, while the length written to param1.__size is what
    // the request sends.
    int st = hesk__compress_write_gzbuffer(-1, xml_string, (int)doc_length,
                                           (int)attach_length_alloc, param1.__ptr, &param1.__size);
    if (st == 0)
        st = road(call_id, &param1, resp);
    else
        KVR_TRACE();
    KVR_FREE(param1.__ptr);
    KVR_FREE(xml_string);
    // Comes after the road because the reply lies in the context's memory until the message ends;
    // by now it has been unpacked into *resp. A failed call or compression passes here as well.
    kvr_wsa_soap_end();
    return st;
}

int legacy_search(int call_id, legacy_road road, const kvr_filter_t *filters, int filters_num,
                  char **resp)
{
    // Offline counts as success with no result, and this is decided before the arguments are
    // checked, so even bad filters give 0 here.
    if (kvr__wsa_zrm_offline()) {
        // an absent resp has nothing to release
        if (KVR_PTR_OK(resp)) KVR_FREE(*resp);
        return 0;
    }
    KVR_REQUIRE(KVR_PTR_OK(filters) && KVR_PTR_OK(resp),
                "((ullong)(filters) > 1000) && ((ullong)(resp) > 1000)", KVR_WSA_BAD_ARG);
    // The earlier result goes before the readiness checks, so a search that fails there does not
    // leave an old reply looking like a new one. *resp must therefore hold a valid allocation or
    // null on entry.
    KVR_FREE(*resp);
    KVR_PASS_ON(kvr_wsa_soap_ready());
    // refused before the document is built, without a line
    const int refused = kvr_wsa_soap_context_check(nullptr);
    if (refused != 0) return refused;
    KVR_PASS_ON(compressed_search(call_id, road, filters, filters_num, resp));
    return 0;
}

// checkStatus with the messages of one service.
template <class Req, class Resp, class RD, class Location, class Key, class Option>
int check_status(kvr_zrm_rqst_t *rqst, int option, xsd__base64Binary **reply)
{
    // Room for all standard locations is taken whatever the option; only the first ones are
    // filled, and __sizeparam4 limits what is sent.
    Location *param4 = (Location *)KVR_CALLOC(KVR_STANDARD_LOCATIONS, sizeof(Location));
    KVR_REQUIRE(KVR_PTR_OK(param4), KVR_PTR_TEXT(param4), KVR_WSA_NOMEM);
    const int locations = option == 0 ? 1 : option == 1 ? 2 : 3;
    int st = 0;
    // From here on st carries the first failure and the later steps are skipped, so that both
    // arrays are released at the one exit below.
    for (int i = 0; i < locations && st == 0; ++i) st = fill_location(i, &param4[i]);
    // An unusable key array or a count of zero or less becomes 0 keys. The call is still made,
    // with an empty key list.
    const int num = rqst->parts_keys.num > 0 && KVR_PTR_OK(rqst->parts_keys.keys)
                        ? rqst->parts_keys.num
                        : 0;
    Key *param5 = nullptr;
    if (st == 0) {
        // At least one element is requested, because calloc may return null for a size of zero and
        // that would be taken for lack of memory.
        param5 = (Key *)KVR_CALLOC(num > 0 ? (size_t)num : 1, sizeof(Key));
        if (!KVR_PTR_OK(param5)) {
            kvr_internal_failure(KVR_PTR_TEXT(param5), __FILE__, __LINE__);
            st = KVR_WSA_NOMEM;
        }
    }
    for (int i = 0; i < num && st == 0; ++i) {
        // The strings are borrowed from the record, which must stay unchanged until the call
        // returns; only the array itself is released here.
        param5[i].mcode = rqst->parts_keys.keys[i].mcode;
        param5[i].mpn = rqst->parts_keys.keys[i].mpn;
    }
    Option param1{};
    const char *option_name = nullptr;
    if (st == 0) st = kvr_wsa_temporary_option_name(rqst->temporary_option, &option_name);
    if (st == 0) {
        param1.temporaryOption = const_cast<char *>(option_name);
        // The request takes the flags by address, so they are locals that live until the stub has
        // returned.
        enum xsd__boolean param2 = soap_boolean(rqst->check_flag1);
        enum xsd__boolean param3 = soap_boolean(rqst->check_flag2);
        kvr_soap_request_descriptor<RD> descriptor;
        Req req{};
        Resp response{};
        req.param0 = descriptor.fill(0);
        req.param1 = &param1;
        req.param2 = &param2;
        req.param3 = &param3;
        req.__sizeparam4 = locations;
        req.param4 = param4;
        req.__sizeparam5 = num;
        req.param5 = param5;
        st = kvr_wsa_soap_call_fresh(3, &req, &response);
        // The reply belongs to the SOAP context, not to the arrays released below. The message is
        // not ended here, as that would take the data away from the caller.
        if (st == 0) *reply = response.return_;
    }
    KVR_FREE(param4);
    KVR_FREE(param5);
    if (st != 0) KVR_TRACE();
    return st;
}

// getPartsForPartsStatus with the messages of one service.
template <class Req, class Resp, class RD>
int parts_for_status(const char *content_type, xsd__base64Binary *param1,
                     xsd__base64Binary **reply)
{
    kvr_soap_request_descriptor<RD> descriptor;
    Req req{};
    Resp response{};
    // Uses the second domain type and transport version, unlike the 0 of the other calls here, and
    // the caller's content type in place of the module's own.
    req.param0 = descriptor.fill(1, content_type);
    req.param1 = param1;
    KVR_PASS_ON(kvr_wsa_soap_call_fresh(4, &req, &response));
    *reply = response.return_;
    return 0;
}

}  // namespace

int kvr_wsa_temporary_option_name(int option, const char **name)
{
    // The index is the option's number, so the order is fixed: option 2 gives "exclude". The words
    // are static and the caller must not release them.
    static const char *const kNames[] = {"default", "only", "exclude", "include"};
    KVR_REQUIRE_PTR(name, KVR_WSA_BAD_ARG);
    KVR_REQUIRE(option >= 0 && option <= 3, "option != option", KVR_WSA_BAD_ARG);
    *name = kNames[option];
    return 0;
}

int kvr__wsa_find_part_Old(const kvr_filter_t *filters, int filters_num, char **resp)
{
    KVR_PASS_ON(kvr_wsa_soap_road_status(legacy_search(6, part_road, filters, filters_num, resp)));
    return 0;
}

int kvr__wsa_find_package_Old(const kvr_filter_t *filters, int filters_num, char **resp)
{
    KVR_PASS_ON(kvr_wsa_soap_road_status(legacy_search(11, package_road, filters, filters_num, resp)));
    return 0;
}

int kvr_wsa_check_status_soap(kvr_zrm_rqst_t *rqst, int option, xsd__base64Binary **resp)
{
    KVR_REQUIRE(KVR_PTR_OK(rqst) && KVR_PTR_OK(resp),
                "((ullong)(rqst) > 1000) && ((ullong)(resp) > 1000)", KVR_WSA_BAD_ARG);
    *resp = nullptr;
    KVR_PASS_ON(kvr_wsa_soap_ready());
    // The extra parentheses keep the commas of the template arguments from splitting the call into
    // several macro arguments.
    if (gruvo_connection)
        KVR_PASS_ON((check_status<_DorvakApplicationsPartServices1__checkStatus,
                                  _DorvakApplicationsPartServices1__checkStatusResponse,
                                  DorvakApplicationsPartServices6__RequestDescriptor,
                                  DorvakApplicationsPartServices3__Location,
                                  DorvakApplicationsPartServices2__MpnMcode,
                                  DorvakApplicationsPartServices2__TemporaryDataOption>(
            rqst, option, resp)));
    else
        KVR_PASS_ON((check_status<_PartsManager1__checkStatus, _PartsManager1__checkStatusResponse,
                                  PartsManager11__RequestDescriptor, PartsManager10__Location,
                                  PartsManager13__MpnMcode, PartsManager9__TemporaryDataOption>(
            rqst, option, resp)));
    return 0;
}

int kvr_wsa_parts_for_status_soap(const char *content_type, const xsd__base64Binary *status,
                                  char **text, unsigned int *length)
{
    KVR_REQUIRE(KVR_PTR_OK(text) && KVR_PTR_OK(length),
                "((ullong)(text) > 1000) && ((ullong)(length) > 1000)", KVR_WSA_BAD_ARG);
    *text = nullptr;
    *length = 0;
    if (status == nullptr || status->__ptr == nullptr || status->__size <= 0) {
        // the message of the status step is not left open
        kvr_wsa_soap_end();
        return 0;
    }
    xsd__base64Binary param1{};
    param1.__size = status->__size;
    // As with the filter document, 100 bytes are added in long long: 500 bytes of status take a
    // 600-byte buffer, zeroed past the data, while __size still sends 500.
    const long long capacity = (long long)param1.__size + 100;
    if (!(capacity > 0 && capacity < 0x7fffffffLL)) {
        kvr_internal_failure("param1.__size + 100 > 0", __FILE__, __LINE__);
        kvr_wsa_soap_end();
        return KVR_WSA_NOMEM;
    }
    param1.__ptr = (unsigned char *)KVR_CALLOC((size_t)capacity, 1);
    if (param1.__ptr == nullptr) {
        kvr_internal_failure(KVR_NOT_NULL_TEXT(param1.__ptr), __FILE__, __LINE__);
        kvr_wsa_soap_end();
        return KVR_WSA_NOMEM;
    }
    // The request gets its own copy, since in parts_geometry the status data lies in the SOAP
    // context's memory, left there by the step before.
    memcpy(param1.__ptr, status->__ptr, (size_t)param1.__size);
    int st = kvr_wsa_soap_ready();
    xsd__base64Binary *reply = nullptr;
    if (st == 0 && gruvo_connection)
        st = parts_for_status<_DorvakApplicationsPartServices1__getPartsForPartsStatus,
                              _DorvakApplicationsPartServices1__getPartsForPartsStatusResponse,
                              DorvakApplicationsPartServices6__RequestDescriptor>(
            content_type, &param1, &reply);
    else if (st == 0)
        st = parts_for_status<_PartsManager1__getPartsForPartsStatus,
                              _PartsManager1__getPartsForPartsStatusResponse,
                              PartsManager11__RequestDescriptor>(content_type, &param1, &reply);
    // A successful call with an empty reply returns 0 with *text null and *length 0, as set at the
    // start.
    if (st == 0 && reply != nullptr && reply->__ptr != nullptr && reply->__size > 0) {
        st = kvr_wsa_decode_reply((const char *)reply->__ptr, reply->__size, text, length);
        if (st != 0) {
            KVR_FREE(*text);
            *length = 0;
        }
    }
    KVR_FREE(param1.__ptr);
    // The reply is decoded by now; ending the message earlier would release the bytes being
    // decoded.
    kvr_wsa_soap_end();
    if (st != 0) KVR_TRACE();
    return st;
}

namespace {

int parts_geometry(kvr_zrm_rqst_t *rqst, char **resp)
{
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    // Released before rqst is checked, so a refused record also leaves no earlier geometry behind.
    KVR_FREE(*resp);
    KVR_REQUIRE_PTR(rqst, KVR_WSA_BAD_ARG);
    // refused as on the other roads, before anything is sent
    if (!kvr_wsa_part_keys_readable(rqst)) return KVR_WSA_BAD_ARG;
    // Offline or outside direct mode there is nothing to read: the result is 0 with no text.
    if (zrm_offline || !gruvo_connection) return 0;
    KVR_PASS_ON(kvr_wsa_soap_context_check("parts geometry not read"));
    xsd__base64Binary *status = nullptr;
    // Location option 1 asks for Site and Corporate. The status data must be used before the
    // message ends, so the second step follows directly.
    int st = kvr_wsa_check_status_soap(rqst, 1, &status);
    if (st != 0) {
        // A failed status step returns without ending its message, and the second step that would
        // end it is not reached.
        kvr_wsa_soap_end();
        KVR_TRACE();
        return st;
    }
    unsigned int length = 0;
    // ends the message of the status step on every path
    KVR_PASS_ON(kvr_wsa_parts_for_status_soap("xml", status, resp, &length));
    return 0;
}

}  // namespace

int kvr_wsa_parts_geometry_soap(kvr_zrm_rqst_t *rqst, char **resp)
{
    KVR_PASS_ON(kvr_wsa_soap_road_status(parts_geometry(rqst, resp)));
    return 0;
}
