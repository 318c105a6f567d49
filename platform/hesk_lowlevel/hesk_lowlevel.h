/*
 * hesk_lowlevel: base library services (logging, message catalogue, error
 * signal, settings, memory, strings, base64, date/time, gzip, paths).
 *
 * This is a small stand-in for the platform's base library. The functions
 * named hesk__* are the platform interface; hesk_stub__* are the stand-in's
 * own control interface for tests and tools.
 *
 * Ownership: every buffer returned through a hesk__mem_* / hesk__str_dup_fn /
 * hesk__str_encode64 / hesk__str_decode64 / hesk__str_str2list call belongs to
 * the caller and is released with hesk__mem_free (lists with
 * hesk__str_list_text_free). Texts returned as `const char *` belong to the
 * library and stay valid until the next call of the same function.
 */
#ifndef HESK_LOWLEVEL_H
#define HESK_LOWLEVEL_H

#include <stddef.h>
#include <stdio.h>
#include <time.h>

#if defined(_WIN32)
#define HESK_API __declspec(dllexport)
#else
#define HESK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the base library (0 is success). */
enum {
    HESK_OK = 0,
    HESK_ERR_ARG = 281001,      /* bad argument */
    HESK_ERR_NOMEM = 281002,    /* out of memory */
    HESK_ERR_SHORT = 281003,    /* target buffer too short */
    HESK_ERR_FORMAT = 281004,   /* malformed input (base64, gzip) */
    HESK_ERR_NOTSET = 281005,   /* setting or value not available */
    HESK_ERR_IO = 281006        /* file could not be read */
};

/* ---- logging and messages ------------------------------------------------ */

/* One log line: "<LEVEL>: <text>". A format that is a catalogue id
 * ("@$@#module@$@#group@$@#number@$@#default") is resolved first. Lines go
 * to stderr, or appended to the file named by HESK_LOG_FILE. */
HESK_API int hesk__log_write(const char *level, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
/* Traces a failing status at a source position (level "NONE"). */
HESK_API void hesk__log_status_check(const char *file, int line);
/* Signals an internal error: counted (hesk_stub__err_sound_count) and logged. */
HESK_API void hesk__err_sound(void);

/* Message of a status into text (2000 characters with terminator). */
HESK_API int hesk__err_mess(int status, char *text);
/* Extension text of the last error, or NULL when there is none; always NULL
 * for a status at or below 1000. */
HESK_API const char *hesk__err_ext_get(int status);
HESK_API void hesk__err_ext_reset(void);

/* Translated text of a catalogue id, else its default text; a text that is
 * not a catalogue id is returned unchanged. */
HESK_API const char *hesk__nls_nlst(const char *id);

/* ---- settings -------------------------------------------------------------- */

/* Integer setting. *is_set is 0 when the setting has no value. */
HESK_API int hesk__cfg_get(const char *name, int *value, int *is_set);
/* Text setting; *value belongs to the library. Built-in defaults apply to the
 * documented names (see README); *is_set tells whether a value exists. */
HESK_API int hesk__cfg_get_text(const char *name, const char **value, int *is_set);

/* ---- memory ---------------------------------------------------------------- */

HESK_API void *hesk__mem_malloc(size_t size, int flag, const char *file, int line);
HESK_API void *hesk__mem_calloc(size_t count, size_t size, int flag, const char *file, int line);
HESK_API void *hesk__mem_realloc(void *ptr, size_t size, int flag, const char *file, int line);
HESK_API void hesk__mem_free(void *ptr, int flag, const char *file, int line);
HESK_API void *hesk__mem_memcpy(void *target, const void *source, size_t count);

/* ---- strings --------------------------------------------------------------- */

HESK_API char *hesk__str_dup_fn(const char *text, const char *file, int line);
/* target keeps at most n characters and is always terminated (n + 1 bytes). */
HESK_API char *hesk__str_ncpy(char *target, const char *source, size_t n);
HESK_API char *hesk__str_ncat(char *target, const char *source, size_t n);
/* n characters, not terminated (as strncpy). */
HESK_API char *hesk__str_strncpy(char *target, const char *source, size_t n);
HESK_API int hesk__str_strcmp(const char *a, const char *b);
HESK_API int hesk__str_strncmp(const char *a, const char *b, size_t n);
HESK_API int hesk__str_cmp_nc(const char *a, const char *b);
HESK_API char *hesk__str_strchr(const char *text, int c);
HESK_API char *hesk__str_strstr(const char *text, const char *sub);
HESK_API int hesk__str_toupper2(int c);

/* Splits text at every separator character (empty pieces kept). */
HESK_API int hesk__str_str2list(const char *text, char separator, char ***list, int *count);
HESK_API void hesk__str_list_text_free(char **list, int count);

/* A growing text. */
typedef struct hesk_sprintf hesk_sprintf_t;
HESK_API int hesk__str_init_sprintf(hesk_sprintf_t **builder);
HESK_API int hesk__str_add_sprintf(hesk_sprintf_t *builder, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
HESK_API const char *hesk__str_get_sprintf(const hesk_sprintf_t *builder);
HESK_API void hesk__str_free_sprintf(hesk_sprintf_t *builder);

/* base64; results are new buffers (terminated) for the caller. */
HESK_API int hesk__str_encode64(const void *data, char **text, int length);
HESK_API int hesk__str_decode64(const char *text, unsigned char **data, int length,
                                int *decoded_length);

/* Date "YYYY-MM-DD" and time "HH:MM:SS" (format 4) of a time, UTC. */
HESK_API const char *hesk__str_conv_date(time_t t, int format, int flag);
HESK_API const char *hesk__str_conv_time(time_t t, int format);

/* ---- gzip -------------------------------------------------------------------- */

/* Compresses length bytes into target (capacity bytes); never writes beyond
 * capacity: HESK_ERR_SHORT when the result does not fit. level -1: default. */
HESK_API int hesk__compress_write_gzbuffer(int level, const void *data, int length,
                                           int capacity, void *target, int *written);
/* 1 when data starts like gzip data, else 0. */
HESK_API int hesk__compress_gzbuffer_check(const void *data, int length);
/* Uncompressed size claimed by the gzip trailer (of the last member, when
 * several follow each other). HESK_ERR_FORMAT when the data is not gzip, or
 * the claim is more than deflate can produce from length bytes. */
HESK_API int hesk__compress_gzbuffer_orig_size(const void *data, int length, int *size);
/* Uncompresses into target (capacity bytes); members that follow each other
 * are uncompressed one after the other and *out_length is their sum.
 * HESK_ERR_FORMAT for corrupt data or bytes after a member that do not begin
 * another, HESK_ERR_SHORT when the whole inflates to more than capacity. */
HESK_API int hesk__compress_read_gzbuffer(const void *data, int length, int capacity,
                                          void *target, int *out_length);

/* ---- files, user, installation ---------------------------------------------- */

HESK_API FILE *hesk__fs_fopen(const char *path, const char *mode, const char *file, int line);
HESK_API int hesk__fs_fclose(FILE *stream, const char *file, int line);
HESK_API int hesk__unix_get_username(const char **name);
HESK_API const char *hesk__quilm_get_epath(void);
HESK_API int hesk__quilm_get_current_dc(const char **name);
HESK_API int hesk__ver_get_version(int *major, int *minor);

/* ---- stand-in control (tests and tools) -------------------------------------- */

/* Number of hesk__err_sound calls since load or the last reset. */
HESK_API int hesk_stub__err_sound_count(void);
HESK_API void hesk_stub__err_sound_reset(void);
/* Collect log lines in memory (in addition to the normal output). */
HESK_API void hesk_stub__log_capture(int on);
/* Captured text since capture started or the last clear (library-owned). */
HESK_API const char *hesk_stub__log_captured(void);
HESK_API void hesk_stub__log_clear(void);
/* Fails the n-th allocation from now (1 = the next one); 0 switches off. */
HESK_API void hesk_stub__fail_alloc_at(int n);
/* Number of live allocations (allocated and not yet released). */
HESK_API long hesk_stub__live_allocations(void);
/* Number of allocations asked for since load (failed ones included); the
 * difference over one call is how far a walk of hesk_stub__fail_alloc_at
 * goes. */
HESK_API long hesk_stub__allocation_calls(void);
/* In-memory setting override; wins over the file and the defaults. A NULL
 * value makes the setting unset (defaults included) until hesk_stub__cfg_reset. */
HESK_API void hesk_stub__cfg_set(const char *name, const char *value);
HESK_API void hesk_stub__cfg_reset(void);
/* Sets the extension text that hesk__err_ext_get reports (NULL clears). */
HESK_API void hesk_stub__err_ext_set(const char *text);

#ifdef __cplusplus
}
#endif

#endif /* HESK_LOWLEVEL_H */
