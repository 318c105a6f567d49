// One part search over loopback against the emulator (a reply of 1,000 part
// keys): a bare QNetworkAccessManager POST that creates its manager per
// request (the baseline), the request client's exchange without a parser, its
// entry point, and the exported search end to end; the bare POST and the entry
// point also over TLS (direct mode). Prints requests per second and the
// ratios.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <cstdio>
#include <map>
#include <string>

#include "bench_support.h"
#include "emulator_fixture.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_filters.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "kvr/zrm/zrm_parsers.h"
#include "kvr/zrm/zrm_request.h"

namespace {

kvr_test::Emulator *g_emu = nullptr;
kvr_test::Emulator *g_tls = nullptr;
std::string g_url;
std::string g_tls_url;
std::string g_body;
std::string g_reply;
kvr_filter_t g_filter;

void release(kvr_search_response_t &r)
{
    hesk__mem_free(r.part_keys, 1, __FILE__, __LINE__);
    r = kvr_search_response_t{};
}

void barePost(benchmark::State &state, const std::string &target, bool tls)
{
    const QUrl url(QString::fromStdString(target));
    const QByteArray body = QByteArray::fromStdString(g_body);
    // the same trust as the request client's
    const QSslConfiguration ssl = kvr_zrm_ssl_configuration();
    for (auto _ : state) {
        QByteArray data = kvr_bench::bare_exchange(url, &body, tls ? &ssl : nullptr);
        if (data.size() < 1000) {
            state.SkipWithError("bare exchange failed");
            break;
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BareQnamPost(benchmark::State &state) { barePost(state, g_url, false); }
void BM_BareQnamPostTls(benchmark::State &state) { barePost(state, g_tls_url, true); }

// The search's request record as subsystem 1 builds it, aimed at the
// emulator (over TLS in direct mode).
void buildRecord(kvr_zrm_rqst_t &rq, bool tls)
{
    rq = kvr_zrm_rqst_t{};
    rq.type = KVR_RQ_FIND_PART;
    rq.max_results = 1000;
    rq.filters_text = KVR_STRDUP(g_body.c_str());
    kvr_wsa_build_request(&rq);
    KVR_FREE(rq.url);
    rq.url = KVR_STRDUP((tls ? g_tls_url : g_url).c_str());
    if (!tls) return;
    rq.gruvo_connection = 1;
    KVR_FREE(rq.host_url);
    rq.host_url = KVR_STRDUP("localhost");  // the certificate names localhost
    rq.port = g_tls->port();
    KVR_FREE(rq.acceptEncoding);
    rq.acceptEncoding = KVR_STRDUP("gzip, deflate");
    KVR_FREE(rq.accept);
    rq.accept = KVR_STRDUP("*/*");
}

void zrmFindPart(benchmark::State &state, bool tls)
{
    for (auto _ : state) {
        kvr_zrm_rqst_t rq;
        buildRecord(rq, tls);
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

// The same exchange without a parser: the reply is only copied out.
void BM_ZrmExchangeRaw(benchmark::State &state)
{
    for (auto _ : state) {
        kvr_zrm_rqst_t rq;
        buildRecord(rq, false);
        int st = kvr_zrm_execute_raw(&rq);
        const bool ok = st == 0 && rq.reply_size > 1000;
        KVR_FREE(rq.reply);
        kvr_wsa_free_request(&rq);
        if (!ok) {
            state.SkipWithError("kvr_zrm_execute_raw failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ZrmFindPart(benchmark::State &state) { zrmFindPart(state, false); }
void BM_ZrmFindPartTls(benchmark::State &state) { zrmFindPart(state, true); }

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

// The exchanges mostly wait: their iterations are counted in real time.
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BareQnamPost)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ZrmExchangeRaw)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ZrmFindPart)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_WsaFindPart)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BareQnamPostTls)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ZrmFindPartTls)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

std::string reply_of_keys(int n)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        if (i) s += ',';
        s += "{\"mcode\":\"BM" + std::to_string(i % 50) + "\",\"mpn\":\"PART-" + std::to_string(i) + "\"}";
    }
    return s + "]";
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    kvr_test::Emulator emu;
    kvr_test::EmulatorOptions tls_options;
    tls_options.tls = true;
    kvr_test::Emulator tls(tls_options);
    for (const kvr_test::Emulator *e : {&emu, &tls})
        if (!kvr_bench::emulator_started(*e)) return 1;
    g_emu = &emu;
    g_tls = &tls;
    const std::string path = "/zrmservices/rest/parts/search/names";
    g_reply = reply_of_keys(1000);
    for (kvr_test::Emulator *e : {&emu, &tls})
        e->script("{\"path\":\"" + path + "\",\"times\":0,\"body\":" + kvr_bench::json_string(g_reply) +
                  "}");
    hesk_stub__cfg_set("zrm_ca_file", (kvr_test::Emulator::test_ca_dir() + "/ca.pem").c_str());

    if (kvr_bench::init_classic(emu) != 0) return 1;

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
    g_tls_url = "https://localhost:" + std::to_string(tls.port()) + path;

    kvr_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    kvr__wsa_close();

    // names without the run's arguments ("/min_time:...")
    std::map<std::string, double> t;
    for (const auto &kv : reporter.seconds) t[kv.first.substr(0, kv.first.find('/'))] = kv.second;
    printf("\nrequests per second (reply of 1,000 part keys):\n");
    for (const auto &kv : t) printf("  %-20s %8.1f\n", kv.first.c_str(), 1.0 / kv.second);
    struct Ratio {
        const char *ours, *bare;
        bool parses;  // ours includes the reply parse
    };
    const Ratio ratios[] = {
        {"BM_ZrmExchangeRaw", "BM_BareQnamPost", false},
        {"BM_ZrmFindPart", "BM_BareQnamPost", true},
        {"BM_WsaFindPart", "BM_BareQnamPost", true},
        {"BM_ZrmFindPartTls", "BM_BareQnamPostTls", true},
    };
    for (const Ratio &r : ratios) {
        if (!t.count(r.ours) || !t.count(r.bare)) continue;
        printf("  ratio %-18s %6.2f x %s\n", r.ours, t[r.ours] / t[r.bare], r.bare);
        if (r.parses && t.count("BM_ParseOnly"))
            printf("  ratio %-18s %6.2f x %s, without the reply parse\n", r.ours,
                   (t[r.ours] - t["BM_ParseOnly"]) / t[r.bare], r.bare);
    }
    // A reply parsed right after its exchange parses slower than in
    // BM_ParseOnly's hot loop, so "without the reply parse" overstates the
    // exchange; BM_ZrmExchangeRaw measures it directly.
    return 0;
}
