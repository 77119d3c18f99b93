/*
 * Gives the agrovet tests their common ground: builders for JSON, products, stores and refusals,
 * readers over the requests the fake backend received, and a fixture around a detached AppState.
 * Setup opens and seeds a local store in a temporary path and lends it to the state as a raw
 * pointer, so the state must be destroyed before the store. Calls made on the state travel to the
 * fake backend, where a test fills tables or answers procedures beforehand and reads the sent
 * requests afterwards. Derived fixtures run this setup first and then replace the session fields
 * they need.
 */
#pragma once

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"
#include "support/fake_backend/fake_backend.h"
#include "support/log_capture.h"
#include "support/test_environment.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <ostream>

// gtest finds this overload by argument-dependent lookup, so it has to stay in the global
// namespace, where QString lives. It makes failed comparisons print quoted text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace AgrovetTest {

// Text that does not parse, or whose top level is not an object, gives an empty object without any
// complaint, so a typo in a literal shows only in later assertions.
inline QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The top level must be an array; a lone object gives an empty array.
inline QJsonArray arr(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// The bodies of the procedure calls to `name`, oldest first.
inline QList<QJsonObject> rpcBodies(const FakeBackend &backend, const QString &name)
{
    QList<QJsonObject> bodies;
    for (const FakeRequest &request : backend.requestsTo(QStringLiteral("/rest/v1/rpc/") + name))
        bodies.append(request.json());
    return bodies;
}

// The POST bodies sent to `table`, each row once, oldest first.
inline QList<QJsonObject> insertedRows(const FakeBackend &backend, const QString &table)
{
    QList<QJsonObject> out;
    for (const FakeRequest &request : backend.requestsTo(QStringLiteral("/rest/v1/") + table)) {
        // Reads and PATCHes use the same path as inserts, so the method has to tell them apart.
        if (request.method != "POST")
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        // A POST may carry one row or an array of rows, and both are flattened: an array of two
        // followed by a single object gives three entries.
        if (document.isArray()) {
            for (const QJsonValue &row : document.array())
                out.append(row.toObject());
        } else {
            out.append(document.object());
        }
    }
    return out;
}

// Builds a database refusal: status 400 with a code, a message, and null for details and hint.
// P0001 is PostgreSQL's code for a raised exception.
inline FakeReply refusal(const QString &message, const QString &code = QStringLiteral("P0001"))
{
    QJsonObject body{{"code", code}, {"message", message}, {"details", QJsonValue()}, {"hint", QJsonValue()}};
    return FakeReply::json(400, body);
}

// Category and store have defaults, so a test names only the values it compares.
inline AgrovetProduct product(const char *id, const char *name, double cost, const char *category = "Fertilizers",
                              const char *store = "store_a")
{
    AgrovetProduct p;
    p.productId = QString::fromUtf8(id);
    p.agrovetStoreId = QString::fromUtf8(store);
    p.name = QString::fromUtf8(name);
    p.vendor = QStringLiteral("Tesvo Agro");
    p.cost = cost;
    p.category = QString::fromUtf8(category);
    p.description = QString();
    p.imagePath = QString();
    return p;
}

// Sets only id, name, location and distance; tests add the phone or the categories they are about.
inline AgrovetStore store(const char *id = "store_a", const char *name = "Ruvami Agrovet")
{
    AgrovetStore s;
    s.storeId = QString::fromUtf8(id);
    s.name = QString::fromUtf8(name);
    s.location = QStringLiteral("Othaya");
    s.distanceKm = 1.5;
    return s;
}

// Whether a captured log line contains `text`.
inline bool logged(const LogCapture &log, const QString &text)
{
    for (const QString &line : log.lines())
        if (line.contains(text))
            return true;
    return false;
}

// The decoded value of query parameter `key` of a request ("" when absent).
inline QString param(const FakeRequest &request, const QString &key)
{
    // When a key is repeated, the first pair answers.
    for (const auto &p : request.params())
        if (p.first == key)
            return p.second;
    return {};
}

} // namespace AgrovetTest

// A detached AppState on a temporary store holding the demo catalogue, signed in as a
// verified farmer with 2 ha and 1000 kg (a legacy limit of 60000), online against the fake
// backend.
class AgrovetStateTest : public BackendFixture
{
protected:
    // Plots and batches are not filled in here; a test that needs the legacy limit calls
    // giveStanding.
    void SetUp() override
    {
        BackendFixture::SetUp();
        m_store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        // Opening has to finish before seeding, and both are run to their end before the state
        // receives the pointer.
        runTask(m_store->init());
        runTask(m_store->seedInitialAgrovetData());
        m_state = AppState::createDetached();
        // The state only borrows the store; m_store keeps the ownership.
        m_state->localStore = m_store.get();
        m_state->preferences = &PlatformRegistry::get<Preferences>();
        m_state->secureStorage = &PlatformRegistry::get<SecureStore>();
        m_state->isOnline = true;
        m_state->isAuthenticated = true;
        m_state->sessionPhone = QStringLiteral("+254722555001");
        m_state->sessionName = QStringLiteral("Njeri Wambui");
        m_state->currentRole = UserRole::farmer;
        m_state->kycStatus = QStringLiteral("Verified");
        m_backend.table(QStringLiteral("agrovet_input_financing"));
        m_backend.table(QStringLiteral("farmer_kyc_profiles")).setKey({QStringLiteral("user_phone")});
        m_backend.table(QStringLiteral("profiles")).setKey({QStringLiteral("phone")});
    }
    void TearDown() override
    {
        // The state goes first because its localStore points at the object m_store owns, and the
        // base fixture goes last, after both of its users.
        m_state.reset();
        m_store.reset();
        BackendFixture::TearDown();
    }
    AppState &state() { return *m_state; }
    void enrolFarmer()
    {
        // The role's name serves as the map key and as the role entry of the row, so the two
        // cannot disagree.
        const QString farmer = UserRole(UserRole::farmer).name();
        m_state->enrollmentsByRole.insert(farmer, {{QStringLiteral("role"), farmer}, {QStringLiteral("status"), QStringLiteral("verified")}});
    }
    void answer(const QString &procedure, const QJsonValue &value)
    {
        // The value is captured by copy, so the handler can answer repeated calls after this
        // function has returned.
        m_backend.onRpc(procedure, [value](const QJsonObject &) { return FakeReply::json(200, value); });
    }
    // Gives the session a legacy limit of 60000 (Verified, 2 ha, 1000 kg).
    void giveStanding(double hectares = 2, double kg = 1000)
    {
        PlotItem plot;
        plot.id = QStringLiteral("plot-1");
        plot.area = hectares;
        // Assigns the lists instead of appending, so a second call replaces the holdings and does
        // not add to them.
        m_state->plotList = {plot};
        BatchItem batch;
        batch.batchId = QStringLiteral("batch-1");
        batch.weight = kg;
        m_state->batchList = {batch};
    }

    std::unique_ptr<IsarService> m_store;
    std::unique_ptr<AppState> m_state;
};
