// Helpers the loopback benchmarks share: the emulator's start, the library
// in classic mode towards it, the bare QNetworkAccessManager exchange of the
// baseline and a reporter that keeps the real time per iteration.
#ifndef KVR_BENCH_SUPPORT_H
#define KVR_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "kvr/kvr_wsa.h"

namespace kvr_bench {

// True when emu runs; else says why on standard error.
inline bool emulator_started(const kvr_test::Emulator &emu)
{
    if (emu.started()) return true;
    fprintf(stderr, "emulator: %s\n", emu.error().c_str());
    return false;
}

// Points the environment at emu in classic mode (no log file) and
// initialises the library; kvr__wsa_init's status.
inline int init_classic(const kvr_test::Emulator &emu)
{
    setenv("ZRM_SERVICE_HOST", emu.host_port().c_str(), 1);
    unsetenv("ZRM_DIRECT_CONNECTION");
    unsetenv("ZRM_CONTENT_SERVICE");
    setenv("HESK_LOG_FILE", "/dev/null", 1);
    return kvr__wsa_init(nullptr);
}

// One bare exchange with a manager of its own, as a baseline: a JSON POST of
// *body (a GET without body), over TLS with ssl when given. The reply's
// bytes; empty when the exchange failed.
inline QByteArray bare_exchange(const QUrl &url, const QByteArray *body,
                                const QSslConfiguration *ssl = nullptr)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (ssl != nullptr) request.setSslConfiguration(*ssl);
    QNetworkReply *reply = body ? manager.post(request, *body) : manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QByteArray data = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    delete reply;
    return data;
}

// s as a JSON string literal, quotes included.
inline std::string json_string(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Keeps the real time per iteration of every run, by the run's name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (!r.error_occurred && r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / (double)r.iterations;
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace kvr_bench

#endif  // KVR_BENCH_SUPPORT_H
