/*
 * Turns a JSON catalogue into string records, rows and texts, and answers lookups, filter searches
 * and BOM validation from them. A search goes through parse_filters and then matches, which
 * fetches each attribute with field and tests it with like, between or equality. A BOM line goes
 * through bom_part, which settles the manufacturer, looks the part up and writes the JSON reply.
 * The caller owns the Catalogue, fills it with load first, and must leave it unchanged while it
 * holds pointers from the find functions.
 */
#include "emu_catalogue.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace emu_catalogue {

namespace pt = boost::property_tree;

namespace {

// A child tree, or an empty one when there is none.
const pt::ptree &child(const pt::ptree &t, const char *key)
{
    // Static, because the function returns a reference and a local tree would be gone by then.
    static const pt::ptree empty;
    auto c = t.get_child_optional(key);
    return c ? *c : empty;
}

}  // namespace

void load(const std::string &path, Catalogue &cat)
{
    pt::ptree tree;
    pt::read_json(path, tree);
    // Every field is kept as text, numbers included, and is only checked as a number when JSON is
    // written. A missing section adds nothing, and a second load into the same catalogue appends
    // to the lists.
    auto records = [&](const char *key, std::vector<Record> &out) {
        for (const auto &item : child(tree, key)) {
            Record r;
            for (const auto &f : item.second) r[f.first] = f.second.data();
            out.push_back(r);
        }
    };
    auto rows = [&](const char *key, std::vector<std::string> &out) {
        for (const auto &item : child(tree, key)) out.push_back(item.second.data());
    };
    records("parts", cat.parts);
    records("packages", cat.packages);
    records("customers", cat.customers);
    rows("manufacturers", cat.manufacturers);
    rows("aliases", cat.aliases);
    for (const auto &item : child(tree, "texts")) cat.texts[item.first] = item.second.data();
}

std::string text_of(const Catalogue &cat, const std::string &key)
{
    auto it = cat.texts.find(key);
    return it == cat.texts.end() ? std::string() : it->second;
}

std::string lower(std::string s)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    for (char &c : s) c = (char)tolower((unsigned char)c);
    return s;
}

bool ieq(const std::string &a, const std::string &b) { return lower(a) == lower(b); }

// Empty fields are kept, so positions stay reliable: "a||b" gives three fields and an empty string
// gives one empty field.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> parts(1);
    for (char c : s) {
        if (c == sep)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// The whole string must be a number: "1.5" passes, "1.5mm" and an empty string do not. After a
// failure v may already have been overwritten, so only the return value counts.
bool to_number(const std::string &s, double &v)
{
    if (s.empty()) return false;
    char *end = nullptr;
    v = strtod(s.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// Returns the original spelling, so "0.50" is not shortened, and "0" for anything else, so the
// JSON always has a value in this place.
std::string number(const std::string &v)
{
    double d;
    return to_number(v, d) ? v : "0";
}

// Matches the whole text without regard to case. Both * and % stand for any run of characters,
// including none.
bool like(const std::string &text, const std::string &pattern)
{
    const std::string t = lower(text), p = lower(pattern);
    size_t ti = 0, pi = 0, star = std::string::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == '*' || p[pi] == '%')) {
            star = pi++;
            mark = ti;
        } else if (pi < p.size() && p[pi] == t[ti]) {
            ++pi;
            ++ti;
        } else if (star != std::string::npos) {
            // A mismatch goes back to the last wildcard and lets it take one more character. With
            // text "abcbd" and pattern "a*bd", the first "b" fits but "c" is not "d", so the
            // wildcard grows until "bd" lines up at the end. Earlier wildcards need no second try.
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && (p[pi] == '*' || p[pi] == '%')) ++pi;
    return pi == p.size();
}

const FieldAliases &part_aliases()
{
    static const FieldAliases aliases = {
        {"manufacturer.mcode", "mcode"}, {"manufacturer.name", "manufacturer"}, {"package.name", "package"}};
    return aliases;
}

// The attribute's own name is tried before its alias, so "package.name" falls back to "package".
// The result points into the record, and null means the record has neither.
const std::string *field(const Record &r, const std::string &attribute, const FieldAliases &aliases)
{
    auto it = r.find(attribute);
    if (it == r.end()) {
        auto a = aliases.find(attribute);
        if (a != aliases.end()) it = r.find(a->second);
    }
    return it == r.end() ? nullptr : &it->second;
}

std::string get(const Record &r, const std::string &name)
{
    auto it = r.find(name);
    return it == r.end() ? std::string() : it->second;
}

// Exact, case-sensitive and the first hit wins. The pointer refers to an element of cat.parts,
// which bom_part relies on when it compares addresses.
const Record *find_part(const Catalogue &cat, const std::string &mcode, const std::string &mpn)
{
    for (const Record &p : cat.parts)
        if (get(p, "mcode") == mcode && get(p, "mpn") == mpn) return &p;
    return nullptr;
}

const Record *find_package(const Catalogue &cat, const std::string &name)
{
    for (const Record &p : cat.packages)
        if (get(p, "name") == name) return &p;
    return nullptr;
}

// Appends the filters to out. False means the text is not XML or has no filterList root. An empty
// filterList is valid and adds no filters, which matches then accepts for every record.
bool parse_filters(const std::string &xml, std::vector<Filter> &out)
{
    pt::ptree tree;
    try {
        std::istringstream in(xml);
        pt::read_xml(in, tree);
    } catch (const pt::ptree_error &) {
        return false;
    }
    auto list = tree.get_child_optional("filterList");
    if (!list) return false;
    for (const auto &child : *list) {
        if (child.first != "filter") continue;
        auto attrs = child.second.get_child_optional("<xmlattr>");
        if (!attrs) continue;
        Filter f;
        f.name = attrs->get("AttributeName", "");
        f.value = attrs->get("FilterValue", "");
        f.min = attrs->get("FilterBetweenMinValue", "");
        f.max = attrs->get("FilterBetweenMaxValue", "");
        f.predicate = attrs->get("Predicate", "");
        f.negate = attrs->get("Prefix", "") == "NOT";
        out.push_back(f);
    }
    return true;
}

bool between(const std::string &v, const std::string &lo, const std::string &hi)
{
    double x, a, b;
    // Compares as numbers only if all three texts are numbers, otherwise as plain text, with both
    // ends included. So 10 lies between 9 and 11, although as text "10" sorts before "9".
    if (to_number(v, x) && to_number(lo, a) && to_number(hi, b)) return a <= x && x <= b;
    return lo <= v && v <= hi;
}

// All filters must hold, and an empty list accepts every record. An absent attribute or an unknown
// predicate rejects the record even when the filter is negated.
bool matches(const Record &r, const std::vector<Filter> &filters, const FieldAliases &aliases)
{
    for (const Filter &f : filters) {
        const std::string *v = field(r, f.name, aliases);
        if (v == nullptr) return false;
        bool hit;
        if (f.predicate == "equal")
            hit = *v == f.value;
        else if (f.predicate == "like")
            hit = like(*v, f.value);
        else if (f.predicate == "between")
            hit = between(*v, f.min, f.max);
        else
            return false;
        if (hit == f.negate) return false;
    }
    return true;
}

std::string json_quote(const std::string &s, bool latin1)
{
    std::string out = "\"";
    char buf[8];
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || (c >= 0x80 && latin1)) {
                snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += (char)c;
            }
        }
    }
    return out + "\"";
}

bool gzip(const std::string &in, std::string &out)
{
    z_stream s;
    memset(&s, 0, sizeof s);
    // The 15 asks for the largest window, and adding 16 makes zlib write a gzip header and trailer
    // instead of its own.
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // A buffer of this bound lets a single deflate call with Z_FINISH complete the stream, so no
    // output loop is needed.
    std::string buf(deflateBound(&s, (uLong)in.size()), '\0');
    s.next_in = (Bytef *)in.data();
    s.avail_in = (uInt)in.size();
    s.next_out = (Bytef *)&buf[0];
    s.avail_out = (uInt)buf.size();
    const int rc = deflate(&s, Z_FINISH);
    buf.resize(s.total_out);
    deflateEnd(&s);
    if (rc != Z_STREAM_END) return false;
    // The result is handed over only on success, so out keeps its old content after a failure.
    out.swap(buf);
    return true;
}

std::string part_json(const Record &p, Quote jstr)
{
    // These fields are written without quotes, the rest as strings.
    static const char *numeric[] = {"bodyX", "bodyY", "pitch", "leadCount", "location_id", "status"};
    std::string out = "{";
    for (const auto &kv : p) {
        const bool num = std::find_if(std::begin(numeric), std::end(numeric),
                                      [&](const char *n) { return kv.first == n; }) != std::end(numeric);
        out += (out.size() > 1 ? "," : "") + jstr(kv.first) + ":" + (num ? number(kv.second) : jstr(kv.second));
    }
    return out + "}";
}

// Tries an exact manufacturer, then an exact alias, then partial names. A given mcode decides the
// first step alone, and the name is compared there only when mcode is empty. Names ignore case,
// codes do not.
Validation validate_manufacturer(const Catalogue &cat, const std::string &name, const std::string &mcode)
{
    Validation v;
    auto add = [&](const std::string &code, const std::string &n) {
        // At most 10 candidates are kept, the first ones in catalogue order.
        if (v.matches.size() < 10) v.matches.emplace_back(code, n);
    };
    for (const std::string &row : cat.manufacturers) {
        const auto f = split(row, '|');
        if (f.size() < 2) continue;
        if ((!mcode.empty() && f[0] == mcode) || (mcode.empty() && ieq(f[1], name))) {
            v.type = "EXACT";
            add(f[0], f[1]);
            return v;
        }
    }
    for (const std::string &row : cat.aliases) {
        const auto f = split(row, '|');
        if (f.size() >= 4 && !name.empty() && ieq(f[3], name)) {
            v.type = "EXACT";
            add(f[2], f[3]);
            return v;
        }
    }
    // An empty name is contained in every other name, so without this exit the partial search
    // would accept all manufacturers.
    if (name.empty()) return v;
    // Containment counts in both directions: "Acme" finds "Acme Corp", and "Acme Corp Ltd" finds
    // it too.
    for (const std::string &row : cat.manufacturers) {
        const auto f = split(row, '|');
        if (f.size() >= 2 &&
            (lower(f[1]).find(lower(name)) != std::string::npos || lower(name).find(lower(f[1])) != std::string::npos))
            add(f[0], f[1]);
    }
    if (!v.matches.empty()) v.type = "EXTENDED_MATCH";
    return v;
}

std::string validation_json(const std::string &name, const Validation &v, Quote jstr)
{
    std::string out = "{\"manufacturer\":" + jstr(name) + ",\"type\":" + jstr(v.type) + ",\"matches\":[";
    for (size_t i = 0; i < v.matches.size(); ++i)
        out += (i ? "," : "") + std::string("{\"key\":") + jstr(v.matches[i].first) +
               ",\"value\":" + jstr(v.matches[i].second) + "}";
    return out + "]}";
}

std::string bom_part(const Catalogue &cat, const pt::ptree &in, Quote jstr)
{
    const std::string mpn = in.get("mpn", ""), manufacturer = in.get("manufacturer", "");
    std::string mcode = in.get("mcode", ""), cpn = in.get("cpn", "");
    const Validation v = validate_manufacturer(cat, manufacturer, mcode);
    // Only an exact result may supply the missing code. EXACT is set together with one added
    // entry, so matches[0] exists.
    if (mcode.empty() && v.type == "EXACT") mcode = v.matches[0].first;
    const Record *found = find_part(cat, mcode, mpn);
    std::string out;
    // A found part is described from the catalogue, except that a cpn given in the input wins.
    // Otherwise the input is sent back with matchType 0 and without dimensions.
    if (found) {
        const Record &p = *found;
        out = "{\"mpn\":" + jstr(get(p, "mpn")) + ",\"mcode\":" + jstr(get(p, "mcode")) +
              ",\"cpn\":" + jstr(cpn.empty() ? get(p, "cpn") : cpn) + ",\"manufacturer\":" + jstr(get(p, "manufacturer")) +
              ",\"cadPackage\":" + jstr(get(p, "package")) + ",\"bodyX\":" + number(get(p, "bodyX")) +
              ",\"bodyY\":" + number(get(p, "bodyY")) + ",\"pitch\":" + number(get(p, "pitch")) +
              ",\"leadCount\":" + number(get(p, "leadCount")) + ",\"matchType\":1";
    } else {
        out = "{\"mpn\":" + jstr(mpn) + ",\"mcode\":" + jstr(mcode) + ",\"cpn\":" + jstr(cpn) +
              ",\"manufacturer\":" + jstr(manufacturer) + ",\"matchType\":0";
    }
    out += ",\"manufacturerValidation\":" + validation_json(manufacturer, v, jstr) + ",\"possibleParts\":[";
    int n = 0;
    for (const Record &p : cat.parts) {
        // Lists up to 100 parts with the same number from any manufacturer, ignoring case. The one
        // marked recommended is the found record itself, recognised by its address, so without an
        // exact hit none is.
        if (n >= 100 || !ieq(get(p, "mpn"), mpn)) continue;
        out += (n++ ? "," : "") + std::string("{\"mpn\":") + jstr(get(p, "mpn")) + ",\"mcode\":" + jstr(get(p, "mcode")) +
               ",\"pkg\":" + jstr(get(p, "package")) + ",\"reason\":0,\"subReason\":0,\"status\":" +
               number(get(p, "status")) + ",\"location\":" + number(get(p, "location_id")) +
               ",\"recommended\":" + (&p == found ? "true" : "false") + "}";
    }
    return out + "]}";
}

}  // namespace emu_catalogue
