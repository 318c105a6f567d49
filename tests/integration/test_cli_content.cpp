// kvr-cli commands of content creation, part status, metadata, geometry,
// packages by name, extended part search and GUIDs against the emulator.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "cli_runner.h"
#include "emulator_fixture.h"

namespace {

// kvr-cli's standard output and status; what failing commands print on
// standard error is not compared.
int run_cli(const std::string &env, const std::string &args, std::string *out)
{
    return kvr_test::run_cli(env, args, out, true);
}

// Runs the commands with short, fixed replies from a table and checks the longer or variable
// replies one by one. All but the last run share one emulator; the last is offline and prints a
// placeholder with status 0.
TEST(CliContent, CommandsPrintWhatTheServiceAnswers)
{
    kvr_test::Emulator emu;
    ASSERT_TRUE(emu.started()) << emu.error();
    const std::string env = "ZRM_SERVICE_HOST=" + emu.host_port();
    std::string out;

    struct Row {
        const char *args;
        const char *expected;  // the whole output
    } rows[] = {
        {"credentials", "registered for content creation: yes\n"},
        {"content-creation M1:Acme", "CC-REQUEST-0001\n"},
        {"credit-status", "https://localhost/cc/credit-status\n"},
        {"package-metadata",
         "<packageMetadata><attribute category=\"Package\" name=\"name\" type=\"string\"/><attribute "
         "category=\"Package\" name=\"guid\" type=\"string\"/></packageMetadata>\n"},
        {"parts-geometry --quilm VISH:SI2302CDS", "PACKAGE SOT23-3\nBODY 2.90 1.30\nPINS 3 PITCH 0.95\nEND\n"},
        {"package-by-name R0603,R0805",
         "PACKAGE R0603\nBODY 1.60 0.80\nPINS 2 PITCH 0.00\nEND\n"
         "PACKAGE R0805\nBODY 2.00 1.25\nPINS 2 PITCH 0.00\nEND\n"},
        {"pkg-geometry R0805", "PACKAGE R0805\nBODY 2.00 1.25\nPINS 2 PITCH 0.00\nEND\n"},
        {"extend-search-constrains VISH 'SI*' 2 'Package:package:greaterThan:X'",
         "kvr__wsa_extend_search_part_constrains failed: 296001\n"},
    };
    for (const Row &row : rows) {
        // The status is ignored here because the table also holds a refused command, the extended
        // search with a constraint, whose failure line is compared as ordinary output.
        run_cli(env, row.args, &out);
        EXPECT_EQ(row.expected, out) << row.args;
    }

    // Two keys are asked for and one part comes back: the unknown X:Y is left out of the reply and
    // does not make the command fail.
    ASSERT_EQ(0, run_cli(env, "part-status VISH:SI2302CDS X:Y", &out)) << out;
    EXPECT_EQ(0u, out.find("1 part(s)\n")) << out;
    EXPECT_NE(std::string::npos, out.find("   1  VISH             SI2302CDS")) << out;

    ASSERT_EQ(0, run_cli(env, "extend-search VISH 'SI*' 2", &out)) << out;
    EXPECT_EQ(0u, out.find("[{")) << out;
    EXPECT_NE(std::string::npos, out.find("\"mpn\":\"SI2302CDS\"")) << out;

    ASSERT_EQ(0, run_cli(env, "guid 50", &out)) << out;
    std::istringstream lines(out);
    // The set drops duplicates, so its final size of 50 proves that the 50 requested GUIDs are
    // distinct, while the loop checks that each line has 32 characters.
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(32u, line.size()) << line;
        seen.insert(line);
    }
    EXPECT_EQ(50u, seen.size());

    ASSERT_EQ(0, run_cli("ZRM_SERVICE_HOST=NO_HOST", "part-metadata", &out)) << out;
    EXPECT_EQ("(none: offline)\n", out);
}

}  // namespace
