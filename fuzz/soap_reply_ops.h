// The SOAP replies the library reads, one row per operation of its SOAP
// roads: the service whose namespace table reads the reply, the reader (the
// receiving half of the operation's stub) and a writer of a response element
// of the same shape. fuzz_soap_replies reads with the rows; kvr-soap-seeds
// writes its seeds with them.
#ifndef KVR_FUZZ_SOAP_REPLY_OPS_H
#define KVR_FUZZ_SOAP_REPLY_OPS_H

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "kvr_soap_tables.h"
#include "soapH.h"

namespace soap_reply_ops {

// What a response carries: one text, bytes, or repeated texts or booleans
// ("true" or anything else for false), by the kind of its "return".
using Items = std::vector<std::string>;

struct Op {
    const char *name;     // the operation
    const char *kind;     // of its "return": "text", "bytes" or "items" (repeated)
    int service;          // service id of its namespace table
    const char *element;  // the response element
    // Reads a reply; the record is looked at only after a read that succeeded,
    // as the library does. The runtime's status.
    int (*read)(struct soap *soap);
    // Writes the response element holding items; the runtime's status.
    int (*write)(struct soap *soap, const char *element, const Items &items);
};

// The record, as the library reads it after a successful call: every text,
// the last byte, every boolean.
template <class Resp>
void look_at(const Resp &r)
{
    using Return = decltype(r.return_);
    if constexpr (std::is_same<Return, char *>::value) {
        if (r.return_ != nullptr) (void)strlen(r.return_);
    } else if constexpr (std::is_same<Return, xsd__base64Binary *>::value) {
        if (r.return_ != nullptr && r.return_->__ptr != nullptr && r.return_->__size > 0)
            (void)r.return_->__ptr[r.return_->__size - 1];
    } else {
        int yes = 0;
        for (int i = 0; r.return_ != nullptr && i < r.__sizereturn; ++i) {
            if constexpr (std::is_same<Return, char **>::value) {
                if (r.return_[i] != nullptr) yes += (int)strlen(r.return_[i]);
            } else {
                yes += r.return_[i] == true_;
            }
        }
        (void)yes;
    }
}

template <class Resp, int (*Recv)(struct soap *, Resp *)>
int read_reply(struct soap *soap)
{
    Resp r;
    const int st = Recv(soap, &r);
    if (st == SOAP_OK) look_at(r);
    return st;
}

template <class Resp>
using Put = int (*)(struct soap *, const Resp *, const char *, const char *);

template <class Resp, Put<Resp> put>
int write_text(struct soap *soap, const char *element, const Items &items)
{
    Resp r;
    r.return_ = items.empty() ? nullptr : soap_strdup(soap, items[0].c_str());
    return put(soap, &r, element, nullptr);
}

// Repeated texts or booleans, one item each.
template <class Resp, Put<Resp> put>
int write_items(struct soap *soap, const char *element, const Items &items)
{
    Resp r;
    using Item = typename std::remove_pointer<decltype(r.return_)>::type;
    r.__sizereturn = (int)items.size();
    r.return_ = (Item *)soap_malloc(soap, sizeof(Item) * (items.size() + 1));
    for (size_t i = 0; i < items.size(); ++i) {
        if constexpr (std::is_same<Item, char *>::value)
            r.return_[i] = soap_strdup(soap, items[i].c_str());
        else
            r.return_[i] = items[i] == "true" ? true_ : false_;
    }
    return put(soap, &r, element, nullptr);
}

template <class Resp, Put<Resp> put>
int write_bytes(struct soap *soap, const char *element, const Items &items)
{
    Resp r;
    xsd__base64Binary b;
    const std::string data = items.empty() ? std::string() : items[0];
    b.__ptr = (unsigned char *)soap_malloc(soap, data.size() + 1);
    memcpy(b.__ptr, data.data(), data.size());
    b.__size = (int)data.size();
    r.return_ = &b;
    return put(soap, &r, element, nullptr);
}

#define KVR_REPLY_OP(kind, service, module, op)                                              \
    Op                                                                                        \
    {                                                                                         \
        #op, #kind, service, #module "1:" #op "Response",                                     \
            &read_reply<_##module##1__##op##Response, &soap_recv___##module##__##op>,         \
            &write_##kind<_##module##1__##op##Response, &soap_put__##module##1__##op##Response> \
    }

// Every reply of the library's SOAP roads (the column of direct mode), and the
// repeated boolean of the aliases service.
inline const std::vector<Op> &ops()
{
    static const std::vector<Op> table = {
        KVR_REPLY_OP(text, 7, DorvakApplicationsServices, getVersion),
        KVR_REPLY_OP(items, 8, DorvakApplicationsManufacturerServices, getAllManufacturersAsShortString),
        KVR_REPLY_OP(bytes, 9, DorvakApplicationsPartServices, checkStatus),
        KVR_REPLY_OP(bytes, 9, DorvakApplicationsPartServices, getPartsForPartsStatus),
        KVR_REPLY_OP(bytes, 9, DorvakApplicationsPartServices, getPartMetaData),
        KVR_REPLY_OP(bytes, 9, DorvakApplicationsPartServices, findParts),
        KVR_REPLY_OP(bytes, 9, DorvakApplicationsPartServices, searchPart),
        KVR_REPLY_OP(bytes, 10, DorvakApplicationsPackageServices, findPackageNames),
        KVR_REPLY_OP(bytes, 10, DorvakApplicationsPackageServices, getGraphicsPackageMetaData),
        KVR_REPLY_OP(bytes, 11, DorvakApplicationsPart2Services, getPackagesAsXML),
        KVR_REPLY_OP(bytes, 11, DorvakApplicationsPart2Services, bomValidation),
        KVR_REPLY_OP(items, 6, ManufacturerAliasesManager, checkExistence),
    };
    return table;
}

#undef KVR_REPLY_OP

// The XML of an envelope of the service's SOAP version around body content;
// every prefix of the service's table is declared on it.
inline std::string envelope(int service, const std::string &content)
{
    std::string e = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope";
    for (const struct Namespace *ns = kvr_soap_namespaces(service); ns != nullptr && ns->id != nullptr; ++ns)
        e += std::string(" xmlns:") + ns->id + "=\"" + ns->ns + "\"";
    return e + "><SOAP-ENV:Body>" + content + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The service's SOAP version: 2 for 1.2, 1 for 1.1.
inline int soap_version(int service)
{
    const struct Namespace *ns = kvr_soap_namespaces(service);
    return ns != nullptr && strstr(ns[0].ns, "2003/05") != nullptr ? 2 : 1;
}

// An HTTP 200 reply of a body.
inline std::string http_reply(const std::string &content_type, const std::string &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + content_type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// The plain reply of a service around body content.
inline std::string soap_reply(int service, const std::string &content)
{
    return http_reply(soap_version(service) == 2 ? "application/soap+xml; charset=utf-8" : "text/xml; charset=utf-8",
                      envelope(service, content));
}

}  // namespace soap_reply_ops

#endif  // KVR_FUZZ_SOAP_REPLY_OPS_H
