// The SOAP call machinery against real peers on 127.0.0.1: the generated
// server over TLS with the test CA (direct mode with the SOAP-protocol flag,
// set through the module state), certificates the library must refuse, the
// mapping of every runtime failure a peer can produce, server exceptions from
// the generated server, and the CONNECT request through an HTTP proxy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "kvr/wsa/wsa_connection.h"
#include "kvr/wsa/wsa_login.h"
#include "kvr/wsa/wsa_soap_calls.h"
#include "kvr/wsa/wsa_state.h"
#include "soap_peer_fixture.h"
#include "soap_test_support.h"
#include "squid_fixture.h"
#include "test_support.h"

using kvr_test::EnvGuard;
using kvr_test::LogCapture;
using kvr_test::RecordingServer;
using kvr_test::SoapPeer;
using kvr_test::SoapPeerOptions;

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SoapCallsPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvr_wsa_reset_state();
        hesk_stub__cfg_reset();
        env.clear_connection();
        char tmpl[] = "/tmp/kvr_soap_calls_XXXXXX";
        const char *p = mkdtemp(tmpl);
        ASSERT_NE(nullptr, p);
        dir = p;
        report = dir + "/ws.zrm";
    }
    void TearDown() override
    {
        kvr_wsa_reset_state();
        hesk_stub__cfg_reset();
        if (!dir.empty() && system(("rm -rf '" + dir + "'").c_str()) != 0) {
        }
    }
    // Direct mode with the SOAP-protocol flag against host_port, trusting
    // ca_file (the test CA unless given).
    void init_direct(const std::string &host_port, const std::string &ca_file = "")
    {
        ASSERT_TRUE(SoapPeer::install_ca(dir, ca_file.empty() ? SoapPeer::test_ca_file() : ca_file));
        env.set("ZRM_DIRECT_CONNECTION", "YES");
        env.set("ZRM_SERVICE_HOST", host_port.c_str());
        env.set("ZRM_SERVICE_TIMEOUT", "10");
        soap_protocol = 1;
        ASSERT_EQ(0, kvr__wsa_init((dir + "/ws").c_str()));
        ASSERT_NE(nullptr, soap_descriptor);
        ASSERT_EQ(0, zrm_offline);
    }
    // As after a successful first connection to host:port.
    void connected_to(int port, const char *host = "127.0.0.1")
    {
        KVR_FREE(server_descriptor.host_url);
        server_descriptor.host_url = hesk__str_dup_fn(host, __FILE__, __LINE__);
        server_descriptor.port = port;
        service_approved = 1;
        server_compatible = 1;
        zrm_offline = 0;
    }

    EnvGuard env;
    std::string dir;
    std::string report;
};

// ---- TLS with the installation's CA file ------------------------------------------------------

TEST_F(SoapCallsPeerTest, VersionOverTlsWithTheTestCa)
{
    SoapPeerOptions o;
    o.tls = true;
    o.version_text = kvr_test::kSoapPeerGoodVersion;
    SoapPeer peer(o);
    ASSERT_TRUE(peer.started()) << peer.error();
    init_direct(peer.host_port());

    // the first connection reads the version over SOAP, then the call itself
    char *version = nullptr;
    ASSERT_EQ(0, kvr__wsa_get_version(&version));
    ASSERT_NE(nullptr, version);
    EXPECT_STREQ(kvr_test::kSoapPeerGoodVersion, version);
    KVR_FREE(version);
    EXPECT_EQ(1, service_approved);
    EXPECT_EQ(1, server_compatible);
    EXPECT_EQ(peer.port(), server_descriptor.port);
    const auto seen = peer.requests();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("/gateway2/services/DorvakApplicationsServices", seen[0]);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_FALSE(std::ifstream(report).good()) << "no failure, no report";
}

struct RefusedCase {
    const char *name;
    const char *certificate;  // the peer's
    bool other_ca;            // the installation trusts another CA
};

class SoapTlsRefusedTest : public SoapCallsPeerTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SoapTlsRefusedTest, RefusedAndNothingSent)
{
    SoapPeerOptions o;
    o.tls = true;
    o.certificate = GetParam().certificate;
    o.version_text = kvr_test::kSoapPeerGoodVersion;
    SoapPeer peer(o);
    ASSERT_TRUE(peer.started()) << peer.error();
    init_direct(peer.host_port(), GetParam().other_ca ? SoapPeer::other_ca_file() : "");
    connected_to(peer.port());
    LogCapture log;
    char *version = nullptr;
    EXPECT_EQ(296003, kvr_wsa_version_soap(&version));
    EXPECT_EQ(nullptr, version);
    EXPECT_TRUE(peer.requests().empty()) << "no request may reach an unverified peer";
    EXPECT_NE(std::string::npos, read_file(report).find("COMMUNICATION ERROR REPORT"));
    EXPECT_TRUE(log.contains("ACTION: Unable to connect to ZRM: for details please see - " + report));
}

INSTANTIATE_TEST_SUITE_P(Certificates, SoapTlsRefusedTest,
                         ::testing::Values(RefusedCase{"AnotherCa", "server", true},
                                           RefusedCase{"SelfSigned", "selfsigned", false},
                                           RefusedCase{"WrongHostName", "wrong", false},
                                           RefusedCase{"Expired", "expired", false}),
                         [](const ::testing::TestParamInfo<RefusedCase> &i) { return i.param.name; });

TEST_F(SoapCallsPeerTest, HostNameIsCheckedByName)
{
    // the server certificate names localhost and 127.0.0.1: both pass
    SoapPeerOptions o;
    o.tls = true;
    SoapPeer peer(o);
    ASSERT_TRUE(peer.started()) << peer.error();
    init_direct(peer.host_port());
    for (const char *host : {"127.0.0.1", "localhost"}) {
        connected_to(peer.port(), host);
        char *version = nullptr;
        EXPECT_EQ(0, kvr_wsa_version_soap(&version)) << host;
        EXPECT_STREQ("4.2.0", version);
        KVR_FREE(version);
    }
}

// ---- the version reply ------------------------------------------------------------------------------

TEST_F(SoapCallsPeerTest, VersionReplyWithoutItsTextIsMalformed)
{
    const std::string body = kvr_test::soap_envelope(
        "<ns1:getVersionResponse xmlns:ns1=\"https://gateway.zrm.dorvak.example/gateway2/services\"/>");
    RecordingServer server(kvr_test::http_reply(body), 2);
    init_direct("127.0.0.1:" + std::to_string(server.port()));
    http_scheme = 1;
    connected_to(server.port());
    LogCapture log;
    char *version = nullptr;
    EXPECT_EQ(296001, kvr_wsa_version_soap(&version));
    EXPECT_EQ(nullptr, version);
    EXPECT_TRUE(log.contains("((ullong)(response.return_) > 1000)"));

}

}  // namespace
