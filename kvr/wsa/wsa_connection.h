/*
 * The first connection (host, port and version of the service, approval and
 * compatibility flags) with the version probe of both roads, the readiness
 * checks of the SOAP road and the messages that say why it refuses, and the
 * connection-status text.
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
/* Whether the probe of the service is the check of the connection (a
 * manufacturer validation): in direct mode without the SOAP-protocol flag
 * and after a tenant login. Otherwise it reads the version. */
bool kvr_wsa_probe_checks_connection(void);
/* One probe of the service at the current host and port: *version the
 * version text (the caller's), also when the probe fails. It runs no
 * readiness checks: it is what they wait for. */
int kvr_wsa_probe(char **version);

/* The version text used in direct mode and after a tenant login. */
extern const char kvr_wsa_fixed_version[];
/* The version on the HTTP road: the fixed text in direct mode and after a
 * tenant login, nothing offline, else the service's. */
int kvr_wsa_version_rest(char **resp);

/* Readiness checks of every SOAP operation: the first connection, then
 * 296040 offline, 296008 not approved, 296005 not compatible, each after the
 * offline report. */
int kvr_wsa_soap_ready(void);
/* Writes the message that explains why the SOAP road refuses. */
void kvr_wsa_report_offline(void);

#endif /* KVR_WSA_CONNECTION_H */
