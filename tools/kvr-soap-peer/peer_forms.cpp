// Replies of kvr-soap-peer in the library's forms; content as the HTTP
// emulator (tools/zrm-emulator) gives it for the same catalogue.
#include "peer_forms.h"

#include "emu_catalogue.h"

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

using namespace emu_catalogue;

// Shared by all the reply functions below, so load has to run before the first of them is called.
Catalogue cat;

// Fixes the second argument of json_quote, which gives the one-argument form that part_json and
// bom_part are passed.
std::string jstr(const std::string &s) { return json_quote(s, false); }

// Escapes the two angle brackets and the ampersand but leaves quotes alone, so the result suits
// element content and not attribute values.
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

bool matches(const Record &r, const std::vector<Filter> &filters) {
    return emu_catalogue::matches(r, filters, part_aliases());
}

}  // namespace

void load(const std::string &file) { emu_catalogue::load(file, cat); }

std::string gzip(const std::string &in)
{
    std::string out;
    return emu_catalogue::gzip(in, out) ? out : std::string();
}

std::string gunzip(const std::string &in)
{
    z_stream s;
    memset(&s, 0, sizeof s);
    // Adding 16 to the window bits of 15 makes zlib expect a gzip header. The cheap tests come
    // first, so a return here leaves no initialised stream to end.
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
        // Only the filled part of the buffer is taken: its size less what inflate left free.
        out.append(buf, sizeof buf - s.avail_out);
    } while (rc == Z_OK && out.size() < (64u << 20));
    inflateEnd(&s);
    // Anything but a complete stream gives an empty string. That covers damaged or cut-off input,
    // and also output stopped by the 64 MiB bound, where rc is still Z_OK.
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
    return text_of(cat, key);
}

// Takes the value of each element as a package name and joins the geometries found with newlines.
// Unknown names are skipped without leaving an empty line; malformed JSON gives an empty string,
// the same as no match.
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
        const Record *pkg = find_package(cat, item.second.data());
        if (pkg) out += (out.empty() ? "" : "\n") + get(*pkg, "geometry");
    }
    return out;
}

// Looks up the part by the first two fields of each line, then its package, then that package's
// geometry. A line that fails at any step adds nothing, so the output can have fewer entries than
// the input.
std::string geometry_of_status(const std::string &status_lines)
{
    std::string out;
    for (const std::string &line : split(status_lines, '\n')) {
        const auto f = split(line, '|');
        if (f.size() < 2) continue;
        const Record *part = find_part(cat, f[0], f[1]);
        const Record *pkg = part ? find_package(cat, get(*part, "package")) : nullptr;
        if (pkg) out += (out.empty() ? "" : "\n") + get(*pkg, "geometry");
    }
    return out;
}

// An empty mpn or mcode does not restrict the search; mcode must match exactly, while mpn goes
// through like. A negative limit means no limit, and 0 gives "[]".
std::string extended_search(const std::string &mpn, const std::string &mcode, long limit)
{
    std::string out = "[";
    long n = 0;
    for (const Record &p : cat.parts) {
        if (limit >= 0 && n >= limit) break;
        if (!mcode.empty() && get(p, "mcode") != mcode) continue;
        if (!mpn.empty() && !like(get(p, "mpn"), mpn)) continue;
        // n counts only the parts written, so the limit ignores rejected ones; its old value of 0
        // leaves out the comma before the first.
        out += (n++ ? "," : "") + part_json(p, jstr);
    }
    return out + "]";
}

// Each request element yields one entry, in request order. An empty array still gives a document
// with an empty parts list, whereas malformed JSON gives an empty string.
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
        out += (first ? "" : ",") + bom_part(cat, item.second, jstr);
        first = false;
    }
    return out + "]}";
}

}  // namespace peer_forms
