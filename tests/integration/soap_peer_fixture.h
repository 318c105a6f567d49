// Test helper: runs tools/kvr-soap-peer (a server generated from the same
// service headers) as a child process on 127.0.0.1, stopped by its pid.
#ifndef KVR_TEST_SOAP_PEER_FIXTURE_H
#define KVR_TEST_SOAP_PEER_FIXTURE_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace kvr_test {

class SoapPeer {
public:
    // args: further command-line arguments of the peer
    explicit SoapPeer(const std::vector<std::string> &args = {});
    ~SoapPeer();
    SoapPeer(const SoapPeer &) = delete;
    SoapPeer &operator=(const SoapPeer &) = delete;

    bool started() const { return port_ > 0; }
    const std::string &error() const { return error_; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // The endpoint of a service as the library builds it (plain HTTP).
    std::string endpoint(const std::string &service_name) const;
    int stop();

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};

}  // namespace kvr_test

#endif
