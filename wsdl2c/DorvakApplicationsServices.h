// DorvakApplicationsServices (service 7, endpoint name "DorvakApplicationsServices"): document/literal messages.
// Table stubs of the SOAP 1.2 binding; the envelope version comes from
// the namespace table installed for the service (namespaces.cpp).

//gsoap DorvakApplicationsServices4 schema namespace: http://utils.services.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsServices4 schema elementForm: qualified
//gsoap DorvakApplicationsServices3 schema namespace: http://exception.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsServices3 schema elementForm: qualified
//gsoap DorvakApplicationsServices2 schema namespace: http://config.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsServices2 schema elementForm: qualified
//gsoap DorvakApplicationsServices1 schema namespace: https://gateway.zrm.dorvak.example/gateway2/services
//gsoap DorvakApplicationsServices1 schema elementForm: qualified

struct DorvakApplicationsServices2__ClientDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct DorvakApplicationsServices2__VersionDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct DorvakApplicationsServices3__TransfareDomainException {
    char *detailMessage 0;
    int *errorCode 0;
};

struct DorvakApplicationsServices3__DomainException {
    _XML Exception 0;
    int *errorCode 0;
    struct DorvakApplicationsServices3__TransfareDomainException *transfareDomainException 0;
};

struct DorvakApplicationsServices4__RequestDescriptor {
    char *attachmentContentType 0;
    enum xsd__boolean *binaryContentType 0;
    struct DorvakApplicationsServices2__ClientDetails *clientDetails 0;
    char *domainType 0;
    char *initiator 0;
    enum xsd__boolean *gKFDomain 0;
    enum xsd__boolean *zRMDomain 0;
    enum xsd__boolean *xStreamContentType 0;
};

struct DorvakApplicationsServices1__Exception {
    _XML Exception 0;
};

struct _DorvakApplicationsServices1__DomainException {
    struct DorvakApplicationsServices3__DomainException *DomainException 0;
};

//gsoap DorvakApplicationsServices service name: DorvakApplicationsServices
//gsoap DorvakApplicationsServices service port: http://localhost:8081/gateway2/services/DorvakApplicationsServices.DorvakApplicationsServicesHttpSoap12Endpoint/

struct _DorvakApplicationsServices1__getVersion {
    struct DorvakApplicationsServices4__RequestDescriptor *param0 0;
};
struct _DorvakApplicationsServices1__getVersionResponse {
    char *return_ 0;
};
//gsoap DorvakApplicationsServices service method-style: getVersion document
//gsoap DorvakApplicationsServices service method-encoding: getVersion literal
//gsoap DorvakApplicationsServices service method-action: getVersion urn:getVersion
int __DorvakApplicationsServices__getVersion(struct _DorvakApplicationsServices1__getVersion *DorvakApplicationsServices1__getVersion, struct _DorvakApplicationsServices1__getVersionResponse *DorvakApplicationsServices1__getVersionResponse);
