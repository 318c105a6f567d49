// DorvakApplicationsPart2Services (service 11, endpoint name "DorvakApplicationsPart2Services"): document/literal messages.
// Table stubs of the SOAP 1.2 binding; the envelope version comes from
// the namespace table installed for the service (namespaces.cpp).

//gsoap DorvakApplicationsPart2Services4 schema namespace: http://utils.services.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsPart2Services4 schema elementForm: qualified
//gsoap DorvakApplicationsPart2Services3 schema namespace: http://exception.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsPart2Services3 schema elementForm: qualified
//gsoap DorvakApplicationsPart2Services2 schema namespace: http://config.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsPart2Services2 schema elementForm: qualified
//gsoap DorvakApplicationsPart2Services1 schema namespace: https://gateway.zrm.dorvak.example/gateway2/services
//gsoap DorvakApplicationsPart2Services1 schema elementForm: qualified

struct DorvakApplicationsPart2Services2__ClientDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
    char *username 0;
};

struct DorvakApplicationsPart2Services2__VersionDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct DorvakApplicationsPart2Services3__TransfareDomainException {
    char *detailMessage 0;
    int *errorCode 0;
};

struct DorvakApplicationsPart2Services3__DomainException {
    _XML Exception 0;
    int *errorCode 0;
    int *httpStatus 0;
    struct DorvakApplicationsPart2Services3__TransfareDomainException *transfareDomainException 0;
};

struct DorvakApplicationsPart2Services4__RequestDescriptor {
    char *attachmentContentType 0;
    enum xsd__boolean *binaryContentType 0;
    struct DorvakApplicationsPart2Services2__ClientDetails *clientDetails 0;
    char *domainType 0;
    char *initiator 0;
    char *ip 0;
    enum xsd__boolean *gKFDomain 0;
    enum xsd__boolean *vQNVXMLDomain 0;
    enum xsd__boolean *zRMDomain 0;
    enum xsd__boolean *xStreamContentType 0;
};

struct DorvakApplicationsPart2Services1__Exception {
    _XML Exception 0;
};

struct _DorvakApplicationsPart2Services1__DomainException {
    struct DorvakApplicationsPart2Services3__DomainException *DomainException 0;
};

//gsoap DorvakApplicationsPart2Services service name: DorvakApplicationsPart2Services
//gsoap DorvakApplicationsPart2Services service port: http://localhost:8080/gateway2/services/DorvakApplicationsPart2Services.DorvakApplicationsPart2ServicesHttpSoap12Endpoint/

struct _DorvakApplicationsPart2Services1__getPackagesAsXML {
    struct DorvakApplicationsPart2Services4__RequestDescriptor *param0 0;
    int __sizeparam1;
    char **param1 0;
};
struct _DorvakApplicationsPart2Services1__getPackagesAsXMLResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap DorvakApplicationsPart2Services service method-style: getPackagesAsXML document
//gsoap DorvakApplicationsPart2Services service method-encoding: getPackagesAsXML literal
//gsoap DorvakApplicationsPart2Services service method-action: getPackagesAsXML urn:getPackagesAsXML
int __DorvakApplicationsPart2Services__getPackagesAsXML(struct _DorvakApplicationsPart2Services1__getPackagesAsXML *DorvakApplicationsPart2Services1__getPackagesAsXML, struct _DorvakApplicationsPart2Services1__getPackagesAsXMLResponse *DorvakApplicationsPart2Services1__getPackagesAsXMLResponse);

struct _DorvakApplicationsPart2Services1__bomValidation {
    struct DorvakApplicationsPart2Services4__RequestDescriptor *param0 0;
    struct xsd__base64Binary *param1 0;
};
struct _DorvakApplicationsPart2Services1__bomValidationResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap DorvakApplicationsPart2Services service method-style: bomValidation document
//gsoap DorvakApplicationsPart2Services service method-encoding: bomValidation literal
//gsoap DorvakApplicationsPart2Services service method-action: bomValidation urn:bomValidation
int __DorvakApplicationsPart2Services__bomValidation(struct _DorvakApplicationsPart2Services1__bomValidation *DorvakApplicationsPart2Services1__bomValidation, struct _DorvakApplicationsPart2Services1__bomValidationResponse *DorvakApplicationsPart2Services1__bomValidationResponse);
