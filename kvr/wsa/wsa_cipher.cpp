// Enciphering: the key data, enciphered fields and the time stamp.
#include "kvr/wsa/wsa_cipher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "hesk_infrasecure.h"
#include "kvr/kvr_util.h"

// Enciphers text fields and a time stamp with the security library and returns them as base64.
// kvr_wsa_make_time_stamp composes its text and hands it to kvr_wsa_encrypt_field, which reads the
// key data anew for each field. That data sits in one static buffer: callers must not free it, and
// a later call writes over it.
const unsigned char *kvr_wsa_key_data(void)
{
    static unsigned char key_data[KVR_KEY_DATA_LEN];
    const char *text = nullptr;
    int is_set = 0;
    if (hesk__cfg_get_text("zrm_key_data", &text, &is_set) != 0 || !is_set || text == nullptr) {
        kvr_internal_failure("zrm_key_data is set", __FILE__, __LINE__);
        return nullptr;
    }
    unsigned char *decoded = nullptr;
    int decoded_len = 0;
    int st = hesk__str_decode64(text, &decoded, (int)strlen(text), &decoded_len);
    bool ok = st == 0 && decoded_len == KVR_KEY_DATA_LEN;
    // Copied just when the length is exact, so a bad setting leaves the buffer as it was.
    if (ok) memcpy(key_data, decoded, KVR_KEY_DATA_LEN);
    KVR_FREE(decoded);
    if (!ok) {
        kvr_internal_failure("zrm_key_data holds 548 bytes of base64", __FILE__, __LINE__);
        return nullptr;
    }
    return key_data;
}

int kvr_wsa_encrypt_field(const char *text, char **out)
{
    KVR_REQUIRE_PTR(out, KVR_WSA_BAD_ARG);
    *out = nullptr;
    const unsigned char *key_data = kvr_wsa_key_data();
    KVR_REQUIRE(key_data != nullptr, KVR_NOT_NULL_TEXT(key_data), KVR_WSA_BAD_ARG);
    KVR_PASS_ON(hesk__isec_set_keydata(key_data, KVR_KEY_DATA_LEN));

    unsigned char *buffer = nullptr;
    int length = 0;
    // A null text is enciphered with length 0.
    KVR_PASS_ON(hesk__isec_encrypt_buffer(text, text ? (int)strlen(text) : 0, KVR_KEY_NAME,
                                          &buffer, &length));
    char *encoded64 = nullptr;
    int st = hesk__str_encode64(buffer, &encoded64, length);
    // Freed ahead of the status check, so a failed encoding does not leak it.
    free(buffer);
    KVR_PASS_ON(st);
    KVR_REQUIRE_PTR(encoded64, KVR_WSA_BAD_ARG);
    *out = encoded64;
    return 0;
}

int kvr_wsa_make_time_stamp(char **out)
{
    time_t now = time(nullptr);
    char stamp[80];
    // the two texts are of one library buffer each; copy before the next call
    char date[40];
    snprintf(date, sizeof date, "%s", hesk__str_conv_date(now, 4, 1));
    snprintf(stamp, sizeof stamp, "%s %s", date, hesk__str_conv_time(now, 4));
    KVR_PASS_ON(kvr_wsa_encrypt_field(stamp, out));
    return 0;
}
