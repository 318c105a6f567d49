// Reply parsers: the JSON reading shared by all, the array walks of the
// simple replies, and the yes/no and text replies.
#include "kvr/zrm/zrm_parsers.h"

#include <QByteArray>
#include <QString>

// the JSON reader still includes <boost/bind.hpp>; keep its note quiet
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <charconv>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kvr/kvr_util.h"
#include "kvr/zrm/zrm_parser_util.h"

using boost::property_tree::ptree;

// ---- conversions and checks ----------------------------------------------------------

static bool is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int kvr_zrm_to_int(const char *text)
{
    if (text == nullptr) return 0;
    const char *p = text;
    while (is_space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; is_digit(*p); ++p) {
        if (value <= (long long)INT_MAX + 1) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return (int)value;
}

double kvr_zrm_to_double(const char *text)
{
    if (text == nullptr) return 0.0;
    const char *p = text;
    while (is_space(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // digits with at most one point: no exponent, no hexadecimal, no words
    const char *end = p;
    while (is_digit(*end)) ++end;
    const bool integral = end > p;
    bool fraction = false;
    if (*end == '.') {
        const char *digits = end + 1;
        const char *q = digits;
        while (is_digit(*q)) ++q;
        fraction = q > digits;
        if (integral || fraction) end = q;
    }
    if (!integral && !fraction) return 0.0;
    double value = 0.0;
    // fixed format: locale-independent, and it reads no exponent
    const std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::fixed);
    if (r.ec != std::errc() || !std::isfinite(value)) return 0.0;
    return negative ? -value : value;
}

namespace {

// Characters the scan stops at: 1 outside strings, 2 inside.
struct ScanTable {
    unsigned char cls[256] = {};
    constexpr ScanTable()
    {
        cls[(unsigned char)'"'] = 1 | 2;
        cls[(unsigned char)'['] = cls[(unsigned char)']'] = 1;
        cls[(unsigned char)'{'] = cls[(unsigned char)'}'] = 1;
        cls[(unsigned char)','] = 1;
        cls[(unsigned char)'\\'] = 2;
    }
};
constexpr ScanTable kScan;

bool is_json_blank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// Every member and element but the first of its array or object follows a
// comma; the first counts where its array or object opens.
KvrZrmScan kvr_zrm_scan_reply(const char *text, size_t length, int max_depth, long long max_values)
{
    int depth = 0;
    long long values = 1;  // the whole reply
    if (values > max_values) return KVR_ZRM_SCAN_TOO_MANY;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    while (p < end) {
        while (p < end && !(kScan.cls[*p] & 1)) ++p;
        if (p == end) break;
        const unsigned char c = *p++;
        if (c == '"') {
            while (p < end) {
                while (p < end && !(kScan.cls[*p] & 2)) ++p;
                if (p == end) break;
                if (*p++ == '"') break;
                if (p < end) ++p;  // the escaped character
            }
        } else if (c == ',') {
            if (++values > max_values) return KVR_ZRM_SCAN_TOO_MANY;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return KVR_ZRM_SCAN_TOO_DEEP;
            const unsigned char *q = p;
            while (q < end && is_json_blank(*q)) ++q;
            if (q < end && *q != ']' && *q != '}' && ++values > max_values) return KVR_ZRM_SCAN_TOO_MANY;
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        }
    }
    return KVR_ZRM_SCAN_OK;
}

// ---- ParserBase ------------------------------------------------------------------------------

namespace {

namespace json = boost::property_tree::json_parser::detail;

// The callbacks of read_json with the depth guard: an array or object that
// opens more than max_depth levels deep ends the read before the reader
// recurses into it.
class DepthGuard : public json::standard_callbacks<ptree>
{
public:
    struct TooDeep {};
    explicit DepthGuard(int max_depth) : room_(max_depth) {}
    void on_begin_array()
    {
        open();
        standard_callbacks::on_begin_array();
    }
    void on_begin_object()
    {
        open();
        standard_callbacks::on_begin_object();
    }
    void on_end_array()
    {
        ++room_;
        standard_callbacks::on_end_array();
    }
    void on_end_object()
    {
        ++room_;
        standard_callbacks::on_end_object();
    }

private:
    void open()
    {
        if (--room_ < 0) throw TooDeep();
    }
    int room_;
};

// Reads text[0, length) into tree with read_json's reader, straight from the
// text: the same tree, the same errors and lines.
void read_reply(const char *text, size_t length, ptree &tree)
{
    DepthGuard callbacks(KVR_ZRM_MAX_REPLY_DEPTH);
    json::encoding<char> encoding;
    json::read_json_internal(text, text + length, encoding, callbacks, std::string());
    tree.swap(callbacks.output());
}

int refused_too_deep()
{
    hesk__log_write("ERROR", "Reply refused: nested deeper than %d levels\n", KVR_ZRM_MAX_REPLY_DEPTH);
    return KVR_PARSE_MALFORMED;
}

}  // namespace

ParserBase::ParserBase() : mode(false) {}

ParserBase::~ParserBase() = default;

// The depth is guarded in the read. Every value but the whole reply starts
// at a byte of its own, so only a text longer than the value bound can pass
// it: such a text alone is scanned first, before any of it is read.
int ParserBase::parse(const char *text, void *record) noexcept
{
    if (!KVR_PTR_OK(text)) return 0;
    try {
        const size_t length = strlen(text);
        if (length > (size_t)KVR_REPLY_VALUES_MAX) {
            switch (kvr_zrm_scan_reply(text, length, KVR_ZRM_MAX_REPLY_DEPTH, KVR_REPLY_VALUES_MAX)) {
            case KVR_ZRM_SCAN_TOO_DEEP:
                return refused_too_deep();
            case KVR_ZRM_SCAN_TOO_MANY:
                hesk__log_write("ERROR", "Reply refused: more than %d values\n", KVR_REPLY_VALUES_MAX);
                return KVR_COPY_FAILED;
            case KVR_ZRM_SCAN_OK:
                break;
            }
        }
        ptree tree;
        read_reply(text, length, tree);
        return fill(&tree, record);
    } catch (const DepthGuard::TooDeep &) {
        return refused_too_deep();
    } catch (const boost::property_tree::json_parser_error &e) {
        hesk__log_write("ERROR", "Reply is not well-formed JSON: %s at line %lu\n", e.message().c_str(),
                        e.line());
        return KVR_PARSE_MALFORMED;
    } catch (const std::bad_alloc &) {
        kvr_internal_failure("std::bad_alloc", __FILE__, __LINE__);
        return KVR_COPY_FAILED;
    } catch (...) {
        hesk__log_write("ERROR", "Reply is not well-formed JSON: unexpected reader failure\n");
        return KVR_PARSE_MALFORMED;
    }
}

// ---- the shared walk -------------------------------------------------------------------------
//
// Ops::add(resp) makes room for the element at resp->num and clears it (0 or
// 2); Ops::field(resp, zrmPartIdx, name, node) copies a named child it knows
// into the element zrmPartIdx. The slot is counted before the element is
// walked, so a nested array element gets a slot of its own.

namespace {

template <typename Ops, typename Resp>
int walk_elements(ptree *pt, Resp *resp, int zrmPartIdx, bool inElement)
{
    KVR_REQUIRE(KVR_PTR_OK(pt) && KVR_PTR_OK(resp), KVR_ZRM_WALK_ARGS_TEXT, KVR_PARSE_BAD_ARG);
    for (ptree::value_type &child : *pt) {
        if (child.first.empty()) {
            KVR_PASS_ON(Ops::add(resp));
            const int idx = resp->num++;
            KVR_PASS_ON(walk_elements<Ops>(&child.second, resp, idx, true));
        } else if (inElement) {
            Ops::field(resp, zrmPartIdx, child.first, child.second);
        }
    }
    return 0;
}

// Text of an mpn in the local 8-bit code page. ASCII is the same in every
// such code page and is taken as it is.
const char *mpn_local_text(const std::string &utf8, QByteArray &ba)
{
    for (unsigned char c : utf8) {
        if (c >= 0x80) {
            ba = QString::fromUtf8(utf8.data(), (int)utf8.size()).toLocal8Bit();
            return ba.data();
        }
    }
    return utf8.c_str();
}

struct PartKeyOps {
    static int add(kvr_search_response_t *resp)
    {
        return KVR_ZRM_ADD_CLEARED(resp->part_keys, resp->num, resp->capacity);
    }
    static void field(kvr_search_response_t *resp, int zrmPartIdx, const std::string &name,
                      const ptree &node)
    {
        const char *value = node.data().c_str();
        if (kvr_zrm_name_is(name, "mcode")) {
            KVR_COPY_FIELD(resp->part_keys[zrmPartIdx].mcode, value,
                           sizeof(resp->part_keys[zrmPartIdx].mcode)-1);
        } else if (kvr_zrm_name_is(name, "mpn")) {
            QByteArray ba;
            const char *local = mpn_local_text(node.data(), ba);
            kvr_copy_cut(resp->part_keys[zrmPartIdx].mpn, sizeof(resp->part_keys[zrmPartIdx].mpn),
                         local,
                         KVR_LEN_TEXT(ba.data(), sizeof(resp->part_keys[zrmPartIdx].mpn)-1),
                         __FILE__, __LINE__);
        }
    }
};

struct PartStatusOps {
    static int add(kvr_search_response_t *resp)
    {
        return KVR_ZRM_ADD_CLEARED(resp->part_keys, resp->num, resp->capacity);
    }
    static void field(kvr_search_response_t *resp, int zrmPartIdx, const std::string &name,
                      const ptree &node)
    {
        const char *value = node.data().c_str();
        if (kvr_zrm_name_is(name, "mpn")) {
            KVR_COPY_FIELD(resp->part_keys[zrmPartIdx].mpn, value,
                           sizeof(resp->part_keys[zrmPartIdx].mpn)-1);
        } else if (kvr_zrm_name_is(name, "mcode")) {
            KVR_COPY_FIELD(resp->part_keys[zrmPartIdx].mcode, value,
                           sizeof(resp->part_keys[zrmPartIdx].mcode)-1);
        } else if (kvr_zrm_name_is(name, "location")) {
            for (const ptree::value_type &inner : node) {
                value = inner.second.data().c_str();
                if (kvr_zrm_name_is(inner.first, "id")) {
                    resp->part_keys[zrmPartIdx].location_id = kvr_zrm_to_int(value);
                } else if (kvr_zrm_name_is(inner.first, "location")) {
                    KVR_COPY_FIELD(resp->part_keys[zrmPartIdx].zrm_location, value,
                                   sizeof(resp->part_keys[zrmPartIdx].zrm_location)-1);
                }
            }
        }
    }
};

struct PackageOps {
    // pkg_guids grows by the growth rule, pkg_names to exactly num + 1
    // slots; capacity ends equal to num + 1. A failure releases what this
    // element got and leaves capacity as it was.
    static int add(kvr_search_response_t *resp)
    {
        const int former_capacity = resp->capacity;
        constexpr int max_elements = kvr_zrm_max_elements(2 * (sizeof(char *) + KVR_ZRM_PKG_TEXT));
        KVR_PASS_ON(KVR_ZRM_GROW_TO(resp->pkg_guids, resp->num, resp->capacity, max_elements));
        resp->pkg_guids[resp->num] = static_cast<char *>(KVR_CALLOC(KVR_ZRM_PKG_TEXT, 1));
        if (resp->pkg_guids[resp->num] == nullptr) {
            resp->capacity = former_capacity;
            kvr_internal_failure("(resp->pkg_guids[resp->num]) != 0", __FILE__, __LINE__);
            return KVR_COPY_FAILED;
        }
        void *_new_buf = KVR_REALLOC(resp->pkg_names, ((size_t)resp->num + 1) * sizeof(char *));
        if (!KVR_PTR_OK(_new_buf)) {
            KVR_FREE(resp->pkg_guids[resp->num]);
            resp->capacity = former_capacity;
            kvr_internal_failure(KVR_PTR_TEXT(_new_buf), __FILE__, __LINE__);
            return KVR_COPY_FAILED;
        }
        resp->pkg_names = static_cast<char **>(_new_buf);
        resp->pkg_names[resp->num] = static_cast<char *>(KVR_CALLOC(KVR_ZRM_PKG_TEXT, 1));
        if (resp->pkg_names[resp->num] == nullptr) {
            KVR_FREE(resp->pkg_guids[resp->num]);
            resp->capacity = former_capacity;
            kvr_internal_failure("(resp->pkg_names[resp->num]) != 0", __FILE__, __LINE__);
            return KVR_COPY_FAILED;
        }
        resp->capacity = resp->num + 1;
        return 0;
    }
    static void field(kvr_search_response_t *resp, int zrmPartIdx, const std::string &name,
                      const ptree &node)
    {
        const char *value = node.data().c_str();
        if (kvr_zrm_name_is(name, "guid")) {
            KVR_COPY_CUT_BOUNDED(resp->pkg_guids[zrmPartIdx], KVR_ZRM_PKG_TEXT, value);
        } else if (kvr_zrm_name_is(name, "name")) {
            KVR_COPY_CUT_BOUNDED(resp->pkg_names[zrmPartIdx], KVR_ZRM_PKG_TEXT, value);
        }
    }
};

struct CpnPartOps {
    static int add(kvr_cpn_response_t *resp)
    {
        return KVR_ZRM_ADD_CLEARED(resp->parts, resp->num, resp->capacity);
    }
    static void field(kvr_cpn_response_t *resp, int zrmPartIdx, const std::string &name,
                      const ptree &node)
    {
        const char *value = node.data().c_str();
        if (kvr_zrm_name_is(name, "cpn")) {
            KVR_COPY_FIELD(resp->parts[zrmPartIdx].cpn, value, sizeof(resp->parts[zrmPartIdx].cpn)-1);
        } else if (kvr_zrm_name_is(name, "mpn")) {
            KVR_COPY_FIELD(resp->parts[zrmPartIdx].mpn, value, sizeof(resp->parts[zrmPartIdx].mpn)-1);
        } else if (kvr_zrm_name_is(name, "mcode")) {
            KVR_COPY_FIELD(resp->parts[zrmPartIdx].zrmMcode, value,
                           sizeof(resp->parts[zrmPartIdx].zrmMcode)-1);
        }
    }
};

struct CustomerOps {
    static int add(kvr_customer_response_t *resp)
    {
        return KVR_ZRM_ADD_CLEARED(resp->customers, resp->num, resp->capacity);
    }
    static void field(kvr_customer_response_t *resp, int zrmPartIdx, const std::string &name,
                      const ptree &node)
    {
        const char *value = node.data().c_str();
        if (kvr_zrm_name_is(name, "name")) {
            KVR_COPY_FIELD(resp->customers[zrmPartIdx].customer, value,
                           sizeof(resp->customers[zrmPartIdx].customer)-1);
        } else if (kvr_zrm_name_is(name, "guid")) {
            KVR_COPY_FIELD(resp->customers[zrmPartIdx].customer_id, value,
                           sizeof(resp->customers[zrmPartIdx].customer_id)-1);
        }
    }
};

int walkPartKeys(ptree *pt, kvr_search_response_t *resp, int zrmPartIdx)
{
    return walk_elements<PartKeyOps>(pt, resp, zrmPartIdx, false);
}

int walkPartStatus(ptree *pt, kvr_search_response_t *resp, int zrmPartIdx)
{
    return walk_elements<PartStatusOps>(pt, resp, zrmPartIdx, false);
}

int walkPackages(ptree *pt, kvr_search_response_t *resp, int zrmPartIdx)
{
    return walk_elements<PackageOps>(pt, resp, zrmPartIdx, false);
}

int walkCpnParts(ptree *pt, kvr_cpn_response_t *resp, int zrmPartIdx)
{
    return walk_elements<CpnPartOps>(pt, resp, zrmPartIdx, false);
}

int walkCustomers(ptree *pt, kvr_customer_response_t *resp, int zrmPartIdx)
{
    return walk_elements<CustomerOps>(pt, resp, zrmPartIdx, false);
}

// Every child of the top level, whatever its name, is one text; check (when
// given) sees each row while it is at hand. Each child leaves the tree once
// copied, so that the rows that follow can take its memory.
int walkStringArray(ptree *pt, kvr_str_array_t *resp, StringArrayParser::RowCheck check)
{
    KVR_REQUIRE(KVR_PTR_OK(pt) && KVR_PTR_OK(resp), KVR_ZRM_WALK_ARGS_TEXT, KVR_PARSE_BAD_ARG);
    constexpr int max_elements = kvr_zrm_max_elements(sizeof(char *) + KVR_ZRM_STR_TEXT);
    for (ptree::iterator child = pt->begin(); child != pt->end(); child = pt->erase(child)) {
        KVR_PASS_ON(KVR_ZRM_GROW_TO(resp->str_array, resp->num, resp->capacity, max_elements));
        resp->str_array[resp->num] = static_cast<char *>(KVR_CALLOC(KVR_ZRM_STR_TEXT, 1));
        KVR_REQUIRE(resp->str_array[resp->num] != nullptr, "(resp->str_array[resp->num]) != 0",
                    KVR_COPY_FAILED);
        const char *value = child->second.data().c_str();
        KVR_COPY_CUT_BOUNDED(resp->str_array[resp->num], KVR_ZRM_STR_TEXT, value);
        resp->num++;
        if (check != nullptr) KVR_PASS_ON(check(resp->str_array[resp->num - 1]));
    }
    return 0;
}

}  // namespace

// ---- fill of the simple parsers ----------------------------------------------------------------

int CpnBasedTree::fill(ptree *pt, void *record)
{
    KVR_PASS_ON(walkCpnParts(pt, static_cast<kvr_cpn_response_t *>(record), 0));
    return 0;
}

int FindByPartParser::fill(ptree *pt, void *record)
{
    KVR_PASS_ON(walkPartKeys(pt, static_cast<kvr_search_response_t *>(record), 0));
    return 0;
}

int FindByPackageParser::fill(ptree *pt, void *record)
{
    KVR_PASS_ON(walkPackages(pt, static_cast<kvr_search_response_t *>(record), 0));
    return 0;
}

int CheckPartStatusParser::fill(ptree *pt, void *record)
{
    KVR_PASS_ON(walkPartStatus(pt, static_cast<kvr_search_response_t *>(record), 0));
    return 0;
}

int StringArrayParser::fill(ptree *pt, void *record)
{
    KVR_PASS_ON(walkStringArray(pt, static_cast<kvr_str_array_t *>(record), mCheck));
    return 0;
}

int CustomerSearchParcer::fill(ptree *pt, void *record)
{
    KVR_PASS_ON(walkCustomers(pt, static_cast<kvr_customer_response_t *>(record), 0));
    return 0;
}

// ---- yes/no and text replies -----------------------------------------------------------------

int BooleanResponse::parse(const char *text, void *resp) noexcept
{
    KVR_REQUIRE_PTR(resp, KVR_PARSE_BAD_ARG);
    *static_cast<bool *>(resp) = KVR_PTR_OK(text) && hesk__str_cmp_nc(text, "True") == 0;
    return 0;
}

int BooleanResponse::fill(ptree *, void *)
{
    return 0;
}

int StringResponse::parse(const char *text, void *resp) noexcept
{
    KVR_REQUIRE_PTR(resp, KVR_PARSE_BAD_ARG);
    kvr_string_response_t *res = static_cast<kvr_string_response_t *>(resp);
    const size_t size = KVR_PTR_OK(text) ? strlen(text) : 0;
    // size + 1 > 0 as a signed 32-bit count: the text and its terminator fit one
    KVR_REQUIRE(size + 1 <= (size_t)INT_MAX, "size + 1 > 0", KVR_COPY_FAILED);
    res->str = static_cast<char *>(KVR_MALLOC(size + 1));
    KVR_REQUIRE(res->str != nullptr, "(res->str) != 0", KVR_COPY_FAILED);
    if (size > 0) memcpy(res->str, text, size);
    res->str[size] = '\0';
    return 0;
}

int StringResponse::fill(ptree *, void *)
{
    return 0;
}
