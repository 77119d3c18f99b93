// The roster import page against the fake backend: the staged import from pick to commit,
// failures at each backend step, files refused before any request, saving the template,
// and a window that keeps running while a large roster is read.
#include "roster_screens_fixture.h"
#include "roster_workbook_fixture.h"

#include "screens/imports/farmer_roster_import_screen.h"
#include "services/imports/farmer_roster_template.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/elided_label.h"
#include "widgets/imports/column_stack_grid.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// The ũ is written as its two UTF-8 bytes and the first phone number contains blanks. The full
// staging test leans on both: the name makes the hash depend on how the bytes are read, and the
// phone has to reach the backend without its blanks.
const QByteArray kRosterCsv = QByteArrayLiteral("farmer_number,full_name,phone,national_id\n"
                                                "F-1,Wanjir\xc5\xa9 Kamau,+254 712 345 678,30111222\n"
                                                "F-2,Otieno Ouma,+256772123456,30111333\n");
// Seven farmers, the first two those of the short roster.
const QByteArray kSevenRowCsv = kRosterCsv
    + QByteArrayLiteral("F-3,Akinyi Odhiambo,+254712000003,30111444\n"
                        "F-4,Kiprono Kirui,+254712000004,30111555\n"
                        "F-5,Nyokabi Mwangi,+254712000005,30111666\n"
                        "F-6,Barasa Wafula,+254712000006,30111777\n"
                        "F-7,Chebet Rotich,+254712000007,30111888\n");

class RosterImportScreenTest : public RosterScreensFixture
{
protected:
    // The path returned is that of a closed file: the QFile goes out of scope on return, so its
    // bytes are written before a screen opens it. Writing the same name again replaces the earlier
    // content.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = tempPath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    // A backend that takes every step; the preview lists `previewRows` rows, the second in
    // error, the third with a warning, the first ready for reception. Its counts agree with
    // those rows unless a test passes others.
    void answerAllSteps(const QString &batchId, int previewRows = 2, int errorCount = 1, int readyCount = 1)
    {
        // A later answer for a procedure takes the place of the earlier one, so a test can call
        // this first and then replace or refuse a single step.
        answer(QStringLiteral("create_farmer_import_batch"), batchId);
        answer(QStringLiteral("stage_farmer_import_rows"), QJsonObject{{"staged_rows", previewRows}});
        // error_rows stays 1 even when a test passes another errorCount, which reaches the preview
        // answer only. Seven rows give 6 valid and 1 in error.
        answer(QStringLiteral("validate_farmer_import_batch"),
               QJsonObject{{"valid_rows", previewRows - 1}, {"error_rows", 1}});
        QJsonArray rows;
        for (int i = 0; i < previewRows; ++i) {
            // `i` counts from 0 and row_number from 1, so i == 1 is row 2, the one in error. With
            // the default of two rows there is no warning row.
            QJsonObject row{{"row_number", i + 1}, {"full_name", QStringLiteral("Farmer %1").arg(i + 1)},
                            {"coop_member_no", QStringLiteral("F-%1").arg(i + 1)}, {"phone", "+254712345678"},
                            {"validation_status", i == 1 ? "error" : i == 2 ? "warning" : "ok"},
                            {"validation_errors", i == 1 ? QJsonArray{"national_id missing", "duplicate phone"} : QJsonArray{}},
                            {"reception_ready", i == 0}};
            // The fourth row, there only in previews of four rows or more, comes without a name,
            // so the page has to find something else for its head.
            if (i == 3)
                row.remove(QStringLiteral("full_name"));
            rows.append(row);
        }
        // Seven rows give 5 inserts, 1 update and 1 error, which add up to 7. Fewer than two rows
        // would make the insert count negative.
        answer(QStringLiteral("preview_farmer_import_batch"),
               QJsonObject{{"rows", rows}, {"insert_count", previewRows - 2}, {"update_count", 1},
                           {"error_count", errorCount}, {"reception_ready_count", readyCount}});
        // The count is 2 however many rows were staged, so a notice that says 2 after seven staged
        // rows has taken its number from this answer and not from the file.
        answer(QStringLiteral("commit_farmer_import_batch"), obj(R"({"committed_rows": 2})"));
    }
    // Starts the import by calling the screen instead of clicking its button, waits for the task
    // and then lets the page take in the outcome. Afterwards a test can read the result from the
    // screen or from notice(), whether the import went through or was refused.
    void pick(FarmerRosterImportScreen *screen, const QString &path)
    {
        picker().scriptFile(path);
        runTask(screen->pickAndStage());
        settle();
    }
    // Reads the full text, because the label may show a shortened one when the window is narrow.
    QString fileLine() const { return Ui::find<ElidedLabel>(window.get(), QStringLiteral("rosterFileLine"))->fullText(); }
    QLineEdit *reference() const { return Ui::find<QLineEdit>(window.get(), QStringLiteral("rosterResolutionReference")); }
};

} // namespace

TEST_F(RosterImportScreenTest, StagesThePickedFileInFiveStepsPreviewsItAndCommitsTheTrimmedReference)
{
    answerAllSteps(QStringLiteral("batch-7"), 7);
    auto *screen = open<FarmerRosterImportScreen>(1100, 1500);
    // The card is already in the widget tree, only hidden. It must be there, since the result of
    // findChild is used without a check.
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("rosterCommitCard"))->isVisible()) << "nothing staged yet";
    const QString path = writeFile(QStringLiteral("coop roster.csv"), kSevenRowCsv);
    picker().scriptFile(path);
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("rosterPickFile")));
    // Waits for the preview and for the end of the busy state together, since the checks below
    // need a page that has finished its work and not only received its result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->previewResult().has_value() && !screen->isBusy(); }, 10000));
    settle();

    EXPECT_EQ(picker().calls().first().extensions, (QStringList{"csv", "txt", "xlsx", "xlsm"}));
    // Comparing the whole list fixes the order and also shows that no step ran twice and that
    // nothing was committed yet.
    EXPECT_EQ(rpcNames(), (QStringList{"create_farmer_import_batch", "stage_farmer_import_rows",
                                       "validate_farmer_import_batch", "preview_farmer_import_batch"}));
    // A text roster is hashed as the text of its bytes taken one character each: with the
    // non-ASCII name that is not the hash of the bytes on disk.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(QString::fromLatin1(kSevenRowCsv).toUtf8(), QCryptographicHash::Sha256).toHex());
    // Guards the test data: with a plain ASCII roster both hashes would be equal and the check
    // below could not tell the two readings apart. Here the bytes C5 A9 of the ũ become two
    // characters, which UTF-8 then writes as the four bytes C3 85 C2 A9.
    EXPECT_NE(hash, QString::fromLatin1(QCryptographicHash::hash(kSevenRowCsv, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(rpcCalls("create_farmer_import_batch").first(),
              (QJsonObject{{"p_filename", "coop roster.csv"}, {"p_file_hash", hash}}));
    const QJsonObject staged = rpcCalls("stage_farmer_import_rows").first();
    EXPECT_EQ(staged.value("p_batch_id").toString(), "batch-7");
    const QJsonArray rows = staged.value("p_rows").toArray();
    ASSERT_EQ(rows.size(), 7) << "every parsed row in one call";
    // The file has this number as "+254 712 345 678"; the blanks are gone before it is sent.
    EXPECT_EQ(rows[0].toObject().value("phone").toString(), "+254712345678");
    // The name is sent decoded as UTF-8, so the ũ is one character here, unlike in the text that
    // is hashed.
    EXPECT_EQ(rows[0].toObject().value("full_name").toString(), QString::fromUtf8("Wanjirũ Kamau"));
    EXPECT_EQ(rpcCalls("validate_farmer_import_batch").first(), obj(R"({"p_batch_id": "batch-7"})"));
    EXPECT_EQ(rpcCalls("preview_farmer_import_batch").first(), obj(R"({"p_batch_id": "batch-7"})"));

    // Seven rows less the one in error leave 6; the notice has a single wording, so one error
    // still reads "1 errors".
    EXPECT_EQ(notice().text, "Validated 6 rows (1 errors).");
    EXPECT_EQ(screen->stagedBatchId(), QStringLiteral("batch-7"));
    EXPECT_EQ(fileLine(), "File: coop roster.csv (7 rows parsed)");
    QStringList pills;
    for (QLabel *pill : window->findChildren<QLabel *>(QStringLiteral("rosterSummaryPillText")))
        pills.append(pill->text());
    // The insert count is 7 - 2 = 5. The comparison also fixes the order of the pills, on which
    // the next test relies when it picks them by index.
    EXPECT_EQ(pills, (QStringList{"Insert: 5", "Update: 1", "Errors: 1", "Reception-Ready: 1"}));
    EXPECT_EQ(Ui::find<QLabel>(window.get(), QStringLiteral("rosterPreviewTitle"))->text(), "Validation Preview (7 rows)");
    EXPECT_EQ(Ui::find<QLabel>(window.get(), QStringLiteral("rosterPreviewShowing"))->text(), "Showing first 7");

    // Seven rows on a wide page: 0, 2, 4, 6 on the left, 1, 3, 5 on the right.
    auto *grid = Ui::find<ColumnStackGrid>(window.get(), QStringLiteral("rosterPreviewGrid"));
    // Stops the test here if the page is not in two columns, because the column of each card below
    // is worked out for two.
    ASSERT_EQ(grid->columnCount(), 2);
    const QList<QWidget *> cards = grid->findChildren<QWidget *>(QStringLiteral("rosterPreviewCard"));
    ASSERT_EQ(cards.size(), 7);
    // Row numbers start at 1: row 1 gives (1 - 1) % 2 = 0, the left column, row 2 gives 1, the
    // right one, and row 7 is on the left again.
    for (QWidget *card : cards)
        EXPECT_EQ(grid->columnOf(card), (card->property("rowNumber").toInt() - 1) % 2);
    QStringList heads;
    for (ElidedLabel *head : window->findChildren<ElidedLabel *>(QStringLiteral("rosterPreviewHead")))
        heads.append(head->fullText());
    // Row 4 is the one answered without full_name.
    EXPECT_TRUE(heads.contains("Row 4: Unknown")) << heads.join(", ").toStdString();
    QStringList statuses;
    for (QLabel *status : window->findChildren<QLabel *>(QStringLiteral("rosterPreviewStatusText")))
        statuses.append(status->text());
    // Only the first three are compared, since they cover the three statuses; the rows after them
    // are all "ok".
    EXPECT_EQ(statuses.mid(0, 3), (QStringList{"OK", "ERROR", "WARNING"}));
    // Row 2 alone has checks in this answer, so there is one such label to find. They came as
    // "national_id missing" and "duplicate phone".
    EXPECT_EQ(Ui::find<QLabel>(window.get(), QStringLiteral("rosterPreviewErrorText"))->text(),
              "National ID missing; Duplicate phone");
    // The faults are printed on failure, one to a line, so the log names what is wrong with the
    // page.
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty()) << VisualChecks::pageFaults(window.get()).join("\n").toStdString();
    // The notice is taken away before the snapshot, which would otherwise show it over the page.
    ToastWidget::dismissAll(window.get());
    settle();
    saveSnapshot(window.get(), QStringLiteral("roster_import_preview_1100"));

    // Narrow: one column.
    window->resize(640, 1500);
    settle();
    EXPECT_EQ(grid->columnCount(), 1);
    saveSnapshot(window.get(), QStringLiteral("roster_import_preview_640"));

    // Two characters are refused; blanks around a longer reference are not sent.
    reference()->setText(QStringLiteral("BR"));
    // The refusal comes from the page itself: the list of commit requests is still empty
    // afterwards.
    runTask(screen->commit());
    EXPECT_EQ(notice().text, "Enter a board resolution reference (min 3 characters).");
    EXPECT_EQ(notice().colour, kRosterRed);
    EXPECT_TRUE(rpcCalls("commit_farmer_import_batch").isEmpty());
    // Six characters as typed but three once trimmed, which is exactly the shortest reference
    // accepted.
    reference()->setText(QStringLiteral("  BR1 "));
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("rosterCommit")));
    // closedWith is filled when the page leaves the navigator. From here on the test reads only
    // the window and the fixture, since `screen` and `grid` belong to a page that has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedWith.isValid(); }, 8000));
    EXPECT_EQ(rpcCalls("commit_farmer_import_batch").first(), obj(R"({"p_batch_id": "batch-7", "p_resolution_reference": "BR1"})"));
    EXPECT_EQ(closedWith, QVariant(true));
    EXPECT_EQ(notice().text, "Committed 2 roster rows.");
    EXPECT_EQ(notice().colour, kRosterGreen);
}

// The pills carry the backend's counts over the batch as it gives them (the errors pill red
// above 0, grey at 0), and the preview head says "Showing first" with the number of rows it
// lists, however many rows the file brought.
TEST_F(RosterImportScreenTest, ThePillsCarryTheBackendCountsAndThePreviewHeadShowsTheFirstRows)
{
    // The counts are chosen to disagree with the rows listed. In "first rows" the preview has 4
    // rows with one in error, yet the backend counts 3 errors, so a page that counted the rows
    // itself would show "Errors: 1" and fail.
    struct Case
    {
        const char *name;
        // The number of rows in the preview answer. The file has seven rows in all four cases, so
        // 4 is fewer than it brought and 9 is more.
        int previewRows;
        int errorCount;
        int readyCount;
        const char *errorsPill;
        QRgb errorsColour;
        const char *readyPill;
        const char *showing;
    };
    const Case cases[] = {
        {"every row listed", 7, 3, 4, "Errors: 3", 0xFFDC2626, "Reception-Ready: 4", "Showing first 7"},
        {"no errors", 7, 0, 1, "Errors: 0", 0xFF64748B, "Reception-Ready: 1", "Showing first 7"},
        {"first rows", 4, 3, 2, "Errors: 3", 0xFFDC2626, "Reception-Ready: 2", "Showing first 4"},
        {"larger batch", 9, 1, 1, "Errors: 1", 0xFFDC2626, "Reception-Ready: 1", "Showing first 9"},
    };
    // One page serves all the cases, so each pick has to replace the pills of the one before.
    // Leftover pills would show up as a count other than 4.
    auto *screen = open<FarmerRosterImportScreen>(1100, 1500);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerAllSteps(QStringLiteral("batch-%1").arg(QString::fromLatin1(c.name)), c.previewRows, c.errorCount, c.readyCount);
        pick(screen, writeFile(QStringLiteral("roster.csv"), kSevenRowCsv));
        ASSERT_TRUE(screen->previewResult().has_value());
        QStringList pills;
        // The frames, which have the colour, and the texts inside them are looked up separately
        // and matched by position: index 2 is the errors pill and index 3 the ready one.
        QList<QWidget *> pillWidgets = window->findChildren<QWidget *>(QStringLiteral("rosterSummaryPill"));
        for (QLabel *pill : window->findChildren<QLabel *>(QStringLiteral("rosterSummaryPillText")))
            pills.append(pill->text());
        ASSERT_EQ(pills.size(), 4);
        ASSERT_EQ(pillWidgets.size(), 4);
        EXPECT_EQ(pills[2], QString::fromLatin1(c.errorsPill));
        EXPECT_EQ(pillWidgets[2]->property("colour").value<QColor>(), QColor::fromRgba(c.errorsColour));
        EXPECT_EQ(pills[3], QString::fromLatin1(c.readyPill));
        EXPECT_EQ(Ui::find<QLabel>(window.get(), QStringLiteral("rosterPreviewShowing"))->text(), QString::fromLatin1(c.showing));
        // This count comes from the file and stays 7 even where the preview lists 4 or 9 rows.
        EXPECT_EQ(fileLine(), "File: roster.csv (7 rows parsed)");
        // The page must not remark on counts that differ from the file's own.
        for (QLabel *label : window->findChildren<QLabel *>())
            EXPECT_FALSE(label->text().contains(QLatin1String("more than this file"))) << label->text().toStdString();
    }
}

// A card's checks stand, joined by "; ", in a red box with an error icon whenever the
// validation listed any, whatever the badge; a row with no checks shows no box, and no
// reason is made up for a warning that came without one.
TEST_F(RosterImportScreenTest, ACardsChecksStandInARedBoxWhateverItsBadge)
{
    // Row n of the answer is entry n - 1 of the table, which is how a card finds what it is
    // expected to show.
    struct Row {
        const char *status;
        QJsonArray checks;
        const char *errorText; // the red box's text; none: no box
    };
    const Row table[] = {
        {"ok", {}, nullptr},
        {"error", {"national_id missing"}, "National ID missing"},
        {"warning", {"duplicate phone", "national_id missing"}, "Duplicate phone; National ID missing"},
        {"warning", {}, nullptr},
    };
    // Prepares the other steps; its preview answer is replaced below by one built from the table.
    answerAllSteps(QStringLiteral("batch-reasons"));
    QJsonArray rows;
    for (int i = 0; i < int(std::size(table)); ++i)
        rows.append(QJsonObject{{"row_number", i + 1}, {"full_name", QStringLiteral("Farmer %1").arg(i + 1)},
                                {"coop_member_no", QStringLiteral("F-%1").arg(i + 1)}, {"phone", "+254712345678"},
                                {"validation_status", table[i].status}, {"validation_errors", table[i].checks},
                                {"reception_ready", false}});
    // The backend's counts of these four rows: the row in error is no insert.
    answer(QStringLiteral("preview_farmer_import_batch"),
           QJsonObject{{"rows", rows}, {"insert_count", 3}, {"update_count", 0}, {"error_count", 1}, {"reception_ready_count", 0}});
    auto *screen = open<FarmerRosterImportScreen>(1100, 1500);
    pick(screen, writeFile(QStringLiteral("roster.csv"), kRosterCsv));
    ASSERT_TRUE(screen->previewResult().has_value());
    const QList<QWidget *> cards = window->findChildren<QWidget *>(QStringLiteral("rosterPreviewCard"));
    ASSERT_EQ(cards.size(), int(std::size(table)));
    for (QWidget *card : cards) {
        // Looks the entry up by the card's own row number, so the check does not depend on the
        // order in which the cards are found.
        const Row &row = table[card->property("rowNumber").toInt() - 1];
        // The number of checks is part of the trace because two entries share the status
        // "warning": one reads "warning 2", the other "warning 0".
        SCOPED_TRACE(std::string(row.status) + " " + std::to_string(row.checks.size()));
        auto *errorText = card->findChild<QLabel *>(QStringLiteral("rosterPreviewErrorText"));
        EXPECT_EQ(errorText ? errorText->text() : QString(), QString::fromUtf8(row.errorText ? row.errorText : ""));
        auto *box = card->findChild<QWidget *>(QStringLiteral("rosterPreviewErrors"));
        EXPECT_EQ(box != nullptr, row.errorText != nullptr);
        if (box)
            EXPECT_TRUE(box->isVisible());
        // A warning's checks go into the same box as an error's, so a separate box for warnings
        // must not appear.
        EXPECT_EQ(card->findChild<QWidget *>(QStringLiteral("rosterPreviewWarnings")), nullptr);
        for (QLabel *label : card->findChildren<QLabel *>())
            EXPECT_FALSE(label->text().contains(QLatin1String("without giving a reason"))) << label->text().toStdString();
    }
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty()) << VisualChecks::pageFaults(window.get()).join("\n").toStdString();
    ToastWidget::dismissAll(window.get());
    settle();
    saveSnapshot(window.get(), QStringLiteral("roster_import_reasons_1100"));
    window->resize(640, 1500);
    settle();
    saveSnapshot(window.get(), QStringLiteral("roster_import_reasons_640"));
}

// The backend's checks name the file's columns by key; a person reads the template's labels.
TEST(RosterRowCheckText, NamesColumnsByTheirLabels)
{
    // A known column key is replaced by its template label, as coop_member_no becomes "Farmer
    // number". An unknown key only loses its underscore, each part between semicolons gets its own
    // capital, and a text of blanks gives nothing.
    const std::pair<const char *, const char *> cases[] = {
        {"national_id missing", "National ID missing"},
        {"duplicate phone", "Duplicate phone"},
        {"coop_member_no already used", "Farmer number already used"},
        {"dob not a date; full_name too short", "Date of birth not a date; Full name too short"},
        {"is_deforestation_free must be Y or N", "Deforestation-free (Y/N) must be Y or N"},
        {"unknown_key invalid", "Unknown key invalid"},
        {"  ", ""},
    };
    for (const auto &[check, shown] : cases)
        EXPECT_EQ(FarmerRosterTemplate::describeRowCheck(QString::fromLatin1(check)), QString::fromLatin1(shown)) << check;
}

// Stages batch-1 in full, then tries a second file once for each backend step that can fail. The
// page has to go on showing the first file and batch, because that is what a commit would send.
TEST_F(RosterImportScreenTest, AFailedStepKeepsTheEarlierBatchAndWhatWasTypedAndSaysWhy)
{
    answerAllSteps(QStringLiteral("batch-1"));
    auto *screen = open<FarmerRosterImportScreen>(900);
    const QString path = writeFile(QStringLiteral("roster.csv"), kRosterCsv);
    pick(screen, path);
    ASSERT_EQ(screen->stagedBatchId(), QStringLiteral("batch-1"));
    reference()->setText(QStringLiteral("BR-2026-Q3-014"));

    for (const char *step : {"create_farmer_import_batch", "stage_farmer_import_rows", "validate_farmer_import_batch",
                             "preview_farmer_import_batch"}) {
        SCOPED_TRACE(step);
        // Sets all the answers anew, which clears the refusal left by the previous turn, so
        // exactly one step fails in each. When the preview is the one refused, batch-2 has already
        // been created, staged and validated, and the page must still not adopt it.
        answerAllSteps(QStringLiteral("batch-2"));
        // The text differs for each step, for example "refused at stage farmer import rows", so a
        // notice left over from the turn before cannot satisfy the check.
        const QString refusal = QStringLiteral("refused at %1").arg(QString::fromLatin1(step).replace(QLatin1Char('_'), QLatin1Char(' ')));
        refuse(QString::fromLatin1(step), refusal);
        // The second file has the same content under another name, so the name tells whether the
        // page kept the first file.
        pick(screen, writeFile(QStringLiteral("second.csv"), kRosterCsv));
        EXPECT_FALSE(screen->isBusy());
        // The function's refusal in its own words, never the failure's text form with its
        // code and details.
        EXPECT_EQ(notice().text, refusal);
        EXPECT_EQ(notice().colour, kRosterRed);
        EXPECT_EQ(screen->stagedBatchId(), QStringLiteral("batch-1"));
        EXPECT_EQ(screen->fileName(), QStringLiteral("roster.csv"));
        EXPECT_EQ(fileLine(), "File: roster.csv (2 rows parsed)");
        EXPECT_EQ(reference()->text(), "BR-2026-Q3-014");
        EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("rosterCommitCard"))->isVisible());
    }

    // A refused commit shows only the backend's message and keeps the page open.
    refuse(QStringLiteral("commit_farmer_import_batch"), QStringLiteral("Resolution reference already used"));
    runTask(screen->commit());
    settle();
    EXPECT_EQ(notice().text, "Resolution reference already used");
    EXPECT_EQ(notice().colour, kRosterRed);
    EXPECT_FALSE(closedWith.isValid());
    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(reference()->text(), "BR-2026-Q3-014");
    // The commit goes to the batch still on show, although batch-2 was the last one the backend
    // handed out.
    EXPECT_EQ(rpcCalls("commit_farmer_import_batch").first().value("p_batch_id").toString(), "batch-1");
}

TEST_F(RosterImportScreenTest, FilesThatCannotBeStagedAreRefusedBeforeAnyRequest)
{
    QList<QVariantList> rows;
    // The index is padded to two digits, which gives +254712345600 to +254712345602, numbers of
    // full length that pass the phone check.
    for (int i = 0; i < 3; ++i)
        rows.append({QStringLiteral("F-%1").arg(i), QStringLiteral("Farmer"), QStringLiteral("+2547123456%1").arg(i, 2, 10, QLatin1Char('0')),
                     QStringLiteral("3011%1").arg(i)});
    // The one bad row, with a phone number that is too short. The fixture puts the keys on sheet
    // row 3, so the four entries fall on rows 4 to 7 and the message has to name row 7.
    rows.append({QStringLiteral("F-9"), QStringLiteral("Farmer"), QStringLiteral("+98765"), QStringLiteral("30119")});
    const QString oversized = tempPath(QStringLiteral("huge.csv"));
    {
        QFile file(oversized);
        file.open(QIODevice::WriteOnly);
        // Setting the length is enough to go 10 bytes over the limit without writing any content.
        file.resize(FarmerImportService::kMaxFileBytes + 10);
    }
    // The files are written while this table is built. The template is used as it comes, with
    // headings but no farmers, and gone.csv is only a path at which no file was created.
    const struct {
        QString path;
        QString shown;
    } cases[] = {
        {writeFile(QStringLiteral("template.xlsx"), FarmerRosterTemplate::buildTemplateBytes()), "No data rows found in workbook"},
        {writeFile(QStringLiteral("local.csv"), "farmer_number,full_name,phone,national_id\nF-1,A,0712345678,1\n"),
         "phone must be international E.164 format starting with + (e.g. +254712345678, +256772123456)"},
        {writeFile(QStringLiteral("row7.xlsx"), RosterWorkbookFixture::roster(RosterWorkbookFixture::kRosterKeys, rows)),
         "(row 7, value read from sheet: \"+98765\")"},
        {tempPath(QStringLiteral("gone.csv")), "Could not read the selected file."},
        {oversized, "larger than 25 MiB"},
    };
    auto *screen = open<FarmerRosterImportScreen>(900);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        pick(screen, c.path);
        EXPECT_TRUE(notice().text.contains(c.shown)) << notice().text.toStdString();
        EXPECT_FALSE(notice().text.contains(QLatin1String("Bad state"))) << notice().text.toStdString();
        EXPECT_EQ(notice().colour, kRosterRed);
        EXPECT_FALSE(screen->isBusy());
        EXPECT_FALSE(screen->stagedBatchId().has_value());
    }
    // Checked once after all the cases: none of them got as far as creating a batch, so no empty
    // batch is left on the backend by a bad file.
    EXPECT_TRUE(rpcNames().isEmpty()) << rpcNames().join(", ").toStdString();

    // A cancelled pick changes nothing and says nothing.
    ToastWidget::dismissAll(window.get());
    // Lets the dismissal take effect, so the notice of the last refused file cannot be mistaken
    // for one from the cancelled pick.
    settle();
    runTask(screen->pickAndStage());
    settle();
    EXPECT_EQ(notice().text, "");
    EXPECT_FALSE(screen->isBusy());
}

TEST_F(RosterImportScreenTest, SavesTheTemplateWhereTheUserChoosesWithItsExtension)
{
    // The ending is added unless the name already has it in any mix of capitals. Another ending is
    // kept and added to, not replaced, as roster.csv shows.
    EXPECT_EQ(FarmerRosterImportScreen::ensureXlsxExtension("/tmp/roster"), "/tmp/roster.xlsx");
    EXPECT_EQ(FarmerRosterImportScreen::ensureXlsxExtension("/tmp/roster.csv"), "/tmp/roster.csv.xlsx");
    EXPECT_EQ(FarmerRosterImportScreen::ensureXlsxExtension("/tmp/ROSTER.XLSX"), "/tmp/ROSTER.XLSX");
    EXPECT_EQ(FarmerRosterImportScreen::ensureXlsxExtension("/tmp/a.Xlsx"), "/tmp/a.Xlsx");

    auto *screen = open<FarmerRosterImportScreen>(900);
    // An empty path stands for a save dialog the user cancelled.
    picker().scriptSave(QString());
    runTask(screen->downloadTemplate());
    settle();
    EXPECT_EQ(notice().text, "Save cancelled.");
    const ScriptedFilePicker::Call &call = picker().calls().first();
    EXPECT_EQ(call.title, "Save farmer roster template");
    EXPECT_EQ(call.save.suggestedName, "kavendu_farmer_roster_template.xlsx");
    EXPECT_EQ(call.save.filter, "Excel workbook (*.xlsx)");
    EXPECT_EQ(call.save.startFolder, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));

    // Chosen without an ending and with a blank in the name; the ending must appear both in the
    // notice and on the file written.
    const QString chosen = tempPath(QStringLiteral("my roster"));
    picker().scriptSave(chosen);
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("rosterSaveTemplate")));
    // Waits for the start of the new text and not just for any notice, because "Save cancelled."
    // may still be showing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice().text.startsWith("Template saved to "); }, 8000));
    EXPECT_EQ(notice().text, "Template saved to " + chosen + ".xlsx");
    EXPECT_EQ(notice().colour, kRosterGreen);
    QFile saved(chosen + QStringLiteral(".xlsx"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // An xlsx workbook is a ZIP archive, and those begin with the letters PK.
    EXPECT_TRUE(saved.readAll().startsWith("PK")) << "a workbook";
    EXPECT_FALSE(screen->isBusy());

    // A folder that cannot be written to says so in red.
    picker().scriptSave(tempPath(QStringLiteral("no-such-folder/roster.xlsx")));
    runTask(screen->downloadTemplate());
    settle();
    EXPECT_TRUE(notice().text.contains("Could not write")) << notice().text.toStdString();
    EXPECT_EQ(notice().colour, kRosterRed);
}

TEST_F(RosterImportScreenTest, TheWindowKeepsRunningWhileALargeRosterIsRead)
{
    QByteArray csv = "farmer_number,full_name,phone,national_id\n";
    // The first arg fills all three %1 places, so number, name and national ID share the index.
    // 10'000'000 + i has eight digits, which makes the phones run from +254710000000 to
    // +254710044999 without a duplicate.
    for (int i = 0; i < 45'000; ++i)
        csv += QStringLiteral("F-%1,Farmer %1,+2547%2,%1\n").arg(i).arg(10'000'000 + i).toLatin1();
    answerAllSteps(QStringLiteral("batch-big"));
    auto *screen = open<FarmerRosterImportScreen>(900);
    picker().scriptFile(writeFile(QStringLiteral("big.csv"), csv));

    int ticks = 0;
    // -1 means that no request has been seen yet; afterwards it keeps the tick at which the first
    // one was noticed.
    int ticksBeforeCreate = -1;
    // Declared after the two counters its handler writes to, so it is destroyed before them, also
    // when an ASSERT leaves the test early.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        // The file is parsed before the first request goes out, so the ticks up to that moment
        // were made while it was being read. Parsing on the window's own thread would hold them
        // back.
        if (ticksBeforeCreate < 0 && !rpcNames().isEmpty())
            ticksBeforeCreate = ticks;
    });
    timer.start(5);
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("rosterPickFile")));
    // Checked right after the click, before the test waits for anything: the page has to show that
    // it is busy from the start.
    EXPECT_TRUE(screen->isBusy());
    EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("rosterImportBusy"))->isVisible()) << "the progress page shows";
    // Reading 45,000 rows takes a while in an instrumented build on a busy machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->stagedBatchId().has_value(); }, 120000));
    EXPECT_GT(ticksBeforeCreate, 3) << "the event loop ran while the file was parsed";
    EXPECT_EQ(screen->parsedRows().size(), 45'000);
}

// Closes the page between the click and the end of staging, so the remaining steps have to finish
// without the widget that started them.
TEST_F(RosterImportScreenTest, APageClosedWhileStagingLetsTheStepsFinishQuietly)
{
    answerAllSteps(QStringLiteral("batch-late"));
    auto *screen = open<FarmerRosterImportScreen>(900);
    picker().scriptFile(writeFile(QStringLiteral("roster.csv"), kRosterCsv));
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("rosterPickFile")));
    // Turns null when the page is destroyed, which makes it possible to wait for the real end of
    // the page and not only for its leaving the navigator.
    QPointer<FarmerRosterImportScreen> guard(screen);
    navigator->pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    // The backend steps already under way run to their end; nothing is shown afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rpcCalls("preview_farmer_import_batch").isEmpty(); }, 10000));
    // The request has been seen but its answer may still be on the way. The extra turns give a
    // late notice the chance to appear before the test checks that there is none.
    settle(20);
    EXPECT_EQ(notice().text, "");
    // The page was popped without a result, and the steps that ended later must not supply one.
    EXPECT_FALSE(closedWith.isValid());
}
