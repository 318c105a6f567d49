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
#include <memory>
#include <sstream>
#include <string>

#include "kvr/wsa/soap/wsa_soap.h"
#include "child_process.h"
#include "clean_state.h"
#include "kvr/wsa/wsa_connection.h"
#include "kvr/wsa/wsa_state.h"
#include "soap_peer_fixture.h"
#include "soap_test_support.h"
#include "squid_fixture.h"
#include "test_support.h"

using kvr_test::free_loopback_port;
using kvr_test::LogCapture;
using kvr_test::RecordingServer;
using kvr_test::SoapPeer;
using kvr_test::SoapPeerOptions;

using kvr_test::read_file;

namespace {


class SoapCallsPeerTest : public kvr_test::CleanTest {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    // Direct mode with the SOAP-protocol flag against host_port, trusting
    // ca_file (the test CA unless given).
    void init_direct(const std::string &host_port, const std::string &ca_file = "")
    {
        ASSERT_TRUE(kvr_test::init_direct_soap(env, dir, host_port, dir + "/ws", ca_file));
    }
    // As after a successful first connection to host:port.
    void connected_to(int port, const char *host = "127.0.0.1") { kvr_test::soap_connected_to(port, host); }

    kvr_test::TempDir tmp_{"kvr_soap_calls"};
    const std::string dir = tmp_.path();
    const std::string report = dir + "/ws.zrm";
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

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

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

TEST_F(SoapCallsPeerTest, VersionReleasesAnEarlierText)
{
    SoapPeerOptions o;
    o.tls = true;
    SoapPeer peer(o);
    ASSERT_TRUE(peer.started()) << peer.error();
    init_direct(peer.host_port());
    connected_to(peer.port());
    char *version = hesk__str_dup_fn("an earlier text", __FILE__, __LINE__);
    const long before = hesk_stub__live_allocations();
    ASSERT_EQ(0, kvr_wsa_version_soap(&version));
    EXPECT_STREQ("4.2.0", version);
    EXPECT_EQ(before, hesk_stub__live_allocations()) << "the earlier text was released";
    KVR_FREE(version);
    // offline: refused after the reason is logged, nothing sent
    zrm_offline = 1;
    LogCapture log;
    EXPECT_EQ(296040, kvr_wsa_version_soap(&version));
    EXPECT_EQ(nullptr, version);
    EXPECT_TRUE(log.contains("ERROR: No connection established with ZRM server"));
    EXPECT_EQ(1u, peer.requests().size());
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

// ---- runtime failures and server exceptions, produced by peers -------------------------------

const std::string kPrefix = KVR_EXCEPTION_PREFIX;

struct FailureCase {
    const char *name;
    // exactly one of: a reply of a recording server, a fault reason of the
    // generated server, or (both empty) a refused connection
    std::string reply;
    std::string fault;
    int status;
    const char *report;  // message of the ACTION line; nullptr: no report
    std::string in_report;  // a text the report holds
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << (c.name ? c.name : c.fault.substr(0, 80).c_str());
}

std::string http_status(int status, const std::string &content_type, const std::string &body)
{
    return kvr_test::http_reply(body, status, content_type);
}

std::vector<FailureCase> failure_cases()
{
    std::vector<FailureCase> c = {
        {"RefusedConnection", "", "", 296009, "Unable to connect to ZRM", "COMMUNICATION ERROR REPORT"},
        {"Http404", http_status(404, "text/html", "<html>gone</html>"), "", 296003,
         "Unable to connect to ZRM", "404"},
        {"Http407", http_status(407, "text/html", "<html>proxy</html>"), "", 296045,
         "Unable to connect to ZRM", "407"},
        {"Http500NotSoap", http_status(500, "text/html", "<html>broken</html>"), "", 296001,
         "Unable to connect to ZRM", "500"},
        // the runtime reports a body that is no XML as error 200, which no row maps
        {"NotXml", http_status(200, "application/soap+xml; charset=utf-8", "this is not XML at all"), "",
         296001, "Unable to connect to ZRM", "Error 200"},
        {"FaultWithoutColon", "", kPrefix + "dao.exceptions.NoColonHere", 296010, nullptr, ""},
        {"ClassName501", "", kPrefix + std::string(501 - kPrefix.size(), 'x') + ": long", 296010, nullptr, ""},
        {"UnknownClass", "", kPrefix + "dao.exceptions.SomethingElse: what", 296010, "Server error",
         "SomethingElse"},
        {"OtherFault", "", "java.lang.NullPointerException: oops", 296003, "Unable to connect to ZRM",
         "NullPointerException"},
    };
    for (const auto &row : server_exception_table) {
        const std::string cls = row.class_name;
        c.push_back({nullptr, "", cls + ": the service says no", row.code,
                     row.report ? "Server exception" : nullptr, cls});
    }
    return c;
}

class SoapFailureTest : public SoapCallsPeerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SoapFailureTest, StatusReportActionLineAndTheNextCall)
{
    const FailureCase &c = GetParam();
    SoapPeerOptions o;
    o.version_text = kvr_test::kSoapPeerGoodVersion;
    SoapPeer good(o);
    ASSERT_TRUE(good.started()) << good.error();
    std::unique_ptr<RecordingServer> bad;
    int port = good.port();
    if (!c.reply.empty()) {
        bad.reset(new RecordingServer(c.reply));
        port = bad->port();
    } else if (c.fault.empty()) {
        port = free_loopback_port();
    }
    init_direct("127.0.0.1:" + std::to_string(port));
    http_scheme = 1;
    connected_to(port);
    char *saved_initiator = request_descriptor.initiator;
    const std::string fault_initiator = "FAULT:" + c.fault;
    if (!c.fault.empty()) request_descriptor.initiator = const_cast<char *>(fault_initiator.c_str());

    // an earlier report is replaced by this failure's
    { std::ofstream(report) << "EARLIER REPORT\n"; }
    LogCapture log;
    char *version = nullptr;
    EXPECT_EQ(c.status, kvr_wsa_version_soap(&version)) << read_file(report);
    EXPECT_EQ(nullptr, version) << "the caller's output stays none";
    request_descriptor.initiator = saved_initiator;
    const std::string text = read_file(report);
    if (c.report != nullptr) {
        EXPECT_TRUE(log.contains(std::string("ACTION: ") + c.report + ": for details please see - " + report))
            << log.text();
        EXPECT_EQ(std::string::npos, text.find("EARLIER REPORT"));
        EXPECT_NE(std::string::npos, text.find("COMMUNICATION ERROR REPORT FOR ZRM WEB SERVICES\n"));
        EXPECT_NE(std::string::npos, text.find(c.in_report)) << text;
    } else {
        EXPECT_FALSE(log.contains("ACTION"));
        EXPECT_EQ("EARLIER REPORT\n", text) << "no report for this class";
    }
    EXPECT_EQ(c.status == 296009 ? 0 : 1, service_approved);

    // the next call works (after a TCP failure through a new first connection)
    KVR_FREE(server_descriptor.host_url);
    server_descriptor.host_url = hesk__str_dup_fn(("127.0.0.1:" + std::to_string(good.port())).c_str(),
                                                  __FILE__, __LINE__);
    if (service_approved) kvr_wsa_parse_host_port(server_descriptor.host_url, &server_descriptor.port);
    ASSERT_EQ(0, kvr_wsa_version_soap(&version)) << log.text();
    EXPECT_STREQ(kvr_test::kSoapPeerGoodVersion, version);
    KVR_FREE(version);
}

std::string failure_name(const ::testing::TestParamInfo<FailureCase> &i)
{
    if (i.param.name != nullptr) return i.param.name;
    std::string cls = i.param.fault.substr(0, i.param.fault.find(':'));
    return "Exception" + cls.substr(cls.rfind('.') + 1);
}

INSTANTIATE_TEST_SUITE_P(Peers, SoapFailureTest, ::testing::ValuesIn(failure_cases()), failure_name);

TEST_F(SoapCallsPeerTest, ServerFaultErrorNumberOfTheGeneratedServer)
{
    // what the runtime reports for a fault of the generated server
    SoapPeer peer;
    ASSERT_TRUE(peer.started()) << peer.error();
    kvr_test::SoapContext soap(7);
    _DorvakApplicationsServices1__getVersion req = {};
    kvr_test::TestDescriptor<DorvakApplicationsServices4__RequestDescriptor, DorvakApplicationsServices2__ClientDetails>
        d;
    const std::string initiator = "FAULT:" + kPrefix + "domain.cc.SPException: x";
    d.rd.initiator = const_cast<char *>(initiator.c_str());
    req.param0 = &d.rd;
    _DorvakApplicationsServices1__getVersionResponse resp = {};
    const int rc = soap_call___DorvakApplicationsServices__getVersion(
        soap, peer.endpoint("DorvakApplicationsServices").c_str(), nullptr, &req, &resp);
    EXPECT_EQ(SOAP_SVR_FAULT, rc) << "never 5";
}

// ---- HTTP proxy --------------------------------------------------------------------------------

TEST_F(SoapCallsPeerTest, ConnectRequestCarriesNoServiceCredentials)
{
    RecordingServer proxy("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    ASSERT_GT(proxy.port(), 0);
    hesk_stub__cfg_set("zrm_server_user", "svc-user");
    hesk_stub__cfg_set("zrm_server_password", "Svc-Secret-9");
    env.set("ZRM_SERVICE_PROXY_HOST", "127.0.0.1");
    env.set("ZRM_SERVICE_PROXY_PORT", std::to_string(proxy.port()).c_str());
    env.set("ZRM_SERVICE_PROXY_USER", "puser");
    env.set("ZRM_SERVICE_PROXY_PASSWORD", "ppass");
    const int target = free_loopback_port();
    init_direct("127.0.0.1:" + std::to_string(target));
    connected_to(target);
    char *version = nullptr;
    EXPECT_NE(0, kvr_wsa_version_soap(&version));
    EXPECT_EQ(nullptr, version);
    const std::string head = RecordingServer::head_of(proxy.request());
    EXPECT_EQ(0u, head.find("CONNECT 127.0.0.1:" + std::to_string(target) + " HTTP/1.1\r\n")) << head;
    // puser:ppass
    EXPECT_NE(std::string::npos, head.find("\r\nProxy-Authorization: Basic cHVzZXI6cHBhc3M=")) << head;
    EXPECT_EQ(std::string::npos, head.find("\r\nAuthorization:")) << head;
    EXPECT_EQ(std::string::npos, head.find("c3ZjLXVzZXI6U3ZjLVNlY3JldC05")) << "svc-user:Svc-Secret-9";
}

TEST_F(SoapCallsPeerTest, PlainRequestThroughTheProxyKeepsTheServiceCredentials)
{
    RecordingServer proxy("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    ASSERT_GT(proxy.port(), 0);
    hesk_stub__cfg_set("zrm_server_user", "svc-user");
    hesk_stub__cfg_set("zrm_server_password", "Svc-Secret-9");
    env.set("ZRM_SERVICE_PROXY_HOST", "127.0.0.1");
    env.set("ZRM_SERVICE_PROXY_PORT", std::to_string(proxy.port()).c_str());
    const int target = free_loopback_port();
    init_direct("127.0.0.1:" + std::to_string(target));
    http_scheme = 1;
    connected_to(target);
    char *version = nullptr;
    EXPECT_NE(0, kvr_wsa_version_soap(&version));
    const std::string head = RecordingServer::head_of(proxy.request());
    EXPECT_EQ(0u, head.find("POST http://127.0.0.1:" + std::to_string(target) +
                            "/gateway2/services/DorvakApplicationsServices HTTP/1.1\r\n"))
        << head;
    EXPECT_NE(std::string::npos, head.find("\r\nAuthorization: Basic c3ZjLXVzZXI6U3ZjLVNlY3JldC05")) << head;
}

TEST_F(SoapCallsPeerTest, CallThroughTheProxyTunnel)
{
    SoapPeerOptions o;
    o.tls = true;
    SoapPeer peer(o);
    ASSERT_TRUE(peer.started()) << peer.error();
    kvr_test::SquidOptions so;
    so.connect_ports = {peer.port()};
    kvr_test::Squid squid(so);
    if (!squid.started()) GTEST_SKIP() << squid.error();
    env.set("ZRM_SERVICE_PROXY_HOST", "127.0.0.1");
    env.set("ZRM_SERVICE_PROXY_PORT", std::to_string(squid.port()).c_str());
    env.set("ZRM_SERVICE_PROXY_USER", so.user.c_str());
    env.set("ZRM_SERVICE_PROXY_PASSWORD", so.password.c_str());
    init_direct(peer.host_port());
    connected_to(peer.port());
    char *version = nullptr;
    ASSERT_EQ(0, kvr_wsa_version_soap(&version));
    EXPECT_STREQ("4.2.0", version);
    KVR_FREE(version);
    EXPECT_EQ(1u, peer.requests().size());
    // squid logs a tunnel when it closes
    kvr__wsa_close();
    std::string log;
    for (int i = 0; i < 100 && log.find("CONNECT") == std::string::npos; ++i) {
        usleep(50 * 1000);
        log = squid.access_log();
    }
    EXPECT_NE(std::string::npos, log.find("CONNECT 127.0.0.1:" + std::to_string(peer.port()))) << log;
}

TEST_F(SoapCallsPeerTest, WrongProxyPasswordGivesProxyAuthentication)
{
    SoapPeerOptions o;
    o.tls = true;
    SoapPeer peer(o);
    ASSERT_TRUE(peer.started()) << peer.error();
    kvr_test::SquidOptions so;
    so.connect_ports = {peer.port()};
    kvr_test::Squid squid(so);
    if (!squid.started()) GTEST_SKIP() << squid.error();
    env.set("ZRM_SERVICE_PROXY_HOST", "127.0.0.1");
    env.set("ZRM_SERVICE_PROXY_PORT", std::to_string(squid.port()).c_str());
    env.set("ZRM_SERVICE_PROXY_USER", so.user.c_str());
    env.set("ZRM_SERVICE_PROXY_PASSWORD", "not-the-password");
    init_direct(peer.host_port());
    connected_to(peer.port());
    char *version = nullptr;
    EXPECT_EQ(296045, kvr_wsa_version_soap(&version));
    EXPECT_EQ(nullptr, version);
    EXPECT_TRUE(peer.requests().empty());
}

}  // namespace
