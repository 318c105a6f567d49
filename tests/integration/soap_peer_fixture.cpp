/*
 * Runs the peer program as a child process, learns its port from the line the child prints when
 * ready, and stops it by pid. A failed start leaves the port at 0 and a reason in error_, so a
 * test checks started() before it uses an address. The free functions prepare the library's side:
 * init_direct_soap installs the CA file, sets the environment and runs the real initialisation,
 * while soap_connected_to writes the connected state straight into the module's globals.
 */
#include "soap_peer_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <fstream>
#include <sstream>

#include "child_process.h"
#include "emulator_fixture.h"
#include "hesk_lowlevel.h"
#include "kvr/wsa/wsa_state.h"
#include "test_support.h"

namespace kvr_test {

namespace {
// The port digits follow this prefix directly, so the constructor parses from its end: a line
// ending in ":40123" gives port 40123.
const char kReady[] = "kvr-soap-peer listening on 127.0.0.1:";
const int kReadyTimeoutMs = 10000;
const int kStopTimeoutMs = 5000;
}  // namespace

const char kSoapPeerGoodVersion[] = "5.2.0-April 28 2019-0-|-2.0-5.2.0";

SoapPeer::SoapPeer(const SoapPeerOptions &options) : tls_(options.tls)
{
    std::vector<std::string> args = {KVR_SOAP_PEER};
    if (options.tls) {
        const std::string dir = Emulator::test_ca_dir();
        if (dir.empty()) {
            error_ = "test CA could not be made";
            return;
        }
        args.insert(args.end(), {"--tls", dir + "/" + options.certificate + ".pem",
                                 dir + "/" + options.certificate + ".key"});
    }
    if (!options.version_text.empty()) args.insert(args.end(), {"--version", options.version_text});
    if (options.record) {
        char tmpl[] = "/tmp/kvr_soap_peer_record_XXXXXX";
        // mkstemp creates the file, which reserves the name; the descriptor is closed because the
        // peer gets the path. If it fails, the peer runs without --record and requests() returns
        // an empty list.
        const int fd = mkstemp(tmpl);
        if (fd >= 0) {
            close(fd);
            record_file_ = tmpl;
            args.insert(args.end(), {"--record", record_file_});
        }
    }
    args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
    std::string line;
    pid_ = start_child(args, kReadyTimeoutMs, "peer", line, error_);
    if (pid_ < 0) return;
    if (error_.empty() && line.compare(0, strlen(kReady), kReady) == 0) port_ = atoi(line.c_str() + strlen(kReady));
    // A child may be running although its line was unusable, so it is stopped here. A reason
    // already given by start_child is kept.
    if (port_ <= 0) {
        if (error_.empty()) error_ = "unexpected ready line: " + line;
        port_ = 0;
        stop();
    }
}

SoapPeer::~SoapPeer()
{
    stop();
    if (!record_file_.empty()) unlink(record_file_.c_str());
}

int SoapPeer::stop()
{
    // Makes a second call harmless: the destructor calls stop() again after a test has done so,
    // and then gets -1.
    if (pid_ <= 0) return -1;
    const int rc = stop_child(pid_, kStopTimeoutMs);
    pid_ = -1;
    port_ = 0;
    return rc;
}

std::string SoapPeer::host_port() const { return "127.0.0.1:" + std::to_string(port_); }

std::string SoapPeer::endpoint(const std::string &service_name) const
{
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           "/gateway2/services/" + service_name;
}

std::vector<std::string> SoapPeer::requests() const
{
    std::vector<std::string> out;
    if (record_file_.empty()) return out;
    std::ifstream in(record_file_);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string SoapPeer::test_ca_file() { return Emulator::test_ca_dir() + "/ca.pem"; }

std::string SoapPeer::other_ca_file() { return Emulator::test_ca_dir() + "/selfsigned.pem"; }

bool SoapPeer::install_ca(const std::string &dir, const std::string &ca_file)
{
    const std::string certs = dir + "/all/certificate";
    const std::string cmd = "mkdir -p '" + certs + "' && cp '" + ca_file + "' '" + certs + "/cacerts.pem'";
    // The && in the command makes a failed mkdir or cp end up here, before the library's setting
    // is changed.
    if (system(cmd.c_str()) != 0) return false;
    hesk_stub__cfg_set("installation_path", dir.c_str());
    return true;
}

bool init_direct_soap(EnvGuard &env, const std::string &dir, const std::string &host_port,
                      const std::string &report_base, const std::string &ca_file)
{
    if (!SoapPeer::install_ca(dir, ca_file.empty() ? SoapPeer::test_ca_file() : ca_file)) return false;
    env.set("ZRM_DIRECT_CONNECTION", "YES");
    env.set("ZRM_SERVICE_HOST", host_port.c_str());
    env.set("ZRM_SERVICE_TIMEOUT", "10");
    // The flag and the variables above must be set before kvr__wsa_init, which runs under them.
    soap_protocol = 1;
    if (kvr__wsa_init(report_base.c_str()) != 0) return false;
    return soap_descriptor != nullptr && zrm_offline == 0;
}

void soap_connected_to(int port, const char *host)
{
    // The old text is freed before the pointer is overwritten; the new one is a copy, so host need
    // not outlive the call.
    KVR_FREE(server_descriptor.host_url);
    server_descriptor.host_url = hesk__str_dup_fn(host, __FILE__, __LINE__);
    server_descriptor.port = port;
    service_approved = 1;
    server_compatible = 1;
    zrm_offline = 0;
}

}  // namespace kvr_test
