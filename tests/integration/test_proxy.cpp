// Direct mode through a real HTTP proxy (squid with Basic authentication) on
// 127.0.0.1: the exchange tunnels with CONNECT to the emulator's TLS port.
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "clean_state.h"
#include "emulator_fixture.h"
#include "kvr/wsa/wsa_state.h"
#include "socket_probe.h"
#include "squid_fixture.h"
#include "test_support.h"

using kvr_test::Emulator;
using kvr_test::LogCapture;
using kvr_test::make_filter;
using kvr_test::release_search;
using kvr_test::Squid;
using kvr_test::SquidOptions;

namespace {

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One TLS emulator and one squid for the suite; every test starts from a
// clean library state and a reset emulator.
class ProxyTest : public kvr_test::CleanTest {
protected:
    static Emulator *emu_;
    static Squid *squid_;
    static SquidOptions proxy_;

    static void SetUpTestSuite()
    {
        emu_ = new Emulator(kvr_test::https_options());
        proxy_.connect_ports = {emu_->port()};
        squid_ = new Squid(proxy_);
    }
    static void TearDownTestSuite()
    {
        delete squid_;
        delete emu_;
        squid_ = nullptr;
        emu_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(emu_->started()) << emu_->error();
        if (!squid_->started()) GTEST_SKIP() << "squid cannot run here: " << squid_->error();
        ASSERT_TRUE(emu_->reset()) << emu_->error();
        Emulator::trust_test_ca();
        env.set("ZRM_SERVICE_TIMEOUT", "10");
        env.set("ZRM_DIRECT_CONNECTION", "YES");
        env.set("ZRM_SERVICE_HOST", "localhost");
    }

    // Initialises direct mode with the proxy; user or password nullptr
    // leaves that variable unset.
    void init(const char *user, const char *password)
    {
        env.set("ZRM_SERVICE_PROXY_HOST", "127.0.0.1");
        env.set("ZRM_SERVICE_PROXY_PORT", std::to_string(squid_->port()).c_str());
        env.set("ZRM_SERVICE_PROXY_USER", user);
        env.set("ZRM_SERVICE_PROXY_PASSWORD", password);
        ASSERT_EQ(0, kvr__wsa_init(nullptr));
        ASSERT_EQ(1, proxy_in_use);
        server_descriptor.port = emu_->port();  // the certificate names localhost
    }

    // One part search through the exported interface.
    int find_part(kvr_search_response_t &r)
    {
        kvr_filter_t f = make_filter(2, "manufacturer.mcode", 0, "VISH");
        return kvr__wsa_find_part(&f, 1, &r);
    }

    std::string tunnel() const
    {
        return "CONNECT localhost:" + std::to_string(emu_->port());
    }
};

Emulator *ProxyTest::emu_ = nullptr;
Squid *ProxyTest::squid_ = nullptr;
SquidOptions ProxyTest::proxy_;

TEST_F(ProxyTest, GoodCredentialsTunnelToTheService)
{
    LogCapture log;
    log.clear();
    init(proxy_.user.c_str(), proxy_.password.c_str());
    kvr_search_response_t r = {};
    ASSERT_EQ(0, find_part(r)) << log.text();
    ASSERT_EQ(5, r.num);
    EXPECT_STREQ("VISH", r.part_keys[0].mcode);
    release_search(r);

    const auto seen = emu_->requests();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("/zrmservices/rest/parts/search/names", seen[0].path);
    // the tunnel went through the proxy, authenticated
    const std::string access = squid_->access_log();
    EXPECT_NE(std::string::npos, access.find("TCP_TUNNEL/200")) << access;
    EXPECT_NE(std::string::npos, access.find(tunnel() + " " + proxy_.user + " ")) << access;

    const std::string assigned = "NONE: PROXY assigned: host=127.0.0.1, port=" +
                                 std::to_string(squid_->port()) + ", user=" + proxy_.user;
    const auto lines = lines_of(log.text());
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), assigned)) << log.text();
    EXPECT_EQ(0, log.count_level("ERROR")) << log.text();
    EXPECT_EQ(std::string::npos, log.text().find(proxy_.password)) << log.text();
}

// The tunnel to the proxy is the pre-connected channel and has TCP_NODELAY
// while the request waits.
TEST_F(ProxyTest, TunnelHasNoDelay)
{
    init(proxy_.user.c_str(), proxy_.password.c_str());
    ASSERT_TRUE(emu_->script(R"({"path":"/zrmservices/rest/parts/search/names","delay_ms":1000,)"
                             R"("body":"[{\"mcode\":\"VISH\",\"mpn\":\"P1\"}]"})"));
    std::vector<int> flags;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (seen || emu_->requests().empty()) return;
        seen = true;
        flags = kvr_test::nodelay_towards(squid_->port());
    });
    poll.start(20);
    kvr_search_response_t r = {};
    EXPECT_EQ(0, find_part(r));
    EXPECT_EQ(1, r.num);
    release_search(r);
    poll.stop();
    ASSERT_TRUE(seen);
    EXPECT_EQ(std::vector<int>{1}, flags);
}

// The proxy refuses the tunnel: 407 gives 293061, reported once, the request
// never reaches the service, the password never reaches the log, and the
// next request with good credentials works.
TEST_F(ProxyTest, RefusedAuthenticationIsReportedOnceAndRecovers)
{
    struct Case {
        const char *name;
        const char *user;
        const char *password;
    };
    const std::string wrong = "not-" + proxy_.password;
    const Case cases[] = {
        {"wrong password", proxy_.user.c_str(), wrong.c_str()},
        {"unknown user", "nobody-here", proxy_.password.c_str()},
        {"no credentials", nullptr, nullptr},
    };
    const std::string required = "NONE: Proxy authentication required for host = 127.0.0.1, port = " +
                                 std::to_string(squid_->port());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emu_->reset());
        LogCapture log;
        log.clear();
        init(c.user, c.password);
        kvr_search_response_t r = {};
        EXPECT_EQ(KVR_ZRM_PROXY_AUTH, find_part(r)) << log.text();
        EXPECT_EQ(0, r.num);
        EXPECT_EQ(nullptr, r.part_keys);
        EXPECT_EQ(1, log.count_level("ERROR")) << log.text();
        // Qt asks once and gives up when no credentials are supplied
        const auto lines = lines_of(log.text());
        EXPECT_EQ(1, std::count(lines.begin(), lines.end(), required)) << log.text();
        EXPECT_EQ(std::string::npos, log.text().find(proxy_.password)) << log.text();
        if (c.password) {
            EXPECT_EQ(std::string::npos, log.text().find(c.password)) << log.text();
        }
        EXPECT_TRUE(emu_->requests().empty());
        EXPECT_NE(std::string::npos, squid_->access_log().find("TCP_DENIED/407")) << squid_->access_log();

        kvr__wsa_close();
        init(proxy_.user.c_str(), proxy_.password.c_str());
        ASSERT_EQ(0, find_part(r)) << log.text();
        EXPECT_EQ(5, r.num);
        release_search(r);
    }
}

}  // namespace
