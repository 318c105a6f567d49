// Manufacturers and aliases end to end over loopback against the emulator,
// each next to bare QNetworkAccessManager exchanges of the same requests and
// property_tree's bare read_json of the same reply, in the same run:
//   - the manufacturers list (10,000 and 100,000 rows) and the alias list
//     (100,000 and 1,000,000 aliases), each also interleaved call by call
//     with its baseline, with the peak memory growth of one call of the
//     alias list at 1,000,000 in a child process;
//   - the upload of local aliases (1,000 and 10,000);
//   - the alias test and update of 100 and 1,000 names and the removal of
//     100, 1,000 and 10,000 names against a list of 100,000 aliases (the
//     list and the DELETE answered from scripts, so that every call finds the
//     same list); the 10,000 names only when the 1,000 promise to take less
//     than a minute, or with --full.
// Prints the ratios of the medians of three repetitions, the time per row and
// per name, and the machine's load.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "emulator_fixture.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"

namespace {

kvr_test::Emulator *g_emu = nullptr;
const char kManufacturers[] = "/zrmservices/rest/manufacturers/all";
const char kAliases[] = "/zrmservices/rest/manufacturers/aliases";
const char kAliasList[] = "/zrmservices/rest/manufacturers/aliases/all";
const char kVersion[] = "/zrmservices/rest/config/server/local/version";
const int kListed = 100000;        // aliases the test, update and removal run against
const int kLargeList = 1000000;    // aliases of the memory probe
const double kRemovalBudget = 60;  // seconds the largest removal may take unasked

// ---- replies ----------------------------------------------------------------------------------

std::string alias_name(int i) { return "Local alias " + std::to_string(i); }
std::string alias_code(int i) { return "M" + std::to_string(i % 1000); }
std::string alias_guid(int i)
{
    char guid[33];
    snprintf(guid, sizeof guid, "G%031d", i);
    return guid;
}

// The service's reply of a list of rows texts, built once per size.
const std::string &list_reply(std::map<int, std::string> &cache, int rows,
                              const std::function<std::string(int)> &row)
{
    std::string &s = cache[rows];
    if (!s.empty()) return s;
    s.reserve((size_t)rows * 64);
    s = "[";
    for (int i = 0; i < rows; ++i) {
        if (i) s += ',';
        s += kvr_bench::json_string(row(i));
    }
    s += "]";
    return s;
}

const std::string &manufacturers_reply(int rows)
{
    static std::map<int, std::string> cache;
    return list_reply(cache, rows, [](int i) {
        return "M" + std::to_string(100000 + i) + "|MANUFACTURER NUMBER " + std::to_string(i) + "|M" +
               std::to_string(i % 1000) + "|US|maker" + std::to_string(i) + ".example|ACTIVE";
    });
}

// Alias rows "guid|customerId|mcode|name" of no customer.
const std::string &aliases_reply(int rows)
{
    static std::map<int, std::string> cache;
    return list_reply(cache, rows,
                      [](int i) { return alias_guid(i) + "||" + alias_code(i) + "|" + alias_name(i); });
}

// What the emulator answers from scripts: the manufacturers list and the
// alias list (with "True" to every DELETE of an alias) of that many rows;
// below 0: from its own state.
struct Scripted {
    int manufacturers, aliases;
    bool operator==(const Scripted &o) const { return manufacturers == o.manufacturers && aliases == o.aliases; }
};
Scripted g_scripted = {-2, -2};

bool script_lists(Scripted want)
{
    if (g_scripted == want) return true;
    bool ok = g_emu->reset();
    auto script = [&](const char *method, const std::string &path, const std::string &body) {
        ok = ok && g_emu->script(std::string("{\"method\":\"") + method + "\",\"path\":\"" + path +
                                 "\",\"times\":0,\"body\":" + kvr_bench::json_string(body) + "}");
    };
    if (want.manufacturers >= 0) script("GET", kManufacturers, manufacturers_reply(want.manufacturers));
    if (want.aliases >= 0) {
        script("GET", kAliasList, aliases_reply(want.aliases));
        script("DELETE", std::string(kAliases) + "/", "True");
    }
    g_scripted = ok ? want : Scripted{-2, -2};
    return ok;
}

QByteArray bare(const std::string &path, const QByteArray *body, const char *verb = nullptr)
{
    return kvr_bench::bare_exchange(QUrl(QString::fromStdString(g_emu->base_url() + path)), body,
                                    nullptr, verb);
}

// ---- the lists --------------------------------------------------------------------------------

// One of the two lists: its path, its reply and the export that reads it.
struct List {
    const char *name;  // "List" (manufacturers) or "AliasList"
    const char *path;
    const std::string &(*reply)(int rows);
    Scripted (*scripted)(int rows);
    // The export's call; the number of rows the host received, -1 on failure.
    int (*call)();
};

int manufacturers_call()
{
    char **vendors = nullptr;
    int n = 0;
    if (kvr__wsa_get_all_manufacturers(&vendors, &n) != 0) return -1;
    hesk__str_list_text_free(vendors, n);
    return n;
}

int aliases_call()
{
    char **rows = nullptr;
    int n = 0;
    if (kvr__wsa_get_all_manufacturer_aliases(nullptr, &rows, &n) != 0) return -1;
    hesk__str_list_text_free(rows, n);
    return n;
}

const List kManufacturerList = {"List", kManufacturers, manufacturers_reply,
                                [](int rows) { return Scripted{rows, -1}; }, manufacturers_call};
const List kAliasesList = {"AliasList", kAliasList, aliases_reply,
                           [](int rows) { return Scripted{-1, rows}; }, aliases_call};

void list_bare_get(benchmark::State &state, const List *list)
{
    const int rows = (int)state.range(0);
    if (!script_lists(list->scripted(rows))) state.SkipWithError("cannot script the emulator");
    const size_t size = list->reply(rows).size();
    for (auto _ : state) {
        QByteArray data = bare(list->path, nullptr);
        if ((size_t)data.size() != size) {
            state.SkipWithError("bare exchange failed");
            break;
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void list_read_json(benchmark::State &state, const List *list)
{
    const int rows = (int)state.range(0);
    const std::string &reply = list->reply(rows);
    for (auto _ : state)
        if (kvr_bench::bare_read_json(reply) != rows) {
            state.SkipWithError("read_json failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * rows);
}

void list_export(benchmark::State &state, const List *list)
{
    const int rows = (int)state.range(0);
    if (!script_lists(list->scripted(rows))) state.SkipWithError("cannot script the emulator");
    for (auto _ : state)
        if (list->call() != rows) {
            state.SkipWithError("the export failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * rows);
}

// The export and its baseline, the bare GET and the bare read_json of the
// reply it got, interleaved in one run.
void list_interleaved(benchmark::State &state, const List *list)
{
    const int rows = (int)state.range(0);
    if (!script_lists(list->scripted(rows))) state.SkipWithError("cannot script the emulator");
    kvr_bench::interleave(
        state, [list, rows] { return list->call() == rows; },
        [list, rows] { return kvr_bench::bare_read_json(bare(list->path, nullptr).toStdString()) == rows; });
    state.SetItemsProcessed(state.iterations() * rows);
}

// What the host's rows cost alone: one zeroed row of 1401 characters per
// manufacturer from the base library's allocator, written and released.
void BM_ListRowBuffers(benchmark::State &state)
{
    const int rows = (int)state.range(0);
    std::vector<char *> list((size_t)rows);
    for (auto _ : state) {
        for (int i = 0; i < rows; ++i) {
            list[(size_t)i] = static_cast<char *>(hesk__mem_calloc(1401, 1, 1, __FILE__, __LINE__));
            memcpy(list[(size_t)i], "M100000|MANUFACTURER NUMBER 0|M0|US", 36);
        }
        benchmark::DoNotOptimize(list.data());
        for (int i = 0; i < rows; ++i) hesk__mem_free(list[(size_t)i], 1, __FILE__, __LINE__);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// The request client's entry point alone (exchange and reply parse into rows
// of 1401 characters), without the export's cutting: what the export adds.
void BM_ListZrmEntry(benchmark::State &state)
{
    const int rows = (int)state.range(0);
    if (!script_lists(Scripted{rows, -1})) state.SkipWithError("cannot script the emulator");
    for (auto _ : state) {
        kvr_zrm_rqst_t rq = {};
        rq.type = KVR_RQ_MANUFACTURERS;
        kvr_str_array_t resp = {};
        int st = kvr_wsa_build_request(&rq);
        if (st == 0) st = kvr_zrm_get_string_list(&rq, &resp);
        kvr_wsa_free_request(&rq);
        const bool ok = st == 0 && resp.num == rows;
        hesk__str_list_text_free(resp.str_array, resp.num);
        if (!ok) {
            state.SkipWithError("kvr_zrm_get_string_list failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// ---- upload of local aliases ------------------------------------------------------------------

std::vector<kvr_part_data_t> parts_of(int n)
{
    std::vector<kvr_part_data_t> parts((size_t)n);
    for (int i = 0; i < n; ++i) {
        kvr_part_data_t &p = parts[(size_t)i];
        p = kvr_part_data_t{};
        snprintf(p.manufacturer, sizeof p.manufacturer, "%s", alias_name(i).c_str());
        snprintf(p.zrmMcode, sizeof p.zrmMcode, "%s", alias_code(i).c_str());
    }
    return parts;
}

QByteArray upload_body(int n)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        if (i) s += ',';
        s += "{\"name\":" + kvr_bench::json_string(alias_name(i)) + ",\"manufacturer\":{\"mcode\":" +
             kvr_bench::json_string(alias_code(i)) + "}}";
    }
    return QByteArray::fromStdString(s + "]");
}

// The operation's two exchanges, bare: the version it asks first, then the POST.
void BM_UploadBare(benchmark::State &state)
{
    const int n = (int)state.range(0);
    if (!script_lists(Scripted{-1, -1})) state.SkipWithError("cannot reset the emulator");
    const QByteArray body = upload_body(n);
    for (auto _ : state) {
        QByteArray version = bare(kVersion, nullptr);
        QByteArray answer = bare(kAliases, &body);
        if (version.isEmpty() || answer != "True") {
            state.SkipWithError("bare exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_UploadWsa(benchmark::State &state)
{
    const int n = (int)state.range(0);
    if (!script_lists(Scripted{-1, -1})) state.SkipWithError("cannot reset the emulator");
    std::vector<kvr_part_data_t> parts = parts_of(n);
    kvr_parts_container_t data = {parts.data(), n, nullptr, nullptr, nullptr};
    for (auto _ : state) {
        bool ok = false;
        if (kvr__wsa_upload_local_aliases(&data, &ok) != 0 || !ok) {
            state.SkipWithError("kvr__wsa_upload_local_aliases failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// ---- test, update and removal of names against 100,000 aliases ---------------------------------

struct Names {
    std::vector<std::string> names, codes;
    std::vector<char *> n, c;
    explicit Names(int count)
    {
        for (int i = 0; i < count; ++i) {
            // spread over the list, every one of them there
            names.push_back(alias_name(i * (kListed / count)));
            codes.push_back(alias_code(i));
        }
        for (int i = 0; i < count; ++i) {
            n.push_back(&names[(size_t)i][0]);
            c.push_back(&codes[(size_t)i][0]);
        }
    }
};

void BM_AliasCheck(benchmark::State &state)
{
    const int count = (int)state.range(0);
    if (!script_lists(Scripted{-1, kListed})) state.SkipWithError("cannot script the emulator");
    Names names(count);
    std::vector<unsigned char> exists((size_t)count);
    for (auto _ : state) {
        if (kvr__wsa_check_manufacturer_aliases(nullptr, names.n.data(), names.c.data(), count,
                                                exists.data()) != 0 ||
            exists[(size_t)count - 1] != 1) {
            state.SkipWithError("alias test failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// An export that acts on names of aliases (update, removal), called with
// count names spread over the list.
void names_call(benchmark::State &state, int (*call)(const char *, char **, char **, int), const char *what)
{
    const int count = (int)state.range(0);
    if (!script_lists(Scripted{-1, kListed})) state.SkipWithError("cannot script the emulator");
    Names names(count);
    for (auto _ : state)
        if (call(nullptr, names.n.data(), names.c.data(), count) != 0) {
            state.SkipWithError(what);
            break;
        }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_AliasUpdate(benchmark::State &state)
{
    names_call(state, kvr__wsa_update_manufacturer_aliases, "alias update failed");
}

// The list read, the lookup of each name and one DELETE per name.
void BM_AliasRemove(benchmark::State &state)
{
    names_call(state, kvr__wsa_remove_manufacturer_aliases, "alias removal failed");
}

// One DELETE of an alias, bare.
void BM_AliasBareDelete(benchmark::State &state)
{
    if (!script_lists(Scripted{-1, kListed})) state.SkipWithError("cannot script the emulator");
    const std::string path = std::string(kAliases) + "/" + alias_guid(4242);
    for (auto _ : state)
        if (bare(path, nullptr, "DELETE") != "True") {
            state.SkipWithError("bare exchange failed");
            break;
        }
}

// ---- registration -----------------------------------------------------------------------------

void reps(benchmark::internal::Benchmark *b, double min_time)
{
    b->Unit(benchmark::kMillisecond)->MinTime(min_time)->Repetitions(3);
}

void register_all()
{
    struct Sizes {
        const List *list;
        std::vector<int> rows;
        double min_time;
    } lists[] = {{&kManufacturerList, {10000, 100000}, 0.5}, {&kAliasesList, {kListed, kLargeList}, 0.2}};
    for (const Sizes &s : lists) {
        const std::string n = std::string("BM_") + s.list->name;
        benchmark::internal::Benchmark *read = benchmark::RegisterBenchmark((n + "ReadJson").c_str(), list_read_json, s.list);
        benchmark::internal::Benchmark *get = benchmark::RegisterBenchmark((n + "BareGet").c_str(), list_bare_get, s.list);
        benchmark::internal::Benchmark *ours = benchmark::RegisterBenchmark((n + "Wsa").c_str(), list_export, s.list);
        for (int rows : s.rows)
            for (benchmark::internal::Benchmark *b : {read, get, ours}) b->Arg(rows);
        reps(read, s.min_time);
        reps(get, s.min_time);
        reps(ours, s.min_time);
        get->UseRealTime();
        ours->UseRealTime();
        for (int rows : s.rows)
            benchmark::RegisterBenchmark((n + "Interleaved").c_str(), list_interleaved, s.list)
                ->Arg(rows)->Unit(benchmark::kMillisecond)->Iterations(rows < 100000 ? 41 : rows < 1000000 ? 9 : 5)
                ->UseManualTime();
        if (s.list == &kManufacturerList) {
            reps(benchmark::RegisterBenchmark("BM_ListRowBuffers", BM_ListRowBuffers)->Arg(10000)->Arg(100000)->UseRealTime(), 0.5);
            reps(benchmark::RegisterBenchmark("BM_ListZrmEntry", BM_ListZrmEntry)->Arg(10000)->Arg(100000)->UseRealTime(), 0.5);
        }
    }
    reps(benchmark::RegisterBenchmark("BM_UploadBare", BM_UploadBare)->Arg(1000)->Arg(10000)->UseRealTime(), 0.5);
    reps(benchmark::RegisterBenchmark("BM_UploadWsa", BM_UploadWsa)->Arg(1000)->Arg(10000)->UseRealTime(), 0.5);
    reps(benchmark::RegisterBenchmark("BM_AliasCheck", BM_AliasCheck)->Arg(100)->Arg(1000)->UseRealTime(), 0.5);
    reps(benchmark::RegisterBenchmark("BM_AliasUpdate", BM_AliasUpdate)->Arg(100)->Arg(1000)->UseRealTime(), 0.5);
    reps(benchmark::RegisterBenchmark("BM_AliasBareDelete", BM_AliasBareDelete)->UseRealTime(), 0.5);
    // one call per repetition: a call of many names runs for seconds
    for (int n : {100, 1000, 10000})
        benchmark::RegisterBenchmark("BM_AliasRemove", BM_AliasRemove)
            ->Arg(n)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(n < 10000 ? 3 : 1)->UseRealTime();
}

// ---- peak memory of the alias list ------------------------------------------------------------

// Run in a child process, against the emulator the parent scripted.
const std::map<std::string, kvr_bench::Probe> kProbes = {
    {"alias_list",
     [] {
         if (kvr__wsa_init(nullptr) != 0) return -1L;
         return kvr_bench::peak_growth_kib([] { return aliases_call() == kLargeList; });
     }},
    {"alias_list_bare",
     [] {
         const QUrl url(QString("http://%1%2").arg(getenv("ZRM_SERVICE_HOST"), kAliasList));
         return kvr_bench::peak_growth_kib([&] {
             const QByteArray data = kvr_bench::bare_exchange(url, nullptr);
             return kvr_bench::bare_read_json(data.toStdString()) == kLargeList;
         });
     }},
};

// ---- summary ----------------------------------------------------------------------------------

void print_lists(const kvr_bench::RatioReporter &t)
{
    printf("\nlists, medians of 3: ours / (bare GET + bare read_json)\n");
    for (const char *list : {"List", "AliasList"}) {
        for (int rows : {10000, 100000, 1000000}) {
            const std::string n = "/" + std::to_string(rows), b = std::string("BM_") + list;
            if (!t.has({b + "Wsa" + n, b + "BareGet" + n, b + "ReadJson" + n})) continue;
            const double ours = t[b + "Wsa" + n], base = t[b + "BareGet" + n] + t[b + "ReadJson" + n];
            printf("  %-10s %8d rows  ratio %5.2f   ours %8.2f ms (bare GET %7.2f, read_json %7.2f)  "
                   "%6.3f us per row\n",
                   std::string(list) == "List" ? "makers" : "aliases", rows, ours / base, ours * 1e3,
                   t[b + "BareGet" + n] * 1e3, t[b + "ReadJson" + n] * 1e3, ours / rows * 1e6);
            if (t.has(b + "Interleaved" + n))
                printf("  %-10s %8d rows  ratio %5.2f   interleaved with its baseline (ours %8.2f ms, "
                       "baseline %8.2f ms)\n",
                       std::string(list) == "List" ? "makers" : "aliases", rows, t.counter(b + "Interleaved" + n, "ratio"),
                       t[b + "Interleaved" + n] * 1e3, t.counter(b + "Interleaved" + n, "base_ms"));
            if (t.has("BM_ListZrmEntry" + n) && std::string(list) == "List")
                printf("  %-10s %8d rows  ratio %5.2f   of the request client's entry point alone\n",
                       "makers", rows, t["BM_ListZrmEntry" + n] / base);
            if (t.has("BM_ListRowBuffers" + n) && std::string(list) == "List")
                printf("  %-10s %8d rows  ratio %5.2f   with the 1401-character row buffers in the "
                       "baseline\n",
                       "makers", rows, ours / (base + t["BM_ListRowBuffers" + n]));
        }
    }
}

void print_upload(const kvr_bench::RatioReporter &t)
{
    printf("upload of local aliases: ours / bare exchanges (version GET + POST of the same body)\n");
    for (int n : {1000, 10000}) {
        const std::string a = "/" + std::to_string(n);
        if (!t.has({"BM_UploadWsa" + a, "BM_UploadBare" + a})) continue;
        printf("  %6d aliases ratio %5.2f   %6.3f us per alias (baseline %6.3f us per alias)\n", n,
               t["BM_UploadWsa" + a] / t["BM_UploadBare" + a], t["BM_UploadWsa" + a] / n * 1e6,
               t["BM_UploadBare" + a] / n * 1e6);
    }
}

void print_names(const kvr_bench::RatioReporter &t)
{
    const std::string list = "BM_AliasListWsa/" + std::to_string(kListed);
    const std::string bare_list = "BM_AliasListBareGet/" + std::to_string(kListed),
                      bare_read = "BM_AliasListReadJson/" + std::to_string(kListed);
    if (!t.has({list, bare_list, bare_read})) return;
    const double read = t[list], base = t[bare_list] + t[bare_read];
    printf("names against %d aliases; the list read alone: %.2f ms, bare GET + read_json %.2f ms\n",
           kListed, read * 1e3, base * 1e3);
    for (const char *op : {"BM_AliasCheck", "BM_AliasUpdate"}) {
        for (int n : {100, 1000}) {
            const std::string a = std::string(op) + "/" + std::to_string(n);
            if (t.has(a))
                printf("  %-15s %6d names %9.2f ms per call, ratio %5.2f to bare GET + read_json\n", op,
                       n, t[a] * 1e3, t[a] / base);
        }
        const std::string a = std::string(op) + "/100", b = std::string(op) + "/1000";
        if (t.has({a, b}))
            printf("  %-15s each name past the 100th: %8.3f us\n", op, (t[b] - t[a]) / 900 * 1e6);
    }
    const std::string del = "BM_AliasBareDelete";
    std::map<int, double> per_name;
    for (int n : {100, 1000, 10000}) {
        const std::string a = "BM_AliasRemove/" + std::to_string(n);
        if (!t.has(a)) continue;
        per_name[n] = (t[a] - read) / n;
        printf("  %-15s %6d names %9.2f ms per call %9.3f ms per name (the list read taken off)", "BM_AliasRemove",
               n, t[a] * 1e3, per_name[n] * 1e3);
        if (t.has(del))
            printf(", ratio %5.2f to bare GET + read_json + %d bare DELETEs", t[a] / (base + n * t[del]), n);
        printf("\n");
    }
    if (t.has(del)) printf("  %-15s one bare DELETE: %.3f ms\n", "", t[del] * 1e3);
    if (per_name.size() > 1)
        printf("  %-15s time per name, %d against %d names: %.2f\n", "BM_AliasRemove", per_name.rbegin()->first,
               per_name.begin()->first, per_name.rbegin()->second / per_name.begin()->second);
    // the same without the call's fixed part: what each further name adds
    for (int n : {1000, 10000}) {
        const std::string a = "BM_AliasRemove/" + std::to_string(n / 10), b = "BM_AliasRemove/" + std::to_string(n);
        if (t.has({a, b}))
            printf("  %-15s each name past the %dth: %8.3f ms\n", "BM_AliasRemove", n / 10,
                   (t[b] - t[a]) / (n - n / 10) * 1e3);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kvr_bench::steady_heap();
    setenv("ZRM_SERVICE_TIMEOUT", "120", 1);
    setenv("HESK_LOG_FILE", "/dev/null", 1);
    if (kvr_bench::run_probe(argc, argv, kProbes)) return 0;
    benchmark::Initialize(&argc, argv);
    const bool full = argc > 1 && strcmp(argv[1], "--full") == 0;
    kvr_test::Emulator emu;
    if (!kvr_bench::emulator_started(emu)) return 1;
    g_emu = &emu;
    if (kvr_bench::init_classic(emu) != 0) return 1;
    register_all();

    kvr_bench::print_load("before");
    kvr_bench::RatioReporter t;
    const std::string filter = benchmark::GetBenchmarkFilter();
    if (!filter.empty() && filter != "." && filter != "all") {
        benchmark::RunSpecifiedBenchmarks(&t);
    } else {
        benchmark::RunSpecifiedBenchmarks(&t, "-^BM_AliasRemove/");
        benchmark::RunSpecifiedBenchmarks(&t, "^BM_AliasRemove/(100|1000)/");
        // the removal takes time per name in proportion to the names
        const double estimate = t["BM_AliasRemove/1000"] * 10;
        if (full || (t.has("BM_AliasRemove/1000") && estimate < kRemovalBudget))
            benchmark::RunSpecifiedBenchmarks(&t, "^BM_AliasRemove/10000/");
        else
            printf("BM_AliasRemove/10000 not run: it would take about %.0f s (--full runs it)\n", estimate);
    }
    kvr__wsa_close();

    print_lists(t);
    if (script_lists(Scripted{-1, kLargeList})) {
        const long ours = kvr_bench::probe_in_child("alias_list");
        const long bare = kvr_bench::probe_in_child("alias_list_bare");
        const double reply_mib = aliases_reply(kLargeList).size() / 1048576.0;
        printf("  alias list of %d: reply %.1f MiB; peak memory growth of one call %.0f MiB (%.0f x the "
               "reply), of bare GET + read_json %.0f MiB\n",
               kLargeList, reply_mib, ours / 1024.0, ours / 1024.0 / reply_mib, bare / 1024.0);
    }
    print_upload(t);
    print_names(t);
    kvr_bench::print_load("after");
    return 0;
}
