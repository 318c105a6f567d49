// GraphicsPackagesManager (service 3, endpoint name "GraphicsPackagesManager"): document/literal messages.
// Table stubs of the SOAP 1.2 binding; the envelope version comes from
// the namespace table installed for the service (namespaces.cpp).

//gsoap GraphicsPackagesManager9 schema namespace: http://utils.services.domain.zrm.dorvak.example/xsd
//gsoap GraphicsPackagesManager9 schema elementForm: qualified
//gsoap GraphicsPackagesManager11 schema namespace: http://exception.domain.zrm.dorvak.example/xsd
//gsoap GraphicsPackagesManager11 schema elementForm: qualified
//gsoap GraphicsPackagesManager12 schema namespace: http://config.domain.zrm.dorvak.example/xsd
//gsoap GraphicsPackagesManager12 schema elementForm: qualified
//gsoap GraphicsPackagesManager1 schema namespace: http://www.dorvak.example/tevka/services/gateway
//gsoap GraphicsPackagesManager1 schema elementForm: qualified

struct GraphicsPackagesManager12__ClientDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct GraphicsPackagesManager11__TransfareDomainException {
    char *detailMessage 0;
    int *errorCode 0;
};

struct GraphicsPackagesManager11__DomainException {
    _XML Exception 0;
    int *errorCode 0;
    struct GraphicsPackagesManager11__TransfareDomainException *transfareDomainException 0;
};

struct GraphicsPackagesManager9__RequestDescriptor {
    char *attachmentContentType 0;
    enum xsd__boolean *binaryContentType 0;
    struct GraphicsPackagesManager12__ClientDetails *clientDetails 0;
    char *domainType 0;
    char *initiator 0;
    enum xsd__boolean *gKFDomain 0;
    enum xsd__boolean *zRMDomain 0;
    enum xsd__boolean *xStreamContentType 0;
};

struct GraphicsPackagesManager1__Exception {
    _XML Exception 0;
};

struct _GraphicsPackagesManager1__DomainException {
    struct GraphicsPackagesManager11__DomainException *DomainException 0;
};

//gsoap GraphicsPackagesManager service name: GraphicsPackagesManager
//gsoap GraphicsPackagesManager service port: http://localhost:8082/gateway/services/GraphicsPackagesManager.GraphicsPackagesManagerHttpSoap12Endpoint/

struct _GraphicsPackagesManager1__getGraphicsPackagesByName {
    struct GraphicsPackagesManager9__RequestDescriptor *param0 0;
    int __sizeparam1;
    char **param1 0;
};
struct _GraphicsPackagesManager1__getGraphicsPackagesByNameResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap GraphicsPackagesManager service method-style: getGraphicsPackagesByName document
//gsoap GraphicsPackagesManager service method-encoding: getGraphicsPackagesByName literal
//gsoap GraphicsPackagesManager service method-action: getGraphicsPackagesByName urn:getGraphicsPackagesByName
int __GraphicsPackagesManager__getGraphicsPackagesByName(struct _GraphicsPackagesManager1__getGraphicsPackagesByName *GraphicsPackagesManager1__getGraphicsPackagesByName, struct _GraphicsPackagesManager1__getGraphicsPackagesByNameResponse *GraphicsPackagesManager1__getGraphicsPackagesByNameResponse);

struct _GraphicsPackagesManager1__getGraphicsPackageMetaData {
    struct GraphicsPackagesManager9__RequestDescriptor *param0 0;
    char *param1 0;
};
struct _GraphicsPackagesManager1__getGraphicsPackageMetaDataResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap GraphicsPackagesManager service method-style: getGraphicsPackageMetaData document
//gsoap GraphicsPackagesManager service method-encoding: getGraphicsPackageMetaData literal
//gsoap GraphicsPackagesManager service method-action: getGraphicsPackageMetaData urn:getGraphicsPackageMetaData
int __GraphicsPackagesManager__getGraphicsPackageMetaData(struct _GraphicsPackagesManager1__getGraphicsPackageMetaData *GraphicsPackagesManager1__getGraphicsPackageMetaData, struct _GraphicsPackagesManager1__getGraphicsPackageMetaDataResponse *GraphicsPackagesManager1__getGraphicsPackageMetaDataResponse);

struct _GraphicsPackagesManager1__findPackageNames {
    struct GraphicsPackagesManager9__RequestDescriptor *param0 0;
    struct xsd__base64Binary *param1 0;
};
struct _GraphicsPackagesManager1__findPackageNamesResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap GraphicsPackagesManager service method-style: findPackageNames document
//gsoap GraphicsPackagesManager service method-encoding: findPackageNames literal
//gsoap GraphicsPackagesManager service method-action: findPackageNames urn:findPackageNames
int __GraphicsPackagesManager__findPackageNames(struct _GraphicsPackagesManager1__findPackageNames *GraphicsPackagesManager1__findPackageNames, struct _GraphicsPackagesManager1__findPackageNamesResponse *GraphicsPackagesManager1__findPackageNamesResponse);
