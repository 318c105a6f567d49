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

void kvr_soap_set_limits(struct soap *soap);

#endif
