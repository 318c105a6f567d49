// Reply parsers against property_tree's bare read_json of the same text.
//
// Every iteration reads the reply once with the bare reader (the baseline)
// and once with the parser (nesting check, reader, walk into the record);
// releasing the record is not timed. Counters:
//   ns_per_elem       parse time per reply element
//   base_ns_per_elem  bare read_json time per element
//   ratio             parse time / bare read_json time
#include <benchmark/benchmark.h>

#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

#include "hesk_lowlevel.h"
#include "kvr/zrm/zrm_parsers.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string part_keys_reply(int n)
{
    std::string out = "[";
    char buf[128];
    for (int i = 0; i < n; ++i) {
        snprintf(buf, sizeof buf, "%s{\"mcode\": \"MC%06d\", \"mpn\": \"PN-%07d-RevB\"}", i ? ", " : "",
                 i % 5000, i);
        out += buf;
    }
    return out + "]";
}

std::string strings_reply(int n)
{
    std::string out = "[";
    char buf[64];
    for (int i = 0; i < n; ++i) {
        snprintf(buf, sizeof buf, "%s\"Manufacturer %07d\"", i ? ", " : "", i);
        out += buf;
    }
    return out + "]";
}

std::string bom_reply(int n)
{
    std::string out = "{\"parts\": [";
    char buf[1024];
    for (int i = 0; i < n; ++i) {
        snprintf(buf, sizeof buf,
                 "%s{\"cpn\": \"CPN-%06d\", \"mpn\": \"PN-%06d\", \"mcode\": \"MC%04d\", "
                 "\"manufacturer\": \"Maker %04d\", \"cadPackage\": \"SOIC-8\", \"bodyX\": 4.9, "
                 "\"bodyY\": \"3.9\", \"pitch\": 1.27, \"leadCount\": 8, \"matchType\": 1, "
                 "\"manufacturerValidation\": {\"manufacturer\": \"Maker %04d\", \"type\": \"EXACT\", "
                 "\"matches\": [{\"key\": \"MC%04d\", \"value\": \"Maker %04d\"}, "
                 "{\"key\": \"MC%04d\", \"value\": \"Maker %04d Inc\"}]}, "
                 "\"possibleParts\": [{\"mpn\": \"PN-%06d\", \"mcode\": \"MC%04d\", \"pkg\": \"SOIC-8\", "
                 "\"reason\": 0, \"subReason\": 0, \"status\": 1, \"location\": 2, \"recommended\": true}, "
                 "{\"mpn\": \"PN-%06dA\", \"mcode\": \"MC%04d\", \"pkg\": \"SO-8\", \"reason\": 3, "
                 "\"subReason\": 1, \"status\": 2, \"location\": 2, \"recommended\": false}]}",
                 i ? ", " : "", i, i, i % 9000, i % 9000, i % 9000, i % 9000, i % 9000, (i + 1) % 9000,
                 (i + 1) % 9000, i, i % 9000, i, i % 9000);
        out += buf;
    }
    return out + "]}";
}

class TextBuffer : public std::streambuf
{
public:
    explicit TextBuffer(const std::string &text)
    {
        char *begin = const_cast<char *>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The baseline: the bare reader over the same text, tree released.
double bare_read_json(const std::string &text)
{
    const auto t0 = Clock::now();
    {
        boost::property_tree::ptree tree;
        TextBuffer buffer(text);
        std::istream in(&buffer);
        boost::property_tree::read_json(in, tree);
        benchmark::DoNotOptimize(tree);
    }
    return seconds_since(t0);
}

template <typename Parse>
void compare(benchmark::State &state, const std::string &text, int elements, Parse parse)
{
    double ours = 0.0, base = 0.0;
    for (auto _ : state) {
        base += bare_read_json(text);
        const double t = parse();
        ours += t;
        state.SetIterationTime(t);
    }
    const double n = (double)state.iterations() * elements;
    state.counters["ns_per_elem"] = ours / n * 1e9;
    state.counters["base_ns_per_elem"] = base / n * 1e9;
    state.counters["ratio"] = ours / base;
    state.counters["elements"] = elements;
    state.counters["reply_MB"] = (double)text.size() / 1e6;
}

void free_ptr(void *p)
{
    hesk__mem_free(p, 1, __FILE__, __LINE__);
}

void BM_FindByPartParser(benchmark::State &state)
{
    const int n = (int)state.range(0);
    const std::string text = part_keys_reply(n);
    compare(state, text, n, [&] {
        kvr_search_response_t r{};
        FindByPartParser p;
        const auto t0 = Clock::now();
        const int status = p.parse(text.c_str(), &r);
        const double t = seconds_since(t0);
        if (status != 0 || r.num != n) state.SkipWithError("parse failed");
        free_ptr(r.part_keys);
        return t;
    });
}

void BM_StringArrayParser(benchmark::State &state)
{
    const int n = (int)state.range(0);
    const std::string text = strings_reply(n);
    compare(state, text, n, [&] {
        kvr_str_array_t r{};
        StringArrayParser p;
        const auto t0 = Clock::now();
        const int status = p.parse(text.c_str(), &r);
        const double t = seconds_since(t0);
        if (status != 0 || r.num != n) state.SkipWithError("parse failed");
        for (int i = 0; i < r.num; ++i) free_ptr(r.str_array[i]);
        free_ptr(r.str_array);
        return t;
    });
}

void BM_PartValidationTree(benchmark::State &state)
{
    const int n = (int)state.range(0);
    const std::string text = bom_reply(n);
    // the host's array, cleared once; counts are reset between iterations
    std::vector<kvr_bom_part_t> parts((size_t)n);
    memset(static_cast<void *>(parts.data()), 0, parts.size() * sizeof(kvr_bom_part_t));
    compare(state, text, n, [&] {
        for (kvr_bom_part_t &part : parts) {
            part.possiblePartsNum = 0;
            part.manufacturerValidation.matchesNum = 0;
        }
        kvr_bom_response_t r = {parts.data(), 0};
        PartValidationTree p(n);
        const auto t0 = Clock::now();
        const int status = p.parse(text.c_str(), &r);
        const double t = seconds_since(t0);
        if (status != 0 || r.num != n || parts[(size_t)n - 1].possiblePartsNum != 2)
            state.SkipWithError("parse failed");
        return t;
    });
}

BENCHMARK(BM_FindByPartParser)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindByPartParser)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringArrayParser)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringArrayParser)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartValidationTree)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
