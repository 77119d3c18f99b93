// Staging lots and the blend wizard, quarantine decisions and warehouse quality events.
#include "exporter/exporter_fixture.h"

#include "l10n/shown_dates.h"

#include "screens/exporter/exporter_blend_wizard_screen.h"
#include "screens/exporter/exporter_card_grid_view.h"
#include "screens/exporter/exporter_quality_events.h"
#include "screens/exporter/exporter_quarantine_screen.h"
#include "screens/exporter/exporter_staging_lots_screen.h"
#include "support/visual_checks.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace {

// Builds one inventory row for the blend tests. Weight and bag count are fixed at 300 kg and 5
// bags, so rows differ in id, grade and status, and the source lot code is derived from the id:
// "a1" gives "GO-a1". Pass a status to make a row the wizard should leave out.
QJsonObject blendLine(const char *id, const char *grade, const char *status = "available")
{
    return QJsonObject{{"exporter_inventory_lot_id", id}, {"coffee_grade", grade}, {"inventory_status", status},
                       {"current_weight_kg", 300}, {"current_bag_count", 5}, {"source_output_lot_code", QStringLiteral("GO-") + id}};
}

// Gives the tests below their own suite name; state, host, the fake backend and the helpers come
// from ExporterFixture. The usual order is to set the replies with answer() or refuse(), show the
// screen, wait for its load, settle, and then look widgets up by object name. Parameters of the
// RPCs sent are read back from calls.
class StagingQuarantineTest : public ExporterFixture
{
};

TEST_F(StagingQuarantineTest, StagingOverviewCountsAndCards)
{
    // The second lot lacks an id and has an empty status on purpose. It still counts towards the
    // total weight, but its chip falls back to "Unknown" and it gets no quality button.
    answer(QStringLiteral("list_exporter_staging_lots"),
           QJsonArray{QJsonObject{{"exporter_staging_lot_id", "s1"}, {"staging_code", "STG-1"}, {"status", "sealed"},
                                  {"current_weight_kg", 650.5}, {"coffee_grade", "AA"}, {"source_line_count", 3}},
                      QJsonObject{{"staging_code", "STG-2"}, {"status", ""}, {"current_weight_kg", 400}}});
    auto *screen = showScreen<ExporterStagingLotsScreen>(1050, 800);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    settle();
    // 650.5 + 400 = 1050.5 kg, which is 1.0505 t and reads "1.1 t" when rounded to one decimal.
    EXPECT_EQ(named(QStringLiteral("metricTotalKg"))->property("value").toString(), QStringLiteral("1.1 t"));
    EXPECT_EQ(named(QStringLiteral("metricSealed"))->property("value").toString(), QStringLiteral("1"));
    // The lot with the empty status is not taken for an open one, so the two lots give one sealed
    // and none open.
    EXPECT_EQ(named(QStringLiteral("metricOpen"))->property("value").toString(), QStringLiteral("0"));
    QStringList chips;
    for (QLabel *chip : host->findChildren<QLabel *>(QStringLiteral("stagingStatusChip")))
        chips << chip->text();
    // The status as stored, in lower case.
    EXPECT_EQ(chips, (QStringList{"sealed", "Unknown"}));
    // A lot without an id has no quality buttons.
    EXPECT_EQ(host->findChildren<QPushButton *>(QStringLiteral("stagingRecordQc")).size(), 1);
    EXPECT_NE(named(QStringLiteral("newBlendButton")), nullptr);
    EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();
    saveSnapshot(host.get(), QStringLiteral("exporter_staging_1050"));
}

TEST_F(StagingQuarantineTest, BlendWizardHoldsToOneGradeAndChecksItsFields)
{
    // Six rows go in and four come out: "Available" with a capital and "quarantined" are both
    // dropped. The model rows used by number below are therefore 0 = a1, 1 = b1, 2 = a2 and 3 =
    // a3, and changing this array shifts them.
    answer(QStringLiteral("list_exporter_inventory"),
           QJsonArray{blendLine("a1", "AA"), blendLine("b1", "AB"), blendLine("a2", "AA"), blendLine("a3", "AA"),
                      blendLine("x", "AA", "Available"), blendLine("q", "AA", "quarantined")});
    auto *wizard = new ExporterBlendWizardScreen(*state);
    // The spy is connected before the wizard is hosted, so a load that finishes while hosting is
    // still counted.
    QSignalSpy loaded(wizard, &ExporterBlendWizardScreen::loadFinished);
    hostInNavigator(wizard, 1280, 860);
    // QSignalSpy::wait() returns true just for a signal that arrives during the wait. The count is
    // checked first, otherwise a load that had already finished would run into the five second
    // timeout.
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000));
    settle();
    BlendLineModel *model = wizard->lineModel();
    ASSERT_EQ(model->rowCount(), 4) << "only lines reading exactly \"available\"";
    EXPECT_TRUE(wizard->wideLayout());
    // Ticking AA disables the AB line; unticking enables it again.
    EXPECT_TRUE(wizard->toggleLine(0));
    EXPECT_FALSE(model->isEnabled(1));
    // toggleLine() reports whether the tick was taken. Row 1 is the AB line, refused while the
    // selection holds AA; had it been accepted, the next toggle of row 0 would not leave an empty
    // selection.
    EXPECT_FALSE(wizard->toggleLine(1));
    EXPECT_TRUE(wizard->toggleLine(0));
    EXPECT_TRUE(model->isEnabled(1));
    // Three AA lines ticked by a pointer; unticking the first keeps the other two and their grade.
    ExporterCardGridView *grid = wizard->linePicker();
    // Row 1 is skipped because it is the AB line. The card's rectangle is asked for anew in each
    // pass, after the previous click has settled, so a layout change caused by a tick cannot send
    // the next click astray. The events go to the viewport, since cardRect() is used in its
    // coordinates.
    for (int row : {0, 2, 3}) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cardRect(model->index(row)).center());
        settle();
    }
    EXPECT_EQ(model->selection(), (QStringList{"a1", "a2", "a3"}));
    EXPECT_EQ(labelText(QStringLiteral("blendGradeTag")), QStringLiteral("Grade: AA"));
    saveSnapshot(host.get(), QStringLiteral("exporter_blend_wizard_1280"));
    // Row 0 was the first line ticked. The grade has to follow from the lines that remain, a2 and
    // a3, and must not be cleared along with the line that first set it.
    wizard->toggleLine(0);
    EXPECT_EQ(model->selection(), (QStringList{"a2", "a3"}));
    EXPECT_EQ(model->selectedGrade(), QStringLiteral("AA"));
    EXPECT_EQ(labelText(QStringLiteral("blendSelectedCount")), QStringLiteral("2 lines selected"));

    // The reply is in place before the refused attempts, so a request that slipped past the field
    // checks would be recorded in calls and fail the emptiness check after the loop.
    answer(QStringLiteral("blend_exporter_inventory_lots"), QJsonObject{{"exporter_staging_lot_id", "s9"}});
    struct Check
    {
        const char *storage;
        const char *reason;
        const char *message;
    };
    // Each pair has one field that is too short. "B" is refused with a good reason beside it; " B4
    // " passes as two characters, and then " ok " is refused, being two characters once trimmed.
    // Further down " cup " passes with three, so the pairs sit on either side of the limits.
    for (const Check c : {Check{"B", "same cup", "Enter a storage location for the staging lot."},
                          Check{" B4 ", " ok ", "Enter a short blend reason."}}) {
        named<QLineEdit>(QStringLiteral("blendStorageField"))->setText(QString::fromLatin1(c.storage));
        named<QPlainTextEdit>(QStringLiteral("blendReasonField"))->setPlainText(QString::fromLatin1(c.reason));
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("blendCreateButton")));
        settle();
        EXPECT_EQ(snackText(), QString::fromLatin1(c.message));
    }
    EXPECT_TRUE(calls.value(QStringLiteral("blend_exporter_inventory_lots")).isEmpty());
    // The storage field still holds " B4 " from the last pass of the loop, so just the reason
    // needs replacing for the form to become valid.
    named<QPlainTextEdit>(QStringLiteral("blendReasonField"))->setPlainText(QStringLiteral(" cup "));
    // The refresh counter belongs to a shared instance, so its absolute value says nothing here.
    // It is read before the click and later compared with "greater than" to show that the blend
    // announced a change.
    const int ticks = ExporterWorkflowRefresh::instance().value();
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("blendCreateButton")));
    ASSERT_TRUE(waitUntil([&] { return !calls.value(QStringLiteral("blend_exporter_inventory_lots")).isEmpty(); }));
    const QJsonObject sent = calls.value(QStringLiteral("blend_exporter_inventory_lots")).first();
    // The ids go out as the two lines still ticked, and both text fields are sent trimmed: " B4 "
    // as "B4" and " cup " as "cup".
    EXPECT_EQ(sent.value("p_source_inventory_ids").toArray(), (QJsonArray{"a2", "a3"}));
    EXPECT_EQ(sent.value("p_storage").toString(), QStringLiteral("B4"));
    EXPECT_EQ(sent.value("p_reason").toString(), QStringLiteral("cup"));
    EXPECT_TRUE(waitUntil([&] { return ExporterWorkflowRefresh::instance().value() > ticks; }));
}

TEST_F(StagingQuarantineTest, BlendWizardRefusesFewerThanTwoLinesAndShowsAFailureWhole)
{
    QJsonObject single = blendLine("a1", "AA");
    // insert() replaces the value under an existing key, so the row's 5 bags become 1 and the card
    // text can be checked for a count of one.
    single.insert("current_bag_count", 1);
    answer(QStringLiteral("list_exporter_inventory"), QJsonArray{single, blendLine("a2", "AA")});
    auto *wizard = new ExporterBlendWizardScreen(*state);
    QSignalSpy loaded(wizard, &ExporterBlendWizardScreen::loadFinished);
    // At 700 px the wizard takes its narrow layout, the counterpart of the 1280 px case in the
    // test before.
    hostInNavigator(wizard, 700, 860);
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000));
    settle();
    EXPECT_FALSE(wizard->wideLayout());
    // The count keeps the line's words whatever it is.
    EXPECT_EQ(wizard->lineModel()->data(wizard->lineModel()->index(0), BlendLineModel::WeightLineRole).toString(),
              QStringLiteral("300 kg \u00B7 1 bags"));
    // One line is ticked while the test has filled in neither storage nor reason. The message asks
    // for a second line, which shows that the selection is judged ahead of the two text fields.
    wizard->toggleLine(0);
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("blendCreateButton")));
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("Select at least two inventory lines to blend."));
    wizard->toggleLine(1);
    settle();
    // The second line meets the refusal: it goes.
    EXPECT_EQ(snackText(), QString());
    named<QLineEdit>(QStringLiteral("blendStorageField"))->setText(QStringLiteral("B4"));
    named<QPlainTextEdit>(QStringLiteral("blendReasonField"))->setPlainText(QStringLiteral("cup"));
    // The request itself succeeds, but an empty array comes back where the previous test's reply
    // is an object holding the new lot's id. This drives the wizard into its invalid response path
    // without an HTTP error.
    answer(QStringLiteral("blend_exporter_inventory_lots"), QJsonArray());
    saveSnapshot(host.get(), QStringLiteral("exporter_blend_wizard_700"));
    // While the blend is sent the button holds a spinner and no caption.
    auto *create = named<QPushButton>(QStringLiteral("blendCreateButton"));
    // The button is clicked directly and the saving state is read at once. Nothing here lets the
    // event loop run until waitUntil(), so the reply cannot arrive and end the spinner before it
    // has been checked.
    create->click();
    ASSERT_TRUE(wizard->isSaving());
    EXPECT_FALSE(create->isEnabled());
    EXPECT_TRUE(create->text().isEmpty());
    EXPECT_TRUE(create->findChild<QWidget *>(QStringLiteral("blendCreateSpinner"))->isVisible());
    // Both conditions are needed: the end of saving alone would not show that the failure message
    // has already been put up.
    ASSERT_TRUE(waitUntil([&] { return !wizard->isSaving() && !snackText().isEmpty(); }));
    EXPECT_EQ(create->text(), QStringLiteral("Create staging lot"));
    // The failure in words, without the state error's internal prefix.
    EXPECT_EQ(snackText(), QStringLiteral("The blend service returned an invalid response."));
    EXPECT_EQ(wizard->lineModel()->selection().size(), 2) << "the selection stays for a retry";
}

// A failed load of the lines to blend says what could not be loaded, in words, and Retry
// loads them.
TEST_F(StagingQuarantineTest, AFailedBlendWizardLoadSaysWhatCouldNotBeLoadedAndRetries)
{
    // The refusal names a database table so that the checks below can tell whether the backend's
    // own text reaches the page.
    refuse(QStringLiteral("list_exporter_inventory"), QStringLiteral("permission denied for table exporter_inventory"), 403);
    auto *wizard = new ExporterBlendWizardScreen(*state);
    QSignalSpy loaded(wizard, &ExporterBlendWizardScreen::loadFinished);
    hostInNavigator(wizard, 700, 860);
    // A failed load also has to emit loadFinished; the test relies on that here to know when the
    // error state can be read.
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000));
    settle();
    EXPECT_EQ(labelText(QStringLiteral("errorStateTitle")), QStringLiteral("Could not load the inventory lines to blend."));
    EXPECT_TRUE(VisualChecks::internalErrorTexts(host.get()).isEmpty())
        << VisualChecks::internalErrorTexts(host.get()).join('\n').toStdString();
    EXPECT_FALSE(labelText(QStringLiteral("errorStateMessage")).contains(QLatin1String("exporter_inventory")));
    // This replaces the refusal set for the same RPC, and has to happen before Retry is clicked,
    // because the click starts the new request.
    answer(QStringLiteral("list_exporter_inventory"), QJsonArray{blendLine("a1", "AA"), blendLine("a2", "AA")});
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("errorStateRetry")));
    // The first load has already raised the spy's count, so the count check used above would pass
    // at once. A plain wait() demands a new signal, the one from the retry.
    ASSERT_TRUE(loaded.wait(5000));
    settle();
    EXPECT_EQ(wizard->lineModel()->rowCount(), 2);
    EXPECT_NE(named(QStringLiteral("blendCreateButton")), nullptr);
}

TEST_F(StagingQuarantineTest, QuarantineCardsAndTheFinalDecision)
{
    // The two receipts differ in what they hold. The first has a numeric id, a weight variance and
    // a deadline for a dispute; the second has a text id, an open dispute and no receipt number,
    // so its title falls back to "Warehouse receipt".
    QJsonArray receipts{QJsonObject{{"exporter_warehouse_receipt_id", 41}, {"receipt_number", "WR-41"},
                                    {"origin_facility_name", "Othaya"}, {"received_weight_kg", 1180.5},
                                    {"quarantine_reason", "weight_variance"}, {"weight_variance_percent", 1.62},
                                    {"seller_dispute_deadline_at", "2026-03-09T08:00:00Z"}},
                        QJsonObject{{"exporter_warehouse_receipt_id", "42"}, {"dispute_id", 7}, {"dispute_reason", "Scale fault"}}};
    // The handler captures the array by reference and reads it on each request. Removing a receipt
    // from the array later in the test is therefore enough to change what the next load returns.
    m_backend.onRpc(QStringLiteral("list_exporter_quarantined_receipts"), [&receipts](const QJsonObject &) {
        return FakeReply::json(200, receipts);
    });
    auto *screen = showScreen<ExporterQuarantineScreen>(1050, 800);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    settle();
    QStringList titles, disputes, reasons;
    for (QLabel *l : host->findChildren<QLabel *>(QStringLiteral("receiptCardTitle")))
        titles << l->text();
    for (QLabel *l : host->findChildren<QLabel *>(QStringLiteral("receiptCardDispute")))
        disputes << l->text();
    for (QLabel *l : host->findChildren<QLabel *>(QStringLiteral("receiptCardReason")))
        reasons << l->text();
    EXPECT_EQ(titles, (QStringList{"WR-41", "Warehouse receipt"}));
    // The deadline as its timestamp text and the reason as stored; a missing figure is a
    // dash without its unit.
    EXPECT_EQ(disputes, (QStringList{"Seller dispute deadline: 2026-03-09T08:00:00Z", "Seller dispute: Scale fault"}));
    EXPECT_EQ(reasons, (QStringList{QStringLiteral("Reason: weight_variance \u00B7 1.62% variance"), QStringLiteral("Reason: \u2014")}));
    // The receipt that names neither an origin nor a weight has no line of dashes for them.
    EXPECT_EQ(host->findChildren<QLabel *>(QStringLiteral("receiptCardOrigin")).size(), 1);
    saveSnapshot(host.get(), QStringLiteral("exporter_quarantine_1050"));

    // With two receipts listed, the click lands on the first card: the decision sent further down
    // carries receipt 41.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("reviewDecisionButton")));
    auto *resolve = Ui::waitFor<ResolveScreen>(host.get(), QStringLiteral("resolveScreen"));
    ASSERT_NE(resolve, nullptr);
    EXPECT_EQ(named<QPushButton>(QStringLiteral("confirmDecisionButton"))->text(), QStringLiteral("Confirm final decision"));
    EXPECT_FALSE(named<QPushButton>(QStringLiteral("confirmDecisionButton"))->icon().isNull());
    // The note is measured after trimming. "ninechars" has nine characters and is refused although
    // the field holds thirteen; "ten chars!" has exactly ten and is accepted later on.
    named<QPlainTextEdit>(QStringLiteral("decisionReason"))->setPlainText(QStringLiteral("  ninechars  "));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("confirmDecisionButton")));
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("Add a short final decision note."));
    // Set after the short note was refused, so this reply meets the first decision that is really
    // sent. The backend's sentence is then shown to the user word for word.
    refuse(QStringLiteral("resolve_exporter_quarantine"), QStringLiteral("Only the organisation manager may decide"));
    named<QPlainTextEdit>(QStringLiteral("decisionReason"))->setPlainText(QStringLiteral("  ten chars!  "));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("decisionReturn")));
    QSignalSpy saved(resolve, &ResolveScreen::saveFinished);
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("confirmDecisionButton")));
    ASSERT_TRUE(!saved.isEmpty() || saved.wait(5000));
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("Only the organisation manager may decide"));
    // The failed save leaves the form open with its choice intact. The second confirm below relies
    // on it: "return" is sent again without another click on decisionReturn.
    EXPECT_FALSE(resolve->release());
    answer(QStringLiteral("resolve_exporter_quarantine"), QJsonObject{{"ok", true}});
    // The decided receipt is taken off the backend's list before the confirm, so the load that
    // follows a successful decision already finds one receipt.
    receipts.removeFirst();
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("confirmDecisionButton")));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("resolveScreen")) == nullptr; }));
    const QList<QJsonObject> sent = calls.value(QStringLiteral("resolve_exporter_quarantine"));
    // The refused and the accepted decision make two requests; the attempt with the nine character
    // note sent none.
    ASSERT_EQ(sent.size(), 2);
    // Comparing the whole object also rules out extra parameters. The id was the number 41 in the
    // receipt and is sent as the text "41".
    EXPECT_EQ(sent.last(), (QJsonObject{{"p_receipt", "41"}, {"p_decision", "return"}, {"p_resolution", "ten chars!"}}));
    ASSERT_TRUE(waitUntil([&] { return host->findChildren<QLabel *>(QStringLiteral("receiptCardTitle")).size() == 1; }));
}

// A figure the receipt lacks reads "—" without its unit, and a line with nothing known in
// it is left out rather than filled with dashes.
TEST_F(StagingQuarantineTest, AQuarantineCardShowsWhatTheReceiptHoldsAndNoPlaceholderUnits)
{
    struct Case
    {
        const char *name;
        QJsonObject row;
        const char *origin;
        const char *reason;
    };
    // The cases take figures away one at a time. A missing weight or origin turns into a dash
    // while its partner is known, a missing variance is dropped from the reason line, and with
    // both origin and weight missing the origin line is empty.
    const Case cases[] = {
        {"whole", {{"origin_facility_name", "Othaya"}, {"received_weight_kg", 1180.5}, {"quarantine_reason", "weight_variance"},
                   {"weight_variance_percent", 1.62}},
         "Othaya \u00B7 1180.5 kg received", "Reason: weight_variance \u00B7 1.62% variance"},
        {"no weight", {{"origin_facility_name", "Othaya"}, {"quarantine_reason", "seal_damaged"}},
         "Othaya \u00B7 received weight \u2014", "Reason: seal_damaged"},
        {"no origin", {{"received_weight_kg", 800}, {"weight_variance_percent", 2.5}},
         "\u2014 \u00B7 800 kg received", "Reason: \u2014 \u00B7 2.5% variance"},
        {"nothing", {{"receipt_number", "WR-9"}}, "", "Reason: \u2014"},
    };
    for (const Case &c : cases) {
        const QVariantMap row = c.row.toVariantMap();
        // The expected texts contain characters outside ASCII, so they are read as UTF-8;
        // fromLatin1() would turn each of these into several wrong ones. For the last case an
        // empty and a null QString compare equal, so either result passes.
        EXPECT_EQ(ReceiptCard::originLine(row), QString::fromUtf8(c.origin)) << c.name;
        EXPECT_EQ(ReceiptCard::reasonLine(row), QString::fromUtf8(c.reason)) << c.name;
    }
    QJsonArray rows;
    for (const Case &c : cases)
        rows.append(c.row);
    // The rows checked above through the static line builders now go through the whole screen, to
    // catch a dash with a unit coming from some other label.
    answer(QStringLiteral("list_exporter_quarantined_receipts"), rows);
    for (const int width : {390, 1280}) {
        SCOPED_TRACE(width);
        auto *screen = showScreen<ExporterQuarantineScreen>(width, 820);
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        settle();
        // Hidden labels are left out, so the two checks below judge what a user can see at this
        // width.
        QStringList shown;
        for (QLabel *label : host->findChildren<QLabel *>())
            if (label->isVisible())
                shown << label->text();
        EXPECT_FALSE(shown.join(QLatin1Char('\n')).contains(QStringLiteral("\u2014 kg"))) << shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(shown.join(QLatin1Char('\n')).contains(QStringLiteral("\u2014%"))) << shown.join(QLatin1Char('\n')).toStdString();
        saveSnapshot(host.get(), QStringLiteral("exporter_quarantine_missing_%1").arg(width));
    }
}

TEST_F(StagingQuarantineTest, QuarantineListStatesWithoutRows)
{
    // An empty list is a successful load with its own message; the heading that goes with a filled
    // list must be absent.
    answer(QStringLiteral("list_exporter_quarantined_receipts"), QJsonArray());
    auto *screen = showScreen<ExporterQuarantineScreen>(799);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    settle();
    EXPECT_EQ(labelText(QStringLiteral("quarantineEmpty")), QStringLiteral("No receipts are awaiting quarantine review."));
    EXPECT_EQ(named(QStringLiteral("quarantineHeading")), nullptr);
}

// A refused load reads in words under what could not be loaded, never the backend's text,
// and Retry loads the list again.
TEST_F(StagingQuarantineTest, AFailedQuarantineLoadSaysWhatCouldNotBeLoadedAndRetries)
{
    refuse(QStringLiteral("list_exporter_quarantined_receipts"), QStringLiteral("permission denied for table exporter_receipts"),
           403);
    auto *screen = showScreen<ExporterQuarantineScreen>(799);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    settle();
    EXPECT_EQ(labelText(QStringLiteral("errorStateTitle")), QStringLiteral("Could not load the quarantined receipts."));
    EXPECT_TRUE(VisualChecks::internalErrorTexts(host.get()).isEmpty())
        << VisualChecks::internalErrorTexts(host.get()).join('\n').toStdString();
    EXPECT_FALSE(labelText(QStringLiteral("errorStateMessage")).contains(QLatin1String("exporter_receipts")));
    // After the refusal the screen holds no receipts, so the card awaited further down can come
    // from nowhere but the retry.
    EXPECT_TRUE(screen->receipts().isEmpty());
    answer(QStringLiteral("list_exporter_quarantined_receipts"), QJsonArray{QJsonObject{{"receipt_number", "WR-7"}}});
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("errorStateRetry")));
    ASSERT_TRUE(waitUntil([&] { return labelText(QStringLiteral("receiptCardTitle")) == QStringLiteral("WR-7"); }));
    // The retry button may be either destroyed or just hidden once the list has loaded; both count
    // as gone.
    EXPECT_FALSE(named(QStringLiteral("errorStateRetry")) && named(QStringLiteral("errorStateRetry"))->isVisible());
}

TEST_F(StagingQuarantineTest, QualityEventFormAndHistory)
{
    // The warehouse's log as the backend keeps it: every recorded event joins it, newest first.
    QJsonArray log{QJsonObject{{"event_type", "psi_fail"}, {"recorded_at", "2026-03-01T08:00:00Z"},
                               {"recorded_by_phone", "+254711000222"}, {"notes", "Moisture 13.1 %"}, {"attachment_sha256", "ab12"}},
                   QJsonObject{{"event_type", "fumigation"}, {"recorded_at", "soon"}}, QJsonObject{{"event_type", "sample_drawn"}}};
    // The handler appends the parameters to calls itself, because the test reads the request from
    // there. It also puts the new event at the front of the log that the list handler shares by
    // reference, so the history opened later includes it.
    m_backend.onRpc(QStringLiteral("record_exporter_quality_event"), [this, &log](const QJsonObject &params) {
        calls[QStringLiteral("record_exporter_quality_event")].append(params);
        log.prepend(QJsonObject{{"event_type", params.value("p_event_type")}, {"recorded_at", "2026-03-02T09:30:00Z"}});
        return FakeReply::json(200, QJsonObject{{"event_id", log.size()}});
    });
    m_backend.onRpc(QStringLiteral("list_exporter_quality_events"), [&log](const QJsonObject &) { return FakeReply::json(200, log); });
    QualityEventSubject subject;
    subject.stagingLotId = QStringLiteral("s1");

    auto *page = new QWidget;
    hostInNavigator(page, 1050, 800);
    // Empty until the sheet has finished. This keeps "still open" apart from a finished sheet that
    // reports false.
    std::optional<bool> recorded;
    // The coroutine reaches page, subject and recorded through the lambda's captures, which live
    // in the lambda object and not in the coroutine. The lambda is therefore kept in a named
    // variable that outlasts the task.
    auto opening = [&]() -> QCoro::Task<> {
        recorded = co_await showExporterQualityEventSheet(page, *state, subject, QStringLiteral("psi_pass"));
    };
    auto task = opening();
    auto *type = Ui::waitFor<QComboBox>(host.get(), QStringLiteral("qualityEventType"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->currentText(), QStringLiteral("Pre-shipment inspection (pass)"));
    EXPECT_EQ(labelText(QStringLiteral("modalTitle")), QStringLiteral("Record warehouse QC event"));
    EXPECT_EQ(named(QStringLiteral("qualitySheetTitle")), nullptr) << "the dialog's header stands in";
    // The entry is found by its stored code and not by its caption, so the choice does not depend
    // on the order or wording of the list.
    type->setCurrentIndex(type->findData(QStringLiteral("rebag")));
    named<QPlainTextEdit>(QStringLiteral("qualityEventNotes"))->setPlainText(QStringLiteral("   "));
    saveSnapshot(host.get(), QStringLiteral("exporter_quality_event_form"));
    // While the event is sent the button shows a small spinner in place of its label.
    auto *save = named<QPushButton>(QStringLiteral("qualityEventSave"));
    // As in the blend wizard, the click is followed directly by the checks, before the event loop
    // can deliver the reply and close the form.
    save->click();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(save->text().isEmpty());
    EXPECT_TRUE(save->findChild<QWidget *>(QStringLiteral("qualityEventSaveSpinner"))->isVisible());
    EXPECT_FALSE(type->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return recorded.has_value(); }));
    EXPECT_TRUE(*recorded);
    EXPECT_EQ(snackText(), QStringLiteral("QC recorded: Re-bag"));
    const QJsonObject sent = calls.value(QStringLiteral("record_exporter_quality_event")).first();
    EXPECT_EQ(sent.value("p_event_type").toString(), QStringLiteral("rebag"));
    EXPECT_TRUE(sent.value("p_notes").isNull()) << "blank notes are sent as null";
    EXPECT_EQ(sent.value("p_staging_lot").toString(), QStringLiteral("s1"));

    // The history opened under the message lists the event it names, as the latest.
    const auto openHistory = [&](bool &closed) -> QCoro::Task<> {
        co_await showExporterQualityHistory(page, *state, QStringLiteral("QC history \u00B7 STG-1"), subject);
        closed = true;
    };
    bool closed = false;
    auto historyTask = openHistory(closed);
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("qualityHistoryCount")) != nullptr; }));
    settle();
    // Three events were in the log at the start and the "rebag" event just recorded makes four.
    EXPECT_EQ(labelText(QStringLiteral("qualityHistoryCount")), QStringLiteral("4 events"));
    QStringList times, labels;
    int latest = 0;
    for (auto *card : host->findChildren<QWidget *>(QStringLiteral("qualityEventCard"))) {
        latest += card->property("latest").toBool() ? 1 : 0;
        times << card->findChild<QLabel *>(QStringLiteral("qualityEventTime"))->text();
        labels << card->findChild<QLabel *>(QStringLiteral("qualityEventLabel"))->text();
    }
    EXPECT_EQ(latest, 1);
    EXPECT_EQ(labels, (QStringList{"Re-bag", "Pre-shipment inspection (fail)", "Fumigation", "Sample drawn"}));
    EXPECT_TRUE(host->findChildren<QWidget *>(QStringLiteral("qualityEventCard")).first()->property("latest").toBool());
    // The fumigation event's time is "soon", which is no timestamp, and the sample event has none
    // at all. Both read as a dash.
    EXPECT_EQ(times.at(2), QStringLiteral("\u2014"));
    EXPECT_EQ(times.at(3), QStringLiteral("\u2014"));
    EXPECT_EQ(labelText(QStringLiteral("qualityEventAttachment")), QStringLiteral("Attachment on file"));
    EXPECT_EQ(QualityEventCard::iconForType(QStringLiteral("fumigation")), QStringLiteral("checklist"));
    EXPECT_EQ(snackText(), QStringLiteral("QC recorded: Re-bag"));
    saveSnapshot(host.get(), QStringLiteral("exporter_quality_history"));
    EXPECT_FALSE(closed);
    auto *modal = host->findChild<ResponsiveModal *>(QStringLiteral("responsiveModal"));
    ASSERT_NE(modal, nullptr);
    // Dismissing the modal is what lets the awaiting coroutine go on and set closed, which was
    // still false just before.
    modal->dismiss();
    EXPECT_TRUE(waitUntil([&] { return closed; }));

    // Narrow and wide: a sheet or a dialog over the same log.
    for (const int width : {390, 1280}) {
        SCOPED_TRACE(width);
        // Each width gets a new page in a new navigator, and the history is opened on it through
        // the captured variable. It is dismissed at the end of the pass, before the next page
        // takes its place.
        page = new QWidget;
        hostInNavigator(page, width, 820);
        bool shut = false;
        auto again = openHistory(shut);
        ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("qualityHistoryCount")) != nullptr; }));
        settle();
        EXPECT_EQ(host->findChildren<QWidget *>(QStringLiteral("qualityEventCard")).first()
                      ->findChild<QLabel *>(QStringLiteral("qualityEventLabel"))->text(),
                  QStringLiteral("Re-bag"));
        saveSnapshot(host.get(), QStringLiteral("exporter_quality_history_%1").arg(width));
        host->findChild<ResponsiveModal *>(QStringLiteral("responsiveModal"))->dismiss();
        EXPECT_TRUE(waitUntil([&] { return shut; }));
    }
}

} // namespace
