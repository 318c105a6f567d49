// Raw replies: deciphering with fallback, gunzip, the kept copy of the last
// raw reply.
#include "kvr/wsa/wsa_raw.h"

#include <cstdlib>
#include <cstring>

#include "hesk_infrasecure.h"
#include "kvr/kvr_limits.h"
#include "kvr/wsa/wsa_cipher.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"

namespace {

// A new base-library buffer holding length bytes and a terminator.
char *terminated_copy(const void *data, size_t length)
{
    // The extra byte makes any reply usable as a C string, and a length of 0 gives an empty
    // string. Null means the allocation failed.
    char *copy = (char *)KVR_MALLOC(length + 1);
    if (copy == nullptr) return nullptr;
    if (length > 0) memcpy(copy, data, length);
    copy[length] = '\0';
    return copy;
}

}  // namespace

// Sizes the output from the gzip trailer before inflating. A failure while inflating leaves *ubuf
// allocated, and the caller has to free it, as kvr_wsa_decode_reply does.
int kvr_wsa_gunzip_attachment(const void *zbuf, int length, bool terminate, char **ubuf,
                              unsigned int *ulen)
{
    KVR_REQUIRE_PTR(zbuf, KVR_WSA_BAD_ARG);
    KVR_REQUIRE_PTR(ubuf, KVR_WSA_BAD_ARG);
    KVR_REQUIRE_PTR(ulen, KVR_WSA_BAD_ARG);
    int orig_size = 0;
    KVR_PASS_ON(hesk__compress_gzbuffer_orig_size(zbuf, length, &orig_size));
    // the trailer's claim sizes the text, and inflating stops there
    if (orig_size > KVR_REPLY_TEXT_MAX) {
        hesk__log_write("ERROR", "Compressed reply refused: %d bytes once inflated, more than %d\n",
                        orig_size, KVR_REPLY_TEXT_MAX);
        return KVR_WSA_NOMEM;
    }
    // the buffer: the claimed size and 100 bytes more
    const int size = orig_size + 100;
    // The limit above stops only large claims; a claim of -100 or less ends here. A claim of 1000
    // gives 1100 bytes, of which inflating may fill 1099.
    KVR_REQUIRE(size > 0, "size > 0", KVR_WSA_NOMEM);
    *ubuf = (char *)KVR_MALLOC((size_t)size);
    KVR_REQUIRE(*ubuf != nullptr, KVR_NOT_NULL_TEXT(*ubuf), KVR_WSA_NOMEM);
    // one byte stays free for the terminator, whatever the trailer claimed
    int out_length = 0;
    KVR_PASS_ON(hesk__compress_read_gzbuffer(zbuf, length, size - 1, *ubuf, &out_length));
    *ulen = (unsigned int)out_length;
    // The terminator is not counted in *ulen.
    if (terminate) (*ubuf)[out_length] = '\0';
    return 0;
}

// Replaces the kept reply; empty input just drops the old one. raw_data_len is set only after the
// copy is made, so a failed allocation leaves a length of 0.
void kvr_wsa_copy_attachment(const void *data, int length)
{
    KVR_FREE(raw_data);
    raw_data_len = 0;
    if (!KVR_PTR_OK(data) || length < 1) return;
    raw_data = (char *)KVR_CALLOC((size_t)length + 100, 1);
    if (raw_data == nullptr) return;
    memcpy(raw_data, data, (size_t)length);
    raw_data_len = length;
}

// Gives the host a separate copy, which stays valid when the next reply replaces raw_data. It has
// exactly length bytes and no terminator.
int kvr_wsa_copy_raw_data(char **to, const void *data, int length)
{
    KVR_REQUIRE_PTR(to, KVR_WSA_NOMEM);
    KVR_FREE(*to);  // an earlier copy of the host's
    if (length <= 0 || !KVR_PTR_OK(data)) return 0;
    *to = (char *)KVR_CALLOC((size_t)length, 1);
    KVR_REQUIRE(*to != nullptr, KVR_NOT_NULL_TEXT(*to), KVR_WSA_NOMEM);
    memcpy(*to, data, (size_t)length);
    return 0;
}

int kvr__wsa_get_raw_data(char **data, int *length)
{
    KVR_REQUIRE(KVR_PTR_OK(data) && KVR_PTR_OK(length),
                "((ullong)(data) > 1000) && ((ullong)(length) > 1000)", KVR_WSA_BAD_ARG);
    *length = 0;
    KVR_PASS_ON(kvr_wsa_copy_raw_data(data, raw_data, raw_data_len));
    *length = *data != nullptr ? raw_data_len : 0;
    return 0;
}

// Turns a received reply into terminated text: keep the raw bytes, decipher, then inflate if the
// result is gzip. *res_buf is overwritten without being freed, so callers must release an earlier
// text first.
int kvr_wsa_decode_reply(const char *data, int length, char **res_buf, unsigned int *res_buf_len)
{
    KVR_REQUIRE(KVR_PTR_OK(res_buf) && KVR_PTR_OK(res_buf_len),
                "((ullong)(res_buf) > 1000) && ((ullong)(res_buf_len) > 1000)", KVR_WSA_BAD_ARG);
    // Kept before any decoding, so kvr__wsa_get_raw_data can return even a reply that fails below.
    kvr_wsa_copy_attachment(data, length);
    *res_buf = nullptr;
    *res_buf_len = 0;
    // An empty reply is a success with a null text and length 0.
    if (!KVR_PTR_OK(data) || length < 1) return 0;

    const unsigned char *key_data = kvr_wsa_key_data();
    KVR_REQUIRE(key_data != nullptr, KVR_NOT_NULL_TEXT(key_data), KVR_WSA_BAD_ARG);
    KVR_PASS_ON(hesk__isec_set_keydata(key_data, KVR_KEY_DATA_LEN));

    // replies that are not enciphered (classic mode) pass as received
    unsigned char *plain = nullptr;
    int plain_len = 0;
    char *decrypt_buf = nullptr;
    int decrypt_len = 0;
    if (hesk__isec_decrypt_buffer(data, length, KVR_KEY_NAME, &plain, &plain_len) == 0) {
        // The deciphered bytes are copied because plain is released with free(), while callers
        // release the result with KVR_FREE. Both branches thus end with the same kind of buffer.
        decrypt_buf = terminated_copy(plain, (size_t)plain_len);
        decrypt_len = plain_len;
        free(plain);
    } else {
        decrypt_buf = terminated_copy(data, (size_t)length);
        decrypt_len = length;
    }
    // Catches a failed copy as well as a reply that deciphers to nothing.
    if (!(KVR_PTR_OK(decrypt_buf) && decrypt_len > 0)) {
        KVR_FREE(decrypt_buf);
        kvr_internal_failure("((ullong)(decrypt_buf) > 1000) && decrypt_len > 0", __FILE__, __LINE__);
        return KVR_WSA_BAD_ARG;
    }

    // Text that is not gzip is handed over as it is, and the caller now owns decrypt_buf.
    if (!hesk__compress_gzbuffer_check(decrypt_buf, decrypt_len)) {
        *res_buf = decrypt_buf;
        *res_buf_len = (unsigned int)decrypt_len;
        return 0;
    }
    int st = kvr_wsa_gunzip_attachment(decrypt_buf, decrypt_len, true, res_buf, res_buf_len);
    KVR_FREE(decrypt_buf);
    if (st != 0) {
        // Inflating may have failed before or after its allocation; *res_buf was set to null
        // above, so freeing it fits both cases.
        KVR_FREE(*res_buf);
        *res_buf_len = 0;
        KVR_TRACE();
        return st;
    }
    return 0;
}

// The caller keeps the record and releases it afterwards, on failure too. When zrm_offline is set,
// *resp is not touched, so it should already be null or cleared.
int kvr_wsa_send_and_decode(kvr_zrm_rqst_t *zrm_rqst, char **resp, unsigned int *buf_len_p)
{
    KVR_REQUIRE_PTR(zrm_rqst, KVR_WSA_BAD_ARG);
    KVR_REQUIRE(KVR_PTR_OK(resp) && KVR_PTR_OK(buf_len_p),
                "((ullong)(resp) > 1000) && ((ullong)(buf_len_p) > 1000)", KVR_WSA_BAD_ARG);
    if (zrm_offline) return 0;
    KVR_PASS_ON(kvr_wsa_build_request(zrm_rqst));
    KVR_PASS_ON(kvr_zrm_execute_raw(zrm_rqst));
    int st = kvr_wsa_decode_reply(zrm_rqst->reply, zrm_rqst->reply_size, resp, buf_len_p);
    // The decoded text is a separate buffer, so the reply is dropped here on success and on
    // failure alike.
    KVR_FREE(zrm_rqst->reply);
    zrm_rqst->reply_size = 0;
    if (st != 0) KVR_TRACE();
    return st;
}
