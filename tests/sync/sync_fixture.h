#pragma once

#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_auth.h"
#include "platform/backend/supabase_client.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "services/sync/outbox.h"
#include "support/backend_fixture.h"
#include "support/fake_clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>

#include <chrono>
#include <functional>
#include <memory>

inline const QString kSyncPhone = QStringLiteral("+254712345678");

// A signed-in account on a fresh store, talking to the fake backend.
class SyncFixture : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        runTask(store->init());
        ASSERT_TRUE(store->isReady());
        state = AppState::createDetached();
        state->localStore = store.get();
        state->sessionPhone = kSyncPhone;
        state->isAuthenticated = true;
        state->isOnline = true;
        // The backend attaches a pushed plot's commodities.
        m_backend.onRpc(QStringLiteral("ensure_plot_commodities"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    }
    void TearDown() override
    {
        state.reset();
        store.reset();
        BackendFixture::TearDown();
    }

    void signInToBackend(const QString &phone = kSyncPhone)
    {
        SupabaseAuth &auth = client().auth();
        runTask(auth.signInWithOtp(phone));
        runTask(auth.verifyOtp(QStringLiteral("sms"), phone, m_backend.otpCode()));
    }

    // Queues an event for the session account (time moves on so the order is clear).
    void queue(const QString &kind, const QString &recordId, const QString &action, const QVariantMap &payload)
    {
        runTask(state->queueOutboxEvent(kind, recordId, action, payload));
        clock().advance(std::chrono::milliseconds(10));
    }

    // Stores an event exactly as given (raw owner, raw payload text).
    OutboxEvent storeRaw(const QString &owner, const QString &kind, const QString &recordId, const QString &payloadText)
    {
        OutboxEvent e = Outbox::makeEvent(owner, kind, recordId, QStringLiteral("CREATE"), {});
        e.userPhone = owner;
        e.serializedData = payloadText;
        runTask(store->saveOutboxEvent(e));
        clock().advance(std::chrono::milliseconds(10));
        return e;
    }

    // One run: its 1 s wait passes on the fake clock, then it runs to its end.
    void runSync(int timeoutMs = 20000)
    {
        QCoro::Task<> run = state->syncPendingActivities();
        clock().advance(std::chrono::seconds(1));
        runTask(std::move(run), timeoutMs);
    }

    QList<OutboxEvent> stored() { return Outbox::allEvents(*store); }

    // Spins the event loop (real time) until `done` holds or `ms` pass.
    static bool spinUntil(const std::function<bool()> &done, int ms = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    int requestsTo(const QString &prefix) const { return int(m_backend.requestsTo(prefix).size()); }

    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
};
