/*
 * Drives the update dialog against a fake HTTP backend and a launcher that counts its calls and
 * runs nothing. The fixture puts that launcher in the registry before a dialog exists, builds
 * check results whose download URL points at the backend, and opens dialogs over a visible window.
 * The tests then act through the dialog's buttons and wait on the event loop until the download
 * has ended or the launch count has moved. A launch is reached when the served bytes hash to the
 * value stored in the release.
 */
#include "platform/installer_launcher.h"
#include "platform/platform_registry.h"
#include "screens/more/app_update_dialog.h"
#include "services/update/app_update_service.h"
#include "support/backend_fixture.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

namespace {

class CountingLauncher : public InstallerLauncher
{
public:
    // The counter is held by reference so that the fixture can read it after this object has been
    // handed to the registry. The int must therefore outlive the launcher.
    explicit CountingLauncher(int &count) : m_count(count) {}
    bool launch(const QString &) override
    {
        ++m_count;
        return true;
    }

private:
    int &m_count;
};

class AppUpdateDialogTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        PlatformRegistry::install<InstallerLauncher>(std::make_unique<CountingLauncher>(m_launches));
        // result() builds its download URL from the backend's own address, so the service is told
        // to accept loopback HTTP before a test starts a download.
        m_service.setAllowLoopbackHttp(true);
        m_window.resize(900, 700);
        m_window.show();
    }

    // The default payload has to equal the body that the download tests serve, because its hash
    // becomes the release's expected SHA-256.
    UpdateCheckResult result(UpdateCheckStatus status, const QByteArray &payload = "installer-bytes")
    {
        AppReleaseInfo release;
        release.version = QStringLiteral("2.4.0");
        release.buildNumber = 42;
        release.title = QStringLiteral("Harvest season update");
        release.releaseNotes = QStringLiteral("Faster receipts.");
        release.downloadUrl = m_backend.url() + QStringLiteral("/downloads/setup.exe");
        // The process id keeps the file name distinct when several copies of the test program run
        // at once.
        release.fileName = QStringLiteral("kavendu_dialog_test_%1.exe").arg(QCoreApplication::applicationPid());
        release.sha256 = QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex());
        release.isCritical = status == UpdateCheckStatus::criticalUpdateRequired;
        return UpdateCheckResult{status, QStringLiteral("2.3.0"), 41, release};
    }
    AppUpdateDialog *openDialog(const UpdateCheckResult &r)
    {
        // The window becomes the dialog's parent and deletes it if nothing else does. Tests keep a
        // QPointer, which turns null once the dialog is gone.
        auto *dialog = new AppUpdateDialog(r, m_service, &m_window);
        dialog->open();
        QApplication::processEvents();
        return dialog;
    }
    QString text(AppUpdateDialog *dialog, const char *name)
    {
        auto *label = dialog->findChild<QLabel *>(QLatin1String(name));
        // A label that can't be found gives a marker text, so the comparison fails readably
        // instead of dereferencing null.
        return label ? label->text() : QStringLiteral("<missing>");
    }

    int m_launches = 0;
    AppUpdateService m_service{[] { return PackageInfo{"duvevor_kavendu", "2.3.0", "41"}; }};
    // Declared after the service, so it is destroyed first: a dialog still parented to it goes
    // while the service it was given is alive.
    QWidget m_window;
};

TEST_F(AppUpdateDialogTest, ACriticalDialogCannotBeClosed)
{
    QPointer<AppUpdateDialog> dialog = openDialog(result(UpdateCheckStatus::criticalUpdateRequired));
    EXPECT_EQ(text(dialog, "updateTitle"), QStringLiteral("Critical Update Required"));
    EXPECT_EQ(text(dialog, "updateVersion"), QStringLiteral("v2.4.0 (build 42)"));
    EXPECT_TRUE(text(dialog, "updateCriticalNotice").startsWith(QStringLiteral("This update includes critical")));
    EXPECT_FALSE(dialog->window()->findChild<QPushButton *>("updateLaterButton")->isVisible());
    saveSnapshot(dialog->window(), QStringLiteral("more_update_dialog_critical"));
    dialog->reject();
    // QDialog treats Escape as a rejection, so the dialog is tested against both a direct call and
    // the key press that a user would make.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog, &escape);
    QApplication::processEvents();
    // The pointer is checked with ASSERT because the next line dereferences it, and it would be
    // null if the dialog had been deleted.
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    delete dialog;
}

TEST_F(AppUpdateDialogTest, ASoftDialogDismissedDuringTheDownloadStillStartsTheInstaller)
{
    FakeReply slow = FakeReply::text(200, "installer-bytes", "application/octet-stream");
    // The delay keeps the reply outstanding while the busy state is inspected and the dialog is
    // dismissed.
    slow.delayMs = 300;
    m_backend.failNext(slow, QStringLiteral("/downloads/"));
    QPointer<AppUpdateDialog> dialog = openDialog(result(UpdateCheckStatus::softUpdateAvailable));
    EXPECT_EQ(text(dialog, "updateTitle"), QStringLiteral("Harvest season update"));
    dialog->window()->findChild<QPushButton *>("updateNowButton")->click();
    EXPECT_TRUE(dialog->isDownloading());
    auto *main = dialog->window()->findChild<QPushButton *>("updateNowButton");
    EXPECT_FALSE(main->isEnabled());
    EXPECT_TRUE(main->text().isEmpty()) << "the busy button shows its spinner alone";
    EXPECT_TRUE(main->findChild<QWidget *>("updateNowSpinner")->isVisible());
    EXPECT_FALSE(dialog->window()->findChild<QPushButton *>("updateLaterButton")->isVisible());
    EXPECT_EQ(dialog->findChild<QProgressBar *>("updateProgress")->maximum(), 0); // indeterminate at 0
    EXPECT_EQ(dialog->findChild<QWidget *>("updateCloseButton"), nullptr) << "no button beyond Later and the main one";
    // Dismissal must not cancel the download, so the launch count still has to reach 1. The dialog
    // isn't touched after this point, as it may already be gone.
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_launches == 1; }, 5000));
    EXPECT_EQ(m_backend.requestsTo("/downloads/").size(), 1);
}

TEST_F(AppUpdateDialogTest, AFailedDownloadShowsItsErrorAndOffersARetryThatCanSucceed)
{
    m_backend.failNext(FakeReply::text(503, "busy", "text/plain"), QStringLiteral("/downloads/"));
    QPointer<AppUpdateDialog> dialog = openDialog(result(UpdateCheckStatus::softUpdateAvailable));
    auto *button = dialog->window()->findChild<QPushButton *>("updateNowButton");
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isDownloading(); }, 5000));
    EXPECT_EQ(text(dialog, "updateError"), QStringLiteral("Download failed with HTTP 503"));
    QWidget *errorIcon = dialog->findChild<QWidget *>("updateErrorIcon");
    ASSERT_NE(errorIcon, nullptr) << "the failure's text stands beside an error icon";
    EXPECT_TRUE(errorIcon->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Retry Update"));
    EXPECT_TRUE(dialog->window()->findChild<QPushButton *>("updateLaterButton")->isVisible());
    EXPECT_EQ(m_launches, 0);

    // The retry needs its own queued reply. Its body matches the hash from result(), so this
    // attempt can go on to the launcher.
    m_backend.failNext(FakeReply::text(200, "installer-bytes", "application/octet-stream"), QStringLiteral("/downloads/"));
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_launches == 1; }, 5000));
    // The null check comes first because the dialog may have been deleted, not just hidden, by the
    // time this is polled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 3000));
}

} // namespace
