// Picked pictures are scaled copies; the desktop pickers answer through Qt file dialogs.
#include "device_fixture.h"
#include "platform/files/file_picker.h"
#include "platform/private_files.h"
#include "widgets/platform_dialogs/desktop_file_picker.h"

#include <QtCore/QStandardPaths>
#include <QtGui/QImageReader>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

namespace {

// Covers picture preparation directly and the desktop picker through real Qt dialogs inside the
// test process. A dialog test starts a pick and keeps the unfinished task, finds the visible
// dialog among the top-level widgets by its object name, answers or deletes it, and only then runs
// the task for its result. That order matters: a pick awaited first would wait on a dialog that
// nothing answers. Source pictures are written to the fixture's temporary folder.
class FilePickerTest : public PlatformFixture
{
protected:
    // Qt picks the file format from the suffix of `name`, and a repeated name overwrites the
    // earlier picture. The save is checked with EXPECT because gtest's ASSERT cannot be used in a
    // function that returns a value.
    QString picture(const QString &name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0x2E, 0x7D, 0x32));
        const QString path = tempPath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Answers the open file dialog with `files` (accepting) or cancels it.
    static void answerDialog(const QStringList &files)
    {
        QFileDialog *dialog = nullptr;
        // Waits with the event loop running, so the dialog may still be about to open. A failed
        // ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                // The visibility check passes over a dialog from an earlier pick that is closed
                // but not yet deleted.
                if (w->objectName() == QLatin1String("platformFileDialog") && w->isVisible())
                    dialog = qobject_cast<QFileDialog *>(w);
            }
            return dialog != nullptr;
        }));
        if (files.isEmpty()) {
            static_cast<QDialog *>(dialog)->reject();
            return;
        }
        QStringList quoted;
        for (const QString &f : files)
            quoted.append(QStringLiteral("\"%1\"").arg(QFileInfo(f).fileName()));
        // The names typed below carry no folder, so all of `files` must lie in the folder of the
        // first.
        dialog->setDirectory(QFileInfo(files.first()).absolutePath());
        // Several files are typed as quoted names with blanks between, as in "one.png" "two.png",
        // which the dialog splits again.
        dialog->selectFile(files.size() == 1 ? QFileInfo(files.first()).fileName() : quoted.join(QLatin1Char(' ')));
        // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
        // still runs the file dialog's own version.
        static_cast<QDialog *>(dialog)->accept();
    }
};

TEST_F(FilePickerTest, PicturesAreScaledToFitAndNeverEnlarged)
{
    struct Case {
        QSize source;
        QSize prepared;
    };
    // The longer side is brought down to 1200: 3000 x 1500 shrinks by 0.4 to 1200 x 600, and 900 x
    // 2400 by 0.5 to 450 x 1200. 640 x 480 already fits.
    const QList<Case> cases = {{QSize(3000, 1500), QSize(1200, 600)},
                               {QSize(900, 2400), QSize(450, 1200)},
                               {QSize(640, 480), QSize(640, 480)}};
    for (const Case &c : cases) {
        const QString prepared = PickedImages::prepare(picture(QStringLiteral("p.png"), c.source));
        // In the run's owner-only folder, readable by the owner alone.
        EXPECT_TRUE(PrivateFiles::isScratchFile(prepared)) << prepared.toStdString();
        // Masks out reading and writing by the owner; any bit left over, such as group read,
        // fails.
        EXPECT_EQ(QFileInfo(prepared).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
                  QFileDevice::Permissions()) << prepared.toStdString();
        QImageReader reader(prepared);
        // The source is a PNG, so this also shows that an image which needs no scaling is still
        // encoded anew.
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        EXPECT_EQ(reader.size(), c.prepared);
    }
    // Two pictures prepared at once never share a name.
    const QString a = PickedImages::prepare(picture(QStringLiteral("a.png"), QSize(10, 10)));
    const QString b = PickedImages::prepare(picture(QStringLiteral("b.png"), QSize(10, 10)));
    EXPECT_NE(a, b);
    QFile broken(tempPath(QStringLiteral("broken.jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    EXPECT_THROW(PickedImages::prepare(broken.fileName()), std::runtime_error);
}

TEST_F(FilePickerTest, ExtensionsAreTheTextAfterTheLastDotInLowerCase)
{
    // Only the file name counts, not a dot in a folder. A name without a dot comes back whole, so
    // README gives "readme".
    EXPECT_EQ(PickedImages::extensionOf(QStringLiteral("/x/Deed.Scan.PDF")), QStringLiteral("pdf"));
    EXPECT_EQ(PickedImages::extensionOf(QStringLiteral("/x.y/README")), QStringLiteral("readme"));
}

TEST_F(FilePickerTest, TheDesktopPickerReturnsTheChosenFileOfAnAcceptedType)
{
    DesktopFilePicker picker;
    const QString note = picture(QStringLiteral("handover.png"), QSize(20, 20));
    // A QCoro task starts running when it is called, not when it is awaited, so the dialog can be
    // answered before runTask.
    QCoro::Task<std::optional<QString>> picked =
        picker.pickFile(QStringLiteral("Signed handover note"), {QStringLiteral("png"), QStringLiteral("pdf")});
    answerDialog({note});
    const std::optional<QString> path = runTask(std::move(picked));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QFileInfo(*path).canonicalFilePath(), QFileInfo(note).canonicalFilePath());

    // A typed name of another type is refused; cancelling is no error.
    const QString other = tempPath(QStringLiteral("notes.txt"));
    // The temporary QFile creates an empty file and closes it at the end of the statement, so the
    // refusal is about the type and not about a missing file.
    QFile(other).open(QIODevice::WriteOnly);
    QCoro::Task<std::optional<QString>> refused = picker.pickFile(QStringLiteral("Note"), {QStringLiteral("pdf")});
    answerDialog({other});
    // The coroutine keeps its exception until it is awaited, so the throw shows here and not at
    // the pickFile call.
    EXPECT_THROW(runTask(std::move(refused)), std::runtime_error);
    QCoro::Task<std::optional<QString>> cancelled = picker.pickFile(QStringLiteral("Note"), {});
    answerDialog({});
    EXPECT_FALSE(runTask(std::move(cancelled)).has_value());

    // A dialog that goes away with its window ends the pick as cancelled, not never.
    QCoro::Task<std::optional<QString>> orphaned = picker.pickFile(QStringLiteral("Note"), {});
    QFileDialog *open = nullptr;
    // answerDialog is no help here, since the dialog must vanish without being accepted or
    // rejected.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("platformFileDialog") && w->isVisible())
                open = qobject_cast<QFileDialog *>(w);
        }
        return open != nullptr;
    }));
    delete open;
    EXPECT_FALSE(runTask(std::move(orphaned), 2000).has_value());
}

TEST_F(FilePickerTest, TheDesktopPickerPreparesEverySelectedPicture)
{
    DesktopFilePicker picker;
    const QString first = picture(QStringLiteral("one.png"), QSize(2400, 1200));
    const QString second = picture(QStringLiteral("two.png"), QSize(300, 300));
    QCoro::Task<QStringList> picked = picker.pickImages(QStringLiteral("Receipt evidence"), 1200);
    answerDialog({first, second});
    const QStringList prepared = runTask(std::move(picked));
    ASSERT_EQ(prepared.size(), 2);
    // Sizes are looked up in a list, so the order in which the dialog returns its files is not
    // pinned.
    QList<QSize> sizes;
    for (const QString &p : prepared)
        sizes.append(QImageReader(p).size());
    EXPECT_TRUE(sizes.contains(QSize(1200, 600)));
    EXPECT_TRUE(sizes.contains(QSize(300, 300)));
}

TEST_F(FilePickerTest, TheDesktopSaveDialogStartsWhereAndWithTheNameAsked)
{
    DesktopFilePicker picker;
    const QString folder = tempPath(QStringLiteral("exports"));
    // The folder has to exist: canonicalPath() of a missing one is empty, and the comparisons
    // below would mean nothing.
    QDir().mkpath(folder);
    FileSaveRequest request;
    request.title = QStringLiteral("Save a copy");
    request.suggestedName = QStringLiteral("Kavendu_Waybill_WB-1.pdf");
    request.filter = QStringLiteral("PDF document (*.pdf)");
    request.startFolder = folder;
    QCoro::Task<std::optional<QString>> chosen = picker.pickSaveFile(request);
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("platformFileDialog") && w->isVisible())
                dialog = qobject_cast<QFileDialog *>(w);
        }
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder).canonicalPath());
    EXPECT_EQ(dialog->nameFilters(), QStringList{request.filter});
    // Accepted without typing anything, so the name in the result can only come from the request.
    static_cast<QDialog *>(dialog)->accept();
    const std::optional<QString> path = runTask(std::move(chosen));
    ASSERT_TRUE(path.has_value());
    // Name and folder are compared apart because canonicalFilePath() is empty for a file that does
    // not exist.
    EXPECT_EQ(QFileInfo(*path).fileName(), request.suggestedName);
    EXPECT_EQ(QFileInfo(*path).absoluteDir().canonicalPath(), QDir(folder).canonicalPath());
}

} // namespace
