// ConfigurationManager (service 0, endpoint name "GKFConfigurationManager"): document/literal messages.
// Table stubs of the SOAP 1.2 binding; the envelope version comes from
// the namespace table installed for the service (namespaces.cpp).

//gsoap ConfigurationManager8 schema namespace: http://utils.services.domain.zrm.dorvak.example/xsd
//gsoap ConfigurationManager8 schema elementForm: qualified
//gsoap ConfigurationManager12 schema namespace: http://exception.domain.zrm.dorvak.example/xsd
//gsoap ConfigurationManager12 schema elementForm: qualified
//gsoap ConfigurationManager13 schema namespace: http://config.domain.zrm.dorvak.example/xsd
//gsoap ConfigurationManager13 schema elementForm: qualified
//gsoap ConfigurationManager1 schema namespace: http://www.dorvak.example/tevka/services/gateway
//gsoap ConfigurationManager1 schema elementForm: qualified

struct ConfigurationManager13__ClientDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct ConfigurationManager12__TransfareDomainException {
    char *detailMessage 0;
    int *errorCode 0;
};

struct ConfigurationManager12__DomainException {
    _XML Exception 0;
    int *errorCode 0;
    struct ConfigurationManager12__TransfareDomainException *transfareDomainException 0;
};

struct ConfigurationManager8__RequestDescriptor {
    char *attachmentContentType 0;
    enum xsd__boolean *binaryContentType 0;
    struct ConfigurationManager13__ClientDetails *clientDetails 0;
    char *domainType 0;
    char *initiator 0;
    enum xsd__boolean *gKFDomain 0;
    enum xsd__boolean *zRMDomain 0;
    enum xsd__boolean *xStreamContentType 0;
};

struct ConfigurationManager1__Exception {
    _XML Exception 0;
};

struct _ConfigurationManager1__DomainException {
    struct ConfigurationManager12__DomainException *DomainException 0;
};

//gsoap ConfigurationManager service name: ConfigurationManager
//gsoap ConfigurationManager service port: http://localhost:8083/gateway/services/ConfigurationManager.ConfigurationManagerHttpSoap12Endpoint/

struct _ConfigurationManager1__getVersion {
    struct ConfigurationManager8__RequestDescriptor *param0 0;
};
struct _ConfigurationManager1__getVersionResponse {
    char *return_ 0;
};
//gsoap ConfigurationManager service method-style: getVersion document
//gsoap ConfigurationManager service method-encoding: getVersion literal
//gsoap ConfigurationManager service method-action: getVersion urn:getVersion
int __ConfigurationManager__getVersion(struct _ConfigurationManager1__getVersion *ConfigurationManager1__getVersion, struct _ConfigurationManager1__getVersionResponse *ConfigurationManager1__getVersionResponse);

struct _ConfigurationManager1__getUsageDescription {
    struct ConfigurationManager8__RequestDescriptor *param0 0;
};
struct _ConfigurationManager1__getUsageDescriptionResponse {
    char *return_ 0;
};
//gsoap ConfigurationManager service method-style: getUsageDescription document
//gsoap ConfigurationManager service method-encoding: getUsageDescription literal
//gsoap ConfigurationManager service method-action: getUsageDescription urn:getUsageDescription
int __ConfigurationManager__getUsageDescription(struct _ConfigurationManager1__getUsageDescription *ConfigurationManager1__getUsageDescription, struct _ConfigurationManager1__getUsageDescriptionResponse *ConfigurationManager1__getUsageDescriptionResponse);
