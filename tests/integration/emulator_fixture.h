// Test helper: runs tools/zrm-emulator as a child process on 127.0.0.1 and talks
// to its control paths.
//
//   kvr_test::Emulator emu;                         // classic mode, HTTP
//   ASSERT_TRUE(emu.started()) << emu.error();
//   setenv("ZRM_SERVICE_HOST", emu.host_port().c_str(), 1);
//   emu.script(R"({"path":"/zrmservices/rest/parts/search/names","status":500})");
//   ... call the library ...
//   auto seen = emu.requests();
//
// Scripts (one JSON object or an array of them, see zrm-emulator): "path" is
// compared as a prefix of the request's path with its query, so an exact path
// is a prefix too; "method" narrows the match; further keys: "status", "body",
// "body_base64", "headers" (object), "delay_ms", "close" ("before": no answer
// at all, "middle": headers promising more bytes than are sent), "huge_bytes",
// "times" (default 1, below 1 for every match until reset), "encrypt", "gzip";
// "raw" answers with these bytes instead (status line and headers included),
// followed by "repeat" written "repeat_times" times (below 0: until the client
// goes away) and "raw_tail", and closes the connection "hold_ms" later.
// Scripts are used in the order given and win over the catalogue.
//
// Qt re-sends a request without body whose connection closes before any reply
// byte (once over plain HTTP, up to three times over TLS), so a
// "close":"before" script meant to fail an exchange of the library wants
// "times":0. A request with a body goes out once.
//
// The destructor stops the child by its pid: SIGTERM, then SIGKILL after 5 s.
#ifndef KVR_TEST_EMULATOR_FIXTURE_H
#define KVR_TEST_EMULATOR_FIXTURE_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace kvr_test {

struct EmulatorOptions {
    bool tls = false;                   // HTTPS (direct mode) with a certificate of the test CA
    std::string certificate = "server"; // "server" (localhost), "wrong" (wrong.example), "selfsigned"
    std::string catalogue;              // empty: the emulator's default catalogue
    std::string version_text;           // empty: the emulator's default version text
    std::vector<std::string> extra_args;
};

// An HTTPS emulator with the named certificate.
inline EmulatorOptions https_options(const std::string &certificate = "server")
{
    EmulatorOptions o;
    o.tls = true;
    o.certificate = certificate;
    return o;
}

// One request as the emulator received it.
struct RecordedRequest {
    std::string method;
    std::string path;  // path and query as sent
    std::map<std::string, std::string> headers;  // names as sent
    std::string body;  // bytes as received

    // Value of a header, its name compared without case; empty when absent.
    std::string header(const std::string &name) const;
    bool has_header(const std::string &name) const;
};

class Emulator {
public:
    explicit Emulator(const EmulatorOptions &options = EmulatorOptions());
    ~Emulator();
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    bool started() const { return port_ > 0; }
    const std::string &error() const { return error_; }
    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    bool tls() const { return tls_; }
    std::string host() const { return "127.0.0.1"; }
    std::string host_port() const;  // "127.0.0.1:PORT"
    std::string base_url() const;   // "http://127.0.0.1:PORT" or "https://..."

    // Control paths; false (with error()) when the emulator refuses or is unreachable.
    bool script(const std::string &json);
    bool clear_requests();
    bool reset();
    std::string requests_json();
    std::vector<RecordedRequest> requests();

    // Stops the child (SIGTERM, then SIGKILL after 5 s) and returns its exit
    // code, or -1 when it had to be killed or did not run. Idempotent.
    int stop();

    // The directory of the test CA (ca.pem, server.pem/.key, wrong.pem/.key,
    // selfsigned.pem/.key), made once per process with make-test-ca.sh.
    static std::string test_ca_dir();
    // The base library's CA file setting names the test CA; false when the
    // CA could not be made.
    static bool trust_test_ca();
    static std::string default_catalogue();

private:
    bool control(const char *method, const char *path, const std::string &body,
                 std::string *reply);

    pid_t pid_ = -1;
    int port_ = 0;
    bool tls_ = false;
    int exit_code_ = -1;
    std::string error_;
};

}  // namespace kvr_test

#endif  // KVR_TEST_EMULATOR_FIXTURE_H
