// Helpers the loopback benchmarks share: the emulator's start, the library
// in classic mode towards it, the bare QNetworkAccessManager exchange and the
// bare read_json of the baselines, a reporter that keeps the median real time
// of every run, a run that interleaves a call with its baseline, the
// machine's load, steady allocator thresholds, the peak memory growth of
// one call measured in a fresh child process, and the reply of parts by CPN.
#ifndef KVR_BENCH_SUPPORT_H
#define KVR_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "kvr/kvr_wsa.h"
#include "kvr/zrm/zrm_request.h"

extern char **environ;

namespace kvr_bench {

// True when emu runs; else says why on standard error.
inline bool emulator_started(const kvr_test::Emulator &emu)
{
    if (emu.started()) return true;
    fprintf(stderr, "emulator: %s\n", emu.error().c_str());
    return false;
}

// Puts the allocator's thresholds where glibc takes them by itself once a
// block of 32 MiB or more has been freed (mmap at 32 MiB, trim at twice
// that), as in a host that has run for a while, and keeps them there. Left
// alone, they rise in the middle of the run: a benchmark before the first
// large free (a bare read_json) would give each freed page back and fault it
// in again, and the ones after it would not.
inline void steady_heap()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

// Points the environment at emu in classic mode (no log file) and
// initialises the library; kvr__wsa_init's status.
inline int init_classic(const kvr_test::Emulator &emu)
{
    setenv("ZRM_SERVICE_HOST", emu.host_port().c_str(), 1);
    unsetenv("ZRM_DIRECT_CONNECTION");
    unsetenv("ZRM_CONTENT_SERVICE");
    setenv("HESK_LOG_FILE", "/dev/null", 1);
    return kvr__wsa_init(nullptr);
}

// Runs loop until the manager's next finished signal, for at most 60 s.
inline void wait_finished(QNetworkAccessManager &manager, QEventLoop &loop)
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    const QMetaObject::Connection done =
        QObject::connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
    guard.start(60000);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QObject::disconnect(done);
}

// One bare exchange with a manager of its own, as a baseline: a JSON POST of
// *body, a GET without body, or the method verb (a "DELETE") when given. Over
// TLS (with ssl) the channel is opened first and given TCP_NODELAY by the
// request client's own helper, as the client does: Qt writes headers and body
// in two writes, and without the option the body waits about 40 ms for the
// server's delayed acknowledgement once the handshake has passed. Over plain
// HTTP a new connection acknowledges at once, and opening it first only costs
// a round of the event loop, so the request goes out directly. The reply's
// bytes; empty when the exchange failed.
inline QByteArray bare_exchange(const QUrl &url, const QByteArray *body,
                                const QSslConfiguration *ssl = nullptr, const char *verb = nullptr)
{
    QNetworkAccessManager manager;
    QEventLoop loop;
    if (ssl != nullptr) {
        const std::string host = url.host().toStdString();
        const int port = url.port(443);
        const kvr_zrm_fd_snapshot before = kvr_zrm_take_fd_snapshot();
        manager.connectToHostEncrypted(url.host(), quint16(port), *ssl);
        wait_finished(manager, loop);
        kvr_zrm_set_low_delay_on_new(before, host.c_str(), port, nullptr);
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (ssl != nullptr) request.setSslConfiguration(*ssl);
    QNetworkReply *reply = verb != nullptr ? manager.sendCustomRequest(request, verb)
                           : body != nullptr ? manager.post(request, *body)
                                             : manager.get(request);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) wait_finished(manager, loop);
    QByteArray data = reply->isFinished() && reply->error() == QNetworkReply::NoError
                          ? reply->readAll()
                          : QByteArray();
    delete reply;
    return data;
}

// property_tree's bare read_json of text: the number of top-level entries,
// -1 when it is no JSON.
inline long bare_read_json(const std::string &text)
{
    boost::property_tree::ptree tree;
    std::istringstream in(text);
    try {
        boost::property_tree::read_json(in, tree);
    } catch (const boost::property_tree::ptree_error &) {
        return -1;
    }
    return (long)tree.size();
}

// s as a JSON string literal, quotes included.
inline std::string json_string(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The reply of parts by CPN for n parts, as the service writes it: CPN-100000,
// CPN-100001, ... of parts PART-0, PART-1, ... by VISH.
inline std::string cpn_reply(int n)
{
    std::string s = "[";
    s.reserve((size_t)n * 56);
    for (int i = 0; i < n; ++i)
        s += std::string(i ? "," : "") + "{\"cpn\":\"CPN-" + std::to_string(100000 + i) +
             "\",\"mpn\":\"PART-" + std::to_string(i) + "\",\"mcode\":\"VISH\"}";
    return s + "]";
}

// The machine's load averages (1, 5 and 15 minutes), as /proc/loadavg has them.
inline std::string machine_load()
{
    char text[128] = "";
    FILE *f = fopen("/proc/loadavg", "r");
    if (f != nullptr) {
        if (fgets(text, sizeof text, f) == nullptr) text[0] = '\0';
        fclose(f);
    }
    std::string s = text;
    // the first three fields only
    size_t at = 0;
    for (int i = 0; i < 3 && at != std::string::npos; ++i) at = s.find(' ', at + 1);
    return s.substr(0, at);
}

inline void print_load(const char *when)
{
    printf("machine load %s (1, 5, 15 min): %s on %ld cores\n", when, machine_load().c_str(),
           sysconf(_SC_NPROCESSORS_ONLN));
}

// Keeps the real time per iteration of every run; a name (the function and
// its arguments, as "BM_List/10000") gives the median over its repetitions,
// and counter(name, key) the median of one of its counters.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations <= 0) continue;
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            times_[name].push_back(r.real_accumulated_time / (double)r.iterations);
            for (const auto &c : r.counters) counters_[name + "#" + c.first].push_back(c.second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double counter(const std::string &name, const std::string &key) const
    {
        const auto it = counters_.find(name + "#" + key);
        return it == counters_.end() ? 0.0 : median(it->second);
    }
    bool has(const std::string &name) const { return times_.count(name) != 0; }
    bool has(std::initializer_list<std::string> names) const
    {
        return std::all_of(names.begin(), names.end(), [this](const std::string &n) { return has(n); });
    }
    // Median seconds per iteration of the runs of name; 0 when none ran.
    double operator[](const std::string &name) const
    {
        const auto it = times_.find(name);
        return it == times_.end() ? 0.0 : median(it->second);
    }

private:
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, std::vector<double>> counters_;
};

// Runs ours and the baseline base once each per iteration, their order
// swapped every iteration so that neither always finds the heap the other
// left, and keeps the time of ours (manual time). Counters: "ratio", the
// median of the iterations' ratios ours / base, and "base_ms", the median
// time of base. Either returning false ends the run with an error.
template <typename Ours, typename Base>
void interleave(benchmark::State &state, Ours ours, Base base)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios, bases;
    bool base_first = false;
    for (auto _ : state) {
        double t_ours = 0, t_base = 0;
        bool ok = true;
        for (int side : {base_first ? 1 : 0, base_first ? 0 : 1}) {
            const Clock::time_point t0 = Clock::now();
            ok = ok && (side == 0 ? ours() : base());
            (side == 0 ? t_ours : t_base) = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        if (!ok) {
            state.SkipWithError("a call failed");
            break;
        }
        base_first = !base_first;
        state.SetIterationTime(t_ours);
        ratios.push_back(t_ours / t_base);
        bases.push_back(t_base);
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    std::sort(bases.begin(), bases.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["base_ms"] = bases[bases.size() / 2] * 1e3;
}

// ---- peak memory of one call ------------------------------------------------------------------

// The option that makes a benchmark program a probe: "<program> --kvr-probe
// NAME" runs the probe NAME once and writes "peak_growth_kib=N" (N below 0
// when the probe failed).
const char kProbeOption[] = "--kvr-probe";

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when absent.
inline long status_kib(const char *field)
{
    FILE *f = fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long kib = -1;
    const size_t n = strlen(field);
    while (kib < 0 && fgets(line, sizeof line, f) != nullptr)
        if (strncmp(line, field, n) == 0 && line[n] == ':') kib = atol(line + n + 1);
    fclose(f);
    return kib;
}

// The peak growth of the resident set (KiB) while call runs, over the set
// before it; below 0 when call returns false. The peak is this address
// space's own (getrusage's would carry a parent's peak over a fork and an
// exec), restarted from the current set when /proc/self/clear_refs allows.
inline long peak_growth_kib(const std::function<bool()> &call)
{
    const long before = status_kib("VmRSS");
    FILE *f = fopen("/proc/self/clear_refs", "w");
    if (f != nullptr) {
        fputs("5", f);
        fclose(f);
    }
    const long floor = std::max(before, f != nullptr ? 0L : status_kib("VmHWM"));
    if (!call()) return -1;
    return std::max(0L, status_kib("VmHWM") - floor);
}

// A probe: sets up what its call needs, then measures the call alone with
// peak_growth_kib.
using Probe = std::function<long()>;

// In a probe process (argv names one of probes): runs it, prints its figure
// and returns true; the caller then exits.
inline bool run_probe(int argc, char **argv, const std::map<std::string, Probe> &probes)
{
    if (argc != 3 || strcmp(argv[1], kProbeOption) != 0) return false;
    const auto it = probes.find(argv[2]);
    const long kib = it == probes.end() ? -1 : it->second();
    printf("peak_growth_kib=%ld\n", kib);
    fflush(stdout);
    return true;
}

// Runs this program as the probe name in a child process with the current
// environment and waits for it; its peak growth in KiB, below 0 on failure.
inline long probe_in_child(const std::string &name)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char self[] = "/proc/self/exe";
    std::string option = kProbeOption, what = name;
    char *args[] = {self, &option[0], &what[0], nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, self, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    const size_t at = out.find("peak_growth_kib=");
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) return -1;
    return atol(out.c_str() + at + strlen("peak_growth_kib="));
}

}  // namespace kvr_bench

#endif  // KVR_BENCH_SUPPORT_H
