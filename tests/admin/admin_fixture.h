/*
 * Gives each test a fresh AppState, wired to a local store of its own and to the registered
 * preferences and secure store, and records what the fake backend is asked. A derived SetUp has to
 * run this one first, since it creates the state and scripts the queue counts.
 */
#pragma once

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <memory>
#include <ostream>

// GoogleTest picks this overload up to print a QString in a failed check as readable text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// A detached AppState signed in as a compliance officer who is also a platform
// administrator, online, against the fake backend.
class AdminFixture : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        runTask(store->init());
        state = AppState::createDetached();
        state->localStore = store.get();
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
        state->isOnline = true;
        state->isAuthenticated = true;
        state->sessionPhone = QStringLiteral("+254700900100");
        state->isComplianceOfficer = true;
        state->isPlatformAdmin = true;
        // Counted inside the handler, so a call shows in countCalls before the state holds its
        // answer.
        m_backend.onRpc(QStringLiteral("list_admin_queue_counts"), [this](const QJsonObject &) {
            ++countCalls;
            return FakeReply::json(200, QJsonObject{{"aggregators", 2}, {"agrovets", 1}, {"exporters", 0},
                                                    {"processors", 4}, {"duvevor", 3}});
        });
    }
    void TearDown() override
    {
        // The state goes before the store, because it holds a raw pointer to it.
        state.reset();
        store.reset();
        BackendFixture::TearDown();
    }

    QList<QJsonObject> rpcCalls(const QString &name) const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/") + name))
            out.append(r.json());
        return out;
    }

    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
    int countCalls = 0;
};
