// Fuzz target: BOM-validation and manufacturer-validation replies. The BOM
// parts array is allocated with exactly the number of parts the parser is
// told about, so a write beyond it is caught by AddressSanitizer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hesk_lowlevel.h"
#include "kvr/kvr_status.h"
#include "kvr/zrm/zrm_parsers.h"

namespace {

#define CHECK(cond)                                                                \
    do {                                                                           \
        if (!(cond)) {                                                             \
            fprintf(stderr, "check failed: %s at %s %d\n", #cond, __FILE__, __LINE__); \
            abort();                                                               \
        }                                                                          \
    } while (0)

template <size_t N>
bool terminated(const char (&field)[N])
{
    return memchr(field, 0, N) != nullptr;
}

// Returns a result instead of aborting, so that the CHECK in the caller names the place where the
// record was wrong.
bool validation_ok(const kvr_manuf_validation_t &v)
{
    if (!terminated(v.manufacturer) || !terminated(v.type)) return false;
    if (v.matchesNum < 0 || v.matchesNum > KVR_MAX_MATCHES) return false;
    // Looks at every slot of the array, beyond matchesNum too, so unused entries must also hold
    // terminated texts.
    for (const kvr_match_t &m : v.matches)
        if (!terminated(m.key) || !terminated(m.value)) return false;
    return true;
}

void run_bom(const char *text, int parts)
{
    // Zeroed, so entries the parser never reaches still pass the text checks below. The count is
    // at least 1, so a null result means only that memory ran out.
    kvr_bom_part_t *array = static_cast<kvr_bom_part_t *>(calloc((size_t)parts, sizeof(kvr_bom_part_t)));
    CHECK(array != nullptr);
    kvr_bom_response_t r = {array, 0};
    PartValidationTree p(parts);
    const int status = p.parse(text, &r);
    // A failed copy is not accepted from this parser, and the round with a failing allocation
    // leaves it out.
    CHECK(status == 0 || status == KVR_PARSE_MALFORMED);
    // The parser fills the caller's array: it must not replace the pointer or report more parts
    // than it was told about.
    CHECK(r.parts == array && r.num >= 0 && r.num <= parts);
    if (status != 0) CHECK(r.num == 0);
    // Covers all allocated parts and not just the r.num reported, so leftovers of a malformed
    // reply are checked as well.
    for (int i = 0; i < parts; ++i) {
        const kvr_bom_part_t &b = array[i];
        const kvr_part_data_t &d = b.partData;
        CHECK(terminated(d.cpn) && terminated(d.manufacturer) && terminated(d.mpn) &&
              terminated(d.zrmMcode) && terminated(d.cadPackage));
        CHECK(b.possiblePartsNum >= 0 && b.possiblePartsNum <= KVR_MAX_POSSIBLE_PARTS);
        for (const kvr_possible_part_t &pp : b.possibleParts)
            CHECK(terminated(pp.mpn) && terminated(pp.zrmMcode) && terminated(pp.zrmPkg));
        // Still zero from calloc, which shows that no neighbouring field was written past its end
        // into it.
        CHECK(b.reserved == 0);
        CHECK(validation_ok(b.manufacturerValidation));
    }
    // Matches the calloc above; the array does not come from the library's allocator.
    free(array);
}

void run_manuf(const char *text)
{
    ManufValidationParcer p;
    kvr_manuf_validation_response_t r{};
    const int status = p.parse(text, &r);
    CHECK(status == 0 || status == KVR_COPY_FAILED || status == KVR_PARSE_MALFORMED);
    CHECK(r.num >= 0 && r.num <= r.capacity);
    // Holds in both directions: an array exists exactly when there is capacity.
    CHECK((r.manuf_validations == nullptr) == (r.capacity == 0));
    if (status == KVR_PARSE_MALFORMED) CHECK(r.num == 0 && r.manuf_validations == nullptr);
    for (int i = 0; i < r.num; ++i) CHECK(validation_ok(r.manuf_validations[i]));
    hesk__mem_free(r.manuf_validations, 1, __FILE__, __LINE__);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("HESK_LOG_FILE", "/dev/null", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    // Gives 1 to 3 parts, so a reply can easily list more than fit. An input of 4 bytes gives 1 +
    // 4 % 3 = 2.
    const int parts = 1 + (int)(size % 3);
    const long live = hesk_stub__live_allocations();
    run_bom(text.c_str(), parts);
    run_manuf(text.c_str());
    // Fails one of the first six allocations, chosen by the middle byte; an empty input has none
    // and uses the first.
    hesk_stub__fail_alloc_at(size == 0 ? 1 : 1 + data[size / 2] % 6);
    run_manuf(text.c_str());
    hesk_stub__fail_alloc_at(0);
    CHECK(hesk_stub__live_allocations() == live);
    return 0;
}
