// kvr-soap-peer: answers every operation of the twelve SOAP services from the
// sample catalogue, on 127.0.0.1.
//
//   kvr-soap-peer [--catalogue FILE] [--port N] [--tls CERT KEY]
//                 [--version TEXT] [--record FILE]
//
// Prints "kvr-soap-peer listening on 127.0.0.1:PORT" when ready (port 0 picks
// a free one) and serves one connection at a time until killed. The namespace
// table of a request is chosen by the service name in its path
// (".../services/<name>" or ".../services/<name>.<name>HttpSoap12Endpoint/").
//
// A request whose descriptor's initiator reads "FAULT:<reason>" is answered
// with a receiver fault of that reason and a DomainException detail.
// searchPart with the part number "*" answers param3 synthetic parts.
//
// --tls serves HTTPS with that certificate and key (PEM); --version sets the
// text of both getVersion operations ("4.2.0" by default); --record appends
// the path of every request it reads, one line each, to FILE (a request the
// client never sent leaves no line).
// The operations of the library's SOAP roads answer in the forms it reads
// (peer_forms.h); with "--search-form json" the gateway2 searchPart answers
// the part objects of the HTTP service's extended search.
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kvr_soap_tables.h"
#include "peer_forms.h"
#include "soapH.h"

namespace {

// The part fields that the plain-text replies need. Other fields of a catalogue part are not kept
// here.
struct Part {
    std::string mcode, mpn, package;
    int status = 0;
};

// Filled once by load before the socket is bound and only read afterwards. Requests are served one
// at a time, so nothing locks it.
struct Catalogue {
    std::vector<Part> parts;
    std::vector<std::string> packages;       // names
    // These rows stay unsplit, because the list operations send them back exactly as the catalogue
    // file spells them.
    std::vector<std::string> manufacturers;  // "MCODE|NAME|..."
    std::vector<std::string> aliases;        // "guid|customer|mcode|name"
} catalogue;

// Appends to the global catalogue, so it is meant to run once. A missing section, or a part
// without mcode or mpn, throws a property_tree exception, which main turns into exit code 2.
void load(const std::string &file)
{
    boost::property_tree::ptree t;
    boost::property_tree::read_json(file, t);
    // Only package and status may be absent. They then become an empty string and 0, and status
    // also becomes 0 when its text is not an integer.
    for (const auto &p : t.get_child("parts"))
        catalogue.parts.push_back({p.second.get<std::string>("mcode"), p.second.get<std::string>("mpn"),
                                   p.second.get<std::string>("package", ""), p.second.get<int>("status", 0)});
    for (const auto &p : t.get_child("packages")) catalogue.packages.push_back(p.second.get<std::string>("name"));
    for (const auto &m : t.get_child("manufacturers")) catalogue.manufacturers.push_back(m.second.data());
    for (const auto &a : t.get_child("aliases")) catalogue.aliases.push_back(a.second.data());
}

// The position in this array is the service id handed to kvr_soap_namespaces, so the order has to
// agree with the order of the generated tables. A swapped pair would parse requests against the
// wrong namespaces.
const char *const kServiceNames[KVR_SOAP_SERVICE_COUNT] = {
    "GKFConfigurationManager", "ManufacturersManager", "PartsManager", "GraphicsPackagesManager",
    "ExtendedPartsManager", "ContentCreationManager", "ManufacturerAliasesManager",
    "DorvakApplicationsServices", "DorvakApplicationsManufacturerServices", "DorvakApplicationsPartServices",
    "DorvakApplicationsPackageServices", "DorvakApplicationsPart2Services"};

// Index into kServiceNames for a request path, or -1 for a path without "/services/" or with an
// unlisted name. For example "/x/services/PartsManager.PartsManagerHttpSoap12Endpoint/" is cut to
// "PartsManager" and gives 2.
int service_of_path(const char *path)
{
    const char *p = strstr(path, "/services/");
    if (p == nullptr) return -1;
    p += strlen("/services/");
    // The name ends at the first dot, slash or question mark, or at the end of the path, so both
    // path forms and a query such as "?wsdl" leave the same name.
    const size_t n = strcspn(p, "./?");
    const std::string name(p, n);
    // This name is not in the table, where entry 0 is spelt differently. Both spellings lead to
    // namespace table 0.
    if (name == "ConfigurationManager") return 0;
    for (int i = 0; i < KVR_SOAP_SERVICE_COUNT; ++i)
        if (name == kServiceNames[i]) return i;
    return -1;
}

// The HTTP header parser that the soap context had before main put parse_and_select in its place.
// It must be set before the first request arrives.
int (*http_parse)(struct soap *) = nullptr;
std::string version_text = "4.2.0";
std::string record_file;

// Opens and closes the file for each request, so the line is already written out while the request
// is still being answered. A file that cannot be opened is passed over and the request is served
// all the same.
void record(const char *path)
{
    if (record_file.empty()) return;
    FILE *f = fopen(record_file.c_str(), "a");
    if (f == nullptr) return;
    fprintf(f, "%s\n", path);
    fclose(f);
}

// After the HTTP header: the namespace table of the service in the path.
int parse_and_select(struct soap *soap)
{
    // The saved parser has to run first, since it is what fills soap->path. When it reports an
    // error or another status, that goes straight back and the request is not recorded.
    const int rc = http_parse(soap);
    if (rc != SOAP_OK) return rc;
    // Recorded before the service is looked up, so a request to an unknown service leaves a line
    // too.
    record(soap->path);
    const int id = service_of_path(soap->path);
    if (id < 0) return soap_sender_fault(soap, "unknown service path", nullptr);
    // The table must be in place before the envelope is read, because element names in the body
    // are matched through its prefixes.
    soap_set_namespaces(soap, kvr_soap_namespaces(id));
    return SOAP_OK;
}

// Copies into memory owned by the soap context. It stays valid while the reply is sent and is
// released by soap_end in main's loop, so handlers never free it. The copy stops at the first zero
// byte, so binary data goes through bytes instead.
char *dup(struct soap *soap, const std::string &s) { return soap_strdup(soap, s.c_str()); }

// Wraps a string, which may hold zero bytes, as a base64 value of a reply. The structure and its
// data both belong to the soap context and live until soap_end.
xsd__base64Binary *bytes(struct soap *soap, const std::string &s)
{
    auto *b = static_cast<xsd__base64Binary *>(soap_malloc(soap, sizeof(xsd__base64Binary)));
    // Memory from soap_malloc is not initialised, so the members not set below get their defaults
    // here.
    soap_default_xsd__base64Binary(soap, b);
    // The extra byte keeps the allocation above zero for an empty string. It is not counted in
    // __size, so it is never sent.
    b->__ptr = static_cast<unsigned char *>(soap_malloc(soap, s.size() + 1));
    memcpy(b->__ptr, s.data(), s.size());
    b->__size = static_cast<int>(s.size());
    return b;
}

std::string text(const char *s) { return s ? s : ""; }

// Set by "--search-form json" and read only by the searchPart of DorvakApplicationsPartServices.
// The other search operations keep the line form.
bool json_search = false;

// A fault when the descriptor asks for one; SOAP_OK otherwise.
template <class RD>
int fault_on_request(struct soap *soap, const RD *rd)
{
    // A missing descriptor or initiator counts as no request for a fault. The comparison covers
    // exactly the 6 characters of "FAULT:" and is case-sensitive.
    if (rd == nullptr || rd->initiator == nullptr || strncmp(rd->initiator, "FAULT:", 6) != 0) return SOAP_OK;
    // Skipping those 6 characters leaves the reason, so "FAULT:busy" gives the fault string
    // "busy". The call returns a code other than SOAP_OK, which the handler must return for the
    // fault to be sent instead of a reply.
    return soap_receiver_fault(soap, rd->initiator + 6,
                               "<DomainException><errorCode>500</errorCode>"
                               "<detailMessage>requested fault</detailMessage></DomainException>");
}

// Returns from the handler that uses it, so it stands first, before any part of the reply is
// built. It needs a variable named soap in scope and a request type with param0. The do-while
// makes it a single statement, and a null request passes without a fault.
#define KVR_FAULT_ON_REQUEST(req)                                                   \
    do {                                                                            \
        const int f = fault_on_request(soap, (req) ? (req)->param0 : nullptr);      \
        if (f != SOAP_OK) return f;                                                 \
    } while (0)

std::string part_line(const Part &p) { return p.mcode + "|" + p.mpn + "|" + p.package + "\n"; }

// Lines "MCODE|MPN|PACKAGE" of the matching parts in catalogue order. The part number matches as a
// prefix and the manufacturer code as a whole, both case-sensitive. A null or empty criterion
// accepts every part.
std::string search(const char *mpn, const char *mcode, const int *max)
{
    // A missing, zero or negative maximum means 1000.
    const int limit = max && *max > 0 ? *max : 1000;
    std::string out;
    // The synthetic parts come from the counter alone. The catalogue and the manufacturer code
    // play no role, so the size of the reply depends only on the limit.
    if (mpn && strcmp(mpn, "*") == 0) {
        // A line such as "PEER|PN-00000000|R0603" takes 23 bytes with its newline, so 32 per line
        // is enough to build even a very large reply without reallocating.
        out.reserve(static_cast<size_t>(limit) * 32);
        char line[64];
        for (int i = 0; i < limit; ++i) {
            snprintf(line, sizeof line, "PEER|PN-%08d|R0603\n", i);
            out += line;
        }
        return out;
    }
    int n = 0;
    for (const auto &p : catalogue.parts) {
        // The limit counts accepted parts, not parts looked at.
        if (n >= limit) break;
        // Comparing only the first strlen(mpn) characters makes this a prefix test: "LM3" accepts
        // "LM358". A catalogue number shorter than the criterion compares unequal and is skipped.
        if (mpn && *mpn && p.mpn.compare(0, strlen(mpn), mpn) != 0) continue;
        if (mcode && *mcode && p.mcode != mcode) continue;
        out += part_line(p);
        ++n;
    }
    return out;
}

// The test is whether a requested string contains a catalogue name, not whether they are equal.
// One string holding several names, such as a JSON array, therefore yields a line for each of
// them. Strings are taken in request order, and a name found in two of them is listed twice.
std::string packages_named(int n, char **names)
{
    std::string out;
    for (int i = 0; i < n && names; ++i)
        for (const auto &p : catalogue.packages)
            if (names[i] && strstr(names[i], p.c_str())) out += p + "\n";
    return out;
}

// A template because two services have response types of their own with the same two members,
// __sizereturn and return_. The pointer array and its strings belong to the soap context.
template <class Resp>
void manufacturer_list(struct soap *soap, Resp *resp)
{
    const int n = static_cast<int>(catalogue.manufacturers.size());
    resp->__sizereturn = n;
    // At least one slot is allocated, so an empty list still has a valid array with a count of 0.
    resp->return_ = static_cast<char **>(soap_malloc(soap, sizeof(char *) * (n > 0 ? n : 1)));
    for (int i = 0; i < n; ++i) resp->return_[i] = dup(soap, catalogue.manufacturers[i]);
}

std::string raw(const xsd__base64Binary *b);

// Lines "MCODE|MPN|STATUS" in the order of the keys. Code and number must both match exactly. A
// key that is incomplete or unknown gives no line, so the reply can be shorter than the request.
// It is a template because the two checkStatus operations have different key types.
template <class Key>
std::string status_of(int n, const Key *keys)
{
    std::string out;
    for (int i = 0; i < n && keys; ++i)
        for (const auto &p : catalogue.parts)
            if (keys[i].mcode && keys[i].mpn && p.mcode == keys[i].mcode && p.mpn == keys[i].mpn)
                out += p.mcode + "|" + p.mpn + "|" + std::to_string(p.status) + "\n";
    return out;
}

// Copies by length and not up to a zero byte, so gzip data arrives whole. A missing value becomes
// an empty string.
std::string raw(const xsd__base64Binary *b)
{
    return b && b->__ptr ? std::string(reinterpret_cast<char *>(b->__ptr), static_cast<size_t>(b->__size)) : "";
}

}  // namespace

// ---- ConfigurationManager
int __ConfigurationManager__getVersion(struct soap *soap, _ConfigurationManager1__getVersion *req,
                                       _ConfigurationManager1__getVersionResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    // The same text serves the getVersion of DorvakApplicationsServices, so one --version option
    // changes both.
    resp->return_ = dup(soap, version_text);
    return SOAP_OK;
}
int __ConfigurationManager__getUsageDescription(struct soap *soap, _ConfigurationManager1__getUsageDescription *req,
                                                _ConfigurationManager1__getUsageDescriptionResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = dup(soap, "sample catalogue peer");
    return SOAP_OK;
}
// ---- ManufacturersManager
int __ManufacturersManager__getAllManufacturersAsShortString(
    struct soap *soap, _ManufacturersManager1__getAllManufacturersAsShortString *req,
    _ManufacturersManager1__getAllManufacturersAsShortStringResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    manufacturer_list(soap, resp);
    return SOAP_OK;
}
// ---- PartsManager
int __PartsManager__checkStatus(struct soap *soap, _PartsManager1__checkStatus *req,
                                _PartsManager1__checkStatusResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = bytes(soap, status_of(req->__sizeparam5, req->param5));
    return SOAP_OK;
}
int __PartsManager__getPartsForPartsStatus(struct soap *soap, _PartsManager1__getPartsForPartsStatus *req,
                                           _PartsManager1__getPartsForPartsStatusResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    // Sends the status lines back unchanged. The operation of the same name in
    // DorvakApplicationsPartServices answers with compressed geometry instead.
    resp->return_ = bytes(soap, raw(req->param1));
    return SOAP_OK;
}
int __PartsManager__getPartMetaData(struct soap *soap, _PartsManager1__getPartMetaData *req,
                                    _PartsManager1__getPartMetaDataResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    // Uncompressed, and with the first parameter repeated in the text, so the reply shows which
    // value arrived.
    resp->return_ = bytes(soap, "metadata " + text(req->param1));
    return SOAP_OK;
}
int __PartsManager__findParts(struct soap *soap, _PartsManager1__findParts *req, _PartsManager1__findPartsResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    // Read from the inside out: the base64 bytes are uncompressed, the filter document is searched
    // and the matches are compressed again. A document sent without compression becomes an empty
    // string at gunzip, so find_parts never sees its filters.
    resp->return_ = bytes(soap, peer_forms::gzip(peer_forms::find_parts(peer_forms::gunzip(raw(req->param1)))));
    return SOAP_OK;
}
int __PartsManager__addTemporaryParts(struct soap *soap, _PartsManager1__addTemporaryParts *req,
                                      _PartsManager1__addTemporaryPartsResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    // The answer depends only on the number of parts sent. Nothing is added to the catalogue, so a
    // later search does not find them.
    resp->return_ = dup(soap, req->__sizeparam1 > 0 ? "True" : "False");
    return SOAP_OK;
}
// ---- GraphicsPackagesManager
int __GraphicsPackagesManager__getGraphicsPackagesByName(struct soap *soap,
                                                         _GraphicsPackagesManager1__getGraphicsPackagesByName *req,
                                                         _GraphicsPackagesManager1__getGraphicsPackagesByNameResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = bytes(soap, packages_named(req->__sizeparam1, req->param1));
    return SOAP_OK;
}
int __GraphicsPackagesManager__getGraphicsPackageMetaData(
    struct soap *soap, _GraphicsPackagesManager1__getGraphicsPackageMetaData *req,
    _GraphicsPackagesManager1__getGraphicsPackageMetaDataResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = bytes(soap, "package metadata " + text(req->param1));
    return SOAP_OK;
}
int __GraphicsPackagesManager__findPackageNames(struct soap *soap, _GraphicsPackagesManager1__findPackageNames *req,
                                                _GraphicsPackagesManager1__findPackageNamesResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    // The same round trip as in findParts: the request document is expected compressed and the
    // reply is compressed.
    resp->return_ = bytes(soap, peer_forms::gzip(peer_forms::find_packages(peer_forms::gunzip(raw(req->param1)))));
    return SOAP_OK;
}
// ---- ExtendedPartsManager
int __ExtendedPartsManager__searchPart(struct soap *soap, _ExtendedPartsManager1__searchPart *req,
                                       _ExtendedPartsManager1__searchPartResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = bytes(soap, search(req->param1, req->param2, req->param3));
    return SOAP_OK;
}
int __ExtendedPartsManager__searchPartWithConstraints(struct soap *soap,
                                                      _ExtendedPartsManager1__searchPartWithConstraints *req,
                                                      _ExtendedPartsManager1__searchPartWithConstraintsResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    // The maximum is param4 here, one place later than in searchPart. The handler does not read
    // param3, so the constraints do not narrow the result.
    resp->return_ = bytes(soap, search(req->param1, req->param2, req->param4));
    return SOAP_OK;
}
int __ExtendedPartsManager__addTemporaryParts(struct soap *soap, _ExtendedPartsManager1__addTemporaryParts *req,
                                              _ExtendedPartsManager1__addTemporaryPartsResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = bytes(soap, "True");
    return SOAP_OK;
}
// ---- ContentCreationManager
int __ContentCreationManager__getCreditTracking(struct soap *soap, _ContentCreationManager1__getCreditTracking *req,
                                                _ContentCreationManager1__getCreditTrackingResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = bytes(soap, "credits 12");
    return SOAP_OK;
}
int __ContentCreationManager__createZRMRequest(struct soap *soap, _ContentCreationManager1__createZRMRequest *req,
                                               _ContentCreationManager1__createZRMRequestResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    // The reply member is a pointer, so the value needs storage that outlives this function. A
    // local variable would be gone by the time the reply is written.
    resp->return_ = static_cast<xsd__boolean *>(soap_malloc(soap, sizeof(xsd__boolean)));
    *resp->return_ = req->__sizeparam3 > 0 ? true_ : false_;
    return SOAP_OK;
}
// ---- ManufacturerAliasesManager
int __ManufacturerAliasesManager__getAllManufacturersAliasAsShortString(
    struct soap *soap, _ManufacturerAliasesManager1__getAllManufacturersAliasAsShortString *req,
    _ManufacturerAliasesManager1__getAllManufacturersAliasAsShortStringResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    const int n = static_cast<int>(catalogue.aliases.size());
    resp->__sizereturn = n;
    // The same layout as in manufacturer_list: an array in context memory with room for at least
    // one pointer.
    resp->return_ = static_cast<char **>(soap_malloc(soap, sizeof(char *) * (n > 0 ? n : 1)));
    for (int i = 0; i < n; ++i) resp->return_[i] = dup(soap, catalogue.aliases[i]);
    return SOAP_OK;
}
int __ManufacturerAliasesManager__updateGKFManufacturersAlias(
    struct soap *soap, _ManufacturerAliasesManager1__updateGKFManufacturersAlias *req,
    _ManufacturerAliasesManager1__updateGKFManufacturersAliasResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    // Reports how many aliases were sent. This operation and the add and remove operations below
    // leave the catalogue as it is, so the alias list reads the same before and after them.
    resp->return_ = dup(soap, "updated " + std::to_string(req->__sizeparam1));
    return SOAP_OK;
}
int __ManufacturerAliasesManager__addGKFManufacturersAlias(
    struct soap *soap, _ManufacturerAliasesManager1__addGKFManufacturersAlias *req,
    _ManufacturerAliasesManager1__addGKFManufacturersAliasResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = dup(soap, "added " + std::to_string(req->__sizeparam1));
    return SOAP_OK;
}
int __ManufacturerAliasesManager__removeGKFManufacturersAlias(
    struct soap *soap, _ManufacturerAliasesManager1__removeGKFManufacturersAlias *req,
    _ManufacturerAliasesManager1__removeGKFManufacturersAliasResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = dup(soap, "removed " + std::to_string(req->__sizeparam1));
    return SOAP_OK;
}
int __ManufacturerAliasesManager__checkExistence(struct soap *soap, _ManufacturerAliasesManager1__checkExistence *req,
                                                 _ManufacturerAliasesManager1__checkExistenceResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    // A count without an array is treated as zero, so the loop never reads through a null pointer.
    const int n = req->__sizeparam1 > 0 && req->param1 ? req->__sizeparam1 : 0;
    resp->__sizereturn = n;
    resp->return_ = static_cast<xsd__boolean *>(soap_malloc(soap, sizeof(xsd__boolean) * (n > 0 ? n : 1)));
    // One answer for each request entry, at the same index, so the caller can pair them up.
    for (int i = 0; i < n; ++i) {
        const std::string name = text(req->param1[i].name);
        bool found = false;
        // The alias name is the last field of a row, so the end of the row is compared. For the
        // row "g|c|M|Acme" of 10 characters and the name "Acme", the comparison starts at 10 - 4 =
        // 6. The size test before it keeps that subtraction from wrapping around, and an empty
        // name is never found.
        for (const auto &a : catalogue.aliases)
            if (!name.empty() && a.size() > name.size() && a.compare(a.size() - name.size(), name.size(), name) == 0)
                found = true;
        resp->return_[i] = found ? true_ : false_;
    }
    return SOAP_OK;
}
// ---- DorvakApplicationsServices
int __DorvakApplicationsServices__getVersion(struct soap *soap, _DorvakApplicationsServices1__getVersion *req,
                                             _DorvakApplicationsServices1__getVersionResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = dup(soap, version_text);
    return SOAP_OK;
}
// ---- DorvakApplicationsManufacturerServices
int __DorvakApplicationsManufacturerServices__getAllManufacturersAsShortString(
    struct soap *soap, _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortString *req,
    _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortStringResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    manufacturer_list(soap, resp);
    return SOAP_OK;
}
// ---- DorvakApplicationsPartServices
int __DorvakApplicationsPartServices__checkStatus(struct soap *soap, _DorvakApplicationsPartServices1__checkStatus *req,
                                                  _DorvakApplicationsPartServices1__checkStatusResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = bytes(soap, status_of(req->__sizeparam5, req->param5));
    return SOAP_OK;
}
int __DorvakApplicationsPartServices__getPartsForPartsStatus(
    struct soap *soap, _DorvakApplicationsPartServices1__getPartsForPartsStatus *req,
    _DorvakApplicationsPartServices1__getPartsForPartsStatusResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    // The status lines are read as they come, without gunzip. Only the reply is compressed.
    resp->return_ = bytes(soap, peer_forms::gzip(peer_forms::geometry_of_status(raw(req->param1))));
    return SOAP_OK;
}
int __DorvakApplicationsPartServices__getPartMetaData(struct soap *soap,
                                                      _DorvakApplicationsPartServices1__getPartMetaData *req,
                                                      _DorvakApplicationsPartServices1__getPartMetaDataResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    // One text from the catalogue serves every part, whatever the request names.
    resp->return_ = bytes(soap, peer_forms::gzip(peer_forms::text("part_metadata")));
    return SOAP_OK;
}
int __DorvakApplicationsPartServices__findParts(struct soap *soap, _DorvakApplicationsPartServices1__findParts *req,
                                                _DorvakApplicationsPartServices1__findPartsResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = bytes(soap, peer_forms::gzip(peer_forms::find_parts(peer_forms::gunzip(raw(req->param1)))));
    return SOAP_OK;
}
int __DorvakApplicationsPartServices__searchPart(struct soap *soap, _DorvakApplicationsPartServices1__searchPart *req,
                                                 _DorvakApplicationsPartServices1__searchPartResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    // The part number "*" stays with search even in JSON mode, so the synthetic parts come as
    // uncompressed lines in both modes.
    if (json_search && !(req->param1 && strcmp(req->param1, "*") == 0)) {
        // An absent maximum is passed on as -1. A given one goes through unchanged, without the
        // default of 1000 that search applies.
        resp->return_ = bytes(soap, peer_forms::gzip(peer_forms::extended_search(
                                        text(req->param1), text(req->param2), req->param3 ? *req->param3 : -1)));
        return SOAP_OK;
    }
    resp->return_ = bytes(soap, search(req->param1, req->param2, req->param3));
    return SOAP_OK;
}
int __DorvakApplicationsPartServices__searchPartWithConstraints(
    struct soap *soap, _DorvakApplicationsPartServices1__searchPartWithConstraints *req,
    _DorvakApplicationsPartServices1__searchPartWithConstraintsResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = bytes(soap, search(req->param1, req->param2, req->param4));
    return SOAP_OK;
}
// ---- DorvakApplicationsPackageServices
int __DorvakApplicationsPackageServices__findPackageNames(struct soap *soap,
                                                          _DorvakApplicationsPackageServices1__findPackageNames *req,
                                                          _DorvakApplicationsPackageServices1__findPackageNamesResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = bytes(soap, peer_forms::gzip(peer_forms::find_packages(peer_forms::gunzip(raw(req->param1)))));
    return SOAP_OK;
}
int __DorvakApplicationsPackageServices__getGraphicsPackageMetaData(
    struct soap *soap, _DorvakApplicationsPackageServices1__getGraphicsPackageMetaData *req,
    _DorvakApplicationsPackageServices1__getGraphicsPackageMetaDataResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = bytes(soap, peer_forms::gzip(peer_forms::text("package_metadata")));
    return SOAP_OK;
}
int __DorvakApplicationsPackageServices__getGraphicsPackagesByName(
    struct soap *soap, _DorvakApplicationsPackageServices1__getGraphicsPackagesByName *req,
    _DorvakApplicationsPackageServices1__getGraphicsPackagesByNameResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    resp->return_ = bytes(soap, packages_named(req->__sizeparam1, req->param1));
    return SOAP_OK;
}
// ---- DorvakApplicationsPart2Services
int __DorvakApplicationsPart2Services__getPackagesAsXML(struct soap *soap,
                                                        _DorvakApplicationsPart2Services1__getPackagesAsXML *req,
                                                        _DorvakApplicationsPart2Services1__getPackagesAsXMLResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    // Only the first string is read, because it carries the whole JSON array of names. A request
    // without strings passes an empty text on.
    const std::string names = req->__sizeparam1 > 0 && req->param1 ? text(req->param1[0]) : "";
    resp->return_ = bytes(soap, peer_forms::gzip(peer_forms::packages_by_name(names)));
    return SOAP_OK;
}
int __DorvakApplicationsPart2Services__bomValidation(struct soap *soap,
                                                     _DorvakApplicationsPart2Services1__bomValidation *req,
                                                     _DorvakApplicationsPart2Services1__bomValidationResponse *resp)
{
    KVR_FAULT_ON_REQUEST(req);
    // The body is taken uncompressed and the reply is compressed, as in getPartsForPartsStatus
    // above.
    resp->return_ = bytes(soap, peer_forms::gzip(peer_forms::bom_validation(raw(req->param1))));
    return SOAP_OK;
}

// Exits with 2 for a catalogue it cannot read and with 1 when TLS or the port cannot be set up.
// Once listening, it does not return.
int main(int argc, char **argv)
{
    std::string file = KVR_DEFAULT_CATALOGUE;
    int port = 0;
    std::string cert, key;
    // Options are taken in pairs of name and value. An unknown name is skipped together with its
    // value, and a last argument without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--catalogue") == 0) {
            file = argv[i + 1];
        } else if (strcmp(argv[i], "--port") == 0) {
            // Text that is not a number gives 0, which lets the system pick a port.
            port = atoi(argv[i + 1]);
        } else if (strcmp(argv[i], "--version") == 0) {
            version_text = argv[i + 1];
        } else if (strcmp(argv[i], "--record") == 0) {
            record_file = argv[i + 1];
        } else if (strcmp(argv[i], "--search-form") == 0) {
            json_search = strcmp(argv[i + 1], "json") == 0;
        } else if (strcmp(argv[i], "--tls") == 0 && i + 2 < argc) {
            cert = argv[i + 1];
            key = argv[i + 2];
            // This option has two values, so it moves one argument further than the others.
            // Without the extra step the key file would be read as the next option name.
            ++i;
        }
    }
    try {
        // Two loads of the same file: this one fills the lists for the line replies, the next one
        // the data behind the peer_forms functions. Both run before the socket is bound, so a bad
        // file is reported before any client can connect.
        load(file);
        peer_forms::load(file);
    } catch (const std::exception &e) {
        fprintf(stderr, "kvr-soap-peer: cannot read %s: %s\n", file.c_str(), e.what());
        return 2;
    }
    // With keep-alive a client can send several requests over one connection, and soap_serve
    // handles them in turn.
    struct soap *soap = soap_new1(SOAP_IO_KEEPALIVE);
    // Lets a restarted peer bind the same port while connections of the previous run are still
    // waiting to expire.
    soap->bind_flags = SO_REUSEADDR;
    // Seconds. Connections are served one after another, so without a limit one silent client
    // would hold up all the others.
    soap->recv_timeout = 30;
    soap->send_timeout = 30;
    // Upper limit for an incoming message: 67,108,864 bytes.
    soap->maxlength = 64L * 1024 * 1024;
    // The order of these two lines matters. Saved after the replacement, http_parse would point to
    // parse_and_select, which would then call itself without end.
    http_parse = soap->fparse;
    soap->fparse = parse_and_select;
    const bool tls = !cert.empty();
    if (tls) {
        // no client certificate asked for; the certificate and key come from
        // two files, so they go onto the TLS context directly
        if (soap_ssl_server_context(soap, SOAP_SSL_NO_AUTHENTICATION, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr) != SOAP_OK ||
            soap->ctx == nullptr ||
            SSL_CTX_use_certificate_chain_file(soap->ctx, cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(soap->ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) {
            fprintf(stderr, "kvr-soap-peer: cannot use %s and %s\n", cert.c_str(), key.c_str());
            soap_print_fault(soap, stderr);
            return 1;
        }
    }
    // Bound to the loopback address, so only programs on this machine can connect. Up to about 16
    // connections wait in the queue while another is served.
    if (!soap_valid_socket(soap_bind(soap, "127.0.0.1", port, 16))) {
        soap_print_fault(soap, stderr);
        return 1;
    }
    sockaddr_in a = {};
    socklen_t len = sizeof a;
    // With port 0 the system chooses the number at bind time, so the real one has to be read back
    // from the socket before it can be printed.
    getsockname(soap->master, reinterpret_cast<sockaddr *>(&a), &len);
    printf("kvr-soap-peer listening on 127.0.0.1:%d\n", ntohs(a.sin_port));
    // Output to a pipe is buffered in blocks. Without the flush, a program that waits for this
    // line would not see it, because the loop below never ends.
    fflush(stdout);
    for (;;) {
        if (!soap_valid_socket(soap_accept(soap))) {
            soap_print_fault(soap, stderr);
            continue;
        }
        // The handshake has to finish before soap_serve reads the first HTTP byte. A failed one
        // ends this connection only, and the loop goes on with the next client.
        if (tls && soap_ssl_accept(soap) != SOAP_OK) {
            // the client refused the certificate, or spoke no TLS
            soap_print_fault(soap, stderr);
            soap_destroy(soap);
            soap_end(soap);
            continue;
        }
        // Reads the header through parse_and_select, calls the handler of the operation and sends
        // its reply. What dup and bytes allocated is used up when this returns.
        soap_serve(soap);
        // The order is fixed: soap_destroy deletes the managed C++ objects, then soap_end frees
        // the remaining data of the context. Without both calls, memory would grow with every
        // connection.
        soap_destroy(soap);
        soap_end(soap);
    }
}
