// The first connection and the connection status through the exported
// interface: the judgement of the service's version text, the single-step
// validation test, and the candidate ports and host lists. The port tests use
// the fixed ports 8082, 8081 and 8080, so they run in a network namespace of
// their own (this test program started again under "unshare --net").
#include <gtest/gtest.h>

#include <QByteArray>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clean_state.h"
#include "child_process.h"
#include "emulator_fixture.h"
#include "kvr/wsa/wsa_state.h"
#include "soap_peer_fixture.h"
#include "soap_peer_replies.h"
#include "soap_test_support.h"
#include "suite_emulator.h"
#include "test_support.h"

using kvr_test::Emulator;
using kvr_test::EmulatorOptions;
using kvr_test::EnvGuard;
using kvr_test::LogCapture;
using kvr_test::count_of;

using kvr_test::read_file;

namespace {

// The path under which replies are scripted to the emulator, so a connection that asks for the
// version gets the test's text instead of the emulator's own.
const char kVersionPath[] = "/zrmservices/rest/config/server/local/version";
// Marks the inner run. run_bounded sets it in the child alone, and in_namespace looks only at
// whether it exists, not at its value.
const char kInNamespace[] = "KVR_TEST_IN_NETNS";

// Builds one scripted reply as a JSON object by plain joining. The body goes in as base64, so
// quotes, bars or 100000 characters need no escaping; the path is inserted as it is and must hold
// no quote or backslash. Several objects can be joined into an array, as the single-step test
// does.
std::string body_script(const std::string &path, const std::string &body, int status = 200)
{
    return "{\"path\":\"" + path + "\",\"status\":" + std::to_string(status) + ",\"body_base64\":\"" +
           QByteArray::fromStdString(body).toBase64().toStdString() + "\"}";
}

// The whole log line of one attempt. The bracket behind the port matters for counting: without it,
// a search for port 808 would also match 8080.
std::string connecting(const std::string &host, int port)
{
    return "NONE: CONNECTING TO ZRM SERVICES (HOST: " + host + " PORT: " + std::to_string(port) +
           ")...\n";
}

// The start values of -1 are neither success nor a valid flag, so a call that leaves an output
// untouched fails the comparisons with 0 and 1.
struct Status {
    int rc = -1;
    int connected = -1;
    std::string text;
};

Status connection_status(int len = 200)
{
    Status s;
    // len counts characters without the terminator, hence the extra byte. The zero fill keeps the
    // buffer a valid string even when the call writes nothing.
    std::vector<char> buf((size_t)len + 1, '\0');
    s.rc = kvr__wsa_connection_status(&s.connected, buf.data(), len);
    s.text = buf.data();
    return s;
}

// ---- the version text ---------------------------------------------------------------------

struct VersionCase {
    const char *name;
    std::string text;
    // Expected for the connected flag as well, and the opposite is expected for the offline flag.
    bool approved;
    // Judged apart from approved: "4.0.0-x-0-0.9" is connected and approved, yet not compatible.
    bool compatible;
    const char *server_version;  // nullptr: absent
    // Can be set although the text is refused: "5.2.0-x-0" leaves 5.2.0 here while server_version
    // stays absent.
    const char *zrm_version;
    // An '@' stands for the emulator's port, which with_port fills in at run time.
    const char *message;         // a line the log holds
};

// Minus signs separate the fields: "5.2.0-April 28 2019-0-2.1" gives ZRM version 5.2.0 from the
// first and server version 2.1 from the fourth. With a bar in the fourth field, "3.7|z", the
// expected server version is 2.0, not 3.7. The question marks in the messages are escaped because
// two of them before a closing bracket form a trigraph.
std::vector<VersionCase> version_cases()
{
    // 6 + 99980 + 6 = 99992 characters, nearly all in the second field. The fields behind it must
    // still be found, so a long text is not refused for its length alone.
    const std::string long_ok = "5.2.0-" + std::string(99980, 'y') + "-0-2.0";
    return {
        {"Current", "5.2.0-April 28 2019-0-2.1", true, true, "2.1", "5.2.0",
         "NONE: SUCCESSFULLY CONNECTED TO ZRM SERVICES (HOST: 127.0.0.1 PORT: @ SERVICE VERSION 2.1 "
         "ZRM VERSION 5.2.0)\n"},
        {"Older", "5.1.0-May 1 2017-0-1.7", true, true, "1.7", "5.1.0",
         "WARNING: The version of ZRM server (1.7) is older than expected (2.0).\nSome actions may "
         "fail due to unsupported ZRM functionality \n"},
        {"Unsupported", "4.0.0-x-0-0.9", true, false, "0.9", "4.0.0",
         "ERROR: Unsupported server version 0.9 (expected server version 2.0) \n"},
        // a minus sign is a field separator: the text has five fields
        {"NegativeMinor", "5.2.0-x-0-2.-1", false, false, nullptr, "5.2.0",
         "INTERNAL: (next == ((void *)0)) at "},
        {"Bar", "5.1.0-x-y-3.7|z", true, true, "2.0", "5.1.0", "SERVICE VERSION 2.0 ZRM VERSION 5.1.0"},
        {"TooFewFields", "5.2.0-x-0", false, false, nullptr, "5.2.0",
         "NONE: CONNECTION TO ZRM SERVICES (HOST: 127.0.0.1 PORT: @ SERVICE VERSION ?\?\? ZRM VERSION "
         "5.2.0) HAS NOT BEEN ESTABLISHED!\n"},
        {"NothingBehindTheLastField", "5.2.0-x-0-", false, false, nullptr, "5.2.0",
         "INTERNAL: (next != ((void *)0) && ((next)?(int)strlen(next):0) > 1) at "},
        {"Empty", "", false, false, nullptr, nullptr,
         "SERVICE VERSION ?\?\? ZRM VERSION ?\?\?) HAS NOT BEEN ESTABLISHED!"},
        {"Letters", "5.2.0-x-0-a.b", false, false, nullptr, "5.2.0",
         "INTERNAL: (sscanf(ver_ptr, \"%d.%d\", &major, &minor) == 2) at "},
        {"MoreFields", "5.2.0-x-0-2.1-9", false, false, nullptr, "5.2.0",
         "INTERNAL: (next == ((void *)0)) at "},
        {"HugeWithoutFields", std::string(100000, '9'), false, false, nullptr, nullptr,
         "HAS NOT BEEN ESTABLISHED!"},
        {"HugeAndWellFormed", long_ok, true, true, "2.0", "5.2.0", "SERVICE VERSION 2.0 ZRM VERSION 5.2.0"},
    };
}

// Replaces the first '@' only and returns a text without one unchanged. The parameter is a copy,
// so the case table keeps its placeholder.
std::string with_port(std::string text, int port)
{
    const size_t at = text.find('@');
    if (at != std::string::npos) text.replace(at, 1, std::to_string(port));
    return text;
}

class FirstConnectionTest : public kvr_test::SuiteEmulatorTest {
protected:
    void SetUp() override
    {
        SuiteEmulatorTest::SetUp();
        // A fatal assertion leaves only the function it stands in. Without this check the set-up
        // would go on to use an emulator that the base class failed to provide.
        if (HasFatalFailure()) return;
        env.set("ZRM_SERVICE_TIMEOUT", "10");
        env.set("ZRM_SERVICE_HOST", emu().host_port().c_str());
        ASSERT_EQ(0, kvr__wsa_init(nullptr));
    }
};

TEST_F(FirstConnectionTest, JudgesTheVersionText)
{
    for (const VersionCase &c : version_cases()) {
        SCOPED_TRACE(c.name);
        // An approved or offline state stops further probing, so without the reset each later case
        // would be judged by the result of the first one.
        kvr_wsa_reset_state();
        ASSERT_EQ(0, kvr__wsa_init(nullptr));
        // Scripted before connection_status, because that call is what sends the probe.
        ASSERT_TRUE(emu().script(body_script(kVersionPath, c.text)));
        LogCapture log;
        const Status s = connection_status();
        EXPECT_EQ(0, s.rc);
        EXPECT_EQ(c.approved, kvr__wsa_service_approved() == 1);
        EXPECT_EQ(c.approved, s.connected == 1);
        EXPECT_EQ(!c.approved, kvr__wsa_zrm_offline() == 1);
        EXPECT_EQ(c.compatible, server_compatible == 1);
        EXPECT_EQ(c.approved ? "Connected to " + emu().host_port()
                             : "Failed to connect to " + emu().host_port(),
                  s.text);
        if (c.server_version)
            EXPECT_STREQ(c.server_version, server_descriptor.server_version);
        else
            EXPECT_EQ(nullptr, server_descriptor.server_version);
        if (c.zrm_version)
            EXPECT_STREQ(c.zrm_version, server_descriptor.zrm_version);
        else
            EXPECT_EQ(nullptr, server_descriptor.zrm_version);
        EXPECT_NE(std::string::npos, log.text().find(with_port(c.message, emu().port())))
            << log.text().substr(0, 2000);
        // a version of 2.0 and later in classic mode moves the transport versions
        const bool current = c.compatible && strcmp(c.server_version, "2.0") >= 0;
        // c.compatible is tested first, so strcmp is not reached with the null server_version of a
        // refused text. "2.1" and "2.0" count as current and expect 3.0.0 and 2.0 here; "1.7" is
        // compatible but older and keeps 2.0.0 and 1.0.
        EXPECT_STREQ(current ? "3.0.0" : "2.0.0", request_descriptor.client_details.transport_version[0]);
        EXPECT_STREQ(current ? "2.0" : "1.0", request_descriptor.client_details.transport_version[1]);
        EXPECT_EQ(1, count_of(log.text(), connecting("127.0.0.1", emu().port())));
        // one first connection per process
        emu().clear_requests();
        // Sends nothing for refused texts either: the offline flag holds back a new attempt just
        // as the approval does.
        connection_status();
        EXPECT_EQ(0u, emu().requests().size());
    }
}

TEST_F(FirstConnectionTest, StatusTextThatDoesNotFit)
{
    // Five characters cannot hold "Connected to ...". The connection is still made, so connected
    // is 1 although the call returns an error, and the text shrinks to "?".
    const Status s = connection_status(5);
    EXPECT_EQ(KVR_WSA_BAD_ARG, s.rc);
    EXPECT_EQ("?", s.text);
    EXPECT_EQ(1, s.connected);
    const std::string text = "Connected to " + emu().host_port();
    // A length equal to that of the text is enough, since the terminator has its own byte in the
    // buffer. This pins the exact boundary of the length check.
    EXPECT_EQ(text, connection_status((int)text.size()).text);
}

TEST_F(FirstConnectionTest, RepeatedFirstConnectionReplacesItsTexts)
{
    ASSERT_EQ(1, connection_status().connected);
    // Measured after the first connection, so the texts it keeps are part of the baseline. Later
    // connections must replace them and not add to them.
    const long live = hesk_stub__live_allocations();
    for (int i = 0; i < 3; ++i) {
        // Clearing the approval makes the next status call run the first connection again. A block
        // lost in each round would raise the count by three.
        kvr__wsa_set_service_approved(0);
        ASSERT_EQ(1, connection_status().connected);
    }
    EXPECT_EQ(live, hesk_stub__live_allocations());
    // and after initialising again
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    ASSERT_EQ(1, connection_status().connected);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(FirstConnectionTest, HostResetsAfterAFailedConnection)
{
    // "broken" has no separator and so no version fields. The script holds one reply; the second
    // connection below gets the emulator's normal answer.
    ASSERT_TRUE(emu().script(body_script(kVersionPath, "broken")));
    EXPECT_EQ(0, connection_status().connected);
    // Needed before the retry: while the offline flag is set, a status call does not probe again.
    kvr__wsa_set_zrm_offline(0);
    const Status s = connection_status();
    EXPECT_EQ(1, s.connected);
    EXPECT_EQ("Connected to " + emu().host_port(), s.text);
}

// The two results are independent: 5.1.9 gives 0 for both. Comparing as texts explains 5.10.0:
// against 5.2.0 the third character decides, '1' below '2'; against 5.1.0 the fourth does, '0'
// above '.'. So it lacks single-step validation but does not count as an old service.
struct SingleStepCase {
    const char *version;
    unsigned char supported;
    unsigned char old_service;
};

TEST_F(FirstConnectionTest, SingleStepValidationByVersionText)
{
    // compared as texts: 5.10 is below 5.2.0 but not below 5.1.0
    const SingleStepCase cases[] = {
        {"5.2.0-a-b-2.0", 1, 0}, {"5.3.1-a-b-2.0", 1, 0}, {"5.10.0-a-b-2.0", 0, 0},
        {"5.1.9-a-b-2.0", 0, 0}, {"4.9.0-a-b-1.0", 0, 1}, {"", 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        // The same reply is queued twice, so that both questions below are judged by the same
        // version text.
        ASSERT_TRUE(emu().script("[" + body_script(kVersionPath, c.version) + "," +
                                 body_script(kVersionPath, c.version) + "]"));
        // 7 is neither answer, so the comparison fails if the call does not write its output.
        unsigned char supported = 7;
        EXPECT_EQ(0, kvr__wsa_single_step_validation_supported(&supported));
        EXPECT_EQ(c.supported, supported);
        EXPECT_EQ(c.old_service, kvr__wsa_use_old_zrm_service());
    }
    // An HTTP error while asking for the version is reported as "not supported" with return code
    // 0, not as a failure of the call.
    ASSERT_TRUE(emu().script(body_script(kVersionPath, "down", 500)));
    unsigned char supported = 7;
    EXPECT_EQ(0, kvr__wsa_single_step_validation_supported(&supported));
    EXPECT_EQ(0, supported);
}

// Direct mode on the HTTP road against "localhost:PORT" of a TLS emulator.
class DirectHttp {
public:
    // The emulator starts as a member, before the body runs, because its port has to be known to
    // build the host text. A constructor cannot return a failure, so an early return leaves ready_
    // false and the test asserts on ready() first.
    explicit DirectHttp(EnvGuard &env) : emu_(kvr_test::https_options())
    {
        if (!emu_.started()) return;
        env.set("ZRM_SERVICE_TIMEOUT", "10");
        env.set("ZRM_DIRECT_CONNECTION", "YES");
        const std::string host = "localhost:" + std::to_string(emu_.port());
        env.set("ZRM_SERVICE_HOST", host.c_str());
        // Done before initialising: the emulator speaks TLS with a certificate the client would
        // otherwise have no reason to accept.
        Emulator::trust_test_ca();
        ready_ = kvr__wsa_init(nullptr) == 0;
    }
    DirectHttp(const DirectHttp &) = delete;
    DirectHttp &operator=(const DirectHttp &) = delete;
    bool ready() const { return ready_; }
    std::string error() const { return emu_.error(); }
    Emulator &emu() { return emu_; }

private:
    Emulator emu_;
    // Becomes true only when the emulator has started and kvr__wsa_init has returned 0.
    bool ready_ = false;
};

// Built on the clean-state fixture and not on FirstConnectionTest, whose set-up would already have
// initialised classic mode against the suite's emulator.
class DirectFirstConnection : public kvr_test::CleanTest {};

// Direct mode, one host with its port: the probe is the connection check.
TEST_F(DirectFirstConnection, OneHostAnswersTheConnectionCheck)
{
    DirectHttp direct(env);
    ASSERT_TRUE(direct.ready()) << direct.error();
    Emulator &emu = direct.emu();
    LogCapture log;
    const Status s = connection_status();
    EXPECT_EQ(0, s.rc);
    EXPECT_EQ("ZRM direct connection", s.text);
    // The configured "localhost:PORT" is split: the host text loses its port, which is kept as a
    // number.
    EXPECT_STREQ("localhost", server_descriptor.host_url);
    EXPECT_EQ(emu.port(), server_descriptor.port);
    // No version was asked for, as the single request below shows, so this is a fixed value and
    // not the emulator's answer.
    EXPECT_STREQ("2.0", server_descriptor.server_version);
    EXPECT_EQ(1, count_of(log.text(), connecting("localhost", emu.port())));
    EXPECT_TRUE(log.contains("NONE: SUCCESSFULLY CONNECTED TO ZRM SERVICES (HOST: localhost PORT: " +
                             std::to_string(emu.port()) + ")\n"));
    auto rq = emu.requests();
    // Fatal, because the next line reads rq[0].
    ASSERT_EQ(1u, rq.size());
    EXPECT_EQ("/zrmservices/rest/parts/manufacturerValidation", rq[0].path);
    unsigned char supported = 0;
    EXPECT_EQ(0, kvr__wsa_single_step_validation_supported(&supported));
    EXPECT_EQ(1, supported);  // the fixed version text
}

// Once the host clears the approval, the first connection runs again on the
// host and port of the environment, not on the host it split off (port 443).
TEST_F(DirectFirstConnection, ConnectingAnewTriesTheConfiguredPort)
{
    DirectHttp direct(env);
    ASSERT_TRUE(direct.ready()) << direct.error();
    Emulator &emu = direct.emu();
    ASSERT_EQ(1, connection_status().connected);
    // Makes the next status call connect anew; without it the existing approval would be reported
    // and no attempt logged.
    kvr__wsa_set_service_approved(0);
    LogCapture log;
    const Status s = connection_status();
    EXPECT_EQ(1, s.connected);
    EXPECT_STREQ("localhost", server_descriptor.host_url);
    EXPECT_EQ(emu.port(), server_descriptor.port);
    EXPECT_EQ(1, count_of(log.text(), connecting("localhost", emu.port())));
    // Together with the line above this shows that the single attempt went to the configured port:
    // any other candidate would raise this count but not that one.
    EXPECT_EQ(1, count_of(log.text(), "CONNECTING TO ZRM SERVICES"));
    // One probe for each of the two connections.
    EXPECT_EQ(2u, emu.requests().size());
}

// Direct mode with the SOAP protocol: its probe is the version over the SOAP
// road, missing from this build, so no candidate answers (no network used).
TEST_F(DirectFirstConnection, SoapProtocolWithoutItsRoadGoesOffline)
{
    env.set("ZRM_DIRECT_CONNECTION", "YES");
    // The top-level name "invalid" is reserved and does not resolve. No port is given, so 443 is
    // used, and it is the only candidate.
    env.set("ZRM_SERVICE_HOST", "gateway.invalid");
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    // Set after kvr__wsa_init and before the status call, which is where the probe for the chosen
    // protocol runs.
    soap_protocol = 1;
    LogCapture log;
    const Status s = connection_status();
    EXPECT_EQ(0, s.rc);
    EXPECT_EQ(0, s.connected);
    EXPECT_EQ("No ZRM direct connection", s.text);
    EXPECT_EQ(1, count_of(log.text(), "CONNECTING TO ZRM SERVICES"));  // 443 alone
    EXPECT_TRUE(log.contains("NONE: CONNECTION TO ZRM SERVICES (HOST: gateway.invalid PORT: 443) HAS "
                             "NOT BEEN ESTABLISHED!\n"));
}

// ---- candidate ports and host lists, in a network namespace -------------------------------------

bool in_namespace() { return getenv(kInNamespace) != nullptr; }

// Returns a full path because execv does not search PATH. The directories are tried in order and
// the first executable wins; an empty string means not found, which the caller turns into a skip.
std::string find_program(const char *name)
{
    for (const char *dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
        const std::string p = std::string(dir) + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return "";
}

// Runs argv with stdout and stderr into out_path; exit code, or -1 when it
// had to be stopped after timeout_s.
int run_bounded(const std::vector<std::string> &args, const std::string &out_path, int timeout_s,
                const char *env_name = nullptr)
{
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // If the file cannot be opened, the child goes on with the inherited output, and only the
        // captured text is lost.
        const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        // Set after the fork, so the parent's own environment stays unmarked and its in_namespace
        // still answers false.
        if (env_name) setenv(env_name, "1", 1);
        std::vector<char *> argv;
        // execv takes pointers to non-const characters but does not change them. The strings
        // belong to args, which outlives the call, and the list must end with a null pointer.
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
        // from the parent, which would otherwise run or be written twice.
        _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        // Polls without blocking, so that the time limit can be checked every 20 ms.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // A child ended by a signal gives -1, the same result as a timeout; callers only compare
        // with 0.
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kvr_test::stop_child(pid, 5000);
    return -1;
}


class NetworkNamespace : public kvr_test::CleanTest {};

TEST_F(NetworkNamespace, PortTestsRunInANamespaceOfTheirOwn)
{
    if (in_namespace()) GTEST_SKIP() << "already inside the namespace";
    if (geteuid() != 0) GTEST_SKIP() << "making a network namespace needs root";
    const std::string unshare = find_program("unshare"), ip = find_program("ip");
    if (unshare.empty() || ip.empty()) GTEST_SKIP() << "unshare or ip is not installed";
    const kvr_test::TempDir dir("kvr-netns");
    ASSERT_FALSE(dir.path().empty());
    const std::string probe_out = dir.path() + "/probe.txt", out = dir.path() + "/run.txt";
    // A trial run with a harmless command. It separates "this machine cannot make a namespace",
    // which is a skip, from a failure of the tests themselves. A new network namespace starts with
    // its loopback device down, hence the ip command.
    if (run_bounded({unshare, "--net", ip, "link", "set", "lo", "up"}, probe_out, 30) != 0)
        GTEST_SKIP() << "cannot make a network namespace: " << read_file(probe_out);
    // readlink does not write a terminator. Zero filling and passing one byte less than the size
    // guarantee one.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The shell takes the argument after the script as $0 and the rest as "$@", so self becomes
    // the program and the filter its argument; the quotes keep a path with spaces whole. exec
    // replaces the shell, so the exit code and a stop after the time limit concern the test
    // program itself.
    const std::string script = ip + " link set lo up && exec \"$0\" \"$@\"";
    const int rc = run_bounded({unshare, "--net", "/bin/sh", "-c", script, self,
                                "--gtest_filter=NamespacePorts.*:*/NamespaceSoapProbes.*"},
                               out, 240, kInNamespace);
    const std::string text = read_file(out);
    EXPECT_EQ(0, rc) << text;
    EXPECT_NE(std::string::npos, text.find("[  PASSED  ]")) << text;
    // Skipped tests still leave exit code 0, so a run that tested nothing must be recognised by
    // its text.
    EXPECT_EQ(std::string::npos, text.find("SKIPPED")) << text;
}

class NamespacePorts : public kvr_test::CleanTest {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so an ordinary run never binds
        // the fixed ports.
        if (!in_namespace()) GTEST_SKIP() << "runs inside its own network namespace only";
        env.set("ZRM_SERVICE_TIMEOUT", "10");
    }
    // The candidate ports are fixed numbers, so the emulator has to listen on a chosen port and
    // not on a free one.
    static EmulatorOptions on_port(int port, bool tls = false)
    {
        EmulatorOptions o;
        o.tls = tls;
        o.extra_args = {"--port", std::to_string(port)};
        return o;
    }
    void init_classic(const std::string &host)
    {
        env.set("ZRM_SERVICE_HOST", host.c_str());
        ASSERT_EQ(0, kvr__wsa_init(nullptr));
    }
    // Hosts are separated by semicolons, each with its own port. As in DirectHttp, the test CA is
    // trusted before initialising.
    void init_direct(const std::string &hosts)
    {
        env.set("ZRM_DIRECT_CONNECTION", "YES");
        env.set("ZRM_SERVICE_HOST", hosts.c_str());
        Emulator::trust_test_ca();
        ASSERT_EQ(0, kvr__wsa_init(nullptr));
    }
};

TEST_F(NamespacePorts, ClassicPortMovesToTheCandidateThatAnswers)
{
    Emulator emu(on_port(8081));
    ASSERT_TRUE(emu.started()) << emu.error();
    // Nothing listens on 9090 or 8082. The given port is tried first, then 8082 and 8081, and the
    // search ends at the answer without reaching 8080.
    init_classic("127.0.0.1:9090");
    LogCapture log;
    const Status s = connection_status();
    EXPECT_EQ("Connected to 127.0.0.1:8081", s.text);
    EXPECT_EQ(8081, server_descriptor.port);
    for (int port : {9090, 8082, 8081}) EXPECT_EQ(1, count_of(log.text(), connecting("127.0.0.1", port)));
    EXPECT_EQ(3, count_of(log.text(), "CONNECTING TO ZRM SERVICES"));
    EXPECT_EQ(0, count_of(log.text(), connecting("127.0.0.1", 8080)));
}

TEST_F(NamespacePorts, GivenPortComesTwiceWhenItIsACandidate)
{
    Emulator emu(on_port(8080));
    ASSERT_TRUE(emu.started()) << emu.error();
    // The given port is put in front of the fixed candidates without removing its double: 8082,
    // 8082, 8081, 8080. Only the last one answers.
    init_classic("127.0.0.1:8082");
    LogCapture log;
    EXPECT_EQ("Connected to 127.0.0.1:8080", connection_status().text);
    EXPECT_EQ(2, count_of(log.text(), connecting("127.0.0.1", 8082)));
    EXPECT_EQ(1, count_of(log.text(), connecting("127.0.0.1", 8081)));
    EXPECT_EQ(1, count_of(log.text(), connecting("127.0.0.1", 8080)));
    EXPECT_EQ(8080, server_descriptor.port);
}

TEST_F(NamespacePorts, NoCandidateAnswers)
{
    init_classic("127.0.0.1:9090");
    LogCapture log;
    const Status s = connection_status();
    EXPECT_EQ(0, s.connected);
    EXPECT_EQ("Failed to connect to 127.0.0.1:9090", s.text);
    EXPECT_EQ(9090, server_descriptor.port);  // back to the first candidate
    // The given port 9090 and the three fixed candidates.
    EXPECT_EQ(4, count_of(log.text(), "CONNECTING TO ZRM SERVICES"));
    EXPECT_TRUE(log.contains("NONE: CONNECTION TO ZRM SERVICES (HOST: 127.0.0.1 PORT: 9090 SERVICE "
                             "VERSION ?\?\? ZRM VERSION ?\?\?) HAS NOT BEEN ESTABLISHED!\n"));
    EXPECT_EQ(1, kvr__wsa_zrm_offline());
}

// A failed allocation makes a probe fail, and the next candidate port is
// tried: in the namespace only.
TEST_F(NamespacePorts, EveryAllocationFailureIsClean)
{
    Emulator emu(on_port(8081));
    ASSERT_TRUE(emu.started()) << emu.error();
    env.set("ZRM_SERVICE_HOST", "127.0.0.1:8081");
    int failed = 0;
    // Each round fails one allocation, the n-th of the first connection, with state built from
    // scratch. Numbers beyond the last allocation simply give a normal connection.
    for (int n = 1; n <= 80; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        kvr_wsa_reset_state();
        // Taken before kvr__wsa_init, so the close at the end of the round must also release what
        // initialising allocated.
        const long live = hesk_stub__live_allocations();  // nothing held
        ASSERT_EQ(0, kvr__wsa_init(nullptr));
        LogCapture log;
        // Armed only after initialising and opening the log, so that counting starts with the
        // status call.
        hesk_stub__fail_alloc_at(n);
        int connected = -1;
        char text[200] = "";
        const int rc = kvr__wsa_connection_status(&connected, text, (int)sizeof text - 1);
        // Switched off before the checks and the close, which must not meet a planned failure.
        hesk_stub__fail_alloc_at(0);
        // Both results are valid: a failed allocation can end the call, or merely make one probe
        // fail while the call itself returns 0.
        EXPECT_TRUE(rc == 0 || rc == KVR_WSA_NOMEM) << rc;
        if (rc != 0 || connected != 1 || kvr__wsa_service_approved() != 1) ++failed;
        // close releases what the first connection made; nothing else is left
        kvr__wsa_close();
        EXPECT_EQ(live, hesk_stub__live_allocations()) << log.text().substr(0, 1500);
    }
    // Shows that the planned failures were really hit; otherwise the loop would pass without
    // testing any of them.
    EXPECT_GT(failed, 0);
    hesk_stub__err_sound_reset();
}

TEST_F(NamespacePorts, DirectHostListTakesTheHostThatAnswers)
{
    Emulator emu(on_port(9444, true));
    ASSERT_TRUE(emu.started()) << emu.error();
    init_direct("localhost:9443;localhost:9444");
    // Measured after initialising, so the difference checked below belongs to the first connection
    // alone.
    const long live = hesk_stub__live_allocations();
    LogCapture log;
    const Status s = connection_status();
    EXPECT_EQ(1, s.connected);
    EXPECT_EQ("ZRM direct connection", s.text);
    EXPECT_STREQ("localhost", server_descriptor.host_url);
    EXPECT_EQ(9444, server_descriptor.port);
    // The first host goes through its own port and all fixed candidates before the second host is
    // tried: 9443, 8082, 8081, 8080, then 9444. That makes the five attempts counted below.
    for (int port : {9443, 8082, 8081, 8080, 9444})
        EXPECT_EQ(1, count_of(log.text(), connecting("localhost", port))) << port;
    EXPECT_EQ(5, count_of(log.text(), "CONNECTING TO ZRM SERVICES"));
    // the list and the replaced host are released; the two version texts and
    // the host text the first connection started from stay
    EXPECT_EQ(live + 3, hesk_stub__live_allocations());
    EXPECT_STREQ("localhost:9443;localhost:9444", server_descriptor.first_host_url);
    ASSERT_EQ(1u, emu.requests().size());
}

// ---- the SOAP road's probes, against hand-written peers -------------------------------------------

// A fresh installation directory with the test CA, removed afterwards.
class SoapInstallation {
public:
    // Direct mode over the SOAP road to hosts, plain HTTP.
    bool init(EnvGuard &env, const std::string &hosts)
    {
        const std::string &dir = dir_.path();
        // An empty path means the temporary directory could not be made; initialising is then not
        // attempted and the caller's assertion reports it.
        if (dir.empty() || !kvr_test::init_direct_soap(env, dir, hosts, dir + "/report")) return false;
        // The peers speak plain HTTP, so this has to be set before the first connection runs.
        http_scheme = 1;
        return true;
    }

private:
    // Removed with this object, so a test keeps its SoapInstallation alive as long as it makes
    // calls.
    kvr_test::TempDir dir_{"kvr-netns-soap"};
};

kvr_test::ServerOptions peer_at(const std::string &address, int port)
{
    kvr_test::ServerOptions o;
    o.address = address;
    o.port = port;
    o.max_connections = 8;
    // Leaves the socket open after a reply, which the probe tests depend on; the reconnecting test
    // turns it off again.
    o.keep_alive = true;
    return o;
}

struct ProbeCase {
    const char *name;
    std::string first_reply;  // the first host's answer to every probe: the socket stays open
    const char *hosts;
    const char *address;      // where the peer that answers listens
    int port;
};
// Lets the test framework print a case by its name instead of by its raw bytes.
std::ostream &operator<<(std::ostream &os, const ProbeCase &c) { return os << c.name; }

// Two kinds of complete but useless reply, each once with a further port and once with a further
// host as the way out. A well-formed version reply with no text in it must count as a failed
// probe, just like a fault.
std::vector<ProbeCase> probe_cases()
{
    const std::string fault = kvr_test::fault_reply("pkg.Boom: broken", false);
    const std::string no_text = kvr_test::version_reply("", false);
    return {
        {"FaultThenTheNextPort", fault, "127.0.0.1:9090", "127.0.0.1", 8082},
        {"NoVersionTextThenTheNextPort", no_text, "127.0.0.1:9090", "127.0.0.1", 8082},
        {"FaultThenTheNextHost", fault, "127.0.0.1:9090;127.0.0.2:9091", "127.0.0.2", 9091},
        {"NoVersionTextThenTheNextHost", no_text, "127.0.0.1:9090;127.0.0.2:9091", "127.0.0.2", 9091},
    };
}

// Inherits the namespace check from NamespacePorts, so these cases skip themselves in an ordinary
// run as well.
class NamespaceSoapProbes : public NamespacePorts, public ::testing::WithParamInterface<ProbeCase> {};

// A probe that leaves its kept-alive socket open is followed by probes of
// other ports and hosts: none of them goes down that socket.
TEST_P(NamespaceSoapProbes, EachProbeReachesTheHostAndPortItAddresses)
{
    const ProbeCase &c = GetParam();
    kvr_test::RecordingServer first([&](int fd, const std::string &) { kvr_test::send_all(fd, c.first_reply); },
                                    peer_at("127.0.0.1", 9090));
    kvr_test::RecordingServer answering(
        [](int fd, const std::string &) {
            kvr_test::send_all(fd, kvr_test::version_reply(kvr_test::kSoapPeerGoodVersion, false));
        },
        peer_at(c.address, c.port));
    // Both peers must be listening before the client starts, or a refused port would take the
    // place of the scripted reply.
    ASSERT_TRUE(first.started() && answering.started());
    SoapInstallation installation;
    ASSERT_TRUE(installation.init(env, c.hosts));
    LogCapture log;
    const Status s = connection_status();
    EXPECT_EQ(1, s.connected);
    EXPECT_STREQ(c.address, server_descriptor.host_url);
    EXPECT_EQ(c.port, server_descriptor.port);
    EXPECT_TRUE(log.contains("NONE: SUCCESSFULLY CONNECTED TO ZRM SERVICES (HOST: " + std::string(c.address) +
                             " PORT: " + std::to_string(c.port) + ")\n"))
        << log.text();
    for (kvr_test::RecordingServer *peer : {&first, &answering}) {
        const auto records = peer->records();
        EXPECT_FALSE(records.empty()) << peer->host_port();
        for (const auto &r : records) EXPECT_EQ(peer->host_port(), kvr_test::header_value(r.text, "Host"));
    }
    // The search stops at the first good answer, so this peer sees a single probe.
    EXPECT_EQ(1u, answering.records().size());
}

// The framework allows only letters, digits and underscores in these names, so the case names
// contain no spaces.
INSTANTIATE_TEST_SUITE_P(Replies, NamespaceSoapProbes, ::testing::ValuesIn(probe_cases()),
                         [](const ::testing::TestParamInfo<ProbeCase> &i) { return std::string(i.param.name); });

// A refused connection clears the approval (296009); the next operation's
// first connection tries the host and port of the environment again.
TEST_F(NamespacePorts, SoapConnectingAnewTriesTheConfiguredHostAndPort)
{
    // Answers both the version probe and the search, so one peer serves the implicit first
    // connection and the operation behind it.
    const auto serve = [](int fd, const std::string &request) {
        const std::string op = kvr_test::operation_of(request);
        kvr_test::send_all(fd, op == "getVersion" ? kvr_test::version_reply(kvr_test::kSoapPeerGoodVersion)
                                                  : kvr_test::search_reply(op, "<parts/>"));
    };
    kvr_test::ServerOptions at_9090 = peer_at("127.0.0.1", 9090);
    // Each reply closes its connection, so the next operation must connect again and notices that
    // the peer has gone.
    at_9090.keep_alive = false;
    // Held by pointer so that the peer can be stopped in mid-test and a new one started on the
    // same port.
    auto peer = std::make_unique<kvr_test::RecordingServer>(serve, at_9090);
    ASSERT_TRUE(peer->started());
    SoapInstallation installation;
    ASSERT_TRUE(installation.init(env, "127.0.0.1:9090"));
    const kvr_filter_t f = kvr_test::make_filter(0, "mpn", 7, "P*");
    char *resp = nullptr;
    // No status call comes before this: the operation runs the first connection by itself.
    ASSERT_EQ(0, kvr__wsa_find_part_Old(&f, 1, &resp));
    hesk__mem_free(resp, 1, __FILE__, __LINE__);
    // Cleared because the failing call below is given the same variable, which must not still
    // point to the released reply.
    resp = nullptr;
    peer.reset();
    EXPECT_EQ(KVR_WSA_TCP_FAILED, kvr__wsa_find_part_Old(&f, 1, &resp));
    EXPECT_EQ(0, kvr__wsa_service_approved());
    peer = std::make_unique<kvr_test::RecordingServer>(serve, at_9090);
    ASSERT_TRUE(peer->started());
    LogCapture log;
    EXPECT_EQ(0, kvr__wsa_find_part_Old(&f, 1, &resp));
    hesk__mem_free(resp, 1, __FILE__, __LINE__);
    EXPECT_EQ(1, kvr__wsa_service_approved());
    EXPECT_EQ(1, count_of(log.text(), connecting("127.0.0.1", 9090)));
    EXPECT_EQ(1, count_of(log.text(), "CONNECTING TO ZRM SERVICES"));
    const auto requests = peer->requests();
    // The restarted peer records only its own requests: the version probe of the renewed
    // connection, then the search that caused it.
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("getVersion", kvr_test::operation_of(requests[0]));
    EXPECT_EQ("findParts", kvr_test::operation_of(requests[1]));
}

TEST_F(NamespacePorts, DirectHostListWithoutAnswerReturnsToTheFirstHost)
{
    // No emulator is started, so every candidate of both hosts is refused.
    init_direct("localhost:9443;localhost:9444");
    LogCapture log;
    const Status s = connection_status();
    EXPECT_EQ(0, s.connected);
    EXPECT_EQ("No ZRM direct connection", s.text);
    EXPECT_STREQ("localhost", server_descriptor.host_url);
    EXPECT_EQ(9443, server_descriptor.port);
    // Two hosts with four ports each: 9443, 8082, 8081 and 8080, then 9444 and the same three
    // again.
    EXPECT_EQ(8, count_of(log.text(), "CONNECTING TO ZRM SERVICES"));
    EXPECT_TRUE(log.contains("NONE: CONNECTION TO ZRM SERVICES (HOST: localhost PORT: 9443) HAS NOT "
                             "BEEN ESTABLISHED!\n"));
}

}  // namespace
