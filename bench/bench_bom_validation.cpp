// BOM validation of 1,000 and 10,000 parts end to end over loopback against the
// emulator (body, exchange and PartValidationTree through the exported
// function), next to a bare QNetworkAccessManager POST of the same body and
// property_tree's bare read_json of the same reply, in the same run. Prints the
// time per part and the ratio to bare exchange plus bare read.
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
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "emulator_fixture.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"

namespace {

const char kPath[] = "/zrmservices/rest/parts/bomValidation";

// Everything one size needs, filled once by prepare and then shared by the three benchmarks, so
// that they work on the same body and reply.
struct Size {
    int parts = 0;
    std::unique_ptr<kvr_test::Emulator> emu;
    std::vector<kvr_part_data_t> in;
    std::unique_ptr<kvr_bom_part_t[]> out;
    std::string body;   // as the library sends it
    std::string reply;  // as the emulator answers
    std::string url;
};

// References into a map stay valid when entries are added. Indexing with a size that was not
// prepared creates an empty entry, so each Arg below needs its prepare in main.
std::map<int, Size> g_sizes;

std::string reply_of_parts(int n)
{
    std::string s = "{\"parts\":[";
    // An estimate of the bytes per part, which saves regrowing the string; correctness does not
    // depend on it.
    s.reserve((size_t)n * 560);
    for (int i = 0; i < n; ++i) {
        const std::string mpn = "PART-" + std::to_string(i);
        if (i) s += ',';
        s += "{\"mpn\":\"" + mpn + "\",\"mcode\":\"VISH\",\"cpn\":\"C-" + std::to_string(i) +
             "\",\"manufacturer\":\"VISHAY\",\"cadPackage\":\"R0603\",\"bodyX\":1.6,\"bodyY\":0.8,"
             "\"pitch\":0,\"leadCount\":2,\"matchType\":1,\"manufacturerValidation\":{"
             "\"manufacturer\":\"VISHAY\",\"type\":\"EXACT\",\"matches\":[{\"key\":\"VISH\","
             "\"value\":\"VISHAY\"}]},\"possibleParts\":[";
        // Two alternatives per part: part 3 gets PART-3, recommended, and PART-3-B, not
        // recommended. BM_BomValidation checks for this count of 2.
        for (int k = 0; k < 2; ++k)
            s += std::string(k ? "," : "") + "{\"mpn\":\"" + mpn + (k ? "-B" : "") +
                 "\",\"mcode\":\"VISH\",\"pkg\":\"R0603\",\"reason\":0,\"subReason\":0,\"status\":1,"
                 "\"location\":1,\"recommended\":" + (k ? "false" : "true") + "}";
        s += "]}";
    }
    return s + "]}";
}

// Stops at the first step that fails and returns false, on which main exits. The emulator must be
// up before its base URL is read and its reply scripted.
bool prepare(Size &z, int parts)
{
    z.parts = parts;
    z.emu.reset(new kvr_test::Emulator());
    if (!kvr_bench::emulator_started(*z.emu)) return false;
    // Value-initialised parts leave the members not set below at zero or empty.
    z.in.assign((size_t)parts, kvr_part_data_t{});
    for (int i = 0; i < parts; ++i) {
        kvr_part_data_t &p = z.in[(size_t)i];
        snprintf(p.cpn, sizeof p.cpn, "C-%d", i);
        snprintf(p.mpn, sizeof p.mpn, "PART-%d", i);
        snprintf(p.manufacturer, sizeof p.manufacturer, "VISHAY");
        snprintf(p.cadPackage, sizeof p.cadPackage, "R0603");
        p.bodyX = 1.6;
        p.bodyY = 0.8;
        p.leadCount = 2;
    }
    z.out.reset(new kvr_bom_part_t[(size_t)parts]());
    kvr_parts_container_t container = {z.in.data(), parts, nullptr, nullptr, nullptr};
    kvr_zrm_rqst_t rq = {};
    rq.type = KVR_RQ_BOM_VALIDATION;
    rq.partsData = &container;
    char *json = nullptr;
    int size = 0;
    // The library writes the body itself, so the bare POST carries the JSON generated from the
    // same parts that BM_BomValidation passes in.
    if (kvr_zrm_bom_validation_json(&rq, &json, &size) != 0) return false;
    z.body.assign(json, (size_t)size);
    // The buffer belongs to the caller and goes back to the base library's allocator, after the
    // copy into z.body.
    hesk__mem_free(json, 1, __FILE__, __LINE__);
    z.reply = reply_of_parts(parts);
    z.url = z.emu->base_url() + kPath;
    // The reply is JSON itself, so it is quoted as a string value inside the script.
    return z.emu->script(std::string("{\"path\":\"") + kPath + "\",\"times\":0,\"body\":" +
                         kvr_bench::json_string(z.reply) + "}");
}

void BM_BareExchange(benchmark::State &state)
{
    Size &z = g_sizes[(int)state.range(0)];
    const QUrl url(QString::fromStdString(z.url));
    // URL and body are converted before the loop, to keep the conversion out of the baseline.
    const QByteArray body = QByteArray::fromStdString(z.body);
    for (auto _ : state) {
        QByteArray data = kvr_bench::bare_exchange(url, &body);
        // A failed or truncated exchange would make the baseline look faster than it is.
        // SkipWithError does not leave the loop, hence the break.
        if ((size_t)data.size() != z.reply.size()) {
            state.SkipWithError("bare exchange failed");
            break;
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * z.parts);
}

void BM_BareReadJson(benchmark::State &state)
{
    Size &z = g_sizes[(int)state.range(0)];
    for (auto _ : state) {
        // The stream's copy of the reply and the destruction of the tree are timed along with the
        // parse.
        std::istringstream in(z.reply);
        boost::property_tree::ptree tree;
        boost::property_tree::read_json(in, tree);
        benchmark::DoNotOptimize(tree.size());
    }
    state.SetItemsProcessed(state.iterations() * z.parts);
}

void BM_BomValidation(benchmark::State &state)
{
    Size &z = g_sizes[(int)state.range(0)];
    kvr_parts_container_t container = {z.in.data(), z.parts, nullptr, nullptr, nullptr};
    for (auto _ : state) {
        state.PauseTiming();
        // The output array is reused between passes. Without clearing the counts, a 2 left by the
        // previous pass could satisfy the check below; the pause keeps this loop out of the
        // timing.
        for (int i = 0; i < z.parts; ++i) {
            z.out[(size_t)i].possiblePartsNum = 0;
            z.out[(size_t)i].manufacturerValidation.matchesNum = 0;
        }
        state.ResumeTiming();
        // Starting from num 0 each time makes the count checked below the result of this very
        // call.
        kvr_bom_response_t resp = {z.out.get(), 0};
        const int st = kvr__wsa_bom_validation(&container, &resp);
        if (st != 0 || resp.num != z.parts || z.out[0].possiblePartsNum != 2) {
            state.SkipWithError("kvr__wsa_bom_validation failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * z.parts);
}

// The exchanges mostly wait: their iterations are counted in real time.
BENCHMARK(BM_BareReadJson)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// MinTime and UseRealTime add their own parts to the run names, which main cuts off again before
// its lookups.
BENCHMARK(BM_BareExchange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BomValidation)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Set before the first call into the library, so that log writes to disk do not enter the
    // timings.
    setenv("HESK_LOG_FILE", "/dev/null", 1);
    for (int n : {1000, 10000})
        if (!prepare(g_sizes[n], n)) return 1;

    // one classic-mode library per size: the host of the size's emulator
    kvr_bench::RatioReporter reporter;
    for (int n : {1000, 10000}) {
        if (kvr_bench::init_classic(*g_sizes[n].emu) != 0) return 1;
        // The slash or end after the number keeps /1000 from also matching /10000, whose emulator
        // is not the one in use at that point.
        const std::string filter = ".*/" + std::to_string(n) + "(/|$).*";
        benchmark::RunSpecifiedBenchmarks(&reporter, filter);
        kvr__wsa_close();
    }

    // names without the run's arguments ("/min_time:...")
    std::map<std::string, double> t;
    for (const auto &kv : reporter.seconds) {
        const std::string &name = kv.first;
        // BM_BomValidation/1000/min_time:2.000/real_time is cut at its second slash to
        // BM_BomValidation/1000. Without a second slash find returns npos, and substr keeps the
        // whole name.
        const size_t first = name.find('/'), second = name.find('/', first + 1);
        t[name.substr(0, second)] = kv.second;
    }
    printf("\nBOM validation, time per part and ratio to bare exchange + bare read_json:\n");
    double per_part[2] = {0, 0};
    int row = 0;
    for (int n : {1000, 10000}) {
        const std::string sfx = "/" + std::to_string(n);
        // Indexing yields 0 for a benchmark that has no result; the test below then drops the row
        // instead of dividing by zero.
        const double ours = t["BM_BomValidation" + sfx], bare = t["BM_BareExchange" + sfx],
                     read = t["BM_BareReadJson" + sfx];
        if (ours <= 0 || bare <= 0 || read <= 0) continue;
        per_part[row] = ours / n;
        // At 1,000 parts, 30 ms against 10 ms for the exchange and 10 ms for the read prints 30.00
        // us/part and a ratio of 1.50.
        printf("  %6d parts: %7.2f us/part (bare exchange %6.2f, bare read_json %6.2f) ratio %.2f\n",
               n, ours / n * 1e6, bare / n * 1e6, read / n * 1e6, ours / (bare + read));
        ++row;
    }
    // Both sizes are needed: if one was skipped, the second slot is still 0. A value near 1 means
    // the time grows in step with the number of parts; 30 and 33 us give 1.10.
    if (per_part[0] > 0 && per_part[1] > 0)
        printf("  time per part, 10,000 against 1,000 parts: %.2f\n", per_part[1] / per_part[0]);
    return 0;
}
