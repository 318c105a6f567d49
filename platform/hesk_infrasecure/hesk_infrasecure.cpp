// AES-256-GCM enciphering under a key derived from the installed key data and
// a key name. Enciphered text: "KVE1" | 12-byte nonce | ciphertext | 16-byte tag.
#include "hesk_infrasecure.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Four separate characters without a terminating zero, so the array matches kMagicLen exactly.
// Text enciphered earlier is recognised by these bytes and is refused if they change.
constexpr unsigned char kMagic[4] = {'K', 'V', 'E', '1'};
constexpr int kMagicLen = 4;
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;
// 4 + 12 + 16 = 32 bytes, which is also the length of an enciphered empty text.
constexpr int kOverhead = kMagicLen + kNonceLen + kTagLen;

// Guards key_data between installing a key and deriving from it.
std::mutex key_mutex;
std::vector<unsigned char> key_data;

// Wipes the installed key data when the library unloads.
struct KeyWiper {
    ~KeyWiper()
    {
        // key_wiper is defined after key_data and so is destroyed before it; the vector is still
        // alive here. Swapping the two definitions would break that.
        if (!key_data.empty()) OPENSSL_cleanse(key_data.data(), key_data.size());
    }
} key_wiper;

// key = SHA-256(key data || key name).
int derive_key(const char *key_name, unsigned char key[32])
{
    // Held until the digest is finished, so that another thread can't replace the key data halfway
    // through.
    std::lock_guard<std::mutex> lock(key_mutex);
    if (key_data.empty()) return HESK_ISEC_ERR_NOKEY;
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    if (md == nullptr) return HESK_ISEC_ERR_NOMEM;
    unsigned int len = 0;
    // The name goes in without its terminating zero. The 32-byte digest is used directly as the
    // AES-256 key, so the same data and name give the same key each time.
    bool ok = EVP_DigestInit_ex(md, EVP_sha256(), nullptr) == 1 &&
              EVP_DigestUpdate(md, key_data.data(), key_data.size()) == 1 &&
              EVP_DigestUpdate(md, key_name, strlen(key_name)) == 1 &&
              EVP_DigestFinal_ex(md, key, &len) == 1 && len == 32;
    EVP_MD_CTX_free(md);
    return ok ? HESK_ISEC_OK : HESK_ISEC_ERR_CRYPTO;
}

// Frees the context on every way out of a function. Creation can fail, so users test ctx for null
// first.
struct CipherCtx {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

extern "C" {

int hesk__isec_set_keydata(const unsigned char *data, int length)
{
    if (data == nullptr || length <= 0) return HESK_ISEC_ERR_ARG;
    std::lock_guard<std::mutex> lock(key_mutex);
    // Wiped before the assignment, which may overwrite only part of the old bytes: 16 new bytes
    // over 32 would leave 16 behind.
    if (!key_data.empty()) OPENSSL_cleanse(key_data.data(), key_data.size());
    key_data.assign(data, data + length);
    return HESK_ISEC_OK;
}

int hesk__isec_encrypt_buffer(const void *data, int length, const char *key_name,
                              unsigned char **out, int *out_length)
{
    // Outputs are reset before any check, so a failing call leaves null and 0 in those the caller
    // supplied. On success the caller owns a malloc buffer.
    if (out != nullptr) *out = nullptr;
    if (out_length != nullptr) *out_length = 0;
    // Null data is accepted with length 0. The last test keeps length + kOverhead within int.
    if (out == nullptr || out_length == nullptr || key_name == nullptr || length < 0 ||
        (data == nullptr && length > 0) || length > INT_MAX - kOverhead)
        return HESK_ISEC_ERR_ARG;

    unsigned char key[32];
    int status = derive_key(key_name, key);
    if (status != HESK_ISEC_OK) return status;

    // For 5 bytes the total is 37: magic at 0, nonce at 4, ciphertext at 16, tag at 21.
    const int total = length + kOverhead;
    auto *buf = static_cast<unsigned char *>(malloc(static_cast<size_t>(total)));
    if (buf == nullptr) {
        OPENSSL_cleanse(key, sizeof key);
        return HESK_ISEC_ERR_NOMEM;
    }
    memcpy(buf, kMagic, kMagicLen);
    unsigned char *nonce = buf + kMagicLen;
    unsigned char *body = nonce + kNonceLen;

    CipherCtx c;
    int n = 0;
    // GCM must not repeat a nonce under one key, so each call draws a new one, straight into the
    // output. The cipher is chosen first, because the nonce length has to be set before key and
    // nonce are loaded.
    bool ok = c.ctx != nullptr && RAND_bytes(nonce, kNonceLen) == 1 &&
              EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1 &&
              EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key, nonce) == 1;
    if (ok && length > 0)
        ok = EVP_EncryptUpdate(c.ctx, body, &n, static_cast<const unsigned char *>(data),
                               length) == 1 && n == length;
    int fin = 0;
    // GCM has no padding, so the final step adds no bytes; the tag can be fetched only after it.
    ok = ok && EVP_EncryptFinal_ex(c.ctx, body + length, &fin) == 1 && fin == 0 &&
         EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, body + length) == 1;
    // Comes before the result is tested, so success and failure both wipe the key.
    OPENSSL_cleanse(key, sizeof key);
    if (!ok) {
        free(buf);
        return HESK_ISEC_ERR_CRYPTO;
    }
    *out = buf;
    *out_length = total;
    return HESK_ISEC_OK;
}

int hesk__isec_decrypt_buffer(const void *data, int length, const char *key_name,
                              unsigned char **out, int *out_length)
{
    if (out != nullptr) *out = nullptr;
    if (out_length != nullptr) *out_length = 0;
    if (out == nullptr || out_length == nullptr || key_name == nullptr || length < 0 ||
        (data == nullptr && length > 0))
        return HESK_ISEC_ERR_ARG;

    unsigned char key[32];
    // Runs before the input's format is looked at, so a missing key is reported even for malformed
    // input.
    int status = derive_key(key_name, key);
    if (status != HESK_ISEC_OK) return status;

    const auto *in = static_cast<const unsigned char *>(data);
    // The length test comes first and keeps memcmp from reading a short or null input.
    if (length < kOverhead || memcmp(in, kMagic, kMagicLen) != 0) {
        OPENSSL_cleanse(key, sizeof key);
        return HESK_ISEC_ERR_DECRYPT;
    }
    const unsigned char *nonce = in + kMagicLen;
    const unsigned char *body = nonce + kNonceLen;
    // The reverse of enciphering: 37 bytes give 5, and 32 give an empty text.
    const int plain_len = length - kOverhead;
    // One byte more than the text, kept zero, so the result is also a terminated text.
    auto *plain = static_cast<unsigned char *>(calloc(static_cast<size_t>(plain_len) + 1, 1));
    if (plain == nullptr) {
        OPENSSL_cleanse(key, sizeof key);
        return HESK_ISEC_ERR_NOMEM;
    }

    unsigned char tag[kTagLen];
    // Copied because the control call takes a non-const pointer, while the input is const.
    memcpy(tag, body + plain_len, kTagLen);
    CipherCtx c;
    int n = 0;
    // Kept apart from ok so that a failed setup and a rejected text return different codes.
    const bool ready = c.ctx != nullptr &&
        EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1 &&
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key, nonce) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, tag) == 1;
    OPENSSL_cleanse(key, sizeof key);
    bool ok = ready;
    // The bytes written here are not yet authenticated and must not reach the caller before the
    // final step succeeds.
    if (ok && plain_len > 0)
        ok = EVP_DecryptUpdate(c.ctx, plain, &n, body, plain_len) == 1 && n == plain_len;
    int fin = 0;
    // The tag is checked here: any other key, key name or changed byte fails.
    ok = ok && EVP_DecryptFinal_ex(c.ctx, plain + plain_len, &fin) == 1 && fin == 0;
    if (!ok) {
        // Wipes whatever was deciphered before the failure, so that unverified text doesn't stay
        // in freed memory.
        OPENSSL_cleanse(plain, static_cast<size_t>(plain_len) + 1);
        free(plain);
        return ready ? HESK_ISEC_ERR_DECRYPT : HESK_ISEC_ERR_CRYPTO;
    }
    *out = plain;
    *out_length = plain_len;
    return HESK_ISEC_OK;
}

}  // extern "C"
