// The processing gate of the named routes: who sees which screen, the approval-lock page
// or the denial page (with its texts and buttons), for each kind of user, facility type
// and processor application status; what the lock page's buttons do on the navigator;
// and the grade dispatch route handing its facility on to its screen.
#include "services/app_state.h"
#include "shell_fixture.h"

#include "navigation/navigator.h"
#include "navigation/route_table.h"
#include "screens/shell/shell_page_host.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

using Shown = ShellPageHost::Shown;

// become() turns each value into state: owner is the one kind without staff workspace access, and
// plainStaff has that access but no role or duty.
enum class GateUser { owner, manager, operatorStaff, qualityStaff, dispatcherStaff, plainStaff };

// One row of the matrix, filled by position, so a new or moved field means touching each row of
// the table below.
struct GateMatrixCase
{
    // Becomes the test's name suffix, so it must be unique and made of letters, digits or
    // underscores; GateMatrix also compares it to choose the snapshots.
    const char *name;
    GateUser user;
    const char *facilityType;
    const char *status;
    const char *route;
    Shown shown;
    const char *heading; // lock or denial heading; empty for the screen
    // The marker "*update*" stands for kGateUpdateBody; anything else is compared as written.
    const char *text;    // lock body or denial text
    const char *primary; // the lock page's primary button; empty: none
};

class ProcessingGateTest : public ShellFixture, public ::testing::WithParamInterface<GateMatrixCase>
{
protected:
    // The base runs first because it clears the page registry and creates the state; pages
    // registered or a state pointer taken before it would be lost.
    void SetUp() override
    {
        ShellFixture::SetUp();
        registerPages({QStringLiteral("ParchmentDispatchScreen"), QStringLiteral("GradeDispatchScreen"),
                       QStringLiteral("ProcessingRunsScreen"), QStringLiteral("QualityReleasesScreen"),
                       QStringLiteral("ProcessorRegistrationScreen"), QStringLiteral("FacilityStaffScreen"),
                       QStringLiteral("ProcessingWorkbenchScreen"), QStringLiteral("MainTabWrapperScreen")});
        // A plain pointer for the factory to capture. RouteTable keeps that factory beyond this
        // object, so it is valid only until TearDown swaps in an empty one.
        AppState *s = state.get();
        RouteTable::setGatedPageFactory([s](const RouteTable::RouteEntry &entry, const QVariantMap &values, QWidget *parent) {
            return static_cast<QWidget *>(ShellPageHost::forRoute(*s, entry, values, parent));
        });
        navigator = std::make_unique<Navigator>();
        navigator->resize(900, 700);
        RouteTable::registerAll(*navigator);
        // Leaves a route under whatever a test pushes, so that "Go back" has something to return
        // to and the stack checks have a known bottom entry.
        navigator->resetTo(QStringLiteral("/dashboard"));
        navigator->show();
    }
    // Runs from user to used: the hosts inside the navigator were built on the state, and so was
    // the factory, so both go before the base fixture destroys it.
    void TearDown() override
    {
        navigator.reset();
        RouteTable::setGatedPageFactory({});
        ShellFixture::TearDown();
    }

    // Rewrites each field the cases vary, so nothing is left from an earlier call. For example
    // operatorStaff, "wet_mill", "under_review" gives staff access, no manager flag and the single
    // duty processing_operator. It does not notify listeners, so call it before the route is
    // opened.
    void become(GateUser user, const char *facilityType, const char *status)
    {
        // "verified" is the status of the aggregator enrolment; the processor application has its
        // own status, set two lines below.
        signIn(UserRole::aggregator, "verified");
        state->activePrimaryFacilityType = QString::fromLatin1(facilityType);
        state->processorApplicationStatus = QString::fromLatin1(status);
        state->hasFacilityStaffWorkspaceAccess = user != GateUser::owner;
        // A manager is expressed twice, by this flag and by the facility_manager role inserted
        // below; keep the two in step.
        state->isFacilityManager = user == GateUser::manager;
        state->departmentDuties.clear();
        state->facilityRoles.clear();
        if (user == GateUser::manager)
            state->facilityRoles.insert(QStringLiteral("facility_manager"));
        if (user == GateUser::operatorStaff)
            state->departmentDuties.insert(QStringLiteral("processing_operator"));
        if (user == GateUser::qualityStaff)
            state->departmentDuties.insert(QStringLiteral("quality_approver"));
        if (user == GateUser::dispatcherStaff)
            state->facilityRoles.insert(QStringLiteral("dispatcher"));
    }
    // Null when the top widget is not a ShellPageHost, so a gated route must be on top before the
    // result is dereferenced.
    ShellPageHost *openedHost() const { return qobject_cast<ShellPageHost *>(navigator->currentWidget()); }
    // A missing label reads as an empty string, so a comparison with a real text fails with a
    // message instead of crashing.
    QString textOf(const char *name) const
    {
        auto *label = openedHost()->content()->findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QString();
    }

    std::unique_ptr<Navigator> navigator;
};

// The body for the status "changes_requested", which the page spells with a space instead of the
// underscore.
const QString kGateUpdateBody = QStringLiteral(
    "This facility's processor registration is changes requested. Please update your registration or compliance "
    "documents to restore operational access.");

// The user is set up before the push, so the host meets the finished state when it is built. The
// checks then go from the kind of page to its bar, texts and buttons.
TEST_P(ProcessingGateTest, GateMatrix)
{
    const GateMatrixCase &c = GetParam();
    become(c.user, c.facilityType, c.status);
    navigator->pushNamed(QString::fromLatin1(c.route));
    settle();
    ShellPageHost *host = openedHost();
    ASSERT_NE(host, nullptr);
    // Fatal on a mismatch, because everything below picks its object names from the expected kind.
    ASSERT_EQ(host->shown(), c.shown);
    // registerPages() names its labels "page:<class>", so the prefix tells a registered screen
    // from a gate page. Such rows leave their text fields empty, and the test ends here.
    if (c.shown == Shown::page) {
        EXPECT_TRUE(host->content()->objectName().startsWith(QStringLiteral("page:")));
        return;
    }
    const bool lock = c.shown == Shown::processingLock;
    // Both gate pages name their parts alike, so this prefix plus "AppBar" or "Caption" finds the
    // widget on either one.
    const char *page = lock ? "processingLockPage" : "processingDeniedPage";
    EXPECT_EQ(textOf(lock ? "processingLockPageCaption" : "processingDeniedPageCaption"), QStringLiteral("Access restricted"));
    // The title stands in the page's app bar, across its top.
    QWidget *bar = host->content()->findChild<QWidget *>(QLatin1String(page) + QStringLiteral("AppBar"));
    ASSERT_NE(bar, nullptr);
    // Mapped into the content's coordinates, so the check holds however deeply the bar is nested.
    EXPECT_EQ(bar->mapTo(host->content(), QPoint(0, 0)).y(), 0);
    EXPECT_TRUE(bar->isAncestorOf(host->content()->findChild<QLabel *>(QLatin1String(page) + QStringLiteral("Caption"))));
    EXPECT_EQ(textOf(lock ? "processingLockPageHeading" : "processingDeniedPageHeading"), QString::fromUtf8(c.heading)) << page;
    const QString expectedText = QString::fromUtf8(c.text) == QLatin1String("*update*") ? kGateUpdateBody
                                                                                        : QString::fromUtf8(c.text);
    EXPECT_EQ(textOf(lock ? "processingLockPageText" : "processingDeniedPageText"), expectedText);
    // Searched for on the denial page too: the denial rows have an empty primary, so finding the
    // button there fails the test.
    auto *primary = host->content()->findChild<QPushButton *>(QStringLiteral("processingLockAction"));
    // Reads the first character, which is the terminator for "". The field must therefore never be
    // null.
    if (*c.primary) {
        ASSERT_NE(primary, nullptr);
        EXPECT_EQ(primary->text(), QString::fromUtf8(c.primary));
    } else {
        EXPECT_EQ(primary, nullptr);
    }
    // Expected on the lock page and the denial page alike, under one object name.
    auto *back = host->content()->findChild<QPushButton *>(QStringLiteral("gateGoBackButton"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), QStringLiteral("Go back"));
    // One lock page with a primary button and one denial page are enough to picture both layouts.
    if (qstrcmp(c.name, "managerChangesRequested") == 0 || qstrcmp(c.name, "ownerHubRuns") == 0)
        saveSnapshot(navigator.get(), QStringLiteral("processing_gate_") + QString::fromLatin1(c.name));
}

// Expected for "under_review" as well as "submitted".
constexpr const char *kPending = "Processor approval pending";
constexpr const char *kPendingBody = "This facility has submitted a processor registration that is currently awaiting "
                                     "review. Processing operations will unlock once approved.";
// Expected for "draft" and also for "renewal_pending", so a renewal in progress reads like a
// registration not yet made.
constexpr const char *kRequired = "Processor registration required";
constexpr const char *kRequiredBody = "Processing operations are locked until this facility completes processor "
                                      "registration and obtains approval.";
// The heading shared by all the denial rows; they differ in the text that names the access to ask
// for.
constexpr const char *kDenied = "This workspace is not assigned to you.";

// Many rows differ from a neighbour in one input. ownerSubmitted and ownerHubMillDispatch change
// only the status, and the lock gives way to the page; ownerWetMillMillDispatch then changes only
// the facility type and is denied. operatorUnderReview shows the lock winning although the user
// holds the duty, and without a primary button, which owner and manager rows do get. The
// NeverLocked rows use "not_started" to show that the staff route ignores the application status.
INSTANTIATE_TEST_SUITE_P(
    Routes, ProcessingGateTest,
    ::testing::Values(
        GateMatrixCase{"operatorUnderReview", GateUser::operatorStaff, "wet_mill", "under_review",
                       "/aggregator/processing-runs", Shown::processingLock, kPending, kPendingBody, ""},
        GateMatrixCase{"managerChangesRequested", GateUser::manager, "wet_mill", "changes_requested",
                       "/aggregator/processing-runs", Shown::processingLock, "Processor registration requires update",
                       "*update*", "Review Application"},
        GateMatrixCase{"managerRenewalPending", GateUser::manager, "dry_mill", "renewal_pending",
                       "/aggregator/quality-releases", Shown::processingLock, kRequired, kRequiredBody,
                       "Start Registration"},
        GateMatrixCase{"ownerDraft", GateUser::owner, "collection_hub", "draft", "/aggregator/processing-workbench",
                       Shown::processingLock, kRequired, kRequiredBody, "Start Registration"},
        GateMatrixCase{"ownerSubmitted", GateUser::owner, "collection_hub", "submitted", "/aggregator/mill-dispatch",
                       Shown::processingLock, kPending, kPendingBody, "View Application Status"},
        GateMatrixCase{"ownerHubMillDispatch", GateUser::owner, "collection_hub", "approved",
                       "/aggregator/mill-dispatch", Shown::page, "", "", ""},
        GateMatrixCase{"ownerHubRuns", GateUser::owner, "collection_hub", "approved", "/aggregator/processing-runs",
                       Shown::processingDenied, kDenied,
                       "Ask your facility manager for an active Processing Operator duty.", ""},
        GateMatrixCase{"ownerWetMillMillDispatch", GateUser::owner, "wet_mill", "approved", "/aggregator/mill-dispatch",
                       Shown::processingDenied, kDenied,
                       "Ask your facility manager for Facility Manager, Processing Operator, or Dispatcher access.", ""},
        GateMatrixCase{"managerDryMillParchmentDispatch", GateUser::manager, "dry_mill", "approved",
                       "/aggregator/parchment-dispatch", Shown::processingDenied, kDenied,
                       "Ask your facility manager for Facility Manager, Processing Operator, or Dispatcher access.", ""},
        GateMatrixCase{"dispatcherWetMillMillDispatch", GateUser::dispatcherStaff, "wet_mill", "approved",
                       "/aggregator/mill-dispatch", Shown::page, "", "", ""},
        GateMatrixCase{"qualityWetMillGradeDispatch", GateUser::qualityStaff, "wet_mill", "approved",
                       "/aggregator/grade-dispatch", Shown::processingDenied, kDenied,
                       "Ask your facility manager for Facility Manager, Processing Operator, or Quality Approver access.",
                       ""},
        GateMatrixCase{"qualityDryMillGradeDispatch", GateUser::qualityStaff, "dry_mill", "submitted",
                       "/aggregator/grade-dispatch", Shown::page, "", "", ""},
        GateMatrixCase{"qualityReleases", GateUser::qualityStaff, "dry_mill", "approved", "/aggregator/quality-releases",
                       Shown::page, "", "", ""},
        GateMatrixCase{"operatorQualityReleases", GateUser::operatorStaff, "dry_mill", "approved",
                       "/aggregator/quality-releases", Shown::processingDenied, kDenied,
                       "Ask your facility manager for an active Quality Approver duty.", ""},
        GateMatrixCase{"ownerRegistrationAnyStatus", GateUser::owner, "wet_mill", "rejected", "/aggregator/processing",
                       Shown::page, "", "", ""},
        GateMatrixCase{"staffRegistration", GateUser::operatorStaff, "wet_mill", "approved", "/aggregator/processing",
                       Shown::processingDenied, kDenied, "Ask your facility manager for a Facility Manager assignment.",
                       ""},
        GateMatrixCase{"staffFacilityStaffNeverLocked", GateUser::plainStaff, "wet_mill", "not_started",
                       "/aggregator/facility-staff", Shown::processingDenied, kDenied,
                       "Ask your facility manager for a Facility Manager assignment.", ""},
        GateMatrixCase{"managerFacilityStaffNeverLocked", GateUser::manager, "wet_mill", "not_started",
                       "/aggregator/facility-staff", Shown::page, "", "", ""}),
    [](const ::testing::TestParamInfo<GateMatrixCase> &info) { return std::string(info.param.name); });

using ProcessingGateNavigationTest = ProcessingGateTest;

// Follows the lock page's primary button from the click to the screen it opens.
TEST_F(ProcessingGateNavigationTest, PrimaryButtonReplacesTheRouteWithTheRegistration)
{
    become(GateUser::manager, "wet_mill", "changes_requested");
    navigator->pushNamed(QStringLiteral("/aggregator/processing-runs"));
    settle();
    ASSERT_EQ(openedHost()->shown(), Shown::processingLock);
    openedHost()->content()->findChild<QPushButton *>(QStringLiteral("processingLockAction"))->click();
    settle();
    // Two entries prove a replacement; a plain push would have left processing-runs between them
    // as a third.
    EXPECT_EQ(navigator->routeStack(),
              (QStringList{QStringLiteral("/dashboard"), QStringLiteral("/aggregator/processing")}));
    // The registration's own gate lets the manager in without the approval lock.
    ASSERT_NE(openedHost(), nullptr);
    EXPECT_EQ(openedHost()->shown(), Shown::page);
}

// Presses the same button twice: first with the gated route alone on the stack, then with the
// dashboard beneath it.
TEST_F(ProcessingGateNavigationTest, GoBackPopsOnlyWhenARouteLiesBelow)
{
    become(GateUser::operatorStaff, "wet_mill", "under_review");
    // resetTo() drops the dashboard that SetUp opened, which makes the gated route the only entry.
    navigator->resetTo(QStringLiteral("/aggregator/processing-runs"));
    settle();
    ASSERT_EQ(openedHost()->shown(), Shown::processingLock);
    openedHost()->content()->findChild<QPushButton *>(QStringLiteral("gateGoBackButton"))->click();
    settle();
    // The only route stays where it is.
    EXPECT_EQ(navigator->routeStack(), QStringList{QStringLiteral("/aggregator/processing-runs")});
    ASSERT_NE(openedHost(), nullptr);
    EXPECT_EQ(openedHost()->shown(), Shown::processingLock);

    navigator->resetTo(QStringLiteral("/dashboard"));
    navigator->pushNamed(QStringLiteral("/aggregator/processing-runs"));
    settle();
    openedHost()->content()->findChild<QPushButton *>(QStringLiteral("gateGoBackButton"))->click();
    settle();
    EXPECT_EQ(navigator->routeStack(), QStringList{QStringLiteral("/dashboard")});
}

// Passes route arguments through the gate and reads what reached the screen, first with a map and
// then with a bare string.
TEST_F(ProcessingGateNavigationTest, GradeDispatchGateHandsItsFacilityToTheScreen)
{
    // "not_started" does not lock grade dispatch for a dry mill, so the page opens and its values
    // can be read.
    become(GateUser::manager, "dry_mill", "not_started");
    navigator->pushNamed(QStringLiteral("/aggregator/grade-dispatch"),
                         QVariantMap{{QStringLiteral("dispatching_facility_id"), 42},
                                     {QStringLiteral("dispatching_facility_name"), QStringLiteral("Karatina Dry Mill")}});
    settle();
    ASSERT_EQ(openedHost()->shown(), Shown::page);
    const QVariantMap values = openedHost()->content()->property("values").toMap();
    // The number 42 goes in and the text "42" is expected out.
    EXPECT_EQ(values.value(QStringLiteral("dispatching_facility_id")), QVariant(QStringLiteral("42")));
    EXPECT_EQ(values.value(QStringLiteral("dispatching_facility_name")), QVariant(QStringLiteral("Karatina Dry Mill")));

    // Not a map: neither is handed on.
    navigator->pushNamed(QStringLiteral("/aggregator/grade-dispatch"), QStringLiteral("FAC-1"));
    settle();
    const QVariantMap none = openedHost()->content()->property("values").toMap();
    // Asks for the key itself, since value() would return an empty variant for a missing key and
    // hide the difference.
    EXPECT_FALSE(none.contains(QStringLiteral("dispatching_facility_id")));
    EXPECT_FALSE(none.contains(QStringLiteral("dispatching_facility_name")));
}

// Takes one open host from lock to page to denial by state changes alone, without navigating.
TEST_F(ProcessingGateNavigationTest, GateFollowsTheStateWhileItShows)
{
    become(GateUser::qualityStaff, "dry_mill", "submitted");
    navigator->pushNamed(QStringLiteral("/aggregator/quality-releases"));
    settle();
    // The same pointer is used to the end: the host has to switch its content, not be replaced.
    ShellPageHost *host = openedHost();
    ASSERT_EQ(host->shown(), Shown::processingLock);
    state->processorApplicationStatus = QStringLiteral("approved");
    // No settle() follows, so the host must have switched by the time this call returns.
    state->notifyListeners();
    EXPECT_EQ(host->shown(), Shown::page);
    // With the approval still in place, losing the duty leads to the denial page, not back to the
    // lock.
    state->departmentDuties.clear();
    state->notifyListeners();
    EXPECT_EQ(host->shown(), Shown::processingDenied);
}

} // namespace
