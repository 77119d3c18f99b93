/*
 * Checks the More menu through its catalogue, which gives entries, badges and profile headers, and
 * through its controller, which filters entries by the state and carries out navigation. Most
 * tests walk a table and build a new state for each row, so one row can't affect the next.
 * Navigation shows up in two places: a recorder keeps pushed routes and gate dialogs as strings,
 * while a tab change is seen in the state's tab index. The lock notice test needs no fixture,
 * because its texts depend on the kind and the status label alone.
 */
#include "more_test_support.h"
#include "services/app_state.h"

#include "services/more/more_menu_catalog.h"
#include "services/more/more_menu_controller.h"
#include "support/test_environment.h"

namespace {

class MoreMenuTest : public PlatformFixture
{
};

// The same state is used twice, first with the roles stateFor() gives a farmer and then with a
// second role added. The new entry must appear between change_pin and change_phone, at its
// catalogue position, not at the end.
TEST_F(MoreMenuTest, SwitchRoleShowsOnlyForAUserWithSeveralWorkspaceRoles)
{
    auto state = stateFor(UserRole::farmer);
    MoreMenuController single(*state);
    EXPECT_EQ(idsOf(single.settingsItems()),
              (QStringList{"settings.language", "settings.biometric", "settings.change_pin", "settings.change_phone"}));

    state->assignedRoles = {UserRole::farmer, UserRole::aggregator};
    // The second role gets a verified enrollment row as well as its place in assignedRoles, so
    // that it counts as a workspace the user can switch to.
    state->enrollmentsByRole.insert(QStringLiteral("aggregator"), QVariantMap{{"status", "verified"}});
    EXPECT_EQ(idsOf(MoreMenuController(*state).settingsItems()),
              (QStringList{"settings.language", "settings.biometric", "settings.change_pin", "settings.switch_role",
                           "settings.change_phone"}));
}

// itemsFor() takes a role and no state, so its lists are unfiltered: switch_role and both officer
// entries are there for each role. The controller is what hides them for a given user.
TEST_F(MoreMenuTest, EachRoleGetsItsListInCatalogueOrder)
{
    const QStringList common{"settings.language", "settings.biometric", "settings.change_pin", "settings.switch_role",
                             "settings.change_phone"};
    const QStringList officer{"compliance.aggregator_facility_reviews", "compliance.processor_reviews"};
    const QStringList about{"about.privacy", "about.terms"};
    const struct {
        UserRole role;
        QStringList expected;
        // One flag drives two checks: where it is true the link shows and the sync list has
        // entries, and where it is false, as for the exporter, both are absent.
        bool syncLink;
    } cases[] = {
        {UserRole::farmer, common + QStringList{"sync.open_center"} + about + QStringList{"compliance.eudr"} + officer, true},
        {UserRole::aggregator, common + QStringList{"sync.open_center"} + about + officer, true},
        {UserRole::agrovet, common + QStringList{"sync.open_center"} + about + officer, true},
        {UserRole::exporter, common + about + QStringList{"compliance.readiness"} + officer, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(idsOf(MoreMenuCatalog::itemsFor(c.role)), c.expected) << c.role.name().toStdString();
        EXPECT_EQ(MoreMenuCatalog::showsSyncCenterLink(c.role), c.syncLink);
        EXPECT_EQ(MoreMenuCatalog::syncItems(c.role).isEmpty(), !c.syncLink);
    }
}

// The officer entries are added after the role's own entry. For an exporter the list grows from
// one id to three when the flag is set, and for an aggregator from none to two.
TEST_F(MoreMenuTest, ComplianceEntriesFollowTheOfficerFlagAndTheirOrder)
{
    const struct {
        UserRole role;
        bool officer;
        QStringList expected;
    } cases[] = {
        {UserRole::farmer, false, {"compliance.eudr"}},
        {UserRole::aggregator, false, {}},
        {UserRole::agrovet, false, {}},
        {UserRole::exporter, false, {"compliance.readiness"}},
        {UserRole::exporter, true,
         {"compliance.readiness", "compliance.aggregator_facility_reviews", "compliance.processor_reviews"}},
        {UserRole::aggregator, true, {"compliance.aggregator_facility_reviews", "compliance.processor_reviews"}},
    };
    for (const auto &c : cases) {
        auto state = stateFor(c.role);
        state->isComplianceOfficer = c.officer;
        MoreMenuController controller(*state);
        EXPECT_EQ(idsOf(controller.complianceItems()), c.expected) << c.role.name().toStdString() << c.officer;
        // The section is visible exactly when it has entries, so an aggregator without the officer
        // flag must get no empty section.
        EXPECT_EQ(controller.showsComplianceSection(), !c.expected.isEmpty());
    }
}

TEST_F(MoreMenuTest, SectionsSortByOrderAndKeepCatalogueOrderOnTies)
{
    QList<MoreMenuItem> officer = MoreMenuCatalog::complianceOfficerItems();
    // The size is asserted before the calls to at(), which requires an index within the list.
    ASSERT_EQ(officer.size(), 2);
    EXPECT_EQ(officer.at(0).order, 0);
    EXPECT_EQ(officer.at(1).order, 1);
    // The exporter's readiness entry (order 0) comes before the officer entries.
    EXPECT_EQ(MoreMenuCatalog::complianceItems(UserRole::exporter).first().id, QStringLiteral("compliance.readiness"));
}

// Each row expects a push, a tab change or neither. An exporter's readiness entry leads to
// registration while the status is "submitted" and to consignments once it is "verified". The sync
// entry selects tab 3 for a collection hub but pushes a route for a dry mill, which leaves the tab
// at 0.
TEST_F(MoreMenuTest, NavigationFollowsGatesAndDestinations)
{
    const struct {
        UserRole role;
        QString status;
        QString itemId;
        QString facilityType;
        // The full list is compared, so an extra push or gate dialog fails the row as surely as a
        // missing one.
        QStringList calls;
        int tab;
    } cases[] = {
        {UserRole::exporter, "submitted", "compliance.readiness", "", {"push /exporter/register"}, 0},
        {UserRole::exporter, "verified", "compliance.readiness", "", {"push /exporter/consignments"}, 0},
        {UserRole::farmer, "verified", "settings.language", "", {}, 0},
        {UserRole::farmer, "verified", "sync.open_center", "", {}, 3},
        {UserRole::aggregator, "verified", "sync.open_center", "collection_hub", {}, 3},
        {UserRole::aggregator, "verified", "sync.open_center", "dry_mill", {"push /sync_center"}, 0},
        {UserRole::agrovet, "verified", "settings.switch_role", "", {"push /role_switch"}, 0},
    };
    for (const auto &c : cases) {
        auto state = stateFor(c.role, c.status);
        state->isComplianceOfficer = true;
        state->activePrimaryFacilityType = c.facilityType;
        const QList<MoreMenuItem> items = MoreMenuCatalog::itemsFor(c.role);
        // The entry is looked up in the catalogue's unfiltered list, so it is found whether or not
        // the controller would show it in this state.
        const auto it = std::find_if(items.begin(), items.end(), [&](const MoreMenuItem &m) { return m.id == c.itemId; });
        // This has to stop the test, because dereferencing the end iterator below would be
        // undefined behaviour.
        ASSERT_NE(it, items.end()) << c.itemId.toStdString();
        RecordingNavigation nav;
        // The temporary controller lives until the end of the statement, so it is still there
        // while runTask() drives the navigation.
        runTask(MoreMenuController(*state).navigateItem(nav, *it));
        EXPECT_EQ(nav.calls, c.calls) << c.itemId.toStdString() << " " << c.status.toStdString();
        EXPECT_EQ(state->tabIndex, c.tab) << c.itemId.toStdString();
    }
}

// The same entry pushes a route in the table above, so an empty call list here comes from the
// screen being unmounted.
TEST_F(MoreMenuTest, AnUnmountedScreenNavigatesNowhere)
{
    auto state = stateFor(UserRole::exporter);
    RecordingNavigation nav;
    nav.mounted = false;
    runTask(MoreMenuController(*state).navigateItem(nav, MoreMenuCatalog::complianceItems(UserRole::exporter).first()));
    EXPECT_TRUE(nav.calls.isEmpty());
}

// The facility gate opens in either of two ways: a "submitted" aggregator is blocked until the
// staff access flag is set, and a "verified" one passes without it. The agrovet gate accepts
// "approved" but blocks "pending".
TEST_F(MoreMenuTest, GatesAreCheckedInOrderAndStaffAccessOpensTheFacilityGate)
{
    // Just one requirement is set on an otherwise default entry, so the result can't come from
    // another gate.
    MoreMenuItem facility;
    facility.requiresFacilityWorkspace = true;
    auto aggregator = stateFor(UserRole::aggregator, "submitted");
    EXPECT_TRUE(facility.isBlockedByGate(*aggregator));
    aggregator->hasFacilityStaffWorkspaceAccess = true;
    EXPECT_FALSE(facility.isBlockedByGate(*aggregator));
    EXPECT_FALSE(facility.isBlockedByGate(*stateFor(UserRole::aggregator, "verified")));

    MoreMenuItem agrovet;
    agrovet.requiresVerifiedAgrovet = true;
    EXPECT_TRUE(agrovet.isBlockedByGate(*stateFor(UserRole::agrovet, "pending")));
    EXPECT_FALSE(agrovet.isBlockedByGate(*stateFor(UserRole::agrovet, "approved")));

    // A gated entry for the agrovet and aggregator runs their gate dialogs.
    for (UserRole role : {UserRole::agrovet, UserRole::aggregator}) {
        MoreMenuItem gated;
        // Each role gets the requirement that belongs to it, and the "draft" status fails both
        // gates.
        gated.requiresVerifiedAgrovet = role == UserRole::agrovet;
        gated.requiresFacilityWorkspace = role == UserRole::aggregator;
        gated.destination = MoreMenuDestination::toRoute(QStringLiteral("/somewhere"));
        auto state = stateFor(role, "draft");
        RecordingNavigation nav;
        runTask(MoreMenuController(*state).navigateItem(nav, gated));
        // The list holds the gate call alone. A push of "/somewhere" would show that the entry
        // opened its destination despite the gate.
        EXPECT_EQ(nav.calls, QStringList{role == UserRole::agrovet ? "agrovet gate" : "aggregator gate"});
    }
}

// The raw enrollment status is turned into a badge with wording that differs by role: "verified"
// reads as Active Hub, Authorized or Approved.
TEST_F(MoreMenuTest, StatusLabelsCoverEveryAccessState)
{
    const struct {
        const char *status;
        const char *aggregator;
        const char *agrovet;
        // A null pointer means that the row makes no claim for exporters, and the loop then skips
        // that check.
        const char *exporter;
    } cases[] = {
        {"verified", "Aggregator · Active Hub", "Agrovet Operator · Authorized", "Exporter · Approved"},
        {"under_review", "Aggregator · Under Review", "Agrovet · Under Review", "Exporter · Under Review"},
        {"changes_requested", "Aggregator · Changes Requested", "Agrovet · Changes Requested", nullptr},
        {"rejected", "Aggregator · Rejected", "Agrovet · Rejected", "Exporter · Rejected"},
        {"suspended", "Aggregator · Suspended", "Agrovet · Suspended", "Exporter · Suspended"},
        {"draft", "Aggregator · Registration Incomplete", "Agrovet · Registration Incomplete",
         "Exporter · Registration Incomplete"},
    };
    for (const auto &c : cases) {
        // The expected texts contain a middle dot, which takes two bytes in UTF-8. Reading them as
        // Latin-1 would give two characters and a false mismatch.
        EXPECT_EQ(MoreMenuCatalog::aggregatorBadge(*stateFor(UserRole::aggregator, c.status)), QString::fromUtf8(c.aggregator));
        EXPECT_EQ(MoreMenuCatalog::agrovetBadge(*stateFor(UserRole::agrovet, c.status)), QString::fromUtf8(c.agrovet));
        if (c.exporter) {
            EXPECT_EQ(MoreMenuCatalog::exporterBadge(*stateFor(UserRole::exporter, c.status)), QString::fromUtf8(c.exporter));
        }
    }
    // This state has no enrollment set up, and the badge must fall back to the incomplete
    // registration text.
    auto none = AppState::createDetached();
    EXPECT_EQ(MoreMenuCatalog::aggregatorBadge(*none), QStringLiteral("Aggregator · Registration Incomplete"));
    // The check reads the displayed label, not the raw status, so the badge wording and this
    // function have to change together.
    EXPECT_TRUE(moreStatusIsApproved(MoreMenuCatalog::aggregatorBadgeFor(AggregatorAccessState::verified)));
    EXPECT_FALSE(moreStatusIsApproved(QStringLiteral("Aggregator · Under Review")));
}

// An aggregator can edit in "draft", "changes_requested" and "rejected", but has no edit route
// when under review, verified or suspended. Agrovets and exporters keep their route even when
// verified.
TEST_F(MoreMenuTest, ProfileHeaderPerRoleAndAccessState)
{
    const struct {
        UserRole role;
        const char *status;
        // An empty optional means that the header offers no edit route, which is different from an
        // empty route string.
        std::optional<QString> editRoute;
        MoreLockNoticeKind kind;
    } cases[] = {
        {UserRole::aggregator, "draft", QStringLiteral("/aggregator/register"), MoreLockNoticeKind::aggregatorEnrollment},
        {UserRole::aggregator, "changes_requested", QStringLiteral("/aggregator/register"), MoreLockNoticeKind::aggregatorEnrollment},
        {UserRole::aggregator, "rejected", QStringLiteral("/aggregator/register"), MoreLockNoticeKind::aggregatorEnrollment},
        {UserRole::aggregator, "under_review", std::nullopt, MoreLockNoticeKind::aggregatorEnrollment},
        {UserRole::aggregator, "verified", std::nullopt, MoreLockNoticeKind::aggregatorEnrollment},
        {UserRole::aggregator, "suspended", std::nullopt, MoreLockNoticeKind::aggregatorEnrollment},
        {UserRole::agrovet, "verified", QStringLiteral("/agrovet/register"), MoreLockNoticeKind::agrovetEnrollment},
        {UserRole::exporter, "verified", QStringLiteral("/exporter/register"), MoreLockNoticeKind::exporterEnrollment},
    };
    for (const auto &c : cases) {
        auto state = stateFor(c.role, c.status);
        const MoreProfileHeaderConfig h = MoreMenuCatalog::profileHeader(*state);
        EXPECT_EQ(h.editRoute, c.editRoute) << c.status;
        EXPECT_EQ(h.lockNoticeKind, c.kind);
        EXPECT_FALSE(h.showsCooperative);
    }
    // An aggregator with no enrollment row is treated like one who has not finished registering,
    // so the route to the form must be there.
    auto aggregatorWithoutRow = AppState::createDetached();
    aggregatorWithoutRow->currentRole = UserRole::aggregator;
    EXPECT_EQ(MoreMenuCatalog::profileHeader(*aggregatorWithoutRow).editRoute, QStringLiteral("/aggregator/register"));

    auto farmer = stateFor(UserRole::farmer);
    // The lock notice depends on an exact, case-sensitive match. "Draft" gives no notice, while
    // "draft" is handled like the other statuses and gives the farmer KYC notice. The edit route
    // and the cooperative flag stay the same for all four values.
    for (const char *kyc : {"Draft", "Pending Audit", "Verified", "draft"}) {
        farmer->kycStatus = QString::fromLatin1(kyc);
        const MoreProfileHeaderConfig h = MoreMenuCatalog::profileHeader(*farmer);
        EXPECT_EQ(h.statusLabel, farmer->kycStatus);
        EXPECT_EQ(h.editRoute, QStringLiteral("/kyc_onboarding"));
        EXPECT_TRUE(h.showsCooperative);
        EXPECT_EQ(h.lockNoticeKind,
                  QString::fromLatin1(kyc) == "Draft" ? MoreLockNoticeKind::none : MoreLockNoticeKind::farmerKyc)
            << kyc;
    }
}

// The facility type matters for the aggregator, where "dry_mill" and "collection_hub" select
// different title keys and texts. The other roles are tried with an empty type.
TEST_F(MoreMenuTest, ProfileSectionPerRole)
{
    const struct {
        UserRole role;
        const char *facility;
        const char *titleKey;
        const char *fallback;
    } cases[] = {
        {UserRole::farmer, "", "personal_details", "Personal Details"},
        {UserRole::aggregator, "dry_mill", "more_dry_mill_profile", "Dry Mill Operations & Facility Profile"},
        {UserRole::aggregator, "collection_hub", "more_aggregator_profile", "Collection Hub Details"},
        {UserRole::agrovet, "", "more_agrovet_profile", "Store & Operator Details"},
        {UserRole::exporter, "", "more_exporter_profile", "Exporter Organisation Details"},
    };
    for (const auto &c : cases) {
        auto state = stateFor(c.role);
        state->activePrimaryFacilityType = QString::fromLatin1(c.facility);
        const MoreProfileSectionConfig s = MoreMenuController(*state).profileSection();
        EXPECT_EQ(s.titleKey, QString::fromLatin1(c.titleKey));
        EXPECT_EQ(s.fallbackTitle, QString::fromLatin1(c.fallback));
    }
    // The state and the controller are both temporaries that last until the end of the statement,
    // so the state still exists when the question is answered.
    EXPECT_TRUE(MoreMenuController(*stateFor(UserRole::farmer)).usesFarmerKycPhoneUpdate());
    EXPECT_FALSE(MoreMenuController(*stateFor(UserRole::exporter)).usesFarmerKycPhoneUpdate());
}

// The title is a prefix chosen by kind followed by the status label as given, so "Hub Profile" and
// "Aggregator · Active Hub" are joined even though the result names the role as well. Farmer KYC
// has two body texts of its own, while the other kinds share the approved and pending ones.
TEST(MoreLockNotice, TitlesAndBodiesFollowKindAndStatus)
{
    const QString reviewBody = QStringLiteral("Your profile is currently under review by compliance auditors. Edits are "
                                              "temporarily locked until audit completion.");
    const QString approved = QStringLiteral("Your registration has been approved. Contact platform support to request "
                                            "changes to locked organisation details.");
    // This text serves as the body for labels that don't count as approved, including "Aggregator
    // · Suspended".
    const QString pending = QStringLiteral("Your registration is under review or requires updates. Use the edit action "
                                           "to resume or check your application status.");
    const struct {
        MoreLockNoticeKind kind;
        const char *status;
        const char *title;
        QString body;
    } cases[] = {
        {MoreLockNoticeKind::farmerKyc, "Pending Audit", "KYC Profile Pending Audit", reviewBody},
        {MoreLockNoticeKind::farmerKyc, "Verified", "KYC Profile Verified",
         QStringLiteral("Your identity and land documentation have been verified and locked for regulatory EUDR "
                        "compliance. To update your legal name, national ID, or land deeds, please contact your "
                        "cooperative officer.")},
        {MoreLockNoticeKind::aggregatorEnrollment, "Aggregator · Active Hub", "Hub Profile Aggregator · Active Hub", approved},
        {MoreLockNoticeKind::aggregatorEnrollment, "Aggregator · Under Review", "Hub Profile Aggregator · Under Review", pending},
        {MoreLockNoticeKind::aggregatorEnrollment, "Aggregator · Suspended", "Hub Profile Aggregator · Suspended", pending},
        {MoreLockNoticeKind::agrovetEnrollment, "Agrovet Operator · Authorized", "Agrovet Profile Agrovet Operator · Authorized", approved},
        {MoreLockNoticeKind::exporterEnrollment, "Exporter · Approved", "Exporter Profile Exporter · Approved", approved},
        {MoreLockNoticeKind::none, "Verified", "Profile Verified", approved},
    };
    for (const auto &c : cases) {
        const QString status = QString::fromUtf8(c.status);
        EXPECT_EQ(moreLockNoticeTitle(c.kind, status), QString::fromUtf8(c.title));
        EXPECT_EQ(moreLockNoticeBody(c.kind, status), c.body) << c.status;
    }
}

} // namespace
