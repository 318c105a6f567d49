/*
 * Search filters: filter document, tenant filter elements, word tables and
 * XML escaping.
 */
#include "kvr/wsa/wsa_filters.h"

#include <stdio.h>
#include <string.h>

#include "kvr/kvr_util.h"

namespace {

/* ---- word tables ------------------------------------------------------------ */

struct category_row {
    // Matched by value in the lookups, so the order of the rows carries no meaning.
    int number;
    const char *word;
};

// One predicate as the filter document expresses it; a negated predicate shares the word of its
// positive form and differs only in the prefix.
struct predicate_row {
    int number;
    const char *word;
    bool prefix;        /* the element carries the prefix word "NOT" */
};

// Both the filter document and the tenant record take their category words from here, so changing
// a word changes both forms.
const category_row category_table[] = {
    {0, "Part"},          {1, "Package"},     {2, "Manufacturer"},
    {3, "Geometry"},      {4, "Body Layer"},  {5, "Pins Layer"},
    {6, "Codes"},         {7, "Information"}, {8, "Creation Data"},
};

/* The predicates the filter document knows. */
const predicate_row predicate_table[] = {
    {0, "equal", false},
    {1, "equal", true},
    {6, "between", false},
    {7, "like", false},
};

// Indexed directly by predicate number, so order matters: 6 must stay "between". These words serve
// the tenant record, which knows more predicates than the filter document does.
const char *const predicate_words[] = {
    "equal", "notEqual", "greaterThan", "lessThan", "greaterThanEqual",
    "lessThanEqual", "between", "like", "in", "inCaseInsensitive",
};

const char prefix_word[] = "NOT";

struct escape_row {
    char c;
    const char *sequence;
};

// Each source character is looked up once and the output is never scanned again, so "a&b" becomes
// "a&amp;b" and the new ampersand is not escaped a second time.
const escape_row escape_table[] = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"},
};

/* ---- filter document ------------------------------------------------------------ */

const char xml_head[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<filterList xmlns=\"Quilm.Entities.Boms.PartValidation.PackageFilter\">";
const char xml_tail[] = "</filterList>";
// The start tag is copied without a capacity check. That holds because the smallest buffer is 200
// bytes, which also takes the 13 characters of the end tag.
static_assert(sizeof(xml_head) - 1 == 124, "declaration and start tag");
static_assert(sizeof(xml_tail) - 1 == 13, "end tag");

// Must be at least kEscapedMax + 12, here 396, because kvr_wsa_xml_escape may run past its limit
// by that much, terminator included.
const size_t kEscapedSize = 400;    /* buffer of one escaped text */
const int kEscapedMax = 384;        /* max_len of one escaped text */
const size_t kElementSize = 2000;   /* buffer of one element */
// Must not be smaller than kElementSize: one growth then covers all the remaining elements.
const size_t kGrowStep = 2000;      /* growth per remaining filter */

/* A text field of a filter as a terminated text, never read beyond the field. */
struct field_text {
    // One byte longer than the field, since a completely filled field has no terminator of its
    // own.
    char text[sizeof(((kvr_filter_t *)0)->name) + 1];
    // Taking the array by reference keeps its size in the type, so a field of another length does
    // not compile.
    explicit field_text(const char (&field)[sizeof(((kvr_filter_t *)0)->name)])
    {
        size_t n = strnlen(field, sizeof(field));
        memcpy(text, field, n);
        text[n] = '\0';
    }
};

/* Escapes a filter field; a failure is traced and passed up. */
int escape_field(const char (&field)[sizeof(((kvr_filter_t *)0)->name)], char *target)
{
    field_text src(field);
    int status = kvr_wsa_xml_escape(src.text, target, kEscapedMax);
    if (status != 0) KVR_TRACE();
    return status;
}

/* Writes the element of filters[i] into element; *element_len its length. */
int build_element(const kvr_filter_t *filters, int i, char *element, size_t *element_len)
{
    const char *category_name = NULL;
    const char *predicate_name = NULL;
    const char *prefix_name = NULL;

    // The status is not tested because an unknown number is reported through the name staying
    // NULL, which the next check turns into 296001.
    kvr_wsa_filter_category_name(filters[i].category, &category_name);
    KVR_REQUIRE(category_name != NULL, "category_name != ((void *)0)", KVR_WSA_BAD_ARG);
    kvr_wsa_filter_predicate_name(filters[i].predicate, &predicate_name, &prefix_name);
    KVR_REQUIRE(predicate_name != NULL, "predicate_name != ((void *)0)", KVR_WSA_BAD_ARG);

    char name[kEscapedSize];
    char value[kEscapedSize];
    int status = escape_field(filters[i].name, name);
    if (status != 0) return status;
    // val1 is the single value of most predicates and the lower bound of "between"; it is escaped
    // here for all of them.
    status = escape_field(filters[i].val1, value);
    if (status != 0) return status;

    int written = 0;
    switch (filters[i].predicate) {
    case 0:
    case 7:
        // A filter with a different number of values is refused rather than written with a value
        // dropped.
        KVR_REQUIRE(filters[i].val_num == 1, "filters[i].val_num == 1", KVR_WSA_BAD_ARG);
        written = snprintf(element, kElementSize,
                           "<filter AttributeCategory=\"%s\" AttributeName=\"%s\""
                           " FilterValue=\"%s\" Predicate=\"%s\"/>",
                           category_name, name, value, predicate_name);
        break;
    case 1:
        KVR_REQUIRE(filters[i].val_num == 1, "filters[i].val_num == 1", KVR_WSA_BAD_ARG);
        KVR_REQUIRE(prefix_name != NULL, "prefix_name != ((void *)0)", KVR_WSA_BAD_ARG);
        // Predicate 1 is written as Predicate="equal" with Prefix="NOT"; without the prefix the
        // filter would mean the opposite.
        written = snprintf(element, kElementSize,
                           "<filter AttributeCategory=\"%s\" AttributeName=\"%s\""
                           " FilterValue=\"%s\" Predicate=\"%s\" Prefix=\"%s\"/>",
                           category_name, name, value, predicate_name, prefix_name);
        break;
    case 6: {
        // Only this predicate reads val2, so the second value is escaped inside this case.
        KVR_REQUIRE(filters[i].val_num == 2, "filters[i].val_num == 2", KVR_WSA_BAD_ARG);
        char max_value[kEscapedSize];
        status = escape_field(filters[i].val2, max_value);
        if (status != 0) return status;
        // The maximum comes before the minimum in the element, so the arguments are val2's text
        // and then val1's.
        written = snprintf(element, kElementSize,
                           "<filter AttributeCategory=\"%s\" AttributeName=\"%s\""
                           " FilterBetweenMaxValue=\"%s\" FilterBetweenMinValue=\"%s\""
                           " Predicate=\"%s\"/>",
                           category_name, name, max_value, value, predicate_name);
        break;
    }
    default:
        // Unknown numbers have already failed the name check, so this is reached only if
        // predicate_table gains a row that has no case here.
        KVR_REQUIRE(false, "predicate_name != ((void *)0)", KVR_WSA_BAD_ARG);
    }
    /* Three escaped texts of at most 395 characters and the fixed words
     * always fit the work buffer. */
    KVR_REQUIRE_EXPR(written > 0 && (size_t)written < kElementSize, KVR_WSA_BAD_ARG);
    *element_len = (size_t)written;
    return 0;
}

/* Reallocates *buf to capacity; on failure *buf is released. */
int grow_document(char **buf, size_t capacity)
{
    // The result goes to a separate pointer because a failed reallocation leaves the old block
    // allocated, and it still has to be released.
    void *_new_buf = KVR_REALLOC(*buf, capacity);
    if (!KVR_PTR_OK(_new_buf)) {
        kvr_internal_failure(KVR_PTR_TEXT(_new_buf), __FILE__, __LINE__);
        KVR_FREE(*buf);
        return KVR_WSA_NOMEM;
    }
    *buf = static_cast<char *>(_new_buf);
    return 0;
}

/* ---- tenant search record --------------------------------------------------------- */

/* Copies a filter field (read at most to its end) cut to the element field. */
void copy_tenant_field(char (&dst)[sizeof(((kvr_search_filter_t *)0)->name)],
                       const char (&src)[sizeof(((kvr_filter_t *)0)->name)],
                       const char *condition, int line)
{
    // The terminated copy is needed because the cutting copy works on strings. The line comes from
    // the caller, so a log entry points at the field concerned.
    field_text text(src);
    kvr_copy_cut(dst, sizeof(dst), text.text, condition, __FILE__, line);
}

}  // namespace

/* ---- word lookups ---------------------------------------------------------------- */

const char *convert_category2string(int category)
{
    for (const category_row &row : category_table)
        if (row.number == category) return row.word;
    // The tenant form sends this word for an unknown number, where the filter document fails.
    return "Unknown category";
}

const char *convert_predicate2string(int predicate)
{
    const int count = (int)(sizeof(predicate_words) / sizeof(predicate_words[0]));
    // Both ends are checked since the number is used as an index: 9 gives "inCaseInsensitive", 10
    // and -1 give the fallback word.
    if (predicate >= 0 && predicate < count) return predicate_words[predicate];
    return "Unknown relation";
}

// An unknown number still returns 0; callers have to test *name for NULL.
int kvr_wsa_filter_category_name(int category, const char **name)
{
    KVR_REQUIRE_PTR(name, KVR_WSA_BAD_ARG);
    *name = NULL;
    for (const category_row &row : category_table) {
        if (row.number == category) {
            *name = row.word;
            break;
        }
    }
    return 0;
}

int kvr_wsa_filter_predicate_name(int predicate, const char **name, const char **prefix)
{
    KVR_REQUIRE_PTR(name, KVR_WSA_BAD_ARG);
    *name = NULL;
    // Cleared even when no row matches, so a prefix from an earlier call cannot survive.
    if (KVR_PTR_OK(prefix)) *prefix = NULL;
    for (const predicate_row &row : predicate_table) {
        if (row.number == predicate) {
            *name = row.word;
            if (row.prefix && KVR_PTR_OK(prefix)) *prefix = prefix_word;
            break;
        }
    }
    return 0;
}

/* ---- escaping ------------------------------------------------------------------------ */

int kvr_wsa_xml_escape(const char *text, char *target, int max_len)
{
    KVR_REQUIRE_PTR(target, KVR_WSA_BAD_ARG);
    if (text == NULL) text = "";
    int xml_len = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        const char *sequence = NULL;
        for (const escape_row &row : escape_table) {
            if (row.c == *p) {
                sequence = row.sequence;
                break;
            }
        }
        if (sequence != NULL) {
            // The limit is tested against the start position, so a sequence may end beyond
            // max_len. With max_len 384, "&quot;" may start at 389 and end at 395; the terminator
            // makes 396 bytes, the max_len + 12 that target must hold.
            if (!(xml_len < (max_len + ((sequence)?(int)strlen(sequence):0)))) {
                // The text is cut at the last complete character or sequence, so target is a
                // terminated string even on failure.
                target[xml_len] = '\0';
                kvr_internal_failure("xml_len < (max_len + ((sequence)?(int)strlen(sequence):0))",
                                     __FILE__, __LINE__);
                return KVR_WSA_BAD_ARG;
            }
            size_t n = strlen(sequence);
            memcpy(target + xml_len, sequence, n);
            xml_len += (int)n;
        } else {
            // A plain character may start at max_len itself: with 384, 385 plain characters are
            // accepted and the next one is refused.
            if (!(xml_len < (max_len + 1))) {
                target[xml_len] = '\0';
                kvr_internal_failure("xml_len < (max_len + 1)", __FILE__, __LINE__);
                return KVR_WSA_BAD_ARG;
            }
            target[xml_len++] = *p;
        }
    }
    target[xml_len] = '\0';
    return 0;
}

/* ---- filter document ------------------------------------------------------------------ */

int kvr_wsa_build_filter_xml(const kvr_filter_t *filters, int filters_num, char **xml_string)
{
    KVR_REQUIRE_PTR(filters, KVR_WSA_BAD_ARG);
    KVR_REQUIRE_PTR(xml_string, KVR_WSA_BAD_ARG);
    *xml_string = NULL;

    // Computed in long long so that a large count does not overflow int. A count of 0 gives 200
    // bytes, and -1 gives 0, which the next check refuses, as it does any lower count.
    long long alloc_length = ((long long)filters_num + 1) * 200;
    KVR_REQUIRE(alloc_length > 0, "alloc_length > 0", KVR_WSA_NOMEM);
    // 200 bytes per filter is only an estimate, as an element may be nearly 2000 long; the loop
    // grows the buffer when needed.
    size_t capacity = (size_t)alloc_length;
    char *xml_string_loc = static_cast<char *>(KVR_MALLOC(capacity));
    KVR_REQUIRE(xml_string_loc != NULL, KVR_NOT_NULL_TEXT(xml_string_loc), KVR_WSA_NOMEM);

    memcpy(xml_string_loc, xml_head, sizeof(xml_head) - 1);
    // Length without a terminator; the text stays unterminated until the end tag is copied.
    size_t xml_len = sizeof(xml_head) - 1;

    for (int i = 0; i < filters_num; ++i) {
        char element[kElementSize];
        size_t element_len = 0;
        int status = build_element(filters, i, element, &element_len);
        if (status != 0) {
            // build_element knows nothing of the buffer, so it is released here. After a failed
            // grow_document that has already been done.
            KVR_FREE(xml_string_loc);
            return status;
        }
        // Testing with >= keeps xml_len below capacity after every copy, which the growth
        // calculation relies on.
        if (xml_len + element_len >= capacity) {
            // Room for this element and all later ones: with 3 filters the buffer starts at 800,
            // and a shortage at i = 1 adds 2 * 2000, giving 4800. Each element is under 2000, so
            // the loop grows the buffer at most once.
            capacity += (size_t)(filters_num - i) * kGrowStep;
            status = grow_document(&xml_string_loc, capacity);
            if (status != 0) return status;
        }
        memcpy(xml_string_loc + xml_len, element, element_len);
        xml_len += element_len;
    }

    // The >= reserves the byte of the terminator. With xml_len 790 and capacity 800, 803 does not
    // fit and the buffer becomes 804.
    if (xml_len + (sizeof(xml_tail) - 1) >= capacity) {
        capacity = xml_len + sizeof(xml_tail);
        int status = grow_document(&xml_string_loc, capacity);
        if (status != 0) return status;
    }
    // The full size of the array is copied, so its terminating zero ends the document.
    memcpy(xml_string_loc + xml_len, xml_tail, sizeof(xml_tail));
    *xml_string = xml_string_loc;
    return 0;
}

int kvr_wsa_filter_document(const kvr_filter_t *filters, int filters_num, char **document)
{
    KVR_REQUIRE_PTR(document, KVR_WSA_BAD_ARG);
    *document = nullptr;
    char *xml_string = nullptr;
    // Built into a local first, so *document stays NULL unless every check passes.
    KVR_PASS_ON(kvr_wsa_build_filter_xml(filters, filters_num, &xml_string));
    // A successful build holds at least both tags, even for no filters; this check guards the
    // callers should the builder change.
    if (!(KVR_PTR_OK(xml_string) && strlen(xml_string) > 0)) {
        KVR_FREE(xml_string);
        kvr_internal_failure(
            "((ullong)(xml_string) > 1000) && ((xml_string)?(int)strlen(xml_string):0) > 0",
            __FILE__, __LINE__);
        return KVR_WSA_BAD_ARG;
    }
    *document = xml_string;
    return 0;
}

/* ---- tenant search record ------------------------------------------------------------- */

#define KVR_TENANT_FIELD(dst, src)                                                   \
    copy_tenant_field(partPkgSearch.filters[i].dst, filter.src,                      \
                      KVR_LEN_TEXT(filter.src, sizeof(partPkgSearch.filters[i].dst)-1), \
                      __LINE__)
// Relies on partPkgSearch and i being in scope at the point of use, and on the target being an
// array, since its size is taken with sizeof.
#define KVR_TENANT_WORD(dst, word)                                                   \
    kvr_copy_cut(partPkgSearch.filters[i].dst, sizeof(partPkgSearch.filters[i].dst), (word), \
                 KVR_LEN_TEXT(word, sizeof(partPkgSearch.filters[i].dst)-1), __FILE__, __LINE__)

int kvr_wsa_fill_tenant_search(const kvr_filter_t *filters, int filters_num, int max_results,
                               kvr_part_pkg_search_t *search)
{
    KVR_REQUIRE_PTR(search, KVR_WSA_BAD_ARG);
    kvr_part_pkg_search_t &partPkgSearch = *search;
    // Zeroed before the remaining checks, so after a later failure the filters member is NULL and
    // not a stray pointer.
    memset(&partPkgSearch, 0, sizeof(partPkgSearch));

    KVR_REQUIRE_PTR(filters, KVR_WSA_BAD_ARG);
    KVR_REQUIRE(filters_num > 0, "filters_num > 0", KVR_WSA_NOMEM);
    // Zeroed memory matters: the prefix and the two between fields are written for some predicates
    // only and stay empty for the others.
    partPkgSearch.filters =
        static_cast<kvr_search_filter_t *>(KVR_CALLOC((size_t)filters_num, sizeof(kvr_search_filter_t)));
    KVR_REQUIRE(partPkgSearch.filters != NULL, KVR_NOT_NULL_TEXT(partPkgSearch.filters),
                KVR_WSA_NOMEM);
    partPkgSearch.maxResults = max_results;
    partPkgSearch.filtersNum = filters_num;

    for (int i = 0; i < filters_num; ++i) {
        const kvr_filter_t &filter = filters[i];
        // Neither conversion can fail; an unknown number travels on as its fallback word.
        const char *category_word = convert_category2string(filter.category);
        const char *predicate_word = convert_predicate2string(filter.predicate);

        KVR_TENANT_FIELD(name, name);
        KVR_TENANT_WORD(category, category_word);
        // This form also splits a negation into word and prefix. The test compares spelling, so it
        // depends on the entry in predicate_words.
        if (strcmp(predicate_word, "notEqual") == 0) {
            KVR_TENANT_WORD(predicate, "equal");
            KVR_TENANT_WORD(prefix, prefix_word);
        } else {
            KVR_TENANT_WORD(predicate, predicate_word);
        }
        KVR_TENANT_FIELD(value, val1);
        // For "between", val1 is sent twice, as the value and as the minimum.
        if (strcmp(predicate_word, "between") == 0) {
            KVR_TENANT_FIELD(betweenMinValue, val1);
            KVR_TENANT_FIELD(betweenMaxValue, val2);
        }
    }
    // Nothing after the allocation can fail, so the array always reaches the caller, who releases
    // it.
    return 0;
}
