// Test fixtures of the tenant road, on the clean state of every test.
//
//   class MyTest : public kvr_test::TenantFixture {};   // tenant mode initialised
//   TEST_F(MyTest, Something) { ... EXPECT_EQ(live, hesk_stub__live_allocations()); }
#ifndef KVR_TEST_TENANT_FIXTURE_H
#define KVR_TEST_TENANT_FIXTURE_H

#include <gtest/gtest.h>

#include "clean_state.h"
#include "hesk_lowlevel.h"
#include "kvr/kvr_wsa.h"
#include "test_support.h"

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
class StubbedTest : public CleanTest {
protected:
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
