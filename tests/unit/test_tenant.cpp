// Tenant login, the service version without the service, and the tenant
// road of the part and package searches (through the scripted proxy).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "clean_state.h"
#include "kvr/wsa/wsa_state.h"
#include "tenant_fixture.h"
#include "test_support.h"
#include "webservices_hesk.h"

using kvr_test::LogCapture;
using kvr_test::release_search;
using kvr_test::make_filter;

namespace {

// The tests script a proxy reply, call the public function, then inspect both the result and what
// the proxy recorded. live, inherited from the fixture, is the allocation count a test has to come
// back to.
class TenantTest : public kvr_test::TenantFixture {};

TEST_F(TenantTest, OneLoginPerProcess)
{
    webservices_stub__script("login", 0, nullptr, 0);
    EXPECT_EQ(0, kvr__wsa_do_login(1));
    // The second call answers 0 from the state the first one left behind. The proxy still counts
    // one login, and nothing stays allocated for it.
    EXPECT_EQ(0, kvr__wsa_do_login(1));
    EXPECT_EQ(1, webservices_stub__call_count("login"));
    EXPECT_EQ(1, kvr__wsa_tenant_login());
    EXPECT_EQ(0, kvr__wsa_zrm_offline());
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantTest, FailedLoginGoesOffline)
{
    webservices_stub__script("login", 4711, nullptr, 0);
    // The proxy's own status comes back unchanged. With argument 1 the failure also switches the
    // process to offline, which the later calls obey.
    EXPECT_EQ(4711, kvr__wsa_do_login(1));
    EXPECT_EQ(0, kvr__wsa_tenant_login());
    EXPECT_EQ(1, kvr__wsa_zrm_offline());
    // every search now returns at once
    kvr_filter_t f = make_filter(0, "mpn", 0, "X");
    kvr_search_response_t r = {};
    EXPECT_EQ(0, kvr__wsa_find_part(&f, 1, &r));
    // The login is not tried again after a failure, and the scripted proxy sees no search. A
    // caller gets status 0 here, so 0 alone does not prove that a search was made.
    EXPECT_EQ(1, webservices_stub__call_count("login"));
    EXPECT_EQ(0, webservices_stub__call_count("find_part"));
}

TEST_F(TenantTest, LoginWithOtherFlagLeavesStateAlone)
{
    webservices_stub__script("login", 4711, nullptr, 0);
    // Argument 0 returns the same 4711, yet neither the login flag nor the offline flag moves.
    // Compare FailedLoginGoesOffline, where argument 1 sets offline.
    EXPECT_EQ(4711, kvr__wsa_do_login(0));
    EXPECT_EQ(0, kvr__wsa_tenant_login());
    EXPECT_EQ(0, kvr__wsa_zrm_offline());
}

TEST_F(TenantTest, VersionWithoutAskingTheService)
{
    webservices_stub__script("login", 0, nullptr, 0);
    ASSERT_EQ(0, kvr__wsa_do_login(1));
    char *v = nullptr;
    ASSERT_EQ(0, kvr__wsa_get_version(&v));
    EXPECT_STREQ("5.2.0-April 28 2019-0-|-1.0-5.2.0", v);
    // The version text is allocated for the caller, who has to release it. Without this line the
    // live count at the end would be too high.
    hesk__mem_free(v, 1, __FILE__, __LINE__);
    EXPECT_EQ(0, kvr__wsa_use_old_zrm_service());

    char info[KVR_VERSION_INFO_SIZE];
    ASSERT_EQ(0, kvr__wsa_get_zrm_version_info(info));
    // The text joins host, port and kind of connection, with an HTML break between them. Unlike
    // the version, it goes into a buffer that the caller owns, of KVR_VERSION_INFO_SIZE
    // characters.
    EXPECT_STREQ("ZRM Server: tenant.example:443<br>ZRM Tenant Connection", info);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantTest, PartSearchConvertsTheProxyResult)
{
    webservices_stub__script("login", 0, nullptr, 0);
    std::string long_mpn(70, 'M');
    // Rows are separated by a newline and fields by a bar, manufacturer code first. The second
    // part number has 70 characters, so it is cut to 64 on its way into the result.
    webservices_stub__script("find_part", 0, ("TI|LM358\nADI|" + long_mpn).c_str(), 0);
    hesk_stub__cfg_set("zrm_match_query_max_results", "25");
    kvr_filter_t filters[] = {make_filter(0, "mpn", 7, "LM*"), make_filter(2, "name", 1, "Acme")};
    kvr_search_response_t r = {};
    LogCapture log;
    ASSERT_EQ(0, kvr__wsa_find_part(filters, 2, &r));
    ASSERT_EQ(2, r.num);
    EXPECT_STREQ("TI", r.part_keys[0].mcode);
    EXPECT_STREQ("LM358", r.part_keys[0].mpn);
    // The scripted rows carry no location, so the converted keys must hold zero and an empty text
    // instead of leftover memory.
    EXPECT_EQ(0, r.part_keys[0].location_id);
    EXPECT_STREQ("", r.part_keys[0].zrm_location);
    EXPECT_EQ(std::string(64, 'M'), r.part_keys[1].mpn);  // the proxy's record holds 64

    std::string calls = webservices_stub__calls();
    // The configured "25" has to arrive in the proxy call, along with the attribute names under
    // which the proxy returns part number and manufacturer code.
    EXPECT_NE(std::string::npos, calls.find("maxResults=25")) << calls;
    EXPECT_NE(std::string::npos, calls.find("mpnAttribute=mpn")) << calls;
    EXPECT_NE(std::string::npos, calls.find("mcodeAttribute=manufacturer.mcode")) << calls;
    // The result arrays belong to the caller. They must go before the allocation count is
    // compared.
    release_search(r);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// A proxy may fill a field whole, without a terminator, in a record it did
// not clear: each field is read within its width (AddressSanitizer reports
// any read past the proxy's array).
TEST_F(TenantTest, FullProxyFieldsAreReadWithinTheirWidth)
{
    webservices_stub__script("login", 0, nullptr, 0);
    // With 65 characters and whole fields switched on, no byte is left for a terminator. A plain
    // strlen on such a field would run on into the memory behind it.
    const std::string mcode(65, 'C'), mpn(65, 'M');
    webservices_stub__script("find_part", 0, ("TI|LM358\n" + mcode + "|" + mpn).c_str(), 0);
    webservices_stub__whole_fields(1);
    kvr_filter_t f = make_filter(0, "mpn", 0, "X");
    kvr_search_response_t r = {};
    LogCapture log;
    ASSERT_EQ(0, kvr__wsa_find_part(&f, 1, &r));
    ASSERT_EQ(2, r.num);
    EXPECT_STREQ("TI", r.part_keys[0].mcode);
    EXPECT_STREQ("LM358", r.part_keys[0].mpn);
    // 64 of the 65 characters survive, because the last byte of the destination is kept for the
    // terminator.
    EXPECT_EQ(std::string(64, 'C'), r.part_keys[1].mcode);
    EXPECT_EQ(std::string(64, 'M'), r.part_keys[1].mpn);
    EXPECT_TRUE(log.contains("INTERNAL: (((response.part_keys[i].mpn)?(int)strlen("
                             "response.part_keys[i].mpn):0) <= (sizeof(resp->part_keys[i].mpn)-1)) at "))
        << log.text();
    // Both over-long fields of the second row are reported, while the short first row adds no
    // message. A length of 65 fails the check against 64.
    EXPECT_EQ(2, log.count_level("INTERNAL"));
    release_search(r);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantTest, NoResultWarnsWithItsMessage)
{
    webservices_stub__script("login", 0, nullptr, 0);
    webservices_stub__script("find_part", 0, "", 0);
    webservices_stub__script("find_package", 0, "", 0);
    kvr_filter_t f = make_filter(1, "name", 0, "SOIC8");
    kvr_search_response_t r = {};
    LogCapture log;
    EXPECT_EQ(0, kvr__wsa_find_part(&f, 1, &r));
    EXPECT_EQ(0, r.num);
    EXPECT_EQ(0, kvr__wsa_find_package(&f, 1, &r));
    EXPECT_EQ(0, r.num);
    // Comparing the whole log shows one warning per search and nothing else. The package search
    // uses the same sentence as the part search, and both count as success with num 0.
    EXPECT_EQ("WARNING: No part meets the filter conditions!\n"
              "WARNING: No part meets the filter conditions!\n",
              log.text());
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantTest, FilterTheDocumentCannotExpress)
{
    webservices_stub__script("login", 0, nullptr, 0);
    webservices_stub__script("find_package", 0, "SOIC8|G1", 0);
    kvr_filter_t f = make_filter(3, "height", 2, "5");  // greaterThan
    kvr_search_response_t r = {};
    // The part search must turn the filter into a document first. It refuses this one with a bad
    // argument before anything is sent, as the count on the next line shows.
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_find_part(&f, 1, &r));
    EXPECT_EQ(0, webservices_stub__call_count("find_part"));
    // the package search takes the tenant road without the document
    ASSERT_EQ(0, kvr__wsa_find_package(&f, 1, &r));
    EXPECT_NE(std::string::npos, std::string(webservices_stub__calls()).find("greaterThan"));
    ASSERT_EQ(1, r.num);
    // The arrays are sized to the one row found. The row "SOIC8|G1" is split at the bar into the
    // parallel arrays pkg_names and pkg_guids.
    EXPECT_EQ(1, r.capacity);
    EXPECT_STREQ("SOIC8", r.pkg_names[0]);
    EXPECT_STREQ("G1", r.pkg_guids[0]);
    release_search(r);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantTest, ZeroFiltersAreRefusedOnTheTenantRoad)
{
    webservices_stub__script("login", 0, nullptr, 0);
    kvr_filter_t f = make_filter(0, "mpn", 0, "X");
    kvr_search_response_t r = {};
    LogCapture log;
    // The filter pointer is valid and only the count is zero. That gives the out-of-memory status,
    // not the bad-argument one, together with a logged check.
    EXPECT_EQ(KVR_WSA_NOMEM, kvr__wsa_find_part(&f, 0, &r));
    EXPECT_EQ(KVR_WSA_NOMEM, kvr__wsa_find_package(&f, 0, &r));
    EXPECT_TRUE(log.contains("INTERNAL: (filters_num > 0) at "));
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantTest, ProxyFailurePassesThrough)
{
    webservices_stub__script("login", 0, nullptr, 0);
    webservices_stub__script("find_part", 5150, nullptr, 0);
    kvr_filter_t f = make_filter(0, "mpn", 0, "X");
    kvr_search_response_t r = {};
    EXPECT_EQ(5150, kvr__wsa_find_part(&f, 1, &r));
    // A failed search leaves no array behind, so the caller has nothing to release.
    EXPECT_EQ(nullptr, r.part_keys);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantTest, OfflineSearchesTouchNothing)
{
    kvr__wsa_set_zrm_offline(1);
    kvr_search_response_t r = {};
    // The value 77 is a marker. It survives both calls, so an offline search does not even reset
    // the response, and callers must clear it themselves.
    r.num = 77;
    // The offline test comes before the argument checks: a count of zero is refused when online
    // but gives 0 here.
    EXPECT_EQ(0, kvr__wsa_find_part(nullptr, 0, &r));
    EXPECT_EQ(0, kvr__wsa_find_package(nullptr, 0, &r));
    EXPECT_EQ(77, r.num);
    EXPECT_EQ(0, webservices_stub__call_count(nullptr));
}

TEST_F(TenantTest, MissingResponseRecord)
{
    kvr_filter_t f = make_filter(0, "mpn", 0, "X");
    // Both searches need a place for their result and refuse a null one with a bad argument.
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_find_part(&f, 1, nullptr));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_find_package(&f, 1, nullptr));
}

// These checks use the plain clean fixture, because the direct connection is set up from the
// environment and not from a tenant login.
class DirectVersion : public kvr_test::CleanTest {};

TEST_F(DirectVersion, FixedTextAndInfoWithoutRequest)
{
    // Both variables must be set before kvr__wsa_init runs. The host appears again in the info
    // text below, with port 443 added although none was given.
    env.set("ZRM_DIRECT_CONNECTION", "YES");
    env.set("ZRM_SERVICE_HOST", "gateway.example");
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    char *v = nullptr;
    ASSERT_EQ(0, kvr__wsa_get_version(&v));
    // The text is the same as on the tenant road, so it does not depend on the kind of connection.
    EXPECT_STREQ("5.2.0-April 28 2019-0-|-1.0-5.2.0", v);
    hesk__mem_free(v, 1, __FILE__, __LINE__);
    char info[KVR_VERSION_INFO_SIZE];
    ASSERT_EQ(0, kvr__wsa_get_zrm_version_info(info));
    EXPECT_STREQ("ZRM Server: gateway.example:443<br>ZRM Direct Connection", info);
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_get_version(nullptr));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_get_zrm_version_info(nullptr));
    // offline: empty text, status 0
    kvr__wsa_set_zrm_offline(1);
    // Old text is put in first to show that the offline call really writes an empty string and
    // does not just leave the buffer alone.
    strcpy(info, "stale");
    EXPECT_EQ(0, kvr__wsa_get_zrm_version_info(info));
    EXPECT_STREQ("", info);
}

}  // namespace
