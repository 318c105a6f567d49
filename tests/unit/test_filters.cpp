// Filter document, word tables, XML escaping and the tenant search record.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "clean_state.h"
#include "hesk_lowlevel.h"
#include "kvr/kvr_util.h"
#include "kvr/wsa/wsa_filters.h"
#include "test_support.h"

using kvr_test::count_of;
using kvr_test::internal_line;

namespace {

// 124 characters long; with the 13 of kTail this gives the 137 that the empty document test
// expects, and the growth boundary test depends on the same sum. Changing the declaration or the
// namespace moves both.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<filterList xmlns=\"Quilm.Entities.Boms.PartValidation.PackageFilter\">";
const std::string kTail = "</filterList>";

// A non-null start value for output pointers, so a test can tell "set to null" from "not touched".
// It points at a literal, hence it must not be written through or passed to KVR_FREE.
char *const kSentinel = (char *)"sentinel";

// The default val_num of 1 suits the predicates that take one value (0, 1 and 7). Predicate 6,
// "between", needs 2 in the document builder, with val1 as the lower and val2 as the upper bound.
kvr_filter_t make_filter(int category, const std::string &name, const std::string &val1,
                         int predicate, int val_num = 1, const std::string &val2 = "")
{
    kvr_filter_t f;
    // Zeroed first so that no field is left indeterminate. snprintf then cuts overlong text and
    // always terminates it, which means tests that want a field without a terminator must
    // overwrite it afterwards with memset.
    memset(&f, 0, sizeof(f));
    f.category = category;
    snprintf(f.name, sizeof(f.name), "%s", name.c_str());
    snprintf(f.val1, sizeof(f.val1), "%s", val1.c_str());
    snprintf(f.val2, sizeof(f.val2), "%s", val2.c_str());
    f.val_num = val_num;
    f.predicate = predicate;
    return f;
}

class FilterTest : public kvr_test::CleanTest {
protected:

    static std::string log() { return hesk_stub__log_captured(); }

    // Builds the document; "" with the status on failure.
    static std::string build(const std::vector<kvr_filter_t> &filters, int *status)
    {
        // Starts as the sentinel so that the check in the failure branch proves the builder
        // cleared the pointer itself.
        char *xml = kSentinel;
        *status = kvr_wsa_build_filter_xml(filters.data(), (int)filters.size(), &xml);
        std::string text;
        if (*status == 0 && xml != nullptr) {
            // On success the caller owns the buffer, so the text is copied before the buffer is
            // released. Tests that compare live allocation counts rely on this release.
            text = xml;
            KVR_FREE(xml);
        } else {
            EXPECT_EQ(nullptr, xml);
        }
        return text;
    }

    // A member rather than a local, because gtest creates a new fixture object for each test: the
    // capture is in place before the test body runs and lasts until it has ended.
    kvr_test::LogCapture log_;
};

// ---- documents -------------------------------------------------------------------------------

TEST_F(FilterTest, EmptyDocumentIs137Characters)
{
    // The builder refuses a null array even when the count is 0, and data() of an empty vector may
    // be null. A real filter is therefore passed although its content does not reach the document.
    kvr_filter_t unused = make_filter(0, "n", "v", 0);
    char *xml = kSentinel;
    ASSERT_EQ(0, kvr_wsa_build_filter_xml(&unused, 0, &xml));
    ASSERT_NE(nullptr, xml);
    EXPECT_EQ(kHead + kTail, xml);
    EXPECT_EQ(137u, strlen(xml));
    KVR_FREE(xml);
}

struct DocumentRow {
    kvr_filter_t filter;
    const char *element;
};

TEST_F(FilterTest, OneFilterDocuments)
{
    // The expected text fixes the attribute order: category, name, value or max before min,
    // predicate, and Prefix last. Predicate 1 has no word of its own here but becomes "equal" plus
    // Prefix="NOT". For predicate 6, val1 "0.5" lands in FilterBetweenMinValue and val2 "1.5" in
    // FilterBetweenMaxValue. Names and both bounds are escaped as well as plain values, and empty
    // strings still produce their attributes.
    const DocumentRow rows[] = {
        {make_filter(1, "Name", "SOIC8", 0),
         "<filter AttributeCategory=\"Package\" AttributeName=\"Name\" FilterValue=\"SOIC8\""
         " Predicate=\"equal\"/>"},
        {make_filter(2, "mcode", "ACME", 1),
         "<filter AttributeCategory=\"Manufacturer\" AttributeName=\"mcode\" FilterValue=\"ACME\""
         " Predicate=\"equal\" Prefix=\"NOT\"/>"},
        {make_filter(3, "Height", "0.5", 6, 2, "1.5"),
         "<filter AttributeCategory=\"Geometry\" AttributeName=\"Height\""
         " FilterBetweenMaxValue=\"1.5\" FilterBetweenMinValue=\"0.5\" Predicate=\"between\"/>"},
        {make_filter(0, "mpn", "LM*", 7),
         "<filter AttributeCategory=\"Part\" AttributeName=\"mpn\" FilterValue=\"LM*\""
         " Predicate=\"like\"/>"},
        {make_filter(4, "", "", 0),
         "<filter AttributeCategory=\"Body Layer\" AttributeName=\"\" FilterValue=\"\""
         " Predicate=\"equal\"/>"},
        {make_filter(7, "a&b<c>d", "\"q\" 'a'", 0),
         "<filter AttributeCategory=\"Information\" AttributeName=\"a&amp;b&lt;c&gt;d\""
         " FilterValue=\"&quot;q&quot; &apos;a&apos;\" Predicate=\"equal\"/>"},
        {make_filter(8, "d", "<1>", 6, 2, "&"),
         "<filter AttributeCategory=\"Creation Data\" AttributeName=\"d\""
         " FilterBetweenMaxValue=\"&amp;\" FilterBetweenMinValue=\"&lt;1&gt;\""
         " Predicate=\"between\"/>"},
    };
    for (const DocumentRow &row : rows) {
        SCOPED_TRACE(row.element);
        int status = -1;
        // build() runs inside this comparison and sets status, so the status check has to come
        // after it.
        EXPECT_EQ(kHead + row.element + kTail, build({row.filter}, &status));
        EXPECT_EQ(0, status);
    }
    EXPECT_EQ(0, hesk_stub__err_sound_count());
}

TEST_F(FilterTest, EveryCategoryWord)
{
    // The position in the array is the category number, so the order matters. 8 is the last valid
    // number; 9 and -1 are refused in a later test.
    const char *const words[] = {"Part",       "Package",    "Manufacturer",
                                 "Geometry",   "Body Layer", "Pins Layer",
                                 "Codes",      "Information", "Creation Data"};
    for (int category = 0; category < 9; ++category) {
        int status = -1;
        EXPECT_EQ(kHead + "<filter AttributeCategory=\"" + words[category] +
                      "\" AttributeName=\"n\" FilterValue=\"v\" Predicate=\"equal\"/>" + kTail,
                  build({make_filter(category, "n", "v", 0)}, &status));
        EXPECT_EQ(0, status);
    }
}

TEST_F(FilterTest, ElementsFollowEachOtherInOrder)
{
    // The three filters use different predicates on purpose: the Prefix and the min/max attributes
    // of one element must not carry over into the next, and nothing may stand between the
    // elements.
    int status = -1;
    std::string doc = build({make_filter(0, "a", "1", 0), make_filter(1, "b", "2", 1),
                             make_filter(2, "c", "3", 6, 2, "4")},
                            &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(kHead +
                  "<filter AttributeCategory=\"Part\" AttributeName=\"a\" FilterValue=\"1\""
                  " Predicate=\"equal\"/>"
                  "<filter AttributeCategory=\"Package\" AttributeName=\"b\" FilterValue=\"2\""
                  " Predicate=\"equal\" Prefix=\"NOT\"/>"
                  "<filter AttributeCategory=\"Manufacturer\" AttributeName=\"c\""
                  " FilterBetweenMaxValue=\"4\" FilterBetweenMinValue=\"3\""
                  " Predicate=\"between\"/>" +
                  kTail,
              doc);
}

TEST_F(FilterTest, SixtyFourApostrophesFit)
{
    // The apostrophe becomes the six characters of &apos;, so a full field of 64 grows to 384.
    // With three such fields the element has 1273 characters and the document 1410, well past the
    // 400 bytes that one filter starts with, so this also passes through the growth of the buffer.
    const std::string quotes(64, '\'');
    std::string escaped;
    for (int i = 0; i < 64; ++i) escaped += "&apos;";
    int status = -1;
    std::string doc = build({make_filter(0, quotes, quotes, 6, 2, quotes)}, &status);
    ASSERT_EQ(0, status) << log();
    EXPECT_EQ(kHead + "<filter AttributeCategory=\"Part\" AttributeName=\"" + escaped +
                  "\" FilterBetweenMaxValue=\"" + escaped + "\" FilterBetweenMinValue=\"" +
                  escaped + "\" Predicate=\"between\"/>" + kTail,
              doc);
}

// A field without its terminator is read to its end and no further.
TEST_F(FilterTest, UnterminatedFieldReadToItsEnd)
{
    kvr_filter_t f = make_filter(0, "", "v", 0);
    // Overwrites the terminator that make_filter wrote. The expected 65 characters are the whole
    // array, one more than a terminated name can hold.
    memset(f.name, 'x', sizeof(f.name));
    int status = -1;
    std::string doc = build({f}, &status);
    ASSERT_EQ(0, status);
    EXPECT_EQ(kHead + "<filter AttributeCategory=\"Part\" AttributeName=\"" + std::string(65, 'x') +
                  "\" FilterValue=\"v\" Predicate=\"equal\"/>" + kTail,
              doc);
}

// Many long filters: the buffer grows once, by the remaining count times
// 2000, and the document is complete.
TEST_F(FilterTest, ManyFiltersGrowWithoutCutting)
{
    const std::string quotes(64, '\'');
    std::vector<kvr_filter_t> filters(10, make_filter(5, quotes, quotes, 6, 2, quotes));
    int status = -1;
    std::string doc = build(filters, &status);
    ASSERT_EQ(0, status);
    std::string one;
    {
        int s = -1;
        // The element for one filter is obtained by building a document with that filter alone and
        // cutting off head and tail. The large document can then be checked as ten exact repeats.
        one = build({filters[0]}, &s);
        one = one.substr(kHead.size(), one.size() - kHead.size() - kTail.size());
    }
    // Guards the premise of the test: each element is 1279 characters here (127 fixed and 3 * 384
    // escaped), so ten of them cannot fit without growth. Shorter elements could let the test pass
    // without reaching that path.
    ASSERT_GT(one.size(), 1000u);
    std::string expected = kHead;
    for (int i = 0; i < 10; ++i) expected += one;
    expected += kTail;
    EXPECT_EQ(expected, doc);

    // one allocation and one reallocation: failing the third changes nothing
    char *xml = nullptr;
    hesk_stub__fail_alloc_at(3);
    ASSERT_EQ(0, kvr_wsa_build_filter_xml(filters.data(), 10, &xml));
    // 0 switches the failure off again. It is done before the results are checked so that later
    // allocations are not hit.
    hesk_stub__fail_alloc_at(0);
    EXPECT_EQ(expected, xml);
    KVR_FREE(xml);
    EXPECT_EQ(0, hesk_stub__err_sound_count());
}

// A filter whose element is `length` characters (category Part, predicate 0).
kvr_filter_t filter_of_element_length(size_t length)
{
    const size_t fixed =
        strlen("<filter AttributeCategory=\"Part\" AttributeName=\"\" FilterValue=\"\" "
               "Predicate=\"equal\"/>");
    size_t need = length - fixed;
    std::string name(need / 6, '\'');
    name += std::string(need % 6, 'n');
    return make_filter(0, name, "", 0);
}

// The end tag gets its own growth exactly when the running length plus 13
// reaches the capacity (one filter: 400).
TEST_F(FilterTest, EndTagGrowthAtItsBoundary)
{
    // With the head of 124, an element of 262 gives 386, and 386 + 13 = 399 stays below 400. An
    // element of 263 gives exactly 400 and grows. With 275 the running length is 399, which leaves
    // room for just the terminator in 400 bytes before the end tag is added.
    struct Row {
        size_t element;
        bool grows;
    } rows[] = {{262, false}, {263, true}, {275, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.element);
        kvr_filter_t f = filter_of_element_length(row.element);
        int status = -1;
        std::string doc = build({f}, &status);
        ASSERT_EQ(0, status);
        EXPECT_EQ(kHead.size() + row.element + kTail.size(), doc.size());
        EXPECT_EQ(kTail, doc.substr(doc.size() - kTail.size()));

        char *xml = kSentinel;
        hesk_stub__log_clear();
        // The second allocation is made to fail in order to see whether growth happens at all. If
        // the document fits, there is no second allocation and the call succeeds; if it grows, the
        // call has to fail. The first build above has already shown that the document is right
        // when memory is available.
        hesk_stub__fail_alloc_at(2);
        status = kvr_wsa_build_filter_xml(&f, 1, &xml);
        hesk_stub__fail_alloc_at(0);
        if (row.grows) {
            EXPECT_EQ(KVR_WSA_NOMEM, status);
            EXPECT_EQ(nullptr, xml);
            EXPECT_EQ(1, count_of(log(), internal_line("((ullong)(_new_buf) > 1000)")));
        } else {
            EXPECT_EQ(0, status);
            EXPECT_EQ(doc, xml);
            KVR_FREE(xml);
        }
    }
}

// ---- refused documents ----------------------------------------------------------------------

struct RefusalRow {
    kvr_filter_t filter;
    const char *condition;
};

TEST_F(FilterTest, RefusedFiltersReleaseThePartialDocument)
{
    // Category 9 and -1 lie just outside the range 0 to 8. Predicates 2 to 5, 8 and 9 do have
    // words in the tenant table but none for the document, so they are refused as 10 and -1 are.
    // The remaining rows pair a valid predicate with the wrong val_num: 6 needs exactly 2, while
    // 0, 1 and 7 need exactly 1.
    const RefusalRow rows[] = {
        {make_filter(9, "n", "v", 0), "category_name != ((void *)0)"},
        {make_filter(-1, "n", "v", 0), "category_name != ((void *)0)"},
        {make_filter(0, "n", "v", 2), "predicate_name != ((void *)0)"},
        {make_filter(0, "n", "v", 3), "predicate_name != ((void *)0)"},
        {make_filter(0, "n", "v", 4), "predicate_name != ((void *)0)"},
        {make_filter(0, "n", "v", 5), "predicate_name != ((void *)0)"},
        {make_filter(0, "n", "v", 8), "predicate_name != ((void *)0)"},
        {make_filter(0, "n", "v", 9), "predicate_name != ((void *)0)"},
        {make_filter(0, "n", "v", 10), "predicate_name != ((void *)0)"},
        {make_filter(0, "n", "v", -1), "predicate_name != ((void *)0)"},
        {make_filter(0, "n", "v", 6, 1), "filters[i].val_num == 2"},
        {make_filter(0, "n", "v", 6, 0), "filters[i].val_num == 2"},
        {make_filter(0, "n", "v", 0, 2), "filters[i].val_num == 1"},
        {make_filter(0, "n", "v", 1, 2), "filters[i].val_num == 1"},
        {make_filter(0, "n", "v", 7, 2), "filters[i].val_num == 1"},
        {make_filter(0, "n", "v", 7, 0), "filters[i].val_num == 1"},
    };
    const std::string quotes(64, '\'');
    for (const RefusalRow &row : rows) {
        // after two short filters, and after long ones that grew the buffer
        for (bool long_ones : {false, true}) {
            SCOPED_TRACE(std::string(row.condition) + (long_ones ? " after growth" : ""));
            // The log and the error count are reset for each pass because exactly one entry of
            // each is expected below.
            hesk_stub__log_clear();
            hesk_stub__err_sound_reset();
            std::vector<kvr_filter_t> filters(
                long_ones ? 5 : 2, long_ones ? make_filter(0, quotes, quotes, 6, 2, quotes)
                                             : make_filter(0, "n", "v", 0));
            // The bad filter goes last, so the builder has already written a partial document when
            // it meets it.
            filters.push_back(row.filter);
            // Taken just before the call. An equal count afterwards shows that the partial
            // document was released, including a buffer that had been grown.
            const long live = hesk_stub__live_allocations();
            int status = -1;
            build(filters, &status);
            EXPECT_EQ(KVR_WSA_BAD_ARG, status);
            EXPECT_EQ(live, hesk_stub__live_allocations());
            EXPECT_EQ(1, count_of(log(), internal_line(row.condition))) << log();
            EXPECT_EQ(1, hesk_stub__err_sound_count());
        }
    }
}

TEST_F(FilterTest, AbsentArgumentsRefused)
{
    kvr_filter_t f = make_filter(0, "n", "v", 0);
    char *xml = kSentinel;
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_build_filter_xml(nullptr, 1, &xml));
    EXPECT_EQ(kSentinel, xml);  // checked before the output is touched
    // The check is "greater than 1000", so the address 1000 itself is the largest value that is
    // still refused.
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_build_filter_xml((const kvr_filter_t *)1000, 1, &xml));
    // Counts 2 because the log is not cleared between the null call and the call with address
    // 1000.
    EXPECT_EQ(2, count_of(log(), internal_line("((ullong)(filters) > 1000)")));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_build_filter_xml(&f, 1, nullptr));
    EXPECT_EQ(1, count_of(log(), internal_line("((ullong)(xml_string) > 1000)")));
    EXPECT_EQ(3, hesk_stub__err_sound_count());
}

TEST_F(FilterTest, NonPositiveCapacityRefused)
{
    kvr_filter_t f = make_filter(0, "n", "v", 0);
    // A count of 0 is valid and gives the empty document, so -1 is the first count refused. The
    // status is KVR_WSA_NOMEM and not KVR_WSA_BAD_ARG, as the check is on the computed buffer
    // size.
    for (int num : {-1, -2, -1000000}) {
        SCOPED_TRACE(num);
        hesk_stub__log_clear();
        char *xml = kSentinel;
        EXPECT_EQ(KVR_WSA_NOMEM, kvr_wsa_build_filter_xml(&f, num, &xml));
        // Unlike the refused filters argument above, this failure comes after the output was
        // cleared.
        EXPECT_EQ(nullptr, xml);
        EXPECT_EQ(1, count_of(log(), internal_line("alloc_length > 0")));
    }
}

TEST_F(FilterTest, AllocationFailures)
{
    const std::string quotes(64, '\'');
    // Ten long filters ensure that a second allocation takes place; with a short document the row
    // for allocation 2 would not fail.
    std::vector<kvr_filter_t> filters(10, make_filter(5, quotes, quotes, 6, 2, quotes));
    struct Row {
        int fail_at;
        const char *condition;
    } rows[] = {{1, "(xml_string_loc) != ((void *)0)"}, {2, "((ullong)(_new_buf) > 1000)"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.condition);
        hesk_stub__log_clear();
        const long live = hesk_stub__live_allocations();
        char *xml = kSentinel;
        hesk_stub__fail_alloc_at(row.fail_at);
        EXPECT_EQ(KVR_WSA_NOMEM, kvr_wsa_build_filter_xml(filters.data(), 10, &xml));
        hesk_stub__fail_alloc_at(0);
        EXPECT_EQ(nullptr, xml);
        // Matters most for the second row: when growing fails, the first buffer still exists and
        // has to be released by the builder.
        EXPECT_EQ(live, hesk_stub__live_allocations());
        EXPECT_EQ(1, count_of(log(), internal_line(row.condition))) << log();
    }
}

// ---- escaping --------------------------------------------------------------------------------

struct EscapeRow {
    const char *text;
    int max_len;
    int status;
    const char *escaped;        // on success
    const char *condition;      // on failure
};

TEST_F(FilterTest, EscapeTableAndLimits)
{
    const std::string quotes64(64, '\'');
    std::string entities64;
    for (int i = 0; i < 64; ++i) entities64 += "&apos;";
    // The limit is tested before each character, so the result may end above max_len. With max_len
    // 5, the "f" of "abcdef" is accepted at length 5, but a "g" at length 6 is not. With max_len
    // 10, the third "&" is accepted at length 10 because 10 < 15, and the fourth fails at 15. In
    // the last row the sixth "a" already fails at length 5 with max_len 4, so the apostrophe is
    // not reached.
    const EscapeRow rows[] = {
        {nullptr, 10, 0, "", nullptr},
        {"", 10, 0, "", nullptr},
        {"plain text", 10, 0, "plain text", nullptr},
        {"&<>\"'", 40, 0, "&amp;&lt;&gt;&quot;&apos;", nullptr},
        {"a&&b", 40, 0, "a&amp;&amp;b", nullptr},
        {quotes64.c_str(), 384, 0, entities64.c_str(), nullptr},
        // a plain character needs xml_len <= max_len before it
        {"abcdef", 5, 0, "abcdef", nullptr},
        {"abcdefg", 5, KVR_WSA_BAD_ARG, nullptr, "xml_len < (max_len + 1)"},
        // an entity of n characters needs xml_len < max_len + n before it
        {"&&&", 10, 0, "&amp;&amp;&amp;", nullptr},
        {"&&&&", 10, KVR_WSA_BAD_ARG, nullptr,
         "xml_len < (max_len + ((sequence)?(int)strlen(sequence):0))"},
        {"aaaaaaaaa'", 4, KVR_WSA_BAD_ARG, nullptr, "xml_len < (max_len + 1)"},
    };
    for (const EscapeRow &row : rows) {
        SCOPED_TRACE(row.text ? row.text : "(null)");
        hesk_stub__log_clear();
        hesk_stub__err_sound_reset();
        // the target is max_len + 12 bytes; guard bytes behind it
        std::vector<char> buf((size_t)row.max_len + 12 + 32, '#');
        int status = kvr_wsa_xml_escape(row.text, buf.data(), row.max_len);
        EXPECT_EQ(row.status, status);
        if (row.status == 0) {
            // The buffer is filled with '#', so for null and empty text this also proves that a
            // terminator was written.
            EXPECT_STREQ(row.escaped, buf.data());
            EXPECT_EQ(0, hesk_stub__err_sound_count());
        } else {
            EXPECT_EQ(1, count_of(log(), internal_line(row.condition))) << log();
            EXPECT_EQ(1, hesk_stub__err_sound_count());
        }
        // The 12 extra bytes follow from the limit: the longest entity has 6 characters and may
        // start at length max_len + 5 at the latest, which ends at max_len + 11, and the
        // terminator takes one more byte.
        for (size_t i = (size_t)row.max_len + 12; i < buf.size(); ++i)
            ASSERT_EQ('#', buf[i]) << "written beyond the target at " << i;
    }
}

// ---- word tables ------------------------------------------------------------------------------

TEST_F(FilterTest, TenantWords)
{
    const char *const categories[] = {"Part",       "Package",    "Manufacturer",
                                      "Geometry",   "Body Layer", "Pins Layer",
                                      "Codes",      "Information", "Creation Data"};
    for (int i = 0; i < 9; ++i) EXPECT_STREQ(categories[i], convert_category2string(i));
    // Here an unknown number yields a readable word, whereas the document lookups return null. The
    // tenant record can thus be filled even with values that the document builder refuses.
    for (int i : {9, -1, 100}) EXPECT_STREQ("Unknown category", convert_category2string(i));

    const char *const predicates[] = {"equal",         "notEqual", "greaterThan",
                                      "lessThan",      "greaterThanEqual",
                                      "lessThanEqual", "between",  "like",
                                      "in",            "inCaseInsensitive"};
    for (int i = 0; i < 10; ++i) EXPECT_STREQ(predicates[i], convert_predicate2string(i));
    for (int i : {10, -1, 100}) EXPECT_STREQ("Unknown relation", convert_predicate2string(i));
}

TEST_F(FilterTest, DocumentWords)
{
    const char *name = kSentinel;
    EXPECT_EQ(0, kvr_wsa_filter_category_name(8, &name));
    EXPECT_STREQ("Creation Data", name);
    // An unknown category is not an error at this level: the status stays 0 and the name becomes
    // null. The document builder's own check then turns the null into KVR_WSA_BAD_ARG.
    EXPECT_EQ(0, kvr_wsa_filter_category_name(9, &name));
    EXPECT_EQ(nullptr, name);
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_filter_category_name(0, nullptr));
    EXPECT_EQ(1, count_of(log(), internal_line("((ullong)(name) > 1000)")));

    struct Row {
        int predicate;
        const char *name;
        const char *prefix;
    } rows[] = {{0, "equal", nullptr}, {1, "equal", "NOT"}, {6, "between", nullptr},
                {7, "like", nullptr},  {2, nullptr, nullptr}, {9, nullptr, nullptr},
                {-1, nullptr, nullptr}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.predicate);
        // Both outputs are set back to the sentinel for each row, so a null result shows that the
        // lookup wrote it and did not merely leave the pointer alone.
        const char *prefix = kSentinel;
        name = kSentinel;
        EXPECT_EQ(0, kvr_wsa_filter_predicate_name(row.predicate, &name, &prefix));
        if (row.name) EXPECT_STREQ(row.name, name); else EXPECT_EQ(nullptr, name);
        if (row.prefix) EXPECT_STREQ(row.prefix, prefix); else EXPECT_EQ(nullptr, prefix);
    }
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_filter_predicate_name(0, nullptr, nullptr));
}

// ---- tenant search record -----------------------------------------------------------------------

struct TenantRow {
    kvr_filter_t filter;
    kvr_search_filter_t element;
};

// Builds an expected record field by field. The upper bound comes before the lower one in the
// parameters, the reverse of val1 and val2 in make_filter.
kvr_search_filter_t element(const char *name, const char *category, const char *prefix,
                            const char *predicate, const char *value, const char *max_value,
                            const char *min_value)
{
    kvr_search_filter_t e;
    memset(&e, 0, sizeof(e));
    snprintf(e.name, sizeof(e.name), "%s", name);
    snprintf(e.category, sizeof(e.category), "%s", category);
    snprintf(e.prefix, sizeof(e.prefix), "%s", prefix);
    snprintf(e.predicate, sizeof(e.predicate), "%s", predicate);
    snprintf(e.value, sizeof(e.value), "%s", value);
    snprintf(e.betweenMaxValue, sizeof(e.betweenMaxValue), "%s", max_value);
    snprintf(e.betweenMinValue, sizeof(e.betweenMinValue), "%s", min_value);
    return e;
}

// Compares as strings, so bytes behind each terminator are ignored and a difference is reported
// for the field in which it occurs.
void expect_element(const kvr_search_filter_t &want, const kvr_search_filter_t &got)
{
    EXPECT_STREQ(want.name, got.name);
    EXPECT_STREQ(want.category, got.category);
    EXPECT_STREQ(want.prefix, got.prefix);
    EXPECT_STREQ(want.predicate, got.predicate);
    EXPECT_STREQ(want.value, got.value);
    EXPECT_STREQ(want.betweenMaxValue, got.betweenMaxValue);
    EXPECT_STREQ(want.betweenMinValue, got.betweenMinValue);
}

TEST_F(FilterTest, TenantSearchRecord)
{
    // Differs from the document in several ways. Text is stored unescaped ("a&b"), and unknown
    // numbers become the "Unknown" words without an error. For "between", val1 is stored both as
    // value and as the lower bound. For other predicates val2 is dropped, as "w" in the last row
    // shows. Predicate 1 is still "equal" with "NOT", although the tenant word table has
    // "notEqual" for it.
    const TenantRow rows[] = {
        {make_filter(1, "Name", "SOIC8", 0),
         element("Name", "Package", "", "equal", "SOIC8", "", "")},
        {make_filter(2, "mcode", "ACME", 1),
         element("mcode", "Manufacturer", "NOT", "equal", "ACME", "", "")},
        {make_filter(3, "Height", "0.5", 6, 1, "1.5"),   // val_num is not looked at
         element("Height", "Geometry", "", "between", "0.5", "1.5", "0.5")},
        {make_filter(9, "x", "y", 2), element("x", "Unknown category", "", "greaterThan", "y", "", "")},
        {make_filter(0, "a&b", "<v>", 42),
         element("a&b", "Part", "", "Unknown relation", "<v>", "", "")},
        {make_filter(8, "n", "v", 9, 2, "w"),
         element("n", "Creation Data", "", "inCaseInsensitive", "v", "", "")},
    };
    std::vector<kvr_filter_t> filters;
    for (const TenantRow &row : rows) filters.push_back(row.filter);

    kvr_part_pkg_search_t search;
    // Filled with a non-zero pattern so that the empty strings checked below must have been
    // written by the call.
    memset(&search, 0xAA, sizeof(search));
    ASSERT_EQ(0, kvr_wsa_fill_tenant_search(filters.data(), (int)filters.size(), 250, &search));
    EXPECT_EQ(250, search.maxResults);
    EXPECT_EQ((int)filters.size(), search.filtersNum);
    EXPECT_STREQ("", search.manufacturerId);
    EXPECT_STREQ("", search.mpn);
    EXPECT_STREQ("", search.reservedText);
    EXPECT_STREQ("", search.mpnAttribute);
    EXPECT_STREQ("", search.mcodeAttribute);
    ASSERT_NE(nullptr, search.filters);
    for (size_t i = 0; i < filters.size(); ++i) {
        SCOPED_TRACE(i);
        expect_element(rows[i].element, search.filters[i]);
    }
    // The array of elements is allocated by the call and belongs to the caller; the search record
    // itself is the caller's own.
    KVR_FREE(search.filters);
    EXPECT_EQ(0, hesk_stub__err_sound_count());
}

TEST_F(FilterTest, TenantFieldWithoutTerminatorCutTo64)
{
    kvr_filter_t f = make_filter(0, "", "", 6, 2, "");
    // Each of the three fields loses its terminator. Distinct letters show which source field ends
    // up in which target.
    memset(f.name, 'n', sizeof(f.name));
    memset(f.val1, 'a', sizeof(f.val1));
    memset(f.val2, 'b', sizeof(f.val2));
    kvr_part_pkg_search_t search;
    ASSERT_EQ(0, kvr_wsa_fill_tenant_search(&f, 1, 10, &search));
    // The expected order is value, upper bound, lower bound: val1 ("a") appears first and last,
    // val2 ("b") in between. The temporary strings live until the end of the full expression, so
    // their pointers remain valid during the comparison.
    expect_element(element(std::string(64, 'n').c_str(), "Part", "", "between",
                           std::string(64, 'a').c_str(), std::string(64, 'b').c_str(),
                           std::string(64, 'a').c_str()),
                   search.filters[0]);
    const std::string text = log();
    for (const char *condition :
         {"((filter.name)?(int)strlen(filter.name):0) <= (sizeof(partPkgSearch.filters[i].name)-1)",
          "((filter.val1)?(int)strlen(filter.val1):0) <= (sizeof(partPkgSearch.filters[i].value)-1)",
          "((filter.val1)?(int)strlen(filter.val1):0) <= "
          "(sizeof(partPkgSearch.filters[i].betweenMinValue)-1)",
          "((filter.val2)?(int)strlen(filter.val2):0) <= "
          "(sizeof(partPkgSearch.filters[i].betweenMaxValue)-1)"})
        EXPECT_EQ(1, count_of(text, internal_line(condition))) << condition << "\n" << text;
    // Three fields give four reports because val1 is copied twice, to value and to
    // betweenMinValue. Each report goes with a cut to 64 characters, and the call as a whole still
    // succeeds.
    EXPECT_EQ(4, hesk_stub__err_sound_count());
    KVR_FREE(search.filters);
}

TEST_F(FilterTest, TenantSearchRefusals)
{
    kvr_filter_t f = make_filter(0, "n", "v", 0);
    kvr_part_pkg_search_t search;
    // A fail_at of 0 leaves allocation working. A count of 0 is refused here, whereas the document
    // builder accepts it and returns an empty list.
    struct Row {
        const kvr_filter_t *filters;
        int num;
        int fail_at;
        int status;
        const char *condition;
    } rows[] = {
        {nullptr, 1, 0, KVR_WSA_BAD_ARG, "((ullong)(filters) > 1000)"},
        {&f, 0, 0, KVR_WSA_NOMEM, "filters_num > 0"},
        {&f, -1, 0, KVR_WSA_NOMEM, "filters_num > 0"},
        {&f, 1, 1, KVR_WSA_NOMEM, "(partPkgSearch.filters) != ((void *)0)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.condition);
        hesk_stub__log_clear();
        // The pattern makes the pointer and the count non-zero beforehand. Finding null and 0
        // afterwards shows that the record is reset even on refusal, so a caller does not see a
        // stale array pointer.
        memset(&search, 0xAA, sizeof(search));
        hesk_stub__fail_alloc_at(row.fail_at);
        EXPECT_EQ(row.status, kvr_wsa_fill_tenant_search(row.filters, row.num, 10, &search));
        hesk_stub__fail_alloc_at(0);
        EXPECT_EQ(nullptr, search.filters);
        EXPECT_EQ(0, search.filtersNum);
        EXPECT_EQ(1, count_of(log(), internal_line(row.condition))) << log();
    }
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_fill_tenant_search(&f, 1, 10, nullptr));
}

}  // namespace
