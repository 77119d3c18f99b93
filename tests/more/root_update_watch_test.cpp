/*
 * Checks when the application root opens the update dialog by itself. Rows put in the fake
 * backend's release table go through the notifier's check, and the root, which was given the same
 * notifier, opens a dialog for a critical result and none for a soft one. A test publishes a row,
 * runs the check to its end and lets the event loop turn before it counts the visible dialogs.
 */
#include "screens/more/app_update_dialog.h"
#include "screens/shell/kavendu_app.h"
#include "services/update/app_update_notifier.h"
#include "services/update/app_update_service.h"
#include "support/backend_fixture.h"

#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

namespace {

// The application root over the fake backend's release feed, with build 41 installed.
class RootUpdateWatchTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        updates = std::make_unique<AppUpdateNotifier>(std::make_unique<AppUpdateService>(
            [] { return PackageInfo{QStringLiteral("duvevor_kavendu"), QStringLiteral("2.3.0"), QStringLiteral("41")}; }));
        root = std::make_unique<KavenduApp>(nullptr, updates.get());
        root->resize(900, 700);
        root->show();
    }
    void TearDown() override
    {
        // The root goes first because it holds a raw pointer to the notifier.
        root.reset();
        updates.reset();
        BackendFixture::TearDown();
    }
    void publish(int build, bool critical)
    {
        // No min_supported_build is given, so its default of 1 applies: build 41 is not below it,
        // and the critical flag alone decides between a soft and a critical result.
        m_backend.table("app_versions").insert(QJsonObject{{"platform", "windows"},
                                                           {"is_active", true},
                                                           {"version", "2.4.0"},
                                                           {"build_number", build},
                                                           {"is_critical", critical},
                                                           {"download_url", "https://downloads.example.org/s.exe"},
                                                           {"sha256", "00"}});
    }
    QList<AppUpdateDialog *> dialogs() const
    {
        QList<AppUpdateDialog *> open;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<AppUpdateDialog *>(w); d && d->isVisible())
                open.append(d);
        // A dialog parented to the root can turn up in both searches; the contains() test keeps it
        // from being counted twice.
        for (AppUpdateDialog *d : root->findChildren<AppUpdateDialog *>())
            if (d->isVisible() && !open.contains(d))
                open.append(d);
        return open;
    }
    static void settle()
    {
        // Events handled in one pass may post others, so a single pass might end before the dialog
        // is up.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    std::unique_ptr<AppUpdateNotifier> updates;
    std::unique_ptr<KavenduApp> root;
};

TEST_F(RootUpdateWatchTest, EachCriticalResultOpensTheDialogOnceASoftOneNothing)
{
    publish(42, false);
    runTask(updates->check());
    settle();
    EXPECT_TRUE(dialogs().isEmpty()) << "a soft update is offered by the More screen only";
    EXPECT_FALSE(root->isUpdateDialogOpen());

    m_backend.table("app_versions").clear();
    publish(43, true);
    runTask(updates->check());
    settle();
    ASSERT_EQ(dialogs().size(), 1);
    EXPECT_EQ(dialogs().first()->findChild<QLabel *>(QStringLiteral("updateTitle"))->text(),
              QStringLiteral("Critical Update Required"));

    EXPECT_TRUE(root->isUpdateDialogOpen());

    // Each critical result delivered opens the dialog once more (a later check or a feed change).
    runTask(updates->check());
    settle();
    // Nothing closed the first dialog, so it is counted along with the new one.
    EXPECT_EQ(dialogs().size(), 2);
}

} // namespace
