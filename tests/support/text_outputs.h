// Every export that hands the host one text through a text pointer, and the
// check that a call releases the text the pointer still holds: run on each
// road by the tests of that road. Also the manufacturers list with its rows
// released.
#ifndef KVR_TEST_TEXT_OUTPUTS_H
#define KVR_TEST_TEXT_OUTPUTS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "hesk_lowlevel.h"
#include "kvr/kvr_wsa.h"
#include "kvr/wsa/wsa_raw.h"
#include "test_support.h"

namespace kvr_test {

struct TextOutput {
    const char *name;
    std::function<int(char **)> call;
    bool soap_road;  // direct mode with the SOAP-protocol flag takes a SOAP road
};

inline std::ostream &operator<<(std::ostream &os, const TextOutput &t) { return os << t.name; }

inline const std::vector<TextOutput> &text_outputs()
{
    static kvr_part_key_t key = {};
    static const kvr_filter_t filter = make_filter(0, "mpn", 7, "CRCW0603*");
    static const std::vector<TextOutput> outputs = {
        {"get_version", [](char **r) { return kvr__wsa_get_version(r); }, true},
        {"check_connection", [](char **r) { return kvr__wsa_check_connection(r); }, false},
        {"get_new_guid", [](char **r) { return kvr__wsa_get_new_guid(r); }, false},
        {"find_part_Old", [](char **r) { return kvr__wsa_find_part_Old(&filter, 1, r); }, true},
        {"find_package_Old", [](char **r) { return kvr__wsa_find_package_Old(&filter, 1, r); }, true},
        {"extend_search_part",
         [](char **r) { return kvr__wsa_extend_search_part("VISH", "SI2302CDS", 5, r); }, true},
        {"extend_search_part_constrains",
         [](char **r) { return kvr__wsa_extend_search_part_constrains("VISH", "SI2302CDS", 5, &filter, 1, r); },
         true},
        {"get_part_metadata", [](char **r) { return kvr__wsa_get_part_metadata(r); }, true},
        {"parts_geometry",
         [](char **r) {
             snprintf(key.mcode, sizeof key.mcode, "VISH");
             snprintf(key.mpn, sizeof key.mpn, "CRCW060310K0FKEA");
             kvr_zrm_rqst_t rq = {};
             rq.parts_keys.keys = &key;
             rq.parts_keys.num = 1;
             return kvr__wsa_get_parts_geometry(&rq, r);
         },
         true},
        {"package_by_name", [](char **r) { return kvr__wsa_get_package_by_name("R0603,R0805", r); }, true},
        {"package_metadata", [](char **r) { return kvr__wsa_get_package_metadata(r); }, true},
        {"pkg_geometry",
         [](char **r) {
             const char *names[] = {"R0603", "R0805"};
             return kvr__wsa_get_pkg_geometry(names, 2, r);
         },
         true},
        {"get_customer_id", [](char **r) { return kvr__wsa_get_customer_id("GLOBEX", r); }, false},
        {"content_creation_credit_status",
         [](char **r) { return kvr__wsa_content_creation_credit_status(r); }, false},
        {"get_raw_data",
         [](char **r) {
             int length = 0;
             return kvr__wsa_get_raw_data(r, &length);
         },
         false},
    };
    return outputs;
}

// The rows that take a SOAP road.
inline std::vector<TextOutput> soap_text_outputs()
{
    std::vector<TextOutput> out;
    for (const TextOutput &t : text_outputs())
        if (t.soap_road) out.push_back(t);
    return out;
}

// The manufacturers list, its rows released; the status.
inline int all_manufacturers_released()
{
    char **rows = nullptr;
    int n = 0;
    const int st = kvr__wsa_get_all_manufacturers(&rows, &n);
    hesk__str_list_text_free(rows, n);
    return st;
}

// Calls the export with an earlier text in its output: whatever the status,
// the earlier text is released and the result is the caller's to release;
// nothing else stays allocated (the kept raw reply aside).
inline void expect_earlier_text_released(const TextOutput &output)
{
    kvr_wsa_copy_attachment(nullptr, 0);
    const long live = hesk_stub__live_allocations();
    char *resp = hesk__str_dup_fn("an earlier result", __FILE__, __LINE__);
    const int st = output.call(&resp);
    hesk__mem_free(resp, 1, __FILE__, __LINE__);
    kvr_wsa_copy_attachment(nullptr, 0);
    EXPECT_EQ(live, hesk_stub__live_allocations()) << output.name << " (status " << st << ")";
}

}  // namespace kvr_test

#endif  // KVR_TEST_TEXT_OUTPUTS_H
