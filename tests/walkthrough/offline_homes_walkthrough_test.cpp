// The offline stage: the application as scripts/run.sh starts it, with no backend
// configured, and each role's home used through its sidebar with a session kept on the
// device. Every view the sidebar offers opens, and the home stays whole.
#include "navigation/navigator.h"
#include "screens/shell/desktop_workstation.h"
#include "screens/more/more_components.h"
#include "screens/shell/main_tab_wrapper_screen.h"
#include "services/app_state.h"
#include "support/offline_home.h"
#include "support/test_environment.h"

#include <QtTest/QTest>
#include "widgets/shell/nav_bars.h"

#include <QtWidgets/QToolButton>
#include <QtWidgets/QLabel>

namespace {

class OfflineHomesWalkthrough : public PlatformFixture
{
protected:
    void TearDown() override
    {
        if (host) {
            runTask(OfflineHomes::signOut(AppState::instance()));
            host.reset();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlatformFixture::TearDown();
    }

    // Runs what the last step queued (pages shown, layouts, pages going away).
    static void settle()
    {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QWidget *visibleEntry(const QString &label) const
    {
        for (QWidget *row : host->findChildren<QWidget *>(QStringLiteral("treeEntry")))
            if (row->isVisible() && row->property("entryLabel").toString() == label)
                return row;
        return nullptr;
    }

    QStringList visibleEntries() const
    {
        QStringList labels;
        for (QWidget *row : host->findChildren<QWidget *>(QStringLiteral("treeEntry")))
            if (row->isVisible())
                labels.append(row->property("entryLabel").toString());
        labels.removeDuplicates();
        return labels;
    }

    std::unique_ptr<QWidget> host;
};

TEST_F(OfflineHomesWalkthrough, EverySidebarViewOfEveryHomeOpensWithoutABackend)
{
    for (const OfflineHome &home : kOfflineHomes) {
        SCOPED_TRACE(home.name);
        host = std::make_unique<QWidget>();
        host->resize(1280, 800);
        Navigator *navigator = OfflineHomes::start(host.get(), home);
        ASSERT_NE(navigator, nullptr);
        const QString route = QString::fromLatin1(home.route);
        ASSERT_TRUE(navigator->resetTo(route));
        settle();
        ASSERT_EQ(navigator->currentRoute(), route);

        // Every entry the sidebar shows, and those that opening a group reveals.
        QStringList seen;
        for (int pass = 0; pass < 3; ++pass) {
            for (const QString &label : visibleEntries()) {
                if (seen.contains(label) || label == QLatin1String("More"))
                    continue;
                seen.append(label);
                SCOPED_TRACE(label.toStdString());
                QWidget *row = visibleEntry(label);
                if (!row)
                    continue; // a group closed by an entry opened before
                QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
                settle();
                // A view that opens as a page of its own goes back to the home.
                while (navigator->canPop() && navigator->currentRoute() != route) {
                    navigator->pop();
                    settle();
                }
                ASSERT_EQ(navigator->currentRoute(), route);
                auto *shell = qobject_cast<MainTabWrapperScreen *>(navigator->currentWidget());
                ASSERT_NE(shell, nullptr);
                ASSERT_NE(shell->workstation(), nullptr);
                EXPECT_TRUE(shell->workstation()->isVisible());
            }
        }
        if (route == QLatin1String("/dashboard"))
            EXPECT_GE(seen.size(), 3) << seen.join(QStringLiteral(", ")).toStdString();
        saveSnapshot(host.get(), QStringLiteral("offline_walk_") + QString::fromLatin1(home.name).replace(QLatin1Char(' '), QLatin1Char('_')));
        runTask(OfflineHomes::signOut(AppState::instance()));
        host.reset();
        settle();
    }
}

// The internet may answer (or an earlier run left the state online): with no backend
// the sidebar and More still say that nothing is connected or synced, as the homes' cards do.
TEST_F(OfflineHomesWalkthrough, NothingReadsAsConnectedOrSyncedWithoutABackend)
{
    for (const OfflineHome &home : kOfflineHomes) {
        const QString name = QString::fromLatin1(home.name);
        if (name != QLatin1String("exporter") && name != QLatin1String("collection hub"))
            continue;
        SCOPED_TRACE(home.name);
        for (const int width : {1280, 390}) {
            host = std::make_unique<QWidget>();
            host->resize(width, 800);
            Navigator *navigator = OfflineHomes::start(host.get(), home);
            ASSERT_NE(navigator, nullptr);
            AppState &state = AppState::instance();
            ASSERT_FALSE(state.isSupabaseActive());
            state.isOnline = true;
            const QString route = QString::fromLatin1(home.route);
            ASSERT_TRUE(navigator->resetTo(route));
            settle();
            const QString file = QString(name).replace(QLatin1Char(' '), QLatin1Char('_'));
            if (width > 900) {
                auto *connection = host->findChild<QLabel *>(QStringLiteral("statusConnection"));
                ASSERT_NE(connection, nullptr);
                EXPECT_EQ(connection->text(), QStringLiteral("Offline"));
                saveSnapshot(host.get(), QStringLiteral("offline_no_backend_home_%1_%2").arg(file).arg(width));
                // The hub's More is its "Facility Settings".
                QWidget *more = visibleEntry(name == QLatin1String("exporter") ? QStringLiteral("More")
                                                                               : QStringLiteral("Facility Settings"));
                ASSERT_NE(more, nullptr);
                QTest::mouseClick(more, Qt::LeftButton, {}, more->rect().center());
            } else {
                auto *shell = qobject_cast<MainTabWrapperScreen *>(navigator->currentWidget());
                ASSERT_NE(shell, nullptr);
                ASSERT_NE(shell->tabBar(), nullptr);
                ASSERT_FALSE(shell->tabBar()->buttons().isEmpty());
                shell->tabBar()->buttons().last()->click(); // More is the last tab
            }
            settle();
            InfoTile *connectionTile = nullptr;
            InfoTile *pendingTile = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                for (InfoTile *tile : host->findChildren<InfoTile *>(QStringLiteral("moreInfo_connection")))
                    if (tile->isVisible())
                        connectionTile = tile;
                for (InfoTile *tile : host->findChildren<InfoTile *>(QStringLiteral("moreInfo_pending")))
                    if (tile->isVisible())
                        pendingTile = tile;
                // The exporter's More has no sync rows; the hub's has its pending count.
                return connectionTile && (pendingTile || name == QLatin1String("exporter"));
            }, 5000));
            EXPECT_EQ(connectionTile->value(), QStringLiteral("Offline"));
            if (pendingTile) {
                EXPECT_NE(pendingTile->value(), QStringLiteral("All synced"));
                if (state.totalUnsyncedCount() == 0)
                    EXPECT_EQ(pendingTile->value(), QStringLiteral("No backend to sync with"));
            }
            saveSnapshot(host.get(), QStringLiteral("offline_no_backend_more_%1_%2").arg(file).arg(width));
            runTask(OfflineHomes::signOut(state));
            host.reset();
            settle();
        }
    }
}

} // namespace
