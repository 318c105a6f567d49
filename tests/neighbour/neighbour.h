// A small binding of another library: its own header block, element and
// namespace, for a library that uses the shared gSOAP runtime.
//gsoap nb service name: neighbour
//gsoap nb service namespace: urn:kvr-neighbour
//gsoap nb schema namespace: urn:kvr-neighbour
//gsoap nb schema elementForm: qualified

struct SOAP_ENV__Header {
    char *nb__tag;
};

struct _nb__note {
    char *text;
    int number;
};
