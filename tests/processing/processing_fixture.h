/*
 * Gives the processing tests a signed-in application state whose backend replies are scripted by
 * procedure name. Set-up opens a temporary local store, points a fresh AppState at it, fills in
 * the session and facility fields directly and then registers default replies. A test narrows that
 * baseline by registering another reply for the same procedure before it runs the operation under
 * test. Teardown runs in the opposite order, because the state borrows the store.
 */
#pragma once

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"
#include "support/fake_clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtTest/QTest>

#include <memory>

inline const QString kProcessingPhone = QStringLiteral("+254711000333");
inline const QString kProcessingFacility = QStringLiteral("FAC-WET-1");

// A detached AppState on a temporary store, signed in as a verified aggregator at an
// approved wet mill, online, against the fake backend. The backend answers every
// procedure a counters refresh reads with an empty list unless a test says otherwise.
class ProcessingFixture : public RecordingBackendFixture
{
protected:
    void SetUp() override
    {
        RecordingBackendFixture::SetUp();
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        runTask(store->init());
        state = AppState::createDetached();
        // A borrowed pointer: the fixture keeps ownership, so the store has to outlive the state.
        state->localStore = store.get();
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
        state->isOnline = true;
        state->isAuthenticated = true;
        state->sessionPhone = kProcessingPhone;
        state->sessionName = QStringLiteral("Wanjiru Kamau");
        signInAs(UserRole::aggregator);
        state->activePrimaryFacilityId = kProcessingFacility;
        state->activePrimaryFacilityType = QStringLiteral("wet_mill");

        answerStatus(QStringLiteral("approved"));
        answerList("list_scoped_issued_processing_transfers", {});
        answerList("list_dispatchable_processed_inventory_lots", {});
        answerList("list_parchment_dispatchable_aggregate_lots", {});
        answerList("list_incoming_parchment_dispatches", {});
        // This procedure answers with a bare JSON string, unlike the list procedures above.
        m_backend.onRpc(QStringLiteral("trace_current_primary_facility_id"),
                        [](const QJsonObject &) { return FakeReply::json(200, kProcessingFacility); });
    }
    void TearDown() override
    {
        // The state goes first because it still holds the raw pointer to the store.
        state.reset();
        store.reset();
        RecordingBackendFixture::TearDown();
    }

    void signInAs(UserRole::Value role)
    {
        state->currentRole = role;
        const QString name = UserRole(role).name();
        // Inserting replaces the entry for this role but keeps those of roles signed in earlier,
        // so switching role in mid-test leaves the aggregator enrolment in place.
        state->enrollmentsByRole.insert(name, {{QStringLiteral("role"), name}, {QStringLiteral("status"), QStringLiteral("verified")}});
    }

    // The first processor application carries `status` (none: no application).
    void answerStatus(const QString &status)
    {
        // The status is captured by value because the handler runs long after this call has
        // returned.
        m_backend.onRpc(QStringLiteral("list_current_facility_processor_applications"), [status](const QJsonObject &) {
            if (status.isEmpty())
                return FakeReply::json(200, QJsonArray());
            return FakeReply::json(200, QJsonArray{QJsonObject{{"processor_application_id", "APP-1"}, {"status", status}}});
        });
    }
    void answerList(const char *rpc, const QJsonArray &rows)
    {
        m_backend.onRpc(QLatin1String(rpc), [rows](const QJsonObject &) { return FakeReply::json(200, rows); });
    }
    void failRpc(const char *rpc, int status = 500)
    {
        m_backend.onRpc(QLatin1String(rpc), [status](const QJsonObject &) {
            return FakeReply::json(status, QJsonObject{{"message", "service unavailable"}, {"code", "XX000"}});
        });
    }


    // A lot on the processing floor of the fixture's facility.
    static QJsonObject floorLot(const char *id, const char *state, const char *form = "wet_parchment")
    {
        // Each lot gets the same creation time, so a test that checks order has to overwrite
        // created_at.
        return QJsonObject{{"aggregate_lot_id", id},         {"lot_code", QStringLiteral("LOT-") + id},
                           {"facility_id", kProcessingFacility}, {"processing_state", state},
                           {"product_form", form},           {"created_at", "2026-03-01T08:00:00Z"}};
    }

    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
};
