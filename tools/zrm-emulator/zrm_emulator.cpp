// zrm-emulator: a local stand-in of the parts-library service for the demo, the
// integration tests and the benchmarks.
//
// Plain HTTP serves classic mode; with --tls it serves HTTPS (direct mode), where
// the raw replies (parts geometry, packages by name, extended part search) are
// enciphered with the security stand-in, after gzip when the request accepts it.
// Replies come from a JSON catalogue; tests script answers and read what was
// received through the control paths under "/__emulator/".
#include <httplib.h>

#include "emu_catalogue.h"
#include "emu_state.h"
#include "hesk_infrasecure.h"
#include "hesk_lowlevel.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <dirent.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef KVR_DEFAULT_CATALOGUE
// Default of --catalogue when the build sets none; main skips loading when the option ends up
// empty.
#define KVR_DEFAULT_CATALOGUE ""
#endif

namespace {

namespace pt = boost::property_tree;

const char kRestPrefix[] = "/zrmservices/rest/";
const char kControlPrefix[] = "/__emulator/";
const char kKeyName[] = "HvvhkmbAqxYndwx";
// Length in bytes of the decoded key data; Cipher::load refuses any other.
const int kKeyDataLen = 548;

// Set by the signal watcher in main. pause and write_all poll it, so a long delay or an endless
// answer ends at shutdown.
std::atomic<bool> g_stopping{false};

// ---- texts ------------------------------------------------------------------------------

bool starts_with(const std::string &s, const std::string &prefix)
{
    // compare clamps its length to the text, so a text shorter than the prefix is merely unequal.
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Checks the pattern of lead and continuation bytes, not the code points. The bytes C3 A9 pass; a
// lone E9 announces two more bytes that are not there and fails, which makes jstr take the text as
// Latin-1.
bool valid_utf8(const std::string &s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = (unsigned char)s[i];
        // The number of continuation bytes the lead byte announces; 9 marks a byte that cannot
        // start a character.
        const size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        if (n == 9 || i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k)
            if (((unsigned char)s[i + k] >> 6) != 2) return false;
        i += n + 1;
    }
    return true;
}

// A JSON string literal; bytes that are not UTF-8 are taken as Latin-1.
std::string jstr(const std::string &s) { return emu_catalogue::json_quote(s, !valid_utf8(s)); }

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four characters, a short last group being padded: "A" gives "QQ==".
std::string b64encode(const std::string &in)
{
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    for (size_t i = 0; i < in.size(); i += 3) {
        uint32_t v = (uint32_t)(unsigned char)in[i] << 16;
        if (i + 1 < in.size()) v |= (uint32_t)(unsigned char)in[i + 1] << 8;
        if (i + 2 < in.size()) v |= (unsigned char)in[i + 2];
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += i + 1 < in.size() ? kB64[(v >> 6) & 63] : '=';
        out += i + 2 < in.size() ? kB64[v & 63] : '=';
    }
    return out;
}

// Takes base64 broken into lines or padded short. On failure out may hold the part decoded so far.
bool b64decode(const std::string &in, std::string &out)
{
    out.clear();
    uint32_t acc = 0;
    int bits = 0;
    bool padded = false;
    for (char c : in) {
        if (c == '\r' || c == '\n' || c == ' ') continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        const char *p = strchr(kB64, c);
        // strchr also finds the terminating zero of kB64, so a zero byte needs its own test. Data
        // after a '=' is refused as well.
        if (c == '\0' || p == nullptr || padded) return false;
        // Bits shifted out at the top were already written to out, so the accumulator needs no
        // masking.
        acc = (acc << 6) | (uint32_t)(p - kB64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += (char)((acc >> bits) & 0xFF);
        }
    }
    // "QQ==" leaves 4 unused bits and passes; a single leftover character leaves 6, too few for a
    // byte, and fails.
    return bits < 6;
}

// A child tree, or an empty one when there is none.
const pt::ptree &child(const pt::ptree &t, const char *key)
{
    // Static, so the returned reference stays valid. A reference to a found child lives only as
    // long as the tree passed in.
    static const pt::ptree empty;
    auto c = t.get_child_optional(key);
    return c ? *c : empty;
}

bool parse_json(const std::string &text, pt::ptree &tree)
{
    try {
        std::istringstream in(text);
        pt::read_json(in, tree);
        return true;
    } catch (const pt::ptree_error &) {
        return false;
    }
}

// ---- the key and the security stand-in --------------------------------------------------

// Reads the key data as the library does: setting "zrm_key_data", base64 of 548 bytes.
class Cipher {
public:
    // Has to run before encrypt, which fails while key_ is empty. main treats a failure here as
    // fatal only in direct mode.
    bool load()
    {
        const char *text = nullptr;
        int is_set = 0;
        if (hesk__cfg_get_text("zrm_key_data", &text, &is_set) != HESK_OK || !is_set || !text) {
            error_ = "setting zrm_key_data is not available";
            return false;
        }
        unsigned char *data = nullptr;
        int len = 0;
        const int st = hesk__str_decode64(text, &data, (int)strlen(text), &len);
        // key_ is filled only from a clean decode of the exact length, so key_ being non-empty is
        // the sign of success used below and in encrypt.
        if (st == HESK_OK && len == kKeyDataLen) key_.assign(data, data + len);
        // The buffer is released whether or not its contents were accepted.
        if (data) hesk__mem_free(data, 1, __FILE__, __LINE__);
        if (key_.empty()) error_ = "setting zrm_key_data does not hold 548 bytes of base64";
        return !key_.empty();
    }

    bool encrypt(const std::string &in, std::string &out)
    {
        // The key data is set by one call and used by the next, so the lock keeps the pair
        // together when several workers encipher at once.
        std::lock_guard<std::mutex> lock(mutex_);
        if (key_.empty() || hesk__isec_set_keydata(key_.data(), (int)key_.size()) != HESK_ISEC_OK)
            return false;
        unsigned char *buf = nullptr;
        int len = 0;
        if (hesk__isec_encrypt_buffer(in.data(), (int)in.size(), kKeyName, &buf, &len) !=
            HESK_ISEC_OK)
            return false;
        // The result arrives in a buffer of its own and in has been used by now, so in and out may
        // be the same string, as from_catalogue and scripted pass them.
        out.assign((const char *)buf, (size_t)len);
        free(buf);
        return true;
    }

    const std::string &error() const { return error_; }

private:
    std::mutex mutex_;
    std::vector<unsigned char> key_;
    std::string error_;
};

// ---- catalogue --------------------------------------------------------------------------

using emu_catalogue::FieldAliases;
using emu_catalogue::Filter;
using emu_catalogue::Record;
using emu_catalogue::Validation;
using emu_catalogue::bom_part;
using emu_catalogue::find_package;
using emu_catalogue::find_part;
using emu_catalogue::get;
using emu_catalogue::gzip;
using emu_catalogue::ieq;
using emu_catalogue::like;
using emu_catalogue::lower;
using emu_catalogue::matches;
using emu_catalogue::number;
using emu_catalogue::parse_filters;
using emu_catalogue::part_json;
using emu_catalogue::split;
using emu_catalogue::text_of;
using emu_catalogue::validate_manufacturer;
using emu_catalogue::validation_json;

// Adds the version text to the shared catalogue. load fills only the base part, so the text stays
// at its default unless main replaces it from --version-text.
struct Catalogue : emu_catalogue::Catalogue {
    std::string version = "5.2.0-April 28 2019-0-2.1";
};

bool load_catalogue(const std::string &path, Catalogue &cat, std::string &error)
{
    try {
        emu_catalogue::load(path, cat);
    } catch (const pt::ptree_error &e) {
        // Only property tree errors become a message; another exception would pass on to main.
        error = e.what();
        return false;
    }
    return true;
}

// Filter attributes of the catalogue's records, customers' included.
const FieldAliases &record_aliases()
{
    // One table serves the part, package and customer searches. "customer_name" is thus compared
    // with a record's "name".
    static const FieldAliases aliases = {
        {"manufacturer.mcode", "mcode"}, {"manufacturer.name", "manufacturer"},
        {"package.name", "package"},     {"customer_name", "name"},
        {"customer_guid", "guid"}};
    return aliases;
}

// ---- replies of the service ---------------------------------------------------------------

struct Reply {
    int status = 200;
    std::string body;
    std::string type = "application/json";
    bool raw = false;  // enciphered (and gzipped) in direct mode
};

Reply text_reply(const std::string &text, int status = 200)
{
    Reply r;
    r.status = status;
    r.body = text;
    r.type = "text/plain";
    return r;
}

Reply bad_request(const std::string &why) { return text_reply(why, 400); }

// Made for a single route call and holding references to the request and the catalogue, so it must
// not be kept beyond the call.
struct Ctx {
    const httplib::Request &req;
    const Catalogue &cat;
    std::string rest;  // path behind the service prefix
};

// -1 means no limit. Text that is not a number counts as 0, which lets no record through.
long limit_of(const Ctx &c)
{
    if (!c.req.has_param("maxNumberOfResults")) return -1;
    return atol(c.req.get_param_value("maxNumberOfResults").c_str());
}

// A negative value means no limit, so -1 and 5 give 5, while 3 and 5 give 3.
long smaller_limit(long a, long b)
{
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

// Filter document of a search body: the XML itself, its base64 form, or the JSON
// object {"maxResults":N,"filtersXml":"<base64 or null>"}.
bool search_filters(const Ctx &c, std::vector<Filter> &filters, long &limit)
{
    limit = limit_of(c);
    const std::string &body = c.req.body;
    // The first character that is not blank tells the three forms apart: '{' for the JSON object,
    // '<' for the XML, anything else for base64.
    const size_t first = body.find_first_not_of(" \t\r\n");
    std::string doc;
    if (first != std::string::npos && body[first] == '{') {
        pt::ptree tree;
        if (!parse_json(body, tree)) return false;
        limit = smaller_limit(limit, tree.get("maxResults", -1L));
        // The property tree keeps a JSON null as the text "null", so a null and a missing key both
        // mean no filter document.
        const std::string enc = tree.get("filtersXml", "null");
        if (enc != "null" && !b64decode(enc, doc)) return false;
    } else if (first != std::string::npos && body[first] == '<') {
        doc = body;
    } else if (first != std::string::npos && !b64decode(body, doc)) {
        return false;
    }
    // Without a document the filter list stays empty and every record matches, up to the limit.
    return doc.empty() || parse_filters(doc, filters);
}

// Walks the records in catalogue order and joins what emit makes of the matching ones into a JSON
// array. emit has to return one complete JSON value.
template <typename Emit>
Reply search(const Ctx &c, const std::vector<Record> &records, Emit emit)
{
    std::vector<Filter> filters;
    long limit;
    if (!search_filters(c, filters, limit)) return bad_request("malformed filter document");
    std::string out = "[";
    long n = 0;
    for (const Record &r : records) {
        // Tested before the match, so a limit of 0 answers "[]".
        if (limit >= 0 && n >= limit) break;
        if (!matches(r, filters, record_aliases())) continue;
        // n counts the hits and also tells whether a comma is due.
        out += (n++ ? "," : "") + emit(r);
    }
    Reply rep;
    rep.body = out + "]";
    return rep;
}

Reply part_search(const Ctx &c)
{
    return search(c, c.cat.parts, [](const Record &p) {
        return "{\"mcode\":" + jstr(get(p, "mcode")) + ",\"mpn\":" + jstr(get(p, "mpn")) + "}";
    });
}

Reply package_search(const Ctx &c)
{
    return search(c, c.cat.packages, [](const Record &p) {
        return "{\"guid\":" + jstr(get(p, "guid")) + ",\"name\":" + jstr(get(p, "name")) + "}";
    });
}

Reply customer_search(const Ctx &c)
{
    return search(c, c.cat.customers, [](const Record &p) {
        return "{\"name\":" + jstr(get(p, "name")) + ",\"guid\":" + jstr(get(p, "guid")) + "}";
    });
}

// Body {"mpn","mcode","maxResults","fields","filtersXml","mcodeRegex"}: the matching
// parts as whole catalogue objects.
Reply extended_search(const Ctx &c)
{
    pt::ptree tree;
    if (!parse_json(c.req.body, tree)) return bad_request("malformed search object");
    const std::string mpn = tree.get("mpn", ""), mcode = tree.get("mcode", "");
    // The limit comes from the body alone here; the query parameter that limit_of reads has no
    // part in it.
    const long limit = tree.get("maxResults", -1L);
    std::vector<Filter> filters;
    // This field holds the XML itself, unlike the field of the same name in search_filters, which
    // is base64.
    const std::string doc = tree.get("filtersXml", "null");
    if (doc != "null" && !doc.empty() && !parse_filters(doc, filters))
        return bad_request("malformed filter document");
    std::string out = "[";
    long n = 0;
    for (const Record &p : c.cat.parts) {
        if (limit >= 0 && n >= limit) break;
        // mcode must be equal while mpn is a pattern for like, and an empty value leaves that
        // condition out.
        if (!mcode.empty() && get(p, "mcode") != mcode) continue;
        if (!mpn.empty() && !like(get(p, "mpn"), mpn)) continue;
        if (!matches(p, filters, record_aliases())) continue;
        out += (n++ ? "," : "") + part_json(p, jstr);
    }
    Reply rep;
    rep.body = out + "]";
    // Lets from_catalogue gzip and encipher the reply in direct mode.
    rep.raw = true;
    return rep;
}

// Part keys of a body: [{"mpn","mcode",...}, ...].
bool part_keys(const Ctx &c, std::vector<std::pair<std::string, std::string>> &keys)
{
    pt::ptree tree;
    if (!parse_json(c.req.body, tree)) return false;
    // The pairs hold mcode first and mpn second, the order in which find_part takes them.
    for (const auto &item : tree)
        keys.emplace_back(item.second.get("mcode", ""), item.second.get("mpn", ""));
    return true;
}

// The geometry texts of the packages of the keyed parts, one per line.
Reply parts_geometry(const Ctx &c)
{
    std::vector<std::pair<std::string, std::string>> keys;
    if (!part_keys(c, keys)) return bad_request("malformed part keys");
    std::string out;
    for (const auto &k : keys) {
        const Record *part = find_part(c.cat, k.first, k.second);
        const Record *pkg = part ? find_package(c.cat, get(*part, "package")) : nullptr;
        // A key without a part or package adds no line, so lines cannot be matched to keys by
        // position. Two parts sharing a package give its geometry twice.
        if (pkg) out += (out.empty() ? "" : "\n") + get(*pkg, "geometry");
    }
    Reply rep = text_reply(out);
    rep.raw = true;
    return rep;
}

Reply packages_by_name(const Ctx &c)
{
    pt::ptree tree;
    if (!parse_json(c.req.body, tree)) return bad_request("malformed package names");
    std::string out;
    // The body is an array of plain strings, so the name is the element's own data.
    for (const auto &item : tree) {
        const Record *pkg = find_package(c.cat, item.second.data());
        if (pkg) out += (out.empty() ? "" : "\n") + get(*pkg, "geometry");
    }
    Reply rep = text_reply(out);
    rep.raw = true;
    return rep;
}

Reply part_status(const Ctx &c)
{
    std::vector<std::pair<std::string, std::string>> keys;
    if (!part_keys(c, keys)) return bad_request("malformed part keys");
    std::string out = "[";
    for (const auto &k : keys) {
        const Record *p = find_part(c.cat, k.first, k.second);
        // Unknown parts are left out, so the reply can be shorter than the list of keys.
        if (!p) continue;
        // status and location id go through number, so a text that is no number becomes 0 and the
        // JSON stays well formed.
        out += (out.size() > 1 ? "," : "") + std::string("{\"mpn\":") + jstr(get(*p, "mpn")) +
               ",\"mcode\":" + jstr(get(*p, "mcode")) + ",\"status\":" + number(get(*p, "status")) +
               ",\"location\":{\"id\":" + number(get(*p, "location_id")) +
               ",\"location\":" + jstr(get(*p, "location")) + "}}";
    }
    Reply rep;
    rep.body = out + "]";
    return rep;
}

Reply bom_validation(const Ctx &c)
{
    pt::ptree tree;
    if (!parse_json(c.req.body, tree)) return bad_request("malformed parts");
    std::string out = "{\"parts\":[";
    bool first = true;
    // One result for each element sent, in the order of the body. Both the bomValidation and the
    // partValidation route end here.
    for (const auto &item : tree) {
        out += (first ? "" : ",") + bom_part(c.cat, item.second, jstr);
        first = false;
    }
    Reply rep;
    rep.body = out + "]}";
    return rep;
}

Reply manufacturer_validation(const Ctx &c)
{
    pt::ptree tree;
    if (!parse_json(c.req.body, tree)) return bad_request("malformed parts");
    std::string out = "[";
    for (const auto &item : tree) {
        const std::string name = item.second.get("manufacturer", "");
        // The name as sent goes into both the lookup and the reply; one object is written for each
        // element of the body.
        const Validation v = validate_manufacturer(c.cat, name, item.second.get("mcode", ""));
        out += (out.size() > 1 ? "," : "") + std::string("{\"manufacturerValidation\":") +
               validation_json(name, v, jstr) + "}";
    }
    Reply rep;
    rep.body = out + "]";
    return rep;
}

Reply cpn_validation(const Ctx &c)
{
    pt::ptree tree;
    if (!parse_json(c.req.body, tree)) return bad_request("malformed customer part numbers");
    std::string out = "[";
    for (const auto &item : tree) {
        const std::string cpn = item.second.get("cpn", "");
        for (const Record &p : c.cat.parts) {
            // A number used by two parts gives two objects. The empty one is skipped, as it would
            // otherwise equal the missing cpn of every part without one.
            if (cpn.empty() || get(p, "cpn") != cpn) continue;
            out += (out.size() > 1 ? "," : "") + std::string("{\"cpn\":") + jstr(cpn) +
                   ",\"mpn\":" + jstr(get(p, "mpn")) + ",\"mcode\":" + jstr(get(p, "mcode")) + "}";
        }
    }
    Reply rep;
    rep.body = out + "]";
    return rep;
}

std::string string_array(const std::vector<std::string> &rows)
{
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); ++i) out += (i ? "," : "") + jstr(rows[i]);
    return out + "]";
}

Reply manufacturers(const Ctx &c)
{
    Reply rep;
    rep.body = string_array(c.cat.manufacturers);
    return rep;
}

Reply all_aliases(const Ctx &c)
{
    Reply rep;
    rep.body = string_array(c.cat.aliases);
    return rep;
}

// "manufacturers/aliases/<customerId>": the aliases of that customer and of none;
// DELETE "manufacturers/aliases/<guid>" removes one.
Reply customer_aliases(const Ctx &c)
{
    // The catalogue does not change, so a DELETE is only acknowledged here. Rows that really go
    // away are those of emu_state_answer, which from_catalogue asks first.
    if (c.req.method == "DELETE") return text_reply("True");
    const std::string id = c.rest.substr(c.rest.rfind('/') + 1);
    std::vector<std::string> rows;
    for (const std::string &row : c.cat.aliases) {
        const auto f = split(row, '|');
        // The second field is the customer id. A row without a second field belongs to nobody and
        // is left out.
        if (f.size() >= 2 && (f[1] == id || f[1].empty())) rows.push_back(row);
    }
    Reply rep;
    rep.body = string_array(rows);
    return rep;
}

Reply cpns_in_use(const Ctx &c)
{
    // One part with a customer part number is enough for "True".
    for (const Record &p : c.cat.parts)
        if (!get(p, "cpn").empty()) return text_reply("True");
    return text_reply("False");
}

Reply version(const Ctx &c) { return text_reply(c.cat.version); }
Reply yes(const Ctx &) { return text_reply("True"); }
Reply part_metadata(const Ctx &c) { return text_reply(text_of(c.cat, "part_metadata")); }
Reply package_metadata(const Ctx &c) { return text_reply(text_of(c.cat, "package_metadata")); }
Reply cc_init(const Ctx &c) { return text_reply(text_of(c.cat, "cc_init")); }
Reply cc_link(const Ctx &c) { return text_reply(text_of(c.cat, "cc_link")); }
Reply parts_as_xml(const Ctx &c)
{
    Reply r = text_reply(text_of(c.cat, "parts_as_xml"));
    r.type = "application/xml";
    return r;
}

// from_catalogue tries the routes in table order and stops at the first path that fits, even when
// the method does not. Two entries for one path would therefore hide the second.
struct Route {
    const char *methods;  // "|"-separated
    const char *path;     // behind "/zrmservices/rest/"
    bool prefix;          // path followed by "/<id>"
    Reply (*answer)(const Ctx &);
};

// Exact paths first: the one prefix route would also take "aliases/all".
const Route kRoutes[] = {
    {"GET", "config/server/local/version", false, version},
    {"GET", "manufacturers/all", false, manufacturers},
    {"POST", "parts/validation", false, part_status},
    {"POST", "parts/get/bystatus", false, parts_geometry},
    {"GET", "parts/metadata", false, part_metadata},
    {"POST", "parts/search/names", false, part_search},
    {"POST", "packages/get/byname", false, packages_by_name},
    {"POST", "packages/get/names", false, packages_by_name},
    {"GET", "packages/metadata", false, package_metadata},
    {"POST", "packages/search/names", false, package_search},
    {"POST", "remote/parts/search", false, extended_search},
    {"GET|POST", "cc/init", false, cc_init},
    {"GET|POST", "cc/link", false, cc_link},
    {"GET|POST", "cc/registered", false, yes},
    {"GET|POST", "parts/get_parts_as_xml", false, parts_as_xml},
    {"GET", "manufacturers/aliases/all", false, all_aliases},
    {"GET|POST", "manufacturers/aliases/exist", false, yes},
    {"POST", "manufacturers/aliases/customers/search", false, customer_search},
    {"PUT|POST", "manufacturers/aliases", false, yes},
    {"GET|DELETE", "manufacturers/aliases", true, customer_aliases},
    {"POST", "parts/bomValidation", false, bom_validation},
    {"POST", "parts/partValidation", false, bom_validation},
    {"POST", "parts/cpnValidation", false, cpn_validation},
    {"GET", "parts/cpns/inuse", false, cpns_in_use},
    {"POST", "parts/temporaryByPart", false, yes},
    {"POST", "parts/temporaryByPackage", false, yes},
    {"POST", "parts/manufacturerValidation", false, manufacturer_validation},
};

// ---- scripting and recording --------------------------------------------------------------

struct Script {
    // path is a prefix of the request target, and an empty method fits any. close is empty,
    // "before" (dropped without an answer) or "middle" (dropped after half the body).
    std::string path, method, body, close;
    // Raw answer in place of the HTTP library's: raw, then repeat written
    // repeat_times times (below 0: until the client goes away), then
    // raw_tail; the connection is closed hold_ms later.
    std::string raw, repeat, raw_tail;
    // Counts how often repeat is sent; at the default of 0 only raw and raw_tail go out.
    long long repeat_times = 0;
    long hold_ms = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    int status = 200;
    // Waited before anything is sent, whatever kind of answer follows.
    long delay_ms = 0;
    // From 0 up, the body is that many 'x' characters and takes the place of body.
    long long huge_bytes = -1;
    long times = 1;  // below 1: every matching request until reset
    bool encrypt = false, gzip = false;
};

// Reads key into v when it is there; false for a value of the wrong kind.
bool optional(const pt::ptree &t, const char *key, std::string &v)
{
    // Any value is accepted as text; without the key v keeps its default.
    if (auto c = t.get_child_optional(key)) v = c->data();
    return true;
}

bool optional(const pt::ptree &t, const char *key, bool &v)
{
    auto c = t.get_child_optional(key);
    if (!c) return true;
    // The property tree stores values as text, so true and false arrive as those words, and
    // anything else is refused.
    v = c->data() == "true";
    return v || c->data() == "false";
}

// Serves the integer fields. Strings and bools go to the two functions above, because a
// non-template is preferred when both fit equally.
template <typename T>
bool optional(const pt::ptree &t, const char *key, T &v)
{
    auto c = t.get_child_optional(key);
    if (!c) return true;
    const std::string &text = c->data();
    char *end = nullptr;
    errno = 0;
    const long long n = strtoll(text.c_str(), &end, 10);
    // strtoll sets errno on overflow, but an empty text would pass as 0 and needs its own test.
    // The range test refuses a status of 3000000000 for an int instead of cutting it down.
    if (text.empty() || *end != '\0' || errno != 0 || n < std::numeric_limits<T>::min() ||
        n > std::numeric_limits<T>::max())
        return false;
    v = (T)n;
    return true;
}

bool parse_script(const pt::ptree &t, Script &s, std::string &error)
{
    std::string encoded;
    // Stops at the first value of the wrong kind; the caller drops the half-filled script. Keys
    // not listed here are ignored.
    const bool ok = optional(t, "path", s.path) && optional(t, "method", s.method) &&
                    optional(t, "status", s.status) && optional(t, "body", s.body) &&
                    optional(t, "body_base64", encoded) && optional(t, "delay_ms", s.delay_ms) &&
                    optional(t, "close", s.close) && optional(t, "huge_bytes", s.huge_bytes) &&
                    optional(t, "times", s.times) && optional(t, "encrypt", s.encrypt) &&
                    optional(t, "gzip", s.gzip) && optional(t, "raw", s.raw) &&
                    optional(t, "repeat", s.repeat) && optional(t, "raw_tail", s.raw_tail) &&
                    optional(t, "repeat_times", s.repeat_times) && optional(t, "hold_ms", s.hold_ms);
    if (!ok) {
        error = "a script value has the wrong kind";
        return false;
    }
    // When both are given, body_base64 wins over body. It is the way to script bytes that JSON
    // text cannot carry.
    if (!encoded.empty() && !b64decode(encoded, s.body)) {
        error = "body_base64 is not base64";
        return false;
    }
    // The children are walked rather than looked up by path, so a header name containing a dot
    // stays whole and repeated names are kept.
    for (const auto &h : child(t, "headers")) s.headers.emplace_back(h.first, h.second.data());
    if (!s.close.empty() && s.close != "before" && s.close != "middle") {
        error = "close must be \"before\" or \"middle\"";
        return false;
    }
    return true;
}

// Answers the HTTP library's requests, several at a time. serve sends a request to the control
// paths, to a matching script, or to the kept state and then the catalogue. cat_ is only read
// after construction, cipher_ has its own lock, and mutex_ covers the rest.
class Server {
public:
    Server(Catalogue cat, bool tls) : cat_(std::move(cat)), tls_(tls) {}

    // Lets main load the key before the first request arrives.
    Cipher &cipher() { return cipher_; }

    void serve(const httplib::Request &req, httplib::Response &res)
    {
        // Control requests are neither recorded nor matched with scripts, so a script with an
        // empty path cannot lock a test out.
        if (starts_with(req.path, kControlPrefix)) {
            control(req, res);
            return;
        }
        // Recorded before Accept-Encoding is removed, so tests see the header as received, and
        // before any delay, so a request still waiting for its answer is already listed.
        record(req);
        const bool gzip_ok = lower(req.get_header_value("Accept-Encoding")).find("gzip") !=
                             std::string::npos;
        // The HTTP library would compress replies on its own when the request
        // accepts it; the service's own encodings are applied here instead.
        const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");
        Script s;
        // A script goes before the catalogue and the kept state, so a scripted request changes no
        // aliases.
        if (take_script(req, s))
            scripted(s, req, res);
        else
            from_catalogue(req, res, gzip_ok);
    }

private:
    void control(const httplib::Request &req, httplib::Response &res)
    {
        const std::string what = req.path.substr(strlen(kControlPrefix));
        std::lock_guard<std::mutex> lock(mutex_);
        if (what == "script" && req.method == "POST") {
            pt::ptree tree;
            if (!parse_json(req.body, tree)) {
                res.status = 400;
                res.set_content("script is not JSON", "text/plain");
                return;
            }
            // One script object, or an array of them.
            std::vector<const pt::ptree *> items;
            // The property tree does not tell an array from an object, so the text decides.
            // Parsing succeeded, so there is a character to find.
            const size_t first = req.body.find_first_not_of(" \t\r\n");
            if (req.body[first] == '[')
                for (const auto &item : tree) items.push_back(&item.second);
            else
                items.push_back(&tree);
            // Collected first and queued only when every element is good; one bad element means
            // that none is added.
            std::vector<Script> added;
            for (const pt::ptree *item : items) {
                Script s;
                std::string error;
                if (!parse_script(*item, s, error)) {
                    res.status = 400;
                    res.set_content(error, "text/plain");
                    return;
                }
                added.push_back(s);
            }
            scripts_.insert(scripts_.end(), added.begin(), added.end());
            // Reports the whole queue, scripts left from earlier calls included.
            res.set_content("{\"scripts\":" + std::to_string(scripts_.size()) + "}",
                            "application/json");
        } else if (what == "requests" && req.method == "GET") {
            std::string out = "[";
            // The entries are finished JSON objects already and are joined without quoting.
            for (size_t i = 0; i < records_.size(); ++i) out += (i ? "," : "") + records_[i];
            res.set_content(out + "]", "application/json");
        } else if (what == "requests" && req.method == "DELETE") {
            records_.clear();
            res.set_content("{}", "application/json");
        } else if (what == "reset" && req.method == "POST") {
            records_.clear();
            scripts_.clear();
            // Takes the state's own lock while mutex_ is held. The state code takes no lock of
            // this class, so the two cannot block each other.
            emu_state_reset();
            res.set_content("{}", "application/json");
        } else {
            res.status = 404;
            res.set_content("unknown control request", "text/plain");
        }
    }

    void record(const httplib::Request &req)
    {
        // Connection facts that the HTTP library puts among the request headers; the client did
        // not send them.
        static const char *pseudo[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
        std::map<std::string, std::string> headers;
        for (const auto &h : req.headers) {
            if (std::any_of(std::begin(pseudo), std::end(pseudo),
                            [&](const char *p) { return h.first == p; }))
                continue;
            // Headers sent twice under one name are joined: "a" and "b" are recorded as "a, b".
            // The map also sorts the names, so the record does not show the order of arrival.
            auto it = headers.find(h.first);
            if (it == headers.end())
                headers[h.first] = h.second;
            else
                it->second += ", " + h.second;
        }
        // "path" is the whole target, query included.
        std::string out = "{\"method\":" + jstr(req.method) + ",\"path\":" + jstr(req.target) +
                          ",\"headers\":{";
        bool first = true;
        for (const auto &h : headers) {
            out += (first ? "" : ",") + jstr(h.first) + ":" + jstr(h.second);
            first = false;
        }
        // "body" is for reading, with bytes that are not UTF-8 taken as Latin-1; "body_base64"
        // holds the exact bytes.
        out += "},\"body\":" + jstr(req.body) + ",\"body_base64\":" + jstr(b64encode(req.body)) + "}";
        // Taken only once the text is complete, so that building it does not hold up other
        // requests.
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back(out);
    }

    bool take_script(const httplib::Request &req, Script &out)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first fitting script in queue order wins, so a general prefix queued early covers a
        // narrower one behind it.
        for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
            if (!starts_with(req.target, it->path)) continue;
            if (!it->method.empty() && !ieq(it->method, req.method)) continue;
            out = *it;
            // With times 2 the first request leaves 1, and the second brings it to 0 and removes
            // the script. The copy into out has to be made before that.
            if (it->times >= 1 && --it->times == 0) scripts_.erase(it);
            return true;
        }
        return false;
    }

    // Sleeps in steps of 10 ms so that shutdown is noticed soon, however long the delay.
    static void pause(long ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!g_stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The connection's socket, found by its two ports (the HTTP library hands
    // handlers no socket).
    static int socket_of(const httplib::Request &req)
    {
        if (req.ssl) return SSL_get_fd(req.ssl);
        DIR *dir = opendir("/proc/self/fd");
        if (dir == nullptr) return -1;
        int found = -1;
        // Tries the process's open descriptors. Files and the listening socket drop out because
        // getpeername fails on them.
        while (dirent *e = readdir(dir)) {
            const int fd = atoi(e->d_name);
            sockaddr_storage peer, local;
            socklen_t pl = sizeof peer, ll = sizeof local;
            // Besides the standard streams this skips "." and "..", which atoi turns into 0.
            if (fd <= 2 || getpeername(fd, (sockaddr *)&peer, &pl) != 0 ||
                getsockname(fd, (sockaddr *)&local, &ll) != 0)
                continue;
            auto port = [](const sockaddr_storage &a) {
                return a.ss_family == AF_INET ? ntohs(((const sockaddr_in &)a).sin_port)
                       : a.ss_family == AF_INET6 ? ntohs(((const sockaddr_in6 &)a).sin6_port)
                                                 : 0;
            };
            // The local port is shared by the server's connections; the remote port tells one
            // client from another.
            if (port(peer) == req.remote_port && port(local) == req.local_port) {
                found = fd;
                break;
            }
        }
        closedir(dir);
        return found;
    }

    // Writes all of data to the connection; false once it is gone.
    static bool write_all(const httplib::Request &req, int fd, const std::string &data)
    {
        size_t done = 0;
        while (done < data.size() && !g_stopping) {
            // Pieces of at most 1 MiB fit the int that SSL_write takes and let the loop look at
            // g_stopping in between.
            const size_t n = std::min<size_t>(data.size() - done, 1 << 20);
            const long w = req.ssl ? SSL_write(const_cast<SSL *>(req.ssl), data.data() + done, (int)n)
                                   : (long)send(fd, data.data() + done, n, MSG_NOSIGNAL);
            if (w <= 0) {
                // Only a plain send cut short by a signal is tried again; any other failure counts
                // as a lost connection.
                if (!req.ssl && w < 0 && errno == EINTR) continue;
                return false;
            }
            done += (size_t)w;
        }
        // Also false when shutdown cut the writing short, which ends the loop in raw_answer.
        return done == data.size();
    }

    static void raw_answer(const Script &s, const httplib::Request &req)
    {
        const int fd = socket_of(req);
        if (fd < 0) return;
        bool open = write_all(req, fd, s.raw);
        // An empty repeat skips the loop; with a negative repeat_times it would otherwise run on
        // without writing anything.
        for (long long i = 0; open && !s.repeat.empty() && (s.repeat_times < 0 || i < s.repeat_times);
             ++i)
            open = write_all(req, fd, s.repeat);
        if (open) open = write_all(req, fd, s.raw_tail);
        if (open) pause(s.hold_ms);
        // The descriptor belongs to the HTTP library, which closes it. It is only shut down here,
        // so its number cannot pass to another connection meanwhile.
        shutdown(fd, SHUT_RDWR);
    }

    void scripted(const Script &s, const httplib::Request &req, httplib::Response &res)
    {
        // The delay comes first for each kind of answer. After it, raw goes before close, and both
        // before the ordinary body.
        pause(s.delay_ms);
        if (!s.raw.empty()) {
            raw_answer(s, req);
            res.status = 500;  // never reaches the client
            return;
        }
        if (s.close == "before") {
            const int fd = socket_of(req);
            if (fd >= 0) shutdown(fd, SHUT_RDWR);
            res.status = 500;  // never reaches the client
            return;
        }
        // A huge body is made piece by piece only when nothing needs it whole. gzip, encryption
        // and closing halfway work on the complete string and so build it in memory.
        const bool stream = s.huge_bytes >= 0 && !s.gzip && !s.encrypt && s.close.empty();
        std::string body = s.huge_bytes >= 0 ? (stream ? "" : std::string((size_t)s.huge_bytes, 'x'))
                                             : s.body;
        // Compresses before enciphering, the order of the direct mode replies, since enciphered
        // data hardly shrinks. Both steps work in place.
        if ((s.gzip && !gzip(body, body)) || (s.encrypt && !cipher_.encrypt(body, body))) {
            res.status = 500;
            res.set_content("emulator: cannot encode the scripted body: " + cipher_.error(),
                            "text/plain");
            return;
        }
        // Encoded bodies are no longer JSON; a scripted Content-Type still overrides either
        // default below.
        std::string type = s.gzip || s.encrypt ? "application/octet-stream" : "application/json";
        res.status = s.status;
        // Content-Length is dropped because the HTTP library derives it from the body, and a
        // second one would contradict it.
        for (const auto &h : s.headers) {
            if (ieq(h.first, "Content-Type"))
                type = h.second;
            else if (!ieq(h.first, "Content-Length"))
                res.set_header(h.first.c_str(), h.second);
        }
        if (s.close == "middle") {
            // Announces the whole body, sends half of it, then drops the connection.
            const size_t announced = body.empty() ? 1024 : body.size();
            // A body of 10 bytes announces 10 and sends 5; an empty one announces 1024 and sends
            // nothing. The provider runs after this method has returned, so it holds its own copy
            // of body.
            res.set_content_provider(announced, type,
                                     [body](size_t offset, size_t, httplib::DataSink &sink) {
                                         if (offset == 0 && body.size() > 1)
                                             sink.write(body.data(), body.size() / 2);
                                         // Returning false makes the library give up the reply
                                         // before the announced length is reached.
                                         return false;
                                     });
        } else if (stream) {
            const size_t total = (size_t)s.huge_bytes;
            res.set_content_provider(total, type,
                                     [](size_t offset, size_t length, httplib::DataSink &sink) {
                                         // Shared by all streamed replies. The library calls again
                                         // until the total is sent: 100000 bytes go out as 65536
                                         // and then 34464.
                                         static const std::string chunk(65536, 'x');
                                         (void)offset;
                                         return sink.write(chunk.data(),
                                                           std::min(length, chunk.size()));
                                     });
        } else {
            res.set_content(body, type);
        }
    }

    void from_catalogue(const httplib::Request &req, httplib::Response &res, bool gzip_ok)
    {
        EmuAnswer kept;
        // The kept state goes before the route table, which also lists some of its paths. Its
        // answers leave here unciphered, in direct mode too.
        if (starts_with(req.path, kRestPrefix) &&
            emu_state_answer(req.method, req.path.substr(strlen(kRestPrefix)), req.body, kept)) {
            res.status = kept.status;
            res.set_content(kept.body, kept.type);
            return;
        }
        // Stands when the prefix or the path fits nothing.
        Reply rep = text_reply("Not Found", 404);
        if (starts_with(req.path, kRestPrefix)) {
            const std::string rest = req.path.substr(strlen(kRestPrefix));
            for (const Route &r : kRoutes) {
                const std::string path = r.path;
                // A prefix route needs at least one character behind the slash, so
                // "manufacturers/aliases/" alone does not fit.
                const bool hit = r.prefix ? starts_with(rest, path + "/") && rest.size() > path.size() + 1
                                          : rest == path;
                if (!hit) continue;
                const auto methods = split(r.methods, '|');
                // HEAD is accepted wherever GET is and gets the same reply built.
                if (std::find(methods.begin(), methods.end(), req.method) == methods.end() &&
                    !(req.method == "HEAD" &&
                      std::find(methods.begin(), methods.end(), "GET") != methods.end())) {
                    rep = text_reply("Method Not Allowed", 405);
                    break;
                }
                rep = r.answer(Ctx{req, cat_, rest});
                break;
            }
        }
        // Error replies stay plain text in direct mode, as does everything in classic mode.
        if (rep.raw && tls_ && rep.status == 200) {
            // gzip has to come before the cipher, and only when the client accepted it; the client
            // undoes them in reverse order.
            if ((gzip_ok && !gzip(rep.body, rep.body)) || !cipher_.encrypt(rep.body, rep.body)) {
                rep = text_reply("emulator: cannot encipher the reply: " + cipher_.error(), 500);
            } else {
                rep.type = "application/octet-stream";
            }
        }
        res.status = rep.status;
        res.set_content(rep.body, rep.type);
    }

    Catalogue cat_;
    const bool tls_;
    Cipher cipher_;
    // Guards scripts_ and records_.
    std::mutex mutex_;
    std::deque<Script> scripts_;
    // One finished JSON object for each recorded request, in the order recorded.
    std::vector<std::string> records_;
};

// ---- command line -----------------------------------------------------------------------------

struct Options {
    std::string host = "127.0.0.1";
    // -1 means not given, which parse_args refuses at its end; 0 asks for any free port.
    int port = -1;
    std::string catalogue = KVR_DEFAULT_CATALOGUE;
    std::string cert, key, version;
    bool has_version = false;
};

int usage()
{
    fprintf(stderr,
            "usage: zrm-emulator --port N [--host 127.0.0.1] [--catalogue FILE]\n"
            "                    [--tls CERT KEY] [--version-text TEXT]\n");
    return 2;
}

bool parse_args(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument and moves i past it. When there is none, the option's
        // condition fails and the chain ends in the branch that shows the usage.
        auto next = [&](std::string &v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--port" && next(v)) {
            char *end = nullptr;
            const long p = strtol(v.c_str(), &end, 10);
            if (*end != '\0' || p < 0 || p > 65535) return false;
            o.port = (int)p;
        } else if (a == "--host" && next(v)) {
            o.host = v;
        } else if (a == "--catalogue" && next(v)) {
            o.catalogue = v;
        } else if (a == "--tls" && next(o.cert) && next(o.key)) {
        } else if (a == "--version-text" && next(o.version)) {
            o.has_version = true;
        } else {
            return false;
        }
    }
    return o.port >= 0;
}

}  // namespace

int main(int argc, char **argv)
{
    Options opt;
    if (!parse_args(argc, argv, opt)) return usage();

    Catalogue cat;
    std::string error;
    if (!opt.catalogue.empty() && !load_catalogue(opt.catalogue, cat, error)) {
        fprintf(stderr, "zrm-emulator: cannot read catalogue %s: %s\n", opt.catalogue.c_str(),
                error.c_str());
        return 1;
    }
    // Has to follow loading and precede the move of cat into the server.
    if (opt.has_version) cat.version = opt.version;
    std::vector<std::pair<std::string, std::string>> customers;
    for (const Record &c : cat.customers) customers.emplace_back(get(c, "name"), get(c, "guid"));
    // The state gets its own copy of these lists, so alias changes do not touch the catalogue.
    // Seeding must come before cat is moved away below.
    emu_state_seed(cat.manufacturers, cat.aliases, customers);

    const bool tls = !opt.cert.empty();
    Server service(std::move(cat), tls);
    // The key is tried in classic mode too, where a script may ask for encryption, but only direct
    // mode cannot start without it.
    if (!service.cipher().load() && tls) {
        fprintf(stderr, "zrm-emulator: %s\n", service.cipher().error().c_str());
        return 1;
    }

    // Signals are taken by one thread with sigwait; every other thread blocks them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Done before further threads are started, as they inherit the mask. A thread without it could
    // take SIGTERM and end the process at once.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a client that has gone then returns an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<httplib::Server> http;
    if (tls)
        http.reset(new httplib::SSLServer(opt.cert.c_str(), opt.key.c_str()));
    else
        http.reset(new httplib::Server());
    // False when the TLS server could not load its certificate or key.
    if (!http->is_valid()) {
        fprintf(stderr, "zrm-emulator: cannot use certificate %s and key %s\n", opt.cert.c_str(),
                opt.key.c_str());
        return 1;
    }
    // Enough workers that a delayed or kept-alive connection never holds up the control paths.
    http->new_task_queue = [] { return new httplib::ThreadPool(48); };
    http->set_tcp_nodelay(true);
    http->set_keep_alive_max_count(1000);
    const httplib::Server::Handler handler = [&service](const httplib::Request &req,
                                                        httplib::Response &res) {
        service.serve(req, res);
    };
    // One handler takes every path, since routing is done in Server. The library hands HEAD
    // requests to the Get handlers.
    http->Get(".*", handler);
    http->Post(".*", handler);
    http->Put(".*", handler);
    http->Delete(".*", handler);
    http->Patch(".*", handler);
    http->Options(".*", handler);

    int port = opt.port;
    // With port 0 the system picks a free port, which is printed below for the caller to read.
    if (port == 0)
        port = http->bind_to_any_port(opt.host);
    else if (!http->bind_to_port(opt.host, port))
        port = -1;
    if (port <= 0) {
        fprintf(stderr, "zrm-emulator: cannot listen on %s:%d\n", opt.host.c_str(), opt.port);
        return 1;
    }

    // Tells the watcher that listening has ended.
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        // Set before stop, so that handlers in a delay or a long write return and free their
        // workers.
        g_stopping = true;
        while (!done && !http->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Called only once the server runs or has finished, because a stop before listening starts
        // would have no effect.
        http->stop();
        // Idle kept-alive connections hold their workers up to the keep-alive
        // time-out; do not wait for them.
        for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // After about a second (100 waits of 10 ms) the process ends without running destructors,
        // which would wait for those workers.
        if (!done) _exit(0);
    });

    // Printed after the port is bound and flushed at once, so a script reading this line through a
    // pipe can connect straight away.
    printf("zrm-emulator listening on %s:%d\n", opt.host.c_str(), port);
    fflush(stdout);

    // Blocks until the watcher stops the server or listening fails.
    const bool ok = http->listen_after_bind();
    done = true;
    // When listening ended by itself the watcher still sits in sigwait, and without this signal
    // the join would not return.
    if (!g_stopping) pthread_kill(watcher.native_handle(), SIGTERM);  // releases the watcher
    watcher.join();
    // Being stopped by a signal is the normal end and counts as success.
    return ok || g_stopping ? 0 : 1;
}
