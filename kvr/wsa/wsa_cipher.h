/*
 * Enciphering with the security library: the key data of the settings, an
 * enciphered text field and the enciphered time stamp of the client details.
 */
#ifndef KVR_WSA_CIPHER_H
#define KVR_WSA_CIPHER_H

/* Key name and key data of the security library. */
#define KVR_KEY_NAME "HvvhkmbAqxYndwx"
#define KVR_KEY_DATA_LEN 548
/* The 548-byte key data from the settings ("zrm_key_data", base64); NULL
 * with a logged failure when the setting does not hold 548 bytes. */
const unsigned char *kvr_wsa_key_data(void);

int kvr_wsa_encrypt_field(const char *text, char **out);
int kvr_wsa_make_time_stamp(char **out);

#endif /* KVR_WSA_CIPHER_H */
