// Helpers of the tests that look at what the library sends and keeps: texts it
// allocated, gzip data and the raw reply it kept.
#ifndef KVR_TEST_WIRE_SUPPORT_H
#define KVR_TEST_WIRE_SUPPORT_H

#include <gtest/gtest.h>

#include <zlib.h>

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

// Gzip data that inflates to size zero bytes, with an honest trailer: one
// compressed MiB repeated (each ends in a full flush, so each compresses
// alike), then the rest; fast for sizes of hundreds of MiB.
inline std::string gzip_of_zeros(size_t size)
{
    const size_t chunk = 1u << 20;
    const std::string zeros(chunk, '\0');
    auto deflate_raw = [&](size_t n, int flush) {
        z_stream z = {};
        EXPECT_EQ(Z_OK, deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY));
        std::string out(n / 64 + 1024, '\0');
        z.next_in = (Bytef *)zeros.data();
        z.avail_in = (uInt)n;
        z.next_out = (Bytef *)&out[0];
        z.avail_out = (uInt)out.size();
        EXPECT_NE(Z_STREAM_ERROR, deflate(&z, flush));
        EXPECT_EQ(0u, z.avail_in);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    };
    const std::string block = deflate_raw(chunk, Z_FULL_FLUSH);
    std::string gz("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    const uLong chunk_crc = crc32(crc32(0L, Z_NULL, 0), (const Bytef *)zeros.data(), (uInt)chunk);
    uLong crc = crc32(0L, Z_NULL, 0);
    size_t left = size;
    for (; left > chunk; left -= chunk) {
        gz += block;
        crc = crc32_combine(crc, chunk_crc, (z_off_t)chunk);
    }
    gz += deflate_raw(left, Z_FINISH);
    crc = crc32_combine(crc, crc32(crc32(0L, Z_NULL, 0), (const Bytef *)zeros.data(), (uInt)left), (z_off_t)left);
    for (uLong v : {crc, (uLong)(size & 0xffffffffu)})
        for (int i = 0; i < 4; ++i) gz += (char)((v >> (8 * i)) & 0xff);
    return gz;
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
