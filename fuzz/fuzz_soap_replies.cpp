// Fuzz target: SOAP replies read by the generated bindings. The first byte
// picks the operation (soap_reply_ops.h: every reply of the library's SOAP
// roads); the rest is the body content of a reply (inside Envelope and Body of
// the service's SOAP version, every prefix of its table declared, after an
// HTTP 200 header), or a whole HTTP reply when it starts with "HTTP/". The
// context carries the library's limits; a reply's record is looked at only
// when it was read without error, as the library does. Every reply must end
// without a crash or a leak. Seeds: kvr-soap-seeds.
#include <cstdint>
#include <cstring>
#include <string>

#include "soap_reply_ops.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const auto &ops = soap_reply_ops::ops();
    const soap_reply_ops::Op &op = ops[data[0] % ops.size()];
    const std::string content(reinterpret_cast<const char *>(data) + 1, size - 1);
    Input in;
    in.bytes = content.compare(0, 5, "HTTP/") == 0 ? content : soap_reply_ops::soap_reply(op.service, content);

    struct soap *soap = soap_new1(SOAP_IO_KEEPALIVE | SOAP_ENC_MTOM);
    kvr_soap_set_limits(soap);
    soap_set_namespaces(soap, kvr_soap_namespaces(op.service));
    soap->user = &in;
    soap->frecv = recv_from_input;
    soap->fclose = [](struct soap *) { return SOAP_OK; };  // no socket behind the input
    op.read(soap);
    soap_destroy(soap);
    soap_end(soap);
    soap_free(soap);
    return 0;
}
