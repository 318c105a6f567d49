// The base library stand-in: the contracts the library relies on.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "clean_state.h"
#include "hesk_lowlevel.h"
#include "test_support.h"

using kvr_test::LogCapture;

namespace {

// Compresses text into one gzip member for the tests below. A helper that returns a value can't
// use ASSERT_*, so a failed compression is recorded by EXPECT_EQ and the function carries on,
// trimming the result to whatever count was reported.
std::vector<unsigned char> gzip_of(const std::string &text)
{
    // The 64 spare bytes leave room for the gzip header and trailer and for short inputs that
    // deflate can't shrink.
    std::vector<unsigned char> out(text.size() + 64);
    int written = 0;
    EXPECT_EQ(0, hesk__compress_write_gzbuffer(-1, text.data(), (int)text.size(), (int)out.size(),
                                               out.data(), &written));
    out.resize((size_t)written);
    return out;
}

// Overwrites the last four bytes of a gzip member, where the format keeps the uncompressed length
// with the low byte first. The compressed data and checksum stay as they were, so only the claimed
// length becomes false. The buffer must hold at least four bytes, or n - 4 wraps around.
void set_trailer_size(std::vector<unsigned char> &gz, uint32_t size)
{
    size_t n = gz.size();
    gz[n - 4] = (unsigned char)size;
    gz[n - 3] = (unsigned char)(size >> 8);
    gz[n - 2] = (unsigned char)(size >> 16);
    gz[n - 1] = (unsigned char)(size >> 24);
}

class LowLevelGzip : public kvr_test::CleanTest {};

TEST_F(LowLevelGzip, RoundTrip)
{
    std::string text(5000, 'a');
    text += "tail";
    auto gz = gzip_of(text);
    ASSERT_TRUE(hesk__compress_gzbuffer_check(gz.data(), (int)gz.size()));
    int size = 0;
    ASSERT_EQ(0, hesk__compress_gzbuffer_orig_size(gz.data(), (int)gz.size(), &size));
    EXPECT_EQ((int)text.size(), size);
    // The buffer is 100 bytes larger than the 5004 that the trailer reports, so out_len has to
    // come from the data actually produced and not from the capacity.
    std::vector<char> out((size_t)size + 100);
    int out_len = 0;
    ASSERT_EQ(0, hesk__compress_read_gzbuffer(gz.data(), (int)gz.size(), (int)out.size(), out.data(),
                                              &out_len));
    EXPECT_EQ(text, std::string(out.data(), (size_t)out_len));
}

TEST_F(LowLevelGzip, CompressIntoShortBufferFailsWithoutOverrun)
{
    std::string text = "some text that does not fit into twelve bytes of gzip";
    // The call is told of 12 bytes, but 16 more with a known pattern follow them. An overrun then
    // shows up as a changed guard byte instead of undefined behaviour.
    std::vector<unsigned char> buf(12 + 16, 0xAB);
    // Starts at a nonzero value so that the check for 0 proves the failing call reset it.
    int written = 77;
    EXPECT_EQ(HESK_ERR_SHORT,
              hesk__compress_write_gzbuffer(-1, text.data(), (int)text.size(), 12, buf.data(), &written));
    EXPECT_EQ(0, written);
    for (size_t i = 12; i < buf.size(); ++i) EXPECT_EQ(0xAB, buf[i]) << "byte " << i;
}

TEST_F(LowLevelGzip, UncompressIntoShortBufferFailsWithoutOverrun)
{
    std::string text(1000, 'z');
    auto gz = gzip_of(text);
    std::vector<char> buf(100 + 16, 'G');
    int out_len = -1;
    EXPECT_EQ(HESK_ERR_SHORT,
              hesk__compress_read_gzbuffer(gz.data(), (int)gz.size(), 100, buf.data(), &out_len));
    EXPECT_EQ(0, out_len);
    for (size_t i = 100; i < buf.size(); ++i) EXPECT_EQ('G', buf[i]) << "byte " << i;
}

TEST_F(LowLevelGzip, TrailerClaimsAreChecked)
{
    auto gz = gzip_of("hello hello hello");
    int size = 0;
    // a size far beyond what deflate can produce from this input is refused
    auto huge = gz;
    // As a signed 32-bit int this value would be -16, so it tests a claim that doesn't fit the int
    // result.
    set_trailer_size(huge, 0xFFFFFFF0u);
    EXPECT_EQ(HESK_ERR_FORMAT, hesk__compress_gzbuffer_orig_size(huge.data(), (int)huge.size(), &size));
    // This claim does fit an int, so only a comparison with the compressed length can reject it.
    // The input is at most 81 bytes, and deflate expands by roughly 1032 to 1 at best, which gives
    // well under 100000 bytes.
    set_trailer_size(huge, 200000000u);
    EXPECT_EQ(HESK_ERR_FORMAT, hesk__compress_gzbuffer_orig_size(huge.data(), (int)huge.size(), &size));
    // a size smaller than the real one makes the uncompression fail, in bounds
    auto small = gz;
    // A claim of 3 for 17 real bytes is plausible, so the size query accepts it. The mismatch
    // surfaces only when a caller who trusted it uncompresses into 3 bytes.
    set_trailer_size(small, 3);
    ASSERT_EQ(0, hesk__compress_gzbuffer_orig_size(small.data(), (int)small.size(), &size));
    EXPECT_EQ(3, size);
    std::vector<char> buf(3 + 8, 'G');
    int out_len = 0;
    EXPECT_EQ(HESK_ERR_SHORT,
              hesk__compress_read_gzbuffer(small.data(), (int)small.size(), 3, buf.data(), &out_len));
    for (size_t i = 3; i < buf.size(); ++i) EXPECT_EQ('G', buf[i]);
}

// Takes the first buffer by value, so the append works on a copy and calls can be nested without
// changing either input.
std::vector<unsigned char> joined(std::vector<unsigned char> a, const std::vector<unsigned char> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(LowLevelGzip, MembersThatFollowEachOtherAreAllUncompressed)
{
    const std::string first(3000, 'F'), second = "second";
    const auto gz = joined(joined(gzip_of("FIRST-MEMBER;"), gzip_of(first)), gzip_of(second));
    const std::string whole = "FIRST-MEMBER;" + first + second;
    std::vector<char> out(whole.size() + 16, 'G');
    int out_len = 0;
    // The capacity is the exact total, 13 + 3000 + 6 = 3019. It can't be taken from the trailer at
    // the end of the joined data, because that one describes only the last member, 6 bytes.
    ASSERT_EQ(0, hesk__compress_read_gzbuffer(gz.data(), (int)gz.size(), (int)whole.size(),
                                              out.data(), &out_len));
    EXPECT_EQ(whole.size(), (size_t)out_len);
    EXPECT_EQ(whole, std::string(out.data(), (size_t)out_len));

    // the capacity holds every member but not the whole: refused, in bounds
    for (int capacity : {(int)whole.size() - 1, 3000 + 13}) {
        std::vector<char> buf((size_t)capacity + 16, 'G');
        out_len = -1;
        EXPECT_EQ(HESK_ERR_SHORT, hesk__compress_read_gzbuffer(gz.data(), (int)gz.size(), capacity,
                                                               buf.data(), &out_len))
            << capacity;
        EXPECT_EQ(0, out_len);
        for (size_t i = (size_t)capacity; i < buf.size(); ++i) EXPECT_EQ('G', buf[i]) << i;
    }
}

TEST_F(LowLevelGzip, BytesAfterAMemberThatBeginNoOtherAreRefused)
{
    // The tails are a single stray byte, a run of zeros, and the two gzip magic bytes with no
    // header after them. The zeros need the explicit count, since a literal would end at the first
    // one.
    for (const std::string &tail : {std::string("x"), std::string(40, '\0'), std::string("\x1f\x8b")}) {
        auto gz = gzip_of("payload");
        gz.insert(gz.end(), tail.begin(), tail.end());
        std::vector<char> buf(100);
        int out_len = -1;
        EXPECT_EQ(HESK_ERR_FORMAT, hesk__compress_read_gzbuffer(gz.data(), (int)gz.size(),
                                                                (int)buf.size(), buf.data(), &out_len))
            << tail.size();
        // The first member is intact and fits, yet its output isn't reported: a refused buffer
        // yields length 0, not a partial result.
        EXPECT_EQ(0, out_len);
    }
}

TEST_F(LowLevelGzip, NotGzipAndCorruptData)
{
    const char plain[] = "{\"not\":\"gzip at all, but long enough\"}";
    EXPECT_FALSE(hesk__compress_gzbuffer_check(plain, (int)strlen(plain)));
    int size = 0;
    EXPECT_EQ(HESK_ERR_FORMAT, hesk__compress_gzbuffer_orig_size(plain, (int)strlen(plain), &size));
    auto gz = gzip_of(std::string(300, 'q') + "xyz");
    // XOR with a nonzero value is certain to change the byte. Which error follows depends on where
    // the damage lands, so the check below asks only for a nonzero status.
    gz[gz.size() / 2] ^= 0x5A;
    std::vector<char> buf(1000);
    int out_len = 0;
    EXPECT_NE(0, hesk__compress_read_gzbuffer(gz.data(), (int)gz.size(), (int)buf.size(), buf.data(),
                                              &out_len));
}

class LowLevelBase64 : public kvr_test::CleanTest {};

TEST_F(LowLevelBase64, RoundTripAllLengths)
{
    // Lengths 0 to 39 cover the empty input and every remainder modulo 3, hence zero, one and two
    // padding characters.
    for (int len = 0; len < 40; ++len) {
        std::string data;
        // The pattern passes 127 from the fifth byte on (4 * 37 + 1 = 149), so bytes with the high
        // bit set are exercised too.
        for (int i = 0; i < len; ++i) data += (char)(i * 37 + 1);
        char *text = nullptr;
        ASSERT_EQ(0, hesk__str_encode64(data.data(), &text, len));
        // Each started group of three bytes becomes four characters: 4 bytes give 4 * ((4 + 2) /
        // 3) = 8.
        EXPECT_EQ((size_t)(4 * ((len + 2) / 3)), strlen(text));
        unsigned char *back = nullptr;
        int back_len = 0;
        ASSERT_EQ(0, hesk__str_decode64(text, &back, (int)strlen(text), &back_len));
        EXPECT_EQ(data, std::string((const char *)back, (size_t)back_len));
        // Both results are allocated by the library and belong to the caller, who releases them
        // with the matching hesk__mem_free.
        hesk__mem_free(text, 1, __FILE__, __LINE__);
        hesk__mem_free(back, 1, __FILE__, __LINE__);
    }
}

TEST_F(LowLevelBase64, KnownTextAndBadInput)
{
    char *text = nullptr;
    ASSERT_EQ(0, hesk__str_encode64("foobar", &text, 6));
    EXPECT_STREQ("Zm9vYmFy", text);
    hesk__mem_free(text, 1, __FILE__, __LINE__);
    // In order: a character outside the alphabet, data after padding, a lone character, and nine
    // characters with too much padding.
    for (const char *bad : {"Zm9v!mFy", "Zm=9", "Z", "Zm9vY===="}) {
        // Both outputs start with junk so the checks prove that a failed decode clears them,
        // leaving nothing to free.
        unsigned char *data = (unsigned char *)1;
        int len = 5;
        EXPECT_EQ(HESK_ERR_FORMAT, hesk__str_decode64(bad, &data, (int)strlen(bad), &len)) << bad;
        EXPECT_EQ(nullptr, data);
        EXPECT_EQ(0, len);
    }
}

class LowLevelSettings : public kvr_test::CleanTest {};

TEST_F(LowLevelSettings, SetUnsetFileAndDefaults)
{
    // Must be a writable array, because mkstemp replaces the X characters in place.
    char path[] = "/tmp/kvr_cfg_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char body[] = "# settings\nzrm_match_query_max_results = 25\nzrm_server_user = bob\nbad_int = 12x\n";
    ASSERT_EQ((ssize_t)strlen(body), write(fd, body, strlen(body)));
    close(fd);
    env.set("HESK_CONFIG_FILE", path);

    int v = 0, set = 0;
    EXPECT_EQ(0, hesk__cfg_get("zrm_match_query_max_results", &v, &set));
    EXPECT_EQ(1, set);
    EXPECT_EQ(25, v);
    // A missing name isn't an error: the status stays 0 and only the set flag tells the caller
    // that there is no value.
    EXPECT_EQ(0, hesk__cfg_get("not_there", &v, &set));
    EXPECT_EQ(0, set);
    // The trailing x makes the whole value invalid; it isn't read as 12.
    EXPECT_EQ(HESK_ERR_FORMAT, hesk__cfg_get("bad_int", &v, &set));

    const char *t = nullptr;
    EXPECT_EQ(0, hesk__cfg_get_text("zrm_server_user", &t, &set));
    EXPECT_STREQ("bob", t);
    EXPECT_EQ(0, hesk__cfg_get_text("zrm_server_password", &t, &set));  // default
    EXPECT_EQ(1, set);
    EXPECT_STREQ("kvrclient", t);

    // An override set from the test wins over the file, so 7 replaces 25.
    hesk_stub__cfg_set("zrm_match_query_max_results", "7");
    EXPECT_EQ(0, hesk__cfg_get("zrm_match_query_max_results", &v, &set));
    EXPECT_EQ(7, v);
    // A null override hides the entry: the name reads as unset and doesn't fall back to the 25 in
    // the file.
    hesk_stub__cfg_set("zrm_match_query_max_results", nullptr);
    EXPECT_EQ(0, hesk__cfg_get("zrm_match_query_max_results", &v, &set));
    EXPECT_EQ(0, set);
    // Reset drops the overrides, including the null one, which brings the file's value back.
    hesk_stub__cfg_reset();
    EXPECT_EQ(0, hesk__cfg_get("zrm_match_query_max_results", &v, &set));
    EXPECT_EQ(25, v);
    unlink(path);
}

class LowLevelLog : public kvr_test::CleanTest {};

TEST_F(LowLevelLog, CatalogueIdsAndLevels)
{
    LogCapture log;
    hesk__log_write("WARNING", "@$@#kvr_wsa@$@#GENERAL@$@#4076@$@#No part meets the filter conditions!\n");
    hesk__log_write("NONE", "@$@#kvr_zrm_services@$@#GENERAL@$@#2035@$@#HTTP error: %d, %s\n", 404, "gone");
    // The argument contains %d but must come out untouched, which shows that the formatted text
    // isn't used as a format again. It also lacks a newline, yet the captured line ends in one
    // like the others.
    hesk__log_write("ERROR", "%s", "plain %d text");
    EXPECT_EQ("WARNING: No part meets the filter conditions!\n"
              "NONE: HTTP error: 404, gone\n"
              "ERROR: plain %d text\n",
              log.text());
    EXPECT_STREQ("ZRM Server:", hesk__nls_nlst("@$@#kvr_wsa@$@#GENERAL@$@#5726@$@#ZRM Server:"));
    EXPECT_STREQ("not an id", hesk__nls_nlst("not an id"));
    // Text that starts like an id but lacks the remaining parts is returned whole.
    EXPECT_STREQ("@$@#broken", hesk__nls_nlst("@$@#broken"));
}

TEST_F(LowLevelLog, CatalogueFileTranslates)
{
    char path[] = "/tmp/kvr_cat_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The key is the three id parts joined by dots. An id whose key isn't listed, such as 5740
    // below, keeps the default text it carries.
    const char body[] = "kvr_wsa.GENERAL.5726 = Serveur ZRM :\n";
    ASSERT_EQ((ssize_t)strlen(body), write(fd, body, strlen(body)));
    close(fd);
    env.set("HESK_CATALOGUE_FILE", path);
    EXPECT_STREQ("Serveur ZRM :", hesk__nls_nlst("@$@#kvr_wsa@$@#GENERAL@$@#5726@$@#ZRM Server:"));
    EXPECT_STREQ("ZRM Version:", hesk__nls_nlst("@$@#kvr_wsa@$@#GENERAL@$@#5740@$@#ZRM Version:"));
    unlink(path);
}

class LowLevelErrors : public kvr_test::CleanTest {};

TEST_F(LowLevelErrors, SoundCountAndMessages)
{
    // Compares with the count before the call, so the test doesn't depend on starting from zero.
    int before = hesk_stub__err_sound_count();
    hesk__err_sound();
    EXPECT_EQ(before + 1, hesk_stub__err_sound_count());
    char text[2000];
    ASSERT_EQ(0, hesk__err_mess(293049, text));
    EXPECT_STREQ("Error 293049: time-out", text);
    hesk_stub__err_ext_set("detail");
    EXPECT_STREQ("detail", hesk__err_ext_get(293049));
    hesk__err_ext_reset();
    EXPECT_EQ(nullptr, hesk__err_ext_get(293049));
}

TEST_F(LowLevelErrors, NoExtensionTextAtOrBelow1000)
{
    hesk_stub__err_ext_set("detail");
    // The extension text is set throughout, so a null result comes from the status alone. 1000 is
    // the last value without text and 1001 the first with it.
    for (int status : {-5, 0, 1, 2, 999, 1000})
        EXPECT_EQ(nullptr, hesk__err_ext_get(status)) << status;
    EXPECT_STREQ("detail", hesk__err_ext_get(1001));
    EXPECT_STREQ("detail", hesk__err_ext_get(296001));
    hesk__err_ext_reset();
}

class LowLevelStrings : public kvr_test::CleanTest {};

TEST_F(LowLevelStrings, BoundedCopiesAndLists)
{
    char buf[8];
    memset(buf, 'X', sizeof buf);
    // The limit counts characters without the terminator, so 5 writes six bytes and the buffer
    // needs one more than the limit. The X at index 6 must survive.
    hesk__str_ncpy(buf, "abcdefghij", 5);
    EXPECT_STREQ("abcde", buf);
    EXPECT_EQ('X', buf[6]);
    // Here the limit is the total length of the result, unlike strncat: five characters are
    // present, so just one of the three is added.
    hesk__str_ncat(buf, "123", 6);
    EXPECT_STREQ("abcde1", buf);
    EXPECT_EQ(0, hesk__str_cmp_nc("TrUe", "true"));

    char **list = nullptr;
    int count = 0;
    ASSERT_EQ(0, hesk__str_str2list("a;;b", ';', &list, &count));
    // The empty item between the two separators is kept, which makes three entries.
    ASSERT_EQ(3, count);
    EXPECT_STREQ("a", list[0]);
    EXPECT_STREQ("", list[1]);
    EXPECT_STREQ("b", list[2]);
    hesk__str_list_text_free(list, count);

    hesk_sprintf_t *b = nullptr;
    ASSERT_EQ(0, hesk__str_init_sprintf(&b));
    hesk__str_add_sprintf(b, "%s", "one");
    hesk__str_add_sprintf(b, ",%d", 2);
    EXPECT_STREQ("one,2", hesk__str_get_sprintf(b));
    hesk__str_free_sprintf(b);
}

class LowLevelMemory : public kvr_test::CleanTest {};

TEST_F(LowLevelMemory, FailNthAllocationAndLiveCount)
{
    long live = hesk_stub__live_allocations();
    // Counting starts here: the first allocation succeeds, the second returns null, and the third
    // succeeds again, so the failure happens once. The string copy counts as an allocation too.
    hesk_stub__fail_alloc_at(2);
    void *a = hesk__mem_malloc(10, 1, __FILE__, __LINE__);
    void *b = hesk__mem_calloc(1, 10, 1, __FILE__, __LINE__);
    void *c = hesk__str_dup_fn("x", __FILE__, __LINE__);
    EXPECT_NE(nullptr, a);
    EXPECT_EQ(nullptr, b);
    EXPECT_NE(nullptr, c);
    // Only the two successful allocations are counted as live; freeing them must bring the count
    // back to its start.
    EXPECT_EQ(live + 2, hesk_stub__live_allocations());
    hesk__mem_free(a, 1, __FILE__, __LINE__);
    hesk__mem_free(c, 1, __FILE__, __LINE__);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

class LowLevelPlatform : public kvr_test::CleanTest {};

TEST_F(LowLevelPlatform, VersionUserAndDataContext)
{
    int major = 0, minor = 0;
    ASSERT_EQ(0, hesk__ver_get_version(&major, &minor));
    EXPECT_EQ(12, major);
    EXPECT_EQ(1, minor);
    const char *name = nullptr;
    EXPECT_EQ(0, hesk__unix_get_username(&name));
    EXPECT_NE(nullptr, name);
    // With no data context configured the call reports a nonzero status; the setting below
    // supplies one.
    EXPECT_NE(0, hesk__quilm_get_current_dc(&name));
    hesk_stub__cfg_set("current_data_context", "Lab A&B");
    ASSERT_EQ(0, hesk__quilm_get_current_dc(&name));
    EXPECT_STREQ("Lab A&B", name);
    hesk_stub__cfg_reset();
    // 1798268400 is 20813 days and 25200 seconds after the epoch, which is 07:00:00 UTC on this
    // date. A conversion with another zone offset would fail the time check.
    EXPECT_STREQ("2026-12-26", hesk__str_conv_date((time_t)1798268400, 4, 1));
    EXPECT_STREQ("07:00:00", hesk__str_conv_time((time_t)1798268400, 4));
}

}  // namespace
