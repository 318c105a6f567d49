// Test helper: the host's part records of the validations.
#ifndef KVR_TEST_PART_DATA_H
#define KVR_TEST_PART_DATA_H

#include <cstdio>

#include "kvr/kvr_records.h"

namespace kvr_test {

// A part record with its customer part number, part number, manufacturer
// name and manufacturer code; every other field empty.
inline kvr_part_data_t make_part(const char *cpn, const char *mpn, const char *manufacturer,
                                 const char *mcode = "")
{
    kvr_part_data_t p = {};
    snprintf(p.cpn, sizeof p.cpn, "%s", cpn);
    snprintf(p.mpn, sizeof p.mpn, "%s", mpn);
    snprintf(p.manufacturer, sizeof p.manufacturer, "%s", manufacturer);
    snprintf(p.zrmMcode, sizeof p.zrmMcode, "%s", mcode);
    return p;
}

}  // namespace kvr_test

#endif  // KVR_TEST_PART_DATA_H
