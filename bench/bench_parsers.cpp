// Reply parsers against property_tree's bare read_json of the same text.
//
// Every iteration reads the reply once with the bare reader (the baseline)
// and once with the parser (nesting check, reader, walk into the record),
// in alternating order; releasing the record is not timed. Counters:
//   ns_per_elem       parse time per reply element
//   base_ns_per_elem  bare read_json time per element
//   ratio             parse time / bare read_json time
//   walk_ns_per_elem  fill alone on a tree read beforehand (part of the parse)
//   faults_per_elem, base_faults_per_elem
//                     minor page faults during the parse and the bare reader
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
#include <sys/resource.h>
#include <string>
#include <vector>

#include "bench_support.h"
#include "hesk_lowlevel.h"
#include "kvr/zrm/zrm_parsers.h"

namespace {

using Clock = std::chrono::steady_clock;

// Element 5001 reads {"mcode": "MC000001", "mpn": "PN-0005001-RevB"}: the mcode repeats every
// 5,000 elements, the mpn does not. The separator is written in front of each element but the
// first, so no trailing comma has to be removed.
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

// Each text is 20 characters long for numbers up to seven digits, the same length that
// BM_StringTextsAlone copies.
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

// Every part carries two manufacturer matches and two possible parts, and BM_PartValidationTree
// checks for that second count. The codes wrap at 9,000, so part 8999 has MC8999 and MC0000 as its
// matches.
std::string bom_reply(int n)
{
    std::string out = "{\"parts\": [";
    // Has to hold a whole element: snprintf would cut a longer one and leave broken JSON, so
    // enlarge it along with the format.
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

// Lets an istream read a string in place, so that copying the text does not count towards the bare
// reader's time. The string must outlive the buffer and stay unchanged.
class TextBuffer : public std::streambuf
{
public:
    explicit TextBuffer(const std::string &text)
    {
        // setg wants a non-const pointer; the stream is only read from. The get area spans the
        // whole text, so reaching its end is the end of the stream.
        char *begin = const_cast<char *>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

long minor_faults()
{
    // The count covers the whole process and only grows, so callers take the difference of two
    // calls.
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The baseline: the bare reader over the same text, tree released.
double bare_read_json(const std::string &text)
{
    const auto t0 = Clock::now();
    {
        // The inner block destroys the tree before the clock is read, so releasing it is part of
        // the baseline.
        boost::property_tree::ptree tree;
        TextBuffer buffer(text);
        std::istream in(&buffer);
        boost::property_tree::read_json(in, tree);
        benchmark::DoNotOptimize(tree);
    }
    return seconds_since(t0);
}

// Parse(mode) runs the parser and returns its time: mode 0 the whole parse,
// mode 1 fill alone on the given tree.
template <typename Parse>
void compare(benchmark::State &state, const std::string &text, int elements, Parse parse)
{
    // Sums over all iterations; the counters are formed from them once at the end. Each iteration
    // adds one bare read, one whole parse and one walk of the same text.
    double ours = 0.0, base = 0.0, walk = 0.0;
    long faults = 0, base_faults = 0;
    bool base_first = true;
    for (auto _ : state) {
        // the order alternates so neither side inherits a warmer heap
        double t = 0.0;
        // Side 0 is the bare reader and side 1 the parser: base_first true gives the order 0, 1
        // and false gives 1, 0.
        for (int side : {base_first ? 0 : 1, base_first ? 1 : 0}) {
            const long f0 = minor_faults();
            if (side == 0) {
                base += bare_read_json(text);
                base_faults += minor_faults() - f0;
            } else {
                // A null tree asks for mode 0, the whole parse from text.
                t = parse(nullptr);
                faults += minor_faults() - f0;
            }
        }
        base_first = !base_first;
        ours += t;
        // Only the whole parse is reported as the iteration's time, which is why the benchmarks
        // built on this are registered with UseManualTime. The baseline and the walk appear in the
        // counters alone.
        state.SetIterationTime(t);
        // Read anew for each walk and outside every timed span, so fill works on a fresh tree and
        // the walk figure holds no reading.
        boost::property_tree::ptree tree;
        TextBuffer buffer(text);
        std::istream in(&buffer);
        boost::property_tree::read_json(in, tree);
        walk += parse(&tree);
    }
    // All elements handled over the run: 20 iterations of 1,000 make 20,000, so 0.2 s in total is
    // 10,000 ns per element.
    const double n = (double)state.iterations() * elements;
    state.counters["ns_per_elem"] = ours / n * 1e9;
    state.counters["base_ns_per_elem"] = base / n * 1e9;
    state.counters["walk_ns_per_elem"] = walk / n * 1e9;
    // Both sums cover the same iterations and elements, so the count cancels out.
    state.counters["ratio"] = ours / base;
    state.counters["faults_per_elem"] = (double)faults / n;
    state.counters["base_faults_per_elem"] = (double)base_faults / n;
    state.counters["elements"] = elements;
    state.counters["reply_MB"] = (double)text.size() / 1e6;
}

void free_ptr(void *p)
{
    hesk__mem_free(p, 1, __FILE__, __LINE__);
}

// A parser whose record holds one array of elements (array, in the record).
template <typename Parser, typename Record, typename Element>
void one_array_parser(benchmark::State &state, const std::string &text, Element *Record::*array)
{
    const int n = (int)state.range(0);
    compare(state, text, n, [&](boost::property_tree::ptree *tree) {
        // Record and parser are new for each call, so nothing carries over from the previous parse
        // or walk.
        Record r{};
        Parser p;
        const auto t0 = Clock::now();
        const int status = tree ? p.fill(tree, &r) : p.parse(text.c_str(), &r);
        // Taken before the check and the free, which keeps both out of the time.
        const double t = seconds_since(t0);
        // This marks the run as failed but does not leave the lambda, so the array is still freed
        // and a time still returned.
        if (status != 0 || r.num != n) state.SkipWithError("parse failed");
        free_ptr(r.*array);
        return t;
    });
}

void BM_FindByPartParser(benchmark::State &state)
{
    // The member pointer names the array that one_array_parser has to free, since the record types
    // call it differently.
    one_array_parser<FindByPartParser>(state, part_keys_reply((int)state.range(0)),
                                       &kvr_search_response_t::part_keys);
}

void BM_CpnBasedTree(benchmark::State &state)
{
    one_array_parser<CpnBasedTree>(state, kvr_bench::cpn_reply((int)state.range(0)), &kvr_cpn_response_t::parts);
}

void BM_StringArrayParser(benchmark::State &state)
{
    const int n = (int)state.range(0);
    const std::string text = strings_reply(n);
    compare(state, text, n, [&](boost::property_tree::ptree *tree) {
        kvr_str_array_t r{};
        StringArrayParser p;
        const auto t0 = Clock::now();
        const int status = tree ? p.fill(tree, &r) : p.parse(text.c_str(), &r);
        const double t = seconds_since(t0);
        if (status != 0 || r.num != n) state.SkipWithError("parse failed");
        // Two levels of ownership: the texts go first, because their pointers live in the array
        // freed after them.
        for (int i = 0; i < r.num; ++i) free_ptr(r.str_array[i]);
        free_ptr(r.str_array);
        return t;
    });
}

// What the string list's record costs by itself: one zeroed text of 1401
// bytes per element (hesk__mem_calloc), holding a 20-character string.
void BM_StringTextsAlone(benchmark::State &state)
{
    const int n = (int)state.range(0);
    // The pointer table is allocated once, ahead of the timing, so only the texts themselves are
    // measured.
    std::vector<char *> texts((size_t)n);
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < n; ++i) {
            texts[(size_t)i] = static_cast<char *>(hesk__mem_calloc(1401, 1, 1, __FILE__, __LINE__));
            // 21 bytes are the 20 characters and the terminating zero.
            memcpy(texts[(size_t)i], "Manufacturer 0000001", 21);
        }
        const double t = seconds_since(t0);
        total += t;
        state.SetIterationTime(t);
        for (char *p : texts) free_ptr(p);
    }
    state.counters["ns_per_elem"] = total / ((double)state.iterations() * n) * 1e9;
    state.counters["elements"] = n;
}

void BM_PartValidationTree(benchmark::State &state)
{
    const int n = (int)state.range(0);
    const std::string text = bom_reply(n);
    // the host's array, cleared once; counts are reset between iterations
    std::vector<kvr_bom_part_t> parts((size_t)n);
    memset(static_cast<void *>(parts.data()), 0, parts.size() * sizeof(kvr_bom_part_t));
    compare(state, text, n, [&](boost::property_tree::ptree *tree) {
        for (kvr_bom_part_t &part : parts) {
            part.possiblePartsNum = 0;
            part.manufacturerValidation.matchesNum = 0;
        }
        // The record borrows the host's array and starts with a count of 0. The parser fills the
        // array in place, so nothing is freed here.
        kvr_bom_response_t r = {parts.data(), 0};
        // n tells the parser how many parts the array has room for.
        PartValidationTree p(n);
        const auto t0 = Clock::now();
        const int status = tree ? p.fill(tree, &r) : p.parse(text.c_str(), &r);
        const double t = seconds_since(t0);
        // Looking at the last part shows that the walk reached the end and filled its nested list
        // too. The index requires n to be at least 1.
        if (status != 0 || r.num != n || parts[(size_t)n - 1].possiblePartsNum != 2)
            state.SkipWithError("parse failed");
        return t;
    });
}

BENCHMARK(BM_FindByPartParser)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
// The count is fixed at this size instead of being found by the harness; four iterations give each
// order of the two sides two turns.
BENCHMARK(BM_FindByPartParser)->Arg(1000000)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpnBasedTree)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringArrayParser)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringArrayParser)->Arg(1000000)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
// Uses the sizes of BM_StringArrayParser, so the cost of the texts can be set against the parser's
// time per element.
BENCHMARK(BM_StringTextsAlone)->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartValidationTree)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
