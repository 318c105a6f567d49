// Smoke tests of tools/zrm-emulator itself, over HTTP and HTTPS with cpp-httplib's client.
#include "clean_state.h"
#include "integration/emulator_fixture.h"

#include "hesk_infrasecure.h"
#include "hesk_lowlevel.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/ssl.h>
#include <zlib.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

using kvr_test::Emulator;
using kvr_test::EmulatorOptions;

namespace {

// Tests the emulator by sending it raw HTTP and HTTPS requests and comparing status, headers and
// bodies with fixed text. Without a script it answers from its catalogue; a script placed through
// its control paths overrides matching requests until used up or reset, and requests are recorded
// for reading back. The helpers build filter documents, make clients and undo the encryption and
// compression of direct mode replies. Tests based on EmulatorTest get a fresh emulator each, while
// the process, version and TLS tests start their own with particular options.
const char kVersionPath[] = "/zrmservices/rest/config/server/local/version";
const char kPartSearch[] = "/zrmservices/rest/parts/search/names";
const char kDocStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<filterList xmlns=\"Quilm.Entities.Boms.PartValidation.PackageFilter\">";
const char kDocEnd[] = "</filterList>";
const char kSoic8[] = "PACKAGE SOIC8\nBODY 4.90 3.90\nPINS 8 PITCH 1.27\nEND";

// The filters are inserted as they stand, so callers must supply finished XML with any special
// characters already escaped. An empty argument gives a valid document with no filters.
std::string doc(const std::string &filters) { return kDocStart + filters + kDocEnd; }

// Makes a client for the emulator's base URL, whose scheme decides between HTTP and TLS.
// Certificate checks are off here so that the same helper works for both; the test that verifies
// certificates builds its own client instead.
std::unique_ptr<httplib::Client> client(const Emulator &emu)
{
    std::unique_ptr<httplib::Client> cli(new httplib::Client(emu.base_url()));
    cli->enable_server_certificate_verification(false);
    cli->set_connection_timeout(5, 0);
    // Longer than the 1500 ms delay scripted further down, so the delayed reply is not mistaken
    // for a timeout.
    cli->set_read_timeout(10, 0);
    // Bodies reach the tests as they were sent, so compression applied by the server would not be
    // hidden by the client.
    cli->set_decompress(false);
    return cli;
}

// Goes through QByteArray with an explicit length, so the text may contain zero bytes, as the
// binary script body does.
std::string b64(const std::string &s)
{
    return QByteArray::fromStdString(s).toBase64().toStdString();
}

// The key the library uses: setting "zrm_key_data" (base64 of 548 bytes).
bool install_key()
{
    const char *text = nullptr;
    int is_set = 0;
    // A failed lookup and a setting that is absent both end here, before text is used.
    if (hesk__cfg_get_text("zrm_key_data", &text, &is_set) != 0 || !is_set) return false;
    const QByteArray key = QByteArray::fromBase64(QByteArray(text));
    // QByteArray::fromBase64 skips characters that are not base64, so damaged text still decodes
    // to something; the length test catches it before the key is installed.
    return key.size() == 548 &&
           hesk__isec_set_keydata((const unsigned char *)key.data(), key.size()) == 0;
}

// Decrypts a reply with the library's own routine, so the emulator's encryption is checked against
// the code that has to read it. The key is installed on each call, which spares the tests a setup
// step. On failure, out is left as it was.
bool decipher(const std::string &in, std::string &out)
{
    unsigned char *plain = nullptr;
    int len = 0;
    if (!install_key() ||
        hesk__isec_decrypt_buffer(in.data(), (int)in.size(), "HvvhkmbAqxYndwx", &plain, &len) != 0)
        return false;
    // The length is passed explicitly because the plain bytes may be gzip data containing zeros.
    out.assign((const char *)plain, (size_t)len);
    // The library hands over a malloc buffer that belongs to the caller, so it is freed once
    // copied.
    free(plain);
    return true;
}

// Inflates one gzip stream held entirely in memory, 4096 bytes at a time. It returns true only
// when the stream's end was reached; on a later failure, out may hold the part already inflated.
bool gunzip(const std::string &in, std::string &out)
{
    z_stream s;
    // Zeroed allocator fields make zlib use its default allocation functions.
    memset(&s, 0, sizeof s);
    // 15 is the largest window size, and adding 16 makes zlib accept a gzip header only, so a bare
    // zlib stream is rejected.
    if (inflateInit2(&s, 15 + 16) != Z_OK) return false;
    s.next_in = (Bytef *)in.data();
    s.avail_in = (uInt)in.size();
    out.clear();
    int rc = Z_OK;
    char buf[4096];
    // Input that stops early also ends the loop: with nothing left to read, inflate returns
    // Z_BUF_ERROR instead of Z_OK, and the function then returns false.
    while (rc == Z_OK) {
        s.next_out = (Bytef *)buf;
        s.avail_out = sizeof buf;
        rc = inflate(&s, Z_NO_FLUSH);
        // avail_out is the unused space, so the difference is what this round produced: for the 10
        // bytes of "plain text", 4096 - 4086.
        out.append(buf, sizeof buf - s.avail_out);
    }
    inflateEnd(&s);
    return rc == Z_STREAM_END;
}

// GoogleTest builds a new fixture object for each test, so each gets its own emulator process, and
// neither scripts nor recorded requests carry over from one test to the next.
class EmulatorTest : public kvr_test::CleanTest {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test talks to an
    // emulator that did not start.
    void SetUp() override { ASSERT_TRUE(emu.started()) << emu.error(); }
    Emulator emu;
};

// ---- process -----------------------------------------------------------------------------

TEST(EmulatorProcess, StartsOnAFreePortAndExitsCleanlyOnSigterm)
{
    Emulator emu;
    ASSERT_TRUE(emu.started()) << emu.error();
    EXPECT_GT(emu.port(), 0);
    auto res = client(emu)->Get(kVersionPath);
    ASSERT_TRUE(res);
    EXPECT_EQ(200, res->status);
    // stop() hands back the process's exit status, and 0 stands for an orderly end.
    EXPECT_EQ(0, emu.stop());
    // With the process gone nothing listens on the port, so the request yields an empty result and
    // not an HTTP status.
    EXPECT_FALSE(client(emu)->Get(kVersionPath));
}

// Covers an unknown option and a catalogue path that does not exist. In both cases started() must
// be false and the process must end with a nonzero status.
TEST(EmulatorProcess, RefusesBadArgumentsWithoutReadyLine)
{
    EmulatorOptions bad_option, no_catalogue;
    bad_option.extra_args = {"--bogus"};
    no_catalogue.catalogue = "/nonexistent/catalogue.json";
    for (const EmulatorOptions &o : {bad_option, no_catalogue}) {
        Emulator emu(o);
        EXPECT_FALSE(emu.started());
        EXPECT_NE(0, emu.stop());
    }
}

// ---- catalogue replies -----------------------------------------------------------------------

TEST(EmulatorVersion, DefaultAndConfiguredText)
{
    struct Case {
        std::string option, expected;
    } cases[] = {{"", "5.2.0-April 28 2019-0-2.1"}, {"5.1.9-May 1 2018-0-1.7", "5.1.9-May 1 2018-0-1.7"}};
    for (const Case &c : cases) {
        EmulatorOptions o;
        // An empty option selects the built-in text, while the second case must come back exactly
        // as given.
        o.version_text = c.option;
        Emulator emu(o);
        ASSERT_TRUE(emu.started()) << emu.error();
        auto res = client(emu)->Get(kVersionPath);
        ASSERT_TRUE(res);
        EXPECT_EQ(200, res->status);
        EXPECT_EQ(c.expected, res->body);
    }
}

// Sends XML filter documents and compares the whole JSON reply, so the order of parts and fields
// counts too. Filters in one document are combined with AND: mcode GALC together with NOT
// GC-HDR-2X5 leaves the two other GALC parts.
TEST_F(EmulatorTest, PartSearchByFilterDocument)
{
    // Both * and % act as wildcards for "like", and letter case is ignored: %led-0603% finds
    // DE-LED-0603-R. An unknown attribute matches nothing even under NOT, and an unsupported
    // predicate gives an empty list, not an error. No filters at all match any part, so a limit of
    // 1 returns the first one, and a limit of 0 means none, not unlimited.
    struct Case {
        const char *query, *filters, *expected;
    } cases[] = {
        {"", "<filter AttributeCategory=\"Part\" AttributeName=\"mpn\" FilterValue=\"BS-LM358\" Predicate=\"equal\"/>",
         "[{\"mcode\":\"BORS\",\"mpn\":\"BS-LM358\"}]"},
        {"", "<filter AttributeCategory=\"Part\" AttributeName=\"mpn\" FilterValue=\"CRCW0603*\" Predicate=\"like\"/>",
         "[{\"mcode\":\"VISH\",\"mpn\":\"CRCW060310K0FKEA\"},{\"mcode\":\"VISH\",\"mpn\":\"CRCW060347K0FKEA\"},"
         "{\"mcode\":\"ACME\",\"mpn\":\"CRCW060310K0FKEA\"}]"},
        {"", "<filter AttributeCategory=\"Part\" AttributeName=\"mpn\" FilterValue=\"%led-0603%\" Predicate=\"like\"/>",
         "[{\"mcode\":\"DUNM\",\"mpn\":\"DE-LED-0603-R\"},{\"mcode\":\"DUNM\",\"mpn\":\"DE-LED-0603-G\"}]"},
        {"", "<filter AttributeCategory=\"Geometry\" AttributeName=\"leadCount\" FilterBetweenMaxValue=\"48\" "
             "FilterBetweenMinValue=\"40\" Predicate=\"between\"/>",
         "[{\"mcode\":\"CORV\",\"mpn\":\"CM-STM-F103\"},{\"mcode\":\"CORV\",\"mpn\":\"CM-ESP-32\"}]"},
        {"", "<filter AttributeCategory=\"Manufacturer\" AttributeName=\"manufacturer.mcode\" FilterValue=\"GALC\" "
             "Predicate=\"equal\"/><filter AttributeCategory=\"Part\" AttributeName=\"mpn\" "
             "FilterValue=\"GC-HDR-2X5\" Predicate=\"equal\" Prefix=\"NOT\"/>",
         "[{\"mcode\":\"GALC\",\"mpn\":\"GC-USB-C-16\"},{\"mcode\":\"GALC\",\"mpn\":\"GC-JST-PH2\"}]"},
        {"", "<filter AttributeCategory=\"Part\" AttributeName=\"colour\" FilterValue=\"red\" Predicate=\"equal\" "
             "Prefix=\"NOT\"/>",
         "[]"},
        {"", "<filter AttributeCategory=\"Part\" AttributeName=\"mpn\" FilterValue=\"x\" Predicate=\"greaterThan\"/>",
         "[]"},
        {"?maxNumberOfResults=2", "<filter AttributeCategory=\"Part\" AttributeName=\"mpn\" FilterValue=\"CRCW*\" "
                                  "Predicate=\"like\"/>",
         "[{\"mcode\":\"VISH\",\"mpn\":\"CRCW060310K0FKEA\"},{\"mcode\":\"VISH\",\"mpn\":\"CRCW060347K0FKEA\"}]"},
        {"?maxNumberOfResults=1", "", "[{\"mcode\":\"VISH\",\"mpn\":\"CRCW060310K0FKEA\"}]"},
        {"?maxNumberOfResults=0", "", "[]"},
    };
    auto cli = client(emu);
    for (const Case &c : cases) {
        auto res = cli->Post((std::string(kPartSearch) + c.query).c_str(), doc(c.filters), "application/json");
        ASSERT_TRUE(res) << c.filters;
        EXPECT_EQ(200, res->status) << c.filters;
        EXPECT_EQ(c.expected, res->body) << c.filters;
    }
}

// The same search path also takes a JSON body, which carries the limit in maxResults and the
// filter document as base64. A null filtersXml means no filter, so with a limit of 1 the first
// part of the catalogue is returned.
TEST_F(EmulatorTest, PartSearchDirectModeBody)
{
    // Base64 lets the document's many quotes travel inside a JSON string without escaping.
    const std::string like =
        doc("<filter AttributeCategory=\"Part\" AttributeName=\"mpn\" FilterValue=\"BS-*\" Predicate=\"like\"/>");
    struct Case {
        std::string body, expected;
    } cases[] = {
        {"{\"maxResults\":2,\"filtersXml\":\"" + b64(like) + "\"}",
         "[{\"mcode\":\"BORS\",\"mpn\":\"BS-LM358\"},{\"mcode\":\"BORS\",\"mpn\":\"BS-NE555\"}]"},
        {"{\"maxResults\":1,\"filtersXml\":null}", "[{\"mcode\":\"VISH\",\"mpn\":\"CRCW060310K0FKEA\"}]"},
    };
    for (const Case &c : cases) {
        auto res = client(emu)->Post(kPartSearch, c.body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(c.expected, res->body);
    }
}

// Four kinds of damage must each give 400: XML cut short, valid JSON whose filtersXml is not
// base64, an unfinished JSON array, and text that is no JSON at all.
TEST_F(EmulatorTest, MalformedBodiesAreRefused)
{
    struct Case {
        const char *path, *body;
    } cases[] = {{kPartSearch, "<filterList"},
                 {kPartSearch, "{\"maxResults\":1,\"filtersXml\":\"***\"}"},
                 {"/zrmservices/rest/parts/bomValidation", "[{"},
                 {"/zrmservices/rest/remote/parts/search", "mpn"}};
    for (const Case &c : cases) {
        auto res = client(emu)->Post(c.path, c.body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(400, res->status) << c.path << " " << c.body;
    }
}

// Every path of the service answers in the shape its parser reads.
TEST_F(EmulatorTest, EveryServicePathAnswers)
{
    // The spaces around the equals signs are legal XML and must be accepted, just like the compact
    // form used in the next document.
    const std::string customer_query =
        doc("<filter AttributeCategory = \"Alias Customer\" AttributeName = \"customer_name\" "
            "FilterValue = \"HELIX MEDICAL\" Predicate = \"equal\"/>");
    const std::string package_query =
        doc("<filter AttributeCategory=\"Package\" AttributeName=\"name\" FilterValue=\"SOIC8\" Predicate=\"equal\"/>");
    // Shared by two rows: validation returns the key with a status added, while the bystatus path
    // returns the geometry of the part's package.
    const char *key = "[{\"mpn\":\"BS-LM358\",\"mcode\":\"BORS\",\"location\":{\"id\":3,\"location\":\"Quilm\"}}]";
    // A row is checked in one of three ways: by JSON shape when json is set, by exact text when
    // expected is not empty, and when both are absent, as for the metadata paths, just for a body
    // that is not empty.
    struct Case {
        const char *method;
        std::string path, body, expected;  // expected "" : any JSON of the shape in `json`
        const char *json;                   // "array", "object" or nullptr (exact text)
    } cases[] = {
        {"GET", "/zrmservices/rest/manufacturers/all", "", "", "array"},
        {"GET", "/zrmservices/rest/manufacturers/all?format=short_with_details", "", "", "array"},
        {"POST", "/zrmservices/rest/parts/validation", key,
         "[{\"mpn\":\"BS-LM358\",\"mcode\":\"BORS\",\"status\":1,\"location\":{\"id\":3,\"location\":\"Quilm\"}}]",
         nullptr},
        {"POST", "/zrmservices/rest/parts/get/bystatus", key, kSoic8, nullptr},
        {"GET", "/zrmservices/rest/parts/metadata", "", "", nullptr},
        {"POST", "/zrmservices/rest/packages/get/byname", "[\"SOIC8\",\"NOPE\",\"R0603\"]",
         std::string(kSoic8) + "\nPACKAGE R0603\nBODY 1.60 0.80\nPINS 2 PITCH 0.00\nEND", nullptr},
        {"POST", "/zrmservices/rest/packages/get/names", "[\"SOIC8\"]", kSoic8, nullptr},
        {"GET", "/zrmservices/rest/packages/metadata", "", "", nullptr},
        {"POST", "/zrmservices/rest/packages/search/names?maxNumberOfResults=5", package_query,
         "[{\"guid\":\"11H4O7BHX8A57BHXI05XUU6Y2FETETHP\",\"name\":\"SOIC8\"}]", nullptr},
        {"POST", "/zrmservices/rest/packages/search/names?maxNumberOfResults=5", b64(package_query),
         "[{\"guid\":\"11H4O7BHX8A57BHXI05XUU6Y2FETETHP\",\"name\":\"SOIC8\"}]", nullptr},
        {"POST", "/zrmservices/rest/remote/parts/search",
         "{\"mpn\":\"BS-LM358\",\"mcode\":\"BORS\",\"maxResults\":5,\"fields\":null,\"mcodeRegex\":false}",
         "[{\"bodyX\":4.9,\"bodyY\":3.9,\"cpn\":\"CPN-3001\",\"leadCount\":8,\"location\":\"Quilm\",\"location_id\":3,"
         "\"manufacturer\":\"BOREALIS SEMICONDUCTOR\",\"mcode\":\"BORS\",\"mpn\":\"BS-LM358\",\"package\":\"SOIC8\","
         "\"pitch\":1.27,\"status\":1}]",
         nullptr},
        {"POST", "/zrmservices/rest/cc/init", "{\"name\":\"a;b;rev0\",\"parts\":[]}", "CC-REQUEST-0001", nullptr},
        {"GET", "/zrmservices/rest/cc/link", "", "https://localhost/cc/credit-status", nullptr},
        {"GET", "/zrmservices/rest/cc/registered", "", "True", nullptr},
        {"GET", "/zrmservices/rest/parts/get_parts_as_xml", "", "<parts/>", nullptr},
        {"GET", "/zrmservices/rest/manufacturers/aliases/all", "", "", "array"},
        {"GET", "/zrmservices/rest/manufacturers/aliases/QAWPJH8NHAILI9SEMMSIDPO6YYT4TYWO?format=short", "",
         "[\"WE69FXLAKCEBP2FMLNDL02HIHUJFXLO5||VISH|Vishay Intertechnology\","
         "\"ELGSMVUV3OX16WMN9GSXK7YAIL899BY0||BORS|Borealis Semi\","
         "\"X478EO3VBJUU8FI19BRYP3OLF7X3S99Y|QAWPJH8NHAILI9SEMMSIDPO6YYT4TYWO|EAST|Eastgate\","
         "\"RYYRE06QM65GY1SBJUE559J6E83TCJSP||FENW|Fenwick\"]",
         nullptr},
        {"GET", "/zrmservices/rest/manufacturers/aliases/exist", "", "True", nullptr},
        {"PUT", "/zrmservices/rest/manufacturers/aliases", "[{\"name\":\"x\"}]", "True", nullptr},
        {"POST", "/zrmservices/rest/manufacturers/aliases", "[{\"name\":\"x\"}]", "True", nullptr},
        {"DELETE", "/zrmservices/rest/manufacturers/aliases/WE69FXLAKCEBP2FMLNDL02HIHUJFXLO5", "", "True", nullptr},
        {"POST", "/zrmservices/rest/manufacturers/aliases/customers/search", customer_query,
         "[{\"name\":\"HELIX MEDICAL\",\"guid\":\"QAWPJH8NHAILI9SEMMSIDPO6YYT4TYWO\"}]", nullptr},
        {"POST", "/zrmservices/rest/parts/bomValidation?customerName=HELIX%20MEDICAL",
         "[{\"mpn\":\"BS-LM358\",\"manufacturer\":\"BOREALIS SEMICONDUCTOR\",\"cpn\":\"C-1\"}]",
         "{\"parts\":[{\"mpn\":\"BS-LM358\",\"mcode\":\"BORS\",\"cpn\":\"C-1\",\"manufacturer\":\"BOREALIS "
         "SEMICONDUCTOR\",\"cadPackage\":\"SOIC8\",\"bodyX\":4.9,\"bodyY\":3.9,\"pitch\":1.27,\"leadCount\":8,"
         "\"matchType\":1,\"manufacturerValidation\":{\"manufacturer\":\"BOREALIS SEMICONDUCTOR\",\"type\":\"EXACT\","
         "\"matches\":[{\"key\":\"BORS\",\"value\":\"BOREALIS SEMICONDUCTOR\"}]},\"possibleParts\":[{\"mpn\":"
         "\"BS-LM358\",\"mcode\":\"BORS\",\"pkg\":\"SOIC8\",\"reason\":0,\"subReason\":0,\"status\":1,\"location\":3,"
         "\"recommended\":true}]}]}",
         nullptr},
        {"POST", "/zrmservices/rest/parts/partValidation?accurateOnly=true&validateManufacturers=true",
         "[{\"mpn\":\"NOPE\",\"manufacturer\":\"NOBODY\"}]",
         "{\"parts\":[{\"mpn\":\"NOPE\",\"mcode\":\"\",\"cpn\":\"\",\"manufacturer\":\"NOBODY\",\"matchType\":0,"
         "\"manufacturerValidation\":{\"manufacturer\":\"NOBODY\",\"type\":\"NONE\",\"matches\":[]},"
         "\"possibleParts\":[]}]}",
         nullptr},
        {"POST", "/zrmservices/rest/parts/cpnValidation", "[{\"cpn\":\"CPN-3001\"},{\"cpn\":\"NONE\"}]",
         "[{\"cpn\":\"CPN-3001\",\"mpn\":\"BS-LM358\",\"mcode\":\"BORS\"}]", nullptr},
        {"GET", "/zrmservices/rest/parts/cpns/inuse", "", "True", nullptr},
        {"POST", "/zrmservices/rest/parts/temporaryByPart", "{\"mpn\":\"a\"}", "True", nullptr},
        {"POST", "/zrmservices/rest/parts/temporaryByPackage", "[{\"mpnMcode\":{}}]", "True", nullptr},
        {"POST", "/zrmservices/rest/parts/manufacturerValidation",
         "[{\"mpn\":\"DUMMY_MPN\",\"manufacturer\":\"VISHAY\"},{\"mpn\":\"x\",\"manufacturer\":\"corvid\"},"
         "{\"mpn\":\"x\",\"manufacturer\":\"BOREALIS\"},{\"mpn\":\"x\",\"mcode\":\"GALC\"}]",
         "[{\"manufacturerValidation\":{\"manufacturer\":\"VISHAY\",\"type\":\"EXACT\",\"matches\":[{\"key\":\"VISH\","
         "\"value\":\"VISHAY\"}]}},{\"manufacturerValidation\":{\"manufacturer\":\"corvid\",\"type\":\"EXACT\","
         "\"matches\":[{\"key\":\"CORV\",\"value\":\"Corvid\"}]}},{\"manufacturerValidation\":{\"manufacturer\":"
         "\"BOREALIS\",\"type\":\"EXTENDED_MATCH\",\"matches\":[{\"key\":\"BORS\",\"value\":\"BOREALIS "
         "SEMICONDUCTOR\"}]}},{\"manufacturerValidation\":{\"manufacturer\":\"\",\"type\":\"EXACT\",\"matches\":"
         "[{\"key\":\"GALC\",\"value\":\"GALENA CONNECTORS\"}]}}]",
         nullptr},
    };
    auto cli = client(emu);
    // The rows run in table order against one emulator. The alias listings stand before the PUT,
    // POST and DELETE rows, so they see the catalogue's aliases unchanged; keep that order when
    // adding rows.
    for (const Case &c : cases) {
        httplib::Request req;
        req.method = c.method;
        req.path = c.path;
        req.body = c.body;
        if (!c.body.empty()) req.set_header("Content-Type", "application/json");
        // A generic request lets GET, POST, PUT and DELETE rows share this one call.
        auto res = cli->send(req);
        ASSERT_TRUE(res) << c.method << " " << c.path;
        EXPECT_EQ(200, res->status) << c.method << " " << c.path;
        if (c.json) {
            // Text that does not parse gives a null document, which is neither array nor object,
            // so the shape check fails and prints the body.
            const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(res->body));
            EXPECT_TRUE(std::string(c.json) == "array" ? d.isArray() : d.isObject()) << c.path << ": " << res->body;
            EXPECT_FALSE(d.isEmpty()) << c.path;
        } else if (!c.expected.empty()) {
            EXPECT_EQ(c.expected, res->body) << c.method << " " << c.path;
        } else {
            EXPECT_FALSE(res->body.empty()) << c.path;
        }
    }
}

// Separates two refusals: a path the service does not have gives 404, while a known path asked
// with the wrong method gives 405.
TEST_F(EmulatorTest, UnknownPathAndWrongMethod)
{
    auto cli = client(emu);
    struct Case {
        bool post;
        const char *path;
        int status;
    } cases[] = {{false, "/zrmservices/rest/nothing/here", 404},
                 {false, "/elsewhere", 404},
                 {false, "/zrmservices/rest/manufacturers/aliases", 405},
                 {true, kVersionPath, 405},
                 {false, kPartSearch, 405}};
    for (const Case &c : cases) {
        auto res = c.post ? cli->Post(c.path, "x", "text/plain") : cli->Get(c.path);
        ASSERT_TRUE(res);
        EXPECT_EQ(c.status, res->status) << c.path;
    }
}

// ---- scripting -----------------------------------------------------------------------------

TEST_F(EmulatorTest, ScriptedStatusBodyAndHeadersWinOnceThenCatalogue)
{
    // The script names no count, so it serves a single request; the second GET of the same path
    // then gets the catalogue's answer.
    ASSERT_TRUE(emu.script(R"({"path":"/zrmservices/rest/parts/cpns/inuse","status":503,"body":"busy",)"
                           R"("headers":{"X-Emulated":"yes","Content-Type":"text/plain"}})"))
        << emu.error();
    auto cli = client(emu);
    auto res = cli->Get("/zrmservices/rest/parts/cpns/inuse");
    ASSERT_TRUE(res);
    EXPECT_EQ(503, res->status);
    EXPECT_EQ("busy", res->body);
    EXPECT_EQ("yes", res->get_header_value("X-Emulated"));
    EXPECT_EQ("text/plain", res->get_header_value("Content-Type"));
    res = cli->Get("/zrmservices/rest/parts/cpns/inuse");
    ASSERT_TRUE(res);
    EXPECT_EQ(200, res->status);
    EXPECT_EQ("True", res->body);
}

// For each request the first script in list order that fits both path prefix and method, and still
// has uses left, supplies the reply. A script without a method fits any method, and one without
// times is used once.
TEST_F(EmulatorTest, ScriptsAreUsedInOrderByPrefixMethodAndTimes)
{
    ASSERT_TRUE(emu.script(R"([{"path":"/zrmservices/rest/manufacturers/aliases","method":"DELETE","status":500},)"
                           R"({"path":"/zrmservices/rest/","status":401,"times":2},)"
                           R"({"path":"/zrmservices/rest/","status":404}])"))
        << emu.error();
    auto cli = client(emu);
    struct Step {
        bool del;
        int status;
    } steps[] = {{false, 401}, {true, 500}, {false, 401}, {false, 404}, {false, 200}, {true, 200}};
    // The first GET passes over the DELETE script and takes 401. The DELETE takes 500, the next
    // GET uses up the second 401, and the fourth request falls through to 404. With all scripts
    // spent, the last two get 200 from the catalogue.
    for (const Step &s : steps) {
        auto res = s.del ? cli->Delete("/zrmservices/rest/manufacturers/aliases/WE69FXLAKCEBP2FMLNDL02HIHUJFXLO5")
                         : cli->Get("/zrmservices/rest/manufacturers/aliases/all");
        ASSERT_TRUE(res);
        EXPECT_EQ(s.status, res->status);
    }
}

TEST_F(EmulatorTest, ScriptWithTimesBelowOneStaysUntilReset)
{
    ASSERT_TRUE(emu.script(R"({"path":"/zrmservices/rest/parts/metadata","status":418,"times":0})"));
    auto cli = client(emu);
    // Three rounds show that times 0 is not counted down; a script used once would let the second
    // request through to the catalogue.
    for (int i = 0; i < 3; ++i) {
        auto res = cli->Get("/zrmservices/rest/parts/metadata");
        ASSERT_TRUE(res);
        EXPECT_EQ(418, res->status);
    }
    // Reset is what removes the lasting script, after which the catalogue answers again.
    ASSERT_TRUE(emu.reset());
    auto res = cli->Get("/zrmservices/rest/parts/metadata");
    ASSERT_TRUE(res);
    EXPECT_EQ(200, res->status);
}

TEST_F(EmulatorTest, ScriptedBodiesBinaryHugeAndEncoded)
{
    // The explicit length of 6 keeps the leading zero byte, which would otherwise end the string
    // at once. The quote and backslash test the handling of characters special to JSON.
    const std::string binary("\x00\x01\xff\xfe\"\\", 6);
    ASSERT_TRUE(emu.script(R"([{"path":"/a","body_base64":")" + b64(binary) + R"("},)"
                           R"({"path":"/b","huge_bytes":3000000},)"
                           R"({"path":"/c","body":"plain text","gzip":true,"encrypt":true}])"))
        << emu.error();
    auto cli = client(emu);
    auto res = cli->Get("/a");
    ASSERT_TRUE(res);
    EXPECT_EQ(binary, res->body);
    res = cli->Get("/b");
    ASSERT_TRUE(res);
    // huge_bytes makes the emulator generate a body of that many x characters, so the script
    // itself stays small.
    EXPECT_EQ(std::string(3000000, 'x'), res->body);
    res = cli->Get("/c");
    ASSERT_TRUE(res);
    std::string plain, text;
    // The body was compressed first and encrypted second, so it has to be decrypted before it can
    // be inflated.
    ASSERT_TRUE(decipher(res->body, plain));
    ASSERT_TRUE(gunzip(plain, text));
    EXPECT_EQ("plain text", text);
}

TEST_F(EmulatorTest, RefusesMalformedScripts)
{
    // An empty list is accepted and changes nothing, unlike the malformed scripts below.
    ASSERT_TRUE(emu.script("[]"));  // no script at all
    auto res = client(emu)->Get(kVersionPath);
    ASSERT_TRUE(res);
    EXPECT_EQ(200, res->status);
    // These cover broken JSON, an unknown close mode, a status given as text, invalid base64, text
    // in place of a boolean and a fractional delay. Each must be refused when the script is
    // submitted, not when a request later meets it.
    for (const char *bad : {"{", R"({"path":"/x","close":"sometimes"})", R"({"path":"/x","status":"five"})",
                            R"({"path":"/x","body_base64":"***"})", R"({"path":"/x","gzip":"yes"})",
                            R"({"path":"/x","delay_ms":1.5})"})
        EXPECT_FALSE(emu.script(bad)) << bad;
}

TEST_F(EmulatorTest, DelayedReplyDoesNotBlockTheControlPaths)
{
    ASSERT_TRUE(emu.script(R"({"path":"/zrmservices/rest/parts/metadata","delay_ms":1500})"));
    // answered is atomic because it is read while the thread still runs; status can be a plain
    // int, since it is read only after join().
    std::atomic<bool> answered{false};
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread slow([&] {
        auto res = client(emu)->Get("/zrmservices/rest/parts/metadata");
        status = res ? res->status : -1;
        answered = true;
    });
    // The recorded request shows up while the reply is still held back.
    bool seen = false;
    // The pauses add up to about one second, less than the 1500 ms delay, so the record normally
    // has to turn up while the reply is still held back.
    for (int i = 0; i < 100 && !seen; ++i) {
        seen = emu.requests().size() == 1;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen);
    EXPECT_FALSE(answered);
    // The thread refers to local variables, so it must be joined before they go out of scope; the
    // checks before this are EXPECT and do not leave the function early.
    slow.join();
    EXPECT_EQ(200, status);
    // The bound is 100 ms below the scripted delay, to tolerate small timer differences.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
}

TEST_F(EmulatorTest, ScriptedConnectionDrops)
{
    ASSERT_TRUE(emu.script(R"([{"path":"/before","close":"before"},)"
                           R"({"path":"/middle","close":"middle","body":"0123456789"}])"));
    for (const char *path : {"/before", "/middle"}) {
        auto cli = client(emu);
        std::string received;
        // The receiver collects bytes as they arrive, because a failed request returns no response
        // from which the partial body could be read. Returning true asks for more data.
        auto res = cli->Get(path, [&](const char *data, size_t n) {
            received.append(data, n);
            return true;
        });
        EXPECT_FALSE(res) << path;
        // "middle" sends half of the ten-byte body before closing, hence "01234"; "before" closes
        // without sending any of it.
        EXPECT_EQ(std::string(path) == "/middle" ? "01234" : "", received) << path;
    }
    // The server goes on serving.
    auto res = client(emu)->Get(kVersionPath);
    ASSERT_TRUE(res);
    EXPECT_EQ(200, res->status);
}

// ---- recording -----------------------------------------------------------------------------

TEST_F(EmulatorTest, RecordsMethodPathHeadersAndBody)
{
    // Nine bytes including a zero and 0xff, which is not valid UTF-8, so the record must keep the
    // exact bytes; the Content-Length check below relies on the same count.
    const std::string body("bin\x00\xff \"q\"", 9);
    httplib::Headers headers = {{"Authorization", "Basic Og=="}, {"transportVersion", "5.2.0"}, {"format", "xml"}};
    auto cli = client(emu);
    ASSERT_TRUE(cli->Post("/zrmservices/rest/parts/search/names?maxNumberOfResults=25", headers, body,
                          "application/json"));
    ASSERT_TRUE(cli->Delete("/zrmservices/rest/manufacturers/aliases/G1"));
    ASSERT_TRUE(emu.script(R"({"path":"/nowhere"})"));  // control requests are not recorded

    const auto seen = emu.requests();
    // Only the POST and the DELETE count, and they are listed in the order of arrival.
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("POST", seen[0].method);
    // The query string is kept as part of the recorded path.
    EXPECT_EQ("/zrmservices/rest/parts/search/names?maxNumberOfResults=25", seen[0].path);
    EXPECT_EQ("Basic Og==", seen[0].header("Authorization"));
    EXPECT_EQ("5.2.0", seen[0].header("transportVersion"));
    EXPECT_EQ("xml", seen[0].header("format"));
    EXPECT_EQ("application/json", seen[0].header("Content-Type"));
    EXPECT_EQ("9", seen[0].header("Content-Length"));
    // The client sent no such header, so the record must not contain one added on the server's
    // side.
    EXPECT_FALSE(seen[0].has_header("REMOTE_ADDR"));
    EXPECT_EQ(body, seen[0].body);
    EXPECT_EQ("DELETE", seen[1].method);
    EXPECT_EQ("/zrmservices/rest/manufacturers/aliases/G1", seen[1].path);
    EXPECT_EQ("", seen[1].body);

    // The text form of a UTF-8 body is the body itself.
    ASSERT_TRUE(emu.clear_requests());
    ASSERT_TRUE(cli->Post(kPartSearch, "{\"a\":\"\xc3\xa9\"}", "application/json"));
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(emu.requests_json()));
    // The list was cleared just before, so the single entry is the POST above.
    ASSERT_EQ(1, d.array().size());
    EXPECT_EQ(QString::fromUtf8("{\"a\":\"\xc3\xa9\"}"), d.array().at(0).toObject().value("body").toString());
    ASSERT_TRUE(emu.clear_requests());
    EXPECT_EQ("[]", emu.requests_json());
}

// ---- TLS and direct mode ----------------------------------------------------------------------

class EmulatorTls : public kvr_test::CleanTest {};

// Uses a client that does verify certificates, trusting only the test CA. The "server" certificate
// must be accepted, and the other two must make the request fail before any reply is received.
TEST_F(EmulatorTls, ClientVerifyingAgainstTheTestCa)
{
    const std::string ca = Emulator::test_ca_dir();
    ASSERT_FALSE(ca.empty());
    struct Case {
        const char *certificate;
        bool trusted;
    } cases[] = {{"server", true}, {"wrong", false}, {"selfsigned", false}};
    for (const Case &c : cases) {
        Emulator emu(kvr_test::https_options(c.certificate));
        ASSERT_TRUE(emu.started()) << emu.error();
        // The client connects by IP address, so that address is what the certificate is checked
        // against.
        httplib::SSLClient cli("127.0.0.1", emu.port());
        cli.set_ca_cert_path((ca + "/ca.pem").c_str());
        cli.enable_server_certificate_verification(true);
        cli.set_connection_timeout(5, 0);
        // This limits the handshake to TLS 1.2 at most and has to come before Get, which opens the
        // connection.
        SSL_CTX_set_max_proto_version(cli.ssl_context(), TLS1_2_VERSION);
        auto res = cli.Get(kVersionPath);
        EXPECT_EQ(c.trusted, (bool)res) << c.certificate;
        // A refused handshake leaves no response to look into, so the body is compared only on
        // success.
        if (res) {
            EXPECT_EQ("5.2.0-April 28 2019-0-2.1", res->body);
        }
    }
}

// Over HTTPS, the replies that the library takes as raw bytes are encrypted, and compressed
// beforehand if the request accepts gzip. Search results that are parsed as JSON are sent as they
// are, which the end of the test checks.
TEST_F(EmulatorTls, DirectModeRawRepliesAreEncipheredAndCompressed)
{
    Emulator emu(kvr_test::https_options());
    ASSERT_TRUE(emu.started()) << emu.error();
    const char *key = "[{\"mpn\":\"BS-LM358\",\"mcode\":\"BORS\",\"location\":{\"id\":3,\"location\":\"Quilm\"}}]";
    struct Case {
        // A null encoding sends no Accept-Encoding header; the first two rows differ only in this
        // and must lead to the same text.
        const char *path, *body, *encoding;
        std::string expected;
    } cases[] = {
        {"/zrmservices/rest/packages/get/names", "[\"SOIC8\"]", "gzip, deflate", kSoic8},
        {"/zrmservices/rest/packages/get/names", "[\"SOIC8\"]", nullptr, kSoic8},
        {"/zrmservices/rest/parts/get/bystatus", key, "gzip, deflate", kSoic8},
        {"/zrmservices/rest/remote/parts/search", "{\"mpn\":\"GC-JST-PH2\",\"mcode\":\"GALC\",\"maxResults\":1}",
         "gzip",
         "[{\"bodyX\":6.0,\"bodyY\":4.5,\"cpn\":\"\",\"leadCount\":2,\"location\":\"Corporate\",\"location_id\":2,"
         "\"manufacturer\":\"GALENA CONNECTORS\",\"mcode\":\"GALC\",\"mpn\":\"GC-JST-PH2\",\"package\":\"JST2\","
         "\"pitch\":2.0,\"status\":1}]"},
    };
    auto cli = client(emu);
    for (const Case &c : cases) {
        httplib::Headers headers;
        if (c.encoding) headers.emplace("Accept-Encoding", c.encoding);
        auto res = cli->Post(c.path, headers, c.body, "application/json");
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(200, res->status);
        EXPECT_EQ("application/octet-stream", res->get_header_value("Content-Type"));
        // The compression lies beneath the encryption, so the HTTP headers must not announce it; a
        // client acting on such a header would try to inflate encrypted bytes.
        EXPECT_FALSE(res->has_header("Content-Encoding"));
        std::string plain, text;
        ASSERT_TRUE(decipher(res->body, plain)) << c.path;
        if (c.encoding) {
            ASSERT_TRUE(gunzip(plain, text)) << c.path;
        } else {
            // 0x1f is the first byte of a gzip stream, so this shows that nothing was compressed
            // when the request did not ask for it.
            EXPECT_NE('\x1f', plain[0]);
            text = plain;
        }
        EXPECT_EQ(c.expected, text) << c.path;
    }
    // A dropped connection is dropped over TLS too.
    ASSERT_TRUE(emu.script(R"({"path":"/before","close":"before"})"));
    EXPECT_FALSE(client(emu)->Get("/before"));
    // Parsed replies stay plain JSON, never compressed by the server on its own.
    httplib::Headers gz = {{"Accept-Encoding", "gzip, deflate, br"}};
    // The request offers three encodings, yet the JSON must arrive uncompressed and readable
    // without any decoding step.
    auto res = cli->Post(kPartSearch, gz, "{\"maxResults\":1,\"filtersXml\":null}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_FALSE(res->has_header("Content-Encoding"));
    EXPECT_EQ("[{\"mcode\":\"VISH\",\"mpn\":\"CRCW060310K0FKEA\"}]", res->body);
}

}  // namespace
