// kvr-cli's legacy searches: without the SOAP road set up they refuse with the
// library's status; offline they answer with no reply document.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"
#include "emulator_fixture.h"

namespace {

using kvr_test::run_cli;

TEST(CliLegacy, RefusesWithoutTheSoapRoad)
{
    kvr_test::Emulator emu;
    ASSERT_TRUE(emu.started()) << emu.error();
    const std::string env = "ZRM_SERVICE_HOST=" + emu.host_port();
    std::string out;
    EXPECT_NE(0, run_cli(env, "find-part-old 'Part:mpn:like:BS-*'", &out));
    EXPECT_EQ("kvr__wsa_find_part_Old failed: 296051\n", out);
    EXPECT_NE(0, run_cli(env, "find-package-old 'Package:name:equal:SOIC8'", &out));
    EXPECT_EQ("kvr__wsa_find_package_Old failed: 296051\n", out);
    // nothing went over the SOAP road
    for (const auto &rq : emu.requests()) EXPECT_EQ(std::string::npos, rq.path.find("/gateway2/")) << rq.path;
}

TEST(CliLegacy, OfflineAndBadFilters)
{
    std::string out;
    ASSERT_EQ(0, run_cli("ZRM_SERVICE_HOST=NO_HOST", "find-part-old 'Part:mpn:like:BS-*'", &out)) << out;
    EXPECT_EQ("(no reply document)\n", out);
    EXPECT_NE(0, run_cli("ZRM_SERVICE_HOST=NO_HOST", "find-package-old 'Bogus:x:equal:1'", &out));
}

}  // namespace
