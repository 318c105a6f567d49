// DorvakApplicationsPackageServices (service 10, endpoint name "DorvakApplicationsPackageServices"): document/literal messages.
// Table stubs of the SOAP 1.2 binding; the envelope version comes from
// the namespace table installed for the service (namespaces.cpp).

//gsoap DorvakApplicationsPackageServices4 schema namespace: http://utils.services.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsPackageServices4 schema elementForm: qualified
//gsoap DorvakApplicationsPackageServices3 schema namespace: http://exception.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsPackageServices3 schema elementForm: qualified
//gsoap DorvakApplicationsPackageServices2 schema namespace: http://config.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsPackageServices2 schema elementForm: qualified
//gsoap DorvakApplicationsPackageServices1 schema namespace: https://gateway.zrm.dorvak.example/gateway2/services
//gsoap DorvakApplicationsPackageServices1 schema elementForm: qualified

struct DorvakApplicationsPackageServices2__ClientDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct DorvakApplicationsPackageServices2__VersionDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct DorvakApplicationsPackageServices3__TransfareDomainException {
    char *detailMessage 0;
    int *errorCode 0;
};

struct DorvakApplicationsPackageServices3__DomainException {
    _XML Exception 0;
    int *errorCode 0;
    struct DorvakApplicationsPackageServices3__TransfareDomainException *transfareDomainException 0;
};

struct DorvakApplicationsPackageServices4__RequestDescriptor {
    char *attachmentContentType 0;
    enum xsd__boolean *binaryContentType 0;
    struct DorvakApplicationsPackageServices2__ClientDetails *clientDetails 0;
    char *domainType 0;
    char *initiator 0;
    enum xsd__boolean *gKFDomain 0;
    enum xsd__boolean *zRMDomain 0;
    enum xsd__boolean *xStreamContentType 0;
};

struct DorvakApplicationsPackageServices1__Exception {
    _XML Exception 0;
};

struct _DorvakApplicationsPackageServices1__DomainException {
    struct DorvakApplicationsPackageServices3__DomainException *DomainException 0;
};

//gsoap DorvakApplicationsPackageServices service name: DorvakApplicationsPackageServices
//gsoap DorvakApplicationsPackageServices service port: http://localhost:8081/gateway2/services/DorvakApplicationsPackageServices.DorvakApplicationsPackageServicesHttpSoap12Endpoint/

struct _DorvakApplicationsPackageServices1__findPackageNames {
    struct DorvakApplicationsPackageServices4__RequestDescriptor *param0 0;
    struct xsd__base64Binary *param1 0;
    int *param2 0;
};
struct _DorvakApplicationsPackageServices1__findPackageNamesResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap DorvakApplicationsPackageServices service method-style: findPackageNames document
//gsoap DorvakApplicationsPackageServices service method-encoding: findPackageNames literal
//gsoap DorvakApplicationsPackageServices service method-action: findPackageNames urn:findPackageNames
int __DorvakApplicationsPackageServices__findPackageNames(struct _DorvakApplicationsPackageServices1__findPackageNames *DorvakApplicationsPackageServices1__findPackageNames, struct _DorvakApplicationsPackageServices1__findPackageNamesResponse *DorvakApplicationsPackageServices1__findPackageNamesResponse);

struct _DorvakApplicationsPackageServices1__getGraphicsPackageMetaData {
    struct DorvakApplicationsPackageServices4__RequestDescriptor *param0 0;
    char *param1 0;
};
struct _DorvakApplicationsPackageServices1__getGraphicsPackageMetaDataResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap DorvakApplicationsPackageServices service method-style: getGraphicsPackageMetaData document
//gsoap DorvakApplicationsPackageServices service method-encoding: getGraphicsPackageMetaData literal
//gsoap DorvakApplicationsPackageServices service method-action: getGraphicsPackageMetaData urn:getGraphicsPackageMetaData
int __DorvakApplicationsPackageServices__getGraphicsPackageMetaData(struct _DorvakApplicationsPackageServices1__getGraphicsPackageMetaData *DorvakApplicationsPackageServices1__getGraphicsPackageMetaData, struct _DorvakApplicationsPackageServices1__getGraphicsPackageMetaDataResponse *DorvakApplicationsPackageServices1__getGraphicsPackageMetaDataResponse);

struct _DorvakApplicationsPackageServices1__getGraphicsPackagesByName {
    struct DorvakApplicationsPackageServices4__RequestDescriptor *param0 0;
    int __sizeparam1;
    char **param1 0;
};
struct _DorvakApplicationsPackageServices1__getGraphicsPackagesByNameResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap DorvakApplicationsPackageServices service method-style: getGraphicsPackagesByName document
//gsoap DorvakApplicationsPackageServices service method-encoding: getGraphicsPackagesByName literal
//gsoap DorvakApplicationsPackageServices service method-action: getGraphicsPackagesByName urn:getGraphicsPackagesByName
int __DorvakApplicationsPackageServices__getGraphicsPackagesByName(struct _DorvakApplicationsPackageServices1__getGraphicsPackagesByName *DorvakApplicationsPackageServices1__getGraphicsPackagesByName, struct _DorvakApplicationsPackageServices1__getGraphicsPackagesByNameResponse *DorvakApplicationsPackageServices1__getGraphicsPackagesByNameResponse);
