/*
 * Launches the emulator binary as a child process for a test and drives it over HTTP requests to
 * its control paths. Construction builds the command line, waits for the ready line and takes the
 * port from it; a positive port is what marks the emulator as started. Scripts, resets and
 * recorded requests then pass through one helper, which stores the reason for a failure in the
 * shared error text. Stopping clears both process id and port, so later control calls fail without
 * touching the network. TLS runs first need the test CA, made at most once per process and shared
 * by all instances.
 */
#include "integration/emulator_fixture.h"
#include "integration/child_process.h"

#include <httplib.h>

#include "hesk_lowlevel.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <strings.h>
#include <thread>

#ifndef KVR_EMULATOR
#error "KVR_EMULATOR must name the zrm-emulator binary"
#endif

namespace kvr_test {

namespace {

const int kReadyTimeoutMs = 10000;
const int kStopTimeoutMs = 5000;
// Must match the start of the child's first output line; any other text makes the constructor stop
// the child and report an error.
const char kReadyPrefix[] = "zrm-emulator listening on ";

std::string emulator_dir()
{
    // Cuts at the last slash: "/b/tools/zrm-emulator" gives "/b/tools".
    std::string path = KVR_EMULATOR;
    return path.substr(0, path.rfind('/'));
}

std::unique_ptr<httplib::Client> make_client(const Emulator &emu)
{
    std::unique_ptr<httplib::Client> cli(new httplib::Client(emu.base_url()));
    // Control requests do not care which certificate the emulator shows.
    cli->enable_server_certificate_verification(false);
    // Seconds, then microseconds. The limits let a stalled emulator fail the control call instead
    // of hanging the test.
    cli->set_connection_timeout(5, 0);
    cli->set_read_timeout(10, 0);
    cli->set_write_timeout(10, 0);
    return cli;
}

}  // namespace

std::string RecordedRequest::header(const std::string &name) const
{
    // The map orders names by case, so a direct lookup could miss "content-type" when
    // "Content-Type" was sent; hence the scan. An absent header and an empty one both give "",
    // which has_header tells apart.
    for (const auto &h : headers)
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
    return std::string();
}

bool RecordedRequest::has_header(const std::string &name) const
{
    for (const auto &h : headers)
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return true;
    return false;
}

Emulator::Emulator(const EmulatorOptions &options) : tls_(options.tls)
{
    // Port 0 leaves the choice of a free port to the system, so parallel runs don't collide; the
    // ready line tells which one it was.
    std::vector<std::string> args = {KVR_EMULATOR, "--host", "127.0.0.1", "--port", "0"};
    if (!options.catalogue.empty()) args.insert(args.end(), {"--catalogue", options.catalogue});
    if (!options.version_text.empty())
        args.insert(args.end(), {"--version-text", options.version_text});
    if (options.tls) {
        // On failure nothing has been forked yet, so pid_ stays -1 and stop() has nothing to do.
        const std::string dir = test_ca_dir();
        if (dir.empty()) {
            error_ = "test CA could not be made";
            return;
        }
        args.insert(args.end(), {"--tls", dir + "/" + options.certificate + ".pem",
                                 dir + "/" + options.certificate + ".key"});
    }
    args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
    std::string line;
    pid_ = start_child(args, kReadyTimeoutMs, "emulator", line, error_);
    if (pid_ < 0) return;
    // The port follows the last colon: a line ending in ":40123" and a newline gives 40123, as
    // atoi stops at the newline.
    const size_t colon = line.rfind(':');
    if (error_.empty() && line.compare(0, strlen(kReadyPrefix), kReadyPrefix) == 0 &&
        colon != std::string::npos)
        port_ = atoi(line.c_str() + colon + 1);
    // start_child returns a valid id even when no ready line came, so the child must still be
    // collected here. The exit code is added last because it is known only after stop().
    if (port_ <= 0) {
        if (error_.empty()) error_ = "unexpected ready line: " + line;
        port_ = 0;
        stop();
        error_ += " (exit code " + std::to_string(exit_code_) + ")";
    }
}

Emulator::~Emulator() { stop(); }

int Emulator::stop()
{
    // With pid_ cleared after the first stop, a repeated call, the destructor's included, returns
    // the stored code and never signals an id the system may have given to another process.
    if (pid_ <= 0) return exit_code_;
    exit_code_ = stop_child(pid_, kStopTimeoutMs);
    pid_ = -1;
    port_ = 0;
    return exit_code_;
}

std::string Emulator::host_port() const { return host() + ":" + std::to_string(port_); }

std::string Emulator::base_url() const
{
    return std::string(tls_ ? "https://" : "http://") + host_port();
}

bool Emulator::control(const char *method, const char *path, const std::string &body,
                       std::string *reply)
{
    if (!started()) {
        error_ = "emulator not running";
        return false;
    }
    auto cli = make_client(*this);
    const std::string method_text = method;
    // Any method other than GET and DELETE is sent as POST, and only POST carries body.
    httplib::Result res = method_text == "GET"      ? cli->Get(path)
                          : method_text == "DELETE" ? cli->Delete(path)
                                                    : cli->Post(path, body, "application/json");
    // A false result means no HTTP response arrived; a refusal by the emulator has a status and is
    // handled below. In both cases reply is left untouched.
    if (!res) {
        error_ = std::string("control request failed: ") + httplib::to_string(res.error());
        return false;
    }
    if (res->status != 200) {
        error_ = "control request refused: " + std::to_string(res->status) + " " + res->body;
        return false;
    }
    if (reply) *reply = res->body;
    return true;
}

bool Emulator::script(const std::string &json)
{
    return control("POST", "/__emulator/script", json, nullptr);
}

bool Emulator::clear_requests() { return control("DELETE", "/__emulator/requests", "", nullptr); }

bool Emulator::reset() { return control("POST", "/__emulator/reset", "", nullptr); }

std::string Emulator::requests_json()
{
    std::string reply;
    return control("GET", "/__emulator/requests", "", &reply) ? reply : std::string();
}

std::vector<RecordedRequest> Emulator::requests()
{
    std::vector<RecordedRequest> out;
    // A failed fetch yields "", which parses to an empty array, so an empty list can mean no
    // requests or a failed call; error() then holds the reason.
    const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(requests_json())).array();
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        RecordedRequest r;
        r.method = o.value("method").toString().toStdString();
        r.path = o.value("path").toString().toStdString();
        const QJsonObject headers = o.value("headers").toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            r.headers[it.key().toStdString()] = it.value().toString().toStdString();
        // Base64 carries bodies that are not valid text, such as compressed bytes, unchanged
        // through JSON.
        r.body = QByteArray::fromBase64(o.value("body_base64").toString().toLatin1()).toStdString();
        out.push_back(r);
    }
    return out;
}

std::string Emulator::test_ca_dir()
{
    static std::once_flag once;
    static std::string dir;
    // Concurrent callers wait for the first one to finish. A failed run leaves dir empty for the
    // rest of the process, as it is not tried again.
    std::call_once(once, [] {
        const std::string target = emulator_dir() + "/test-ca";
        const std::string command =
            "/bin/sh '" + emulator_dir() + "/make-test-ca.sh' '" + target + "'";
        if (std::system(command.c_str()) == 0) dir = target;
    });
    return dir;
}

bool Emulator::trust_test_ca()
{
    const std::string dir = test_ca_dir();
    if (dir.empty()) return false;
    hesk_stub__cfg_set("zrm_ca_file", (dir + "/ca.pem").c_str());
    return true;
}

std::string Emulator::default_catalogue() { return std::string(KVR_FIXTURES_DIR) + "/catalogue.json"; }

}  // namespace kvr_test
