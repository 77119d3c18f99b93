/*
 * Pushes named routes onto a navigator and checks what the gate in front of a page shows for a
 * given user state, and how the user gets back out. The fixture installs a factory that builds a
 * ShellPageHost on the test's state, so a pushed route ends up as the navigator's current widget
 * and can be asked what it shows. The tests set the state first, push, settle and then read the
 * host; later changes of state reach an open host through notifyListeners(). RouteTable holds the
 * factory outside the fixture, so it is set before a test and emptied after it.
 */
#include "services/app_state.h"
#include "shell_fixture.h"

#include "navigation/navigator.h"
#include "navigation/route_table.h"
#include "screens/shell/shell_page_host.h"
#include "theme/app_theme.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// Named routes behind a processing or agrovet activity gate, opened on a navigator whose
// routes are the application's table.
class GatedRouteTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        registerPages({QStringLiteral("ParchmentDispatchScreen"), QStringLiteral("CatalogManagementScreen"),
                       QStringLiteral("MainTabWrapperScreen")});
        AppState *s = state.get();
        // The lambda keeps a plain pointer to the state, so it must not stay installed longer than
        // the state lives; TearDown() replaces it with an empty one.
        RouteTable::setGatedPageFactory([s](const RouteTable::RouteEntry &entry, const QVariantMap &values, QWidget *parent) {
            return static_cast<QWidget *>(ShellPageHost::forRoute(*s, entry, values, parent));
        });
        navigator = std::make_unique<Navigator>();
        navigator->resize(900, 700);
        RouteTable::registerAll(*navigator);
        // The dashboard is the bottom of the stack: leaving a gated route has to end at exactly
        // this one entry.
        navigator->resetTo(QStringLiteral("/dashboard"));
        navigator->show();
    }
    void TearDown() override
    {
        // Order matters here: the open hosts follow the state, so they go first, then the factory
        // that captured it, and the base fixture comes last.
        navigator.reset();
        RouteTable::setGatedPageFactory({});
        ShellFixture::TearDown();
    }
    // Null when the current widget is no ShellPageHost, hence the ASSERT_NE before a test relies
    // on it.
    ShellPageHost *openedHost() const { return qobject_cast<ShellPageHost *>(navigator->currentWidget()); }

    std::unique_ptr<Navigator> navigator;
};

TEST_F(GatedRouteTest, ADeniedDutyShowsTheDenialPageWhoseGoBackLeavesTheRoute)
{
    signIn(UserRole::aggregator, "verified");
    state->processorApplicationStatus = QStringLiteral("approved");
    state->hasFacilityStaffWorkspaceAccess = true;
    // The application is approved and workspace access is given, so what is left to deny is the
    // duty: quality_grader does not open this route, dispatcher does further down.
    state->facilityRoles = {QStringLiteral("quality_grader")};
    navigator->pushNamed(QStringLiteral("/aggregator/mill-dispatch"));
    settle();
    ShellPageHost *host = openedHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->shown(), ShellPageHost::Shown::processingDenied);
    // The way back is outlined, not a second filled action.
    auto *goBack = host->findChild<QPushButton *>(QStringLiteral("gateGoBackButton"));
    ASSERT_NE(goBack, nullptr);
    EXPECT_EQ(goBack->property(AppTheme::Role::property).toString(), QLatin1String(AppTheme::Role::secondaryButton));
    saveSnapshot(navigator.get(), QStringLiteral("route_gate_denied"));

    // The gate follows the state while it shows: the duty granted, the screen appears.
    state->facilityRoles = {QStringLiteral("dispatcher")};
    // Writing the field tells nobody, the call does. There is no settle() after it, so the host
    // has to swap its content before notifyListeners() returns.
    state->notifyListeners();
    EXPECT_EQ(host->shown(), ShellPageHost::Shown::page);
    EXPECT_EQ(host->content()->objectName(), QStringLiteral("page:ParchmentDispatchScreen"));

    state->facilityRoles.clear();
    state->notifyListeners();
    ASSERT_EQ(host->shown(), ShellPageHost::Shown::processingDenied);
    // Looked up again because the page replaced the first denial in between; the earlier goBack
    // pointer belongs to content that is no longer shown.
    auto *back = host->content()->findChild<QPushButton *>(QStringLiteral("gateGoBackButton"));
    ASSERT_NE(back, nullptr);
    back->click();
    settle();
    EXPECT_EQ(navigator->routeStack(), QStringList{QStringLiteral("/dashboard")});
}

TEST_F(GatedRouteTest, ApprovalLockAndAgrovetLockOfferAWayBackOnlyAsARoute)
{
    signIn(UserRole::aggregator, "verified");
    state->processorApplicationStatus = QStringLiteral("submitted");
    navigator->pushNamed(QStringLiteral("/aggregator/parchment-dispatch"));
    settle();
    ASSERT_NE(openedHost(), nullptr);
    EXPECT_EQ(openedHost()->shown(), ShellPageHost::Shown::processingLock);
    EXPECT_NE(openedHost()->content()->findChild<QPushButton *>(QStringLiteral("gateGoBackButton")), nullptr);

    // The agrovet lock is headed by a title bar with the feature's name, its one button the
    // registration status; as a route the bar's back arrow leaves it.
    navigator->resetTo(QStringLiteral("/dashboard"));
    // The stack is back at the dashboard before the user changes, so the route stack checked at
    // the end is that of the catalog route alone.
    signIn(UserRole::agrovet, "submitted");
    navigator->pushNamed(QStringLiteral("/agrovet/catalog"));
    settle();
    ASSERT_NE(openedHost(), nullptr);
    EXPECT_EQ(openedHost()->shown(), ShellPageHost::Shown::agrovetLock);
    QWidget *lock = openedHost()->content();
    ASSERT_NE(lock->findChild<QWidget *>(QStringLiteral("agrovetLockPageAppBar")), nullptr);
    EXPECT_EQ(lock->findChild<QLabel *>(QStringLiteral("agrovetLockPageCaption"))->text(), QStringLiteral("Catalog management"));
    EXPECT_EQ(lock->findChild<QPushButton *>(QStringLiteral("gateGoBackButton")), nullptr);
    QStringList buttons;
    // findChildren() searches the whole tree, so a second action anywhere in the lock would
    // lengthen the list. The bar's arrow is left out as it is checked on its own below.
    for (const QPushButton *button : lock->findChildren<QPushButton *>())
        if (button->objectName() != QLatin1String("topBarBackButton"))
            buttons.append(button->text());
    EXPECT_EQ(buttons, QStringList{QStringLiteral("View registration status")});
    saveSnapshot(navigator.get(), QStringLiteral("route_gate_agrovet_lock"));
    auto *back = lock->findChild<QPushButton *>(QStringLiteral("topBarBackButton"));
    ASSERT_NE(back, nullptr);
    back->click();
    settle();
    EXPECT_EQ(navigator->routeStack(), QStringList{QStringLiteral("/dashboard")});

    // The same page in the shell has the bar but no way back: it is a tab, not a route.
    ShellPageHost inShell(*state, ShellPage{QStringLiteral("CatalogManagementScreen"), {}, {}, QStringLiteral("Catalog management")});
    // This host is built straight from a ShellPage, with no route or navigator, while the state
    // still holds the agrovet whose registration is submitted: the lock is the same, the way back
    // is not.
    EXPECT_EQ(inShell.shown(), ShellPageHost::Shown::agrovetLock);
    EXPECT_NE(inShell.content()->findChild<QWidget *>(QStringLiteral("agrovetLockPageAppBar")), nullptr);
    EXPECT_EQ(inShell.content()->findChild<QPushButton *>(QStringLiteral("gateGoBackButton")), nullptr);
    EXPECT_EQ(inShell.content()->findChild<QPushButton *>(QStringLiteral("topBarBackButton")), nullptr);
}

} // namespace
