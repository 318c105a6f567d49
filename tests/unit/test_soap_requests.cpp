// Request bytes of the SOAP bindings, compared whole with texts written from
// the service definitions: one representative request per service, the HTTP
// framing, and the built-in endpoints and actions of every stub.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "clean_state.h"
#include "soap_expect.h"
#include "soap_test_support.h"

namespace {

using namespace kvr_test;

// One row of the table that drives the parameterised test: the call to make and the operation
// element it must put on the wire. The test picks the path, the SOAP version and the expected
// envelope from service_id, then runs call against a recording server and compares what arrived
// with body. Since call and body are written side by side by hand, a change to the data in one
// needs the same change in the other.
struct RequestCase {
    // Serves as the gtest parameter name, so it must be unique and hold only letters, digits and
    // underscores. It also steers the test: a name containing "_repeated" marks a case that sends
    // two requests and is judged on the second.
    const char *name;
    // Must name the service whose stub call uses, because the context, the URL path, the expected
    // envelope and the choice of content type are all derived from it.
    int service_id;
    // Bare operation name; the test puts "urn:" in front, so "getVersion" is expected in the
    // headers as "urn:getVersion".
    const char *action;
    // calls the stub on ctx with the endpoint and no response record
    std::function<int(struct soap *, const char *)> call;
    // Only the operation element with its children. The test passes it through expected_request
    // together with service_id before comparing, so no envelope belongs here.
    std::string body;
};

// gtest uses this to print the parameter when a test fails; without it the struct would be dumped
// as raw bytes. It must stay in the same namespace as RequestCase to be found by
// argument-dependent lookup.
std::ostream &operator<<(std::ostream &os, const RequestCase &c) { return os << c.name; }

// The request structs hold non-const char pointers, while the cases use string literals. The cast
// only satisfies the type: writing through the result would be undefined behaviour, so it suits
// data that is just read for sending.
char *S(const char *s) { return const_cast<char *>(s); }

// Wraps a buffer without copying it, so the caller's array has to stay alive until the stub has
// returned. n is the number of bytes to encode, which for a text array must leave out the closing
// NUL.
xsd__base64Binary bytes(unsigned char *p, int n)
{
    xsd__base64Binary b;
    b.__ptr = p;
    b.__size = n;
    return b;
}

// Builds the table. In each call the request points at locals of the lambda, which works because
// the stub writes the request before it returns. In the expected texts the prefix is the part of
// the C++ type name before the double underscore, so ConfigurationManager8__RequestDescriptor
// becomes "ConfigurationManager8". These numbers differ from service to service and can't be
// carried over from one case to the next.
std::vector<RequestCase> request_cases()
{
    std::vector<RequestCase> v;
    v.push_back({"ConfigurationManager_getVersion", 0, "getVersion",
                 [](struct soap *s, const char *url) {
                     TestDescriptor<ConfigurationManager8__RequestDescriptor, ConfigurationManager13__ClientDetails> d;
                     _ConfigurationManager1__getVersion req{};
                     req.param0 = &d.rd;
                     return soap_call___ConfigurationManager__getVersion(s, url, nullptr, &req, nullptr);
                 },
                 el("ConfigurationManager1:getVersion",
                    el("ConfigurationManager1:param0",
                       expected_descriptor("ConfigurationManager8", "ConfigurationManager13")))});
    v.push_back({"ManufacturersManager_getAllManufacturersAsShortString", 1, "getAllManufacturersAsShortString",
                 [](struct soap *s, const char *url) {
                     // The arguments given to TestDescriptor have to be repeated in
                     // expected_descriptor: the false here is matched by the false at the end of
                     // the expected text, and cases without arguments leave both at their
                     // defaults.
                     TestDescriptor<ManufacturersManager8__RequestDescriptor, ManufacturersManager12__ClientDetails> d(false);
                     _ManufacturersManager1__getAllManufacturersAsShortString req{};
                     req.param0 = &d.rd;
                     return soap_call___ManufacturersManager__getAllManufacturersAsShortString(s, url, nullptr, &req,
                                                                                              nullptr);
                 },
                 el("ManufacturersManager1:getAllManufacturersAsShortString",
                    el("ManufacturersManager1:param0",
                       expected_descriptor("ManufacturersManager8", "ManufacturersManager12", false)))});
    // The widest request of the older services: a nested struct, two booleans, an array of one
    // item and an array of two. The expected text pins down the order of the elements as well as
    // their values.
    v.push_back(
        {"PartsManager_checkStatus", 2, "checkStatus",
         [](struct soap *s, const char *url) {
             TestDescriptor<PartsManager11__RequestDescriptor, PartsManager16__ClientDetails> d;
             PartsManager9__TemporaryDataOption opt;
             opt.temporaryOption = S("only");
             // Booleans and integers are passed by pointer, so that a null pointer can mean
             // "absent". A false value therefore needs a variable to point at, and is sent as an
             // element with the text "false" instead of being left out.
             enum xsd__boolean no = false_, yes = true_;
             int one = 1;
             PartsManager10__Location site;
             // Five flags may share one variable because they are only read. The order of
             // assignment has no effect on the output: the expected text has corporate,
             // description, id, local, location, remote, site and then quilm.
             site.corporate = site.local = site.remote = site.site = site.quilm = &no;
             site.description = S("Local ZRM Server");
             site.id = &one;
             site.location = S("Site");
             PartsManager13__MpnMcode keys[2];
             keys[0].mcode = S("VISH");
             keys[0].mpn = S("CRCW060310K0FKEA");
             keys[1].mcode = S("ACME");
             keys[1].mpn = S("AC0603-100K");
             _PartsManager1__checkStatus req{};
             req.param0 = &d.rd;
             req.param1 = &opt;
             req.param2 = &yes;
             req.param3 = &no;
             req.__sizeparam4 = 1;
             req.param4 = &site;
             // The count field tells the serializer how many items param5 points at. There is no
             // wrapper element around the list: two keys give two sibling param5 elements in array
             // order, VISH first and ACME second.
             req.__sizeparam5 = 2;
             req.param5 = keys;
             return soap_call___PartsManager__checkStatus(s, url, nullptr, &req, nullptr);
         },
         el("PartsManager1:checkStatus",
            el("PartsManager1:param0", expected_descriptor("PartsManager11", "PartsManager16")) +
                el("PartsManager1:param1", el("PartsManager9:temporaryOption", "only")) +
                el("PartsManager1:param2", "true") + el("PartsManager1:param3", "false") +
                el("PartsManager1:param4",
                   el("PartsManager10:corporate", "false") + el("PartsManager10:description", "Local ZRM Server") +
                       el("PartsManager10:id", "1") + el("PartsManager10:local", "false") +
                       el("PartsManager10:location", "Site") + el("PartsManager10:remote", "false") +
                       el("PartsManager10:site", "false") + el("PartsManager10:quilm", "false")) +
                el("PartsManager1:param5",
                   el("PartsManager13:mcode", "VISH") + el("PartsManager13:mpn", "CRCW060310K0FKEA")) +
                el("PartsManager1:param5", el("PartsManager13:mcode", "ACME") + el("PartsManager13:mpn", "AC0603-100K")))});
    v.push_back({"GraphicsPackagesManager_getGraphicsPackagesByName", 3, "getGraphicsPackagesByName",
                 [](struct soap *s, const char *url) {
                     TestDescriptor<GraphicsPackagesManager9__RequestDescriptor, GraphicsPackagesManager12__ClientDetails> d;
                     // The same repetition for plain strings: the array holds char pointers, and
                     // each of the two names becomes its own param1 element.
                     char *names[2] = {S("R0603"), S("SOT23-3")};
                     _GraphicsPackagesManager1__getGraphicsPackagesByName req{};
                     req.param0 = &d.rd;
                     req.__sizeparam1 = 2;
                     req.param1 = names;
                     return soap_call___GraphicsPackagesManager__getGraphicsPackagesByName(s, url, nullptr, &req,
                                                                                          nullptr);
                 },
                 el("GraphicsPackagesManager1:getGraphicsPackagesByName",
                    el("GraphicsPackagesManager1:param0",
                       expected_descriptor("GraphicsPackagesManager9", "GraphicsPackagesManager12")) +
                        el("GraphicsPackagesManager1:param1", "R0603") +
                        el("GraphicsPackagesManager1:param1", "SOT23-3"))});
    v.push_back({"ExtendedPartsManager_searchPartWithConstraints", 4, "searchPartWithConstraints",
                 [](struct soap *s, const char *url) {
                     TestDescriptor<ExtendedPartsManager7__RequestDescriptor, ExtendedPartsManager5__ClientDetails> d(false);
                     int max = 10;
                     _ExtendedPartsManager1__searchPartWithConstraints req{};
                     req.param0 = &d.rd;
                     req.param1 = S("CRCW060310K0FKEA");
                     req.param2 = S("VISH");
                     // param3 is skipped on purpose and stays null from the {} initialisation. The
                     // expected text therefore goes straight from param2 to param4, which shows
                     // that a missing optional parameter leaves no empty element behind and does
                     // not shift the later ones.
                     req.param4 = &max;
                     return soap_call___ExtendedPartsManager__searchPartWithConstraints(s, url, nullptr, &req, nullptr);
                 },
                 el("ExtendedPartsManager1:searchPartWithConstraints",
                    el("ExtendedPartsManager1:param0",
                       expected_descriptor("ExtendedPartsManager7", "ExtendedPartsManager5", false)) +
                        el("ExtendedPartsManager1:param1", "CRCW060310K0FKEA") +
                        el("ExtendedPartsManager1:param2", "VISH") + el("ExtendedPartsManager1:param4", "10"))});
    v.push_back({"ContentCreationManager_createZRMRequest", 5, "createZRMRequest",
                 [](struct soap *s, const char *url) {
                     TestDescriptor<ContentCreationManager4__RequestDescriptor, ContentCreationManager9__ClientDetails> d;
                     // An array that is present but counted as empty. C++ has no zero-length
                     // arrays, so one unused slot supplies a non-null pointer while the count is
                     // 0; no param3 element may appear between param2 and param4.
                     ContentCreationManager7__MpnMcode none[1] = {};
                     _ContentCreationManager1__createZRMRequest req{};
                     req.param0 = &d.rd;
                     req.param1 = S("a");
                     req.param2 = S("b");
                     req.__sizeparam3 = 0;
                     req.param3 = none;
                     req.param4 = S("c");
                     return soap_call___ContentCreationManager__createZRMRequest(s, url, nullptr, &req, nullptr);
                 },
                 el("ContentCreationManager1:createZRMRequest",
                    el("ContentCreationManager1:param0",
                       expected_descriptor("ContentCreationManager4", "ContentCreationManager9")) +
                        el("ContentCreationManager1:param1", "a") + el("ContentCreationManager1:param2", "b") +
                        el("ContentCreationManager1:param4", "c"))});
    v.push_back({"ManufacturerAliasesManager_checkExistence", 6, "checkExistence",
                 [](struct soap *s, const char *url) {
                     TestDescriptor<ManufacturerAliasesManager4__RequestDescriptor, ManufacturerAliasesManager9__ClientDetails> d;
                     // The four fields are sent in the order guid, customerId, manufacturerMcode,
                     // name, as nested elements with the prefix of the alias type and not that of
                     // the operation.
                     ManufacturerAliasesManager5__GKFManufacturerAlias alias;
                     alias.guid = S("G1");
                     alias.customerId = S("C1");
                     alias.manufacturerMcode = S("VISH");
                     alias.name = S("Vishay Intertech");
                     _ManufacturerAliasesManager1__checkExistence req{};
                     req.param0 = &d.rd;
                     req.__sizeparam1 = 1;
                     req.param1 = &alias;
                     return soap_call___ManufacturerAliasesManager__checkExistence(s, url, nullptr, &req, nullptr);
                 },
                 el("ManufacturerAliasesManager1:checkExistence",
                    el("ManufacturerAliasesManager1:param0",
                       expected_descriptor("ManufacturerAliasesManager4", "ManufacturerAliasesManager9")) +
                        el("ManufacturerAliasesManager1:param1",
                           el("ManufacturerAliasesManager5:guid", "G1") +
                               el("ManufacturerAliasesManager5:customerId", "C1") +
                               el("ManufacturerAliasesManager5:manufacturerMcode", "VISH") +
                               el("ManufacturerAliasesManager5:name", "Vishay Intertech")))});
    v.push_back({"DorvakApplicationsServices_getVersion", 7, "getVersion",
                 [](struct soap *s, const char *url) {
                     // Passes two texts to the descriptor in addition to the flag; the same "T1"
                     // and "D1" go to expected_descriptor, so both sides have to change together.
                     TestDescriptor<DorvakApplicationsServices4__RequestDescriptor, DorvakApplicationsServices2__ClientDetails> d(
                         true, "T1", "D1");
                     _DorvakApplicationsServices1__getVersion req{};
                     req.param0 = &d.rd;
                     return soap_call___DorvakApplicationsServices__getVersion(s, url, nullptr, &req, nullptr);
                 },
                 el("DorvakApplicationsServices1:getVersion",
                    el("DorvakApplicationsServices1:param0",
                       expected_descriptor("DorvakApplicationsServices4", "DorvakApplicationsServices2", true, "T1", "D1")))});
    v.push_back({"DorvakApplicationsManufacturerServices_getAllManufacturersAsShortString", 8,
                 "getAllManufacturersAsShortString",
                 [](struct soap *s, const char *url) {
                     // Same operation name as the case for service 1, but the descriptor types
                     // have other prefix numbers and the default arguments are used instead of
                     // false.
                     TestDescriptor<DorvakApplicationsManufacturerServices4__RequestDescriptor,
                                    DorvakApplicationsManufacturerServices2__ClientDetails>
                         d;
                     _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortString req{};
                     req.param0 = &d.rd;
                     return soap_call___DorvakApplicationsManufacturerServices__getAllManufacturersAsShortString(
                         s, url, nullptr, &req, nullptr);
                 },
                 el("DorvakApplicationsManufacturerServices1:getAllManufacturersAsShortString",
                    el("DorvakApplicationsManufacturerServices1:param0",
                       expected_descriptor("DorvakApplicationsManufacturerServices4",
                                           "DorvakApplicationsManufacturerServices2")))});
    v.push_back({"DorvakApplicationsPartServices_findParts", 9, "findParts",
                 [](struct soap *s, const char *url) {
                     TestDescriptor<DorvakApplicationsPartServices6__RequestDescriptor,
                                    DorvakApplicationsPartServices4__ClientDetails>
                         d;
                     // Binary data with a zero byte at the end, so a serializer that treated it as
                     // a C string would lose that byte. The four bytes 1f 8b 08 00 encode to
                     // "H4sIAA==": three bytes give "H4sI" and the last one gives "AA" plus two
                     // padding signs.
                     unsigned char gz[4] = {0x1f, 0x8b, 0x08, 0x00};
                     xsd__base64Binary filter = bytes(gz, 4);
                     _DorvakApplicationsPartServices1__findParts req{};
                     req.param0 = &d.rd;
                     req.param1 = &filter;
                     return soap_call___DorvakApplicationsPartServices__findParts(s, url, nullptr, &req, nullptr);
                 },
                 el("DorvakApplicationsPartServices1:findParts",
                    el("DorvakApplicationsPartServices1:param0",
                       expected_descriptor("DorvakApplicationsPartServices6", "DorvakApplicationsPartServices4")) +
                        el("DorvakApplicationsPartServices1:param1", "H4sIAA=="))});
    v.push_back({"DorvakApplicationsPackageServices_getGraphicsPackageMetaData", 10, "getGraphicsPackageMetaData",
                 [](struct soap *s, const char *url) {
                     TestDescriptor<DorvakApplicationsPackageServices4__RequestDescriptor,
                                    DorvakApplicationsPackageServices2__ClientDetails>
                         d(true, "T1", "D1");
                     _DorvakApplicationsPackageServices1__getGraphicsPackageMetaData req{};
                     req.param0 = &d.rd;
                     // An empty string is not the same as null: the pointer is set, so the param1
                     // element must be sent with nothing inside it.
                     req.param1 = S("");
                     return soap_call___DorvakApplicationsPackageServices__getGraphicsPackageMetaData(s, url, nullptr,
                                                                                                      &req, nullptr);
                 },
                 el("DorvakApplicationsPackageServices1:getGraphicsPackageMetaData",
                    el("DorvakApplicationsPackageServices1:param0",
                       expected_descriptor("DorvakApplicationsPackageServices4", "DorvakApplicationsPackageServices2",
                                           true, "T1", "D1")) +
                        el("DorvakApplicationsPackageServices1:param1", ""))});
    v.push_back({"DorvakApplicationsPart2Services_bomValidation", 11, "bomValidation",
                 [](struct soap *s, const char *url) {
                     TestDescriptor<DorvakApplicationsPart2Services4__RequestDescriptor,
                                    DorvakApplicationsPart2Services2__ClientDetails>
                         d;
                     static unsigned char json[] = "{\"bom\":[]}";
                     // The array has 11 bytes including the NUL, and 10 leaves it out. Ten bytes
                     // encode to 16 characters, the last group being "fQ==" for the closing brace;
                     // with 11 the NUL would be encoded too and the text would differ.
                     xsd__base64Binary doc = bytes(json, 10);
                     _DorvakApplicationsPart2Services1__bomValidation req{};
                     req.param0 = &d.rd;
                     req.param1 = &doc;
                     return soap_call___DorvakApplicationsPart2Services__bomValidation(s, url, nullptr, &req, nullptr);
                 },
                 el("DorvakApplicationsPart2Services1:bomValidation",
                    el("DorvakApplicationsPart2Services1:param0",
                       expected_descriptor("DorvakApplicationsPart2Services4", "DorvakApplicationsPart2Services2")) +
                        el("DorvakApplicationsPart2Services1:param1", "eyJib20iOltdfQ=="))});
    v.push_back(
        {"DorvakApplicationsPartServices_checkStatus", 9, "checkStatus",
         [](struct soap *s, const char *url) {
             TestDescriptor<DorvakApplicationsPartServices6__RequestDescriptor, DorvakApplicationsPartServices4__ClientDetails> d;
             DorvakApplicationsPartServices2__TemporaryDataOption opt;
             opt.temporaryOption = S("exclude");
             enum xsd__boolean no = false_;
             // The ids need storage that outlives the loop below, since each location keeps a
             // pointer to its id. Pointing at the loop counter would leave both with a dangling
             // address by the time the stub reads them.
             int ids[2] = {1, 2};
             DorvakApplicationsPartServices3__Location locations[2];
             // Each row is location first and description second, the order in which the loop
             // reads them. Row 0 with id 1 becomes Site, row 1 with id 2 becomes Corporate.
             const char *names[2][2] = {{"Site", "Local ZRM Server"}, {"Corporate", "Corporate ZRM Server"}};
             for (int i = 0; i < 2; ++i) {
                 DorvakApplicationsPartServices3__Location &l = locations[i];
                 l.corporate = l.local = l.remote = l.site = l.quilm = &no;
                 l.location = S(names[i][0]);
                 l.description = S(names[i][1]);
                 l.id = &ids[i];
             }
             DorvakApplicationsPartServices2__MpnMcode key;
             key.mcode = S("VISH");
             key.mpn = S("SI2302CDS");
             _DorvakApplicationsPartServices1__checkStatus req;
             req.param0 = &d.rd;
             req.param1 = &opt;
             req.param2 = &no;
             req.param3 = &no;
             req.__sizeparam4 = 2;
             req.param4 = locations;
             req.__sizeparam5 = 1;
             req.param5 = &key;
             return soap_call___DorvakApplicationsPartServices__checkStatus(s, url, nullptr, &req, nullptr);
         },
         [] {
             // The lambda is called on the spot, so the expected text is built once while the
             // table is filled, not when the test runs. It exists to give the long prefix and the
             // repeated location block local names.
             const std::string P = "DorvakApplicationsPartServices";
             // Yields one whole param4 element. name goes into the location child and text into
             // description, although description comes earlier in the output; the flags are fixed
             // to false to match the single shared variable in the call.
             auto location = [&](const char *name, const char *text, const char *id) {
                 return el(P + "1:param4", el(P + "3:corporate", "false") + el(P + "3:description", text) +
                                               el(P + "3:id", id) + el(P + "3:local", "false") +
                                               el(P + "3:location", name) + el(P + "3:remote", "false") +
                                               el(P + "3:site", "false") + el(P + "3:quilm", "false"));
             };
             return el(P + "1:checkStatus",
                       el(P + "1:param0", expected_descriptor(P + "6", P + "4")) +
                           el(P + "1:param1", el(P + "2:temporaryOption", "exclude")) + el(P + "1:param2", "false") +
                           el(P + "1:param3", "false") + location("Site", "Local ZRM Server", "1") +
                           location("Corporate", "Corporate ZRM Server", "2") +
                           el(P + "1:param5", el(P + "2:mcode", "VISH") + el(P + "2:mpn", "SI2302CDS")));
         }()});
    v.push_back({"DorvakApplicationsPartServices_searchPart", 9, "searchPart",
                 [](struct soap *s, const char *url) {
                     TestDescriptor<DorvakApplicationsPartServices6__RequestDescriptor,
                                    DorvakApplicationsPartServices4__ClientDetails>
                         d(true, "T1", "D1");
                     // Overrides one field after the descriptor has set its own value, so the
                     // expected text needs the same replacement below.
                     d.rd.attachmentContentType = S("xml");
                     int max = 1000;
                     _DorvakApplicationsPartServices1__searchPart req;
                     req.param0 = &d.rd;
                     req.param1 = S("CRCW0603");
                     req.param2 = S("VISH");
                     req.param3 = &max;
                     return soap_call___DorvakApplicationsPartServices__searchPart(s, url, nullptr, &req, nullptr);
                 },
                 [] {
                     const std::string P = "DorvakApplicationsPartServices";
                     std::string rd = expected_descriptor(P + "6", P + "4", true, "T1", "D1");
                     // Swaps the default content type for "xml" in the finished descriptor text.
                     // The search includes the angle brackets so that only a complete element
                     // value matches; adding 1 steps over the ">" and 4 is the length of the old
                     // value, which leaves both tags intact. If the default value in the helper
                     // changes, this search text has to follow.
                     rd.replace(rd.find(">vQNV<") + 1, 4, "xml");
                     return el(P + "1:searchPart", el(P + "1:param0", rd) + el(P + "1:param1", "CRCW0603") +
                                                       el(P + "1:param2", "VISH") + el(P + "1:param3", "1000"));
                 }()});
    // nothing present: the operation element without children
    v.push_back({"DorvakApplicationsPackageServices_findPackageNames_empty", 10, "findPackageNames",
                 [](struct soap *s, const char *url) {
                     // No field is assigned, not even the descriptor, so the expected text holds
                     // only if a newly declared request starts with null pointers.
                     _DorvakApplicationsPackageServices1__findPackageNames req;
                     return soap_call___DorvakApplicationsPackageServices__findPackageNames(s, url, nullptr, &req, nullptr);
                 },
                 "<DorvakApplicationsPackageServices1:findPackageNames></DorvakApplicationsPackageServices1:findPackageNames>"});
    // a count without an array, and a null text among the items: no element
    v.push_back({"DorvakApplicationsPart2Services_getPackagesAsXML_repeated", 11, "getPackagesAsXML",
                 [](struct soap *s, const char *url) {
                     _DorvakApplicationsPart2Services1__getPackagesAsXML req;
                     // First call: the count says 2 while param1 is still null. The stub has to
                     // check the pointer before it walks the items; the test then looks for
                     // ":param1" in this first request and expects none.
                     req.__sizeparam1 = 2;
                     int rc = soap_call___DorvakApplicationsPart2Services__getPackagesAsXML(s, url, nullptr, &req, nullptr);
                     // Second call: of three items the null one is dropped and the empty one is
                     // kept, so two param1 elements remain. The quotes inside the first text are
                     // expected unescaped, as XML allows in element content.
                     char *names[3] = {S("[\"R0603\",\"SOT23-3\"]"), nullptr, S("")};
                     req.__sizeparam1 = 3;
                     req.param1 = names;
                     // The requests ask for keep-alive, so the context could try to reuse its
                     // socket for the second call. Dropping it first makes that call open a new
                     // connection.
                     soap_force_closesock(s);  // the server closed its end
                     if (rc == 0) rc = soap_call___DorvakApplicationsPart2Services__getPackagesAsXML(s, url, nullptr, &req, nullptr);
                     // Carries the first failure: if the first call fails, the second is not made
                     // and the test sees the error code.
                     return rc;
                 },
                 el("DorvakApplicationsPart2Services1:getPackagesAsXML",
                    el("DorvakApplicationsPart2Services1:param1", "[\"R0603\",\"SOT23-3\"]") +
                        el("DorvakApplicationsPart2Services1:param1", ""))});
    return v;
}

class SoapRequestBytes : public kvr_test::CleanTestWithParam<RequestCase> {};

// Runs one case against a local recording server, then checks the request line, the headers and
// the body of what was received. The headers are searched for one by one, so their order is left
// open, while the body has to match as a whole.
TEST_P(SoapRequestBytes, WholeRequestAsWritten)
{
    const RequestCase &c = GetParam();
    // The 2 fits the repeated case, which sends two requests; the other cases send one.
    RecordingServer srv("", 2);
    SoapContext ctx(c.service_id);
    // Used twice: to build the URL handed to the stub and to check the request line, so the stub
    // must send the path of the given endpoint unchanged.
    const std::string path = std::string("/gateway2/services/") + soap_service_name(c.service_id);
    // no response record: the stub sends and returns without reading
    ASSERT_EQ(0, c.call(ctx, srv.url(path).c_str()));
    // a case of two calls is checked on its second request
    const bool second = std::string(c.name).find("_repeated") != std::string::npos;
    // The leading colon makes the search independent of the namespace prefix. This is the only
    // check made on the first request of such a case.
    if (second) {
        EXPECT_EQ(std::string::npos, srv.request(0).find(":param1"));
    }
    const std::string req = srv.request(second ? 1 : 0);
    const std::string head = RecordingServer::head_of(req);
    const std::string action = std::string("urn:") + c.action;

    EXPECT_EQ("POST " + path + " HTTP/1.1", head.substr(0, head.find("\r\n")));
    // SOAP 1.2 carries the action as a parameter of the application/soap+xml content type, whereas
    // SOAP 1.1 uses text/xml and leaves the action to its own header.
    if (expected_soap12(c.service_id)) {
        EXPECT_NE(std::string::npos,
                  head.find("\r\nContent-Type: application/soap+xml; charset=utf-8; action=\"" + action + "\"\r\n"))
            << head;
    } else {
        EXPECT_NE(std::string::npos, head.find("\r\nContent-Type: text/xml; charset=utf-8\r\n")) << head;
    }
    // Expected for both SOAP versions, so 1.2 requests name the action twice. There is no line
    // break at the end of the search text, which lets the header match even when it is the last
    // one in the head.
    EXPECT_NE(std::string::npos, head.find("\r\nSOAPAction: \"" + action + "\"")) << head;
    EXPECT_NE(std::string::npos, head.find("\r\nConnection: keep-alive\r\n")) << head;
    const std::string body = RecordingServer::body_of(req);
    // Line breaks after the envelope are cut off before comparing, so they don't count as a
    // difference; those inside it still do. For a body with no other characters the search gives
    // npos, adding 1 wraps to 0, and the comparison runs against an empty string and fails.
    EXPECT_EQ(expected_request(c.service_id, c.body), body.substr(0, body.find_last_not_of("\r\n") + 1));
    // Uses the untrimmed size, because Content-Length has to cover the trailing line breaks that
    // the comparison above ignores.
    EXPECT_NE(std::string::npos, head.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"));
}

// request_cases() supplies at least one case for each id from 0 to 11, with further ones for 9, 10
// and 11. The generator uses the case name in place of gtest's running index, so a single case can
// be selected by name and keeps that name when rows are added.
INSTANTIATE_TEST_SUITE_P(OnePerService, SoapRequestBytes, ::testing::ValuesIn(request_cases()),
                         [](const ::testing::TestParamInfo<RequestCase> &i) { return std::string(i.param.name); });

}  // namespace
