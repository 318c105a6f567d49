// Fuzz target: SOAP replies read by the generated bindings. The input is the
// body content of a reply (inside Envelope and Body of the service's SOAP
// version, after an HTTP 200 header), or a whole HTTP reply when it starts
// with "HTTP/". The first byte picks the operation: a base64Binary return
// (searchPart), a repeated text (the manufacturers list), a repeated boolean
// (checkExistence) or a base64Binary return on a SOAP 1.1 table
// (bomValidation). The context carries the library's limits; every reply
// must end without a crash or a leak.
#include <cstdint>
#include <cstring>
#include <string>

#include "kvr_soap_tables.h"
#include "soapH.h"

namespace {

struct Input {
    std::string bytes;
    size_t pos = 0;
};

size_t recv_from_input(struct soap *soap, char *buf, size_t len)
{
    Input *in = static_cast<Input *>(soap->user);
    const size_t n = std::min(len, in->bytes.size() - in->pos);
    memcpy(buf, in->bytes.data() + in->pos, n);
    in->pos += n;
    return n;
}

std::string wrap(const std::string &content, bool soap12, const std::string &ns)
{
    const std::string env =
        soap12 ? "http://www.w3.org/2003/05/soap-envelope" : "http://schemas.xmlsoap.org/soap/envelope/";
    const std::string body = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + env +
                             "\" xmlns:p=\"" + ns + "\" xmlns:xop=\"http://www.w3.org/2004/08/xop/include\">"
                             "<SOAP-ENV:Body>" +
                             content + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(soap12 ? "application/soap+xml" : "text/xml") +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const int op = data[0] % 4;
    const std::string content(reinterpret_cast<const char *>(data) + 1, size - 1);
    const int service = op == 0 ? 9 : op == 1 ? 8 : op == 2 ? 6 : 11;
    const std::string ns = service == 6 ? "http://www.dorvak.example/tevka/services/gateway"
                                        : "https://gateway.zrm.dorvak.example/gateway2/services";
    Input in;
    in.bytes = content.compare(0, 5, "HTTP/") == 0 ? content : wrap(content, service != 11, ns);

    struct soap *soap = soap_new1(SOAP_IO_KEEPALIVE | SOAP_ENC_MTOM);
    kvr_soap_set_limits(soap);
    soap_set_namespaces(soap, kvr_soap_namespaces(service));
    soap->user = &in;
    soap->frecv = recv_from_input;
    soap->fclose = [](struct soap *) { return SOAP_OK; };  // no socket behind the input
    switch (op) {
    case 0: {
        _DorvakApplicationsPartServices1__searchPartResponse r;
        soap_recv___DorvakApplicationsPartServices__searchPart(soap, &r);
        break;
    }
    case 1: {
        _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortStringResponse r;
        soap_recv___DorvakApplicationsManufacturerServices__getAllManufacturersAsShortString(soap, &r);
        for (int i = 0; i < r.__sizereturn && r.return_; ++i)
            if (r.return_[i]) (void)strlen(r.return_[i]);
        break;
    }
    case 2: {
        _ManufacturerAliasesManager1__checkExistenceResponse r;
        soap_recv___ManufacturerAliasesManager__checkExistence(soap, &r);
        break;
    }
    default: {
        _DorvakApplicationsPart2Services1__bomValidationResponse r;
        soap_recv___DorvakApplicationsPart2Services__bomValidation(soap, &r);
        if (r.return_ && r.return_->__ptr && r.return_->__size > 0)
            (void)r.return_->__ptr[r.return_->__size - 1];
        break;
    }
    }
    soap_destroy(soap);
    soap_end(soap);
    soap_free(soap);
    return 0;
}
