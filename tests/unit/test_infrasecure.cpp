// Security stand-in: AES-256-GCM round trips, and deciphering that fails on
// anything not enciphered with the same key data and key name.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clean_state.h"
#include "hesk_infrasecure.h"

namespace {

// The name encrypt and decrypt use unless a test passes another. OtherKeyNameOrKeyDataFails passes
// the same letters with only the last one in upper case, so the two literals must be changed
// together.
const char kKeyName[] = "HvvhkmbAqxYndwx";

// Builds 548 bytes where byte i is i * 31 + seed, cut to eight bits. Seed 1 gives 1, 32, 63 and so
// on, and at i = 9 the sum 280 wraps to 24. Two different seeds differ at each position, so
// install(1) and install(2) share no byte at the same place.
std::vector<unsigned char> key_data(unsigned char seed)
{
    std::vector<unsigned char> k(548);
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<unsigned char>(i * 31 + seed);
    return k;
}

using Bytes = std::vector<unsigned char>;

// What one call left behind. data is empty both for a null output and for an output of length 0,
// so out_null is what tells the two apart.
struct Result {
    int status;
    Bytes data;
    bool out_null;
};

// Runs one call and takes ownership of its output (released with free).
template <class F>
Result run(F call, const void *data, int length, const char *key_name)
{
    // Neither start value is one a correct call may leave. If a failing call does not write its
    // outputs, out is still non-null and out_length still -7, and the checks below report it.
    unsigned char *out = reinterpret_cast<unsigned char *>(0x1234);
    int out_length = -7;
    Result r;
    r.status = call(data, length, key_name, &out, &out_length);
    r.out_null = out == nullptr;
    // The bytes are copied before the buffer is released, so a Result stays valid on its own. The
    // length test keeps a negative count from forming a reversed range.
    if (out != nullptr && out_length >= 0) r.data.assign(out, out + out_length);
    // Any failing call made through run must hand back null and length 0. These are EXPECT checks,
    // so a breach is recorded and the caller still gets its Result.
    if (r.status != HESK_ISEC_OK) {
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(out_length, 0);
    }
    if (out != nullptr) free(out);
    return r;
}

Result encrypt(const Bytes &plain, const char *name = kKeyName)
{
    // For an empty vector data() may be null or not, with length 0 either way.
    // EmptyPlainTextRoundTrips therefore also passes an explicit null.
    return run(hesk__isec_encrypt_buffer, plain.data(), static_cast<int>(plain.size()), name);
}

Result decrypt(const Bytes &text, const char *name = kKeyName)
{
    return run(hesk__isec_decrypt_buffer, text.data(), static_cast<int>(text.size()), name);
}

Bytes bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }

class InfraSecure : public kvr_test::CleanTest {
protected:
    // Runs before each test body, so a test starts with the seed 1 key data even if the one before
    // it installed seed 2.
    void SetUp() override { install(1); }
    void install(unsigned char seed)
    {
        Bytes k = key_data(seed);
        // ASSERT_EQ returns from the enclosing function, which is why install must return void. A
        // failure leaves install only, not a test that called it. The vector k is freed on return,
        // so later calls cannot depend on the caller's buffer.
        ASSERT_EQ(hesk__isec_set_keydata(k.data(), static_cast<int>(k.size())), HESK_ISEC_OK);
    }
};

TEST_F(InfraSecure, RoundTripKeepsEveryByteAndAddsMagicNonceAndTag)
{
    // 300 bytes hold each value from 0 to 255 once and then 0 to 43 again, so zero bytes and bytes
    // above 127 both have to survive the round trip.
    Bytes binary(300);
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<unsigned char>(i);
    const Bytes cases[] = {bytes("3.0"), bytes("x"), binary, Bytes(100000, 'a'),
                           bytes("2026-01-02 03:04:05")};
    for (const Bytes &plain : cases) {
        SCOPED_TRACE(plain.size());
        Result enc = encrypt(plain);
        ASSERT_EQ(enc.status, HESK_ISEC_OK);
        // The fixed 32 bytes are 4 of magic, 12 of nonce and 16 of tag; "3.0" gives 3 + 32 = 35.
        // The ASSERT also protects the iterator arithmetic below, which needs at least 32 bytes.
        ASSERT_EQ(enc.data.size(), plain.size() + 32);
        EXPECT_EQ(std::string(enc.data.begin(), enc.data.begin() + 4), "KVE1");
        // A short ciphertext can equal its plain text by chance, for one byte once in 256 runs.
        // The comparison therefore starts at 8 bytes, where a chance match is negligible.
        if (plain.size() >= 8) {
            EXPECT_NE(Bytes(enc.data.begin() + 16, enc.data.end() - 16), plain);
        }
        Result dec = decrypt(enc.data);
        ASSERT_EQ(dec.status, HESK_ISEC_OK);
        EXPECT_EQ(dec.data, plain);
    }
}

TEST_F(InfraSecure, DecipheredTextIsTerminated)
{
    Result enc = encrypt(bytes("abc"));
    ASSERT_EQ(enc.status, HESK_ISEC_OK);
    // Calls the function directly because run copies only the counted bytes and would lose the
    // terminator. The length stays 3: the zero after "abc" is in the buffer but is not counted.
    unsigned char *out = nullptr;
    int len = 0;
    ASSERT_EQ(hesk__isec_decrypt_buffer(enc.data.data(), static_cast<int>(enc.data.size()),
                                        kKeyName, &out, &len),
              HESK_ISEC_OK);
    ASSERT_EQ(len, 3);
    EXPECT_STREQ(reinterpret_cast<char *>(out), "abc");
    free(out);
}

TEST_F(InfraSecure, EveryCallTakesAFreshNonce)
{
    Result a = encrypt(bytes("same text"));
    Result b = encrypt(bytes("same text"));
    ASSERT_EQ(a.status, HESK_ISEC_OK);
    ASSERT_EQ(b.status, HESK_ISEC_OK);
    // Bytes 4 to 15 are the nonce. GCM loses its protection when a nonce repeats under one key, so
    // two calls with equal input must differ here and not only in the tag.
    EXPECT_NE(Bytes(a.data.begin() + 4, a.data.begin() + 16),
              Bytes(b.data.begin() + 4, b.data.begin() + 16));
    EXPECT_NE(a.data, b.data);
}

TEST_F(InfraSecure, EmptyPlainTextRoundTrips)
{
    Result with_data = encrypt(Bytes());
    Result without = run(hesk__isec_encrypt_buffer, nullptr, 0, kKeyName);
    for (const Result *enc : {&with_data, &without}) {
        ASSERT_EQ(enc->status, HESK_ISEC_OK);
        // With no ciphertext only the magic, nonce and tag remain, which makes 32 the smallest
        // valid text.
        ASSERT_EQ(enc->data.size(), 32u);
        Result dec = decrypt(enc->data);
        EXPECT_EQ(dec.status, HESK_ISEC_OK);
        // A successful empty result still has a buffer. A null output would look like the result
        // of a failure.
        EXPECT_FALSE(dec.out_null);
        EXPECT_TRUE(dec.data.empty());
    }
}

TEST_F(InfraSecure, TextThatWasNotEncipheredFails)
{
    Bytes magic_only = bytes("KVE1");
    // resize keeps the four magic bytes and fills the other 36 with 0x55. At 40 bytes the text
    // passes the minimum of 32, so neither its length nor its magic explains the refusal.
    magic_only.resize(40, 0x55);
    const Bytes cases[] = {
        bytes("{\"version\":\"5.2.0\"}"),        // a plain reply
        bytes("KVE1"),                           // magic alone
        Bytes(31, 0),                            // one byte short of the smallest text
        magic_only,                              // right magic, no valid tag
        bytes(std::string(200, 'z')),
    };
    for (const Bytes &text : cases) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        Result dec = decrypt(text);
        EXPECT_EQ(dec.status, HESK_ISEC_ERR_DECRYPT);
        EXPECT_TRUE(dec.out_null);
    }
    // Null with length 0 counts as an empty text, which fails to decipher. Null with a positive
    // length is an argument error instead, as BadArgumentsAreRefused expects.
    EXPECT_EQ(run(hesk__isec_decrypt_buffer, nullptr, 0, kKeyName).status, HESK_ISEC_ERR_DECRYPT);
}

TEST_F(InfraSecure, OtherKeyNameOrKeyDataFails)
{
    Result enc = encrypt(bytes("client details"));
    ASSERT_EQ(enc.status, HESK_ISEC_OK);
    // Differs from kKeyName only in the case of the last letter, so names that match without
    // regard to case are not enough.
    EXPECT_EQ(decrypt(enc.data, "HvvhkmbAqxYndwX").status, HESK_ISEC_ERR_DECRYPT);
    EXPECT_EQ(decrypt(enc.data, "").status, HESK_ISEC_ERR_DECRYPT);
    install(2);
    EXPECT_EQ(decrypt(enc.data).status, HESK_ISEC_ERR_DECRYPT);
    // Putting the first key data back makes the same ciphertext open again. The failure before it
    // thus came from the key data and not from a damaged text or from state left by a failed call.
    install(1);
    EXPECT_EQ(decrypt(enc.data).status, HESK_ISEC_OK);
}

TEST_F(InfraSecure, AnyChangedOrMissingByteFails)
{
    const Bytes plain = bytes("0123456789");
    Result enc = encrypt(plain);
    ASSERT_EQ(enc.status, HESK_ISEC_OK);
    for (size_t i = 0; i < enc.data.size(); ++i) {  // magic, nonce, ciphertext and tag
        Bytes t = enc.data;
        // Flips a single bit. The text is 10 + 32 = 42 bytes: 0 to 3 are magic, 4 to 15 nonce, 16
        // to 25 ciphertext and 26 to 41 tag, and the loop covers them all.
        t[i] ^= 0x01;
        EXPECT_EQ(decrypt(t).status, HESK_ISEC_ERR_DECRYPT) << "byte " << i;
    }
    Bytes shorter(enc.data.begin(), enc.data.end() - 1);
    EXPECT_EQ(decrypt(shorter).status, HESK_ISEC_ERR_DECRYPT);
    Bytes longer = enc.data;
    // An extra byte moves the last 16 bytes, where the tag is read, so appended data cannot go
    // unnoticed.
    longer.push_back(0);
    EXPECT_EQ(decrypt(longer).status, HESK_ISEC_ERR_DECRYPT);
}

TEST_F(InfraSecure, BadArgumentsAreRefused)
{
    using Fn = int (*)(const void *, int, const char *, unsigned char **, int *);
    const unsigned char data[40] = {0};
    unsigned char *out = nullptr;
    int len = 0;
    struct Case {
        const char *what;
        const void *data;
        int length;
        const char *name;
        unsigned char **out;
        int *out_length;
    } cases[] = {
        {"no key name", data, 4, nullptr, &out, &len},
        {"negative length", data, -1, kKeyName, &out, &len},
        {"no data but a length", nullptr, 4, kKeyName, &out, &len},
        {"no out", data, 4, kKeyName, nullptr, &len},
        {"no out length", data, 4, kKeyName, &out, nullptr},
    };
    // The casts give both list entries the one type Fn, so encrypting and deciphering are held to
    // the same argument rules.
    for (Fn fn : {Fn(hesk__isec_encrypt_buffer), Fn(hesk__isec_decrypt_buffer)}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            // Set again for each case, since the call before has left null here. A refused call
            // must still clear the output whenever its address was given, even when the length
            // pointer is the missing one.
            out = reinterpret_cast<unsigned char *>(0x1234);
            EXPECT_EQ(fn(c.data, c.length, c.name, c.out, c.out_length), HESK_ISEC_ERR_ARG);
            if (c.out != nullptr) {
                EXPECT_EQ(out, nullptr);
            }
        }
    }
    // A refused installation keeps the key data installed before.
    Result enc = encrypt(bytes("still keyed"));
    ASSERT_EQ(enc.status, HESK_ISEC_OK);
    // Seed 9 differs from the installed seed 1. If one of the refused calls below stored any of
    // it, the final decrypt would fail.
    Bytes other = key_data(9);
    EXPECT_EQ(hesk__isec_set_keydata(nullptr, 548), HESK_ISEC_ERR_ARG);
    EXPECT_EQ(hesk__isec_set_keydata(other.data(), 0), HESK_ISEC_ERR_ARG);
    EXPECT_EQ(hesk__isec_set_keydata(other.data(), -5), HESK_ISEC_ERR_ARG);
    EXPECT_EQ(decrypt(enc.data).status, HESK_ISEC_OK);
}

// The key data is process-wide, so a private copy of the library is loaded
// to see the state before any installation.
TEST(InfraSecureNoKey, WithoutKeyDataNothingIsEnciphered)
{
    Dl_info info{};
    // Finds the file from which the running library was loaded. Opening that same file again would
    // return the instance already in use, key data included, so a copy at a new path is needed.
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&hesk__isec_set_keydata), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    char path[] = "/tmp/kvr_isec_copy_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed; the streams below open the file by path.
    close(fd);
    {
        // The block ends the streams, which flushes the copy to disk before dlopen reads it.
        std::ifstream src(info.dli_fname, std::ios::binary);
        std::ofstream dst(path, std::ios::binary);
        ASSERT_TRUE(src && dst);
        dst << src.rdbuf();
    }
    void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    // Removes the name while the loaded mapping stays usable. It stands before the ASSERT so that
    // the temporary file also goes away when loading fails.
    unlink(path);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Fn = int (*)(const void *, int, const char *, unsigned char **, int *);
    auto enc = reinterpret_cast<Fn>(dlsym(lib, "hesk__isec_encrypt_buffer"));
    auto dec = reinterpret_cast<Fn>(dlsym(lib, "hesk__isec_decrypt_buffer"));
    ASSERT_NE(enc, nullptr);
    ASSERT_NE(dec, nullptr);
    unsigned char *out = nullptr;
    int len = 0;
    EXPECT_EQ(enc("abc", 3, kKeyName, &out, &len), HESK_ISEC_ERR_NOKEY);
    EXPECT_EQ(out, nullptr);
    // 40 bytes with the right magic pass the format checks on length and start, so the answer must
    // be the missing key and not a deciphering error.
    const unsigned char text[40] = {'K', 'V', 'E', '1'};
    EXPECT_EQ(dec(text, 40, kKeyName, &out, &len), HESK_ISEC_ERR_NOKEY);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(len, 0);
    dlclose(lib);
}

}  // namespace
