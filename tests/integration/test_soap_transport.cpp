// The transport of the SOAP road against hand-written peers on 127.0.0.1
// (direct mode, the SOAP-protocol flag set, plain HTTP): a reply that fails to
// read leaves nothing on the kept-alive connection for the next call.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvr/wsa/wsa_legacy.h"
#include "kvr/wsa/wsa_state.h"
#include "soap_peer_fixture.h"
#include "soap_peer_replies.h"
#include "soap_test_support.h"
#include "test_support.h"
#include "wire_support.h"

namespace {

using namespace kvr_test;
using Clock = std::chrono::steady_clock;

std::string parts_doc(size_t k) { return "<parts><part><mcode>M</mcode><mpn>P" + std::to_string(k) + "</mpn></part></parts>"; }

struct Search {
    int rc = -1;
    std::string doc;
    double seconds = 0;
};

Search find_part()
{
    const kvr_filter_t f = make_filter(0, "mpn", 7, "P*");
    char *resp = nullptr;
    Search s;
    const auto start = Clock::now();
    s.rc = kvr__wsa_find_part_Old(&f, 1, &resp);
    s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (resp != nullptr) s.doc = take(resp);
    return s;
}

class SoapTransport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/kvr-soap-transport-XXXXXX";
        dir_ = mkdtemp(tmpl) ? tmpl : "";
    }
    static void TearDownTestSuite()
    {
        if (!dir_.empty() && system(("rm -rf '" + dir_ + "'").c_str()) != 0) {
        }
    }
    void SetUp() override
    {
        ASSERT_FALSE(dir_.empty());
        kvr_wsa_reset_state();
        hesk_stub__cfg_reset();
        env.clear_connection();
    }
    void TearDown() override
    {
        kvr_wsa_reset_state();
        hesk_stub__cfg_reset();
    }
    // The library set up for the peer at host_port, as after its first
    // connection, with a time-out of timeout seconds.
    void connect_to(const std::string &host_port, int port, int timeout)
    {
        ASSERT_TRUE(init_direct_soap(env, dir_, host_port, dir_ + "/report"));
        http_scheme = 1;
        server_descriptor.timeout = timeout;
        soap_connected_to(port);
    }

    static std::string dir_;
    EnvGuard env;
};
std::string SoapTransport::dir_;

// ---- a reply that fails to read ------------------------------------------------------------------

Search get_version()
{
    char *resp = nullptr;
    Search s;
    s.rc = kvr__wsa_get_version(&resp);
    if (resp != nullptr) s.doc = take(resp);
    return s;
}

std::string version_text(size_t k) { return "5.2.0-x-" + std::to_string(k) + "-2.0"; }

struct BrokenCase {
    const char *name;
    std::string first;  // the first reply: it fails to read and leaves its rest unread
    Search (*call)();
    std::string (*answer)(size_t k);  // the reply to request k
    std::string (*result)(size_t k);  // what call k returns
};
std::ostream &operator<<(std::ostream &os, const BrokenCase &c) { return os << c.name; }

std::vector<BrokenCase> broken_cases()
{
    std::string rest;
    while (rest.size() < 200 * 1024) rest += "<p:x>0123456789</p:x>";
    const auto search_answer = [](size_t k) { return search_reply("findParts", parts_doc(k), false); };
    const auto version_answer = [](size_t k) { return version_reply(version_text(k), false); };
    return {
        {"EnvelopeChildInTheResponse",
         http_reply(g2_envelope("<p:findPartsResponse><SOAP-ENV:Detail>x</SOAP-ENV:Detail>" + rest +
                                "</p:findPartsResponse>"),
                    200, "application/soap+xml; charset=utf-8", "", false),
         find_part, search_answer, parts_doc},
        // the context's limit of one text, and a megabyte more
        {"TextOverTheContextsLimit",
         http_reply(g2_envelope("<p:getVersionResponse><p:return>" +
                                std::string(KVR_SOAP_MAX_LENGTH + 1024 * 1024, '5') +
                                "</p:return></p:getVersionResponse>"),
                    200, "application/soap+xml; charset=utf-8", "", false),
         get_version, version_answer, version_text},
    };
}

class SoapBrokenReply : public SoapTransport, public ::testing::WithParamInterface<BrokenCase> {};

// Eight calls on one kept-alive connection; the first reply breaks off with
// its rest still on the connection: every later call reads its own answer, on
// a connection of its own.
TEST_P(SoapBrokenReply, LeavesNothingForTheNextCall)
{
    const BrokenCase &c = GetParam();
    size_t next = 0;
    ServerOptions keep;
    keep.keep_alive = true;
    keep.max_connections = 4;
    RecordingServer peer(
        [&](int fd, const std::string &) {
            const size_t k = next++;
            send_all(fd, k == 0 ? c.first : c.answer(k));
        },
        keep);
    ASSERT_TRUE(peer.started());
    connect_to(peer.host_port(), peer.port(), 10);
    EXPECT_EQ(KVR_WSA_CANNOT_CONNECT, c.call().rc);
    for (size_t k = 1; k < 8; ++k) {
        SCOPED_TRACE(k);
        const Search s = c.call();
        EXPECT_EQ(0, s.rc);
        EXPECT_EQ(c.result(k), s.doc);
    }
    const auto records = peer.records();
    ASSERT_EQ(8u, records.size());
    EXPECT_EQ(1, records[0].connection);
    // the failed call closed its connection; the next ones share a new one
    for (size_t k = 1; k < records.size(); ++k) EXPECT_EQ(2, records[k].connection) << k;
}

INSTANTIATE_TEST_SUITE_P(Replies, SoapBrokenReply, ::testing::ValuesIn(broken_cases()),
                         [](const ::testing::TestParamInfo<BrokenCase> &i) { return std::string(i.param.name); });

}  // namespace
