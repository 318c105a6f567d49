// Content creation, part status and small local jobs (the GUID seed and new
// GUIDs).
//
// The generator is the library's own: the process-wide srand/rand belong to
// the host and are never touched. Each call mixes the time seed with a
// per-process call number, so two calls in one clock tick still differ.
#include "kvr/wsa/wsa_utilities.h"

#include <cstdio>
#include <ctime>

#include "kvr/kvr_util.h"
#include "kvr/kvr_wsa.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"

namespace {

kvr_wsa_seed_fn seed_source = nullptr;
uint64_t call_counter = 0;

constexpr uint64_t kGamma = 0x9E3779B97F4A7C15ULL;

// A bijection of 64-bit values (the finaliser of splitmix64).
uint64_t mix64(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Digits 0-9, then A-Y: 35 characters, never Z.
char guid_char(unsigned digit) { return (char)(digit < 10 ? '0' + digit : 'A' + (digit - 10)); }

constexpr unsigned kAlphabet = 35;
// 35^12 < 2^64 <= 35^13: thirteen base-35 digits hold any 64-bit value.
constexpr int kKeyDigits = 13;

}  // namespace

void kvr_wsa_guid_from_seed(uint32_t seed, uint64_t call, char *guid)
{
    // One value per (seed, call number); injective while call < 2^32.
    uint64_t key = mix64(((uint64_t)seed << 32) ^ call);
    // The first thirteen characters spell key in base 35, so distinct keys
    // never share a GUID.
    uint64_t v = key;
    for (int i = 0; i < kKeyDigits; ++i) {
        guid[i] = guid_char((unsigned)(v % kAlphabet));
        v /= kAlphabet;
    }
    // The rest comes from a Weyl sequence started at key; draws that fall on
    // the characters between '9' and 'A' are redrawn, as are the few values
    // above the largest multiple of 42 (no bias).
    uint64_t state = key;
    const uint64_t limit = UINT64_MAX - UINT64_MAX % 42;
    for (int i = kKeyDigits; i < KVR_GUID_LENGTH;) {
        state += kGamma;
        uint64_t r = mix64(state);
        if (r >= limit) continue;
        char c = (char)('0' + r % 42);
        if (c > '9' && c < 'A') continue;
        guid[i++] = c;
    }
    guid[KVR_GUID_LENGTH] = '\0';
}

void kvr_wsa_set_guid_seed_source(kvr_wsa_seed_fn fn) { seed_source = fn; }

int kvr_wsa_time_seed(uint32_t *nsec)
{
    KVR_REQUIRE_PTR(nsec, KVR_WSA_BAD_ARG);
    *nsec = 0;
    struct timespec ts;
    if (timespec_get(&ts, TIME_UTC) != TIME_UTC) {
        perror("timespec_get ....... FAILED");
        return KVR_WSA_BAD_ARG;
    }
    // wraps in 32 bits on purpose
    *nsec = (uint32_t)((uint32_t)ts.tv_sec * 1000000000U + (uint32_t)ts.tv_nsec);
    return 0;
}

extern "C" int kvr__wsa_get_new_guid(char **guid)
{
    KVR_REQUIRE_PTR(guid, KVR_WSA_BAD_ARG);
    KVR_FREE(*guid);
    *guid = (char *)KVR_CALLOC(KVR_GUID_SIZE, 1);
    KVR_REQUIRE(*guid != nullptr, KVR_NOT_NULL_TEXT(*guid), KVR_WSA_NOMEM);
    uint32_t seed = 0;
    int st = (seed_source ? seed_source : kvr_wsa_time_seed)(&seed);
    if (st != 0) {
        KVR_TRACE();
        KVR_FREE(*guid);
        return st;
    }
    kvr_wsa_guid_from_seed(seed, ++call_counter, *guid);
    return 0;
}

// ---- content creation and part status ------------------------------------------------------

extern "C" int kvr__wsa_check_credentials(bool *reply_ok)
{
    if (zrm_offline) return 0;
    // an absent output fails in the reply parser, after the exchange
    if (KVR_PTR_OK(reply_ok)) *reply_ok = false;
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_CHECK_CREDENTIALS;
    int st = kvr_wsa_build_request(&zrm_rqst);
    if (st == 0) st = kvr_zrm_check_credentials(&zrm_rqst, reply_ok);
    kvr_wsa_free_request(&zrm_rqst);
    KVR_PASS_ON(st);
    return 0;
}

extern "C" int kvr__wsa_content_creation(kvr_parts_container_t *partsData,
                                         kvr_string_response_t *answer)
{
    if (zrm_offline) return 0;
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_CONTENT_CREATION;
    int st = kvr_wsa_build_request(&zrm_rqst);
    zrm_rqst.partsData = partsData;  // borrowed, not released with the record
    if (st == 0) st = kvr_zrm_content_creation(&zrm_rqst, answer);
    kvr_wsa_free_request(&zrm_rqst);
    KVR_PASS_ON(st);
    return 0;
}

extern "C" int kvr__wsa_content_creation_credit_status(char **url)
{
    KVR_REQUIRE_PTR(url, KVR_WSA_BAD_ARG);
    KVR_FREE(*url);
    if (zrm_offline) return 0;
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_CREDIT_STATUS;
    kvr_string_response_t link = {};
    int st = kvr_wsa_build_request(&zrm_rqst);
    if (st == 0) st = kvr_zrm_content_creation(&zrm_rqst, &link);
    kvr_wsa_free_request(&zrm_rqst);
    if (st != 0) {
        KVR_FREE(link.str);
        KVR_TRACE();
        return st;
    }
    *url = link.str;
    return 0;
}

extern "C" int kvr__wsa_check_part_status(kvr_zrm_rqst_t *rqst, kvr_search_response_t *resp)
{
    KVR_REQUIRE_PTR(rqst, KVR_WSA_BAD_ARG);
    if (!kvr_wsa_part_keys_readable(rqst)) return KVR_WSA_BAD_ARG;
    if (zrm_offline) return 0;
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_PART_STATUS;
    // the caller's array, not a copy: detached again before every release
    zrm_rqst.parts_keys.keys = rqst->parts_keys.keys;
    zrm_rqst.parts_keys.num = rqst->parts_keys.num;
    int st = kvr_wsa_build_request(&zrm_rqst);
    if (st == 0) st = kvr_zrm_check_part_status(&zrm_rqst, resp);
    zrm_rqst.parts_keys.keys = nullptr;
    zrm_rqst.parts_keys.num = 0;
    kvr_wsa_free_request(&zrm_rqst);
    KVR_PASS_ON(st);
    return 0;
}
