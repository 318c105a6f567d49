// The manufacturers list (10,000 and 100,000 rows) and the upload of local
// aliases (1,000 and 10,000) end to end over loopback against the emulator,
// next to a bare QNetworkAccessManager exchange of the same requests and
// property_tree's bare read_json of the same reply; then the alias test and
// update of 100 and 1,000 names against a list of 10,000 aliases. Prints the
// ratios and the time per row and per name.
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
#include <cstring>
#include <map>
#include <sstream>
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
const char kVersion[] = "/zrmservices/rest/config/server/local/version";

// ---- the manufacturers list -------------------------------------------------------------------

std::map<int, std::string> g_lists;  // rows -> reply
int g_scripted_rows = -1;

const std::string &manufacturers_reply(int rows)
{
    std::string &s = g_lists[rows];
    if (!s.empty()) return s;
    s = "[";
    for (int i = 0; i < rows; ++i) {
        if (i) s += ',';
        s += "\"M" + std::to_string(100000 + i) + "|MANUFACTURER NUMBER " + std::to_string(i) +
             "|M" + std::to_string(i % 1000) + "|US|maker" + std::to_string(i) + ".example|ACTIVE\"";
    }
    s += "]";
    return s;
}

// The emulator answers the list path with rows rows until scripted again.
void script_manufacturers(int rows)
{
    if (g_scripted_rows == rows) return;
    g_emu->reset();
    g_emu->script(std::string("{\"path\":\"") + kManufacturers + "\",\"times\":0,\"body\":" +
                  kvr_bench::json_string(manufacturers_reply(rows)) + "}");
    g_scripted_rows = rows;
}

QByteArray bare(const std::string &path, const QByteArray *body)
{
    return kvr_bench::bare_exchange(QUrl(QString::fromStdString(g_emu->base_url() + path)), body);
}

void BM_ListBareGet(benchmark::State &state)
{
    const int rows = (int)state.range(0);
    script_manufacturers(rows);
    const size_t size = manufacturers_reply(rows).size();
    for (auto _ : state) {
        QByteArray data = bare(kManufacturers, nullptr);
        if ((size_t)data.size() != size) {
            state.SkipWithError("bare exchange failed");
            break;
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_ListReadJson(benchmark::State &state)
{
    const int rows = (int)state.range(0);
    const std::string &reply = manufacturers_reply(rows);
    for (auto _ : state) {
        boost::property_tree::ptree tree;
        std::istringstream in(reply);
        boost::property_tree::read_json(in, tree);
        if ((int)tree.size() != rows) {
            state.SkipWithError("read_json failed");
            break;
        }
        benchmark::DoNotOptimize(tree);
    }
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
    script_manufacturers(rows);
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

void BM_ListWsa(benchmark::State &state)
{
    const int rows = (int)state.range(0);
    script_manufacturers(rows);
    for (auto _ : state) {
        char **vendors = nullptr;
        int n = 0;
        const int st = kvr__wsa_get_all_manufacturers(&vendors, &n);
        if (st != 0 || n != rows) {
            state.SkipWithError("kvr__wsa_get_all_manufacturers failed");
            break;
        }
        for (int i = 0; i < n; ++i) hesk__mem_free(vendors[i], 1, __FILE__, __LINE__);
        hesk__mem_free(vendors, 1, __FILE__, __LINE__);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// ---- aliases ----------------------------------------------------------------------------------

std::string alias_name(int i) { return "Local alias " + std::to_string(i); }
std::string alias_code(int i) { return "M" + std::to_string(i % 1000); }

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
    g_scripted_rows = -1;
    g_emu->reset();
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
    g_scripted_rows = -1;
    g_emu->reset();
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

const int kListed = 10000;
bool g_listed = false;

// The emulator holds 10,000 aliases of no customer (and the catalogue's).
void seed_aliases()
{
    if (g_listed) return;
    g_scripted_rows = -1;
    g_emu->reset();
    std::vector<kvr_part_data_t> parts = parts_of(kListed);
    kvr_parts_container_t data = {parts.data(), kListed, nullptr, nullptr, nullptr};
    bool ok = false;
    g_listed = kvr__wsa_upload_local_aliases(&data, &ok) == 0 && ok;
}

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

void BM_AliasListRead(benchmark::State &state)
{
    seed_aliases();
    for (auto _ : state) {
        char **rows = nullptr;
        int n = 0;
        if (!g_listed || kvr__wsa_get_all_manufacturer_aliases(nullptr, &rows, &n) != 0 || n < kListed) {
            state.SkipWithError("alias list failed");
            break;
        }
        for (int i = 0; i < n; ++i) hesk__mem_free(rows[i], 1, __FILE__, __LINE__);
        hesk__mem_free(rows, 1, __FILE__, __LINE__);
    }
}

void BM_AliasCheck(benchmark::State &state)
{
    seed_aliases();
    const int count = (int)state.range(0);
    Names names(count);
    std::vector<unsigned char> exists((size_t)count);
    for (auto _ : state) {
        if (!g_listed ||
            kvr__wsa_check_manufacturer_aliases(nullptr, names.n.data(), names.c.data(), count,
                                                exists.data()) != 0 ||
            exists[(size_t)count - 1] != 1) {
            state.SkipWithError("alias test failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_AliasUpdate(benchmark::State &state)
{
    seed_aliases();
    const int count = (int)state.range(0);
    Names names(count);
    for (auto _ : state) {
        if (!g_listed ||
            kvr__wsa_update_manufacturer_aliases(nullptr, names.n.data(), names.c.data(), count) != 0) {
            state.SkipWithError("alias update failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_ListReadJson)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ListRowBuffers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ListBareGet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ListZrmEntry)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ListWsa)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_UploadBare)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_UploadWsa)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_AliasListRead)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_AliasCheck)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_AliasUpdate)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    kvr_test::Emulator emu;
    if (!kvr_bench::emulator_started(emu)) return 1;
    g_emu = &emu;
    setenv("ZRM_SERVICE_TIMEOUT", "60", 1);
    if (kvr_bench::init_classic(emu) != 0) return 1;

    kvr_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    kvr__wsa_close();

    // names without the run's arguments ("/min_time:...", "/real_time")
    std::map<std::string, double> t;
    for (const auto &kv : reporter.seconds) {
        std::string name = kv.first;
        for (const char *cut : {"/min_time", "/real_time"}) {
            const size_t at = name.find(cut);
            if (at != std::string::npos) name = name.substr(0, at);
        }
        t[name] = kv.second;
    }
    auto have = [&](const std::string &a) { return t.count(a) != 0; };
    printf("\nmanufacturers list: ours / (bare exchange + bare read_json)\n");
    for (int rows : {10000, 100000}) {
        const std::string n = "/" + std::to_string(rows);
        if (!have("BM_ListWsa" + n) || !have("BM_ListBareGet" + n) || !have("BM_ListReadJson" + n)) continue;
        const double ours = t["BM_ListWsa" + n], base = t["BM_ListBareGet" + n] + t["BM_ListReadJson" + n];
        printf("  %6d rows  ratio %5.2f   %6.3f us per row (baseline %6.3f us per row)\n", rows,
               ours / base, ours / rows * 1e6, base / rows * 1e6);
        if (have("BM_ListZrmEntry" + n))
            printf("  %6d rows  ratio %5.2f   of the request client's entry point alone\n", rows,
                   t["BM_ListZrmEntry" + n] / base);
        if (have("BM_ListRowBuffers" + n)) {
            const double floor = base + t["BM_ListRowBuffers" + n];
            printf("  %6d rows  ratio %5.2f   with the 1401-character row buffers in the baseline "
                   "(%6.3f us per row)\n",
                   rows, ours / floor, floor / rows * 1e6);
        }
    }
    printf("upload of local aliases: ours / bare exchanges (version GET + POST of the same body)\n");
    for (int n : {1000, 10000}) {
        const std::string a = "/" + std::to_string(n);
        if (!have("BM_UploadWsa" + a) || !have("BM_UploadBare" + a)) continue;
        printf("  %6d aliases ratio %5.2f   %6.3f us per alias (baseline %6.3f us per alias)\n", n,
               t["BM_UploadWsa" + a] / t["BM_UploadBare" + a], t["BM_UploadWsa" + a] / n * 1e6,
               t["BM_UploadBare" + a] / n * 1e6);
    }
    printf("test and update of names against %d aliases (the list read, %.2f ms, taken off)\n", kListed,
           have("BM_AliasListRead") ? t["BM_AliasListRead"] * 1e3 : 0.0);
    for (const char *op : {"BM_AliasCheck", "BM_AliasUpdate"}) {
        for (int n : {100, 1000}) {
            const std::string a = std::string(op) + "/" + std::to_string(n);
            if (!have(a) || !have("BM_AliasListRead")) continue;
            printf("  %-15s %5d names  %7.2f ms per call  %6.3f us per name\n", op, n, t[a] * 1e3,
                   (t[a] - t["BM_AliasListRead"]) / n * 1e6);
        }
        const std::string a = std::string(op) + "/100", b = std::string(op) + "/1000";
        if (have(a) && have(b))
            printf("  %-15s each name past the 100th: %6.3f us\n", op, (t[b] - t[a]) / 900 * 1e6);
    }
    return 0;
}
