// Parts geometry of 1,000 and 10,000 part keys end to end over loopback
// against the emulator (classic mode), next to a bare QNetworkAccessManager
// POST of the same request body in the same run. Prints the ratio and the
// time per key; the time per key must not grow with the number of keys.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "emulator_fixture.h"
#include "kvr/wsa/wsa_state.h"

namespace {

// Measures how the time per part key of a geometry request behaves as the key list grows, for the
// library's call and for a bare POST. main loads the catalogue, starts the emulator, initialises
// the library and sets the URL before any benchmark runs. That order matters, because keys_of
// indexes the catalogue modulo its size and the bare POST reads g_url. Both benchmarks take their
// keys from keys_of, so equal arguments mean equal parts, and main then pairs their times by name.
std::string g_url;
std::vector<std::pair<std::string, std::string>> g_catalogue;  // mcode, mpn

// n keys cycling through the catalogue's parts.
std::vector<kvr_part_key_t> keys_of(int n)
{
    // Value-initialised, so fields not set below stay zero.
    std::vector<kvr_part_key_t> keys((size_t)n, kvr_part_key_t());
    for (int i = 0; i < n; ++i) {
        // With three parts in the catalogue, key 4 takes part 1 again but gets location id 4, so
        // repeated parts still differ by location. An empty catalogue would divide by zero;
        // load_catalogue refuses one.
        const auto &p = g_catalogue[(size_t)i % g_catalogue.size()];
        snprintf(keys[i].mcode, sizeof keys[i].mcode, "%s", p.first.c_str());
        snprintf(keys[i].mpn, sizeof keys[i].mpn, "%s", p.second.c_str());
        keys[i].location_id = i;
    }
    return keys;
}

// The body the library sends for these keys with location kind 0.
std::string body_of(const std::vector<kvr_part_key_t> &keys)
{
    std::string s = "[";
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) s += ',';
        // One key gives {"mpn":"A","mcode":"M","location":{"id":0,"location":"Site"}}.
        s += std::string("{\"mpn\":\"") + keys[i].mpn + "\",\"mcode\":\"" + keys[i].mcode +
             "\",\"location\":{\"id\":" + std::to_string(keys[i].location_id) +
             ",\"location\":\"Site\"}}";
    }
    return s + "]";
}

void BM_BareGeometryPost(benchmark::State &state)
{
    // Keys and body are made before the loop, so only the exchange is timed.
    const std::vector<kvr_part_key_t> keys = keys_of((int)state.range(0));
    const QByteArray body = QByteArray::fromStdString(body_of(keys));
    const QUrl url(QString::fromStdString(g_url));
    for (auto _ : state) {
        QByteArray data = kvr_bench::bare_exchange(url, &body);
        // The expected length is not known here, so any non-empty reply counts as success.
        if (data.size() == 0) {
            state.SkipWithError("bare exchange failed");
            break;
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WsaPartsGeometry(benchmark::State &state)
{
    std::vector<kvr_part_key_t> keys = keys_of((int)state.range(0));
    kvr_zrm_rqst_t rqst = {};
    // The request only points into the vector, which must therefore outlive the loop and not be
    // resized. The same record serves every iteration.
    rqst.parts_keys.keys = keys.data();
    rqst.parts_keys.num = (int)keys.size();
    for (auto _ : state) {
        char *text = nullptr;
        const int st = kvr__wsa_get_parts_geometry(&rqst, &text);
        // Evaluated before the free, because it reads the first character of the text.
        const bool ok = st == 0 && text != nullptr && text[0] != '\0';
        hesk__mem_free(text, 1, __FILE__, __LINE__);
        if (!ok) {
            state.SkipWithError("kvr__wsa_get_parts_geometry failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The exchanges mostly wait: their iterations are counted in real time.
BENCHMARK(BM_BareGeometryPost)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_WsaPartsGeometry)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)->UseRealTime();

bool load_catalogue(const std::string &path)
{
    // read_json throws on an unreadable file or bad JSON, and get_child when "parts" is missing;
    // both end in the message below. A part lacking mcode or mpn is kept with an empty string.
    boost::property_tree::ptree tree;
    try {
        boost::property_tree::read_json(path, tree);
        for (const auto &p : tree.get_child("parts"))
            g_catalogue.emplace_back(p.second.get("mcode", ""), p.second.get("mpn", ""));
    } catch (const std::exception &e) {
        fprintf(stderr, "catalogue %s: %s\n", path.c_str(), e.what());
        return false;
    }
    // An empty list counts as failure, since keys_of needs at least one part.
    return !g_catalogue.empty();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kvr_bench::steady_heap();
    benchmark::Initialize(&argc, argv);
    if (!load_catalogue(kvr_test::Emulator::default_catalogue())) return 1;

    kvr_test::Emulator emu;
    if (!kvr_bench::emulator_started(emu)) return 1;
    if (kvr_bench::init_classic(emu) != 0) return 1;
    g_url = emu.base_url() + "/zrmservices/rest/parts/get/bystatus";

    kvr_bench::print_load("before");
    kvr_bench::RatioReporter t;
    benchmark::RunSpecifiedBenchmarks(&t);
    // Closed while the emulator, a local of main, is still alive.
    kvr__wsa_close();

    printf("\nparts geometry, time per key and ratio to the bare exchange:\n");
    for (int n : {1000, 10000}) {
        const std::string ours = "BM_WsaPartsGeometry/" + std::to_string(n);
        const std::string bare = "BM_BareGeometryPost/" + std::to_string(n);
        // Either one may be missing when a filter on the command line selected only some
        // benchmarks.
        if (!t.has({ours, bare})) continue;
        // The times are in seconds: 0.05 s for 1,000 keys is 50 us per key, and 0.5 s for 10,000
        // keys is 50 again, which is the flat result wanted.
        printf("  %6d keys: ours %8.2f us/key, bare %8.2f us/key, ratio %5.2f\n", n, t[ours] * 1e6 / n,
               t[bare] * 1e6 / n, t[ours] / t[bare]);
    }
    kvr_bench::print_load("after");
    return 0;
}
