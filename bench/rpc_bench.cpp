// 1,000 sequential procedure calls against the loopback fake backend: through
// SupabaseClient::rpc, and the same POSTs made with a bare QNetworkAccessManager.
#include "platform/backend/supabase_client.h"
#include "support/fake_backend/fake_backend.h"
#include "support/test_environment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <benchmark/benchmark.h>
#include <qcoro/qcoronetworkreply.h>

#include <cstdlib>
#include <memory>

namespace {

// Calls made in one iteration; the time reported for an iteration is for all of them together.
constexpr int kCalls = 1000;

// Both benchmarks send this one object, so their request bodies carry the same parameters.
const QJsonObject &params()
{
    static const QJsonObject p{{"p_farm_id", 42}, {"p_season", "2026A"}, {"p_limit", 50}};
    return p;
}

// Started by the first benchmark that asks for it, in its set-up, and then shared by both. It is
// never deleted, so it outlives them.
FakeBackend &backend()
{
    static FakeBackend *b = [] {
        auto *fake = new FakeBackend;
        fake->start();
        // The reply is fixed except for the echoed farm id. Both benchmarks compare lots with 12,
        // so changing it here means changing both checks.
        fake->onRpc(QStringLiteral("lot_summary"), [](const QJsonObject &p) {
            return FakeReply::json(200, QJsonObject{{"farm", p.value("p_farm_id")}, {"lots", 12}, {"qty", 3.5}});
        });
        return fake;
    }();
    return *b;
}

void BM_ClientRpc1k(benchmark::State &state)
{
    SupabaseClient client(backend().url(), backend().anonKey());
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            // runTask finishes one call before the next begins, so this measures latency one call
            // at a time and not parallel throughput.
            const QJsonValue v = runTask(client.rpc(QStringLiteral("lot_summary"), params()));
            if (v.toObject().value("lots").toInt() != 12)
                state.SkipWithError("bad reply");
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

// The same POST with the same headers and body, awaited on the same event-loop driver.
QCoro::Task<QByteArray> barePost(QNetworkAccessManager &network, const QUrl &url, const QByteArray &key)
{
    // The parameters are references held across the suspension below, so the caller must keep them
    // alive until the task ends; runTask does so by waiting for it. Redirects are not followed,
    // and a transfer is aborted after 20,000 ms without progress.
    QNetworkRequest request(url);
    request.setTransferTimeout(20000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("apikey", key);
    request.setRawHeader("Authorization", "Bearer " + key);
    request.setRawHeader("X-Client-Info", "kavendu-qt/bench");
    // Serialised again for each call, so that work counts in the bare figure too.
    const QByteArray body = QJsonDocument(params()).toJson(QJsonDocument::Compact);
    // The unique_ptr owns the reply and deletes it when the coroutine ends. This relies on the
    // manager not deleting replies itself, which the benchmark below switches off.
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, "POST", body));
    // Resumes when the reply has finished, so readAll() returns the whole body.
    co_await reply.get();
    co_return reply->readAll();
}

void BM_BareNetworkPost1k(benchmark::State &state)
{
    // One manager serves all calls, which lets it reuse its connection instead of opening one for
    // each request.
    QNetworkAccessManager network;
    network.setAutoDeleteReplies(false);
    // The last path segment must match the procedure name registered in backend().
    const QUrl url(backend().url() + QStringLiteral("/rest/v1/rpc/lot_summary"));
    const QByteArray key = backend().anonKey().toUtf8();
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            // Parsing the JSON stays inside the timing, because the client's call also hands back
            // a parsed value.
            const QJsonObject o = QJsonDocument::fromJson(runTask(barePost(network, url, key))).object();
            if (o.value("lots").toInt() != 12)
                state.SkipWithError("bad reply");
        }
    }
    // Counts single calls, so both benchmarks report calls per second.
    state.SetItemsProcessed(state.iterations() * kCalls);
}

BENCHMARK(BM_ClientRpc1k)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareNetworkPost1k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // Runs before the application object is created and leaves a TZ that is already set alone.
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
