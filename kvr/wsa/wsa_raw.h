/*
 * Raw replies: a raw reply becomes the text the host receives (deciphered
 * when it is an enciphered text of the library's key, else as received; then
 * uncompressed when it is gzip data; always terminated). The last raw reply is
 * kept for kvr__wsa_get_raw_data.
 */
#ifndef KVR_WSA_RAW_H
#define KVR_WSA_RAW_H

#include "kvr/kvr_wsa.h"

/* Completes the record, runs the raw exchange and decodes its reply into
 * *resp (the caller's, hesk__mem_free). The record is not released. */
int kvr_wsa_send_and_decode(kvr_zrm_rqst_t *zrm_rqst, char **resp, unsigned int *buf_len_p);
/* Decodes length bytes of data into a new terminated buffer *res_buf. */
int kvr_wsa_decode_reply(const char *data, int length, char **res_buf, unsigned int *res_buf_len);
/* Uncompresses gzip data into a new buffer *ubuf; on failure *ubuf may hold
 * a buffer that the caller releases. */
int kvr_wsa_gunzip_attachment(const void *zbuf, int length, bool terminate, char **ubuf,
                              unsigned int *ulen);
/* Replaces the kept raw reply with a copy of the data (nothing kept for no data). */
void kvr_wsa_copy_attachment(const void *data, int length);
/* *to (an earlier text there released first): a new zeroed buffer of
 * exactly length bytes holding the data, or NULL. */
int kvr_wsa_copy_raw_data(char **to, const void *data, int length);

#endif /* KVR_WSA_RAW_H */
