#include "soap_peer_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "child_process.h"

namespace kvr_test {

namespace {
const char kReady[] = "kvr-soap-peer listening on 127.0.0.1:";
const int kReadyTimeoutMs = 10000;
const int kStopTimeoutMs = 5000;
}  // namespace

SoapPeer::SoapPeer(const std::vector<std::string> &args)
{
    std::string bin = KVR_SOAP_PEER;
    std::vector<std::string> words = args;
    std::vector<char *> argv = {&bin[0]};
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        close(out[0]);
        close(out[1]);
        error_ = "fork failed";
        return;
    }
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        dup2(out[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyTimeoutMs);
    while (line.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            error_ = "no ready line within the time-out";
            break;
        }
        pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) {
            error_ = "peer ended before it was ready";
            break;
        }
        line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (error_.empty() && line.compare(0, strlen(kReady), kReady) == 0) port_ = atoi(line.c_str() + strlen(kReady));
    if (port_ <= 0) {
        if (error_.empty()) error_ = "unexpected ready line: " + line;
        port_ = 0;
        stop();
    }
}

SoapPeer::~SoapPeer() { stop(); }

int SoapPeer::stop()
{
    if (pid_ <= 0) return -1;
    const int rc = stop_child(pid_, kStopTimeoutMs);
    pid_ = -1;
    port_ = 0;
    return rc;
}

std::string SoapPeer::endpoint(const std::string &service_name) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/gateway2/services/" + service_name;
}

}  // namespace kvr_test
