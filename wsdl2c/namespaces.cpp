// Namespace tables of the twelve services, in the order of the service ids.
// Prefixes of different services share URIs, so each service gets its own
// table; a binding is only ever used with its service's table. The first row
// decides the SOAP version of an exchange. URIs: see kvr_soap.h.
#include "kvr_soap_tables.h"

#include "soapH.h"

// The runtime's default table (soap_init installs it); every call installs
// its service's own table.
SOAP_NMAC struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", NULL},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", NULL},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", NULL},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", NULL},
    {NULL, NULL, NULL, NULL}};

namespace {

#define SOAP11_ROWS                                                                                  \
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", NULL}, \
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", NULL}, \
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", NULL}, \
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", NULL}

#define SOAP12_ROWS                                                                                  \
    {"SOAP-ENV", "http://www.w3.org/2003/05/soap-envelope", "http://www.w3.org/2003/05/soap-envelope", NULL}, \
    {"SOAP-ENC", "http://www.w3.org/2003/05/soap-encoding", "http://www.w3.org/2003/05/soap-encoding", NULL}, \
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", NULL}, \
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", NULL}

// Expands to two rows: the xop prefix, which MTOM messages use for the Include elements that point
// to attachments, and the all-NULL row that ends the table. The runtime has no row count and walks
// a table until it meets a NULL prefix, so this must come last; a row placed after it would
// compile but never be found, and a table without it would be read past its end. The pattern is
// NULL, so just the exact xop URI matches. For service 7 the total is 4 SOAP rows, 6 service rows
// and these 2, making 12.
#define XOP_ROW {"xop", "http://www.w3.org/2004/08/xop/include", NULL, NULL}, {NULL, NULL, NULL, NULL}

// 0 "GKFConfigurationManager", SOAP 1.2
const struct Namespace ns_ConfigurationManager[] = {
    SOAP12_ROWS,
    {"ConfigurationManager8", "http://utils.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ConfigurationManager9", "http://location.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ConfigurationManager7", "http://version.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ConfigurationManager10", "http://filters.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ConfigurationManager6", "http://config.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ConfigurationManager3", "http://version.exceptions.dao.zrm.dorvak.example/xsd", NULL, NULL},
    {"ConfigurationManager2", "http://config.exceptions.dao.zrm.dorvak.example/xsd", NULL, NULL},
    {"ConfigurationManager5", "http://attributes.exception.domain.dao.util.zrm.dorvak.example/xsd", NULL, NULL},
    {"ConfigurationManager11", "http://service.exceptions.dao.zrm.dorvak.example/xsd", NULL, NULL},
    {"ConfigurationManager12", "http://exception.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ConfigurationManager13", "http://config.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ConfigurationManager4", "http://exceptions.dao.zrm.dorvak.example/xsd", NULL, NULL},
    {"ConfigurationManager14", "http://www.dorvak.example/tevka/services/gateway/ConfigurationManagerSoap11Binding", NULL, NULL},
    {"ConfigurationManager1", "http://www.dorvak.example/tevka/services/gateway", NULL, NULL},
    {"ConfigurationManager15", "http://www.dorvak.example/tevka/services/gateway/ConfigurationManagerSoap12Binding", NULL, NULL},
    XOP_ROW};

// 1 "ManufacturersManager", SOAP 1.2
const struct Namespace ns_ManufacturersManager[] = {
    SOAP12_ROWS,
    {"ManufacturersManager8", "http://utils.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturersManager13", "http://jobs.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturersManager10", "http://exception.definition.attributes.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturersManager6", "http://attributes.exception.domain.dao.util.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturersManager4", "http://exceptions.manufacturer.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturersManager14", "http://manufacturers.exceptions.dao.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturersManager2", "http://exception.location.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturersManager7", "http://location.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturersManager3", "http://exception.filters.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturersManager9", "http://domain.gkf.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturersManager11", "http://exception.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturersManager12", "http://config.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturersManager5", "http://exceptions.dao.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturersManager15", "http://www.dorvak.example/tevka/services/gateway/ManufacturersManagerSoap11Binding", NULL, NULL},
    {"ManufacturersManager1", "http://www.dorvak.example/tevka/services/gateway", NULL, NULL},
    {"ManufacturersManager16", "http://www.dorvak.example/tevka/services/gateway/ManufacturersManagerSoap12Binding", NULL, NULL},
    XOP_ROW};

// 2 "PartsManager", SOAP 1.1
const struct Namespace ns_PartsManager[] = {
    SOAP11_ROWS,
    {"PartsManager11", "http://utils.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager8", "http://exceptions.part.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager4", "http://vpackages.exceptions.dao.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager17", "http://manufacturers.exceptions.dao.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager13", "http://utils.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager10", "http://location.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager7", "http://attributes.exception.domain.dao.util.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager5", "http://parts.exceptions.dao.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager14", "http://jobs.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager9", "http://part.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager2", "http://exception.location.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager3", "http://exception.filters.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager12", "http://exception.definition.attributes.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager15", "http://exception.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager16", "http://config.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager6", "http://exceptions.dao.zrm.dorvak.example/xsd", NULL, NULL},
    {"PartsManager18", "http://www.dorvak.example/tevka/services/gateway/PartsManagerSoap11Binding", NULL, NULL},
    {"PartsManager1", "http://www.dorvak.example/tevka/services/gateway", NULL, NULL},
    {"PartsManager19", "http://www.dorvak.example/tevka/services/gateway/PartsManagerSoap12Binding", NULL, NULL},
    XOP_ROW};

// 3 "GraphicsPackagesManager", SOAP 1.2
const struct Namespace ns_GraphicsPackagesManager[] = {
    SOAP12_ROWS,
    {"GraphicsPackagesManager9", "http://utils.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"GraphicsPackagesManager7", "http://attributes.exception.domain.dao.util.zrm.dorvak.example/xsd", NULL, NULL},
    {"GraphicsPackagesManager3", "http://exception.location.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"GraphicsPackagesManager8", "http://location.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"GraphicsPackagesManager5", "http://vpackages.exceptions.dao.zrm.dorvak.example/xsd", NULL, NULL},
    {"GraphicsPackagesManager10", "http://exception.definition.attributes.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"GraphicsPackagesManager2", "http://exceptions.vpackage.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"GraphicsPackagesManager4", "http://exception.filters.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"GraphicsPackagesManager13", "http://exception.graphics.model.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"GraphicsPackagesManager11", "http://exception.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"GraphicsPackagesManager12", "http://config.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"GraphicsPackagesManager6", "http://exceptions.dao.zrm.dorvak.example/xsd", NULL, NULL},
    {"GraphicsPackagesManager14", "http://www.dorvak.example/tevka/services/gateway/GraphicsPackagesManagerSoap11Binding", NULL, NULL},
    {"GraphicsPackagesManager1", "http://www.dorvak.example/tevka/services/gateway", NULL, NULL},
    {"GraphicsPackagesManager15", "http://www.dorvak.example/tevka/services/gateway/GraphicsPackagesManagerSoap12Binding", NULL, NULL},
    XOP_ROW};

// 4 "ExtendedPartsManager", SOAP 1.2
const struct Namespace ns_ExtendedPartsManager[] = {
    SOAP12_ROWS,
    {"ExtendedPartsManager7", "http://utils.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ExtendedPartsManager4", "http://location.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ExtendedPartsManager3", "http://utils.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ExtendedPartsManager2", "http://exceptions.vpackage.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ExtendedPartsManager6", "http://exception.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ExtendedPartsManager5", "http://config.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ExtendedPartsManager8", "http://www.dorvak.example/tevka/services/gateway/ExtendedPartsManagerSoap11Binding", NULL, NULL},
    {"ExtendedPartsManager1", "http://www.dorvak.example/tevka/services/gateway", NULL, NULL},
    {"ExtendedPartsManager9", "http://www.dorvak.example/tevka/services/gateway/ExtendedPartsManagerSoap12Binding", NULL, NULL},
    XOP_ROW};

// 5 "ContentCreationManager", SOAP 1.2
const struct Namespace ns_ContentCreationManager[] = {
    SOAP12_ROWS,
    {"ContentCreationManager4", "http://utils.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ContentCreationManager7", "http://utils.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ContentCreationManager6", "http://cc.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ContentCreationManager2", "http://listener.outside-library.example/xsd", NULL, NULL},
    {"ContentCreationManager3", "http://model.binding.outside-library.example/xsd", NULL, NULL},
    {"ContentCreationManager8", "http://exception.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ContentCreationManager9", "http://config.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ContentCreationManager5", "http://visitor.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ContentCreationManager10", "http://www.dorvak.example/tevka/services/gateway/ContentCreationManagerSoap11Binding", NULL, NULL},
    {"ContentCreationManager1", "http://www.dorvak.example/tevka/services/gateway", NULL, NULL},
    {"ContentCreationManager11", "http://www.dorvak.example/tevka/services/gateway/ContentCreationManagerSoap12Binding", NULL, NULL},
    XOP_ROW};

// 6 "ManufacturerAliasesManager", SOAP 1.2
const struct Namespace ns_ManufacturerAliasesManager[] = {
    SOAP12_ROWS,
    {"ManufacturerAliasesManager4", "http://utils.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturerAliasesManager6", "http://exception.definition.attributes.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturerAliasesManager10", "http://manufacturers.exceptions.dao.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturerAliasesManager7", "http://filters.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturerAliasesManager2", "http://exceptions.manufacturer.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturerAliasesManager5", "http://domain.gkf.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturerAliasesManager8", "http://exception.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturerAliasesManager9", "http://config.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturerAliasesManager3", "http://exceptions.dao.zrm.dorvak.example/xsd", NULL, NULL},
    {"ManufacturerAliasesManager11", "http://www.dorvak.example/tevka/services/gateway/ManufacturerAliasesManagerSoap11Binding", NULL, NULL},
    {"ManufacturerAliasesManager1", "http://www.dorvak.example/tevka/services/gateway", NULL, NULL},
    {"ManufacturerAliasesManager12", "http://www.dorvak.example/tevka/services/gateway/ManufacturerAliasesManagerSoap12Binding", NULL, NULL},
    XOP_ROW};

// 7 "DorvakApplicationsServices", SOAP 1.2
const struct Namespace ns_DorvakApplicationsServices[] = {
    SOAP12_ROWS,
    {"DorvakApplicationsServices4", "http://utils.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsServices3", "http://exception.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsServices2", "http://config.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsServices5", "https://gateway.zrm.dorvak.example/gateway2/services/DorvakApplicationsServicesSoap11Binding", NULL, NULL},
    {"DorvakApplicationsServices1", "https://gateway.zrm.dorvak.example/gateway2/services", NULL, NULL},
    {"DorvakApplicationsServices6", "https://gateway.zrm.dorvak.example/gateway2/services/DorvakApplicationsServicesSoap12Binding", NULL, NULL},
    XOP_ROW};

// 8 "DorvakApplicationsManufacturerServices", SOAP 1.2
const struct Namespace ns_DorvakApplicationsManufacturerServices[] = {
    SOAP12_ROWS,
    {"DorvakApplicationsManufacturerServices4", "http://utils.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsManufacturerServices3", "http://exception.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsManufacturerServices2", "http://config.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsManufacturerServices5", "https://gateway.zrm.dorvak.example/gateway2/services/DorvakApplicationsManufacturerServicesSoap11Binding", NULL, NULL},
    {"DorvakApplicationsManufacturerServices1", "https://gateway.zrm.dorvak.example/gateway2/services", NULL, NULL},
    {"DorvakApplicationsManufacturerServices6", "https://gateway.zrm.dorvak.example/gateway2/services/DorvakApplicationsManufacturerServicesSoap12Binding", NULL, NULL},
    XOP_ROW};

// 9 "DorvakApplicationsPartServices", SOAP 1.2
const struct Namespace ns_DorvakApplicationsPartServices[] = {
    SOAP12_ROWS,
    {"DorvakApplicationsPartServices6", "http://utils.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsPartServices3", "http://location.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsPartServices2", "http://utils.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsPartServices5", "http://exception.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsPartServices4", "http://config.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsPartServices7", "https://gateway.zrm.dorvak.example/gateway2/services/DorvakApplicationsPartServicesSoap11Binding", NULL, NULL},
    {"DorvakApplicationsPartServices1", "https://gateway.zrm.dorvak.example/gateway2/services", NULL, NULL},
    {"DorvakApplicationsPartServices8", "https://gateway.zrm.dorvak.example/gateway2/services/DorvakApplicationsPartServicesSoap12Binding", NULL, NULL},
    XOP_ROW};

// 10 "DorvakApplicationsPackageServices", SOAP 1.2
const struct Namespace ns_DorvakApplicationsPackageServices[] = {
    SOAP12_ROWS,
    {"DorvakApplicationsPackageServices4", "http://utils.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsPackageServices3", "http://exception.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsPackageServices2", "http://config.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsPackageServices5", "https://gateway.zrm.dorvak.example/gateway2/services/DorvakApplicationsPackageServicesSoap11Binding", NULL, NULL},
    {"DorvakApplicationsPackageServices1", "https://gateway.zrm.dorvak.example/gateway2/services", NULL, NULL},
    {"DorvakApplicationsPackageServices6", "https://gateway.zrm.dorvak.example/gateway2/services/DorvakApplicationsPackageServicesSoap12Binding", NULL, NULL},
    XOP_ROW};

// 11 "DorvakApplicationsPart2Services", SOAP 1.1
const struct Namespace ns_DorvakApplicationsPart2Services[] = {
    SOAP11_ROWS,
    {"DorvakApplicationsPart2Services4", "http://utils.services.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsPart2Services3", "http://exception.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsPart2Services2", "http://config.domain.zrm.dorvak.example/xsd", NULL, NULL},
    {"DorvakApplicationsPart2Services5", "https://gateway.zrm.dorvak.example/gateway2/services/DorvakApplicationsPart2ServicesSoap11Binding", NULL, NULL},
    {"DorvakApplicationsPart2Services1", "https://gateway.zrm.dorvak.example/gateway2/services", NULL, NULL},
    {"DorvakApplicationsPart2Services6", "https://gateway.zrm.dorvak.example/gateway2/services/DorvakApplicationsPart2ServicesSoap12Binding", NULL, NULL},
    XOP_ROW};
}  // namespace

// Maps a service id to its table purely by position, so the order here must follow the ids: index
// 2 is ns_PartsManager with SOAP 1.1, index 3 is ns_GraphicsPackagesManager with SOAP 1.2. The
// entries share one type, so two swapped lines would still compile and give both services the
// wrong prefixes. A new service needs its table, its entry here and a matching count. Too many
// entries fail to compile, but too few leave the remaining slots NULL without an error. The tables
// have internal linkage, so code elsewhere reaches them through these pointers. The addresses are
// constants, so the array is ready before any dynamic initialisation runs.
const struct Namespace *const kvr_soap_service_namespaces[KVR_SOAP_SERVICE_COUNT] = {
    ns_ConfigurationManager,
    ns_ManufacturersManager,
    ns_PartsManager,
    ns_GraphicsPackagesManager,
    ns_ExtendedPartsManager,
    ns_ContentCreationManager,
    ns_ManufacturerAliasesManager,
    ns_DorvakApplicationsServices,
    ns_DorvakApplicationsManufacturerServices,
    ns_DorvakApplicationsPartServices,
    ns_DorvakApplicationsPackageServices,
    ns_DorvakApplicationsPart2Services,
};

const struct Namespace *kvr_soap_namespaces(int service_id)
{
    // The id is a signed int, so both ends need a test before it is used as an index: -1 would
    // read in front of the array, and an id equal to the count would read one past its end, which
    // is why the upper test is >= and not >. With twelve services, 11 is the last id accepted and
    // 12 gives NULL. The NULL is the sole sign of a bad id, with no error code or message, so a
    // caller has to test for it before reading a row.
    if (service_id < 0 || service_id >= KVR_SOAP_SERVICE_COUNT) return NULL;
    // The array's element is itself a pointer to the first row, the SOAP-ENV one, so the caller
    // gets the table from its start, version row included. Id 11, for example, gives
    // ns_DorvakApplicationsPart2Services. The range check covers the index but not the content: a
    // slot without an initialiser would come back as NULL here too, and would look the same to the
    // caller as an id out of range.
    return kvr_soap_service_namespaces[service_id];
}
