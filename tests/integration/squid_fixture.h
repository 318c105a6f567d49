// Test helper: a real squid HTTP proxy on 127.0.0.1 with Basic authentication,
// configured in a temporary directory of its own.
//
//   kvr_test::SquidOptions o;
//   o.connect_ports = {emu.port()};           // CONNECT may reach only these
//   kvr_test::Squid squid(o);
//   if (!squid.started()) GTEST_SKIP() << squid.error();
//   ... proxy 127.0.0.1:squid.port(), user o.user, password o.password ...
//
// squid runs in the foreground (-N) as the fixture's child, without a disk
// cache, with its pid file, logs and core dumps in the temporary directory.
// Run as root, it works as the unprivileged user "proxy" (or "nobody"), which
// then owns the directory. The constructor waits, bounded, until the port
// accepts; a squid that cannot start leaves started() false and error() says
// why. The destructor stops it by its pid (SIGTERM, then SIGKILL after 5 s) and
// removes the directory.
#ifndef KVR_TEST_SQUID_FIXTURE_H
#define KVR_TEST_SQUID_FIXTURE_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace kvr_test {

struct SquidOptions {
    std::string user = "kvrproxy";
    std::string password = "proxy-Secret-42";
    std::vector<int> connect_ports;  // ports that CONNECT may reach
};

class Squid {
public:
    explicit Squid(const SquidOptions &options);
    ~Squid();
    Squid(const Squid &) = delete;
    Squid &operator=(const Squid &) = delete;

    bool started() const { return port_ > 0; }
    const std::string &error() const { return error_; }
    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    const std::string &dir() const { return dir_; }
    // The access log as written so far (one line per proxied request).
    std::string access_log() const;

    // Stops squid (SIGTERM, then SIGKILL after 5 s); idempotent.
    void stop();

private:
    // Starts squid on port; sets bind_failed_ when the port was taken.
    bool start_once(const SquidOptions &options, int port);

    pid_t pid_ = -1;
    bool bind_failed_ = false;
    std::string effective_user_;
    int port_ = 0;
    std::string dir_;
    std::string error_;
};

}  // namespace kvr_test

#endif  // KVR_TEST_SQUID_FIXTURE_H
