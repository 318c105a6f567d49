// The part search over loopback against the emulator, with replies of 1,000,
// 100,000 and 1,000,000 part keys: the baseline is a bare
// QNetworkAccessManager POST that creates its manager per request (on a
// channel opened first and given TCP_NODELAY, as the request client's) plus
// property_tree's bare read_json of the same reply; next to it the request
// client's exchange without a parser, its entry point, the exported search
// end to end and the reply parse alone. The bare POST and the entry point also
// over TLS (direct mode, 1,000 keys). Prints the ratios of the medians of three
// repetitions and the machine's load.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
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

// Times one part search at several depths of the request path, so that each layer's cost can be
// read against a bare exchange and a bare JSON read. main starts the two emulators, scripts them
// with generated replies, initialises the library and builds the filter and its body; the
// benchmarks read all of this through the globals below, so they can run only after that setup.
// The key count ties the parts together: it is the benchmark argument, picks the scripted reply
// through maxNumberOfResults, and is the result count each run checks. The medians come back by
// benchmark name in print_summary.
const char kPath[] = "/zrmservices/rest/parts/search/names";
const int kSizes[] = {1000, 100000, 1000000};
const int kTlsKeys = 1000;

// Both point at locals of main, set before the benchmarks run and valid until main returns.
kvr_test::Emulator *g_emu = nullptr;
kvr_test::Emulator *g_tls = nullptr;
std::string g_tls_url;
std::string g_body;
// Kept ordered by key count, because main walks it backwards to script the longest counts first.
std::map<int, std::string> g_replies;  // keys -> reply
kvr_filter_t g_filter;

std::string url_of(int keys)
{
    return g_emu->base_url() + kPath + "?maxNumberOfResults=" + std::to_string(keys);
}

void release(kvr_search_response_t &r)
{
    // The caller owns part_keys. Resetting the record afterwards leaves no stale pointer or count
    // behind, so read resp.num before calling this.
    hesk__mem_free(r.part_keys, 1, __FILE__, __LINE__);
    r = kvr_search_response_t{};
}

// Shared by the plain and the TLS variant: keys picks the expected reply and scales the item rate,
// while tls decides whether the SSL configuration is handed over at all.
void barePost(benchmark::State &state, const std::string &target, bool tls, int keys)
{
    const QUrl url(QString::fromStdString(target));
    const QByteArray body = QByteArray::fromStdString(g_body);
    // the same trust as the request client's
    const QSslConfiguration ssl = kvr_zrm_ssl_configuration();
    // operator[] would insert an empty reply for a count that main did not generate, so keys has
    // to be one of kSizes.
    const size_t size = g_replies[keys].size();
    for (auto _ : state) {
        QByteArray data = kvr_bench::bare_exchange(url, &body, tls ? &ssl : nullptr);
        // The scripted body is known to the byte, so comparing sizes catches a cut reply or one
        // from another script without timing a full comparison.
        if ((size_t)data.size() != size) {
            state.SkipWithError("bare exchange failed");
            // SkipWithError only marks the run as failed; the break is what ends the loop.
            break;
        }
        benchmark::DoNotOptimize(data.data());
    }
    // Counts part keys rather than requests, so the reported rate is keys per second and can be
    // compared across sizes.
    state.SetItemsProcessed(state.iterations() * keys);
}

void BM_BareQnamPost(benchmark::State &state)
{
    const int keys = (int)state.range(0);
    barePost(state, url_of(keys), false, keys);
}

void BM_BareQnamPostTls(benchmark::State &state) { barePost(state, g_tls_url, true, kTlsKeys); }

void BM_BareReadJson(benchmark::State &state)
{
    const int keys = (int)state.range(0);
    const std::string &reply = g_replies[keys];
    for (auto _ : state) {
        if (kvr_bench::bare_read_json(reply) != keys) {
            state.SkipWithError("read_json failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * keys);
}

// The search's request record as subsystem 1 builds it, aimed at the
// emulator (over TLS in direct mode).
void buildRecord(kvr_zrm_rqst_t &rq, int keys, bool tls)
{
    // The whole record is overwritten, so callers may pass an uninitialised one. The count and the
    // filter text are filled in before the builder runs on the record.
    rq = kvr_zrm_rqst_t{};
    rq.type = KVR_RQ_FIND_PART;
    rq.max_results = keys;
    rq.filters_text = KVR_STRDUP(g_body.c_str());
    kvr_wsa_build_request(&rq);
    // The record owns its strings: each one replaced here is freed first and its successor
    // duplicated, so that kvr_wsa_free_request can release them all alike.
    KVR_FREE(rq.url);
    rq.url = KVR_STRDUP((tls ? g_tls_url : url_of(keys)).c_str());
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

void zrmFindPart(benchmark::State &state, int keys, bool tls)
{
    for (auto _ : state) {
        // Building and freeing the record belong to the timed work, since the loop makes a new one
        // for each request.
        kvr_zrm_rqst_t rq;
        buildRecord(rq, keys, tls);
        kvr_search_response_t resp = {};
        int st = kvr_zrm_find_part(&rq, &resp);
        kvr_wsa_free_request(&rq);
        // Judged before release, which sets num back to 0.
        const bool ok = st == 0 && resp.num == keys;
        release(resp);
        if (!ok) {
            state.SkipWithError("kvr_zrm_find_part failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * keys);
}

// The same exchange without a parser: the reply is only copied out.
void BM_ZrmExchangeRaw(benchmark::State &state)
{
    const int keys = (int)state.range(0);
    // Narrowed to int to compare with the record's reply_size.
    const int size = (int)g_replies[keys].size();
    for (auto _ : state) {
        kvr_zrm_rqst_t rq;
        buildRecord(rq, keys, false);
        int st = kvr_zrm_execute_raw(&rq);
        const bool ok = st == 0 && rq.reply_size == size;
        // The raw reply is handed over in the record and freed here, ahead of the record's own
        // strings.
        KVR_FREE(rq.reply);
        kvr_wsa_free_request(&rq);
        if (!ok) {
            state.SkipWithError("kvr_zrm_execute_raw failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * keys);
}

void BM_ZrmFindPart(benchmark::State &state) { zrmFindPart(state, (int)state.range(0), false); }
void BM_ZrmFindPartTls(benchmark::State &state) { zrmFindPart(state, kTlsKeys, true); }

// Enters one layer higher than zrmFindPart: it passes only the filter, and the library makes the
// URL and the body itself. The count therefore travels through the setting, which must equal keys
// for the check on resp.num to hold.
void BM_WsaFindPart(benchmark::State &state)
{
    const int keys = (int)state.range(0);
    // the search asks for as many results as the setting allows
    hesk_stub__cfg_set("zrm_match_query_max_results", std::to_string(keys).c_str());
    for (auto _ : state) {
        kvr_search_response_t resp = {};
        int st = kvr__wsa_find_part(&g_filter, 1, &resp);
        const bool ok = st == 0 && resp.num == keys;
        release(resp);
        if (!ok) {
            state.SkipWithError("kvr__wsa_find_part failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * keys);
}

// The parse of the same reply alone.
void BM_ParseOnly(benchmark::State &state)
{
    const int keys = (int)state.range(0);
    const std::string &reply = g_replies[keys];
    for (auto _ : state) {
        // A new parser for each iteration, so its construction and destruction are timed too.
        FindByPartParser parser;
        kvr_search_response_t resp = {};
        const bool ok = parser.parse(reply.c_str(), &resp) == 0 && resp.num == keys;
        release(resp);
        if (!ok) {
            state.SkipWithError("parse failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * keys);
}

// Three repetitions of each, for the medians; the exchanges mostly wait, so
// their iterations are counted in real time.
void sizes(benchmark::internal::Benchmark *b)
{
    // Each argument becomes part of the benchmark's name, as in BM_ParseOnly/1000, which
    // print_summary uses to find the figures.
    for (int n : kSizes) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3);
}

BENCHMARK(BM_BareReadJson)->Apply(sizes);
BENCHMARK(BM_ParseOnly)->Apply(sizes);
BENCHMARK(BM_BareQnamPost)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_ZrmExchangeRaw)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_ZrmFindPart)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_WsaFindPart)->Apply(sizes)->UseRealTime();
// Registered without an argument, so print_summary looks the TLS pair up by the bare function
// name.
BENCHMARK(BM_BareQnamPostTls)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_ZrmFindPartTls)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->UseRealTime();

// For n = 2 this gives [{"mcode":"BM0","mpn":"PART-0"},{"mcode":"BM1","mpn":"PART-1"}]. The mcode
// repeats after 50 keys while the mpn stays unique.
std::string reply_of_keys(int n)
{
    std::string s = "[";
    // An element with a six-digit number and its comma takes 37 characters at most, so 40 per key
    // avoids regrowth at the sizes used.
    s.reserve((size_t)n * 40);
    for (int i = 0; i < n; ++i) {
        if (i) s += ',';
        s += "{\"mcode\":\"BM" + std::to_string(i % 50) + "\",\"mpn\":\"PART-" + std::to_string(i) + "\"}";
    }
    return s + "]";
}

void print_summary(const kvr_bench::RatioReporter &t)
{
    printf("\npart search, medians of 3 (baseline: bare POST + bare read_json of the same reply)\n");
    printf("  %9s %10s %10s %10s %10s %10s %8s %8s %8s %8s\n", "keys", "bare POST", "read_json",
           "raw exch.", "zrm entry", "export", "raw/POST", "zrm/base", "wsa/base", "parse/rj");
    for (int n : kSizes) {
        const std::string a = "/" + std::to_string(n);
        // A benchmark filter on the command line can leave out either half of the baseline; such a
        // row has nothing to be compared with and is dropped.
        if (!t.has({"BM_BareQnamPost" + a, "BM_BareReadJson" + a})) continue;
        const double post = t["BM_BareQnamPost" + a], read = t["BM_BareReadJson" + a];
        // The sum of two separately measured medians. With a POST of 12 ms and a read of 8 ms the
        // base is 20 ms, so an entry point taking 25 ms shows as 1.25.
        const double base = post + read;
        // Gives 0.00 for a benchmark that did not run, and guards the division.
        auto ratio = [&](const std::string &name, double over) {
            return t.has(name) && over > 0 ? t[name] / over : 0.0;
        };
        printf("  %9d %8.2fms %8.2fms %8.2fms %8.2fms %8.2fms %8.2f %8.2f %8.2f %8.2f\n", n, post * 1e3,
               read * 1e3, t["BM_ZrmExchangeRaw" + a] * 1e3, t["BM_ZrmFindPart" + a] * 1e3,
               t["BM_WsaFindPart" + a] * 1e3, ratio("BM_ZrmExchangeRaw" + a, post),
               ratio("BM_ZrmFindPart" + a, base), ratio("BM_WsaFindPart" + a, base),
               ratio("BM_ParseOnly" + a, read));
    }
    const std::string small = "/" + std::to_string(kTlsKeys);
    if (t.has({"BM_BareQnamPostTls", "BM_ZrmFindPartTls", "BM_BareReadJson" + small})) {
        // The JSON read does not depend on the transport, so the plain figure for the same count
        // is reused. That needs kTlsKeys to be one of kSizes.
        const double base = t["BM_BareQnamPostTls"] + t["BM_BareReadJson" + small];
        printf("  over TLS, %d keys: bare POST %.2f ms, zrm entry %.2f ms, ratio %.2f to bare POST + "
               "read_json\n",
               kTlsKeys, t["BM_BareQnamPostTls"] * 1e3, t["BM_ZrmFindPartTls"] * 1e3,
               t["BM_ZrmFindPartTls"] / base);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // Qt's networking needs an application object for its event loop, so this comes before any
    // exchange.
    QCoreApplication app(argc, argv);
    kvr_bench::steady_heap();
    benchmark::Initialize(&argc, argv);

    kvr_test::Emulator emu;
    kvr_test::EmulatorOptions tls_options;
    tls_options.tls = true;
    kvr_test::Emulator tls(tls_options);
    for (const kvr_test::Emulator *e : {&emu, &tls})
        if (!kvr_bench::emulator_started(*e)) return 1;
    g_emu = &emu;
    g_tls = &tls;
    for (int n : kSizes) g_replies[n] = reply_of_keys(n);
    // scripts match as prefixes of path and query: the longest count first
    for (auto it = g_replies.rbegin(); it != g_replies.rend(); ++it)
        if (!emu.script(std::string("{\"path\":\"") + kPath + "?maxNumberOfResults=" +
                        std::to_string(it->first) + "\",\"times\":0,\"body\":" +
                        kvr_bench::json_string(it->second) + "}"))
            return 1;
    // Scripted on the path alone, which fits g_tls_url, as that carries no query.
    if (!tls.script(std::string("{\"path\":\"") + kPath + "\",\"times\":0,\"body\":" +
                    kvr_bench::json_string(g_replies[kTlsKeys]) + "}"))
        return 1;
    hesk_stub__cfg_set("zrm_ca_file", (kvr_test::Emulator::test_ca_dir() + "/ca.pem").c_str());
    // The final 1 overwrites a value already in the environment.
    setenv("ZRM_SERVICE_TIMEOUT", "120", 1);
    if (kvr_bench::init_classic(emu) != 0) return 1;

    memset(&g_filter, 0, sizeof g_filter);
    snprintf(g_filter.name, sizeof g_filter.name, "mpn");
    snprintf(g_filter.val1, sizeof g_filter.val1, "PART-*");
    g_filter.predicate = 7;
    g_filter.val_num = 1;
    char *doc = nullptr;
    // One filter serves all variants: its document becomes the body of the bare POST and of the
    // hand-built records, while BM_WsaFindPart passes the filter itself.
    kvr_wsa_build_filter_xml(&g_filter, 1, &doc);
    // Copied into the string first, because the builder's buffer is released on the next line.
    g_body = doc;
    hesk__mem_free(doc, 1, __FILE__, __LINE__);
    g_tls_url = "https://localhost:" + std::to_string(tls.port()) + kPath;

    kvr_bench::print_load("before");
    kvr_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Closes the library while both emulators still exist; they go only when main returns.
    kvr__wsa_close();
    print_summary(reporter);
    kvr_bench::print_load("after");
    return 0;
}
