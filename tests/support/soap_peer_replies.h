// What a hand-written SOAP peer of the gateway2 services answers (SOAP 1.2,
// the operations' namespace bound to "p"), and the operation a request calls.
#ifndef KVR_SOAP_PEER_REPLIES_H
#define KVR_SOAP_PEER_REPLIES_H

#include <string>

#include "soap_test_support.h"
#include "wire_support.h"

namespace kvr_test {

// more_xmlns: further namespace declarations of the envelope.
inline std::string g2_envelope(const std::string &body, const std::string &more_xmlns = "")
{
    return soap_envelope(body, true,
                         " xmlns:p=\"https://gateway.zrm.dorvak.example/gateway2/services\"" + more_xmlns);
}

// count attributes a0="1" a1="1" ..., each after a blank.
inline std::string numbered_attributes(long count)
{
    std::string a;
    for (long i = 0; i < count; ++i) a += " a" + std::to_string(i) + "=\"1\"";
    return a;
}

// getVersion; an empty text leaves "return" out.
inline std::string version_reply(const std::string &text, bool close = true)
{
    const std::string ret = text.empty() ? "" : "<p:return>" + text + "</p:return>";
    return http_reply(g2_envelope("<p:getVersionResponse>" + ret + "</p:getVersionResponse>"), 200,
                      "application/soap+xml; charset=utf-8", "", close);
}

// A search (findParts, findPackageNames): the document gzip-compressed, in
// base64; padding blanks follow the response element.
inline std::string search_reply(const std::string &operation, const std::string &doc, bool close = true,
                                size_t padding = 0)
{
    return http_reply(g2_envelope("<p:" + operation + "Response><p:return>" + base64_of(gzip_of(doc)) +
                                  "</p:return></p:" + operation + "Response>" + std::string(padding, ' ')),
                      200, "application/soap+xml; charset=utf-8", "", close);
}

// A receiver fault, HTTP 500.
inline std::string fault_reply(const std::string &reason, bool close = true)
{
    return http_reply(g2_envelope("<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Receiver"
                                  "</SOAP-ENV:Value></SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text "
                                  "xml:lang=\"en\">" +
                                  reason + "</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>"),
                      500, "application/soap+xml; charset=utf-8", "", close);
}

// The local name of the first element of a request's body ("getVersion",
// "findParts", ...); "" when it has none.
inline std::string operation_of(const std::string &request)
{
    const std::string body = "<SOAP-ENV:Body><";
    const size_t at = request.find(body);
    if (at == std::string::npos) return "";
    const size_t name = request.find(':', at + body.size());
    const size_t end = request.find_first_of(" />", at + body.size());
    if (name == std::string::npos || end == std::string::npos || name > end) return "";
    return request.substr(name + 1, end - name - 1);
}

}  // namespace kvr_test

#endif
