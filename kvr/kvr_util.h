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
/* The length condition of a copy up to its limit: KVR_LEN_HEAD(src) is the
 * text before the limit, which the copies of KVR_COPY_CUT write in digits. */
#define KVR_LEN_HEAD(src) "((" #src ")?(int)strlen(" #src "):0) <= ("
#define KVR_LEN_TEXT(src, limit) KVR_LEN_HEAD(src) #limit ")"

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
/* The same, logging the expression as it is written: the text cannot name
 * anything the check does not test. */
#define KVR_REQUIRE_EXPR(expr, code) KVR_REQUIRE(expr, #expr, code)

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

/*
 * As kvr_copy_cut_n; a cut logs the condition head followed by the limit of
 * dst (dst_size - 1) in digits and ")", so the logged limit is always the one
 * the copy keeps to. The head is a literal, such as KVR_LEN_HEAD(src).
 */
int kvr_copy_cut_limit_(char *dst, size_t dst_size, const char *src, size_t src_size,
                        const char *head, const char *file, int line);
/* Longest condition a limit copy writes, terminator included. */
#define KVR_LIMIT_CONDITION_SIZE 512
template <size_t H>
inline int kvr_copy_cut_limit(char *dst, size_t dst_size, const char *src, size_t src_size,
                              const char (&head)[H], const char *file, int line)
{
    static_assert(H + 21 <= KVR_LIMIT_CONDITION_SIZE, "the condition and its limit fit");
    return kvr_copy_cut_limit_(dst, dst_size, src, src_size, head, file, line);
}
template <size_t N, size_t H>
inline int kvr_copy_cut_field_(char (&dst)[N], const char *src, const char (&head)[H],
                               const char *file, int line)
{
    return kvr_copy_cut_limit(dst, N, src, (size_t)-1, head, file, line);
}
/* Copies into a char array field (arrays only), logging
 * "((src)?(int)strlen(src):0) <= (64)" for a field of KVR_TEXT_SIZE bytes. */
#define KVR_COPY_CUT(dst, src) \
    kvr_copy_cut_field_((dst), (src), KVR_LEN_HEAD(src), __FILE__, __LINE__)
/* The same into a buffer of size bytes given by pointer. */
#define KVR_COPY_CUT_BOUNDED(dst, size, src) \
    kvr_copy_cut_limit((dst), (size), (src), (size_t)-1, KVR_LEN_HEAD(src), __FILE__, __LINE__)

#endif /* KVR_UTIL_H */
