// The cooperative intake wizard from a typed batch id to the result dialog.
#include "intake_widget_support.h"

#include "navigation/navigator.h"
#include "screens/aggregator/coop_intake_screen.h"
#include "support/scripted_file_picker.h"
#include "support/visual_checks.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QVariantAnimation>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

// Drives the wizard through its widgets as an operator would, against the fixture's fake backend.
// A test sets up its batch and replies, calls openWizard, then lookUp, and moves on with next,
// checking the form, the notices and the recorded calls along the way. The steps count from 0:
// batch, quality, scaling, custody.
class CoopIntakeScreenTest : public IntakeScreenFixture
{
protected:
    // Opens the wizard over an opener page in a navigator filling the window.
    CoopIntakeScreen *openWizard()
    {
        // The window takes one layout, so this helper is meant to be called once in a test.
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        // The opener goes in first, so the navigator holds two pages while the wizard is open and
        // one after it closes. Tests use that count to tell that the wizard is gone.
        navigator->pushPage(QStringLiteral("opener"), [](QWidget *parent) {
            auto *page = new QWidget(parent);
            page->setObjectName(QStringLiteral("openerPage"));
            return page;
        });
        // The screen works on the fixture's state object itself, which lets a test change the
        // connection while the wizard is open.
        navigator->pushPage(QStringLiteral("coopIntake"), [this](QWidget *parent) {
            return new CoopIntakeScreen(*state, std::nullopt, parent);
        });
        settle();
        // Null when the page on top is not the wizard, so each test asserts the result before
        // using it.
        return qobject_cast<CoopIntakeScreen *>(navigator->currentWidget());
    }

    // Types the batch id, presses Enter and waits for the lookups and the readiness check.
    // The storage list the page reads as it opens may answer first, so the wait lasts until
    // the lookup's own steps are over: its button is enabled again once the readiness check
    // has answered.
    void lookUp(CoopIntakeScreen *screen, const QString &batchId)
    {
        // Counted before the id is typed, so that the wait below needs at least one read beyond
        // those already made.
        const qsizetype storageReads = reads(QStringLiteral("facility_storage_location_occupancy")).size();
        // A failed ASSERT leaves only this helper and not the test that called it, which then goes
        // on with a batch that was never looked up.
        ASSERT_TRUE(IntakeUiDriver::scan(window.get(), QStringLiteral("coopBatchIdInput"), batchId));
        QWidget *lookupButton = Ui::find<QWidget>(window.get(), QStringLiteral("coopLookupBatch"));
        ASSERT_TRUE(lookupButton);
        // Needs a storage location to be preselected, so this helper suits only a facility that
        // has one. The test of a facility that is not ready does its own scan and wait.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return reads(QStringLiteral("facility_storage_location_occupancy")).size() > storageReads
                && screen->form().storageLocation.has_value() && lookupButton->isEnabled();
        }, 10000));
        settle(20);
    }

    // Presses the one button that serves every step; on the custody step it confirms the intake.
    // It does not check that the step changed, because several tests press it expecting to be held
    // back, so callers compare currentStep themselves.
    void next()
    {
        ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("coopIntakeNext")));
        settle();
    }

    // Finds a row of the result dialog by its rowLabel property, not by the text shown. A label
    // without a row gives an empty string, which is how the offline test shows that no lot is
    // listed.
    QString resultRow(const QString &label) const
    {
        for (QLabel *row : window->findChildren<QLabel *>(QStringLiteral("coopIntakeResultRow")))
            if (row->property("rowLabel").toString() == label)
                return row->text();
        return {};
    }

    // Belongs to the window as its child and is null until openWizard has run.
    Navigator *navigator = nullptr;
};

TEST_F(CoopIntakeScreenTest, ANonCoffeeBatchIsReceivedOnlineToTheResultDialog)
{
    addSealedBatch(QStringLiteral("B-1"), QStringLiteral("maize"), QJsonValue(), 100, 2);
    // The reply is a list with one object. Its lot_created false leads to "(Existing lot)" in the
    // result, and its replayed true removes the undo button.
    m_backend.onRpc(QStringLiteral("complete_facility_intake_v2"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"batch_id", "B-1"}, {"lot_code", "LOT-MZ-4"},
                                                           {"lot_created", false}, {"auto_allocated", true},
                                                           {"replayed", true}}});
    });
    CoopIntakeScreen *screen = openWizard();
    ASSERT_TRUE(screen);
    lookUp(screen, QStringLiteral("B-1"));
    EXPECT_EQ(screen->form().commodity, std::optional<QString>(QStringLiteral("maize")));
    // Any readiness issue would hold the wizard on the batch step, so this names the cause before
    // the step check could fail without one.
    EXPECT_TRUE(screen->form().readinessIssues.isEmpty()) << screen->form().readinessIssues.join('|').toStdString();
    next();
    ASSERT_EQ(screen->currentStep(), 1);

    // Quality: the readings and one of the three grades offered for a crop that is not coffee.
    next();
    // Both readings are still empty, so Continue must leave the step as it was and say why.
    EXPECT_EQ(screen->currentStep(), 1);
    EXPECT_EQ(shownNotice(window.get()),
              QStringLiteral("Enter valid reception-measured moisture and foreign-matter percentages (0–100)."));
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("coopMoistureInput"), QStringLiteral("13")));
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("coopForeignMatterInput"), QStringLiteral("1")));
    // Lets the typed values reach the notice before it is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(shownNotice(window.get()), QString()) << "the readings' message goes once they are valid";
    ASSERT_TRUE(IntakeUiDriver::pick(window.get(), QStringLiteral("coopAssessmentGrade"), QStringLiteral("Standard")));
    next();
    ASSERT_EQ(screen->currentStep(), 2);

    // Scaling: 100 kg in the farmer's 50 kg bags is two bags.
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("coopGrossInput"), QStringLiteral("100")));
    // The bag type was never picked here: the wizard has chosen it. The assert guards the access
    // on the next line.
    ASSERT_TRUE(screen->form().selectedBagType.has_value());
    EXPECT_EQ(screen->form().selectedBagType->id, QStringLiteral("BAG-50"));
    next();
    ASSERT_EQ(screen->currentStep(), 3);
    // Also preselected, and it becomes the last part of the operation id checked further down.
    EXPECT_EQ(screen->form().storageLocation, std::optional<QString>(QStringLiteral("S-2")));
    // The decision list shows each code with blanks for its underscores.
    auto *decision = Ui::find<QComboBox>(window.get(), QStringLiteral("coopCustodyDecision"));
    ASSERT_TRUE(decision);
    EXPECT_EQ(decision->currentText(), QStringLiteral("accept"));
    saveSnapshot(window.get(), QStringLiteral("coop_intake_custody_1200"));

    // On the custody step this press sends the intake, and the result appears only after the
    // reply, hence the wait.
    next();
    QWidget *result = Ui::waitFor(window.get(), QStringLiteral("coopIntakeResult"), 10000);
    ASSERT_TRUE(result);
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("coopIntakeResultMessage")),
              QStringLiteral("The delivery has been accepted into facility custody."));
    // The tare was left alone, so the net weight equals the 100 kg gross.
    EXPECT_EQ(resultRow(QStringLiteral("Net weight")), QStringLiteral("100.00 kg"));
    // The crop as the batch names it.
    EXPECT_EQ(resultRow(QStringLiteral("Commodity")), QStringLiteral("maize"));
    EXPECT_EQ(resultRow(QStringLiteral("Lot")), QStringLiteral("LOT-MZ-4 (Existing lot)"));
    // A replayed receipt offers no undo, and its note does not tell the user to tap one.
    EXPECT_FALSE(Ui::find(window.get(), QStringLiteral("coopIntakeUndo")));
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("coopIntakeResultNote")),
              QStringLiteral("Batch was automatically assigned to this lot. Tap \"Accept & Done\" to confirm."));
    EXPECT_EQ(VisualChecks::mnemonicCaptions(window.get()), QStringList());
    EXPECT_EQ(VisualChecks::clippedTexts(window.get()).join(QLatin1Char('|')).toStdString(), std::string());
    // The result's texts start where the header's icon starts, as in every modal.
    {
        ResponsiveModal *modal = ResponsiveModal::of(result);
        ASSERT_NE(modal, nullptr);
        auto *header = modal->findChild<QWidget *>(QStringLiteral("modalHeader"));
        auto *message = Ui::find<QLabel>(window.get(), QStringLiteral("coopIntakeResultMessage"));
        ASSERT_TRUE(header && message);
        // Both positions are taken in the card's coordinates, so they can be compared however deep
        // each widget is nested. The header's left margin is added because its icon starts inside
        // it.
        const int headerLeft = header->layout()->contentsMargins().left() + header->mapTo(modal->card(), QPoint(0, 0)).x();
        EXPECT_EQ(message->mapTo(modal->card(), QPoint(0, 0)).x(), headerLeft);
    }
    saveSnapshot(window.get(), QStringLiteral("coop_intake_result_1200"));
    window->resize(560, window->height());
    QCoreApplication::processEvents();
    saveSnapshot(window.get(), QStringLiteral("coop_intake_result_560"));
    // Back to the full width, so the steps that follow do not run in the narrow layout.
    window->resize(1200, window->height());

    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("complete_facility_intake_v2"));
    // One confirmation must send one intake. The assert also protects the calls to first() below.
    ASSERT_EQ(calls.size(), 1);
    // The id is made of the batch, the net weight with three decimals, the bags and the storage
    // location: B-1, 100.000, 2 and S-2. The same intake therefore gives the same id again.
    EXPECT_EQ(calls.first().value("p_client_operation_id").toString(), QStringLiteral("receipt-B-1-100.000-2-S-2"));
    EXPECT_EQ(calls.first().value("p_received_bags").toInt(), 2);
    EXPECT_EQ(calls.first().value("p_bag_type_id").toString(), QStringLiteral("BAG-50"));
    EXPECT_EQ(calls.first().value("p_decision").toString(), QStringLiteral("accept"));
    // The chosen grade travels inside the evidence list, not as a parameter of its own.
    EXPECT_EQ(calls.first().value("p_evidence").toArray(), (QJsonArray{QJsonObject{{"assessment_grade", "Standard"}}}));
    EXPECT_DOUBLE_EQ(calls.first().value("p_moisture_percent").toDouble(), 13);

    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("coopIntakeDone")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return navigator->count() == 1; }, 5000));
    // An intake completed online leaves nothing waiting for a later sync.
    EXPECT_TRUE(storedEvents().isEmpty());
}

TEST_F(CoopIntakeScreenTest, ACoffeeBatchIsInspectedReceivedAndItsAllocationUndoneOnTheOpener)
{
    // The policy has to be in the backend before the batch is looked up, because the lookup is
    // what leads to its being read.
    addDryParchmentPolicy();
    addSealedBatch(QStringLiteral("DP-9"), QStringLiteral("coffee"), QStringLiteral("dry_parchment"), 120, 2);
    // Coffee is received in two calls, the inspection first and then the receipt that also
    // allocates the lot, where maize needs a single one. Both must have a reply for the result to
    // appear.
    m_backend.onRpc(QStringLiteral("record_coffee_form_batch_inspection"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"inspection_id", "I-1"}}); });
    m_backend.onRpc(QStringLiteral("record_coffee_form_facility_receipt_and_auto_allocate"), [](const QJsonObject &) {
        // Here lot_created is true and replayed is false, the opposite of the maize test, so the
        // result shows "(New lot)" and offers the undo.
        return FakeReply::json(200, QJsonObject{{"batch_id", "DP-9"}, {"lot_code", "LOT-DP-1"}, {"lot_created", true},
                                                {"auto_allocated", true}, {"replayed", false}});
    });
    m_backend.onRpc(QStringLiteral("undo_automatic_lot_allocation"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "undone"}}); });
    CoopIntakeScreen *screen = openWizard();
    ASSERT_TRUE(screen);
    lookUp(screen, QStringLiteral("DP-9"));
    // The policy is read beside the storage lookup that lookUp waits for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->form().policy.has_value(); }, 5000));
    next();
    ASSERT_EQ(screen->currentStep(), 1);
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("coopMoistureInput"), QStringLiteral("11.5")));
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("coopForeignMatterInput"), QStringLiteral("0.5")));
    // Only the policy's grades are offered.
    auto *grades = Ui::find<QComboBox>(window.get(), QStringLiteral("coopAssessmentGrade"));
    ASSERT_TRUE(grades);
    // The search goes by the entry's code, not its caption, and -1 means the code is not in the
    // list.
    EXPECT_EQ(grades->findData(QStringLiteral("DP_C")), -1);
    ASSERT_TRUE(IntakeUiDriver::pick(window.get(), QStringLiteral("coopAssessmentGrade"), QStringLiteral("DP_A")));
    // The policy's short grade list is noted while its grades are chosen, and not after.
    const QString policyNote = QStringLiteral("This policy lists 2 of 5 intake grades. Reactivate the default intake "
                                              "policy in Facility setup for the full list.");
    EXPECT_EQ(shownNotice(window.get()), policyNote);
    next();
    ASSERT_EQ(screen->currentStep(), 2);
    QCoreApplication::processEvents();
    EXPECT_NE(shownNotice(window.get()), policyNote);
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("coopGrossInput"), QStringLiteral("120.5")));
    // Retyped and not typed, so that 0.5 replaces what the field holds. The net weight is then
    // 120.5 - 0.5 = 120 kg.
    ASSERT_TRUE(IntakeUiDriver::retype(window.get(), QStringLiteral("coopTareInput"), QStringLiteral("0.5")));
    next();
    ASSERT_EQ(screen->currentStep(), 3);
    next();
    ASSERT_TRUE(Ui::waitFor(window.get(), QStringLiteral("coopIntakeResult"), 10000));
    EXPECT_EQ(resultRow(QStringLiteral("Lot")), QStringLiteral("LOT-DP-1 (New lot)"));
    EXPECT_TRUE(Ui::find(window.get(), QStringLiteral("coopIntakeUndo")));
    // The two actions are one kind of button: the red outlined one as tall as the filled one.
    EXPECT_EQ(Ui::find(window.get(), QStringLiteral("coopIntakeUndo"))->height(),
              Ui::find(window.get(), QStringLiteral("coopIntakeDone"))->height());
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("coopIntakeResultNote")),
              QStringLiteral("Batch was automatically assigned to this lot. Tap \"Accept & Done\" to confirm, or \"Undo\" "
                             "to revert to loose stock."));
    // The dialog with two buttons and the longer note is captured at both widths.
    for (int width : {1200, 560}) {
        window->resize(width, window->height());
        QCoreApplication::processEvents();
        saveSnapshot(window.get(), QStringLiteral("coop_intake_result_undo_%1").arg(width));
    }
    window->resize(1200, window->height());

    const QList<QJsonObject> inspections = rpcCalls(QStringLiteral("record_coffee_form_batch_inspection"));
    ASSERT_EQ(inspections.size(), 1);
    EXPECT_EQ(inspections.first().value("p_intake_grade").toString(), QStringLiteral("DP_A"));
    // The measurements go out as numbers, and the mould flag is sent as false although its box was
    // never touched.
    EXPECT_EQ(inspections.first().value("p_quality_measurements").toObject(),
              (QJsonObject{{"moisture_percent", 11.5}, {"foreign_matter_percent", 0.5}, {"mould_odour_flag", false}}));
    const QList<QJsonObject> receipts = rpcCalls(QStringLiteral("record_coffee_form_facility_receipt_and_auto_allocate"));
    ASSERT_EQ(receipts.size(), 1);
    // The weight in the id is the net 120.000, not the 120.5 on the scale. Bags of 50 kg would
    // need 120 / 50 = 2.4, so the count is rounded up to 3.
    EXPECT_EQ(receipts.first().value("p_client_operation_id").toString(), QStringLiteral("receipt-DP-9-120.000-3-S-2"));
    EXPECT_DOUBLE_EQ(receipts.first().value("p_received_weight_kg").toDouble(), 120.0);

    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("coopIntakeUndo")));
    // Asserted and not just expected, because the next line takes the first call from the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rpcCalls(QStringLiteral("undo_automatic_lot_allocation")).isEmpty(); }, 5000));
    EXPECT_EQ(rpcCalls(QStringLiteral("undo_automatic_lot_allocation")).first().value("p_batch_id").toString(),
              QStringLiteral("DP-9"));
    // The wizard is gone; the outcome shows on the page that opened it.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return shownNotice(window.get()) == QStringLiteral("Lot allocation undone. The batch is back in received stock.");
    }, 8000)) << shownNotice(window.get()).toStdString();
    EXPECT_EQ(navigator->count(), 1);
    EXPECT_EQ(navigator->currentWidget()->objectName(), QStringLiteral("openerPage"));
}

TEST_F(CoopIntakeScreenTest, AFacilityThatIsNotReadyKeepsTheWizardOnTheBatchStep)
{
    // Has to happen before the wizard opens, since the page reads the storage list as it opens.
    m_backend.table(QStringLiteral("facility_storage_location_occupancy")).clear();
    addSealedBatch(QStringLiteral("B-3"), QStringLiteral("maize"), QJsonValue(), 80, 2);
    CoopIntakeScreen *screen = openWizard();
    ASSERT_TRUE(screen);
    // The scan is made directly here: lookUp would wait for a storage location that this facility
    // cannot offer.
    ASSERT_TRUE(IntakeUiDriver::scan(window.get(), QStringLiteral("coopBatchIdInput"), QStringLiteral("B-3")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->form().readinessIssues.isEmpty(); }, 10000));
    settle(20);
    EXPECT_EQ(screen->form().readinessIssues,
              QStringList{QStringLiteral("Add an active storage location before receiving stock.")});
    // The batch itself was found, so only the facility's open issue can hold the wizard back.
    next();
    EXPECT_EQ(screen->currentStep(), 0);
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Complete facility setup issues before proceeding."));
    // The typed id stays for another try.
    EXPECT_EQ(Ui::find<QLineEdit>(window.get(), QStringLiteral("coopBatchIdInput"))->text(), QStringLiteral("B-3"));
}

// An inspection photo's type is "image/" and its name's ending; every upload adds to the
// count the button and the message show.
TEST_F(CoopIntakeScreenTest, InspectionPhotosAreTypedByTheirNameAndCountedTogether)
{
    addSealedBatch(QStringLiteral("B-5"), QStringLiteral("maize"), QJsonValue(), 100, 2);
    // Replies for the calls behind a photo upload: the facility the evidence belongs to, and its
    // registration, which succeeds with an empty answer.
    m_backend.onRpc(QStringLiteral("get_current_facility_evidence_context"),
                    [](const QJsonObject &) { return FakeReply::json(200, QStringLiteral("fac-7")); });
    m_backend.onRpc(QStringLiteral("register_trace_evidence"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    CoopIntakeScreen *screen = openWizard();
    ASSERT_TRUE(screen);
    lookUp(screen, QStringLiteral("B-5"));
    next();
    ASSERT_EQ(screen->currentStep(), 1);

    // Every file holds the same PNG bytes, so the differences in type checked at the end can come
    // only from the names.
    const QString upper = writeFile(QStringLiteral("bags.JPG"), kIntakePngBytes);
    const QString bare = writeFile(QStringLiteral("scale"), kIntakePngBytes);
    QStringList pngs;
    for (const char *name : {"sacks-1.png", "sacks-2.png", "sacks-3.png"})
        pngs << writeFile(QLatin1String(name), kIntakePngBytes);
    ScriptedFilePicker &picker = ScriptedFilePicker::installed();
    // The files must be scripted before the button is pressed, since the press is what opens the
    // picker.
    picker.scriptImages({upper, bare});
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("coopUploadPhoto")));
    // The paths and the message are awaited one after the other, because the form may hold both
    // files before the notice is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->form().evidencePaths.size() == 2; }, 8000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownNotice(window.get()).isEmpty(); }, 5000));
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("2 inspection evidence file(s) uploaded."));
    EXPECT_EQ(Ui::find<QPushButton>(window.get(), QStringLiteral("coopUploadPhoto"))->text(),
              QStringLiteral("2 inspection photo(s) uploaded"));

    picker.scriptImages(pngs);
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("coopUploadPhoto")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->form().evidencePaths.size() == 5; }, 8000));
    // Waits for the exact text and not for any notice, as the message of the first two files may
    // still be on screen. The count is the total, 2 + 3 = 5.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shownNotice(window.get()) == QStringLiteral("5 inspection evidence file(s) uploaded."); }, 5000))
        << shownNotice(window.get()).toStdString();
    EXPECT_EQ(Ui::find<QPushButton>(window.get(), QStringLiteral("coopUploadPhoto"))->text(),
              QStringLiteral("5 inspection photo(s) uploaded"));
    QStringList types;
    for (const QJsonObject &call : rpcCalls(QStringLiteral("register_trace_evidence")))
        types << call.value("p_mime_type").toString();
    // The ending keeps its capitals, and a name without a dot is used whole, which gives image/JPG
    // and image/scale. The order also shows that the files are registered as they were picked.
    EXPECT_EQ(types, (QStringList{QStringLiteral("image/JPG"), QStringLiteral("image/scale"), QStringLiteral("image/png"),
                                  QStringLiteral("image/png"), QStringLiteral("image/png")}));
}

// The connection drops while the operator is on the custody step: the confirmation queues the
// intake for the next sync with the wizard's own values, and the result says it was saved
// offline, with no lot and nothing to undo.
TEST_F(CoopIntakeScreenTest, AnIntakeConfirmedAfterTheConnectionDropsWaitsInTheOutbox)
{
    addSealedBatch(QStringLiteral("B-7"), QStringLiteral("maize"), QJsonValue(), 100, 2);
    CoopIntakeScreen *screen = openWizard();
    ASSERT_TRUE(screen);
    lookUp(screen, QStringLiteral("B-7"));
    next();
    ASSERT_EQ(screen->currentStep(), 1);
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("coopMoistureInput"), QStringLiteral("12.5")));
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("coopForeignMatterInput"), QStringLiteral("1")));
    ASSERT_TRUE(IntakeUiDriver::pick(window.get(), QStringLiteral("coopAssessmentGrade"), QStringLiteral("Standard")));
    next();
    ASSERT_EQ(screen->currentStep(), 2);
    // Gross 101 less tare 1 gives 100 kg net, so the weight in the operation id differs from the
    // gross weight in the payload.
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("coopGrossInput"), QStringLiteral("101")));
    ASSERT_TRUE(IntakeUiDriver::retype(window.get(), QStringLiteral("coopTareInput"), QStringLiteral("1")));
    next();
    ASSERT_EQ(screen->currentStep(), 3);

    // Switched off only now, after the lookups have answered, so the form is already complete and
    // the confirmation alone meets the lost connection.
    state->isOnline = false;
    next();
    ASSERT_TRUE(Ui::waitFor(window.get(), QStringLiteral("coopIntakeResult"), 10000));
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("coopIntakeResultMessage")),
              QStringLiteral("Intake saved offline. It will be verified and synced when connected."));
    EXPECT_EQ(resultRow(QStringLiteral("Net weight")), QStringLiteral("100.00 kg"));
    // No server has assigned a lot yet, so the row is left out.
    EXPECT_EQ(resultRow(QStringLiteral("Lot")), QString());
    EXPECT_FALSE(Ui::find(window.get(), QStringLiteral("coopIntakeUndo")));
    EXPECT_EQ(VisualChecks::clippedTexts(window.get()).join(QLatin1Char('|')).toStdString(), std::string());
    saveSnapshot(window.get(), QStringLiteral("coop_intake_offline_result_1200"));
    // Nothing may be sent as well as queued, or the delivery would be received twice.
    EXPECT_TRUE(rpcCalls(QStringLiteral("complete_facility_intake_v2")).isEmpty());

    const QList<OutboxEvent> events = storedEvents();
    ASSERT_EQ(events.size(), 1);
    // The queue names the operation in the field that holds a table name, and the record is the
    // batch.
    EXPECT_EQ(events.first().tableName.value(), QStringLiteral("CompleteFacilityIntake"));
    EXPECT_EQ(events.first().recordId.value(), QStringLiteral("B-7"));
    // The event has only been stored; no sync has tried it yet.
    EXPECT_EQ(events.first().attempts, 0);
    const QJsonObject payload = QJsonDocument::fromJson(events.first().serializedData.value().toUtf8()).object();
    EXPECT_EQ(payload.value("p_batch_id").toString(), QStringLiteral("B-7"));
    // Built in the same way as the id of an intake sent online, from the net weight of 100 and two
    // bags.
    EXPECT_EQ(payload.value("p_client_operation_id").toString(), QStringLiteral("receipt-B-7-100.000-2-S-2"));
    // Gross and tare are kept apart as they were entered, so the values can be checked again at
    // sync.
    EXPECT_DOUBLE_EQ(payload.value("p_gross_weight_kg").toDouble(), 101);
    EXPECT_DOUBLE_EQ(payload.value("p_tare_weight_kg").toDouble(), 1);
    EXPECT_EQ(payload.value("p_received_bags").toInt(), 2);
    EXPECT_EQ(payload.value("p_storage_location").toString(), QStringLiteral("S-2"));
    EXPECT_EQ(payload.value("p_decision").toString(), QStringLiteral("accept"));

    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("coopIntakeDone")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return navigator->count() == 1; }, 5000));
    EXPECT_EQ(storedEvents().size(), 1) << "closing the result leaves the queued intake in place";
}

// Continue goes by each step's own check alone; the fields' checks run only when the intake
// is confirmed, and then on the custody page that is shown.
TEST_F(CoopIntakeScreenTest, ContinueGoesByTheStepCheckAndConfirmChecksTheCustodyFields)
{
    // Reads the error line under a field, found by the field's name with "Error" added. A missing
    // line and a hidden one both give an empty string, so the checks below ask only whether the
    // user sees an error.
    const auto errorAt = [this](const char *field) {
        auto *line = Ui::find<QLabel>(window.get(), QLatin1String(field) + QStringLiteral("Error"));
        return line && line->isVisible() ? line->text() : QString();
    };
    addSealedBatch(QStringLiteral("B-7"), QStringLiteral("maize"), QJsonValue(), 100, 2);
    CoopIntakeScreen *screen = openWizard();
    ASSERT_TRUE(screen);

    // Nothing has been typed, so the step's own check answers with a notice while the fields stay
    // unmarked.
    next();
    EXPECT_EQ(screen->currentStep(), 0);
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Scan or enter the batch ID first."));
    EXPECT_EQ(errorAt("coopBatchIdInput"), QString());
    EXPECT_EQ(errorAt("coopDeclaredWeightInput"), QString());
    lookUp(screen, QStringLiteral("B-7"));
    next();
    ASSERT_EQ(screen->currentStep(), 1);

    // 130 lies outside 0 to 100 and the foreign matter is still empty, so the step is refused on
    // both counts.
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("coopMoistureInput"), QStringLiteral("130")));
    next();
    EXPECT_EQ(screen->currentStep(), 1);
    EXPECT_EQ(shownNotice(window.get()),
              QStringLiteral("Enter valid reception-measured moisture and foreign-matter percentages (0–100)."));
    EXPECT_EQ(errorAt("coopMoistureInput"), QString());
    EXPECT_EQ(errorAt("coopAssessmentGrade"), QString());
    ASSERT_TRUE(IntakeUiDriver::retype(window.get(), QStringLiteral("coopMoistureInput"), QStringLiteral("13")));
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("coopForeignMatterInput"), QStringLiteral("1")));
    ASSERT_TRUE(IntakeUiDriver::pick(window.get(), QStringLiteral("coopAssessmentGrade"), QStringLiteral("Standard")));
    next();
    ASSERT_EQ(screen->currentStep(), 2);

    next();
    EXPECT_EQ(screen->currentStep(), 2);
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Enter a positive gross scale weight."));
    EXPECT_EQ(errorAt("coopGrossInput"), QString());
    EXPECT_EQ(errorAt("coopTareInput"), QString());
    // The step names are read like labels: the notice finds its place clear of them.
    auto *steps = Ui::find<QWidget>(window.get(), QStringLiteral("intakeStepIndicator"));
    ASSERT_NE(steps, nullptr);
    // An empty list means that no notice lies over the step names.
    EXPECT_EQ(VisualChecks::noticesCovering(window.get(), {steps}), QStringList());
    // 4,100 kg net: more than the 4,000 kg free at the preselected S-2.
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("coopGrossInput"), QStringLiteral("4100")));
    // The weight is far from the 100 kg the batch was added with, and a reason is given beside it
    // before moving on.
    ASSERT_TRUE(IntakeUiDriver::typeLines(window.get(), QStringLiteral("coopReasonInput"), QStringLiteral("Second truck")));
    // The reason is a field of two lines.
    auto *reason = Ui::find<QPlainTextEdit>(window.get(), QStringLiteral("coopReasonInput"));
    ASSERT_NE(reason, nullptr);
    // The field must show two full lines and stay below three, with 24 pixels allowed for its
    // frame and margins.
    EXPECT_GE(reason->height(), 2 * reason->fontMetrics().lineSpacing());
    EXPECT_LT(reason->height(), 3 * reason->fontMetrics().lineSpacing() + 24);
    next();
    // The scaling step lets the weight pass although it does not fit the location; capacity is
    // judged only on confirming.
    ASSERT_EQ(screen->currentStep(), 3);
    EXPECT_EQ(screen->form().storageLocation, std::optional<QString>(QStringLiteral("S-2")));

    // The same button now confirms, which runs the field checks. The 4,100 kg do not fit into
    // 4,000, so the page stays and nothing is sent.
    next();
    EXPECT_EQ(errorAt("coopStorageLocation"), QStringLiteral("Selected location does not have enough free capacity"));
    EXPECT_EQ(screen->currentStep(), 3);
    EXPECT_TRUE(rpcCalls(QStringLiteral("complete_facility_intake_v2")).isEmpty());
    saveSnapshot(window.get(), QStringLiteral("coop_intake_field_checks_custody_1200"));
}

// Where the desktop animates, a step change moves the pages over 300 ms (the new page in from
// 8 % on the right and fading in, the old one out to the left) and the indicator changes its
// colours over 250 ms; the step itself changes at once.
TEST_F(CoopIntakeScreenTest, AStepChangeMovesThePagesAndTheIndicatorsColours)
{
    // Set before the wizard opens. The setting belongs to the whole application, so it would carry
    // over into later tests if it were left on.
    QApplication::setEffectEnabled(Qt::UI_General, true);
    struct StillAgain {
        // A destructor does this because a failed ASSERT returns early and would skip a plain call
        // at the end.
        ~StillAgain() { QApplication::setEffectEnabled(Qt::UI_General, false); }
    } still;
    addSealedBatch(QStringLiteral("B-8"), QStringLiteral("maize"), QJsonValue(), 100, 2);
    CoopIntakeScreen *screen = openWizard();
    ASSERT_TRUE(screen);
    lookUp(screen, QStringLiteral("B-8"));
    auto *pages = window->findChild<Kit::StepPages *>(QStringLiteral("coopIntakePages"));
    auto *steps = window->findChild<Kit::StepIndicator *>(QStringLiteral("intakeStepIndicator"));
    ASSERT_TRUE(pages && steps);
    next();
    ASSERT_EQ(screen->currentStep(), 1);
    EXPECT_EQ(pages->currentIndex(), 1);
    QVariantAnimation *motion = pages->transition();
    // The animation runs on real time, so what happens between the press and this line has to take
    // less than its 300 ms.
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    EXPECT_EQ(motion->duration(), 300);
    // From here the test sets the time itself, so the offsets can be compared exactly instead of
    // depending on the speed of the machine.
    motion->setCurrentTime(0);
    EXPECT_DOUBLE_EQ(pages->enteringOffset(), 0.08);
    EXPECT_DOUBLE_EQ(pages->enteringOpacity(), 0.0);
    // Half the time: the eased slide is half done, as is the linear fade; a quarter of the
    // time: the eased slide has gone less than a quarter of its way.
    motion->setCurrentTime(150);
    // Half of the 0.08 is left for the entering page, and the leaving page has gone equally far to
    // the other side.
    EXPECT_NEAR(pages->enteringOffset(), 0.04, 1e-9);
    EXPECT_NEAR(pages->leavingOffset(), -0.04, 1e-9);
    EXPECT_NEAR(pages->enteringOpacity(), 0.5, 1e-9);
    motion->setCurrentTime(75);
    // An even slide would have 0.08 x 0.75 = 0.06 left at this point. More than that shows the
    // slow start, while the fade on the next line stands at exactly a quarter.
    EXPECT_GT(pages->enteringOffset(), 0.06);
    EXPECT_NEAR(pages->enteringOpacity(), 0.25, 1e-9);
    // Reaching the full duration ends the animation, which must leave the new page in its place
    // and fully opaque.
    motion->setCurrentTime(300);
    EXPECT_EQ(motion->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(pages->enteringOffset(), 0.0);
    EXPECT_DOUBLE_EQ(pages->enteringOpacity(), 1.0);

    QVariantAnimation *colours = steps->colourChange();
    // This one started with the same press and is shorter, 250 ms, so the checks above must not
    // take long either.
    ASSERT_EQ(colours->state(), QAbstractAnimation::Running);
    EXPECT_EQ(colours->duration(), 250);
    const QColor green = QColor::fromRgba(AppTheme::Palette::green700);
    colours->setCurrentTime(125);
    // Connector 0 joins the first two steps. Halfway through it must have neither its old grey nor
    // the final green, which shows that the colour is blended and not switched.
    const QColor between = steps->connectorColour(0);
    EXPECT_NE(between, green);
    EXPECT_NE(between, QColor(0xE2, 0xE8, 0xF0));
    colours->setCurrentTime(250);
    EXPECT_EQ(steps->connectorColour(0), green);
    // The wizard has not passed the second step, so the next connector keeps its grey.
    EXPECT_EQ(steps->connectorColour(1), QColor(0xE2, 0xE8, 0xF0));
}
