// kvr-cli's manufacturers, customer and alias commands against the emulator,
// one process per command: the emulator keeps the aliases between them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli_runner.h"
#include "emulator_fixture.h"

namespace {

using kvr_test::run_cli;

// Drives one emulator through a chain of kvr-cli runs in which later commands depend on what
// earlier ones stored. Two aliases are added, checked, changed, listed and removed, then two more
// arrive from an uploaded file. Temporary parts come last, with one accepted and one refused. The
// order matters, because the expected counts and yes/no answers reflect the steps before them.
TEST(CliCatalogue, ManufacturersAndAnAliasRoundTrip)
{
    kvr_test::Emulator emu;
    ASSERT_TRUE(emu.started()) << emu.error();
    const std::string env = "ZRM_SERVICE_HOST=" + emu.host_port();
    std::string out;

    ASSERT_EQ(0, run_cli(env, "manufacturers", &out)) << out;
    EXPECT_EQ(0u, out.find("8 manufacturer(s)\n   1  VISH|VISHAY|VSH|US\n")) << out;
    ASSERT_EQ(0, run_cli(env, "customer-id 'HELIX MEDICAL'", &out)) << out;
    EXPECT_EQ("customer id: QAWPJH8NHAILI9SEMMSIDPO6YYT4TYWO\n", out);

    ASSERT_EQ(0, run_cli(env, "alias-add - 'Zeta Parts=ACME' Omega=CORV", &out)) << out;
    ASSERT_EQ(0, run_cli(env, "alias-check - 'Zeta Parts' Omega Nope", &out)) << out;
    EXPECT_EQ("Zeta Parts: yes\nOmega: yes\nNope: no\n", out);
    ASSERT_EQ(0, run_cli(env, "alias-update - 'Zeta Parts=BORS'", &out)) << out;
    ASSERT_EQ(0, run_cli(env, "aliases", &out)) << out;
    // The total includes the two aliases added above, so the update must change an entry in place,
    // not append one.
    EXPECT_EQ(0u, out.find("8 alias(es)\n")) << out;
    EXPECT_NE(std::string::npos, out.find("||BORS|Zeta Parts\n")) << out;
    ASSERT_EQ(0, run_cli(env, "alias-remove - 'Zeta Parts' Omega", &out)) << out;
    ASSERT_EQ(0, run_cli(env, "alias-check - 'Zeta Parts' Omega", &out)) << out;
    EXPECT_EQ("Zeta Parts: no\nOmega: no\n", out);

    // mkstemp overwrites the X characters with the chosen name, so path has to be a writable
    // array.
    char path[] = "/tmp/kvr-cli-upload-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Three lines yield two uploads, because the line starting with # is skipped.
    const std::string lines = "Local One=VISH\n# a comment\nLocal Two=ACME\n";
    ASSERT_EQ((ssize_t)lines.size(), write(fd, lines.data(), lines.size()));
    close(fd);
    const int st = run_cli(env, std::string("upload-aliases ") + path, &out);
    // The file is removed before the status is asserted, so a failed upload leaves nothing behind
    // in /tmp.
    unlink(path);
    ASSERT_EQ(0, st) << out;
    EXPECT_EQ("2 alias(es) uploaded, accepted: yes\n", out);
    ASSERT_EQ(0, run_cli(env, "alias-check - 'Local Two'", &out)) << out;
    EXPECT_EQ("Local Two: yes\n", out);

    ASSERT_EQ(0, run_cli(env, "temporary-by-part NEWC NEW-1 BORS BS-LM358", &out)) << out;
    EXPECT_EQ("temporary part NEWC NEW-1 accepted: yes\n", out);
    EXPECT_NE(0, run_cli(env, "temporary-by-package NEWC NEW-2 NOPE", &out));
    EXPECT_EQ("kvr__wsa_add_temporary_by_package failed: 296007\n", out);
}

}  // namespace
