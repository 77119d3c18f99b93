// Only secure document links, the backend's own links and the app's own private copies
// reach the system's handler; everything else is refused with a message.
#include "platform/private_files.h"
#include "platform/url_opener.h"
#include "screens/admin/admin_review_components.h"
#include "support/backend_fixture.h"
#include "support/recording_clipboard.h"
#include "support/ui_driver.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

namespace {

class UrlOpenerTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        RecordingUrlOpener::installed() = RecordingUrlOpener();
    }
    static const QList<QUrl> &opened() { return RecordingUrlOpener::installed().opened(); }

    // A file the app wrote into its private folder.
    static QString privateCopy()
    {
        QFile file;
        const QString path = PrivateFiles::createScratchFile(QStringLiteral("opened"), QStringLiteral(".pdf"), file);
        file.write("%PDF-1.4");
        file.close();
        return path;
    }
};

TEST_F(UrlOpenerTest, OnlySecureBackendAndPrivateAddressesReachTheSystem)
{
    const QUrl backend(m_backend.url());
    QUrl otherPort = backend;
    otherPort.setPort(backend.port() + 1);
    const QString ownCopy = privateCopy();
    ASSERT_FALSE(ownCopy.isEmpty());
    const QString elsewhere = tempPath(QStringLiteral("outside.pdf"));
    QFile outside(elsewhere);
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();

    const struct {
        QUrl url;
        bool opens;
    } cases[] = {
        {QUrl(QStringLiteral("https://storage.example.org/kyc/id.pdf?token=1")), true},
        {QUrl(QStringLiteral("HTTPS://storage.example.org/doc.pdf")), true},
        {QUrl(m_backend.url() + QStringLiteral("/storage/v1/object/sign/docs/a.pdf?token=t")), true},
        {QUrl::fromLocalFile(ownCopy), true},
        {QUrl(QStringLiteral("http://storage.example.org/doc.pdf")), false},
        {QUrl(otherPort.toString() + QStringLiteral("/doc.pdf")), false},
        {QUrl(QStringLiteral("file:///etc/passwd")), false},
        {QUrl::fromLocalFile(elsewhere), false},
        {QUrl(QStringLiteral("file://fileserver/share/doc.pdf")), false},
        {QUrl(QStringLiteral("smb://fileserver/share/doc.pdf")), false},
        {QUrl(QStringLiteral("ssh://attacker.example.org/")), false},
        {QUrl(QStringLiteral("kavendu-handler://run?cmd=x")), false},
        {QUrl(QStringLiteral("javascript:alert(1)")), false},
        {QUrl(QStringLiteral("https://user:pass@storage.example.org/doc.pdf")), false},
        {QUrl(QStringLiteral("https:///doc.pdf")), false},
        {QUrl(QStringLiteral("/home/farmer/id.jpg")), false},
    };
    QList<QUrl> expected;
    for (const auto &c : cases) {
        const UrlOpener::Outcome outcome = UrlOpener::openSafely(c.url);
        EXPECT_EQ(outcome, c.opens ? UrlOpener::Outcome::opened : UrlOpener::Outcome::refused) << c.url.toString().toStdString();
        if (c.opens)
            expected.append(c.url);
    }
    EXPECT_EQ(opened(), expected) << "a refused address never reaches the system's handler";

    RecordingUrlOpener::installed().answer(false);
    EXPECT_EQ(UrlOpener::openSafely(QUrl(QStringLiteral("https://storage.example.org/doc.pdf"))), UrlOpener::Outcome::failed);
}

TEST_F(UrlOpenerTest, TheViewerRefusesAStoredPathWithAMessage)
{
    QWidget window;
    window.resize(1100, 800);
    window.show();
    // A farmer-written stored path, and an address of another scheme.
    for (const QString &path : {QStringLiteral("file:///etc/passwd"), QStringLiteral("smb://fileserver/share/deed.pdf")}) {
        QCoro::Task<> dialog = openDocumentViewerDialog(&window, QStringLiteral("Title deed.pdf"), path);
        ASSERT_NE(Ui::waitFor(&window, QStringLiteral("viewerOpenPdf")), nullptr) << path.toStdString();
        ASSERT_TRUE(Ui::click(&window, QStringLiteral("viewerOpenPdf")));
        const auto refusalShown = [] {
            for (const QWidget *top : QApplication::topLevelWidgets()) {
                // The notice wraps its text over lines.
                for (const QLabel *label : top->findChildren<QLabel *>(QStringLiteral("toastMessage"))) {
                    if (label->isVisible() && label->text().simplified() == UrlOpener::refusalText())
                        return true;
                }
            }
            return false;
        };
        QElapsedTimer waited;
        waited.start();
        while (!refusalShown() && waited.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(refusalShown()) << "the user reads why nothing opened: " << path.toStdString();
        EXPECT_TRUE(opened().isEmpty()) << path.toStdString();
        auto *modal = Ui::find<ResponsiveModal>(&window, QStringLiteral("documentViewerModal"));
        ASSERT_NE(modal, nullptr);
        modal->dismiss();
        runTask(std::move(dialog));
    }
}

} // namespace
