// One exchange against a peer that misbehaves: replies too large or endless,
// floods of header lines, waits the host ends, broken chunked framing,
// connections closed before the reply, authentication offers, compressed
// replies, and the descriptors the exchange may touch.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "clean_state.h"
#include "integration/child_process.h"
#include "integration/emulator_fixture.h"
#include "kvr/kvr_limits.h"
#include "kvr/zrm/zrm_entry.h"
#include "kvr/zrm/zrm_parsers.h"
#include "kvr/zrm/zrm_request.h"
#include "request_record.h"
#include "soap_test_support.h"
#include "socket_probe.h"
#include "suite_emulator.h"
#include "test_support.h"

using kvr_test::captured;
using kvr_test::Emulator;
using kvr_test::LogCapture;
using kvr_test::RecordedRequest;

namespace {

const char kVersionPath[] = "/zrmservices/rest/config/server/local/version";

// A request record as kvr_wsa_build_request leaves it; texts owned here.
class Record : public kvr_test::RequestRecord
{
public:
    Record(const Emulator &emu, int type, const std::string &path, bool direct = false)
        : RequestRecord(emu, type, path, direct, false)
    {
    }
};

std::string json_text(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A raw answer script: head (status line and headers), repeat written times
// times (below 0: endlessly), then tail; the connection closes hold_ms later.
std::string raw_script(const std::string &path, const std::string &head,
                       const std::string &repeat = "", long long times = 0,
                       const std::string &tail = "", long hold_ms = 0)
{
    return "{\"path\":" + json_text(path) + ",\"times\":0,\"raw\":" + json_text(head) +
           ",\"repeat\":" + json_text(repeat) + ",\"repeat_times\":" + std::to_string(times) +
           ",\"raw_tail\":" + json_text(tail) + ",\"hold_ms\":" + std::to_string(hold_ms) + "}";
}

std::string message_of(int status)
{
    char text[2000];
    hesk__err_mess(status, text);
    return text;
}

// Open sockets of this process connected to port.
int sockets_towards(int port)
{
    int n = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (dirent *e = readdir(dir)) {
        const int fd = atoi(e->d_name);
        if (fd > 2 && kvr_test::peer_port(fd) == port) ++n;
    }
    closedir(dir);
    return n;
}

class FaultTest : public kvr_test::SuiteEmulatorTest
{
protected:
    // The emulator still answers a plain request afterwards.
    void expectNextWorks()
    {
        ASSERT_TRUE(emu().reset());
        Record next(emu(), 0, kVersionPath);
        EXPECT_EQ(kvr_zrm_execute_raw(&next.rq), 0);
    }
};

// ---- kvr-cli in a child process: peak memory and address-space limits -----------------------

// "kvr-cli version" against the emulator with the given time-out (in
// seconds) and address-space limit (0: none).
kvr_test::CliRun run_cli_version(const Emulator &emu, int timeout_s, rlim_t address_space)
{
    return kvr_test::run_cli(KVR_CLI, {"version"}, emu.host_port(), timeout_s, address_space);
}

const long kMiB = 1024;  // in the kilobytes of ru_maxrss

// A peer that answers with a chunked body that never ends: 1 MiB chunks, one
// every 4 ms (about 250 MB/s), until the client goes or 4 GiB went out. At
// full loopback speed Qt's own HTTP thread reads from the socket faster than
// the host's thread takes the reply, and what Qt buffers meanwhile is Qt's;
// at this rate what one call holds is the exchange's own.
class EndlessChunkedPeer {
public:
    EndlessChunkedPeer()
        : server_([](int fd, const std::string &) {
              const std::string chunk = "100000\r\n" + std::string(0x100000, 'x') + "\r\n";
              if (!kvr_test::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                          "Transfer-Encoding: chunked\r\n\r\n"))
                  return;
              for (int i = 0; i < 4096; ++i) {
                  if (!kvr_test::send_all(fd, chunk)) return;
                  pollfd p = {fd, POLLIN, 0};
                  char c;
                  if (::poll(&p, 1, 4) != 0 && ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return;
              }
          })
    {
    }
    std::string host_port() const { return server_.host_port(); }

private:
    kvr_test::RecordingServer server_;
};

// A body announced beyond the reply limit is refused at its head.
TEST_F(FaultTest, AnnouncedHugeBodyIsRefusedAtItsHead)
{
    ASSERT_TRUE(emu().script(
        R"({"path":"/zrmservices/rest/config","times":0,"huge_bytes":2200000000})"));
    const kvr_test::CliRun r = run_cli_version(emu(), 60, 0);
    ASSERT_TRUE(r.exited) << r.out << r.log;
    EXPECT_NE(r.out.find("kvr__wsa_get_version failed"), std::string::npos) << r.out;
    EXPECT_NE(r.log.find("ERROR: " + message_of(KVR_ZRM_NOMEM)), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("NONE: Reply refused: 2200000000 bytes announced\n"), std::string::npos) << r.log;
    EXPECT_LT(r.peak_kb, 300 * kMiB);
}

// A body without a length that never ends is refused when what arrived
// passes the reply limit (KVR_REPLY_TEXT_MAX); memory stays near the limit.
TEST_F(FaultTest, EndlessChunkedBodyStopsAtTheReplyLimit)
{
    EndlessChunkedPeer peer;
    const kvr_test::CliRun r = kvr_test::run_cli(KVR_CLI, {"version"}, peer.host_port(), 120, 0);
    ASSERT_TRUE(r.exited) << r.out << r.log;
    EXPECT_NE(r.log.find("ERROR: " + message_of(KVR_ZRM_NOMEM)), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("NONE: Reply refused: more than 268435456 bytes\n"), std::string::npos) << r.log;
    EXPECT_LT(r.peak_kb, 2 * (KVR_REPLY_TEXT_MAX / 1024) + 100 * kMiB);
    std::printf("[ endless chunked body ] peak %ld MiB\n", r.peak_kb / kMiB);
}

// Out of memory inside the exchange, before the reply limit, fails the call;
// the process lives on.
TEST_F(FaultTest, OutOfMemoryUnderAnAddressSpaceLimitFailsTheCall)
{
    EndlessChunkedPeer peer;
    // less room than the reply limit takes
    const kvr_test::CliRun r =
        kvr_test::run_cli(KVR_CLI, {"version"}, peer.host_port(), 120, rlim_t(384) << 20);
    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.out << r.log.substr(0, 4000);
    EXPECT_NE(r.out.find("kvr__wsa_get_version failed"), std::string::npos) << r.out;
    EXPECT_NE(r.log.find("ERROR: " + message_of(KVR_ZRM_NOMEM)), std::string::npos)
        << r.log.substr(0, 4000);
    EXPECT_NE(r.log.find("INTERNAL: ((replyStr) != 0)"), std::string::npos) << r.log.substr(0, 4000);
}

// ---- the wire form Qt leaves of the request's headers ------------------------------------------

TEST_F(FaultTest, OnlyTheRequestsOwnHeadersAndQtsFixedOnesAreSent)
{
    Record r(emu(), 0, kVersionPath);
    ASSERT_EQ(kvr_zrm_execute_raw(&r.rq), 0);
    const std::vector<RecordedRequest> seen = emu().requests();
    ASSERT_EQ(seen.size(), 1u);
    std::set<std::string> names;
    for (const auto &h : seen[0].headers) names.insert(h.first);
    // Qt insists on Host, Connection, User-Agent and Accept-Language, and on
    // an Accept-Encoding: without one of the request's own it offers gzip
    // and deflate and inflates the reply itself
    EXPECT_EQ(names, (std::set<std::string>{"Accept-Encoding", "Accept-Language", "Authorization",
                                            "Build", "Connection", "Content-Length",
                                            "Content-Type", "Host", "Name", "User-Agent",
                                            "Version", "username"}));
    EXPECT_EQ(seen[0].header("Accept-Encoding"), "identity");
    EXPECT_EQ(seen[0].header("User-Agent"), "Mozilla/5.0");
}

// A compressed reply comes back as it was sent, not inflated by Qt.
TEST_F(FaultTest, CompressedReplyOfARawRequestStaysAsSent)
{
    ASSERT_TRUE(emu().script(R"({"path":"/zrmservices/rest/","body":"plain text","gzip":true,)"
                             R"("headers":{"Content-Encoding":"gzip"}})"));
    Record r(emu(), 5, "/zrmservices/rest/parts/metadata");
    ASSERT_EQ(kvr_zrm_execute_raw(&r.rq), 0);
    ASSERT_GE(r.rq.reply_size, 2);
    EXPECT_EQ((unsigned char)r.rq.reply[0], 0x1f);
    EXPECT_EQ((unsigned char)r.rq.reply[1], 0x8b);
}

// A reply with a gzip transport encoding is inflated before its parser
// reads it, in both modes.
TEST_F(FaultTest, GzipEncodedReplyIsInflatedForItsParser)
{
    ASSERT_TRUE(emu().script(R"({"path":"/zrmservices/rest/","body":"ZRM 9.9","gzip":true,)"
                             R"("headers":{"Content-Encoding":"gzip"}})"));
    Record r(emu(), 0, kVersionPath);
    kvr_string_response_t resp = {nullptr};
    ASSERT_EQ(kvr_zrm_get_version(&r.rq, &resp), 0);
    ASSERT_NE(resp.str, nullptr);
    EXPECT_STREQ(resp.str, "ZRM 9.9");
    hesk__mem_free(resp.str, 1, __FILE__, __LINE__);
}

// Direct mode over TLS against an emulator of its own.
class FaultTls : public kvr_test::CleanTest {
protected:
    void SetUp() override
    {
        Emulator::trust_test_ca();
        emu_.reset(new Emulator(kvr_test::https_options()));
        ASSERT_TRUE(emu_->started()) << emu_->error();
    }
    void TearDown() override { emu_.reset(); }
    // A part search answered with body, gzip-encoded.
    int search_answered_gzip(const std::string &body, kvr_search_response_t *resp)
    {
        EXPECT_TRUE(emu_->script(R"({"path":"/zrmservices/rest/","gzip":true,"body":)" +
                                 json_text(body) + R"(,"headers":{"Content-Encoding":"gzip"}})"));
        Record r(*emu_, 6, "/zrmservices/rest/parts/search/names?maxNumberOfResults=5", true);
        char filters[] = "<filters/>";
        r.rq.filters_text = filters;
        return kvr_zrm_find_part(&r.rq, resp);
    }
    std::unique_ptr<Emulator> emu_;
};

TEST_F(FaultTls, GzipEncodedSearchReplyIsParsedInDirectMode)
{
    kvr_search_response_t resp = {};
    EXPECT_EQ(search_answered_gzip(R"([{"mcode":"VISH","mpn":"P1"}])", &resp), 0);
    EXPECT_EQ(resp.num, 1);
    if (resp.num == 1) {
        EXPECT_STREQ(resp.part_keys[0].mpn, "P1");
    }
    kvr_test::release_search(resp);
}

// The text of an inflated reply that cannot be allocated fails the call with
// the condition it tested.
TEST_F(FaultTls, GzipEncodedReplyWithoutMemoryForItsText)
{
    kvr_search_response_t resp = {};
    const long before = hesk_stub__allocation_calls();
    ASSERT_EQ(search_answered_gzip("[]", &resp), 0);
    const long calls = hesk_stub__allocation_calls() - before;
    kvr_test::release_search(resp);
    // the inflated text is among the last allocations of the call: walk back to it
    bool refused = false;
    for (long n = calls; n >= 1 && n > calls - 8 && !refused; --n) {
        LogCapture log;
        resp = kvr_search_response_t{};
        hesk_stub__fail_alloc_at(int(n));
        const int st = search_answered_gzip("[]", &resp);
        hesk_stub__fail_alloc_at(0);
        refused = log.contains("INTERNAL: (text != nullptr) at ");
        if (refused) {
            EXPECT_EQ(st, KVR_ZRM_NOMEM);
            EXPECT_EQ(resp.num, 0);
        }
        kvr_test::release_search(resp);
    }
    EXPECT_TRUE(refused);
}

// ---- waits the host ends ------------------------------------------------------------------------

struct QuitCase {
    const char *name;
    void (*quit)();
};

const QuitCase kQuitCases[] = {
    {"application_exit", [] { QCoreApplication::exit(0); }},
    {"thread_exit", [] { QThread::currentThread()->exit(0); }},
};

class HostQuitTest : public FaultTest, public ::testing::WithParamInterface<QuitCase> {};

// A reply announced as 1,000 bytes stalls after 492 when the host ends the
// wait: an incomplete reply is never a success.
TEST_P(HostQuitTest, StalledReplyFailsWhenTheHostEndsTheWait)
{
    ASSERT_TRUE(emu().script(raw_script("/zrmservices/rest/",
                                        "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" +
                                            std::string(492, 'a'),
                                        "", 0, "", 3000)));
    LogCapture log;
    Record r(emu(), 0, kVersionPath);
    QTimer::singleShot(300, GetParam().quit);
    EXPECT_EQ(kvr_zrm_execute_raw(&r.rq), KVR_ZRM_NO_HTTP_STATUS);
    EXPECT_EQ(r.rq.reply, nullptr);
    EXPECT_NE(captured().find("NONE: Reply not finished when the wait ended: 492 bytes read\n"),
              std::string::npos)
        << captured();
    // the application's own loop takes the quit back
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    expectNextWorks();
}

INSTANTIATE_TEST_SUITE_P(Table, HostQuitTest, ::testing::ValuesIn(kQuitCases),
                         [](const ::testing::TestParamInfo<QuitCase> &i) { return i.param.name; });

// ---- floods of the reply head, endless bodies ---------------------------------------------------

// Header lines that never end: the call ends at its time-out and leaves no
// connection behind (Qt's thread, reading the flood, is stopped).
TEST_F(FaultTest, EndlessHeaderLinesEndAtTheTimeOutWithTheChannelClosed)
{
    ASSERT_TRUE(emu().script(raw_script("/zrmservices/rest/", "HTTP/1.1 200 OK\r\n",
                                        "X-Flood: 0123456789abcdef\r\n", -1)));
    LogCapture log;
    Record r(emu(), 0, kVersionPath);
    r.rq.timeout = 1500;
    EXPECT_EQ(kvr_zrm_execute_raw(&r.rq), KVR_ZRM_TIMEOUT);
    EXPECT_EQ(sockets_towards(emu().port()), 0);
    expectNextWorks();
}

// A head of more header lines than the exchange takes is refused.
TEST_F(FaultTest, HeadOfTooManyLinesIsRefused)
{
    ASSERT_TRUE(emu().script(raw_script("/zrmservices/rest/", "HTTP/1.1 200 OK\r\n",
                                        "X-Flood: 0123456789abcdef\r\n", 5000,
                                        "Content-Length: 2\r\n\r\nok")));
    LogCapture log;
    Record r(emu(), 0, kVersionPath);
    EXPECT_EQ(kvr_zrm_execute_raw(&r.rq), KVR_ZRM_NO_HTTP_STATUS);
    EXPECT_EQ(r.rq.reply, nullptr);
    EXPECT_NE(captured().find("NONE: Reply head refused: "), std::string::npos) << captured();
    expectNextWorks();
}

// An endless body ends at the time-out, checked where the data arrives.
TEST_F(FaultTest, EndlessBodyEndsAtTheTimeOut)
{
    const std::string chunk = "400\r\n" + std::string(0x400, 'x') + "\r\n";
    ASSERT_TRUE(emu().script(raw_script(
        "/zrmservices/rest/", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk, -1)));
    LogCapture log;
    Record r(emu(), 0, kVersionPath);
    r.rq.timeout = 1000;
    EXPECT_EQ(kvr_zrm_execute_raw(&r.rq), KVR_ZRM_TIMEOUT);
    EXPECT_EQ(sockets_towards(emu().port()), 0);
    expectNextWorks();
}

// ---- broken framing -----------------------------------------------------------------------------

struct FramingCase {
    const char *name;
    const char *after_first_chunk;
    long hold_ms;     // the peer keeps its connection this long after the reply
    const char *log;  // a line the failure logs, or NULL
    // What Qt hands over when it reads the peer's close only after the last
    // bytes: it then ends the reply as complete (a race inside Qt), or NULL.
    const char *short_success;
};

const char kBrokenOff[] = "NONE: Chunked reply broken off: ";

const FramingCase kFramingCases[] = {
    {"closed_in_a_chunk", "10\r\nsec", 0, nullptr, "FIRST;sec"},
    {"closed_before_the_last_chunk", "", 0, nullptr, "FIRST;"},
    // Qt reads a size it cannot parse as the last chunk
    {"size_line_not_hex", "zz\r\nSECOND\r\n0\r\n\r\n", 1000, kBrokenOff, nullptr},
    {"chunk_longer_than_its_size", "6\r\nSECOND-and-more\r\n0\r\n\r\n", 1000, kBrokenOff, nullptr},
};

class FramingTest : public FaultTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(FramingTest, BrokenChunkedFramingIsAFailure)
{
    const FramingCase &c = GetParam();
    ASSERT_TRUE(emu().script(raw_script(
        "/zrmservices/rest/",
        std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nFIRST;\r\n") +
            c.after_first_chunk,
        "", 0, "", c.hold_ms)));
    LogCapture log;
    Record r(emu(), 0, kVersionPath);
    const int st = kvr_zrm_execute_raw(&r.rq);
    if (st == 0 && c.short_success != nullptr) {
        // the bytes as they came, nothing more: the race is Qt's
        EXPECT_EQ(c.short_success, r.reply());
        expectNextWorks();
        return;
    }
    EXPECT_EQ(st, KVR_ZRM_NO_HTTP_STATUS) << r.reply();
    EXPECT_EQ(r.rq.reply, nullptr);
    EXPECT_EQ(kvr_test::count_of(captured(), "ERROR: "), 1) << captured();
    if (c.log != nullptr) {
        EXPECT_NE(captured().find(c.log), std::string::npos) << captured();
    }
    expectNextWorks();
}

// Whole chunked replies stay whole whether the peer closes its connection
// at once or keeps it.
TEST_F(FaultTest, WholeChunkedReplySucceedsWhateverThePeerDoesWithItsConnection)
{
    for (long hold_ms : {0L, 500L}) {
        ASSERT_TRUE(emu().reset());
        ASSERT_TRUE(emu().script(raw_script(
            "/zrmservices/rest/",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
            "6\r\nFIRST;\r\n6;ext=1\r\nSECOND\r\n0\r\n\r\n",
            "", 0, "", hold_ms)));
        Record r(emu(), 0, kVersionPath);
        EXPECT_EQ(kvr_zrm_execute_raw(&r.rq), 0) << hold_ms;
        EXPECT_EQ(r.reply(), "FIRST;SECOND") << hold_ms;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FramingTest, ::testing::ValuesIn(kFramingCases),
                         [](const ::testing::TestParamInfo<FramingCase> &i) { return i.param.name; });

// ---- error replies in the log -------------------------------------------------------------------

TEST_F(FaultTest, ErrorReplyIsLoggedAsABoundedEscapedPrefix)
{
    const std::string body = "first\nERROR: forged line\r\n" + std::string(5000, 'y');
    ASSERT_TRUE(emu().script("{\"path\":\"/zrmservices/rest/\",\"status\":404,\"body\":" +
                             json_text(body) + "}"));
    LogCapture log;
    Record r(emu(), 0, kVersionPath);
    EXPECT_EQ(kvr_zrm_execute_raw(&r.rq), KVR_ZRM_HTTP_404);
    const std::string text = captured();
    const std::string line = "NONE: HTTP error: 404, first\\nERROR: forged line\\r\\n" +
                             std::string(1000 - 26, 'y') + "...\n";
    EXPECT_NE(text.find(line), std::string::npos) << text.substr(0, 3000);
    EXPECT_EQ(text.find("\nERROR: forged"), std::string::npos);
}

// ---- requests go out once -----------------------------------------------------------------------

struct OnceCase {
    const char *name;
    int type;
    const char *path;
    const char *method;
};

const OnceCase kOnceCases[] = {
    {"post_search", KVR_RQ_FIND_PART, "/zrmservices/rest/parts/search/names", "POST"},
    {"put_aliases", KVR_RQ_UPDATE_ALIASES, "/zrmservices/rest/manufacturers/aliases", "PUT"},
};

class OnceTest : public FaultTest, public ::testing::WithParamInterface<OnceCase> {};

TEST_P(OnceTest, ConnectionClosedBeforeTheReplySendsTheRequestOnce)
{
    const OnceCase &c = GetParam();
    ASSERT_TRUE(emu().script(std::string(R"({"path":")") + c.path +
                             R"(","times":0,"close":"before"})"));
    LogCapture log;
    Record r(emu(), c.type, c.path);
    char filters[] = "<filters/>";
    r.rq.filters_text = filters;
    kvr_part_data_t part;
    memset(&part, 0, sizeof part);
    kvr_alias_t alias;
    memset(&alias, 0, sizeof alias);
    char manufacturer[] = "Acme", mcode[] = "AC";
    alias.manufacturer = manufacturer;
    alias.mcode = mcode;
    kvr_aliases_data_t aliases;
    memset(&aliases, 0, sizeof aliases);
    aliases.aliases = &alias;
    aliases.num = 1;
    r.rq.aliases_data = &aliases;
    std::unique_ptr<ZrmRequest> request = kvr_zrm_new_request(&r.rq, nullptr);
    char *reply = nullptr;
    int size = 0;
    bool ok = false;
    EXPECT_EQ(kvr_zrm_run_request(request.get(), &reply, &size, &ok), KVR_ZRM_NO_HTTP_STATUS);
    EXPECT_FALSE(ok);
    const std::vector<RecordedRequest> seen = emu().requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.method);
    EXPECT_FALSE(seen[0].body.empty());
    expectNextWorks();
}

INSTANTIATE_TEST_SUITE_P(Table, OnceTest, ::testing::ValuesIn(kOnceCases),
                         [](const ::testing::TestParamInfo<OnceCase> &i) { return i.param.name; });

// A peer that reads the first request and closes without answering, then
// answers 404 to every later connection: a lost reply is a lost reply, and
// no request goes out a second time (an alias is not removed twice, and a GET
// is not answered by a second exchange that may break off alike).
struct LostReplyCase {
    const char *name;
    int type;
    const char *method;
    int status;
    size_t requests;
};

const LostReplyCase kLostReplyCases[] = {
    {"delete_goes_out_once", 20, "DELETE", KVR_ZRM_NO_HTTP_STATUS, 1},
    {"post_goes_out_once", 6, "POST", KVR_ZRM_NO_HTTP_STATUS, 1},
    {"get_goes_out_once", 0, "GET", KVR_ZRM_NO_HTTP_STATUS, 1},
};

class LostReplyTest : public FaultTest, public ::testing::WithParamInterface<LostReplyCase> {};

TEST_P(LostReplyTest, PeerClosingAfterTheRequest)
{
    const LostReplyCase &c = GetParam();
    int connections = 0;
    kvr_test::RecordingServer peer(
        [&connections](int fd, const std::string &) {
            if (connections++ > 0)
                kvr_test::send_all(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                       "Connection: close\r\n\r\n");
        },
        3);
    LogCapture log;
    Record r(emu(), c.type, "");
    const std::string path = "/zrmservices/rest/manufacturers/aliases/G1";
    r.set(&r.rq.url, peer.url(path));
    r.set(&r.rq.host_url, "127.0.0.1");
    r.rq.port = peer.port();
    char filters[] = "<filters/>";
    r.rq.filters_text = filters;
    std::unique_ptr<ZrmRequest> request(new ZrmRequest(&r.rq));
    char *reply = nullptr;
    int size = 0;
    bool ok = false;
    EXPECT_EQ(kvr_zrm_run_request(request.get(), &reply, &size, &ok), c.status);
    EXPECT_FALSE(ok);
    const std::vector<std::string> seen = peer.requests();
    ASSERT_EQ(seen.size(), c.requests);
    for (const std::string &req : seen)
        EXPECT_EQ(req.substr(0, req.find("\r\n")), std::string(c.method) + " " + path + " HTTP/1.1");
}

INSTANTIATE_TEST_SUITE_P(Table, LostReplyTest, ::testing::ValuesIn(kLostReplyCases),
                         [](const ::testing::TestParamInfo<LostReplyCase> &i) { return i.param.name; });

// ---- authentication offers ----------------------------------------------------------------------

struct AuthCase {
    const char *name;
    const char *scheme;
    int type;
    const char *path;
};

const char kSearchPath[] = "/zrmservices/rest/parts/search/names";

const AuthCase kAuthCases[] = {
    {"basic_get", "Basic realm=zrm", 0, kVersionPath},
    {"basic_post", "Basic realm=zrm", 6, kSearchPath},
    {"ntlm_get", "NTLM", 0, kVersionPath},
    {"ntlm_post", "NTLM", 6, kSearchPath},
    {"negotiate_get", "Negotiate", 0, kVersionPath},
    {"negotiate_post", "Negotiate", 6, kSearchPath},
    {"ntlm_delete", "NTLM", 20, "/zrmservices/rest/manufacturers/aliases/G1"},
};

class AuthOfferTest : public FaultTest, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(AuthOfferTest, Status401AnswersAtOnceWhateverTheScheme)
{
    const AuthCase &c = GetParam();
    ASSERT_TRUE(emu().script(std::string(R"({"path":"/zrmservices/rest/","times":0,"status":401,)") +
                             R"("body":"no","headers":{"WWW-Authenticate":")" + c.scheme +
                             R"("}})"));
    LogCapture log;
    Record r(emu(), c.type, c.path);
    char filters[] = "<filters/>";
    r.rq.filters_text = filters;
    r.rq.timeout = 20000;
    std::unique_ptr<ZrmRequest> request(new ZrmRequest(&r.rq));
    char *reply = nullptr;
    int size = 0;
    bool ok = false;
    EXPECT_EQ(kvr_zrm_run_request(request.get(), &reply, &size, &ok), KVR_ZRM_HTTP_401);
    EXPECT_FALSE(ok);
    EXPECT_NE(captured().find("NONE: HTTP error: 401"), std::string::npos) << captured();
    EXPECT_EQ(captured().find("Timeout elapsed"), std::string::npos) << captured();
    expectNextWorks();
}

INSTANTIATE_TEST_SUITE_P(Schemes, AuthOfferTest, ::testing::ValuesIn(kAuthCases),
                         [](const ::testing::TestParamInfo<AuthCase> &i) { return i.param.name; });

// ---- the channel's descriptor -------------------------------------------------------------------

// A descriptor of the host's, opened before the request above a free number
// and connected to the same service, keeps its options.
TEST_F(FaultTest, HostsSocketToTheServiceIsNeverTouched)
{
    const int gap = open("/dev/null", O_RDONLY);
    ASSERT_GE(gap, 0);
    const int host = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(emu().port()));
    ASSERT_EQ(0, connect(host, reinterpret_cast<sockaddr *>(&a), sizeof a));
    close(gap);  // the request's socket takes the free number below the host's
    ASSERT_LT(gap, host);
    ASSERT_EQ(0, kvr_test::nodelay(host));

    ASSERT_TRUE(emu().script(R"({"path":"/zrmservices/rest/","delay_ms":300,"body":"1.0"})"));
    std::vector<int> flags;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (flags.empty() && !emu().requests().empty()) flags = kvr_test::nodelay_towards(emu().port());
    });
    poll.start(20);
    Record r(emu(), 0, kVersionPath);
    EXPECT_EQ(kvr_zrm_execute_raw(&r.rq), 0);
    poll.stop();
    EXPECT_EQ(0, kvr_test::nodelay(host));
    // the host's socket and the request's; only the request's may carry the
    // flag (whether Qt's channel was the pre-connected one at that moment is
    // the pre-connect tests' business)
    std::multiset<int> seen(flags.begin(), flags.end());
    EXPECT_GE(seen.count(0), 1u);
    EXPECT_LE(seen.count(1), 1u);
    EXPECT_GE(seen.size(), 2u);
    close(host);
}

}  // namespace
