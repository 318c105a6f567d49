// Cost per part of the BOM-validation body: 100 parts is the baseline; the
// cost per part of 10,000 parts must stay within 1.5 times of it (no
// quadratic appends). Then the body of parts by CPN (1,000 and 100,000 CPNs,
// and 1,000 CPNs that hold a non-ASCII character), whose cost is that of its
// string members. Prints the figures and the ratio after the run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "kvr/zrm/zrm_request.h"
#include "kvr/zrm/zrm_request_types.h"

namespace {

// Parts with every member the body can hold, some texts to escape.
std::vector<kvr_part_data_t> makeParts(int count)
{
    std::vector<kvr_part_data_t> parts((size_t)count);
    for (int i = 0; i < count; ++i) {
        kvr_part_data_t &p = parts[(size_t)i];
        memset(&p, 0, sizeof p);
        // The quotes here and the backslash in the maker's name need escaping in JSON, so the
        // timed body includes that work. Part 7 gets MPN-000007/"A".
        snprintf(p.mpn, sizeof p.mpn, "MPN-%06d/\"A\"", i);
        snprintf(p.manufacturer, sizeof p.manufacturer, "Maker %d \\ Sons", i % 97);
        // Odd parts keep the empty code that memset left, so the body is built from both filled
        // and empty codes.
        if (i % 2 == 0) snprintf(p.zrmMcode, sizeof p.zrmMcode, "MC%05d", i % 1000);
        snprintf(p.cpn, sizeof p.cpn, "CPN-%d", i);
        snprintf(p.cadPackage, sizeof p.cadPackage, "SOIC%d", 8 + i % 8);
        p.bodyX = 4.9 + i % 3;
        p.bodyY = 3.9;
        p.pitch = 1.27;
        p.leadCount = 8 + i % 8;
        p.bodyXLowerTol = 1;
        p.bodyXUpperTol = 2;
        p.pitchTol = 1;
    }
    return parts;
}

void BM_BomBody(benchmark::State &state)
{
    const int count = (int)state.range(0);
    // The container below points into this vector, which must stay alive and keep its size for as
    // long as the request is used.
    std::vector<kvr_part_data_t> parts = makeParts(count);
    kvr_parts_container_t container = {parts.data(), count, nullptr, nullptr, nullptr};
    kvr_zrm_rqst_t rq;
    memset(&rq, 0, sizeof rq);
    rq.type = KVR_RQ_BOM_VALIDATION;
    rq.partsData = &container;
    BomValidationRequest request(&rq);
    int bytes = 0;
    for (auto _ : state) {
        // Building the parts and the request stays outside the loop; what is timed is the reset
        // and the two calls of body().
        request.resetBody();
        bytes = request.body().size();
        benchmark::DoNotOptimize(request.body().constData());
    }
    // The two flags turn the count into CPU seconds per part: count times iterations is divided by
    // the time, then inverted. A pass of 50 us over 100 parts gives 5e-7, that is 500 ns.
    state.counters["per_part"] = benchmark::Counter(
        (double)count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes"] = (double)bytes;
    state.SetItemsProcessed(state.iterations() * count);
}

// CPN texts; with non_ascii, each holds an e acute (UTF-8).
struct Cpns {
    std::vector<std::string> texts;
    // These pointers lead into texts, so a copy of the struct would still point at the strings of
    // the original.
    std::vector<char *> list;
    Cpns(int count, bool non_ascii)
    {
        // Starting at 100000 keeps the number at six digits for both sizes in use, so the texts of
        // a run are equally long. The accented letter adds two bytes.
        for (int i = 0; i < count; ++i)
            texts.push_back("CPN-" + std::string(non_ascii ? "\xC3\xA9" : "") + std::to_string(100000 + i));
        // Pointers are taken only once texts is full: an earlier push_back could move the strings
        // and leave them dangling.
        for (std::string &t : texts) list.push_back(&t[0]);
    }
};

void cpnBody(benchmark::State &state, bool non_ascii)
{
    const int count = (int)state.range(0);
    Cpns cpns(count, non_ascii);
    kvr_zrm_rqst_t rq;
    memset(&rq, 0, sizeof rq);
    rq.type = KVR_RQ_PARTS_BY_CPN;
    rq.cpns = cpns.list.data();
    rq.cpns_num = count;
    GetPartsByCpnRequest request(&rq);
    for (auto _ : state) {
        request.resetBody();
        benchmark::DoNotOptimize(request.body().constData());
    }
    // Here a part is one CPN. The counter keeps the name per_part because PerPartReporter looks it
    // up by that name.
    state.counters["per_part"] = benchmark::Counter(
        (double)count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_CpnBody(benchmark::State &state) { cpnBody(state, false); }
void BM_CpnBodyNonAscii(benchmark::State &state) { cpnBody(state, true); }

double least(const std::vector<double> &v)
{
    // On an empty vector min_element returns end(), which must not be dereferenced.
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Console output plus the least cost per part of each size.
class PerPartReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // Of the aggregates only the minimum may pass. A standard deviation would win as the
            // least value: runs of 500, 505 and 510 ns have one of 5 ns.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "min") continue;
            const auto it = run.counters.find("per_part");
            if (it == run.counters.end()) continue;
            // run_name leaves out the aggregate's suffix, so repetitions and their minimum share
            // one key, such as BM_BomBody/100.
            const std::string name = run.run_name.str();
            const double value = it->second.value;
            auto found = perPart.find(name);
            if (found == perPart.end() || value < found->second) perPart[name] = value;
        }
    }
    std::map<std::string, double> perPart;  // seconds per part
};

}  // namespace

// The "min" row appears only when repetitions are asked for on the command line. Adding MinTime,
// UseRealTime or Repetitions here would lengthen the run names, and the lookups in main would no
// longer match.
BENCHMARK(BM_BomBody)->Arg(100)->Arg(10000)->ComputeStatistics("min", least)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CpnBody)->Arg(1000)->Arg(100000)->ComputeStatistics("min", least)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CpnBodyNonAscii)->Arg(1000)->ComputeStatistics("min", least)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);  // the request object needs one
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so what is left is a mistyped or
    // foreign argument.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kvr_bench::print_load("before");
    PerPartReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto small = reporter.perPart.find("BM_BomBody/100");
    const auto large = reporter.perPart.find("BM_BomBody/10000");
    // A filter on the command line can leave out either size; then no ratio is printed. The test
    // for a positive cost guards the division.
    if (small != reporter.perPart.end() && large != reporter.perPart.end() && small->second > 0) {
        // With 500 ns at 100 parts and 600 ns at 10,000 the ratio is 1.20, within the limit. The
        // verdict is printed and does not change the exit status.
        const double ratio = large->second / small->second;
        printf("BOM body cost per part: 100 parts %.1f ns, 10000 parts %.1f ns, ratio %.2f (%s 1.5)\n",
               small->second * 1e9, large->second * 1e9, ratio, ratio <= 1.5 ? "within" : "ABOVE");
    }
    for (const char *name : {"BM_CpnBody/1000", "BM_CpnBody/100000", "BM_CpnBodyNonAscii/1000"}) {
        const auto it = reporter.perPart.find(name);
        if (it != reporter.perPart.end())
            printf("%-24s cost per CPN %.1f ns\n", name, it->second * 1e9);
    }
    kvr_bench::print_load("after");
    benchmark::Shutdown();
    return 0;
}
