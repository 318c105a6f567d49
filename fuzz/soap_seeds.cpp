// kvr-soap-seeds: writes the seeds of fuzz_soap_replies into DIR. For every
// reply of soap_reply_ops.h: the response the sample catalogue gives (in the
// forms kvr-soap-peer answers, written by the bindings' own serializers), an
// empty response, a fault of the service with a DomainException detail, and
// for base64 returns the same data as an MTOM attachment. A seed is the row's
// byte followed by body content, or by a whole HTTP reply.
//
//   kvr-soap-seeds CATALOGUE DIR
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>

#include "emu_catalogue.h"
#include "kvr/zrm/zrm_entry.h"
#include "peer_forms.h"
#include "soap_reply_ops.h"

namespace {

using soap_reply_ops::Items;
using soap_reply_ops::Op;

// Filled by main before the first row is written; the functions below read it.
emu_catalogue::Catalogue cat;

// A name the record lacks gives an empty text instead of an error.
std::string field(const emu_catalogue::Record &r, const char *name)
{
    const auto it = r.find(name);
    return it == r.end() ? std::string() : it->second;
}

// A filter document that every part and package name matches, as the
// library writes one.
const char kAnyDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><filterList "
    "xmlns=\"Quilm.Entities.Boms.PartValidation.PackageFilter\"></filterList>";

// One line per part in the form mcode|mpn|status. It is the checkStatus reply itself and also the
// input from which the getPartsForPartsStatus reply is made.
std::string status_lines()
{
    std::string out;
    for (const auto &p : cat.parts) out += field(p, "mcode") + "|" + field(p, "mpn") + "|" + field(p, "status") + "\n";
    return out;
}

// A request with the first four parts of the catalogue, or fewer when it has fewer, numbered C0 to
// C3. An empty catalogue gives "[]".
std::string bom_body()
{
    std::string out = "[";
    for (size_t i = 0; i < cat.parts.size() && i < 4; ++i)
        out += std::string(i ? "," : "") + "{\"cpn\":\"C" + std::to_string(i) + "\",\"mpn\":\"" +
               field(cat.parts[i], "mpn") + "\",\"manufacturer\":\"" + field(cat.parts[i], "manufacturer") + "\"}";
    return out + "]";
}

// What the catalogue answers to an operation.
Items items_of(const std::string &op)
{
    using namespace peer_forms;
    // Each operation in the reply table needs a branch here. One without a branch gets no items,
    // and its "-reply" seed would then equal its "-empty" one.
    if (op == "getVersion") return {"4.2.0"};
    if (op == "getAllManufacturersAsShortString") return cat.manufacturers;
    // Returned as plain text, while the other replies of kind "bytes" are gzipped.
    if (op == "checkStatus") return {status_lines()};
    if (op == "getPartsForPartsStatus") return {gzip(geometry_of_status(status_lines()))};
    if (op == "getPartMetaData") return {gzip(text("part_metadata"))};
    if (op == "findParts") return {gzip(find_parts(kAnyDocument))};
    if (op == "searchPart") return {gzip(extended_search("", "VISH", 5))};
    if (op == "findPackageNames") return {gzip(find_packages(kAnyDocument))};
    if (op == "getGraphicsPackageMetaData") return {gzip(text("package_metadata"))};
    if (op == "getPackagesAsXML") return {gzip(packages_by_name("[\"R0603\",\"SOIC8\",\"NOSUCH\"]"))};
    if (op == "bomValidation") return {gzip(bom_validation(bom_body()))};
    // Both values occur, so the seed shows the reader the two forms of a boolean.
    if (op == "checkExistence") return {"true", "false", "true"};
    return {};
}

// What a writer puts on a context of the service, as text; empty on failure.
template <class Write>
std::string serialized(int service, Write write)
{
    struct soap *soap = soap_new();
    soap_set_namespaces(soap, kvr_soap_namespaces(service));
    std::ostringstream out;
    soap->os = &out;
    // Stops at the first step that fails. The text written up to then is dropped below, so a
    // half-written element never becomes a seed.
    const bool ok = soap_begin_send(soap) == SOAP_OK && write(soap) == SOAP_OK && soap_end_send(soap) == SOAP_OK;
    // The order is the one gSOAP asks for: first its C++ objects, then its other managed data,
    // then the context itself.
    soap_destroy(soap);
    soap_end(soap);
    soap_free(soap);
    // body content: without the XML declaration the runtime starts with
    std::string text = ok ? out.str() : std::string();
    // The fuzz target puts this content inside an envelope that already begins with a declaration,
    // and XML allows one only at the very start of a document.
    if (text.compare(0, 5, "<?xml") == 0) text.erase(0, text.find("?>") + 2);
    while (!text.empty() && (text[0] == '\n' || text[0] == '\r')) text.erase(0, 1);
    return text;
}

// The namespace table set by serialized decides the SOAP version, so the same call yields a 1.1 or
// a 1.2 fault to suit the service.
std::string fault_of(int service)
{
    return serialized(service, [](struct soap *soap) {
        soap_receiver_fault(soap, KVR_EXCEPTION_PREFIX "dao.exceptions.parts.PartMpnMcodeNoSuchEntityException: no such part",
                            "<DomainException><errorCode>404</errorCode><transfareDomainException><detailMessage>"
                            "no such part</detailMessage></transfareDomainException></DomainException>");
        // gSOAP wants the fault prepared for serialization before it is put out.
        soap_serializefault(soap);
        return soap_putfault(soap);
    });
}

// A reply whose base64 "return" is an MTOM attachment of data.
std::string mtom_reply(const Op &op, const std::string &data)
{
    const std::string element = op.element;
    // The return element shares the prefix of the response element:
    // "DorvakApplicationsPartServices1:findPartsResponse" gives "DorvakApplicationsPartServices1".
    const std::string prefix = element.substr(0, element.find(':'));
    const std::string root = soap_reply_ops::envelope(
        op.service, "<" + element + "><" + prefix + ":return><xop:Include href=\"cid:data@kvr\"/></" + prefix +
                        ":return></" + element + ">");
    // Used twice below, in the header of the root part and as start-info, which must name the same
    // type.
    const std::string type = soap_reply_ops::soap_version(op.service) == 2 ? "application/soap+xml" : "text/xml";
    // The root part comes first and refers to the attachment by cid:data@kvr, which must match the
    // Content-ID <data@kvr> of the second part. The data goes in unencoded, as the binary transfer
    // encoding says.
    const std::string body = "--MIME_boundary\r\nContent-Type: application/xop+xml; charset=UTF-8; type=\"" + type +
                             "\"\r\nContent-Transfer-Encoding: binary\r\nContent-ID: <root@kvr>\r\n\r\n" + root +
                             "\r\n--MIME_boundary\r\nContent-Type: application/octet-stream\r\n"
                             "Content-Transfer-Encoding: binary\r\nContent-ID: <data@kvr>\r\n\r\n" +
                             data + "\r\n--MIME_boundary--\r\n";
    return soap_reply_ops::http_reply("multipart/related; boundary=\"MIME_boundary\"; type=\"application/xop+xml\"; "
                                      "start=\"<root@kvr>\"; start-info=\"" +
                                          type + "\"",
                                      body);
}

bool write_seed(const std::string &dir, const std::string &name, size_t row, const std::string &content)
{
    // An empty text is how serialized reports a failure, so it is refused before a file is
    // created.
    if (content.empty()) {
        fprintf(stderr, "kvr-soap-seeds: no content for %s\n", name.c_str());
        return false;
    }
    const std::string path = dir + "/soap-" + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        fprintf(stderr, "kvr-soap-seeds: cannot write %s\n", path.c_str());
        return false;
    }
    // The target takes this byte modulo the number of rows, so with 12 rows byte 5 selects row 5.
    // Reordering the table changes which reply an existing seed stands for.
    const char op = (char)row;
    const bool ok = fwrite(&op, 1, 1, f) == 1 && fwrite(content.data(), 1, content.size(), f) == content.size();
    // fclose comes first in the expression, so the file is closed after a failed write too, and an
    // error while flushing counts as a failure.
    return fclose(f) == 0 && ok;
}

}  // namespace

// Exits with 2 for wrong arguments or an unreadable catalogue, 1 when a seed could not be written,
// and 0 otherwise.
int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s CATALOGUE DIR\n", argv[0]);
        return 2;
    }
    try {
        // The catalogue is loaded twice, once into cat for the functions here and once for
        // peer_forms, which builds most of the replies.
        emu_catalogue::load(argv[1], cat);
        peer_forms::load(argv[1]);
    } catch (const std::exception &e) {
        fprintf(stderr, "kvr-soap-seeds: cannot read %s: %s\n", argv[1], e.what());
        return 2;
    }
    const auto &ops = soap_reply_ops::ops();
    int written = 0;
    bool ok = true;
    for (size_t row = 0; row < ops.size(); ++row) {
        const Op &op = ops[row];
        const Items items = items_of(op.name);
        const std::string name = op.name;
        auto response = [&](const Items &with) {
            return serialized(op.service, [&](struct soap *soap) { return op.write(soap, op.element, with); });
        };
        // write_seed stands before ok in the expression, so an earlier failure does not stop the
        // later seeds from being written.
        ok = write_seed(argv[2], name + "-reply", row, response(items)) && ok;
        ok = write_seed(argv[2], name + "-empty", row, response(Items())) && ok;
        ok = write_seed(argv[2], name + "-fault", row, fault_of(op.service)) && ok;
        written += 3;
        // Only base64 returns can travel as an attachment. Nine of the twelve rows are of this
        // kind, which makes 12 * 3 + 9 = 45 seeds.
        if (std::string(op.kind) == "bytes") {
            // This content starts with "HTTP/", so the target takes it as a whole reply and does
            // not wrap it.
            ok = write_seed(argv[2], name + "-mtom", row, mtom_reply(op, items.empty() ? "" : items[0])) && ok;
            ++written;
        }
    }
    printf("kvr-soap-seeds: %d seeds of %zu replies in %s\n", written, ops.size(), argv[2]);
    return ok ? 0 : 1;
}
