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
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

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

ChildRun run_child(const std::vector<std::string> &args, const std::vector<std::string> &env,
                   int timeout_ms)
{
    ChildRun run;
    std::vector<std::string> vars;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        if (v.rfind("ZRM_", 0) == 0 || v.rfind("HESK_LOG_FILE=", 0) == 0) continue;
        vars.push_back(v);
    }
    vars.insert(vars.end(), env.begin(), env.end());
    std::vector<char *> envp, argv;
    for (std::string &v : vars) envp.push_back(&v[0]);
    envp.push_back(nullptr);
    std::vector<std::string> arguments = args;
    for (std::string &a : arguments) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    int out[2];
    if (arguments.empty() || pipe2(out, O_CLOEXEC) != 0) return run;
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    if (pid == 0) {
        // only async-signal-safe calls until exec
        dup2(out[1], STDOUT_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        run.out.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    while (done == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        done = waitpid(pid, &status, WNOHANG);
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        run.timed_out = true;
        return run;
    }
    run.exited = WIFEXITED(status);
    run.code = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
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
    char log_path[] = "/tmp/kvr_cli_log_XXXXXX";
    const int log_fd = mkstemp(log_path);
    if (log_fd < 0) return r;
    close(log_fd);
    // the child's own peak: its rusage would also count the pages it shared
    // with this process when it was forked
    char peak_path[] = "/tmp/kvr_cli_peak_XXXXXX";
    const int peak_fd = mkstemp(peak_path);
    if (peak_fd < 0) {
        unlink(log_path);
        return r;
    }
    close(peak_fd);
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        if (v.rfind("ZRM_", 0) == 0 || v.rfind("HESK_LOG_FILE=", 0) == 0) continue;
        env.push_back(v);
    }
    env.push_back("ZRM_SERVICE_HOST=" + host_port);
    env.push_back("ZRM_SERVICE_TIMEOUT=" + std::to_string(timeout_s));
    env.push_back(std::string("HESK_LOG_FILE=") + log_path);
    env.push_back(std::string("KVR_CLI_PEAK_FILE=") + peak_path);
    std::vector<char *> envp;
    for (std::string &v : env) envp.push_back(&v[0]);
    envp.push_back(nullptr);
    std::vector<std::string> words = {cli};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        unlink(log_path);
        unlink(peak_path);
        return r;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        if (address_space > 0) {
            const rlimit limit = {address_space, address_space};
            setrlimit(RLIMIT_AS, &limit);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    // the output is drained to its end; only its first MiB is kept
    const size_t kept = size_t(1) << 20;
    char buf[65536];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, 100) == 0) continue;
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        if (r.out.size() < kept) r.out.append(buf, std::min(size_t(n), kept - r.out.size()));
    }
    close(out[0]);
    int status = 0;
    rusage usage;
    memset(&usage, 0, sizeof usage);
    pid_t done = pid > 0 ? wait4(pid, &status, WNOHANG, &usage) : -1;
    if (done == 0) {
        kill(pid, SIGKILL);
        done = wait4(pid, &status, 0, &usage);
    }
    if (done == pid) {
        r.exited = WIFEXITED(status);
        r.code = r.exited ? WEXITSTATUS(status) : -1;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        r.peak_kb = usage.ru_maxrss;
        std::ifstream peak(peak_path);
        long kb = -1;
        if (peak >> kb && kb > 0) r.peak_kb = kb;
    }
    unlink(peak_path);
    std::ifstream in(log_path);
    std::stringstream text;
    text << in.rdbuf();
    r.log = text.str();
    unlink(log_path);
    return r;
}

}  // namespace kvr_test
