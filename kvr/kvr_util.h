/*
 * Small helpers shared by the library's modules: pointer validity, internal
 * failure reports, status traces, allocation through the base library, and
 * bounded text copies that log what they cut.
 */
#ifndef KVR_UTIL_H
#define KVR_UTIL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "hesk_lowlevel.h"
#include "kvr/kvr_status.h"

typedef unsigned long long ullong;

/* A pointer counts as present only when its value is above 1000. */
#define KVR_PTR_OK(p) ((ullong)(uintptr_t)(p) > 1000ULL)

/* p when it is present, else NULL: an absent pointer is passed on as none. */
template <typename T>
inline T *kvr_present(T *p)
{
    return KVR_PTR_OK(p) ? p : nullptr;
}

/* Condition texts as they appear in the log. */
#define KVR_PTR_TEXT(p) "((ullong)(" #p ") > 1000)"
#define KVR_NOT_NULL_TEXT(p) "(" #p ") != ((void *)0)"
#define KVR_LEN_TEXT(src, limit) "((" #src ")?(int)strlen(" #src "):0) <= (" #limit ")"

/* Logs "(%s) at %s %d\n" at level INTERNAL and signals hesk__err_sound. */
void kvr_internal_failure(const char *condition, const char *file, int line);

/* Fails the enclosing function with code when expr does not hold. */
#define KVR_REQUIRE(expr, text, code)                               \
    do {                                                            \
        if (!(expr)) {                                              \
            kvr_internal_failure((text), __FILE__, __LINE__);       \
            return (code);                                          \
        }                                                           \
    } while (0)

#define KVR_REQUIRE_PTR(p, code) KVR_REQUIRE(KVR_PTR_OK(p), KVR_PTR_TEXT(p), code)

/* Traces a failing status with its source position. */
#define KVR_TRACE() hesk__log_status_check(__FILE__, __LINE__)

/* Returns status from the enclosing function when it is not 0, traced. */
#define KVR_PASS_ON(expr)                                           \
    do {                                                            \
        int kvr_st_ = (expr);                                       \
        if (kvr_st_ != 0) {                                         \
            KVR_TRACE();                                            \
            return kvr_st_;                                         \
        }                                                           \
    } while (0)

#define KVR_MALLOC(n) hesk__mem_malloc((n), 1, __FILE__, __LINE__)
#define KVR_CALLOC(n, s) hesk__mem_calloc((n), (s), 1, __FILE__, __LINE__)
#define KVR_REALLOC(p, n) hesk__mem_realloc((p), (n), 1, __FILE__, __LINE__)
#define KVR_STRDUP(t) hesk__str_dup_fn((t), __FILE__, __LINE__)
/* Releases p (any pointer lvalue) and sets it to NULL; an absent pointer
 * (at or below 1000, such as an earlier result the host left) is not
 * released. */
#define KVR_FREE(p)                                                 \
    do {                                                            \
        if (KVR_PTR_OK(p)) hesk__mem_free((void *)(p), 1, __FILE__, __LINE__); \
        (p) = NULL;                                                 \
    } while (0)

/*
 * Copies src (an absent one, at or below 1000, counts as empty) into dst of
 * dst_size bytes, at most dst_size - 1 characters, always terminated. A
 * longer source is logged as an internal failure with condition and cut.
 * Returns 1 when it cut.
 */
int kvr_copy_cut(char *dst, size_t dst_size, const char *src, const char *condition,
                 const char *file, int line);

/* Copies into a char array field (arrays only), logging the condition text
 * "((src)?(int)strlen(src):0) <= (limit)". */
template <size_t N>
inline int kvr_copy_field_(char (&dst)[N], const char *src, const char *condition,
                           const char *file, int line)
{
    return kvr_copy_cut(dst, N, src, condition, file, line);
}
#define KVR_COPY_FIELD(dst, src, limit) \
    kvr_copy_field_((dst), (src), KVR_LEN_TEXT(src, limit), __FILE__, __LINE__)
/* Copies a fixed-size source field of src_size bytes, read no further than
 * that: a record of a platform library need not terminate a full field.
 * Otherwise as kvr_copy_cut. */
int kvr_copy_cut_n(char *dst, size_t dst_size, const char *src, size_t src_size,
                   const char *condition, const char *file, int line);
template <size_t N, size_t M>
inline int kvr_copy_from_field_(char (&dst)[N], const char (&src)[M], const char *condition,
                                const char *file, int line)
{
    return kvr_copy_cut_n(dst, N, src, M, condition, file, line);
}
/* Field to field (arrays only), logging the condition as KVR_COPY_FIELD does. */
#define KVR_COPY_FROM_FIELD(dst, src, limit) \
    kvr_copy_from_field_((dst), (src), KVR_LEN_TEXT(src, limit), __FILE__, __LINE__)
/* The same into a buffer of size bytes given by pointer. */
#define KVR_COPY_BOUNDED(dst, size, src, limit) \
    kvr_copy_cut((dst), (size), (src), KVR_LEN_TEXT(src, limit), __FILE__, __LINE__)

#endif /* KVR_UTIL_H */
