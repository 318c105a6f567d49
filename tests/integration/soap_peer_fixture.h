// Test helper: runs tools/kvr-soap-peer (a server generated from the same
// service headers) as a child process on 127.0.0.1, stopped by its pid.
#ifndef KVR_TEST_SOAP_PEER_FIXTURE_H
#define KVR_TEST_SOAP_PEER_FIXTURE_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace kvr_test {

struct SoapPeerOptions {
    bool tls = false;                   // HTTPS with a certificate of the test CA
    std::string certificate = "server"; // "server" (localhost, 127.0.0.1), "wrong" (wrong.example),
                                        // "selfsigned" (another CA), "expired"
    std::string version_text;           // empty: the peer's default ("4.2.0")
    bool record = true;                 // keep the paths of the requests it reads
    std::vector<std::string> extra_args; // further command-line arguments of the peer
};

// A version text the first connection accepts (interface version 2.0).
extern const char kSoapPeerGoodVersion[];

class SoapPeer {
public:
    explicit SoapPeer(const SoapPeerOptions &options = SoapPeerOptions());
    ~SoapPeer();
    SoapPeer(const SoapPeer &) = delete;
    SoapPeer &operator=(const SoapPeer &) = delete;

    bool started() const { return port_ > 0; }
    const std::string &error() const { return error_; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    bool tls() const { return tls_; }
    // "127.0.0.1:PORT", as ZRM_SERVICE_HOST takes it.
    std::string host_port() const;
    // The endpoint of a service as the library builds it (https with tls).
    std::string endpoint(const std::string &service_name) const;
    // Paths of the requests the peer has read so far, in order; a request
    // the client refused to send (TLS) leaves none.
    std::vector<std::string> requests() const;
    int stop();

    // The test CA (ca.pem of the emulator's test CA) and the CA of the
    // self-signed certificate, as another CA.
    static std::string test_ca_file();
    static std::string other_ca_file();
    // Makes dir an installation whose CA file
    // (dir/all/certificate/cacerts.pem) is a copy of ca_file, and points the
    // library's installation path setting at it. False when it cannot.
    static bool install_ca(const std::string &dir, const std::string &ca_file);

private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool tls_ = false;
    std::string record_file_;
    std::string error_;
};

class EnvGuard;

// Initialises the library in direct mode with the SOAP-protocol flag (set
// through the module state) against host_port ("127.0.0.1:PORT"), with the
// installation under dir trusting ca_file (the test CA when empty) and the
// report at report_base + ".zrm". True when the SOAP context is set up and
// the library is online; env keeps the variables it sets.
bool init_direct_soap(EnvGuard &env, const std::string &dir, const std::string &host_port,
                      const std::string &report_base, const std::string &ca_file = "");
// The state after a successful first connection to host:port (approved,
// compatible, online), without making one.
void soap_connected_to(int port, const char *host = "127.0.0.1");

}  // namespace kvr_test

#endif
