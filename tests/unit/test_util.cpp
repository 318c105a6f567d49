// The shared helpers of kvr_util on host pointers at or below 1000.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "clean_state.h"
#include "kvr/kvr_util.h"
#include "test_support.h"

using kvr_test::LogCapture;

namespace {

const char *const kAbsent[] = {nullptr, reinterpret_cast<const char *>(5),
                               reinterpret_cast<const char *>(1000)};

class BoundedCopy : public kvr_test::CleanTest {};

// A host text at or below 1000 is absent: copied as the empty text, as NULL,
// without a line; a destination at or below 1000 is not written.
TEST_F(BoundedCopy, AbsentSourceIsEmptyAndAbsentTargetIsLeftAlone)
{
    LogCapture log;
    for (const char *src : kAbsent) {
        char dst[8] = "keep";
        EXPECT_EQ(0, KVR_COPY_FIELD(dst, src, 7)) << reinterpret_cast<uintptr_t>(src);
        EXPECT_STREQ("", dst);
        char from[4] = {'a', 'b', 'c', 'd'};
        EXPECT_EQ(0, kvr_copy_cut(reinterpret_cast<char *>(const_cast<char *>(src)), 8, from,
                                  "target", __FILE__, __LINE__));
    }
    EXPECT_EQ("", log.text());
}

class Release : public kvr_test::CleanTest {};

// An earlier result the host left in an output may be an absent pointer:
// there is nothing to release.
TEST_F(Release, AbsentPointerIsOnlyCleared)
{
    const long live = hesk_stub__live_allocations();
    for (const char *absent : kAbsent) {
        char *p = const_cast<char *>(absent);
        KVR_FREE(p);
        EXPECT_EQ(nullptr, p);
    }
    char *held = KVR_STRDUP("held");
    ASSERT_NE(nullptr, held);
    KVR_FREE(held);
    EXPECT_EQ(nullptr, held);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

class Present : public kvr_test::CleanTest {};

TEST_F(Present, PointersAtOrBelow1000AreNone)
{
    for (const char *p : kAbsent) EXPECT_EQ(nullptr, kvr_present(p));
    const char *text = "t";
    EXPECT_EQ(text, kvr_present(text));
}

// ---- copies that log the limit of their destination ------------------------------------

// The INTERNAL line of a cut copy: its condition, then the source position.
std::string cut_line(const std::string &condition, int line)
{
    return kvr_test::internal_line(condition) + __FILE__ + " " + std::to_string(line) + "\n";
}

// For a field of N bytes: N - 1 characters fit without a line; N are cut to
// N - 1 with the line the literal limit wrote ("<= (64)" for 65 bytes), into
// an array, into a buffer by pointer, and from a full field read no further
// than its size. Nothing is written past the destination.
template <size_t N>
void expect_limit_copies(const char *limit)
{
    const std::string fit(N - 1, 'f'), over(N, 'o');
    const std::string condition = std::string("((src)?(int)strlen(src):0) <= (") + limit + ")";
    LogCapture log;
    struct Guarded {
        char dst[N];
        char guard[8];
    } g;
    memset(&g, '#', sizeof g);

    const char *src = fit.c_str();
    EXPECT_EQ(0, KVR_COPY_CUT(g.dst, src));
    EXPECT_EQ(fit, g.dst);
    EXPECT_EQ(0, KVR_COPY_CUT_BOUNDED(g.dst, N, src));
    EXPECT_EQ("", log.text());

    src = over.c_str();
    const int array_line = __LINE__ + 1;
    EXPECT_EQ(1, KVR_COPY_CUT(g.dst, src));
    EXPECT_EQ(over.substr(0, N - 1), g.dst);
    const int pointer_line = __LINE__ + 1;
    EXPECT_EQ(1, KVR_COPY_CUT_BOUNDED(g.dst, N, src));
    EXPECT_EQ(over.substr(0, N - 1), g.dst);
    EXPECT_EQ(std::string(sizeof g.guard, '#'), std::string(g.guard, sizeof g.guard));
    EXPECT_TRUE(log.contains(cut_line(condition, array_line))) << log.text();
    EXPECT_TRUE(log.contains(cut_line(condition, pointer_line))) << log.text();
    EXPECT_EQ(2, log.count_level("INTERNAL"));

    log.clear();
    char field[N];
    memset(field, 'u', sizeof field);  // full, without a terminator
    const int field_line = __LINE__ + 1;
    const int cut = kvr_copy_cut_limit(g.dst, N, field, N, KVR_LEN_HEAD(src), __FILE__, __LINE__);
    EXPECT_EQ(1, cut);
    EXPECT_EQ(std::string(N - 1, 'u'), g.dst);
    EXPECT_TRUE(log.contains(cut_line(condition, field_line))) << log.text();
    EXPECT_EQ(1, log.count_level("INTERNAL"));
}

TEST(LimitCopy, EachWidthLogsItsOwnLimit)
{
    const struct {
        void (*check)(const char *);
        const char *limit;
    } rows[] = {
        {&expect_limit_copies<KVR_GUID_SIZE>, "32"},
        {&expect_limit_copies<KVR_TEXT_SIZE>, "64"},
        {&expect_limit_copies<KVR_MANUFACTURER_SIZE>, "512"},
        {&expect_limit_copies<KVR_MATCH_VALUE_SIZE>, "1024"},
        {&expect_limit_copies<KVR_ROW_SIZE>, "1400"},
        {&expect_limit_copies<1>, "0"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.limit);
        row.check(row.limit);
    }
}

}  // namespace
