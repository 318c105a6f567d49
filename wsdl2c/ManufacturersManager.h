// ManufacturersManager (service 1, endpoint name "ManufacturersManager"): document/literal messages.
// Table stubs of the SOAP 1.2 binding; the envelope version comes from
// the namespace table installed for the service (namespaces.cpp).

//gsoap ManufacturersManager8 schema namespace: http://utils.services.domain.zrm.dorvak.example/xsd
//gsoap ManufacturersManager8 schema elementForm: qualified
//gsoap ManufacturersManager11 schema namespace: http://exception.domain.zrm.dorvak.example/xsd
//gsoap ManufacturersManager11 schema elementForm: qualified
//gsoap ManufacturersManager12 schema namespace: http://config.domain.zrm.dorvak.example/xsd
//gsoap ManufacturersManager12 schema elementForm: qualified
//gsoap ManufacturersManager1 schema namespace: http://www.dorvak.example/tevka/services/gateway
//gsoap ManufacturersManager1 schema elementForm: qualified

struct ManufacturersManager12__ClientDetails {
    char *build 0;
    char *transportVersion 0;
    char *version 0;
};

struct ManufacturersManager11__TransfareDomainException {
    char *detailMessage 0;
    int *errorCode 0;
};

struct ManufacturersManager11__DomainException {
    _XML Exception 0;
    int *errorCode 0;
    struct ManufacturersManager11__TransfareDomainException *transfareDomainException 0;
};

struct ManufacturersManager8__RequestDescriptor {
    char *attachmentContentType 0;
    enum xsd__boolean *binaryContentType 0;
    struct ManufacturersManager12__ClientDetails *clientDetails 0;
    char *domainType 0;
    char *initiator 0;
    enum xsd__boolean *gKFDomain 0;
    enum xsd__boolean *zRMDomain 0;
    enum xsd__boolean *xStreamContentType 0;
};

struct ManufacturersManager1__Exception {
    _XML Exception 0;
};

struct _ManufacturersManager1__DomainException {
    struct ManufacturersManager11__DomainException *DomainException 0;
};

//gsoap ManufacturersManager service name: ManufacturersManager
//gsoap ManufacturersManager service port: http://localhost:8080/gateway/services/ManufacturersManager.ManufacturersManagerHttpSoap12Endpoint/

struct _ManufacturersManager1__getAllManufacturersAsShortString {
    struct ManufacturersManager8__RequestDescriptor *param0 0;
};
struct _ManufacturersManager1__getAllManufacturersAsShortStringResponse {
    int __sizereturn;
    char **return_ 0;
};
//gsoap ManufacturersManager service method-style: getAllManufacturersAsShortString document
//gsoap ManufacturersManager service method-encoding: getAllManufacturersAsShortString literal
//gsoap ManufacturersManager service method-action: getAllManufacturersAsShortString urn:getAllManufacturersAsShortString
int __ManufacturersManager__getAllManufacturersAsShortString(struct _ManufacturersManager1__getAllManufacturersAsShortString *ManufacturersManager1__getAllManufacturersAsShortString, struct _ManufacturersManager1__getAllManufacturersAsShortStringResponse *ManufacturersManager1__getAllManufacturersAsShortStringResponse);
