/*
 * Helpers shared by the reply parsers: array growth, number conversions and
 * the scan that may run before the JSON reader. Internal to kvr/zrm.
 */
#ifndef KVR_ZRM_PARSER_UTIL_H
#define KVR_ZRM_PARSER_UTIL_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "kvr/kvr_limits.h"
#include "kvr/kvr_records.h"
#include "kvr/kvr_util.h"

/* Largest growth step of a response array, in elements. */
#define KVR_ZRM_MAX_GROWTH_STEP 1000000

/* Condition of the argument check of every walk. */
#define KVR_ZRM_WALK_ARGS_TEXT "((ullong)(pt) > 1000) && ((ullong)(resp) > 1000)"

/* Elements of elem_bytes bytes each (an element and the texts it owns) that
 * one response record may hold within KVR_REPLY_RECORD_MAX. */
constexpr int kvr_zrm_max_elements(size_t elem_bytes)
{
    const long long n = KVR_REPLY_RECORD_MAX / (long long)(elem_bytes > 0 ? elem_bytes : 1);
    return n > INT_MAX ? INT_MAX : (int)n;
}

/*
 * Makes room for element num of *array (capacity *capacity): when num is not
 * below the capacity, reallocates to num + step elements, step being twice
 * the capacity, at most KVR_ZRM_MAX_GROWTH_STEP and at least 1, and the
 * capacity at most max_elements. On failure logs "((ullong)(_new_buf) >
 * 1000)" and returns 2 with array and capacity as they were; a num of
 * max_elements or more is refused with 2 and one line, nothing allocated.
 */
template <typename T>
int kvr_zrm_grow(T **array, int num, int *capacity, int max_elements, const char *file, int line)
{
    if (num < *capacity) return 0;
    if (num >= max_elements) {
        hesk__log_write("ERROR", "Reply refused: more than %d elements in one record\n", max_elements);
        return KVR_COPY_FAILED;
    }
    long long step = 2LL * *capacity;
    if (step > KVR_ZRM_MAX_GROWTH_STEP) step = KVR_ZRM_MAX_GROWTH_STEP;
    if (step < 1) step = 1;
    long long wanted = (long long)(num < 0 ? 0 : num) + step;
    if (wanted > max_elements) wanted = max_elements;
    void *_new_buf = nullptr;
    if ((unsigned long long)wanted <= SIZE_MAX / sizeof(T))
        _new_buf = hesk__mem_realloc(*array, (size_t)wanted * sizeof(T), 1, file, line);
    if (!KVR_PTR_OK(_new_buf)) {
        kvr_internal_failure(KVR_PTR_TEXT(_new_buf), file, line);
        return KVR_COPY_FAILED;
    }
    *array = static_cast<T *>(_new_buf);
    *capacity = (int)wanted;
    return 0;
}
/* Grows an array whose elements own nothing beyond themselves. */
#define KVR_ZRM_GROW(array, num, capacity)                                               \
    kvr_zrm_grow(&(array), (num), &(capacity), kvr_zrm_max_elements(sizeof *(array)), \
                 __FILE__, __LINE__)
#define KVR_ZRM_GROW_TO(array, num, capacity, max_elements) \
    kvr_zrm_grow(&(array), (num), &(capacity), (max_elements), __FILE__, __LINE__)

/* Whether a tree name equals a literal; the length is compared first. */
template <size_t N>
inline bool kvr_zrm_name_is(const std::string &name, const char (&literal)[N])
{
    return name.size() == N - 1 && memcmp(name.data(), literal, N - 1) == 0;
}

/* Grows as kvr_zrm_grow and clears the element at num. */
template <typename T>
int kvr_zrm_add_cleared(T **array, int num, int *capacity, int max_elements, const char *file, int line)
{
    const int st = kvr_zrm_grow(array, num, capacity, max_elements, file, line);
    if (st != 0) return st;
    memset(static_cast<void *>(&(*array)[num]), 0, sizeof(T));
    return 0;
}
#define KVR_ZRM_ADD_CLEARED(array, num, capacity)                                                \
    kvr_zrm_add_cleared(&(array), (num), &(capacity), kvr_zrm_max_elements(sizeof *(array)), \
                        __FILE__, __LINE__)
#define KVR_ZRM_ADD_CLEARED_TO(array, num, capacity, max_elements) \
    kvr_zrm_add_cleared(&(array), (num), &(capacity), (max_elements), __FILE__, __LINE__)

/* Leading decimal integer after white space and an optional sign; stops at
 * the first other character (12.7 gives 12, x gives 0); clamped to int. */
int kvr_zrm_to_int(const char *text);

/* Leading decimal number after white space and an optional sign: digits
 * with at most one decimal point '.' (whatever the process locale), no
 * exponent; no digits, or a number beyond the range of a double, give 0.
 * The result is always finite. */
double kvr_zrm_to_double(const char *text);

/* What the scan before the JSON reader finds in a reply. */
enum KvrZrmScan { KVR_ZRM_SCAN_OK, KVR_ZRM_SCAN_TOO_DEEP, KVR_ZRM_SCAN_TOO_MANY };

/* Scans text[0, length) once, outside strings (escapes included): an array
 * or object that opens more than max_depth levels deep gives TOO_DEEP, more
 * than max_values values TOO_MANY. The values are those the tree of the
 * reply holds: the whole reply and every member and element. */
KvrZrmScan kvr_zrm_scan_reply(const char *text, size_t length, int max_depth, long long max_values);

/* Fixed sizes of the texts stored by pointer. */
#define KVR_ZRM_PKG_TEXT KVR_TEXT_SIZE
#define KVR_ZRM_STR_TEXT KVR_ROW_SIZE

#endif /* KVR_ZRM_PARSER_UTIL_H */
