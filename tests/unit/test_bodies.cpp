// Request bodies, byte for byte, and the escaping helpers behind them.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "clean_state.h"
#include "kvr/kvr_wsa.h"
#include "kvr/zrm/zrm_entry.h"
#include "kvr/zrm/zrm_parsers.h"
#include "kvr/zrm/zrm_request.h"
#include "test_support.h"

using kvr_test::LogCapture;
using kvr_test::captured;
using kvr_test::repeat;

namespace {


// Pins the exact bytes that the request classes write as bodies, then tests the escaping, cutting,
// number and array helpers those bodies are built from. In a table case the setup fills an Inputs,
// whose use methods point the C record at its own vectors; the factory picks a class by the
// record's type, resetBody() writes the text, and body() and hasBody() are compared with the row.
// Later tests call the member writers and free functions directly, and also look at the captured
// log, the error sound count and the allocation count. The record holds plain pointers, so the
// inputs must be filled before they are linked and must outlive the request.
kvr_part_data_t part(const char *mpn, const char *manufacturer, const char *mcode = "")
{
    kvr_part_data_t p;
    memset(&p, 0, sizeof p);
    snprintf(p.mpn, sizeof p.mpn, "%s", mpn);
    snprintf(p.manufacturer, sizeof p.manufacturer, "%s", manufacturer);
    snprintf(p.zrmMcode, sizeof p.zrmMcode, "%s", mcode);
    return p;
}

kvr_part_key_t key(const char *mpn, const char *mcode, int location_id = 0,
                   const char *location = "")
{
    // Zeroed first, so that a field the arguments leave alone reads as 0 or as empty text. The
    // location arguments matter for the geometry case; the status case builds its keys without
    // them.
    kvr_part_key_t k;
    memset(&k, 0, sizeof k);
    snprintf(k.mpn, sizeof k.mpn, "%s", mpn);
    snprintf(k.mcode, sizeof k.mcode, "%s", mcode);
    k.location_id = location_id;
    snprintf(k.zrm_location, sizeof k.zrm_location, "%s", location);
    return k;
}

// Inputs of one body case; everything the record points to lives here.
struct Inputs {
    // Points into the other members once a use method has run, so an Inputs must not be copied or
    // moved after that: the copy's record would still refer to the vectors of the first object.
    kvr_zrm_rqst_t rq;
    std::vector<kvr_part_key_t> keys;
    std::vector<kvr_part_data_t> parts;
    kvr_parts_container_t container;
    std::vector<kvr_alias_t> aliases;
    kvr_aliases_data_t aliasData;
    std::vector<char *> cpns;
    // Backing store for texts the record takes as a writable pointer, by way of &text[0]. Assign
    // the string first and take the pointer afterwards, since a new value may move the buffer.
    std::string packageName, filters;

    Inputs()
    {
        // Each C record is cleared on its own. A memset over the whole struct would overwrite the
        // vectors and strings, which have constructors.
        memset(&rq, 0, sizeof rq);
        memset(&container, 0, sizeof container);
        memset(&aliasData, 0, sizeof aliasData);
    }
    void useKeys()
    {
        // Takes the address and count as they are now, so call this after the last change to keys;
        // a later push_back could move the storage and would not update num.
        rq.parts_keys.keys = keys.data();
        rq.parts_keys.num = int(keys.size());
    }
    void useParts()
    {
        // With no parts this still links a container, one whose num is 0. That is a different
        // input from a null partsData, and content_creation_no_parts depends on it.
        container.parts = parts.data();
        container.num = int(parts.size());
        rq.partsData = &container;
    }
    void useAliases()
    {
        // Same rule as for keys and parts: fill the vector first, then link it.
        aliasData.aliases = aliases.data();
        aliasData.num = int(aliases.size());
        rq.aliases_data = &aliasData;
    }
};

// One row of the table test. The name becomes part of the test's name, so it must be unique and
// hold just letters, digits and underscores.
struct BodyCase {
    const char *name;
    int type;  // the request object is of the type's class
    std::function<void(Inputs &)> setup;
    const char *body;
    // Kept apart from body because the two can differ: a request may have text in its buffer and
    // still report that it sends none, as the options request further down does.
    bool hasBody;
};

// Writable arrays rather than literals, because a string literal does not convert to the char
// pointers that lists such as cpns hold. Their static lifetime lets a record refer to them after
// the setup lambda has returned.
char g_mcodeAc[] = "AC";
char g_acme[] = "Acme";
char g_bolt[] = "Bolt";
char g_empty[] = "";
char g_cust[] = "Cust \"1\"";
char g_custId[] = "CID";
char g_cpnB[] = "B";
char g_cpnC[] = "C";
char g_ccName1[] = "Board";
char g_ccName3[] = "rev7";

const BodyCase kBodyCases[] = {
    {"status_keys", KVR_RQ_PART_STATUS,
     [](Inputs &in) {
         // The second key carries a quote and a backslash, so both fields must come out escaped:
         // M"2 becomes M\"2 and C\2 becomes C\\2.
         in.keys = {key("M1", "C1"), key("M\"2", "C\\2")};
         in.useKeys();
     },
     R"([{"mpn":"M1","mcode":"C1"},{"mpn":"M\"2","mcode":"C\\2"}])", true},
    {"status_no_keys", KVR_RQ_PART_STATUS, [](Inputs &) {}, "[]", true},
    {"geometry_with_location", KVR_RQ_PARTS_GEOMETRY,
     [](Inputs &in) {
         // For this type each key also gets a nested location object with its id and text, which
         // the status body of the same record leaves out.
         in.keys = {key("M1", "C1", 3, "Site"), key("M2", "C2", 1, "Quilm")};
         in.useKeys();
     },
     R"([{"mpn":"M1","mcode":"C1","location":{"id":3,"location":"Site"}},)"
     R"({"mpn":"M2","mcode":"C2","location":{"id":1,"location":"Quilm"}}])",
     true},
    {"packages_by_name", KVR_RQ_PACKAGES_BY_NAME,
     [](Inputs &in) {
         // Split at the commas into SO8, an empty piece and QF"N. The empty piece stays in the
         // array as "", so positions in the list are kept.
         in.packageName = "SO8,,QF\"N";
         in.rq.packageName = &in.packageName[0];
     },
     R"(["SO8","","QF\"N"])", true},
    {"packages_by_name_absent", KVR_RQ_PACKAGES_BY_NAME, [](Inputs &) {}, R"([""])", true},
    {"extended_search_with_filter", KVR_RQ_EXTENDED_SEARCH,
     [](Inputs &in) {
         in.keys = {key("M1", "C1")};
         in.useKeys();
         in.rq.max_results = 50;
         // Here the filter becomes the value of a JSON member, so its quotes and its backslash are
         // escaped. The raw find rows below send the same kind of text unchanged.
         in.filters = R"(<f a="1">x\y</f>)";
         in.rq.filters_text = &in.filters[0];
     },
     R"({"mpn":"M1","mcode":"C1","maxResults":50,"fields":null,)"
     R"("filtersXml":"<f a=\"1\">x\\y</f>","mcodeRegex":false})",
     true},
    {"extended_search_empty_filter", KVR_RQ_EXTENDED_SEARCH,
     [](Inputs &in) {
         in.keys = {key("M1", "C1")};
         in.useKeys();
         in.rq.max_results = 5;
         // A present but empty filter drops the filtersXml member, just as the null filter in the
         // next row does.
         in.filters = "";
         in.rq.filters_text = &in.filters[0];
     },
     R"({"mpn":"M1","mcode":"C1","maxResults":5,"fields":null,"mcodeRegex":false})", true},
    {"extended_search_constraints_no_filter", KVR_RQ_EXTENDED_SEARCH_CONSTRAINTS,
     [](Inputs &in) {
         in.keys = {key("M1", "C1")};
         in.useKeys();
         in.rq.max_results = 7;
     },
     R"({"mpn":"M1","mcode":"C1","maxResults":7,"fields":null,"mcodeRegex":false})", true},
    {"find_part_direct", KVR_RQ_FIND_PART,
     [](Inputs &in) {
         // This flag changes the form of the find-part body: set, it is a JSON object with
         // maxResults and filtersXml; left at 0, as in find_part_classic_raw, the body is the
         // filter text itself.
         in.rq.gruvo_connection = 1;
         in.rq.max_results = 1000;
         in.filters = "PGZpbHRlcnMvPg==";
         in.rq.filters_text = &in.filters[0];
     },
     R"({"maxResults":1000,"filtersXml":"PGZpbHRlcnMvPg=="})", true},
    {"find_part_direct_empty_filter", KVR_RQ_FIND_PART,
     [](Inputs &in) {
         in.rq.gruvo_connection = 1;
         in.rq.max_results = 10;
         // Unlike the extended search, the direct find keeps the member for an empty filter and
         // writes null as its value.
         in.filters = "";
         in.rq.filters_text = &in.filters[0];
     },
     R"({"maxResults":10,"filtersXml":null})", true},
    {"find_part_classic_raw", KVR_RQ_FIND_PART,
     [](Inputs &in) {
         in.filters = R"(<filters><f n="a"/></filters>)";
         in.rq.filters_text = &in.filters[0];
     },
     R"(<filters><f n="a"/></filters>)", true},
    {"find_package_raw", KVR_RQ_FIND_PACKAGE,
     [](Inputs &in) {
         in.filters = "<filters/>";
         in.rq.filters_text = &in.filters[0];
     },
     "<filters/>", true},
    {"customer_search_raw", KVR_RQ_CUSTOMER_SEARCH,
     [](Inputs &in) {
         in.filters = "Acme";
         in.rq.filters_text = &in.filters[0];
     },
     "Acme", true},
    {"version_no_body", KVR_RQ_VERSION, [](Inputs &) {}, "", false},
    {"remove_alias_no_body", KVR_RQ_REMOVE_ALIAS, [](Inputs &) {}, "", false},
    {"cpns_inuse_options", KVR_RQ_CPNS_IN_USE, [](Inputs &) {}, "", false},
    {"bom_parts", KVR_RQ_BOM_VALIDATION,
     [](Inputs &in) {
         // A part without an mpn is left out of the BOM body. It stands first in the list, so the
         // row also shows that no stray comma precedes the first part written.
         kvr_part_data_t noMpn = part("", "Acme");
         // Has both an mcode and a manufacturer name; the mcode is written and the name is not.
         // Tolerances left at 0, such as the lower one of bodyY, are omitted. The pitch 1234567
         // comes out as 1.23457e+06, with six significant digits.
         kvr_part_data_t full = part("M1", "Acme", "AC1");
         snprintf(full.cpn, sizeof full.cpn, "CPN-1");
         snprintf(full.cadPackage, sizeof full.cadPackage, "SO8");
         full.bodyX = 1.5;
         full.bodyXLowerTol = 2;
         full.bodyXUpperTol = 3;
         full.bodyY = 0.254;
         full.bodyYUpperTol = 4;
         full.pitch = 1234567;
         full.pitchTol = 1;
         full.leadCount = 8;
         // A tolerance is written just when its dimension is. bodyX and bodyY are 0 here, so their
         // tolerances 5 and 6 vanish, while the small but nonzero pitch 1e-05 keeps its tolerance
         // 7.
         kvr_part_data_t orphanTolerances = part("M2", "Bolt");
         orphanTolerances.bodyXLowerTol = 5;
         orphanTolerances.bodyYUpperTol = 6;
         orphanTolerances.pitchTol = 7;
         orphanTolerances.pitch = 1e-05;
         // An mcode alone is not enough: with an empty manufacturer name the part is dropped,
         // although X is set.
         kvr_part_data_t noManufacturer = part("M3", "", "X");
         in.parts = {noMpn, full, orphanTolerances, noManufacturer};
         in.useParts();
     },
     R"([{"mpn":"M1","mcode":"AC1","cpn":"CPN-1","cadPackage":"SO8","bodyX":1.5,)"
     R"("bodyXLowerTol":2,"bodyXUpperTol":3,"bodyY":0.254,"bodyYUpperTol":4,)"
     R"("pitch":1.23457e+06,"pitchTol":1,"leadCount":8},)"
     R"({"mpn":"M2","manufacturer":"Bolt","pitch":1e-05,"pitchTol":7}])",
     true},
    {"bom_non_finite_dimensions_left_out", KVR_RQ_BOM_VALIDATION,
     [](Inputs &in) {
         // An infinite or NaN dimension counts as absent and takes its tolerance with it, so 2 and
         // 3 disappear along with bodyX and bodyY. The finite pitch of the same part is still
         // written.
         kvr_part_data_t p = part("M1", "Acme");
         p.bodyX = std::numeric_limits<double>::infinity();
         p.bodyXLowerTol = 2;
         p.bodyY = std::numeric_limits<double>::quiet_NaN();
         p.bodyYUpperTol = 3;
         p.pitch = 0.5;
         // Losing the pitch and its tolerance does not lose the part: leadCount is independent of
         // them and remains.
         kvr_part_data_t q = part("M2", "Bolt");
         q.pitch = std::numeric_limits<double>::infinity();
         q.pitchTol = 4;
         q.leadCount = 6;
         in.parts = {p, q};
         in.useParts();
     },
     R"([{"mpn":"M1","manufacturer":"Acme","pitch":0.5},)"
     R"({"mpn":"M2","manufacturer":"Bolt","leadCount":6}])",
     true},
    {"bom_nothing_writable", KVR_RQ_BOM_VALIDATION,
     [](Inputs &in) {
         // One part lacks the mpn, the other the manufacturer. When every part is skipped the body
         // is still an empty array and is still sent.
         in.parts = {part("", "Acme"), part("M1", "")};
         in.useParts();
     },
     "[]", true},
    {"bom_no_container", KVR_RQ_MANUFACTURER_VALIDATION, [](Inputs &) {}, "[]", true},
    {"cpns_skip_empty", KVR_RQ_PARTS_BY_CPN,
     [](Inputs &in) {
         // cpns_num counts all four entries, the empty and the null one included. The writer has
         // to step over both without reading through the null and without leaving a comma for
         // them.
         in.cpns = {g_empty, g_cpnB, nullptr, g_cpnC};
         in.rq.cpns = in.cpns.data();
         in.rq.cpns_num = int(in.cpns.size());
     },
     R"([{"cpn":"B"},{"cpn":"C"}])", true},
    {"upload_aliases_every_part", KVR_RQ_UPLOAD_ALIASES,
     [](Inputs &in) {
         // No filtering for this type: the part with all fields empty yields an object with empty
         // strings, where the BOM body would have dropped it.
         in.parts = {part("M1", "Acme", "AC\"1"), part("", "", "")};
         in.useParts();
     },
     R"([{"name":"Acme","manufacturer":{"mcode":"AC\"1"}},{"name":"","manufacturer":{"mcode":""}}])",
     true},
    {"update_aliases", KVR_RQ_UPDATE_ALIASES,
     [](Inputs &in) {
         kvr_alias_t full;
         memset(&full, 0, sizeof full);
         snprintf(full.guid, sizeof full.guid, "G1");
         full.manufacturer = g_acme;
         full.mcode = g_mcodeAc;
         full.customer = g_cust;
         full.customer_id = g_custId;
         full.alias_type = 2;
         // The least an alias can hold. The null customer, the empty customer id, guid and mcode
         // and the negative alias type each remove their member, which leaves the name alone.
         kvr_alias_t bare;
         memset(&bare, 0, sizeof bare);
         bare.manufacturer = g_bolt;
         bare.mcode = g_empty;
         bare.customer_id = g_empty;
         bare.alias_type = -1;
         in.aliases = {full, bare};
         in.useAliases();
     },
     R"([{"name":"Acme","guid":"G1","customerId":"CID","customerName":"Cust \"1\"",)"
     R"("aliasType":2,"manufacturer":{"mcode":"AC"}},{"name":"Bolt"}])",
     true},
    {"temporary_by_part", KVR_RQ_TEMPORARY_BY_PART,
     [](Inputs &in) {
         snprintf(in.rq.temp_by_part.mpn_new, 65, "N1");
         snprintf(in.rq.temp_by_part.mcode_new, 65, "NC");
         snprintf(in.rq.temp_by_part.mpn_exist, 65, "E1");
         snprintf(in.rq.temp_by_part.mcode_exist, 65, "EC");
     },
     R"({"mpn":"N1","mcode":"NC","targetMpn":"E1","targetMcode":"EC"})", true},
    {"temporary_by_package", KVR_RQ_TEMPORARY_BY_PACKAGE,
     [](Inputs &in) {
         snprintf(in.rq.temp_by_package.mpn_new, 65, "N1");
         // mcode_new is written twice, as searchedMcode and as mcode. The object is also wrapped
         // in an array, unlike the body of the by-part request above.
         snprintf(in.rq.temp_by_package.mcode_new, 65, "NC");
         snprintf(in.rq.temp_by_package.package, 65, "PKG");
     },
     R"([{"mpnMcode":{"mpn":"N1","searchedMcode":"NC","mcode":"NC"},"graphicsPackageGuid":"PKG"}])",
     true},
    {"content_creation_defaults", KVR_RQ_CONTENT_CREATION,
     [](Inputs &in) {
         // With no cc_name set, the name falls back to unknown;unknown;rev0. The empty mcode
         // leaves out its member, whereas cpn is written even when empty, as the next row shows.
         in.parts = {part("M1", "Acme")};
         snprintf(in.parts[0].cpn, 65, "C1");
         in.useParts();
     },
     R"({"name":"unknown;unknown;rev0","parts":[{"mpn":"M1","manufacturerName":"Acme",)"
     R"("cpn":"C1","use":true,"files":null,"datasheetUrl":null,"id":1,"withAttachments":false}]})",
     true},
    {"content_creation_names", KVR_RQ_CONTENT_CREATION,
     [](Inputs &in) {
         in.parts = {part("M1", "Acme", "AC1"), part("M2", "Bolt")};
         in.useParts();
         in.container.cc_name_1 = g_ccName1;
         // An empty middle name is treated like a null one and becomes unknown, while its
         // neighbours keep their texts. Both parts carry id 1, so the id does not number the
         // parts.
         in.container.cc_name_2 = g_empty;
         in.container.cc_name_3 = g_ccName3;
     },
     R"({"name":"Board;unknown;rev7","parts":[{"mpn":"M1","mcode":"AC1","manufacturerName":"Acme",)"
     R"("cpn":"","use":true,"files":null,"datasheetUrl":null,"id":1,"withAttachments":false},)"
     R"({"mpn":"M2","manufacturerName":"Bolt","cpn":"","use":true,"files":null,)"
     R"("datasheetUrl":null,"id":1,"withAttachments":false}]})",
     true},
    {"content_creation_no_parts", KVR_RQ_CONTENT_CREATION,
     [](Inputs &in) {
         // Links a container with no parts. This type then writes nothing and reports no body,
         // where a BOM request with nothing to write gives an empty array.
         in.useParts();
     },
     "", false},
    {"check_credentials_no_container", KVR_RQ_CHECK_CREDENTIALS, [](Inputs &) {}, "", false},
};

// Also the fixture of the TEST_F cases below. Those have no row, so they must not call GetParam().
class BodyTest : public kvr_test::CleanTestWithParam<BodyCase> {};

TEST_P(BodyTest, WritesBodyByteForByte)
{
    const BodyCase &c = GetParam();
    Inputs in;
    // Set before the factory runs, since the factory chooses the class from it.
    in.rq.type = c.type;
    c.setup(in);
    // The request is built on the address of in.rq. It is declared after in and so destroyed
    // before it, which keeps the record alive for the request's whole life.
    std::unique_ptr<ZrmRequest> request = kvr_zrm_new_request(&in.rq, nullptr);
    request->resetBody();
    // Built with the explicit size, so that bytes after an embedded zero would show up as a
    // difference too.
    EXPECT_EQ(std::string(request->body().constData(), size_t(request->body().size())), c.body);
    EXPECT_EQ(request->hasBody(), c.hasBody);
    // written afresh: a second reset gives the same bytes
    request->resetBody();
    // If resetBody() appended instead of starting over, a body of [] would read [][] here.
    EXPECT_EQ(std::string(request->body().constData()), c.body);
}

INSTANTIATE_TEST_SUITE_P(AllShapes, BodyTest, ::testing::ValuesIn(kBodyCases),
                         [](const ::testing::TestParamInfo<BodyCase> &i) { return i.param.name; });

// A record read from a reply goes into the next request's body: what the
// reply held as a huge or exponent number never makes the body non-JSON.
TEST_F(BodyTest, DimensionsReadFromAReplyWriteFiniteNumbers)
{
    // The parser fills this record through resp, and its part data is then used as input for the
    // BOM request, which ties the reading side to the writing side.
    kvr_bom_part_t read;
    memset(&read, 0, sizeof read);
    kvr_bom_response_t resp = {&read, 0};
    PartValidationTree parser(1);
    // A 1 followed by 400 zeros, beyond the largest double of about 1.8e308. It is sent as a
    // quoted string, while 1e999 goes in as a bare number, so both forms are covered.
    const std::string huge = "1" + std::string(400, '0');
    ASSERT_EQ(0, parser.parse(("{\"parts\": [{\"mpn\": \"M1\", \"manufacturer\": \"Acme\", "
                               "\"bodyX\": 1e999, \"bodyY\": \"" + huge + "\", \"pitch\": \"2.5e3\"}]}")
                                  .c_str(),
                              &resp));
    Inputs in;
    in.rq.type = KVR_RQ_BOM_VALIDATION;
    in.parts = {read.partData};
    in.useParts();
    BomValidationRequest request(&in.rq);
    request.resetBody();
    // The pinned values show that the exponents are not applied: 1e999 is read as 1 and the text
    // 2.5e3 as 2.5. The 401-digit bodyY has no member at all.
    EXPECT_EQ(std::string(request.body().constData()),
              R"([{"mpn":"M1","manufacturer":"Acme","bodyX":1,"pitch":2.5}])");
}

// The temporary-part classes write their body for their own type only.
TEST_F(BodyTest, TemporaryClassWithAnotherTypeWritesNothing)
{
    Inputs in;
    snprintf(in.rq.temp_by_part.mpn_new, 65, "N1");
    snprintf(in.rq.temp_by_package.mpn_new, 65, "N1");
    // Both objects share one record whose type changes between the two constructors. When the
    // bodies are written it holds the by-part type, so byPart stays empty just if it goes by the
    // type it was built with.
    in.rq.type = KVR_RQ_TEMPORARY_BY_PACKAGE;
    CreateTemporaryByPart byPart(&in.rq);
    in.rq.type = KVR_RQ_TEMPORARY_BY_PART;
    CreateTemporaryByPackage byPackage(&in.rq);
    // The casts give both list elements the same pointer type; without them the element type of
    // the braced list could not be deduced.
    for (ZrmRequest *request : {static_cast<ZrmRequest *>(&byPart),
                                static_cast<ZrmRequest *>(&byPackage)}) {
        request->resetBody();
        EXPECT_TRUE(request->body().isEmpty());
        EXPECT_FALSE(request->hasBody());
    }
}

TEST_F(BodyTest, OptionsRequestNeverSendsABody)
{
    Inputs in;
    in.rq.type = KVR_RQ_FIND_PART;  // a type whose base body is not empty
    in.filters = "<filters/>";
    in.rq.filters_text = &in.filters[0];
    OptionsRequest request(&in.rq);
    request.resetBody();
    // The base class still builds the text. What holds it back is hasBody(), so a sender has to
    // ask that and not merely look for an empty buffer.
    EXPECT_EQ(std::string(request.body().constData()), "<filters/>");
    EXPECT_FALSE(request.hasBody());
    EXPECT_STREQ(request.httpMethod(), "GET");
}

TEST_F(BodyTest, RequestWithoutRecordWritesNothing)
{
    // Default construction leaves the request with no record to read. resetBody() has to cope with
    // that, and the type then reads -1.
    BomValidationRequest bom;
    bom.resetBody();
    EXPECT_TRUE(bom.body().isEmpty());
    ZrmRequest plain;
    plain.resetBody();
    EXPECT_TRUE(plain.body().isEmpty());
    EXPECT_EQ(plain.type(), -1);
}

TEST_F(BodyTest, BomBodyOfManyPartsIsComplete)
{
    Inputs in;
    in.rq.type = KVR_RQ_BOM_VALIDATION;
    // Each part takes 30 bytes, so with 1999 commas and two brackets the body is 62001 bytes long.
    // A fixed or wrongly grown buffer would show here.
    for (int i = 0; i < 2000; ++i) in.parts.push_back(part("M", "A"));
    in.useParts();
    BomValidationRequest request(&in.rq);
    request.resetBody();
    std::string expected = "[";
    for (int i = 0; i < 2000; ++i) expected += std::string(i ? "," : "") + R"({"mpn":"M","manufacturer":"A"})";
    expected += "]";
    EXPECT_EQ(std::string(request.body().constData()), expected);
}

// ---- member primitives ---------------------------------------------------------------------------

class MemberPrimitives : public kvr_test::CleanTest {};

TEST_F(MemberPrimitives, WriteCommaNameAndValue)
{
    ZrmRequest r;
    // The flag marks the first member and suppresses the leading comma; the value text is copied
    // as it is. With a null name just the value is written, which is how the bare 3 arises.
    r.addMember("1", true, "a");
    r.addMember("2", false, "b");
    r.addMember("3", false, nullptr);
    r.addNamedValue("true", false, QStringLiteral("c"));
    r.addBoolMember(false, false, "d");
    // The smallest int, spelled as a subtraction because 2147483648 on its own does not fit an
    // int.
    r.addIntMember(-2147483647 - 1, false, "e");
    r.addNullableStringMember(nullptr, false, "f");
    r.addNullableStringMember(R"(x\"y)", false, "g");
    r.addStringMember(R"(q"\)", false, "h");
    // Raw text and object members get no comma from the writer. The caller has to supply one where
    // the JSON needs it.
    r.appendRawBody(R"( raw"\ )");
    r.addObjectMember("o", "i", R"(v"\)");
    EXPECT_EQ(std::string(r.body().constData()),
              R"("a":1,"b":2,3,"c":true,"d":false,"e":-2147483648,"f":null,"g":"x\"y",)"
              R"("h":"q\"\\" raw"\ "o":{"i":"v\"\\"})");
}

TEST_F(MemberPrimitives, AbsentStringWritesEmptyStringAndLogs)
{
    LogCapture log;
    ZrmRequest r;
    // A null text is logged, yet the member is written with an empty string, so the surrounding
    // JSON stays well formed.
    r.addStringMember(nullptr, true, "mpn");
    EXPECT_EQ(std::string(r.body().constData()), R"("mpn":"")");
    // The log quotes the failed condition word for word, so rewording that check in the library
    // breaks this test. The search stops after "at", which keeps file and line number out of it.
    EXPECT_NE(captured().find("INTERNAL: (((ullong)(str) > 1000) && ((ullong)(utf8CharStr) > 1000)) at "),
              std::string::npos);
}

TEST_F(MemberPrimitives, LongStringIsCutTo512EscapedBytes)
{
    LogCapture log;
    const std::string text(600, 'a');
    ZrmRequest r;
    r.addStringMember(text.c_str(), true, "mpn");
    // The limit applies to the value after escaping and does not count the quotes around it.
    EXPECT_EQ(std::string(r.body().constData()), "\"mpn\":\"" + std::string(512, 'a') + "\"");
    EXPECT_NE(captured().find("INTERNAL: (((ba.data())?(int)strlen(ba.data()):0) <= (len)) at "),
              std::string::npos);
}

TEST_F(MemberPrimitives, CutNeverSplitsAnEscapePair)
{
    LogCapture log;
    // the escaped quote straddles the 512-byte limit
    const std::string text = std::string(511, 'a') + "\"b";
    // Escaped, the text is 511 letters, a backslash, a quote and a b. Cutting at 512 would keep
    // the lone backslash, which would then escape the closing quote of the member, so the cut
    // falls back to 511.
    ZrmRequest r;
    r.addStringMember(text.c_str(), true, "v");
    EXPECT_EQ(std::string(r.body().constData()), "\"v\":\"" + std::string(511, 'a') + "\"");
}

// A string member's bytes, pinned under both local code pages: the text is
// taken in the local code page, escaped, cut to 512 bytes in that code page
// (never inside an escape pair) and written as UTF-8.
struct StringMemberRow {
    const char *name;
    std::string text;
    std::string utf8;    // written with UTF-8 as the local code page
    std::string latin1;  // written with ISO-8859-1 as the local code page
    bool cutUtf8, cutLatin1;  // the cut is logged
};

// These strings must be defined above the row table: both are built at start-up, in the order they
// appear in the file, and the rows read them.
const std::string kA511(511, 'a');
const std::string kA510(510, 'a');
const std::string kA509(509, 'a');

// In long_latin1 each of the 300 bytes is invalid UTF-8 and turns into a three-byte replacement
// character, 900 bytes in all. The cut at 512 leaves 170 whole ones and two stray bytes, each read
// back as another replacement: 172. Under ISO-8859-1 the same text is 300 bytes and is not cut,
// although it grows to 600 bytes as UTF-8. The limit thus counts bytes of the local code page and
// not of the output.
const StringMemberRow kStringMemberRows[] = {
    {"empty", "", "", "", false, false},
    {"plain", "CPN-1/2 x", "CPN-1/2 x", "CPN-1/2 x", false, false},
    {"quote_and_backslash", R"(a"b\c)", R"(a\"b\\c)", R"(a\"b\\c)", false, false},
    {"escaped_quote_in_text", R"(x\")", R"(x\\\")", R"(x\\\")", false, false},
    {"trailing_backslash", R"(end\)", R"(end\\)", R"(end\\)", false, false},
    {"control_bytes", "\x01\x1f\t\n\r\x7f", "\x01\x1f\t\n\r\x7f", "\x01\x1f\t\n\r\x7f", false, false},
    {"utf8_text", "W\xC3\xBCRTH", "W\xC3\xBCRTH", "W\xC3\x83\xC2\xBCRTH", false, false},
    {"latin1_text", "W\xDCRTH", "W\xEF\xBF\xBDRTH", "W\xC3\x9CRTH", false, false},
    {"invalid_utf8", "\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xC3\xBF\xC3\xBE", false, false},
    {"truncated_utf8", "ab\xC3", "ab\xEF\xBF\xBD", "ab\xC3\x83", false, false},
    {"overlong_utf8", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xC3\x80\xC2\xAF", false, false},
    {"surrogate_utf8", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     "\xC3\xAD\xC2\xA0\xC2\x80", false, false},
    {"utf8_with_quotes", "M\xC3\xBCller \"GmbH\"", "M\xC3\xBCller \\\"GmbH\\\"",
     "M\xC3\x83\xC2\xBCller \\\"GmbH\\\"", false, false},
    {"exact_fit", std::string(512, 'a'), std::string(512, 'a'), std::string(512, 'a'), false, false},
    {"one_over", std::string(513, 'a'), std::string(512, 'a'), std::string(512, 'a'), true, true},
    {"quote_straddles_cut", kA511 + "\"", kA511, kA511, true, true},
    {"backslash_fits", kA510 + "\\", kA510 + "\\\\", kA510 + "\\\\", false, false},
    {"backslash_straddles_cut", kA511 + "\\", kA511, kA511, true, true},
    {"quotes_exact_fit", std::string(256, '"'), repeat("\\\"", 256, ""), repeat("\\\"", 256, ""), false, false},
    {"quotes_one_over", std::string(257, '"'), repeat("\\\"", 256, ""), repeat("\\\"", 256, ""), true, true},
    {"cut_inside_utf8_character", kA511 + "\xC3\xA9", kA511 + "\xEF\xBF\xBD", kA511 + "\xC3\x83",
     true, true},
    {"long_utf8", repeat("\xC3\xA9", 600, ""), repeat("\xC3\xA9", 256, ""), repeat("\xC3\x83\xC2\xA9", 256, ""),
     true, true},
    {"long_latin1", std::string(300, '\xE9'), repeat("\xEF\xBF\xBD", 172, ""), repeat("\xC3\xA9", 300, ""),
     true, false},
    {"non_ascii_quote_straddles_cut", kA509 + "\xC3\xA9\"", kA509 + "\xC3\xA9",
     kA509 + "\xC3\x83\xC2\xA9", true, true},
};

class StringMemberTest : public kvr_test::CleanTestWithParam<StringMemberRow> {};

TEST_P(StringMemberTest, WritesPinnedBytesInEitherCodePage)
{
    const StringMemberRow &row = GetParam();
    const struct {
        const char *codec;
        // A reference into the row, which lives in the static table and so outlasts the loop.
        const std::string &expected;
        bool cut;
    } pages[] = {{"UTF-8", row.utf8, row.cutUtf8}, {"ISO-8859-1", row.latin1, row.cutLatin1}};
    for (const auto &page : pages) {
        SCOPED_TRACE(page.codec);
        // Scoped to one pass of the loop, so each code page gets its own guard and its own log
        // capture. A row such as long_latin1 is cut under the first page alone, and the second
        // must not find that log line.
        kvr_test::CodecGuard codec(page.codec);
        LogCapture log;
        const int sounds = hesk_stub__err_sound_count();
        ZrmRequest r;
        // A member before the tested one shows that the comma is placed correctly in front of it.
        r.addStringMember("x", true, "first");
        r.addStringMember(row.text.c_str(), false, "v");
        EXPECT_EQ(std::string(r.body().constData(), size_t(r.body().size())),
                  "\"first\":\"x\",\"v\":\"" + page.expected + "\"");
        const bool logged =
            captured().find("INTERNAL: (((ba.data())?(int)strlen(ba.data()):0) <= (len)) at ") !=
            std::string::npos;
        EXPECT_EQ(logged, page.cut);
        // A cut raises exactly one error sound, measured against the count taken before the call.
        // A text that fits raises none.
        EXPECT_EQ(hesk_stub__err_sound_count(), sounds + (page.cut ? 1 : 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, StringMemberTest, ::testing::ValuesIn(kStringMemberRows),
                         [](const ::testing::TestParamInfo<StringMemberRow> &i) { return i.param.name; });

TEST_F(MemberPrimitives, StringMemberNameIsEscaped)
{
    ZrmRequest r;
    r.addStringMember("v", true, R"(n"a\me)");
    // A null name gives an empty name here, unlike addMember, which then leaves out name and
    // colon.
    r.addStringMember("w", false, nullptr);
    EXPECT_EQ(std::string(r.body().constData()), R"("n\"a\\me":"v","":"w")");
}

TEST_F(MemberPrimitives, PartKeyWithNegativeOrMissingIndexFails)
{
    LogCapture log;
    Inputs in;
    in.keys = {key("M", "C")};
    in.useKeys();
    ZrmRequest r(&in.rq);
    EXPECT_EQ(r.addPartKey(-1), KVR_ZRM_BAD_ARG);
    EXPECT_NE(captured().find("INTERNAL: (idx >= 0) at "), std::string::npos);
    EXPECT_EQ(r.addLocation(-1), KVR_ZRM_BAD_ARG);
    // Clears the two negative-index lines, so that the count of 2 below covers just the calls with
    // index 1. The list holds one key, so 1 is the first index past its end.
    log.clear();
    EXPECT_EQ(r.addPartKey(1), KVR_ZRM_BAD_ARG);
    EXPECT_EQ(r.addLocation(1), KVR_ZRM_BAD_ARG);
    EXPECT_TRUE(log.contains("INTERNAL: (rq != nullptr && KVR_PTR_OK(rq->parts_keys.keys) && "
                             "idx < rq->parts_keys.num) at "))
        << log.text();
    EXPECT_EQ(2, log.count_level("INTERNAL"));
    EXPECT_TRUE(r.body().isEmpty());
    // The failed calls wrote nothing and left the object usable: the same request now writes key
    // 0, with no leading comma.
    EXPECT_EQ(r.addPartKey(0), 0);
    EXPECT_EQ(std::string(r.body().constData()), R"("mpn":"M","mcode":"C")");
}

TEST_F(MemberPrimitives, JoinQuotedListEscapesEachItem)
{
    EXPECT_EQ(ZrmRequest::joinQuotedList({"a", "", "b\"c"}).toStdString(), R"("a","","b\"c")");
    // The brackets are not part of the result, so an empty list gives an empty text and the caller
    // has to add them.
    EXPECT_EQ(ZrmRequest::joinQuotedList({}).toStdString(), "");
}

// ---- doubles -------------------------------------------------------------------------------------

std::string doubleMember(double v)
{
    ZrmRequest r;
    // With a null name and the first flag set, the body is the bare number, ready to compare.
    r.addDoubleMember(v, true, nullptr);
    return r.body().constData();
}

// Values on both sides of the points where %g changes form: 0.0001 and 100000 stay plain, 1e-05
// and 1e+06 take an exponent. 999999.5 has to round to six digits first, which turns it into
// 1e+06.
const double kDoubles[] = {0.1,    1.5,      0.254,   1e-05,  1234567, 100000, 999999.5,
                           1e+06,  123456.7, 0.0001,  2.5e-7, 42,      -3.75,  1e300,
                           0.333333333, 65.0, 7e22};

class DoubleMember : public kvr_test::CleanTest {};

TEST_F(DoubleMember, NonFiniteWritesNull)
{
    // JSON has no notation for infinity or NaN, so the writer puts null. The BOM body goes further
    // and leaves such a member out.
    EXPECT_EQ(doubleMember(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(doubleMember(-std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(doubleMember(std::numeric_limits<double>::quiet_NaN()), "null");
}

TEST_F(DoubleMember, MatchesPercentGInTheCLocale)
{
    EXPECT_EQ(doubleMember(0.1), "0.1");
    EXPECT_EQ(doubleMember(1234567), "1.23457e+06");
    EXPECT_EQ(doubleMember(1e-05), "1e-05");
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = setlocale(LC_NUMERIC, nullptr);
    // snprintf follows the current locale, so the expected text needs the C locale to get a
    // decimal point.
    setlocale(LC_NUMERIC, "C");
    for (double v : kDoubles) {
        char expected[64];
        snprintf(expected, sizeof expected, "%g", v);
        EXPECT_EQ(doubleMember(v), expected) << v;
    }
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(DoubleMember, IgnoresADecimalCommaLocale)
{
    kvr_test::CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma available";
    char check[16];
    snprintf(check, sizeof check, "%g", 1.5);
    // Proves that printf really writes a comma now. Without this check the lines below could pass
    // in a locale that changes nothing.
    ASSERT_STREQ(check, "1,5");
    EXPECT_EQ(doubleMember(1.5), "1.5");
    EXPECT_EQ(doubleMember(0.254), "0.254");
    EXPECT_EQ(doubleMember(1234567), "1.23457e+06");
}

// ---- escaping ------------------------------------------------------------------------------------

class Escaping : public kvr_test::CleanTest {};

// The order matters. Escaping quotes first would turn a"b into a\"b, and doubling backslashes
// after that would give a\\"b, where the quote ends the string early.
TEST_F(Escaping, DoublesBackslashesThenEscapesQuotes)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"plain", "plain"},
        {R"(a"b)", R"(a\"b)"},
        {R"(a\b)", R"(a\\b)"},
        {R"(x\")", R"(x\\\")"},
        {R"(end\)", R"(end\\)"},
        {"tab\tnl\n", "tab\tnl\n"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZrmRequest::escapeJsonText(QByteArray(c.in)).toStdString(), c.out) << c.in;
        // Runs the second overload, which takes a QString, over the same cases, so that the two
        // cannot drift apart.
        EXPECT_EQ(ZrmRequest::escapeJsonText(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
    }
}

TEST_F(Escaping, LocalTextAtItsLimits)
{
    LogCapture log;
    char target[16];
    // exact fit: 6 escaped characters into a length of 6
    memset(target, 'z', sizeof target);
    EXPECT_EQ(kvr_zrm_escape_local_text(R"(ab"c)", target, 6), 0);
    EXPECT_STREQ(target, R"(ab\"c)");
    EXPECT_EQ(captured(), "");
    // one over: logged, cut, still 0
    EXPECT_EQ(kvr_zrm_escape_local_text("abcdefg", target, 6), 0);
    // Six characters fit into a length of 6, so the length does not include the terminating zero;
    // the buffer needs one byte more than the number passed.
    EXPECT_STREQ(target, "abcdef");
    EXPECT_NE(captured().find("INTERNAL: (((ba.data())?(int)strlen(ba.data()):0) <= (len)) at "),
              std::string::npos);
    // a cut inside a doubled backslash drops the half pair
    EXPECT_EQ(kvr_zrm_escape_local_text(R"(abcde\)", target, 6), 0);
    EXPECT_STREQ(target, "abcde");
}

TEST_F(Escaping, LocalTextMissingArguments)
{
    LogCapture log;
    const int sounds = hesk_stub__err_sound_count();
    char target[8] = "keep";
    EXPECT_EQ(kvr_zrm_escape_local_text(nullptr, target, 7), KVR_ZRM_BAD_ARG);
    // On a null text the target is left as it was, not emptied, so a caller must look at the
    // status before using it.
    EXPECT_STREQ(target, "keep");
    EXPECT_EQ(kvr_zrm_escape_local_text("x", nullptr, 7), KVR_ZRM_BAD_ARG);
    // The argument check wants an address above 1000, so this value is refused in the same way as
    // null and is not written to.
    EXPECT_EQ(kvr_zrm_escape_local_text("x", reinterpret_cast<char *>(1000), 7), KVR_ZRM_BAD_ARG);
    EXPECT_EQ(hesk_stub__err_sound_count(), sounds + 3);
    EXPECT_NE(captured().find("INTERNAL: (((ullong)(str) > 1000) && ((ullong)(utf8CharStr) > 1000)) at "),
              std::string::npos);
}

TEST_F(Escaping, HandleNonAsciiForwards)
{
    LogCapture log;
    char target[32];
    // Gives the same escaping as the function it forwards to. The length 31 leaves one byte of the
    // 32 for the terminating zero.
    EXPECT_EQ(kvr__wsa_handleNonAscii(R"(5"\)", target, 31), 0);
    EXPECT_STREQ(target, R"(5\"\\)");
    EXPECT_EQ(kvr__wsa_handleNonAscii(nullptr, target, 31), KVR_ZRM_BAD_ARG);
    EXPECT_NE(captured().find("status check failed"), std::string::npos);
}

TEST_F(Escaping, FilterOnlyForAPresentText)
{
    QString result = QStringLiteral("kept");
    kvr_zrm_escape_filter(nullptr, result);
    // A null filter leaves the result alone, so a caller has to give it a sensible value
    // beforehand.
    EXPECT_EQ(result.toStdString(), "kept");
    kvr_zrm_escape_filter(R"(<a b="\"/>)", result);
    EXPECT_EQ(result.toStdString(), R"(<a b=\"\\\"/>)");
}

// ---- JSON array of pieces ------------------------------------------------------------------------

struct SplitResult {
    int status;
    std::string json;
    int size;
};

SplitResult split(const char *text, const char *separator)
{
    // Start values the function would not produce, so a null or a 0 in the result shows that the
    // function itself set the output.
    char *json = reinterpret_cast<char *>(0x1);
    int size = -1;
    SplitResult r;
    r.status = kvr_zrm_split_to_json_array(text, separator, &json, &size);
    // Keeps a null output apart from an empty text, which would look the same in a std::string.
    r.json = json != nullptr ? json : "<null>";
    r.size = size;
    if (json != nullptr) hesk__mem_free(json, 1, __FILE__, __LINE__);
    return r;
}

class SplitToJsonArray : public kvr_test::CleanTest {};

TEST_F(SplitToJsonArray, PiecesBetweenQuotes)
{
    // An empty text counts as one empty piece and gives an array with "". The last row shows that
    // a separator may be longer than one character and is matched by case: XX splits, xx does not.
    const struct {
        const char *text, *separator, *json;
    } cases[] = {
        {"a,b", ",", R"(["a","b"])"},
        {"a,,b", ",", R"(["a","","b"])"},
        {"one", ",", R"(["one"])"},
        {"", ",", R"([""])"},
        {R"(a"b,c\)", ",", R"(["a\"b","c\\"])"},
        {"aXXbxxc", "XX", R"(["a","bxxc"])"},
    };
    for (const auto &c : cases) {
        const SplitResult r = split(c.text, c.separator);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.json, c.json) << c.text;
        EXPECT_EQ(r.size, int(strlen(c.json))) << c.text;
    }
    // The size leaves out the terminating zero: two brackets, two quoted letters of three bytes
    // each and a comma make 9.
    EXPECT_EQ(split("a,b", ",").size, 9);
}

TEST_F(SplitToJsonArray, AbsentTextGivesEmptyOutputs)
{
    const SplitResult r = split(nullptr, ",");
    // A null text is not an error: the status is 0 and both outputs are cleared. An empty text, in
    // contrast, yields an array.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.json, "<null>");
    EXPECT_EQ(r.size, 0);
}

TEST_F(SplitToJsonArray, MissingOutputs)
{
    LogCapture log;
    int size = 0;
    char *json = nullptr;
    EXPECT_EQ(kvr_zrm_split_to_json_array("a", ",", nullptr, &size), KVR_ZRM_BAD_ARG);
    EXPECT_EQ(kvr_zrm_split_to_json_array("a", ",", &json, nullptr), KVR_ZRM_BAD_ARG);
    EXPECT_NE(captured().find("INTERNAL: (((ullong)(json) > 1000) && ((ullong)(size_p) > 1000)) at "),
              std::string::npos);
}

TEST_F(SplitToJsonArray, OutOfMemory)
{
    LogCapture log;
    const long live = hesk_stub__live_allocations();
    // Fails the first and then the second allocation. The conditions logged below show which is
    // which: first the working value, then the output.
    for (int n : {1, 2}) {
        char *json = reinterpret_cast<char *>(0x1);
        int size = -1;
        hesk_stub__fail_alloc_at(n);
        EXPECT_EQ(kvr_zrm_split_to_json_array("a,b", ",", &json, &size), KVR_ZRM_NOMEM) << n;
        // Switched off again at once, so that allocations made by the rest of the test are not
        // affected.
        hesk_stub__fail_alloc_at(0);
        EXPECT_EQ(json, nullptr);
        EXPECT_EQ(size, 0);
    }
    EXPECT_NE(captured().find("INTERNAL: (((ullong)(value) > 1000)) at "), std::string::npos);
    EXPECT_NE(captured().find("INTERNAL: (((ullong)(*json) > 1000)) at "), std::string::npos);
    // No allocation is left behind in either round, so the working value must be released when the
    // second allocation fails.
    EXPECT_EQ(hesk_stub__live_allocations(), live);
}

class BomValidationJson : public kvr_test::CleanTest {};

TEST_F(BomValidationJson, IsTheBodyOfTheExchange)
{
    Inputs in;
    in.rq.type = KVR_RQ_BOM_VALIDATION;
    in.parts = {part("M1", "Acme"), part("", "x"), part("M\"2", "Bolt", "B2")};
    in.useParts();
    BomValidationRequest request(&in.rq);
    request.resetBody();
    char *json = nullptr;
    int size = 0;
    // Stops the test on failure, because the next line reads through json.
    ASSERT_EQ(kvr_zrm_bom_validation_json(&in.rq, &json, &size), 0);
    EXPECT_EQ(std::string(json), std::string(request.body().constData()));
    // The copy holds the same bytes as the request's own body, including the omission of the part
    // without an mpn. The caller owns it and releases it.
    EXPECT_EQ(size, request.body().size());
    hesk__mem_free(json, 1, __FILE__, __LINE__);
}

TEST_F(BomValidationJson, MissingOutputsAndNoMemory)
{
    LogCapture log;
    Inputs in;
    in.rq.type = KVR_RQ_BOM_VALIDATION;
    char *json = nullptr;
    int size = 0;
    EXPECT_EQ(kvr_zrm_bom_validation_json(&in.rq, nullptr, &size), KVR_ZRM_BAD_ARG);
    EXPECT_EQ(kvr_zrm_bom_validation_json(&in.rq, &json, nullptr), KVR_ZRM_BAD_ARG);
    EXPECT_NE(captured().find("((ullong)(jsonData) > 1000) && ((ullong)(jsonSize) > 1000)"),
              std::string::npos);
    hesk_stub__fail_alloc_at(1);
    // A failed copy has its own status here, KVR_COPY_FAILED, and not the KVR_ZRM_NOMEM that the
    // split function returns.
    EXPECT_EQ(kvr_zrm_bom_validation_json(&in.rq, &json, &size), KVR_COPY_FAILED);
    hesk_stub__fail_alloc_at(0);
    EXPECT_NE(captured().find("INTERNAL: ((*jsonData) != 0) at "), std::string::npos);
}

}  // namespace
