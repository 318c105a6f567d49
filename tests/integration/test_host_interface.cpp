// The host interface as a host meets it: every export with each pointer
// argument absent (null, 5 and 1000), each call in a child process of its
// own, and HTTP operations of a host that has no Qt application object.
// The host is tests/host/kvr_test_host, which loads the shared library.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "clean_state.h"
#include "integration/child_process.h"
#include "integration/emulator_fixture.h"
#include "pointer_rows.h"
#include "test_support.h"

using kvr_test::ChildRun;
using kvr_test::Emulator;
using kvr_test::kAbsentPointers;
using kvr_test::kAnyStatus;
using kvr_test::kPointerRowCount;
using kvr_test::kPointerRows;
using kvr_test::PointerRow;

namespace {

// One run of a row as the test host reported it.
struct RowRun {
    std::string outcome;  // "exit", "signal N" or "hung"
    int status = -1;
    bool internal = false;
};

std::string run_key(const std::string &call, const std::string &argument,
                    const std::string &pointer)
{
    return call + " " + argument + " " + pointer;
}

// Every row of the table through the test host in one mode; the runs by key.
std::map<std::string, RowRun> run_rows(const std::vector<std::string> &env, std::string &error)
{
    std::vector<std::string> all = env;
    all.push_back("HESK_LOG_FILE=/dev/null");
    all.push_back("ZRM_SERVICE_TIMEOUT=5");
    const ChildRun run = kvr_test::run_child({KVR_TEST_HOST, "pointers"}, all, 600000);
    std::map<std::string, RowRun> runs;
    if (!run.exited || run.code != 0) error = "the test host did not finish: " + run.out;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string v; std::getline(fields, v, '\t');) f.push_back(v);
        if (f.size() != 6) continue;
        RowRun r;
        r.outcome = f[3];
        r.status = std::stoi(f[4]);
        r.internal = f[5] == "1";
        runs[run_key(f[0], f[1], f[2])] = r;
    }
    return runs;
}

// (tenant mode, row, absent pointer)
using PointerCase = std::tuple<bool, size_t, size_t>;

class PointerArgumentTest : public kvr_test::CleanTestWithParam<PointerCase>
{
protected:
    // The host runs every row once per suite: classic mode against one
    // emulator, tenant mode against the scripted proxy library (its HTTP
    // road towards 127.0.0.1:443, where nothing answers).
    static void SetUpTestSuite()
    {
        Emulator emu;
        if (!emu.started()) {
            error_ = "emulator: " + emu.error();
            return;
        }
        classic_ = run_rows({"ZRM_SERVICE_HOST=" + emu.host_port()}, error_);
        tenant_ = run_rows({"ZRM_CONTENT_SERVICE=YES", "ZRM_SERVICE_HOST=127.0.0.1"}, error_);
    }

    inline static std::string error_;
    inline static std::map<std::string, RowRun> classic_;
    inline static std::map<std::string, RowRun> tenant_;
};

TEST_P(PointerArgumentTest, NoCrashAndTheCallsOwnRefusal)
{
    ASSERT_EQ("", error_);
    const bool tenant = std::get<0>(GetParam());
    const PointerRow &row = kPointerRows[std::get<1>(GetParam())];
    const char *pointer = kAbsentPointers[std::get<2>(GetParam())].label;
    const std::map<std::string, RowRun> &runs = tenant ? tenant_ : classic_;
    const auto it = runs.find(run_key(row.call, row.argument, pointer));
    ASSERT_NE(it, runs.end()) << "no run reported";
    const RowRun &r = it->second;
    EXPECT_EQ("exit", r.outcome) << row.call << " with " << row.argument << " = " << pointer;
    const kvr_test::Expectation &expect = tenant ? row.tenant : row.classic;
    if (expect.status != kAnyStatus) {
        EXPECT_EQ(expect.status, r.status);
    }
    if (expect.logged) {
        EXPECT_TRUE(r.internal) << "no INTERNAL line";
    }
}

std::string case_name(const ::testing::TestParamInfo<PointerCase> &info)
{
    const PointerRow &row = kPointerRows[std::get<1>(info.param)];
    std::string name = std::string(std::get<0>(info.param) ? "tenant_" : "classic_") +
                       (row.call + 9) + "_" + row.argument + "_" +
                       kAbsentPointers[std::get<2>(info.param)].label;
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PointerArgumentTest,
    ::testing::Combine(::testing::Bool(), ::testing::Range<size_t>(0, kPointerRowCount),
                       ::testing::Range<size_t>(0, sizeof kAbsentPointers / sizeof kAbsentPointers[0])),
    case_name);

}  // namespace

namespace {

// "status N msec M" of the test host's version command.
struct VersionRun {
    bool reported = false;
    int status = -1;
    long long msec = -1;
};

VersionRun parse_version(const ChildRun &run)
{
    VersionRun v;
    v.reported = sscanf(run.out.c_str(), "status %d msec %lld", &v.status, &v.msec) == 2;
    return v;
}

class ApplicationObjectTest : public kvr_test::CleanTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(emu.started()) << emu.error();
        char path[] = "/tmp/kvr_host_log_XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        log_path = path;
    }
    void TearDown() override { unlink(log_path.c_str()); }

    // The test host's version call with a time-out of timeout_s, ended by
    // its id after limit_ms.
    ChildRun version(const char *how, int timeout_s, int limit_ms)
    {
        return kvr_test::run_child({KVR_TEST_HOST, "version", how},
                                   {"ZRM_SERVICE_HOST=" + emu.host_port(),
                                    "ZRM_SERVICE_TIMEOUT=" + std::to_string(timeout_s),
                                    "HESK_LOG_FILE=" + log_path},
                                   limit_ms);
    }
    int count_lines(const std::string &prefix)
    {
        std::istringstream lines(kvr_test::read_file(log_path));
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    Emulator emu;
    std::string log_path;
};

// Without an application object the call returns at once, well inside its
// time-out of 30 s, with one ERROR line; nothing reaches the service.
TEST_F(ApplicationObjectTest, WithoutOneAnHttpOperationFailsAtOnce)
{
    const ChildRun run = version("--no-application", 30, 20000);
    ASSERT_FALSE(run.timed_out) << "the call did not return";
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    const VersionRun v = parse_version(run);
    ASSERT_TRUE(v.reported) << run.out;
    EXPECT_EQ(KVR_ZRM_NOT_CONNECTED, v.status);
    EXPECT_LT(v.msec, 10000);
    EXPECT_EQ(1, count_lines("ERROR: "));
    EXPECT_EQ(1, count_lines("ERROR: HTTP request not sent: there is no Qt application object"))
        << kvr_test::read_file(log_path);
    EXPECT_TRUE(emu.requests().empty());
}

// With one, a thread other than the application's runs the exchange in an
// event loop of its own.
TEST_F(ApplicationObjectTest, AnotherThreadOfTheHostRunsTheExchange)
{
    const ChildRun run = version("--thread", 10, 60000);
    ASSERT_TRUE(run.exited) << "signal " << run.signal << (run.timed_out ? ", timed out" : "");
    const VersionRun v = parse_version(run);
    ASSERT_TRUE(v.reported) << run.out;
    EXPECT_EQ(0, v.status) << kvr_test::read_file(log_path);
    EXPECT_EQ(0, count_lines("ERROR: "));
    EXPECT_EQ(1u, emu.requests().size());
}

}  // namespace
