// Entry points of the cloud request client, the error report and the
// request names.
#include "kvr/zrm/zrm_entry.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

#include "kvr/kvr_util.h"
#include "kvr/zrm/zrm_parsers.h"
#include "kvr/zrm/zrm_request.h"
#include "kvr/zrm/zrm_request_types.h"

// Off by default. runTimed tests it once per exchange, so a change during a run cannot leave a
// start line without its finish line.
bool kvr_zrm_timing = false;

namespace {

// Extension text that asks for no report at all.
const char kNoReportExtension[] = ".no.text.no.text.123";

// Message buffer of the error report.
const size_t kReportSize = 2000;

// Runs the exchange, with the timing lines when they are enabled.
int runTimed(ZrmRequest *request, char **reply, int *size, bool *ok)
{
    // With timing off the request name is not looked up, which also avoids building the name
    // table. Status and outputs are the same on both paths.
    if (!kvr_zrm_timing) return kvr_zrm_run_request(request, reply, size, ok);
    const char *name = kvr_zrm_request_name(request->type());
    hesk__log_write("NONE", "%s: request started\n", name);
    QElapsedTimer timer;
    timer.start();
    // The measured time covers the whole call, including building the body and, on failure,
    // writing the error report.
    const int st = kvr_zrm_run_request(request, reply, size, ok);
    hesk__log_write("NONE", "%s: request finished after %lld msec, status %d\n", name,
                    static_cast<long long>(timer.elapsed()), st);
    return st;
}

// The waits of an exchange run a nested event loop on the calling thread:
// it needs the host's application object, and an event dispatcher of the
// thread (Qt gives one to any thread, the application's or another, once
// that object exists). Without them the wait never sees its timer and spins
// for ever; the exchange is not started.
int eventLoopReady()
{
    const char *why = nullptr;
    if (QCoreApplication::instance() == nullptr)
        why = "there is no Qt application object; the host creates its QCoreApplication or "
              "QApplication before it calls the library";
    else if (QAbstractEventDispatcher::instance() == nullptr)
        why = "the calling thread cannot run a Qt event loop";
    if (why == nullptr) return KVR_OK;
    // The reason is logged here because kvr_zrm_run_request returns this status directly, without
    // going through kvr_zrm_report_error.
    hesk__log_write("ERROR", "HTTP request not sent: %s\n", why);
    return KVR_ZRM_NOT_CONNECTED;
}

// The parser column's none: no parser, the raw reply goes into the record.
using none = void;

// The columns of a type's row that name classes: its request class and its
// reply parser.
template <int Type>
struct TypeRow;
// Makes one specialization per row of the type list. The general template has no definition, so
// using a number without a row fails to compile. A parser column of none makes Parser void.
#define KVR_RQ_CLASSES(num, NAME, url, direct_url, method, bodiless_method, flags, name_id, name, \
                       request, body, parser)                                                   \
    template <>                                                                                 \
    struct TypeRow<num> {                                                                       \
        using Request = request;                                                                \
        using Parser = parser;                                                                  \
    };
KVR_REQUEST_TYPE_LIST(KVR_RQ_CLASSES)
#undef KVR_RQ_CLASSES

// An entry point that serves types A and B needs the same classes for both.
template <int A, int B>
constexpr bool sameClasses()
{
    // runEntry picks its classes at compile time from a single number, while the record may carry
    // either of the two types. If one row later got other classes, the shared entry point would
    // use the wrong ones for it; the assertions below turn that into a compile error.
    return std::is_same<typename TypeRow<A>::Request, typename TypeRow<B>::Request>::value &&
           std::is_same<typename TypeRow<A>::Parser, typename TypeRow<B>::Parser>::value;
}
static_assert(sameClasses<KVR_RQ_MANUFACTURERS, KVR_RQ_ALIASES_ALL>(),
              "kvr_zrm_get_string_list serves both");
static_assert(sameClasses<KVR_RQ_CONTENT_CREATION, KVR_RQ_CREDIT_STATUS>(),
              "kvr_zrm_content_creation serves both");
static_assert(sameClasses<KVR_RQ_UPDATE_ALIASES, KVR_RQ_ADD_ALIASES>(),
              "kvr_zrm_update_aliases serves both");
// Only the parsers are compared, since kvr_zrm_add_temporary chooses the request class at run
// time.
static_assert(std::is_same<TypeRow<KVR_RQ_TEMPORARY_BY_PART>::Parser,
                           TypeRow<KVR_RQ_TEMPORARY_BY_PACKAGE>::Parser>::value,
              "kvr_zrm_add_temporary has one parser for both");

// Creates the parser (of parserArgs) and the request of Type's row and runs
// them into output, the parser's record.
template <int Type, typename Output, typename... ParserArgs>
int runEntry(kvr_zrm_rqst_t *zrm_rqst, Output *output, ParserArgs... parserArgs)
{
    // The parser is declared before the request because the request is given its address;
    // destruction in reverse order keeps the parser alive longer. Output reaches the parser as an
    // untyped pointer, so the compiler cannot notice a record that does not belong to Type. A row
    // without a parser cannot be used here, as a void object does not compile.
    typename TypeRow<Type>::Parser parser(parserArgs...);
    typename TypeRow<Type>::Request request(zrm_rqst, &parser);
    KVR_PASS_ON(kvr_zrm_execute(&request, output));
    return KVR_OK;
}

}  // namespace

// The run-time counterpart of runEntry's choice: the record's type selects the request class. A
// rejected record or an unknown type gives a plain ZrmRequest, so the result is not null and
// callers must check the type themselves. The parser must outlive the request.
std::unique_ptr<ZrmRequest> kvr_zrm_new_request(kvr_zrm_rqst_t *zrm_rqst, ParserBase *parser)
{
    switch (KVR_PTR_OK(zrm_rqst) ? zrm_rqst->type : -1) {
#define KVR_RQ_NEW(num, NAME, url, direct_url, method, bodiless_method, flags, name_id, name, \
                   request, body, parser_class)                                             \
    case num:                                                                               \
        return std::unique_ptr<ZrmRequest>(new TypeRow<num>::Request(zrm_rqst, parser));
        KVR_REQUEST_TYPE_LIST(KVR_RQ_NEW)
#undef KVR_RQ_NEW
    default:
        return std::unique_ptr<ZrmRequest>(new ZrmRequest(zrm_rqst, parser));
    }
}

// The table is filled on the first call and kept for the rest of the run, so the catalogue texts
// are those valid at that moment. Initialization of a local static is thread-safe.
const std::map<int, std::string> &kvr_zrm_request_names()
{
    static const std::map<int, std::string> names = [] {
        std::map<int, std::string> m;
        for (const kvr_request_type_info &row : kvr_request_types) {
            if (row.name[0] == '\0') continue;  // a type without a name
            const char *text = hesk__nls_nlst(row.catalogue_id);
            // A text the catalogue does not deliver is stored as an empty string, because building
            // a std::string from a null pointer is undefined.
            m[row.type] = KVR_PTR_OK(text) ? text : "";
        }
        return m;
    }();
    return names;
}

// The pointer leads into the static table, so it stays valid and must not be freed. An unknown
// type gives an empty string and not null, which lets callers print the result directly.
const char *kvr_zrm_request_name(int type)
{
    const std::map<int, std::string> &names = kvr_zrm_request_names();
    const auto it = names.find(type);
    return it != names.end() ? it->second.c_str() : "";
}

// ---- running one exchange -------------------------------------------------------------------

int kvr_zrm_run_request(ZrmRequest *request, char **zrm_reply, int *replySize, bool *reply_ok)
{
    KVR_REQUIRE_PTR(request, KVR_ZRM_BAD_ARG);
    // Checked before the body is built, so a thread that cannot wait costs no further work.
    KVR_PASS_ON(eventLoopReady());
    // Prepares the body from the record before the exchange; kvr_zrm_bom_validation_json relies on
    // the same call to get a body without sending it.
    request->resetBody();
    const int st = request->execute(zrm_reply, replySize, reply_ok);
    if (st != 0) {
        KVR_TRACE();
        // A failed exchange is reported at this one place; the callers above only pass the status
        // on.
        kvr_zrm_report_error(st);
        return st;
    }
    return KVR_OK;
}

void kvr_zrm_report_error(int status)
{
    char buf[kReportSize];
    // Starts as an empty string so that the buffer is valid text even if no message is written for
    // the status; the last byte is set afterwards for a message that fills it.
    buf[0] = '\0';
    hesk__err_mess(status, buf);
    buf[kReportSize - 1] = '\0';
    const char *ext = hesk__err_ext_get(status);
    if (KVR_PTR_OK(ext)) {
        // This exact extension suppresses the report. It is still reset, so that it cannot silence
        // a later error.
        if (strcmp(ext, kNoReportExtension) == 0) {
            hesk__err_ext_reset();
            return;
        }
        hesk__str_ncat(buf, "\n", kReportSize - 1);
        hesk__str_ncat(buf, ext, kReportSize - 1);
    }
    // Comes after the extension was copied into the buffer, since the reset may invalidate the
    // text ext points to.
    hesk__err_ext_reset();
    // The message is passed as an argument and not as the format, because it may contain percent
    // signs.
    hesk__log_write("ERROR", "%s", buf);
}

// Runs the exchange and delivers the reply in one of two ways: with a parser, output is the
// parser's record; without one, output must be the request record, which receives the raw reply.
int kvr_zrm_execute(ZrmRequest *request, void *output)
{
    KVR_REQUIRE_PTR(request, KVR_ZRM_BAD_ARG);
    char *reply = nullptr;
    int replySize = 0;
    bool replyOk = false;
    KVR_PASS_ON(runTimed(request, &reply, &replySize, &replyOk));
    // The exchange can end with KVR_OK and still have no accepted reply. Output is then left
    // untouched, so entry points that return a flag clear it before they start.
    if (!replyOk) return KVR_OK;
    if (!KVR_PTR_OK(request->parser())) {
        kvr_zrm_rqst_t *zrm_rqst = static_cast<kvr_zrm_rqst_t *>(output);
        if (!KVR_PTR_OK(zrm_rqst)) {
            // No record can take the reply over, so it is released here before the error is
            // returned.
            KVR_FREE(reply);
            kvr_internal_failure(KVR_PTR_TEXT(zrm_rqst), __FILE__, __LINE__);
            return KVR_ZRM_BAD_ARG;
        }
        // The record takes over the reply buffer, which is therefore not released on this path.
        zrm_rqst->reply = reply;
        zrm_rqst->reply_size = replySize;
        return KVR_OK;
    }
    const int st = request->parseReply(reply, output);
    // Released right after parsing, whatever the status, so a parser must copy whatever it wants
    // to keep from the reply.
    KVR_FREE(reply);
    if (st != 0) {
        KVR_TRACE();
        return st;
    }
    return KVR_OK;
}

int kvr_zrm_execute_raw(kvr_zrm_rqst_t *zrm_rqst)
{
    // A plain ZrmRequest is used whatever the type, so the body comes from the row's body column
    // and not from a derived class's buildBody. The reply is handed to the record unparsed.
    ZrmRequest request(zrm_rqst, nullptr);
    KVR_REQUIRE_PTR(zrm_rqst, KVR_ZRM_BAD_ARG);
    char *reply = nullptr;
    int replySize = 0;
    bool replyOk = false;
    KVR_PASS_ON(runTimed(&request, &reply, &replySize, &replyOk));
    if (replyOk) {
        zrm_rqst->reply = reply;
        zrm_rqst->reply_size = replySize;
    }
    return KVR_OK;
}

// ---- operation entry points ------------------------------------------------------------------

int kvr_zrm_get_version(kvr_zrm_rqst_t *zrm_rqst, kvr_string_response_t *resp)
{
    KVR_PASS_ON(runEntry<KVR_RQ_VERSION>(zrm_rqst, resp));
    return KVR_OK;
}

int kvr_zrm_get_string_list(kvr_zrm_rqst_t *zrm_rqst, kvr_str_array_t *resp,
                            StringArrayParser::RowCheck check)
{
    // The number only selects the classes; what is sent follows from the record, which may carry
    // either of the two types. The row check goes to the parser's constructor.
    KVR_PASS_ON(runEntry<KVR_RQ_MANUFACTURERS>(zrm_rqst, resp, check));
    return KVR_OK;
}

int kvr_zrm_check_part_status(kvr_zrm_rqst_t *zrm_rqst, kvr_search_response_t *resp)
{
    KVR_PASS_ON(runEntry<KVR_RQ_PART_STATUS>(zrm_rqst, resp));
    return KVR_OK;
}

int kvr_zrm_get_parts_geometry(kvr_zrm_rqst_t *zrm_rqst)
{
    using Row = TypeRow<KVR_RQ_PARTS_GEOMETRY>;
    static_assert(std::is_void<Row::Parser>::value, "the raw reply goes into the record");
    // The row has no parser, so runEntry cannot serve it. The record is passed a second time as
    // the output and receives the reply.
    Row::Request request(zrm_rqst, nullptr);
    KVR_PASS_ON(kvr_zrm_execute(&request, zrm_rqst));
    return KVR_OK;
}

int kvr_zrm_find_part(kvr_zrm_rqst_t *zrm_rqst, kvr_search_response_t *resp)
{
    KVR_PASS_ON(runEntry<KVR_RQ_FIND_PART>(zrm_rqst, resp));
    return KVR_OK;
}

int kvr_zrm_find_package(kvr_zrm_rqst_t *zrm_rqst, kvr_search_response_t *resp)
{
    KVR_PASS_ON(runEntry<KVR_RQ_FIND_PACKAGE>(zrm_rqst, resp));
    return KVR_OK;
}

int kvr_zrm_content_creation(kvr_zrm_rqst_t *zrm_rqst, kvr_string_response_t *resp)
{
    KVR_REQUIRE_PTR(zrm_rqst, KVR_ZRM_BAD_ARG);
    KVR_PASS_ON(runEntry<KVR_RQ_CONTENT_CREATION>(zrm_rqst, resp));
    return KVR_OK;
}

int kvr_zrm_update_aliases(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok)
{
    // kvr_zrm_execute does not touch the flag when the exchange fails or its reply is not
    // accepted, so false has to be set beforehand.
    if (KVR_PTR_OK(reply_ok)) *reply_ok = false;
    KVR_PASS_ON(runEntry<KVR_RQ_UPDATE_ALIASES>(zrm_rqst, reply_ok));
    return KVR_OK;
}

int kvr_zrm_remove_alias(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok)
{
    if (KVR_PTR_OK(reply_ok)) *reply_ok = false;
    KVR_PASS_ON(runEntry<KVR_RQ_REMOVE_ALIAS>(zrm_rqst, reply_ok));
    return KVR_OK;
}

int kvr_zrm_bom_validation(kvr_zrm_rqst_t *zrm_rqst, kvr_bom_response_t *resp)
{
    // the caller's parts array holds one element per requested part
    const int bound = KVR_PTR_OK(zrm_rqst) && KVR_PTR_OK(zrm_rqst->partsData)
                          ? zrm_rqst->partsData->num
                          : 0;
    // The bound tells the parser how many elements it may fill: a container of 5 parts gives 5,
    // and a record without a container gives 0. The caller must size resp->parts accordingly.
    KVR_PASS_ON(runEntry<KVR_RQ_BOM_VALIDATION>(zrm_rqst, resp, bound));
    return KVR_OK;
}

int kvr_zrm_get_parts_by_cpn(kvr_zrm_rqst_t *zrm_rqst, kvr_cpn_response_t *resp)
{
    KVR_PASS_ON(runEntry<KVR_RQ_PARTS_BY_CPN>(zrm_rqst, resp));
    return KVR_OK;
}

int kvr_zrm_get_parts_by_cpn_inuse(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok)
{
    KVR_PASS_ON(runEntry<KVR_RQ_CPNS_IN_USE>(zrm_rqst, reply_ok));
    return KVR_OK;
}

int kvr_zrm_upload_local_aliases(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok)
{
    if (KVR_PTR_OK(reply_ok)) *reply_ok = false;
    KVR_PASS_ON(runEntry<KVR_RQ_UPLOAD_ALIASES>(zrm_rqst, reply_ok));
    return KVR_OK;
}

int kvr_zrm_add_temporary(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok)
{
    // Both types share this parser, so it can be created before the type is known. Declared first,
    // it outlives the request that points to it.
    TypeRow<KVR_RQ_TEMPORARY_BY_PART>::Parser parser;
    KVR_REQUIRE_PTR(zrm_rqst, KVR_ZRM_BAD_ARG);
    // Other types must be refused here, because kvr_zrm_new_request would build a request for any
    // of them.
    if (zrm_rqst->type != KVR_RQ_TEMPORARY_BY_PART &&
        zrm_rqst->type != KVR_RQ_TEMPORARY_BY_PACKAGE)
        return KVR_ZRM_BAD_ARG;
    std::unique_ptr<ZrmRequest> request = kvr_zrm_new_request(zrm_rqst, &parser);
    const int st = kvr_zrm_execute(request.get(), reply_ok);
    request.reset();
    if (st != 0) {
        KVR_TRACE();
        return st;
    }
    return KVR_OK;
}

int kvr_zrm_check_credentials(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok)
{
    if (KVR_PTR_OK(reply_ok)) *reply_ok = false;
    KVR_PASS_ON(runEntry<KVR_RQ_CHECK_CREDENTIALS>(zrm_rqst, reply_ok));
    return KVR_OK;
}

int kvr_zrm_manufacturer_validation(kvr_zrm_rqst_t *zrm_rqst,
                                    kvr_manuf_validation_response_t *resp)
{
    // one validation per name asked
    const int names = KVR_PTR_OK(zrm_rqst) && KVR_PTR_OK(zrm_rqst->partsData)
                          ? std::max(zrm_rqst->partsData->num, 0)
                          : 0;
    // The number of names bounds the parser as in BOM validation; a negative count was raised to 0
    // above.
    KVR_PASS_ON(runEntry<KVR_RQ_MANUFACTURER_VALIDATION>(zrm_rqst, resp, names));
    return KVR_OK;
}

int kvr_zrm_get_customer_id(kvr_zrm_rqst_t *zrm_rqst, kvr_customer_response_t *resp)
{
    KVR_PASS_ON(runEntry<KVR_RQ_CUSTOMER_SEARCH>(zrm_rqst, resp));
    return KVR_OK;
}

// ---- BOM validation without an exchange -----------------------------------------------------

int kvr_zrm_bom_validation_json(kvr_zrm_rqst_t *zrm_rqst, char **jsonData, int *jsonSize)
{
    // No exchange takes place, so neither a parser nor a Qt event loop is needed.
    TypeRow<KVR_RQ_BOM_VALIDATION>::Request request(zrm_rqst, nullptr);
    KVR_REQUIRE(KVR_PTR_OK(jsonData) && KVR_PTR_OK(jsonSize),
                "((ullong)(jsonData) > 1000) && ((ullong)(jsonSize) > 1000)", KVR_ZRM_BAD_ARG);
    request.resetBody();
    *jsonData = KVR_STRDUP(request.body().constData());
    // The text is a copy that outlives the local request and belongs to the caller. The size set
    // below does not count the terminator.
    KVR_REQUIRE(*jsonData != nullptr, "(*jsonData) != 0", KVR_COPY_FAILED);
    *jsonSize = request.body().size();
    return KVR_OK;
}

int kvr_zrm_parse_bom_validation(const char *reply, bool direct, kvr_bom_response_t *resp,
                                 int parts_num)
{
    // Parses a reply obtained elsewhere with the same classes as a real exchange. parts_num plays
    // the role of the container's count, so resp->parts must have room for that many elements.
    TypeRow<KVR_RQ_BOM_VALIDATION>::Parser parser(parts_num);
    TypeRow<KVR_RQ_BOM_VALIDATION>::Request request(nullptr, &parser);
    // The request has no record here, so the mode is given explicitly, and it has to be set before
    // parseReply runs.
    request.setDirectMode(direct);
    KVR_PASS_ON(request.parseReply(reply, resp));
    return KVR_OK;
}
