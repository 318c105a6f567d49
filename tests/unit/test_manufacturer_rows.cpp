// Row texts of the manufacturers list, the customer query document, the first
// customer of a reply and the alias GUID search, without any exchange.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "clean_state.h"
#include "kvr/wsa/wsa_aliases.h"
#include "kvr/wsa/wsa_customers.h"
#include "kvr/wsa/wsa_manufacturers.h"
#include "kvr/wsa/wsa_state.h"
#include "test_support.h"

using kvr_test::LogCapture;

namespace {

// The fixture adds nothing of its own. The tests use its inherited `clean` object, whose
// live_at_start() gives the allocation count to which a test must return.
class RowsTest : public kvr_test::CleanTest {};

// ---- cutting a service row --------------------------------------------------------------

struct CutCase {
    const char *name;
    std::string row;
    // 0 or KVR_WSA_BAD_ARG. It also decides which log checks the loop makes: silence on success,
    // one INTERNAL line on refusal.
    int status;
    // Text expected in the output buffer, which is an empty string for a refused row.
    std::string cut;
};

// Text of the check that fails when a separator is not found or is the last character of the row.
// `next` points at the separator itself, so a length of 1 means that nothing follows it.
const char kNoCut[] = "next != ((void *)0) && ((next)?(int)strlen(next):0) > 1";

TEST_F(RowsTest, ServiceRowsAreCutToFourFields)
{
    // 1394 characters; the six of "a|b|c|" bring the cut row to exactly 1400.
    const std::string f1399(1400 - 6, 'x');  // with "a|b|c|" the four fields hold 1400
    // A row is accepted only if a fourth separator follows the first four fields and something
    // stands behind it. Empty fields count as fields: "A||C||E" has A, nothing, C, nothing, so the
    // cut is "A||C|". In "A|B|C|D|" the fourth separator is the last character, its remaining
    // length is 1 and the row is refused.
    const CutCase cases[] = {
        {"six fields", "VISH|VISHAY|VSH|US|vishay.example|ACTIVE", 0, "VISH|VISHAY|VSH|US"},
        {"five fields", "DUNM|DUNMORE|DUN|GB|dunmore.example", 0, "DUNM|DUNMORE|DUN|GB"},
        {"empty inner fields", "A||C||E", 0, "A||C|"},
        {"separators only", "|||||", 0, "|||"},
        {"five fields, the fifth empty", "A|B|C|D|", KVR_WSA_BAD_ARG, ""},
        {"exactly four fields", "A|B|C|D", KVR_WSA_BAD_ARG, ""},
        {"two separators", "A|B|C", KVR_WSA_BAD_ARG, ""},
        {"no separator", "ACME", KVR_WSA_BAD_ARG, ""},
        {"empty row", "", KVR_WSA_BAD_ARG, ""},
        {"first separator ends the row", "A|", KVR_WSA_BAD_ARG, ""},
        {"four fields of 1400", "a|b|c|" + f1399 + "|e", 0, "a|b|c|" + f1399},
        {"four fields of 1401", "a|b|c|" + f1399 + "x|e", KVR_WSA_BAD_ARG, ""},
    };
    for (const CutCase &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        char info_str[KVR_ROW_MAX + 1];
        // Filled with a visible character, so an empty result can only come from a terminator that
        // the call wrote, on refusal too.
        memset(info_str, '#', sizeof info_str);
        EXPECT_EQ(c.status, kvr_wsa_cut_manufacturer_row(c.row.c_str(), info_str));
        EXPECT_EQ(c.cut, std::string(info_str));
        if (c.status == 0) {
            EXPECT_EQ("", log.text());
        } else {
            EXPECT_EQ(1, log.count_level("INTERNAL")) << log.text();
            // Only the row with 1401 characters in its four fields gets the length message. The
            // accepted row of 1400 is itself 1402 characters long with its "|e", but it never
            // reaches this branch.
            EXPECT_TRUE(log.contains(c.row.size() > 1400 ? "(len <= 1400)" : kNoCut)) << log.text();
        }
    }
    char info_str[KVR_ROW_MAX + 1];
    // A null row is tried apart from the table, as the std::string in CutCase cannot hold one.
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_cut_manufacturer_row(nullptr, info_str));
}

// ---- composing a tenant row -------------------------------------------------------------

template <size_t N>
void fill(char (&field)[N], char c, size_t n)
{
    // Clearing first leaves a terminator behind the text whenever n is below N. With n equal to N
    // the field is full and has none, which the last bounded case relies on. n must not exceed N.
    memset(field, 0, N);
    memset(field, c, n);
}

// The third text comes before the second in the composed row. Four different values make any other
// order show up in the comparison.
TEST_F(RowsTest, TenantRowIsGuidFirstThirdSecond)
{
    kvr_manufacturer_rec_t rec = {};
    strcpy(rec.guid, "G1");
    strcpy(rec.text1, "one");
    strcpy(rec.text2, "two");
    strcpy(rec.text3, "three");
    char info_str[KVR_ROW_MAX + 1];
    LogCapture log;
    kvr_wsa_compose_manufacturer_row(&rec, info_str);
    EXPECT_STREQ("G1|one|three|two", info_str);
    EXPECT_EQ("", log.text());
}

TEST_F(RowsTest, TenantRowIsBoundedByItsFieldsAndTheRow)
{
    // Lengths of the four texts, and whether the row has to be cut. 64 + 64 + 509 + 760 is 1397,
    // and three separators make 1400. With 510 the row would be 1401, so its last character is
    // dropped and one INTERNAL line is logged.
    struct Case {
        size_t guid, text1, text2, text3;
        bool cut;
    } cases[] = {
        {64, 64, 509, 760, false},        // exactly 1400
        {64, 64, 510, 760, true},         // one more
        // every field full and without a terminator: the record's texts end at their fields
        {sizeof(kvr_manufacturer_rec_t::guid), sizeof(kvr_manufacturer_rec_t::text1),
         sizeof(kvr_manufacturer_rec_t::text2), sizeof(kvr_manufacturer_rec_t::text3), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text2);
        kvr_manufacturer_rec_t rec;
        memset(&rec, 'Z', sizeof rec);  // the bytes after a full field are not text
        fill(rec.guid, 'G', c.guid);
        fill(rec.text1, 'A', c.text1);
        fill(rec.text2, 'B', c.text2);
        fill(rec.text3, 'C', c.text3);
        // The memset above also filled these two pointers with 'Z' bytes, so they are given a
        // valid null value before the record is passed on.
        rec.block1 = rec.block2 = nullptr;
        char info_str[KVR_ROW_MAX + 2];
        // Guard byte. The longest row takes KVR_ROW_MAX characters and the next byte holds its
        // terminator, so the byte after that must stay untouched.
        info_str[KVR_ROW_MAX + 1] = '!';
        LogCapture log;
        kvr_wsa_compose_manufacturer_row(&rec, info_str);
        const std::string row = info_str;
        const std::string whole = std::string(c.guid, 'G') + "|" + std::string(c.text1, 'A') + "|" +
                                  std::string(c.text3, 'C') + "|" + std::string(c.text2, 'B');
        // substr returns the whole string when it is shorter than the limit, so one comparison
        // serves both the cut and the uncut cases.
        EXPECT_EQ(whole.substr(0, KVR_ROW_MAX), row);
        // A 'Z' in the row would mean that reading ran past the end of a field.
        EXPECT_EQ(std::string::npos, row.find('Z'));
        EXPECT_EQ('!', info_str[KVR_ROW_MAX + 1]);
        EXPECT_EQ(c.cut ? 1 : 0, log.count_level("INTERNAL")) << log.text();
        if (c.cut) {
            EXPECT_TRUE(log.contains("((info_str)?(int)strlen(info_str):0) <= (1400)"));
        }
    }
}

// ---- the customer query -------------------------------------------------------------------

const std::string kHead =
    "<?xml version = \"1.0\" encoding = \"UTF-8\" standalone = \"yes\"?>"
    "<filterList xmlns = \"Quilm.Entities.Boms.PartValidation.PackageFilter\">"
    "<filter AttributeCategory = \"Alias Customer\" AttributeName = \"customer_name\" FilterValue = \"";
const std::string kTail = "\" Predicate = \"equal\"/></filterList>";

TEST_F(RowsTest, CustomerQueryDocument)
{
    // Longest escaped name that still gives a document of 999 characters. The head has 224 and the
    // tail 36, which leaves 739.
    const size_t room = 999 - kHead.size() - kTail.size();
    // The name as passed in, its escaped form in the document, and the status. The limit applies
    // after escaping: 739 / 5 + 1 is 148 ampersands, each becomes the five characters of "&amp;",
    // and the resulting 740 are one too many.
    struct Case {
        std::string name, value;
        int status;
    } cases[] = {
        {"HELIX MEDICAL", "HELIX MEDICAL", 0},
        {"A&B \"C\" <D> 'E'", "A&amp;B &quot;C&quot; &lt;D&gt; &apos;E&apos;", 0},
        {"", "", 0},
        {std::string(room, 'n'), std::string(room, 'n'), 0},           // a document of 999
        {std::string(room + 1, 'n'), "", KVR_WSA_BAD_ARG},             // 1000: refused, not cut
        {std::string(room / 5 + 1, '&'), "", KVR_WSA_BAD_ARG},         // fits only unescaped
        {std::string(5000, 'n'), "", KVR_WSA_BAD_ARG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        LogCapture log;
        // A non-null start value that is no text, so the null expected after a refusal must have
        // been stored by the call.
        char *xml = reinterpret_cast<char *>(&log);
        EXPECT_EQ(c.status, kvr_wsa_customer_query(c.name.c_str(), &xml));
        if (c.status == 0) {
            ASSERT_NE(nullptr, xml);
            EXPECT_EQ(kHead + c.value + kTail, std::string(xml));
            EXPECT_LE(strlen(xml), 999u);
            // The document belongs to the caller on success and has to go back through the
            // library's own release function.
            hesk__mem_free(xml, 1, __FILE__, __LINE__);
            EXPECT_EQ("", log.text());
        } else {
            EXPECT_EQ(nullptr, xml);
            EXPECT_NE("", log.text());
        }
        // Checked after every case, so a refused name must not leave a partly built document
        // allocated either.
        EXPECT_EQ(clean.live_at_start(), hesk_stub__live_allocations());
    }
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_customer_query("X", nullptr));
    // Makes the first allocation from here on fail, to reach the out-of-memory status with
    // otherwise valid arguments.
    hesk_stub__fail_alloc_at(1);
    char *xml = nullptr;
    EXPECT_EQ(KVR_WSA_NOMEM, kvr_wsa_customer_query("X", &xml));
    EXPECT_EQ(nullptr, xml);
}

TEST_F(RowsTest, FirstCustomerOfAReply)
{
    // Two elements with different ids, so that taking the last one instead of the first would be
    // noticed.
    kvr_customer_t two[2] = {};
    strcpy(two[0].customer_id, "FIRST");
    strcpy(two[1].customer_id, "SECOND");
    char *id = nullptr;
    kvr_customer_response_t reply = {two, 2, 2};
    ASSERT_EQ(0, kvr_wsa_first_customer_id(&reply, &id));
    EXPECT_STREQ("FIRST", id);
    // The id is an allocated text that the caller releases; the reply's own array is on the stack
    // and stays as it is.
    hesk__mem_free(id, 1, __FILE__, __LINE__);

    // an array without an element names no customer (not its first slot)
    reply.num = 0;
    id = reinterpret_cast<char *>(&reply);
    ASSERT_EQ(0, kvr_wsa_first_customer_id(&reply, &id));
    EXPECT_EQ(nullptr, id);
    // The opposite mismatch, a count of 3 without an array. It also means "no customer" and is not
    // an error.
    reply = {nullptr, 3, 3};
    ASSERT_EQ(0, kvr_wsa_first_customer_id(&reply, &id));
    EXPECT_EQ(nullptr, id);
    EXPECT_EQ(clean.live_at_start(), hesk_stub__live_allocations());
}

// ---- the alias GUID search ------------------------------------------------------------------

const char kG1[] = "WE69FXLAKCEBP2FMLNDL02HIHUJFXLO5";
const char kG2[] = "7HR2G4GGKS5W5PTFPYLPN126M44RAVC6";
const char kCust[] = "IJFE05CB4V4N57L12BQK543J14EPX71Y";

TEST_F(RowsTest, AliasGuidByNameAndCustomer)
{
    const std::string long_name(70, 'L');
    // The search reads a row as GUID, customer, a third field and the alias name, and compares the
    // name with the fourth field. "row" in the first entry is therefore never found, because that
    // entry has too few fields.
    std::string rows_text[] = {
        std::string("bad|row"),                                        // too few separators
        std::string(kG1) + "||VISH|Vishay",                            // of no customer
        std::string(kG2) + "|" + kCust + "|ACME|Acme",                 // of one customer
        std::string("GGX4CHLPNGB1OG27WUYRA42RRFFORPU0|OTHER|CORV|Corvid"),
        std::string("X478EO3VBJUU8FI19BRYP3OLF7X3S99Y|00000000000000000000000000000001|EAST|East"),
        std::string("RYYRE06QM65GY1SBJUE559J6E83TCJSP||FENW|") + long_name,
        std::string("||NOGU|NoGuid"),                                  // no GUID
        std::string(kG1) + "||VISH|Vishay again",
    };
    char *rows[8];
    // The search takes an array of char pointers. These point into rows_text, whose strings must
    // stay unchanged while the pointers are in use.
    for (int i = 0; i < 8; ++i) rows[i] = &rows_text[i][0];
    // A row counts if its customer field is empty, if it equals customer_id, or if a tenant login
    // is set. The row for "East" is found without a customer too, although its customer field is
    // filled. The 70-character alias is cut to 64 when the row is read but the searched name is
    // not, so only its first 64 characters match.
    struct Case {
        const char *customer_id;
        bool login;
        std::string name, guid;
    } cases[] = {
        {nullptr, false, "Vishay", kG1},
        {kCust, false, "Vishay", kG1},                  // a row of no customer is everyone's
        {nullptr, false, "Acme", ""},
        {kCust, false, "Acme", kG2},
        {"SOMEONE", false, "Acme", ""},
        {"SOMEONE", true, "Acme", kG2},                 // a tenant login sees every row
        {nullptr, false, "Corvid", ""},
        {nullptr, true, "Corvid", "GGX4CHLPNGB1OG27WUYRA42RRFFORPU0"},
        {nullptr, false, "East", "X478EO3VBJUU8FI19BRYP3OLF7X3S99Y"},
        {nullptr, false, "vishay", ""},                 // case counts
        {nullptr, false, long_name.substr(0, 64), "RYYRE06QM65GY1SBJUE559J6E83TCJSP"},
        {nullptr, false, long_name, ""},
        {nullptr, false, "NoGuid", ""},
        {nullptr, false, "row", ""},
        {nullptr, false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20) + (c.login ? " (tenant login)" : ""));
        // A global that the search consults, not an argument. It is set for each case and cleared
        // after the loop so the later calls run without a tenant login.
        tenant_login = c.login;
        char guid[33];
        memset(guid, '#', sizeof guid);
        // Finding nothing is no error: the status stays 0 and the GUID comes back as an empty
        // string.
        EXPECT_EQ(0, kvr_wsa_find_alias_guid_for_id(c.customer_id, c.name.c_str(), rows, 8, guid));
        EXPECT_EQ(c.guid, std::string(guid));
    }
    tenant_login = 0;
    char guid[33] = "x";
    EXPECT_EQ(0, kvr_wsa_find_alias_guid_for_id(nullptr, "Vishay", rows, 0, guid));
    EXPECT_STREQ("", guid);
    // A missing row array with a positive count, and below it a missing name, are taken as nothing
    // to find.
    EXPECT_EQ(0, kvr_wsa_find_alias_guid_for_id(nullptr, "Vishay", nullptr, 3, guid));
    EXPECT_EQ(0, kvr_wsa_find_alias_guid_for_id(nullptr, nullptr, rows, 8, guid));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_find_alias_guid(nullptr, "Vishay", rows, 8, nullptr));
    {
        LogCapture log;
        EXPECT_EQ(0, kvr_wsa_find_alias_guid_for_id(nullptr, "NoGuid", rows, 8, guid));
        // A matching name whose row has no GUID gives the same empty result as no match, and this
        // warning is what tells the two apart.
        EXPECT_EQ(1, log.count_level("WARNING")) << log.text();
        log.clear();
        // A name that matches nothing takes the search through all rows, including the one with
        // the 70-character alias, whose shortening is logged.
        EXPECT_EQ(0, kvr_wsa_find_alias_guid_for_id(nullptr, "zzz", rows, 8, guid));
        EXPECT_TRUE(log.contains("((ptr)?(int)strlen(ptr):0) <= (sizeof(alias_name)-1)"));
    }
}

}  // namespace

namespace {

// Direct mode with the SOAP-protocol flag takes the SOAP road; without a SOAP
// context set up: the road-missing status, one ERROR line, no exchange.
TEST_F(RowsTest, SoapProtocolTakesTheSoapRoad)
{
    gruvo_connection = 1;
    soap_protocol = 1;
    zrm_offline = 0;
    char **rows = nullptr;
    // Starts at a wrong value, so the 0 expected below has to be written by the failing call.
    int n = 5;
    {
        LogCapture log;
        EXPECT_EQ(KVR_WSA_NO_SOAP_DIRECT, kvr__wsa_get_all_manufacturers(&rows, &n));
        EXPECT_EQ(nullptr, rows);
        EXPECT_EQ(0, n);
        EXPECT_EQ(1, log.count_level("ERROR")) << log.text();
    }
    bool ok = true;
    {
        LogCapture log;
        // `ok` starts as true for the same reason: a failure must set it to false and not leave
        // the caller's value.
        EXPECT_EQ(KVR_WSA_NO_SOAP_DIRECT, kvr__wsa_add_temporary_by_package("M", "P", "SOIC8", &ok));
        EXPECT_FALSE(ok);
        EXPECT_EQ(1, log.count_level("ERROR")) << log.text();
    }
    EXPECT_EQ(clean.live_at_start(), hesk_stub__live_allocations());
}

}  // namespace
