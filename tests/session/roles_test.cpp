/*
 * Checks how AppState turns enrolment rows into roles and chooses the workspace to open. Rows go
 * into enrollmentsByRole; a refresh derives assignedRoles from them, and a pick weighs the stored
 * preference, the current role and the eligible rows. setCurrentRole then switches by hand, but
 * only to a role that is both eligible and already in assignedRoles. The pick and the switch both
 * store their choice in Preferences under a key made from the phone number.
 */
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/operator_store.h"
#include "support/test_environment.h"

namespace {

QVariantMap row(const QString &role, const QString &status)
{
    return {{QStringLiteral("role"), role}, {QStringLiteral("status"), status}};
}

class RolesTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        state = AppState::createDetached();
        // Initialisation runs to its end before a test touches the state; the phone set next is
        // what the preference key is built from.
        runTask(state->ensureInitialized());
        state->sessionPhone = QStringLiteral("+254 712 345 678");
    }
    // Writes the row only. assignedRoles does not change until
    // refreshAssignedRolesFromEnrollments() is called, and the refusal test depends on that gap.
    void enrol(const QString &role, const QString &status) { state->enrollmentsByRole.insert(role, row(role, status)); }
    Preferences &prefs() { return PlatformRegistry::get<Preferences>(); }

    // A store of this device, for a test that keeps records in one (it outlives the state).
    std::unique_ptr<IsarService> deviceStore;
    // Declared after deviceStore because members are destroyed in reverse order: the state goes
    // first, while the raw localStore pointer it may hold still points to a live store.
    std::unique_ptr<AppState> state;
};

TEST_F(RolesTest, PreferenceKeyUsesPhoneDigitsWithoutBackendUser)
{
    // The plus sign and the spaces are dropped, so "+254 712 345 678" gives 254712345678.
    EXPECT_EQ(state->rolePreferenceKey(), QStringLiteral("active_role_254712345678"));
    // With no session phone the remembered one takes its place, so the key still names a user.
    state->sessionPhone.clear();
    state->lastRememberedPhone = QStringLiteral("+254700000001");
    EXPECT_EQ(state->rolePreferenceKey(), QStringLiteral("active_role_254700000001"));
}

TEST_F(RolesTest, AssignedRolesFollowEnrolmentOrderAndDropUnknownRoles)
{
    enrol(QStringLiteral("exporter"), QStringLiteral("verified"));
    enrol(QStringLiteral("processor"), QStringLiteral("verified")); // names no role: reads as farmer
    enrol(QStringLiteral("aggregator"), QStringLiteral("pending"));
    state->refreshAssignedRolesFromEnrollments();
    // The pending aggregator is listed too: being assigned does not require a verified row. The
    // processor row is left out while no farmer row exists.
    EXPECT_EQ(state->assignedRoles, (QList<UserRole>{UserRole::exporter, UserRole::aggregator}));

    // Inserted last, yet farmer comes second in the result, at the place of the processor row, and
    // is listed once although two rows now read as farmer.
    enrol(QStringLiteral("farmer"), QStringLiteral(""));
    state->refreshAssignedRolesFromEnrollments();
    EXPECT_EQ(state->assignedRoles, (QList<UserRole>{UserRole::exporter, UserRole::farmer, UserRole::aggregator}))
        << "the unknown row now counts as farmer, at its own position";
}

// One pick: the rows in enrolment order, the preference stored beforehand if there is one, and the
// role before and after. An empty `expected` means that no role was picked; currentAfter can still
// differ from currentBefore in that case.
struct PickCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    QList<QPair<QString, QString>> enrolments;
    std::optional<QString> storedPreference;
    UserRole currentBefore;
    std::optional<UserRole> expected;
    UserRole currentAfter;
    bool authorized;
};

class RolePickTest : public RolesTest, public ::testing::WithParamInterface<PickCase>
{
};

TEST_P(RolePickTest, PicksInOrder)
{
    const PickCase &c = GetParam();
    for (const auto &[role, status] : c.enrolments)
        enrol(role, status);
    // The key depends on the phone, which SetUp() has already set, so the value lands where the
    // pick will look for it.
    if (c.storedPreference)
        prefs().setValue(state->rolePreferenceKey(), *c.storedPreference);
    state->currentRole = c.currentBefore;

    const std::optional<UserRole> picked = runTask(state->applyAuthorizedRoleFromEnrollments());

    EXPECT_EQ(picked, c.expected);
    EXPECT_EQ(state->currentRole, c.currentAfter);
    EXPECT_EQ(state->roleAuthorized, c.authorized);
    if (c.expected) {
        EXPECT_EQ(prefs().string(state->rolePreferenceKey()), c.expected->name()) << "the choice is stored";
    }
}

const QString kFarmer = QStringLiteral("farmer");
const QString kAggregator = QStringLiteral("aggregator");
const QString kExporter = QStringLiteral("exporter");
const QString kAgrovet = QStringLiteral("agrovet");

// With no preference, farmer beats an eligible current role. A stored aggregator whose row is a
// draft is passed over: an eligible current agrovet then stays, although exporter comes first in
// the rows. If the current role is not eligible either, the first eligible row, exporter, is
// taken. A lone draft aggregator gives no pick and no authorisation, but still moves currentRole
// from farmer to aggregator. With no rows at all, currentRole is left alone.
INSTANTIATE_TEST_SUITE_P(
    Order, RolePickTest,
    ::testing::Values(
        PickCase{"NoPreferencePrefersFarmerOverCurrent",
                 {{kFarmer, QStringLiteral("verified")}, {kAggregator, QStringLiteral("verified")}},
                 std::nullopt, UserRole::aggregator, UserRole::farmer, UserRole::farmer, true},
        PickCase{"StoredPreferenceWins",
                 {{kFarmer, QStringLiteral("verified")}, {kAggregator, QStringLiteral("verified")}},
                 QStringLiteral("aggregator"), UserRole::farmer, UserRole::aggregator, UserRole::aggregator, true},
        PickCase{"IneligiblePreferenceKeepsEligibleCurrent",
                 {{kExporter, QStringLiteral("submitted")}, {kAgrovet, QStringLiteral("active")},
                  {kAggregator, QStringLiteral("draft")}},
                 QStringLiteral("aggregator"), UserRole::agrovet, UserRole::agrovet, UserRole::agrovet, true},
        PickCase{"IneligiblePreferenceAndCurrentGiveFirstEligible",
                 {{kExporter, QStringLiteral("submitted")}, {kAgrovet, QStringLiteral("active")},
                  {kAggregator, QStringLiteral("draft")}},
                 QStringLiteral("aggregator"), UserRole::aggregator, UserRole::exporter, UserRole::exporter, true},
        PickCase{"OnlyDraftAggregatorHasNoWorkspace", {{kAggregator, QStringLiteral("draft")}}, std::nullopt,
                 UserRole::farmer, std::nullopt, UserRole::aggregator, false},
        PickCase{"NoEnrolmentsLeavesCurrent", {}, std::nullopt, UserRole::exporter, std::nullopt, UserRole::exporter,
                 false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RolesTest, DerivedGetters)
{
    EXPECT_EQ(state->aggregatorAccessState(), AggregatorAccessState::notStarted);
    EXPECT_FALSE(state->isAggregatorVerified());
    state->hasFacilityStaffWorkspaceAccess = true;
    EXPECT_TRUE(state->isAggregatorVerified()) << "facility staff stand in for an aggregator approval";
    EXPECT_FALSE(state->isAggregatorActivityRestricted());

    // This status reads as suspended for an exporter, and a suspended exporter is restricted.
    enrol(kExporter, QStringLiteral("changes_requested"));
    EXPECT_EQ(state->exporterAccessState(), ExporterAccessState::suspended);
    EXPECT_TRUE(state->isExporterActivityRestricted());

    EXPECT_FALSE(state->hasFarmerEnrollment());
    enrol(kFarmer, QStringLiteral("draft"));
    EXPECT_TRUE(state->hasFarmerEnrollment());
    EXPECT_TRUE(state->isRoleWorkspaceEligible(UserRole::farmer)) << "a farmer row is eligible whatever its status";

    EXPECT_EQ(state->userPhone(), state->sessionPhone);
    // The same fallback as in the preference key: first the session phone, then the remembered
    // one.
    state->sessionPhone.clear();
    state->lastRememberedPhone = QStringLiteral("+254799999999");
    EXPECT_EQ(state->userPhone(), QStringLiteral("+254799999999"));
}

TEST_F(RolesTest, SwitchRefusalsChangeNothing)
{
    enrol(kFarmer, QStringLiteral("verified"));
    enrol(kAggregator, QStringLiteral("draft"));
    state->refreshAssignedRolesFromEnrollments();
    state->currentRole = UserRole::farmer;
    // Not 0, so a refused switch that still reset the tab would be noticed.
    state->tabIndex = 2;

    EXPECT_FALSE(runTask(state->setCurrentRole(UserRole::aggregator))) << "draft is not eligible";
    EXPECT_FALSE(runTask(state->setCurrentRole(UserRole::exporter))) << "no enrolment";
    enrol(kAgrovet, QStringLiteral("verified")); // eligible but not in the assigned list yet
    EXPECT_FALSE(runTask(state->setCurrentRole(UserRole::agrovet)));
    EXPECT_EQ(state->currentRole, UserRole::farmer);
    EXPECT_EQ(state->tabIndex, 2);
    EXPECT_EQ(state->workspaceRevision, 0);
}

TEST_F(RolesTest, OfflineSwitchResetsOtherRolesViewsButNotTheFarmerView)
{
    enrol(kFarmer, QStringLiteral("verified"));
    enrol(kAgrovet, QStringLiteral("verified"));
    state->refreshAssignedRolesFromEnrollments();
    state->isOnline = false;
    // Every role's view is moved off its root first; otherwise a reset could not be told from a
    // view that never moved.
    state->setFarmerDesktopView(FarmerDesktopView::alerts);
    state->setAggregatorDesktopView(AggregatorDesktopView::batches);
    state->setExporterDesktopView(ExporterDesktopView::quarantine);
    // One plot, so that the empty list below shows that the switch cleared it.
    state->plotList.append(PlotItem{});
    deviceStore = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
    // The store is initialised before the state gets a pointer to it. The fixture keeps ownership;
    // the state only borrows it.
    runTask(deviceStore->init());
    state->localStore = deviceStore.get();
    // The record carries the same phone digits as the session. With the state offline, the switch
    // has to find this store on the device.
    runTask(deviceStore->saveAgrovetStore(
        deviceOperatorStore(QStringLiteral("store_roles"), QStringLiteral("Roles Agrovet"), QStringLiteral("+254712345678"))));

    EXPECT_TRUE(runTask(state->setCurrentRole(UserRole::agrovet)));
    const bool storeLoaded = state->operatorStoreId == QLatin1String("store_roles");

    EXPECT_EQ(state->currentRole, UserRole::agrovet);
    EXPECT_TRUE(state->roleAuthorized);
    EXPECT_EQ(state->tabIndex, 0);
    // One accepted switch raises the revision once, while refused switches leave it at 0.
    EXPECT_EQ(state->workspaceRevision, 1);
    EXPECT_TRUE(state->plots().isEmpty());
    EXPECT_TRUE(storeLoaded);
    EXPECT_EQ(state->aggregatorDesktopView, AggregatorDesktopView::dashboard);
    EXPECT_EQ(state->aggregatorDesktopHistory, QList<AggregatorDesktopView>{AggregatorDesktopView::dashboard});
    EXPECT_EQ(state->exporterDesktopHistory, QList<ExporterDesktopView>{ExporterDesktopView::dashboard});
    EXPECT_EQ(state->farmerDesktopView, FarmerDesktopView::alerts);
    // Overview and alerts: the farmer's history survives the switch along with the open view.
    EXPECT_EQ(state->farmerDesktopHistory.size(), 2);
    EXPECT_EQ(prefs().string(state->rolePreferenceKey()), QStringLiteral("agrovet"));
}

} // namespace
