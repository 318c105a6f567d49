// Metadata, parts geometry, packages by name, extended part search, part
// status and content creation over HTTP against the emulator, in classic and
// direct mode: byte-exact requests, replies as the host receives them, and
// replies that are not what the operation expects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clean_state.h"
#include "catalogue_texts.h"
#include "emulator_fixture.h"
#include "mode_fixture.h"
#include "part_data.h"
#include "hesk_infrasecure.h"
#include "kvr/wsa/wsa_raw.h"
#include "kvr/wsa/wsa_state.h"
#include "test_support.h"
#include "text_outputs.h"
#include "wire_support.h"
#include "webservices_hesk.h"

using kvr_test::Emulator;
using kvr_test::base64_of;
using kvr_test::gzip_of;
using kvr_test::HostKeys;
using kvr_test::kPackageMetadata;
using kvr_test::kPartMetadata;
using kvr_test::kR0603;
using kvr_test::kR0805;
using kvr_test::LogCapture;
using kvr_test::make_filter;
using kvr_test::RecordedRequest;
using kvr_test::release_search;
using kvr_test::take;

namespace {

// The tests run once per mode, and direct() picks the expectation where the two modes differ. Most
// of them compare live_now() before and after the calls, so a text that neither the library nor
// the test releases shows as a difference in the count.
class MetadataHttpTest : public kvr_test::ModeTest {
protected:
    // Live allocations without the kept copy of the last raw reply.
    long live_now()
    {
        // The kept copy belongs to the library and is dropped here before counting. Otherwise the
        // last reply of a test would raise the second count and look like a leak.
        kvr_wsa_copy_attachment(nullptr, 0);
        return hesk_stub__live_allocations();
    }

    // Requests pile up in the emulator, so a test that makes a second call clears them first, or
    // the count here would be 2. The check is an EXPECT because the function returns a value,
    // which a fatal gtest assertion does not allow; without a request the caller gets an empty
    // record and goes on.
    RecordedRequest only_request()
    {
        auto seen = emu().requests();
        EXPECT_EQ(1u, seen.size());
        return seen.empty() ? RecordedRequest() : seen.front();
    }
    // The body is compared byte for byte: the order of the JSON members and the lack of white
    // space between them are part of what is tested.
    void expect_request(const char *method, const std::string &path, const std::string &body)
    {
        RecordedRequest rq = only_request();
        EXPECT_EQ(method, rq.method);
        EXPECT_EQ(path, rq.path);
        EXPECT_EQ(body, rq.body);
    }
    // A scripted reply of the path, in direct mode enciphered and compressed as
    // the service sends raw replies.
    void script_raw(const std::string &path, const std::string &body)
    {
        // The body is given in clear, and the two flags leave enciphering and compressing to the
        // emulator. Base64 lets it hold quotes or binary bytes without JSON escapes.
        const std::string enc = direct() ? ",\"encrypt\":true,\"gzip\":true" : "";
        ASSERT_TRUE(emu().script("{\"path\":\"" + path + "\",\"body_base64\":\"" + base64_of(body) +
                                 "\"" + enc + "}"))
            << emu().error();
    }
};

TEST_P(MetadataHttpTest, MetadataAsSent)
{
    // The output starts out holding an allocated text. The call has to release it before it stores
    // the reply, or the final count would be one higher than the first.
    char *resp = hesk__str_dup_fn("earlier", __FILE__, __LINE__);
    ASSERT_EQ(0, kvr__wsa_get_part_metadata(&resp));
    expect_request("GET", "/zrmservices/rest/parts/metadata", "");
    EXPECT_EQ(kPartMetadata, take(resp));
    emu().clear_requests();
    ASSERT_EQ(0, kvr__wsa_get_package_metadata(&resp));
    expect_request("GET", "/zrmservices/rest/packages/metadata", "");
    EXPECT_EQ(kPackageMetadata, take(resp));
    EXPECT_EQ(live, live_now());
}

TEST_P(MetadataHttpTest, EveryTextOutputReleasesAnEarlierText)
{
    service_approved = 1;  // the first connection keeps what it learns: not looked at here
    for (const kvr_test::TextOutput &output : kvr_test::text_outputs())
        kvr_test::expect_earlier_text_released(output);
    EXPECT_EQ(live, live_now());
}

TEST_P(MetadataHttpTest, MetadataIsNotDecoded)
{
    // gzip data as metadata reaches the host untouched
    const std::string z = gzip_of("<meta/>");
    // The reply is scripted without the encrypt and gzip flags of script_raw(), so in both modes
    // the host should get exactly these bytes.
    ASSERT_TRUE(emu().script("{\"path\":\"/zrmservices/rest/parts/metadata\",\"body_base64\":\"" +
                             base64_of(z) + "\"}"));
    char *resp = nullptr;
    ASSERT_EQ(0, kvr__wsa_get_part_metadata(&resp));
    ASSERT_NE(nullptr, resp);
    // Ten bytes are the fixed part of a gzip header. They are compared with memcmp because gzip
    // data may hold zero bytes, where a string comparison would stop, and the call returns no
    // length.
    EXPECT_EQ(0, memcmp(resp, z.data(), 10));
    take(resp);
}

// A location kind of the request and the word it turns into, which is expected both in the request
// body and in the caller's keys.
struct GeometryCase {
    int kind;
    const char *word;
};

TEST_P(MetadataHttpTest, PartsGeometryRequestAndDecodedReply)
{
    for (const GeometryCase &g : {GeometryCase{1, "Quilm"}, GeometryCase{3, "Site"}}) {
        emu().clear_requests();
        // The pairs are manufacturer code first, part number second, while the request has the
        // part number first. The location ids count up from 7, so the second key has 8. The word
        // "old" must be gone after the call.
        HostKeys keys({{"VISH", "CRCW060310K0FKEA"}, {"ACME", "AC0805-4K7"}}, 7, "old");
        keys.rq.location_kind = g.kind;
        // Kept to show afterwards that the call has not put another array in the place of the
        // caller's.
        kvr_part_key_t *array = keys.rq.parts_keys.keys;
        char *resp = nullptr;
        ASSERT_EQ(0, kvr__wsa_get_parts_geometry(&keys.rq, &resp));
        const std::string w = g.word;
        expect_request("POST", "/zrmservices/rest/parts/get/bystatus",
                       "[{\"mpn\":\"CRCW060310K0FKEA\",\"mcode\":\"VISH\",\"location\":{\"id\":7,"
                       "\"location\":\"" + w + "\"}},{\"mpn\":\"AC0805-4K7\",\"mcode\":\"ACME\","
                       "\"location\":{\"id\":8,\"location\":\"" + w + "\"}}]");
        EXPECT_EQ(std::string(kR0603) + "\n" + kR0805, take(resp));
        // the caller's keys: unchanged but for the location word
        EXPECT_EQ(array, keys.rq.parts_keys.keys);
        EXPECT_EQ(2, keys.rq.parts_keys.num);
        EXPECT_STREQ("VISH", array[0].mcode);
        EXPECT_STREQ("AC0805-4K7", array[1].mpn);
        EXPECT_EQ(8, array[1].location_id);
        EXPECT_STREQ(g.word, array[0].zrm_location);
        EXPECT_STREQ(g.word, array[1].zrm_location);
    }
    EXPECT_EQ(live, live_now());
}

TEST_P(MetadataHttpTest, PackagesByNameAndPackageGeometry)
{
    char *resp = hesk__str_dup_fn("earlier", __FILE__, __LINE__);
    // The comma-separated list becomes a JSON array with one string per name. The path depends on
    // the mode, the body does not.
    ASSERT_EQ(0, kvr__wsa_get_package_by_name("R0603,R0805", &resp));
    const std::string path = direct() ? "/zrmservices/rest/packages/get/names"
                                      : "/zrmservices/rest/packages/get/byname";
    expect_request("POST", path, "[\"R0603\",\"R0805\"]");
    EXPECT_EQ(std::string(kR0603) + "\n" + kR0805, take(resp));

    emu().clear_requests();
    // A null name is sent as an empty string and not skipped, so three names give three array
    // elements. The reply follows the order of the request, R0805 before R0603, and the empty name
    // adds nothing to it.
    const char *names[] = {"R0805", nullptr, "R0603"};
    ASSERT_EQ(0, kvr__wsa_get_pkg_geometry(names, 3, &resp));
    expect_request("POST", path, "[\"R0805\",\"\",\"R0603\"]");
    EXPECT_EQ(std::string(kR0805) + "\n" + kR0603, take(resp));

    emu().clear_requests();
    // With a count of 1 only the first element is used; the null and R0603 behind it do not reach
    // the request.
    ASSERT_EQ(0, kvr__wsa_get_pkg_geometry(names, 1, &resp));
    expect_request("POST", path, "[\"R0805\"]");
    EXPECT_EQ(kR0805, take(resp));
    EXPECT_EQ(live, live_now());
}

TEST_P(MetadataHttpTest, ExtendedSearchRequests)
{
    // Six characters over the limit of 64. The call is not refused: it logs one INTERNAL line with
    // the failed condition, sends the first 64 characters and returns 0. No part matches the
    // shortened number, hence the empty array.
    std::string long_mpn(70, 'S');
    char *resp = nullptr;
    LogCapture log;
    ASSERT_EQ(0, kvr__wsa_extend_search_part("VISH", long_mpn.c_str(), 5, &resp));
    expect_request("POST", "/zrmservices/rest/remote/parts/search",
                   "{\"mpn\":\"" + std::string(64, 'S') +
                       "\",\"mcode\":\"VISH\",\"maxResults\":5,\"fields\":null,\"mcodeRegex\":false}");
    EXPECT_EQ(1, log.count_level("INTERNAL")) << log.text();
    EXPECT_TRUE(log.contains("INTERNAL: (((mpn)?(int)strlen(mpn):0) <= (64)) at ")) << log.text();
    EXPECT_EQ("[]", take(resp));

    emu().clear_requests();
    ASSERT_EQ(0, kvr__wsa_extend_search_part("VISH", "SI2302CDS", 5, &resp));
    const std::string found = take(resp);
    EXPECT_EQ(0u, found.find("[{")) << found;
    EXPECT_NE(std::string::npos, found.find("\"mpn\":\"SI2302CDS\"")) << found;
    // CRCW060310K0FKEA is used with the code VISH elsewhere in these tests, so its absence shows
    // that the part number narrows the search and not the manufacturer alone.
    EXPECT_EQ(std::string::npos, found.find("CRCW")) << found;

    // constrained: the document in classic mode, the plain search in direct mode
    emu().clear_requests();
    // In classic mode category 1 becomes "Package" and operator 0 becomes "equal". The XML travels
    // as a JSON string, so its quotes are escaped, and it stands between fields and mcodeRegex.
    kvr_filter_t f = make_filter(1, "package", 0, "R0603");
    ASSERT_EQ(0, kvr__wsa_extend_search_part_constrains("VISH", "", 9, &f, 1, &resp));
    if (direct())
        expect_request("POST", "/zrmservices/rest/remote/parts/search",
                       "{\"mpn\":\"\",\"mcode\":\"VISH\",\"maxResults\":9,\"fields\":null,"
                       "\"mcodeRegex\":false}");
    else
        expect_request("POST", "/zrmservices/rest/remote/parts/search",
                       R"({"mpn":"","mcode":"VISH","maxResults":9,"fields":null,"filtersXml":")"
                       R"(<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>)"
                       R"(<filterList xmlns=\"Quilm.Entities.Boms.PartValidation.PackageFilter\">)"
                       R"(<filter AttributeCategory=\"Package\" AttributeName=\"package\" )"
                       R"(FilterValue=\"R0603\" Predicate=\"equal\"/></filterList>","mcodeRegex":false})");
    take(resp);
    EXPECT_EQ(live, live_now());
}

TEST_P(MetadataHttpTest, ConstrainedSearchFilterTheDocumentCannotExpress)
{
    kvr_filter_t f = make_filter(3, "height", 2, "5");  // greaterThan
    char *resp = nullptr;
    // Classic mode refuses the filter before anything is sent. Direct mode sends the plain search,
    // so status 0 there does not mean that the filter was applied.
    const int st = kvr__wsa_extend_search_part_constrains("VISH", "X", 9, &f, 1, &resp);
    if (direct()) {
        EXPECT_EQ(0, st);  // the filters are not used
        EXPECT_EQ(1u, emu().requests().size());
    } else {
        EXPECT_EQ(KVR_WSA_BAD_ARG, st);
        EXPECT_TRUE(emu().requests().empty());
    }
    take(resp);
}

TEST_P(MetadataHttpTest, PartStatusCarriesTheCallersKeys)
{
    HostKeys keys({{"VISH", "SI2302CDS"}, {"NONE", "MISSING"}}, 7, "old");
    keys.rq.location_kind = 1;
    // The baseline is taken again once the keys exist, because they are still alive at the last
    // comparison and what they allocated must be in both counts.
    live = live_now();
    // This copy shares the key array with the original, so it covers only the request's own
    // fields, such as the array pointer and the count. The elements are copied separately on the
    // next line.
    kvr_zrm_rqst_t before = keys.rq;
    std::vector<kvr_part_key_t> copy(keys.rq.parts_keys.keys, keys.rq.parts_keys.keys + 2);
    kvr_search_response_t r = {};
    ASSERT_EQ(0, kvr__wsa_check_part_status(&keys.rq, &r));
    // Unlike the geometry request this one carries no location, and the caller's keys keep their
    // old location word although location_kind is set.
    expect_request("POST", "/zrmservices/rest/parts/validation",
                   "[{\"mpn\":\"SI2302CDS\",\"mcode\":\"VISH\"},{\"mpn\":\"MISSING\",\"mcode\":\"NONE\"}]");
    // Two keys go out and one comes back: the service leaves out the part it does not know.
    // Results must therefore be matched by their part number and code, not by their index.
    ASSERT_EQ(1, r.num);
    EXPECT_STREQ("SI2302CDS", r.part_keys[0].mpn);
    EXPECT_STREQ("VISH", r.part_keys[0].mcode);
    release_search(r);
    EXPECT_EQ(0, memcmp(&before, &keys.rq, sizeof before));
    EXPECT_EQ(0, memcmp(copy.data(), keys.rq.parts_keys.keys, 2 * sizeof(kvr_part_key_t)));
    EXPECT_EQ(live, live_now());
}

TEST_P(MetadataHttpTest, PartStatusOddRepliesLeaveTheCallersArray)
{
    HostKeys keys({{"VISH", "SI2302CDS"}}, 7, "old");
    live = live_now();
    struct Row {
        // The text is pasted into the JSON of the script, so its quotes need an escape of their
        // own: the second row reaches the library as [{"mpn": and breaks off there. An empty array
        // is a valid reply with no parts and gives status 0.
        const char *body;
        bool fails;
    } rows[] = {{"not json", true}, {"[{\\\"mpn\\\":", true}, {"", true}, {"[]", false}};
    for (const Row &row : rows) {
        emu().script(std::string("{\"path\":\"/zrmservices/rest/parts/validation\",\"body\":\"") +
                     row.body + "\"}");
        kvr_search_response_t r = {};
        const int st = kvr__wsa_check_part_status(&keys.rq, &r);
        EXPECT_EQ(row.fails, st != 0) << row.body << " gave " << st;
        EXPECT_EQ(0, r.num) << row.body;
        EXPECT_STREQ("SI2302CDS", keys.rq.parts_keys.keys[0].mpn);
        EXPECT_EQ(1, keys.rq.parts_keys.num);
        release_search(r);
        // Compared within the loop, so that a leak is reported with the reply that caused it.
        EXPECT_EQ(live, live_now()) << row.body;
    }
}

TEST_P(MetadataHttpTest, ContentCreationRequests)
{
    bool ok = false;
    ASSERT_EQ(0, kvr__wsa_check_credentials(&ok));
    expect_request("GET", "/zrmservices/rest/cc/registered", "");
    EXPECT_TRUE(ok);
    // The whole answer is compared without regard to case: "tRuE" counts as registered, "True "
    // with its trailing space does not. An answer other than true is still a successful call with
    // status 0.
    for (const char *answer : {"tRuE", "TRUE", "no", "", "True "}) {
        emu().script(std::string("{\"path\":\"/zrmservices/rest/cc/registered\",\"body\":\"") +
                     answer + "\"}");
        // Flipped so that a result left over from the call before does not pass for a new one: ok
        // is true going into the empty answer, for example, and the call has to set it to false.
        ok = !ok;
        ASSERT_EQ(0, kvr__wsa_check_credentials(&ok)) << answer;
        EXPECT_EQ(strcasecmp(answer, "True") == 0, ok) << answer;
    }

    emu().clear_requests();
    kvr_part_data_t part = {};
    snprintf(part.mpn, sizeof part.mpn, "M1");
    snprintf(part.manufacturer, sizeof part.manufacturer, "Acme");
    kvr_parts_container_t parts = {};
    // The container only points at the part on the stack, so the library must not release it. The
    // string in the answer, in contrast, passes to the caller, and take() releases it.
    parts.parts = &part;
    parts.num = 1;
    kvr_string_response_t answer = {};
    ASSERT_EQ(0, kvr__wsa_content_creation(&parts, &answer));
    RecordedRequest rq = only_request();
    EXPECT_EQ("POST", rq.method);
    EXPECT_EQ("/zrmservices/rest/cc/init", rq.path);
    // Only a fragment is looked for, since the body has further members. The manufacturer field is
    // sent under the name manufacturerName.
    EXPECT_NE(std::string::npos, rq.body.find("\"mpn\":\"M1\",\"manufacturerName\":\"Acme\""))
        << rq.body;
    EXPECT_EQ("CC-REQUEST-0001", take(answer.str));

    emu().clear_requests();
    char *url = nullptr;
    ASSERT_EQ(0, kvr__wsa_content_creation_credit_status(&url));
    EXPECT_EQ("/zrmservices/rest/cc/link", only_request().path);
    EXPECT_EQ("https://localhost/cc/credit-status", take(url));

    emu().script(R"({"path":"/zrmservices/rest/cc/link","status":500,"body":"boom"})");
    // The body of a failed reply is not handed over as the link: the status tells of the HTTP
    // error and the output is null.
    EXPECT_EQ(KVR_ZRM_HTTP_500, kvr__wsa_content_creation_credit_status(&url));
    EXPECT_EQ(nullptr, url);
    EXPECT_EQ(live, live_now());
}

TEST_P(MetadataHttpTest, CheckCredentialsWithoutOutputFailsInTheParser)
{
    // A missing output is noticed only once the reply is handled, so the call fails although its
    // request has already gone out.
    EXPECT_NE(0, kvr__wsa_check_credentials(nullptr));
    EXPECT_EQ(1u, emu().requests().size());
}

// Replies the operations do not expect: status, nothing handed over, nothing leaked.
TEST_P(MetadataHttpTest, UnexpectedRawReplies)
{
    HostKeys keys({{"VISH", "SI2302CDS"}}, 7, "old");
    keys.rq.location_kind = 1;
    live = live_now();
    char *resp = nullptr;

    // empty: no text (direct mode: the empty text that was compressed), status 0
    script_raw("/zrmservices/rest/parts/get/bystatus", "");
    // Status 0 does not promise a text: in classic mode the output stays null, and a caller has to
    // check for that before reading it.
    EXPECT_EQ(0, kvr__wsa_get_parts_geometry(&keys.rq, &resp));
    if (direct())
        EXPECT_EQ("", take(resp));
    else
        EXPECT_EQ(nullptr, resp);

    // gzip whose trailer claims more than it holds
    std::string z = gzip_of(kR0603);
    // The last four bytes of gzip data give the uncompressed length, lowest byte first. Here they
    // become 0x7fffffff, that is 2147483647, and the call must fail without handing out a text.
    z[z.size() - 4] = (char)0xff;
    z[z.size() - 3] = (char)0xff;
    z[z.size() - 2] = (char)0xff;
    z[z.size() - 1] = (char)0x7f;
    // The path stops before "names" or "byname", so one script serves the package request of both
    // modes.
    ASSERT_TRUE(emu().script("{\"path\":\"/zrmservices/rest/packages/get/\",\"body_base64\":\"" +
                             base64_of(z) + "\"}"));
    EXPECT_NE(0, kvr__wsa_get_package_by_name("R0603", &resp));
    EXPECT_EQ(nullptr, resp);

    // gzip whose trailer claims less: cut to what it claims, never beyond
    z = gzip_of(kR0603);
    // The claimed length is now 5, lowest byte first again. Both a failure with a null output and
    // a text no longer than the real one are accepted.
    z[z.size() - 4] = 5;
    z[z.size() - 3] = z[z.size() - 2] = z[z.size() - 1] = 0;
    ASSERT_TRUE(emu().script("{\"path\":\"/zrmservices/rest/packages/get/\",\"body_base64\":\"" +
                             base64_of(z) + "\"}"));
    const int st = kvr__wsa_get_package_by_name("R0603", &resp);
    if (st == 0) EXPECT_LE(strlen(resp), strlen(kR0603));
    else EXPECT_EQ(nullptr, resp);
    take(resp);

    // not enciphered with our key: passed on as received
    ASSERT_TRUE(emu().script(R"({"path":"/zrmservices/rest/remote/parts/search","body":"plain"})"));
    ASSERT_EQ(0, kvr__wsa_extend_search_part("VISH", "X", 1, &resp));
    EXPECT_EQ("plain", take(resp));

    // a failed exchange hands nothing back
    emu().script(R"({"path":"/zrmservices/rest/parts/get/bystatus","status":500,"body":"boom"})");
    resp = nullptr;
    EXPECT_EQ(KVR_ZRM_HTTP_500, kvr__wsa_get_parts_geometry(&keys.rq, &resp));
    EXPECT_EQ(nullptr, resp);
    emu().script(R"({"path":"/zrmservices/rest/parts/metadata","status":404})");
    EXPECT_EQ(KVR_ZRM_HTTP_404, kvr__wsa_get_part_metadata(&resp));
    EXPECT_EQ(nullptr, resp);
    EXPECT_STREQ("SI2302CDS", keys.rq.parts_keys.keys[0].mpn);
    EXPECT_EQ(live, live_now());
}

// Built on CleanTest and not on ModeTest, because tenant mode needs an emulator with TLS and
// settings of its own.
class TenantExtendedSearch : public kvr_test::CleanTest {};

// In tenant mode the plain search still takes the HTTP road; only the
// constrained one goes through the proxy library.
TEST_F(TenantExtendedSearch, PlainSearchIsAnHttpRequest)
{
    // tenant requests go over verified TLS: the emulator's test certificate
    Emulator emu(kvr_test::https_options());
    ASSERT_TRUE(emu.started()) << emu.error();
    env.set("ZRM_CONTENT_SERVICE", "YES");
    env.set("ZRM_SERVICE_HOST", "localhost");  // the name in the test certificate
    env.set("ZRM_SERVICE_TIMEOUT", "10");
    Emulator::trust_test_ca();
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    ASSERT_EQ(1, kvr__wsa_tenant_mode());
    // Has to follow kvr__wsa_init(), which sets the port for tenant mode; a value stored earlier
    // would be overwritten and the request would miss the emulator.
    server_descriptor.port = emu.port();  // the tenant port is fixed otherwise
    char *resp = nullptr;
    ASSERT_EQ(0, kvr__wsa_extend_search_part("VISH", "SI2302CDS", 3, &resp));
    EXPECT_NE(std::string::npos, take(resp).find("\"mpn\":\"SI2302CDS\""));
    auto seen = emu.requests();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("/zrmservices/rest/remote/parts/search", seen[0].path);
    EXPECT_EQ("{\"mpn\":\"SI2302CDS\",\"mcode\":\"VISH\",\"maxResults\":3,\"fields\":null,"
              "\"mcodeRegex\":false}",
              seen[0].body);
    // The request seen by the emulator shows the HTTP road was taken; a count of zero shows that
    // the proxy library was not called as well.
    EXPECT_EQ(0, webservices_stub__call_count(nullptr)) << webservices_stub__calls();
}

INSTANTIATE_TEST_SUITE_P(Modes, MetadataHttpTest, ::testing::Values(false, true),
                         kvr_test::mode_name);

}  // namespace
