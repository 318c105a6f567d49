// BOM-validation and manufacturer-validation reply parsers.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kvr/zrm/zrm_parser_util.h"
#include "kvr/zrm/zrm_parsers.h"
#include "parser_test_support.h"
#include "test_support.h"

using namespace kvr_parser_test;

namespace {

// Both trees log this condition when the JSON tree or the response is absent, so the two
// bad-argument tests below compare against one text.
const char kWalkArgs[] = "((ullong)(pt) > 1000) && ((ullong)(resp) > 1000)";

// The host's parts array, with one guard element behind the elements the
// parser is told about.
struct HostParts {
    // One element more than count is allocated, so parts[count] exists even for count 0.
    // resp.parts points into this object's own vector; a copied HostParts would still point at the
    // storage of the original.
    explicit HostParts(int count) : count(count), parts((size_t)count + 1)
    {
        // memset clears the padding bytes as well as the fields, which matters because some tests
        // compare whole elements with memcmp.
        memset(static_cast<void *>(parts.data()), 0, parts.size() * sizeof(kvr_bom_part_t));
        // The guard pattern is not zero, so a parser that merely cleared one element too many
        // would be noticed as well.
        memset(static_cast<void *>(&parts[(size_t)count]), 0x5A, sizeof(kvr_bom_part_t));
        resp.parts = parts.data();
        resp.num = 0;
    }
    // Looks at each byte of the guard element, padding included, so a write of any other value
    // behind the last part is found whichever field it hits.
    bool guard_intact() const
    {
        const unsigned char *b = reinterpret_cast<const unsigned char *>(&parts[(size_t)count]);
        for (size_t i = 0; i < sizeof(kvr_bom_part_t); ++i)
            if (b[i] != 0x5A) return false;
        return true;
    }
    // A negative capacity stands for count, the true size of the array. Tests pass a capacity only
    // when they want to name the bound themselves. Each call builds a new tree, so no part or
    // match index carries over from an earlier reply.
    int parse(const std::string &text, int capacity = -1)
    {
        PartValidationTree p(capacity < 0 ? count : capacity);
        return p.parse(text.c_str(), &resp);
    }
    int count;
    std::vector<kvr_bom_part_t> parts;
    kvr_bom_response_t resp{};
};

class ValidationParsers : public ParserFixture {};

// ---- BOM validation ------------------------------------------------------------------------------

TEST_F(ValidationParsers, BomPartFields)
{
    HostParts host(2);
    strcpy(host.parts[1].partData.cadPackage, "HOST");  // not named by the reply: kept
    host.parts[1].partData.pitchTol = 3;
    ASSERT_EQ(0, host.parse(fixture("bom_basic.json")));
    ASSERT_EQ(2, host.resp.num);

    const kvr_bom_part_t &a = host.parts[0];
    EXPECT_STREQ("CPN-1", a.partData.cpn);
    EXPECT_STREQ("PN-1", a.partData.mpn);
    EXPECT_STREQ("MC1", a.partData.zrmMcode);
    EXPECT_STREQ("Maker One", a.partData.manufacturer);
    EXPECT_STREQ("SOIC-8", a.partData.cadPackage);
    // Compared without a tolerance: the decimal text of the reply must convert to the very double
    // that the literal here denotes.
    EXPECT_EQ(1.75, a.partData.bodyX);
    EXPECT_EQ(4.9, a.partData.bodyY);
    EXPECT_EQ(12.0, a.partData.pitch);
    EXPECT_EQ(14, a.partData.leadCount);
    EXPECT_STREQ("Maker One Inc", a.manufacturerValidation.manufacturer);
    EXPECT_STREQ("ALIAS", a.manufacturerValidation.type);
    ASSERT_EQ(2, a.manufacturerValidation.matchesNum);
    EXPECT_STREQ("k1", a.manufacturerValidation.matches[0].key);
    EXPECT_STREQ("v2", a.manufacturerValidation.matches[1].value);
    ASSERT_EQ(2, a.possiblePartsNum);
    const kvr_possible_part_t &pp = a.possibleParts[0];
    EXPECT_STREQ("PP-1", pp.mpn);
    EXPECT_STREQ("MCP1", pp.zrmMcode);
    EXPECT_STREQ("SOIC-8", pp.zrmPkg);
    EXPECT_EQ(3, pp.reason);
    EXPECT_EQ(4, pp.subReason);
    EXPECT_EQ(5, pp.status);
    EXPECT_EQ(6, pp.location);
    EXPECT_TRUE(pp.recommended);
    EXPECT_FALSE(a.possibleParts[1].recommended);  // "True" is not true here
    EXPECT_EQ(7, a.matchType);                     // given inside a possible part

    const kvr_bom_part_t &b = host.parts[1];
    EXPECT_STREQ("PN-2", b.partData.mpn);
    EXPECT_STREQ("", b.partData.cpn);  // "partData" is not descended
    EXPECT_EQ(0.0, b.partData.bodyX);
    EXPECT_EQ(2, b.matchType);
    // The element is filled in place and not cleared first: the text and the pitchTol that the
    // host set before the parse survive because the reply does not name them.
    EXPECT_STREQ("HOST", b.partData.cadPackage);
    EXPECT_EQ(3, b.partData.pitchTol);
    EXPECT_EQ(0, b.possiblePartsNum);
    EXPECT_TRUE(host.guard_intact());
    EXPECT_EQ("", log());
    EXPECT_EQ(0, leaked());
}

// The same name lands in a different field depending on the object it stands in: "manufacturer"
// goes to partData at part level and to manufacturerValidation inside that object. A name at a
// level where it is not expected is dropped, such as "type" and "key" in the part or "mpn" in the
// validation.
TEST_F(ValidationParsers, BomLevelsOfNames)
{
    HostParts host(1);
    ASSERT_EQ(0, host.parse(
        "{\"parts\": [{\"manufacturer\": \"part level\", \"type\": \"not read here\","
        " \"key\": \"not read here\","
        " \"manufacturerValidation\": {\"manufacturer\": \"validation level\", \"mpn\": \"no\","
        "   \"matches\": [{\"key\": \"k\", \"value\": \"v\", \"mpn\": \"no\", \"matchType\": 9}]},"
        " \"matches\": [{\"key\": \"outside validation\"}]}]}"));
    const kvr_bom_part_t &p = host.parts[0];
    EXPECT_STREQ("part level", p.partData.manufacturer);
    EXPECT_STREQ("", p.manufacturerValidation.type);
    EXPECT_STREQ("validation level", p.manufacturerValidation.manufacturer);
    EXPECT_STREQ("", p.partData.mpn);
    // The second "matches" array stands in the part and not in its validation, so it adds no
    // entry: the count stays 1 and slot 0 keeps "k".
    EXPECT_EQ(1, p.manufacturerValidation.matchesNum);
    EXPECT_STREQ("k", p.manufacturerValidation.matches[0].key);
    // matchType is the exception to the levels: given inside a match entry, it still reaches the
    // part, as it does from a possible part in the test above.
    EXPECT_EQ(9, p.matchType);
}

// A part stores its matches and possible parts inline, 10 and 100 of them. Reaching those limits
// is not an error: the parse returns 0 and logs nothing, and the last slots hold the entries
// numbered 9 and 99.
TEST_F(ValidationParsers, BomLimitsOfMatchesAndPossibleParts)
{
    HostParts host(1);
    ASSERT_EQ(0, host.parse(fixture("bom_limits.json")));
    ASSERT_EQ(1, host.resp.num);
    const kvr_bom_part_t &p = host.parts[0];
    EXPECT_STREQ("LIMITS", p.partData.mpn);
    ASSERT_EQ(10, p.manufacturerValidation.matchesNum);
    EXPECT_STREQ("k9", p.manufacturerValidation.matches[9].key);
    ASSERT_EQ(100, p.possiblePartsNum);
    EXPECT_STREQ("PP-99", p.possibleParts[99].mpn);
    EXPECT_EQ(99, p.possibleParts[99].status);
    EXPECT_TRUE(host.guard_intact());
    EXPECT_EQ("", log());
}

// A second matches or possibleParts array of a part appends after the first
// instead of overwriting it, and the counts stay within the inline arrays.
TEST_F(ValidationParsers, BomRepeatedArraysAppendUpToTheLimit)
{
    // Two arrays of 6 matches make 12 for 10 slots, and two of 60 possible parts make 120 for 100,
    // so in both cases the limit falls in the middle of the second array.
    std::string six, sixty;
    for (int i = 0; i < 6; ++i) six += std::string(i ? "," : "") + "{\"key\": \"a" + std::to_string(i) + "\"}";
    std::string second;
    for (int i = 0; i < 6; ++i) second += std::string(i ? "," : "") + "{\"key\": \"b" + std::to_string(i) + "\"}";
    for (int i = 0; i < 60; ++i) sixty += std::string(i ? "," : "") + "{\"status\": " + std::to_string(i) + "}";
    HostParts host(1);
    ASSERT_EQ(0, host.parse("{\"parts\": [{\"manufacturerValidation\": {\"matches\": [" + six +
                            "], \"matches\": [" + second + "]}, \"possibleParts\": [" + sixty +
                            "], \"possibleParts\": [" + sixty + "]}]}"));
    const kvr_bom_part_t &p = host.parts[0];
    ASSERT_EQ(10, p.manufacturerValidation.matchesNum);
    EXPECT_STREQ("a5", p.manufacturerValidation.matches[5].key);
    EXPECT_STREQ("b0", p.manufacturerValidation.matches[6].key);
    // The first array takes slots 0 to 5, so slot 9 gets entry 9 - 6 = 3 of the second one; b4 and
    // b5 are dropped.
    EXPECT_STREQ("b3", p.manufacturerValidation.matches[9].key);
    ASSERT_EQ(100, p.possiblePartsNum);
    EXPECT_EQ(59, p.possibleParts[59].status);
    // Slot 99 holds entry 99 - 60 = 39 of the second array, whose status equals its position.
    EXPECT_EQ(39, p.possibleParts[99].status);
    EXPECT_TRUE(host.guard_intact());
}

TEST_F(ValidationParsers, BomNeverWritesBeyondTheHostsArray)
{
    // The expected count is the smaller of the capacity and the three parts of the reply: 2 gives
    // 2, 5 gives 3. Parts without room are skipped and the parse still returns 0.
    struct Row {
        int capacity, num;
    } rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 3}, {-4, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.capacity);
        // The array gets exactly as many elements as the parser may use, which puts the guard
        // directly behind the last permitted one. The size must not go below 0, since the
        // constructor casts it to size_t.
        HostParts host(row.capacity > 0 ? row.capacity : 0);
        ASSERT_EQ(0, host.parse(fixture("bom_three_parts.json"), row.capacity));
        EXPECT_EQ(row.num, host.resp.num);
        const char *mpns[] = {"A", "B", "C"};
        for (int i = 0; i < row.num; ++i) EXPECT_STREQ(mpns[i], host.parts[(size_t)i].partData.mpn);
        EXPECT_TRUE(host.guard_intact());
    }
    // the bound also holds for parts nested inside a part
    HostParts host(2);
    // The outer part takes slot 0 and n1 slot 1; n2 would land on the guard and is dropped. "cpn"
    // follows the nested array on purpose: the parser has to return to the outer part's slot, or
    // the text would end up in a nested part.
    ASSERT_EQ(0, host.parse("{\"parts\": [{\"mpn\": \"outer\", \"parts\": [{\"mpn\": \"n1\"}, {\"mpn\": \"n2\"}],"
                            " \"cpn\": \"outer cpn\"}]}"));
    EXPECT_EQ(2, host.resp.num);
    EXPECT_STREQ("outer", host.parts[0].partData.mpn);
    EXPECT_STREQ("outer cpn", host.parts[0].partData.cpn);
    EXPECT_STREQ("n1", host.parts[1].partData.mpn);
    EXPECT_TRUE(host.guard_intact());

    // the setter gives the same bound as the constructor
    HostParts later(1);
    // A tree made without a capacity gets its bound here, before the parse that needs it. With
    // room for one part, B and C are skipped.
    PartValidationTree p;
    p.setPartCapacity(1);
    ASSERT_EQ(0, p.parse(fixture("bom_three_parts.json").c_str(), &later.resp));
    EXPECT_EQ(1, later.resp.num);
    EXPECT_TRUE(later.guard_intact());
}

TEST_F(ValidationParsers, BomWithoutPartsLeavesHostArrayUntouched)
{
    for (const char *name : {"bom_no_parts.json", "bom_empty_parts.json", "empty_array.json"}) {
        SCOPED_TRACE(name);
        HostParts host(2);
        // The copy has its own storage, while host.resp.parts goes on pointing into host.parts, so
        // the parse cannot change the reference.
        std::vector<kvr_bom_part_t> before = host.parts;
        ASSERT_EQ(0, host.parse(fixture(name)));
        EXPECT_EQ(0, host.resp.num);
        // before.size() counts the guard too, so this single comparison covers both the host's
        // elements and the one behind them.
        EXPECT_EQ(0, memcmp(before.data(), host.parts.data(), before.size() * sizeof(kvr_bom_part_t)));
    }
}

TEST_F(ValidationParsers, BomCountsGrowFromTheirValue)
{
    // num is only added to: it starts at 1 and three parts make it 4, yet the parts are written
    // from slot 0, where "A" is found. A host that wants to read num as the number of filled
    // elements has to set it to 0 before the parse.
    HostParts host(3);
    host.resp.num = 1;
    ASSERT_EQ(0, host.parse(fixture("bom_three_parts.json")));
    EXPECT_EQ(4, host.resp.num);
    EXPECT_STREQ("A", host.parts[0].partData.mpn);
}

TEST_F(ValidationParsers, BomTextCopyConditions)
{
    // A row builds its reply as before + value + after. limit is the longest text the field takes,
    // its size less the terminator; condition is the line expected for a longer one; stored picks
    // the field out of the parsed part.
    struct Row {
        const char *what;
        std::string before, after;
        size_t limit;
        // Compared as a whole, down to index names such as zrmPartIdx and fndMatchIdx, so a log
        // line worded in another way fails the row even when the text was cut correctly.
        const char *condition;
        // The returned pointer leads into the part passed in, so it may be used only while that
        // HostParts lives.
        std::function<const char *(const kvr_bom_part_t &)> stored;
    } rows[] = {
        {"mpn", "{\"parts\": [{\"mpn\": \"", "\"}]}", 64,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->parts[zrmPartIdx].partData.mpn)-1)",
         [](const kvr_bom_part_t &p) { return p.partData.mpn; }},
        {"mcode", "{\"parts\": [{\"mcode\": \"", "\"}]}", 64,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->parts[zrmPartIdx].partData.zrmMcode)-1)",
         [](const kvr_bom_part_t &p) { return p.partData.zrmMcode; }},
        {"cpn", "{\"parts\": [{\"cpn\": \"", "\"}]}", 64,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->parts[zrmPartIdx].partData.cpn)-1)",
         [](const kvr_bom_part_t &p) { return p.partData.cpn; }},
        {"manufacturer", "{\"parts\": [{\"manufacturer\": \"", "\"}]}", 512,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->parts[zrmPartIdx].partData.manufacturer)-1)",
         [](const kvr_bom_part_t &p) { return p.partData.manufacturer; }},
        {"cadPackage", "{\"parts\": [{\"cadPackage\": \"", "\"}]}", 64,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->parts[zrmPartIdx].partData.cadPackage)-1)",
         [](const kvr_bom_part_t &p) { return p.partData.cadPackage; }},
        {"validation manufacturer", "{\"parts\": [{\"manufacturerValidation\": {\"manufacturer\": \"",
         "\"}}]}", 512,
         "((value)?(int)strlen(value):0) <= "
         "(sizeof(resp->parts[zrmPartIdx].manufacturerValidation.manufacturer)-1)",
         [](const kvr_bom_part_t &p) { return p.manufacturerValidation.manufacturer; }},
        {"validation type", "{\"parts\": [{\"manufacturerValidation\": {\"type\": \"", "\"}}]}", 64,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->parts[zrmPartIdx].manufacturerValidation.type)-1)",
         [](const kvr_bom_part_t &p) { return p.manufacturerValidation.type; }},
        {"match key", "{\"parts\": [{\"manufacturerValidation\": {\"matches\": [{\"key\": \"", "\"}]}}]}",
         64,
         "((value)?(int)strlen(value):0) <= "
         "(sizeof(resp->parts[zrmPartIdx].manufacturerValidation.matches[fndMatchIdx].key)-1)",
         [](const kvr_bom_part_t &p) { return p.manufacturerValidation.matches[0].key; }},
        {"match value", "{\"parts\": [{\"manufacturerValidation\": {\"matches\": [{\"value\": \"",
         "\"}]}}]}", 1024,
         "((value)?(int)strlen(value):0) <= "
         "(sizeof(resp->parts[zrmPartIdx].manufacturerValidation.matches[fndMatchIdx].value)-1)",
         [](const kvr_bom_part_t &p) { return p.manufacturerValidation.matches[0].value; }},
        {"possible mpn", "{\"parts\": [{\"possibleParts\": [{\"mpn\": \"", "\"}]}]}", 64,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->parts[zrmPartIdx].possibleParts[posPartIdx].mpn)-1)",
         [](const kvr_bom_part_t &p) { return p.possibleParts[0].mpn; }},
        {"possible mcode", "{\"parts\": [{\"possibleParts\": [{\"mcode\": \"", "\"}]}]}", 64,
         "((value)?(int)strlen(value):0) <= "
         "(sizeof(resp->parts[zrmPartIdx].possibleParts[posPartIdx].zrmMcode)-1)",
         [](const kvr_bom_part_t &p) { return p.possibleParts[0].zrmMcode; }},
        {"possible pkg", "{\"parts\": [{\"possibleParts\": [{\"pkg\": \"", "\"}]}]}", 64,
         "((value)?(int)strlen(value):0) <= "
         "(sizeof(resp->parts[zrmPartIdx].possibleParts[posPartIdx].zrmPkg)-1)",
         [](const kvr_bom_part_t &p) { return p.possibleParts[0].zrmPkg; }},
    };
    for (const Row &row : rows) {
        // With 0 the text fits exactly and is stored without a line; with 1 it is cut by its last
        // character and logged once. For a limit of 64 these are texts of 64 and 65 characters.
        // The parse returns 0 either way.
        for (size_t extra : {0, 1}) {
            SCOPED_TRACE(std::string(row.what) + " +" + std::to_string(extra));
            std::string value;
            // The running alphabet makes a shifted or wrongly placed copy visible, which a text of
            // one repeated letter would hide.
            for (size_t i = 0; i < row.limit + extra; ++i) value += (char)('A' + i % 26);
            HostParts host(1);
            // The log has to be emptied before each parse, because the count of lines below is
            // meant for this reply alone.
            clear_log();
            ASSERT_EQ(0, host.parse(row.before + value + row.after));
            EXPECT_EQ(value.substr(0, row.limit), row.stored(host.parts[0]));
            auto lines = internal_lines(log());
            if (extra == 0) {
                EXPECT_TRUE(lines.empty());
            } else {
                ASSERT_EQ(1u, lines.size());
                EXPECT_EQ(row.condition, lines[0].condition);
                EXPECT_EQ("zrm_validation_parsers.cpp", lines[0].file);
            }
        }
    }
}

TEST_F(ValidationParsers, BomBadArgumentsAndMalformedReplies)
{
    // The tree needs both a parsed reply and a response to fill. fill is given no reply and parse
    // no response, and both calls end in the same condition, hence two equal lines.
    PartValidationTree p(1);
    HostParts host(1);
    EXPECT_EQ(KVR_PARSE_BAD_ARG, p.fill(nullptr, &host.resp));
    EXPECT_EQ(KVR_PARSE_BAD_ARG, p.parse("{\"parts\": []}", nullptr));
    EXPECT_EQ((std::vector<std::string>{kWalkArgs, kWalkArgs}), internal_conditions(log()));

    for (const char *name : {"truncated.json", "garbage_after.json"}) {
        SCOPED_TRACE(name);
        clear_log();
        // A reply that is not well-formed must leave the host's data as it was: neither num nor
        // any byte of the array may change, whatever part of the text could still be read.
        std::vector<kvr_bom_part_t> before = host.parts;
        EXPECT_EQ(KVR_PARSE_MALFORMED, host.parse(fixture(name)));
        EXPECT_EQ(0, host.resp.num);
        EXPECT_EQ(0, memcmp(before.data(), host.parts.data(), before.size() * sizeof(kvr_bom_part_t)));
        // rfind with position 0 can match only at the very start, so this tests a prefix; what
        // follows it depends on the fault in the reply.
        EXPECT_EQ(0u, log().rfind("ERROR: Reply is not well-formed JSON: ", 0));
    }
    clear_log();
    // 300 open brackets exceed the 256 levels. They are never closed either, but the depth is what
    // gets reported, and the comparison of the whole log shows it is the only line.
    EXPECT_EQ(KVR_PARSE_MALFORMED, host.parse("{\"parts\": " + std::string(300, '[')));
    EXPECT_EQ("ERROR: Reply refused: nested deeper than 256 levels\n", log());
}

// ---- decimal dimensions ---------------------------------------------------------------------------

TEST_F(ParserConversion, LeadingDecimal)
{
    // The number is read from the start of the text: blanks, one sign, digits, one point, more
    // digits. Reading stops at the first character that does not fit, so "1.2.3" gives 1.2 and
    // "0x10" gives 0. An exponent is not part of it: "2E2" gives 2 and "1e999" gives 1. Without a
    // digit in place, as in "- 1" or "inf", the result is 0.
    struct Row {
        const char *text;
        double value;
    } rows[] = {
        {"1.75", 1.75}, {"12abc", 12.0}, {"x", 0.0}, {"", 0.0}, {"-0.5", -0.5}, {"+2.5e1", 2.5},
        {" \t3.25mm", 3.25}, {".5", 0.5}, {"5.", 5.0}, {"1e", 1.0}, {"1e-2", 1.0}, {"2E2", 2.0},
        {"0x10", 0.0}, {"inf", 0.0}, {"nan", 0.0}, {"1,5", 1.0}, {"- 1", 0.0}, {".", 0.0},
        {"null", 0.0}, {"007.5", 7.5}, {"1e999", 1.0}, {"-1e999", -1.0}, {"1.2.3", 1.2},
        {"2..5", 2.0}, {"-.25", -0.25}, {"+-1", 0.0}, {"1E+308", 1.0}, {"0e5", 0.0},
        {"-infinity", 0.0},
    };
    for (const Row &row : rows) EXPECT_EQ(row.value, kvr_zrm_to_double(row.text)) << row.text;
    EXPECT_EQ(0.0, kvr_zrm_to_double(nullptr));
    // digits beyond the range of a double give 0, never infinity
    for (const std::string &digits : {"1" + std::string(400, '0'), "-" + std::string(400, '9') + ".5"})
        EXPECT_EQ(0.0, kvr_zrm_to_double(digits.c_str())) << digits.size();
    // 1 followed by 300 zeros still fits a double, so the zeros returned above come from the range
    // of the value and not from a limit on the number of digits.
    EXPECT_EQ(1e300, kvr_zrm_to_double(("1" + std::string(300, '0')).c_str()));
}

// The reading does not follow the process locale's decimal separator. With
// no decimal-comma locale installed, one is compiled into a temporary
// directory for the test.
TEST_F(ParserConversion, DecimalIgnoresProcessLocale)
{
    kvr_test::CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no decimal-comma locale available";
    // Unless the comma is really in force, the conversions below would pass without proving
    // anything. The library's own strtod, which does follow the locale, confirms it.
    ASSERT_STREQ(",", localeconv()->decimal_point);
    ASSERT_EQ(1.75, strtod("1,75", nullptr));  // the locale is in force

    EXPECT_EQ(1.75, kvr_zrm_to_double("1.75"));
    // The comma ends the number even where the locale treats it as the decimal separator, so only
    // the 1 is read.
    EXPECT_EQ(1.0, kvr_zrm_to_double("1,75"));
    kvr_bom_part_t part;
    memset(&part, 0, sizeof part);
    kvr_bom_response_t resp = {&part, 0};
    PartValidationTree p(1);
    // The same reading is checked through a whole parse, for a dimension given as a JSON number
    // and for ones given as text; "1,27" stops at the comma and gives 1.
    ASSERT_EQ(0, p.parse("{\"parts\": [{\"bodyX\": 2.5, \"bodyY\": \"0.75\", \"pitch\": \"1,27\"}]}", &resp));
    EXPECT_EQ(2.5, part.partData.bodyX);
    EXPECT_EQ(0.75, part.partData.bodyY);
    EXPECT_EQ(1.0, part.partData.pitch);
}

// ---- manufacturer validation ------------------------------------------------------------------------

TEST_F(ValidationParsers, ManufacturerValidations)
{
    ManufValidationParcer p;
    // Unlike the BOM parser, which fills an array of the host, this one allocates and grows the
    // array itself. The response therefore has to start out zeroed, and the caller releases it
    // afterwards.
    kvr_manuf_validation_response_t r{};
    ASSERT_EQ(0, p.parse(fixture("manuf_validation.json").c_str(), &r));
    ASSERT_EQ(2, r.num);
    // capacity counts allocated entries and may be larger than num; results are to be read up to
    // num only.
    EXPECT_EQ(3, r.capacity);
    const kvr_manuf_validation_t &a = r.manuf_validations[0];
    EXPECT_STREQ("Maker One", a.manufacturer);  // not the "manufacturer" outside the validation
    EXPECT_STREQ("EXACT", a.type);
    ASSERT_EQ(2, a.matchesNum);
    EXPECT_STREQ("MC9", a.matches[1].key);
    EXPECT_STREQ("Maker Nine", a.matches[1].value);
    kvr_manuf_validation_t zero;
    // memset and not an initializer, so that the padding is zero too: the comparison covers all
    // bytes and thereby shows that an entry the reply leaves empty was cleared when the array
    // grew.
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(0, memcmp(&zero, &r.manuf_validations[1], sizeof zero));
    // The release has to come before the leak check, since the array is still allocated until
    // then.
    release(r);
    EXPECT_EQ(0, leaked());
    EXPECT_EQ("", log());
}

// Entries past the names asked are skipped, and the array grows no further
// than the names.
TEST_F(ValidationParsers, ManufacturerValidationStopsAtTheNamesAsked)
{
    const std::string three = "[{\"manufacturerValidation\": {\"manufacturer\": \"A\"}}, "
                              "{\"manufacturerValidation\": {\"manufacturer\": \"B\"}}, "
                              "{\"manufacturerValidation\": {\"manufacturer\": \"C\"}}]";
    // names is the bound: 0 stores nothing and allocates nothing, while -1 sets no bound. For 5
    // names and three entries the capacity is 3, so the array follows the entries found and is not
    // sized by the names up front.
    struct Row {
        int names, num, capacity;
    } rows[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {5, 3, 3}, {-1, 3, 3}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.names);
        ManufValidationParcer p(row.names);
        kvr_manuf_validation_response_t r{};
        ASSERT_EQ(0, p.parse(three.c_str(), &r));
        EXPECT_EQ(row.num, r.num);
        EXPECT_EQ(row.capacity, r.capacity);
        for (int i = 0; i < r.num; ++i) EXPECT_EQ(std::string(1, char('A' + i)), r.manuf_validations[i].manufacturer);
        release(r);
    }
    EXPECT_EQ(0, leaked());
    EXPECT_EQ("", log());
}

TEST_F(ValidationParsers, ManufacturerValidationMatchLimit)
{
    std::string matches;
    // Keys run from k0 to k11; the first 10 fit, and k10 and k11 are dropped.
    for (int i = 0; i < 12; ++i)
        matches += std::string(i ? "," : "") + "{\"key\": \"k" + std::to_string(i) + "\", \"value\": \"v\"}";
    ManufValidationParcer p;
    kvr_manuf_validation_response_t r{};
    ASSERT_EQ(0, p.parse(("[{\"manufacturerValidation\": {\"matches\": [" + matches + "]}}, "
                          "{\"manufacturerValidation\": {\"matches\": [" + matches + "]}}, "
                          "{\"manufacturerValidation\": {\"matches\": [{\"key\": \"only\"}]}}]").c_str(),
                         &r));
    ASSERT_EQ(3, r.num);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(10, r.manuf_validations[i].matchesNum);
        EXPECT_STREQ("k9", r.manuf_validations[i].matches[9].key);
    }
    // The match index starts again at 0 for each validation. Had it run on from the 10 of the
    // entry before, "only" would have found no room.
    EXPECT_EQ(1, r.manuf_validations[2].matchesNum);
    release(r);
}

// The conditions address the entry being filled as manuf_validations[resp->num], and num is 1
// after a single entry was stored in slot 0. So num is raised only once an entry is complete, and
// a cut text is logged while num still names its slot.
TEST_F(ValidationParsers, ManufacturerValidationTextCopyConditions)
{
    struct Row {
        std::string before, after;
        size_t limit;
        const char *condition;
        std::function<const char *(const kvr_manuf_validation_t &)> stored;
    } rows[] = {
        {"[{\"manufacturerValidation\": {\"manufacturer\": \"", "\"}}]", 512,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->manuf_validations[resp->num].manufacturer)-1)",
         [](const kvr_manuf_validation_t &v) { return v.manufacturer; }},
        {"[{\"manufacturerValidation\": {\"type\": \"", "\"}}]", 64,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->manuf_validations[resp->num].type)-1)",
         [](const kvr_manuf_validation_t &v) { return v.type; }},
        {"[{\"manufacturerValidation\": {\"matches\": [{\"key\": \"", "\"}]}}]", 64,
         "((value)?(int)strlen(value):0) <= "
         "(sizeof(resp->manuf_validations[resp->num].matches[fndMatchIdx].key)-1)",
         [](const kvr_manuf_validation_t &v) { return v.matches[0].key; }},
        {"[{\"manufacturerValidation\": {\"matches\": [{\"value\": \"", "\"}]}}]", 1024,
         "((value)?(int)strlen(value):0) <= "
         "(sizeof(resp->manuf_validations[resp->num].matches[fndMatchIdx].value)-1)",
         [](const kvr_manuf_validation_t &v) { return v.matches[0].value; }},
    };
    for (const Row &row : rows) {
        for (size_t extra : {0, 1}) {
            SCOPED_TRACE(std::string(row.condition) + " +" + std::to_string(extra));
            // The length alone decides here, so one repeated letter is enough.
            const std::string value(row.limit + extra, 'q');
            ManufValidationParcer p;
            kvr_manuf_validation_response_t r{};
            clear_log();
            ASSERT_EQ(0, p.parse((row.before + value + row.after).c_str(), &r));
            ASSERT_EQ(1, r.num);
            EXPECT_EQ(value.substr(0, row.limit), row.stored(r.manuf_validations[0]));
            auto lines = internal_lines(log());
            if (extra == 0) {
                EXPECT_TRUE(lines.empty());
            } else {
                ASSERT_EQ(1u, lines.size());
                EXPECT_EQ(row.condition, lines[0].condition);
            }
            // Every round starts from a new zeroed response, so the array of this round has to be
            // released before r goes out of scope.
            release(r);
        }
    }
}

TEST_F(ValidationParsers, ManufacturerValidationFailures)
{
    ManufValidationParcer p;
    kvr_manuf_validation_response_t r{};
    EXPECT_EQ(KVR_PARSE_BAD_ARG, p.fill(nullptr, &r));
    EXPECT_EQ(KVR_PARSE_BAD_ARG, p.parse("[{}]", nullptr));
    EXPECT_EQ((std::vector<std::string>{kWalkArgs, kWalkArgs}), internal_conditions(log()));

    // fail_at numbers the allocation that fails, counted from 1. The array grows once per entry
    // here: if the first growth fails, nothing is stored; if the second fails, the first entry
    // stays, with num and capacity both 1.
    struct Row {
        int fail_at, num, capacity;
    } rows[] = {{1, 0, 0}, {2, 1, 1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fail_at);
        clear_log();
        // Armed directly before the parse, so that its allocations are the ones counted, and set
        // back to 0 straight after it.
        hesk_stub__fail_alloc_at(row.fail_at);
        EXPECT_EQ(KVR_COPY_FAILED, p.parse(fixture("manuf_validation.json").c_str(), &r));
        hesk_stub__fail_alloc_at(0);
        EXPECT_EQ(row.num, r.num);
        EXPECT_EQ(row.capacity, r.capacity);
        EXPECT_EQ(std::vector<std::string>{"((ullong)(_new_buf) > 1000)"}, internal_conditions(log()));
        // With num 0 there is no entry to read, so the text is looked at only in the row that
        // keeps one.
        if (row.num == 1) {
            EXPECT_STREQ("Maker One", r.manuf_validations[0].manufacturer);
        }
        // A failed parse does not take back what it had stored: the entries up to num still belong
        // to the caller, who has to release them just as after a success.
        release(r);
        EXPECT_EQ(0, leaked());
    }
}

}  // namespace
