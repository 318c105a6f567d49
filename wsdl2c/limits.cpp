// Limits of a SOAP context: replies are not trusted.
#include "kvr_soap_tables.h"

#include "stdsoap2.h"

void kvr_soap_set_limits(struct soap *soap)
{
    if (soap == NULL) return;
    soap->maxlevel = KVR_SOAP_MAX_LEVEL;
    soap->maxoccurs = KVR_SOAP_MAX_OCCURS;
    soap->maxlength = KVR_SOAP_MAX_LENGTH;
    soap->recv_maxlength = KVR_SOAP_RECV_MAX_LENGTH;
}
