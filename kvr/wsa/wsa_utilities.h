/*
 * Small local jobs of the service access interface: the GUID seed and the
 * library's own GUID generator.
 */
#ifndef KVR_WSA_UTILITIES_H
#define KVR_WSA_UTILITIES_H

#include <stdint.h>

#include "kvr/kvr_records.h"

#define KVR_GUID_LENGTH (KVR_GUID_SIZE - 1)

/* Writes the GUID seed (seconds * 1e9 + nanoseconds, wrapping 32-bit) into
 * *nsec. 296001 when nsec is absent or the clock cannot be read. */
int kvr_wsa_time_seed(uint32_t *nsec);

/*
 * Fills the KVR_GUID_LENGTH characters of guid and terminates it: the GUID
 * of one seed and call number. Equal inputs make equal GUIDs; for one seed,
 * different call numbers below 2^32 always make different GUIDs.
 */
void kvr_wsa_guid_from_seed(uint32_t seed, uint64_t call, char *guid);

/* Seed source of kvr__wsa_get_new_guid; NULL restores kvr_wsa_time_seed
 * (tests fix the seed with it). */
typedef int (*kvr_wsa_seed_fn)(uint32_t *nsec);
void kvr_wsa_set_guid_seed_source(kvr_wsa_seed_fn fn);

#endif /* KVR_WSA_UTILITIES_H */
