/*
 * What the legacy searches, the SOAP road of parts geometry and the
 * SOAP-protocol variants add to the call machinery (wsa_soap_calls.h): the
 * refusal while the context is not set up, and a call that first clears the
 * kept raw reply.
 */
#ifndef KVR_WSA_SOAP_USE_H
#define KVR_WSA_SOAP_USE_H

#include "kvr/kvr_util.h"
#include "kvr/wsa/wsa_raw.h"
#include "kvr/wsa/wsa_soap_calls.h"
#include "kvr/wsa/wsa_state.h"

/* 0 when the process's SOAP context is set up; otherwise one ERROR line
 * naming what is not read and 296050 (direct mode) or 296051. Initialisation
 * sets the context up whenever a variant is taken: this guards a flag set
 * afterwards, before the first connection would run. */
inline int kvr_wsa_soap_context_check(const char *what)
{
    if (soap_descriptor != nullptr) return 0;
    hesk__log_write("ERROR", "The SOAP context is not set up: %s not read\n", what);
    return gruvo_connection ? KVR_WSA_NO_SOAP_DIRECT : KVR_WSA_NO_SOAP_OTHER;
}

/* The status of a SOAP road, passed on: a road that fails keeps no raw
 * reply, wherever it stopped (argument checks, readiness checks, a refused
 * option, the call, the decoding). */
inline int kvr_wsa_soap_road_status(int st)
{
    if (st != 0) kvr_wsa_copy_attachment(nullptr, 0);
    return st;
}

/* One SOAP call: the kept raw reply released and cleared, then the call
 * looked up, its stub run and its error mapped. The reply stays in the
 * context until the caller ends the message. */
template <class Req, class Resp>
int kvr_wsa_soap_call_fresh(int call_id, Req *request, Resp *response)
{
    kvr_wsa_copy_attachment(nullptr, 0);
    return kvr_wsa_soap_call(call_id, request, response);
}

#endif /* KVR_WSA_SOAP_USE_H */
