// The transport of the SOAP road against hand-written peers on 127.0.0.1
// (direct mode, the SOAP-protocol flag set, plain HTTP): a reply that fails to
// read leaves nothing on the kept-alive connection for the next call, the
// whole call ends within the time-out however slowly a peer answers or
// accepts, and a reply the context's guard refuses is a read error with a
// clear log line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvr/wsa/soap/wsa_soap.h"
#include "clean_state.h"
#include "kvr/wsa/wsa_state.h"
#include "soap_peer_fixture.h"
#include "soap_peer_replies.h"
#include "soap_test_support.h"
#include "test_support.h"
#include "wire_support.h"

namespace {

using namespace kvr_test;
using Clock = std::chrono::steady_clock;

const int kTimeOut = 2;  // seconds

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

class SoapTransport : public kvr_test::CleanTest {
protected:
    static void SetUpTestSuite()
    {
        tmp_ = new kvr_test::TempDir("kvr-soap-transport");
        dir_ = tmp_->path();
    }
    static void TearDownTestSuite()
    {
        delete tmp_;
        tmp_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(dir_.empty());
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

    inline static kvr_test::TempDir *tmp_ = nullptr;
    inline static std::string dir_;
};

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

// ---- the whole call within the time-out ------------------------------------------------------

struct SlowCase {
    const char *name;
    size_t slow_bytes;  // how much of the reply comes slowly (the rest at once)
    size_t piece;
    int every_ms;
    int pad_lines;  // header lines put after the status line
};
std::ostream &operator<<(std::ostream &os, const SlowCase &c) { return os << c.name; }

const SlowCase kSlowCases[] = {
    // 40 bytes a second, the whole reply: about 20 s
    {"ReplyAt40BytesASecond", std::string::npos, 4, 100, 0},
    // each byte well within the per-receive time-out: 18 s
    {"OneByteEvery1500ms", 12, 1, 1500, 0},
    // the header block at 8 bytes a second: 20 s
    {"HeaderLinesAt8BytesASecond", 160, 1, 125, 10},
};

class SoapSlowPeer : public SoapTransport, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(SoapSlowPeer, TheCallEndsWithinTheTimeOut)
{
    const SlowCase &c = GetParam();
    std::string reply = search_reply("findParts", parts_doc(1), true, 600);
    for (int i = 0; i < c.pad_lines; ++i) reply.insert(reply.find("\r\n") + 2, "X-Pad-" + std::to_string(10 + i) + ": 012\r\n");
    RecordingServer peer([&](int fd, const std::string &) {
        const size_t slow = std::min(c.slow_bytes, reply.size());
        if (drip(fd, reply.substr(0, slow), c.piece, c.every_ms)) send_all(fd, reply.substr(slow));
    });
    ASSERT_TRUE(peer.started());
    connect_to(peer.host_port(), peer.port(), kTimeOut);
    LogCapture log;
    const Search s = find_part();
    EXPECT_EQ(KVR_WSA_CANNOT_CONNECT, s.rc);
    EXPECT_EQ("", s.doc);
    EXPECT_LT(s.seconds, 3.0 * kTimeOut);
    EXPECT_TRUE(log.contains("ERROR: SOAP call 6 ended: the call did not end within its time-out (time-out 2 s)\n"))
        << log.text();
    RecordProperty("seconds", std::to_string(s.seconds));
    std::printf("[ %s ] status %d after %.2f s (time-out %d s)\n", c.name, s.rc, s.seconds, kTimeOut);
}

INSTANTIATE_TEST_SUITE_P(Peers, SoapSlowPeer, ::testing::ValuesIn(kSlowCases),
                         [](const ::testing::TestParamInfo<SlowCase> &i) { return std::string(i.param.name); });

// A listening socket whose accept queue is full: the kernel drops the SYN of
// every further connect, as an unreachable host does.
class FullBacklog {
public:
    FullBacklog()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd_, 0) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        for (int i = 0; i < 3; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (c < 0) continue;
            if (::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 || errno == EINPROGRESS) fillers_.push_back(c);
            else ::close(c);
        }
    }
    ~FullBacklog()
    {
        for (int c : fillers_) ::close(c);
        if (fd_ >= 0) ::close(fd_);
    }
    FullBacklog(const FullBacklog &) = delete;
    FullBacklog &operator=(const FullBacklog &) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

TEST_F(SoapTransport, AConnectThatGetsNoAnswerEndsWithinTheTimeOut)
{
    FullBacklog blackhole;
    ASSERT_GT(blackhole.port(), 0);
    connect_to("127.0.0.1:" + std::to_string(blackhole.port()), blackhole.port(), kTimeOut);
    LogCapture log;
    const Search s = find_part();
    // a TCP failure: the next operation connects anew
    EXPECT_EQ(KVR_WSA_TCP_FAILED, s.rc);
    EXPECT_EQ(0, kvr__wsa_service_approved());
    EXPECT_LT(s.seconds, 3.0 * kTimeOut);
    EXPECT_TRUE(log.contains("ERROR: SOAP call 6 ended: the call did not end within its time-out (time-out 2 s)\n"))
        << log.text();
    std::printf("[ connect without answer ] status %d after %.2f s (time-out %d s)\n", s.rc, s.seconds, kTimeOut);
}

// ---- replies the guard refuses -------------------------------------------------------------------

struct RefusedCase {
    const char *name;
    std::string body;
    const char *line;
};
std::ostream &operator<<(std::ostream &os, const RefusedCase &c) { return os << c.name; }

std::vector<RefusedCase> refused_cases()
{
    const std::string many = numbered_attributes(100000);
    return {
        {"NulInTagNames",
         "<p:findParts" + std::string(1, '\0') + "Response><p:return>AA==</p:return></p:findParts" +
             std::string(1, '\0') + "Response>",
         "ERROR: SOAP call 6 ended: the reply holds a NUL byte\n"},
        {"HundredThousandAttributes", "<p:findPartsResponse" + many + "><p:return>AA==</p:return></p:findPartsResponse>",
         "ERROR: SOAP call 6 ended: an element of the reply has more attributes than allowed\n"},
    };
}

class SoapRefusedReply : public SoapTransport, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SoapRefusedReply, IsAReadErrorWithItsReason)
{
    const RefusedCase &c = GetParam();
    RecordingServer peer(http_reply(g2_envelope(c.body)));
    ASSERT_TRUE(peer.started());
    connect_to(peer.host_port(), peer.port(), 10);
    LogCapture log;
    const Search s = find_part();
    EXPECT_EQ(KVR_WSA_CANNOT_CONNECT, s.rc);
    EXPECT_EQ("", s.doc);
    EXPECT_TRUE(log.contains(c.line)) << log.text();
    EXPECT_LT(s.seconds, 5.0);
}

INSTANTIATE_TEST_SUITE_P(Replies, SoapRefusedReply, ::testing::ValuesIn(refused_cases()),
                         [](const ::testing::TestParamInfo<RefusedCase> &i) { return std::string(i.param.name); });

}  // namespace
