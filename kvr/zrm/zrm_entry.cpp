// Entry points of the cloud request client, the error report and the
// request names.
#include "kvr/zrm/zrm_entry.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstring>
#include <memory>

#include "kvr/kvr_util.h"
#include "kvr/zrm/zrm_parsers.h"
#include "kvr/zrm/zrm_request.h"

#define ZRM_NAME(num, text) "@$@#kvr_zrm_services@$@#GENERAL@$@#" #num "@$@#" text

bool kvr_zrm_timing = false;

namespace {

// Extension text that asks for no report at all.
const char kNoReportExtension[] = ".no.text.no.text.123";

// Message buffer of the error report.
const size_t kReportSize = 2000;

// Runs the exchange, with the timing lines when they are enabled.
int runTimed(ZrmRequest *request, char **reply, int *size, bool *ok)
{
    if (!kvr_zrm_timing) return kvr_zrm_run_request(request, reply, size, ok);
    const char *name = kvr_zrm_request_name(request->type());
    hesk__log_write("NONE", "%s: request started\n", name);
    QElapsedTimer timer;
    timer.start();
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
    hesk__log_write("ERROR", "HTTP request not sent: %s\n", why);
    return KVR_ZRM_NOT_CONNECTED;
}

// Creates the parser and the request of an entry point and runs it.
template <typename Request, typename Parser>
int runEntry(kvr_zrm_rqst_t *zrm_rqst, Parser &parser, void *output)
{
    Request request(zrm_rqst, &parser);
    KVR_PASS_ON(kvr_zrm_execute(&request, output));
    return KVR_OK;
}

}  // namespace

const std::map<int, std::string> &kvr_zrm_request_names()
{
    static const std::map<int, std::string> names = [] {
        static const struct {
            int type;
            const char *id;
        } table[] = {
            {0, ZRM_NAME(93, "GET VERSION")},
            {2, ZRM_NAME(95, "GET ALL MANUFACTURERS AS SHORT STRING")},
            {3, ZRM_NAME(96, "CHECK STATUS")},
            {4, ZRM_NAME(82, "GET PARTS GEOMETRY")},
            {5, ZRM_NAME(98, "GET PART METADATA")},
            {6, ZRM_NAME(83, "FIND BY PARTS")},
            {8, ZRM_NAME(97, "GET GRAPHICS PACKAGES BY NAME")},
            {10, ZRM_NAME(99, "GET GRAPHICS PACKAGE METADATA")},
            {11, ZRM_NAME(84, "FIND BY PACKAGE NAMES")},
            {16, ZRM_NAME(91, "CONTENT CREATION")},
            {17, ZRM_NAME(100, "GET ALL MANUFACTURERS ALIASES")},
            {18, ZRM_NAME(101, "UPDATE MANUFACTURERS ALIASES")},
            {19, ZRM_NAME(102, "ADD MANUFACTURERS ALIASES")},
            {20, ZRM_NAME(103, "REMOVE MANUFACTURER ALIAS")},
            {21, ZRM_NAME(104, "CHECK ALIAS EXISTANCE")},
            {22, ZRM_NAME(85, "BOM VALIDATION")},
            {23, ZRM_NAME(86, "GETTING PARTS BY CPN")},
            {24, ZRM_NAME(87, "GET PARTS BY CPNS INUSE")},
            {25, ZRM_NAME(88, "UPLOAD LOCAL ALIASES")},
            {26, ZRM_NAME(89, "ADD TEMPORARY BY PART")},
            {27, ZRM_NAME(90, "ADD TEMPORARY BY PACKAGE")},
            {28, ZRM_NAME(92, "CHECK CREDENTIALS")},
            {30, ZRM_NAME(105, "MANUFACTURERS VALIDATION")},
            {31, ZRM_NAME(106, "ALIAS_SEARCH")},
        };
        std::map<int, std::string> m;
        for (const auto &e : table) {
            const char *text = hesk__nls_nlst(e.id);
            m[e.type] = KVR_PTR_OK(text) ? text : "";
        }
        return m;
    }();
    return names;
}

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
    KVR_PASS_ON(eventLoopReady());
    request->resetBody();
    const int st = request->execute(zrm_reply, replySize, reply_ok);
    if (st != 0) {
        KVR_TRACE();
        kvr_zrm_report_error(st);
        return st;
    }
    return KVR_OK;
}

void kvr_zrm_report_error(int status)
{
    char buf[kReportSize];
    buf[0] = '\0';
    hesk__err_mess(status, buf);
    buf[kReportSize - 1] = '\0';
    const char *ext = hesk__err_ext_get(status);
    if (KVR_PTR_OK(ext)) {
        if (strcmp(ext, kNoReportExtension) == 0) {
            hesk__err_ext_reset();
            return;
        }
        hesk__str_ncat(buf, "\n", kReportSize - 1);
        hesk__str_ncat(buf, ext, kReportSize - 1);
    }
    hesk__err_ext_reset();
    hesk__log_write("ERROR", "%s", buf);
}

int kvr_zrm_execute(ZrmRequest *request, void *output)
{
    KVR_REQUIRE_PTR(request, KVR_ZRM_BAD_ARG);
    char *reply = nullptr;
    int replySize = 0;
    bool replyOk = false;
    KVR_PASS_ON(runTimed(request, &reply, &replySize, &replyOk));
    if (!replyOk) return KVR_OK;
    if (!KVR_PTR_OK(request->parser())) {
        kvr_zrm_rqst_t *zrm_rqst = static_cast<kvr_zrm_rqst_t *>(output);
        if (!KVR_PTR_OK(zrm_rqst)) {
            KVR_FREE(reply);
            kvr_internal_failure(KVR_PTR_TEXT(zrm_rqst), __FILE__, __LINE__);
            return KVR_ZRM_BAD_ARG;
        }
        zrm_rqst->reply = reply;
        zrm_rqst->reply_size = replySize;
        return KVR_OK;
    }
    const int st = request->parseReply(reply, output);
    KVR_FREE(reply);
    if (st != 0) {
        KVR_TRACE();
        return st;
    }
    return KVR_OK;
}

int kvr_zrm_execute_raw(kvr_zrm_rqst_t *zrm_rqst)
{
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
    StringResponse parser;
    KVR_PASS_ON((runEntry<ZrmRequest>(zrm_rqst, parser, resp)));
    return KVR_OK;
}

int kvr_zrm_get_string_list(kvr_zrm_rqst_t *zrm_rqst, kvr_str_array_t *resp,
                            StringArrayParser::RowCheck check)
{
    StringArrayParser parser(check);
    KVR_PASS_ON((runEntry<ZrmRequest>(zrm_rqst, parser, resp)));
    return KVR_OK;
}

int kvr_zrm_check_part_status(kvr_zrm_rqst_t *zrm_rqst, kvr_search_response_t *resp)
{
    CheckPartStatusParser parser;
    KVR_PASS_ON((runEntry<ZrmRequest>(zrm_rqst, parser, resp)));
    return KVR_OK;
}

int kvr_zrm_get_parts_geometry(kvr_zrm_rqst_t *zrm_rqst)
{
    ZrmRequest request(zrm_rqst, nullptr);
    KVR_PASS_ON(kvr_zrm_execute(&request, zrm_rqst));
    return KVR_OK;
}

int kvr_zrm_find_part(kvr_zrm_rqst_t *zrm_rqst, kvr_search_response_t *resp)
{
    FindByPartParser parser;
    KVR_PASS_ON((runEntry<ZrmRequest>(zrm_rqst, parser, resp)));
    return KVR_OK;
}

int kvr_zrm_find_package(kvr_zrm_rqst_t *zrm_rqst, kvr_search_response_t *resp)
{
    FindByPackageParser parser;
    KVR_PASS_ON((runEntry<ZrmRequest>(zrm_rqst, parser, resp)));
    return KVR_OK;
}

int kvr_zrm_content_creation(kvr_zrm_rqst_t *zrm_rqst, kvr_string_response_t *resp)
{
    StringResponse parser;
    KVR_REQUIRE_PTR(zrm_rqst, KVR_ZRM_BAD_ARG);
    KVR_PASS_ON((runEntry<ContentCreationRequest>(zrm_rqst, parser, resp)));
    return KVR_OK;
}

int kvr_zrm_update_aliases(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok)
{
    BooleanResponse parser;
    if (KVR_PTR_OK(reply_ok)) *reply_ok = false;
    KVR_PASS_ON((runEntry<UpdateAliasesRequest>(zrm_rqst, parser, reply_ok)));
    return KVR_OK;
}

int kvr_zrm_remove_alias(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok)
{
    BooleanResponse parser;
    if (KVR_PTR_OK(reply_ok)) *reply_ok = false;
    KVR_PASS_ON((runEntry<ZrmRequest>(zrm_rqst, parser, reply_ok)));
    return KVR_OK;
}

int kvr_zrm_bom_validation(kvr_zrm_rqst_t *zrm_rqst, kvr_bom_response_t *resp)
{
    // the caller's parts array holds one element per requested part
    const int bound = KVR_PTR_OK(zrm_rqst) && KVR_PTR_OK(zrm_rqst->partsData)
                          ? zrm_rqst->partsData->num
                          : 0;
    PartValidationTree parser(bound);
    KVR_PASS_ON((runEntry<BomValidationRequest>(zrm_rqst, parser, resp)));
    return KVR_OK;
}

int kvr_zrm_get_parts_by_cpn(kvr_zrm_rqst_t *zrm_rqst, kvr_cpn_response_t *resp)
{
    CpnBasedTree parser;
    KVR_PASS_ON((runEntry<GetPartsByCpnRequest>(zrm_rqst, parser, resp)));
    return KVR_OK;
}

int kvr_zrm_get_parts_by_cpn_inuse(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok)
{
    BooleanResponse parser;
    KVR_PASS_ON((runEntry<OptionsRequest>(zrm_rqst, parser, reply_ok)));
    return KVR_OK;
}

int kvr_zrm_upload_local_aliases(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok)
{
    BooleanResponse parser;
    if (KVR_PTR_OK(reply_ok)) *reply_ok = false;
    KVR_PASS_ON((runEntry<UploadAliasesRequest>(zrm_rqst, parser, reply_ok)));
    return KVR_OK;
}

int kvr_zrm_add_temporary(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok)
{
    BooleanResponse parser;
    KVR_REQUIRE_PTR(zrm_rqst, KVR_ZRM_BAD_ARG);
    std::unique_ptr<ZrmRequest> request;
    if (zrm_rqst->type == 26)
        request.reset(new CreateTemporaryByPart(zrm_rqst, &parser));
    else if (zrm_rqst->type == 27)
        request.reset(new CreateTemporaryByPackage(zrm_rqst, &parser));
    else
        return KVR_ZRM_BAD_ARG;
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
    BooleanResponse parser;
    if (KVR_PTR_OK(reply_ok)) *reply_ok = false;
    KVR_PASS_ON((runEntry<ContentCreationRequest>(zrm_rqst, parser, reply_ok)));
    return KVR_OK;
}

int kvr_zrm_manufacturer_validation(kvr_zrm_rqst_t *zrm_rqst,
                                    kvr_manuf_validation_response_t *resp)
{
    // one validation per name asked
    const int names = KVR_PTR_OK(zrm_rqst) && KVR_PTR_OK(zrm_rqst->partsData)
                          ? std::max(zrm_rqst->partsData->num, 0)
                          : 0;
    ManufValidationParcer parser(names);
    KVR_PASS_ON((runEntry<BomValidationRequest>(zrm_rqst, parser, resp)));
    return KVR_OK;
}

int kvr_zrm_get_customer_id(kvr_zrm_rqst_t *zrm_rqst, kvr_customer_response_t *resp)
{
    CustomerSearchParcer parser;
    KVR_PASS_ON((runEntry<ZrmRequest>(zrm_rqst, parser, resp)));
    return KVR_OK;
}

// ---- BOM validation without an exchange -----------------------------------------------------

int kvr_zrm_bom_validation_json(kvr_zrm_rqst_t *zrm_rqst, char **jsonData, int *jsonSize)
{
    BomValidationRequest request(zrm_rqst, nullptr);
    KVR_REQUIRE(KVR_PTR_OK(jsonData) && KVR_PTR_OK(jsonSize),
                "((ullong)(jsonData) > 1000) && ((ullong)(jsonSize) > 1000)", KVR_ZRM_BAD_ARG);
    request.resetBody();
    *jsonData = KVR_STRDUP(request.body().constData());
    KVR_REQUIRE(*jsonData != nullptr, "(*jsonData) != 0", KVR_COPY_FAILED);
    *jsonSize = request.body().size();
    return KVR_OK;
}

int kvr_zrm_parse_bom_validation(const char *reply, bool direct, kvr_bom_response_t *resp,
                                 int parts_num)
{
    PartValidationTree parser(parts_num);
    BomValidationRequest request(nullptr, &parser);
    request.setDirectMode(direct);
    KVR_PASS_ON(request.parseReply(reply, resp));
    return KVR_OK;
}
