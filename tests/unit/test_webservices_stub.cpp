// Tenant proxy stand-in: scripted answers, untouched outputs when unscripted,
// recorded calls, and outputs that the library can release without leaks.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clean_state.h"
#include "hesk_lowlevel.h"
#include "webservices_hesk.h"

namespace {

// Outputs of the stub come from the base library's allocator, so the tests return them through it
// as well; otherwise the live allocation count would not go down.
void mem_free(void *p) { hesk__mem_free(p, 1, __FILE__, __LINE__); }

// Fills a fixed text field and always terminates it. The size is deduced from the array, so
// passing a plain pointer does not compile. At most N - 1 characters are copied: a field of 65
// takes 64 of a longer text. Bytes behind the terminator keep their old content.
template <size_t N>
void set(char (&field)[N], const char *text)
{
    size_t len = strnlen(text, N - 1);
    memcpy(field, text, len);
    field[len] = '\0';
}

class WebServicesStub : public kvr_test::CleanTest {
protected:
    // A part search record with two filters, as the library fills it.
    kvr_part_pkg_search_t search()
    {
        // Starting from zero matters for the fields not set here: manufacturerId and mpn have to
        // appear without a value in the expected call record.
        kvr_part_pkg_search_t s{};
        s.maxResults = 25;
        set(s.mpnAttribute, "mpn");
        set(s.mcodeAttribute, "manufacturer.mcode");
        set(filters_[0].name, "name");
        set(filters_[0].category, "Package");
        set(filters_[0].predicate, "equal");
        set(filters_[0].prefix, "NOT");
        set(filters_[0].value, "SO-8");
        set(filters_[1].name, "height");
        set(filters_[1].category, "Body Layer");
        set(filters_[1].predicate, "between");
        set(filters_[1].value, "1");
        set(filters_[1].betweenMinValue, "1");
        set(filters_[1].betweenMaxValue, "2");
        // The record only points to the filters, which belong to the fixture. It must not outlive
        // the test, and two records made by search() share the same filters.
        s.filters = filters_;
        s.filtersNum = 2;
        return s;
    }
    kvr_search_filter_t filters_[2] = {};
};

// What the stub records for the search() record. A filter is written as name, category, prefix,
// predicate, value, upper bound, lower bound, so the second one ends in 1|2|1: value 1, maximum 2,
// minimum 1. Both search operations and the constraints operation use this form, so a change to
// the format means updating each expected text.
const char kSearchArgs[] =
    " maxResults=25 manufacturerId= mpn= mpnAttribute=mpn mcodeAttribute=manufacturer.mcode"
    " filtersNum=2 filter0=name|Package|NOT|equal|SO-8|| filter1=height|Body Layer||between|1|2|1";

// One call of every operation with outputs holding markers; true when the
// call left every marker in place.
struct Op {
    // Also the key under which the answer is scripted and the calls are counted, so it has to
    // match the stub's spelling exactly.
    const char *name;
    // Returns the stub's status and reports through the reference whether the outputs kept their
    // markers.
    std::function<int(bool &untouched)> call;
};

// One entry for each proxy operation the tests run through in bulk. A new operation needs an entry
// here, or the two tests that loop over the list will not cover it. Counts are preset to 7 and
// pointers to null or to a marker text, because a stub that cleared its outputs would go unnoticed
// if they were all zero already.
std::vector<Op> all_operations()
{
    // Static because the lambdas keep the pointer and run after this function has returned; an
    // ordinary local array would be gone by then.
    static char marker_text[] = "marker";
    char *const mark = marker_text;
    return {
        {"login", [](bool &u) { u = true; return webservices__proxy_login(1, nullptr); }},
        {"find_part",
         [](bool &u) {
             kvr_search_response_t r{};
             r.num = 7;
             kvr_part_pkg_search_t s{};
             int st = webservices__proxy_find_part(&s, &r);
             u = r.num == 7 && r.part_keys == nullptr;
             return st;
         }},
        {"find_package",
         [](bool &u) {
             kvr_search_response_t r{};
             r.num = 7;
             kvr_part_pkg_search_t s{};
             int st = webservices__proxy_find_package(&s, &r);
             u = r.num == 7 && r.pkg_names == nullptr && r.pkg_guids == nullptr;
             return st;
         }},
        {"find_part_with_constraints_extended",
         [mark](bool &u) {
             // The stub gets the address of this local pointer and not of the captured one, so a
             // replaced pointer shows in the comparison and the marker stays intact for other
             // entries.
             char *t = mark;
             kvr_part_pkg_search_t s{};
             int st = webservices__proxy_find_part_with_constraints_extended(&s, &t);
             u = t == mark;
             return st;
         }},
        {"get_parts_geometry",
         [mark](bool &u) {
             char *t = mark;
             int len = 7;
             kvr_parts_arr_t p{};
             int st = webservices__proxy_get_parts_geometry(&p, &t, &len);
             u = t == mark && len == 7;
             return st;
         }},
        {"get_package_by_name",
         [mark](bool &u) {
             char *t = mark;
             int st = webservices__proxy_get_package_by_name("a,b", ",", &t);
             u = t == mark;
             return st;
         }},
        {"get_part_metadata",
         [mark](bool &u) {
             char *t = mark;
             int st = webservices__proxy_get_part_metadata(&t);
             u = t == mark;
             return st;
         }},
        {"get_package_metadata",
         [mark](bool &u) {
             char *t = mark;
             int st = webservices__proxy_get_package_metadata(&t);
             u = t == mark;
             return st;
         }},
        {"get_all_manufacturers",
         [](bool &u) {
             kvr_manufacturer_list_t l{};
             l.count = 7;
             int st = webservices__proxy_get_all_manufacturers(&l);
             u = l.count == 7 && l.items == nullptr;
             return st;
         }},
        {"get_all_aliases",
         [](bool &u) {
             char **rows = nullptr;
             int n = 7;
             int st = webservices__proxy_get_all_aliases("c", "id", &rows, &n);
             u = rows == nullptr && n == 7;
             return st;
         }},
        {"add_manufacturer_alias",
         [](bool &u) {
             kvr_alias_descr_t a{};
             u = true;
             return webservices__proxy_add_manufacturer_alias(&a);
         }},
        {"update_manufacturer_alias",
         [](bool &u) {
             kvr_alias_descr_t a{};
             u = true;
             return webservices__proxy_update_manufacturer_alias(&a);
         }},
        {"remove_manufacturer_alias",
         [](bool &u) {
             u = true;
             return webservices__proxy_remove_manufacturer_alias("c", "a", "g");
         }},
        {"get_all_customers",
         [](bool &u) {
             char **names = nullptr, **ids = nullptr;
             int n = 7;
             int st = webservices__proxy_get_all_customers(&names, &ids, &n);
             u = names == nullptr && ids == nullptr && n == 7;
             return st;
         }},
        {"add_customer",
         [](bool &u) {
             u = true;
             return webservices__proxy_add_customer("c", "id");
         }},
        {"add_temporary_by_part",
         [](bool &u) {
             char texts[4][65] = {};
             // Starts as true so that a stub clearing the flag on failure is noticed.
             bool ok = true;
             int st = webservices__proxy_add_temporary_by_part(texts, &ok);
             u = ok;
             return st;
         }},
        {"add_temporary_by_package",
         [](bool &u) {
             char texts[3][65] = {};
             bool ok = true;
             int st = webservices__proxy_add_temporary_by_package(texts, &ok);
             u = ok;
             return st;
         }},
        {"bom_validation",
         [](bool &u) {
             kvr_tenant_parts_request_t p{};
             kvr_tenant_bom_options_t o{};
             kvr_tenant_bom_result_t r{};
             r.num = 7;
             int st = webservices__proxy_bom_validation(&p, &o, &r);
             u = r.num == 7 && r.parts == nullptr;
             return st;
         }},
        {"manuf_validation",
         [](bool &u) {
             kvr_tenant_manuf_result_t r{};
             r.num = 7;
             int st = webservices__proxy_manuf_validation("c", nullptr, 0, &r);
             u = r.num == 7 && r.vendorData == nullptr;
             return st;
         }},
        {"get_parts_by_cpn",
         [](bool &u) {
             kvr_tenant_cpn_result_t r{};
             r.num = 7;
             int st = webservices__proxy_get_parts_by_cpn(nullptr, 0, &r);
             u = r.num == 7 && r.part_keys == nullptr;
             return st;
         }},
        {"get_parts_by_cpn_inuse",
         [](bool &u) {
             int v = 7;
             int st = webservices__proxy_get_parts_by_cpn_inuse(&v);
             u = v == 7;
             return st;
         }},
    };
}

// Without a script an operation answers WEBSERVICES_NOT_AVAILABLE, which keeps a forgotten script
// from looking like a success. The call is counted all the same.
TEST_F(WebServicesStub, UnscriptedCallsAnswerNotAvailableAndTouchNothing)
{
    const std::vector<Op> ops = all_operations();
    for (const Op &op : ops) {
        SCOPED_TRACE(op.name);
        bool untouched = false;
        EXPECT_EQ(op.call(untouched), WEBSERVICES_NOT_AVAILABLE);
        EXPECT_TRUE(untouched);
        EXPECT_EQ(webservices_stub__call_count(op.name), 1);
    }
    // A null name gives the total. It equals the number of entries only if each call was counted
    // exactly once.
    EXPECT_EQ(webservices_stub__call_count(nullptr), static_cast<int>(ops.size()));
}

TEST_F(WebServicesStub, ScriptedFailureReturnsItsStatusAndTouchesNothing)
{
    for (const Op &op : all_operations()) {
        SCOPED_TRACE(op.name);
        // Rows are supplied along with the failing status on purpose: the stub has to ignore them
        // and must not fill any output.
        webservices_stub__script(op.name, 4711, "a|b|c|d\ne|f|g|h", 0);
        bool untouched = false;
        EXPECT_EQ(op.call(untouched), 4711);
        EXPECT_TRUE(untouched);
    }
}

// Each row becomes one part key with the mcode first and the mpn second. The line break after the
// last row does not start a third one.
TEST_F(WebServicesStub, FindPartFillsPartKeysAndRecordsTheSearch)
{
    webservices_stub__script("find_part", 0, "MC1|MPN-1\nMC2|MPN-2\n", 0);
    kvr_part_pkg_search_t s = search();
    kvr_search_response_t r{};
    ASSERT_EQ(webservices__proxy_find_part(&s, &r), 0);
    ASSERT_EQ(r.num, 2);
    ASSERT_NE(r.part_keys, nullptr);
    EXPECT_STREQ(r.part_keys[0].mcode, "MC1");
    EXPECT_STREQ(r.part_keys[0].mpn, "MPN-1");
    EXPECT_STREQ(r.part_keys[1].mcode, "MC2");
    EXPECT_STREQ(r.part_keys[1].mpn, "MPN-2");
    // Fields without a column in the script must be zero and not left over from the allocation.
    EXPECT_EQ(r.part_keys[1].location_id, 0);
    EXPECT_STREQ(r.part_keys[1].zrm_location, "");
    mem_free(r.part_keys);
    // The whole record is compared, so an additional call or argument would fail the test as well.
    EXPECT_EQ(std::string(webservices_stub__calls()), std::string("find_part") + kSearchArgs + "\n");
}

TEST_F(WebServicesStub, NoRowsGiveNoResult)
{
    webservices_stub__script("find_part", 0, "", 0);
    kvr_part_pkg_search_t s = search();
    kvr_search_response_t r{};
    ASSERT_EQ(webservices__proxy_find_part(&s, &r), 0);
    EXPECT_EQ(r.num, 0);
    EXPECT_EQ(r.part_keys, nullptr);
}

// The two columns end up in two separate lists with the same index: name 1 belongs to guid 1. Each
// list is released on its own, and both need the count from the response.
TEST_F(WebServicesStub, FindPackageFillsTextListsReleasableAsLists)
{
    webservices_stub__script("find_package", 0, "SO-8|guid-1\nQFP 64|guid-2", 0);
    kvr_part_pkg_search_t s = search();
    // Cleared to show that the attributes are recorded from the record itself; kSearchArgs
    // contains them, which is why the expected line is written out below.
    s.mpnAttribute[0] = s.mcodeAttribute[0] = '\0';
    kvr_search_response_t r{};
    ASSERT_EQ(webservices__proxy_find_package(&s, &r), 0);
    ASSERT_EQ(r.num, 2);
    EXPECT_STREQ(r.pkg_names[0], "SO-8");
    EXPECT_STREQ(r.pkg_names[1], "QFP 64");
    EXPECT_STREQ(r.pkg_guids[0], "guid-1");
    EXPECT_STREQ(r.pkg_guids[1], "guid-2");
    hesk__str_list_text_free(r.pkg_guids, r.num);
    hesk__str_list_text_free(r.pkg_names, r.num);
    EXPECT_EQ(std::string(webservices_stub__calls()),
              "find_package maxResults=25 manufacturerId= mpn= mpnAttribute= mcodeAttribute="
              " filtersNum=2 filter0=name|Package|NOT|equal|SO-8|| filter1=height|Body Layer||"
              "between|1|2|1\n");
}

// Whichever allocation fails, the stub has to release the blocks it already made and leave the
// response empty. Otherwise a leak of the stub would be blamed on the library code under test.
TEST_F(WebServicesStub, FailedAllocationHandsNothingBackAndLeaksNothing)
{
    webservices_stub__script("find_package", 0, "a|1\nb|2\nc|3", 0);
    kvr_part_pkg_search_t s = search();
    // Each list takes one array and three texts, so two lists of three rows make 2 * (1 + 3) = 8
    // allocations. With more rows in the script the upper bound has to grow.
    for (int n = 1; n <= 8; ++n) {  // every allocation of the two lists in turn
        SCOPED_TRACE(n);
        kvr_search_response_t r{};
        hesk_stub__fail_alloc_at(n);
        EXPECT_EQ(webservices__proxy_find_package(&s, &r), WEBSERVICES_NO_MEMORY);
        EXPECT_EQ(r.pkg_names, nullptr);
        EXPECT_EQ(r.pkg_guids, nullptr);
        EXPECT_EQ(r.num, 0);
        EXPECT_EQ(hesk_stub__live_allocations(), clean.live_at_start());
    }
    hesk_stub__fail_alloc_at(0);
    webservices_stub__script("get_all_manufacturers", 0, "g1|a|b|c\ng2|d|e|f", 0);
    // Here the count is 5: one array of items plus two blocks for each of the two rows.
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        kvr_manufacturer_list_t l{};
        hesk_stub__fail_alloc_at(n);
        EXPECT_EQ(webservices__proxy_get_all_manufacturers(&l), WEBSERVICES_NO_MEMORY);
        EXPECT_EQ(l.items, nullptr);
        EXPECT_EQ(hesk_stub__live_allocations(), clean.live_at_start());
    }
}

// These operations hand over the scripted text as one string, line breaks included, where the
// others split it into rows. Each case runs twice, once with a text and once without.
TEST_F(WebServicesStub, TextOperationsHandTheWholeTextOver)
{
    // The line break in the middle would split the text if the stub treated it as rows.
    const char text[] = "<pkg name=\"a\"/>\n<pkg name=\"b\"/>";
    kvr_part_pkg_search_t s = search();
    kvr_parts_arr_t parts{};
    kvr_geometry_item_t keys[2] = {};
    set(keys[0].mcode, "MC1");
    set(keys[0].mpn, "P1");
    set(keys[1].mcode, "MC2");
    set(keys[1].mpn, "P2");
    parts.keys = keys;
    // The record has two counts and both are written to the call record, so they are set alike.
    parts.count = parts.count2 = 2;
    int length = -1;
    struct Case {
        const char *op;
        // The lambdas refer to s, parts and length in this function, which is sound because they
        // are called only inside it.
        std::function<int(char **)> call;
        std::string line;
    } cases[] = {
        {"find_part_with_constraints_extended",
         [&](char **t) { return webservices__proxy_find_part_with_constraints_extended(&s, t); },
         std::string("find_part_with_constraints_extended") + kSearchArgs},
        {"get_parts_geometry",
         [&](char **t) { return webservices__proxy_get_parts_geometry(&parts, t, &length); },
         "get_parts_geometry flag=0 count=2 count2=2 key0=MC1|P1 key1=MC2|P2"},
        {"get_package_by_name",
         [](char **t) { return webservices__proxy_get_package_by_name("SO-8,QFP", ",", t); },
         "get_package_by_name names=SO-8,QFP separator=,"},
        {"get_part_metadata", [](char **t) { return webservices__proxy_get_part_metadata(t); },
         "get_part_metadata"},
        {"get_package_metadata",
         [](char **t) { return webservices__proxy_get_package_metadata(t); },
         "get_package_metadata"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        // Clears the calls of the previous case; the comparison at the end of the round expects
        // exactly the two calls of this one.
        webservices_stub__reset();
        webservices_stub__script(c.op, 0, text, 0);
        char *out = nullptr;
        ASSERT_EQ(c.call(&out), 0);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, text);
        mem_free(out);
        // Back to null so that the second call can show that it left the pointer alone.
        out = nullptr;
        webservices_stub__script(c.op, 0, nullptr, 0);  // succeeds without a text
        EXPECT_EQ(c.call(&out), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(std::string(webservices_stub__calls()), c.line + "\n" + c.line + "\n");
    }
    // The last geometry call had no text, yet the length is still that of the first call. A
    // success without a text therefore leaves the length alone just as it leaves the pointer.
    EXPECT_EQ(length, static_cast<int>(strlen(text)));
}

// Every item carries two further blocks that the receiver has to free, so code that copies the
// list has more to release than the array.
TEST_F(WebServicesStub, ManufacturersComeWithBlocksToRelease)
{
    // The third column of the second row is empty but still counts, so c lands in text3 and does
    // not move up into text2.
    webservices_stub__script("get_all_manufacturers", 0, "g1|first|second|third\ng2|a||c\n", 0);
    kvr_manufacturer_list_t l{};
    ASSERT_EQ(webservices__proxy_get_all_manufacturers(&l), 0);
    ASSERT_EQ(l.count, 2);
    EXPECT_STREQ(l.items[0].guid, "g1");
    EXPECT_STREQ(l.items[0].text1, "first");
    EXPECT_STREQ(l.items[0].text2, "second");
    EXPECT_STREQ(l.items[0].text3, "third");
    EXPECT_STREQ(l.items[1].text2, "");
    EXPECT_STREQ(l.items[1].text3, "c");
    for (int i = 0; i < l.count; ++i) {
        EXPECT_NE(l.items[i].block1, nullptr);
        EXPECT_NE(l.items[i].block2, nullptr);
        // The blocks go first because their pointers are stored in the items; after the array is
        // freed they could no longer be reached.
        mem_free(l.items[i].block1);
        mem_free(l.items[i].block2);
    }
    mem_free(l.items);
}

TEST_F(WebServicesStub, LongTextsAreCutToTheirFields)
{
    // 100 characters are longer than the mpn field, which keeps 64 of them and its terminator.
    const std::string mpn(100, 'p');
    webservices_stub__script("find_part", 0, ("M|" + mpn).c_str(), 0);
    kvr_part_pkg_search_t s = search();
    kvr_search_response_t r{};
    ASSERT_EQ(webservices__proxy_find_part(&s, &r), 0);
    EXPECT_EQ(std::string(r.part_keys[0].mpn), mpn.substr(0, 64));
    mem_free(r.part_keys);
}

// Checks the stub directly with hand-made records, without the library's conversion. The outputs
// come from the script alone and the recorded line from the arguments alone; neither depends on
// the other.
TEST_F(WebServicesStub, BomValidationFillsResultPartsAndRecordsRawParts)
{
    // The candidate P1B has no package, and its four numbers must still be read from the right
    // columns. The second row has neither matches nor candidates.
    webservices_stub__script(
        "bom_validation", 0,
        "C1|P1|Maker Inc|MK|2|Maker|exact|MAKER=Maker Inc;MK=Maker|"
        "P1A,MK,SO-8,3,1,2,1;P1B,MK,,0,0,0,0\n"
        "C2|P2|Other|OT|0|Other|none||\n",
        0);
    kvr_raw_part_t raw[2] = {};
    set(raw[0].cpn, "C1");
    set(raw[0].mpn, "P1");
    set(raw[0].manufacturer, "Maker Inc");
    set(raw[0].mcode, "MK");
    raw[0].bodyX = 2;
    set(raw[1].cpn, "C2");
    // The option records have to be passed but do not appear in the call record, as the expected
    // line below shows.
    kvr_part_opt_t opt[2] = {};
    kvr_tenant_parts_request_t req{raw, opt, 2};
    kvr_tenant_bom_options_t options{};
    options.raw_version = "7.1";
    options.customer = "ACME";
    set(options.descriptor.password, "secret-password");
    kvr_tenant_bom_result_t res{};
    ASSERT_EQ(webservices__proxy_bom_validation(&req, &options, &res), 0);
    ASSERT_EQ(res.num, 2);
    const kvr_tenant_result_part_t &p = res.parts[0];
    EXPECT_STREQ(p.partData.cpn, "C1");
    EXPECT_STREQ(p.partData.mpn, "P1");
    EXPECT_STREQ(p.partData.manufacturer, "Maker Inc");
    EXPECT_STREQ(p.partData.mcode, "MK");
    EXPECT_EQ(p.matchType, 2);
    EXPECT_STREQ(p.vendorValidation.manufacturer, "Maker");
    EXPECT_STREQ(p.vendorValidation.type, "exact");
    ASSERT_EQ(p.vendorValidation.matchesNum, 2);
    EXPECT_STREQ(p.vendorValidation.matches[0].key, "MAKER");
    EXPECT_STREQ(p.vendorValidation.matches[0].value, "Maker Inc");
    EXPECT_STREQ(p.vendorValidation.matches[1].key, "MK");
    ASSERT_EQ(p.candidatesNum, 2);
    EXPECT_STREQ(p.candidates[0].mpn, "P1A");
    EXPECT_STREQ(p.candidates[0].mcode, "MK");
    EXPECT_STREQ(p.candidates[0].pkgName, "SO-8");
    EXPECT_EQ(p.candidates[0].reason, 3);
    EXPECT_EQ(p.candidates[0].location, 1);
    EXPECT_EQ(p.candidates[0].status, 2);
    EXPECT_TRUE(p.candidates[0].recommended);
    EXPECT_FALSE(p.candidates[1].recommended);
    EXPECT_EQ(res.parts[1].vendorValidation.matchesNum, 0);
    EXPECT_EQ(res.parts[1].candidatesNum, 0);
    EXPECT_STREQ(res.parts[1].vendorValidation.type, "none");
    // Matches and candidates lie inside the result parts, so this one block is all there is to
    // free.
    mem_free(res.parts);
    const std::string calls = webservices_stub__calls();
    // An exact comparison and not a search: it also shows that the descriptor with its password is
    // left out of the record. Every part is written with its four texts and the body size, so the
    // second part, which has only a cpn, ends in four separators and a 0.
    EXPECT_EQ(calls,
              "bom_validation num=2 customer=ACME raw_version=7.1 part0=C1|P1|Maker Inc|MK|2"
              " part1=C2||||0\n");
}

// Three operations run without a reset in between, so the call record must hold their lines in the
// order of the calls.
TEST_F(WebServicesStub, ValidationAndCpnResults)
{
    webservices_stub__script("manuf_validation", 0, "Maker Inc|extended|MAKER=Maker Inc\nX|none|", 0);
    // 512 characters and a terminator, the length to which the library cuts manufacturer names.
    char n0[513] = "Maker Inc", n1[513] = "X";
    char *names[] = {n0, n1};
    kvr_tenant_manuf_result_t mv{};
    ASSERT_EQ(webservices__proxy_manuf_validation("ACME", names, 2, &mv), 0);
    ASSERT_EQ(mv.num, 2);
    EXPECT_STREQ(mv.vendorData[0].manufacturer, "Maker Inc");
    EXPECT_STREQ(mv.vendorData[0].type, "extended");
    EXPECT_EQ(mv.vendorData[0].matchesNum, 1);
    EXPECT_STREQ(mv.vendorData[0].matches[0].value, "Maker Inc");
    EXPECT_EQ(mv.vendorData[1].matchesNum, 0);
    mem_free(mv.vendorData);

    webservices_stub__script("get_parts_by_cpn", 0, "CPN-1|P1|MK", 0);
    kvr_tenant_cpn_result_t cr{};
    // The count decides and not the array: names holds two entries, but with 1 only name0 may be
    // recorded.
    ASSERT_EQ(webservices__proxy_get_parts_by_cpn(names, 1, &cr), 0);
    ASSERT_EQ(cr.num, 1);
    EXPECT_STREQ(cr.part_keys[0].cpn, "CPN-1");
    EXPECT_STREQ(cr.part_keys[0].mpn, "P1");
    EXPECT_STREQ(cr.part_keys[0].manufacturerId, "MK");
    mem_free(cr.part_keys);

    webservices_stub__script("get_parts_by_cpn_inuse", 0, "1", 0);
    int in_use = 0;
    EXPECT_EQ(webservices__proxy_get_parts_by_cpn_inuse(&in_use), 0);
    EXPECT_EQ(in_use, 1);
    EXPECT_EQ(std::string(webservices_stub__calls()),
              "manuf_validation customer=ACME count=2 name0=Maker Inc name1=X\n"
              "get_parts_by_cpn count=1 name0=Maker Inc\n"
              "get_parts_by_cpn_inuse\n");
}

// Goes through the remaining operations in one sequence and compares the complete call record at
// the end. Inserting or moving a call therefore means changing the expected text too.
TEST_F(WebServicesStub, AliasesCustomersAndTemporaryParts)
{
    // Alias rows are not split: each line is returned as one text with its separators, and the
    // receiver has to take it apart.
    webservices_stub__script("get_all_aliases", 0, "g1|c1||Alias One\ng2|||Alias Two\n", 0);
    char **rows = nullptr;
    int count = 0;
    // A null argument is recorded as (null), which tells it apart from an empty text in the
    // record.
    ASSERT_EQ(webservices__proxy_get_all_aliases("ACME", nullptr, &rows, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(rows[0], "g1|c1||Alias One");
    EXPECT_STREQ(rows[1], "g2|||Alias Two");
    hesk__str_list_text_free(rows, count);

    webservices_stub__script("get_all_customers", 0, "ACME|id-1\nBETA|id-2", 0);
    // In contrast to the aliases, a customer row is divided into a name and an id, which are
    // returned as two lists sharing one count.
    char **names = nullptr, **ids = nullptr;
    ASSERT_EQ(webservices__proxy_get_all_customers(&names, &ids, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[1], "BETA");
    EXPECT_STREQ(ids[1], "id-2");
    hesk__str_list_text_free(names, count);
    hesk__str_list_text_free(ids, count);

    kvr_alias_descr_t alias{};
    set(alias.guid, "0123456789abcdef0123456789abcdef");
    set(alias.manufacturer, "Maker");
    set(alias.mcode, "MK");
    alias.alias_type = 3;
    webservices_stub__script("add_manufacturer_alias", 0, nullptr, 0);
    EXPECT_EQ(webservices__proxy_add_manufacturer_alias(&alias), 0);
    // This call and the next have no script. They fail with WEBSERVICES_NOT_AVAILABLE and are
    // still recorded with their arguments.
    EXPECT_EQ(webservices__proxy_remove_manufacturer_alias(nullptr, "Maker", "g1"),
              WEBSERVICES_NOT_AVAILABLE);
    EXPECT_EQ(webservices__proxy_add_customer("Acme", "new-guid"), WEBSERVICES_NOT_AVAILABLE);

    // True is recognised in either letter case; False and the unknown word maybe both give false.
    const struct {
        const char *rows;
        bool expected;
    } replies[] = {{"True", true}, {"TRUE", true}, {"False", false}, {"maybe", false}};
    // The order is fixed: new mpn, new mcode, existing mpn, existing mcode. The package operation
    // reads only three texts and takes the third as the package, which is why MPN-OLD appears
    // there as package.
    char texts[4][65] = {"MPN-NEW", "MC-NEW", "MPN-OLD", "MC-OLD"};
    for (const auto &reply : replies) {
        SCOPED_TRACE(reply.rows);
        webservices_stub__script("add_temporary_by_part", 0, reply.rows, 0);
        // Starts as the opposite of the expected value, so the check passes only if the stub
        // really writes the flag.
        bool ok = !reply.expected;
        EXPECT_EQ(webservices__proxy_add_temporary_by_part(texts, &ok), 0);
        EXPECT_EQ(ok, reply.expected);
    }
    webservices_stub__script("add_temporary_by_package", 0, "True", 0);
    bool ok = false;
    EXPECT_EQ(webservices__proxy_add_temporary_by_package(texts, &ok), 0);
    EXPECT_TRUE(ok);

    // Added four times below, once for each reply of the loop.
    const std::string temp =
        "add_temporary_by_part mpn=MPN-NEW mcode=MC-NEW mpn_existing=MPN-OLD mcode_existing=MC-OLD\n";
    EXPECT_EQ(std::string(webservices_stub__calls()),
              "get_all_aliases customer=ACME customer_id=(null)\n"
              "get_all_customers\n"
              "add_manufacturer_alias guid=0123456789abcdef0123456789abcdef manufacturer=Maker"
              " mcode=MK customer= customer_id= alias_type=3\n"
              "remove_manufacturer_alias customer=(null) alias_name=Maker guid=g1\n"
              "add_customer name=Acme id=new-guid\n" +
                  temp + temp + temp + temp +
                  "add_temporary_by_package mpn=MPN-NEW mcode=MC-NEW package=MPN-OLD\n");
}

// The record holds a 1 or a 0 for each text and never the text itself, so version data passed to
// the login cannot end up in test output.
TEST_F(WebServicesStub, LoginRecordsOnlyWhetherTextsWereThere)
{
    webservices_stub__script("login", 0, nullptr, 0);
    // The null time stamp has to be recorded as 0 and must not be read as a string.
    kvr_login_record_t login{"c2VjcmV0LXZlcnNpb24=", "7.1", "", nullptr};
    EXPECT_EQ(webservices__proxy_login(1, &login), 0);
    const std::string calls = webservices_stub__calls();
    EXPECT_EQ(calls, "login flag=1 version=1 raw_version=1 transportVersion=0 time_stamp=0\n");
}

// The last script argument limits how often an answer is given. With 2, the third call falls back
// to WEBSERVICES_NOT_AVAILABLE.
TEST_F(WebServicesStub, TimesLimitsAScriptAndAReplacementWins)
{
    webservices_stub__script("add_customer", 17, nullptr, 2);
    EXPECT_EQ(webservices__proxy_add_customer("a", "1"), 17);
    EXPECT_EQ(webservices__proxy_add_customer("a", "1"), 17);
    EXPECT_EQ(webservices__proxy_add_customer("a", "1"), WEBSERVICES_NOT_AVAILABLE);
    webservices_stub__script("add_customer", 5, nullptr, 0);
    // A second script for the same operation replaces the first and does not queue behind it: none
    // of the three calls below may return 5. The limit 0 lets the answer serve all of them.
    webservices_stub__script("add_customer", 0, nullptr, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(webservices__proxy_add_customer("a", "1"), 0);
    // Three calls before the replacement and three after it. Setting a script does not restart the
    // count, and the call that found no answer is included.
    EXPECT_EQ(webservices_stub__call_count("add_customer"), 6);
}

TEST_F(WebServicesStub, ResetClearsScriptsCallsAndCounts)
{
    webservices_stub__script("get_part_metadata", 0, "text", 0);
    char *t = nullptr;
    ASSERT_EQ(webservices__proxy_get_part_metadata(&t), 0);
    // Freed before the reset because the text belongs to the caller; the tests never rely on the
    // reset to release outputs already handed over.
    mem_free(t);
    webservices_stub__reset();
    EXPECT_STREQ(webservices_stub__calls(), "");
    EXPECT_EQ(webservices_stub__call_count("get_part_metadata"), 0);
    EXPECT_EQ(webservices_stub__call_count(nullptr), 0);
    t = nullptr;
    // The script above had no limit, so only the reset can have removed it.
    EXPECT_EQ(webservices__proxy_get_part_metadata(&t), WEBSERVICES_NOT_AVAILABLE);
    EXPECT_EQ(t, nullptr);
}

}  // namespace
