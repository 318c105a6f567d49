// Reply parsers of the simple replies: tree walk, growth, text copies,
// number conversion, yes/no and text replies, malformed and deep replies.
#include <gtest/gtest.h>

#include <QTextCodec>

#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <climits>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "clean_state.h"
#include "kvr/zrm/zrm_parser_util.h"
#include "kvr/zrm/zrm_parsers.h"
#include "parser_test_support.h"

using namespace kvr_parser_test;

namespace {

// The walk's argument check logs its own source text, and the tests compare that text in full, so
// a renamed variable or a new bound in the check shows up here. The comparison is strict: an
// address of 1000 still counts as absent.
const char kWalkArgs[] = "((ullong)(pt) > 1000) && ((ullong)(resp) > 1000)";
// Condition text logged when a growing array can't get its new block. It names the array buffer,
// which tells a failed growth apart from a failed copy of one element's text.
const char kNewBuf[] = "((ullong)(_new_buf) > 1000)";

using kvr_test::repeat;

// A parser with its record, for the tables that run every array parser.
struct AnyRecord {
    // The empty braces zero each record, so num and capacity start at 0 and the arrays at null.
    // The growth tests below count from exactly that state.
    kvr_search_response_t search{};
    kvr_cpn_response_t cpn{};
    kvr_str_array_t strings{};
    kvr_customer_response_t customers{};
    kvr_manuf_validation_response_t manuf{};
};

struct ParserCase {
    // Used as a key as well as a label: some loops skip a parser by this name, and the allocation
    // test pairs it with a reply text. A changed spelling would silently change which tests run.
    const char *name;
    std::function<ParserBase *()> make;
    // Must return the member that the parser of the same row fills. parse takes a void pointer, so
    // the compiler can't notice a row that pairs a parser with the wrong record type.
    std::function<void *(AnyRecord &)> record;
    std::function<int(AnyRecord &)> num;
    std::function<int(AnyRecord &)> capacity;
    // Gives one array per record. For the package parser that is pkg_guids, so the table-driven
    // tests don't look at pkg_names.
    std::function<const void *(AnyRecord &)> array;
    // Frees what the parse stored. It has to name the same member as the record function, or the
    // filled record would stay allocated and the leak count would rise.
    std::function<void(AnyRecord &)> release;
};

std::vector<ParserCase> array_parsers()
{
    // The lambdas capture nothing and take the record as an argument, so one table serves every
    // test with a fresh AnyRecord. The first three rows share the search member, which is why a
    // record is not reused across parsers.
    return {
        {"FindByPartParser", [] { return new FindByPartParser; },
         [](AnyRecord &r) -> void * { return &r.search; }, [](AnyRecord &r) { return r.search.num; },
         [](AnyRecord &r) { return r.search.capacity; },
         [](AnyRecord &r) -> const void * { return r.search.part_keys; },
         [](AnyRecord &r) { release(r.search); }},
        {"FindByPackageParser", [] { return new FindByPackageParser; },
         [](AnyRecord &r) -> void * { return &r.search; }, [](AnyRecord &r) { return r.search.num; },
         [](AnyRecord &r) { return r.search.capacity; },
         [](AnyRecord &r) -> const void * { return r.search.pkg_guids; },
         [](AnyRecord &r) { release(r.search); }},
        {"CheckPartStatusParser", [] { return new CheckPartStatusParser; },
         [](AnyRecord &r) -> void * { return &r.search; }, [](AnyRecord &r) { return r.search.num; },
         [](AnyRecord &r) { return r.search.capacity; },
         [](AnyRecord &r) -> const void * { return r.search.part_keys; },
         [](AnyRecord &r) { release(r.search); }},
        {"CpnBasedTree", [] { return new CpnBasedTree; },
         [](AnyRecord &r) -> void * { return &r.cpn; }, [](AnyRecord &r) { return r.cpn.num; },
         [](AnyRecord &r) { return r.cpn.capacity; },
         [](AnyRecord &r) -> const void * { return r.cpn.parts; },
         [](AnyRecord &r) { release(r.cpn); }},
        {"StringArrayParser", [] { return new StringArrayParser; },
         [](AnyRecord &r) -> void * { return &r.strings; }, [](AnyRecord &r) { return r.strings.num; },
         [](AnyRecord &r) { return r.strings.capacity; },
         [](AnyRecord &r) -> const void * { return r.strings.str_array; },
         [](AnyRecord &r) { release(r.strings); }},
        {"CustomerSearchParcer", [] { return new CustomerSearchParcer; },
         [](AnyRecord &r) -> void * { return &r.customers; },
         [](AnyRecord &r) { return r.customers.num; },
         [](AnyRecord &r) { return r.customers.capacity; },
         [](AnyRecord &r) -> const void * { return r.customers.customers; },
         [](AnyRecord &r) { release(r.customers); }},
        {"ManufValidationParcer", [] { return new ManufValidationParcer; },
         [](AnyRecord &r) -> void * { return &r.manuf; }, [](AnyRecord &r) { return r.manuf.num; },
         [](AnyRecord &r) { return r.manuf.capacity; },
         [](AnyRecord &r) -> const void * { return r.manuf.manuf_validations; },
         [](AnyRecord &r) { release(r.manuf); }},
    };
}

bool all_zero(const void *p, size_t n)
{
    // Reads the object as raw bytes, so padding between the fields has to be zero too, not just
    // the named fields. A length of 0 gives true.
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

class Parsers : public ParserFixture {};

// ---- tree walk -------------------------------------------------------------------------------

TEST_F(Parsers, EmptyArrayLeavesRecordEmpty)
{
    const std::string text = fixture("empty_array.json");
    // Nothing is released in this loop. The leak count of 0 at the end therefore shows that an
    // empty reply allocates no array at all, rather than an array of no elements.
    for (const ParserCase &c : array_parsers()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ParserBase> p(c.make());
        AnyRecord r;
        EXPECT_EQ(0, p->parse(text.c_str(), c.record(r)));
        EXPECT_EQ(0, c.num(r));
        EXPECT_EQ(nullptr, c.array(r));
    }
    EXPECT_EQ(0, leaked());
    EXPECT_EQ("", log());
}

TEST_F(Parsers, NamedValuesOutsideElementsAreIgnored)
{
    const std::string text = fixture("top_level_object.json");
    for (const ParserCase &c : array_parsers()) {
        // This parser is left out because it does take the children of a top-level object. Its
        // different result is checked on its own below.
        if (std::string(c.name) == "StringArrayParser") continue;
        SCOPED_TRACE(c.name);
        std::unique_ptr<ParserBase> p(c.make());
        AnyRecord r;
        EXPECT_EQ(0, p->parse(text.c_str(), c.record(r)));
        EXPECT_EQ(0, c.num(r));
        EXPECT_EQ(nullptr, c.array(r));
    }
    // the string list takes every child of the top level, named or not
    StringArrayParser p;
    kvr_str_array_t r{};
    ASSERT_EQ(0, p.parse(text.c_str(), &r));
    // Five children give five rows in reply order, so the last one sits at index 4. The names of
    // the children are not stored, just their values.
    ASSERT_EQ(5, r.num);
    EXPECT_STREQ("TOP", r.str_array[4]);
    release(r);
    EXPECT_EQ(0, leaked());
}

TEST_F(Parsers, GrowthCapacitiesFromEmptyRecord)
{
    // A full array triples: 1, 3, 9, 27, 81, 243. The rows sit on both sides of a step: 9 elements
    // still fit in 9, while the tenth takes the capacity to 27.
    struct Row {
        int elements;
        int capacity;
    } rows[] = {{1, 1}, {2, 3}, {3, 3}, {4, 9}, {9, 9}, {10, 27}, {28, 81}, {82, 243}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.elements);
        // repeat puts a comma between the copies unless it gets another separator, so 3 elements
        // give [{},{},{}]. An empty object is enough to claim a slot.
        const std::string text = "[" + repeat("{}", row.elements) + "]";
        CpnBasedTree p;
        kvr_cpn_response_t r{};
        ASSERT_EQ(0, p.parse(text.c_str(), &r));
        EXPECT_EQ(row.elements, r.num);
        EXPECT_EQ(row.capacity, r.capacity);
        release(r);
    }
    EXPECT_EQ(0, leaked());
}

TEST_F(Parsers, GrowthStepIsCappedAtOneMillion)
{
    // Growth adds twice the old capacity, but at most 1000000. So 499999 gains 999998 and becomes
    // 1499997, 500000 gains exactly 1000000, and 600000 gains 1000000 instead of 1200000. The last
    // row still has room at index 5 of 9 and stays as it is.
    struct Row {
        int num, capacity, expected;
    } rows[] = {
        {0, 0, 1}, {1, 1, 3}, {3, 3, 9}, {499999, 499999, 1499997},
        {500000, 500000, 1500000}, {600000, 600000, 1600000}, {5, 9, 9},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.num);
        char *array = nullptr;
        int capacity = row.capacity;
        // The elements are single chars, so capacity is also the size in bytes. With capacity 0
        // the array stays null, which is how a parser's first growth starts.
        if (capacity > 0) array = static_cast<char *>(hesk__mem_malloc((size_t)capacity, 1, __FILE__, __LINE__));
        char *before = array;
        ASSERT_EQ(0, KVR_ZRM_GROW(array, row.num, capacity));
        EXPECT_EQ(row.expected, capacity);
        // The address is compared just for the row that had room left. A growth may move the
        // block, so the grown rows make no claim about it.
        if (row.num < row.capacity) {
            EXPECT_EQ(before, array);
        }
        hesk__mem_free(array, 1, __FILE__, __LINE__);
    }
    EXPECT_EQ(0, leaked());
}

// Within a bound of max elements the capacity stops at the bound, and an
// element at the bound is refused with one line, the array as it was.
TEST_F(Parsers, GrowthStopsAtTheBound)
{
    // Tripling is clipped to max: 1 would become 3 but stops at 2. 600000 first meets the step
    // limit at 1600000 and is then clipped to 1000001. A capacity already above max is not shrunk:
    // 9 stays 9 while index 4 is still under 5.
    struct Row {
        int num, capacity, max;
        int status, expected;
    } rows[] = {
        {0, 0, 1, 0, 1},  {1, 1, 2, 0, 2},  {1, 1, 3, 0, 3},  {3, 3, 5, 0, 5},
        {5, 5, 5, KVR_COPY_FAILED, 5}, {6, 6, 5, KVR_COPY_FAILED, 6}, {0, 0, 0, KVR_COPY_FAILED, 0},
        {600000, 600000, 1000001, 0, 1000001}, {4, 9, 5, 0, 9},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.num) + " of " + std::to_string(row.max));
        char *array = nullptr;
        int capacity = row.capacity;
        if (capacity > 0) array = static_cast<char *>(hesk__mem_malloc((size_t)capacity, 1, __FILE__, __LINE__));
        char *before = array;
        // The log has to be empty before each row, because the refusal is compared with the whole
        // log and not searched for in it.
        clear_log();
        EXPECT_EQ(row.status, KVR_ZRM_GROW_TO(array, row.num, capacity, row.max));
        EXPECT_EQ(row.expected, capacity);
        // On refusal both array and capacity keep their values, so the caller can still release
        // what it holds. In the row with 6 elements and a bound of 5, the capacity stays 6.
        if (row.status != 0) {
            EXPECT_EQ(before, array);
            EXPECT_EQ("ERROR: Reply refused: more than " + std::to_string(row.max) + " elements in one record\n",
                      log());
        }
        hesk__mem_free(array, 1, __FILE__, __LINE__);
    }
    EXPECT_EQ(0, leaked());
}

class ParserRecordBound : public kvr_test::CleanTest {};

// The elements of each kind, their texts included, stay within the record
// bound, and a million aliases fit.
TEST_F(ParserRecordBound, ElementsOfEachKindWithinTheBound)
{
    // The sizes are the full cost of one element. A string row costs its pointer plus its text
    // block. A package costs two pointers and two texts, as its guid and name are stored in
    // parallel arrays.
    for (size_t bytes : {sizeof(kvr_part_key_t), sizeof(kvr_cpn_part_t), sizeof(kvr_customer_t),
                         sizeof(kvr_manuf_validation_t), sizeof(char *) + KVR_ZRM_STR_TEXT,
                         2 * (sizeof(char *) + KVR_ZRM_PKG_TEXT)}) {
        SCOPED_TRACE(bytes);
        // The product is formed in long long, since element count times element size could
        // overflow an int before the comparison.
        EXPECT_LE((long long)kvr_zrm_max_elements(bytes) * (long long)bytes, KVR_REPLY_RECORD_MAX);
    }
    EXPECT_GE(kvr_zrm_max_elements(sizeof(char *) + KVR_ZRM_STR_TEXT), 1000000);
}

TEST_F(Parsers, OneEmptyObjectGivesOneZeroElement)
{
    CpnBasedTree p;
    kvr_cpn_response_t r{};
    ASSERT_EQ(0, p.parse(fixture("cpn_one_empty.json").c_str(), &r));
    ASSERT_EQ(1, r.num);
    EXPECT_EQ(1, r.capacity);
    // An element without any known name still takes a slot, and that slot must be zeroed when it
    // is claimed. Otherwise a host would read leftover memory as its texts.
    EXPECT_TRUE(all_zero(&r.parts[0], sizeof r.parts[0]));
    release(r);
}

TEST_F(Parsers, CpnPartsAndUnknownNames)
{
    CpnBasedTree p;
    kvr_cpn_response_t r{};
    ASSERT_EQ(0, p.parse(fixture("cpn_parts.json").c_str(), &r));
    ASSERT_EQ(2, r.num);
    // Two elements give 3, because the second one found the array of 1 full and tripled it.
    EXPECT_EQ(3, r.capacity);
    EXPECT_STREQ("CPN-1", r.parts[0].cpn);
    EXPECT_STREQ("PN-1", r.parts[0].mpn);
    EXPECT_STREQ("MC1", r.parts[0].zrmMcode);
    EXPECT_STREQ("MC2", r.parts[1].zrmMcode);  // "zrmMcode" of the reply is not a name it reads
    release(r);
    EXPECT_EQ("", log());
}

TEST_F(Parsers, PartKeysFourElements)
{
    FindByPartParser p;
    kvr_search_response_t r{};
    ASSERT_EQ(0, p.parse(fixture("part_keys.json").c_str(), &r));
    ASSERT_EQ(4, r.num);
    EXPECT_EQ(9, r.capacity);
    // Part and package searches share one record type. The arrays of the other kind have to stay
    // null, or the host could take them for results.
    EXPECT_EQ(nullptr, r.pkg_guids);
    EXPECT_EQ(nullptr, r.pkg_names);
    for (int i = 0; i < 4; ++i) {
        // The expected texts are built from the index: i = 0 gives MC001 and PN-001. A swapped or
        // repeated element would fail at its own index.
        EXPECT_EQ("MC00" + std::to_string(i + 1), r.part_keys[i].mcode);
        EXPECT_EQ("PN-00" + std::to_string(i + 1), r.part_keys[i].mpn);
    }
    // a part search reads no location
    EXPECT_EQ(0, r.part_keys[3].location_id);
    EXPECT_STREQ("", r.part_keys[3].zrm_location);
    release(r);
    EXPECT_EQ(0, leaked());
}

TEST_F(Parsers, PartStatusLocationNesting)
{
    CheckPartStatusParser p;
    kvr_search_response_t r{};
    ASSERT_EQ(0, p.parse(fixture("part_status.json").c_str(), &r));
    ASSERT_EQ(3, r.num);
    // The location id and the location text are stored independently: PN-2 has a text with id 0,
    // and PN-3 has an id with an empty text. Negative ids pass through unchanged.
    struct Row {
        const char *mpn, *mcode;
        int id;
        const char *location;
    } rows[] = {{"PN-1", "MC1", 12, "Rack A"}, {"PN-2", "MC2", 0, "Rack B"}, {"PN-3", "MC3", -42, ""}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(rows[i].mpn, r.part_keys[i].mpn);  // "mpn" inside "location" is not read
        EXPECT_STREQ(rows[i].mcode, r.part_keys[i].mcode);
        EXPECT_EQ(rows[i].id, r.part_keys[i].location_id);  // an "id" outside "location" is not read
        EXPECT_STREQ(rows[i].location, r.part_keys[i].zrm_location);
    }
    release(r);
}

TEST_F(Parsers, PackagesThree)
{
    FindByPackageParser p;
    kvr_search_response_t r{};
    ASSERT_EQ(0, p.parse(fixture("packages.json").c_str(), &r));
    ASSERT_EQ(3, r.num);
    EXPECT_EQ(3, r.capacity);
    // The mirror image of the part search: a package parse leaves the part array null.
    EXPECT_EQ(nullptr, r.part_keys);
    EXPECT_STREQ("0123456789abcdef0123456789abcdef", r.pkg_guids[0]);
    EXPECT_STREQ("SOIC-8", r.pkg_names[0]);
    EXPECT_STREQ("g2", r.pkg_guids[1]);
    EXPECT_STREQ("QFN-16", r.pkg_names[1]);
    EXPECT_STREQ("g3", r.pkg_guids[2]);
    // An empty name is still a text of its own and not a null pointer, so a host can read all
    // three names alike.
    EXPECT_STREQ("", r.pkg_names[2]);
    // Counts the blocks still held while the record is alive: pkg_guids and pkg_names, plus a guid
    // and a name for each of the three packages, 8 in all.
    EXPECT_EQ(2 + 3 * 2, leaked());  // two arrays and six texts
    release(r);
    EXPECT_EQ(0, leaked());
}

TEST_F(Parsers, StringArrayMixed)
{
    StringArrayParser p;
    kvr_str_array_t r{};
    ASSERT_EQ(0, p.parse(fixture("string_array_mixed.json").c_str(), &r));
    ASSERT_EQ(3, r.num);
    EXPECT_EQ(3, r.capacity);
    EXPECT_STREQ("Alpha", r.str_array[0]);
    // A row whose text is empty keeps its place, so the positions of the rows after it still match
    // the reply.
    EXPECT_STREQ("", r.str_array[1]);
    EXPECT_STREQ("Gamma", r.str_array[2]);
    release(r);

    // The second parse goes into the same record after its release. Its count of 5 must not
    // include the three rows of the first parse.
    ASSERT_EQ(0, p.parse(fixture("string_array.json").c_str(), &r));
    ASSERT_EQ(5, r.num);
    EXPECT_EQ(9, r.capacity);
    EXPECT_STREQ("", r.str_array[3]);
    // The quotes are escaped in the reply and stored plain, so the stored text is shorter than its
    // form in the JSON.
    EXPECT_STREQ("Maker \"E\"", r.str_array[4]);
    release(r);
    EXPECT_EQ(0, leaked());
}

TEST_F(Parsers, Customers)
{
    CustomerSearchParcer p;
    kvr_customer_response_t r{};
    ASSERT_EQ(0, p.parse(fixture("customers.json").c_str(), &r));
    ASSERT_EQ(2, r.num);
    EXPECT_STREQ("Acme Board Works", r.customers[0].customer);
    // Exactly 32 characters, the longest id that the field holds. The empty log at the end shows
    // that a full field is not reported as a cut.
    EXPECT_STREQ("0123456789abcdef0123456789abcdef", r.customers[0].customer_id);
    EXPECT_STREQ("Beta", r.customers[1].customer);
    EXPECT_STREQ("short", r.customers[1].customer_id);
    release(r);
    EXPECT_EQ("", log());
}

// A nested array element gets a slot of its own, so num never exceeds the
// allocated capacity.
TEST_F(Parsers, NestedArrayElementsStayWithinCapacity)
{
    FindByPartParser p;
    kvr_search_response_t r{};
    // The walk claims a slot for an element before it goes into that element's children. The inner
    // array takes slot 0 with an empty mpn, its object takes slot 1, and the outer object slot 2.
    ASSERT_EQ(0, p.parse("[[{\"mpn\": \"inner\"}], {\"mpn\": \"outer\"}]", &r));
    ASSERT_EQ(3, r.num);
    EXPECT_EQ(3, r.capacity);
    EXPECT_STREQ("", r.part_keys[0].mpn);
    EXPECT_STREQ("inner", r.part_keys[1].mpn);
    EXPECT_STREQ("outer", r.part_keys[2].mpn);
    release(r);

    FindByPackageParser pkg;
    // The top array takes no slot. Below it come two arrays and the object, so the guid lands at
    // index 2. The capacity is 3 here as well, though package arrays grow by one element at a
    // time.
    ASSERT_EQ(0, pkg.parse("[[[{\"guid\": \"g\"}]]]", &r));
    ASSERT_EQ(3, r.num);
    EXPECT_EQ(3, r.capacity);
    EXPECT_STREQ("g", r.pkg_guids[2]);
    release(r);
    EXPECT_EQ(0, leaked());
}

// ---- local code page of the part-search mpn -------------------------------------------------

using kvr_test::CodecGuard;

TEST_F(Parsers, PartSearchMpnArrivesInLocalCodePage)
{
    const std::string text = fixture("part_keys_utf8.json");
    // The expected values are written as bytes. The same letter is the single byte DC in Latin-1
    // and the pair C3 9C in UTF-8, so a missing or doubled conversion changes the text.
    struct Row {
        const char *codec;
        const char *mpn;
    } rows[] = {
        {"ISO-8859-1", "W\xDCRTH-\xE9-1"},
        {"UTF-8", "W\xC3\x9CRTH-\xC3\xA9-1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.codec);
        // Lives for one turn of the loop, so each row parses under its own codec. It has to be in
        // place before parse, because the conversion happens while the record is filled.
        CodecGuard codec(row.codec);
        FindByPartParser p;
        kvr_search_response_t r{};
        ASSERT_EQ(0, p.parse(text.c_str(), &r));
        ASSERT_EQ(1, r.num);
        EXPECT_STREQ(row.mpn, r.part_keys[0].mpn);
        EXPECT_STREQ("MC\xC3\x84", r.part_keys[0].mcode);  // other texts stay UTF-8
        release(r);
    }
    // the part-status parser copies its mpn byte for byte
    CodecGuard codec("ISO-8859-1");
    // Runs under Latin-1 on purpose: a conversion would shorten the two-byte letters to one byte
    // each. Under UTF-8 converted and copied text would look the same and prove nothing.
    CheckPartStatusParser status;
    kvr_search_response_t r{};
    ASSERT_EQ(0, status.parse(text.c_str(), &r));
    EXPECT_STREQ("W\xC3\x9CRTH-\xC3\xA9-1", r.part_keys[0].mpn);
    release(r);
}

// The length is taken after the conversion: 64 two-byte characters fit in
// Latin-1, and cutting a converted mpn logs the condition on ba.
TEST_F(Parsers, PartSearchMpnLengthAfterConversion)
{
    CodecGuard codec("ISO-8859-1");
    std::string e_acute_64;
    // Each turn adds one character of two bytes, so the reply value is 128 bytes long. Measured
    // before the conversion it would be cut, measured afterwards it is exactly 64.
    for (int i = 0; i < 64; ++i) e_acute_64 += "\xC3\xA9";
    FindByPartParser p;
    kvr_search_response_t r{};
    ASSERT_EQ(0, p.parse(("[{\"mpn\": \"" + e_acute_64 + "\"}]").c_str(), &r));
    EXPECT_EQ(std::string(64, '\xE9'), r.part_keys[0].mpn);
    EXPECT_EQ("", log());
    release(r);

    // One character more gives 65 bytes after the conversion. The last one is dropped and the
    // first 64 stay whole.
    ASSERT_EQ(0, p.parse(("[{\"mpn\": \"" + e_acute_64 + "\xC3\xA9\"}]").c_str(), &r));
    EXPECT_EQ(std::string(64, '\xE9'), r.part_keys[0].mpn);
    // The logged condition is the source text of the length check. It names the converted buffer
    // and not the raw value, which shows which of the two was measured.
    EXPECT_EQ(std::vector<std::string>{"((ba.data())?(int)strlen(ba.data()):0) <= "
                                       "(sizeof(resp->part_keys[zrmPartIdx].mpn)-1)"},
              internal_conditions(log()));
    release(r);
}

// ---- text-copy rule ------------------------------------------------------------------------------

struct CutCase {
    const char *what;
    std::function<ParserBase *()> make;
    std::string before, after;  // reply text around the value
    // Longest text stored whole, without its terminator: a limit of 64 means a field of 65 chars.
    size_t limit;
    // Texts inside an element are measured with sizeof, while texts in blocks of their own show a
    // plain number such as 64 or 1400, because sizeof of a pointer would not give the block's
    // length.
    const char *condition;
    // Returns a copy of the text in the first element, so a parse that stored no element must not
    // get this far.
    std::function<std::string(AnyRecord &)> stored;
    // Index into the records array in the loop below. The order of that array and these numbers
    // have to be changed together.
    int record_kind;  // 0 search, 1 cpn, 2 strings, 3 customers
};

TEST_F(Parsers, TextCopyExactFitAndOneTooLong)
{
    // One row for each text that is copied under a length limit. A new text field needs a row
    // here, with the condition spelled exactly as the check is written in the parser.
    const std::vector<CutCase> cases = {
        {"part mcode", [] { return new FindByPartParser; }, "[{\"mcode\": \"", "\"}]", 64,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->part_keys[zrmPartIdx].mcode)-1)",
         [](AnyRecord &r) { return std::string(r.search.part_keys[0].mcode); }, 0},
        {"part mpn", [] { return new FindByPartParser; }, "[{\"mpn\": \"", "\"}]", 64,
         "((ba.data())?(int)strlen(ba.data()):0) <= (sizeof(resp->part_keys[zrmPartIdx].mpn)-1)",
         [](AnyRecord &r) { return std::string(r.search.part_keys[0].mpn); }, 0},
        {"status mpn", [] { return new CheckPartStatusParser; }, "[{\"mpn\": \"", "\"}]", 64,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->part_keys[zrmPartIdx].mpn)-1)",
         [](AnyRecord &r) { return std::string(r.search.part_keys[0].mpn); }, 0},
        {"status mcode", [] { return new CheckPartStatusParser; }, "[{\"mcode\": \"", "\"}]", 64,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->part_keys[zrmPartIdx].mcode)-1)",
         [](AnyRecord &r) { return std::string(r.search.part_keys[0].mcode); }, 0},
        {"status location", [] { return new CheckPartStatusParser; },
         "[{\"location\": {\"location\": \"", "\"}}]", 64,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->part_keys[zrmPartIdx].zrm_location)-1)",
         [](AnyRecord &r) { return std::string(r.search.part_keys[0].zrm_location); }, 0},
        {"package guid", [] { return new FindByPackageParser; }, "[{\"guid\": \"", "\"}]", 64,
         "((value)?(int)strlen(value):0) <= (64)",
         [](AnyRecord &r) { return std::string(r.search.pkg_guids[0]); }, 0},
        {"package name", [] { return new FindByPackageParser; }, "[{\"name\": \"", "\"}]", 64,
         "((value)?(int)strlen(value):0) <= (64)",
         [](AnyRecord &r) { return std::string(r.search.pkg_names[0]); }, 0},
        {"cpn", [] { return new CpnBasedTree; }, "[{\"cpn\": \"", "\"}]", 64,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->parts[zrmPartIdx].cpn)-1)",
         [](AnyRecord &r) { return std::string(r.cpn.parts[0].cpn); }, 1},
        {"cpn mpn", [] { return new CpnBasedTree; }, "[{\"mpn\": \"", "\"}]", 64,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->parts[zrmPartIdx].mpn)-1)",
         [](AnyRecord &r) { return std::string(r.cpn.parts[0].mpn); }, 1},
        {"cpn mcode", [] { return new CpnBasedTree; }, "[{\"mcode\": \"", "\"}]", 64,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->parts[zrmPartIdx].zrmMcode)-1)",
         [](AnyRecord &r) { return std::string(r.cpn.parts[0].zrmMcode); }, 1},
        {"string", [] { return new StringArrayParser; }, "[\"", "\"]", 1400,
         "((value)?(int)strlen(value):0) <= (1400)",
         [](AnyRecord &r) { return std::string(r.strings.str_array[0]); }, 2},
        {"customer", [] { return new CustomerSearchParcer; }, "[{\"name\": \"", "\"}]", 64,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->customers[zrmPartIdx].customer)-1)",
         [](AnyRecord &r) { return std::string(r.customers.customers[0].customer); }, 3},
        {"customer id", [] { return new CustomerSearchParcer; }, "[{\"guid\": \"", "\"}]", 32,
         "((value)?(int)strlen(value):0) <= (sizeof(resp->customers[zrmPartIdx].customer_id)-1)",
         [](AnyRecord &r) { return std::string(r.customers.customers[0].customer_id); }, 3},
    };
    for (const CutCase &c : cases) {
        // 0 is the exact fit, 1 the shortest text that is cut, and 6 a text clearly past the
        // limit. For a limit of 64 the lengths are 64, 65 and 70.
        for (size_t extra : {0, 1, 6}) {
            SCOPED_TRACE(std::string(c.what) + " +" + std::to_string(extra));
            std::string value;
            // The letters run through the alphabet, so a copy that starts at the wrong place or
            // loses a character differs from the expected text. A run of one letter would hide
            // that.
            for (size_t i = 0; i < c.limit + extra; ++i) value += (char)('a' + i % 26);
            AnyRecord r;
            // The position in this array is the record_kind of the table: 0 search, 1 cpn, 2
            // strings, 3 customers.
            void *records[] = {&r.search, &r.cpn, &r.strings, &r.customers};
            std::unique_ptr<ParserBase> p(c.make());
            clear_log();
            // The sound counter is kept apart from the log, so it needs its own reset before each
            // parse.
            hesk_stub__err_sound_reset();
            ASSERT_EQ(0, p->parse((c.before + value + c.after).c_str(), records[c.record_kind]));
            // A cut is not an error for the caller: parse still returns 0 and keeps the leading
            // part. The log and the sound are the signs that text was lost.
            EXPECT_EQ(value.substr(0, c.limit), c.stored(r));
            if (extra == 0) {
                EXPECT_EQ("", log());
                EXPECT_EQ(0, hesk_stub__err_sound_count());
            } else {
                auto lines = internal_lines(log());
                // Stops the test unless there is one line, because the checks after it read
                // lines[0].
                ASSERT_EQ(1u, lines.size());
                EXPECT_EQ(c.condition, lines[0].condition);
                EXPECT_EQ("zrm_parsers.cpp", lines[0].file);
                EXPECT_EQ(1, hesk_stub__err_sound_count());
            }
            // All four records are released although one parse fills just one of them. The other
            // three are still zeroed.
            release(r.search);
            release(r.cpn);
            release(r.strings);
            release(r.customers);
        }
    }
    EXPECT_EQ(0, leaked());
}

TEST_F(Parsers, SeventyCharacterMpnIsCutTo64)
{
    // Seven copies of ten digits with an empty separator make 70 characters. The default comma
    // would add six more.
    const std::string mpn70 = repeat("0123456789", 7, "");
    FindByPartParser p;
    kvr_search_response_t r{};
    ASSERT_EQ(0, p.parse(("[{\"mpn\": \"" + mpn70 + "\", \"mcode\": \"M\"}]").c_str(), &r));
    EXPECT_EQ(mpn70.substr(0, 64), r.part_keys[0].mpn);
    // The name after the cut one is still read, so a text that is too long doesn't end the work on
    // its element.
    EXPECT_STREQ("M", r.part_keys[0].mcode);
    release(r);
}

// ---- integer conversion ----------------------------------------------------------------------------

TEST_F(ParserConversion, LeadingInteger)
{
    // Leading white space and one sign are accepted, then digits up to the first other character:
    // 12.7 gives 12 and 1e3 gives 1. Without digits right after the sign the result is 0. The
    // twenty-digit rows exceed 64 bits too, so clamping to the int range can't rely on a wider
    // integer type.
    struct Row {
        const char *text;
        int value;
    } rows[] = {
        {"12", 12}, {"12abc", 12}, {"x", 0}, {"", 0}, {"12.7", 12}, {"-12.7", -12},
        {" \t\n-42", -42}, {"+7", 7}, {"- 5", 0}, {"+", 0}, {"0007", 7}, {"null", 0},
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}, {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN}, {"1e3", 1},
    };
    for (const Row &row : rows) EXPECT_EQ(row.value, kvr_zrm_to_int(row.text)) << row.text;
    EXPECT_EQ(0, kvr_zrm_to_int(nullptr));
}

// ---- base parse: absent text, malformed and deep replies ----------------------------------------

TEST_F(Parsers, AbsentTextLeavesRecordUntouched)
{
    for (const ParserCase &c : array_parsers()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ParserBase> p(c.make());
        AnyRecord r;
        // Absent text is no error: the status is 0, the log stays empty and the record keeps its
        // zeros. An empty text is different and counts as malformed.
        EXPECT_EQ(0, p->parse(nullptr, c.record(r)));
        // An address up to 1000 is treated like null and must not be read. Lowering that threshold
        // would make this call read memory that isn't there.
        EXPECT_EQ(0, p->parse(reinterpret_cast<const char *>(1000), c.record(r)));
        EXPECT_EQ(0, c.num(r));
        EXPECT_EQ(nullptr, c.array(r));
    }
    EXPECT_EQ("", log());
}

TEST_F(Parsers, MalformedReplyGivesStatusAndLeavesRecordUntouched)
{
    struct Row {
        std::string text;
        const char *line;
    } rows[] = {
        {"", "ERROR: Reply is not well-formed JSON: expected value at line 1\n"},
        {fixture("truncated.json"), "ERROR: Reply is not well-formed JSON: unterminated string at line 1\n"},
        {fixture("garbage_after.json"), "ERROR: Reply is not well-formed JSON: garbage after data at line 1\n"},
        {"[\n{\"a\": }]", "ERROR: Reply is not well-formed JSON: expected value at line 2\n"},
        {"[\"\\x\"]", "ERROR: Reply is not well-formed JSON: invalid escape sequence at line 1\n"},
        {"[\"\xff\"]", "ERROR: Reply is not well-formed JSON: invalid code sequence at line 1\n"},
        {"[{\"mpn\": \"P\"}", "ERROR: Reply is not well-formed JSON: expected ']' or ',' at line 1\n"},
    };
    for (const ParserCase &c : array_parsers()) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(c.name) + ": " + row.text);
            std::unique_ptr<ParserBase> p(c.make());
            AnyRecord r;
            clear_log();
            // The whole reply is read before any element is stored. That is why the complete first
            // element of the unclosed array leaves no trace in the record.
            EXPECT_EQ(KVR_PARSE_MALFORMED, p->parse(row.text.c_str(), c.record(r)));
            EXPECT_EQ(0, c.num(r));
            EXPECT_EQ(nullptr, c.array(r));
            EXPECT_EQ(row.line, log());
        }
    }
    EXPECT_EQ(0, leaked());
}

// A parser whose record is a tree: the tree the reader gave it.
class TreeCopy : public ParserBase
{
public:
    // The record pointer given to parse arrives here unchanged and must point to a ptree.
    // Assigning copies the tree, so the test can still compare it when the parser's own tree is
    // gone.
    int fill(boost::property_tree::ptree *pt, void *record) override
    {
        *static_cast<boost::property_tree::ptree *>(record) = *pt;
        return 0;
    }
};

// The reply is read into the tree read_json makes of it, and a text that is
// not JSON fails with read_json's message and line.
TEST_F(Parsers, ReadGivesTheTreeAndTheErrorsOfReadJson)
{
    // No results are listed, because each text also goes through read_json and that outcome is the
    // expectation. The texts cover scalars at the top, a repeated name, number forms, escapes,
    // surrogate pairs, a byte order mark and an encoded zero character.
    const std::string texts[] = {
        "[]", "{}", "\"text\"", "-0.5e+3", " \r\n\t[ 1 , 2.50 , -0 , 1E9 ] ", "[true, false, null]",
        "{\"a\": {\"b\": [\"x\", {\"c\": \"\"}]}, \"a\": 7}",
        "[\"q\\\" b\\\\ s\\/ \\b\\f\\n\\r\\t\"]", "[\"\\u00e9 \\u20ac \\ud83d\\ude00\"]",
        "[\"M\xC3\xBCller \xE2\x82\xAC\"]", "\xEF\xBB\xBF[\"after a byte order mark\"]",
        "{\"k\\u0041y\": \"v\", \"\": 0}", "[\"a\\u0000b\"]",
        fixture("bom_basic.json"), fixture("part_status.json"), fixture("string_array.json"),
        // not JSON
        "[1,]", "[01]", "{\"a\" 1}", "[\"\\ud800\"]", "[\"tab\there\"]", "[\n\n  tru]", "{\"a\":1}\n\nx",
        "[\"\xC3\"]", "-", "[1.]", "[1e]", "\"\\u12\"",
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        boost::property_tree::ptree expected;
        std::string error;
        // An exception is turned into the exact log line the parser should write. If none comes,
        // error stays empty, and that marks the text as valid for the checks below.
        try {
            std::istringstream in(text);
            boost::property_tree::read_json(in, expected);
        } catch (const boost::property_tree::json_parser_error &e) {
            error = "ERROR: Reply is not well-formed JSON: " + e.message() + " at line " + std::to_string(e.line()) +
                    "\n";
        }
        TreeCopy p;
        boost::property_tree::ptree tree;
        clear_log();
        EXPECT_EQ(error.empty() ? 0 : KVR_PARSE_MALFORMED, p.parse(text.c_str(), &tree));
        EXPECT_EQ(error, log());
        // The trees are compared just for valid texts, as a failed read gives no finished tree to
        // compare with. Equality covers names, values and the order of the children.
        if (error.empty()) {
            EXPECT_TRUE(tree == expected);
        }
    }
    EXPECT_EQ(0, leaked());
}

std::string nested(int depth, const std::string &inner = "")
{
    // Puts the inner text inside the given number of arrays: nested(2, "7") gives [[7]]. Without
    // an inner text the innermost array is empty.
    return std::string((size_t)depth, '[') + inner + std::string((size_t)depth, ']');
}

TEST_F(Parsers, NestingLimit)
{
    const char refused[] = "ERROR: Reply refused: nested deeper than 256 levels\n";
    // Arrays and objects count alike: the mixed rows open 1 + 2 * 127 = 255 and 1 + 2 * 128 = 257
    // levels. In the backslash row the string ends after its escaped backslash, so the 256 arrays
    // behind it stand inside one more. Closed siblings give their levels back: three of 200 reach
    // 201.
    struct Row {
        const char *what;
        std::string text;
        int status;
    } rows[] = {
        {"256 arrays", nested(256), 0},
        {"257 arrays", nested(257), KVR_PARSE_MALFORMED},
        {"256 mixed", "[" + repeat("{\"a\":[", 127, "") + "1" + repeat("]}", 127, "") + "]", 0},
        {"258 mixed", "[" + repeat("{\"a\":[", 128, "") + "1" + repeat("]}", 128, "") + "]",
         KVR_PARSE_MALFORMED},
        {"brackets in a string", "[\"" + std::string(300, '[') + "\"]", 0},
        {"escaped quote in a string", "[\"\\\"" + std::string(300, '{') + "\"]", 0},
        {"escaped backslash ends the string", "[\"\\\\\"," + nested(256) + "]", KVR_PARSE_MALFORMED},
        {"siblings do not add up", "[" + repeat(nested(200), 3) + "]", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        StringArrayParser p;
        kvr_str_array_t r{};
        clear_log();
        EXPECT_EQ(row.status, p.parse(row.text.c_str(), &r));
        // The status is the same as for malformed text, so the log line is what shows that depth
        // was the reason.
        if (row.status != 0) {
            EXPECT_EQ(refused, log());
            EXPECT_EQ(0, r.num);
            EXPECT_EQ(nullptr, r.str_array);
        }
        release(r);
    }
    EXPECT_EQ(0, leaked());
}

// The JSON reader recurses per level; a deep reply must be refused before it
// reaches the reader, even on a thread with a 1 MiB stack.
TEST_F(Parsers, VeryDeepReplyOnSmallStackIsRefused)
{
    // Even ten bytes of stack per level would use up 1 MiB at 100000 levels, so a recursive read
    // could not finish here. A crash, not a wrong status, would be the sign that the check came
    // too late.
    for (size_t depth : {(size_t)100000, (size_t)1000000}) {
        for (char open : {'[', '{'}) {
            SCOPED_TRACE(std::to_string(depth) + open);
            const std::string text(depth, open);
            // A value that no check below expects, so a parse that never ran can't pass for a
            // refused one.
            int status = -1;
            kvr_search_response_t r{};
            // 1 << 20 is 1048576 bytes, or 1 MiB. The lambda captures status and r by reference,
            // and both are read after the call has returned.
            ASSERT_TRUE(run_on_small_stack(1 << 20, [&] {
                FindByPartParser p;
                status = p.parse(text.c_str(), &r);
            }));
            EXPECT_EQ(KVR_PARSE_MALFORMED, status);
            EXPECT_EQ(0, r.num);
            EXPECT_EQ(nullptr, r.part_keys);
        }
    }
    // the deepest accepted reply parses on the same stack
    int status = -1;
    kvr_str_array_t r{};
    const std::string text = nested(256);
    // Guards the other side of the limit: raising the accepted depth also raises the stack that
    // the reader needs, and this call is where that would show.
    ASSERT_TRUE(run_on_small_stack(1 << 20, [&] {
        StringArrayParser p;
        status = p.parse(text.c_str(), &r);
    }));
    EXPECT_EQ(0, status);
    release(r);
    EXPECT_EQ(0, leaked());
}

class ParserDepthScan : public kvr_test::CleanTest {};

TEST_F(ParserDepthScan, CountsOnlyOutsideStrings)
{
    // Closing brackets without an opening one don't take the depth below 0: after ]]]] two
    // openings count as 2 and three as 3. Otherwise four stray closers would hide four levels. An
    // open string or a trailing backslash just ends the scan, and the fault is left to the reader.
    struct Row {
        std::string text;
        int max_depth;
        bool ok;
    } rows[] = {
        {"", 0, true}, {"[]", 0, false}, {"[]", 1, true}, {"[[]]", 1, false},
        {"[][][]", 1, true}, {"[\"[[\"]", 1, true}, {"[\"\\\"[[\"]", 1, true},
        {"[\"\\\\\",[]]", 1, false}, {"]]]][[", 2, true}, {"]]]][[[", 2, false},
        {"[\"unterminated [[[[", 1, true}, {"[\"ends in backslash\\", 1, true},
    };
    // The largest long long as value bound takes the value count out of play, so depth alone
    // decides the result.
    for (const Row &row : rows)
        EXPECT_EQ(row.ok ? KVR_ZRM_SCAN_OK : KVR_ZRM_SCAN_TOO_DEEP,
                  kvr_zrm_scan_reply(row.text.data(), row.text.size(), row.max_depth, LLONG_MAX))
            << row.text;
}

// Nodes of a tree: itself and every node below.
size_t tree_nodes(const boost::property_tree::ptree &t)
{
    // Starts at 1 for the node itself, so a lone scalar or an empty array counts as one.
    // [[[1,2],[3]],{"a":{}}] gives 9: four arrays, three numbers and two objects.
    size_t n = 1;
    for (const auto &child : t) n += tree_nodes(child.second);
    return n;
}

class ParserValueScan : public kvr_test::CleanTest {};

// The scan counts the values the JSON reader makes nodes of: a reply of
// exactly the bound passes, one value fewer allowed refuses it.
TEST_F(ParserValueScan, CountsTheNodesOfTheTree)
{
    // These texts are hard for a count that goes by commas and brackets: empty arrays with blanks
    // or newlines inside, and strings that hold commas, brackets and escaped quotes. An empty
    // array adds no value beyond itself.
    const std::string texts[] = {
        "[]", "{}", "\"text\"", "7", "[1]", "[ ]", "[\n\t{ }\r]", "[{},{},[]]", "[[[1,2],[3]],{\"a\":{}}]",
        "{\"a\": 1, \"b\": [true, null, \"x\"], \"c\": {\"d\": [ ], \"e\": 2.5}}",
        "[\"a,b\", \"[{,}]\", \"\\\",\\\\\", {\"k,\": \"v\"}]",
        fixture("bom_basic.json"), fixture("manuf_validation.json"), fixture("part_status.json"),
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        boost::property_tree::ptree tree;
        std::istringstream in(text);
        // The expected count comes from the tree that the reader really builds, so the scan is
        // held to the reader's idea of a value and not to a number written by hand.
        boost::property_tree::read_json(in, tree);
        const long long nodes = (long long)tree_nodes(tree);
        EXPECT_EQ(KVR_ZRM_SCAN_OK, kvr_zrm_scan_reply(text.data(), text.size(), 256, nodes));
        // The bound is inclusive, so one less must refuse. For [] that means a bound of 0, which a
        // single value already exceeds.
        EXPECT_EQ(KVR_ZRM_SCAN_TOO_MANY, kvr_zrm_scan_reply(text.data(), text.size(), 256, nodes - 1));
    }
}

// A reply of more values than KVR_REPLY_VALUES_MAX is refused before it is
// read, with one line and the record untouched.
TEST_F(Parsers, ReplyOfMoreValuesThanTheBoundIsRefused)
{
    // the whole, one element, its member and the member's numbers
    const std::string text = "[{\"v\": [" + repeat("0", KVR_REPLY_VALUES_MAX - 2) + "]}]";
    // The three outer values and the KVR_REPLY_VALUES_MAX - 2 numbers make one value more than the
    // bound, the smallest reply that must be refused.
    CpnBasedTree p;
    kvr_cpn_response_t r{};
    // Too many values gives the status of a failed allocation and not that of malformed text,
    // since the reply itself is valid JSON.
    EXPECT_EQ(KVR_COPY_FAILED, p.parse(text.c_str(), &r));
    EXPECT_EQ("ERROR: Reply refused: more than 8000000 values\n", log());
    EXPECT_EQ(0, r.num);
    EXPECT_EQ(nullptr, r.parts);
    EXPECT_EQ(0, leaked());
}

// A text longer than the value bound is scanned before it is read: one that
// nests too deep behind a fault the reader would stop at is refused as too
// deep; a long text of few values is read.
TEST_F(Parsers, LongReplyIsScannedBeforeItIsRead)
{
    // One string as long as the value bound makes the text long while adding a single value. This
    // separates the length that triggers the early scan from the count that the scan checks.
    const std::string padding(KVR_REPLY_VALUES_MAX, 'p');
    StringArrayParser p;
    kvr_str_array_t r{};
    // The bare x would stop the reader with a message about its syntax. Both faults give the same
    // status, so the log line is what proves that the depth was checked first.
    EXPECT_EQ(KVR_PARSE_MALFORMED, p.parse(("[\"" + padding + "\", x, " + nested(300) + "]").c_str(), &r));
    EXPECT_EQ("ERROR: Reply refused: nested deeper than 256 levels\n", log());
    EXPECT_EQ(nullptr, r.str_array);
    clear_log();
    ASSERT_EQ(0, p.parse(("[\"" + padding + "\", " + nested(2, "\"x\"") + "]").c_str(), &r));
    // The nested array is one row with an empty text. The string list takes the children of the
    // top level and does not go down to the inner x.
    ASSERT_EQ(2, r.num);
    EXPECT_EQ(padding.substr(0, 1400), r.str_array[0]);
    EXPECT_STREQ("", r.str_array[1]);
    // The one condition comes from cutting the padding to 1400 characters. The log is streamed as
    // well, so a failure shows what else was written.
    EXPECT_EQ(1u, internal_conditions(log()).size()) << log();
    release(r);
    EXPECT_EQ(0, leaked());
}

// ---- the row check of string lists ---------------------------------------------------------------

std::vector<std::string> g_checked;

// Keeps the text before the first '|'; a row "stop" ends the walk with 77.
int cut_at_bar(char *row)
{
    // The text is copied before the cut below, so g_checked shows what the parser handed over,
    // while the record shows what became of it.
    g_checked.push_back(row);
    // Returns before the cut, so the row that ends the walk keeps its text.
    if (strcmp(row, "stop") == 0) return 77;
    char *bar = strchr(row, '|');
    // Writes into the stored row itself, which is how a check can shorten what the host will see:
    // A|B becomes A, and |D becomes an empty text.
    if (bar != nullptr) *bar = '\0';
    return 0;
}

TEST_F(Parsers, RowCheckSeesEachRowAsItIsRead)
{
    // The second reply shows where a stop takes effect: the row that caused it is stored and
    // counted, the one after it is neither checked nor stored. The check's own status, 77, comes
    // back from parse unchanged.
    struct Row {
        const char *text;
        int status;
        std::vector<std::string> checked, rows;
    } rows[] = {
        {"[\"A|B\", \"C\", {}, \"|D\"]", 0, {"A|B", "C", "", "|D"}, {"A", "C", "", ""}},
        {"[\"A|B\", \"stop\", \"C|D\"]", 77, {"A|B", "stop"}, {"A", "stop"}},
        {"[]", 0, {}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // g_checked outlives the single parse, so without this the rows of the former reply would
        // still be in it.
        g_checked.clear();
        StringArrayParser p(cut_at_bar);
        kvr_str_array_t r{};
        EXPECT_EQ(row.status, p.parse(row.text, &r));
        EXPECT_EQ(row.checked, g_checked);
        // Must hold before the loop, which runs to r.num and uses the same index in the expected
        // rows.
        ASSERT_EQ((int)row.rows.size(), r.num);
        for (int i = 0; i < r.num; ++i) EXPECT_EQ(row.rows[(size_t)i], r.str_array[i]);
        release(r);
    }
    EXPECT_EQ(0, leaked());
}

// ---- bad arguments --------------------------------------------------------------------------------

TEST_F(Parsers, AbsentTreeOrRecordGivesStatusOne)
{
    for (const ParserCase &c : array_parsers()) {
        if (std::string(c.name) == "ManufValidationParcer") continue;  // own test file
        SCOPED_TRACE(c.name);
        std::unique_ptr<ParserBase> p(c.make());
        AnyRecord r;
        clear_log();
        hesk_stub__err_sound_reset();
        // Calls fill directly, because parse builds the tree itself and so can't be made to pass a
        // null one.
        EXPECT_EQ(KVR_PARSE_BAD_ARG, p->fill(nullptr, c.record(r)));
        // The text has to be well-formed here. A malformed one would fail in the reader, and the
        // missing record would never be looked at.
        EXPECT_EQ(KVR_PARSE_BAD_ARG, p->parse("[{}]", nullptr));
        EXPECT_EQ(KVR_PARSE_BAD_ARG, p->parse("[{}]", reinterpret_cast<void *>(1000)));
        const auto conditions = internal_conditions(log());
        // One line for each of the three calls: no tree, null record, and a record at address
        // 1000. A single check covers both pointers, so the logged text is the same for all three.
        ASSERT_EQ(3u, conditions.size());
        for (const std::string &cond : conditions) EXPECT_EQ(kWalkArgs, cond);
        EXPECT_EQ(3, hesk_stub__err_sound_count());
        // traced by fill
        EXPECT_NE(std::string::npos, log().find("NONE: status check failed at "));
    }
}

// ---- out of memory ---------------------------------------------------------------------------------

// Every allocation of a parse is failed in turn: status 2 with the failed
// condition, the elements before it kept and counted, num within capacity,
// and nothing left behind once the host releases the record.
TEST_F(Parsers, EveryFailedAllocationGivesStatusTwoWithoutLeak)
{
    // The texts are matched to the parsers by name. A parser of the table without a row here is
    // passed over without a failure.
    struct Row {
        const char *name;
        std::string text;
    } rows[] = {
        {"FindByPartParser", fixture("part_keys.json")},
        {"FindByPackageParser", fixture("packages.json")},
        {"CheckPartStatusParser", fixture("part_status.json")},
        {"CpnBasedTree", fixture("cpn_parts.json")},
        {"StringArrayParser", fixture("string_array.json")},
        {"CustomerSearchParcer", fixture("customers.json")},
    };
    for (const ParserCase &c : array_parsers()) {
        for (const Row &row : rows) {
            if (row.name != std::string(c.name)) continue;
            int failures = 0;
            // Moves the failure one allocation further on each turn. Once at is past the last
            // allocation the parse succeeds and the loop ends there, so 40 is just an upper limit.
            for (int at = 1; at < 40; ++at) {
                SCOPED_TRACE(std::string(c.name) + " failing allocation " + std::to_string(at));
                std::unique_ptr<ParserBase> p(c.make());
                AnyRecord r;
                clear_log();
                // Set right before the parse and cleared right after it, so that neither the setup
                // nor the release is hit by the planned failure.
                hesk_stub__fail_alloc_at(at);
                const int status = p->parse(row.text.c_str(), c.record(r));
                hesk_stub__fail_alloc_at(0);
                if (status == 0) {
                    c.release(r);
                    break;
                }
                ++failures;
                EXPECT_EQ(KVR_COPY_FAILED, status);
                const auto conditions = internal_conditions(log());
                // A failure is reported once, where it happened, and not again on the way out. The
                // test stops here if that doesn't hold, because the next line reads the first
                // entry.
                ASSERT_EQ(1u, conditions.size());
                const std::string cond = conditions[0];
                // These are the points where a parser allocates: an array growth, or the text
                // block of a guid, a package name or a string row. A parser with another kind of
                // allocation needs its condition added here.
                EXPECT_TRUE(cond == kNewBuf || cond == "(resp->pkg_guids[resp->num]) != 0" ||
                            cond == "(resp->pkg_names[resp->num]) != 0" ||
                            cond == "(resp->str_array[resp->num]) != 0")
                    << cond;
                EXPECT_LE(c.num(r), c.capacity(r));
                // A failed parse still leaves a record that the caller owns and has to release.
                // The leak count after it covers the kept elements and the one that was left
                // unfinished.
                c.release(r);
                EXPECT_EQ(0, leaked());
            }
            // Without at least one failure the loop would have passed on its first turn and tested
            // nothing.
            EXPECT_GT(failures, 0) << c.name;
        }
    }
}

TEST_F(Parsers, FailedGrowthKeepsFormerArray)
{
    CpnBasedTree p;
    kvr_cpn_response_t r{};
    // allocations: capacity 1, 3, then 9 for the fourth element
    hesk_stub__fail_alloc_at(3);
    // The texts of this record lie inside the elements, so growth is the one thing that allocates.
    // That makes the third allocation the growth for the fourth element.
    EXPECT_EQ(KVR_COPY_FAILED, p.parse(("[" + repeat("{\"cpn\": \"C\"}", 5) + "]").c_str(), &r));
    // The former array has to stay in place until the new block exists. Giving it up first would
    // lose the three elements already read.
    EXPECT_EQ(3, r.num);
    EXPECT_EQ(3, r.capacity);
    for (int i = 0; i < 3; ++i) EXPECT_STREQ("C", r.parts[i].cpn);
    EXPECT_EQ(std::vector<std::string>{kNewBuf}, internal_conditions(log()));
    release(r);
    EXPECT_EQ(0, leaked());
}

TEST_F(Parsers, PackageFailuresReleaseTheElementsTexts)
{
    // Each package takes four allocations in turn: guid array, guid text, name array, name text.
    // The second starts at 5, and 12 is the name of the third. num and capacity move together once
    // all four are done, so the third package's failure leaves both at 2.
    struct Row {
        int fail_at;
        const char *condition;
        int num, capacity;
    } rows[] = {
        {1, kNewBuf, 0, 0},                                     // pkg_guids
        {2, "(resp->pkg_guids[resp->num]) != 0", 0, 0},
        {3, kNewBuf, 0, 0},                                     // pkg_names
        {4, "(resp->pkg_names[resp->num]) != 0", 0, 0},
        {5, kNewBuf, 1, 1},                                     // second element
        {7, kNewBuf, 1, 1},
        {12, "(resp->pkg_names[resp->num]) != 0", 2, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fail_at);
        FindByPackageParser p;
        kvr_search_response_t r{};
        clear_log();
        hesk_stub__fail_alloc_at(row.fail_at);
        EXPECT_EQ(KVR_COPY_FAILED, p.parse(fixture("packages.json").c_str(), &r));
        hesk_stub__fail_alloc_at(0);
        EXPECT_EQ(row.num, r.num);
        EXPECT_EQ(row.capacity, r.capacity);
        EXPECT_EQ(std::vector<std::string>{row.condition}, internal_conditions(log()));
        // A counted package has both texts. Failing between guid and name must not leave an
        // element with just one of them.
        for (int i = 0; i < r.num; ++i) {
            EXPECT_NE(nullptr, r.pkg_guids[i]);
            EXPECT_NE(nullptr, r.pkg_names[i]);
        }
        release(r);
        EXPECT_EQ(0, leaked());
    }
}

// ---- yes/no and text replies ---------------------------------------------------------------------

TEST_F(Parsers, BooleanResponse)
{
    // The whole text must be the word true in any mix of case. Blanks, a newline, quotes or a
    // further letter make it false, and so does absent text. None of these is an error.
    struct Row {
        const char *text;
        bool value;
    } rows[] = {
        {"True", true}, {"true", true}, {"TRUE", true}, {"tRuE", true},
        {"True\n", false}, {" True", false}, {"1", false}, {"", false}, {"Tru", false},
        {"\"True\"", false}, {"False", false}, {"Truex", false}, {nullptr, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text ? row.text : "(null)");
        BooleanResponse p;
        // Starts as the opposite of the expected value, so a parser that returned 0 without
        // writing the flag would fail.
        bool flag = !row.value;
        EXPECT_EQ(0, p.parse(row.text, &flag));
        EXPECT_EQ(row.value, flag);
    }
    EXPECT_EQ("", log());
    BooleanResponse p;
    EXPECT_EQ(KVR_PARSE_BAD_ARG, p.parse("True", nullptr));
    // Just the target is checked, so the text is shorter than the one of the tree parsers: no tree
    // is involved in this reply.
    EXPECT_EQ(std::vector<std::string>{"((ullong)(resp) > 1000)"}, internal_conditions(log()));
    EXPECT_EQ(1, hesk_stub__err_sound_count());
    // The answer is taken straight from the text, so fill has nothing to do and accepts null for
    // both arguments.
    EXPECT_EQ(0, p.fill(nullptr, nullptr));
}

TEST_F(Parsers, StringResponse)
{
    // The text is stored as it came and is not read as JSON, so an unclosed brace is no error.
    // Absent text is stored as an empty one.
    struct Row {
        const char *text;
        const char *stored;
    } rows[] = {
        {"", ""}, {nullptr, ""}, {"5.2.1-b7 [x]", "5.2.1-b7 [x]"}, {"{not json", "{not json"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.stored);
        StringResponse p;
        kvr_string_response_t r{};
        ASSERT_EQ(0, p.parse(row.text, &r));
        ASSERT_NE(nullptr, r.str);
        EXPECT_STREQ(row.stored, r.str);
        // One block even for an empty or absent text. The host always gets a text to read after a
        // status of 0, and one block to release.
        EXPECT_EQ(1, leaked());
        release(r);
    }
    EXPECT_EQ(0, leaked());
    EXPECT_EQ("", log());

    StringResponse p;
    kvr_string_response_t r{};
    hesk_stub__fail_alloc_at(1);
    EXPECT_EQ(KVR_COPY_FAILED, p.parse("text", &r));
    // The pointer stays null when its block can't be had, so the record holds nothing to release.
    // The final leak count is taken without a release call.
    EXPECT_EQ(nullptr, r.str);
    EXPECT_EQ(KVR_PARSE_BAD_ARG, p.parse("text", nullptr));
    // The lines stand in the order of the two calls. The extra parentheses are needed because the
    // macro would otherwise split the braced list at its comma.
    EXPECT_EQ((std::vector<std::string>{"(res->str) != 0", "((ullong)(resp) > 1000)"}),
              internal_conditions(log()));
    EXPECT_EQ(2, hesk_stub__err_sound_count());
    EXPECT_EQ(0, leaked());
}

}  // namespace
