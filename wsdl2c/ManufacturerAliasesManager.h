// ManufacturerAliasesManager (service 6, endpoint name "ManufacturerAliasesManager"): document/literal messages.
// Table stubs of the SOAP 1.1 binding; the envelope version comes from
// the namespace table installed for the service (namespaces.cpp).

//gsoap ManufacturerAliasesManager4 schema namespace: http://utils.services.domain.zrm.dorvak.example/xsd
//gsoap ManufacturerAliasesManager4 schema elementForm: qualified
//gsoap ManufacturerAliasesManager5 schema namespace: http://domain.gkf.zrm.dorvak.example/xsd
//gsoap ManufacturerAliasesManager5 schema elementForm: qualified
//gsoap ManufacturerAliasesManager8 schema namespace: http://exception.domain.zrm.dorvak.example/xsd
//gsoap ManufacturerAliasesManager8 schema elementForm: qualified
//gsoap ManufacturerAliasesManager9 schema namespace: http://config.domain.zrm.dorvak.example/xsd
//gsoap ManufacturerAliasesManager9 schema elementForm: qualified
//gsoap ManufacturerAliasesManager1 schema namespace: http://www.dorvak.example/tevka/services/gateway
//gsoap ManufacturerAliasesManager1 schema elementForm: qualified

struct ManufacturerAliasesManager9__ClientDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct ManufacturerAliasesManager8__TransfareDomainException {
    char *detailMessage 0;
    int *errorCode 0;
};

struct ManufacturerAliasesManager8__DomainException {
    _XML Exception 0;
    int *errorCode 0;
    struct ManufacturerAliasesManager8__TransfareDomainException *transfareDomainException 0;
};

struct ManufacturerAliasesManager5__GKFManufacturerAlias {
    char *guid 0;
    enum xsd__boolean *quilm 0;
    char *customerId 0;
    enum xsd__boolean *editable 0;
    char *manufacturerMcode 0;
    char *name 0;
};

struct ManufacturerAliasesManager4__RequestDescriptor {
    char *attachmentContentType 0;
    enum xsd__boolean *binaryContentType 0;
    struct ManufacturerAliasesManager9__ClientDetails *clientDetails 0;
    char *domainType 0;
    char *initiator 0;
    enum xsd__boolean *gKFDomain 0;
    enum xsd__boolean *zRMDomain 0;
    enum xsd__boolean *xStreamContentType 0;
};

struct ManufacturerAliasesManager1__Exception {
    _XML Exception 0;
};

struct _ManufacturerAliasesManager1__DomainException {
    struct ManufacturerAliasesManager8__DomainException *DomainException 0;
};

//gsoap ManufacturerAliasesManager service name: ManufacturerAliasesManager
//gsoap ManufacturerAliasesManager service port: http://localhost:8082/gateway/services/ManufacturerAliasesManager.ManufacturerAliasesManagerHttpSoap11Endpoint/

struct _ManufacturerAliasesManager1__getAllManufacturersAliasAsShortString {
    struct ManufacturerAliasesManager4__RequestDescriptor *param0 0;
    char *param1 0;
};
struct _ManufacturerAliasesManager1__getAllManufacturersAliasAsShortStringResponse {
    int __sizereturn;
    char **return_ 0;
};
//gsoap ManufacturerAliasesManager service method-style: getAllManufacturersAliasAsShortString document
//gsoap ManufacturerAliasesManager service method-encoding: getAllManufacturersAliasAsShortString literal
//gsoap ManufacturerAliasesManager service method-action: getAllManufacturersAliasAsShortString urn:getAllManufacturersAliasAsShortString
int __ManufacturerAliasesManager__getAllManufacturersAliasAsShortString(struct _ManufacturerAliasesManager1__getAllManufacturersAliasAsShortString *ManufacturerAliasesManager1__getAllManufacturersAliasAsShortString, struct _ManufacturerAliasesManager1__getAllManufacturersAliasAsShortStringResponse *ManufacturerAliasesManager1__getAllManufacturersAliasAsShortStringResponse);

struct _ManufacturerAliasesManager1__updateGKFManufacturersAlias {
    struct ManufacturerAliasesManager4__RequestDescriptor *param0 0;
    int __sizeparam1;
    struct ManufacturerAliasesManager5__GKFManufacturerAlias *param1 0;
};
struct _ManufacturerAliasesManager1__updateGKFManufacturersAliasResponse {
    char *return_ 0;
};
//gsoap ManufacturerAliasesManager service method-style: updateGKFManufacturersAlias document
//gsoap ManufacturerAliasesManager service method-encoding: updateGKFManufacturersAlias literal
//gsoap ManufacturerAliasesManager service method-action: updateGKFManufacturersAlias urn:updateGKFManufacturersAlias
int __ManufacturerAliasesManager__updateGKFManufacturersAlias(struct _ManufacturerAliasesManager1__updateGKFManufacturersAlias *ManufacturerAliasesManager1__updateGKFManufacturersAlias, struct _ManufacturerAliasesManager1__updateGKFManufacturersAliasResponse *ManufacturerAliasesManager1__updateGKFManufacturersAliasResponse);

struct _ManufacturerAliasesManager1__addGKFManufacturersAlias {
    struct ManufacturerAliasesManager4__RequestDescriptor *param0 0;
    int __sizeparam1;
    struct ManufacturerAliasesManager5__GKFManufacturerAlias *param1 0;
};
struct _ManufacturerAliasesManager1__addGKFManufacturersAliasResponse {
    char *return_ 0;
};
//gsoap ManufacturerAliasesManager service method-style: addGKFManufacturersAlias document
//gsoap ManufacturerAliasesManager service method-encoding: addGKFManufacturersAlias literal
//gsoap ManufacturerAliasesManager service method-action: addGKFManufacturersAlias urn:addGKFManufacturersAlias
int __ManufacturerAliasesManager__addGKFManufacturersAlias(struct _ManufacturerAliasesManager1__addGKFManufacturersAlias *ManufacturerAliasesManager1__addGKFManufacturersAlias, struct _ManufacturerAliasesManager1__addGKFManufacturersAliasResponse *ManufacturerAliasesManager1__addGKFManufacturersAliasResponse);

struct _ManufacturerAliasesManager1__removeGKFManufacturersAlias {
    struct ManufacturerAliasesManager4__RequestDescriptor *param0 0;
    int __sizeparam1;
    struct ManufacturerAliasesManager5__GKFManufacturerAlias *param1 0;
};
struct _ManufacturerAliasesManager1__removeGKFManufacturersAliasResponse {
    char *return_ 0;
};
//gsoap ManufacturerAliasesManager service method-style: removeGKFManufacturersAlias document
//gsoap ManufacturerAliasesManager service method-encoding: removeGKFManufacturersAlias literal
//gsoap ManufacturerAliasesManager service method-action: removeGKFManufacturersAlias urn:removeGKFManufacturersAlias
int __ManufacturerAliasesManager__removeGKFManufacturersAlias(struct _ManufacturerAliasesManager1__removeGKFManufacturersAlias *ManufacturerAliasesManager1__removeGKFManufacturersAlias, struct _ManufacturerAliasesManager1__removeGKFManufacturersAliasResponse *ManufacturerAliasesManager1__removeGKFManufacturersAliasResponse);

struct _ManufacturerAliasesManager1__checkExistence {
    struct ManufacturerAliasesManager4__RequestDescriptor *param0 0;
    int __sizeparam1;
    struct ManufacturerAliasesManager5__GKFManufacturerAlias *param1 0;
};
struct _ManufacturerAliasesManager1__checkExistenceResponse {
    int __sizereturn;
    enum xsd__boolean *return_ 0;
};
//gsoap ManufacturerAliasesManager service method-style: checkExistence document
//gsoap ManufacturerAliasesManager service method-encoding: checkExistence literal
//gsoap ManufacturerAliasesManager service method-action: checkExistence urn:checkExistence
int __ManufacturerAliasesManager__checkExistence(struct _ManufacturerAliasesManager1__checkExistence *ManufacturerAliasesManager1__checkExistence, struct _ManufacturerAliasesManager1__checkExistenceResponse *ManufacturerAliasesManager1__checkExistenceResponse);
