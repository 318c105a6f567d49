/*
 * Sets up a private squid proxy for a test: it checks the needed programs, makes a temporary
 * directory with a password file, then writes a configuration and forks squid on a free loopback
 * port. The constructor repeats the last step with a new port when the earlier one could not be
 * bound, and gives up at once on other failures. A start counts as done when the port accepts a
 * connection; until then port_ stays 0 and error_ holds the reason. stop() ends the child, and the
 * destructor calls it before it removes the directory.
 */
#include "integration/squid_fixture.h"
#include "integration/child_process.h"
#include "test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kvr_test {

namespace {

const char kSquid[] = "/usr/sbin/squid";
const char kNcsaAuth[] = "/usr/lib/squid/basic_ncsa_auth";
const char kOpenssl[] = "/usr/bin/openssl";
const int kReadyTimeoutMs = 15000;
const int kStopTimeoutMs = 5000;
const int kStartAttempts = 3;  // a free port can be taken before squid binds it


bool write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

// Runs argv and returns its standard output; false when it fails.
bool run_capture(std::vector<std::string> args, std::string &out)
{
    // The pointers refer to the strings in args, which is this function's own copy, so they stay
    // valid until the exec in the child.
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int pipefd[2];
    // With O_CLOEXEC both pipe ends close in the child at exec; the copy that dup2 puts on
    // standard output does not carry the flag and stays open.
    if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipefd[0]);
        close(pipefd[1]);
        return false;
    }
    if (pid == 0) {
        dup2(pipefd[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop its write end, or the read loop would never see the end of the output.
    close(pipefd[1]);
    char buf[512];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    // The wait comes after the pipe is drained: a child blocked on a full pipe would otherwise
    // never end.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool port_accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// Last lines of a log, for error texts.
std::string tail(const std::string &text, size_t lines)
{
    size_t pos = text.size();
    for (size_t n = 0; n <= lines && pos > 0; ++n) {
        pos = text.rfind('\n', pos - 1);
        if (pos == std::string::npos) return text;
    }
    return text.substr(pos + 1);
}

}  // namespace

Squid::Squid(const SquidOptions &options)
{
    for (const char *path : {kSquid, kNcsaAuth, kOpenssl}) {
        if (access(path, X_OK) != 0) {
            error_ = std::string(path) + " is not installed";
            return;
        }
    }
    char tmpl[] = "/tmp/kvr-squid-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        error_ = "no temporary directory";
        return;
    }
    dir_ = tmpl;

    std::string hash;
    // The output of openssl ends with a newline, which also ends the "user:hash" line written
    // below.
    if (!run_capture({kOpenssl, "passwd", "-apr1", options.password}, hash) || hash.empty()) {
        error_ = "openssl passwd failed";
        return;
    }
    if (!write_file(dir_ + "/passwd", options.user + ":" + hash)) {
        error_ = "cannot write the password file";
        return;
    }
    chmod((dir_ + "/passwd").c_str(), 0644);

    // Run as root, squid works as an unprivileged user, which must be able to
    // write its logs and pid file.
    if (geteuid() == 0) {
        const passwd *pw = getpwnam("proxy");
        if (pw == nullptr) pw = getpwnam("nobody");
        // Only the directory changes owner. The password file still belongs to root, so it needs
        // the 0644 mode set above to be readable for the unprivileged user.
        if (pw == nullptr || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            error_ = "no unprivileged user for squid";
            return;
        }
        effective_user_ = pw->pw_name;
    }
    chmod(dir_.c_str(), 0755);

    for (int attempt = 0; attempt < kStartAttempts && !started(); ++attempt) {
        const int port = free_loopback_port();
        if (port <= 0) {
            error_ = "no free loopback port";
            return;
        }
        // A failed start can leave a child running, for instance after the time-out; it is stopped
        // before the next attempt overwrites pid_.
        if (!start_once(options, port)) stop();
        if (!started() && !bind_failed_) break;
    }
}

Squid::~Squid()
{
    // Squid has to be gone before its directory is removed, as it keeps its logs and pid file
    // there. The error_code overload keeps a failed removal from throwing out of the destructor.
    stop();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

bool Squid::start_once(const SquidOptions &options, int port)
{
    // Both results belong to a single attempt; a later success must not keep the error of an
    // earlier port.
    error_.clear();
    bind_failed_ = false;
    std::string ports;
    for (int p : options.connect_ports) ports += " " + std::to_string(p);
    if (ports.empty()) ports = " 1";  // an acl needs a value; port 1 is never used
    std::ostringstream conf;
    conf << "http_port 127.0.0.1:" << port << "\n"
         << "pid_filename " << dir_ << "/squid.pid\n"
         << "cache_log " << dir_ << "/cache.log\n"
         << "access_log stdio:" << dir_ << "/access.log\n"
         << "cache_store_log none\n"
         << "coredump_dir " << dir_ << "\n"
         << "netdb_filename none\n"
         << "pinger_enable off\n"
         << "cache deny all\n"
         << "cache_mem 8 MB\n"
         << "dns_nameservers 127.0.0.1\n"
         << "visible_hostname kvr-test-proxy\n"
         << "shutdown_lifetime 0 seconds\n";
    if (!effective_user_.empty()) conf << "cache_effective_user " << effective_user_ << "\n";
    // Squid takes the first http_access rule that matches, so the order matters: CONNECT to an
    // unlisted port is refused even with a valid login, then authenticated users pass, then the
    // rest is denied.
    conf << "auth_param basic program " << kNcsaAuth << " " << dir_ << "/passwd\n"
         << "auth_param basic children 2 startup=1 idle=1\n"
         << "auth_param basic realm kvr test proxy\n"
         << "acl kvr_ssl_ports port" << ports << "\n"
         << "acl CONNECT method CONNECT\n"
         << "acl kvr_users proxy_auth REQUIRED\n"
         << "http_access deny CONNECT !kvr_ssl_ports\n"
         << "http_access allow kvr_users\n"
         << "http_access deny all\n";
    const std::string conf_path = dir_ + "/squid.conf";
    if (!write_file(conf_path, conf.str())) {
        error_ = "cannot write squid.conf";
        return false;
    }
    chmod(conf_path.c_str(), 0644);
    // The log of an earlier attempt would still contain its bind error and make this attempt look
    // like another port clash. squid.out needs no such step, since it is opened with O_TRUNC.
    unlink((dir_ + "/cache.log").c_str());

    std::vector<std::string> args = {kSquid, "-N", "-f", conf_path};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const std::string out_path = dir_ + "/squid.out";
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        error_ = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        // Child: only async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would come any more; the changed
        // parent pid reveals that case.
        if (getppid() != parent) _exit(127);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // The exit test comes before the connection test, so a squid that has already ended is not
        // taken for started because another process accepts on the port. waitpid has reaped the
        // child here, hence pid_ is cleared.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            const std::string log = read_file(dir_ + "/squid.out") + read_file(dir_ + "/cache.log");
            bind_failed_ = log.find("Unable to open HTTP Socket") != std::string::npos;
            error_ = "squid ended at start: " + tail(log, 6);
            return false;
        }
        if (port_accepts(port)) {
            port_ = port;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error_ = "squid did not accept on its port within the time-out: " +
             tail(read_file(dir_ + "/cache.log"), 6);
    return false;
}

void Squid::stop()
{
    stop_child(pid_, kStopTimeoutMs);
    pid_ = -1;
    port_ = 0;
}

std::string Squid::access_log() const
{
    return dir_.empty() ? std::string() : read_file(dir_ + "/access.log");
}

}  // namespace kvr_test
