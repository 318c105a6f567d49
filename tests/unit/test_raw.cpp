// Raw replies: deciphering with fallback, gunzip (also of lying trailers),
// the kept copy of the last raw reply.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clean_state.h"
#include "hesk_infrasecure.h"
#include "kvr/kvr_limits.h"
#include "kvr/wsa/wsa_raw.h"
#include "kvr/wsa/wsa_cipher.h"
#include "kvr/wsa/wsa_state.h"
#include "test_support.h"
#include "wire_support.h"

using kvr_test::LogCapture;

namespace {

// Packs text into one complete gzip member, trailer included, for use alone, joined to others or
// enciphered. The 64 spare bytes make room for the gzip header and trailer, which can make a short
// text longer than its source.
std::string gzip_of(const std::string &text)
{
    std::vector<char> out(text.size() + 64);
    int written = 0;
    EXPECT_EQ(0, hesk__compress_write_gzbuffer(-1, text.data(), (int)text.size(), (int)out.size(),
                                               out.data(), &written));
    return std::string(out.data(), (size_t)written);
}

// Enciphers plain under the key data and key name of the code under test, setting the key data on
// each call so that no earlier test can leave another key behind. The length comes from len, since
// ciphertext can hold zero bytes.
std::string encipher(const std::string &plain)
{
    hesk__isec_set_keydata(kvr_wsa_key_data(), KVR_KEY_DATA_LEN);
    unsigned char *out = nullptr;
    int len = 0;
    EXPECT_EQ(0, hesk__isec_encrypt_buffer(plain.data(), (int)plain.size(), KVR_KEY_NAME, &out, &len));
    std::string s((const char *)out, (size_t)len);
    free(out);
    return s;
}

// Overwrites the last four bytes of a gzip member, which hold the uncompressed size, lowest byte
// first: 1000 is 0x3E8 and becomes E8 03 00 00. gz needs at least four bytes; the CRC before them
// stays as it was.
void set_trailer(std::string &gz, uint32_t size)
{
    for (int i = 0; i < 4; ++i) gz[gz.size() - 4 + (size_t)i] = (char)((size >> (8 * i)) & 0xFF);
}

class RawTest : public kvr_test::CleanTest {
protected:
    // Decodes data; the result as a string (or "<null>") and the status.
    int decode(const std::string &data, std::string *out)
    {
        // Both outputs start with wrong values, so a path that forgets to write them shows: an
        // untouched 1 does not pass for null, nor 99 for a length of 0.
        char *res = (char *)1;
        unsigned int len = 99;
        int st = kvr_wsa_decode_reply(data.data(), (int)data.size(), &res, &len);
        if (res == nullptr) {
            *out = "<null>";
            EXPECT_EQ(0u, len);
            return st;
        }
        EXPECT_EQ('\0', res[len]) << "result is terminated";
        *out = std::string(res, len);
        hesk__mem_free(res, 1, __FILE__, __LINE__);
        return st;
    }
    std::string kept()
    {
        char *data = nullptr;
        int len = -1;
        EXPECT_EQ(0, kvr__wsa_get_raw_data(&data, &len));
        std::string s = data ? std::string(data, (size_t)len) : "<none>";
        hesk__mem_free(data, 1, __FILE__, __LINE__);
        return s;
    }
};

TEST_F(RawTest, DecodesEachFormOfReply)
{
    const std::string text = "[{\"mcode\":\"TI\",\"mpn\":\"LM358\"}]";
    struct {
        const char *name;
        std::string data;
    } const rows[] = {
        {"plain", text},
        {"gzip", gzip_of(text)},
        {"enciphered", encipher(text)},
        {"enciphered gzip", encipher(gzip_of(text))},
    };
    for (const auto &r : rows) {
        std::string out;
        EXPECT_EQ(0, decode(r.data, &out)) << r.name;
        EXPECT_EQ(text, out) << r.name;
        EXPECT_EQ(r.data, kept()) << r.name << ": the kept copy is the reply as received";
    }
}

TEST_F(RawTest, EmptyReplyGivesNoResultAndKeepsNothing)
{
    std::string out;
    EXPECT_EQ(0, decode("", &out));
    EXPECT_EQ("<null>", out);
    EXPECT_EQ("<none>", kept());
    // A null reply counts as empty whatever length comes with it, here 10.
    char *res = nullptr;
    unsigned int len = 0;
    EXPECT_EQ(0, kvr_wsa_decode_reply(nullptr, 10, &res, &len));
    EXPECT_EQ(nullptr, res);
}

TEST_F(RawTest, NothingLeftAfterDecipheringFails)
{
    LogCapture log;
    std::string out;
    // The ciphertext of an empty text is not itself empty, so this reply is not taken for an empty
    // one with status 0; it fails on its deciphered length of 0.
    EXPECT_EQ(KVR_WSA_BAD_ARG, decode(encipher(""), &out));
    EXPECT_EQ("<null>", out);
    EXPECT_TRUE(log.contains("(((ullong)(decrypt_buf) > 1000) && decrypt_len > 0) at "));
}

TEST_F(RawTest, GzipOfTenBytesInBufferOf110)
{
    std::string gz = gzip_of("0123456789");
    char *ubuf = nullptr;
    unsigned int ulen = 0;
    ASSERT_EQ(0, kvr_wsa_gunzip_attachment(gz.data(), (int)gz.size(), true, &ubuf, &ulen));
    EXPECT_EQ(10u, ulen);
    EXPECT_EQ(std::string("0123456789"), std::string(ubuf));
    hesk__mem_free(ubuf, 1, __FILE__, __LINE__);
}

// Gzip data that inflates past the text bound is refused with one line and
// nothing allocated, decoded or not.
TEST_F(RawTest, GzipInflatingPastTheTextBoundIsRefused)
{
    // One byte over the limit: 268435456 + 1 = 268435457, the figure in the expected line.
    const std::string gz = kvr_test::gzip_repeated("", " ", KVR_REPLY_TEXT_MAX + 1LL, "");
    const char line[] = "ERROR: Compressed reply refused: 268435457 bytes once inflated, more than 268435456\n";
    const long live = hesk_stub__live_allocations();
    {
        LogCapture log;
        char *ubuf = nullptr;
        unsigned int ulen = 7;
        EXPECT_EQ(KVR_WSA_NOMEM, kvr_wsa_gunzip_attachment(gz.data(), (int)gz.size(), true, &ubuf, &ulen));
        EXPECT_EQ(nullptr, ubuf);
        // A refused gunzip leaves ulen at 7, while decode below finds res cleared after the same
        // failure.
        EXPECT_EQ(7u, ulen);
        EXPECT_EQ(line, log.text());
        EXPECT_EQ(live, hesk_stub__live_allocations());
    }
    std::string out;
    EXPECT_EQ(KVR_WSA_NOMEM, decode(gz, &out));
    EXPECT_EQ("<null>", out);
    EXPECT_EQ(gz, kept());  // kept as received
}

TEST_F(RawTest, ConcatenatedGzipMembersKeepEveryByteOrFail)
{
    std::string out;
    // Each trailer counts its own member, so the last one says 6 while the whole text has 13 + 6 =
    // 19 bytes.
    EXPECT_EQ(0, decode(gzip_of("FIRST-MEMBER;") + gzip_of("second"), &out));
    EXPECT_EQ("FIRST-MEMBER;second", out);
    EXPECT_EQ(0, decode(encipher(gzip_of("a;") + gzip_of("b;") + gzip_of("c")), &out));
    EXPECT_EQ("a;b;c", out);
    // the last trailer is far smaller than the whole: a failure, never a short text
    EXPECT_NE(0, decode(gzip_of(std::string(5000, 'L')) + gzip_of("end"), &out));
    EXPECT_EQ("<null>", out);
}

TEST_F(RawTest, LyingTrailersFailWithoutOverrunOrHugeAllocation)
{
    const std::string text(5000, 'p');
    long live = hesk_stub__live_allocations();
    // The real size is 5000. A claim of 60000000 is out of reach, as deflate expands about 1032 to
    // 1 at best. A claim of 4900 is 100 short, so a buffer with 100 spare bytes would still hold
    // the whole text, and the mismatch must be noticed without an overflow.
    struct {
        const char *name;
        uint32_t claim;
    } const lies[] = {
        {"far larger", 0x7FFFFF00u},
        {"much larger than deflate can give", 60000000u},
        {"smaller", 1000u},
        {"smaller by exactly the slack", 4900u},
        {"zero", 0u},
    };
    for (const auto &lie : lies) {
        std::string gz = gzip_of(text);
        set_trailer(gz, lie.claim);
        std::string out;
        int st = decode(gz, &out);
        EXPECT_NE(0, st) << lie.name;
        EXPECT_EQ("<null>", out) << lie.name;
        // The reply is kept even when decoding fails. That copy is a live block missing from the
        // baseline, so it is subtracted before the comparison.
        EXPECT_EQ(live, hesk_stub__live_allocations() - (raw_data ? 1 : 0)) << lie.name;
        // and enciphered the same way
        EXPECT_NE(0, decode(encipher(gz), &out)) << lie.name;
    }
}

TEST_F(RawTest, ArgumentChecks)
{
    LogCapture log;
    unsigned int len = 0;
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_decode_reply("x", 1, nullptr, &len));
    char *res = nullptr;
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_decode_reply("x", 1, &res, nullptr));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_gunzip_attachment(nullptr, 1, true, &res, &len));
    EXPECT_EQ(KVR_WSA_NOMEM, kvr_wsa_copy_raw_data(nullptr, "x", 1));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_get_raw_data(nullptr, nullptr));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_send_and_decode(nullptr, &res, &len));
    kvr_zrm_rqst_t rq = {};
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_send_and_decode(&rq, nullptr, &len));
    EXPECT_TRUE(log.contains("(((ullong)(res_buf) > 1000) && ((ullong)(res_buf_len) > 1000)) at "));
    EXPECT_TRUE(log.contains("(((ullong)(zbuf) > 1000)) at "));
    EXPECT_TRUE(log.contains("(((ullong)(to) > 1000)) at "));
    EXPECT_TRUE(log.contains("(((ullong)(resp) > 1000) && ((ullong)(buf_len_p) > 1000)) at "));
}

TEST_F(RawTest, SendAndDecodeOfflineTouchesNothing)
{
    // Offline, the call returns 0 yet writes neither output, so a caller must set res and len
    // beforehand and cannot take status 0 as proof of a reply.
    zrm_offline = 1;
    kvr_zrm_rqst_t rq = {};
    rq.type = 8;
    char *res = (char *)0x1234;
    unsigned int len = 7;
    EXPECT_EQ(0, kvr_wsa_send_and_decode(&rq, &res, &len));
    EXPECT_EQ((char *)0x1234, res);
    EXPECT_EQ(7u, len);
    EXPECT_EQ(nullptr, rq.url);
}

TEST_F(RawTest, CopyRawDataIsExactAndKeptCopyIsReplaced)
{
    char *copy = (char *)1;
    // A length of 0 succeeds with a null copy, even though the source is not null.
    EXPECT_EQ(0, kvr_wsa_copy_raw_data(&copy, "abc", 0));
    EXPECT_EQ(nullptr, copy);
    ASSERT_EQ(0, kvr_wsa_copy_raw_data(&copy, "abc", 3));
    EXPECT_EQ(0, memcmp(copy, "abc", 3));
    hesk__mem_free(copy, 1, __FILE__, __LINE__);

    long live = hesk_stub__live_allocations();
    kvr_wsa_copy_attachment("first", 5);
    kvr_wsa_copy_attachment("second!", 7);
    // Two copies were made but one block was added: keeping the second reply releases the first.
    EXPECT_EQ(live + 1, hesk_stub__live_allocations());
    EXPECT_EQ("second!", kept());
    EXPECT_EQ(0, memcmp(raw_data + 7, std::string(100, '\0').data(), 100)) << "100 zero bytes follow";

    // a copy that cannot be allocated keeps nothing
    hesk_stub__fail_alloc_at(1);
    kvr_wsa_copy_attachment("third", 5);
    EXPECT_EQ(nullptr, raw_data);
    EXPECT_EQ(0, raw_data_len);
    EXPECT_EQ("<none>", kept());
}

TEST_F(RawTest, OutOfMemoryWhileDecoding)
{
    std::string gz = encipher(gzip_of("some reply text"));
    // Each round makes a later allocation fail, until a round gets through with the full text or
    // four have been tried.
    for (int n = 1; n <= 4; ++n) {
        long live = hesk_stub__live_allocations();
        hesk_stub__fail_alloc_at(n);
        std::string out;
        int st = decode(gz, &out);
        hesk_stub__fail_alloc_at(0);
        if (st == 0) {
            EXPECT_EQ("some reply text", out);
            break;
        }
        EXPECT_EQ("<null>", out) << "allocation " << n;
        // The one extra block allowed is the newly kept reply; live is read again each round
        // because the copy from the round before may already be counted.
        EXPECT_LE(hesk_stub__live_allocations(), live + 1) << "allocation " << n;
    }
}

}  // namespace
