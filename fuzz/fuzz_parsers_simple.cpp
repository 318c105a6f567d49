// Fuzz target: the array-walk parsers, the string list and the yes/no and
// text replies. Each input is parsed by every parser twice, once normally
// and once with one allocation failing; the records must stay consistent and
// nothing may be left allocated once they are released.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hesk_lowlevel.h"
#include "kvr/kvr_status.h"
#include "kvr/zrm/zrm_parsers.h"

namespace {

// Aborts so that the fuzzer records the input as a crash, and unlike assert does not vanish under
// NDEBUG. The do/while makes it one statement, which lets it follow an if without braces.
#define CHECK(cond)                                                                \
    do {                                                                           \
        if (!(cond)) {                                                             \
            fprintf(stderr, "check failed: %s at %s %d\n", #cond, __FILE__, __LINE__); \
            abort();                                                               \
        }                                                                          \
    } while (0)

// N is deduced from the array type, so this accepts only real array members. Texts behind a
// pointer are checked with memchr and an explicit length instead.
template <size_t N>
bool terminated(const char (&field)[N])
{
    return memchr(field, 0, N) != nullptr;
}

void free_text(void *p)
{
    hesk__mem_free(p, 1, __FILE__, __LINE__);
}

// Any other status aborts. The same set applies in both rounds, with and without a failing
// allocation.
void check_status(int status)
{
    CHECK(status == 0 || status == KVR_COPY_FAILED || status == KVR_PARSE_MALFORMED);
}

// Packages: a failed element may leave pkg_guids grown while capacity keeps
// its former value, so only one direction holds there.
template <typename Resp>
void check_counts(const Resp &r, const void *array, int status, bool exact = true)
{
    CHECK(r.num >= 0 && r.num <= r.capacity);
    // Together with the next check this ties the two: without capacity there is no array, and with
    // capacity there is one. Packages are excused from the second half.
    CHECK(r.capacity == 0 || array != nullptr);
    if (exact) CHECK(array == nullptr || r.capacity > 0);
    // A malformed reply must leave no partial result behind.
    if (status == KVR_PARSE_MALFORMED) CHECK(r.num == 0 && array == nullptr);
}

// One response type serves three parsers. Kind 1 fills the two package arrays and the other kinds
// fill part_keys; the arrays that do not belong to the kind must stay null.
void run_search(ParserBase &p, const char *text, int kind)
{
    kvr_search_response_t r{};
    const int status = p.parse(text, &r);
    check_status(status);
    if (kind == 1) {  // packages
        check_counts(r, r.pkg_guids, status, false);
        // check_counts was given only the GUID array, so the names array needs its own check.
        CHECK(r.capacity == 0 || r.pkg_names != nullptr);
        CHECK(r.part_keys == nullptr);
        for (int i = 0; i < r.num; ++i) {
            CHECK(r.pkg_guids[i] != nullptr && r.pkg_names[i] != nullptr);
            // The terminator must lie within the first 65 bytes, so a text has at most 64
            // characters.
            CHECK(memchr(r.pkg_guids[i], 0, 65) != nullptr && memchr(r.pkg_names[i], 0, 65) != nullptr);
            free_text(r.pkg_guids[i]);
            free_text(r.pkg_names[i]);
        }
    } else {
        check_counts(r, r.part_keys, status);
        CHECK(r.pkg_guids == nullptr && r.pkg_names == nullptr);
        for (int i = 0; i < r.num; ++i) {
            const kvr_part_key_t &k = r.part_keys[i];
            CHECK(terminated(k.mcode) && terminated(k.mpn) && terminated(k.zrm_location));
        }
    }
    // The entries were released in the loop above, before the arrays that hold their pointers.
    free_text(r.part_keys);
    free_text(r.pkg_guids);
    free_text(r.pkg_names);
}

void run_cpn(const char *text)
{
    CpnBasedTree p;
    kvr_cpn_response_t r{};
    const int status = p.parse(text, &r);
    check_status(status);
    check_counts(r, r.parts, status);
    for (int i = 0; i < r.num; ++i)
        CHECK(terminated(r.parts[i].cpn) && terminated(r.parts[i].mpn) && terminated(r.parts[i].zrmMcode));
    free_text(r.parts);
}

void run_customers(const char *text)
{
    CustomerSearchParcer p;
    kvr_customer_response_t r{};
    const int status = p.parse(text, &r);
    check_status(status);
    check_counts(r, r.customers, status);
    for (int i = 0; i < r.num; ++i)
        CHECK(terminated(r.customers[i].customer) && terminated(r.customers[i].customer_id));
    free_text(r.customers);
}

void run_strings(const char *text)
{
    StringArrayParser p;
    kvr_str_array_t r{};
    const int status = p.parse(text, &r);
    check_status(status);
    check_counts(r, r.str_array, status);
    for (int i = 0; i < r.num; ++i) {
        // At most 1,400 characters and the terminator.
        CHECK(r.str_array[i] != nullptr && memchr(r.str_array[i], 0, 1401) != nullptr);
        free_text(r.str_array[i]);
    }
    free_text(r.str_array);
}

void run_text_replies(const char *text)
{
    BooleanResponse b;
    // Starts as true, so a parser that leaves it untouched is caught by any text other than
    // "True".
    bool flag = true;
    CHECK(b.parse(text, &flag) == 0);
    // The whole text counts, in any letter case: "TRUE" gives true, "true " with a trailing space
    // gives false.
    CHECK(flag == (strcasecmp(text, "True") == 0));

    StringResponse s;
    kvr_string_response_t r{};
    const int status = s.parse(text, &r);
    // Malformed is not accepted here, because any text is a valid string reply.
    CHECK(status == 0 || status == KVR_COPY_FAILED);
    if (status == 0) CHECK(r.str != nullptr && strcmp(r.str, text) == 0);
    free_text(r.str);
}

// The parsers run in a fixed order, which decides which of them meets the failing allocation in
// the second round.
void run_all(const char *text)
{
    FindByPartParser part;
    run_search(part, text, 0);
    FindByPackageParser package;
    run_search(package, text, 1);
    CheckPartStatusParser status;
    run_search(status, text, 2);
    run_cpn(text);
    run_customers(text);
    run_strings(text);
    run_text_replies(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("HESK_LOG_FILE", "/dev/null", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The copy adds the terminator the raw input lacks. The parsers get a C string, so they see
    // the input only up to its first zero byte.
    const std::string text(reinterpret_cast<const char *>(data), size);
    const long live = hesk_stub__live_allocations();
    run_all(text.c_str());
    // Picks the 1st to 24th allocation from the middle byte: a byte of 50 gives 1 + 50 % 24 = 3.
    // An empty input has no byte to read and uses 1.
    hesk_stub__fail_alloc_at(size == 0 ? 1 : 1 + data[size / 2] % 24);
    run_all(text.c_str());
    // Switched off again, as the next input's first round must run without a failure.
    hesk_stub__fail_alloc_at(0);
    CHECK(hesk_stub__live_allocations() == live);
    return 0;
}
