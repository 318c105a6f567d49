/*
 * Bounds of what one call may take from a reply, named once. Each is far
 * above what the service's real replies need; past one the call fails with
 * the out-of-memory status of its road and one log line.
 */
#ifndef KVR_LIMITS_H
#define KVR_LIMITS_H

/* Longest text a reply may become once uncompressed or read whole: a raw
 * reply handed to the host, a gzip-encoded reply for a parser, the data of a
 * legacy search. 256 MiB; a million part keys take about 120 MB. */
#define KVR_REPLY_TEXT_MAX (256 * 1024 * 1024)

/* JSON values of one reply read into a tree (about 300 bytes each there, so
 * about 2.4 GB at the bound): a million part keys of an mcode and an mpn are
 * 3,000,001, a million with their location 7,000,001. */
#define KVR_REPLY_VALUES_MAX 8000000

/* Bytes one parser's response record may grow to, its elements' texts
 * included: a million aliases of 1,401-byte texts take 1.41 GB. 1.5 GiB. */
#define KVR_REPLY_RECORD_MAX (1536LL * 1024 * 1024)

#endif /* KVR_LIMITS_H */
