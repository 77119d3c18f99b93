/*
 * Gives the facility admin tests a signed-in application state wired to the fake backend, plus
 * short helpers for JSON and replies. SetUp opens a temporary store, builds the state on it, then
 * registers the facility answer. A test calls answer() or m_backend.onRpc() before the action that
 * sends the request, and afterwards reads what was sent through rpcCalls(), reads() or
 * requestLine(). The state holds a plain pointer to the store, so the store has to outlive it.
 */
#pragma once

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/alert_invalidations.h"
#include "support/backend_fixture.h"
#include "support/log_capture.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <memory>
#include <ostream>

inline const QString kAdminManagerPhone = QStringLiteral("+254711000333");
inline const QString kAdminFacility = QStringLiteral("FAC-HUB-7");

// gtest finds this by argument-dependent lookup, so it must stay in the global namespace with
// QString. It makes failed comparisons print readable text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace FacilityAdminTest {

// Malformed JSON gives an empty object without an error, so a typing slip in a test shows up as a
// mismatch.
inline QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

inline QJsonArray arr(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// A refusal of a procedure as the backend writes it.
inline FakeReply refusal(const QString &message, const QString &hint = QString())
{
    QJsonObject body;
    body.insert(QStringLiteral("code"), QStringLiteral("P0001"));
    body.insert(QStringLiteral("message"), message);
    body.insert(QStringLiteral("details"), QJsonValue());
    // Without a hint the key is still sent, with null as its value.
    body.insert(QStringLiteral("hint"), hint.isEmpty() ? QJsonValue() : QJsonValue(hint));
    return FakeReply::json(400, body);
}

} // namespace FacilityAdminTest

// A detached AppState on a temporary store, signed in as the verified manager of a
// collection hub, online, against the fake backend, which names kAdminFacility as the
// current facility.
class FacilityAdminFixture : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        // The store is initialised before any state receives a pointer to it.
        runTask(store->init());
        state = makeState(kAdminManagerPhone);
        state->currentRole = UserRole::aggregator;
        const QString aggregator = UserRole(UserRole::aggregator).name();
        state->enrollmentsByRole.insert(aggregator, {{QStringLiteral("role"), aggregator},
                                                     {QStringLiteral("status"), QStringLiteral("verified")}});
        alertInvalidations.watch(*state);
        answerFacility(kAdminFacility);
    }
    void TearDown() override
    {
        // The state goes first, because it points into the store.
        state.reset();
        store.reset();
        BackendFixture::TearDown();
    }

    // Sets connection, sign-in and storage only; role and enrollment are left to the caller, as
    // SetUp does.
    std::unique_ptr<AppState> makeState(const QString &phone)
    {
        std::unique_ptr<AppState> made = AppState::createDetached();
        made->localStore = store.get();
        made->preferences = &PlatformRegistry::get<Preferences>();
        made->secureStorage = &PlatformRegistry::get<SecureStore>();
        made->isOnline = true;
        made->isAuthenticated = true;
        made->sessionPhone = phone;
        return made;
    }

    void answerFacility(const QString &facilityId)
    {
        m_backend.onRpc(QStringLiteral("trace_current_primary_facility_id"), [facilityId](const QJsonObject &) {
            // An empty id stands for no current facility and is answered with JSON null, not an
            // empty string.
            if (facilityId.isEmpty())
                return FakeReply::json(200, QJsonValue());
            return FakeReply::json(200, facilityId);
        });
    }
    void answer(const QString &procedure, const QJsonValue &value)
    {
        // The value is captured by copy, so the reply stays valid after the caller's argument is
        // gone.
        m_backend.onRpc(procedure, [value](const QJsonObject &) { return FakeReply::json(200, value); });
    }

    QList<QJsonObject> rpcCalls(const QString &name) const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/") + name))
            out.append(r.json());
        return out;
    }
    // The query parameters of the reads of `table`, in order.
    QList<QList<QPair<QString, QString>>> reads(const QString &table) const
    {
        QList<QList<QPair<QString, QString>>> out;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/") + table))
            out.append(r.params());
        return out;
    }
    // Every request the backend saw, as "METHOD path".
    QStringList requestLine() const
    {
        QStringList out;
        for (const FakeRequest &r : m_backend.requests())
            out.append(QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path);
        return out;
    }

    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
    AlertInvalidations alertInvalidations;
};
