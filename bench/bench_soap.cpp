// The SOAP road with replies of 1,000 and 100,000 parts over loopback against
// kvr-soap-peer (a server generated from the same service headers), in the
// same run:
//   - searchPart of DorvakApplicationsPartServices by the generated stub alone,
//     next to the HTTP road's part search against the emulator, and next to
//     the plain extended part search through the exported function
//     (kvr__wsa_extend_search_part in direct mode with the SOAP-protocol flag);
//   - the legacy part search through the exported function
//     (kvr__wsa_find_part_Old, findParts with a compressed filter document)
//     next to its stub alone plus a bare gunzip of the reply, against peers
//     whose catalogues hold 1,000 and 100,000 parts.
// Prints the time per part, the ratios of the medians of three repetitions,
// how the time per part grows from 1,000 to 100,000 parts, the peak memory
// of the 100,000-part searchPart call against the size of its reply, and
// the machine's load. The SOAP calls go over plain HTTP, so that the ratios
// measure the library and the stubs, not TLS.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "emulator_fixture.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_filters.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "soap_peer_fixture.h"
#include "soap_test_support.h"
#include "test_support.h"

namespace {

const int kSizes[] = {1000, 100000};
const char *const kPath = "/zrmservices/rest/parts/search/names";
const char kPeerEndpoint[] = "KVR_BENCH_SOAP_ENDPOINT";  // for the memory probe

kvr_test::Emulator *g_emu = nullptr;
// per size: a peer whose catalogue holds that many parts
std::map<int, std::unique_ptr<kvr_test::SoapPeer>> g_peers;
kvr_filter_t g_filter;          // mpn like "PN-*": every part of a peer
std::string g_filter_document;  // as the legacy search sends it, gzip-compressed

int lines_of(const char *text, size_t size)
{
    int n = 0;
    for (size_t i = 0; i < size; ++i) n += text[i] == '\n';
    return n;
}

// ---- the stubs alone --------------------------------------------------------------------------

template <class RD, class CD>
using Descriptor = kvr_test::TestDescriptor<RD, CD>;

// One searchPart call on ctx; the number of reply lines, -1 on failure.
long soap_search(struct soap *ctx, const std::string &url, int parts, long *reply_length = nullptr)
{
    Descriptor<DorvakApplicationsPartServices6__RequestDescriptor, DorvakApplicationsPartServices4__ClientDetails>
        d(true, "T1", "D1");
    _DorvakApplicationsPartServices1__searchPart req;
    req.param0 = &d.rd;
    req.param1 = const_cast<char *>("*");
    req.param2 = const_cast<char *>("");
    req.param3 = &parts;
    _DorvakApplicationsPartServices1__searchPartResponse resp;
    long lines = -1;
    if (soap_call___DorvakApplicationsPartServices__searchPart(ctx, url.c_str(), nullptr, &req, &resp) == 0 &&
        resp.return_ != nullptr)
        lines = lines_of((const char *)resp.return_->__ptr, (size_t)resp.return_->__size);
    if (reply_length) *reply_length = static_cast<long>(ctx->length);
    soap_destroy(ctx);
    soap_end(ctx);
    return lines;
}

std::string endpoint(int parts) { return g_peers[parts]->endpoint("DorvakApplicationsPartServices"); }

void BM_SoapSearchPart(benchmark::State &state)
{
    const int parts = static_cast<int>(state.range(0));
    kvr_test::SoapContext ctx(9);  // one keep-alive context, as the library keeps
    const std::string url = endpoint(parts);
    for (auto _ : state) {
        if (soap_search(ctx, url, parts) != parts) {
            state.SkipWithError("searchPart failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * parts);
}

// One findParts call with the compressed filter document, and a bare gunzip
// of the reply; the number of parts found, -1 on failure.
int soap_find_parts(struct soap *ctx, const std::string &url)
{
    Descriptor<DorvakApplicationsPartServices6__RequestDescriptor, DorvakApplicationsPartServices4__ClientDetails>
        d(true, "T1", "D1");
    xsd__base64Binary document{};
    document.__ptr = (unsigned char *)&g_filter_document[0];
    document.__size = (int)g_filter_document.size();
    _DorvakApplicationsPartServices1__findParts req;
    req.param0 = &d.rd;
    req.param1 = &document;
    _DorvakApplicationsPartServices1__findPartsResponse resp;
    int found = -1, size = 0, length = 0;
    if (soap_call___DorvakApplicationsPartServices__findParts(ctx, url.c_str(), nullptr, &req, &resp) == 0 &&
        resp.return_ != nullptr &&
        hesk__compress_gzbuffer_orig_size(resp.return_->__ptr, resp.return_->__size, &size) == 0) {
        std::string text((size_t)size, '\0');
        if (hesk__compress_read_gzbuffer(resp.return_->__ptr, resp.return_->__size, size, &text[0], &length) == 0)
            found = kvr_test::count_of(text, "<part>");
    }
    soap_destroy(ctx);
    soap_end(ctx);
    return found;
}

void BM_SoapFindPartsStub(benchmark::State &state)
{
    const int parts = static_cast<int>(state.range(0));
    kvr_test::SoapContext ctx(9);
    const std::string url = endpoint(parts);
    for (auto _ : state)
        if (soap_find_parts(ctx, url) != parts) {
            state.SkipWithError("findParts failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * parts);
}

// ---- the HTTP road ----------------------------------------------------------------------------

void BM_HttpFindPart(benchmark::State &state)
{
    const int parts = static_cast<int>(state.range(0));
    const std::string url = g_emu->base_url() + kPath + "?maxNumberOfResults=" + std::to_string(parts);
    for (auto _ : state) {
        kvr_zrm_rqst_t rq = {};
        rq.type = KVR_RQ_FIND_PART;
        rq.max_results = parts;
        rq.filters_text = KVR_STRDUP("<filters/>");
        kvr_wsa_build_request(&rq);
        KVR_FREE(rq.url);
        rq.url = KVR_STRDUP(url.c_str());
        kvr_search_response_t resp = {};
        const int st = kvr_zrm_find_part(&rq, &resp);
        kvr_wsa_free_request(&rq);
        const bool ok = st == 0 && resp.num == parts;
        hesk__mem_free(resp.part_keys, 1, __FILE__, __LINE__);
        if (!ok) {
            state.SkipWithError("kvr_zrm_find_part failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * parts);
}

// ---- the exported functions on the SOAP road ------------------------------------------------

// The library's SOAP road towards the peer of that size, over plain HTTP.
// The context's kept-alive connection goes first: the runtime would take it
// for one to the new peer, as the endpoint's host and port are written onto
// the context before each call.
void aim_at(int parts)
{
    if (soap_descriptor != nullptr) soap_force_closesock(soap_descriptor);
    kvr_test::soap_connected_to(g_peers[parts]->port());
    http_scheme = 1;
}

void BM_WsaSoapExtendSearch(benchmark::State &state)
{
    const int parts = static_cast<int>(state.range(0));
    aim_at(parts);
    for (auto _ : state) {
        char *text = nullptr;
        const int st = kvr__wsa_extend_search_part("PEER", "*", parts, &text);
        const bool ok = st == 0 && text != nullptr && lines_of(text, strlen(text)) == parts;
        KVR_FREE(text);
        if (!ok) {
            state.SkipWithError("kvr__wsa_extend_search_part failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * parts);
}

void BM_WsaFindPartOld(benchmark::State &state)
{
    const int parts = static_cast<int>(state.range(0));
    aim_at(parts);
    for (auto _ : state) {
        char *text = nullptr;
        const int st = kvr__wsa_find_part_Old(&g_filter, 1, &text);
        const bool ok = st == 0 && text != nullptr && kvr_test::count_of(text, "<part>") == parts;
        KVR_FREE(text);
        if (!ok) {
            state.SkipWithError("kvr__wsa_find_part_Old failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * parts);
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int n : kSizes) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3)->UseRealTime();
}

BENCHMARK(BM_SoapSearchPart)->Apply(sizes);
BENCHMARK(BM_SoapFindPartsStub)->Apply(sizes);
BENCHMARK(BM_HttpFindPart)->Apply(sizes);
BENCHMARK(BM_WsaSoapExtendSearch)->Apply(sizes);
BENCHMARK(BM_WsaFindPartOld)->Apply(sizes);

// ---- set-up -----------------------------------------------------------------------------------

std::string reply_of_keys(int n)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        if (i) s += ',';
        s += "{\"mcode\":\"PEER\",\"mpn\":\"PN-" + std::to_string(i) + "\"}";
    }
    return s + "]";
}

// The default catalogue with parts parts "PN-00000000"... instead of its
// own, written to a file of its own; empty on failure.
std::string catalogue_of(int parts)
{
    namespace pt = boost::property_tree;
    char path[] = "/tmp/kvr_bench_catalogue_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    close(fd);
    try {
        pt::ptree cat;
        pt::read_json(kvr_test::Emulator::default_catalogue(), cat);
        pt::ptree list;
        for (int i = 0; i < parts; ++i) {
            pt::ptree p;
            char mpn[32];
            snprintf(mpn, sizeof mpn, "PN-%08d", i);
            p.put("mcode", "PEER");
            p.put("mpn", mpn);
            p.put("manufacturer", "PEER PARTS");
            p.put("package", "R0603");
            p.put("status", 1);
            list.push_back({"", p});
        }
        cat.put_child("parts", list);
        pt::write_json(path, cat, std::locale(), false);
    } catch (const std::exception &e) {
        fprintf(stderr, "catalogue of %d parts: %s\n", parts, e.what());
        unlink(path);
        return "";
    }
    return path;
}

bool build_filter()
{
    g_filter = kvr_test::make_filter(0, "mpn", 7, "PN-*");
    char *doc = nullptr;
    if (kvr_wsa_build_filter_xml(&g_filter, 1, &doc) != 0 || doc == nullptr) return false;
    const int length = (int)strlen(doc);
    std::string gz((size_t)length + 100, '\0');
    int written = 0;
    const int st = hesk__compress_write_gzbuffer(-1, doc, length, (int)gz.size(), &gz[0], &written);
    hesk__mem_free(doc, 1, __FILE__, __LINE__);
    g_filter_document = gz.substr(0, (size_t)written);
    return st == 0;
}

// Run in a child process: one 100,000-part searchPart call by the stub.
const std::map<std::string, kvr_bench::Probe> kProbes = {
    {"search_part",
     [] {
         const char *url = getenv(kPeerEndpoint);
         if (url == nullptr) return -1L;
         kvr_test::SoapContext ctx(9);
         return kvr_bench::peak_growth_kib([&] { return soap_search(ctx, url, 100000) == 100000; });
     }},
};

void print_summary(const kvr_bench::RatioReporter &t)
{
    printf("\nSOAP road, medians of 3, time per part (us):\n");
    for (int n : kSizes) {
        const std::string a = "/" + std::to_string(n);
        auto per = [&](const std::string &name) { return t[name + a] / n * 1e6; };
        if (t.has({"BM_SoapSearchPart" + a, "BM_HttpFindPart" + a}))
            printf("  %6d parts: searchPart stub %.3f, HTTP road %.3f, ratio stub/HTTP %.2f\n", n,
                   per("BM_SoapSearchPart"), per("BM_HttpFindPart"),
                   t["BM_SoapSearchPart" + a] / t["BM_HttpFindPart" + a]);
        if (t.has({"BM_WsaSoapExtendSearch" + a, "BM_SoapSearchPart" + a}))
            printf("  %6d parts: extended search export %.3f, ratio %.2f to the searchPart stub\n", n,
                   per("BM_WsaSoapExtendSearch"), t["BM_WsaSoapExtendSearch" + a] / t["BM_SoapSearchPart" + a]);
        if (t.has({"BM_WsaFindPartOld" + a, "BM_SoapFindPartsStub" + a}))
            printf("  %6d parts: legacy search export %.3f, findParts stub + gunzip %.3f, ratio %.2f\n", n,
                   per("BM_WsaFindPartOld"), per("BM_SoapFindPartsStub"),
                   t["BM_WsaFindPartOld" + a] / t["BM_SoapFindPartsStub" + a]);
    }
    for (const char *name : {"BM_SoapSearchPart", "BM_WsaSoapExtendSearch", "BM_SoapFindPartsStub", "BM_WsaFindPartOld"}) {
        const std::string small = std::string(name) + "/1000", large = std::string(name) + "/100000";
        if (t.has({small, large}))
            printf("  %-22s time per part, 100,000 against 1,000 parts: %.2f\n", name,
                   (t[large] / 100000) / (t[small] / 1000));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kvr_bench::steady_heap();
    if (kvr_bench::run_probe(argc, argv, kProbes)) return 0;
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> catalogues;
    for (int n : kSizes) {
        catalogues.push_back(catalogue_of(n));
        kvr_test::SoapPeerOptions options;
        options.record = false;
        options.version_text = kvr_test::kSoapPeerGoodVersion;
        options.extra_args = {"--catalogue", catalogues.back()};
        g_peers[n].reset(new kvr_test::SoapPeer(options));
    }
    kvr_test::Emulator emu;
    for (const auto &p : g_peers)
        if (!p.second->started()) {
            fprintf(stderr, "peer: %s\n", p.second->error().c_str());
            return 1;
        }
    if (!kvr_bench::emulator_started(emu)) return 1;
    g_emu = &emu;
    // the emulator answers the search with 1,000 or 100,000 keys by the count
    // asked (scripts match as prefixes: the longer query first)
    for (int n : {100000, 1000})
        emu.script(std::string("{\"path\":\"") + kPath + "?maxNumberOfResults=" + std::to_string(n) +
                   "\",\"times\":0,\"body\":" + kvr_bench::json_string(reply_of_keys(n)) + "}");
    if (!build_filter()) return 1;

    kvr_bench::print_load("before");
    kvr_bench::RatioReporter t;
    // the stubs alone and the HTTP road in classic mode, then the exported
    // functions in direct mode with the SOAP-protocol flag
    if (kvr_bench::init_classic(emu) != 0) return 1;
    benchmark::RunSpecifiedBenchmarks(&t, "^BM_(Soap|Http)");
    kvr__wsa_close();
    {
        const kvr_test::TempDir dir("kvr_bench_soap");
        if (dir.path().empty()) return 1;
        kvr_test::EnvGuard env;
        setenv("HESK_LOG_FILE", "/dev/null", 1);
        if (!kvr_test::init_direct_soap(env, dir.path(), g_peers[kSizes[0]]->host_port(), dir.path() + "/report"))
            fprintf(stderr, "the SOAP road is not set up: its exported functions are not measured\n");
        else
            benchmark::RunSpecifiedBenchmarks(&t, "^BM_Wsa");
        kvr__wsa_close();
    }

    print_summary(t);
    long length = 0;
    {
        kvr_test::SoapContext ctx(9);
        soap_search(ctx, endpoint(100000), 100000, &length);
    }
    setenv(kPeerEndpoint, endpoint(100000).c_str(), 1);
    const long growth = kvr_bench::probe_in_child("search_part");
    if (growth >= 0 && length > 0)
        printf("  searchPart stub, 100,000 parts: reply %ld bytes, peak memory growth %ld KiB = %.2f x the "
               "reply (target: under 10)\n",
               length, growth, growth * 1024.0 / length);
    for (auto &p : g_peers) p.second->stop();
    for (const std::string &c : catalogues)
        if (!c.empty()) unlink(c.c_str());
    kvr_bench::print_load("after");
    return 0;
}
