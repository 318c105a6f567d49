// Stand-in of the platform's base library.
#include "hesk_lowlevel.h"

#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include "kvr/kvr_status.h"

namespace {

// Held while a line is written and while g_capture or g_captured is touched, so that lines of
// several threads do not mix. The counters below are atomic and need no lock.
std::mutex g_log_mutex;
bool g_capture = false;
std::string g_captured;
std::atomic<int> g_err_sounds{0};
// Countdown to a forced allocation failure; 0 means that it is off. alloc_should_fail steps it
// down.
std::atomic<int> g_fail_alloc_at{0};
// Blocks handed out by the hesk__mem_* functions and not yet freed through hesk__mem_free.
std::atomic<long> g_live{0};
std::atomic<long> g_alloc_calls{0};

// Thread-local, so an extension text set in one thread is not seen in another. The flag beside it
// tells an empty text from no text.
thread_local std::string t_ext_text;
thread_local bool t_ext_set = false;

// ---- catalogue ------------------------------------------------------------------

const char kCatMark[] = "@$@#";
const size_t kCatMarkLen = 4;

// Result of taking a catalogue id apart. As default_text is not a copy, the id must outlive this
// struct and whatever is returned from it.
struct CatalogueId {
    std::string key;            // "module.group.number"
    const char *default_text;   // points into the id
};

// Finds four marks, each followed by a field. "@$@#app@$@#err@$@#7@$@#No file" gives the key
// "app.err.7" and the default text "No file". The fourth field runs to the end of the text, even
// if it holds another mark. A false result leaves *out untouched.
bool parse_catalogue_id(const char *id, CatalogueId *out)
{
    if (id == nullptr || strncmp(id, kCatMark, kCatMarkLen) != 0) return false;
    const char *fields[4];
    const char *p = id;
    for (int i = 0; i < 4; ++i) {
        if (strncmp(p, kCatMark, kCatMarkLen) != 0) return false;
        p += kCatMarkLen;
        fields[i] = p;
        if (i < 3) {
            const char *next = strstr(p, kCatMark);
            if (next == nullptr) return false;
            p = next;
        }
    }
    // The strstr calls from here on cannot give NULL: the loop has already found a mark behind
    // each of the first three fields.
    out->key.assign(fields[0], strstr(fields[0], kCatMark) - fields[0]);
    out->key += '.';
    out->key.append(fields[1], strstr(fields[1], kCatMark) - fields[1]);
    out->key += '.';
    out->key.append(fields[2], strstr(fields[2], kCatMark) - fields[2]);
    out->default_text = fields[3];
    return true;
}

std::string unescape_catalogue_text(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A "name = value" file, reloaded when its path or modification time changes.
struct KeyValueFile {
    std::string path;
    time_t mtime = 0;
    // -1 matches no real file size, so a file that appears later under the same path is noticed
    // and loaded.
    off_t size = -1;
    std::map<std::string, std::string> values;

    // Reads the path from the environment at each call and loads the file anew when path, time or
    // size differ. If the file vanishes while the path stays the same, the values loaded last
    // remain. The callers hold g_cfg_mutex, since this rewrites the map they then search.
    void refresh(const char *env_name)
    {
        const char *p = getenv(env_name);
        std::string want = p ? p : "";
        struct stat st {};
        bool exists = !want.empty() && stat(want.c_str(), &st) == 0;
        // The time is compared in whole seconds; the size also catches an edit within the same
        // second if it changes the length.
        if (want == path && (!exists || (st.st_mtime == mtime && st.st_size == size))) return;
        path = want;
        values.clear();
        mtime = exists ? st.st_mtime : 0;
        size = exists ? st.st_size : -1;
        if (!exists) return;
        FILE *f = fopen(want.c_str(), "r");
        if (f == nullptr) return;
        char line[8192];
        while (fgets(line, sizeof line, f) != nullptr) {
            std::string l = trim(line);
            if (l.empty() || l[0] == '#') continue;
            // Splits at the first '=', so a value may contain more of them, such as base64
            // padding.
            size_t eq = l.find('=');
            if (eq == std::string::npos) continue;
            // Trimming comes before unescaping, so that a written \n or \t at the end of a value
            // survives. If a name occurs twice, the later line wins.
            values[trim(l.substr(0, eq))] = unescape_catalogue_text(trim(l.substr(eq + 1)));
        }
        fclose(f);
    }
};

// Guards both files, the overrides and the removed names.
std::mutex g_cfg_mutex;
KeyValueFile g_cfg_file;
KeyValueFile g_catalogue_file;
std::map<std::string, std::string> g_cfg_overrides;
std::map<std::string, std::string> g_cfg_removed;  // names unset by override
std::string g_cfg_text_result;

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits four 6-bit digits, with '=' for digits that have no
// input byte. "Ma" becomes 0x4D6100, digits 19, 22, 4 and one pad: "TWE=".
std::string base64_text(const unsigned char *in, size_t length)
{
    std::string out;
    out.reserve(4 * ((length + 2) / 3));
    for (size_t i = 0; i < length; i += 3) {
        uint32_t v = (uint32_t)in[i] << 16;
        if (i + 1 < length) v |= (uint32_t)in[i + 1] << 8;
        if (i + 2 < length) v |= in[i + 2];
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += i + 1 < length ? kB64[(v >> 6) & 63] : '=';
        out += i + 2 < length ? kB64[v & 63] : '=';
    }
    return out;
}

// Default key data: a fixed block of 548 bytes.
std::string default_key_data_base64()
{
    unsigned char block[548];
    // State of a xorshift generator. It starts from a constant, so the block is the same in every
    // run, and it must not be zero, because zero would stay zero.
    uint32_t x = 0x2545F491u;
    for (size_t i = 0; i < sizeof block; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        block[i] = (unsigned char)(x >> 24);
    }
    // 548 bytes are 182 full groups and two bytes over, which gives 183 * 4 = 732 characters, the
    // last one '='.
    return base64_text(block, sizeof block);
}

const std::map<std::string, std::string> &text_defaults()
{
    // Built once, at the first call, and constant afterwards.
    static const std::map<std::string, std::string> defaults = {
        {"zrm_server_user", "kvrclient"},
        {"zrm_server_password", "kvrclient"},
        {"zrm_key_data", default_key_data_base64()},
        {"host_version_major", "12"},
        {"host_version_minor", "1"},
        {"installation_path", "/opt/quilm"},
    };
    return defaults;
}

// Looks a setting up: overrides, then the file, then the defaults.
bool lookup_setting(const char *name, std::string *value)
{
    std::lock_guard<std::mutex> lock(g_cfg_mutex);
    auto o = g_cfg_overrides.find(name);
    if (o != g_cfg_overrides.end()) {
        *value = o->second;
        return true;
    }
    // Must stand before the file and the defaults: a name unset by override has to hide its value
    // in both.
    if (g_cfg_removed.count(name) != 0) return false;
    g_cfg_file.refresh("HESK_CONFIG_FILE");
    auto f = g_cfg_file.values.find(name);
    if (f != g_cfg_file.values.end()) {
        *value = f->second;
        return true;
    }
    auto d = text_defaults().find(name);
    if (d != text_defaults().end()) {
        *value = d->second;
        return true;
    }
    return false;
}

// Called once per allocation request, and counts it whether it fails or not. With the countdown at
// 3, two requests pass (3 to 2, 2 to 1), the third takes it from 1 to 0 and fails, and later ones
// pass again.
bool alloc_should_fail()
{
    ++g_alloc_calls;
    int n = g_fail_alloc_at.load();
    while (n > 0) {
        // When another thread was faster, the failed exchange loads the current value into n and
        // the loop tries again, so no two requests take the same step.
        if (g_fail_alloc_at.compare_exchange_weak(n, n - 1)) return n == 1;
    }
    return false;
}

// The log path is looked up and the file opened for each line, so a changed HESK_LOG_FILE takes
// effect at the next line. A file that cannot be opened falls back to stderr.
void write_line(const char *level, const std::string &text)
{
    std::string line = std::string(level ? level : "NONE") + ": " + text;
    if (line.empty() || line.back() != '\n') line += '\n';
    std::lock_guard<std::mutex> lock(g_log_mutex);
    const char *path = getenv("HESK_LOG_FILE");
    FILE *out = stderr;
    if (path != nullptr && *path != '\0') {
        out = fopen(path, "a");
        if (out == nullptr) out = stderr;
    }
    fwrite(line.data(), 1, line.size(), out);
    fflush(out);
    // stderr belongs to the process and must stay open; what was opened above is closed.
    if (out != stderr) fclose(out);
    if (g_capture) g_captured += line;
}

}  // namespace

extern "C" {

// ---- logging and messages ------------------------------------------------------------

int hesk__log_write(const char *level, const char *format, ...)
{
    if (format == nullptr) return HESK_ERR_ARG;
    // The resolved text is used as the format with the caller's arguments, so a translation must
    // keep the conversions of the default text, in the same order and types.
    const char *fmt = hesk__nls_nlst(format);
    va_list ap;
    va_start(ap, format);
    va_list ap2;
    // Measuring uses up ap, so the second pass that writes the text needs its own copy.
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string text;
    if (n > 0) {
        // One byte more for the terminator that vsnprintf writes; the last resize takes it off
        // again. With n at 0 or below, the line is logged with an empty text.
        text.resize((size_t)n + 1);
        vsnprintf(&text[0], (size_t)n + 1, fmt, ap2);
        text.resize((size_t)n);
    }
    va_end(ap2);
    write_line(level, text);
    return HESK_OK;
}

void hesk__log_status_check(const char *file, int line)
{
    char buf[600];
    snprintf(buf, sizeof buf, "status check failed at %s %d", file ? file : "?", line);
    write_line("NONE", buf);
}

void hesk__err_sound(void)
{
    // Uses the result of the increment itself, so concurrent calls log different numbers.
    int n = ++g_err_sounds;
    char buf[64];
    snprintf(buf, sizeof buf, "internal error signalled (%d)", n);
    write_line("NONE", buf);
}

int hesk__err_mess(int status, char *text)
{
    if (text == nullptr) return HESK_ERR_ARG;
    const char *msg = nullptr;
    switch (status) {
// Expands each entry of KVR_STATUS_LIST to a case. The codes there must differ from one another
// and from the cases below, or the switch does not compile.
#define HESK_MSG_CASE_(name, code, message) case code: msg = message; break;
        KVR_STATUS_LIST(HESK_MSG_CASE_)
#undef HESK_MSG_CASE_
    case HESK_ERR_ARG: msg = "base library: bad argument"; break;
    case HESK_ERR_NOMEM: msg = "base library: out of memory"; break;
    case HESK_ERR_SHORT: msg = "base library: target buffer too short"; break;
    case HESK_ERR_FORMAT: msg = "base library: malformed data"; break;
    case HESK_ERR_NOTSET: msg = "base library: value not set"; break;
    case HESK_ERR_IO: msg = "base library: file could not be read"; break;
    case 298001: msg = "tenant proxy library: operation not available"; break;
    default: msg = "unknown status"; break;
    }
    // Cut at 2000 bytes including the terminator. A status without a case still gives HESK_OK,
    // with the text "unknown status".
    snprintf(text, 2000, "Error %d: %s", status, msg);
    return HESK_OK;
}

const char *hesk__err_ext_get(int status)
{
    // codes at or below 1000 are not error codes of a module: no extension
    if (status <= 1000) return nullptr;
    return t_ext_set ? t_ext_text.c_str() : nullptr;
}

void hesk__err_ext_reset(void)
{
    t_ext_set = false;
    t_ext_text.clear();
}

// Looks the key up in the catalogue file and falls back to the default text inside id. That
// fallback, like an unchanged id, points into the caller's string; NULL comes back as NULL.
const char *hesk__nls_nlst(const char *id)
{
    CatalogueId cid;
    if (!parse_catalogue_id(id, &cid)) return id;
    std::lock_guard<std::mutex> lock(g_cfg_mutex);
    g_catalogue_file.refresh("HESK_CATALOGUE_FILE");
    auto it = g_catalogue_file.values.find(cid.key);
    // map nodes are stable until the next reload of the file
    return it != g_catalogue_file.values.end() ? it->second.c_str() : cid.default_text;
}

// ---- settings ---------------------------------------------------------------------------

int hesk__cfg_get(const char *name, int *value, int *is_set)
{
    if (name == nullptr || value == nullptr || is_set == nullptr) return HESK_ERR_ARG;
    *is_set = 0;
    std::string text;
    // A setting without a value is no error: the call succeeds with *is_set at 0 and leaves *value
    // as it was.
    if (!lookup_setting(name, &text)) return HESK_OK;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old value would look like a
    // failure here.
    errno = 0;
    long v = strtol(text.c_str(), &end, 10);
    // The whole text must be a number that fits an int: "12" passes, "12x" and an empty text give
    // HESK_ERR_FORMAT.
    if (end == text.c_str() || *end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX)
        return HESK_ERR_FORMAT;
    *value = (int)v;
    *is_set = 1;
    return HESK_OK;
}

int hesk__cfg_get_text(const char *name, const char **value, int *is_set)
{
    if (name == nullptr || value == nullptr || is_set == nullptr) return HESK_ERR_ARG;
    *is_set = 0;
    *value = nullptr;
    std::string text;
    if (!lookup_setting(name, &text)) return HESK_OK;
    // One buffer per thread for all names: the next call in the same thread overwrites it,
    // whichever setting it asks for. A caller that needs the text longer must copy it.
    thread_local std::string result;
    result = text;
    *value = result.c_str();
    *is_set = 1;
    return HESK_OK;
}

// ---- memory -------------------------------------------------------------------------------

void *hesk__mem_malloc(size_t size, int, const char *, int)
{
    if (alloc_should_fail()) return nullptr;
    // Size 0 is raised to 1, so that NULL means a failed allocation and not an empty block.
    void *p = malloc(size ? size : 1);
    if (p) ++g_live;
    return p;
}

void *hesk__mem_calloc(size_t count, size_t size, int, const char *, int)
{
    if (alloc_should_fail()) return nullptr;
    void *p = calloc(count ? count : 1, size ? size : 1);
    if (p) ++g_live;
    return p;
}

void *hesk__mem_realloc(void *ptr, size_t size, int, const char *, int)
{
    // On failure the old block is neither freed nor changed and still belongs to the caller.
    if (alloc_should_fail()) return nullptr;
    void *p = realloc(ptr, size ? size : 1);
    // Resizing an existing block leaves the live count alone; a NULL ptr makes this a new
    // allocation.
    if (p && ptr == nullptr) ++g_live;
    return p;
}

void hesk__mem_free(void *ptr, int, const char *, int)
{
    if (ptr == nullptr) return;
    // Subtracts for every non-NULL pointer, so blocks that did not come from the functions above
    // must not be passed here, or the live count drifts.
    --g_live;
    free(ptr);
}

void *hesk__mem_memcpy(void *target, const void *source, size_t count)
{
    // With count 0 the pointers are not touched and may be NULL. Otherwise memmove allows source
    // and target to overlap.
    if (count == 0) return target;
    return memmove(target, source, count);
}

// ---- strings -------------------------------------------------------------------------------

char *hesk__str_dup_fn(const char *text, const char *file, int line)
{
    // NULL in gives NULL out, which looks the same as a failed allocation; callers that must tell
    // them apart check text first.
    if (text == nullptr) return nullptr;
    size_t n = strlen(text);
    char *p = (char *)hesk__mem_malloc(n + 1, 1, file, line);
    if (p) memcpy(p, text, n + 1);
    return p;
}

char *hesk__str_ncpy(char *target, const char *source, size_t n)
{
    if (target == nullptr) return nullptr;
    // At most n characters are looked at, so source needs no terminator within them. "abcdef" with
    // n = 3 writes "abc" and a zero, four bytes in all.
    size_t len = source ? strnlen(source, n) : 0;
    if (len) memmove(target, source, len);
    target[len] = '\0';
    return target;
}

char *hesk__str_ncat(char *target, const char *source, size_t n)
{
    if (target == nullptr) return nullptr;
    // Unlike in strncat, n limits the whole result and not the part added: "ab" plus "cdef" with n
    // = 5 gives "abcde". target needs n + 1 bytes.
    size_t have = strnlen(target, n);
    size_t len = source ? strnlen(source, n - have) : 0;
    memmove(target + have, source, len);
    target[have + len] = '\0';
    return target;
}

char *hesk__str_strncpy(char *target, const char *source, size_t n)
{
    return strncpy(target, source ? source : "", n);
}

// In the comparisons here NULL counts as an empty text, so NULL and "" are equal.
int hesk__str_strcmp(const char *a, const char *b) { return strcmp(a ? a : "", b ? b : ""); }
int hesk__str_strncmp(const char *a, const char *b, size_t n) { return strncmp(a ? a : "", b ? b : "", n); }
int hesk__str_cmp_nc(const char *a, const char *b) { return strcasecmp(a ? a : "", b ? b : ""); }
char *hesk__str_strchr(const char *text, int c) { return text ? (char *)strchr(text, c) : nullptr; }
char *hesk__str_strstr(const char *text, const char *sub)
{
    return text && sub ? (char *)strstr(text, sub) : nullptr;
}
// Changes a to z alone, whatever the locale; other values pass through.
int hesk__str_toupper2(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

int hesk__str_str2list(const char *text, char separator, char ***list, int *count)
{
    if (text == nullptr || list == nullptr || count == nullptr) return HESK_ERR_ARG;
    *list = nullptr;
    *count = 0;
    // One piece more than there are separators: "a,,b" gives "a", "" and "b", and an empty text
    // gives one empty piece.
    int pieces = 1;
    for (const char *p = text; *p; ++p)
        if (*p == separator) ++pieces;
    char **l = (char **)hesk__mem_calloc((size_t)pieces, sizeof(char *), 1, __FILE__, __LINE__);
    if (l == nullptr) return HESK_ERR_NOMEM;
    const char *start = text;
    for (int i = 0; i < pieces; ++i) {
        const char *end = strchr(start, separator);
        // For a zero separator strchr would stop at the terminator as well; the whole text is then
        // the single piece.
        if (end == nullptr || separator == '\0') end = start + strlen(start);
        size_t len = (size_t)(end - start);
        l[i] = (char *)hesk__mem_malloc(len + 1, 1, __FILE__, __LINE__);
        if (l[i] == nullptr) {
            // Frees the i pieces made so far and the array. *list and *count are still NULL and 0,
            // as they are set after the loop.
            hesk__str_list_text_free(l, i);
            return HESK_ERR_NOMEM;
        }
        memcpy(l[i], start, len);
        l[i][len] = '\0';
        // Steps over the separator, but stays on the terminator after the last piece.
        start = *end ? end + 1 : end;
    }
    *list = l;
    *count = pieces;
    return HESK_OK;
}

void hesk__str_list_text_free(char **list, int count)
{
    if (list == nullptr) return;
    for (int i = 0; i < count; ++i) hesk__mem_free(list[i], 1, __FILE__, __LINE__);
    hesk__mem_free(list, 1, __FILE__, __LINE__);
}

// Created with new, so it must go back through hesk__str_free_sprintf and not hesk__mem_free. It
// does not appear in the live count.
struct hesk_sprintf {
    std::string text;
};

int hesk__str_init_sprintf(hesk_sprintf_t **builder)
{
    if (builder == nullptr) return HESK_ERR_ARG;
    *builder = new (std::nothrow) hesk_sprintf;
    return *builder ? HESK_OK : HESK_ERR_NOMEM;
}

int hesk__str_add_sprintf(hesk_sprintf_t *builder, const char *format, ...)
{
    if (builder == nullptr || format == nullptr) return HESK_ERR_ARG;
    va_list ap;
    va_start(ap, format);
    va_list ap2;
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    if (n > 0) {
        size_t old = builder->text.size();
        // Growing may move the text. Pointers from hesk__str_get_sprintf are invalid after this,
        // and no argument may point into the builder's own text.
        builder->text.resize(old + (size_t)n + 1);
        vsnprintf(&builder->text[old], (size_t)n + 1, format, ap2);
        builder->text.resize(old + (size_t)n);
    }
    va_end(ap2);
    return HESK_OK;
}

const char *hesk__str_get_sprintf(const hesk_sprintf_t *builder)
{
    return builder ? builder->text.c_str() : nullptr;
}

void hesk__str_free_sprintf(hesk_sprintf_t *builder) { delete builder; }

int hesk__str_encode64(const void *data, char **text, int length)
{
    if (text == nullptr || length < 0 || (data == nullptr && length > 0)) return HESK_ERR_ARG;
    *text = nullptr;
    // Four characters for each started group of three: 5 bytes give 4 * (7 / 3) = 8. base64_text
    // arrives at the same length, so the copy below fits.
    size_t out_len = 4 * (((size_t)length + 2) / 3);
    char *out = (char *)hesk__mem_malloc(out_len + 1, 1, __FILE__, __LINE__);
    if (out == nullptr) return HESK_ERR_NOMEM;
    std::string enc = base64_text((const unsigned char *)data, (size_t)length);
    memcpy(out, enc.data(), enc.size());
    out[enc.size()] = '\0';
    *text = out;
    return HESK_OK;
}

int hesk__str_decode64(const char *text, unsigned char **data, int length, int *decoded_length)
{
    if (text == nullptr || data == nullptr || decoded_length == nullptr || length < 0)
        return HESK_ERR_ARG;
    *data = nullptr;
    *decoded_length = 0;
    // Four characters give three bytes; the extra 4 cover an incomplete last group (at most two
    // bytes) and the terminator.
    unsigned char *out = (unsigned char *)hesk__mem_malloc((size_t)length / 4 * 3 + 4, 1, __FILE__, __LINE__);
    if (out == nullptr) return HESK_ERR_NOMEM;
    uint32_t acc = 0;
    int bits = 0, o = 0, pad = 0;
    for (int i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') continue;
        if (c == '=') {
            ++pad;
            continue;
        }
        // strchr would find the terminator of kB64 for a zero character, so zero is sorted out
        // first and counts as malformed.
        const char *pos = c ? strchr(kB64, c) : nullptr;
        // Once a '=' has been seen, further digits are malformed; line breaks are still skipped.
        if (pos == nullptr || pad > 0) {
            hesk__mem_free(out, 1, __FILE__, __LINE__);
            return HESK_ERR_FORMAT;
        }
        acc = (acc << 6) | (uint32_t)(pos - kB64);
        bits += 6;
        // bits counts the digits' bits not yet written, and runs 6, 4, 2, 0 over a group of four.
        // Older bits shifted out at the top of acc have been written already.
        if (bits >= 8) {
            bits -= 8;
            out[o++] = (unsigned char)((acc >> bits) & 0xFF);
        }
    }
    // 6 bits left over mean a single digit in the last group, which cannot form a byte. 2 or 4
    // left over are normal, and the padding may be missing: "TWE" decodes like "TWE=".
    if (pad > 2 || bits >= 6) {
        hesk__mem_free(out, 1, __FILE__, __LINE__);
        return HESK_ERR_FORMAT;
    }
    out[o] = '\0';
    *data = out;
    *decoded_length = o;
    return HESK_OK;
}

const char *hesk__str_conv_date(time_t t, int, int)
{
    // Date and time have separate buffers per thread, so one log call can use both results; a
    // second call of the same function overwrites the first.
    thread_local char buf[32];
    struct tm tm {};
    gmtime_r(&t, &tm);
    strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

const char *hesk__str_conv_time(time_t t, int)
{
    thread_local char buf[32];
    struct tm tm {};
    gmtime_r(&t, &tm);
    strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

// ---- gzip ----------------------------------------------------------------------------------

int hesk__compress_write_gzbuffer(int level, const void *data, int length, int capacity,
                                  void *target, int *written)
{
    if (written == nullptr || target == nullptr || length < 0 || capacity < 0 ||
        (data == nullptr && length > 0))
        return HESK_ERR_ARG;
    *written = 0;
    z_stream zs {};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&zs, level < 0 ? Z_DEFAULT_COMPRESSION : level, Z_DEFLATED, 15 + 16, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return HESK_ERR_NOMEM;
    zs.next_in = (Bytef *)data;
    zs.avail_in = (uInt)length;
    zs.next_out = (Bytef *)target;
    zs.avail_out = (uInt)capacity;
    // All input and all output space are given at once, so one call must finish the stream. Any
    // other result is reported as a target too short, with *written at 0 although target may be
    // partly filled.
    int rc = deflate(&zs, Z_FINISH);
    int out = (int)zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return HESK_ERR_SHORT;
    *written = out;
    return HESK_OK;
}

int hesk__compress_gzbuffer_check(const void *data, int length)
{
    const unsigned char *d = (const unsigned char *)data;
    // 18 bytes are the 10-byte header and 8-byte trailer of a gzip member; then come the two magic
    // bytes and method 8, deflate. The compressed data itself is not checked here.
    return d != nullptr && length >= 18 && d[0] == 0x1f && d[1] == 0x8b && d[2] == 8;
}

int hesk__compress_gzbuffer_orig_size(const void *data, int length, int *size)
{
    if (size == nullptr) return HESK_ERR_ARG;
    *size = 0;
    if (!hesk__compress_gzbuffer_check(data, length)) return HESK_ERR_FORMAT;
    // The last four bytes hold the uncompressed size, low byte first. The check above ensures at
    // least 18 bytes, so they exist.
    const unsigned char *t = (const unsigned char *)data + length - 4;
    uint64_t claim = (uint64_t)t[0] | ((uint64_t)t[1] << 8) | ((uint64_t)t[2] << 16) |
                     ((uint64_t)t[3] << 24);
    // deflate expands at most about 1032:1; a larger claim cannot be true
    uint64_t most = (uint64_t)length * 1032u + 1024u;
    // For 100 bytes of input, the limit is 100 * 1032 + 1024 = 104224. The second bound keeps the
    // result within an int, with 4096 to spare for callers that add to it.
    if (claim > most || claim > (uint64_t)INT_MAX - 4096) return HESK_ERR_FORMAT;
    *size = (int)claim;
    return HESK_OK;
}

int hesk__compress_read_gzbuffer(const void *data, int length, int capacity, void *target,
                                 int *out_length)
{
    if (out_length == nullptr || target == nullptr || data == nullptr || length < 0 ||
        capacity < 0)
        return HESK_ERR_ARG;
    *out_length = 0;
    z_stream zs {};
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return HESK_ERR_NOMEM;
    zs.next_in = (Bytef *)data;
    zs.avail_in = (uInt)length;
    zs.next_out = (Bytef *)target;
    zs.avail_out = (uInt)capacity;
    int status = HESK_OK;
    // inflateReset clears total_out: the members' output is summed here
    uLong produced = 0;
    // One round per inflate call. It ends when a member closes with no input left, or with an
    // error; both ways lead to the inflateEnd below.
    for (;;) {
        int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            produced += zs.total_out;
            if (zs.avail_in == 0) break;
            // further gzip members follow directly; anything else would be lost
            if (!hesk__compress_gzbuffer_check(zs.next_in, (int)zs.avail_in)) {
                status = HESK_ERR_FORMAT;
                break;
            }
            // Resets the decoder but not the input and output positions, so the next member is
            // written directly behind the previous one.
            inflateReset(&zs);
            continue;
        }
        if (rc == Z_OK) {
            if (zs.avail_out == 0) {
                status = HESK_ERR_SHORT;
                break;
            }
            // Cut-off input ends here too: the next call can make no progress and returns
            // Z_BUF_ERROR, which becomes HESK_ERR_FORMAT while target still has room.
            continue;
        }
        if (rc == Z_BUF_ERROR && zs.avail_out == 0) status = HESK_ERR_SHORT;
        else status = HESK_ERR_FORMAT;
        break;
    }
    *out_length = status == HESK_OK ? (int)produced : 0;
    inflateEnd(&zs);
    return status;
}

// ---- files, user, installation ----------------------------------------------------------------

FILE *hesk__fs_fopen(const char *path, const char *mode, const char *, int)
{
    if (path == nullptr || mode == nullptr) return nullptr;
    return fopen(path, mode);
}

int hesk__fs_fclose(FILE *stream, const char *, int)
{
    if (stream == nullptr) return HESK_ERR_ARG;
    // Closing writes out buffered data, so HESK_ERR_IO can also mean that earlier writes were
    // lost. The stream must not be used again in either case.
    return fclose(stream) == 0 ? HESK_OK : HESK_ERR_IO;
}

int hesk__unix_get_username(const char **name)
{
    if (name == nullptr) return HESK_ERR_ARG;
    thread_local std::string user;
    struct passwd pw {};
    struct passwd *res = nullptr;
    char buf[4096];
    // Success with res at NULL means that the user id has no entry; the USER variable is then
    // tried.
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &res) == 0 && res != nullptr) {
        // pw_name points into the local buf, so the name has to be copied before the function
        // returns.
        user = res->pw_name;
    } else {
        const char *env = getenv("USER");
        if (env == nullptr) return HESK_ERR_NOTSET;
        user = env;
    }
    *name = user.c_str();
    return HESK_OK;
}

const char *hesk__quilm_get_epath(void)
{
    thread_local std::string path;
    const char *v = nullptr;
    int set = 0;
    hesk__cfg_get_text("installation_path", &v, &set);
    // Copied, because the next hesk__cfg_get_text in this thread overwrites v. Without a setting
    // the result is an empty text, not NULL.
    path = set && v ? v : "";
    return path.c_str();
}

int hesk__quilm_get_current_dc(const char **name)
{
    if (name == nullptr) return HESK_ERR_ARG;
    *name = nullptr;
    thread_local std::string dc;
    const char *v = nullptr;
    int set = 0;
    hesk__cfg_get_text("current_data_context", &v, &set);
    // This name has no built-in default, so the file or an override must supply it.
    if (!set || v == nullptr) return HESK_ERR_NOTSET;
    dc = v;
    *name = dc.c_str();
    return HESK_OK;
}

int hesk__ver_get_version(int *major, int *minor)
{
    if (major == nullptr || minor == nullptr) return HESK_ERR_ARG;
    int set = 0;
    int st = hesk__cfg_get("host_version_major", major, &set);
    // A malformed value passes its own status on; a missing one becomes HESK_ERR_NOTSET. If the
    // minor number fails below, *major has already been written.
    if (st != HESK_OK || !set) return st != HESK_OK ? st : HESK_ERR_NOTSET;
    st = hesk__cfg_get("host_version_minor", minor, &set);
    if (st != HESK_OK || !set) return st != HESK_OK ? st : HESK_ERR_NOTSET;
    return HESK_OK;
}

// ---- stand-in control --------------------------------------------------------------------------

int hesk_stub__err_sound_count(void) { return g_err_sounds.load(); }
void hesk_stub__err_sound_reset(void) { g_err_sounds = 0; }

void hesk_stub__log_capture(int on)
{
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_capture = on != 0;
    // Switching capture on or off both drop what was collected, so the text must be read before
    // switching off.
    g_captured.clear();
}

const char *hesk_stub__log_captured(void)
{
    std::lock_guard<std::mutex> lock(g_log_mutex);
    // A copy per thread, so the caller can read it without the lock while other threads go on
    // logging.
    thread_local std::string copy;
    copy = g_captured;
    return copy.c_str();
}

void hesk_stub__log_clear(void)
{
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_captured.clear();
}

// Replaces a countdown still running; negative numbers switch it off like 0.
void hesk_stub__fail_alloc_at(int n) { g_fail_alloc_at = n > 0 ? n : 0; }
long hesk_stub__live_allocations(void) { return g_live.load(); }
long hesk_stub__allocation_calls(void) { return g_alloc_calls.load(); }

void hesk_stub__cfg_set(const char *name, const char *value)
{
    if (name == nullptr) return;
    std::lock_guard<std::mutex> lock(g_cfg_mutex);
    // A name is in one of the two maps at most: setting a value takes it out of the removed names,
    // and unsetting it takes it out of the overrides. In g_cfg_removed the key alone counts.
    if (value != nullptr) {
        g_cfg_overrides[name] = value;
        g_cfg_removed.erase(name);
    } else {
        g_cfg_overrides.erase(name);
        g_cfg_removed[name] = "";
    }
}

void hesk_stub__cfg_reset(void)
{
    std::lock_guard<std::mutex> lock(g_cfg_mutex);
    g_cfg_overrides.clear();
    g_cfg_removed.clear();
}

void hesk_stub__err_ext_set(const char *text)
{
    // Acts on the calling thread alone. An empty text counts as set; NULL does not.
    t_ext_set = text != nullptr;
    t_ext_text = text ? text : "";
}

}  // extern "C"
