// Untrusted replies on the SOAP bindings: the context's limits end a reply of
// too many repeated elements, a huge text or base64 value, and a gzip reply
// that inflates without bound, with an error status, a healthy process and
// peak memory near the limits set. The calls run in a child process so that
// its peak memory is its own.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>

#include "clean_state.h"
#include "soap_test_support.h"

namespace {

using namespace kvr_test;

const std::string kNs = " xmlns:p=\"https://gateway.zrm.dorvak.example/gateway2/services\"";
const long kMiB = 1024L * 1024;

long max_rss_kib()
{
    rusage u = {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct ChildResult {
    int rc = -1;             // the stub's result
    long growth_kib = -1;    // peak memory growth during the call
    bool exited = false;
    bool reported = false;
};

// Runs call in a child process; it reports the stub's result and the growth
// of its peak memory.
ChildResult in_child(const std::function<int()> &call)
{
    ChildResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const long before = max_rss_kib();
        long out[2];
        out[0] = call();
        out[1] = max_rss_kib() - before;
        if (write(fds[1], out, sizeof out) != sizeof out) _exit(3);
        _exit(0);
    }
    close(fds[1]);
    long in[2] = {-1, -1};
    const bool got = pid > 0 && read(fds[0], in, sizeof in) == static_cast<ssize_t>(sizeof in);
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    r.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.reported = got;
    if (got) {
        r.rc = static_cast<int>(in[0]);
        r.growth_kib = in[1];
    }
    return r;
}

// An HTTP reply streamed to the client: head, then count copies of unit, then
// tail; gzip-compressed on the fly when asked. Stops when the client goes.
void stream_reply(int fd, const std::string &head, const std::string &unit, long count, const std::string &tail,
                  bool gzip)
{
    std::string http = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\n";
    if (gzip) http += "Content-Encoding: gzip\r\n";
    http += "Connection: close\r\n\r\n";
    if (!send_all(fd, http)) return;
    std::string block;
    while (block.size() < 65536) block += unit;
    const long per_block = static_cast<long>(block.size() / unit.size());
    z_stream z = {};
    if (gzip && deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK) return;
    std::string out(1 << 17, '\0');
    auto emit = [&](const std::string &data, bool last) {
        if (!gzip) return send_all(fd, data);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(&out[0]);
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const size_t n = out.size() - z.avail_out;
            if (n > 0 && !send_all(fd, out.data(), n)) return false;
        } while (z.avail_out == 0);
        return true;
    };
    bool ok = emit(head, false);
    for (long left = count; ok && left > 0; left -= per_block)
        ok = emit(left >= per_block ? block : block.substr(0, static_cast<size_t>(left) * unit.size()), false);
    if (ok) emit(tail, true);
    if (gzip) deflateEnd(&z);
}

int get_version(const std::string &url)
{
    SoapContext ctx(7);
    _DorvakApplicationsServices1__getVersion req;
    _DorvakApplicationsServices1__getVersionResponse resp;
    return soap_call___DorvakApplicationsServices__getVersion(ctx, url.c_str(), nullptr, &req, &resp);
}

int search_part(const std::string &url)
{
    SoapContext ctx(9);
    _DorvakApplicationsPartServices1__searchPart req;
    _DorvakApplicationsPartServices1__searchPartResponse resp;
    return soap_call___DorvakApplicationsPartServices__searchPart(ctx, url.c_str(), nullptr, &req, &resp);
}

int manufacturers(const std::string &url, int *count)
{
    SoapContext ctx(8);
    _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortString req;
    _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortStringResponse resp;
    const int rc = soap_call___DorvakApplicationsManufacturerServices__getAllManufacturersAsShortString(
        ctx, url.c_str(), nullptr, &req, &resp);
    *count = resp.__sizereturn;
    return rc;
}

std::string envelope_head(const std::string &inner_open)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/"
           "soap-envelope\"" +
           kNs + "><SOAP-ENV:Body>" + inner_open;
}

class SoapLimits : public kvr_test::CleanTest {};

TEST_F(SoapLimits, ContextLimitsAreSet)
{
    SoapContext ctx(9);
    EXPECT_EQ(static_cast<unsigned>(KVR_SOAP_MAX_LEVEL), ctx.get()->maxlevel);
    EXPECT_EQ(static_cast<size_t>(KVR_SOAP_MAX_OCCURS), ctx.get()->maxoccurs);
    EXPECT_EQ(KVR_SOAP_MAX_LENGTH, ctx.get()->maxlength);
    EXPECT_EQ(static_cast<ULONG64>(KVR_SOAP_RECV_MAX_LENGTH), ctx.get()->recv_maxlength);
}

TEST_F(SoapLimits, RepeatedElements)
{
    const std::string head = envelope_head("<p:getAllManufacturersAsShortStringResponse>");
    const std::string tail = "</p:getAllManufacturersAsShortStringResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    for (long n : {100000L, 100001L}) {
        RecordingServer srv([&](int fd, const std::string &) {
            stream_reply(fd, head, "<p:return>VISH|VISHAY</p:return>", n, tail, false);
        });
        int count = -1;
        const int rc = manufacturers(srv.url(), &count);
        if (n == KVR_SOAP_MAX_OCCURS) {
            EXPECT_EQ(0, rc);
            EXPECT_EQ(n, count);
        } else {
            EXPECT_EQ(SOAP_OCCURS, rc);
        }
    }
}

// 200 MB of small elements that are skipped one by one, inflated from gzip:
// the length of the whole message (recv_maxlength) ends it; without that
// limit the runtime reads the 200 MB to the end.
TEST_F(SoapLimits, InflatingReplyOfSmallElements)
{
    const std::string head = envelope_head("<p:getVersionResponse>");
    const std::string tail = "<p:return>v</p:return></p:getVersionResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    const std::string unit = "<p:x>0123456789</p:x>";
    RecordingServer srv([&](int fd, const std::string &) {
        stream_reply(fd, head, unit, 200 * kMiB / static_cast<long>(unit.size()), tail, true);
    });
    const std::string url = srv.url();
    const ChildResult r = in_child([&] { return get_version(url); });
    EXPECT_TRUE(r.exited);
    EXPECT_TRUE(r.reported);
    // the runtime ends the message as if the input had ended
    EXPECT_EQ(SOAP_EOF, r.rc);
    EXPECT_LT(r.growth_kib, 2 * (KVR_SOAP_MAX_LENGTH + KVR_SOAP_RECV_MAX_LENGTH) / 1024);
    std::printf("[ small elements ] rc %d, peak memory growth %ld MiB\n", r.rc, r.growth_kib / 1024);
}

// Deep nesting: inside the response element (an unknown child, skipped) and
// inside the "return" text. The process survives and the call ends.
TEST_F(SoapLimits, DeepNesting)
{
    for (const bool in_return : {false, true}) {
        const long depth = 1000000;
        const std::string head = envelope_head(in_return ? "<p:getVersionResponse><p:return>" : "<p:getVersionResponse>");
        std::string tail;
        RecordingServer srv([&](int fd, const std::string &) {
            std::string http = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nConnection: close\r\n\r\n";
            if (!send_all(fd, http + head)) return;
            std::string open, close;
            for (int i = 0; i < 10000; ++i) open += "<p:x>";
            for (int i = 0; i < 10000; ++i) close += "</p:x>";
            bool ok = true;
            for (long i = 0; ok && i < depth / 10000; ++i) ok = send_all(fd, open);
            for (long i = 0; ok && i < depth / 10000; ++i) ok = send_all(fd, close);
            if (ok) send_all(fd, std::string(in_return ? "</p:return>" : "") +
                                     "</p:getVersionResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>");
        });
        const std::string url = srv.url();
        const ChildResult r = in_child([&] { return get_version(url); });
        EXPECT_TRUE(r.exited) << "nesting in return: " << in_return;
        EXPECT_TRUE(r.reported);
        // skipped subtrees and text content do not count as nesting levels
        EXPECT_EQ(0, r.rc);
        std::printf("[ nesting %ld%s ] rc %d, peak memory growth %ld MiB\n", depth, in_return ? " in return" : "",
                    r.rc, r.growth_kib / 1024);
    }
}

struct HugeCase {
    const char *name;
    bool base64;
    bool gzip;
};
std::ostream &operator<<(std::ostream &os, const HugeCase &c) { return os << c.name; }

class SoapHugeReply : public kvr_test::CleanTestWithParam<HugeCase> {};

// 200 MB of content in one "return": the call fails, the process survives,
// and its peak memory grows by a small multiple of the limits only.
TEST_P(SoapHugeReply, EndsInAnErrorNearTheLimit)
{
    const HugeCase &c = GetParam();
    const long total = 200 * kMiB;
    const std::string op = c.base64 ? "searchPartResponse" : "getVersionResponse";
    const std::string head = envelope_head("<p:" + op + "><p:return>");
    const std::string tail = "</p:return></p:" + op + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    RecordingServer srv([&](int fd, const std::string &) {
        stream_reply(fd, head, c.base64 ? "QUFB" : "A", c.base64 ? total / 4 : total, tail, c.gzip);
    });
    const std::string url = srv.url();
    const ChildResult r = in_child([&] { return c.base64 ? search_part(url) : get_version(url); });
    EXPECT_TRUE(r.exited);
    EXPECT_TRUE(r.reported);
    EXPECT_EQ(SOAP_LENGTH, r.rc);
    const long limit_kib = (KVR_SOAP_MAX_LENGTH + KVR_SOAP_RECV_MAX_LENGTH) / 1024;
    EXPECT_LT(r.growth_kib, 2 * limit_kib) << "peak growth " << r.growth_kib / 1024 << " MiB";
    RecordProperty("rc", r.rc);
    RecordProperty("peak_growth_mib", static_cast<int>(r.growth_kib / 1024));
    std::printf("[ %s ] rc %d, peak memory growth %ld MiB\n", c.name, r.rc, r.growth_kib / 1024);
}

INSTANTIATE_TEST_SUITE_P(Replies, SoapHugeReply,
                         ::testing::Values(HugeCase{"Text", false, false}, HugeCase{"Base64", true, false},
                                           HugeCase{"GzipText", false, true}, HugeCase{"GzipBase64", true, true}),
                         [](const ::testing::TestParamInfo<HugeCase> &i) { return std::string(i.param.name); });

}  // namespace
