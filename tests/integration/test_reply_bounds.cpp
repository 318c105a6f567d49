// What one call may take from a hostile reply: kvr-cli runs one operation in a
// child process under an address-space limit against a hand-written peer on
// 127.0.0.1, and ends with a refusal or a bounded success, its peak resident
// size well below the limit. Each bound has a row just past it and a row at
// it that succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "clean_state.h"
#include "child_process.h"
#include "kvr/kvr_limits.h"
#include "kvr/kvr_status.h"
#include "soap_test_support.h"
#include "wire_support.h"

namespace {

using kvr_test::send_all;

const long kMiB = 1024;  // in the KiB of ru_maxrss

// A reply body: head, unit written times times, then tail.
struct Body {
    std::string head, unit;
    long long times = 0;
    std::string tail;
    long long size() const { return (long long)head.size() + (long long)unit.size() * times + (long long)tail.size(); }
};

Body bytes(const std::string &b) { return Body{b, "", 0, ""}; }

// A JSON array of n elements, each the text element.
Body array_of(const std::string &element, long long n)
{
    return Body{"[" + element, "," + element, n - 1, "]"};
}

// An array of one manufacturer row padded with blanks to size bytes.
Body padded_to(long long size)
{
    const std::string head = "[\"VISH|VISHAY|1|2|3\"";
    return Body{head, " ", size - (long long)head.size() - 1, "]"};
}

Body gzipped(const Body &b, long long claim = -1)
{
    return bytes(kvr_test::gzip_repeated(b.head, b.unit, b.times, b.tail, claim));
}

// Answers one request with body (Content-Length; Content-Encoding gzip when
// encoded), sent piece by piece.
void answer(int fd, const Body &body, bool encoded)
{
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    if (encoded) head += "Content-Encoding: gzip\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    if (!send_all(fd, head + body.head)) return;
    // the units go out in blocks of about 1 MiB
    const long long per_block =
        body.unit.empty() ? 1 : std::max<long long>(1, (1 << 20) / (long long)body.unit.size());
    std::string block;
    for (long long i = 0; i < std::min(per_block, body.times); ++i) block += body.unit;
    for (long long left = body.unit.empty() ? 0 : body.times; left > 0; left -= per_block)
        if (!send_all(fd, left >= per_block ? block : block.substr(0, body.unit.size() * (size_t)left))) return;
    send_all(fd, body.tail);
}

struct BoundCase {
    const char *name;
    std::vector<std::string> command;  // kvr-cli's arguments
    std::function<Body()> body;
    bool encoded;     // sent with Content-Encoding gzip
    int status;       // the call's status
    const char *out;  // a text of kvr-cli's output on success, or NULL
    const char *log;  // a line of the log, or NULL
    long peak_mib;    // the peak resident size stays below this
};

std::ostream &operator<<(std::ostream &os, const BoundCase &c) { return os << c.name; }

const std::vector<std::string> kValidate = {"validate-manufacturers", "Alpha", "Beta"};
const std::vector<std::string> kManufacturers = {"manufacturers"};
const std::vector<std::string> kPackage = {"package-by-name", "P1"};
const std::vector<std::string> kCustomer = {"customer-id", "C"};

// A customer with an unknown member holding n numbers: n + 5 values.
Body customer_with_values(long long n)
{
    return Body{"[{\"name\": \"C\", \"guid\": \"G1\", \"v\": [0", ",0", n - 1, "]}]"};
}

const BoundCase kCases[] = {
    // 30 KB inflating to ten million empty objects
    {"gzip_bomb_to_manufacturer_validation", kValidate, [] { return gzipped(array_of("{}", 10000000)); },
     true, KVR_COPY_FAILED, nullptr, "ERROR: Reply refused: more than 8000000 values\n", 1024},
    // 0.6 MB: stops at the two names asked
    {"plain_200000_entries_to_manufacturer_validation", kValidate, [] { return array_of("{}", 200000); },
     false, 0, "2 validation(s)\n", nullptr, 1024},
    {"values_at_the_bound", kCustomer, [] { return customer_with_values(KVR_REPLY_VALUES_MAX - 5); }, false, 0,
     "customer id: G1\n", nullptr, 2900},
    {"values_past_the_bound", kCustomer, [] { return customer_with_values(KVR_REPLY_VALUES_MAX - 4); }, false,
     KVR_COPY_FAILED, nullptr, "ERROR: Reply refused: more than 8000000 values\n", 1024},
    // 1.5 GB of blanks from 1.5 MB
    {"raw_reply_inflating_to_1_5_GB", kPackage, [] { return gzipped(Body{"", " ", 1610612736LL, ""}); }, false,
     KVR_WSA_NOMEM, nullptr, "ERROR: Compressed reply refused: 1610612736 bytes once inflated, more than 268435456\n",
     1024},
    {"raw_reply_inflating_to_the_bound", kPackage, [] { return gzipped(padded_to(KVR_REPLY_TEXT_MAX)); }, false, 0,
     "[\"VISH|VISHAY|1|2|3\"", nullptr, 1024},
    {"raw_reply_inflating_past_the_bound", kPackage, [] { return gzipped(padded_to(KVR_REPLY_TEXT_MAX + 1LL)); },
     false, KVR_WSA_NOMEM, nullptr,
     "ERROR: Compressed reply refused: 268435457 bytes once inflated, more than 268435456\n", 1024},
    {"encoded_reply_inflating_to_the_bound", kManufacturers, [] { return gzipped(padded_to(KVR_REPLY_TEXT_MAX)); },
     true, 0, "1 manufacturer(s)\n", nullptr, 1024},
    {"encoded_reply_inflating_past_the_bound", kManufacturers,
     [] { return gzipped(padded_to(KVR_REPLY_TEXT_MAX + 1LL)); }, true, KVR_ZRM_NOMEM, nullptr,
     "NONE: Reply refused: 268435457 bytes once inflated, more than 268435456\n", 1024},
    {"plain_reply_at_the_bound", kManufacturers, [] { return padded_to(KVR_REPLY_TEXT_MAX); }, false, 0,
     "1 manufacturer(s)\n", nullptr, 1024},
    {"plain_reply_past_the_bound", kManufacturers, [] { return padded_to(KVR_REPLY_TEXT_MAX + 1LL); }, false,
     KVR_ZRM_NOMEM, nullptr, "NONE: Reply refused: 268435457 bytes announced\n", 1024},
};

class ReplyBoundTest : public kvr_test::CleanTestWithParam<BoundCase> {};

TEST_P(ReplyBoundTest, EndsInARefusalOrABoundedSuccess)
{
    const BoundCase &c = GetParam();
    const Body body = c.body();
    kvr_test::RecordingServer peer([&](int fd, const std::string &) { answer(fd, body, c.encoded); });
    ASSERT_GT(peer.port(), 0);
    const kvr_test::CliRun r = kvr_test::run_cli(KVR_CLI, c.command, peer.host_port(), 60, rlim_t(4) << 30);
    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.out.substr(0, 2000) << r.log.substr(0, 4000);
    if (c.status == 0) {
        EXPECT_EQ(0, r.code) << r.out.substr(0, 2000) << r.log.substr(0, 4000);
        EXPECT_NE(std::string::npos, r.out.find(c.out)) << r.out.substr(0, 2000);
    } else {
        EXPECT_NE(std::string::npos, r.out.find(" failed: " + std::to_string(c.status) + "\n"))
            << r.out.substr(0, 2000) << r.log.substr(0, 4000);
    }
    if (c.log != nullptr) {
        EXPECT_NE(std::string::npos, r.log.find(c.log)) << r.log.substr(0, 4000);
    }
    EXPECT_LT(r.peak_kb, c.peak_mib * kMiB);
    std::printf("[ %s ] reply of %lld bytes: %s, peak %ld MiB\n", c.name, body.size(),
                r.out.substr(0, std::min<size_t>(r.out.find('\n'), 60)).c_str(), r.peak_kb / kMiB);
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyBoundTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BoundCase> &i) { return std::string(i.param.name); });

}  // namespace
