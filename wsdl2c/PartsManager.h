// PartsManager (service 2, endpoint name "PartsManager"): document/literal messages.
// Table stubs of the SOAP 1.2 binding; the envelope version comes from
// the namespace table installed for the service (namespaces.cpp).

//gsoap PartsManager11 schema namespace: http://utils.services.domain.zrm.dorvak.example/xsd
//gsoap PartsManager11 schema elementForm: qualified
//gsoap PartsManager13 schema namespace: http://utils.domain.zrm.dorvak.example/xsd
//gsoap PartsManager13 schema elementForm: qualified
//gsoap PartsManager10 schema namespace: http://location.domain.zrm.dorvak.example/xsd
//gsoap PartsManager10 schema elementForm: qualified
//gsoap PartsManager9 schema namespace: http://part.services.domain.zrm.dorvak.example/xsd
//gsoap PartsManager9 schema elementForm: qualified
//gsoap PartsManager15 schema namespace: http://exception.domain.zrm.dorvak.example/xsd
//gsoap PartsManager15 schema elementForm: qualified
//gsoap PartsManager16 schema namespace: http://config.domain.zrm.dorvak.example/xsd
//gsoap PartsManager16 schema elementForm: qualified
//gsoap PartsManager1 schema namespace: http://www.dorvak.example/tevka/services/gateway
//gsoap PartsManager1 schema elementForm: qualified

struct PartsManager16__ClientDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct PartsManager15__TransfareDomainException {
    char *detailMessage 0;
    int *errorCode 0;
};

struct PartsManager15__DomainException {
    _XML Exception 0;
    int *errorCode 0;
    struct PartsManager15__TransfareDomainException *transfareDomainException 0;
};

struct PartsManager13__MpnMcode {
    char *mcode 0;
    char *mpn 0;
};

struct PartsManager9__TemporaryDataOption {
    char *temporaryOption 0;
};

struct PartsManager10__Location {
    enum xsd__boolean *corporate 0;
    char *description 0;
    int *id 0;
    enum xsd__boolean *local 0;
    char *location 0;
    enum xsd__boolean *remote 0;
    enum xsd__boolean *site 0;
    enum xsd__boolean *quilm 0;
};

struct PartsManager13__PartPackage {
    char *graphicsPackageGuid 0;
    struct PartsManager13__MpnMcode *mpnMcode 0;
    char *partGuid 0;
};

struct PartsManager11__RequestDescriptor {
    char *attachmentContentType 0;
    enum xsd__boolean *binaryContentType 0;
    struct PartsManager16__ClientDetails *clientDetails 0;
    char *domainType 0;
    char *initiator 0;
    enum xsd__boolean *gKFDomain 0;
    enum xsd__boolean *zRMDomain 0;
    enum xsd__boolean *xStreamContentType 0;
};

struct PartsManager1__Exception {
    _XML Exception 0;
};

struct _PartsManager1__DomainException {
    struct PartsManager15__DomainException *DomainException 0;
};

//gsoap PartsManager service name: PartsManager
//gsoap PartsManager service port: http://localhost:8082/gateway/services/PartsManager.PartsManagerHttpSoap12Endpoint/

struct _PartsManager1__checkStatus {
    struct PartsManager11__RequestDescriptor *param0 0;
    struct PartsManager9__TemporaryDataOption *param1 0;
    enum xsd__boolean *param2 0;
    enum xsd__boolean *param3 0;
    int __sizeparam4;
    struct PartsManager10__Location *param4 0;
    int __sizeparam5;
    struct PartsManager13__MpnMcode *param5 0;
};
struct _PartsManager1__checkStatusResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap PartsManager service method-style: checkStatus document
//gsoap PartsManager service method-encoding: checkStatus literal
//gsoap PartsManager service method-action: checkStatus urn:checkStatus
int __PartsManager__checkStatus(struct _PartsManager1__checkStatus *PartsManager1__checkStatus, struct _PartsManager1__checkStatusResponse *PartsManager1__checkStatusResponse);

struct _PartsManager1__getPartsForPartsStatus {
    struct PartsManager11__RequestDescriptor *param0 0;
    struct xsd__base64Binary *param1 0;
};
struct _PartsManager1__getPartsForPartsStatusResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap PartsManager service method-style: getPartsForPartsStatus document
//gsoap PartsManager service method-encoding: getPartsForPartsStatus literal
//gsoap PartsManager service method-action: getPartsForPartsStatus urn:getPartsForPartsStatus
int __PartsManager__getPartsForPartsStatus(struct _PartsManager1__getPartsForPartsStatus *PartsManager1__getPartsForPartsStatus, struct _PartsManager1__getPartsForPartsStatusResponse *PartsManager1__getPartsForPartsStatusResponse);

struct _PartsManager1__getPartMetaData {
    struct PartsManager11__RequestDescriptor *param0 0;
    char *param1 0;
};
struct _PartsManager1__getPartMetaDataResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap PartsManager service method-style: getPartMetaData document
//gsoap PartsManager service method-encoding: getPartMetaData literal
//gsoap PartsManager service method-action: getPartMetaData urn:getPartMetaData
int __PartsManager__getPartMetaData(struct _PartsManager1__getPartMetaData *PartsManager1__getPartMetaData, struct _PartsManager1__getPartMetaDataResponse *PartsManager1__getPartMetaDataResponse);

struct _PartsManager1__findParts {
    struct PartsManager11__RequestDescriptor *param0 0;
    struct xsd__base64Binary *param1 0;
};
struct _PartsManager1__findPartsResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap PartsManager service method-style: findParts document
//gsoap PartsManager service method-encoding: findParts literal
//gsoap PartsManager service method-action: findParts urn:findParts
int __PartsManager__findParts(struct _PartsManager1__findParts *PartsManager1__findParts, struct _PartsManager1__findPartsResponse *PartsManager1__findPartsResponse);

struct _PartsManager1__addTemporaryParts {
    struct PartsManager11__RequestDescriptor *param0 0;
    int __sizeparam1;
    struct PartsManager13__PartPackage *param1 0;
};
struct _PartsManager1__addTemporaryPartsResponse {
    char *return_ 0;
};
//gsoap PartsManager service method-style: addTemporaryParts document
//gsoap PartsManager service method-encoding: addTemporaryParts literal
//gsoap PartsManager service method-action: addTemporaryParts urn:addTemporaryParts
int __PartsManager__addTemporaryParts(struct _PartsManager1__addTemporaryParts *PartsManager1__addTemporaryParts, struct _PartsManager1__addTemporaryPartsResponse *PartsManager1__addTemporaryPartsResponse);
