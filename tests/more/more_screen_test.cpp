/*
 * Opens the More screen behind a navigator in a top-level window, acts on its rows and buttons,
 * and compares labels, routes, sheets and AppState fields with fixed expectations. A test takes a
 * state from stateFor, adjusts its fields, hands it to open and finds widgets by object name
 * through find, tile, labelText and infoValue. After a click or tap, settle or a timed wait runs
 * the events that follow, so that lookups see the result. Fields changed after open reach the page
 * through notifyListeners. The profile loaders and their cache live in static functions of
 * MoreProfileProviders, outside the fixture, so setup and teardown clear them around the tests.
 */
#include "services/app_state.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/pictograms.h"
#include "support/visual_checks.h"
#include "widgets/app_icon.h"
#include "more_test_support.h"

#include "l10n/l10n.h"
#include "navigation/navigator.h"
#include "platform/biometric_auth.h"
#include "platform/platform_registry.h"
#include "screens/more/app_update_dialog.h"
#include "screens/more/more_components.h"
#include "screens/more/more_screen.h"
#include "services/more/more_legal_texts.h"
#include "services/more/more_profile_providers.h"
#include "services/update/app_update_notifier.h"
#include "services/update/app_update_service.h"
#include "support/backend_fixture.h"

#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <qcoro/qcorotimer.h>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// The window: a navigator whose "/dashboard" page is the More screen and whose other
// routes are plain pages, so the test can read where the screen navigated.
class MoreScreenTest : public BackendFixture
{
protected:
    // The base fixture comes up first, then profile loads cached by an earlier test are dropped;
    // otherwise the load counts in CachedProfileLoadsAreDroppedOnRoleChangeAndRefresh would not
    // start from an empty cache.
    void SetUp() override
    {
        BackendFixture::SetUp();
        MoreProfileProviders::invalidateAll();
        // The installed package is fixed at 2.3.0, build 41. The update test relies on this: it
        // expects "2.3.0+41" in the version row and offers 2.4.0, build 42, as the newer one.
        m_updates = std::make_unique<AppUpdateNotifier>(std::make_unique<AppUpdateService>(
            [] { return PackageInfo{QStringLiteral("duvevor_kavendu"), QStringLiteral("2.3.0"), QStringLiteral("41")}; }));
    }
    void TearDown() override
    {
        // The screen holds a raw pointer to the notifier, so the window and its children have to
        // go before the notifier does.
        m_window.reset();
        m_updates.reset();
        MoreProfileProviders::invalidateAll();
        // A loader set by a test may capture that test's local counters by reference, and those
        // are gone by now. Empty loaders keep a later test from calling into them.
        MoreProfileProviders::setHubDashboardLoader({});
        MoreProfileProviders::setExporterApplicationsLoader({});
        BackendFixture::TearDown();
    }

    // Puts a new More screen for the given state into a window of the given size and returns it,
    // or null if the navigator built none. The window owns the returned screen.
    MoreScreen *open(AppState &state, int width, int height = 1000)
    {
        // The assignment destroys the window of an earlier call with its children, so widget
        // pointers taken from that window must not be used after a second open. m_navigator is set
        // again just below for the same reason.
        m_window = std::make_unique<QWidget>();
        m_window->resize(width, height);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new Navigator(m_window.get());
        layout->addWidget(m_navigator);
        for (const char *route : {"/", "/kyc_onboarding", "/aggregator/register", "/agrovet/register", "/exporter/register",
                                  "/exporter/consignments", "/admin", "/role_switch", "/sync_center"})
            m_navigator->registerRoute(QString::fromLatin1(route), [](const QVariant &, QWidget *parent) -> QWidget * {
                return new QLabel(QStringLiteral("page"), parent);
            });
        // The route's builder is kept by the navigator after this call returns, so it captures two
        // plain pointers by value.
        AppState *s = &state;
        AppUpdateNotifier *updates = m_updates.get();
        m_navigator->registerRoute(QStringLiteral("/dashboard"), [s, updates](const QVariant &, QWidget *parent) -> QWidget * {
            return new MoreScreen(*s, updates, parent);
        });
        // Starting at "/" and pushing the page gives the stack "/", "/dashboard".
        // LockAndSignOutEndOnTheStartRouteAlone needs that lower entry to tell a return to the
        // start from a screen that merely stayed put.
        m_navigator->resetTo(QStringLiteral("/"));
        m_navigator->pushNamed(QStringLiteral("/dashboard"));
        m_window->show();
        QApplication::processEvents();
        return m_window->findChild<MoreScreen *>();
    }
    // Searches the whole window by object name and gives null when there is no such widget or it
    // is not a T. Hidden widgets are found too, so a non-null result proves existence, not
    // visibility.
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return m_window->findChild<T *>(name);
    }
    // Row names carry a prefix: tile("admin") looks up "moreTile_admin". Null means that the row
    // was not built, which several tests check for on purpose.
    SettingsTile *tile(const QString &id) const { return find<SettingsTile>(QStringLiteral("moreTile_") + id); }
    // A missing label yields "<missing>" instead of a null dereference, so the comparison fails
    // with a readable message and the rest of the test still runs.
    QString labelText(const QString &name) const
    {
        auto *label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<missing>");
    }
    // The same fallback as labelText, for the value part of an InfoTile row.
    QString infoValue(const QString &name) const
    {
        auto *info = find<InfoTile>(name);
        return info ? info->value() : QStringLiteral("<missing>");
    }
    // Gathers the non-empty label texts of the snack bars now in the window; the list is empty
    // when no bar is there.
    QStringList snackTexts() const
    {
        QStringList texts;
        for (QWidget *bar : m_window->findChildren<QWidget *>(QStringLiteral("appSnackBar"))) {
            for (QLabel *l : bar->findChildren<QLabel *>())
                if (!l->text().isEmpty())
                    texts.append(l->text());
        }
        return texts;
    }
    // Runs pending events, including the deletion of dismissed sheets, so a
    // lookup by name finds the sheet open now rather than the one just closed.
    void settle()
    {
        // Handling one event may post others, for instance a closing sheet that schedules its own
        // deletion, hence several rounds. The rounds do not sleep, so work that waits on a timer
        // needs QTest::qWaitFor instead.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            // Without a running event loop, processEvents leaves deleteLater requests pending, so
            // they are delivered explicitly here. Without this a closed sheet would still be found
            // by its name.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Declared before the window, so that even plain member destruction, which runs in reverse
    // order, removes the screen before the notifier it points to.
    std::unique_ptr<AppUpdateNotifier> m_updates;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window; valid from one open until the next open or until the window is reset.
    Navigator *m_navigator = nullptr;
};

// One role's input and what the page must show for it. The role, status and officer flag go into
// the state; statusLabel, complianceTiles and syncRows are expectations. syncRows covers two rows
// together, the sync entry and the pending count.
struct RoleCase {
    UserRole role;
    const char *status;
    bool officer;
    const char *statusLabel;
    QStringList complianceTiles;
    bool syncRows;
};

// Joins the fixture with a RoleCase parameter, so that the one TEST_P body below runs once per
// listed role.
class MoreScreenRoleTest : public MoreScreenTest, public ::testing::WithParamInterface<RoleCase>
{
};

// Builds the state from the case, opens the page once and then checks presence and absence with
// the same comparison: "widget found" must equal "this role should have it". A section shown to
// the wrong role therefore fails just as a missing one does.
TEST_P(MoreScreenRoleTest, ShowsTheRolesSectionsLabelsAndSnapshot)
{
    const RoleCase c = GetParam();
    auto state = stateFor(c.role, QString::fromLatin1(c.status));
    state->isComplianceOfficer = c.officer;
    // Both queues are filled for all the cases, so a missing admin card must come from the officer
    // flag and not from empty queues. The chip adds them up: 2 + 1 gives "3 pending".
    state->adminQueueCounts = {{QStringLiteral("aggregator_facilities"), 2}, {QStringLiteral("processors"), 1}};
    // The farmer's label, co-op line and declarations come from these fields. Only the
    // deforestation flag is set, so that one row reads as declared and the legality row as not
    // declared.
    if (c.role == UserRole::farmer) {
        state->fullName = QStringLiteral("Amina Wanjiru");
        state->kycStatus = QStringLiteral("Pending Audit");
        state->coopName = QStringLiteral("Othaya Farmers");
        state->coopMemberNo = QStringLiteral("OT-204");
        state->isDeforestationFree = true;
    }
    MoreScreen *screen = open(*state, 760, 2300);
    ASSERT_NE(screen, nullptr);

    EXPECT_EQ(labelText("moreTitle"), L10n::tr(QStringLiteral("nav_more")));
    EXPECT_EQ(labelText("moreInitials"), QStringLiteral("AW"));
    EXPECT_EQ(labelText("moreProfilePhone"), QStringLiteral("+254700111222"));
    EXPECT_EQ(labelText("moreStatusLabel"), QString::fromUtf8(c.statusLabel));
    EXPECT_EQ(find("moreCoopLine") != nullptr, c.role == UserRole::farmer);
    if (c.role == UserRole::farmer) {
        EXPECT_EQ(labelText("moreCoopLine"), QStringLiteral("Othaya Farmers · #OT-204"));
    }

    for (const char *id : {"settings.language", "settings.change_pin", "settings.change_phone", "about.privacy",
                           "about.terms", "about.check_updates"})
        EXPECT_NE(tile(QString::fromLatin1(id)), nullptr) << id;
    EXPECT_EQ(tile("settings.biometric"), nullptr) << "this machine has no biometric check";
    // The row belongs to users with a second workspace; SwitchRoleChipCarriesTheRolesMark adds one
    // and finds the role chip.
    EXPECT_EQ(tile("settings.switch_role"), nullptr);
    EXPECT_EQ(tile("sync.open_center") != nullptr, c.syncRows);
    EXPECT_EQ(find("moreInfo_pending") != nullptr, c.syncRows);
    EXPECT_EQ(infoValue("moreInfo_connection"), QStringLiteral("Online"));

    EXPECT_EQ(find("moreAdminCard") != nullptr, c.officer);
    if (c.officer) {
        EXPECT_EQ(labelText("moreAdminPendingChip"), QStringLiteral("3 pending"));
    }
    // The farmer's list of compliance tiles is empty, yet the card is expected, hence the separate
    // role test; the farmer's declarations are checked as info rows below. For the agrovet both
    // conditions are false and the card must be absent.
    EXPECT_EQ(find("moreComplianceCard") != nullptr, c.role == UserRole::farmer || !c.complianceTiles.isEmpty());
    for (const QString &id : c.complianceTiles)
        EXPECT_NE(tile(id), nullptr) << id.toStdString();
    if (c.role == UserRole::farmer) {
        EXPECT_EQ(infoValue("moreInfo_deforestation"), QStringLiteral("Declared \u2713"));
        EXPECT_EQ(infoValue("moreInfo_legality"), QStringLiteral("Not declared"));
        // The check mark is drawn as its picture beside the words.
        EXPECT_NE(find("moreInfo_deforestation")->findChild<QLabel *>(QStringLiteral("infoTilePicture")), nullptr);
        EXPECT_EQ(find("moreInfo_legality")->findChild<QLabel *>(QStringLiteral("infoTilePicture")), nullptr);
    }
    // The language row: the flag of the language, a blank and the language.
    QWidget *language = find("moreLanguageValue");
    ASSERT_NE(language, nullptr);
    // The flag is painted as a picture, so the text of the row cannot be read from a label. The
    // accessible name still holds the emoji and the language, and the checks after it make sure
    // that the picture was really drawn.
    EXPECT_EQ(language->accessibleName(), Pictograms::flagEmoji(QStringLiteral("GB")) + QStringLiteral(" English"));
    ASSERT_NE(language->findChild<QLabel *>(QStringLiteral("pictogram")), nullptr);
    EXPECT_FALSE(language->findChild<QLabel *>(QStringLiteral("pictogram"))->pixmap().isNull());
    EXPECT_NE(find("moreLockButton"), nullptr);
    // Drawn icons and bundled letters only, nothing cut, no mnemonic, every drop-down with
    // its arrow.
    const QStringList faults = VisualChecks::pageFaults(screen);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(AppIcon::unknownRequests().isEmpty()) << AppIcon::unknownRequests().join(QLatin1Char(' ')).toStdString();
    saveSnapshot(screen, QStringLiteral("more_") + c.role.name());
}

// The suffix of a test's name is its role's name, and GoogleTest requires these to be unique, so a
// second case for the same role needs another naming scheme. The farmer's enrolment is "verified"
// but the expected label is "Pending Audit", because a farmer's label follows kycStatus. The
// others follow the enrolment status: "under_review" and "submitted" both read "Under Review".
INSTANTIATE_TEST_SUITE_P(
    Roles, MoreScreenRoleTest,
    ::testing::Values(RoleCase{UserRole::farmer, "verified", false, "Pending Audit", {}, true},
                      RoleCase{UserRole::aggregator, "verified", true, "Aggregator · Active Hub",
                               {"compliance.aggregator_facility_reviews", "compliance.processor_reviews"}, true},
                      RoleCase{UserRole::agrovet, "under_review", false, "Agrovet · Under Review", {}, true},
                      RoleCase{UserRole::exporter, "submitted", false, "Exporter · Under Review", {"compliance.readiness"},
                               false}),
    [](const auto &info) { return info.param.role.name().toStdString(); });

// Clicking edit has three possible outcomes: a registration route is pushed, a lock notice appears
// over the page, or a farmer on a wide window is switched to the profile view inside the
// dashboard. Each table row names the one it expects, and the checks also require that the other
// outcomes did not happen where they can be seen.
TEST_F(MoreScreenTest, ProfileEditFollowsRoleStatusAndWidth)
{
    // With both route and notice null the row stands for the in-dashboard switch. The two "Draft"
    // farmers differ only in width: 700 pushes "/kyc_onboarding", 900 stays on "/dashboard".
    // approvedMark is read only when a notice is expected.
    const struct {
        UserRole role;
        const char *status;
        const char *kyc;
        int width;
        const char *route;   // pushed route, or null
        const char *notice;  // lock notice title, or null
        bool approvedMark;
    } cases[] = {
        {UserRole::farmer, "verified", "Draft", 700, "/kyc_onboarding", nullptr, false},
        {UserRole::farmer, "verified", "Draft", 900, nullptr, nullptr, false},
        {UserRole::farmer, "verified", "Pending Audit", 900, nullptr, "KYC Profile Pending Audit", false},
        {UserRole::farmer, "verified", "Verified", 700, nullptr, "KYC Profile Verified", true},
        {UserRole::aggregator, "verified", "", 900, nullptr, "Hub Profile Aggregator · Active Hub", true},
        {UserRole::aggregator, "changes_requested", "", 900, "/aggregator/register", nullptr, false},
        {UserRole::agrovet, "verified", "", 900, "/agrovet/register", nullptr, false},
        {UserRole::exporter, "verified", "", 700, "/exporter/register", nullptr, false},
    };
    for (const auto &c : cases) {
        auto state = stateFor(c.role, QString::fromLatin1(c.status));
        state->kycStatus = QString::fromLatin1(c.kyc);
        open(*state, c.width);
        find<QToolButton>("moreEditProfileButton")->click();
        settle();
        // The loop runs many cases through the same lines, so this text tells which one failed,
        // for example "verified Draft 700".
        const std::string label = std::string(c.status) + " " + c.kyc + " " + std::to_string(c.width);
        EXPECT_EQ(m_navigator->currentRoute(), c.route ? QString::fromLatin1(c.route) : QStringLiteral("/dashboard")) << label;
        EXPECT_EQ(find("moreLockNotice") != nullptr, c.notice != nullptr) << label;
        if (c.notice) {
            EXPECT_EQ(labelText("lockNoticeTitle"), QString::fromUtf8(c.notice)) << label;
            EXPECT_EQ(find("lockNoticeIcon")->property("approved").toBool(), c.approvedMark) << label;
            // The expected body is computed from the same state by the function that supplies
            // notice texts, so this checks that the right kind and detail reach the label, not the
            // wording itself. The detail is the KYC status for a farmer and the status label for
            // the other roles.
            EXPECT_EQ(labelText("lockNoticeBody"), moreLockNoticeBody(MoreMenuController(*state).profileHeader().lockNoticeKind,
                                                                      c.role == UserRole::farmer ? state->kycStatus
                                                                                                 : MoreMenuController(*state).profileHeader().statusLabel));
        }
        // No route and no notice leaves nothing visible to the checks above, so the switch is
        // confirmed on the state itself.
        if (c.role == UserRole::farmer && !c.route && !c.notice) {
            EXPECT_EQ(state->farmerDesktopView, FarmerDesktopView::kycProfile);
        }
    }
}

// Every verified aggregator's chip reads "Aggregator · Active Hub", at a mill or a warehouse
// as at a collection hub, and counts as approved.
TEST_F(MoreScreenTest, TheVerifiedAggregatorsChipIsTheSameAtEveryFacility)
{
    // The empty string stands for a state without a facility type and must give the same chip as
    // the named ones.
    const struct {
        const char *facilityType;
        const char *chip;
    } cases[] = {
        {"collection_hub", "Aggregator · Active Hub"},
        {"", "Aggregator · Active Hub"},
        {"dry_mill", "Aggregator · Active Hub"},
        {"wet_mill", "Aggregator · Active Hub"},
        {"marketing_warehouse", "Aggregator · Active Hub"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.facilityType);
        auto state = stateFor(UserRole::aggregator, QStringLiteral("verified"));
        state->activePrimaryFacilityType = QString::fromLatin1(c.facilityType);
        open(*state, 900);
        EXPECT_EQ(labelText("moreStatusLabel"), QString::fromUtf8(c.chip));
        if (QLatin1String(c.facilityType) == QLatin1String("dry_mill"))
            saveSnapshot(m_window.get(), QStringLiteral("more_aggregator_dry_mill"));
        find<QToolButton>("moreEditProfileButton")->click();
        settle();
        ASSERT_NE(find("moreLockNotice"), nullptr);
        EXPECT_TRUE(find("lockNoticeIcon")->property("approved").toBool());
        // Here the wording is spelled out, unlike in ProfileEditFollowsRoleStatusAndWidth, so a
        // change to the approved text for aggregators shows up in this test.
        EXPECT_EQ(labelText("lockNoticeBody"), QStringLiteral("Your registration has been approved. Contact platform support to "
                                                              "request changes to locked organisation details."));
    }
}

TEST_F(MoreScreenTest, AnUnverifiedExporterIsSentToRegistrationFromTheComplianceEntry)
{
    // The same row is tapped under both statuses and only the destination differs: "submitted"
    // leads to "/exporter/register", "verified" to "/exporter/consignments".
    for (const char *status : {"submitted", "verified"}) {
        auto state = stateFor(UserRole::exporter, QString::fromLatin1(status));
        open(*state, 900);
        tile("compliance.readiness")->tap();
        settle();
        EXPECT_EQ(m_navigator->currentRoute(), QString::fromLatin1(QString::fromLatin1(status) == "verified"
                                                                        ? "/exporter/consignments"
                                                                        : "/exporter/register"));
    }
}

TEST_F(MoreScreenTest, PendingRowCountsUnsyncedItemsAndTheSyncEntrySwitchesTab)
{
    auto state = stateFor(UserRole::farmer);
    open(*state, 700);
    EXPECT_EQ(infoValue("moreInfo_pending"), QStringLiteral("All synced"));
    state->pendingOutboxEvents = {OutboxEvent{}, OutboxEvent{}, OutboxEvent{}};
    state->isOnline = false;
    // Assigning the fields does not touch the page; this call makes it read them again. The values
    // are checked straight after it without settle, so the page has to update within the
    // notification.
    state->notifyListeners();
    EXPECT_EQ(infoValue("moreInfo_pending"), QStringLiteral("3 items"));
    EXPECT_EQ(infoValue("moreInfo_connection"), QStringLiteral("Offline"));
    // The waiting count's amber reads at 4.5:1 (the snapshot checks every caption).
    saveSnapshot(m_window.get(), QStringLiteral("more_farmer_items_waiting"));
    tile("sync.open_center")->tap();
    settle();
    // The sync entry is confirmed on the state's tab index, not on the navigator's route.
    EXPECT_EQ(state->tabIndex, 3);
}

TEST_F(MoreScreenTest, AHiddenPageBuildsOnceWhenShownWithTheLatestState)
{
    auto state = stateFor(UserRole::farmer);
    open(*state, 700);
    // The address of this widget serves as the mark of one build: the same pointer later means
    // that the page was not rebuilt, another pointer that it was.
    QWidget *built = find<QWidget>(QStringLiteral("morePageHost"));
    ASSERT_NE(built, nullptr);
    m_window->hide();
    // Three separate notifications arrive while the window is hidden, and each adds one item. The
    // "3 items" read at the end shows that the later build used the last state and not the one
    // from the first notification.
    for (int i = 1; i <= 3; ++i) {
        state->pendingOutboxEvents.append(OutboxEvent{});
        state->notifyListeners();
    }
    EXPECT_EQ(find<QWidget>(QStringLiteral("morePageHost")), built) << "a hidden page was built again";
    m_window->show();
    settle();
    // The old host may have been deleted by now, so its pointer is compared and never
    // dereferenced.
    EXPECT_NE(find<QWidget>(QStringLiteral("morePageHost")), built);
    EXPECT_EQ(infoValue("moreInfo_pending"), QStringLiteral("3 items"));
}

// This test fills no adminQueueCounts, unlike the role test, so the officer still gets the row but
// no chip with a count.
TEST_F(MoreScreenTest, AnOfficerWithoutPendingApprovalsSeesNoChipAndTheRowOpensAdmin)
{
    auto state = stateFor(UserRole::agrovet);
    state->isComplianceOfficer = true;
    open(*state, 900);
    ASSERT_NE(tile("admin"), nullptr);
    EXPECT_EQ(find("moreAdminPendingChip"), nullptr);
    tile("admin")->tap();
    settle();
    EXPECT_EQ(m_navigator->currentRoute(), QStringLiteral("/admin"));
}

// A platform whose fingerprint check can run and passes.
class PassingBiometricAuth final : public BiometricAuth
{
public:
    // These coroutines never suspend, and a QCoro task starts running when it is called, so the
    // answers are ready at once and no timed wait is needed.
    QCoro::Task<bool> canCheckBiometrics() override { co_return true; }
    QCoro::Task<bool> isDeviceSupported() override { co_return true; }
    QCoro::Task<bool> authenticate(BiometricPrompt) override { co_return true; }
};

// Runs in three stages whose order matters: no check available, a setting left on without a check,
// then a check installed. The registry is reached through static functions and not through the
// fixture, so the stages that need it empty have to come first.
TEST_F(MoreScreenTest, TheBiometricRowIsOfferedOnlyWhereACheckCanRun)
{
    // This machine has no biometric check: no switch is offered that could do nothing.
    for (const int width : {390, 1280}) {
        auto state = stateFor(UserRole::farmer);
        open(*state, width, 1400);
        EXPECT_EQ(tile("settings.biometric"), nullptr) << width;
        EXPECT_EQ(find("moreBiometricSwitch"), nullptr) << width;
        EXPECT_NE(tile("settings.change_pin"), nullptr) << width;
        saveSnapshot(m_window.get(), QStringLiteral("more_settings_no_biometric_%1").arg(width));
        // Nor does the lock dialog promise a fingerprint unlock.
        find<QPushButton>("moreLockButton")->click();
        settle();
        ASSERT_NE(find("moreLogoutDialog"), nullptr) << width;
        EXPECT_EQ(labelText("logoutText"), QStringLiteral("Locking keeps this account available for PIN unlock. "
                                                          "Signing out removes this device session and requires SMS next time."));
        find<QPushButton>("logoutCancel")->click();
        settle();
    }

    // A switch left on from before can still be switched off, and then goes.
    auto state = stateFor(UserRole::farmer);
    // The flag alone makes the row appear, although no check can run. One tap clears it, and with
    // neither the flag nor a check left the row disappears.
    state->isBiometricEnabled = true;
    open(*state, 700);
    ASSERT_NE(tile("settings.biometric"), nullptr);
    tile("settings.biometric")->tap();
    settle();
    EXPECT_FALSE(state->isBiometricEnabled);
    EXPECT_EQ(tile("settings.biometric"), nullptr);

    // Where a check can run, the switch is there and switching on asks nothing more.
    PlatformRegistry::install<BiometricAuth>(std::make_unique<PassingBiometricAuth>());
    auto supported = stateFor(UserRole::farmer);
    open(*supported, 390, 1400);
    // The platform's answers come through coroutines, so events are run before the row is looked
    // up.
    settle();
    ASSERT_NE(tile("settings.biometric"), nullptr);
    tile("settings.biometric")->tap();
    settle();
    EXPECT_TRUE(supported->isBiometricEnabled);
    ASSERT_NE(find<MoreSwitch>("moreBiometricSwitch"), nullptr);
    EXPECT_TRUE(find<MoreSwitch>("moreBiometricSwitch")->isOn());
    saveSnapshot(m_window.get(), QStringLiteral("more_settings_biometric_on_390"));
    find<QPushButton>("moreLockButton")->click();
    settle();
    ASSERT_NE(find("moreLogoutDialog"), nullptr);
    EXPECT_EQ(labelText("logoutText"), QStringLiteral("Locking keeps this account available for PIN or fingerprint unlock. "
                                                      "Signing out removes this device session and requires SMS next time."));
    find<QPushButton>("logoutCancel")->click();
    settle();
    // The window goes first, so that no screen is left that could still ask the registry. The
    // registry is then emptied, because other tests here, such as the role test, expect no
    // biometric row.
    m_window.reset();
    PlatformRegistry::uninstall<BiometricAuth>();
}

// Taps the row at both widths and checks that the same sheet opens over the page without pushing a
// route.
TEST_F(MoreScreenTest, PinAndPhoneRowsOpenTheirSheets)
{
    struct SheetCase {
        UserRole role;
        const char *tileId;
        const char *sheet;
    } cases[] = {
        {UserRole::agrovet, "settings.change_pin", "changePinSheet"},
        {UserRole::farmer, "settings.change_phone", "updatePhoneSheet"},
    };
    for (const SheetCase &c : cases) {
        // A bottom sheet on a wide window as on a narrow one.
        for (const int width : {900, 560}) {
            auto state = stateFor(c.role);
            open(*state, width);
            tile(QString::fromLatin1(c.tileId))->tap();
            settle();
            QWidget *sheet = find(QString::fromLatin1(c.sheet));
            ASSERT_NE(sheet, nullptr) << c.tileId;
            EXPECT_TRUE(sheet->isVisible()) << c.tileId;
            // One drag handle (the modal's sheet's) and no close button of a dialog.
            int handles = 0;
            // Counts visible widgets in the whole window by the end of their name, so a handle
            // drawn by the sheet's content would be counted along with the one of the surrounding
            // modal and give 2.
            for (QWidget *w : m_window->findChildren<QWidget *>())
                handles += w->isVisible() && w->objectName().endsWith(QLatin1String("DragHandle"));
            EXPECT_EQ(handles, 1) << c.tileId << " at " << width;
            QWidget *close = sheet->findChild<QWidget *>(QStringLiteral("sheetCloseButton"));
            // The button may be missing or merely hidden; both count as not shown.
            EXPECT_TRUE(!close || !close->isVisible()) << c.tileId << " at " << width;
            // The phone sheet's countries: each its flag beside its dialling code.
            if (auto *countries = sheet->findChild<QComboBox *>(QStringLiteral("countryCodeBox"))) {
                // Only the phone sheet has this box, so the PIN sheet skips the block. The count
                // is asserted first because the lines after it index into the list.
                ASSERT_EQ(countries->count(), 8);
                EXPECT_EQ(countries->itemText(0), QStringLiteral("+254"));
                for (int i = 0; i < countries->count(); ++i)
                    EXPECT_FALSE(countries->itemIcon(i).isNull()) << countries->itemText(i).toStdString();
            }
            saveSnapshot(m_window.get(), QStringLiteral("more_%1_%2").arg(QString::fromLatin1(c.sheet)).arg(width));
            EXPECT_EQ(m_navigator->currentRoute(), QStringLiteral("/dashboard")) << c.tileId;
        }
    }
}

// A user of two workspaces sees the switch-role row with the role's mark and label.
TEST_F(MoreScreenTest, SwitchRoleChipCarriesTheRolesMark)
{
    const struct {
        UserRole role;
        const char *mark;
        QString label;
    } cases[] = {{UserRole::farmer, "\U0001F331", L10n::tr(QStringLiteral("role_farmer"))},
                 {UserRole::aggregator, "\U0001F4E6", L10n::tr(QStringLiteral("role_aggregator"))},
                 {UserRole::agrovet, "\U0001F3EA", L10n::tr(QStringLiteral("role_agrovet"))},
                 {UserRole::exporter, "\U0001F6A2", QStringLiteral("Exporter")}};
    for (const auto &c : cases) {
        auto state = stateFor(c.role);
        // Picks a second role that differs from the current one: a farmer gets the aggregator, the
        // others get the farmer.
        const UserRole other = c.role == UserRole::farmer ? UserRole::aggregator : UserRole::farmer;
        // The second workspace is given in two places, the list of assigned roles and a verified
        // enrolment stored under the role's name.
        state->assignedRoles.append(other);
        state->enrollmentsByRole.insert(other.name(), QVariantMap{{QStringLiteral("status"), QStringLiteral("verified")}});
        open(*state, 900);
        QWidget *chip = find("moreRoleChip");
        ASSERT_NE(chip, nullptr) << c.role.name().toStdString();
        // The mark is drawn as a picture, so it is compared through the accessible name: mark, one
        // blank, label.
        EXPECT_EQ(chip->accessibleName(), QString::fromUtf8(c.mark) + QLatin1Char(' ') + c.label);
        ASSERT_NE(chip->findChild<QLabel *>(QStringLiteral("pictogram")), nullptr);
        EXPECT_FALSE(chip->findChild<QLabel *>(QStringLiteral("pictogram"))->pixmap().isNull());
        const QStringList faults = VisualChecks::pageFaults(find("moreSettingsCard"));
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(MoreScreenTest, LanguageSheetSetsTheChosenLanguage)
{
    auto state = stateFor(UserRole::agrovet);
    open(*state, 900);
    tile("settings.language")->tap();
    settle();
    ASSERT_NE(find("moreLanguageSheet"), nullptr);
    EXPECT_TRUE(find<QPushButton>("languageOption_EN")->isChecked());
    // Each option shows its flag and its name.
    for (const char *name : {"languageOption_EN", "languageOption_SW"}) {
        EXPECT_FALSE(find<QPushButton>(QString::fromLatin1(name))->icon().isNull()) << name;
    }
    // Trimmed because only the name matters here, not blanks placed around it in the button.
    EXPECT_EQ(find<QPushButton>("languageOption_SW")->text().trimmed(), QStringLiteral("Kiswahili"));
    find<QPushButton>("languageOption_SW")->click();
    settle();
    EXPECT_EQ(state->language, QStringLiteral("Kiswahili"));
    // Other tests expect English texts, and L10n::tr is asked with a key alone, without a state,
    // so the language is put back before the test ends.
    state->setLanguage(QStringLiteral("English"));
}

TEST_F(MoreScreenTest, LegalSheetsShowTheRolesTexts)
{
    for (UserRole role : {UserRole::farmer, UserRole::exporter}) {
        auto state = stateFor(role);
        open(*state, 700, 900);
        tile("about.privacy")->tap();
        settle();
        EXPECT_EQ(labelText("legalTitle"), L10n::tr(QStringLiteral("privacy_policy")));
        EXPECT_EQ(labelText("legalText"), MoreLegalTexts::privacyPolicy(role));
        // The text stands in from the sheet's edges as its header and button do.
        QWidget *card = find("modalSheetCard") ? find("modalSheetCard") : find("modalDialogCard");
        QWidget *legal = find("legalText");
        ASSERT_TRUE(card && legal);
        // Converts the label's position into the card's coordinates, since its own are relative to
        // its direct parent. On a card 400 px wide the text must then lie between 16 and 384.
        const QRect inCard(legal->mapTo(card, QPoint(0, 0)), legal->size());
        EXPECT_GE(inCard.left(), 16);
        EXPECT_LE(inCard.right(), card->width() - 16);
        if (role == UserRole::farmer)
            saveSnapshot(m_window.get(), QStringLiteral("more_privacy_farmer"));
        // Both legal sheets use the name "legalText", so the first has to be closed and deleted
        // before the second opens, or the lookup could return the privacy text again.
        find<QPushButton>("legalClose")->click();
        settle();
        tile("about.terms")->tap();
        settle();
        EXPECT_EQ(labelText("legalText"), MoreLegalTexts::termsOfService(role));
        // Three blank-line breaks mean four paragraphs.
        EXPECT_EQ(labelText("legalText").count(QStringLiteral("\n\n")), 3);
    }
}

TEST_F(MoreScreenTest, PickersAndNoticesAreSheetsAtEveryWidthTheSignOutChoiceADialog)
{
    auto state = stateFor(UserRole::farmer);
    // Reference pictures are drawn through the icon functions at the expected size and colour.
    // Comparing whole images later checks shape, size and colour in one step.
    const QImage gavel = MoreIcon::label(QStringLiteral("gavel"), 22, MoreColors::green)->pixmap().toImage();
    const QImage logout = AppIcon::icon(QStringLiteral("logout"), 18, MoreColors::red).pixmap(18, 18).toImage();
    // Each helper requires its own card and the absence of the other, so a modal left over from
    // the step before fails the check as well.
    auto sheetShown = [this] { return find("modalSheetCard") != nullptr && find("modalDialogCard") == nullptr; };
    auto dialogShown = [this] { return find("modalDialogCard") != nullptr && find("modalSheetCard") == nullptr; };
    for (int width : {420, 1280}) {
        SCOPED_TRACE(width);
        MoreScreen *screen = open(*state, width);
        settle();
        auto *lock = find<QPushButton>("moreLockButton");
        ASSERT_NE(lock, nullptr);
        EXPECT_EQ(lock->icon().pixmap(18, 18).toImage(), logout);
        // The button's rectangle in the screen's coordinates, needed to compare its centre with
        // the middle of the screen.
        const QRect lockRect(lock->mapTo(screen, QPoint(0, 0)), lock->size());
        if (width >= 600) {
            // Centred, 380 px wide.
            EXPECT_EQ(lock->width(), 380);
            // Allows 30 px either way: on a screen 1280 px wide the centre may lie from 610 to
            // 670.
            EXPECT_NEAR(lockRect.center().x(), screen->width() / 2, 30);
        } else {
            EXPECT_GT(lock->width(), screen->width() - 100); // the full width
        }

        tile("about.privacy")->tap();
        settle();
        EXPECT_TRUE(sheetShown());
        ASSERT_NE(find<QLabel>("legalIcon"), nullptr);
        EXPECT_EQ(find<QLabel>("legalIcon")->pixmap().toImage(), gavel);
        saveSnapshot(m_window.get(), QStringLiteral("more_legal_sheet_%1").arg(width));
        find<QPushButton>("legalClose")->click();
        settle();

        tile("settings.language")->tap();
        settle();
        ASSERT_NE(find("moreLanguageSheet"), nullptr);
        EXPECT_TRUE(sheetShown());
        // English is already the language, and choosing it must still close the sheet: dialogShown
        // below fails while a sheet card is left.
        find<QPushButton>("languageOption_EN")->click();
        settle();

        find<QPushButton>("moreLockButton")->click();
        settle();
        ASSERT_NE(find("moreLogoutDialog"), nullptr);
        EXPECT_TRUE(dialogShown());
        saveSnapshot(m_window.get(), QStringLiteral("more_logout_dialog_%1").arg(width));
        find<QPushButton>("logoutCancel")->click();
        settle();
    }
}

// Runs both choices of the dialog against the same expectations: only the start route is left, the
// state is no longer authenticated and the session's phone is empty.
TEST_F(MoreScreenTest, LockAndSignOutEndOnTheStartRouteAlone)
{
    for (const char *action : {"logoutLock", "logoutSignOut"}) {
        auto state = stateFor(UserRole::farmer);
        open(*state, 900);
        // Fixes the starting point, so that the single "/" awaited below proves that the dashboard
        // was removed from the stack and cannot be reached by going back.
        ASSERT_EQ(m_navigator->routeStack(), (QStringList{"/", "/dashboard"}));
        find<QPushButton>("moreLockButton")->click();
        settle();
        ASSERT_NE(find("moreLogoutDialog"), nullptr);
        EXPECT_EQ(labelText("logoutTitle"), QStringLiteral("Secure this device"));
        find<QPushButton>(QString::fromLatin1(action))->click();
        // The end of the session may take several turns of the event loop, so the stack is polled
        // for up to 5 seconds instead of being read once after settle.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_navigator->routeStack() == QStringList{"/"}; }, 5000)) << action;
        EXPECT_FALSE(state->isAuthenticated);
        EXPECT_TRUE(state->sessionPhone.isEmpty());
    }
}

TEST_F(MoreScreenTest, UpdateRowShowsVersionAndOpensTheDialogForAKnownUpdate)
{
    auto state = stateFor(UserRole::agrovet);
    open(*state, 900);
    // Before the first check the row shows 1.0.0 and not the package's 2.3.0; the installed
    // version appears once check has run.
    EXPECT_EQ(infoValue("moreInfo_version"), QStringLiteral("1.0.0"));
    // The notifier is still loading: a turning spinner, not a still icon.
    EXPECT_NE(qobject_cast<BusySpinner *>(find("moreUpdateSpinner")), nullptr);

    // The row has to be in the table before check runs. Its version 2.4.0 and build 42 are above
    // the installed 2.3.0 and 41, which makes it an available update.
    m_backend.table("app_versions").insert(QJsonObject{{"platform", "windows"},
                                                       {"is_active", true},
                                                       {"version", "2.4.0"},
                                                       {"build_number", 42},
                                                       {"download_url", "https://downloads.example.org/s.exe"},
                                                       {"sha256", "00"},
                                                       {"file_size_bytes", 13107200}});
    runTask(m_updates->check());
    settle();
    EXPECT_EQ(infoValue("moreInfo_version"), QStringLiteral("2.3.0+41"));
    EXPECT_EQ(labelText("moreUpdateChip"), QStringLiteral("v2.4.0 available"));
    tile("about.check_updates")->tap();
    settle();
    auto *dialog = find<AppUpdateDialog>("appUpdateDialog");
    ASSERT_NE(dialog, nullptr);
    // With a known update the tap goes straight to the dialog, so no "up to date" message may
    // appear beside it.
    EXPECT_TRUE(snackTexts().isEmpty());
    // 13107200 bytes divided by 1024 twice is 12.5.
    EXPECT_EQ(labelText("updateSize"), QStringLiteral("Size: 12.5 MB"));
    EXPECT_EQ(labelText("updateInstalled"), QStringLiteral("Installed: v2.3.0+41"));
    saveSnapshot(dialog->window(), QStringLiteral("more_update_dialog_soft"));
    find<QPushButton>("updateLaterButton")->click();
    settle();
    EXPECT_EQ(find("appUpdateDialog"), nullptr);
}

// No row is inserted into "app_versions" here, so the check finds nothing newer and the tap
// answers with a message instead of a dialog.
TEST_F(MoreScreenTest, CheckingWithoutAnUpdateSaysUpToDate)
{
    auto state = stateFor(UserRole::farmer);
    open(*state, 900);
    runTask(m_updates->check());
    tile("about.check_updates")->tap();
    ASSERT_TRUE(QTest::qWaitFor([&] { return snackTexts().contains(QStringLiteral("Kavendu is up to date!")); }, 3000));
    EXPECT_EQ(find("appUpdateDialog"), nullptr);
    // The green snack bar of a success.
    bool green = false;
    // Text and tone are checked on the same bar, so a green bar with another message would not
    // pass. isValid matters because a missing property converts to 0, which could equal the number
    // of a tone.
    for (QWidget *bar : m_window->findChildren<QWidget *>(QStringLiteral("appSnackBar"))) {
        for (QLabel *l : bar->findChildren<QLabel *>())
            green = green || (l->text() == QLatin1String("Kavendu is up to date!")
                              && bar->property("tone").toInt() == int(AppSnackBar::Tone::success)
                              && bar->property("tone").isValid());
    }
    EXPECT_TRUE(green);
}

// While the hub's details load, a progress indicator stands in place of the rows.
TEST_F(MoreScreenTest, PendingProfileDetailsShowAProgressIndicator)
{
    MoreProfileProviders::setHubDashboardLoader([](AppState &) -> QCoro::Task<QVariantMap> {
        // settle does not wait for timers, so the load is still pending when the spinner is looked
        // up. The later wait of 5 seconds leaves room for these 1.5 seconds to pass.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1500)); // long enough to be seen pending
        co_return QVariantMap{{"owner_name", "Peter Kamau"}, {"active", true}};
    });
    auto state = stateFor(UserRole::aggregator);
    MoreScreen *screen = open(*state, 900, 1600);
    // Opens the details section, the place where the spinner and later the rows appear.
    screen->setDetailsExpanded(true);
    settle();
    EXPECT_NE(qobject_cast<BusySpinner *>(find("moreDetailsLoading")), nullptr);
    EXPECT_EQ(find<InfoTile>("infoTile"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<InfoTile>("infoTile") != nullptr; }, 5000));
    EXPECT_EQ(find("moreDetailsLoading"), nullptr);
}

// Counts loader calls to tell a cached result from a new load. Exact counts are expected at each
// step, so a load too many fails as surely as one too few.
TEST_F(MoreScreenTest, CachedProfileLoadsAreDroppedOnRoleChangeAndRefresh)
{
    int hubLoads = 0, exporterLoads = 0;
    MoreProfileProviders::setHubDashboardLoader([&](AppState &) -> QCoro::Task<QVariantMap> {
        ++hubLoads;
        co_return QVariantMap{{"owner_name", "Peter Kamau"}, {"active", true}};
    });
    MoreProfileProviders::setExporterApplicationsLoader([&](AppState &) -> QCoro::Task<QList<QVariantMap>> {
        ++exporterLoads;
        co_return QList<QVariantMap>{};
    });
    auto state = stateFor(UserRole::aggregator);
    // Gives the user a verified exporter enrolment as well, to go with the switch to that role
    // further down.
    state->enrollmentsByRole.insert(QStringLiteral("exporter"), QVariantMap{{"status", "verified"}});
    MoreScreen *screen = open(*state, 900, 1600);
    screen->setDetailsExpanded(true);
    settle();
    EXPECT_EQ(hubLoads, 1);
    EXPECT_EQ(find<QPushButton>("moreDetailsToggle")->text().left(4), QStringLiteral("Hide"));
    ASSERT_NE(find<InfoTile>("infoTile"), nullptr);
    state->notifyListeners();
    settle();
    EXPECT_EQ(hubLoads, 1); // rebuilds reuse the cached load

    state->currentRole = UserRole::exporter;
    state->notifyListeners();
    settle();
    EXPECT_EQ(exporterLoads, 1);
    state->currentRole = UserRole::aggregator;
    state->notifyListeners();
    settle();
    // The hub was loaded once before the switch to exporter and back. A cache that survived the
    // role change would leave this count at 1.
    EXPECT_EQ(hubLoads, 2);

    find<QToolButton>("moreRefreshButton")->click();
    settle();
    EXPECT_EQ(hubLoads, 3);
    // A plain notification left the count unchanged earlier, so the rise from 3 to 4 comes from
    // the new revision and not from notifyListeners itself.
    state->workspaceRevision += 1;
    state->notifyListeners();
    settle();
    EXPECT_EQ(hubLoads, 4);
}

} // namespace
