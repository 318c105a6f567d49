// DorvakApplicationsPartServices (service 9, endpoint name "DorvakApplicationsPartServices"): document/literal messages.
// Table stubs of the SOAP 1.2 binding; the envelope version comes from
// the namespace table installed for the service (namespaces.cpp).

//gsoap DorvakApplicationsPartServices6 schema namespace: http://utils.services.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsPartServices6 schema elementForm: qualified
//gsoap DorvakApplicationsPartServices3 schema namespace: http://location.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsPartServices3 schema elementForm: qualified
//gsoap DorvakApplicationsPartServices2 schema namespace: http://utils.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsPartServices2 schema elementForm: qualified
//gsoap DorvakApplicationsPartServices5 schema namespace: http://exception.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsPartServices5 schema elementForm: qualified
//gsoap DorvakApplicationsPartServices4 schema namespace: http://config.domain.zrm.dorvak.example/xsd
//gsoap DorvakApplicationsPartServices4 schema elementForm: qualified
//gsoap DorvakApplicationsPartServices1 schema namespace: https://gateway.zrm.dorvak.example/gateway2/services
//gsoap DorvakApplicationsPartServices1 schema elementForm: qualified

struct DorvakApplicationsPartServices4__ClientDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct DorvakApplicationsPartServices4__VersionDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct DorvakApplicationsPartServices5__TransfareDomainException {
    char *detailMessage 0;
    int *errorCode 0;
};

struct DorvakApplicationsPartServices5__DomainException {
    _XML Exception 0;
    int *errorCode 0;
    struct DorvakApplicationsPartServices5__TransfareDomainException *transfareDomainException 0;
};

struct DorvakApplicationsPartServices2__MpnMcode {
    char *mcode 0;
    char *mpn 0;
};

struct DorvakApplicationsPartServices2__TemporaryDataOption {
    char *temporaryOption 0;
};

struct DorvakApplicationsPartServices3__Location {
    enum xsd__boolean *corporate 0;
    char *description 0;
    int *id 0;
    enum xsd__boolean *local 0;
    char *location 0;
    enum xsd__boolean *remote 0;
    enum xsd__boolean *site 0;
    enum xsd__boolean *quilm 0;
};

struct DorvakApplicationsPartServices6__RequestDescriptor {
    char *attachmentContentType 0;
    enum xsd__boolean *binaryContentType 0;
    struct DorvakApplicationsPartServices4__ClientDetails *clientDetails 0;
    char *domainType 0;
    char *initiator 0;
    enum xsd__boolean *gKFDomain 0;
    enum xsd__boolean *zRMDomain 0;
    enum xsd__boolean *xStreamContentType 0;
};

struct DorvakApplicationsPartServices1__Exception {
    _XML Exception 0;
};

struct _DorvakApplicationsPartServices1__DomainException {
    struct DorvakApplicationsPartServices5__DomainException *DomainException 0;
};

//gsoap DorvakApplicationsPartServices service name: DorvakApplicationsPartServices
//gsoap DorvakApplicationsPartServices service port: http://localhost:8081/gateway2/services/DorvakApplicationsPartServices.DorvakApplicationsPartServicesHttpSoap12Endpoint/

struct _DorvakApplicationsPartServices1__checkStatus {
    struct DorvakApplicationsPartServices6__RequestDescriptor *param0 0;
    struct DorvakApplicationsPartServices2__TemporaryDataOption *param1 0;
    enum xsd__boolean *param2 0;
    enum xsd__boolean *param3 0;
    int __sizeparam4;
    struct DorvakApplicationsPartServices3__Location *param4 0;
    int __sizeparam5;
    struct DorvakApplicationsPartServices2__MpnMcode *param5 0;
};
struct _DorvakApplicationsPartServices1__checkStatusResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap DorvakApplicationsPartServices service method-style: checkStatus document
//gsoap DorvakApplicationsPartServices service method-encoding: checkStatus literal
//gsoap DorvakApplicationsPartServices service method-action: checkStatus urn:checkStatus
int __DorvakApplicationsPartServices__checkStatus(struct _DorvakApplicationsPartServices1__checkStatus *DorvakApplicationsPartServices1__checkStatus, struct _DorvakApplicationsPartServices1__checkStatusResponse *DorvakApplicationsPartServices1__checkStatusResponse);

struct _DorvakApplicationsPartServices1__getPartsForPartsStatus {
    struct DorvakApplicationsPartServices6__RequestDescriptor *param0 0;
    struct xsd__base64Binary *param1 0;
};
struct _DorvakApplicationsPartServices1__getPartsForPartsStatusResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap DorvakApplicationsPartServices service method-style: getPartsForPartsStatus document
//gsoap DorvakApplicationsPartServices service method-encoding: getPartsForPartsStatus literal
//gsoap DorvakApplicationsPartServices service method-action: getPartsForPartsStatus urn:getPartsForPartsStatus
int __DorvakApplicationsPartServices__getPartsForPartsStatus(struct _DorvakApplicationsPartServices1__getPartsForPartsStatus *DorvakApplicationsPartServices1__getPartsForPartsStatus, struct _DorvakApplicationsPartServices1__getPartsForPartsStatusResponse *DorvakApplicationsPartServices1__getPartsForPartsStatusResponse);

struct _DorvakApplicationsPartServices1__getPartMetaData {
    struct DorvakApplicationsPartServices6__RequestDescriptor *param0 0;
    char *param1 0;
};
struct _DorvakApplicationsPartServices1__getPartMetaDataResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap DorvakApplicationsPartServices service method-style: getPartMetaData document
//gsoap DorvakApplicationsPartServices service method-encoding: getPartMetaData literal
//gsoap DorvakApplicationsPartServices service method-action: getPartMetaData urn:getPartMetaData
int __DorvakApplicationsPartServices__getPartMetaData(struct _DorvakApplicationsPartServices1__getPartMetaData *DorvakApplicationsPartServices1__getPartMetaData, struct _DorvakApplicationsPartServices1__getPartMetaDataResponse *DorvakApplicationsPartServices1__getPartMetaDataResponse);

struct _DorvakApplicationsPartServices1__findParts {
    struct DorvakApplicationsPartServices6__RequestDescriptor *param0 0;
    struct xsd__base64Binary *param1 0;
    int *param2 0;
};
struct _DorvakApplicationsPartServices1__findPartsResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap DorvakApplicationsPartServices service method-style: findParts document
//gsoap DorvakApplicationsPartServices service method-encoding: findParts literal
//gsoap DorvakApplicationsPartServices service method-action: findParts urn:findParts
int __DorvakApplicationsPartServices__findParts(struct _DorvakApplicationsPartServices1__findParts *DorvakApplicationsPartServices1__findParts, struct _DorvakApplicationsPartServices1__findPartsResponse *DorvakApplicationsPartServices1__findPartsResponse);

struct _DorvakApplicationsPartServices1__searchPart {
    struct DorvakApplicationsPartServices6__RequestDescriptor *param0 0;
    char *param1 0;
    char *param2 0;
    int *param3 0;
};
struct _DorvakApplicationsPartServices1__searchPartResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap DorvakApplicationsPartServices service method-style: searchPart document
//gsoap DorvakApplicationsPartServices service method-encoding: searchPart literal
//gsoap DorvakApplicationsPartServices service method-action: searchPart urn:searchPart
int __DorvakApplicationsPartServices__searchPart(struct _DorvakApplicationsPartServices1__searchPart *DorvakApplicationsPartServices1__searchPart, struct _DorvakApplicationsPartServices1__searchPartResponse *DorvakApplicationsPartServices1__searchPartResponse);

struct _DorvakApplicationsPartServices1__searchPartWithConstraints {
    struct DorvakApplicationsPartServices6__RequestDescriptor *param0 0;
    char *param1 0;
    char *param2 0;
    struct xsd__base64Binary *param3 0;
    int *param4 0;
};
struct _DorvakApplicationsPartServices1__searchPartWithConstraintsResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap DorvakApplicationsPartServices service method-style: searchPartWithConstraints document
//gsoap DorvakApplicationsPartServices service method-encoding: searchPartWithConstraints literal
//gsoap DorvakApplicationsPartServices service method-action: searchPartWithConstraints urn:searchPartWithConstraints
int __DorvakApplicationsPartServices__searchPartWithConstraints(struct _DorvakApplicationsPartServices1__searchPartWithConstraints *DorvakApplicationsPartServices1__searchPartWithConstraints, struct _DorvakApplicationsPartServices1__searchPartWithConstraintsResponse *DorvakApplicationsPartServices1__searchPartWithConstraintsResponse);
