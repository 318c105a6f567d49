/*
 * Copies text into fixed-size buffers and reports each cut as an internal failure. The public copy
 * functions share copy_text, which only returns whether it cut, so each caller builds its own log
 * condition.
 */
#include "kvr/kvr_util.h"

#include <stdio.h>

void kvr_internal_failure(const char *condition, const char *file, int line)
{
    hesk__log_write("INTERNAL", "(%s) at %s %d\n", condition, file, line);
    hesk__err_sound();
}

int kvr_copy_cut(char *dst, size_t dst_size, const char *src, const char *condition,
                 const char *file, int line)
{
    // The maximum size_t sets no source bound, so a present src must be zero-terminated.
    return kvr_copy_cut_n(dst, dst_size, src, (size_t)-1, condition, file, line);
}

namespace {

// Copies at most dst_size - 1 characters of src, read no further than
// src_size, and terminates dst; 1 when it cut.
int copy_text(char *dst, size_t dst_size, const char *src, size_t src_size)
{
    // Tested first because dst_size - 1 would wrap at 0; the caller sees 0, as for an uncut copy.
    if (!KVR_PTR_OK(dst) || dst_size == 0) return 0;
    // a source at or below 1000 is absent: empty, as NULL
    if (!KVR_PTR_OK(src)) src = "";
    size_t len = strnlen(src, src_size);
    int cut = 0;
    // With dst_size 65, 64 characters fit whole; 70 are cut to 64, with the terminator at dst[64].
    if (len > dst_size - 1) {
        len = dst_size - 1;
        cut = 1;
    }
    memcpy(dst, src, len);
    dst[len] = '\0';
    return cut;
}

}  // namespace

int kvr_copy_cut_n(char *dst, size_t dst_size, const char *src, size_t src_size,
                   const char *condition, const char *file, int line)
{
    const int cut = copy_text(dst, dst_size, src, src_size);
    if (cut) kvr_internal_failure(condition, file, line);
    return cut;
}

int kvr_copy_cut_limit_(char *dst, size_t dst_size, const char *src, size_t src_size,
                        const char *head, const char *file, int line)
{
    const int cut = copy_text(dst, dst_size, src, src_size);
    if (cut) {
        char condition[KVR_LIMIT_CONDITION_SIZE];
        // The wrapper's static_assert reserves 21 bytes beyond the head: up to 20 digits and the
        // parenthesis.
        snprintf(condition, sizeof condition, "%s%zu)", head, dst_size - 1);
        kvr_internal_failure(condition, file, line);
    }
    return cut;
}
