// The reception desk's walk-in wizard: lookup, origin, delivery, quality and review, the
// duplicate-delivery loop, the automatic receipt and the embedded start-over.
#include "intake_widget_support.h"

#include "platform/platform_registry.h"
#include "screens/aggregator/reception_harvest_intake_screen.h"
#include "services/intake/reception_intake_form.h"
#include "services/printing/receipt_printer_config.h"
#include "support/fake_bluetooth_printer_link.h"
#include "support/visual_checks.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QVBoxLayout>

// Saved as the printer's address in SetUp and expected later as the first address the fake link is
// asked to connect to.
inline const QString kReceptionPrinterMac = QStringLiteral("00:11:22:33:44:55");

// Sets up a backend with one known farmer, a fake Bluetooth link and a saved printer
// configuration, then drives the embedded wizard through its Next button. The tests vary the
// backend through requireDuplicateReason or by installing another handler, and read the outcome
// from the recorded calls, link and completed.
class ReceptionIntakeScreenTest : public IntakeScreenFixture
{
protected:
    void SetUp() override
    {
        IntakeScreenFixture::SetUp();
        auto fake = std::make_unique<FakeBluetoothPrinterLink>();
        // The raw pointer has to be taken before the move, because fake is empty afterwards. The
        // registry owns the link from then on; the fixture only looks at it.
        link = fake.get();
        PlatformRegistry::install<BluetoothPrinterLink>(std::move(fake));
        // Only 12345678 is known. Its reply holds one plot, P-1, with maize as its single crop,
        // and fillToReview picks exactly these, so a change here must be repeated there.
        m_backend.onRpc(QStringLiteral("lookup_reception_farmer"), [](const QJsonObject &params) {
            if (params.value("p_national_id").toString() != QLatin1String("12345678"))
                return FakeReply::json(400, QJsonObject{{"message", "Farmer not found"}});
            return FakeReply::json(200, QJsonObject{
                {"farmer_name", "Grace Njeri"}, {"farmer_phone", "+254700000001"}, {"masked_national_id", "****5678"}, {"coop_member_no", "M-104"},
                {"intake_eligible", true},
                {"plots", QJsonArray{QJsonObject{{"plot_id", "P-1"}, {"plot_name", "Shamba la Juu"},
                                                 {"commodities", QJsonArray{"maize"}}}}}});
        });
        m_backend.onRpc(QStringLiteral("assert_reception_farmer_member_eligible"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonValue(true)); });
        m_backend.onRpc(QStringLiteral("record_delivery_farmer_association"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
        // The flag is read on each call. A reason counts only inside p_quality_measurements, not
        // in p_duplicate_reason, and only the presence of the key is checked. If the measurements
        // are missing, toObject gives an empty object and the delivery counts as unexplained.
        m_backend.onRpc(QStringLiteral("create_reception_harvest_intake"), [this](const QJsonObject &params) {
            const bool explained = params.value("p_quality_measurements").toObject().contains("duplicate_intake_reason");
            if (requireDuplicateReason && !explained)
                return FakeReply::json(400, QJsonObject{{"message", "Duplicate reason is required for a second delivery today"}});
            // HB-900 is the text the duplicate test later looks for in the bytes written to the
            // printer.
            return FakeReply::json(200, QJsonObject{{"batch_id", "HB-900"}, {"lot_code", "LOT-MZ-2"}, {"lot_created", true},
                                                    {"farmer_phone", "+254700000001"}});
        });
        // The device's Bluetooth printer for this facility, printing on every intake.
        ReceiptPrinterConfigChanges printer;
        printer.enabled = true;
        printer.connectionKind = ReceiptPrinterConnectionKind::bluetooth;
        printer.bluetoothMacAddress = kReceptionPrinterMac;
        printer.bluetoothDeviceName = QStringLiteral("XP-58 Receipt");
        // The configuration is saved under kIntakeFacility before a test opens the screen, so the
        // printer is already set up by the time a receipt is due.
        ReceiptPrinterConfigStore store = runTask(ReceiptPrinterConfigStore::open());
        runTask(store.save(ReceiptPrinterConfig().copyWith(printer), kIntakeFacility));
        // No test presses a print button; the receipt expected after a successful intake depends
        // on this setting.
        state->intakeReceiptAutoPrint = true;
    }

    // Opens the wizard as embedded, with a callback that counts finished intakes in completed. The
    // window owns the layout and the screen, and can take only one layout, so call this once per
    // test.
    ReceptionHarvestIntakeScreen *openEmbedded()
    {
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new ReceptionHarvestIntakeScreen(*state, true, [this] { ++completed; }, window.get());
        layout->addWidget(screen);
        settle();
        return screen;
    }

    // The same button moves between steps and, on the review at step 4, submits the intake. A
    // failed ASSERT ends only this helper, which is why fillToReview checks currentStep after each
    // call.
    void next()
    {
        ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receptionNext")));
        settle();
    }

    // Farmer, origin, delivery (by a representative, with a counted bag override) and quality.
    void fillToReview(ReceptionHarvestIntakeScreen *screen)
    {
        ASSERT_TRUE(IntakeUiDriver::scan(window.get(), QStringLiteral("receptionNationalIdInput"), QStringLiteral("12345678")));
        // The lookup is asynchronous. Without this wait the farmer's name could be read, and Next
        // pressed, before there is a result.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->form().lookupResult.has_value(); }, 8000));
        settle();
        EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receptionFarmerName")), QStringLiteral("Grace Njeri"));
        next();
        ASSERT_EQ(screen->currentStep(), 1);

        // The order matters: the commodity comes from the chosen plot, and the bag types and the
        // variety follow the commodity.
        ASSERT_TRUE(IntakeUiDriver::pick(window.get(), QStringLiteral("receptionPlot"), QStringLiteral("P-1")));
        ASSERT_TRUE(IntakeUiDriver::pick(window.get(), QStringLiteral("receptionCommodity"), QStringLiteral("maize")));
        // Bag types arrive some time after the crop is picked, and BAG-60 is needed on the next
        // step.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->form().bagTypes.isEmpty(); }, 8000));
        settle();
        ASSERT_TRUE(IntakeUiDriver::pick(window.get(), QStringLiteral("receptionVariety"), QStringLiteral("H614D")));
        next();
        ASSERT_EQ(screen->currentStep(), 2);

        ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receptionRepresentative")));
        ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("receptionRepName"), QStringLiteral("Peter Kamau")));
        ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("receptionRepPhone"), QStringLiteral("0722000111")));
        ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("receptionRepId"), QStringLiteral("29876543")));
        // The weight is just over two full bags so that rounding up shows: 121 / 60 is about 2.02,
        // which must give 3 bags where ordinary rounding would give 2.
        ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("receptionNetWeight"), QStringLiteral("121")));
        ASSERT_TRUE(IntakeUiDriver::pick(window.get(), QStringLiteral("receptionBagType"), QStringLiteral("BAG-60")));
        // 121 kg in 60 kg bags: two full bags and a partial one.
        EXPECT_EQ(screen->form().bagCount, QStringLiteral("3"));
        // The override is switched on before the count is retyped. The count of 2 differs from the
        // calculated 3, so the submitted p_bags shows which of them was used.
        ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receptionBagOverride")));
        ASSERT_TRUE(IntakeUiDriver::retype(window.get(), QStringLiteral("receptionBagCount"), QStringLiteral("2")));
        // This reason turns up again in the duplicate test, which expects it as p_duplicate_reason
        // for a crop other than coffee.
        ASSERT_TRUE(IntakeUiDriver::typeLines(window.get(), QStringLiteral("receptionOverrideReason"), QStringLiteral("Partial bag topped up")));
        next();
        ASSERT_EQ(screen->currentStep(), 3);

        ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("receptionMoisture"), QStringLiteral("13.5")));
        ASSERT_TRUE(IntakeUiDriver::pick(window.get(), QStringLiteral("receptionIntakeGrade"), QStringLiteral("Standard")));
        ASSERT_TRUE(IntakeUiDriver::pick(window.get(), QStringLiteral("receptionStorage"), QStringLiteral("S-2")));
        next();
        ASSERT_EQ(screen->currentStep(), 4);
    }

    // Not owned: it points into the object handed to PlatformRegistry in SetUp.
    FakeBluetoothPrinterLink *link = nullptr;
    // False lets the first submission through. A test that wants the duplicate loop sets it before
    // submitting.
    bool requireDuplicateReason = false;
    // Raised by the screen's completion callback, so it stays 0 when a submission fails.
    int completed = 0;
};

TEST_F(ReceptionIntakeScreenTest, ADuplicateDeliveryAsksForItsReasonThenPrintsAndStartsOverForTheNextFarmer)
{
    requireDuplicateReason = true;
    ReceptionHarvestIntakeScreen *screen = openEmbedded();
    fillToReview(screen);
    // Both checks return lists of offending texts that must be empty. The second is joined into
    // one string so that a failure prints the texts themselves.
    EXPECT_EQ(VisualChecks::mnemonicCaptions(window.get()), QStringList());
    EXPECT_EQ(VisualChecks::clippedTexts(window.get()).join(QLatin1Char('|')).toStdString(), std::string());
    // The review names the crop as the plot's list carries it.
    EXPECT_TRUE(screen->form().summaryRows().contains(qMakePair(QStringLiteral("Commodity"), QStringLiteral("maize"))));
    saveSnapshot(window.get(), QStringLiteral("reception_intake_review_1200"));

    // The backend asks for the reason of a second delivery: the card appears, the entries stay.
    next();
    // Both conditions are needed: the screen is also idle before a submission starts, so the
    // request for a reason shows that the refusal has been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isSubmitting() && screen->form().duplicateReasonRequested; }, 8000));
    settle();
    EXPECT_EQ(shownToast(window.get()),
              QStringLiteral("A similar delivery was found. Add the delivery reason below, then submit again."));
    EXPECT_EQ(screen->currentStep(), 4);
    EXPECT_TRUE(Ui::find(window.get(), QStringLiteral("receptionDuplicateCard")));
    EXPECT_EQ(screen->form().netWeight, QStringLiteral("121"));

    // Now the measurements carry duplicate_intake_reason, so the fake backend accepts the second
    // submission although requireDuplicateReason is still true.
    ASSERT_TRUE(IntakeUiDriver::typeLines(window.get(), QStringLiteral("receptionDuplicateReason"), QStringLiteral("Second picking round")));
    next();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed == 1; }, 10000));
    settle(20);

    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("create_reception_harvest_intake"));
    // The refused and the accepted submission are both recorded. This must be an ASSERT, because
    // at(1) below needs two entries.
    ASSERT_EQ(calls.size(), 2);
    // Each submission that reaches the call carries its own operation id.
    EXPECT_NE(calls.at(0).value("p_client_operation_id").toString(), calls.at(1).value("p_client_operation_id").toString());
    EXPECT_TRUE(calls.at(1).value("p_client_operation_id").toString().startsWith(QStringLiteral("reception-")));
    // A crop that is not coffee: the override reason is the duplicate reason the backend reads.
    EXPECT_EQ(calls.at(1).value("p_duplicate_reason").toString(), QStringLiteral("Partial bag topped up"));
    const QJsonObject measured = calls.at(1).value("p_quality_measurements").toObject();
    EXPECT_EQ(measured.value("duplicate_intake_reason").toString(), QStringLiteral("Second picking round"));
    EXPECT_EQ(measured.value("crop_variety").toString(), QStringLiteral("H614D"));
    // The overridden count is sent, not the 3 calculated from the weight.
    EXPECT_EQ(calls.at(1).value("p_bags").toInt(), 2);
    EXPECT_EQ(calls.at(1).value("p_delivery_party_type").toString(), QStringLiteral("representative"));
    EXPECT_EQ(calls.at(1).value("p_representative_name").toString(), QStringLiteral("Peter Kamau"));

    // The receipt went to the paired printer by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->written.isEmpty(); }, 8000));
    // value(0) gives an empty default when no connection was made, so that case fails as a plain
    // mismatch instead of reading past the end.
    EXPECT_EQ(link->connectCalls.value(0), kReceptionPrinterMac);
    EXPECT_TRUE(link->written.first().contains("HB-900"));

    // Embedded, the wizard starts over without the last farmer, plot and weights; the
    // representative, the bag-count override and the duplicate request stay for the next one.
    EXPECT_EQ(screen->currentStep(), 0);
    const ReceptionIntakeForm &form = screen->form();
    EXPECT_FALSE(form.lookupResult.has_value());
    EXPECT_FALSE(form.selectedPlot.has_value());
    EXPECT_FALSE(form.selectedCommodity.has_value());
    EXPECT_TRUE(form.nationalId.isEmpty());
    EXPECT_TRUE(form.netWeight.isEmpty());
    EXPECT_TRUE(form.bagCount.isEmpty());
    EXPECT_TRUE(form.moisture.isEmpty());
    // Unlike moisture, which is emptied, foreign matter goes back to "0".
    EXPECT_EQ(form.foreignMatter, QStringLiteral("0"));
    EXPECT_FALSE(form.storageLocationCode.has_value());
    EXPECT_FALSE(form.selectedIntakeGrade.has_value());
    EXPECT_TRUE(form.deliveredByRepresentative);
    EXPECT_EQ(form.representativeName, QStringLiteral("Peter Kamau"));
    EXPECT_EQ(form.representativePhone, QStringLiteral("0722000111"));
    EXPECT_EQ(form.representativeIdNumber, QStringLiteral("29876543"));
    EXPECT_TRUE(form.bagCountOverride);
    EXPECT_EQ(form.overrideReason, QStringLiteral("Partial bag topped up"));
    EXPECT_TRUE(form.duplicateReasonRequested);
    EXPECT_EQ(form.duplicateReason, QStringLiteral("Second picking round"));
    // The form's own value was checked above; this makes sure that the visible input was cleared
    // as well.
    EXPECT_TRUE(Ui::find<QLineEdit>(window.get(), QStringLiteral("receptionNationalIdInput"))->text().isEmpty());
    saveSnapshot(window.get(), QStringLiteral("reception_intake_start_over_1200"));
}

TEST_F(ReceptionIntakeScreenTest, AFailedSubmissionKeepsEveryEntryAndTheNextPressTakesANewOperationId)
{
    ReceptionHarvestIntakeScreen *screen = openEmbedded();
    fillToReview(screen);
    // Takes the place of the handler from SetUp, so every submission from here on fails with 503.
    m_backend.onRpc(QStringLiteral("create_reception_harvest_intake"), [](const QJsonObject &) {
        return FakeReply::json(503, QJsonObject{{"message", "Service temporarily unavailable"}});
    });
    next();
    // Being idle is not enough, as the screen is idle before the submission too; the toast shows
    // that the failure has been reported.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isSubmitting() && !shownToast(window.get()).isEmpty(); }, 8000));
    // A gateway's status words are no refusal of the intake: the reception says the change failed.
    EXPECT_EQ(shownToast(window.get()), QStringLiteral("Could not update server records right now."));
    next();
    // The call count shows that the second submission was sent, and the next wait that its reply
    // was handled. The entries are compared only after both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("create_reception_harvest_intake")).size() == 2; }, 8000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isSubmitting(); }, 8000));
    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("create_reception_harvest_intake"));
    EXPECT_NE(calls.at(0).value("p_client_operation_id"), calls.at(1).value("p_client_operation_id"));
    EXPECT_TRUE(calls.at(1).value("p_client_operation_id").toString().startsWith(QStringLiteral("reception-")));
    EXPECT_EQ(screen->currentStep(), 4);
    EXPECT_EQ(screen->form().netWeight, QStringLiteral("121"));
    EXPECT_EQ(screen->form().representativeName, QStringLiteral("Peter Kamau"));
    // A failure must not look like a finished intake: the callback has not run, and nothing was
    // written to the printer although automatic printing is on.
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(link->written.isEmpty());
}

// The review shows the crop as chosen and the coffee form as its code with blanks.
TEST(ReceptionReviewRows, TheCropAsChosenAndTheCoffeeFormCodeWithBlanks)
{
    struct Case {
        const char *commodity;
        const char *form;
        const char *shownCommodity;
        const char *shownForm; // none: no "Coffee form" row
    };
    // The third row carries spaces and a capital letter: " Coffee " must be shown unchanged and
    // still count as coffee, so that its form row appears. The form codes lose their underscores,
    // as in dry_parchment becoming "dry parchment".
    const Case cases[] = {
        {"maize", "", "maize", nullptr},
        {"coffee", "dry_parchment", "coffee", "dry parchment"},
        {" Coffee ", "green_coffee_beans", " Coffee ", "green coffee beans"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.commodity);
        ReceptionIntakeForm form;
        // The fields are set directly, without a screen or a backend, since summaryRows works from
        // the form alone.
        form.selectedCommodity = QString::fromLatin1(c.commodity);
        form.productForm = QString::fromLatin1(c.form);
        const QList<QPair<QString, QString>> rows = form.summaryRows();
        EXPECT_TRUE(rows.contains(qMakePair(QStringLiteral("Commodity"), QString::fromLatin1(c.shownCommodity))));
        // Records whether the row was seen, so that the check after the loop works both ways:
        // maize fails if the row appears, and coffee fails if it is missing.
        bool formRow = false;
        for (const auto &[label, value] : rows) {
            if (label == QLatin1String("Coffee form")) {
                formRow = true;
                EXPECT_EQ(value, QString::fromLatin1(c.shownForm));
            }
        }
        EXPECT_EQ(formRow, c.shownForm != nullptr);
    }
}
