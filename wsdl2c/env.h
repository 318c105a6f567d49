// SOAP environment: the header and fault records of every service. A fault's
// detail is kept as literal XML; the services' exception types are not
// decoded from it.

struct SOAP_ENV__Detail {
    _XML __any;
};
