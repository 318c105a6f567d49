// One row per (export, pointer argument): a call of the export with valid
// values for everything except that argument, which gets the pointer the
// row is handed. Arguments are also the host's pointers one level down: an
// element of an array of texts, a member of a record, an earlier result
// held in an output. The test host runs each row in a child process of its
// own with the pointers null, 5 and 1000; the integration test reads the
// expectations from here.
#ifndef KVR_TEST_POINTER_ROWS_H
#define KVR_TEST_POINTER_ROWS_H

#include <cstddef>
#include <cstdio>

#include "kvr/kvr_wsa.h"

namespace kvr_test {

// The pointers every row is run with: absent by value, none above 1000.
struct AbsentPointer {
    // Printed as the POINTER column of the test host's output. The columns there are separated by
    // tabs, so a label must not contain one.
    const char *label;
    // Handed to a row's run function unchanged. It is a plain void * and not const, because the
    // rows turn it into types such as char ** and bool * with reinterpret_cast, which cannot take
    // a const away.
    void *pointer;
};
// The test host runs this list inside its loop over the rows, so each row yields three
// neighbouring output lines, in the order null, 5, 1000. A fourth entry would add one child
// process for each row. The array is const and not constexpr because a reinterpret_cast from an
// integer is not a constant expression.
inline const AbsentPointer kAbsentPointers[] = {
    {"null", nullptr},
    {"5", reinterpret_cast<void *>(5)},
    {"1000", reinterpret_cast<void *>(1000)},
};

// status: the status of a refusal, or kAnyStatus where the absent argument
// counts as empty or none and the call goes on. logged: the refusal writes
// an INTERNAL line.
const int kAnyStatus = -1;
// An aggregate filled by position: the macros below write Expectation{status, logged}, so the
// order of the two members matters. The two are independent of each other. A row may expect status
// 0 together with a log line, as bom_validation does for an absent container, or a refusal without
// one, as get_package_by_name does for absent names.
struct Expectation {
    // The expected codes come from several families (KVR_WSA_, KVR_ZRM_ and KVR_PARSE_) besides
    // plain 0, hence an int. The test host also prints -1, the value of kAnyStatus, when a child
    // left no readable answer, so a -1 in the output does not prove that the call returned. The
    // OUTCOME column has to be read with it.
    int status;
    // Compared with the INTERNAL column, which the child derives by looking for "INTERNAL: " in
    // the captured log. The capture starts after the child's own kvr__wsa_init and the scripting
    // of the proxy, so lines written during that setup do not count towards a row.
    bool logged;
};

// What the call does with the pointer in classic and in tenant mode.
struct PointerRow {
    // Made from the row's function name by the # operator, so the text cannot drift from the name
    // written in the row. KVR_ALIAS_ROWS passes its parameter on to KVR_ROW, and the rows it makes
    // carry the export's name in the same way.
    const char *call;
    // Written by hand, as a path from the export's parameter to the pointer that is absent:
    // "names[0]" is an element, "rqst->parts_keys.keys" a member, "*resp" the value an output
    // already holds. Together with the call it is what identifies a row in the output, so the pair
    // has to be unique in the table.
    const char *argument;
    // Applies when ZRM_CONTENT_SERVICE is unset or anything other than exactly "YES". The test
    // host does not evaluate this member or the next one; it reports what happened and leaves the
    // comparison to the reader of its output.
    Expectation classic;
    // Applies when ZRM_CONTENT_SERVICE is "YES" and the proxy operations are scripted. It differs
    // from classic in two rows, the absent "resp" of kvr__wsa_check_part_status and that of
    // kvr__wsa_get_parts_by_cpn; these use KVR_ROW_BY_MODE directly.
    Expectation tenant;
    // Makes the one call of the row and returns its status. It is a plain function pointer, so a
    // row's lambda must not capture anything. The child calls it once, after kvr__wsa_init has
    // returned 0; if that fails, run is skipped and the status of the initialisation is reported
    // instead. The row for kvr__wsa_init is therefore a second initialisation in the same process.
    int (*run)(void *absent);
};

namespace rows {

// Many of the exports take char * even for input, and a string literal does not convert to that in
// C++. The result still points at the literal, which must not be written to, so use this for
// arguments an export reads and not for its output buffers.
inline char *text(const char *s) { return const_cast<char *>(s); }

// Outputs of the calls; each child process has its own.
inline char **out_text()
{
    // Static, so that the address returned below stays valid while the export runs. There is one
    // such object per process: a row that needed two text outputs in the same call would get the
    // same address twice.
    static char *t = nullptr;
    // The initialiser above takes effect once, this assignment on each call. The export thus finds
    // null in its output and has no earlier result to release; the case of an output that already
    // holds something belongs to the "*resp" rows, which use a variable of their own.
    t = nullptr;
    // Whatever the export stores behind this address is not released by the row. The child leaves
    // through _exit after its single run, and the memory goes with the process.
    return &t;
}
// For the exports that return a list of texts, which the rows call together with out_int for the
// length. The extra level of indirection is the output itself: the export stores a char ** behind
// the address it gets.
inline char ***out_list()
{
    static char **l = nullptr;
    // Cleared for the same reason as in out_text: a pointer left from an earlier call would look
    // like a held result.
    l = nullptr;
    return &l;
}
// Used where the integer output is not the argument under test, so that the absent pointer beside
// it is the single thing wrong with the call.
inline int *out_int()
{
    // Set to 0 once and not on later calls, unlike the pointer outputs. A leftover number is
    // nothing an export could try to release or follow.
    static int n = 0;
    return &n;
}
// Receives the yes or no answer of the alias upload and of the two add_temporary exports. As with
// out_int, the value is set to false at the first use and not again.
inline bool *out_flag()
{
    static bool b = false;
    return &b;
}

// The valid filter list for rows whose absent pointer is a different argument. It holds one
// filter, and each row that passes it gives a count of 1; the two must be changed together, since
// a larger count would make the export read past the array.
inline const kvr_filter_t *filters()
{
    static kvr_filter_t f[1];
    // Value-initialises the whole record before the fields are filled, so members not named below
    // are zero and not left from an earlier call.
    f[0] = kvr_filter_t{};
    // The sizeof here relies on name being an array inside the record; with a pointer member it
    // would give the size of the pointer. snprintf cuts a text that is too long and terminates it
    // in either case.
    snprintf(f[0].name, sizeof f[0].name, "%s", "mpn");
    snprintf(f[0].val1, sizeof f[0].val1, "%s", "MPN-1");
    // Goes with val1, the one value text filled in above.
    f[0].val_num = 1;
    return f;
}

// Does no searching: it hands out a cleared answer record for the find_part, find_package and
// check_part_status rows in which some other argument is absent. The assignment clears it on each
// call, where the static's own initialisation would do so once.
inline kvr_search_response_t *search() { static kvr_search_response_t r; r = {}; return &r; }

// A request record of one part key, as the host fills it.
inline kvr_zrm_rqst_t *keys_record(kvr_part_key_t *keys)
{
    static kvr_zrm_rqst_t r;
    // Everything apart from parts_keys is zero, so the keys are the one part of the request with
    // content.
    r = kvr_zrm_rqst_t{};
    // Stored without being looked at, so a row can pass an absent pointer here. The record itself
    // is then valid and the absent one sits a level down, which is what the rows
    // "rqst->parts_keys.keys" need.
    r.parts_keys.keys = keys;
    // Stays 1 even when keys is absent. The record then claims an element the pointer cannot
    // deliver, which is the case to be refused; a count of 0 would describe an empty request and
    // leave the export no reason to read the array.
    r.parts_keys.num = 1;
    return &r;
}
// The array of one element that keys_record expects for its fixed count of 1.
inline kvr_part_key_t *one_key()
{
    // Has to outlive this function, because keys_record keeps the address and the export reads the
    // key through it later.
    static kvr_part_key_t k;
    k = kvr_part_key_t{};
    // "MC" and "MPN-1" are also the pair the test host scripts as the proxy's answer to find_part,
    // so request and answer speak of the same part in tenant mode.
    snprintf(k.mcode, sizeof k.mcode, "%s", "MC");
    snprintf(k.mpn, sizeof k.mpn, "%s", "MPN-1");
    return &k;
}

// A parts container of one part, its array and names replaceable.
inline kvr_parts_container_t *parts(kvr_part_data_t *array, char *cc1 = text("n1"),
                                    char *cc2 = text("n2"), char *cc3 = text("n3"))
{
    // One container per process, refilled by each call. A row that asked for two containers in one
    // call would end up with the second content in both.
    static kvr_parts_container_t c;
    // Filled by position: array, count, then the three names. The count is 1 whatever the array
    // is, so an absent array is one that claims a part. For "partsData->cc_name_1" the row calls
    // parts(rows::one_part(), ABSENT(char *)), which gives {part, 1, absent, "n2", "n3"}: one
    // pointer is absent and the rest is valid.
    c = kvr_parts_container_t{array, 1, cc1, cc2, cc3};
    return &c;
}
// The part behind the container in the rows where the array is not the argument under test. It is
// a single record, which matches the count of 1 that parts() writes.
inline kvr_part_data_t *one_part()
{
    static kvr_part_data_t p;
    // Fields that are not set below stay zero, which makes the character arrays among them empty
    // texts.
    p = kvr_part_data_t{};
    // The four texts agree with the start of the scripted bom_validation answer,
    // "CPN-1|MPN-1|Maker|MC", so in tenant mode the answer is about the part that was asked for.
    // Change them together with the test host's script.
    snprintf(p.cpn, sizeof p.cpn, "%s", "CPN-1");
    snprintf(p.manufacturer, sizeof p.manufacturer, "%s", "Maker");
    snprintf(p.mpn, sizeof p.mpn, "%s", "MPN-1");
    snprintf(p.zrmMcode, sizeof p.zrmMcode, "%s", "MC");
    return &p;
}
// Wraps an answer array for kvr__wsa_bom_validation. Here the caller supplies the storage for the
// answer, unlike the exports that hand back a text through a char **.
inline kvr_bom_response_t *bom(kvr_bom_part_t *array)
{
    static kvr_bom_response_t r;
    // One answer entry for the one part of parts(). The count remains 1 for the row "resp->parts",
    // where the array is absent, so that the record still announces an entry to write to.
    r = kvr_bom_response_t{array, 1};
    return &r;
}
// Room for one answer entry. It is cleared on each call and has no content of its own, since the
// export is meant to write it.
inline kvr_bom_part_t *one_bom_part()
{
    static kvr_bom_part_t p;
    p = kvr_bom_part_t{};
    return &p;
}

}  // namespace rows

// Builds one PointerRow. The body of the row comes last and is variadic because it may hold commas
// outside parentheses: in {ABSENT(const char *), "SO-8"} the braces do not stop the preprocessor
// from splitting, and __VA_ARGS__ puts the pieces together again. The lambda's parameter must keep
// the name absent, which the ABSENT macro refers to. Each body has to return the status of its
// call.
#define KVR_ROW_BY_MODE(call, argument, classic, tenant, ...) \
    {#call, argument, classic, tenant, [](void *absent) -> int { __VA_ARGS__ }}
// For rows that behave alike in both modes: the one status and log flag become both expectations.
// The parentheses round Expectation{status, logged} are needed, as its comma would otherwise split
// it into two macro arguments and shift the rest. With the status 0 and false, as for the absent
// customer of kvr__wsa_get_customer_id, the row gets {0, false} for classic and again for tenant.
#define KVR_ROW(call, argument, status, logged, ...) \
    KVR_ROW_BY_MODE(call, argument, (Expectation{status, logged}), (Expectation{status, logged}), \
                    __VA_ARGS__)
// The pointer handed to the row, as the argument's type.
#define ABSENT(type) reinterpret_cast<type>(absent)

// The order here is the order of the output, although several children run at once, because the
// results are printed after the last has ended. Rows for an array element put the absent pointer
// first and a valid one second, with a count of 2, so an export that passes over the first still
// has an entry to work on. The "*resp" rows put the pointer into a local variable and pass that
// variable's address, so the output is valid and its old content is absent.
inline const PointerRow kPointerRows[] = {
    // ---- connection
    KVR_ROW(kvr__wsa_init, "report_path", kAnyStatus, false,
            return kvr__wsa_init(ABSENT(const char *));),
    KVR_ROW(kvr__wsa_connect, "host_name", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_connect(ABSENT(char *));),
    KVR_ROW(kvr__wsa_check_connection, "response", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_check_connection(ABSENT(char **));),
    KVR_ROW(kvr__wsa_connection_status, "connected", KVR_WSA_BAD_ARG, true,
            char s[100]; return kvr__wsa_connection_status(ABSENT(int *), s, 99);),
    KVR_ROW(kvr__wsa_connection_status, "status_string", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_connection_status(rows::out_int(), ABSENT(char *), 99);),
    KVR_ROW(kvr__wsa_get_connection_descriptor, "connection_descriptor", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_connection_descriptor(ABSENT(kvr_connection_descriptor_t *));),
    KVR_ROW(kvr__wsa_get_version, "resp", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_version(ABSENT(char **));),
    KVR_ROW(kvr__wsa_get_zrm_version_info, "version_info", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_zrm_version_info(ABSENT(char *));),
    KVR_ROW(kvr__wsa_single_step_validation_supported, "supported", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_single_step_validation_supported(ABSENT(unsigned char *));),
    KVR_ROW(kvr__wsa_get_raw_data, "data", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_raw_data(ABSENT(char **), rows::out_int());),
    KVR_ROW(kvr__wsa_get_raw_data, "length", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_raw_data(rows::out_text(), ABSENT(int *));),
    KVR_ROW(kvr__wsa_get_new_guid, "guid", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_new_guid(ABSENT(char **));),
    KVR_ROW(kvr__wsa_handleNonAscii, "str", KVR_ZRM_BAD_ARG, true,
            char out[65]; return kvr__wsa_handleNonAscii(ABSENT(const char *), out, 64);),
    KVR_ROW(kvr__wsa_handleNonAscii, "utf8CharStr", KVR_ZRM_BAD_ARG, true,
            return kvr__wsa_handleNonAscii("text", ABSENT(char *), 64);),

    // ---- parts
    KVR_ROW(kvr__wsa_find_part, "filters", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_find_part(ABSENT(const kvr_filter_t *), 1, rows::search());),
    KVR_ROW(kvr__wsa_find_part, "resp", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_find_part(rows::filters(), 1, ABSENT(kvr_search_response_t *));),
    KVR_ROW(kvr__wsa_find_part_Old, "filters", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_find_part_Old(ABSENT(const kvr_filter_t *), 1, rows::out_text());),
    KVR_ROW(kvr__wsa_find_part_Old, "resp", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_find_part_Old(rows::filters(), 1, ABSENT(char **));),
    KVR_ROW(kvr__wsa_extend_search_part, "mcode", kAnyStatus, false,
            return kvr__wsa_extend_search_part(ABSENT(const char *), "MPN-1", 5, rows::out_text());),
    KVR_ROW(kvr__wsa_extend_search_part, "mpn", kAnyStatus, false,
            return kvr__wsa_extend_search_part("MC", ABSENT(const char *), 5, rows::out_text());),
    KVR_ROW(kvr__wsa_extend_search_part, "resp", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_extend_search_part("MC", "MPN-1", 5, ABSENT(char **));),
    KVR_ROW(kvr__wsa_extend_search_part_constrains, "mcode", kAnyStatus, false,
            return kvr__wsa_extend_search_part_constrains(ABSENT(const char *), "MPN-1", 5,
                                                          rows::filters(), 1, rows::out_text());),
    KVR_ROW(kvr__wsa_extend_search_part_constrains, "mpn", kAnyStatus, false,
            return kvr__wsa_extend_search_part_constrains("MC", ABSENT(const char *), 5,
                                                          rows::filters(), 1, rows::out_text());),
    KVR_ROW(kvr__wsa_extend_search_part_constrains, "filters", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_extend_search_part_constrains(
                "MC", "MPN-1", 5, ABSENT(const kvr_filter_t *), 1, rows::out_text());),
    KVR_ROW(kvr__wsa_extend_search_part_constrains, "resp", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_extend_search_part_constrains("MC", "MPN-1", 5, rows::filters(), 1,
                                                          ABSENT(char **));),
    KVR_ROW(kvr__wsa_get_part_metadata, "resp", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_part_metadata(ABSENT(char **));),
    KVR_ROW(kvr__wsa_get_parts_geometry, "rqst", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_parts_geometry(ABSENT(kvr_zrm_rqst_t *), rows::out_text());),
    KVR_ROW(kvr__wsa_get_parts_geometry, "rqst->parts_keys.keys", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_parts_geometry(rows::keys_record(ABSENT(kvr_part_key_t *)),
                                               rows::out_text());),
    KVR_ROW(kvr__wsa_get_parts_geometry, "resp", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_parts_geometry(rows::keys_record(rows::one_key()),
                                               ABSENT(char **));),
    KVR_ROW(kvr__wsa_check_part_status, "rqst", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_check_part_status(ABSENT(kvr_zrm_rqst_t *), rows::search());),
    KVR_ROW(kvr__wsa_check_part_status, "rqst->parts_keys.keys", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_check_part_status(rows::keys_record(ABSENT(kvr_part_key_t *)),
                                              rows::search());),
    // the reply parser refuses the record after the exchange (the HTTP road in every mode)
    KVR_ROW_BY_MODE(kvr__wsa_check_part_status, "resp", (Expectation{KVR_PARSE_BAD_ARG, true}),
                    (Expectation{kAnyStatus, false}),
            return kvr__wsa_check_part_status(rows::keys_record(rows::one_key()),
                                              ABSENT(kvr_search_response_t *));),

    // ---- packages
    KVR_ROW(kvr__wsa_find_package, "filters", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_find_package(ABSENT(const kvr_filter_t *), 1, rows::search());),
    KVR_ROW(kvr__wsa_find_package, "resp", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_find_package(rows::filters(), 1, ABSENT(kvr_search_response_t *));),
    KVR_ROW(kvr__wsa_find_package_Old, "filters", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_find_package_Old(ABSENT(const kvr_filter_t *), 1, rows::out_text());),
    KVR_ROW(kvr__wsa_find_package_Old, "resp", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_find_package_Old(rows::filters(), 1, ABSENT(char **));),
    KVR_ROW(kvr__wsa_get_package_by_name, "names", KVR_WSA_BAD_PKG_NAME, false,
            return kvr__wsa_get_package_by_name(ABSENT(const char *), rows::out_text());),
    KVR_ROW(kvr__wsa_get_package_by_name, "resp", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_package_by_name("SO-8", ABSENT(char **));),
    KVR_ROW(kvr__wsa_get_package_metadata, "resp", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_package_metadata(ABSENT(char **));),
    KVR_ROW(kvr__wsa_get_pkg_geometry, "names", KVR_WSA_BAD_PKG_NAME, false,
            return kvr__wsa_get_pkg_geometry(ABSENT(const char **), 1, rows::out_text());),
    KVR_ROW(kvr__wsa_get_pkg_geometry, "names[0]", kAnyStatus, false,
            const char *names[] = {ABSENT(const char *), "SO-8"};
            return kvr__wsa_get_pkg_geometry(names, 2, rows::out_text());),
    KVR_ROW(kvr__wsa_get_pkg_geometry, "resp", KVR_WSA_BAD_ARG, true,
            const char *names[] = {"SO-8"};
            return kvr__wsa_get_pkg_geometry(names, 1, ABSENT(char **));),

    // ---- manufacturers, aliases, customers
    KVR_ROW(kvr__wsa_get_all_manufacturers, "resp", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_all_manufacturers(ABSENT(char ***), rows::out_int());),
    KVR_ROW(kvr__wsa_get_all_manufacturers, "resp_length", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_all_manufacturers(rows::out_list(), ABSENT(int *));),
    KVR_ROW(kvr__wsa_get_all_manufacturer_aliases, "customer", kAnyStatus, false,
            return kvr__wsa_get_all_manufacturer_aliases(ABSENT(const char *), rows::out_list(),
                                                         rows::out_int());),
    KVR_ROW(kvr__wsa_get_all_manufacturer_aliases, "resp", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_all_manufacturer_aliases("Customer", ABSENT(char ***),
                                                         rows::out_int());),
    KVR_ROW(kvr__wsa_get_all_manufacturer_aliases, "resp_length", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_all_manufacturer_aliases("Customer", rows::out_list(),
                                                         ABSENT(int *));),

#define KVR_ALIAS_ROWS(call, names_refusal, names_logged, codes_refusal, codes_logged)          \
    KVR_ROW(call, "customer", kAnyStatus, false,                                               \
            char *n[] = {rows::text("Alias")}; char *c[] = {rows::text("MC")};                 \
            return call(ABSENT(const char *), n, c, 1);),                                      \
    KVR_ROW(call, "alias_names", names_refusal, names_logged,                                  \
            char *c[] = {rows::text("MC")}; return call("Customer", ABSENT(char **), c, 1);),  \
    KVR_ROW(call, "alias_names[0]", kAnyStatus, false,                                         \
            char *n[] = {ABSENT(char *), rows::text("Alias")};                                 \
            char *c[] = {rows::text("MC"), rows::text("MC")};                                  \
            return call("Customer", n, c, 2);),                                                \
    KVR_ROW(call, "alias_vcodes", codes_refusal, codes_logged,                                 \
            char *n[] = {rows::text("Alias")}; return call("Customer", n, ABSENT(char **), 1);), \
    KVR_ROW(call, "alias_vcodes[0]", kAnyStatus, false,                                        \
            char *n[] = {rows::text("Alias"), rows::text("Other")};                            \
            char *c[] = {ABSENT(char *), rows::text("MC")};                                    \
            return call("Customer", n, c, 2);)
    KVR_ALIAS_ROWS(kvr__wsa_add_manufacturer_aliases, KVR_WSA_BAD_ARG, true, KVR_WSA_BAD_ARG, true),
    KVR_ALIAS_ROWS(kvr__wsa_update_manufacturer_aliases, KVR_WSA_BAD_ARG, true, KVR_WSA_BAD_ARG,
                   true),
    // the codes are not used; without names there is nothing to remove
    KVR_ALIAS_ROWS(kvr__wsa_remove_manufacturer_aliases, 0, false, kAnyStatus, false),
#undef KVR_ALIAS_ROWS
    KVR_ROW(kvr__wsa_check_manufacturer_aliases, "customer", kAnyStatus, false,
            char *n[] = {rows::text("Alias")}; unsigned char e[1];
            return kvr__wsa_check_manufacturer_aliases(ABSENT(const char *), n, n, 1, e);),
    KVR_ROW(kvr__wsa_check_manufacturer_aliases, "alias_names", KVR_WSA_BAD_ARG, true,
            unsigned char e[1];
            return kvr__wsa_check_manufacturer_aliases("Customer", ABSENT(char **), nullptr, 1, e);),
    KVR_ROW(kvr__wsa_check_manufacturer_aliases, "alias_names[0]", kAnyStatus, false,
            char *n[] = {ABSENT(char *), rows::text("Alias")}; unsigned char e[2];
            return kvr__wsa_check_manufacturer_aliases("Customer", n, n, 2, e);),
    KVR_ROW(kvr__wsa_check_manufacturer_aliases, "alias_vcodes", kAnyStatus, false,
            char *n[] = {rows::text("Alias")}; unsigned char e[1];
            return kvr__wsa_check_manufacturer_aliases("Customer", n, ABSENT(char **), 1, e);),
    KVR_ROW(kvr__wsa_check_manufacturer_aliases, "exists", KVR_WSA_BAD_ARG, true,
            char *n[] = {rows::text("Alias")};
            return kvr__wsa_check_manufacturer_aliases("Customer", n, n, 1,
                                                       ABSENT(unsigned char *));),
    KVR_ROW(kvr__wsa_upload_local_aliases, "partsData", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_upload_local_aliases(ABSENT(kvr_parts_container_t *), rows::out_flag());),
    KVR_ROW(kvr__wsa_upload_local_aliases, "partsData->parts", kAnyStatus, false,
            return kvr__wsa_upload_local_aliases(rows::parts(ABSENT(kvr_part_data_t *)),
                                                 rows::out_flag());),
    KVR_ROW(kvr__wsa_upload_local_aliases, "reply_ok", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_upload_local_aliases(rows::parts(rows::one_part()), ABSENT(bool *));),
    KVR_ROW(kvr__wsa_get_customer_id, "customer", 0, false,
            return kvr__wsa_get_customer_id(ABSENT(const char *), rows::out_text());),
    KVR_ROW(kvr__wsa_get_customer_id, "customer_id", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_customer_id("Customer", ABSENT(char **));),

    // ---- validation: without a container or an answer record the call does nothing
    KVR_ROW(kvr__wsa_bom_validation, "partsData", 0, true,
            return kvr__wsa_bom_validation(ABSENT(kvr_parts_container_t *),
                                           rows::bom(rows::one_bom_part()));),
    KVR_ROW(kvr__wsa_bom_validation, "partsData->parts", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_bom_validation(rows::parts(ABSENT(kvr_part_data_t *)),
                                           rows::bom(rows::one_bom_part()));),
    KVR_ROW(kvr__wsa_bom_validation, "resp", 0, true,
            return kvr__wsa_bom_validation(rows::parts(rows::one_part()),
                                           ABSENT(kvr_bom_response_t *));),
    KVR_ROW(kvr__wsa_bom_validation, "resp->parts", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_bom_validation(rows::parts(rows::one_part()),
                                           rows::bom(ABSENT(kvr_bom_part_t *)));),
    KVR_ROW(kvr__wsa_manufacturer_validation, "partsData", 0, true,
            kvr_manuf_validation_response_t r = {};
            return kvr__wsa_manufacturer_validation(ABSENT(kvr_parts_container_t *), &r);),
    KVR_ROW(kvr__wsa_manufacturer_validation, "partsData->parts", KVR_WSA_BAD_ARG, true,
            kvr_manuf_validation_response_t r = {};
            return kvr__wsa_manufacturer_validation(rows::parts(ABSENT(kvr_part_data_t *)), &r);),
    KVR_ROW(kvr__wsa_manufacturer_validation, "resp", 0, true,
            return kvr__wsa_manufacturer_validation(rows::parts(rows::one_part()),
                                                    ABSENT(kvr_manuf_validation_response_t *));),
    KVR_ROW(kvr__wsa_get_parts_by_cpn, "names_list", KVR_WSA_BAD_ARG, true,
            kvr_cpn_response_t r = {};
            return kvr__wsa_get_parts_by_cpn(ABSENT(char **), 1, &r);),
    KVR_ROW(kvr__wsa_get_parts_by_cpn, "names_list[0]", kAnyStatus, false,
            char *n[] = {ABSENT(char *), rows::text("CPN-1")}; kvr_cpn_response_t r = {};
            return kvr__wsa_get_parts_by_cpn(n, 2, &r);),
    // refused before the proxy call; on the HTTP road by the reply parser
    KVR_ROW_BY_MODE(kvr__wsa_get_parts_by_cpn, "resp", (Expectation{KVR_PARSE_BAD_ARG, true}),
                    (Expectation{KVR_WSA_BAD_ARG, true}),
            char *n[] = {rows::text("CPN-1")};
            return kvr__wsa_get_parts_by_cpn(n, 1, ABSENT(kvr_cpn_response_t *));),
    KVR_ROW(kvr__wsa_get_parts_by_cpn_inuse, "parts_by_cpn_inuse", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_get_parts_by_cpn_inuse(ABSENT(int *));),

    // ---- creation
    KVR_ROW(kvr__wsa_add_temporary_by_part, "mcode", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_add_temporary_by_part(ABSENT(const char *), "M1", "MC", "M2",
                                                  rows::out_flag());),
    KVR_ROW(kvr__wsa_add_temporary_by_part, "mpn", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_add_temporary_by_part("MC", ABSENT(const char *), "MC", "M2",
                                                  rows::out_flag());),
    KVR_ROW(kvr__wsa_add_temporary_by_part, "mcode_existing", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_add_temporary_by_part("MC", "M1", ABSENT(const char *), "M2",
                                                  rows::out_flag());),
    KVR_ROW(kvr__wsa_add_temporary_by_part, "mpn_existing", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_add_temporary_by_part("MC", "M1", "MC", ABSENT(const char *),
                                                  rows::out_flag());),
    KVR_ROW(kvr__wsa_add_temporary_by_part, "reply_ok", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_add_temporary_by_part("MC", "M1", "MC", "M2", ABSENT(bool *));),
    KVR_ROW(kvr__wsa_add_temporary_by_package, "mcode", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_add_temporary_by_package(ABSENT(const char *), "M1", "SO-8",
                                                     rows::out_flag());),
    KVR_ROW(kvr__wsa_add_temporary_by_package, "mpn", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_add_temporary_by_package("MC", ABSENT(const char *), "SO-8",
                                                     rows::out_flag());),
    KVR_ROW(kvr__wsa_add_temporary_by_package, "package", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_add_temporary_by_package("MC", "M1", ABSENT(const char *),
                                                     rows::out_flag());),
    KVR_ROW(kvr__wsa_add_temporary_by_package, "reply_ok", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_add_temporary_by_package("MC", "M1", "SO-8", ABSENT(bool *));),
    KVR_ROW(kvr__wsa_check_credentials, "reply_ok", kAnyStatus, false,
            return kvr__wsa_check_credentials(ABSENT(bool *));),
    KVR_ROW(kvr__wsa_content_creation, "partsData", kAnyStatus, false,
            kvr_string_response_t a = {};
            return kvr__wsa_content_creation(ABSENT(kvr_parts_container_t *), &a);),
    KVR_ROW(kvr__wsa_content_creation, "partsData->parts", kAnyStatus, false,
            kvr_string_response_t a = {};
            return kvr__wsa_content_creation(rows::parts(ABSENT(kvr_part_data_t *)), &a);),
    KVR_ROW(kvr__wsa_content_creation, "partsData->cc_name_1", kAnyStatus, false,
            kvr_string_response_t a = {};
            return kvr__wsa_content_creation(rows::parts(rows::one_part(), ABSENT(char *)), &a);),
    KVR_ROW(kvr__wsa_content_creation, "answer", kAnyStatus, false,
            return kvr__wsa_content_creation(rows::parts(rows::one_part()),
                                             ABSENT(kvr_string_response_t *));),
    KVR_ROW(kvr__wsa_content_creation_credit_status, "url", KVR_WSA_BAD_ARG, true,
            return kvr__wsa_content_creation_credit_status(ABSENT(char **));),

    // ---- an output that holds an earlier result, released before it is
    // written: an absent one has nothing to release
    KVR_ROW(kvr__wsa_extend_search_part, "*resp", kAnyStatus, false,
            char *held = ABSENT(char *);
            return kvr__wsa_extend_search_part("MC", "MPN-1", 5, &held);),
    KVR_ROW(kvr__wsa_extend_search_part_constrains, "*resp", kAnyStatus, false,
            char *held = ABSENT(char *);
            return kvr__wsa_extend_search_part_constrains("MC", "MPN-1", 5, rows::filters(), 1,
                                                          &held);),
    KVR_ROW(kvr__wsa_find_part_Old, "*resp", kAnyStatus, false,
            char *held = ABSENT(char *);
            return kvr__wsa_find_part_Old(rows::filters(), 1, &held);),
    KVR_ROW(kvr__wsa_find_package_Old, "*resp", kAnyStatus, false,
            char *held = ABSENT(char *);
            return kvr__wsa_find_package_Old(rows::filters(), 1, &held);),
    KVR_ROW(kvr__wsa_get_part_metadata, "*resp", kAnyStatus, false,
            char *held = ABSENT(char *); return kvr__wsa_get_part_metadata(&held);),
    KVR_ROW(kvr__wsa_get_package_metadata, "*resp", kAnyStatus, false,
            char *held = ABSENT(char *); return kvr__wsa_get_package_metadata(&held);),
    KVR_ROW(kvr__wsa_get_package_by_name, "*resp", kAnyStatus, false,
            char *held = ABSENT(char *); return kvr__wsa_get_package_by_name("SO-8", &held);),
    KVR_ROW(kvr__wsa_get_pkg_geometry, "*resp", kAnyStatus, false,
            const char *names[] = {"SO-8"}; char *held = ABSENT(char *);
            return kvr__wsa_get_pkg_geometry(names, 1, &held);),
    KVR_ROW(kvr__wsa_get_all_manufacturers, "*resp", kAnyStatus, false,
            char **held = ABSENT(char **);
            return kvr__wsa_get_all_manufacturers(&held, rows::out_int());),
    KVR_ROW(kvr__wsa_get_all_manufacturer_aliases, "*resp", kAnyStatus, false,
            char **held = ABSENT(char **);
            return kvr__wsa_get_all_manufacturer_aliases("Customer", &held, rows::out_int());),
};

#undef ABSENT
#undef KVR_ROW
#undef KVR_ROW_BY_MODE

// Follows the table by itself when rows are added. It can be constexpr although the table is not,
// because sizeof needs the array's type and not its contents. Multiplied by the number of absent
// pointers it gives the lines a complete run of the test host prints: 108 rows with 3 pointers
// make 324.
inline constexpr size_t kPointerRowCount = sizeof kPointerRows / sizeof kPointerRows[0];

}  // namespace kvr_test

#endif  // KVR_TEST_POINTER_ROWS_H
