/*
 * The first connection (host, port and version of the service, approval and
 * compatibility flags), the connection-status text and the messages that say
 * why the SOAP road refuses.
 */
#ifndef KVR_WSA_CONNECTION_H
#define KVR_WSA_CONNECTION_H

#include "kvr/kvr_wsa.h"

/* Most candidate ports of one host. */
#define KVR_CANDIDATE_PORTS_MAX 4

/* The first connection; runs at most once until the host resets the flags. */
void kvr_wsa_report_connection(void);
/* Connects, reads the version text and judges it (*compatible 0 or 1). */
int kvr_wsa_check_server_version(unsigned char *compatible);
/* Splits "host[:port]" in place: the host is cut at the colon, *port is the
 * number behind it, 443 without one. */
void kvr_wsa_parse_host_port(char *host_url, int *port);
/* The ports to try for port, in order; returns their number (1 or 4). */
int kvr_wsa_candidate_ports(int port, int candidates[KVR_CANDIDATE_PORTS_MAX]);
/* Probes the candidates in order, setting server_descriptor.port to each;
 * *connected 1 and *response the version text (the caller's) of the first
 * that answers. */
int kvr_wsa_try_ports(const int *candidates, int count, char **response,
                      unsigned char *connected);
/* One probe of the service at the current host and port: *version the
 * version text (the caller's), also when the probe fails. */
int kvr_wsa_probe(char **version);
/* Writes the message that explains why the SOAP road refuses. */
void kvr_wsa_report_offline(void);

#endif /* KVR_WSA_CONNECTION_H */
