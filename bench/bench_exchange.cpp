// One part search over loopback against the emulator (a reply of 1,000 part
// keys): a bare QNetworkAccessManager POST that creates its manager per
// request (the baseline), the request client's entry point, and the exported
// search end to end. Prints requests per second and the ratios.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <cstdio>
#include <map>
#include <string>

#include "emulator_fixture.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_filters.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "kvr/zrm/zrm_parsers.h"

namespace {

kvr_test::Emulator *g_emu = nullptr;
std::string g_url;
std::string g_body;
std::string g_reply;
kvr_filter_t g_filter;

void release(kvr_search_response_t &r)
{
    hesk__mem_free(r.part_keys, 1, __FILE__, __LINE__);
    r = kvr_search_response_t{};
}

void BM_BareQnamPost(benchmark::State &state)
{
    const QUrl url(QString::fromStdString(g_url));
    const QByteArray body = QByteArray::fromStdString(g_body);
    for (auto _ : state) {
        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = manager.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        QByteArray data = reply->readAll();
        if (reply->error() != QNetworkReply::NoError || data.size() < 1000) {
            state.SkipWithError("bare exchange failed");
            break;
        }
        benchmark::DoNotOptimize(data.data());
        delete reply;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ZrmFindPart(benchmark::State &state)
{
    for (auto _ : state) {
        kvr_zrm_rqst_t rq = {};
        rq.type = 6;
        rq.max_results = 1000;
        rq.filters_text = KVR_STRDUP(g_body.c_str());
        kvr_wsa_build_request(&rq);
        KVR_FREE(rq.url);
        rq.url = KVR_STRDUP(g_url.c_str());
        kvr_search_response_t resp = {};
        int st = kvr_zrm_find_part(&rq, &resp);
        kvr_wsa_free_request(&rq);
        if (st != 0 || resp.num != 1000) {
            state.SkipWithError("kvr_zrm_find_part failed");
            break;
        }
        release(resp);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_WsaFindPart(benchmark::State &state)
{
    for (auto _ : state) {
        kvr_search_response_t resp = {};
        int st = kvr__wsa_find_part(&g_filter, 1, &resp);
        if (st != 0 || resp.num != 1000) {
            state.SkipWithError("kvr__wsa_find_part failed");
            break;
        }
        release(resp);
    }
    state.SetItemsProcessed(state.iterations());
}

// The parse of the same reply alone: what the search adds to the bare exchange.
void BM_ParseOnly(benchmark::State &state)
{
    for (auto _ : state) {
        FindByPartParser parser;
        kvr_search_response_t resp = {};
        if (parser.parse(g_reply.c_str(), &resp) != 0 || resp.num != 1000) {
            state.SkipWithError("parse failed");
            break;
        }
        release(resp);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BareQnamPost)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ZrmFindPart)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WsaFindPart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the real time per iteration of every run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (!r.error_occurred && r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / (double)r.iterations;
        ConsoleReporter::ReportRuns(runs);
    }
};

std::string reply_of_keys(int n)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        if (i) s += ',';
        s += "{\"mcode\":\"BM" + std::to_string(i % 50) + "\",\"mpn\":\"PART-" + std::to_string(i) + "\"}";
    }
    return s + "]";
}

std::string json_string(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    kvr_test::Emulator emu;
    if (!emu.started()) {
        fprintf(stderr, "emulator: %s\n", emu.error().c_str());
        return 1;
    }
    g_emu = &emu;
    const std::string path = "/zrmservices/rest/parts/search/names";
    g_reply = reply_of_keys(1000);
    emu.script("{\"path\":\"" + path + "\",\"times\":0,\"body\":" + json_string(g_reply) + "}");

    setenv("ZRM_SERVICE_HOST", emu.host_port().c_str(), 1);
    unsetenv("ZRM_DIRECT_CONNECTION");
    unsetenv("ZRM_CONTENT_SERVICE");
    setenv("HESK_LOG_FILE", "/dev/null", 1);
    if (kvr__wsa_init(nullptr) != 0) return 1;

    memset(&g_filter, 0, sizeof g_filter);
    snprintf(g_filter.name, sizeof g_filter.name, "mpn");
    snprintf(g_filter.val1, sizeof g_filter.val1, "PART-*");
    g_filter.predicate = 7;
    g_filter.val_num = 1;
    char *doc = nullptr;
    kvr_wsa_build_filter_xml(&g_filter, 1, &doc);
    g_body = doc;
    hesk__mem_free(doc, 1, __FILE__, __LINE__);
    g_url = emu.base_url() + path + "?maxNumberOfResults=1000";

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    kvr__wsa_close();

    auto &t = reporter.seconds;
    const char *bare = "BM_BareQnamPost/min_time:2.000";
    if (t.count(bare)) {
        printf("\nrequests per second (reply of 1,000 part keys):\n");
        for (const auto &kv : t) printf("  %-36s %8.1f\n", kv.first.c_str(), 1.0 / kv.second);
        const char *parse = "BM_ParseOnly/min_time:1.000";
        for (const char *ours : {"BM_ZrmFindPart/min_time:2.000", "BM_WsaFindPart/min_time:2.000"}) {
            if (!t.count(ours)) continue;
            printf("  ratio %-30s %6.2f x the bare exchange\n", ours, t[ours] / t[bare]);
            if (t.count(parse))
                printf("  ratio %-30s %6.2f x the bare exchange, without the reply parse\n", ours,
                       (t[ours] - t[parse]) / t[bare]);
        }
    }
    return 0;
}
