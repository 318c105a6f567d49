// kvr-cli's status and validation commands against the emulator.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli_runner.h"
#include "emulator_fixture.h"

namespace {

using kvr_test::run_cli;

// Runs kvr-cli's connection status, BOM, manufacturer and customer part number commands against
// one emulator and looks for exact fragments of the printed tables through this substring check.
// Column spacing is part of the fragments, so a change in kvr-cli's layout fails the test as well
// as a change in the data. The closing run is offline.
bool has(const std::string &out, const std::string &piece) { return out.find(piece) != std::string::npos; }

TEST(CliValidation, CommandsAgainstTheEmulator)
{
    kvr_test::Emulator emu;
    ASSERT_TRUE(emu.started()) << emu.error();
    const std::string env = "ZRM_SERVICE_HOST=" + emu.host_port();
    std::string out;

    ASSERT_EQ(0, run_cli(env, "status", &out)) << out;
    EXPECT_TRUE(has(out, "connected          yes\n")) << out;
    EXPECT_TRUE(has(out, "status             Connected to " + emu.host_port() + "\n")) << out;
    EXPECT_TRUE(has(out, "service_approved   1\n")) << out;
    EXPECT_TRUE(has(out, "single_step        1\n")) << out;

    // KVR_FIXTURES_DIR is a string supplied by the build; starting from a std::string makes the +
    // operators join text.
    ASSERT_EQ(0, run_cli(env, std::string("validate-bom ") + KVR_FIXTURES_DIR + "/bom_small.csv", &out))
        << out;
    // The fourth row, XYZ-UNKNOWN, is included in the 4 of 4 and is still listed below.
    EXPECT_EQ(0u, out.find("4 of 4 part(s) validated\n")) << out;
    EXPECT_TRUE(has(out, "  1  MY-100     SI2302CDS            VISH   SOT23-3        1  EXACT          "
                         "VISH=VISHAY\n"))
        << out;
    EXPECT_TRUE(has(out, "possible: BORS BS-LM358 SOIC8 (status 1, location 3, reason 0) recommended\n"))
        << out;
    EXPECT_TRUE(has(out, "  4  MY-103     XYZ-UNKNOWN")) << out;

    ASSERT_EQ(0, run_cli(env, "validate-manufacturers VISHAY Borealis 'Nobody Inc'", &out)) << out;
    EXPECT_EQ(0u, out.find("3 validation(s)\n")) << out;
    // A partial name, in another letter case, is reported as EXTENDED_MATCH together with the full
    // name it was matched to.
    EXPECT_TRUE(has(out, "  2  Borealis                     EXTENDED_MATCH   BORS=BOREALIS SEMICONDUCTOR\n"))
        << out;

    ASSERT_EQ(0, run_cli(env, "parts-by-cpn CPN-1001 CPN-3002 NOPE", &out)) << out;
    // Three names give two rows: NOPE is dropped, so CPN-3002 is numbered 2.
    EXPECT_EQ(0u, out.find("2 part(s)\n")) << out;
    EXPECT_TRUE(has(out, "  2  CPN-3002         BORS     BS-ATMEGA328\n")) << out;

    ASSERT_EQ(0, run_cli(env, "cpn-in-use", &out)) << out;
    EXPECT_EQ("customer part numbers: 1 (in use)\n", out);

    // A file that cannot be opened must end in a nonzero status.
    EXPECT_NE(0, run_cli(env, "validate-bom /nonexistent.csv", &out));
    EXPECT_NE(0, run_cli(env, "parts-by-cpn", &out));  // no names: refused by the library

    ASSERT_EQ(0, run_cli("ZRM_SERVICE_HOST=NO_HOST", "status", &out)) << out;
    EXPECT_TRUE(has(out, "connected          no\n")) << out;
    EXPECT_TRUE(has(out, "status             ZRM host is defined as NO_HOST\n")) << out;
}

}  // namespace
