// One clean state for every test: the library's flags and descriptors, the
// base library's settings, error count and text and allocation-failure switch,
// the scripted proxy library and the connection variables are as after
// loading when a test starts and again when it ends, and a test that leaves
// an allocation of the base library live fails.
//
//   class MyTest : public kvr_test::CleanTest {};          // env: the test's variables
//   class MyRows : public kvr_test::CleanTestWithParam<Row> {};
//   kvr_test::CleanState clean;                            // or as a member, first
#ifndef KVR_TEST_CLEAN_STATE_H
#define KVR_TEST_CLEAN_STATE_H

#include <gtest/gtest.h>

#include "hesk_lowlevel.h"
#include "kvr/wsa/wsa_state_reset.h"
#include "test_support.h"
#include "webservices_hesk.h"

namespace kvr_test {

class CleanState {
public:
    CleanState()
    {
        env.clear_connection();
        reset();
        live_ = hesk_stub__live_allocations();
    }
    ~CleanState()
    {
        reset();
        EXPECT_EQ(live_, hesk_stub__live_allocations()) << "allocations of the base library left live";
    }
    CleanState(const CleanState &) = delete;
    CleanState &operator=(const CleanState &) = delete;

    // live allocations once the state was reset, as the end must find them
    long live_at_start() const { return live_; }

    // restored after the state is reset and the allocations are counted
    EnvGuard env;

private:
    static void reset()
    {
        hesk_stub__fail_alloc_at(0);
        kvr_wsa_reset_state();
        webservices_stub__reset();
        hesk_stub__cfg_reset();
        hesk_stub__err_sound_reset();
        hesk__err_ext_reset();
    }

    long live_ = 0;
};

// The fixture every suite builds on; its members are released before the
// guard counts.
class CleanTest : public ::testing::Test {
protected:
    CleanState clean;
    EnvGuard &env = clean.env;
};

template <class Param>
class CleanTestWithParam : public CleanTest, public ::testing::WithParamInterface<Param> {};

}  // namespace kvr_test

#endif  // KVR_TEST_CLEAN_STATE_H
