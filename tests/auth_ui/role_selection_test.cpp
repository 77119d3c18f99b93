/*
 * Drives the role selection screen as a route on a Navigator inside a visible window, over a
 * detached app state. A test puts enrolment rows into that state, opens the screen in one mode,
 * then reads back which cards, buttons and effects exist, which role is selected and which route
 * is current. Rows and the current role go in before the screen opens; the one test that changes
 * them later does so to make a selection stale. The window is destroyed before the state, because
 * the screens are built on a reference to it.
 */
#include "auth_ui_fixture.h"
#include "theme/app_theme.h"
#include "navigation/navigator.h"
#include "screens/auth/role_selection_screen.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Carries only the two keys these tests vary; enroll() reads "role" back out of the row to file it
// under that role.
QVariantMap enrollment(const QString &role, const QString &status)
{
    return {{QStringLiteral("role"), role}, {QStringLiteral("status"), status}};
}

class RoleSelectionTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first and its tear-down last, so everything made here lives inside
        // the base fixture's lifetime.
        PlatformFixture::SetUp();
        AppTheme::applyLightTheme();
        m_ui.make(tempPath(QStringLiteral("store")));
        m_ui.state->isOnline = false;
        m_window = new QWidget;
        m_window->resize(900, 760);
        auto *layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new Navigator(m_window);
        layout->addWidget(m_navigator);
        // The target routes are bare widgets: the tests compare route names, so no real dashboard
        // or router has to be built.
        for (const char *route : {"/", "/dashboard", "/post_auth_router", "/kyc_onboarding", "/aggregator/register"}) {
            m_navigator->registerRoute(QString::fromLatin1(route), [](const QVariant &, QWidget *parent) {
                return new QWidget(parent);
            });
        }
        // Shown before a page is pushed, because a child of a hidden window reports isVisible() as
        // false and cardRoles() would then return nothing.
        m_window->show();
    }
    void TearDown() override
    {
        // Takes the navigator and its pages along as children. It has to happen before
        // m_ui.reset(), since the pages hold a reference to the state.
        delete m_window;
        QCoreApplication::processEvents();
        m_ui.reset();
        PlatformFixture::TearDown();
    }
    // Call it before open(). The assigned roles are derived from the rows in one step after the
    // loop, so a row inserted without that refresh would leave the two out of step.
    void enroll(std::initializer_list<QVariantMap> rows)
    {
        for (const QVariantMap &row : rows)
            m_ui.state->enrollmentsByRole.insert(row.value(QStringLiteral("role")).toString(), row);
        m_ui.state->refreshAssignedRolesFromEnrollments();
    }
    // Registers the route anew on each call, so a second open() in one test can ask for another
    // mode under the same name. The result is null when the current page is not a
    // RoleSelectionScreen.
    RoleSelectionScreen *open(RoleSelectionMode mode, bool onTopOfAnotherPage = false)
    {
        const QString name = QStringLiteral("/role_screen");
        // The mode is captured by value because the navigator runs this factory after the
        // argument's own scope may have ended.
        m_navigator->registerRoute(name, [this, mode](const QVariant &, QWidget *parent) {
            return new RoleSelectionScreen(*m_ui.state, mode, parent);
        });
        // Puts a page underneath, so that leaving the role screen has somewhere to pop back to.
        if (onTopOfAnotherPage)
            m_navigator->pushNamed(QStringLiteral("/"));
        m_navigator->pushNamed(name);
        return qobject_cast<RoleSelectionScreen *>(m_navigator->currentWidget());
    }
    // Searches the whole window and keeps the visible cards only, so hidden ones do not count. The
    // list follows the order of the widgets, which lets a test check order and content in one
    // comparison.
    QStringList cardRoles(const QString &objectName) const
    {
        QStringList roles;
        for (QWidget *card : m_window->findChildren<QWidget *>(objectName)) {
            if (card->isVisible())
                roles.append(card->property("role").toString());
        }
        return roles;
    }

    DetachedState m_ui;
    QPointer<QWidget> m_window;
    // Owned by m_window through the parent link, so it is not deleted on its own.
    Navigator *m_navigator = nullptr;
};

TEST_F(RoleSelectionTest, ModesPickTheirTexts)
{
    struct Case {
        RoleSelectionMode mode;
        QString text;
        QString title;
    };
    for (const Case &c : {Case{RoleSelectionMode::onboarding, QStringLiteral("onboarding"), QStringLiteral("role_select_title")},
                          Case{RoleSelectionMode::switching, QStringLiteral("switching"), QStringLiteral("role_switch_title")},
                          Case{RoleSelectionMode::signIn, QStringLiteral("signIn"), QStringLiteral("role_signin_title")}}) {
        EXPECT_EQ(roleSelectionModeFromText(c.text), c.mode);
        EXPECT_EQ(RoleSelectionScreen::titleKey(c.mode), c.title);
    }
    // Switching has its own title but the description key still reads "role_select_description".
    EXPECT_EQ(RoleSelectionScreen::descriptionKey(RoleSelectionMode::switching), QStringLiteral("role_select_description"));
    // An unknown text falls back to onboarding instead of failing.
    EXPECT_EQ(roleSelectionModeFromText(QStringLiteral("other")), RoleSelectionMode::onboarding);
}

TEST_F(RoleSelectionTest, OnboardingWithoutEnrolmentsOffersEveryRole)
{
    RoleSelectionScreen *screen = open(RoleSelectionMode::onboarding);
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(Ui::find(m_window, QStringLiteral("roleRegisterPrompt")), nullptr);
    EXPECT_EQ(Ui::find(m_window, QStringLiteral("roleContinueButton")), nullptr) << "no workspace role, no Continue";
    EXPECT_EQ(cardRoles(QStringLiteral("registerRoleCard")),
              (QStringList{QStringLiteral("farmer"), QStringLiteral("aggregator"), QStringLiteral("agrovet"), QStringLiteral("exporter")}));
    // The content fades in once: the snapshot is taken when it is fully shown.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Ui::find(m_window, QStringLiteral("rolePanel"))->graphicsEffect(); }, 3000));
    saveSnapshot(m_window, QStringLiteral("role_selection_onboarding"));
}

TEST_F(RoleSelectionTest, TheContentFadesInAndContinueBrightensWithASelection)
{
    enroll({enrollment(QStringLiteral("farmer"), QStringLiteral("verified"))});
    RoleSelectionScreen *screen = open(RoleSelectionMode::onboarding);
    QWidget *panel = Ui::find(m_window, QStringLiteral("rolePanel"));
    // Read straight after open(), with no events processed in between, because the effect is taken
    // off the panel once the fade has ended.
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(panel->graphicsEffect());
    ASSERT_NE(fade, nullptr) << "the content starts faded out";
    EXPECT_LT(fade->opacity(), 1.0);
    EXPECT_TRUE(QTest::qWaitFor([panel] { return !panel->graphicsEffect(); }, 3000)) << "and is fully shown after its 800 ms";

    auto *go = Ui::find<QPushButton>(m_window, QStringLiteral("roleContinueButton"));
    auto *dim = qobject_cast<QGraphicsOpacityEffect *>(go->graphicsEffect());
    ASSERT_NE(dim, nullptr);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.4) << "dimmed while no role is chosen";
    screen->onRoleSelected(UserRole::farmer);
    // Checked before the event loop runs again, so the animation from 0.4 to 1.0 cannot have
    // finished yet.
    EXPECT_LT(dim->opacity(), 1.0) << "it fades rather than jumps";
    // The chosen card shows its change over 250 ms, then rests with its look.
    QCoreApplication::processEvents(); // the list drawn again is shown
    QWidget *card = Ui::find(m_window, QStringLiteral("workspaceRoleCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->property("kvTransition").toBool());
    // The card is looked up again on every poll, because a redraw of the list may replace the
    // widget and leave an earlier pointer dangling.
    EXPECT_TRUE(QTest::qWaitFor([this] {
        QWidget *shown = Ui::find(m_window, QStringLiteral("workspaceRoleCard"));
        return shown && !shown->property("kvTransition").toBool() && shown->graphicsEffect();
    }, 3000)) << "the selected card keeps its shadow after the transition";
    // Unlike the panel, the button keeps its effect at full opacity, so the same object can be
    // read to the end. The fuzzy comparison allows for rounding in the animated value.
    EXPECT_TRUE(QTest::qWaitFor([dim] { return qFuzzyCompare(dim->opacity(), 1.0); }, 3000));
    EXPECT_TRUE(go->isEnabled());
}

// The four roles split into three groups without overlap: farmer is a workspace card, aggregator a
// draft card, and agrovet and exporter are left to register.
TEST_F(RoleSelectionTest, DraftRolesAreNotOfferedAgain)
{
    enroll({enrollment(QStringLiteral("farmer"), QStringLiteral("draft")), enrollment(QStringLiteral("aggregator"), QStringLiteral("draft"))});
    RoleSelectionScreen *screen = open(RoleSelectionMode::switching);
    ASSERT_NE(screen, nullptr);
    // A farmer row is always a workspace role, so it is no draft card.
    EXPECT_EQ(cardRoles(QStringLiteral("workspaceRoleCard")), QStringList{QStringLiteral("farmer")});
    EXPECT_EQ(cardRoles(QStringLiteral("draftRoleCard")), QStringList{QStringLiteral("aggregator")});
    EXPECT_EQ(cardRoles(QStringLiteral("registerRoleCard")), (QStringList{QStringLiteral("agrovet"), QStringLiteral("exporter")}));
    EXPECT_NE(Ui::find(m_window, QStringLiteral("closeSwitcherButton")), nullptr);
}

// The same current role is preselected in sign-in mode but not in onboarding, where Continue stays
// disabled until a role is picked.
TEST_F(RoleSelectionTest, SignInModeStartsOnTheCurrentRole)
{
    enroll({enrollment(QStringLiteral("farmer"), QStringLiteral("verified"))});
    m_ui.state->currentRole = UserRole::farmer;
    RoleSelectionScreen *screen = open(RoleSelectionMode::signIn);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->selectedRole().has_value());
    EXPECT_EQ(*screen->selectedRole(), UserRole::farmer);
    EXPECT_TRUE(Ui::find<QPushButton>(m_window, QStringLiteral("roleContinueButton"))->isEnabled());
    EXPECT_TRUE(cardRoles(QStringLiteral("registerRoleCard")).isEmpty()) << "sign-in mode hides the register section";

    RoleSelectionScreen *other = nullptr;
    m_navigator->pop();
    other = open(RoleSelectionMode::onboarding);
    EXPECT_FALSE(other->selectedRole().has_value());
    EXPECT_FALSE(Ui::find<QPushButton>(m_window, QStringLiteral("roleContinueButton"))->isEnabled());
}

// With a page underneath, leaving pops to it and hands over the role's name, or an invalid value
// for no role. With nothing underneath, a role leads to /dashboard and no role to
// /post_auth_router.
TEST_F(RoleSelectionTest, LeavingTheSwitcherPopsOrFallsBack)
{
    struct Case {
        bool onTop;
        std::optional<UserRole> role;
        QString route;
    };
    for (const Case &c : {Case{true, UserRole::farmer, QStringLiteral("/")}, Case{true, std::nullopt, QStringLiteral("/")},
                          Case{false, UserRole::farmer, QStringLiteral("/dashboard")},
                          Case{false, std::nullopt, QStringLiteral("/post_auth_router")}}) {
        m_navigator->resetTo(QStringLiteral("/dashboard"));
        m_navigator->pop();
        // Empties the stack, so that a case with onTop false really has no page below the
        // switcher. Index 0 is taken each time because the remaining pages move down, and removed
        // pages are deleted separately.
        while (m_navigator->count() > 0) {
            QWidget *page = m_navigator->widget(0);
            m_navigator->removeWidget(page);
            page->deleteLater();
        }
        // A marker that differs from an invalid QVariant, so a pop without a value can be told
        // from no pop at all.
        QVariant result = QStringLiteral("unset");
        QObject::connect(m_navigator, &Navigator::popped, m_navigator,
                         [&result](const QString &, const QVariant &value) { result = value; }, Qt::SingleShotConnection);
        RoleSelectionScreen *screen = open(RoleSelectionMode::switching, c.onTop);
        ASSERT_NE(screen, nullptr);
        screen->exitRoleSwitcher(c.role);
        QCoreApplication::processEvents();
        EXPECT_EQ(m_navigator->currentRoute(), c.route) << c.onTop;
        if (c.onTop) {
            EXPECT_EQ(result, c.role ? QVariant(c.role->name()) : QVariant());
        }
    }
}

TEST_F(RoleSelectionTest, ContinueRefusesARoleThatIsNoLongerEligible)
{
    enroll({enrollment(QStringLiteral("farmer"), QStringLiteral("verified"))});
    RoleSelectionScreen *screen = open(RoleSelectionMode::onboarding);
    screen->onRoleSelected(UserRole::farmer);
    // The farmer role is selected while eligible and only then loses its row, so onContinue() has
    // to check the state again and not rely on the selection.
    m_ui.state->enrollmentsByRole = {};
    m_ui.state->refreshAssignedRolesFromEnrollments();
    runTask(screen->onContinue());
    EXPECT_FALSE(screen->isOpeningWorkspace());
    auto *bar = Ui::waitFor(m_window, QStringLiteral("roleFeedbackSnackBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(m_navigator->currentRoute(), QStringLiteral("/role_screen"));
}

} // namespace
