/*
 * Gives each test a fresh session whose calls end at a scripted backend: a test scripts a reply
 * with one of the two helpers, runs a call on the state, then inspects the result and the recorded
 * requests. The state uses the store through a raw pointer, which fixes the order of setup and
 * teardown.
 */
#pragma once

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"

#include <QtCore/QJsonArray>

#include <memory>

inline const QString kDryMillPhone = QStringLiteral("+254711000444");
inline const QString kDryMillFacility = QStringLiteral("FAC-DRY-1");

// A detached AppState on a temporary store, signed in as a verified aggregator at a dry
// mill, online, against the fake backend.
class DryMillFixture : public RecordingBackendFixture
{
protected:
    void SetUp() override
    {
        RecordingBackendFixture::SetUp();
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        // Initialisation runs to its end here, before the state is given the store.
        runTask(store->init());
        state = AppState::createDetached();
        state->localStore = store.get();
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
        state->isOnline = true;
        state->isAuthenticated = true;
        state->sessionPhone = kDryMillPhone;
        state->currentRole = UserRole::aggregator;
        // One name serves as both the map key and the role field, so the two can't disagree.
        const QString role = UserRole(UserRole::aggregator).name();
        state->enrollmentsByRole.insert(role, {{QStringLiteral("role"), role}, {QStringLiteral("status"), QStringLiteral("verified")}});
        state->activePrimaryFacilityId = kDryMillFacility;
        state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    }
    void TearDown() override
    {
        // The state goes first because it still holds a raw pointer to the store.
        state.reset();
        store.reset();
        RecordingBackendFixture::TearDown();
    }

    void answer(const char *rpc, const QJsonValue &reply)
    {
        // The reply is captured by value since the handler runs after this function has returned.
        m_backend.onRpc(QLatin1String(rpc), [reply](const QJsonObject &) { return FakeReply::json(200, reply); });
    }
    void failRpc(const char *rpc, int status = 500)
    {
        // The body has the four fields of a PostgREST error, which tests can look for in the log.
        m_backend.onRpc(QLatin1String(rpc), [status](const QJsonObject &) {
            return FakeReply::json(status, QJsonObject{{"message", "service unavailable"}, {"code", "XX000"},
                                                       {"details", "pool exhausted"}, {"hint", "retry"}});
        });
    }

    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
};
