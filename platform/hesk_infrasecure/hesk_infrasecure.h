/*
 * hesk_infrasecure: enciphering and deciphering of buffers under a key name.
 *
 * Stand-in for the platform's security library: authenticated encryption
 * (AES-256-GCM, key derived from the installed key data and the key name), so
 * deciphering data that was not enciphered with the same key data and name
 * fails. Output buffers are allocated with malloc and released by the caller
 * with the standard free.
 */
#ifndef HESK_INFRASECURE_H
#define HESK_INFRASECURE_H

#if defined(_WIN32)
#define HESK_ISEC_API __declspec(dllexport)
#else
#define HESK_ISEC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    HESK_ISEC_OK = 0,
    HESK_ISEC_ERR_ARG = 282001,     /* bad argument */
    HESK_ISEC_ERR_NOKEY = 282002,   /* no key data installed */
    HESK_ISEC_ERR_CRYPTO = 282003,  /* cipher failure */
    HESK_ISEC_ERR_DECRYPT = 282004, /* data is not an enciphered text of this key */
    HESK_ISEC_ERR_NOMEM = 282005
};

/* Installs a copy of the key data (the library hands its 548 bytes before
 * every use); it replaces the key data installed before. */
HESK_ISEC_API int hesk__isec_set_keydata(const unsigned char *key_data, int length);

/* Enciphers length bytes (0 allowed, data may then be NULL) under the key of
 * the installed key data and key_name. *out receives "KVE1", a fresh 12-byte
 * nonce, the ciphertext and the 16-byte tag (length + 32 bytes in all). */
HESK_ISEC_API int hesk__isec_encrypt_buffer(const void *data, int length, const char *key_name,
                                            unsigned char **out, int *out_length);

/* Deciphers such a text. *out receives the plain bytes followed by one zero
 * byte that *out_length does not count. Anything that is not an enciphered
 * text of the same key data and key name gives HESK_ISEC_ERR_DECRYPT. On every
 * failure *out is NULL and *out_length 0. */
HESK_ISEC_API int hesk__isec_decrypt_buffer(const void *data, int length, const char *key_name,
                                            unsigned char **out, int *out_length);

#ifdef __cplusplus
}
#endif

#endif /* HESK_INFRASECURE_H */
