// Test fixtures of the tenant road: the library's state, the base library's
// settings and allocation failures, the scripted proxy library and the
// connection settings are clean before and after every test.
//
//   class MyTest : public kvr_test::TenantFixture {};   // tenant mode initialised
//   TEST_F(MyTest, Something) { ... EXPECT_EQ(live, hesk_stub__live_allocations()); }
#ifndef KVR_TEST_TENANT_FIXTURE_H
#define KVR_TEST_TENANT_FIXTURE_H

#include <gtest/gtest.h>

#include "hesk_lowlevel.h"
#include "kvr/kvr_wsa.h"
#include "kvr/wsa/wsa_state.h"
#include "test_support.h"
#include "webservices_hesk.h"

namespace kvr_test {

// Selects tenant mode (the proxy library's road) towards host and
// initialises the library; kvr__wsa_init's status.
inline int init_tenant(EnvGuard &env, const char *host = "tenant.example")
{
    env.set("ZRM_CONTENT_SERVICE", "YES");
    env.set("ZRM_SERVICE_HOST", host);
    return kvr__wsa_init(nullptr);
}

// Clean state before and after every test; no mode selected.
class StubbedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hesk_stub__fail_alloc_at(0);
        kvr_wsa_reset_state();
        hesk_stub__cfg_reset();
        webservices_stub__reset();
        env.clear_connection();
    }
    void TearDown() override
    {
        hesk_stub__fail_alloc_at(0);
        kvr_wsa_reset_state();
        webservices_stub__reset();
        hesk_stub__cfg_reset();
    }

    EnvGuard env;
    long live = 0;  // live allocations at a point the test chose
};

// Tenant mode initialised for every test; live holds the live allocations
// once script_proxy() has scripted the proxy library.
class TenantFixture : public StubbedTest {
protected:
    void SetUp() override
    {
        StubbedTest::SetUp();
        ASSERT_EQ(0, init_tenant(env));
        script_proxy();
        live = hesk_stub__live_allocations();
    }
    virtual void script_proxy() {}
};

}  // namespace kvr_test

#endif  // KVR_TEST_TENANT_FIXTURE_H
