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
