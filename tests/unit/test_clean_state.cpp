// The clean-state guard every suite builds on: what a test changes is undone
// when it ends, and a test that leaves an allocation live fails.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "clean_state.h"
#include "kvr/kvr_wsa.h"
#include "webservices_hesk.h"

namespace {

class CleanStateGuard : public kvr_test::CleanTest {};

TEST_F(CleanStateGuard, FailsATestThatLeavesAnAllocationLive)
{
    static void *left = nullptr;
    EXPECT_NONFATAL_FAILURE(
        {
            kvr_test::CleanState inner;
            left = hesk__mem_malloc(8, 1, __FILE__, __LINE__);
        },
        "allocations of the base library left live");
    hesk__mem_free(left, 1, __FILE__, __LINE__);
    left = nullptr;
}

TEST_F(CleanStateGuard, UndoesWhatATestChanged)
{
    env.set("ZRM_SERVICE_TIMEOUT", "33");
    {
        kvr_test::CleanState inner;
        EXPECT_EQ(nullptr, getenv("ZRM_SERVICE_TIMEOUT"));  // the connection variables start unset
        inner.env.set("ZRM_SERVICE_TIMEOUT", "44");
        inner.env.set("ZRM_SERVICE_HOST", "127.0.0.1:1");
        ASSERT_EQ(0, kvr__wsa_init(nullptr));  // descriptor texts of the base library
        kvr__wsa_set_zrm_offline(1);
        hesk_stub__cfg_set("zrm_server_user", "someone");
        webservices_stub__script("login", 0, nullptr, 0);
        EXPECT_EQ(0, webservices__proxy_login(1, nullptr));
        hesk_stub__err_ext_set("detail");
        hesk__err_sound();
        hesk_stub__fail_alloc_at(1);
    }
    ASSERT_NE(nullptr, getenv("ZRM_SERVICE_TIMEOUT"));
    EXPECT_STREQ("33", getenv("ZRM_SERVICE_TIMEOUT"));
    EXPECT_EQ(nullptr, getenv("ZRM_SERVICE_HOST"));
    EXPECT_EQ(0, kvr__wsa_zrm_offline());
    const char *user = nullptr;
    int set = 0;
    EXPECT_EQ(0, hesk__cfg_get_text("zrm_server_user", &user, &set));
    EXPECT_STRNE("someone", user != nullptr ? user : "");
    EXPECT_EQ(0, webservices_stub__call_count(nullptr));
    EXPECT_EQ(nullptr, hesk__err_ext_get(296001));
    EXPECT_EQ(0, hesk_stub__err_sound_count());
    void *p = hesk__mem_malloc(8, 1, __FILE__, __LINE__);
    EXPECT_NE(nullptr, p);  // the allocation-failure switch is off
    hesk__mem_free(p, 1, __FILE__, __LINE__);
}

}  // namespace
