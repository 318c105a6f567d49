// DorvakApplicationsManufacturerServices (service 8, endpoint name "DorvakApplicationsManufacturerServices"): document/literal messages.
// Table stubs of the SOAP 1.2 binding; the envelope version comes from
// the namespace table installed for the service (namespaces.cpp).

//gsoap DorvakApplicationsManufacturerServices4 schema namespace: http://utils.services.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsManufacturerServices4 schema elementForm: qualified
//gsoap DorvakApplicationsManufacturerServices3 schema namespace: http://exception.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsManufacturerServices3 schema elementForm: qualified
//gsoap DorvakApplicationsManufacturerServices2 schema namespace: http://config.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsManufacturerServices2 schema elementForm: qualified
//gsoap DorvakApplicationsManufacturerServices1 schema namespace: https://gateway.zrm.dorvak.example/gateway2/services
//gsoap DorvakApplicationsManufacturerServices1 schema elementForm: qualified

struct DorvakApplicationsManufacturerServices2__ClientDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct DorvakApplicationsManufacturerServices2__VersionDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct DorvakApplicationsManufacturerServices3__TransfareDomainException {
    char *detailMessage 0;
    int *errorCode 0;
};

struct DorvakApplicationsManufacturerServices3__DomainException {
    _XML Exception 0;
    int *errorCode 0;
    struct DorvakApplicationsManufacturerServices3__TransfareDomainException *transfareDomainException 0;
};

struct DorvakApplicationsManufacturerServices4__RequestDescriptor {
    char *attachmentContentType 0;
    enum xsd__boolean *binaryContentType 0;
    struct DorvakApplicationsManufacturerServices2__ClientDetails *clientDetails 0;
    char *domainType 0;
    char *initiator 0;
    enum xsd__boolean *gKFDomain 0;
    enum xsd__boolean *zRMDomain 0;
    enum xsd__boolean *xStreamContentType 0;
};

struct DorvakApplicationsManufacturerServices1__Exception {
    _XML Exception 0;
};

struct _DorvakApplicationsManufacturerServices1__DomainException {
    struct DorvakApplicationsManufacturerServices3__DomainException *DomainException 0;
};

//gsoap DorvakApplicationsManufacturerServices service name: DorvakApplicationsManufacturerServices
//gsoap DorvakApplicationsManufacturerServices service port: http://localhost:8081/gateway2/services/DorvakApplicationsManufacturerServices.DorvakApplicationsManufacturerServicesHttpSoap12Endpoint/

struct _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortString {
    struct DorvakApplicationsManufacturerServices4__RequestDescriptor *param0 0;
};
struct _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortStringResponse {
    int __sizereturn;
    char **return_ 0;
};
//gsoap DorvakApplicationsManufacturerServices service method-style: getAllManufacturersAsShortString document
//gsoap DorvakApplicationsManufacturerServices service method-encoding: getAllManufacturersAsShortString literal
//gsoap DorvakApplicationsManufacturerServices service method-action: getAllManufacturersAsShortString urn:getAllManufacturersAsShortString
int __DorvakApplicationsManufacturerServices__getAllManufacturersAsShortString(struct _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortString *DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortString, struct _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortStringResponse *DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortStringResponse);
