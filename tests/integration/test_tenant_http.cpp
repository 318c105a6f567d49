// Tenant mode's own HTTP requests (the service version before the login):
// they carry the service account's credentials, so they go over the verified
// TLS of direct mode and never in clear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "kvr/wsa/wsa_state.h"
#include "tenant_fixture.h"
#include "test_support.h"
#include "webservices_hesk.h"

using kvr_test::Emulator;
using kvr_test::EmulatorOptions;
using kvr_test::LogCapture;
using kvr_test::RecordedRequest;

namespace {

const char kVersionPath[] = "/zrmservices/rest/config/server/local/version";

class TenantHttpTest : public kvr_test::StubbedTest {
protected:
    void SetUp() override
    {
        StubbedTest::SetUp();
        env.set("ZRM_CONTENT_SERVICE", "YES");
        env.set("ZRM_SERVICE_HOST", "localhost");  // the name in the test certificate
        env.set("ZRM_SERVICE_TIMEOUT", "10");
        ASSERT_TRUE(Emulator::trust_test_ca());
    }

    // Initialises tenant mode towards the emulator's port; the status of the
    // version request before any login.
    int version_from(Emulator &emu, std::string *text)
    {
        EXPECT_EQ(0, kvr__wsa_init(nullptr));
        server_descriptor.port = emu.port();
        char *v = nullptr;
        int st = kvr__wsa_get_version(&v);
        *text = v != nullptr ? v : "<null>";
        hesk__mem_free(v, 1, __FILE__, __LINE__);
        return st;
    }
};

TEST_F(TenantHttpTest, VersionBeforeTheLoginGoesOverVerifiedTls)
{
    Emulator emu(kvr_test::https_options());
    ASSERT_TRUE(emu.started()) << emu.error();
    ASSERT_TRUE(emu.script(std::string(R"({"path":")") + kVersionPath +
                           R"(","body":"12.1.0-tenant-1.0"})"));
    std::string version;
    LogCapture log;
    ASSERT_EQ(0, version_from(emu, &version)) << log.text();
    EXPECT_EQ("12.1.0-tenant-1.0", version);
    const std::vector<RecordedRequest> seen = emu.requests();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(kVersionPath, seen[0].path);
    EXPECT_EQ(0u, seen[0].header("Authorization").rfind("Basic ", 0));
    EXPECT_EQ("ZRM", seen[0].header("Name"));
    EXPECT_EQ(0, webservices_stub__call_count("login"));
}

// A peer that speaks plain HTTP, or TLS with a certificate that does not
// verify, never receives the request.
TEST_F(TenantHttpTest, NoRequestReachesAPeerWithoutVerifiedTls)
{
    struct {
        const char *name;
        EmulatorOptions options;
    } const peers[] = {
        {"plain_http", EmulatorOptions()},
        {"other_host_name", kvr_test::https_options("wrong")},
        {"unknown_ca", kvr_test::https_options("selfsigned")},
    };
    for (const auto &peer : peers) {
        SCOPED_TRACE(peer.name);
        kvr_wsa_reset_state();
        Emulator emu(peer.options);
        ASSERT_TRUE(emu.started()) << emu.error();
        std::string version;
        LogCapture log;
        EXPECT_NE(0, version_from(emu, &version));
        EXPECT_EQ("<null>", version);
        EXPECT_TRUE(emu.requests().empty());
    }
}

}  // namespace
