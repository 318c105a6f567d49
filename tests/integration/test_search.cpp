// Part and package search, the service version and raw replies through the
// exported interface against the emulator, in classic and direct mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clean_state.h"
#include "emulator_fixture.h"
#include "mode_fixture.h"
#include "hesk_infrasecure.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_raw.h"
#include "kvr/wsa/wsa_state.h"
#include "test_support.h"
#include "wire_support.h"

using kvr_test::base64_of;
using kvr_test::Emulator;
using kvr_test::EmulatorOptions;
using kvr_test::LogCapture;
using kvr_test::release_search;
using kvr_test::make_filter;
using kvr_test::RecordedRequest;

namespace {

const char kDocumentHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<filterList xmlns=\"Quilm.Entities.Boms.PartValidation.PackageFilter\">";

// One emulator per mode for the whole suite; each test starts from a clean
// library state and a reset emulator.
class SearchTest : public kvr_test::ModeTest {
protected:
    RecordedRequest only_request()
    {
        auto seen = emu().requests();
        EXPECT_EQ(1u, seen.size());
        return seen.empty() ? RecordedRequest() : seen.front();
    }
};

TEST_P(SearchTest, PartSearchWireFormAndResult)
{
    kvr_filter_t filters[] = {make_filter(2, "manufacturer.mcode", 0, "VISH"),
                              make_filter(0, "mpn", 1, "SI2302CDS")};
    const std::string doc = std::string(kDocumentHead) +
                            "<filter AttributeCategory=\"Manufacturer\" AttributeName=\"manufacturer.mcode\" "
                            "FilterValue=\"VISH\" Predicate=\"equal\"/>"
                            "<filter AttributeCategory=\"Part\" AttributeName=\"mpn\" "
                            "FilterValue=\"SI2302CDS\" Predicate=\"equal\" Prefix=\"NOT\"/></filterList>";
    kvr_search_response_t r = {};
    ASSERT_EQ(0, kvr__wsa_find_part(filters, 2, &r));
    RecordedRequest rq = only_request();
    EXPECT_EQ("POST", rq.method);
    if (direct()) {
        EXPECT_EQ("/zrmservices/rest/parts/search/names", rq.path);
        EXPECT_EQ("{\"maxResults\":1000,\"filtersXml\":\"" + base64_of(doc) + "\"}", rq.body);
        EXPECT_EQ("gzip, deflate", rq.header("Accept-Encoding"));
    } else {
        EXPECT_EQ("/zrmservices/rest/parts/search/names?maxNumberOfResults=1000", rq.path);
        EXPECT_EQ(doc, rq.body);
        EXPECT_FALSE(rq.has_header("Accept"));  // Qt adds its own Accept-Encoding
    }
    ASSERT_EQ(4, r.num);
    for (int i = 0; i < r.num; ++i) {
        EXPECT_STREQ("VISH", r.part_keys[i].mcode);
        EXPECT_STRNE("SI2302CDS", r.part_keys[i].mpn);
    }
    EXPECT_STREQ("CRCW060310K0FKEA", r.part_keys[0].mpn);
    release_search(r);
}

TEST_P(SearchTest, ConfiguredResultCount)
{
    hesk_stub__cfg_set("zrm_match_query_max_results", "2");
    kvr_filter_t f = make_filter(2, "manufacturer.mcode", 0, "VISH");
    kvr_search_response_t r = {};
    ASSERT_EQ(0, kvr__wsa_find_part(&f, 1, &r));
    RecordedRequest rq = only_request();
    if (direct())
        EXPECT_EQ(0u, rq.body.find("{\"maxResults\":2,")) << rq.body;
    else
        EXPECT_EQ("/zrmservices/rest/parts/search/names?maxNumberOfResults=2", rq.path);
    EXPECT_EQ(2, r.num);
    release_search(r);
}

TEST_P(SearchTest, PackageSearchWireFormAndResult)
{
    hesk_stub__cfg_set("zrm_match_query_max_results", "25");
    kvr_filter_t f = make_filter(1, "name", 7, "SOIC*");
    const std::string doc = std::string(kDocumentHead) +
                            "<filter AttributeCategory=\"Package\" AttributeName=\"name\" "
                            "FilterValue=\"SOIC*\" Predicate=\"like\"/></filterList>";
    kvr_search_response_t r = {};
    ASSERT_EQ(0, kvr__wsa_find_package(&f, 1, &r));
    RecordedRequest rq = only_request();
    EXPECT_EQ("/zrmservices/rest/packages/search/names?maxNumberOfResults=25", rq.path);
    EXPECT_EQ(direct() ? base64_of(doc) : doc, rq.body);
    ASSERT_EQ(1, r.num);
    EXPECT_EQ(1, r.capacity);
    EXPECT_STREQ("SOIC8", r.pkg_names[0]);
    EXPECT_EQ(32u, strlen(r.pkg_guids[0]));
    release_search(r);
}

TEST_P(SearchTest, ServerFailureIsReportedOnceAndLeavesTheRecord)
{
    emu().script(R"({"path":"/zrmservices/rest/parts/search/names","status":500,"body":"boom"})");
    kvr_filter_t f = make_filter(0, "mpn", 0, "X");
    kvr_search_response_t r = {};
    LogCapture log;
    EXPECT_EQ(KVR_ZRM_HTTP_500, kvr__wsa_find_part(&f, 1, &r));
    EXPECT_EQ(0, r.num);
    EXPECT_EQ(nullptr, r.part_keys);
    EXPECT_EQ(1, log.count_level("ERROR")) << log.text();
    // the next request works
    ASSERT_EQ(0, kvr__wsa_find_part(&f, 1, &r));
    release_search(r);
}

TEST_P(SearchTest, RawReplyDecodesAndIsKeptAsReceived)
{
    kvr_zrm_rqst_t rq = {};
    rq.type = 8;
    rq.packageName = KVR_STRDUP("SOIC8");
    char *text = nullptr;
    unsigned int len = 0;
    ASSERT_EQ(0, kvr_wsa_send_and_decode(&rq, &text, &len));
    kvr_wsa_free_request(&rq);
    ASSERT_NE(nullptr, text);
    std::string decoded(text, len);
    hesk__mem_free(text, 1, __FILE__, __LINE__);
    EXPECT_NE(std::string::npos, decoded.find("SOIC8")) << decoded;

    char *raw = nullptr;
    int raw_len = 0;
    ASSERT_EQ(0, kvr__wsa_get_raw_data(&raw, &raw_len));
    std::string kept(raw, (size_t)raw_len);
    hesk__mem_free(raw, 1, __FILE__, __LINE__);
    if (direct()) {
        // enciphered and compressed on the wire: the kept copy is not the text
        EXPECT_NE(decoded, kept);
        EXPECT_EQ(0, kept.compare(0, 4, "KVE1"));
        char *again = nullptr;
        unsigned int again_len = 0;
        ASSERT_EQ(0, kvr_wsa_decode_reply(kept.data(), (int)kept.size(), &again, &again_len));
        EXPECT_EQ(decoded, std::string(again, again_len));
        hesk__mem_free(again, 1, __FILE__, __LINE__);
    } else {
        EXPECT_EQ(decoded, kept);
    }
}

TEST_P(SearchTest, VersionOverTheRoadOfTheMode)
{
    char *v = nullptr;
    ASSERT_EQ(0, kvr__wsa_get_version(&v));
    if (direct()) {
        EXPECT_STREQ("5.2.0-April 28 2019-0-|-1.0-5.2.0", v);
        EXPECT_TRUE(emu().requests().empty());
    } else {
        EXPECT_STREQ("5.2.0-April 28 2019-0-2.1", v);
        RecordedRequest rq = only_request();
        EXPECT_EQ("GET", rq.method);
        EXPECT_EQ("/zrmservices/rest/config/server/local/version", rq.path);
    }
    hesk__mem_free(v, 1, __FILE__, __LINE__);
}

INSTANTIATE_TEST_SUITE_P(Modes, SearchTest, ::testing::Values(false, true),
                         kvr_test::mode_name);

class VersionCompare : public kvr_test::CleanTest {};

// Version texts compare byte by byte.
TEST_F(VersionCompare, OldServiceAndVersionInfo)
{
    struct {
        const char *text;
        unsigned char old;
    } const rows[] = {
        {"5.0.9-Jan 1 2018-0-1.7", 1},
        {"5.1.0-Jan 1 2019-0-2.0", 0},
        {"5.10.0-Jan 1 2021-0-2.1", 0},
        {"4.9-x-0-1.0", 1},
    };
    for (const auto &r : rows) {
        EmulatorOptions o;
        o.version_text = r.text;
        Emulator emu(o);
        ASSERT_TRUE(emu.started()) << emu.error();
        env.set("ZRM_SERVICE_HOST", emu.host_port().c_str());
        kvr_wsa_reset_state();
        ASSERT_EQ(0, kvr__wsa_init(nullptr));
        EXPECT_EQ(r.old, kvr__wsa_use_old_zrm_service()) << r.text;
        char info[KVR_VERSION_INFO_SIZE];
        ASSERT_EQ(0, kvr__wsa_get_zrm_version_info(info));
        EXPECT_EQ("ZRM Server: 127.0.0.1:" + std::to_string(emu.port()) + "<br>ZRM Version: " + r.text,
                  std::string(info));
    }
}

class Offline : public kvr_test::CleanTest {};

TEST_F(Offline, NoHostSendsNothing)
{
    Emulator emu;
    ASSERT_TRUE(emu.started()) << emu.error();
    env.set("ZRM_SERVICE_HOST", "NO_HOST");
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    kvr_filter_t f = make_filter(0, "mpn", 0, "X");
    kvr_search_response_t r = {};
    EXPECT_EQ(0, kvr__wsa_find_part(&f, 1, &r));
    EXPECT_EQ(0, kvr__wsa_find_package(&f, 1, &r));
    char *v = nullptr;
    EXPECT_EQ(0, kvr__wsa_get_version(&v));
    EXPECT_EQ(nullptr, v);
    char info[KVR_VERSION_INFO_SIZE] = "x";
    EXPECT_EQ(0, kvr__wsa_get_zrm_version_info(info));
    EXPECT_STREQ("", info);
    EXPECT_EQ(0, r.num);
}

}  // namespace
