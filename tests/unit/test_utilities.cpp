// Small utilities: the GUID seed, new GUIDs and the escaping of a text for
// the service's JSON.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "clean_state.h"
#include "hesk_lowlevel.h"
#include "kvr/kvr_wsa.h"
#include "kvr/wsa/wsa_utilities.h"
#include "test_support.h"

using kvr_test::LogCapture;

namespace {

bool well_formed(const char *g)
{
    if (g == nullptr || strlen(g) != KVR_GUID_LENGTH) return false;
    for (const char *p = g; *p; ++p)
        if (!((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'Y'))) return false;
    return true;
}

uint32_t fixed_seed_value = 0;
int fixed_seed(uint32_t *nsec)
{
    *nsec = fixed_seed_value;
    return 0;
}
int failing_seed(uint32_t *nsec)
{
    *nsec = 0;
    return KVR_WSA_BAD_ARG;
}

class GuidTest : public kvr_test::CleanTest {
protected:
    void TearDown() override { kvr_wsa_set_guid_seed_source(nullptr); }
};

TEST_F(GuidTest, HundredThousandInATightLoopAreDistinctAndWellFormed)
{
    std::unordered_set<std::string> seen;
    seen.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        char *g = nullptr;
        ASSERT_EQ(kvr__wsa_get_new_guid(&g), 0);
        ASSERT_TRUE(well_formed(g)) << g;
        ASSERT_TRUE(seen.insert(g).second) << "repeated " << g << " at call " << i;
        hesk__mem_free(g, 1, __FILE__, __LINE__);
    }
}

TEST_F(GuidTest, OneFixedSeedStillGivesDistinctGuids)
{
    // every call of one clock tick reads the same seed
    fixed_seed_value = 12345;
    kvr_wsa_set_guid_seed_source(fixed_seed);
    char *a = nullptr, *b = nullptr;
    ASSERT_EQ(kvr__wsa_get_new_guid(&a), 0);
    ASSERT_EQ(kvr__wsa_get_new_guid(&b), 0);
    EXPECT_TRUE(well_formed(a));
    EXPECT_TRUE(well_formed(b));
    EXPECT_STRNE(a, b);
    hesk__mem_free(a, 1, __FILE__, __LINE__);
    hesk__mem_free(b, 1, __FILE__, __LINE__);
}

TEST_F(GuidTest, SameSeedAndCallMakeTheSameGuid)
{
    char a[KVR_GUID_LENGTH + 1], b[KVR_GUID_LENGTH + 1], c[KVR_GUID_LENGTH + 1];
    kvr_wsa_guid_from_seed(777, 5, a);
    kvr_wsa_guid_from_seed(777, 5, b);
    kvr_wsa_guid_from_seed(777, 6, c);
    EXPECT_STREQ(a, b);
    EXPECT_STRNE(a, c);
}

TEST_F(GuidTest, AlphabetIsDigitsAndAToYOnly)
{
    bool used[128] = {};
    char g[KVR_GUID_LENGTH + 1];
    for (uint32_t seed = 0; seed < 2000; ++seed) {
        kvr_wsa_guid_from_seed(seed * 2654435761U, seed, g);
        ASSERT_TRUE(well_formed(g)) << g;
        for (const char *p = g; *p; ++p) used[(unsigned char)*p] = true;
    }
    // all 35 characters occur, nothing else does
    for (int c = 0; c < 128; ++c) {
        bool allowed = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Y');
        EXPECT_EQ(used[c], allowed) << "character " << (char)c;
    }
}

TEST_F(GuidTest, LeavesTheHostsRandomSequenceAlone)
{
    srand(4242);
    int expected_first = rand();
    int expected_second = rand();
    srand(4242);
    int first = rand();
    char *g = nullptr;
    ASSERT_EQ(kvr__wsa_get_new_guid(&g), 0);
    hesk__mem_free(g, 1, __FILE__, __LINE__);
    EXPECT_EQ(first, expected_first);
    EXPECT_EQ(rand(), expected_second);
}

TEST_F(GuidTest, AbsentOutputIsRefused)
{
    LogCapture log;
    EXPECT_EQ(kvr__wsa_get_new_guid(nullptr), KVR_WSA_BAD_ARG);
    EXPECT_TRUE(log.contains("((ullong)(guid) > 1000)")) << log.text();
}

TEST_F(GuidTest, FailedBufferGives296002AndNullGuid)
{
    LogCapture log;
    const long live = hesk_stub__live_allocations();
    char *g = hesk__str_dup_fn("old", __FILE__, __LINE__);
    hesk_stub__fail_alloc_at(1);
    EXPECT_EQ(kvr__wsa_get_new_guid(&g), KVR_WSA_NOMEM);
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(live, hesk_stub__live_allocations()) << "the earlier text released";
    EXPECT_TRUE(log.contains("(*guid) != ((void *)0)")) << log.text();
}

TEST_F(GuidTest, FailedSeedHandsNoGuidBack)
{
    kvr_wsa_set_guid_seed_source(failing_seed);
    const long live = hesk_stub__live_allocations();
    char *g = hesk__str_dup_fn("old", __FILE__, __LINE__);
    EXPECT_EQ(kvr__wsa_get_new_guid(&g), KVR_WSA_BAD_ARG);
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(live, hesk_stub__live_allocations()) << "the earlier text released";
}

class TimeSeed : public kvr_test::CleanTest {};

TEST_F(TimeSeed, FollowsTheClockIn32BitArithmetic)
{
    struct timespec before, after;
    uint32_t seed = 1;
    timespec_get(&before, TIME_UTC);
    ASSERT_EQ(kvr_wsa_time_seed(&seed), 0);
    timespec_get(&after, TIME_UTC);
    // the seed lies between the two wrapped readings when the second did not change
    if (before.tv_sec == after.tv_sec) {
        uint32_t lo = (uint32_t)before.tv_sec * 1000000000U + (uint32_t)before.tv_nsec;
        uint32_t hi = (uint32_t)after.tv_sec * 1000000000U + (uint32_t)after.tv_nsec;
        if (lo <= hi) {
            EXPECT_GE(seed, lo);
            EXPECT_LE(seed, hi);
        }
    }
}

TEST_F(TimeSeed, AbsentOutputIsRefused)
{
    LogCapture log;
    EXPECT_EQ(kvr_wsa_time_seed(nullptr), KVR_WSA_BAD_ARG);
    EXPECT_TRUE(log.contains("((ullong)(nsec) > 1000)")) << log.text();
}

class HandleNonAscii : public kvr_test::CleanTest {};

// An escaped text longer than len is cut to len; a cut that lands inside an
// escape pair drops the last character too, so the text never ends in a lone
// backslash that would escape the quote closing it.
TEST_F(HandleNonAscii, CutNeverEndsInHalfAnEscapePair)
{
    const struct {
        const char *in;
        int len;
        const char *out;
        bool cut;
    } cases[] = {
        {R"(abcd\)", 6, R"(abcd\\)", false},      // exact fit
        {"abcdefg", 6, "abcdef", true},             // cut between plain characters
        {R"(abcde\)", 6, "abcde", true},            // inside the pair of a backslash
        {R"(abcde")", 6, "abcde", true},            // inside the pair of a quote
        {R"(abcd\x)", 6, R"(abcd\\)", true},        // after a whole pair
        {R"(a\\\)", 6, R"(a\\\\)", true},           // inside the third of three pairs
        {R"(""")", 5, R"(\"\")", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        LogCapture log;
        char target[16];
        memset(target, 'z', sizeof target);
        EXPECT_EQ(0, kvr__wsa_handleNonAscii(c.in, target, c.len));
        EXPECT_STREQ(c.out, target);
        EXPECT_EQ(c.cut ? 1 : 0, log.count_level("INTERNAL")) << log.text();
    }
}

}  // namespace
