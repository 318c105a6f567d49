#include "kvr/kvr_util.h"

void kvr_internal_failure(const char *condition, const char *file, int line)
{
    hesk__log_write("INTERNAL", "(%s) at %s %d\n", condition, file, line);
    hesk__err_sound();
}

int kvr_copy_cut(char *dst, size_t dst_size, const char *src, const char *condition,
                 const char *file, int line)
{
    return kvr_copy_cut_n(dst, dst_size, src, (size_t)-1, condition, file, line);
}

int kvr_copy_cut_n(char *dst, size_t dst_size, const char *src, size_t src_size,
                   const char *condition, const char *file, int line)
{
    if (!KVR_PTR_OK(dst) || dst_size == 0) return 0;
    // a source at or below 1000 is absent: empty, as NULL
    if (!KVR_PTR_OK(src)) src = "";
    size_t len = strnlen(src, src_size);
    int cut = 0;
    if (len > dst_size - 1) {
        kvr_internal_failure(condition, file, line);
        len = dst_size - 1;
        cut = 1;
    }
    memcpy(dst, src, len);
    dst[len] = '\0';
    return cut;
}
