// Tenant proxy stand-in: scripted answers, recorded calls.
#include "webservices_hesk.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hesk_lowlevel.h"

namespace {

using Row = std::vector<std::string>;

// What one operation answers until it is replaced, used up or reset. It holds the raw rows text,
// which is split again for each call that takes it.
struct Script {
    int status = 0;
    // Tells a NULL rows argument from an empty text. With both, rows is "", but a text operation
    // hands back an empty string for the empty text and stores nothing for NULL.
    bool has_rows = false;
    std::string rows;
    int left = 0;  // calls left; 0 = no limit
};

// State shared by the whole library. The mutex guards the other members and is not recursive, so
// code that holds it must not call whole_fields(), put() or records(), which may lock it again.
struct State {
    std::mutex mutex;
    // Keyed by the operation name without its prefix, as given to take(). An operation with no
    // entry here is unscripted.
    std::map<std::string, Script> scripts;
    std::map<std::string, int> counts;
    std::string calls;
    bool whole_fields = false;
};

// The one State is built on first use and lives until the program ends, so it does not depend on
// the order in which static objects are set up.
State &state()
{
    static State s;
    return s;
}

// Keeps empty parts: "a,,b" gives "a", "" and "b", and "a," gives "a" and "". An empty text gives
// one empty part, not none, so callers that want nothing from an empty text test for it first.
std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(sep, start);
        // Without a further separator the count is npos, which makes substr take the rest of the
        // text.
        parts.push_back(text.substr(start, pos == std::string::npos ? pos : pos - start));
        if (pos == std::string::npos) return parts;
        start = pos + 1;
    }
}

// One scripted answer: status, the whole text, its lines and their fields.
struct Answer {
    int status = 0;
    bool has_rows = false;
    std::string text;
    std::vector<std::string> lines;
    // Parallel to lines: rows[i] holds the fields of lines[i].
    std::vector<Row> rows;

    // Expects lines and rows to be empty, since it appends to rows. An empty text gives no rows at
    // all.
    void parse()
    {
        if (!text.empty()) lines = split(text, '\n');
        // Drops only the one empty line that a final '\n' leaves. "a|b\n" is one row; "a|b\n\n" is
        // two, the second with a single empty field.
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        for (const auto &line : lines) rows.push_back(split(line, '|'));
    }
    size_t count() const { return rows.size(); }
    // A field that the row lacks reads as empty, so short rows are allowed. The row itself is not
    // checked and must be below count(). The reference stays valid as long as the Answer does, or
    // for the whole run when it is the shared empty string.
    const std::string &field(size_t row, size_t i) const
    {
        static const std::string empty;
        return i < rows[row].size() ? rows[row][i] : empty;
    }
};

// Builds the "key=value ..." part of a recorded call.
struct Args {
    std::string s;
    // Returns the object itself so that calls can be chained; the pairs appear in the record in
    // the order of the calls.
    Args &text(const char *key, const std::string &value)
    {
        s += ' ';
        s += key;
        s += '=';
        // Line breaks are written as two visible characters, because the record keeps one line per
        // call and a raw '\n' would split it.
        for (char c : value) {
            if (c == '\n') s += "\\n";
            else if (c == '\r') s += "\\r";
            else s += c;
        }
        return *this;
    }
    Args &text(const char *key, const char *value)
    {
        // The explicit std::string picks the other overload; passing the pointer on would call
        // this one again without end.
        return text(key, std::string(value != nullptr ? value : "(null)"));
    }
    Args &num(const char *key, long value) { return text(key, std::to_string(value)); }
    // Records 1 or 0 in place of the text itself. NULL and an empty text both count as not
    // present.
    Args &present(const char *key, const char *value)
    {
        return num(key, value != nullptr && value[0] != '\0' ? 1 : 0);
    }
};

std::string indexed(const char *key, int i) { return key + std::to_string(i); }

// A fixed text field, read no further than its size.
template <size_t N>
std::string fld(const char (&field)[N])
{
    // strnlen stops at N, so a field filled to its last byte without a terminator is read whole
    // and no further.
    return std::string(field, strnlen(field, N));
}

// Takes the lock for the time of the read only. The caller must not hold it already.
bool whole_fields()
{
    State &st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    return st.whole_fields;
}

// Stores a text in a field whose size N comes from the array type. With N = 4, "abcd" becomes
// "abc" plus a terminator, or all four letters without one in the whole-fields mode. Bytes after
// the terminator keep what the record held before.
template <size_t N>
void put(char (&field)[N], const std::string &value)
{
    // The length is tested first, so the lock is taken only for values that do not fit with their
    // terminator.
    if (value.size() >= N && whole_fields()) {
        memcpy(field, value.data(), N);  // no terminator
        return;
    }
    size_t len = value.size() < N - 1 ? value.size() : N - 1;
    memcpy(field, value.data(), len);
    field[len] = '\0';
}

// Reads the leading decimal number: "12x" gives 12, while an empty or non-numeric text gives 0.
// Missing number fields therefore become 0.
int to_int(const std::string &text) { return static_cast<int>(strtol(text.c_str(), nullptr, 10)); }

// Records the call; true with the answer when the operation is scripted.
bool take(const char *op, const Args &args, Answer &answer)
{
    State &st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    // Recording and counting come before the script lookup, so that unscripted calls are also seen
    // by the control functions.
    st.calls += op;
    st.calls += args.s;
    st.calls += '\n';
    ++st.counts[op];
    auto it = st.scripts.find(op);
    // The answer is left as it was, with status 0. Callers must go by the return value here, not
    // by the status.
    if (it == st.scripts.end()) return false;
    answer.status = it->second.status;
    answer.has_rows = it->second.has_rows;
    // A copy, because the script may be erased just below and may be replaced by a later call.
    answer.text = it->second.rows;
    // With times = 2 the first call leaves 1, the second reaches 0 and erases the script, and the
    // third finds the operation unscripted. A script without a limit has left = 0 and fails the
    // first test, so it is never counted down.
    if (it->second.left > 0 && --it->second.left == 0) st.scripts.erase(it);
    answer.parse();
    return true;
}

// Cleared memory from the base library's allocator, as the caller will release it there. Callers
// ask for at least one element, so they can treat NULL as a lack of memory.
template <class T>
T *alloc(size_t n)
{
    return static_cast<T *>(hesk__mem_calloc(n, sizeof(T), 1, __FILE__, __LINE__));
}

// Records of text fields handed back: cleared, or in the whole-fields mode
// filled with a byte that is not a terminator.
template <class T>
T *records(size_t n)
{
    // The fill covers reserved bytes, numbers and pointers too, so a user of records() has to set
    // each pointer member itself before anything reads it.
    T *p = alloc<T>(n);
    if (p != nullptr && whole_fields()) memset(static_cast<void *>(p), '~', n * sizeof(T));
    return p;
}

void release(void *p)
{
    if (p != nullptr) hesk__mem_free(p, 1, __FILE__, __LINE__);
}

// Frees the first n texts and then the array. A NULL list is accepted, which lets callers use one
// error path whether or not the list was made.
void release_list(char **list, size_t n)
{
    if (list == nullptr) return;
    for (size_t i = 0; i < n; ++i) release(list[i]);
    release(list);
}

// A text list of n entries from column col of the rows (col < 0: whole lines).
char **text_list(const Answer &a, int col)
{
    char **list = alloc<char *>(a.count());
    if (list == nullptr) return nullptr;
    for (size_t i = 0; i < a.count(); ++i) {
        const std::string &t = col < 0 ? a.lines[i] : a.field(i, static_cast<size_t>(col));
        list[i] = hesk__str_dup_fn(t.c_str(), __FILE__, __LINE__);
        if (list[i] == nullptr) {
            // Only the i entries before the failed one were made, so exactly those are released
            // with the array.
            release_list(list, i);
            return nullptr;
        }
    }
    return list;
}

Args search_args(const kvr_part_pkg_search_t *search)
{
    Args a;
    if (search == nullptr) return a.text("search", nullptr);
    a.num("maxResults", search->maxResults)
        .text("manufacturerId", fld(search->manufacturerId))
        .text("mpn", fld(search->mpn))
        .text("mpnAttribute", fld(search->mpnAttribute))
        .text("mcodeAttribute", fld(search->mcodeAttribute))
        .num("filtersNum", search->filtersNum);
    // filtersNum is recorded as given, but filters are read only when the array is there, so a
    // count without an array still gives a complete record.
    for (int i = 0; search->filters != nullptr && i < search->filtersNum; ++i) {
        const kvr_search_filter_t &f = search->filters[i];
        a.text(indexed("filter", i).c_str(),
               fld(f.name) + "|" + fld(f.category) + "|" + fld(f.prefix) + "|" +
                   fld(f.predicate) + "|" + fld(f.value) + "|" + fld(f.betweenMaxValue) + "|" +
                   fld(f.betweenMinValue));
    }
    return a;
}

Args alias_args(const kvr_alias_descr_t *alias)
{
    Args a;
    if (alias == nullptr) return a.text("alias", nullptr);
    return a.text("guid", fld(alias->guid))
        .text("manufacturer", fld(alias->manufacturer))
        .text("mcode", fld(alias->mcode))
        .text("customer", fld(alias->customer))
        .text("customer_id", fld(alias->customer_id))
        .num("alias_type", alias->alias_type);
}

// Takes the Args by value and returns it extended, so pairs the caller has already put in, such as
// the customer, come before the count.
Args name_list_args(Args a, char **names, int count)
{
    // The count is recorded even when names is NULL. A NULL entry inside the list reads "(null)".
    a.num("count", count);
    for (int i = 0; names != nullptr && i < count; ++i)
        a.text(indexed("name", i).c_str(), names[i]);
    return a;
}

// The text operations: the whole scripted text, a new buffer for the caller.
int text_answer(const char *op, const Args &args, char **text, int *length)
{
    Answer a;
    // The call is recorded, and one use of a limited script spent, before the output reference is
    // looked at. The other operations keep the same order.
    if (!take(op, args, a)) return WEBSERVICES_NOT_AVAILABLE;
    if (a.status != 0) return a.status;
    if (text == nullptr) return WEBSERVICES_BAD_ARGUMENT;
    // Success with no text: both *text and *length keep the caller's values.
    if (!a.has_rows) return 0;
    char *copy = hesk__str_dup_fn(a.text.c_str(), __FILE__, __LINE__);
    if (copy == nullptr) return WEBSERVICES_NO_MEMORY;
    *text = copy;
    // Length in bytes without the terminator. The text is handed over unsplit, so a final '\n' is
    // part of it and is counted.
    if (length != nullptr) *length = static_cast<int>(a.text.size());
    return 0;
}

int temporary_answer(const char *op, const Args &args, bool *reply_ok)
{
    Answer a;
    if (!take(op, args, a)) return WEBSERVICES_NOT_AVAILABLE;
    if (a.status != 0) return a.status;
    if (reply_ok == nullptr) return WEBSERVICES_BAD_ARGUMENT;
    // The whole text is compared, ignoring case: "TRUE" gives true, while "1", an empty text or
    // "true" followed by '\n' gives false.
    if (a.has_rows) *reply_ok = strcasecmp(a.text.c_str(), "true") == 0;
    return 0;
}

// "key=value;..." into the matches of a vendor validation.
void fill_vendor(kvr_vendor_validation_t &v, const std::string &manufacturer,
                 const std::string &type, const std::string &matches)
{
    // The record must come in cleared, since matchesNum is used below as the running index.
    put(v.manufacturer, manufacturer);
    put(v.type, type);
    // split() would turn an empty text into one empty part, which would then be counted as a
    // match.
    if (matches.empty()) return;
    for (const auto &m : split(matches, ';')) {
        if (v.matchesNum >= 10) break;
        // Only the first '=' divides: "k=x=y" gives key "k" and value "x=y". A part without '='
        // becomes a key with an empty value.
        size_t eq = m.find('=');
        kvr_vendor_match_t &slot = v.matches[v.matchesNum++];
        put(slot.key, m.substr(0, eq));
        put(slot.value, eq == std::string::npos ? std::string() : m.substr(eq + 1));
    }
}

// Fills one cleared record from row r: columns 0 to 3 are the part's texts, 4 the match type, 5 to
// 7 the vendor validation and 8 the candidate list. candidatesNum has to start at 0, as it serves
// as the index of the next free slot.
void fill_result_part(kvr_tenant_result_part_t &p, const Answer &a, size_t r)
{
    put(p.partData.cpn, a.field(r, 0));
    put(p.partData.mpn, a.field(r, 1));
    put(p.partData.manufacturer, a.field(r, 2));
    put(p.partData.mcode, a.field(r, 3));
    p.matchType = to_int(a.field(r, 4));
    fill_vendor(p.vendorValidation, a.field(r, 5), a.field(r, 6), a.field(r, 7));
    const std::string &cands = a.field(r, 8);
    if (cands.empty()) return;
    for (const auto &c : split(cands, ';')) {
        if (p.candidatesNum >= 100) break;
        Row f = split(c, ',');
        // Brings the row to exactly seven fields, so f[0] to f[6] exist. For "M1,C1" the missing
        // ones become empty texts, which read as 0 and not recommended; fields beyond the seventh
        // are dropped.
        f.resize(7);
        kvr_part_candidate_t &slot = p.candidates[p.candidatesNum++];
        put(slot.mpn, f[0]);
        put(slot.mcode, f[1]);
        put(slot.pkgName, f[2]);
        slot.reason = to_int(f[3]);
        slot.location = to_int(f[4]);
        slot.status = to_int(f[5]);
        // Goes by the number, so "1" is recommended while the word "true" reads as 0 and is not.
        slot.recommended = to_int(f[6]) != 0;
    }
}

}  // namespace

extern "C" {

int webservices__proxy_login(unsigned char flag, const kvr_login_record_t *login)
{
    // Stands in for a missing record, so that a NULL login is recorded as four texts that are not
    // present. It is not an error here: the scripted status is returned either way.
    kvr_login_record_t none = {};
    const kvr_login_record_t &l = login != nullptr ? *login : none;
    Args args;
    args.num("flag", flag)
        .present("version", l.version)
        .present("raw_version", l.raw_version)
        .present("transportVersion", l.transportVersion)
        .present("time_stamp", l.time_stamp);
    Answer a;
    if (!take("login", args, a)) return WEBSERVICES_NOT_AVAILABLE;
    return a.status;
}

int webservices__proxy_find_part(const kvr_part_pkg_search_t *search,
                                 kvr_search_response_t *result)
{
    Answer a;
    if (!take("find_part", search_args(search), a)) return WEBSERVICES_NOT_AVAILABLE;
    if (a.status != 0) return a.status;
    if (result == nullptr) return WEBSERVICES_BAD_ARGUMENT;
    kvr_part_key_t *keys = nullptr;
    // No allocation without rows; the caller then gets a null array and a count of 0.
    if (a.count() > 0) {
        keys = records<kvr_part_key_t>(a.count());
        if (keys == nullptr) return WEBSERVICES_NO_MEMORY;
        for (size_t i = 0; i < a.count(); ++i) {
            put(keys[i].mcode, a.field(i, 0));
            put(keys[i].mpn, a.field(i, 1));
        }
    }
    // The result is written only once everything has succeeded, so an earlier return leaves the
    // caller's record unchanged.
    result->part_keys = keys;
    result->num = static_cast<int>(a.count());
    return 0;
}

int webservices__proxy_find_package(const kvr_part_pkg_search_t *search,
                                    kvr_search_response_t *result)
{
    Answer a;
    if (!take("find_package", search_args(search), a)) return WEBSERVICES_NOT_AVAILABLE;
    if (a.status != 0) return a.status;
    if (result == nullptr) return WEBSERVICES_BAD_ARGUMENT;
    char **names = nullptr, **guids = nullptr;
    if (a.count() > 0) {
        names = text_list(a, 0);
        guids = names != nullptr ? text_list(a, 1) : nullptr;
        // Reached when either list failed. Names may be NULL or complete at this point, and
        // release_list() handles both; nothing is handed back.
        if (guids == nullptr) {
            release_list(names, a.count());
            return WEBSERVICES_NO_MEMORY;
        }
    }
    result->pkg_names = names;
    result->pkg_guids = guids;
    result->num = static_cast<int>(a.count());
    return 0;
}

int webservices__proxy_find_part_with_constraints_extended(const kvr_part_pkg_search_t *search,
                                                           char **text)
{
    // NULL for the length: this operation has no length output, and text_answer() then skips it.
    return text_answer("find_part_with_constraints_extended", search_args(search), text,
                       nullptr);
}

int webservices__proxy_get_parts_geometry(const kvr_parts_arr_t *parts, char **text, int *length)
{
    Args args;
    if (parts == nullptr) {
        args.text("parts", nullptr);
    } else {
        args.num("flag", parts->flag).num("count", parts->count).num("count2", parts->count2);
        // Only count sets how many keys are read; count2 is recorded but not used as a bound.
        for (int i = 0; parts->keys != nullptr && i < parts->count; ++i)
            args.text(indexed("key", i).c_str(),
                      fld(parts->keys[i].mcode) + "|" + fld(parts->keys[i].mpn));
    }
    return text_answer("get_parts_geometry", args, text, length);
}

int webservices__proxy_get_package_by_name(const char *names, const char *separator, char **text)
{
    return text_answer("get_package_by_name", Args().text("names", names).text("separator", separator),
                       text, nullptr);
}

int webservices__proxy_get_part_metadata(char **text)
{
    return text_answer("get_part_metadata", Args(), text, nullptr);
}

int webservices__proxy_get_package_metadata(char **text)
{
    return text_answer("get_package_metadata", Args(), text, nullptr);
}

int webservices__proxy_get_all_manufacturers(kvr_manufacturer_list_t *list)
{
    Answer a;
    if (!take("get_all_manufacturers", Args(), a)) return WEBSERVICES_NOT_AVAILABLE;
    if (a.status != 0) return a.status;
    if (list == nullptr) return WEBSERVICES_BAD_ARGUMENT;
    kvr_manufacturer_rec_t *items = nullptr;
    if (a.count() > 0) {
        // In the whole-fields mode these records start out full of '~' bytes, block1 and block2
        // included.
        items = records<kvr_manufacturer_rec_t>(a.count());
        if (items == nullptr) return WEBSERVICES_NO_MEMORY;
        for (size_t i = 0; i < a.count(); ++i) {
            kvr_manufacturer_rec_t &m = items[i];
            put(m.guid, a.field(i, 0));
            put(m.text1, a.field(i, 1));
            put(m.text2, a.field(i, 2));
            put(m.text3, a.field(i, 3));
            // Both pointers are set before either is tested, so the cleanup below finds a real
            // block or NULL in them, never fill bytes.
            m.block1 = alloc<unsigned char>(16);
            m.block2 = alloc<unsigned char>(16);
            if (m.block1 == nullptr || m.block2 == nullptr) {
                // Stops at record i on purpose. Later records have not had their block pointers
                // set, and in the whole-fields mode those hold '~' bytes that must not be passed
                // to release().
                for (size_t j = 0; j <= i; ++j) {
                    release(items[j].block1);
                    release(items[j].block2);
                }
                release(items);
                return WEBSERVICES_NO_MEMORY;
            }
        }
    }
    list->items = items;
    list->count = static_cast<int>(a.count());
    return 0;
}

int webservices__proxy_get_all_aliases(const char *customer, const char *customer_id,
                                       char ***rows, int *count)
{
    Answer a;
    if (!take("get_all_aliases", Args().text("customer", customer).text("customer_id", customer_id),
              a))
        return WEBSERVICES_NOT_AVAILABLE;
    if (a.status != 0) return a.status;
    if (rows == nullptr || count == nullptr) return WEBSERVICES_BAD_ARGUMENT;
    char **list = nullptr;
    // Column -1 copies whole lines, so the '|' characters stay in each text. The list is built
    // only when there are rows, so NULL here means a lack of memory.
    if (a.count() > 0 && (list = text_list(a, -1)) == nullptr) return WEBSERVICES_NO_MEMORY;
    *rows = list;
    *count = static_cast<int>(a.count());
    return 0;
}

int webservices__proxy_add_manufacturer_alias(const kvr_alias_descr_t *alias)
{
    Answer a;
    if (!take("add_manufacturer_alias", alias_args(alias), a)) return WEBSERVICES_NOT_AVAILABLE;
    return a.status;
}

int webservices__proxy_update_manufacturer_alias(const kvr_alias_descr_t *alias)
{
    Answer a;
    if (!take("update_manufacturer_alias", alias_args(alias), a)) return WEBSERVICES_NOT_AVAILABLE;
    return a.status;
}

int webservices__proxy_remove_manufacturer_alias(const char *customer, const char *alias_name,
                                                 const char *guid)
{
    Answer a;
    Args args;
    args.text("customer", customer).text("alias_name", alias_name).text("guid", guid);
    if (!take("remove_manufacturer_alias", args, a)) return WEBSERVICES_NOT_AVAILABLE;
    return a.status;
}

int webservices__proxy_get_all_customers(char ***names, char ***ids, int *count)
{
    Answer a;
    if (!take("get_all_customers", Args(), a)) return WEBSERVICES_NOT_AVAILABLE;
    if (a.status != 0) return a.status;
    if (names == nullptr || ids == nullptr || count == nullptr) return WEBSERVICES_BAD_ARGUMENT;
    char **n = nullptr, **d = nullptr;
    if (a.count() > 0) {
        n = text_list(a, 0);
        d = n != nullptr ? text_list(a, 1) : nullptr;
        // As with the packages, the two lists are handed over together or not at all: when the ids
        // fail, the names already made are released.
        if (d == nullptr) {
            release_list(n, a.count());
            return WEBSERVICES_NO_MEMORY;
        }
    }
    *names = n;
    *ids = d;
    *count = static_cast<int>(a.count());
    return 0;
}

int webservices__proxy_add_customer(const char *name, const char *id)
{
    Answer a;
    if (!take("add_customer", Args().text("name", name).text("id", id), a))
        return WEBSERVICES_NOT_AVAILABLE;
    return a.status;
}

int webservices__proxy_add_temporary_by_part(char (*texts)[KVR_TEXT_SIZE], bool *reply_ok)
{
    // Four consecutive texts are read whenever texts is not NULL, so the caller must supply all of
    // them.
    Args args;
    if (texts == nullptr)
        args.text("texts", nullptr);
    else
        args.text("mpn", fld(texts[0]))
            .text("mcode", fld(texts[1]))
            .text("mpn_existing", fld(texts[2]))
            .text("mcode_existing", fld(texts[3]));
    return temporary_answer("add_temporary_by_part", args, reply_ok);
}

int webservices__proxy_add_temporary_by_package(char (*texts)[KVR_TEXT_SIZE], bool *reply_ok)
{
    Args args;
    // Reads three texts, one fewer than the operation by part.
    if (texts == nullptr)
        args.text("texts", nullptr);
    else
        args.text("mpn", fld(texts[0])).text("mcode", fld(texts[1])).text("package", fld(texts[2]));
    return temporary_answer("add_temporary_by_package", args, reply_ok);
}

int webservices__proxy_bom_validation(const kvr_tenant_parts_request_t *parts,
                                      const kvr_tenant_bom_options_t *options,
                                      kvr_tenant_bom_result_t *result)
{
    Args args;
    if (parts == nullptr) args.text("parts", nullptr);
    else args.num("num", parts->num);
    if (options == nullptr)
        args.text("options", nullptr);
    else
        args.text("customer", options->customer).text("raw_version", options->raw_version);
    // The part list comes last in the record, after num and the option texts. Of a part's numbers
    // only bodyX is written.
    for (int i = 0; parts != nullptr && parts->partsRawData != nullptr && i < parts->num; ++i) {
        const kvr_raw_part_t &p = parts->partsRawData[i];
        args.text(indexed("part", i).c_str(), fld(p.cpn) + "|" + fld(p.mpn) + "|" +
                                                   fld(p.manufacturer) + "|" + fld(p.mcode) +
                                                   "|" + std::to_string(p.bodyX));
    }
    Answer a;
    if (!take("bom_validation", args, a)) return WEBSERVICES_NOT_AVAILABLE;
    if (a.status != 0) return a.status;
    if (result == nullptr) return WEBSERVICES_BAD_ARGUMENT;
    kvr_tenant_result_part_t *out = nullptr;
    if (a.count() > 0) {
        // Uses alloc() and not records(), even in the whole-fields mode: filling counts on
        // candidatesNum and matchesNum starting at 0. With '~' in them both would already be past
        // their limits and no match or candidate would be stored.
        out = alloc<kvr_tenant_result_part_t>(a.count());
        if (out == nullptr) return WEBSERVICES_NO_MEMORY;
        for (size_t i = 0; i < a.count(); ++i) fill_result_part(out[i], a, i);
    }
    result->parts = out;
    result->num = static_cast<int>(a.count());
    return 0;
}

int webservices__proxy_manuf_validation(const char *customer, char **names, int count,
                                        kvr_tenant_manuf_result_t *result)
{
    Answer a;
    if (!take("manuf_validation", name_list_args(Args().text("customer", customer), names, count),
              a))
        return WEBSERVICES_NOT_AVAILABLE;
    if (a.status != 0) return a.status;
    if (result == nullptr) return WEBSERVICES_BAD_ARGUMENT;
    kvr_vendor_validation_t *out = nullptr;
    if (a.count() > 0) {
        // Cleared memory here as well, because fill_vendor() counts up from a matchesNum of 0.
        out = alloc<kvr_vendor_validation_t>(a.count());
        if (out == nullptr) return WEBSERVICES_NO_MEMORY;
        for (size_t i = 0; i < a.count(); ++i)
            fill_vendor(out[i], a.field(i, 0), a.field(i, 1), a.field(i, 2));
    }
    result->vendorData = out;
    result->num = static_cast<int>(a.count());
    return 0;
}

int webservices__proxy_get_parts_by_cpn(char **names, int count, kvr_tenant_cpn_result_t *result)
{
    Answer a;
    if (!take("get_parts_by_cpn", name_list_args(Args(), names, count), a))
        return WEBSERVICES_NOT_AVAILABLE;
    if (a.status != 0) return a.status;
    if (result == nullptr) return WEBSERVICES_BAD_ARGUMENT;
    kvr_tenant_cpn_key_t *keys = nullptr;
    if (a.count() > 0) {
        // Only cpn, mpn and manufacturerId are set below. The reserved bytes stay zero, or '~' in
        // the whole-fields mode.
        keys = records<kvr_tenant_cpn_key_t>(a.count());
        if (keys == nullptr) return WEBSERVICES_NO_MEMORY;
        for (size_t i = 0; i < a.count(); ++i) {
            put(keys[i].cpn, a.field(i, 0));
            put(keys[i].mpn, a.field(i, 1));
            put(keys[i].manufacturerId, a.field(i, 2));
        }
    }
    result->part_keys = keys;
    result->num = static_cast<int>(a.count());
    return 0;
}

int webservices__proxy_get_parts_by_cpn_inuse(int *in_use)
{
    Answer a;
    if (!take("get_parts_by_cpn_inuse", Args(), a)) return WEBSERVICES_NOT_AVAILABLE;
    if (a.status != 0) return a.status;
    if (in_use == nullptr) return WEBSERVICES_BAD_ARGUMENT;
    // Without rows the caller's value stays. An empty rows text is different: it sets the value to
    // 0.
    if (a.has_rows) *in_use = to_int(a.text);
    return 0;
}

void webservices_stub__script(const char *operation, int status, const char *rows, int times)
{
    if (operation == nullptr) return;
    State &st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    // Finds the operation's script or creates one. All four members are then set, so nothing of an
    // earlier script remains, including its count of calls left.
    Script &s = st.scripts[operation];
    s.status = status;
    s.has_rows = rows != nullptr;
    // The rows are copied, so the caller's buffer may be changed or freed afterwards.
    s.rows = rows != nullptr ? rows : "";
    // Zero and negative values both mean no limit.
    s.left = times > 0 ? times : 0;
}

void webservices_stub__reset(void)
{
    State &st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    // Clears the whole state under one lock, so a call on another thread sees it either before or
    // after the reset, not half done.
    st.scripts.clear();
    st.counts.clear();
    st.calls.clear();
    st.whole_fields = false;
}

void webservices_stub__whole_fields(int on)
{
    State &st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.whole_fields = on != 0;
}

const char *webservices_stub__calls(void)
{
    State &st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    // Points into the shared text itself. The lock covers only fetching the pointer, and the next
    // recorded call may move the text, so a caller that needs it longer has to copy it.
    return st.calls.c_str();
}

int webservices_stub__call_count(const char *operation)
{
    State &st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (operation == nullptr) {
        // Sums the counts of all operations, unscripted calls included.
        int total = 0;
        for (const auto &c : st.counts) total += c.second;
        return total;
    }
    // Uses find() because the index operator would add an entry for an operation that was never
    // called.
    auto it = st.counts.find(operation);
    return it == st.counts.end() ? 0 : it->second;
}

}  // extern "C"
