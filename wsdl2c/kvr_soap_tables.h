// Namespace tables of the SOAP services and the limits of a SOAP context.
#ifndef KVR_SOAP_TABLES_H
#define KVR_SOAP_TABLES_H

struct Namespace;
struct soap;

#define KVR_SOAP_SERVICE_COUNT 12

// By service id: 0 GKFConfigurationManager, 1 ManufacturersManager,
// 2 PartsManager, 3 GraphicsPackagesManager, 4 ExtendedPartsManager,
// 5 ContentCreationManager, 6 ManufacturerAliasesManager,
// 7 DorvakApplicationsServices, 8 DorvakApplicationsManufacturerServices,
// 9 DorvakApplicationsPartServices, 10 DorvakApplicationsPackageServices,
// 11 DorvakApplicationsPart2Services. Each ends with a row whose id is NULL.
extern const struct Namespace *const kvr_soap_service_namespaces[KVR_SOAP_SERVICE_COUNT];

// The table of a service id, NULL outside 0 to 11.
const struct Namespace *kvr_soap_namespaces(int service_id);

// Limits placed on a SOAP context before it reads a reply: XML nesting,
// repeated elements of one member, length of one text or base64 value, and
// length of the whole received message (after inflation).
#define KVR_SOAP_MAX_LEVEL 100
#define KVR_SOAP_MAX_OCCURS 100000
#define KVR_SOAP_MAX_LENGTH (32L * 1024 * 1024)
#define KVR_SOAP_RECV_MAX_LENGTH (64L * 1024 * 1024)
// Attributes of one element, namespace declarations included (the runtime's
// cost per element grows with the square of their count).
#define KVR_SOAP_MAX_ATTRIBUTES 1000

// Places the limits on the context and guards what it receives: a reply whose
// XML holds a NUL byte, or an element with more than KVR_SOAP_MAX_ATTRIBUTES
// attributes, is refused before the runtime parses it (runtime errors
// SOAP_SYNTAX_ERROR and SOAP_OCCURS). The attachments of a multipart reply
// are not XML and are not looked at. 0, or the runtime's error when the
// guard cannot be installed.
int kvr_soap_set_limits(struct soap *soap);

// Starts a call on a guarded context: connecting, sending and receiving end
// once timeout_seconds have passed from now (0: no bound). An expired budget
// ends the connect with SOAP_TCP_ERROR and a send or receive as end of input.
void kvr_soap_start_call(struct soap *soap, int timeout_seconds);

// Why the guard ended the current call or the reply being read (a refused
// reply, the time-out), NULL when it did not; *error (when given) receives the runtime error that stands
// for it, whatever the runtime made of the input it then lacked:
// SOAP_SYNTAX_ERROR, SOAP_OCCURS, SOAP_TCP_ERROR (no connection within the
// time-out) or SOAP_EOF (no whole reply within it).
const char *kvr_soap_refusal(struct soap *soap, int *error);

#endif
