// The signed-in home is built once, in the layout of the width its window gives it: no
// page of another layout is made on the way and thrown away.
#include "navigation/navigator.h"
#include "screens/shell/desktop_workstation.h"
#include "screens/shell/role_tabs.h"
#include "screens/shell/workstation_views.h"
#include "services/app_state.h"
#include "shell/shell_fixture.h"

#include <QtCore/QMap>
#include <QtWidgets/QStackedWidget>

namespace {

class ShellBuildOnceTest : public ShellFixture
{
protected:
    // Registers every page the role's tabs and its first desktop view may show, counting
    // how often each is built.
    void registerCountedPages()
    {
        QStringList classes;
        for (const ShellPage &page : RoleRouter::tabScreens(*state))
            classes.append(page.pageClass);
        classes.append(WorkstationViews::farmerPage(state->farmerDesktopView, {}).pageClass);
        classes.append(WorkstationViews::agrovetPage(state->agrovetDesktopView).pageClass);
        classes.append(WorkstationViews::aggregatorPage(state->aggregatorDesktopView, {},
                                                        state->activePrimaryFacilityType, false)
                           .pageClass);
        classes.append(QString::fromLatin1(WorkstationViews::kExporterWorkstationPage));
        classes.removeDuplicates();
        for (const QString &pageClass : std::as_const(classes)) {
            PageRegistry::add(pageClass, [this, pageClass](const QVariantMap &, QWidget *parent) -> QWidget * {
                ++built[pageClass];
                auto *label = new QLabel(pageClass, parent);
                label->setObjectName(QStringLiteral("page:") + pageClass);
                return label;
            });
        }
    }

    int builtInAll() const
    {
        int total = 0;
        for (const int count : built)
            total += count;
        return total;
    }

    // The pages alive under the shell, by class.
    QMap<QString, int> alive() const
    {
        QMap<QString, int> out;
        for (QLabel *label : host->findChildren<QLabel *>())
            if (label->objectName().startsWith(QLatin1String("page:")))
                ++out[label->text()];
        return out;
    }

    // A window holding a navigator with a start page, as the application holds it; the
    // home is pushed while the window is shown or, for a session kept from an earlier
    // start, before it is.
    Navigator *navigatorIn(int width)
    {
        host = std::make_unique<QWidget>();
        host->resize(width, 760);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *navigator = new Navigator(host.get());
        layout->addWidget(navigator);
        navigator->registerRoute(QStringLiteral("/"), [](const QVariant &, QWidget *parent) -> QWidget * {
            return new QLabel(QStringLiteral("start"), parent);
        });
        AppState *raw = state.get();
        navigator->registerRoute(QStringLiteral("/dashboard"), [raw](const QVariant &, QWidget *parent) -> QWidget * {
            return new MainTabWrapperScreen(*raw, parent);
        });
        navigator->resetTo(QStringLiteral("/"));
        return navigator;
    }

    QMap<QString, int> built;
};

TEST_F(ShellBuildOnceTest, EachRoleBuildsOnlyThePagesOfItsWindowsLayout)
{
    const struct
    {
        UserRole role;
        const char *status;
        int width;
        bool pushedWhileShown;
    } cases[] = {
        {UserRole::farmer, "verified", 1280, true},  {UserRole::farmer, "verified", 1280, false},
        {UserRole::farmer, "verified", 900, true},   {UserRole::farmer, "verified", 390, true},
        {UserRole::aggregator, "approved", 1280, true}, {UserRole::aggregator, "approved", 390, false},
        {UserRole::agrovet, "approved", 1280, true},  {UserRole::agrovet, "approved", 390, true},
        {UserRole::exporter, "approved", 1280, false}, {UserRole::exporter, "approved", 390, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.role.name().toStdString() + " at " + std::to_string(c.width)
                     + (c.pushedWhileShown ? " px, shown" : " px, hidden"));
        PageRegistry::clear();
        built.clear();
        signIn(c.role, c.status);
        registerCountedPages();
        Navigator *navigator = navigatorIn(c.width);
        if (c.pushedWhileShown) {
            host->show();
            settle();
            navigator->pushNamed(QStringLiteral("/dashboard"));
        } else {
            navigator->pushNamed(QStringLiteral("/dashboard"));
            host->show();
        }
        settle();
        auto *home = qobject_cast<MainTabWrapperScreen *>(navigator->currentWidget());
        ASSERT_NE(home, nullptr);
        ASSERT_EQ(home->mode(), MainTabWrapperScreen::modeForWidth(c.width));

        // Every page built is one the home shows: none was built for another layout.
        EXPECT_EQ(alive(), built);
        if (home->mode() == MainTabWrapperScreen::Mode::phone) {
            EXPECT_EQ(builtInAll(), home->tabStack()->count()) << "one page per tab";
            EXPECT_EQ(home->workstation(), nullptr);
        } else {
            EXPECT_EQ(builtInAll(), 1) << "the workstation's view alone";
            ASSERT_NE(home->workstation(), nullptr);
            EXPECT_EQ(home->workstation()->width(), home->width() - 1 - home->sidebar()->width());
        }
        host.reset();
        settle();
    }
}

// A page that reports a change while it is being built (an offline read answers at once)
// finds the shell whole when it refreshes.
TEST_F(ShellBuildOnceTest, APageThatNotifiesWhileBuiltDoesNotReenterTheShell)
{
    for (const int width : {1280, 900, 390}) {
        SCOPED_TRACE(width);
        PageRegistry::clear();
        signIn(UserRole::farmer, "verified");
        int notified = 0;
        const auto pageClasses = [&] {
            QStringList classes;
            for (const ShellPage &page : RoleRouter::tabScreens(*state))
                classes.append(page.pageClass);
            classes.append(WorkstationViews::farmerPage(state->farmerDesktopView, {}).pageClass);
            classes.removeDuplicates();
            return classes;
        }();
        for (const QString &pageClass : pageClasses) {
            PageRegistry::add(pageClass, [this, &notified, pageClass](const QVariantMap &, QWidget *parent) -> QWidget * {
                ++notified;
                state->notifyListeners();
                return new QLabel(pageClass, parent);
            });
        }
        showShell(width);
        EXPECT_GT(notified, 0);
        EXPECT_EQ(shell->mode(), MainTabWrapperScreen::modeForWidth(width));
        EXPECT_EQ(shell->workstation() != nullptr, width >= MainTabWrapperScreen::kRailWidth);
        host.reset();
        settle();
    }
}

} // namespace
