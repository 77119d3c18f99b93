/*
 * Checks that backend rows become the right alerts for a facility operator and an exporter, and
 * that an agrovet's pending count is read within integer range. The fixture builds a signed-in,
 * detached app state over a temporary local store. A test first takes on a role, then registers
 * fake replies, and only then loads, because the repository derives its scope from the state at
 * that moment. The alerts are then looked up by id to check title, body and severity. The agrovet
 * test skips the repository and asks the state directly.
 */
#include "alerts_fixture.h"

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/alerts/role_alerts_repository.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <memory>

namespace {

// The alert sources read through the facility and exporter areas' own operations, against
// the fake backend.
class AlertDomainReadsTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        clock().setNow(AlertsTest::utc(10, 12));
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        // Initialization runs to its end before the state receives the store, so no read meets a
        // half-open one.
        runTask(store->init());
        state = AppState::createDetached();
        // The state gets a plain pointer; the fixture keeps ownership and has to outlive the
        // state's use of it.
        state->localStore = store.get();
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
        state->isOnline = true;
        state->isAuthenticated = true;
        state->sessionPhone = AlertsTest::kPhone;
    }
    void TearDown() override
    {
        // The state points into the store, so it is released first, and both go before the base
        // fixture takes its environment down.
        state.reset();
        store.reset();
        BackendFixture::TearDown();
    }

    // Sets the current role together with a verified enrollment stored under the role's name. Call
    // it before load, which takes its scope from the state.
    void verified(UserRole role)
    {
        state->currentRole = role;
        const QString name = UserRole(role).name();
        state->enrollmentsByRole.insert(name, {{QStringLiteral("role"), name}, {QStringLiteral("status"), QStringLiteral("verified")}});
    }

    // Uses a new repository for each call, so nothing is carried over from an earlier load, and
    // runs the task to completion.
    RoleAlertsLoadResult load()
    {
        RoleAlertsRepository repository(*state);
        return runTask(repository.loadAlerts(repository.currentScope()));
    }

    // Returns a pointer into result.items, or null when no alert has that id. The pointer is valid
    // only as long as the result lives, so keep the result in a variable.
    static const RoleAlertItem *find(const RoleAlertsLoadResult &result, const QString &id)
    {
        for (const RoleAlertItem &item : result.items)
            if (item.id == id)
                return &item;
        return nullptr;
    }

    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
};

} // namespace

TEST_F(AlertDomainReadsTest, AFacilityOperatorSeesItsPendingInvitationsAndOpenDisputes)
{
    verified(UserRole::aggregator);
    m_backend.onRpc(QStringLiteral("list_role_notification_events"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });
    // The status is compared without regard to case: pending and PENDING count, accepted does not,
    // which gives the 2 in the title.
    m_backend.onRpc(QStringLiteral("list_facility_staff_invitations"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"status", "pending"}}, QJsonObject{{"status", "PENDING"}},
                                               QJsonObject{{"status", "accepted"}}});
    });
    m_backend.onRpc(QStringLiteral("list_scoped_open_facility_disputes"), [](const QJsonObject &params) {
        // Pins the page size that the dispute source asks for.
        EXPECT_EQ(params.value("p_limit").toInt(), 25);
        return FakeReply::json(200, QJsonArray{QJsonObject{{"dispute_id", "D-4"}, {"object_type", "Lot"},
                                                           {"opened_at", "2026-03-09T08:00:00Z"}}});
    });
    m_backend.onRpc(QStringLiteral("list_scoped_issued_processing_transfers"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });
    const RoleAlertsLoadResult result = load();
    EXPECT_TRUE(result.sourceErrors.isEmpty()) << result.sourceErrors.value(0).source.toStdString() << ": "
                                                << result.sourceErrors.value(0).message.toStdString();
    // The invitation alert sums up many rows, so its id is built from the user's phone and role. A
    // dispute alert stands for one row and uses that row's id.
    const QString key = AlertsTest::kPhone + QStringLiteral(":aggregator::");
    const RoleAlertItem *invitations = find(result, QStringLiteral("action:aggregator:invitations:") + key);
    ASSERT_TRUE(invitations) << AlertsTest::ids(result.items).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(invitations->title, QStringLiteral("2 pending staff invitations"));
    const RoleAlertItem *dispute = find(result, QStringLiteral("action:dispute:D-4"));
    ASSERT_TRUE(dispute);
    // The row holds no text for the part after the bullet, so the body ends with the separator.
    EXPECT_EQ(dispute->body, QStringLiteral("Lot • "));
}

TEST_F(AlertDomainReadsTest, AnExportersWarehouseReadsGiveDispatchQuarantineAndConsignmentAlerts)
{
    verified(UserRole::exporter);
    m_backend.onRpc(QStringLiteral("list_exporter_pending_dispatches"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"dispatch_id", "DS-1"}, {"origin_facility_name", "Kiambu Mill"},
                                                           {"issued_at", "2026-03-10T07:00:00Z"}}});
    });
    m_backend.onRpc(QStringLiteral("list_exporter_quarantined_receipts"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"id", "RC-2"}}});
    });
    // Only the returned consignment calls for action. C-8 is already shipped and must not appear
    // among the ids below.
    m_backend.onRpc(QStringLiteral("list_exporter_consignments"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"exporter_consignment_id", "C-7"}, {"status", "review_returned"},
                                                           {"consignment_reference", "KV-2026-014"}},
                                               QJsonObject{{"exporter_consignment_id", "C-8"}, {"status", "shipped"}}});
    });
    const RoleAlertsLoadResult result = load();
    EXPECT_TRUE(result.sourceErrors.isEmpty());
    // The list is compared in order: quarantine comes first, although the dispatch was registered
    // before it.
    EXPECT_EQ(AlertsTest::ids(result.items),
              (QStringList{QStringLiteral("action:quarantine:RC-2"), QStringLiteral("action:dispatch:DS-1"),
                           QStringLiteral("action:consignment:C-7")}));
    EXPECT_EQ(find(result, QStringLiteral("action:dispatch:DS-1"))->body, QStringLiteral("Receipt expected from Kiambu Mill."));
    EXPECT_EQ(find(result, QStringLiteral("action:quarantine:RC-2"))->body,
              QStringLiteral("Resolve quarantine before releasing inventory."));
    EXPECT_EQ(find(result, QStringLiteral("action:consignment:C-7"))->severity, AlertSeverity::warning);
}

// The agrovet's pending credit count beyond every integer was cast to one; it reads as 0.
TEST_F(AlertDomainReadsTest, APendingCreditCountOutsideTheIntegersReadsAsNone)
{
    verified(UserRole::agrovet);
    // 9.3e18 lies just above the largest 64-bit integer, about 9.22e18, and the two 1e300 values
    // far outside on either side. 7.0 is the control that shows a valid count still passes.
    for (const double count : {1e300, -1e300, 9.3e18, 7.0}) {
        m_backend.onRpc(QStringLiteral("get_agrovet_role_alert_counts"), [count](const QJsonObject &) {
            return FakeReply::json(200, QJsonObject{{"pending_credit_requests", count}});
        });
        EXPECT_EQ(runTask(state->loadAgrovetPendingCreditAlertCount()), count == 7.0 ? 7 : 0) << count;
    }
}
