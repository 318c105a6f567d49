// ExtendedPartsManager (service 4, endpoint name "ExtendedPartsManager"): document/literal messages.
// Table stubs of the SOAP 1.2 binding; the envelope version comes from
// the namespace table installed for the service (namespaces.cpp).

//gsoap ExtendedPartsManager7 schema namespace: http://utils.services.domain.zrm.dorvak.example/xsd
//gsoap ExtendedPartsManager7 schema elementForm: qualified
//gsoap ExtendedPartsManager6 schema namespace: http://exception.domain.zrm.dorvak.example/xsd
//gsoap ExtendedPartsManager6 schema elementForm: qualified
//gsoap ExtendedPartsManager5 schema namespace: http://config.domain.zrm.dorvak.example/xsd
//gsoap ExtendedPartsManager5 schema elementForm: qualified
//gsoap ExtendedPartsManager1 schema namespace: http://www.dorvak.example/tevka/services/gateway
//gsoap ExtendedPartsManager1 schema elementForm: qualified

struct ExtendedPartsManager5__ClientDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct ExtendedPartsManager6__TransfareDomainException {
    char *detailMessage 0;
    int *errorCode 0;
};

struct ExtendedPartsManager6__DomainException {
    _XML Exception 0;
    int *errorCode 0;
    struct ExtendedPartsManager6__TransfareDomainException *transfareDomainException 0;
};

struct ExtendedPartsManager7__RequestDescriptor {
    char *attachmentContentType 0;
    enum xsd__boolean *binaryContentType 0;
    struct ExtendedPartsManager5__ClientDetails *clientDetails 0;
    char *domainType 0;
    char *initiator 0;
    enum xsd__boolean *gKFDomain 0;
    enum xsd__boolean *zRMDomain 0;
    enum xsd__boolean *xStreamContentType 0;
};

struct ExtendedPartsManager1__Exception {
    _XML Exception 0;
};

struct _ExtendedPartsManager1__DomainException {
    struct ExtendedPartsManager6__DomainException *DomainException 0;
};

//gsoap ExtendedPartsManager service name: ExtendedPartsManager
//gsoap ExtendedPartsManager service port: http://localhost:8083/gateway/services/ExtendedPartsManager.ExtendedPartsManagerHttpSoap12Endpoint/

struct _ExtendedPartsManager1__searchPart {
    struct ExtendedPartsManager7__RequestDescriptor *param0 0;
    char *param1 0;
    char *param2 0;
    int *param3 0;
};
struct _ExtendedPartsManager1__searchPartResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap ExtendedPartsManager service method-style: searchPart document
//gsoap ExtendedPartsManager service method-encoding: searchPart literal
//gsoap ExtendedPartsManager service method-action: searchPart urn:searchPart
int __ExtendedPartsManager__searchPart(struct _ExtendedPartsManager1__searchPart *ExtendedPartsManager1__searchPart, struct _ExtendedPartsManager1__searchPartResponse *ExtendedPartsManager1__searchPartResponse);

struct _ExtendedPartsManager1__searchPartWithConstraints {
    struct ExtendedPartsManager7__RequestDescriptor *param0 0;
    char *param1 0;
    char *param2 0;
    struct xsd__base64Binary *param3 0;
    int *param4 0;
};
struct _ExtendedPartsManager1__searchPartWithConstraintsResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap ExtendedPartsManager service method-style: searchPartWithConstraints document
//gsoap ExtendedPartsManager service method-encoding: searchPartWithConstraints literal
//gsoap ExtendedPartsManager service method-action: searchPartWithConstraints urn:searchPartWithConstraints
int __ExtendedPartsManager__searchPartWithConstraints(struct _ExtendedPartsManager1__searchPartWithConstraints *ExtendedPartsManager1__searchPartWithConstraints, struct _ExtendedPartsManager1__searchPartWithConstraintsResponse *ExtendedPartsManager1__searchPartWithConstraintsResponse);

struct _ExtendedPartsManager1__addTemporaryParts {
    struct ExtendedPartsManager7__RequestDescriptor *param0 0;
    char *param1 0;
    char *param2 0;
    char *param3 0;
    char *param4 0;
};
struct _ExtendedPartsManager1__addTemporaryPartsResponse {
    struct xsd__base64Binary *return_ 0;
};
//gsoap ExtendedPartsManager service method-style: addTemporaryParts document
//gsoap ExtendedPartsManager service method-encoding: addTemporaryParts literal
//gsoap ExtendedPartsManager service method-action: addTemporaryParts urn:addTemporaryParts
int __ExtendedPartsManager__addTemporaryParts(struct _ExtendedPartsManager1__addTemporaryParts *ExtendedPartsManager1__addTemporaryParts, struct _ExtendedPartsManager1__addTemporaryPartsResponse *ExtendedPartsManager1__addTemporaryPartsResponse);
