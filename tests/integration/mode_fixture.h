// Test helper: the library against the emulator in classic mode (HTTP to the
// emulator's port) or direct mode (HTTPS to localhost, the test CA trusted).
//
//   class MyTest : public kvr_test::ModeTest {};
//   TEST_P(MyTest, Something) { ... emu() ... direct() ... }
//   INSTANTIATE_TEST_SUITE_P(Modes, MyTest, ::testing::Values(false, true), kvr_test::mode_name);
#ifndef KVR_TEST_MODE_FIXTURE_H
#define KVR_TEST_MODE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "clean_state.h"
#include "emulator_fixture.h"
#include "hesk_lowlevel.h"
#include "kvr/kvr_wsa.h"
#include "kvr/wsa/wsa_state.h"
#include "test_support.h"

namespace kvr_test {

// Points the connection settings at emu: in direct mode the service host is
// localhost (the certificate's name) and the test CA is trusted.
inline void select_mode(EnvGuard &env, const Emulator &emu, bool direct)
{
    if (direct) {
        env.set("ZRM_DIRECT_CONNECTION", "YES");
        env.set("ZRM_SERVICE_HOST", "localhost");
        Emulator::trust_test_ca();
    } else {
        env.set("ZRM_SERVICE_HOST", emu.host_port().c_str());
    }
}

// kvr__wsa_init in the mode select_mode chose; on success in direct mode the
// server's port is the emulator's (the certificate names localhost).
inline int init_for_mode(const Emulator &emu, bool direct)
{
    const int rc = kvr__wsa_init(nullptr);
    if (rc == 0 && direct) server_descriptor.port = emu.port();
    return rc;
}

// "classic" or "direct", for INSTANTIATE_TEST_SUITE_P.
inline std::string mode_name(const ::testing::TestParamInfo<bool> &info)
{
    return info.param ? "direct" : "classic";
}

// One emulator per mode for the whole suite (the parameter: direct mode);
// each test starts from a clean library state and a reset emulator, with
// the library initialised in its mode.
class ModeTest : public CleanTestWithParam<bool> {
protected:
    static void SetUpTestSuite()
    {
        classic_ = new Emulator();
        direct_ = new Emulator(https_options());
    }
    static void TearDownTestSuite()
    {
        delete classic_;
        delete direct_;
        classic_ = direct_ = nullptr;
    }

    bool direct() const { return GetParam(); }
    Emulator &emu() { return direct() ? *direct_ : *classic_; }

    void SetUp() override
    {
        ASSERT_TRUE(emu().started()) << emu().error();
        emu().reset();
        env.set("ZRM_SERVICE_TIMEOUT", "10");
        select_mode(env, emu(), direct());
        ASSERT_EQ(0, init_for_mode(emu(), direct()));
        live = hesk_stub__live_allocations();
    }

    long live = 0;  // live allocations once the library is initialised

private:
    inline static Emulator *classic_ = nullptr;
    inline static Emulator *direct_ = nullptr;
};

}  // namespace kvr_test

#endif  // KVR_TEST_MODE_FIXTURE_H
