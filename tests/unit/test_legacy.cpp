// The legacy searches, the SOAP road of parts geometry and the SOAP variants
// on the wire, against scripted replies on loopback: what each message
// carries, replies without data or with data that does not uncompress, what a
// failed call leaves, and the helpers of the road.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "clean_state.h"
#include "kvr/kvr_limits.h"
#include "kvr/wsa/soap/wsa_soap.h"
#include "kvr/wsa/wsa_filters.h"
#include "kvr/wsa/wsa_raw.h"
#include "kvr/wsa/wsa_state.h"
#include "part_data.h"
#include "soap_expect.h"
#include "soap_peer_replies.h"
#include "soap_test_support.h"
#include "test_support.h"
#include "text_outputs.h"
#include "wire_support.h"

namespace {

using namespace kvr_test;

// The namespace the scripted replies bind to the prefix p. XML elements are matched by namespace
// and local name, so the prefix itself is free but this text is not.
const char *const G2 = "https://gateway.zrm.dorvak.example/gateway2/services";

// Decodes with the library's own function and frees the buffer with the library's release call.
// The string is built with a length because the decoded data is often gzip and holds zero bytes; a
// null result gives an empty string.
std::string unbase64(const std::string &s)
{
    unsigned char *d = nullptr;
    int n = 0;
    EXPECT_EQ(0, hesk__str_decode64(s.c_str(), &d, (int)s.size(), &n));
    std::string out(d ? (const char *)d : "", d ? (size_t)n : 0);
    hesk__mem_free(d, 1, __FILE__, __LINE__);
    return out;
}

// The text of the first element whose tag ends in ":name>", "" when none.
std::string element(const std::string &body, const std::string &name, size_t from = 0)
{
    // Finds the name behind whatever prefix stands before the colon. In "<a:x>T</a:x>" the name x
    // is found at 2, the text starts at 2 + 1 + 2 = 5 and ends at the next "</", giving "T". A tag
    // with attributes or a self-closed one does not match, and the text of an element with
    // children would be cut at the first closing tag.
    const size_t open = body.find(":" + name + ">", from);
    if (open == std::string::npos) return "";
    const size_t start = open + name.size() + 2;
    const size_t end = body.find("</", start);
    return end == std::string::npos ? "" : body.substr(start, end - start);
}

// A SOAP 1.2 reply whose response element of op holds a return of data.
std::string reply(const std::string &op, const std::string *data)
{
    // A null data leaves the return element out altogether, which differs from a return element
    // that is present but empty.
    const std::string inner = data ? "<p:return>" + base64_of(*data) + "</p:return>" : "";
    return http_reply(soap_envelope("<p:" + op + "Response>" + inner + "</p:" + op + "Response>", true,
                                    std::string(" xmlns:p=\"") + G2 + "\""));
}

// A SOAP context allocated as the library allocates its own (it releases it).
struct soap *library_context()
{
    // malloc gives raw memory, so soap_init1 has to run before anything else touches the context.
    // Ownership passes to whoever stores the pointer, here soap_descriptor.
    struct soap *ctx = (struct soap *)malloc(sizeof(struct soap));
    soap_init1(ctx, SOAP_IO_KEEPALIVE | SOAP_ENC_MTOM);
    return ctx;
}

// Copies with the library's allocator, so that the library can release these texts with its own
// function when the state is reset or an output is replaced.
char *dup(const char *t) { return hesk__str_dup_fn(t, __FILE__, __LINE__); }

// At namespace scope because the lambdas in the case tables take its address and run long after
// the tables were built.
const kvr_filter_t g_filter = make_filter(0, "mpn", 7, "AB*");

// A parts request of one key (VISH, A) with a temporary-data option.
struct OneKey {
    // The request points at the key inside the same object, so the object must outlive the call
    // that uses rq.
    explicit OneKey(int option = 0)
    {
        snprintf(key.mcode, sizeof key.mcode, "VISH");
        snprintf(key.mpn, sizeof key.mpn, "A");
        rq.parts_keys.keys = &key;
        rq.parts_keys.num = 1;
        rq.temporary_option = option;
    }
    // A copy would carry a rq whose keys pointer still refers to the key of the source object, so
    // copying is ruled out.
    OneKey(const OneKey &) = delete;
    OneKey &operator=(const OneKey &) = delete;
    kvr_part_key_t key = {};
    kvr_zrm_rqst_t rq = {};
};

// Direct mode with the SOAP-protocol flag, plain HTTP, the service at port.
class LegacyWire : public kvr_test::CleanTest {
protected:
    // Fills the connection state by hand, and runs before each library call that needs the server.
    // The texts and the context are assigned over the old pointers without releasing them, so a
    // test that connects more than once must call kvr_wsa_reset_state first.
    void connect_to(int port)
    {
        gruvo_connection = 1;
        soap_protocol = 1;
        http_scheme = 1;
        service_approved = 1;
        server_descriptor.host_url = dup("127.0.0.1");
        server_descriptor.port = port;
        server_descriptor.timeout = 5;
        request_descriptor.attachment_content_type = dup("vQNV");
        // The two domain types and the two transport versions carry their index in the text. A
        // captured request thus shows which index an operation picked: D0 with T0, or D1 with T1.
        request_descriptor.domain_type[0] = dup("D0");
        request_descriptor.domain_type[1] = dup("D1");
        request_descriptor.client_details.transport_version[0] = dup("T0");
        request_descriptor.client_details.transport_version[1] = dup("T1");
        request_descriptor.client_details.build = dup("B");
        request_descriptor.client_details.version = dup("V");
        request_descriptor.initiator = dup("I");
        // the flags as initialisation sets them
        request_descriptor.gkf_domain = 1;
        request_descriptor.xstream_content_type = 1;
        soap_descriptor = library_context();
    }
};

// One geometry call is two exchanges. checkStatus sends the keys and gets a status text back, and
// that text goes out again in getPartsForPartsStatus, whose gzip reply becomes the geometry.
TEST_F(LegacyWire, GeometryAsksForSiteAndCorporateThenForTheStatusData)
{
    const std::string status = "VISH|A|1\n";
    const std::string geometry = "PACKAGE X\nEND";
    RecordingServer srv(
        [&](int fd, const std::string &rq) {
            const std::string z = gzip_of(geometry);
            // The reply is chosen by the operation named in the request and not by a counter, so a
            // wrong order of calls shows up in the checks below. The status travels as plain text
            // and the geometry compressed.
            send_all(fd, rq.find("checkStatus>") != std::string::npos ? reply("checkStatus", &status)
                                                                      : reply("getPartsForPartsStatus", &z));
        },
        2);
    connect_to(srv.port());
    kvr_part_key_t keys[2] = {};
    snprintf(keys[0].mcode, sizeof keys[0].mcode, "VISH");
    snprintf(keys[0].mpn, sizeof keys[0].mpn, "A");
    snprintf(keys[1].mcode, sizeof keys[1].mcode, "ACME");
    snprintf(keys[1].mpn, sizeof keys[1].mpn, "B");
    kvr_zrm_rqst_t rq = {};
    rq.parts_keys.keys = keys;
    rq.parts_keys.num = 2;
    // Option 2 is the one named "exclude", which the first request must carry as temporaryOption.
    rq.temporary_option = 2;
    rq.check_flag1 = 1;
    char *resp = nullptr;
    ASSERT_EQ(0, kvr__wsa_get_parts_geometry(&rq, &resp));
    EXPECT_EQ(geometry, take(resp));

    const std::string first = RecordingServer::body_of(srv.request(0));
    // count_of finds both the opening and the closing tag, so two elements give four hits and half
    // of that is the number of elements.
    EXPECT_EQ(2, count_of(first, ":param4>") / 2) << first;
    // Equal counts say nothing about order, so the positions are compared: Site has to come before
    // Corporate.
    const size_t site = first.find(">Site<"), corporate = first.find(">Corporate<");
    ASSERT_NE(std::string::npos, site) << first;
    ASSERT_NE(std::string::npos, corporate) << first;
    EXPECT_LT(site, corporate);
    EXPECT_EQ(std::string::npos, first.find("Quilm")) << first;
    EXPECT_NE(std::string::npos, first.find(">Local ZRM Server<"));
    EXPECT_EQ("exclude", element(first, "temporaryOption"));
    EXPECT_EQ("true", element(first, "param2"));
    EXPECT_EQ("false", element(first, "param3"));
    EXPECT_EQ(2, count_of(first, ":param5>") / 2);
    // element returns the first match, so this checks the first key only; the count of param5
    // above it covers the presence of both.
    EXPECT_EQ("VISH", element(first, "mcode"));
    EXPECT_EQ("D0", element(first, "domainType"));
    EXPECT_EQ("T0", element(first, "transportVersion"));
    EXPECT_EQ("vQNV", element(first, "attachmentContentType"));

    const std::string second = RecordingServer::body_of(srv.request(1));
    // The second message switches to index 1 and asks for "xml", while the first one used index 0
    // and the descriptor's own content type. Both changes belong to the same geometry call.
    EXPECT_EQ("xml", element(second, "attachmentContentType")) << second;
    EXPECT_EQ("D1", element(second, "domainType"));
    EXPECT_EQ("T1", element(second, "transportVersion"));
    // The status text must return to the server unchanged, as base64 in param1.
    EXPECT_EQ(status, unbase64(element(second, "param1")));
    // the kept raw reply is the second call's data; no message is left open
    EXPECT_EQ(gzip_of(geometry), kept_raw_reply());
    EXPECT_EQ(nullptr, soap_descriptor->alist);
}

// The first exchange succeeds and the second is answered with HTTP 500. The data already received
// from checkStatus must not surface as a result or as the kept raw reply.
TEST_F(LegacyWire, GeometryWhoseSecondCallFailsEndsBothMessages)
{
    const std::string status = "VISH|A|1\n";
    RecordingServer srv(
        [&](int fd, const std::string &rq) {
            send_all(fd, rq.find("checkStatus>") != std::string::npos ? reply("checkStatus", &status)
                                                                      : http_reply("not soap", 500, "text/plain"));
        },
        2);
    connect_to(srv.port());
    ws_report_path[0] = '\0';  // no report file of this test
    OneKey one;
    char *resp = nullptr;
    EXPECT_NE(0, kvr__wsa_get_parts_geometry(&one.rq, &resp));
    EXPECT_EQ(nullptr, resp);
    EXPECT_EQ("", kept_raw_reply());
    // An empty allocation list on the context shows that the memory of both messages was given
    // back, the one that succeeded as well as the one that failed.
    EXPECT_EQ(nullptr, soap_descriptor->alist);
    // Two recorded requests prove that the failure came from the second exchange and that the call
    // did not stop at the first.
    EXPECT_EQ(2u, srv.requests().size());
}

TEST_F(LegacyWire, GeometryRefusesKeysItCannotRead)
{
    // The server is here only to show that nothing arrives: both bad key counts must be refused
    // before a request is sent.
    RecordingServer srv(reply("checkStatus", nullptr));
    connect_to(srv.port());
    kvr_zrm_rqst_t rq = {};
    rq.parts_keys.num = 2;  // and no keys
    char *resp = nullptr;
    EXPECT_EQ(296001, kvr__wsa_get_parts_geometry(&rq, &resp));
    // A negative count gets the same status as a positive count with no keys behind it.
    rq.parts_keys.num = -1;
    EXPECT_EQ(296001, kvr__wsa_get_parts_geometry(&rq, &resp));
    EXPECT_EQ(nullptr, resp);
    EXPECT_TRUE(srv.requests().empty());
}

TEST_F(LegacyWire, SearchSendsTheCompressedDocumentAlone)
{
    RecordingServer srv(reply("findParts", nullptr));
    connect_to(srv.port());
    // The numbers are turned into words in the document below: category 0 becomes Part and 2
    // Manufacturer, predicate 7 becomes like and 0 equal.
    const kvr_filter_t filters[2] = {make_filter(0, "mpn", 7, "AB*"), make_filter(2, "manufacturer.mcode", 0, "VISH")};
    // Compared character by character, so attribute order, spacing and the XML declaration are all
    // part of what the search must send.
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<filterList xmlns=\"Quilm.Entities.Boms.PartValidation.PackageFilter\">"
        "<filter AttributeCategory=\"Part\" AttributeName=\"mpn\" FilterValue=\"AB*\" Predicate=\"like\"/>"
        "<filter AttributeCategory=\"Manufacturer\" AttributeName=\"manufacturer.mcode\" FilterValue=\"VISH\" "
        "Predicate=\"equal\"/></filterList>";
    // Leaves an old raw reply in the state, so that the empty one expected after the call shows it
    // was cleared and not just never set.
    kvr_wsa_copy_attachment("old", 3);
    // The output starts with a text from the library's allocator, since the call releases what it
    // finds there before storing its result.
    char *resp = dup("earlier");
    // a reply without data: no result and nothing kept
    ASSERT_EQ(0, kvr__wsa_find_part_Old(filters, 2, &resp));
    EXPECT_EQ(nullptr, resp);
    EXPECT_EQ("", kept_raw_reply());
    const std::string body = RecordingServer::body_of(srv.request(0));
    // param1 is unpacked in the reverse order of sending: first base64, then gzip.
    EXPECT_EQ(document, gunzip(unbase64(element(body, "param1")))) << body;
    EXPECT_EQ(std::string::npos, body.find("param2")) << body;
    EXPECT_EQ(nullptr, soap_descriptor->alist);
}

TEST_F(LegacyWire, DataThatDoesNotUncompressFailsTheSearch)
{
    // The reply is valid HTTP, SOAP and base64, so only the uncompressing step can fail. Even
    // though data arrived, it must not stay behind as the kept raw reply.
    const std::string junk = "no gzip data";
    RecordingServer srv(reply("findPackageNames", &junk));
    connect_to(srv.port());
    const kvr_filter_t f = make_filter(1, "name", 0, "R0603");
    char *resp = nullptr;
    EXPECT_NE(0, kvr__wsa_find_package_Old(&f, 1, &resp));
    EXPECT_EQ(nullptr, resp);
    EXPECT_EQ("", kept_raw_reply());
    EXPECT_EQ(nullptr, soap_descriptor->alist);
}

// Reply data whose text would pass the bound of a reply's text: refused with
// the out-of-memory status and its line before a buffer is sized by the gzip
// trailer; a text of the bound itself is handed over.
TEST_F(LegacyWire, UncompressedTextIsBounded)
{
    // The rows stand on both sides of the limit: one byte above it is refused on both searches,
    // and exactly the limit passes. The cast to size_t comes before the + 1, so the sum is done in
    // that type.
    struct {
        const char *op;
        size_t size;
        int status;
    } const rows[] = {
        {"findParts", (size_t)KVR_REPLY_TEXT_MAX + 1, 296002},
        {"findPackageNames", (size_t)KVR_REPLY_TEXT_MAX + 1, 296002},
        {"findParts", (size_t)KVR_REPLY_TEXT_MAX, 0},
    };
    for (const auto &row : rows) {
        const std::string data = gzip_of_zeros(row.size);
        RecordingServer srv(reply(row.op, &data));
        // Needed on each round because connect_to overwrites the pointers in the state. Without it
        // the texts and context of the previous row would be lost and its kept reply would still
        // be there.
        kvr_wsa_reset_state();
        connect_to(srv.port());
        LogCapture log;
        char *resp = dup("earlier");
        const int st = std::string(row.op) == "findParts" ? kvr__wsa_find_part_Old(&g_filter, 1, &resp)
                                                          : kvr__wsa_find_package_Old(&g_filter, 1, &resp);
        EXPECT_EQ(row.status, st) << row.op << " " << row.size;
        if (row.status == 0) {
            ASSERT_NE(nullptr, resp);
            // Reading at index row.size needs a buffer one byte longer than the text, so a text of
            // the full limit still gets its terminator.
            EXPECT_EQ('\0', resp[row.size]);
            // EXPECT_TRUE on the comparison keeps a failure from printing the whole compressed
            // data, as EXPECT_EQ would.
            EXPECT_TRUE(data == kept_raw_reply()) << "the compressed data is kept";
            hesk__mem_free(resp, 1, __FILE__, __LINE__);
            continue;
        }
        EXPECT_EQ(nullptr, resp);
        EXPECT_TRUE(kept_raw_reply().empty());
        // The line must name the uncompressed size, which for the refused rows is the limit plus
        // one, and not the far smaller size of the compressed data.
        EXPECT_NE(std::string::npos, log.text().find("ERROR: Compressed reply refused: " +
                                                     std::to_string(row.size) + " bytes once inflated"))
            << log.text();
        EXPECT_EQ(nullptr, soap_descriptor->alist);
    }
}

TEST_F(LegacyWire, MetadataSendsAnEmptyText)
{
    const std::string z = gzip_of("<meta/>");
    RecordingServer srv(reply("getPartMetaData", &z));
    connect_to(srv.port());
    char *resp = nullptr;
    ASSERT_EQ(0, kvr__wsa_get_part_metadata(&resp));
    EXPECT_EQ("<meta/>", take(resp));
    EXPECT_EQ(z, kept_raw_reply());
    const std::string body = RecordingServer::body_of(srv.request(0));
    const size_t p = body.find(":param1");
    ASSERT_NE(std::string::npos, p) << body;
    // An empty element may be written as "<x:param1/>" or as "<x:param1></x:param1>". ":param1" is
    // 7 characters long, so p + 7 is where either form continues.
    EXPECT_TRUE(body.compare(p + 7, 2, "/>") == 0 || body.compare(p + 7, 3, "></") == 0) << body;
}

TEST_F(LegacyWire, ManufacturersTextsAreCopiedWhole)
{
    // 3000 characters make a cut in a fixed-size buffer visible, and the short second row shows
    // that each text gets its own length.
    const std::string row(3000, 'M');
    RecordingServer srv(http_reply(soap_envelope(
        "<p:getAllManufacturersAsShortStringResponse><p:return>" + row + "</p:return><p:return>A|B</p:return>"
        "</p:getAllManufacturersAsShortStringResponse>",
        true, std::string(" xmlns:p=\"") + G2 + "\"")));
    connect_to(srv.port());
    char **rows = nullptr;
    int n = 0;
    ASSERT_EQ(0, kvr__wsa_get_all_manufacturers(&rows, &n));
    ASSERT_EQ(2, n);
    EXPECT_EQ(row, rows[0]);
    EXPECT_STREQ("A|B", rows[1]);
    // The caller owns the texts as well as the array. The texts go first, since their pointers are
    // read from the array.
    for (int i = 0; i < n; ++i) hesk__mem_free(rows[i], 1, __FILE__, __LINE__);
    hesk__mem_free(rows, 1, __FILE__, __LINE__);
}

// Without memory for the list or one of its texts the call fails with the
// condition it tested, and the host gets no list.
TEST_F(LegacyWire, ManufacturersListWithoutMemory)
{
    // The number of failing runs. The server is given one more because the measuring call below
    // also uses a request.
    const int kRuns = 6;
    RecordingServer srv(http_reply(g2_envelope(
        "<p:getAllManufacturersAsShortStringResponse><p:return>M|N</p:return><p:return>A|B</p:return>"
        "</p:getAllManufacturersAsShortStringResponse>")), kRuns + 1);
    connect_to(srv.port());
    // Counts the allocations of one successful call. The difference tells which numbers belong to
    // its end, where the list and its texts are made.
    const long before = hesk_stub__allocation_calls();
    ASSERT_EQ(0, all_manufacturers_released());
    const long calls = hesk_stub__allocation_calls() - before;
    char **rows = nullptr;
    int n = 0;
    // the list and its texts are among the last allocations of the call
    std::string conditions;
    // Walks back from the last allocation: with 40 calls the failing ones are 40 down to 35. The
    // lower bound of 1 matters because 0 is the value that switches the failure off.
    for (long at = calls; at >= 1 && at > calls - kRuns; --at) {
        LogCapture log;
        rows = nullptr;
        // -1 is no valid count, so a 0 afterwards must have been written by the failing call.
        n = -1;
        hesk_stub__fail_alloc_at(int(at));
        const int st = kvr__wsa_get_all_manufacturers(&rows, &n);
        // Switched off straight after the call, before the checks below allocate strings of their
        // own.
        hesk_stub__fail_alloc_at(0);
        for (const char *c : {"(list) != ((void *)0)", "(list[i]) != ((void *)0)"}) {
            // A run whose failing allocation belongs to some other step logs neither condition and
            // is passed over, so its status is not judged here.
            if (!log.contains(internal_line(c))) continue;
            conditions += std::string(c) + "\n";
            EXPECT_EQ(KVR_WSA_NOMEM, st);
            EXPECT_EQ(nullptr, rows);
            EXPECT_EQ(0, n);
        }
    }
    // The walk goes backwards, so the lines appear in reverse order of allocation: the second
    // text, the first text and then the list that was made before them. A third text line or a
    // missing one would mean that the reply's two rows were not handled as expected.
    EXPECT_EQ("(list[i]) != ((void *)0)\n(list[i]) != ((void *)0)\n(list) != ((void *)0)\n",
              conditions);
}

// ---- the request descriptor of every SOAP operation -------------------------------------------

// Answers every operation with its response element holding some gzip data.
void answer_any(int fd, const std::string &request)
{
    // The data is gzip, but what it holds is no valid answer for some operations. Tests using this
    // reply look at what was sent or at what is left in the state, and not at the result.
    const std::string z = gzip_of("PEER DATA");
    send_all(fd, reply(operation_of(request), &z));
}

// Not const, since the container takes a plain pointer to it.
kvr_part_data_t g_bom_part = make_part("C1", "SI2302CDS", "VISHAY");

// Wraps the BOM call as a function without arguments for the case tables. One part goes in and out
// has room for one result; all of it lives on the stack until the call returns, and only the
// status leaves.
int call_bom_validation()
{
    kvr_parts_container_t container = {&g_bom_part, 1, nullptr, nullptr, nullptr};
    kvr_bom_part_t out = {};
    kvr_bom_response_t resp = {&out, 0};
    return kvr__wsa_bom_validation(&container, &resp);
}

// Parts geometry of one key with a temporary-data option, the text released.
int geometry_with_option(int option)
{
    // The key and the request live in this local object for the whole call, so the pointer between
    // them stays valid.
    OneKey one(option);
    char *resp = nullptr;
    const int st = kvr__wsa_get_parts_geometry(&one.rq, &resp);
    hesk__mem_free(resp, 1, __FILE__, __LINE__);
    return st;
}

// Gives the geometry call the signature the tables need, with the default option 0.
int call_geometry() { return geometry_with_option(0); }

// A call of an export with a text result, the text released.
std::function<int()> text_call(std::function<int(char **)> op)
{
    // op is captured by value because the returned function outlives this one; a reference would
    // dangle. resp starts as null on each run, so repeated runs do not share a result.
    return [op] {
        char *resp = nullptr;
        const int st = op(&resp);
        hesk__mem_free(resp, 1, __FILE__, __LINE__);
        return st;
    };
}

// What param0 of one operation must look like. For checkStatus the numbers 6 and 4 are appended to
// the service prefix for the descriptor's and the client details' members, and index 0 stands for
// T0 and D0.
struct DescriptorCase {
    const char *op;
    const char *module;      // the service's prefix without its number
    int rd, cd;              // prefix numbers of the descriptor's and the client details' members
    int index;               // transport version and domain type
    const char *attachment;  // attachmentContentType
    size_t request;          // which request of the call
    std::function<int()> call;
};
// Lets the test framework print a failing case by its operation and not as raw bytes.
std::ostream &operator<<(std::ostream &os, const DescriptorCase &c) { return os << c.op; }

// The index and the attachment type vary separately: searchPart sends index 1 with "xml",
// getPartMetaData index 1 with the descriptor's own type. The two geometry operations come from
// the same call and differ in the request looked at, 0 for checkStatus and 1 for
// getPartsForPartsStatus.
std::vector<DescriptorCase> descriptor_cases()
{
    const char *const part = "DorvakApplicationsPartServices";
    const char *const package = "DorvakApplicationsPackageServices";
    const char *const part2 = "DorvakApplicationsPart2Services";
    return {
        {"getVersion", "DorvakApplicationsServices", 4, 2, 1, "vQNV", 0, text_call(kvr__wsa_get_version)},
        {"getAllManufacturersAsShortString", "DorvakApplicationsManufacturerServices", 4, 2, 0, "vQNV", 0,
         all_manufacturers_released},
        {"checkStatus", part, 6, 4, 0, "vQNV", 0, call_geometry},
        {"getPartsForPartsStatus", part, 6, 4, 1, "xml", 1, call_geometry},
        {"getPartMetaData", part, 6, 4, 1, "vQNV", 0, text_call(kvr__wsa_get_part_metadata)},
        {"findParts", part, 6, 4, 0, "vQNV", 0,
         text_call([](char **r) { return kvr__wsa_find_part_Old(&g_filter, 1, r); })},
        {"searchPart", part, 6, 4, 1, "xml", 0,
         text_call([](char **r) { return kvr__wsa_extend_search_part("VISH", "SI*", 5, r); })},
        {"findPackageNames", package, 4, 2, 0, "vQNV", 0,
         text_call([](char **r) { return kvr__wsa_find_package_Old(&g_filter, 1, r); })},
        {"getGraphicsPackageMetaData", package, 4, 2, 1, "vQNV", 0, text_call(kvr__wsa_get_package_metadata)},
        {"getPackagesAsXML", part2, 4, 2, 1, "vQNV", 0,
         text_call([](char **r) { return kvr__wsa_get_package_by_name("R0603,R0805", r); })},
        {"bomValidation", part2, 4, 2, 0, "vQNV", 0, call_bom_validation},
    };
}

class SoapDescriptorWire : public LegacyWire, public ::testing::WithParamInterface<DescriptorCase> {};

TEST_P(SoapDescriptorWire, Param0AsTheOperationSends)
{
    const DescriptorCase &c = GetParam();
    // Two replies because the geometry call makes two requests; the other operations are judged by
    // their first.
    RecordingServer srv(answer_any, 2);
    connect_to(srv.port());
    ws_report_path[0] = '\0';  // no report file of this test
    // The status is left unread, since the generic reply data need not suit the operation and only
    // the request matters here.
    c.call();
    const std::string request = srv.request(c.request);
    // Makes sure the picked request belongs to the operation of the row before its contents are
    // compared.
    ASSERT_EQ(c.op, operation_of(request)) << request;
    const std::string m = c.module;
    const std::string i = std::to_string(c.index);
    // Builds the whole param0 element as one text and looks for it in the body, so prefixes,
    // values and the order of members all have to match. For checkStatus the outer element has the
    // prefix number 1, and its members carry 6 and 4.
    const std::string param0 =
        el(m + "1:param0", expected_descriptor(m + std::to_string(c.rd), m + std::to_string(c.cd), true, "T" + i,
                                               "D" + i, c.attachment));
    EXPECT_NE(std::string::npos, RecordingServer::body_of(request).find(param0))
        << "expected " << param0 << "\nin " << RecordingServer::body_of(request);
}

// The operation becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Operations, SoapDescriptorWire, ::testing::ValuesIn(descriptor_cases()),
                         [](const ::testing::TestParamInfo<DescriptorCase> &i) { return std::string(i.param.op); });

// ---- a call that fails before its stub keeps no raw reply --------------------------------------

enum class Refusal { NotCompatible, NoContext, Argument };

// One way to be refused early: refusal says which piece of state the test breaks before the call.
// Argument breaks nothing, as the call itself carries the bad value.
struct EarlyFailureCase {
    const char *name;
    Refusal refusal;
    int status;
    std::function<int()> call;
};
std::ostream &operator<<(std::ostream &os, const EarlyFailureCase &c) { return os << c.name; }

// The statuses follow the kind of refusal: 296005 for an incompatible server, 296050 for a missing
// context and 296001 for a bad argument.
std::vector<EarlyFailureCase> early_failure_cases()
{
    auto part_search = text_call([](char **r) { return kvr__wsa_find_part_Old(&g_filter, 1, r); });
    auto package_search = text_call([](char **r) { return kvr__wsa_find_package_Old(&g_filter, 1, r); });
    return {
        {"PartSearchNotCompatible", Refusal::NotCompatible, 296005, part_search},
        {"PackageSearchWithoutContext", Refusal::NoContext, 296050, package_search},
        {"PartSearchWithoutFilters", Refusal::Argument, 296001,
         text_call([](char **r) { return kvr__wsa_find_part_Old(nullptr, 1, r); })},
        {"GeometryNotCompatible", Refusal::NotCompatible, 296005, [] { return geometry_with_option(0); }},
        {"GeometryWithUnknownOption", Refusal::Argument, 296001, [] { return geometry_with_option(7); }},
        {"PartMetadataNotCompatible", Refusal::NotCompatible, 296005, text_call(kvr__wsa_get_part_metadata)},
        {"PackageMetadataWithoutContext", Refusal::NoContext, 296050, text_call(kvr__wsa_get_package_metadata)},
        {"PackagesByNameNotCompatible", Refusal::NotCompatible, 296005,
         text_call([](char **r) { return kvr__wsa_get_package_by_name("R0603", r); })},
        {"ExtendedSearchWithoutPartNumber", Refusal::Argument, 296001,
         text_call([](char **r) { return kvr__wsa_extend_search_part("VISH", "", 5, r); })},
        {"ExtendedSearchNotCompatible", Refusal::NotCompatible, 296005,
         text_call([](char **r) { return kvr__wsa_extend_search_part("VISH", "A", 5, r); })},
        {"BomValidationNotCompatible", Refusal::NotCompatible, 296005, call_bom_validation},
        {"ManufacturersNotCompatible", Refusal::NotCompatible, 296005, all_manufacturers_released},
    };
}

class SoapEarlyFailure : public LegacyWire, public ::testing::WithParamInterface<EarlyFailureCase> {};

TEST_P(SoapEarlyFailure, LeavesTheKeptRawReplyEmpty)
{
    const EarlyFailureCase &c = GetParam();
    RecordingServer srv(answer_any);
    connect_to(srv.port());
    // These changes come after connect_to, which creates the context that the second one releases.
    if (c.refusal == Refusal::NotCompatible) server_compatible = 0;
    if (c.refusal == Refusal::NoContext) kvr_wsa_soap_release();
    // Set last, right before the call, so that only the call itself can have emptied it. 13 is the
    // length of the text without its terminator.
    kvr_wsa_copy_attachment("earlier reply", 13);
    EXPECT_EQ(c.status, c.call());
    EXPECT_EQ("", kept_raw_reply());
    EXPECT_TRUE(srv.requests().empty()) << "nothing is sent";
}

INSTANTIATE_TEST_SUITE_P(Roads, SoapEarlyFailure, ::testing::ValuesIn(early_failure_cases()),
                         [](const ::testing::TestParamInfo<EarlyFailureCase> &i) { return std::string(i.param.name); });

// ---- without a SOAP context: refused, with one line naming what is not done ---------------------

struct NoContextCase {
    // A call that has to be refused once the context is gone, with the words that must end its log
    // line.
    const char *name;
    const char *what;  // the end of the ERROR line, NULL for a road that writes none
    std::function<int()> call;
};
std::ostream &operator<<(std::ostream &os, const NoContextCase &c) { return os << c.name; }

std::vector<NoContextCase> no_context_cases()
{
    return {
        {"PartSearch", nullptr, text_call([](char **r) { return kvr__wsa_find_part_Old(&g_filter, 1, r); })},
        {"PackageSearch", nullptr,
         text_call([](char **r) { return kvr__wsa_find_package_Old(&g_filter, 1, r); })},
        {"Version", "call 0 not made", text_call(kvr__wsa_get_version)},
        {"PartMetadata", "part metadata not read", text_call(kvr__wsa_get_part_metadata)},
        {"PackageMetadata", "package metadata not read", text_call(kvr__wsa_get_package_metadata)},
        {"PackagesByName", "packages by name not read",
         text_call([](char **r) { return kvr__wsa_get_package_by_name("R0603", r); })},
        {"ExtendedSearch", "extended part search not read",
         text_call([](char **r) { return kvr__wsa_extend_search_part("VISH", "A", 5, r); })},
        {"BomValidation", "BOM validation not read", call_bom_validation},
        {"Manufacturers", "manufacturers list not read", all_manufacturers_released},
        {"Geometry", "parts geometry not read", call_geometry},
        {"TemporaryPackage", "package of the temporary part not read",
         [] {
             // Only the status of this call is looked at, so the buffer needs no start value.
             char guid[33];
             return kvr_wsa_resolve_temp_package_soap(&g_filter, guid, sizeof guid);
         }},
    };
}

class SoapWithoutContext : public LegacyWire, public ::testing::WithParamInterface<NoContextCase> {};

TEST_P(SoapWithoutContext, RefusedWithItsLine)
{
    const NoContextCase &c = GetParam();
    RecordingServer srv(answer_any);
    connect_to(srv.port());
    kvr_wsa_soap_release();
    // Capturing starts after the release, so that only lines written by the call are counted.
    LogCapture log;
    EXPECT_EQ(296050, c.call());
    const std::string prefix = "ERROR: The SOAP context is not set up: ";
    // A row with a text expects exactly one line and a row without one expects none, so a second
    // report of the same refusal fails too.
    EXPECT_EQ(c.what ? 1 : 0, kvr_test::count_of(log.text(), prefix)) << log.text();
    if (c.what) {
        // The newline after the text shows that the line ends there and that nothing follows the
        // named action.
        EXPECT_TRUE(log.contains(prefix + c.what + "\n")) << log.text();
    }
    EXPECT_TRUE(srv.requests().empty()) << "nothing is sent";
    // outside direct mode the same refusal has the other status
    gruvo_connection = 0;
    // With both flags cleared the check is called directly, and the missing context then gives
    // 296051 where the calls above gave 296050.
    soap_protocol = 0;
    EXPECT_EQ(296051, kvr_wsa_soap_context_check(nullptr));
}

INSTANTIATE_TEST_SUITE_P(Roads, SoapWithoutContext, ::testing::ValuesIn(no_context_cases()),
                         [](const ::testing::TestParamInfo<NoContextCase> &i) { return std::string(i.param.name); });

// ---- an output text that still holds an earlier result ----------------------------------------

class SoapTextOutput : public LegacyWire, public ::testing::WithParamInterface<TextOutput> {};

TEST_P(SoapTextOutput, ReleasesTheEarlierText)
{
    // Up to four requests are answered, which leaves room for outputs whose call makes more than
    // one exchange.
    RecordingServer srv(answer_any, 4);
    connect_to(srv.port());
    ws_report_path[0] = '\0';  // no report file of this test
    expect_earlier_text_released(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Exports, SoapTextOutput, ::testing::ValuesIn(soap_text_outputs()),
                         [](const ::testing::TestParamInfo<TextOutput> &i) { return std::string(i.param.name); });

// ---- helpers -----------------------------------------------------------------------------------

class LegacyHelpers : public kvr_test::CleanTest {};

TEST_F(LegacyHelpers, TemporaryOptionNames)
{
    // The position in the array is the option number, so the order is part of the check.
    const char *const names[] = {"default", "only", "exclude", "include"};
    for (int i = 0; i < 4; ++i) {
        const char *name = nullptr;
        ASSERT_EQ(0, kvr_wsa_temporary_option_name(i, &name));
        EXPECT_STREQ(names[i], name);
    }
    // The values just outside each end of the range 0 to 3. Both must be refused and must log the
    // same condition.
    for (int bad : {-1, 4}) {
        LogCapture log;
        const char *name = nullptr;
        EXPECT_EQ(296001, kvr_wsa_temporary_option_name(bad, &name));
        EXPECT_TRUE(log.contains("(option != option)")) << log.text();
    }
}

// Each absent argument of the temporary part's package search is named.
TEST_F(LegacyHelpers, TemporaryPackageArguments)
{
    const kvr_filter_t filter = make_filter(1, "name", 0, "SOIC8");
    // The preset text must survive all three refused calls, so no argument check may come after a
    // write to the buffer.
    char guid[KVR_GUID_SIZE] = "keep";
    // Each row has one bad argument and two good ones, so the logged condition can only come from
    // the bad one. For the two pointers the condition is an address above 1000, which null does
    // not meet.
    const struct {
        const kvr_filter_t *filter;
        char *guid;
        size_t size;
        const char *condition;
    } rows[] = {
        {nullptr, guid, sizeof guid, "((ullong)(filter) > 1000)"},
        {&filter, nullptr, sizeof guid, "((ullong)(guid) > 1000)"},
        {&filter, guid, 0, "size > 0"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.condition);
        LogCapture log;
        EXPECT_EQ(296001, kvr_wsa_resolve_temp_package_soap(row.filter, row.guid, row.size));
        EXPECT_TRUE(log.contains(internal_line(row.condition))) << log.text();
        // Exactly one line at this level: the good arguments must not be reported along with the
        // bad one.
        EXPECT_EQ(1, log.count_level("INTERNAL"));
    }
    EXPECT_STREQ("keep", guid);
}

// A reply text with the guid expected from it; when found is false the expected guid is empty.
struct GuidCase {
    const char *name;
    std::string reply;
    bool found;
    std::string guid;
};

class GuidOfReply : public kvr_test::CleanTestWithParam<GuidCase> {};

TEST_P(GuidOfReply, FirstElementElseAttribute)
{
    const GuidCase &c = GetParam();
    // The buffer starts non-empty, so the cases without a guid prove that it gets cleared. With
    // 300 bytes it could hold the 256 characters of TooLong, so that refusal comes from the
    // function's own limit and not from the size passed in.
    char guid[300] = "x";
    EXPECT_EQ(c.found ? 1 : 0, kvr_wsa_guid_of_reply(c.reply.c_str(), guid, sizeof guid));
    EXPECT_EQ(c.guid, guid);
}

// The first guid element wins even when an attribute stands before it, and an attribute counts
// when there is no element. A guid of 255 characters is taken whole, while one of 256 is refused
// and not cut short.
INSTANTIATE_TEST_SUITE_P(
    Replies, GuidOfReply,
    ::testing::Values(GuidCase{"Element", "<p><guid>G1</guid><guid>G2</guid></p>", true, "G1"},
                      GuidCase{"AttributeOnly", "<p><package guid=\"A1\" name=\"x\"/></p>", true, "A1"},
                      GuidCase{"ElementBeforeAttribute", "<p guid=\"A1\"><guid>G1</guid></p>", true, "G1"},
                      GuidCase{"EmptyElement", "<p><guid></guid></p>", false, ""},
                      GuidCase{"Longest", "<guid>" + std::string(255, 'g') + "</guid>", true, std::string(255, 'g')},
                      GuidCase{"TooLong", "<guid>" + std::string(256, 'g') + "</guid>", false, ""},
                      GuidCase{"Unclosed", "<p><guid>G1", false, ""},
                      GuidCase{"None", "<packages/>", false, ""}),
    [](const ::testing::TestParamInfo<GuidCase> &i) { return std::string(i.param.name); });

}  // namespace
