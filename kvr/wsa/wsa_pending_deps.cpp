// placeholders until the real definitions land
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kvr/wsa/wsa_state.h"

// Supplies a seed taken from the clock, 32-character identifiers and the single-step validation
// answer. kvr__wsa_get_new_guid mixes the seed with a static counter, while the validation answer
// comes from kvr__wsa_get_version, or is 1 when zrm_offline is set.
int kvr_wsa_time_seed(int *nsec)
{
    KVR_REQUIRE_PTR(nsec, KVR_WSA_BAD_ARG);
    struct timespec ts;
    timespec_get(&ts, TIME_UTC);
    *nsec = (int)((unsigned)ts.tv_sec * 1000000000u + (unsigned)ts.tv_nsec);
    return 0;
}

int kvr__wsa_get_new_guid(char **guid)
{
    static const char chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXY";
    static unsigned long long counter = 0;
    KVR_REQUIRE_PTR(guid, KVR_WSA_BAD_ARG);
    *guid = (char *)KVR_CALLOC(33, 1);
    KVR_REQUIRE(*guid != nullptr, KVR_NOT_NULL_TEXT(*guid), KVR_WSA_NOMEM);
    int seed = 0;
    kvr_wsa_time_seed(&seed);
    unsigned long long x = (unsigned long long)(unsigned)seed * 6364136223846793005ULL + ++counter;
    for (int i = 0; i < 32; ++i) {
        // The upper bits are used because the low bits of such a generator repeat after short
        // periods; 35 is the number of characters in chars.
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        (*guid)[i] = chars[(x >> 33) % 35];
    }
    // the counter keeps two calls within one clock tick apart
    unsigned long long c = counter;
    // Overwrites the last eight characters with the counter in base 35, lowest digit last: 36
    // becomes "00000011".
    for (int i = 31; i >= 24; --i, c /= 35) (*guid)[i] = chars[c % 35];
    return 0;
}

int kvr__wsa_single_step_validation_supported(unsigned char *supported)
{
    KVR_REQUIRE(KVR_PTR_OK(supported), "((ullong)(supported_p) > 1000)", KVR_WSA_BAD_ARG);
    *supported = 1;
    if (zrm_offline) return 0;
    char *version = nullptr;
    int st = kvr__wsa_get_version(&version);
    if (st != 0 || version == nullptr || strcmp(version, "5.2.0") < 0) *supported = 0;
    KVR_FREE(version);
    return 0;
}
