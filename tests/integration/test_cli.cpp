// kvr-cli, the demo's host program, against the emulator: it loads the
// shared library and prints what the exported interface returns.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli_runner.h"
#include "emulator_fixture.h"

namespace {

using kvr_test::run_cli;

// Starts an emulator, then runs kvr-cli once per command with the emulator's address in the
// environment, comparing exit status and text. Each call replaces out, so every check refers to
// the command just before it. The last run swaps the address for NO_HOST and expects the offline
// report.
TEST(Cli, SessionAgainstTheEmulator)
{
    kvr_test::Emulator emu;
    ASSERT_TRUE(emu.started()) << emu.error();
    const std::string env = "ZRM_SERVICE_HOST=" + emu.host_port();
    std::string out;

    ASSERT_EQ(0, run_cli(env, "state", &out)) << out;
    EXPECT_NE(std::string::npos, out.find("mode               classic\n")) << out;
    EXPECT_NE(std::string::npos, out.find("port               " + std::to_string(emu.port()) + "\n"));

    ASSERT_EQ(0, run_cli(env, "version", &out)) << out;
    EXPECT_NE(std::string::npos, out.find("service version: 5.2.0-April 28 2019-0-2.1\n")) << out;

    ASSERT_EQ(0, run_cli(env, "find-part 'Part:mpn:like:BS-*'", &out)) << out;
    // Finding the text at position 0 pins the count as the first line, not merely somewhere in the
    // output.
    EXPECT_EQ(0u, out.find("5 part(s)\n")) << out;
    EXPECT_NE(std::string::npos, out.find("BORS                     BS-LM358")) << out;

    ASSERT_EQ(0, run_cli(env, "find-package 'Package:name:equal:SOIC8'", &out)) << out;
    EXPECT_EQ(0u, out.find("1 package(s)\n")) << out;

    // An unknown filter category must give a nonzero status; its message is not compared.
    EXPECT_NE(0, run_cli(env, "find-part 'Bogus:x:equal:1'", &out));
    ASSERT_EQ(0, run_cli("ZRM_SERVICE_HOST=NO_HOST", "state", &out)) << out;
    EXPECT_NE(std::string::npos, out.find("zrm_offline        1\n")) << out;
}

}  // namespace
