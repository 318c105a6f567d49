// Replies of kvr-soap-peer in the library's forms; content as the HTTP
// emulator (tools/zrm-emulator) gives it for the same catalogue.
#include "peer_forms.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace peer_forms {

namespace {

namespace pt = boost::property_tree;

using Record = std::map<std::string, std::string>;

struct Catalogue {
    std::vector<Record> parts, packages;
    std::vector<std::string> manufacturers, aliases;
    std::map<std::string, std::string> texts;
} cat;

std::string lower(std::string s)
{
    for (char &c : s) c = (char)tolower((unsigned char)c);
    return s;
}

bool ieq(const std::string &a, const std::string &b) { return lower(a) == lower(b); }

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

bool to_number(const std::string &s, double &v)
{
    if (s.empty()) return false;
    char *end = nullptr;
    v = strtod(s.c_str(), &end);
    return end != nullptr && *end == '\0';
}

std::string number(const std::string &v)
{
    double d;
    return to_number(v, d) ? v : "0";
}

// '*' and '%' stand for any sequence, case ignored.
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
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && (p[pi] == '*' || p[pi] == '%')) ++pi;
    return pi == p.size();
}

std::string jstr(const std::string &s)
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
            if (c < 0x20) {
                snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += (char)c;
            }
        }
    }
    return out + "\"";
}

std::string xml_text(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

const std::string *field(const Record &r, const std::string &attribute)
{
    static const std::map<std::string, std::string> aliases = {
        {"manufacturer.mcode", "mcode"}, {"manufacturer.name", "manufacturer"}, {"package.name", "package"}};
    auto it = r.find(attribute);
    if (it == r.end()) {
        auto a = aliases.find(attribute);
        if (a != aliases.end()) it = r.find(a->second);
    }
    return it == r.end() ? nullptr : &it->second;
}

std::string get(const Record &r, const std::string &name)
{
    const std::string *v = field(r, name);
    return v ? *v : std::string();
}

const Record *find_part(const std::string &mcode, const std::string &mpn)
{
    for (const Record &p : cat.parts)
        if (get(p, "mcode") == mcode && get(p, "mpn") == mpn) return &p;
    return nullptr;
}

const Record *find_package(const std::string &name)
{
    for (const Record &p : cat.packages)
        if (get(p, "name") == name) return &p;
    return nullptr;
}

struct Filter {
    std::string name, value, min, max, predicate;
    bool negate = false;
};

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

bool matches(const Record &r, const std::vector<Filter> &filters)
{
    for (const Filter &f : filters) {
        const std::string *v = field(r, f.name);
        if (v == nullptr) return false;
        bool hit;
        if (f.predicate == "equal") {
            hit = *v == f.value;
        } else if (f.predicate == "like") {
            hit = like(*v, f.value);
        } else if (f.predicate == "between") {
            double x, a, b;
            hit = to_number(*v, x) && to_number(f.min, a) && to_number(f.max, b) ? a <= x && x <= b
                                                                                  : f.min <= *v && *v <= f.max;
        } else {
            return false;
        }
        if (hit == f.negate) return false;
    }
    return true;
}

std::string part_json(const Record &p)
{
    static const char *numeric[] = {"bodyX", "bodyY", "pitch", "leadCount", "location_id", "status"};
    std::string out = "{";
    for (const auto &kv : p) {
        const bool num = std::find_if(std::begin(numeric), std::end(numeric),
                                      [&](const char *n) { return kv.first == n; }) != std::end(numeric);
        out += (out.size() > 1 ? "," : "") + jstr(kv.first) + ":" + (num ? number(kv.second) : jstr(kv.second));
    }
    return out + "}";
}

struct Validation {
    std::string type = "NONE";
    std::vector<std::pair<std::string, std::string>> matches;
};

Validation validate_manufacturer(const std::string &name, const std::string &mcode)
{
    Validation v;
    auto add = [&](const std::string &code, const std::string &n) {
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
    if (name.empty()) return v;
    for (const std::string &row : cat.manufacturers) {
        const auto f = split(row, '|');
        if (f.size() >= 2 &&
            (lower(f[1]).find(lower(name)) != std::string::npos || lower(name).find(lower(f[1])) != std::string::npos))
            add(f[0], f[1]);
    }
    if (!v.matches.empty()) v.type = "EXTENDED_MATCH";
    return v;
}

std::string validation_json(const std::string &name, const Validation &v)
{
    std::string out = "{\"manufacturer\":" + jstr(name) + ",\"type\":" + jstr(v.type) + ",\"matches\":[";
    for (size_t i = 0; i < v.matches.size(); ++i)
        out += (i ? "," : "") + std::string("{\"key\":") + jstr(v.matches[i].first) +
               ",\"value\":" + jstr(v.matches[i].second) + "}";
    return out + "]}";
}

std::string bom_part(const pt::ptree &in)
{
    const std::string mpn = in.get("mpn", ""), manufacturer = in.get("manufacturer", "");
    std::string mcode = in.get("mcode", ""), cpn = in.get("cpn", "");
    const Validation v = validate_manufacturer(manufacturer, mcode);
    if (mcode.empty() && v.type == "EXACT") mcode = v.matches[0].first;
    const Record *found = find_part(mcode, mpn);
    std::string out;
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
    out += ",\"manufacturerValidation\":" + validation_json(manufacturer, v) + ",\"possibleParts\":[";
    int n = 0;
    for (const Record &p : cat.parts) {
        if (n >= 100 || !ieq(get(p, "mpn"), mpn)) continue;
        out += (n++ ? "," : "") + std::string("{\"mpn\":") + jstr(get(p, "mpn")) + ",\"mcode\":" + jstr(get(p, "mcode")) +
               ",\"pkg\":" + jstr(get(p, "package")) + ",\"reason\":0,\"subReason\":0,\"status\":" +
               number(get(p, "status")) + ",\"location\":" + number(get(p, "location_id")) +
               ",\"recommended\":" + (&p == found ? "true" : "false") + "}";
    }
    return out + "]}";
}

const pt::ptree &child(const pt::ptree &t, const char *key)
{
    static const pt::ptree empty;
    auto c = t.get_child_optional(key);
    return c ? *c : empty;
}

}  // namespace

void load(const std::string &file)
{
    pt::ptree tree;
    pt::read_json(file, tree);
    auto records = [&](const char *key, std::vector<Record> &out) {
        for (const auto &item : child(tree, key)) {
            Record r;
            for (const auto &f : item.second) r[f.first] = f.second.data();
            out.push_back(r);
        }
    };
    records("parts", cat.parts);
    records("packages", cat.packages);
    for (const auto &item : child(tree, "manufacturers")) cat.manufacturers.push_back(item.second.data());
    for (const auto &item : child(tree, "aliases")) cat.aliases.push_back(item.second.data());
    for (const auto &item : child(tree, "texts")) cat.texts[item.first] = item.second.data();
}

std::string gzip(const std::string &in)
{
    z_stream s;
    memset(&s, 0, sizeof s);
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
    std::string buf(deflateBound(&s, (uLong)in.size()), '\0');
    s.next_in = (Bytef *)in.data();
    s.avail_in = (uInt)in.size();
    s.next_out = (Bytef *)&buf[0];
    s.avail_out = (uInt)buf.size();
    const int rc = deflate(&s, Z_FINISH);
    buf.resize(s.total_out);
    deflateEnd(&s);
    return rc == Z_STREAM_END ? buf : std::string();
}

std::string gunzip(const std::string &in)
{
    z_stream s;
    memset(&s, 0, sizeof s);
    if (in.size() < 2 || (unsigned char)in[0] != 0x1f || inflateInit2(&s, 15 + 16) != Z_OK) return "";
    std::string out;
    char buf[16384];
    s.next_in = (Bytef *)in.data();
    s.avail_in = (uInt)in.size();
    int rc;
    do {
        s.next_out = (Bytef *)buf;
        s.avail_out = sizeof buf;
        rc = inflate(&s, Z_NO_FLUSH);
        out.append(buf, sizeof buf - s.avail_out);
    } while (rc == Z_OK && out.size() < (64u << 20));
    inflateEnd(&s);
    return rc == Z_STREAM_END ? out : std::string();
}

std::string find_parts(const std::string &filter_document)
{
    std::vector<Filter> filters;
    parse_filters(filter_document, filters);
    std::string out = "<parts>";
    for (const Record &p : cat.parts)
        if (matches(p, filters))
            out += "<part><mcode>" + xml_text(get(p, "mcode")) + "</mcode><mpn>" + xml_text(get(p, "mpn")) +
                   "</mpn></part>";
    return out + "</parts>";
}

std::string find_packages(const std::string &filter_document)
{
    std::vector<Filter> filters;
    parse_filters(filter_document, filters);
    std::string out = "<packages>";
    for (const Record &p : cat.packages)
        if (matches(p, filters))
            out += "<package><guid>" + xml_text(get(p, "guid")) + "</guid><name>" + xml_text(get(p, "name")) +
                   "</name></package>";
    return out + "</packages>";
}

std::string text(const std::string &key)
{
    auto it = cat.texts.find(key);
    return it == cat.texts.end() ? std::string() : it->second;
}

std::string packages_by_name(const std::string &json_names)
{
    pt::ptree tree;
    try {
        std::istringstream in(json_names);
        pt::read_json(in, tree);
    } catch (const pt::ptree_error &) {
        return "";
    }
    std::string out;
    for (const auto &item : tree) {
        const Record *pkg = find_package(item.second.data());
        if (pkg) out += (out.empty() ? "" : "\n") + get(*pkg, "geometry");
    }
    return out;
}

std::string geometry_of_status(const std::string &status_lines)
{
    std::string out;
    for (const std::string &line : split(status_lines, '\n')) {
        const auto f = split(line, '|');
        if (f.size() < 2) continue;
        const Record *part = find_part(f[0], f[1]);
        const Record *pkg = part ? find_package(get(*part, "package")) : nullptr;
        if (pkg) out += (out.empty() ? "" : "\n") + get(*pkg, "geometry");
    }
    return out;
}

std::string extended_search(const std::string &mpn, const std::string &mcode, long limit)
{
    std::string out = "[";
    long n = 0;
    for (const Record &p : cat.parts) {
        if (limit >= 0 && n >= limit) break;
        if (!mcode.empty() && get(p, "mcode") != mcode) continue;
        if (!mpn.empty() && !like(get(p, "mpn"), mpn)) continue;
        out += (n++ ? "," : "") + part_json(p);
    }
    return out + "]";
}

std::string bom_validation(const std::string &body)
{
    pt::ptree tree;
    try {
        std::istringstream in(body);
        pt::read_json(in, tree);
    } catch (const pt::ptree_error &) {
        return "";
    }
    std::string out = "{\"parts\":[";
    bool first = true;
    for (const auto &item : tree) {
        out += (first ? "" : ",") + bom_part(item.second);
        first = false;
    }
    return out + "]}";
}

}  // namespace peer_forms
