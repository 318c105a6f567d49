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

#endif /* KVR_LIMITS_H */
