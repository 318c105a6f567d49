// Test helper: the host's part records and part keys.
#ifndef KVR_TEST_PART_DATA_H
#define KVR_TEST_PART_DATA_H

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "hesk_lowlevel.h"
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

// Part keys the host owns, in a base-library array of one key more than it
// holds (a release by the library would show in the live allocation count):
// key i stands at location id first_id + i, named location.
class HostKeys {
public:
    using Key = std::pair<std::string, std::string>;  // mcode, mpn

    explicit HostKeys(std::initializer_list<Key> keys, int first_id = 0, const char *location = "")
        : HostKeys(std::vector<Key>(keys), first_id, location)
    {
    }
    // n keys: "MC1" "P1", "MC2" "P2", ...
    explicit HostKeys(int n, int first_id = 0, const char *location = "")
        : HostKeys(numbered(n), first_id, location)
    {
    }
    ~HostKeys() { hesk__mem_free(array_, 1, __FILE__, __LINE__); }
    HostKeys(const HostKeys &) = delete;
    HostKeys &operator=(const HostKeys &) = delete;

    kvr_zrm_rqst_t rq = {};

private:
    HostKeys(const std::vector<Key> &keys, int first_id, const char *location)
        : array_((kvr_part_key_t *)hesk__mem_calloc(keys.size() + 1, sizeof(kvr_part_key_t), 1,
                                                    __FILE__, __LINE__))
    {
        rq.parts_keys.keys = array_;
        rq.parts_keys.num = (int)keys.size();
        for (size_t i = 0; i < keys.size(); ++i) {
            kvr_part_key_t &k = array_[i];
            snprintf(k.mcode, sizeof k.mcode, "%s", keys[i].first.c_str());
            snprintf(k.mpn, sizeof k.mpn, "%s", keys[i].second.c_str());
            k.location_id = first_id + (int)i;
            snprintf(k.zrm_location, sizeof k.zrm_location, "%s", location);
        }
    }
    static std::vector<Key> numbered(int n)
    {
        std::vector<Key> keys;
        for (int i = 1; i <= n; ++i) keys.emplace_back("MC" + std::to_string(i), "P" + std::to_string(i));
        return keys;
    }

    kvr_part_key_t *array_;
};

}  // namespace kvr_test

#endif  // KVR_TEST_PART_DATA_H
