// Reading replies and faults with the SOAP bindings, against scripted bytes
// on loopback; the built-in endpoint and action of every stub.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "clean_state.h"
#include "soap_expect.h"
#include "soap_test_support.h"

namespace {

using namespace kvr_test;

// The runtime matches elements by namespace URI and not by prefix, so a reply to services 7, 8, 9
// and 11 must declare exactly this URI. Services 5 and 6 answer under a different one, which their
// helpers below declare themselves.
const char *const G2 = "https://gateway.zrm.dorvak.example/gateway2/services";

// The declaration starts with a space because it is pasted into the envelope's start tag, and
// because callers append further declarations that start the same way. Another prefix changes only
// the name that the body's elements must then use.
std::string ns1(const std::string &prefix = "p") { return std::string(" xmlns:") + prefix + "=\"" + G2 + "\""; }

// Runs call against a server answering with an envelope around body.
template <class F>
int with_reply(int service_id, const std::string &body, F call, bool soap12 = true, const std::string &xmlns = ns1())
{
    // One flag picks both the envelope namespace and the media type, so that the two cannot
    // disagree. A SOAP 1.1 envelope goes out as text/xml, a SOAP 1.2 one as application/soap+xml.
    RecordingServer srv(http_reply(soap_envelope(body, soap12, xmlns), 200,
                                   soap12 ? "application/soap+xml; charset=utf-8" : "text/xml; charset=utf-8"));
    // What the runtime reads from a reply is held in memory of the context, and the context ends
    // with this function. The callback therefore has to copy out whatever its caller still needs;
    // the int it returns is passed on unchanged.
    SoapContext ctx(service_id);
    return call(ctx.get(), srv.url().c_str());
}

// getVersion of DorvakApplicationsServices: the text reply.
struct VersionReply {
    int rc = -1;
    // Tells a missing or nil return from an empty one: text is "" in both cases, but only a return
    // element that was read as a string sets this to true.
    bool has = false;
    std::string text;
};
VersionReply get_version(const std::string &body, bool soap12 = true, const std::string &xmlns = ns1())
{
    VersionReply out;
    out.rc = with_reply(7, body, [&](struct soap *s, const char *url) {
        _DorvakApplicationsServices1__getVersion req;
        _DorvakApplicationsServices1__getVersionResponse resp;
        const int rc = soap_call___DorvakApplicationsServices__getVersion(s, url, nullptr, &req, &resp);
        // The response object and the string it points to are gone once with_reply is back, so the
        // pointer is reduced to a flag and a copy here. The null test comes first because a
        // std::string must not be assigned from a null pointer.
        out.has = resp.return_ != nullptr;
        if (resp.return_) out.text = resp.return_;
        return rc;
    }, soap12, xmlns);
    return out;
}

class SoapReplies : public kvr_test::CleanTest {};

TEST_F(SoapReplies, TextReturn)
{
    auto r = get_version("<p:getVersionResponse><p:return>7.2.1</p:return></p:getVersionResponse>");
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ("7.2.1", r.text);

    // The return element is optional: without it the call still succeeds and the pointer stays
    // null. A caller that looks at the result code alone cannot tell this from a reply with a
    // text.
    r = get_version("<p:getVersionResponse/>");
    EXPECT_EQ(0, r.rc);
    EXPECT_FALSE(r.has);

    // The xsi prefix has to be declared in the envelope for the nil attribute to be understood. A
    // nil return then gives the same result as an absent one: code 0 and no text.
    r = get_version("<p:getVersionResponse><p:return xsi:nil=\"true\"/></p:getVersionResponse>", true,
                    ns1() + " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
    EXPECT_EQ(0, r.rc);
    EXPECT_FALSE(r.has);

    // the first of two, unknown children skipped
    r = get_version("<p:getVersionResponse><p:other><p:x>1</p:x></p:other><p:return>first</p:return>"
                    "<p:return>second</p:return></p:getVersionResponse>");
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ("first", r.text);

    // an empty text is a text, not none
    r = get_version("<p:getVersionResponse><p:return></p:return></p:getVersionResponse>");
    EXPECT_EQ(0, r.rc);
    EXPECT_TRUE(r.has);
    EXPECT_EQ("", r.text);
}

TEST_F(SoapReplies, BodyAfterTheResponseElement)
{
    // a known element of the service (its fault element) is read and dropped
    auto r = get_version("<p:getVersionResponse><p:return>v</p:return></p:getVersionResponse>"
                         "<p:DomainException><p:DomainException/></p:DomainException>");
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ("v", r.text);
    // the runtime also skips an unknown element there (not a tag mismatch)
    r = get_version("<p:getVersionResponse><p:return>v</p:return></p:getVersionResponse><p:unknown><p:x/></p:unknown>");
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ("v", r.text);
    // another response element and no fault: the runtime gives the reply's
    // HTTP status (200) as the error number
    r = get_version("<p:getUsageDescriptionResponse><p:return>v</p:return></p:getUsageDescriptionResponse>");
    EXPECT_EQ(200, r.rc);
}

// Unknown children are normally skipped, as the p:other element in TextReturn is. The two replies
// here show the exceptions: an element in the envelope's own namespace is a mismatch, and so the
// valid return that follows it does not rescue the call.
TEST_F(SoapReplies, UnknownChildInTheEnvelopeNamespaceFails)
{
    auto r = get_version("<p:getVersionResponse><SOAP-ENV:Header/><p:return>v</p:return></p:getVersionResponse>");
    EXPECT_EQ(SOAP_TAG_MISMATCH, r.rc);
    // The element p:x would be skipped like any unknown child of the service's namespace. The
    // mustUnderstand attribute is what turns the skip into an error.
    r = get_version("<p:getVersionResponse><p:x SOAP-ENV:mustUnderstand=\"true\"/><p:return>v</p:return>"
                    "</p:getVersionResponse>");
    EXPECT_EQ(SOAP_MUSTUNDERSTAND, r.rc);
}

TEST_F(SoapReplies, EnvelopeVersionAgainstTheTable)
{
    // SOAP 1.1 reply on a SOAP 1.2 table: refused
    auto r = get_version("<p:getVersionResponse><p:return>v</p:return></p:getVersionResponse>", false);
    EXPECT_EQ(SOAP_TAG_MISMATCH, r.rc);

    // SOAP 1.2 reply on a SOAP 1.1 table (DorvakApplicationsPart2Services): accepted
    struct soap *seen = nullptr;
    // Filled inside the callback, because the context that holds the version no longer exists when
    // with_reply returns.
    int version = 0;
    // The text AAE= decodes to the two bytes 0 and 1, which is why the callback expects a size of
    // 2.
    const int rc = with_reply(11, "<p:bomValidationResponse><p:return>AAE=</p:return></p:bomValidationResponse>",
                              [&](struct soap *s, const char *url) {
                                  _DorvakApplicationsPart2Services1__bomValidation req;
                                  _DorvakApplicationsPart2Services1__bomValidationResponse resp;
                                  int rc = soap_call___DorvakApplicationsPart2Services__bomValidation(s, url, nullptr,
                                                                                                      &req, &resp);
                                  // Kept only to show that the callback ran. The context is
                                  // destroyed before the check below, so the pointer may be
                                  // compared with null but not followed.
                                  seen = s;
                                  version = s->version;
                                  // A call that succeeds without the two expected bytes is turned
                                  // into -100, so that the single check of rc after with_reply
                                  // also covers the data. An error of the call itself is left as
                                  // it is, since the test is made only when rc is 0.
                                  if (rc == 0 && (resp.return_ == nullptr || resp.return_->__size != 2)) rc = -100;
                                  return rc;
                              });
    EXPECT_EQ(0, rc);
    EXPECT_NE(nullptr, seen);
    // The version held in the context follows the reply and not the table: the request went out as
    // SOAP 1.1, and after the SOAP 1.2 reply the value is 2.
    EXPECT_EQ(2, version);

    // an XML Schema instance namespace of another year binds through its pattern
    r = get_version("<p:getVersionResponse><p:return xsi:type=\"xsd:string\">v</p:return></p:getVersionResponse>",
                    true,
                    ns1() + " xmlns:xsi=\"http://www.w3.org/1999/XMLSchema-instance\""
                            " xmlns:xsd=\"http://www.w3.org/1999/XMLSchema\"");
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ("v", r.text);
}

// The runtime writes a line feed as it is and a byte above 127 as UTF-8 (the
// same characters as numeric references); it reads references and UTF-8 back
// into one byte per character.
TEST_F(SoapReplies, TextEscapingBothWays)
{
    // Only the request matters here. The server answers with nothing, and the stub is given a null
    // response pointer, with which it is expected to return 0 without reading a reply.
    RecordingServer srv("");
    SoapContext ctx(7);
    TestDescriptor<DorvakApplicationsServices4__RequestDescriptor, DorvakApplicationsServices2__ClientDetails> d;
    // The field is a plain char pointer, hence the cast; the stub only reads the string to write
    // it out. The bytes cover each treatment: line feed and tab stay as they are, 0xE9 becomes the
    // UTF-8 pair C3 A9, and the three markup characters become entities. The carriage return
    // becomes a reference because an XML reader would turn a raw one into a line feed.
    d.rd.initiator = const_cast<char *>("a\nb\xe9<&>\r\t");
    _DorvakApplicationsServices1__getVersion req;
    req.param0 = &d.rd;
    ASSERT_EQ(0, soap_call___DorvakApplicationsServices__getVersion(ctx, srv.url().c_str(), nullptr, &req, nullptr));
    EXPECT_NE(std::string::npos,
              srv.request().find(":initiator>a\nb\xc3\xa9&lt;&amp;&gt;&#xD;\t</DorvakApplicationsServices4:initiator>"));

    // The reference &#233; and the UTF-8 pair C3 A9 name the same character, so both arrive as the
    // single byte 0xE9, and &#xA; arrives as a line feed. The five characters sent as a, LF, b and
    // twice the accented letter thus fill five bytes.
    auto r = get_version("<p:getVersionResponse><p:return>a&#xA;b&#233;\xc3\xa9</p:return></p:getVersionResponse>");
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ("a\nb\xe9\xe9", r.text);
}

// The runtime writes a control byte (and DEL) as a hexadecimal character
// reference ("&#x1;"), not as a decimal one.
TEST_F(SoapReplies, ControlByteIsAHexadecimalReference)
{
    RecordingServer srv("");
    SoapContext ctx(7);
    TestDescriptor<DorvakApplicationsServices4__RequestDescriptor, DorvakApplicationsServices2__ClientDetails> d;
    // The literal is split because a hexadecimal escape takes in every hex digit that follows it:
    // "\x01b" would be one escape and not the byte 1 followed by the letter b. The same holds for
    // "\x1fc".
    d.rd.initiator = const_cast<char *>("a\x01" "b\x1f" "c\x7f");
    _DorvakApplicationsServices1__getVersion req;
    req.param0 = &d.rd;
    ASSERT_EQ(0, soap_call___DorvakApplicationsServices__getVersion(ctx, srv.url().c_str(), nullptr, &req, nullptr));
    // Only the body is searched and, on failure, printed. The reference has no leading zero and
    // uses capital digits, so byte 1 is written &#x1; and byte 31 is written &#x1F;.
    const std::string body = RecordingServer::body_of(srv.request());
    EXPECT_NE(std::string::npos,
              body.find(":initiator>a&#x1;b&#x1F;c&#x7F;</DorvakApplicationsServices4:initiator>"))
        << body;
}

// A copy of a repeated text return that outlives the context. An absent list is seen in two ways,
// as no items and as a null array pointer, and both are kept so that a test can check them
// separately.
struct ListReply {
    int rc = -1;
    std::vector<std::string> items;  // "<null>" for a null entry
    bool array_null = false;
};
// Service 8 is asked for its manufacturers, with the given return elements as the whole content of
// the response. The xsi prefix is declared for every call, so a caller can send nil items without
// adding anything.
ListReply manufacturers(const std::string &returns)
{
    ListReply out;
    out.rc = with_reply(8, "<p:getAllManufacturersAsShortStringResponse>" + returns + "</p:getAllManufacturersAsShortStringResponse>",
                        [&](struct soap *s, const char *url) {
                            _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortString req;
                            _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortStringResponse resp;
                            const int rc = soap_call___DorvakApplicationsManufacturerServices__getAllManufacturersAsShortString(
                                s, url, nullptr, &req, &resp);
                            out.array_null = resp.return_ == nullptr;
                            // The count decides how far the array may be read, so with no return
                            // element the null array is not touched. A null entry is stored as a
                            // marker, since a std::string cannot be made from a null pointer.
                            for (int i = 0; i < resp.__sizereturn; ++i)
                                out.items.push_back(resp.return_[i] ? resp.return_[i] : "<null>");
                            return rc;
                        },
                        true, ns1() + " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
    return out;
}

TEST_F(SoapReplies, RepeatedTextReturn)
{
    auto r = manufacturers("");
    EXPECT_EQ(0, r.rc);
    EXPECT_TRUE(r.array_null);
    EXPECT_TRUE(r.items.empty());

    // A nil item keeps its place in the list instead of being dropped: three elements give three
    // entries with the null in the middle, so positions still match those of the reply.
    r = manufacturers("<p:return>VISH|VISHAY</p:return><p:return xsi:nil=\"true\"/><p:return>ACME|ACME</p:return>");
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ((std::vector<std::string>{"VISH|VISHAY", "<null>", "ACME|ACME"}), r.items);
}

TEST_F(SoapReplies, RepeatedBooleanReturn)
{
    // The values are appended to the caller's vector, which therefore has to be cleared between
    // calls that are checked separately. The service's own namespace is passed in place of the
    // default, as its elements would not match under the other URI.
    auto call = [](const std::string &returns, std::vector<int> &values) {
        return with_reply(6, "<p:checkExistenceResponse>" + returns + "</p:checkExistenceResponse>",
                          [&](struct soap *s, const char *url) {
                              _ManufacturerAliasesManager1__checkExistence req;
                              _ManufacturerAliasesManager1__checkExistenceResponse resp;
                              const int rc = soap_call___ManufacturerAliasesManager__checkExistence(s, url, nullptr,
                                                                                                   &req, &resp);
                              for (int i = 0; i < resp.__sizereturn; ++i) values.push_back(resp.return_[i]);
                              return rc;
                          },
                          true, " xmlns:p=\"http://www.dorvak.example/tevka/services/gateway\"");
    };
    std::vector<int> v;
    // Both spellings of an XML boolean are accepted, the words and the digits, so true, 0 and
    // false are read as 1, 0, 0.
    EXPECT_EQ(0, call("<p:return>true</p:return><p:return>0</p:return><p:return>false</p:return>", v));
    EXPECT_EQ((std::vector<int>{1, 0, 0}), v);
    v.clear();
    EXPECT_EQ(SOAP_TYPE, call("<p:return>yes</p:return>", v));
}

// The runtime's result for a reply of a boolean operation on the gateway's
// aliases or content-creation service.
template <class Req, class Resp>
int boolean_reply(int service_id, const std::string &op, const std::string &returns,
                  int (*stub)(struct soap *, const char *, const char *, Req *, Resp *))
{
    // Services 5 and 6 share this namespace, so one helper serves both. The request and response
    // types are deduced from the stub passed in, and a fresh pair is made for each call, so
    // nothing is carried over from an earlier reply.
    const std::string ns = " xmlns:p=\"http://www.dorvak.example/tevka/services/gateway\""
                           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    return with_reply(service_id, "<p:" + op + "Response>" + returns + "</p:" + op + "Response>",
                      [stub](struct soap *s, const char *url) {
                          Req req;
                          Resp resp;
                          return stub(s, url, nullptr, &req, &resp);
                      },
                      true, ns);
}

// An empty boolean, as the single "return" or as an xsi:nil item of a
// repeated one, ends the read with SOAP_EMPTY (52), not a type error; the
// call machinery maps 52 like any other unlisted number (296001).
TEST_F(SoapReplies, EmptyBooleanIsSoapEmpty)
{
    auto single = [](const std::string &returns) {
        return boolean_reply(5, "createZRMRequest", returns, soap_call___ContentCreationManager__createZRMRequest);
    };
    auto repeated = [](const std::string &returns) {
        return boolean_reply(6, "checkExistence", returns, soap_call___ManufacturerAliasesManager__checkExistence);
    };
    EXPECT_EQ(0, single("<p:return>true</p:return>"));
    // The short form and the open and close pair below it are the same XML, so both must give the
    // same result.
    EXPECT_EQ(SOAP_EMPTY, single("<p:return/>"));
    EXPECT_EQ(SOAP_EMPTY, single("<p:return></p:return>"));
    EXPECT_EQ(SOAP_TYPE, single("<p:return>maybe</p:return>"));
    EXPECT_EQ(0, repeated("<p:return>true</p:return><p:return>false</p:return>"));
    // The first item is valid, yet the nil one still fails the call. This differs from the
    // repeated text return, where nil becomes a null entry: the booleans are stored by value,
    // which leaves no room for a null.
    EXPECT_EQ(SOAP_EMPTY, repeated("<p:return>true</p:return><p:return xsi:nil=\"true\"/>"));
    EXPECT_EQ(SOAP_EMPTY, repeated("<p:return/>"));
}

TEST_F(SoapReplies, Base64Return)
{
    auto r = search_part_reply(http_reply(soap_envelope("<p:searchPartResponse><p:return>aGVsbG8=</p:return></p:searchPartResponse>", true, ns1())));
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ("hello", r.bytes);

    // An empty return element still creates the binary object, with no bytes in it. The next reply
    // has no return element at all, and there the object is missing although the call succeeds
    // just the same.
    r = search_part_reply(http_reply(soap_envelope("<p:searchPartResponse><p:return/></p:searchPartResponse>", true, ns1())));
    EXPECT_EQ(0, r.rc);
    EXPECT_TRUE(r.has);
    EXPECT_EQ("", r.bytes);

    r = search_part_reply(http_reply(soap_envelope("<p:searchPartResponse/>", true, ns1())));
    EXPECT_EQ(0, r.rc);
    EXPECT_FALSE(r.has);

    // The content is valid base64, a single zero byte. The call fails only because the declared
    // xsi:type contradicts the type that the binding expects.
    r = search_part_reply(http_reply(soap_envelope("<p:searchPartResponse><p:return xsi:type=\"xsd:int\">AA==</p:return></p:searchPartResponse>", true,
                                             ns1() + " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"")));
    EXPECT_EQ(SOAP_TYPE, r.rc);
}

TEST_F(SoapReplies, Base64ReturnAsMtomAttachment)
{
    // The href cid:part1@test points to the part whose Content-ID is <part1@test>. The two have to
    // agree, or the include has nothing to refer to.
    const std::string root =
        soap_envelope("<p:searchPartResponse><p:return><xop:Include href=\"cid:part1@test\"/></p:return></p:searchPartResponse>",
                      true, ns1() + " xmlns:xop=\"http://www.w3.org/2004/08/xop/include\"");
    // The blank line ends the headers of a part, and the line break before each boundary belongs
    // to the boundary and not to the content. That is why the comparison below expects exactly the
    // bytes between them, without a trailing CR and LF.
    const std::string body = "--MIME_boundary\r\n"
                             "Content-Type: application/xop+xml; charset=UTF-8; type=\"application/soap+xml\"\r\n"
                             "Content-Transfer-Encoding: binary\r\n"
                             "Content-ID: <root@test>\r\n\r\n" +
                             root +
                             "\r\n--MIME_boundary\r\n"
                             "Content-Type: application/octet-stream\r\n"
                             "Content-Transfer-Encoding: binary\r\n"
                             "Content-ID: <part1@test>\r\n\r\n"
                             "attached\x01\x02 bytes"
                             "\r\n--MIME_boundary--\r\n";
    // The boundary named here must equal the one used in the body, without its two leading dashes,
    // and start names the part that holds the envelope.
    auto r = search_part_reply(http_reply(body, 200,
                                    "multipart/related; boundary=\"MIME_boundary\"; type=\"application/xop+xml\"; "
                                    "start=\"<root@test>\"; start-info=\"application/soap+xml\""));
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ(std::string("attached\x01\x02 bytes"), r.bytes);
}

// One fault reply and what the context must report for it. A null reason or detail_part means that
// the test makes no check on that item.
struct FaultCase {
    const char *name;
    std::string envelope;
    // The result is 1 for a sender or client fault, 2 for a receiver or server fault, and 12 when
    // the code is not recognised.
    int rc;
    const char *reason;  // nullptr: none
    const char *detail_part;
};
// The test framework prints a parameter through this operator, so a failing case is shown by its
// name.
std::ostream &operator<<(std::ostream &os, const FaultCase &c) { return os << c.name; }

const char *const ENV12 = "http://www.w3.org/2003/05/soap-envelope";
const char *const ENV11 = "http://schemas.xmlsoap.org/soap/envelope/";

// The prefix is used for the tags and also inside the text of the code, so "env" gives the code
// env:Receiver in the same namespace. The rest is inserted as it is after the Code element, so the
// elements in it must use the same prefix, which is the only one declared.
std::string fault12(const std::string &prefix, const std::string &code, const std::string &rest)
{
    return "<?xml version=\"1.0\"?><" + prefix + ":Envelope xmlns:" + prefix + "=\"" + ENV12 + "\"><" + prefix +
           ":Body><" + prefix + ":Fault><" + prefix + ":Code><" + prefix + ":Value>" + prefix + ":" + code + "</" +
           prefix + ":Value></" + prefix + ":Code>" + rest + "</" + prefix + ":Fault></" + prefix + ":Body></" +
           prefix + ":Envelope>";
}

std::string fault11(const std::string &prefix, const std::string &code)
{
    return "<?xml version=\"1.0\"?><" + prefix + ":Envelope xmlns:" + prefix + "=\"" + ENV11 + "\"><" + prefix +
           ":Body><" + prefix + ":Fault><faultcode>" + prefix + ":" + code +
           "</faultcode><faultstring>s</faultstring></" + prefix + ":Fault></" + prefix + ":Body></" + prefix +
           ":Envelope>";
}

std::vector<FaultCase> fault_cases()
{
    // This and the detail below are written with the SOAP-ENV prefix, so they fit only an envelope
    // made with that prefix. The cases with another prefix bring their own reason element.
    const std::string reason = "<SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">com.example.x.Boom: it broke</SOAP-ENV:Text></SOAP-ENV:Reason>";
    const std::string detail = "<SOAP-ENV:Detail><p:DomainException xmlns:p=\"urn:x\"><p:errorCode>7</p:errorCode></p:DomainException></SOAP-ENV:Detail>";
    return {
        {"Receiver", fault12("SOAP-ENV", "Receiver", reason + detail), 2, "com.example.x.Boom: it broke", "errorCode>7<"},
        {"Sender", fault12("SOAP-ENV", "Sender", reason), 1, "com.example.x.Boom: it broke", nullptr},
        // another envelope prefix: the code is not recognised
        {"ReceiverOtherPrefix", fault12("env", "Receiver", "<env:Reason><env:Text>r</env:Text></env:Reason>"), 12, "r", nullptr},
        {"NoReason", fault12("SOAP-ENV", "Receiver", ""), 2, nullptr, nullptr},
        {"Soap11Server",
         std::string("<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") + ENV11 +
             "\"><SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>s</faultstring>"
             "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>",
         2, "s", nullptr},
        {"Soap11Client", fault11("SOAP-ENV", "Client"), 1, "s", nullptr},
        // under any other envelope prefix every code gives 12, in SOAP 1.1 and 1.2
        {"SenderOtherPrefix", fault12("env", "Sender", "<env:Reason><env:Text>r</env:Text></env:Reason>"), 12, "r",
         nullptr},
        {"Soap11ServerOtherPrefix", fault11("soap", "Server"), 12, "s", nullptr},
        {"Soap11ClientOtherPrefix", fault11("soap", "Client"), 12, "s", nullptr},
    };
}

class SoapFaults : public kvr_test::CleanTestWithParam<FaultCase> {};

TEST_P(SoapFaults, MappedByCodeWithReasonAndDetail)
{
    const FaultCase &c = GetParam();
    // The envelope's namespace decides everything that depends on the version: the media type, the
    // service whose table is used, and the operation called. A new case needs no separate flag for
    // it.
    const bool v11 = c.envelope.find(ENV11) != std::string::npos;
    RecordingServer srv(http_reply(c.envelope, 500, v11 ? "text/xml" : "application/soap+xml"));
    // the SOAP 1.1 fault on the SOAP 1.1 table of DorvakApplicationsPart2Services
    SoapContext ctx(v11 ? 11 : 9);
    int rc;
    if (v11) {
        _DorvakApplicationsPart2Services1__bomValidation req;
        _DorvakApplicationsPart2Services1__bomValidationResponse resp;
        rc = soap_call___DorvakApplicationsPart2Services__bomValidation(ctx, srv.url().c_str(), nullptr, &req, &resp);
    } else {
        _DorvakApplicationsPartServices1__findParts req;
        _DorvakApplicationsPartServices1__findPartsResponse resp;
        rc = soap_call___DorvakApplicationsPartServices__findParts(ctx, srv.url().c_str(), nullptr, &req, &resp);
    }
    EXPECT_EQ(c.rc, rc);
    // This accessor returns the address of the fault's text field for either SOAP version. That is
    // why both the address and the pointer stored there are tested before the text is compared.
    const char **reason = soap_faultstring(ctx);
    if (c.reason) {
        ASSERT_NE(nullptr, reason);
        ASSERT_NE(nullptr, *reason);
        EXPECT_STREQ(c.reason, *reason);
    }
    // The detail is kept as XML text, so a fragment is searched for instead of comparing the
    // whole. The fragment errorCode>7< leaves out the prefix and matches inside
    // p:errorCode>7</p:errorCode>.
    if (c.detail_part) {
        const char **detail = soap_faultdetail(ctx);
        ASSERT_NE(nullptr, detail);
        ASSERT_NE(nullptr, *detail);
        EXPECT_NE(nullptr, strstr(*detail, c.detail_part)) << *detail;
    }
    // the whole fault prints whatever it holds
    FILE *f = tmpfile();
    ASSERT_NE(nullptr, f);
    soap_print_fault(ctx, f);
    fclose(f);
}

// The returned name becomes part of the test's name, so each case needs a unique one made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, SoapFaults, ::testing::ValuesIn(fault_cases()),
                         [](const ::testing::TestParamInfo<FaultCase> &i) { return std::string(i.param.name); });

// ---- built-in endpoint and action of every stub

struct Recorded {
    // Both values are copied as strings, so they stay readable after the call that supplied them
    // has ended.
    std::string endpoint;
    std::string action;
};
// The hook is a plain function and captures nothing, so it reaches the running test's record
// through this pointer. It is null outside the call under test, and the hook then records nothing.
Recorded *g_recorded = nullptr;

// Stands in for the runtime's function that opens a connection. By the time it is called the stub
// has filled in its default endpoint and action, so both can be recorded without any network
// access.
SOAP_SOCKET refuse_open(struct soap *soap, const char *endpoint, const char *, int)
{
    if (g_recorded) {
        g_recorded->endpoint = endpoint ? endpoint : "";
        g_recorded->action = soap->action ? soap->action : "";
    }
    // The error has to be set along with the invalid socket: it is the value that the stub hands
    // back and the test expects.
    soap->error = SOAP_TCP_ERROR;
    return SOAP_INVALID_SOCKET;
}

// Every operation has its own request type, so the call is wrapped in a function that takes only
// the context. This lets one table hold all of them.
struct StubCase {
    const char *name;
    int service_id;
    std::function<int(struct soap *)> call;  // endpoint and action none
    const char *port;
    const char *path;
};
std::ostream &operator<<(std::ostream &os, const StubCase &c) { return os << c.name; }

// Service and operation are pasted into identifiers, so each must be a single plain name.
// PartsManager and findParts give the case name PartsManager_findParts, the request type
// _PartsManager1__findParts and the stub soap_call___PartsManager__findParts. The path is neither
// pasted nor quoted, so a GW or GW2 call in it is expanded first.
#define KVR_STUB(sid, svc, op, port, path)                                                 \
    StubCase{#svc "_" #op, sid,                                                             \
             [](struct soap *s) {                                                           \
                 _##svc##1__##op req;                                                       \
                 return soap_call___##svc##__##op(s, nullptr, nullptr, &req, nullptr);      \
             },                                                                             \
             port, path}

// The service name occurs twice in the path and the version goes into the last segment:
// PartsManager with 12 gives /gateway/services/PartsManager.PartsManagerHttpSoap12Endpoint/.
#define GW(svc, v) "/gateway/services/" #svc "." #svc "HttpSoap" #v "Endpoint/"
// The version is fixed at 12 here, even for service 11, whose table is SOAP 1.1: the path of an
// endpoint does not follow from the version of the table.
#define GW2(svc) "/gateway2/services/" #svc "." #svc "HttpSoap12Endpoint/"

// The expected ports and paths are spelled out row by row and not taken from the bindings, so a
// changed default shows up as a failure. The port cannot be derived from the path prefix: services
// 7 to 10 use 8081 and service 11 uses 8080 under the same /gateway2.
std::vector<StubCase> stub_cases()
{
    return {
        KVR_STUB(0, ConfigurationManager, getVersion, "8083", GW(ConfigurationManager, 12)),
        KVR_STUB(0, ConfigurationManager, getUsageDescription, "8083", GW(ConfigurationManager, 12)),
        KVR_STUB(1, ManufacturersManager, getAllManufacturersAsShortString, "8080", GW(ManufacturersManager, 12)),
        KVR_STUB(2, PartsManager, checkStatus, "8082", GW(PartsManager, 12)),
        KVR_STUB(2, PartsManager, getPartsForPartsStatus, "8082", GW(PartsManager, 12)),
        KVR_STUB(2, PartsManager, getPartMetaData, "8082", GW(PartsManager, 12)),
        KVR_STUB(2, PartsManager, findParts, "8082", GW(PartsManager, 12)),
        KVR_STUB(2, PartsManager, addTemporaryParts, "8082", GW(PartsManager, 12)),
        KVR_STUB(3, GraphicsPackagesManager, getGraphicsPackagesByName, "8082", GW(GraphicsPackagesManager, 12)),
        KVR_STUB(3, GraphicsPackagesManager, getGraphicsPackageMetaData, "8082", GW(GraphicsPackagesManager, 12)),
        KVR_STUB(3, GraphicsPackagesManager, findPackageNames, "8082", GW(GraphicsPackagesManager, 12)),
        KVR_STUB(4, ExtendedPartsManager, searchPart, "8083", GW(ExtendedPartsManager, 12)),
        KVR_STUB(4, ExtendedPartsManager, searchPartWithConstraints, "8083", GW(ExtendedPartsManager, 12)),
        KVR_STUB(4, ExtendedPartsManager, addTemporaryParts, "8083", GW(ExtendedPartsManager, 12)),
        KVR_STUB(5, ContentCreationManager, getCreditTracking, "8083", GW(ContentCreationManager, 12)),
        KVR_STUB(5, ContentCreationManager, createZRMRequest, "8083", GW(ContentCreationManager, 12)),
        KVR_STUB(6, ManufacturerAliasesManager, getAllManufacturersAliasAsShortString, "8082", GW(ManufacturerAliasesManager, 11)),
        KVR_STUB(6, ManufacturerAliasesManager, updateGKFManufacturersAlias, "8082", GW(ManufacturerAliasesManager, 11)),
        KVR_STUB(6, ManufacturerAliasesManager, addGKFManufacturersAlias, "8082", GW(ManufacturerAliasesManager, 11)),
        KVR_STUB(6, ManufacturerAliasesManager, removeGKFManufacturersAlias, "8082", GW(ManufacturerAliasesManager, 11)),
        KVR_STUB(6, ManufacturerAliasesManager, checkExistence, "8082", GW(ManufacturerAliasesManager, 11)),
        KVR_STUB(7, DorvakApplicationsServices, getVersion, "8081", GW2(DorvakApplicationsServices)),
        KVR_STUB(8, DorvakApplicationsManufacturerServices, getAllManufacturersAsShortString, "8081", GW2(DorvakApplicationsManufacturerServices)),
        KVR_STUB(9, DorvakApplicationsPartServices, checkStatus, "8081", GW2(DorvakApplicationsPartServices)),
        KVR_STUB(9, DorvakApplicationsPartServices, getPartsForPartsStatus, "8081", GW2(DorvakApplicationsPartServices)),
        KVR_STUB(9, DorvakApplicationsPartServices, getPartMetaData, "8081", GW2(DorvakApplicationsPartServices)),
        KVR_STUB(9, DorvakApplicationsPartServices, findParts, "8081", GW2(DorvakApplicationsPartServices)),
        KVR_STUB(9, DorvakApplicationsPartServices, searchPart, "8081", GW2(DorvakApplicationsPartServices)),
        KVR_STUB(9, DorvakApplicationsPartServices, searchPartWithConstraints, "8081", GW2(DorvakApplicationsPartServices)),
        KVR_STUB(10, DorvakApplicationsPackageServices, findPackageNames, "8081", GW2(DorvakApplicationsPackageServices)),
        KVR_STUB(10, DorvakApplicationsPackageServices, getGraphicsPackageMetaData, "8081", GW2(DorvakApplicationsPackageServices)),
        KVR_STUB(10, DorvakApplicationsPackageServices, getGraphicsPackagesByName, "8081", GW2(DorvakApplicationsPackageServices)),
        KVR_STUB(11, DorvakApplicationsPart2Services, getPackagesAsXML, "8080", GW2(DorvakApplicationsPart2Services)),
        KVR_STUB(11, DorvakApplicationsPart2Services, bomValidation, "8080", GW2(DorvakApplicationsPart2Services)),
    };
}

class SoapStubDefaults : public kvr_test::CleanTestWithParam<StubCase> {};

TEST_P(SoapStubDefaults, BuiltInEndpointAndAction)
{
    const StubCase &c = GetParam();
    SoapContext ctx(c.service_id);
    // The hook must be in place before the call, or the stub would try a real connection to
    // localhost.
    ctx.get()->fopen = refuse_open;
    Recorded rec;
    g_recorded = &rec;
    // This check does not stop the test when it fails, so the line after it still clears the
    // global pointer. Otherwise that pointer would go on referring to a local record after the
    // test ends.
    EXPECT_EQ(SOAP_TCP_ERROR, c.call(ctx));
    g_recorded = nullptr;
    EXPECT_EQ(std::string("http://localhost:") + c.port + c.path, rec.endpoint);
    const std::string name = c.name;
    // The action is "urn:" and the operation, which is what follows the first underscore of the
    // case name. In PartsManager_findParts the underscore is at index 12, so the text from index
    // 13 on gives urn:findParts. This relies on service names without an underscore.
    EXPECT_EQ("urn:" + name.substr(name.find('_') + 1), rec.action);
}

INSTANTIATE_TEST_SUITE_P(AllStubs, SoapStubDefaults, ::testing::ValuesIn(stub_cases()),
                         [](const ::testing::TestParamInfo<StubCase> &i) { return std::string(i.param.name); });

}  // namespace

namespace {

using namespace kvr_test;

class SoapMtom : public kvr_test::CleanTest {};

// A base64Binary value with an id and a type goes as an MTOM attachment: the
// request becomes multipart/related and the element holds an xop:Include.
TEST_F(SoapMtom, AttachmentWhenIdAndTypeAreSet)
{
    RecordingServer srv("");
    SoapContext ctx(4);
    // The array must live until the call returns, because the request only points to it.
    unsigned char data[] = "constraint-bytes";
    xsd__base64Binary value;
    value.__ptr = data;
    // The size is the length of the text, 16 bytes, without the terminating zero of the array.
    value.__size = 16;
    value.id = const_cast<char *>("c1@test");
    value.type = const_cast<char *>("application/octet-stream");
    _ExtendedPartsManager1__searchPartWithConstraints req;
    req.param3 = &value;
    ASSERT_EQ(0, soap_call___ExtendedPartsManager__searchPartWithConstraints(ctx, srv.url().c_str(), nullptr, &req,
                                                                            nullptr));
    const std::string r = srv.request();
    const std::string head = RecordingServer::head_of(r);
    EXPECT_NE(std::string::npos, head.find("Content-Type: multipart/related;")) << head;
    EXPECT_NE(std::string::npos, head.find("type=\"application/xop+xml\"")) << head;
    // the runtime writes the id as the href and the Content-ID as given
    EXPECT_NE(std::string::npos,
              r.find("<ExtendedPartsManager1:param3><xop:Include xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" "
                     "href=\"c1@test\"/></ExtendedPartsManager1:param3>"))
        << r;
    EXPECT_NE(std::string::npos, r.find("\r\nContent-ID: c1@test\r\n")) << r;
    // The bytes appear unencoded in the request, which shows that they travel as an attachment and
    // not as base64 text inside the element.
    EXPECT_NE(std::string::npos, r.find("constraint-bytes"));
}

}  // namespace

namespace {

using namespace kvr_test;

class SoapNamespaceWorkingCopy : public kvr_test::CleanTest {};

// A SOAP 1.2 reply on a SOAP 1.1 table binds "SOAP-ENV" through the row's
// pattern, but the runtime does not carry the URI it matched over to the next
// message: the next request on that context is SOAP 1.1 again, with the
// table's own URIs.
TEST_F(SoapNamespaceWorkingCopy, NextRequestDeclaresTheTablesOwnUris)
{
    const std::string reply = http_reply(
        soap_envelope("<p:bomValidationResponse><p:return>AAE=</p:return></p:bomValidationResponse>", true,
                      " xmlns:p=\"https://gateway.zrm.dorvak.example/gateway2/services\""));
    // Every request gets the same SOAP 1.2 reply, so each call after the first starts from a
    // context that has just read one.
    RecordingServer srv([&](int fd, const std::string &) { send_all(fd, reply); }, 3);
    SoapContext ctx(11);
    auto call = [&] {
        _DorvakApplicationsPart2Services1__bomValidation req;
        _DorvakApplicationsPart2Services1__bomValidationResponse resp;
        const int rc =
            soap_call___DorvakApplicationsPart2Services__bomValidation(ctx, srv.url().c_str(), nullptr, &req, &resp);
        // Releases what the runtime allocated while reading the reply and leaves the context ready
        // for the next call. The response is not used after this point, only the result code is.
        soap_end(ctx);
        return rc;
    };
    const std::string v11 = "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"";
    const std::string v12 = "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\"";
    ASSERT_EQ(0, call());
    EXPECT_NE(std::string::npos, srv.request(0).find(v11));
    // This is the request that matters: the first one was sent before any reply had been read,
    // while this one follows a SOAP 1.2 reply. It must contain the old declaration and also lack
    // the new one.
    ASSERT_EQ(0, call());
    EXPECT_NE(std::string::npos, srv.request(1).find(v11));
    EXPECT_EQ(std::string::npos, srv.request(1).find(v12));
    EXPECT_NE(std::string::npos, srv.request(1).find("Content-Type: text/xml"));
    // Setting the table again explicitly must make no difference to the declaration that the third
    // request carries.
    soap_set_namespaces(ctx, kvr_soap_namespaces(11));
    ASSERT_EQ(0, call());
    EXPECT_NE(std::string::npos, srv.request(2).find(v11));
}

}  // namespace
