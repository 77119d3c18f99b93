// Every role's home opened by the real application with no backend configured: the
// shell and the pages it holds read nothing from a server, yet each home must come up
// whole at the window's width, at a phone's width and after the window is resized.
#include "navigation/navigator.h"
#include "screens/shell/desktop_workstation.h"
#include "screens/shell/main_tab_wrapper_screen.h"
#include "services/app_state.h"
#include "support/offline_home.h"
#include "support/test_environment.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>

namespace {

// The platform layers of one test serve every home: the application state is the
// process's own and keeps what it made with them.
class OfflineHomeTest : public PlatformFixture
{
protected:
    void TearDown() override
    {
        closeHome();
        PlatformFixture::TearDown();
    }

    Navigator *start(const OfflineHome &home, int width)
    {
        host = std::make_unique<QWidget>();
        host->resize(width, 760);
        return OfflineHomes::start(host.get(), home);
    }

    void closeHome()
    {
        if (!host)
            return;
        AppState &state = AppState::instance();
        runTask(OfflineHomes::signOut(state));
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs what the last step queued (pages shown, layouts, pages going away).
    static void settle()
    {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    std::unique_ptr<QWidget> host;
};

TEST_F(OfflineHomeTest, EveryRoleOpensWholeAndFollowsTheWindowWithoutABackend)
{
    for (const OfflineHome &home : kOfflineHomes) {
        for (const int width : {1280, 900, 390}) {
            SCOPED_TRACE(std::string(home.name) + " at " + std::to_string(width) + " px");
            Navigator *navigator = start(home, width);
            ASSERT_NE(navigator, nullptr);
            const QString route = QString::fromLatin1(home.route);
            ASSERT_TRUE(navigator->resetTo(route));
            settle();
            ASSERT_EQ(navigator->currentRoute(), route);
            QWidget *page = navigator->currentWidget();
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(page->isVisible());
            if (auto *shell = qobject_cast<MainTabWrapperScreen *>(page)) {
                EXPECT_EQ(shell->mode(), MainTabWrapperScreen::modeForWidth(width));
                if (shell->mode() == MainTabWrapperScreen::Mode::phone) {
                    ASSERT_NE(shell->tabStack(), nullptr);
                    EXPECT_TRUE(shell->tabStack()->isVisible());
                } else {
                    ASSERT_NE(shell->workstation(), nullptr);
                    EXPECT_TRUE(shell->workstation()->isVisible());
                }
            }
            // Nothing was checked without a backend: no home says a right was refused.
            for (QLabel *label : host->findChildren<QLabel *>())
                EXPECT_FALSE(label->isVisible() && label->text().contains(QLatin1String("not registered")))
                    << label->text().toStdString();
            saveSnapshot(host.get(), QStringLiteral("offline_home_%1_%2")
                                         .arg(QString::fromLatin1(home.name).replace(QLatin1Char(' '), QLatin1Char('_')))
                                         .arg(width));

            // The same home through the other layouts, as a window dragged narrower and wider.
            for (const int next : {900, 390, 1280, width}) {
                host->resize(next, 760);
                settle();
                if (auto *shell = qobject_cast<MainTabWrapperScreen *>(navigator->currentWidget()))
                    EXPECT_EQ(shell->mode(), MainTabWrapperScreen::modeForWidth(next)) << "the layout follows the window";
            }
            ASSERT_EQ(navigator->currentRoute(), route);
            if (auto *shell = qobject_cast<MainTabWrapperScreen *>(navigator->currentWidget())) {
                EXPECT_EQ(shell->mode(), MainTabWrapperScreen::modeForWidth(width));
                EXPECT_EQ(shell->workstation() != nullptr, shell->mode() != MainTabWrapperScreen::Mode::phone);
            }
            closeHome();
        }
    }
}

} // namespace
