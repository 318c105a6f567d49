// Test helper: one emulator (classic mode, HTTP) for a whole suite.
//
//   class MyTest : public kvr_test::SuiteEmulatorTest {};
//   TEST_F(MyTest, Something) { ... emu().base_url() ... }
#ifndef KVR_TEST_SUITE_EMULATOR_H
#define KVR_TEST_SUITE_EMULATOR_H

#include <gtest/gtest.h>

#include "clean_state.h"
#include "emulator_fixture.h"

namespace kvr_test {

// The emulator starts once per suite; every test starts with it reset
// (scripts and recorded requests cleared).
class SuiteEmulatorTest : public CleanTest
{
protected:
    static void SetUpTestSuite() { emu_ = new Emulator(); }
    static void TearDownTestSuite()
    {
        delete emu_;
        emu_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(emu_->started()) << emu_->error();
        ASSERT_TRUE(emu_->reset()) << emu_->error();
    }
    Emulator &emu() { return *emu_; }

private:
    inline static Emulator *emu_ = nullptr;
};

}  // namespace kvr_test

#endif  // KVR_TEST_SUITE_EMULATOR_H
