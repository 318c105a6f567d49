// The part search with replies of 1,000 and 100,000 parts over loopback: the
// SOAP road (searchPart of DorvakApplicationsPartServices against kvr-soap-peer,
// a server generated from the same service headers) next to the HTTP road
// (the request client's part search against the emulator). Prints the time
// per part of both, their ratio, how the SOAP time per part grows from 1,000
// to 100,000 parts, and the peak memory of the 100,000-part SOAP call against
// the size of its reply.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <string>

#include "bench_support.h"
#include "emulator_fixture.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "soap_peer_fixture.h"
#include "soap_test_support.h"

namespace {

kvr_test::SoapPeer *g_peer = nullptr;
kvr_test::Emulator *g_emu = nullptr;
const char *const kPath = "/zrmservices/rest/parts/search/names";

// One searchPart call on ctx; the number of reply lines, -1 on failure.
long soap_search(struct soap *ctx, int parts, long *reply_length = nullptr)
{
    kvr_test::TestDescriptor<DorvakApplicationsPartServices6__RequestDescriptor,
                             DorvakApplicationsPartServices4__ClientDetails>
        d(true, "T1", "D1");
    _DorvakApplicationsPartServices1__searchPart req;
    req.param0 = &d.rd;
    req.param1 = const_cast<char *>("*");
    req.param2 = const_cast<char *>("");
    req.param3 = &parts;
    _DorvakApplicationsPartServices1__searchPartResponse resp;
    const std::string url = g_peer->endpoint("DorvakApplicationsPartServices");
    long lines = -1;
    if (soap_call___DorvakApplicationsPartServices__searchPart(ctx, url.c_str(), nullptr, &req, &resp) == 0 &&
        resp.return_ != nullptr) {
        lines = 0;
        for (int i = 0; i < resp.return_->__size; ++i) lines += resp.return_->__ptr[i] == '\n';
    }
    if (reply_length) *reply_length = static_cast<long>(ctx->length);
    soap_destroy(ctx);
    soap_end(ctx);
    return lines;
}

void BM_SoapSearchPart(benchmark::State &state)
{
    const int parts = static_cast<int>(state.range(0));
    kvr_test::SoapContext ctx(9);  // one keep-alive context, as the library keeps
    for (auto _ : state) {
        if (soap_search(ctx, parts) != parts) {
            state.SkipWithError("searchPart failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * parts);
}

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

BENCHMARK(BM_SoapSearchPart)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_HttpFindPart)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

std::string reply_of_keys(int n)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        if (i) s += ',';
        s += "{\"mcode\":\"PEER\",\"mpn\":\"PN-" + std::to_string(i) + "\"}";
    }
    return s + "]";
}

// Peak memory growth (KiB) of one 100,000-part SOAP call in a child process,
// and the length of its reply.
bool soap_peak(long *growth_kib, long *reply_length)
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        rusage u = {};
        getrusage(RUSAGE_SELF, &u);
        const long before = u.ru_maxrss;
        long out[2] = {-1, -1};
        {
            kvr_test::SoapContext ctx(9);
            if (soap_search(ctx, 100000, &out[1]) != 100000) out[1] = -1;
        }
        getrusage(RUSAGE_SELF, &u);
        out[0] = u.ru_maxrss - before;
        _exit(write(fds[1], out, sizeof out) == sizeof out ? 0 : 1);
    }
    close(fds[1]);
    long in[2] = {-1, -1};
    const bool ok = pid > 0 && read(fds[0], in, sizeof in) == static_cast<ssize_t>(sizeof in);
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    *growth_kib = in[0];
    *reply_length = in[1];
    return ok && in[1] > 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    kvr_test::SoapPeer peer;
    kvr_test::Emulator emu;
    if (!peer.started() || !emu.started()) {
        fprintf(stderr, "peer: %s emulator: %s\n", peer.error().c_str(), emu.error().c_str());
        return 1;
    }
    g_peer = &peer;
    g_emu = &emu;
    // the emulator answers the search with 1,000 or 100,000 keys by the count
    // asked (scripts match as prefixes: the longer query first)
    for (int n : {100000, 1000})
        emu.script(std::string("{\"path\":\"") + kPath + "?maxNumberOfResults=" + std::to_string(n) +
                   "\",\"times\":0,\"body\":\"" + [](std::string s) {
                       std::string o;
                       for (char c : s) {
                           if (c == '"') o += '\\';
                           o += c;
                       }
                       return o;
                   }(reply_of_keys(n)) + "\"}");
    if (kvr_bench::init_classic(emu) != 0) return 1;

    kvr_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    kvr__wsa_close();

    std::map<std::string, double> t;
    for (const auto &kv : reporter.seconds) t[kv.first.substr(0, kv.first.find("/min_time"))] = kv.second;
    printf("\ntime per part (us):\n");
    for (int n : {1000, 100000}) {
        const std::string s = "BM_SoapSearchPart/" + std::to_string(n);
        const std::string h = "BM_HttpFindPart/" + std::to_string(n);
        if (!t.count(s) || !t.count(h)) continue;
        printf("  %6d parts: SOAP %.3f  HTTP %.3f  ratio SOAP/HTTP %.2f\n", n, t[s] / n * 1e6, t[h] / n * 1e6,
               t[s] / t[h]);
    }
    if (t.count("BM_SoapSearchPart/1000") && t.count("BM_SoapSearchPart/100000"))
        printf("  SOAP time per part, 100,000 against 1,000 parts: %.2f x (target: at most 1.5)\n",
               (t["BM_SoapSearchPart/100000"] / 100000) / (t["BM_SoapSearchPart/1000"] / 1000));
    long growth = 0, length = 0;
    if (soap_peak(&growth, &length))
        printf("  SOAP 100,000 parts: reply %ld bytes, peak memory growth %ld KiB = %.2f x the reply "
               "(target: under 10)\n",
               length, growth, growth * 1024.0 / length);
    return 0;
}
