// Helpers of the SOAP binding tests: a loopback server that records each
// request and answers with scripted bytes, and a SOAP context set up the way
// the library's calls use it.
#ifndef KVR_SOAP_TEST_SUPPORT_H
#define KVR_SOAP_TEST_SUPPORT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvr_soap_tables.h"
#include "soapH.h"

namespace kvr_test {

// Service names of the endpoint paths, by service id.
inline const char *soap_service_name(int service_id)
{
    static const char *const names[KVR_SOAP_SERVICE_COUNT] = {
        "GKFConfigurationManager", "ManufacturersManager", "PartsManager",
        "GraphicsPackagesManager", "ExtendedPartsManager", "ContentCreationManager",
        "ManufacturerAliasesManager", "DorvakApplicationsServices",
        "DorvakApplicationsManufacturerServices", "DorvakApplicationsPartServices",
        "DorvakApplicationsPackageServices", "DorvakApplicationsPart2Services"};
    return service_id >= 0 && service_id < KVR_SOAP_SERVICE_COUNT ? names[service_id] : "";
}

// Writes all of data; false when the peer went away.
inline bool send_all(int fd, const char *data, size_t len)
{
    while (len > 0) {
        const ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

inline bool send_all(int fd, const std::string &s) { return send_all(fd, s.data(), s.size()); }

// An HTTP reply of the given status with a SOAP body of the given content
// type; close false leaves the connection to the client (keep-alive).
inline std::string http_reply(const std::string &body, int status = 200,
                              const std::string &content_type = "application/soap+xml; charset=utf-8",
                              const std::string &extra_headers = "", bool close = true)
{
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
           "\r\nContent-Type: " + content_type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + extra_headers + (close ? "Connection: close\r\n" : "") + "\r\n" + body;
}

// Sends data piece bytes at a time, one piece every every_ms; stops early
// when the client has closed the connection. False when not all was sent.
inline bool drip(int fd, const std::string &data, size_t piece, int every_ms)
{
    for (size_t at = 0; at < data.size(); at += piece) {
        if (at > 0) {
            pollfd p = {fd, POLLIN, 0};
            char c;
            if (::poll(&p, 1, every_ms) != 0 && ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;
        }
        if (!send_all(fd, data.data() + at, std::min(piece, data.size() - at))) return false;
    }
    return true;
}

// The value of a header of an HTTP request ("" when it has none).
inline std::string header_value(const std::string &request, const std::string &name)
{
    const std::string key = "\r\n" + name + ": ";
    const size_t at = request.find(key);
    if (at == std::string::npos || at > request.find("\r\n\r\n")) return "";
    const size_t from = at + key.size();
    return request.substr(from, request.find("\r\n", from) - from);
}

// A SOAP envelope around body text, declaring the given xmlns attributes.
inline std::string soap_envelope(const std::string &body, bool soap12 = true,
                                 const std::string &xmlns = "")
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "
                       "xmlns:SOAP-ENV=\"") +
           (soap12 ? "http://www.w3.org/2003/05/soap-envelope" : "http://schemas.xmlsoap.org/soap/envelope/") +
           "\"" + xmlns + "><SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

struct ServerOptions {
    std::string address = "127.0.0.1";  // an address of the loopback range
    int port = 0;                        // 0: any free port
    int max_connections = 1;
    // several requests on one connection, until the client closes it;
    // otherwise the connection is closed after one reply
    bool keep_alive = false;
};

// Accepts connections in its own thread, one at a time; each request (headers
// and a Content-Length body) is recorded with the number of its connection
// and answered by the reply function. Every wait is bounded; the destructor
// ends a reply still being sent.
class RecordingServer {
public:
    using Reply = std::function<void(int fd, const std::string &request)>;

    struct Recorded {
        int connection;  // 1 for the first connection accepted
        std::string text;
    };

    RecordingServer(Reply reply, const ServerOptions &options) : reply_(std::move(reply)), options_(options)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(options.port));
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::inet_pton(AF_INET, options.address.c_str(), &a.sin_addr) != 1 ||
            ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    explicit RecordingServer(Reply reply, int max_connections = 1)
        : RecordingServer(std::move(reply), with_connections(max_connections))
    {
    }
    // Replies with fixed bytes.
    explicit RecordingServer(const std::string &bytes, int max_connections = 1)
        : RecordingServer([bytes](int fd, const std::string &) { send_all(fd, bytes); }, max_connections)
    {
    }
    RecordingServer(const RecordingServer &) = delete;
    RecordingServer &operator=(const RecordingServer &) = delete;
    ~RecordingServer()
    {
        stop_ = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (active_ >= 0) ::shutdown(active_, SHUT_RDWR);
        }
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }

    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    // "ADDRESS:PORT", as a Host header and ZRM_SERVICE_HOST give it.
    std::string host_port() const { return options_.address + ":" + std::to_string(port_); }
    std::string url(const std::string &path = "/gateway2/services/Test") const
    {
        return "http://" + host_port() + path;
    }
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const Recorded &r : records_) out.push_back(r.text);
        return out;
    }
    std::vector<Recorded> records()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }
    // Request i, waiting for it at most 5 s.
    std::string request(size_t i = 0)
    {
        for (int waited = 0; waited < 5000; waited += 5) {
            auto r = requests();
            if (i < r.size()) return r[i];
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::string();
    }
    // Header block and body of a recorded request.
    static std::string head_of(const std::string &req) { return req.substr(0, req.find("\r\n\r\n")); }
    static std::string body_of(const std::string &req)
    {
        const size_t p = req.find("\r\n\r\n");
        return p == std::string::npos ? std::string() : req.substr(p + 4);
    }

private:
    static ServerOptions with_connections(int max_connections)
    {
        ServerOptions o;
        o.max_connections = max_connections;
        return o;
    }
    void run()
    {
        for (int served = 0; served < options_.max_connections && !stop_;) {
            pollfd p = {fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++served;
            const timeval send_bound = {5, 0};
            ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &send_bound, sizeof send_bound);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                active_ = c;
            }
            for (bool first = true; !stop_ && (first || options_.keep_alive); first = false) {
                std::string req = read_request(c);
                if (req.empty() && !first) break;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    records_.push_back({served, req});
                }
                reply_(c, req);
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                active_ = -1;
            }
            ::shutdown(c, SHUT_WR);
            ::close(c);
        }
    }
    std::string read_request(int c)
    {
        std::string req;
        char buf[65536];
        size_t want = std::string::npos;
        for (int idle = 0; idle < 50 && !stop_;) {  // at most 5 s without data
            pollfd p = {c, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                ++idle;
                continue;
            }
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.append(buf, static_cast<size_t>(n));
            const size_t end = req.find("\r\n\r\n");
            if (end != std::string::npos && want == std::string::npos) {
                const std::string head = req.substr(0, end);
                const size_t cl = head.find("Content-Length: ");
                want = end + 4 + (cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 16)));
            }
            if (want != std::string::npos && req.size() >= want) break;
        }
        return req;
    }

    Reply reply_;
    ServerOptions options_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    int active_ = -1;  // the connection being served, under mutex_
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Recorded> records_;
};

// A SOAP context as the library's calls use it: keep-alive and MTOM, the
// limits of the library, the service's table installed, short time-outs.
class SoapContext {
public:
    explicit SoapContext(int service_id)
    {
        soap_ = soap_new1(SOAP_IO_KEEPALIVE | SOAP_ENC_MTOM);
        kvr_soap_set_limits(soap_);
        soap_set_namespaces(soap_, kvr_soap_namespaces(service_id));
        soap_->connect_timeout = 5;
        soap_->recv_timeout = 10;
        soap_->send_timeout = 10;
    }
    SoapContext(const SoapContext &) = delete;
    SoapContext &operator=(const SoapContext &) = delete;
    ~SoapContext()
    {
        soap_destroy(soap_);
        soap_end(soap_);
        soap_free(soap_);
    }
    struct soap *get() const { return soap_; }
    operator struct soap *() const { return soap_; }

private:
    struct soap *soap_;
};

// The base64Binary return of searchPart (DorvakApplicationsPartServices) read
// from a server answering with reply_bytes.
struct BytesReply {
    int rc = -1;
    bool has = false;
    std::string bytes;
};
inline BytesReply search_part_reply(const std::string &reply_bytes)
{
    BytesReply out;
    RecordingServer srv(reply_bytes);
    SoapContext ctx(9);
    _DorvakApplicationsPartServices1__searchPart req;
    _DorvakApplicationsPartServices1__searchPartResponse resp;
    out.rc = soap_call___DorvakApplicationsPartServices__searchPart(ctx, srv.url().c_str(), nullptr, &req, &resp);
    out.has = resp.return_ != nullptr;
    if (resp.return_ && resp.return_->__ptr)
        out.bytes.assign(reinterpret_cast<char *>(resp.return_->__ptr), static_cast<size_t>(resp.return_->__size));
    return out;
}

// A request descriptor of any service, filled as the library fills it: the
// booleans false, true, false, true and short texts.
template <class RD, class CD>
struct TestDescriptor {
    CD cd{};
    RD rd{};
    enum xsd__boolean no = false_, yes = true_;
    explicit TestDescriptor(bool with_details = true, const char *transport = "T0", const char *domain = "D0")
    {
        cd.build = const_cast<char *>("B");
        cd.transportVersion = const_cast<char *>(transport);
        cd.version = const_cast<char *>("V");
        rd.attachmentContentType = const_cast<char *>("vQNV");
        rd.binaryContentType = &no;
        rd.clientDetails = with_details ? &cd : nullptr;
        rd.domainType = const_cast<char *>(domain);
        rd.initiator = const_cast<char *>("I");
        rd.gKFDomain = &yes;
        rd.zRMDomain = &no;
        rd.xStreamContentType = &yes;
    }
    TestDescriptor(const TestDescriptor &) = delete;
    TestDescriptor &operator=(const TestDescriptor &) = delete;
};

}  // namespace kvr_test

#endif
