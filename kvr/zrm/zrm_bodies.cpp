// JSON bodies of the requests: escaping, member primitives and the body of
// every request class. The body is UTF-8 without white space.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "kvr/kvr_util.h"
#include "kvr/kvr_wsa.h"
#include "kvr/zrm/zrm_request.h"
#include "kvr/zrm/zrm_request_types.h"

namespace {

// A rejected pointer and an empty string both count as no text. The pointer test comes first, so
// text[0] is never read through a rejected pointer.
bool hasText(const char *text)
{
    return KVR_PTR_OK(text) && text[0] != '\0';
}

// A dimension is written only when it is a finite number above 0.
bool dimensionGiven(double value)
{
    // The finite test is needed for infinity, which would pass the comparison with 0 and then be
    // written as null by addDoubleMember.
    return std::isfinite(value) && value > 0;
}

// Bytes a part object of a BOM body takes, roughly; for reserving.
const int kPartBytesEstimate = 160;

// Appends text up to its terminator to out with a backslash before every
// backslash and double quote, in one pass. With asciiMax at 0 or above only an
// ASCII text whose escaped form takes at most asciiMax bytes is appended: on a
// byte above 127 or a longer form out is left as it was and the result is
// false.
bool appendEscaped(QByteArray &out, const char *text, int asciiMax = -1)
{
    // Remembering the old size lets a failed check remove exactly what this call appended,
    // including runs already copied, and nothing the caller wrote before.
    const int start = out.size();
    const bool checked = asciiMax >= 0;
    // run marks the first byte not yet copied while p scans ahead, so stretches without special
    // characters are appended in one piece.
    const char *run = text;
    const char *p = text;
    int length = 0;  // of the escaped form so far
    for (; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool escape = c == '\\' || c == '"';
        if (checked) {
            // The length is counted before anything is copied, in escaped bytes. With asciiMax 4
            // the text ab"c needs 5 bytes, so it is refused at its last character although the raw
            // text has only 4.
            length += escape ? 2 : 1;
            if (c >= 0x80 || length > asciiMax) {
                out.truncate(start);
                return false;
            }
        }
        if (!escape) continue;
        // The bytes before the special character go out, then the backslash. Setting run to p
        // leaves the character itself to open the next run: for a"b the appends are a, a
        // backslash, and finally "b after the loop.
        out.append(run, int(p - run));
        out += '\\';
        run = p;
    }
    out.append(run, int(p - run));
    return true;
}

// The body column's none: a plain request of the type has no body.
void none(const kvr_zrm_rqst_t &) {}

}  // namespace

// ---- escaping ------------------------------------------------------------------------------

QByteArray ZrmRequest::escapeJsonText(const QByteArray &text)
{
    int extra = 0;
    for (char c : text)
        if (c == '\\' || c == '"') ++extra;
    if (extra == 0) return text;
    QByteArray out;
    out.reserve(text.size() + extra);
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// Backslashes must be doubled before the quotes are escaped. In the other order the backslash put
// before a quote would itself be doubled, and the quote would end the JSON string early.
QString ZrmRequest::escapeJsonText(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return out;
}

// Decodes str from the local code page, escapes it as Unicode text and encodes it back, so the
// output is in the local code page too. Working on decoded text matters in multi-byte code pages,
// where a byte equal to a backslash can be the second half of a character. The callers in this
// file pass a len one below the size of their buffer, which leaves room for a terminator.
int kvr_zrm_escape_local_text(const char *str, char *utf8CharStr, int len)
{
    KVR_REQUIRE(KVR_PTR_OK(str) && KVR_PTR_OK(utf8CharStr),
                "((ullong)(str) > 1000) && ((ullong)(utf8CharStr) > 1000)", KVR_ZRM_BAD_ARG);
    KVR_REQUIRE(len >= 0, "(len) >= 0", KVR_ZRM_BAD_ARG);
    QByteArray ba = ZrmRequest::escapeJsonText(QString::fromLocal8Bit(str)).toLocal8Bit();
    // A result that is too long is reported and shortened to fit, and the function still returns
    // KVR_OK. The limit applies to the escaped text, so a text of len characters with one quote in
    // it is already too long.
    if (ba.size() > len) {
        kvr_internal_failure("((ba.data())?(int)strlen(ba.data()):0) <= (len)", __FILE__,
                             __LINE__);
        // never leave half of an escape pair at the end
        int cut = len;
        int run = 0;
        while (run < cut && ba[cut - 1 - run] == '\\') ++run;
        if (run % 2 == 1) --cut;
        ba.truncate(cut);
    }
    hesk__str_ncpy(utf8CharStr, ba.constData(), size_t(len));
    return KVR_OK;
}

int kvr__wsa_handleNonAscii(const char *str, char *utf8CharStr, int len)
{
    KVR_PASS_ON(kvr_zrm_escape_local_text(str, utf8CharStr, len));
    return KVR_OK;
}

// The text is taken as UTF-8 here, unlike the local code page of kvr_zrm_escape_local_text. A
// rejected pointer leaves result untouched, so callers pass a fresh string and test it for being
// empty.
void kvr_zrm_escape_filter(const char *text, QString &result)
{
    if (KVR_PTR_OK(text)) result = ZrmRequest::escapeJsonText(QString::fromUtf8(text));
}

// Turns a text such as a;b with the separator ; into the JSON array ["a","b"], in the local code
// page. A rejected text is no error: *json stays null and *size_p 0. An empty text gives [""]. The
// array is allocated here and passes to the caller.
int kvr_zrm_split_to_json_array(const char *text, const char *separator, char **json, int *size_p)
{
    KVR_REQUIRE(KVR_PTR_OK(json) && KVR_PTR_OK(size_p),
                "((ullong)(json) > 1000) && ((ullong)(size_p) > 1000)", KVR_ZRM_BAD_ARG);
    *json = nullptr;
    *size_p = 0;
    if (!KVR_PTR_OK(text)) return KVR_OK;

    const size_t length = strlen(text);
    // Escaping at most doubles the number of characters, so twelve bytes for each input byte leave
    // ample room and the text is not cut. The product is tested against INT_MAX because it is
    // handed on as an int; a text beyond that leaves value null and takes the out-of-memory exit.
    const size_t capacity = length * 12;
    char *value = nullptr;
    if (capacity < size_t(INT_MAX)) value = static_cast<char *>(KVR_CALLOC(capacity + 1, 1));
    KVR_REQUIRE_PTR(value, KVR_ZRM_NOMEM);
    const int st = kvr_zrm_escape_local_text(text, value, int(capacity));
    const QString escaped = QString::fromLocal8Bit(value);
    // The buffer is released before the status is looked at, so the failure path needs no release
    // of its own. The decoded string holds its own copy.
    KVR_FREE(value);
    if (st != 0) {
        KVR_TRACE();
        return st;
    }

    // An absent or empty separator leaves the text in one piece.
    const QStringList pieces = hasText(separator)
                                   ? escaped.split(QString::fromLocal8Bit(separator),
                                                   Qt::KeepEmptyParts, Qt::CaseSensitive)
                                   : QStringList(escaped);
    QString array;
    // Room for two quotes and a comma per piece plus the two brackets. For a;b this reserves 3 + 6
    // + 2 = 11 characters, of which 9 are used.
    array.reserve(escaped.size() + 3 * pieces.size() + 2);
    array += QLatin1Char('[');
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0) array += QLatin1Char(',');
        array += QLatin1Char('"');
        // The piece was escaped before the split, so it is only put in quotes; escaping it again
        // would double its backslashes.
        array += pieces[i];
        array += QLatin1Char('"');
    }
    array += QLatin1Char(']');

    const QByteArray local = array.toLocal8Bit();
    *json = static_cast<char *>(KVR_CALLOC(size_t(local.size()) + 1, 1));
    KVR_REQUIRE_PTR(*json, KVR_ZRM_NOMEM);
    // The block is zero-filled and one byte longer than the text, so the copy ends with a
    // terminator that *size_p does not count.
    memcpy(*json, local.constData(), size_t(local.size()));
    *size_p = local.size();
    return KVR_OK;
}

// ---- member primitives --------------------------------------------------------------------

void ZrmRequest::addMember(const char *value, bool first, const char *name)
{
    // The comma goes in front of a member, so the caller says whether it is the first of its
    // object and no comma is left over at the end. The value is raw JSON and is not escaped: "7"
    // with the name n, not first, gives ,"n":7. Without a name only the value is written; without
    // a value the text stops after the colon and the caller must append the value.
    if (!first) mBody += ',';
    if (KVR_PTR_OK(name)) {
        mBody += '"';
        mBody += name;
        mBody += "\":";
    }
    if (KVR_PTR_OK(value)) mBody += value;
}

// Differs from addMember in that the name is required and converted to UTF-8. Neither name nor
// value is escaped, so both must already be fit for JSON.
void ZrmRequest::addNamedValue(const char *value, bool first, const QString &name)
{
    if (!first) mBody += ',';
    mBody += '"';
    mBody += name.toUtf8();
    mBody += "\":";
    if (KVR_PTR_OK(value)) mBody += value;
}

// Writes a quoted and escaped member from text in the local code page. A rejected pointer gives an
// empty string and not null; addNullableStringMember is the one that writes null. The limit
// KVR_ZRM_MEMBER_TEXT_MAX counts escaped bytes.
void ZrmRequest::addStringMember(const char *text, bool first, const char *name)
{
    if (!first) mBody += ',';
    mBody += '"';
    appendEscaped(mBody, KVR_PTR_OK(name) ? name : "");
    mBody += "\":\"";
    // An ASCII text that needs no cut is the same in the local code page and
    // in UTF-8: it is escaped straight into the body. Any other goes through
    // the local code page, is cut there and converted.
    if (!KVR_PTR_OK(text) || !appendEscaped(mBody, text, KVR_ZRM_MEMBER_TEXT_MAX)) {
        char buffer[KVR_ZRM_MEMBER_TEXT_MAX + 1];
        // The escape function returns before it touches the buffer when text is a rejected
        // pointer, and its status is not used here. This terminator is what makes the member an
        // empty string in that case.
        buffer[0] = '\0';
        kvr_zrm_escape_local_text(text, buffer, KVR_ZRM_MEMBER_TEXT_MAX);
        // Conversion comes after the cut, so the UTF-8 form in the body can take more bytes than
        // the limit. A refused appendEscaped has restored the body, so no part of the text appears
        // twice.
        mBody += QString::fromLocal8Bit(buffer).toUtf8();
    }
    mBody += '"';
}

void ZrmRequest::addBoolMember(bool flag, bool first, const char *name)
{
    addMember(flag ? "true" : "false", first, name);
}

void ZrmRequest::addIntMember(int value, bool first, const char *name)
{
    char digits[16];
    // to_chars writes no terminator, so one byte is held back for it. The longest int,
    // -2147483648, takes 11 characters, which is why the error code needs no test.
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits - 1, value);
    *r.ptr = '\0';
    addMember(digits, first, name);
}

void ZrmRequest::addDoubleMember(double value, bool first, const char *name)
{
    // JSON has no infinity and no NaN
    if (!std::isfinite(value)) {
        addMember("null", first, name);
        return;
    }
    // "%g" with 6 significant digits, independent of the locale
    char digits[64];
    // For example 2.54 stays 2.54, while 1234567 is rounded to 1.23457e+06. The locale must not
    // matter because a decimal comma would break the JSON.
    const std::to_chars_result r =
        std::to_chars(digits, digits + sizeof digits - 1, value, std::chars_format::general, 6);
    *r.ptr = '\0';
    addMember(digits, first, name);
}

// The text is neither escaped nor cut here: callers must pass it escaped, as the search bodies do
// through kvr_zrm_escape_filter. It is read in the local code page.
void ZrmRequest::addNullableStringMember(const char *text, bool first, const char *name)
{
    if (!KVR_PTR_OK(text)) {
        addMember("null", first, name);
        return;
    }
    // A null value makes addMember stop after the colon, so the quoted text can follow directly.
    addMember(nullptr, first, name);
    mBody += '"';
    mBody += QString::fromLocal8Bit(text).toUtf8();
    mBody += '"';
}

// The text must be complete JSON already; only its encoding changes, from the local code page to
// UTF-8.
void ZrmRequest::appendRawBody(const char *text)
{
    if (KVR_PTR_OK(text)) mBody += QString::fromLocal8Bit(text).toUtf8();
}

// The surrounding brackets are left to the caller, and an empty list gives an empty string. The
// items a and b give "a","b".
QString ZrmRequest::joinQuotedList(const QStringList &items)
{
    QString out;
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0) out += QLatin1Char(',');
        out += QLatin1Char('"');
        out += escapeJsonText(items[i]);
        out += QLatin1Char('"');
    }
    return out;
}

// Writes the two key members without braces and without a leading comma, so it has to come first
// in an object the caller has opened. All checks precede the first write: a bad index leaves the
// body unchanged.
int ZrmRequest::addPartKey(int idx)
{
    KVR_REQUIRE(idx >= 0, "idx >= 0", KVR_ZRM_BAD_ARG);
    const kvr_zrm_rqst_t *rq = record();
    KVR_REQUIRE_EXPR(rq != nullptr && KVR_PTR_OK(rq->parts_keys.keys) && idx < rq->parts_keys.num,
                     KVR_ZRM_BAD_ARG);
    const kvr_part_key_t &key = rq->parts_keys.keys[idx];
    addStringMember(key.mpn, true, "mpn");
    addStringMember(key.mcode, false, "mcode");
    return KVR_OK;
}

// Starts with a comma, so it must follow another member of the same open object, in practice
// addPartKey for the same index. A bad index writes nothing.
int ZrmRequest::addLocation(int idx)
{
    KVR_REQUIRE(idx >= 0, "idx >= 0", KVR_ZRM_BAD_ARG);
    const kvr_zrm_rqst_t *rq = record();
    KVR_REQUIRE_EXPR(rq != nullptr && KVR_PTR_OK(rq->parts_keys.keys) && idx < rq->parts_keys.num,
                     KVR_ZRM_BAD_ARG);
    const kvr_part_key_t &key = rq->parts_keys.keys[idx];
    mBody += ",\"location\":{";
    addIntMember(key.location_id, true, "id");
    addStringMember(key.zrm_location, false, "location");
    mBody += '}';
    return KVR_OK;
}

// Writes for example "manufacturer":{"mcode":"X"} without a leading comma, which the caller
// supplies where needed. The value is escaped but, unlike in addStringMember, neither cut nor
// converted from the local code page. A rejected value becomes an empty string.
void ZrmRequest::addObjectMember(const char *outer, const char *inner, const char *value)
{
    mBody += '"';
    mBody += outer;
    mBody += "\":{\"";
    mBody += inner;
    mBody += "\":\"";
    if (KVR_PTR_OK(value)) appendEscaped(mBody, value);
    mBody += "\"}";
}

// ---- bodies -----------------------------------------------------------------------------------

void ZrmRequest::buildBody()
{
    const kvr_zrm_rqst_t *rq = record();
    if (rq == nullptr) return;
    // the body writer of the type's row
    switch (mType) {
// The body column is called as a function with the record, so each row must name a member function
// of this class or the empty function none above. A type without a row adds nothing to the body.
#define KVR_RQ_BODY_CASE(num, NAME, url, direct_url, method, bodiless_method, flags, name_id, \
                         name, request, body, parser)                                        \
    case num:                                                                                \
        body(*rq);                                                                           \
        break;
        KVR_REQUEST_TYPE_LIST(KVR_RQ_BODY_CASE)
#undef KVR_RQ_BODY_CASE
    default:
        break;
    }
}

void ZrmRequest::partKeysBody(const kvr_zrm_rqst_t &rq, bool withLocation)
{
    // A rejected key array counts as no keys, so the body becomes []. A negative count ends the
    // same way: the loop does not run, and the reserve below clamps the count to 0.
    const int num = KVR_PTR_OK(rq.parts_keys.keys) ? rq.parts_keys.num : 0;
    mBody.reserve(mBody.size() + 2 + (num > 0 ? num : 0) * kPartBytesEstimate);
    mBody += '[';
    for (int i = 0; i < num; ++i) {
        if (i > 0) mBody += ',';
        mBody += '{';
        // The returned status can be dropped because i stays within the same bounds that
        // addPartKey and addLocation test.
        addPartKey(i);
        if (withLocation) addLocation(i);
        mBody += '}';
    }
    mBody += ']';
}

void ZrmRequest::partStatusBody(const kvr_zrm_rqst_t &rq)
{
    partKeysBody(rq, false);
}

// The same array as partStatusBody, except that each object also carries the location of its key,
// after mpn and mcode.
void ZrmRequest::geometryBody(const kvr_zrm_rqst_t &rq)
{
    partKeysBody(rq, true);
}

void ZrmRequest::packageNamesBody(const kvr_zrm_rqst_t &rq)
{
    // Empty pieces are kept, so A,,B gives ["A","","B"]. A rejected pointer gives a list with one
    // empty name, hence [""] and not an empty array. Spaces around the commas stay part of the
    // names.
    const QStringList names =
        KVR_PTR_OK(rq.packageName)
            ? QString::fromUtf8(rq.packageName).split(QLatin1Char(','), Qt::KeepEmptyParts)
            : QStringList(QString());
    mBody += '[';
    mBody += joinQuotedList(names).toUtf8();
    mBody += ']';
}

void ZrmRequest::remoteSearchBody(const kvr_zrm_rqst_t &rq)
{
    mBody += '{';
    addPartKey(0);
    addIntMember(rq.max_results, false, "maxResults");
    addMember("null", false, "fields");
    QString filter;
    kvr_zrm_escape_filter(rq.filters_text, filter);
    // An empty filter leaves the member out here, while partSearchBody writes it as null. The
    // filter goes back to the local code page because the member writer decodes from it.
    if (!filter.isEmpty())
        addNullableStringMember(filter.toLocal8Bit().constData(), false, "filtersXml");
    addMember("false", false, "mcodeRegex");
    mBody += '}';
}

void ZrmRequest::partSearchBody(const kvr_zrm_rqst_t &rq)
{
    // Outside direct mode filters_text is itself the whole body. In direct mode it is only the
    // filter, and an object is built around it.
    if (!mDirectMode) {
        appendRawBody(rq.filters_text);
        return;
    }
    mBody += '{';
    addIntMember(rq.max_results, true, "maxResults");
    QString filter;
    kvr_zrm_escape_filter(rq.filters_text, filter);
    // Kept in a named variable because the call below takes a pointer into it through a
    // conditional expression; the bytes must live until the member is written.
    const QByteArray local = filter.toLocal8Bit();
    addNullableStringMember(filter.isEmpty() ? nullptr : local.constData(), false, "filtersXml");
    mBody += '}';
}

void ZrmRequest::filtersTextBody(const kvr_zrm_rqst_t &rq)
{
    appendRawBody(rq.filters_text);
}

// Writes one object per part that has both a part number and a manufacturer; others are skipped.
// The array can therefore be shorter than the container: of three parts whose second lacks a
// manufacturer, only two are sent, and positions in the body no longer match container indexes.
void BomValidationRequest::buildBody()
{
    const kvr_zrm_rqst_t *rq = record();
    if (rq == nullptr) return;
    const kvr_parts_container_t *container = rq->partsData;
    const int num = KVR_PTR_OK(container) && KVR_PTR_OK(container->parts) ? container->num : 0;
    mBody.reserve(mBody.size() + 2 + (num > 0 ? num : 0) * kPartBytesEstimate);
    mBody += '[';
    // The index cannot decide about the comma, since the part at index 0 may be skipped.
    bool firstPart = true;
    for (int i = 0; i < num; ++i) {
        const kvr_part_data_t &part = container->parts[i];
        if (part.mpn[0] == '\0' || part.manufacturer[0] == '\0') continue;
        if (!firstPart) mBody += ',';
        firstPart = false;
        mBody += '{';
        addStringMember(part.mpn, true, "mpn");
        // A known mcode replaces the manufacturer name; exactly one of the two is sent.
        if (part.zrmMcode[0] != '\0')
            addStringMember(part.zrmMcode, false, "mcode");
        else
            addStringMember(part.manufacturer, false, "manufacturer");
        if (part.cpn[0] != '\0') addStringMember(part.cpn, false, "cpn");
        if (part.cadPackage[0] != '\0') addStringMember(part.cadPackage, false, "cadPackage");
        // Tolerances go out only together with their dimension, and only when above 0. A bodyX of
        // 3.2 with tolerances 0 and 5 gives "bodyX":3.2,"bodyXUpperTol":5.
        if (dimensionGiven(part.bodyX)) {
            addDoubleMember(part.bodyX, false, "bodyX");
            if (part.bodyXLowerTol > 0) addIntMember(part.bodyXLowerTol, false, "bodyXLowerTol");
            if (part.bodyXUpperTol > 0) addIntMember(part.bodyXUpperTol, false, "bodyXUpperTol");
        }
        if (dimensionGiven(part.bodyY)) {
            addDoubleMember(part.bodyY, false, "bodyY");
            if (part.bodyYLowerTol > 0) addIntMember(part.bodyYLowerTol, false, "bodyYLowerTol");
            if (part.bodyYUpperTol > 0) addIntMember(part.bodyYUpperTol, false, "bodyYUpperTol");
        }
        if (dimensionGiven(part.pitch)) {
            addDoubleMember(part.pitch, false, "pitch");
            if (part.pitchTol > 0) addIntMember(part.pitchTol, false, "pitchTol");
        }
        if (part.leadCount > 0) addIntMember(part.leadCount, false, "leadCount");
        mBody += '}';
    }
    mBody += ']';
}

// Null and empty numbers are skipped without leaving a gap: A, an empty string and B give
// [{"cpn":"A"},{"cpn":"B"}]. A rejected list gives [].
void GetPartsByCpnRequest::buildBody()
{
    const kvr_zrm_rqst_t *rq = record();
    if (rq == nullptr) return;
    const int num = KVR_PTR_OK(rq->cpns) ? rq->cpns_num : 0;
    mBody += '[';
    bool firstCpn = true;
    for (int i = 0; i < num; ++i) {
        const char *cpn = rq->cpns[i];
        if (!hasText(cpn)) continue;
        if (!firstCpn) mBody += ',';
        firstCpn = false;
        mBody += '{';
        addStringMember(cpn, true, "cpn");
        mBody += '}';
    }
    mBody += ']';
}

// Unlike the BOM body, no part is skipped, so the index alone decides about the comma and
// positions match the container. A part without an mcode is sent with an empty one.
void UploadAliasesRequest::buildBody()
{
    const kvr_zrm_rqst_t *rq = record();
    if (rq == nullptr) return;
    const kvr_parts_container_t *container = rq->partsData;
    const int num = KVR_PTR_OK(container) && KVR_PTR_OK(container->parts) ? container->num : 0;
    mBody.reserve(mBody.size() + 2 + (num > 0 ? num : 0) * kPartBytesEstimate);
    mBody += '[';
    for (int i = 0; i < num; ++i) {
        const kvr_part_data_t &part = container->parts[i];
        if (i > 0) mBody += ',';
        mBody += '{';
        addStringMember(part.manufacturer, true, "name");
        // addObjectMember writes no comma of its own.
        mBody += ',';
        addObjectMember("manufacturer", "mcode", part.zrmMcode);
        mBody += '}';
    }
    mBody += ']';
}

void UpdateAliasesRequest::buildBody()
{
    const kvr_zrm_rqst_t *rq = record();
    if (rq == nullptr) return;
    const kvr_aliases_data_t *data = rq->aliases_data;
    const int num = KVR_PTR_OK(data) && KVR_PTR_OK(data->aliases) ? data->num : 0;
    mBody += '[';
    for (int i = 0; i < num; ++i) {
        const kvr_alias_t &alias = data->aliases[i];
        if (i > 0) mBody += ',';
        mBody += '{';
        addStringMember(alias.manufacturer, true, "name");
        if (alias.guid[0] != '\0') addStringMember(alias.guid, false, "guid");
        if (hasText(alias.customer_id)) addStringMember(alias.customer_id, false, "customerId");
        if (hasText(alias.customer)) addStringMember(alias.customer, false, "customerName");
        // -1 means that no alias type is given; 0 is a value and is sent.
        if (alias.alias_type != -1) addIntMember(alias.alias_type, false, "aliasType");
        // Without an mcode the whole manufacturer object is left out, where UploadAliasesRequest
        // would send an empty mcode.
        if (hasText(alias.mcode)) {
            mBody += ',';
            addObjectMember("manufacturer", "mcode", alias.mcode);
        }
        mBody += '}';
    }
    mBody += ']';
}

void CreateTemporaryByPart::buildBody()
{
    const kvr_zrm_rqst_t *rq = record();
    // For any other type the body stays empty. The new part goes out as mpn and mcode, the
    // existing one it refers to as targetMpn and targetMcode.
    if (rq == nullptr || mType != 26) return;
    mBody += '{';
    addStringMember(rq->temp_by_part.mpn_new, true, "mpn");
    addStringMember(rq->temp_by_part.mcode_new, false, "mcode");
    addStringMember(rq->temp_by_part.mpn_exist, false, "targetMpn");
    addStringMember(rq->temp_by_part.mcode_exist, false, "targetMcode");
    mBody += '}';
}

void CreateTemporaryByPackage::buildBody()
{
    const kvr_zrm_rqst_t *rq = record();
    // The body is an array with a single object, and the new part's key is nested in mpnMcode. The
    // same mcode_new is sent under both searchedMcode and mcode.
    if (rq == nullptr || mType != 27) return;
    mBody += "[{\"mpnMcode\":{";
    addStringMember(rq->temp_by_package.mpn_new, true, "mpn");
    addStringMember(rq->temp_by_package.mcode_new, false, "searchedMcode");
    addStringMember(rq->temp_by_package.mcode_new, false, "mcode");
    // The comma is written with the closing brace, so the next member is passed as the first one.
    mBody += "},";
    addStringMember(rq->temp_by_package.package, true, "graphicsPackageGuid");
    mBody += "}]";
}

void ContentCreationRequest::buildBody()
{
    const kvr_zrm_rqst_t *rq = record();
    if (rq == nullptr) return;
    const kvr_parts_container_t *container = rq->partsData;
    // Without parts there is no body at all, not even an empty array. This test also guarantees
    // the pointers that addContentPart uses unchecked.
    if (!KVR_PTR_OK(container) || container->num <= 0 || !KVR_PTR_OK(container->parts)) return;

    auto piece = [](const char *text, const char *fallback) {
        return QString::fromUtf8(hasText(text) ? text : fallback);
    };
    // Missing pieces are filled in, so the name has three fields whenever the pieces hold no
    // semicolon: A with the other two empty gives A;unknown;rev0.
    const QString name = piece(container->cc_name_1, "unknown") + QLatin1Char(';') +
                         piece(container->cc_name_2, "unknown") + QLatin1Char(';') +
                         piece(container->cc_name_3, "rev0");
    mBody.reserve(mBody.size() + 32 + container->num * kPartBytesEstimate);
    mBody += '{';
    // The pieces were decoded from UTF-8, but addStringMember expects the local code page, so the
    // name is converted first.
    addStringMember(name.toLocal8Bit().constData(), true, "name");
    mBody += ",\"parts\":[";
    for (int i = 0; i < container->num; ++i) {
        if (i > 0) mBody += ',';
        addContentPart(i);
    }
    mBody += "]}";
}

// Only a negative idx is refused. The caller must keep idx below the container's count and have
// checked the record, the container and its parts, as buildBody does.
int ContentCreationRequest::addContentPart(int idx)
{
    KVR_REQUIRE(idx >= 0, "idx >= 0", KVR_ZRM_BAD_ARG);
    const kvr_part_data_t &part = mRequestRecord->partsData->parts[idx];
    mBody += '{';
    addStringMember(part.mpn, true, "mpn");
    // Only the mcode is optional; the manufacturer name and the cpn are sent even when they are
    // empty.
    if (part.zrmMcode[0] != '\0') addStringMember(part.zrmMcode, false, "mcode");
    addStringMember(part.manufacturer, false, "manufacturerName");
    addStringMember(part.cpn, false, "cpn");
    addMember("true", false, "use");
    addMember("null", false, "files");
    addMember("null", false, "datasheetUrl");
    addIntMember(1, false, "id");
    addMember("false", false, "withAttachments");
    mBody += '}';
    return KVR_OK;
}
