// Validation end to end over loopback against the emulator, each next to a
// bare QNetworkAccessManager POST of the same body and property_tree's bare
// read_json of the same reply, in the same run: BOM validation of 1,000 and
// 10,000 parts (body, exchange and PartValidationTree through the exported
// function) and parts by customer part number of 1,000 and 100,000 CPNs
// (with its reply parse alone, and the call interleaved with its baseline).
// Prints the time per item, the ratio of the medians of three repetitions to
// bare exchange plus bare read, and the machine's load.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "emulator_fixture.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "kvr/zrm/zrm_request_types.h"
#include "kvr/zrm/zrm_parsers.h"

namespace {

// One operation at one size: its own emulator answering the operation's
// path with the reply of that size.
struct Case {
    const char *op;  // "Bom" or "Cpn"
    int items = 0;
    std::unique_ptr<kvr_test::Emulator> emu;
    std::string body;   // as the library sends it
    std::string reply;  // as the emulator answers
    std::string url;
    // BOM validation
    std::vector<kvr_part_data_t> parts;
    // Allocated once for the case and reused by each iteration, so bom_validation has to clear the
    // counts before a call.
    std::unique_ptr<kvr_bom_part_t[]> out;
    // parts by CPN
    std::vector<std::string> cpn_texts;
    // Pointers into cpn_texts. Adding or changing a text after they are taken would leave them
    // dangling, so prepare_cpn completes the texts first.
    std::vector<char *> cpns;

    // Goes through std::string so that the characters are compared; == on two const char pointers
    // would compare addresses.
    bool bom() const { return std::string(op) == "Bom"; }
    // The exported operation's benchmark.
    const char *operation() const { return bom() ? "Validation" : "PartsByCpn"; }
    // For op "Bom", 1000 items and what "Validation" this gives "BM_BomValidation/1000". The
    // filter in main and the lookups in the results rely on this form.
    std::string name(const std::string &what) const
    {
        return std::string("BM_") + op + what + "/" + std::to_string(items);
    }
};

const char kBomPath[] = "/zrmservices/rest/parts/bomValidation";
const char kCpnPath[] = "/zrmservices/rest/parts/cpnValidation";

// Part i gets the same CPN, MPN and manufacturer as prepare_bom puts in the request. Each part has
// two possible parts, for part 0 "PART-0" and "PART-0-B", and bom_validation checks for that 2.
std::string bom_reply(int n)
{
    std::string s = "{\"parts\":[";
    // Only a size hint that avoids repeated regrowth at 10,000 parts; a longer reply would still
    // be built correctly.
    s.reserve((size_t)n * 560);
    for (int i = 0; i < n; ++i) {
        const std::string mpn = "PART-" + std::to_string(i);
        if (i) s += ',';
        s += "{\"mpn\":\"" + mpn + "\",\"mcode\":\"VISH\",\"cpn\":\"C-" + std::to_string(i) +
             "\",\"manufacturer\":\"VISHAY\",\"cadPackage\":\"R0603\",\"bodyX\":1.6,\"bodyY\":0.8,"
             "\"pitch\":0,\"leadCount\":2,\"matchType\":1,\"manufacturerValidation\":{"
             "\"manufacturer\":\"VISHAY\",\"type\":\"EXACT\",\"matches\":[{\"key\":\"VISH\","
             "\"value\":\"VISHAY\"}]},\"possibleParts\":[";
        for (int k = 0; k < 2; ++k)
            s += std::string(k ? "," : "") + "{\"mpn\":\"" + mpn + (k ? "-B" : "") +
                 "\",\"mcode\":\"VISH\",\"pkg\":\"R0603\",\"reason\":0,\"subReason\":0,\"status\":1,"
                 "\"location\":1,\"recommended\":" + (k ? "false" : "true") + "}";
        s += "]}";
    }
    return s + "]}";
}

// Fills the request records, lets the library's own writer turn them into the body, and builds the
// matching reply. The bare POST therefore sends the same bytes as the measured call.
bool prepare_bom(Case &c)
{
    c.parts.assign((size_t)c.items, kvr_part_data_t{});
    for (int i = 0; i < c.items; ++i) {
        kvr_part_data_t &p = c.parts[(size_t)i];
        snprintf(p.cpn, sizeof p.cpn, "C-%d", i);
        snprintf(p.mpn, sizeof p.mpn, "PART-%d", i);
        snprintf(p.manufacturer, sizeof p.manufacturer, "VISHAY");
        snprintf(p.cadPackage, sizeof p.cadPackage, "R0603");
        p.bodyX = 1.6;
        p.bodyY = 0.8;
        p.leadCount = 2;
    }
    c.out.reset(new kvr_bom_part_t[(size_t)c.items]());
    kvr_parts_container_t container = {c.parts.data(), c.items, nullptr, nullptr, nullptr};
    kvr_zrm_rqst_t rq = {};
    rq.type = KVR_RQ_BOM_VALIDATION;
    rq.partsData = &container;
    char *json = nullptr;
    int size = 0;
    // The text comes back in a buffer the caller owns. It is copied by its reported size and then
    // released with the library's own free function.
    if (kvr_zrm_bom_validation_json(&rq, &json, &size) != 0) return false;
    c.body.assign(json, (size_t)size);
    hesk__mem_free(json, 1, __FILE__, __LINE__);
    c.reply = bom_reply(c.items);
    return true;
}

// Numbering from 100000 keeps the CPNs equally long: with 100,000 items they run from CPN-100000
// to CPN-199999, ten characters each, so the cost per item does not shift with the index.
void prepare_cpn(Case &c)
{
    for (int i = 0; i < c.items; ++i) c.cpn_texts.push_back("CPN-" + std::to_string(100000 + i));
    c.body = "[";
    for (std::string &t : c.cpn_texts) {
        // The call takes writable char pointers, hence &t[0]. This loop runs after the one that
        // fills cpn_texts, because a growing vector moves its strings and their short texts with
        // them.
        c.cpns.push_back(&t[0]);
        // The body holds just "[" before the first object, so its size of 1 suppresses the comma
        // there. Two items give [{"cpn":"CPN-100000"},{"cpn":"CPN-100001"}].
        c.body += std::string(c.body.size() > 1 ? "," : "") + "{\"cpn\":\"" + t + "\"}";
    }
    c.body += "]";
    c.reply = kvr_bench::cpn_reply(c.items);
}

// The order matters: the emulator must be up before its base URL is asked for, and the reply must
// be built before it is scripted. False means that the case cannot be measured, and main then
// stops.
bool prepare(Case &c)
{
    c.emu.reset(new kvr_test::Emulator());
    if (!kvr_bench::emulator_started(*c.emu)) return false;
    if (c.bom() && !prepare_bom(c)) return false;
    if (!c.bom()) prepare_cpn(c);
    const char *path = c.bom() ? kBomPath : kCpnPath;
    c.url = c.emu->base_url() + path;
    // The reply is itself JSON full of quotes, so json_string has to turn it into a string value
    // before it can sit inside the script.
    return c.emu->script(std::string("{\"path\":\"") + path + "\",\"times\":0,\"body\":" +
                         kvr_bench::json_string(c.reply) + "}");
}

// The URL and body are converted before the loop, so that only the exchange is timed. The call
// inside is qualified because the plain name would find this function itself.
void bare_exchange(benchmark::State &state, Case *c)
{
    const QUrl url(QString::fromStdString(c->url));
    const QByteArray body = QByteArray::fromStdString(c->body);
    for (auto _ : state) {
        QByteArray data = kvr_bench::bare_exchange(url, &body);
        // Comparing sizes is a cheap check that the whole reply arrived; comparing the contents
        // would add work to the baseline.
        if ((size_t)data.size() != c->reply.size()) {
            state.SkipWithError("bare exchange failed");
            break;
        }
        benchmark::DoNotOptimize(data.data());
    }
    // Counts parts, not calls: 10 iterations of a 1,000-item case are 10,000 items.
    state.SetItemsProcessed(state.iterations() * c->items);
}

void bare_read_json(benchmark::State &state, Case *c)
{
    // Any positive result passes here, since this also runs on the BOM reply; cpn_interleaved asks
    // for the exact number of items.
    for (auto _ : state)
        if (kvr_bench::bare_read_json(c->reply) <= 0) {
            state.SkipWithError("read_json failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * c->items);
}

void bom_validation(benchmark::State &state, Case *c)
{
    kvr_parts_container_t container = {c->parts.data(), c->items, nullptr, nullptr, nullptr};
    for (auto _ : state) {
        // Clears what the previous iteration left. Otherwise a call that wrote nothing would still
        // pass the check for two possible parts. The loop grows with the case, so it is kept out
        // of the measured time.
        state.PauseTiming();
        for (int i = 0; i < c->items; ++i) {
            c->out[(size_t)i].possiblePartsNum = 0;
            c->out[(size_t)i].manufacturerValidation.matchesNum = 0;
        }
        state.ResumeTiming();
        // The response points at the case's own array, so there is no result to release after the
        // call. Its count starts at 0 in each iteration.
        kvr_bom_response_t resp = {c->out.get(), 0};
        const int st = kvr__wsa_bom_validation(&container, &resp);
        if (st != 0 || resp.num != c->items || c->out[0].possiblePartsNum != 2) {
            state.SkipWithError("kvr__wsa_bom_validation failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * c->items);
}

// One call of parts by CPN with the case's CPNs; whether it gave them all.
bool call_parts_by_cpn(Case &c)
{
    // Starts zeroed, so parts is null and num is 0 until the call sets them.
    kvr_cpn_response_t resp = {};
    const int st = kvr__wsa_get_parts_by_cpn(c.cpns.data(), c.items, &resp);
    const bool ok = st == 0 && resp.num == c.items;
    // Runs after a failed call too, and after ok is taken from resp. Without it each iteration
    // would leave its array allocated. The release is part of the measured time in both benchmarks
    // that use this function.
    hesk__mem_free(resp.parts, 1, __FILE__, __LINE__);
    return ok;
}

void parts_by_cpn(benchmark::State &state, Case *c)
{
    for (auto _ : state)
        if (!call_parts_by_cpn(*c)) {
            state.SkipWithError("kvr__wsa_get_parts_by_cpn failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * c->items);
}

// Parts by CPN and its baseline, the bare POST and the bare read_json of the
// reply it got, interleaved in one run.
void cpn_interleaved(benchmark::State &state, Case *c)
{
    const QUrl url(QString::fromStdString(c->url));
    const QByteArray body = QByteArray::fromStdString(c->body);
    // The baseline parses the bytes it has just received, not the stored reply, so both sides
    // cover an exchange and a parse. Each side reports success only when it got all the items.
    kvr_bench::interleave(
        state, [c] { return call_parts_by_cpn(*c); },
        [&] { return kvr_bench::bare_read_json(kvr_bench::bare_exchange(url, &body).toStdString()) == c->items; });
    state.SetItemsProcessed(state.iterations() * c->items);
}

// The reply parse of parts by CPN alone: what the call adds to the bare read_json.
void cpn_parse(benchmark::State &state, Case *c)
{
    for (auto _ : state) {
        // A new parser and a zeroed response in each iteration, so no state carries over.
        // Construction and release are timed along with the parse.
        CpnBasedTree parser;
        kvr_cpn_response_t resp = {};
        const bool ok = parser.parse(c->reply.c_str(), &resp) == 0 && resp.num == c->items;
        hesk__mem_free(resp.parts, 1, __FILE__, __LINE__);
        if (!ok) {
            state.SkipWithError("parse failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * c->items);
}

// The exchanges mostly wait: their iterations are counted in real time.
void register_case(Case &c)
{
    // The benchmark keeps the address of c and uses it only when main runs it, so the case must
    // stay alive and in place until then.
    benchmark::RegisterBenchmark(c.name("BareReadJson").c_str(), bare_read_json, &c)
        ->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3);
    benchmark::RegisterBenchmark(c.name("BareExchange").c_str(), bare_exchange, &c)
        ->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->UseRealTime();
    if (!c.bom())
        benchmark::RegisterBenchmark(c.name("Parse").c_str(), cpn_parse, &c)
            ->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3);
    benchmark::RegisterBenchmark(c.name(c.operation()).c_str(), c.bom() ? bom_validation : parts_by_cpn, &c)
        ->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->UseRealTime();
    if (!c.bom())
        benchmark::RegisterBenchmark(c.name("Interleaved").c_str(), cpn_interleaved, &c)
            ->Unit(benchmark::kMillisecond)->Iterations(c.items < 10000 ? 300 : 11)->UseManualTime();
}

}  // namespace

// Prepares and registers all cases first, then runs them one by one, each between its own init and
// close of the library, and at last prints the comparisons from the collected results.
int main(int argc, char **argv)
{
    // Qt's networking needs an application object for its event loop, so this comes before any
    // exchange.
    QCoreApplication app(argc, argv);
    kvr_bench::steady_heap();
    benchmark::Initialize(&argc, argv);
    // Both variables are set before prepare, which makes the first call into the library.
    setenv("HESK_LOG_FILE", "/dev/null", 1);
    setenv("ZRM_SERVICE_TIMEOUT", "60", 1);
    // For each operation the smaller size comes first; the closing comparison divides the second
    // entry by the first.
    const std::pair<const char *, int> sizes[] = {{"Bom", 1000}, {"Bom", 10000}, {"Cpn", 1000}, {"Cpn", 100000}};
    // Holds pointers so that a Case stays at its address while the vector grows; the registered
    // benchmarks refer to it.
    std::vector<std::unique_ptr<Case>> cases;
    for (const auto &s : sizes) {
        cases.emplace_back(new Case());
        cases.back()->op = s.first;
        cases.back()->items = s.second;
        if (!prepare(*cases.back())) return 1;
        register_case(*cases.back());
    }

    // one classic-mode library per case: the host of the case's emulator
    kvr_bench::print_load("before");
    kvr_bench::RatioReporter t;
    for (const auto &c : cases) {
        if (kvr_bench::init_classic(*c->emu) != 0) return 1;
        const std::string filter = std::string("^BM_") + c->op + "[A-Za-z]*/" + std::to_string(c->items) + "(/|$)";
        benchmark::RunSpecifiedBenchmarks(&t, filter);
        kvr__wsa_close();
    }

    printf("\nvalidation, medians of 3: time per item and ratio to bare exchange + bare read_json\n");
    std::map<std::string, std::vector<std::pair<int, double>>> per_item;  // operation -> sizes
    for (const auto &c : cases) {
        const std::string ours = c->name(c->operation());
        const std::string bare = c->name("BareExchange"), read = c->name("BareReadJson");
        // The ratio needs all three results, so a case that lacks one is left out of the table and
        // of the size comparison.
        if (!t.has({ours, bare, read})) continue;
        // A double, so that the divisions below keep fractions. The results are in seconds: 0.005
        // for 1,000 items prints as 5.00 us/item.
        const double n = c->items;
        printf("  %-22s %7.2f us/item (bare exchange %6.2f, bare read_json %6.2f) ratio %.2f\n",
               ours.c_str(), t[ours] / n * 1e6, t[bare] / n * 1e6, t[read] / n * 1e6,
               t[ours] / (t[bare] + t[read]));
        per_item[c->operation()].emplace_back(c->items, t[ours] / n);
        if (t.has(c->name("Parse")))
            printf("  %-22s %7.2f us/item the reply parse alone, %.2f x bare read_json\n", "", t[c->name("Parse")] / n * 1e6,
                   t[c->name("Parse")] / t[read]);
        const std::string mixed = c->name("Interleaved");
        // The base_ms counter is in milliseconds, so it is scaled by 1e-3 to seconds before the
        // same conversion as the others.
        if (t.has(mixed))
            printf("  %-22s %7.2f us/item interleaved with its baseline (%6.2f us/item): ratio %.2f\n", "",
                   t[mixed] / n * 1e6, t.counter(mixed, "base_ms") * 1e-3 / n * 1e6, t.counter(mixed, "ratio"));
    }
    // A result near 1 means that the cost per item does not depend on the size. With 5 us at 1,000
    // and 6 us at 10,000 items it prints 1.20. An operation with one size missing has nothing to
    // compare.
    for (const auto &op : per_item)
        if (op.second.size() == 2)
            printf("  %-22s time per item, %d against %d items: %.2f\n", op.first.c_str(),
                   op.second[1].first, op.second[0].first, op.second[1].second / op.second[0].second);
    kvr_bench::print_load("after");
    return 0;
}
