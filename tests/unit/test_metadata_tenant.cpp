// Metadata, parts geometry, packages by name, extended part search, part
// status and content creation without a service: offline, argument checks,
// the tenant road through the scripted proxy, and the SOAP-protocol dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "kvr/wsa/wsa_state.h"
#include "part_data.h"
#include "tenant_fixture.h"
#include "test_support.h"
#include "text_outputs.h"
#include "webservices_hesk.h"

using kvr_test::HostKeys;
using kvr_test::LogCapture;
using kvr_test::make_filter;

namespace {

// Allocates through the library, because the operations under test release such a text themselves
// and the allocation counter has to see it.
char *dup(const char *t) { return hesk__str_dup_fn(t, __FILE__, __LINE__); }
// Takes the pointer by reference and clears it, so the variable can be handed to the next call as
// an empty result.
void release(char *&t)
{
    hesk__mem_free(t, 1, __FILE__, __LINE__);
    t = nullptr;
}
std::string text(const char *t) { return t ? t : "<null>"; }

class ServiceLessTest : public kvr_test::StubbedTest {
protected:
    // Brings the library into tenant mode and scripts a successful login. Tests that need the
    // proxy call this first and then script the operation they are after.
    void tenant()
    {
        ASSERT_EQ(0, kvr_test::init_tenant(env));
        ASSERT_EQ(1, kvr__wsa_tenant_mode());
        webservices_stub__script("login", 0, nullptr, 0);
    }
    std::string calls() const { return webservices_stub__calls(); }
};

// ---- offline ------------------------------------------------------------------------------

struct TextCase {
    const char *name;
    // Receives the address of the result text and returns the status. The address may be null,
    // which is how the refusal of a missing output is tested.
    std::function<int(char **)> call;
};

// An operation with a text result, resp holding an earlier text.
const TextCase kTextOperations[] = {
    {"part_metadata", [](char **r) { return kvr__wsa_get_part_metadata(r); }},
    {"package_metadata", [](char **r) { return kvr__wsa_get_package_metadata(r); }},
    {"package_by_name", [](char **r) { return kvr__wsa_get_package_by_name("R0603", r); }},
    {"pkg_geometry",
     [](char **r) {
         const char *names[] = {"R0603", "R0805"};
         return kvr__wsa_get_pkg_geometry(names, 2, r);
     }},
    {"extend_search_part", [](char **r) { return kvr__wsa_extend_search_part("VISH", "SI*", 5, r); }},
    {"extend_search_part_constrains",
     [](char **r) {
         kvr_filter_t f = make_filter(0, "mpn", 0, "X");
         return kvr__wsa_extend_search_part_constrains("VISH", "SI*", 5, &f, 1, r);
     }},
    {"parts_geometry",
     [](char **r) {
         static kvr_part_key_t key = {};
         // One zeroed key with a count of 1 is a consistent pair, so the call is not turned away
         // for its key array before it reaches the point under test.
         kvr_zrm_rqst_t rq = {};
         rq.parts_keys.keys = &key;
         rq.parts_keys.num = 1;
         return kvr__wsa_get_parts_geometry(&rq, r);
     }},
};

class OfflineTextTest : public ServiceLessTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(OfflineTextTest, ReleasesTheEarlierTextAndReturnsNull)
{
    tenant();
    // Offline is switched on after the tenant setup, so the proxy would be available and only the
    // offline flag keeps the call from it.
    kvr__wsa_set_zrm_offline(1);
    // Counted before the earlier text is allocated. Equal counts afterwards prove that the call
    // released that text and left nothing new.
    const long live = hesk_stub__live_allocations();
    char *resp = dup("earlier");
    EXPECT_EQ(0, GetParam().call(&resp));
    EXPECT_EQ(nullptr, resp);
    EXPECT_EQ(live, hesk_stub__live_allocations());
    EXPECT_EQ(0, webservices_stub__call_count(nullptr)) << calls();
}

TEST_P(OfflineTextTest, AbsentRespIsRefused)
{
    LogCapture log;
    EXPECT_EQ(KVR_WSA_BAD_ARG, GetParam().call(nullptr));
    // The check compares the address with 1000, so null fails it. The logged condition shows that
    // the refusal came from the output argument and not from another check with the same status.
    EXPECT_TRUE(log.contains("((ullong)(resp) > 1000)")) << log.text();
}

// The generator uses the case name as the suffix of the test name, so names must be unique and
// consist of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Each, OfflineTextTest, ::testing::ValuesIn(kTextOperations),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ServiceLessTest, OfflineRequestsReturnAtOnce)
{
    kvr__wsa_set_zrm_offline(1);
    // Two keys, with location ids from 10 upwards and "before" as their location word. A changed
    // word would show that the request was worked on.
    HostKeys keys(2, 10, "before");
    const long live = hesk_stub__live_allocations();
    char *geometry = dup("stale");
    EXPECT_EQ(0, kvr__wsa_get_parts_geometry(&keys.rq, &geometry));
    EXPECT_EQ(nullptr, geometry);
    // The location word is rewritten on the tenant road, but the offline return comes before that
    // step.
    EXPECT_STREQ("before", keys.rq.parts_keys.keys[0].zrm_location);

    kvr_search_response_t status = {};
    EXPECT_EQ(0, kvr__wsa_check_part_status(&keys.rq, &status));
    EXPECT_EQ(0, status.num);

    bool ok = true;
    EXPECT_EQ(0, kvr__wsa_check_credentials(&ok));
    kvr_string_response_t answer = {};
    // Offline, even a missing request is accepted with status 0 and the answer stays empty.
    EXPECT_EQ(0, kvr__wsa_content_creation(nullptr, &answer));
    EXPECT_EQ(nullptr, answer.str);
    char *url = dup("stale");
    EXPECT_EQ(0, kvr__wsa_content_creation_credit_status(&url));
    EXPECT_EQ(nullptr, url);
    EXPECT_EQ(live, hesk_stub__live_allocations()) << "both earlier texts released";
}

// ---- argument checks ------------------------------------------------------------------------

TEST_F(ServiceLessTest, AbsentNamesGive296011InEveryModeWithoutALogLine)
{
    // Both values of the offline flag give the same status, so the check for missing names comes
    // before the offline return. Otherwise the second pass would yield 0.
    for (int offline = 0; offline < 2; ++offline) {
        kvr__wsa_set_zrm_offline((unsigned char)offline);
        LogCapture log;
        char *resp = nullptr;
        EXPECT_EQ(KVR_WSA_BAD_PKG_NAME, kvr__wsa_get_package_by_name(nullptr, &resp));
        EXPECT_EQ(KVR_WSA_BAD_PKG_NAME, kvr__wsa_get_pkg_geometry(nullptr, 2, &resp));
        EXPECT_EQ("", log.text());
    }
}

TEST_F(ServiceLessTest, AbsentRecordsAndOutputs)
{
    struct Row {
        // Condition expected in the log. Every row gives the same status, so this text is what
        // shows which argument was refused.
        const char *condition;
        std::function<int()> call;
    } rows[] = {
        {"((ullong)(rqst) > 1000)",
         [] {
             // The output is valid here and only the request is missing; the other entries
             // likewise get a single thing wrong.
             char *r = nullptr;
             return kvr__wsa_get_parts_geometry(nullptr, &r);
         }},
        {"((ullong)(resp) > 1000)",
         [] {
             kvr_zrm_rqst_t rq = {};
             return kvr__wsa_get_parts_geometry(&rq, nullptr);
         }},
        {"((ullong)(rqst) > 1000)",
         [] {
             kvr_search_response_t r = {};
             return kvr__wsa_check_part_status(nullptr, &r);
         }},
        {"((ullong)(url) > 1000)", [] { return kvr__wsa_content_creation_credit_status(nullptr); }},
        {"count >= 0",
         [] {
             // The array is valid, so the negative count alone causes the refusal.
             const char *names[] = {"A"};
             char *r = nullptr;
             return kvr__wsa_get_pkg_geometry(names, -1, &r);
         }},
    };
    for (const Row &row : rows) {
        LogCapture log;
        EXPECT_EQ(KVR_WSA_BAD_ARG, row.call()) << row.condition;
        EXPECT_TRUE(log.contains(std::string("(") + row.condition + ")")) << log.text();
    }
}

// A negative count, or a positive one without an array, is refused before
// anything of the caller's is written, on every road.
struct BadKeys {
    const char *name;
    int num;
    // False replaces the key array by null while the count stays as given.
    bool with_array;
};
class BadKeysTest : public ServiceLessTest, public ::testing::WithParamInterface<BadKeys> {};

TEST_P(BadKeysTest, GeometryAndStatusRefuseWith296001)
{
    tenant();
    HostKeys keys(1, 10, "before");
    keys.rq.parts_keys.num = GetParam().num;
    // Kept because the request may lose its pointer below. It is needed to look at the untouched
    // key at the end and to give `keys` its own array back.
    kvr_part_key_t *array = keys.rq.parts_keys.keys;
    if (!GetParam().with_array) keys.rq.parts_keys.keys = nullptr;
    const long live = hesk_stub__live_allocations();
    LogCapture log;
    char *resp = nullptr;
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_get_parts_geometry(&keys.rq, &resp));
    kvr_search_response_t status = {};
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_check_part_status(&keys.rq, &status));
    // One line from each of the two calls.
    EXPECT_EQ(2, log.count_level("INTERNAL")) << log.text();
    EXPECT_EQ(0, webservices_stub__call_count(nullptr)) << calls();
    EXPECT_EQ(live, hesk_stub__live_allocations());
    // The tenant road would have written a new location word, so the old one shows that the
    // refusal came first.
    EXPECT_STREQ("before", array[0].zrm_location);
    keys.rq.parts_keys.keys = array;
}

INSTANTIATE_TEST_SUITE_P(Each, BadKeysTest,
                         ::testing::Values(BadKeys{"negative", -1, true},
                                           BadKeys{"negative_no_array", -3, false},
                                           BadKeys{"positive_no_array", 2, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- tenant road -------------------------------------------------------------------------------

TEST_F(ServiceLessTest, TenantMetadataIsTheProxysText)
{
    tenant();
    webservices_stub__script("get_part_metadata", 0, "<parts meta/>", 0);
    webservices_stub__script("get_package_metadata", 0, "<packages meta/>", 0);
    char *resp = dup("earlier");
    ASSERT_EQ(0, kvr__wsa_get_part_metadata(&resp));
    EXPECT_EQ("<parts meta/>", text(resp));
    // resp still holds the text of the first call, which this call has to release and replace.
    ASSERT_EQ(0, kvr__wsa_get_package_metadata(&resp));
    EXPECT_EQ("<packages meta/>", text(resp));
    release(resp);
    webservices_stub__script("get_part_metadata", 4711, nullptr, 0);
    // The proxy's own status is passed on unchanged, and the text of the call before must not
    // survive as a result.
    EXPECT_EQ(4711, kvr__wsa_get_part_metadata(&resp));
    EXPECT_EQ(nullptr, resp);
}

struct LocationCase {
    int kind;
    // Word written into every key's zrm_location: kind 1 gives "Quilm", any other tested value
    // "Site", negative ones included.
    const char *word;
};
class TenantGeometryTest : public ServiceLessTest,
                           public ::testing::WithParamInterface<LocationCase> {};

TEST_P(TenantGeometryTest, KeysGoToTheProxyAndKeepTheirLocationWord)
{
    tenant();
    webservices_stub__script("get_parts_geometry", 0, "GEOMETRY", 0);
    HostKeys keys(2, 10, "before");
    keys.rq.location_kind = GetParam().kind;
    kvr_part_key_t *array = keys.rq.parts_keys.keys;
    // Taken with the keys already allocated, so the comparison at the end covers what the call
    // itself left behind.
    const long live = hesk_stub__live_allocations();
    char *resp = nullptr;
    ASSERT_EQ(0, kvr__wsa_get_parts_geometry(&keys.rq, &resp));
    EXPECT_EQ("GEOMETRY", text(resp));
    release(resp);
    // The proxy gets manufacturer code and part number joined by a bar, in the order of the
    // caller's keys.
    EXPECT_NE(std::string::npos,
              calls().find("get_parts_geometry flag=0 count=2 count2=2 key0=MC1|P1 key1=MC2|P2"))
        << calls();
    // the caller's keys: same array, same count, only the location word changed
    EXPECT_EQ(array, keys.rq.parts_keys.keys);
    EXPECT_EQ(2, keys.rq.parts_keys.num);
    // For i = 1 the key must still read MC2, P2 and location id 11, with only the location word
    // replaced.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ("MC" + std::to_string(i + 1), array[i].mcode);
        EXPECT_EQ("P" + std::to_string(i + 1), array[i].mpn);
        EXPECT_EQ(10 + i, array[i].location_id);
        EXPECT_STREQ(GetParam().word, array[i].zrm_location);
    }
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// No name generator here, so these tests are numbered by their position in the list.
INSTANTIATE_TEST_SUITE_P(Kinds, TenantGeometryTest,
                         ::testing::Values(LocationCase{1, "Quilm"}, LocationCase{0, "Site"},
                                           LocationCase{2, "Site"}, LocationCase{-7, "Site"}));

TEST_F(ServiceLessTest, TenantGeometryWithoutKeysAsksNothing)
{
    tenant();
    // Zero keys are a valid empty request with status 0 and no text, unlike a negative count,
    // which is refused.
    HostKeys keys(0, 10, "before");
    char *resp = nullptr;
    EXPECT_EQ(0, kvr__wsa_get_parts_geometry(&keys.rq, &resp));
    EXPECT_EQ(nullptr, resp);
    EXPECT_EQ(0, webservices_stub__call_count("get_parts_geometry"));
}

TEST_F(ServiceLessTest, TenantGeometryPassesFullLengthKeysWhole)
{
    tenant();
    webservices_stub__script("get_parts_geometry", 0, "G", 0);
    HostKeys keys(1, 10, "before");
    // memset writes no terminator, so the text ends at the zero byte that already follows these 64
    // characters in the key.
    memset(keys.rq.parts_keys.keys[0].mpn, 'M', 64);  // 64 characters fit exactly
    char *resp = nullptr;
    LogCapture log;
    ASSERT_EQ(0, kvr__wsa_get_parts_geometry(&keys.rq, &resp));
    release(resp);
    // A shortened text would be reported at this level, so silence here and the 64 characters in
    // the recorded call together show that nothing was cut.
    EXPECT_EQ(0, log.count_level("INTERNAL")) << log.text();
    EXPECT_NE(std::string::npos, calls().find("key0=MC1|" + std::string(64, 'M'))) << calls();
}

// The caller's array survives every failing step: login, completion, proxy.
TEST_F(ServiceLessTest, TenantGeometryFailuresLeaveTheCallersArray)
{
    tenant();
    HostKeys keys(2, 10, "before");
    const long live = hesk_stub__live_allocations();
    char *resp = nullptr;

    webservices_stub__script("get_parts_geometry", 5150, nullptr, 0);
    // The error scripted for the proxy comes back unchanged, and whatever was built for the
    // request has been released.
    EXPECT_EQ(5150, kvr__wsa_get_parts_geometry(&keys.rq, &resp));
    EXPECT_EQ(live, hesk_stub__live_allocations());

    hesk_stub__fail_alloc_at(1);  // the first text of the record's completion
    EXPECT_NE(0, kvr__wsa_get_parts_geometry(&keys.rq, &resp));
    // Switches the forced failure off again, so the setup and the calls that follow can allocate.
    hesk_stub__fail_alloc_at(0);
    EXPECT_EQ(live, hesk_stub__live_allocations());

    // Starts over with a fresh state, so the next request has to log in again and meets the login
    // error scripted below.
    kvr_wsa_reset_state();
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    webservices_stub__script("login", 4711, nullptr, 0);
    EXPECT_EQ(4711, kvr__wsa_get_parts_geometry(&keys.rq, &resp));
    EXPECT_EQ(nullptr, resp);
    EXPECT_EQ(live, hesk_stub__live_allocations());
    // The second key is still readable after all three failures, so none of them released or
    // replaced the caller's array.
    EXPECT_STREQ("P2", keys.rq.parts_keys.keys[1].mpn);
}

TEST_F(ServiceLessTest, TenantPackagesByNameAndJoinedNames)
{
    tenant();
    webservices_stub__script("get_package_by_name", 0, "PKG", 0);
    char *resp = dup("earlier");
    ASSERT_EQ(0, kvr__wsa_get_package_by_name("SO-8,QFP", &resp));
    EXPECT_EQ("PKG", text(resp));

    // The names are joined with commas into one text. A null entry becomes an empty element and
    // keeps its place, so A, null, C gives "A,,C". Percent signs must arrive as they are, which
    // would fail if a name were used as a format string.
    struct Row {
        std::vector<const char *> names;
        const char *joined;
    } rows[] = {
        {{"A", "B", "C"}, "names=A,B,C separator=,"},
        {{"ONE"}, "names=ONE separator=,"},
        {{"A", nullptr, "C"}, "names=A,,C separator=,"},
        {{"%s%n%d", "100%"}, "names=%s%n%d,100% separator=,"},
        {{}, "names= separator=,"},
    };
    for (const Row &row : rows) {
        // Clears the recorded calls so the search below sees only those of this row. The answer is
        // therefore scripted again for each row.
        webservices_stub__reset();
        webservices_stub__script("get_package_by_name", 0, "PKG", 0);
        // data() of an empty vector may be null, and a null array is refused as a bad package
        // name. The address of resp serves as a non-null array that is not read, because the count
        // is 0.
        ASSERT_EQ(0, kvr__wsa_get_pkg_geometry(row.names.empty() ? (const char **)&resp
                                                                  : (const char **)row.names.data(),
                                               (int)row.names.size(), &resp));
        EXPECT_NE(std::string::npos, calls().find(std::string("get_package_by_name ") + row.joined))
            << calls();
        EXPECT_EQ("PKG", text(resp));
    }
    release(resp);
}

TEST_F(ServiceLessTest, TenantConstrainedSearchThroughTheProxy)
{
    tenant();
    webservices_stub__script("find_part_with_constraints_extended", 0, "PARTS", 0);
    kvr_filter_t f = make_filter(3, "height", 2, "5");  // greaterThan: no document, still the proxy
    // Six characters more than the 64 that the search record keeps.
    std::string long_mpn(70, 'N');
    char *resp = dup("earlier");
    LogCapture log;
    ASSERT_EQ(0, kvr__wsa_extend_search_part_constrains("VISH", long_mpn.c_str(), 9, &f, 1, &resp));
    EXPECT_EQ("PARTS", text(resp));
    release(resp);
    const std::string c = calls();
    // The blank after the 64 characters is part of the expected text, so a longer part number
    // would not match.
    EXPECT_NE(std::string::npos, c.find("find_part_with_constraints_extended maxResults=9 "
                                        "manufacturerId=VISH mpn=" + std::string(64, 'N') + " "))
        << c;
    // Operator 2 of the filter has to reach the proxy as this word.
    EXPECT_NE(std::string::npos, c.find("greaterThan")) << c;
    EXPECT_TRUE(log.contains("(((mpn)?(int)strlen(mpn):0) <= (sizeof(partPkgSearch.mpn)-1))"))
        << log.text();
    // The only internal message is the one about the shortened part number; the filter causes
    // none.
    EXPECT_EQ(1, log.count_level("INTERNAL"));
}

TEST_F(ServiceLessTest, TenantConstrainedSearchWithoutATextWarns4531Once)
{
    tenant();
    webservices_stub__script("find_part_with_constraints_extended", 0, nullptr, 0);
    kvr_filter_t f = make_filter(0, "mpn", 0, "X");
    // an earlier text must not come back as the result
    char *resp = dup("earlier");
    // Counted with the earlier text included. The call must release it and allocate no
    // replacement, hence one less at the end.
    const long live = hesk_stub__live_allocations();
    LogCapture log;
    ASSERT_EQ(0, kvr__wsa_extend_search_part_constrains("VISH", "X", 9, &f, 1, &resp));
    EXPECT_EQ(nullptr, resp);
    // Compares the whole log, so a second warning or any other line would fail the test too.
    EXPECT_EQ("WARNING: No part meets the filter conditions!\n", log.text());
    EXPECT_EQ(live - 1, hesk_stub__live_allocations());
}

TEST_F(ServiceLessTest, TenantConstrainedSearchRefusals)
{
    tenant();
    kvr_filter_t f = make_filter(0, "mpn", 0, "X");
    char *resp = nullptr;
    // A filter count of 0 is refused with the out-of-memory status, whereas a positive count
    // without an array gives the bad-argument status.
    EXPECT_EQ(KVR_WSA_NOMEM, kvr__wsa_extend_search_part_constrains("A", "B", 9, &f, 0, &resp));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_extend_search_part_constrains("A", "B", 9, nullptr, 1, &resp));
    webservices_stub__script("find_part_with_constraints_extended", 5150, nullptr, 0);
    // Missing manufacturer and part number are not refused. They go to the proxy as empty values,
    // as the recorded call shows, and the status returned is the proxy's.
    EXPECT_EQ(5150, kvr__wsa_extend_search_part_constrains(nullptr, nullptr, 9, &f, 1, &resp));
    EXPECT_EQ(nullptr, resp);
    EXPECT_NE(std::string::npos, calls().find("manufacturerId= mpn= ")) << calls();
}

TEST_F(ServiceLessTest, TenantTextOutputsReleaseAnEarlierText)
{
    // the operations of the HTTP road find nothing on port 443 of this machine
    ASSERT_EQ(0, kvr_test::init_tenant(env, "127.0.0.1"));
    // Limits how long the operations that try a real connection can hold up the test.
    server_descriptor.timeout = 5;
    service_approved = 1;  // no first connection on the way
    webservices_stub__script("login", 0, nullptr, 0);
    // These five operations are answered by the proxy with a text, so for them the earlier text
    // has to be replaced and not just dropped.
    for (const char *op : {"get_part_metadata", "get_package_metadata", "get_package_by_name",
                           "get_parts_geometry", "find_part_with_constraints_extended"})
        webservices_stub__script(op, 0, "PROXY TEXT", 0);
    // Runs the same check over the shared list of operations with a text result.
    for (const kvr_test::TextOutput &output : kvr_test::text_outputs())
        kvr_test::expect_earlier_text_released(output);
    // Proves that the geometry request got as far as the proxy, since the release check alone
    // could also pass on an early return.
    EXPECT_EQ(1, webservices_stub__call_count("get_parts_geometry")) << calls();
}

// ---- SOAP-protocol dispatch ---------------------------------------------------------------------

TEST_F(ServiceLessTest, SoapProtocolFlagSelectsTheAbsentSoapRoad)
{
    // Set directly and without the tenant setup, because the flag for the SOAP protocol is
    // honoured in direct mode.
    gruvo_connection = 1;
    soap_protocol = 1;
    HostKeys keys(1, 10, "before");
    struct Row {
        const char *name;
        std::function<int(char **)> call;
    } rows[] = {
        {"part_metadata", [](char **r) { return kvr__wsa_get_part_metadata(r); }},
        {"package_metadata", [](char **r) { return kvr__wsa_get_package_metadata(r); }},
        {"package_by_name", [](char **r) { return kvr__wsa_get_package_by_name("A", r); }},
        {"parts_geometry", [&](char **r) { return kvr__wsa_get_parts_geometry(&keys.rq, r); }},
        {"extend_search_part", [](char **r) { return kvr__wsa_extend_search_part("A", "B", 1, r); }},
    };
    for (const Row &row : rows) {
        char *resp = nullptr;
        LogCapture log;
        EXPECT_EQ(KVR_WSA_NO_SOAP_DIRECT, row.call(&resp)) << row.name;
        EXPECT_EQ(nullptr, resp);
        // One line for each operation: the missing road is reported once and not again by the
        // callers above it.
        EXPECT_EQ(1, log.count_level("ERROR")) << log.text();
    }
    // The request fails before the location words are rewritten, so the caller's keys keep their
    // old one.
    EXPECT_STREQ("before", keys.rq.parts_keys.keys[0].zrm_location);
}

}  // namespace
