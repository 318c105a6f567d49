// Helpers of the tests that look at what the library sends and keeps: texts it
// allocated, gzip data and the raw reply it kept.
#ifndef KVR_TEST_WIRE_SUPPORT_H
#define KVR_TEST_WIRE_SUPPORT_H

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>

#include "hesk_lowlevel.h"
#include "kvr/kvr_wsa.h"

namespace kvr_test {

// The text of a string the library allocated ("<null>" for none); releases it.
inline std::string take(char *&t)
{
    std::string s = t ? t : "<null>";
    hesk__mem_free(t, 1, __FILE__, __LINE__);
    t = nullptr;
    return s;
}

// base64 of a text, by the platform's encoder.
inline std::string base64_of(const std::string &s)
{
    char *b = nullptr;
    EXPECT_EQ(0, hesk__str_encode64(s.data(), &b, (int)s.size()));
    return take(b);
}

inline std::string gzip_of(const std::string &s)
{
    z_stream z = {};
    EXPECT_EQ(Z_OK, deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY));
    std::string out(s.size() + 64, '\0');
    z.next_in = (Bytef *)s.data();
    z.avail_in = (uInt)s.size();
    z.next_out = (Bytef *)&out[0];
    z.avail_out = (uInt)out.size();
    EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// gzip data of head, unit written times times, then tail, made without the
// whole text in memory: every piece is flushed on its own, so the piece of a
// run of units is the same each time and is repeated. The trailer states the
// true size unless claim is 0 or more.
inline std::string gzip_repeated(const std::string &head, const std::string &unit, long long times,
                                 const std::string &tail, long long claim = -1)
{
    z_stream z = {};
    EXPECT_EQ(Z_OK, deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY));
    auto piece = [&z](const std::string &in, int flush) {
        std::string out;
        z.next_in = (Bytef *)in.data();
        z.avail_in = (uInt)in.size();
        char buf[65536];
        do {
            z.next_out = (Bytef *)buf;
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0 || z.avail_in > 0);
        return out;
    };
    // a run of units of about 1 MiB
    const long long per_run = std::max<long long>(1, (1 << 20) / (long long)std::max<size_t>(unit.size(), 1));
    std::string run;
    for (long long i = 0; i < std::min(per_run, times); ++i) run += unit;
    const long long runs = times / per_run;
    std::string rest;
    for (long long i = 0; i < times % per_run; ++i) rest += unit;

    std::string out = piece(head, Z_FULL_FLUSH);
    uLong crc = crc32(0, (const Bytef *)head.data(), (uInt)head.size());
    if (runs > 0) {
        const std::string once = piece(run, Z_FULL_FLUSH);
        EXPECT_EQ(once, piece(run, Z_FULL_FLUSH));  // the piece repeats
        const uLong run_crc = crc32(0, (const Bytef *)run.data(), (uInt)run.size());
        out.reserve(out.size() + once.size() * (size_t)runs + 64);
        for (long long i = 0; i < runs; ++i) {
            if (i > 0) out += once;
            crc = crc32_combine(crc, run_crc, (z_off_t)run.size());
        }
        out += once;  // the second piece made above
    }
    out += piece(rest, Z_FULL_FLUSH);
    crc = crc32_combine(crc, crc32(0, (const Bytef *)rest.data(), (uInt)rest.size()), (z_off_t)rest.size());
    out += piece(tail, Z_FINISH);
    crc = crc32_combine(crc, crc32(0, (const Bytef *)tail.data(), (uInt)tail.size()), (z_off_t)tail.size());
    deflateEnd(&z);
    const unsigned long long size = head.size() + (unsigned long long)unit.size() * times + tail.size();
    const unsigned long long stated = claim >= 0 ? (unsigned long long)claim : size;
    // the trailer zlib wrote counts only what it saw
    out.resize(out.size() - 8);
    for (int i = 0; i < 4; ++i) out += char((crc >> (8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i) out += char((stated >> (8 * i)) & 0xff);
    return out;
}

// Gzip data that inflates to size zero bytes, with an honest trailer.
inline std::string gzip_of_zeros(size_t size)
{
    return gzip_repeated("", std::string(1, '\0'), (long long)size, "");
}

// Uncompressed gzip data (up to 1 MiB); "<not gzip>" for anything else.
inline std::string gunzip(const std::string &in)
{
    z_stream z = {};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "<not gzip>";
    std::string out(1 << 20, '\0');
    z.next_in = (Bytef *)in.data();
    z.avail_in = (uInt)in.size();
    z.next_out = (Bytef *)&out[0];
    z.avail_out = (uInt)out.size();
    const int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : "<not gzip>";
}

// The raw reply the library kept, as the host reads it.
inline std::string kept_raw_reply()
{
    char *data = nullptr;
    int length = 0;
    EXPECT_EQ(0, kvr__wsa_get_raw_data(&data, &length));
    std::string s(data ? data : "", data ? (size_t)length : 0);
    hesk__mem_free(data, 1, __FILE__, __LINE__);
    return s;
}

}  // namespace kvr_test

#endif
