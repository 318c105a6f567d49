// The shared helpers of kvr_util on host pointers at or below 1000.
#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
