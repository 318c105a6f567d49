#include "child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "test_support.h"

extern char **environ;

namespace kvr_test {

int free_loopback_port()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

pid_t start_child(std::vector<std::string> args, int timeout_ms, const std::string &who, std::string &line,
                  std::string &error)
{
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return -1;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        error = "fork failed";
        return -1;
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        dup2(out[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);

    // Wait for the ready line, bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (line.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            error = "no ready line within the time-out";
            break;
        }
        pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) {
            error = who + " ended before it was ready";
            break;
        }
        line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    return pid;
}

namespace {

// How run_program runs a program and what it keeps of it.
struct RunBounds {
    std::chrono::milliseconds time;  // its output is read, and its end awaited, this long at most
    size_t kept;                     // bytes of its output kept; the rest is drained
    rlim_t address_space;            // its RLIMIT_AS, 0: none
    bool await_end;                  // once its output closed, its end is awaited until the deadline;
                                     // else it is ended at once unless it has ended already
};

// What run_program saw of a program.
struct ProgramEnd {
    bool started = false;  // it was forked
    bool killed = false;   // ended here by its id
    bool reaped = false;   // its end was collected
    int status = 0;        // its wait status
    rusage usage = {};     // its resource use
    std::string out;       // the kept part of its standard output
};

// This process's environment without the connection variables (ZRM_*) and
// HESK_LOG_FILE, plus extra ("NAME=value" entries).
std::vector<std::string> child_environment(const std::vector<std::string> &extra)
{
    std::vector<std::string> vars;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        if (v.rfind("ZRM_", 0) == 0 || v.rfind("HESK_LOG_FILE=", 0) == 0) continue;
        vars.push_back(v);
    }
    vars.insert(vars.end(), extra.begin(), extra.end());
    return vars;
}

// Runs args[0] with args in the environment env, its standard output on a
// pipe read until it closes or the time of bounds is up, then collects its end;
// a program still running then is ended with SIGKILL by its id.
ProgramEnd run_program(std::vector<std::string> args, std::vector<std::string> env, const RunBounds &bounds)
{
    ProgramEnd end;
    std::vector<char *> argv, envp;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    for (std::string &v : env) envp.push_back(&v[0]);
    envp.push_back(nullptr);

    int out[2];
    if (args.empty() || pipe2(out, O_CLOEXEC) != 0) return end;
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return end;
    }
    if (pid == 0) {
        // only async-signal-safe calls until exec
        dup2(out[1], STDOUT_FILENO);
        if (bounds.address_space > 0) {
            const rlimit limit = {bounds.address_space, bounds.address_space};
            setrlimit(RLIMIT_AS, &limit);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    end.started = true;
    close(out[1]);
    const auto deadline = std::chrono::steady_clock::now() + bounds.time;
    char buf[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        if (end.out.size() < bounds.kept)
            end.out.append(buf, std::min(static_cast<size_t>(n), bounds.kept - end.out.size()));
    }
    close(out[0]);
    pid_t done = wait4(pid, &end.status, WNOHANG, &end.usage);
    while (bounds.await_end && done == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        done = wait4(pid, &end.status, WNOHANG, &end.usage);
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        end.killed = true;
        done = wait4(pid, &end.status, 0, &end.usage);
    }
    end.reaped = done == pid;
    return end;
}

}  // namespace

ChildRun run_child(const std::vector<std::string> &args, const std::vector<std::string> &env,
                   int timeout_ms)
{
    ChildRun run;
    const ProgramEnd end = run_program(args, child_environment(env),
                                       {std::chrono::milliseconds(timeout_ms), SIZE_MAX, 0, true});
    run.out = end.out;
    if (!end.started) return run;
    if (end.killed) {
        run.timed_out = true;
        return run;
    }
    run.exited = WIFEXITED(end.status);
    run.code = run.exited ? WEXITSTATUS(end.status) : -1;
    run.signal = WIFSIGNALED(end.status) ? WTERMSIG(end.status) : 0;
    return run;
}

int stop_child(pid_t pid, int timeout_ms)
{
    if (pid <= 0) return -1;
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == 0) {
        kill(pid, SIGTERM);
        for (int waited = 0; waited < timeout_ms && done == 0; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            done = waitpid(pid, &status, WNOHANG);
        }
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
    }
    return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CliRun run_cli(const std::string &cli, const std::vector<std::string> &args, const std::string &host_port,
               int timeout_s, rlim_t address_space)
{
    CliRun r;
    const TempDir dir("kvr-cli");
    if (dir.path().empty()) return r;
    const std::string log_path = dir.path() + "/log";
    // the child's own peak: its rusage would also count the pages it shared
    // with this process when it was forked
    const std::string peak_path = dir.path() + "/peak";
    std::vector<std::string> words = {cli};
    words.insert(words.end(), args.begin(), args.end());
    // the output is drained to its end; only its first MiB is kept
    const ProgramEnd end = run_program(words,
                                       child_environment({"ZRM_SERVICE_HOST=" + host_port,
                                                          "ZRM_SERVICE_TIMEOUT=" + std::to_string(timeout_s),
                                                          "HESK_LOG_FILE=" + log_path,
                                                          "KVR_CLI_PEAK_FILE=" + peak_path}),
                                       {std::chrono::seconds(120), size_t(1) << 20, address_space, false});
    r.out = end.out;
    if (end.reaped) {
        r.exited = WIFEXITED(end.status);
        r.code = r.exited ? WEXITSTATUS(end.status) : -1;
        r.signal = WIFSIGNALED(end.status) ? WTERMSIG(end.status) : 0;
        r.peak_kb = end.usage.ru_maxrss;
        std::ifstream peak(peak_path);
        long kb = -1;
        if (peak >> kb && kb > 0) r.peak_kb = kb;
    }
    r.log = read_file(log_path);
    return r;
}

}  // namespace kvr_test
