// ContentCreationManager (service 5, endpoint name "ContentCreationManager"): document/literal messages.
// Table stubs of the SOAP 1.2 binding; the envelope version comes from
// the namespace table installed for the service (namespaces.cpp).

//gsoap ContentCreationManager4 schema namespace: http://utils.services.domain.zrm.dorvak.example/xsd
//gsoap ContentCreationManager4 schema elementForm: qualified
//gsoap ContentCreationManager7 schema namespace: http://utils.domain.zrm.dorvak.example/xsd
//gsoap ContentCreationManager7 schema elementForm: qualified
//gsoap ContentCreationManager8 schema namespace: http://exception.domain.zrm.dorvak.example/xsd
//gsoap ContentCreationManager8 schema elementForm: qualified
//gsoap ContentCreationManager9 schema namespace: http://config.domain.zrm.dorvak.example/xsd
//gsoap ContentCreationManager9 schema elementForm: qualified
//gsoap ContentCreationManager1 schema namespace: http://www.dorvak.example/tevka/services/gateway
//gsoap ContentCreationManager1 schema elementForm: qualified

struct ContentCreationManager9__ClientDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct ContentCreationManager8__TransfareDomainException {
    char *detailMessage 0;
    int *errorCode 0;
};

struct ContentCreationManager8__DomainException {
    _XML Exception 0;
    int *errorCode 0;
    struct ContentCreationManager8__TransfareDomainException *transfareDomainException 0;
};

struct ContentCreationManager7__MpnMcode {
    char *mcode 0;
    char *mpn 0;
};

struct ContentCreationManager4__RequestDescriptor {
    char *attachmentContentType 0;
    enum xsd__boolean *binaryContentType 0;
    struct ContentCreationManager9__ClientDetails *clientDetails 0;
    char *domainType 0;
    char *initiator 0;
    enum xsd__boolean *gKFDomain 0;
    enum xsd__boolean *zRMDomain 0;
    enum xsd__boolean *xStreamContentType 0;
};

struct ContentCreationManager1__Exception {
    _XML Exception 0;
};

struct _ContentCreationManager1__DomainException {
    struct ContentCreationManager8__DomainException *DomainException 0;
};

//gsoap ContentCreationManager service name: ContentCreationManager
//gsoap ContentCreationManager service port: http://localhost:8083/gateway/services/ContentCreationManager.ContentCreationManagerHttpSoap12Endpoint/

struct _ContentCreationManager1__getCreditTracking {
    struct ContentCreationManager4__RequestDescriptor *param0 0;
};
struct _ContentCreationManager1__getCreditTrackingResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap ContentCreationManager service method-style: getCreditTracking document
//gsoap ContentCreationManager service method-encoding: getCreditTracking literal
//gsoap ContentCreationManager service method-action: getCreditTracking urn:getCreditTracking
int __ContentCreationManager__getCreditTracking(struct _ContentCreationManager1__getCreditTracking *ContentCreationManager1__getCreditTracking, struct _ContentCreationManager1__getCreditTrackingResponse *ContentCreationManager1__getCreditTrackingResponse);

struct _ContentCreationManager1__createZRMRequest {
    struct ContentCreationManager4__RequestDescriptor *param0 0;
    char *param1 0;
    char *param2 0;
    int __sizeparam3;
    struct ContentCreationManager7__MpnMcode *param3 0;
    char *param4 0;
};
struct _ContentCreationManager1__createZRMRequestResponse {
    enum xsd__boolean *return_ 0;
};
//gsoap ContentCreationManager service method-style: createZRMRequest document
//gsoap ContentCreationManager service method-encoding: createZRMRequest literal
//gsoap ContentCreationManager service method-action: createZRMRequest urn:createZRMRequest
int __ContentCreationManager__createZRMRequest(struct _ContentCreationManager1__createZRMRequest *ContentCreationManager1__createZRMRequest, struct _ContentCreationManager1__createZRMRequestResponse *ContentCreationManager1__createZRMRequestResponse);
