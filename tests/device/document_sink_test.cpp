// The share sheet: safe file names, the desktop sheet's "Save a copy…" and "Open".
#include "device_fixture.h"
#include "platform/documents/document_sink.h"
#include "platform/private_files.h"
#include "support/recording_clipboard.h"
#include "support/scripted_file_picker.h"
#include "support/ui_driver.h"
#include "widgets/platform_dialogs/desktop_document_sink.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QDirIterator>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QLabel>

namespace {

// Covers how a document leaves the app: how a suggested name becomes a file name that stays in its
// folder, and what each choice on the share sheet leads to. The name cases run as a table through
// one test. The sheet tests start a share, which waits while the sheet is up, then click or
// dismiss in the window and run the task to its outcome. A recording URL opener and a scripted
// file picker take the place of the system's, and the copies made by "Open" are cleared around
// every test.
struct SafeNameCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    QString suggested;
    QString safe;
};

class SafeFileNameTest : public ::testing::TestWithParam<SafeNameCase> {};

TEST_P(SafeFileNameTest, KeepsTheNameInsideItsFolder)
{
    EXPECT_EQ(DocumentFiles::safeFileName(GetParam().suggested), GetParam().safe);
}

// Every refused character becomes one underscore and neighbours are not merged: "WB", newline,
// "1", tab and two more control characters give "WB_1___.pdf". Dots may stay beside other
// characters, because without a separator ".." is no step in a path, but a name of nothing but
// dots, or an empty one, becomes "_". Half a surrogate pair is replaced, a whole pair is kept. An
// overlong name is cut before its extension: 146 characters and ".pdf" make 150.
INSTANTIATE_TEST_SUITE_P(
    Names, SafeFileNameTest,
    ::testing::Values(
        SafeNameCase{"plain_name_unchanged", QStringLiteral("Kavendu_Waybill_WB-2025-0042.pdf"),
                     QStringLiteral("Kavendu_Waybill_WB-2025-0042.pdf")},
        SafeNameCase{"slashes_of_a_waybill_number", QStringLiteral("Kavendu_Waybill_WB/2025/7.pdf"),
                     QStringLiteral("Kavendu_Waybill_WB_2025_7.pdf")},
        SafeNameCase{"climbing_out", QStringLiteral("../../.bashrc"), QStringLiteral(".._.._.bashrc")},
        SafeNameCase{"absolute_path", QStringLiteral("/etc/passwd"), QStringLiteral("_etc_passwd")},
        SafeNameCase{"backslashes", QStringLiteral("..\\Startup\\run.pdf"), QStringLiteral(".._Startup_run.pdf")},
        SafeNameCase{"control_characters", QStringLiteral("WB\n1\t\x7f\x01.pdf"), QStringLiteral("WB_1___.pdf")},
        SafeNameCase{"dot_dot_alone", QStringLiteral(".."), QStringLiteral("_")},
        SafeNameCase{"empty", QString(), QStringLiteral("_")},
        SafeNameCase{"non_ascii_kept", QStringLiteral("Café Nyeri — lot 5.pdf"), QStringLiteral("Café Nyeri — lot 5.pdf")},
        SafeNameCase{"other_scripts_kept", QStringLiteral("Kavendu_Waybill_\u0645\u0632\u0631\u0639\u0629 \u0968.pdf"),
                     QStringLiteral("Kavendu_Waybill_\u0645\u0632\u0631\u0639\u0629 \u0968.pdf")},
        // The right-to-left override makes "gpj.exe" read as "exe.jpg".
        SafeNameCase{"direction_override", QStringLiteral("Receipt_\u202Egpj.exe"), QStringLiteral("Receipt__gpj.exe")},
        SafeNameCase{"invisible_format_characters", QStringLiteral("WB\u200B1\uFEFF.pdf"), QStringLiteral("WB_1_.pdf")},
        SafeNameCase{"lone_surrogates", QStringLiteral("WB") + QChar(0xD800) + QStringLiteral("/..") + QChar(0xDFFF)
                                            + QStringLiteral(".pdf"),
                     QStringLiteral("WB__.._.pdf")},
        SafeNameCase{"pair_outside_the_basic_plane", QStringLiteral("Lot \U0001D7D8.pdf"), QStringLiteral("Lot \U0001D7D8.pdf")},
        SafeNameCase{"shell_and_drive_marks", QStringLiteral("a:b*c?d<e>f|g\"h$i`j.pdf"), QStringLiteral("a_b_c_d_e_f_g_h_i_j.pdf")},
        SafeNameCase{"dots_alone", QStringLiteral("...."), QStringLiteral("_")},
        SafeNameCase{"overlong_keeps_its_extension", QString(400, QLatin1Char('w')) + QStringLiteral(".pdf"),
                     QString(146, QLatin1Char('w')) + QStringLiteral(".pdf")}),
    [](const auto &info) { return std::string(info.param.name); });

class DocumentSinkTest : public PlatformFixture
{
protected:
    // Every file below `dir`.
    static QStringList filesUnder(const QString &dir)
    {
        QStringList files;
        // Hidden files are asked for because a cleaned name such as ".._escaped.pdf" starts with a
        // dot and would be left out otherwise.
        for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            files.append(it.next());
        return files;
    }
};

TEST_F(DocumentSinkTest, WritingNeverLeavesTheFolder)
{
    // Nested one level down, so that a name climbing out with ".." would land in "sink", which is
    // searched below.
    const QString folder = tempPath(QStringLiteral("sink/inner"));
    for (const QString &name : {QStringLiteral("../escaped.pdf"), QStringLiteral("/tmp/escaped.pdf"),
                                QStringLiteral("..\\escaped.pdf"), QStringLiteral("..")}) {
        const QString path = DocumentFiles::writeInto(folder, name, QByteArray("%PDF-1.4"));
        // Compares the parent folder only, since the file's name is expected to change.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(folder).absolutePath()) << name.toStdString();
    }
    // "../escaped.pdf" and "..\\escaped.pdf" both become ".._escaped.pdf".
    EXPECT_EQ(filesUnder(tempPath(QStringLiteral("sink"))).size(), 3);
    // Four writes leave three files: .._escaped.pdf, written twice, _tmp_escaped.pdf and _. One
    // that had climbed out would be sink/escaped.pdf.
    EXPECT_TRUE(filesUnder(tempPath(QStringLiteral("sink"))).filter(QStringLiteral("/sink/escaped")).isEmpty());
    // A second document of the same name replaces the first.
    const QString again = DocumentFiles::writeInto(folder, QStringLiteral("../escaped.pdf"), QByteArray("second"));
    QFile file(again);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
}

TEST_F(DocumentSinkTest, FiltersFollowTheMimeType)
{
    EXPECT_TRUE(DocumentFiles::filterFor(QStringLiteral("application/pdf")).contains(QStringLiteral("*.pdf")));
    EXPECT_TRUE(DocumentFiles::filterFor(QStringLiteral("application/zip")).contains(QStringLiteral("*.zip")));
    // An unknown type gives no filter at all, not a pattern made up from its name.
    EXPECT_TRUE(DocumentFiles::filterFor(QStringLiteral("no/such-type")).isEmpty());
}

// Adds a shown window and a sink to the file helpers. The window starts 1000 pixels wide; the test
// for the narrow form shrinks it before sharing.
class DesktopSinkTest : public DocumentSinkTest
{
protected:
    void SetUp() override
    {
        DocumentSinkTest::SetUp();
        window.resize(1000, 700);
        window.show();
        // share() is given no window, yet the sheet is expected in this one, so it is shown and
        // made active before a test shares.
        window.activateWindow();
        // The scratch folder outlives a single test, and copies left in it would upset the
        // comparisons with openedCopies().
        removeOpenedCopies();
    }
    void TearDown() override
    {
        removeOpenedCopies();
        DocumentSinkTest::TearDown();
    }

    // The copies "Open" made in the run's private folder.
    static QStringList openedCopies()
    {
        // Each copy lies in a doc-* folder of its own, which lets several have the same file name.
        QStringList files;
        const QDir scratch(PrivateFiles::scratchDirectory());
        for (const QString &folder : scratch.entryList({QStringLiteral("doc-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
            files += filesUnder(scratch.filePath(folder));
        return files;
    }
    // Removes the folders along with their files. The list of names is complete before the first
    // removal, so deleting inside the loop does not disturb it.
    static void removeOpenedCopies()
    {
        const QDir scratch(PrivateFiles::scratchDirectory());
        for (const QString &folder : scratch.entryList({QStringLiteral("doc-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(scratch.filePath(folder)).removeRecursively();
    }

    // The task starts at the call and runs until it has to wait for the user, so the sheet can be
    // used before the task is awaited. The caller must keep the task and pass it to runTask for
    // the outcome. The slash in the name is deliberate: the file must come out as
    // Kavendu_Waybill_WB_9.pdf.
    QCoro::Task<ShareOutcome> shareWaybill()
    {
        return sink.share(QByteArray("%PDF-1.4 waybill"), QStringLiteral("Kavendu_Waybill_WB/9.pdf"),
                          QStringLiteral("application/pdf"), QStringLiteral("Waybill WB/9"),
                          QStringLiteral("Truck KDA 123X to Thika Dry Mill"));
    }

    // Declared before the sink, so it is destroyed after it.
    QWidget window;
    DesktopDocumentSink sink;
};

TEST_F(DesktopSinkTest, OpenHandsTheSystemAFreshPrivateCopy)
{
    QStringList opened;
    // The same document is opened twice to show that the second round does not reuse the first
    // one's file.
    for (int round = 0; round < 2; ++round) {
        QCoro::Task<ShareOutcome> shared = shareWaybill();
        auto *sheet = Ui::waitFor<ResponsiveModal>(&window, QString());
        ASSERT_NE(Ui::waitFor(&window, QStringLiteral("documentSinkOpen")), nullptr);
        if (round == 0)
            saveSnapshot(&window, QStringLiteral("device_share_sheet"));
        ASSERT_NE(sheet, nullptr);
        auto *name = Ui::find<QLabel>(&window, QStringLiteral("documentSinkFileName"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("Kavendu_Waybill_WB_9.pdf"));
        ASSERT_TRUE(Ui::click(&window, QStringLiteral("documentSinkOpen")));
        // The click only answers the sheet; the share goes on to its outcome here. The task is
        // moved because it can be finished only once.
        EXPECT_EQ(runTask(std::move(shared)), ShareOutcome::opened);
    }

    const QList<QUrl> urls = RecordingUrlOpener::installed().opened();
    ASSERT_EQ(urls.size(), 2);
    // Every right except the owner's. Masking a file's rights with this must leave nothing.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QUrl &url : urls) {
        ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        const QString path = url.toLocalFile();
        opened.append(path);
        EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Kavendu_Waybill_WB_9.pdf"));
        EXPECT_TRUE(PrivateFiles::isScratchFile(path)) << path.toStdString();
        // The added slash limits the match to paths inside the folder: with /tmp as the folder,
        // /tmp/a matches and /tmpdata/a does not.
        EXPECT_FALSE(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QLatin1Char('/')))
            << "never in the shared temporary folder: " << path.toStdString();
        EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions()) << path.toStdString();
        // The folder is checked as well, since rights on it would let others list or replace what
        // it holds.
        EXPECT_EQ(QFile::permissions(QFileInfo(path).absolutePath()) & others, QFileDevice::Permissions());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.4 waybill"));
    }
    EXPECT_NE(opened.at(0), opened.at(1)) << "each Open writes a new copy, never one that was there";
    // Folders are not listed in the order the copies were opened, so both lists are sorted. Their
    // equality also shows that no further copy was left behind.
    opened.sort();
    QStringList copies = openedCopies();
    copies.sort();
    EXPECT_EQ(copies, opened);
}

TEST_F(DesktopSinkTest, OnANarrowWindowTheSheetRisesFromTheBottom)
{
    // Resized before sharing, because the form is read as soon as the sheet is there.
    window.resize(600, 800);
    QCoro::Task<ShareOutcome> shared = shareWaybill();
    auto *sheet = Ui::waitFor<ResponsiveModal>(&window, QString());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->form(), ResponsiveModal::Form::sheet);
    ASSERT_NE(Ui::waitFor(&window, QStringLiteral("documentSinkSave")), nullptr);
    saveSnapshot(&window, QStringLiteral("device_share_sheet_narrow"));
    ASSERT_TRUE(Ui::click(&window, QStringLiteral("documentSinkOpen")));
    EXPECT_EQ(runTask(std::move(shared)), ShareOutcome::opened);
}

TEST_F(DesktopSinkTest, OpenWithoutAHandlerIsAnError)
{
    // The opener now reports that nothing took the file. This has to be set before the click that
    // uses it.
    RecordingUrlOpener::installed().answer(false);
    QCoro::Task<ShareOutcome> shared = shareWaybill();
    ASSERT_TRUE(Ui::click(&window, QStringLiteral("documentSinkOpen")));
    // The failure comes out of the task as an exception, so it cannot be confused with the user
    // dismissing the sheet.
    EXPECT_THROW(runTask(std::move(shared)), std::runtime_error);
}

TEST_F(DesktopSinkTest, SaveACopyAsksWhereStartingWithTheSafeName)
{
    ScriptedFilePicker &picker = ScriptedFilePicker::installed();
    const QString target = tempPath(QStringLiteral("chosen.pdf"));
    // The picker's answer is scripted before the click, as no real dialog appears to wait for one.
    picker.scriptSave(target);
    QCoro::Task<ShareOutcome> shared = shareWaybill();
    ASSERT_TRUE(Ui::click(&window, QStringLiteral("documentSinkSave")));
    EXPECT_EQ(runTask(std::move(shared)), ShareOutcome::saved);

    ASSERT_EQ(picker.calls().size(), 1);
    const FileSaveRequest &request = picker.calls().first().save;
    // The dialog is offered the cleaned name, not the one with the slash that was passed to
    // share().
    EXPECT_EQ(request.suggestedName, QStringLiteral("Kavendu_Waybill_WB_9.pdf"));
    EXPECT_TRUE(request.filter.contains(QStringLiteral("*.pdf")));
    EXPECT_EQ(request.startFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes go to exactly the path the picker returned.
    EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.4 waybill"));
    // Saving is a choice of its own and must not open the document too.
    EXPECT_TRUE(RecordingUrlOpener::installed().opened().isEmpty());
}

TEST_F(DesktopSinkTest, CancellingTheSaveDialogOrClosingTheSheetDismisses)
{
    // The dialog returns no path, as when the user cancels it.
    ScriptedFilePicker::installed().scriptSave(QString());
    QCoro::Task<ShareOutcome> cancelled = shareWaybill();
    ASSERT_TRUE(Ui::click(&window, QStringLiteral("documentSinkSave")));
    EXPECT_EQ(runTask(std::move(cancelled)), ShareOutcome::dismissed);

    QCoro::Task<ShareOutcome> closed = shareWaybill();
    auto *sheet = Ui::waitFor<ResponsiveModal>(&window, QString());
    ASSERT_NE(sheet, nullptr);
    // Closes the sheet without a choice; the waiting share must still end, with the same outcome
    // as a cancelled save.
    sheet->dismiss();
    EXPECT_EQ(runTask(std::move(closed)), ShareOutcome::dismissed);
    // Neither way out may leave a file behind: a copy is written only for "Open".
    EXPECT_TRUE(openedCopies().isEmpty());
    EXPECT_TRUE(RecordingUrlOpener::installed().opened().isEmpty());
}

} // namespace
