// Cost per filter of the filter document: 100 filters is the baseline; the
// cost per filter of larger documents must stay flat (no quadratic work).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "hesk_lowlevel.h"
#include "kvr/wsa/wsa_filters.h"

namespace {

// A mix of the four element forms, some with entities to escape.
std::vector<kvr_filter_t> make_filters(int count)
{
    std::vector<kvr_filter_t> filters((size_t)count);
    for (int i = 0; i < count; ++i) {
        kvr_filter_t &f = filters[(size_t)i];
        memset(&f, 0, sizeof(f));
        f.category = i % 9;
        snprintf(f.name, sizeof(f.name), "attribute_%d", i % 37);
        snprintf(f.val1, sizeof(f.val1), "value <%d> & 'more'", i);
        snprintf(f.val2, sizeof(f.val2), "%d", i + 10);
        static const int predicates[] = {0, 1, 6, 7};
        f.predicate = predicates[i % 4];
        f.val_num = f.predicate == 6 ? 2 : 1;
    }
    return filters;
}

// Between filters of 64 apostrophes: about 1,270 characters each, so the
// buffer has to grow.
std::vector<kvr_filter_t> make_long_filters(int count)
{
    std::vector<kvr_filter_t> filters((size_t)count);
    for (kvr_filter_t &f : filters) {
        memset(&f, 0, sizeof(f));
        memset(f.name, '\'', 64);
        memset(f.val1, '\'', 64);
        memset(f.val2, '\'', 64);
        f.predicate = 6;
        f.val_num = 2;
    }
    return filters;
}

void run_build(benchmark::State &state, const std::vector<kvr_filter_t> &filters)
{
    const int count = (int)filters.size();
    size_t length = 0;
    for (auto _ : state) {
        char *xml = nullptr;
        if (kvr_wsa_build_filter_xml(filters.data(), count, &xml) != 0) {
            state.SkipWithError("build failed");
            break;
        }
        length = strlen(xml);
        benchmark::DoNotOptimize(xml);
        hesk__mem_free(xml, 1, __FILE__, __LINE__);
    }
    state.counters["per_filter"] = benchmark::Counter(
        (double)count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes"] = (double)length;
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_BuildFilterXml(benchmark::State &state)
{
    run_build(state, make_filters((int)state.range(0)));
}

void BM_BuildFilterXmlGrowing(benchmark::State &state)
{
    run_build(state, make_long_filters((int)state.range(0)));
}

// On a shared machine the least of several repetitions is the steadiest
// figure: run with --benchmark_repetitions=10.
double least(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

}  // namespace

BENCHMARK(BM_BuildFilterXml)
    ->Arg(100)->Arg(1000)->Arg(10000)
    ->ComputeStatistics("min", least)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildFilterXmlGrowing)
    ->Arg(100)->Arg(1000)->Arg(10000)
    ->ComputeStatistics("min", least)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
