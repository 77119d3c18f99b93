// The receive-produce workstation: phone and desktop layouts, the day's figures, queued
// intakes shown as pending, and snapshots of the three intake screens.
#include "intake_widget_support.h"

#include "navigation/navigator.h"
#include "screens/aggregator/coop_intake_screen.h"
#include "screens/aggregator/receive_produce_screen.h"
#include "screens/aggregator/reception_harvest_intake_screen.h"
#include "support/visual_checks.h"
#include "widgets/kit/kit.h"

#include <QtCore/QVariantAnimation>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

class ReceiveProduceScreenTest : public IntakeScreenFixture
{
protected:
    // Puts one screen into the shared window at the given width. It installs a new layout each
    // time, and a widget accepts one layout, so hosting a second screen needs a fresh window
    // first.
    template <typename Screen, typename Make>
    Screen *host(int width, Make make)
    {
        // The width is set before the screen is made, so the screen is built for the size under
        // test and not resized into it.
        window->resize(width, 860);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        Screen *screen = make(window.get());
        layout->addWidget(screen);
        settle(20);
        return screen;
    }
    // The defaults give the stand-alone screen in scan mode, and callers name only what differs.
    // The window is the parent and so owns the screen.
    ReceiveProduceScreen *workstation(int width, bool embedded = false,
                                      ReceiveProduceMode mode = ReceiveProduceMode::scan)
    {
        return host<ReceiveProduceScreen>(width, [&](QWidget *parent) {
            return new ReceiveProduceScreen(*state, embedded, mode, parent);
        });
    }
    // Runs the summary's refresh to its end and then lets the widgets catch up, so the labels can
    // be read straight afterwards without polling.
    void waitForFigures(ReceiveProduceScreen *screen)
    {
        runTask(screen->refreshReceptionSummary());
        settle(20);
    }
};

// The limit is tested from both sides on one live screen: 899 is the phone page, 900 the
// workstation, and 899 again the phone page. A layout chosen once at construction would fail at
// the first resize.
TEST_F(ReceiveProduceScreenTest, TheDesktopWorkstationStartsAt900Pixels)
{
    ReceiveProduceScreen *screen = workstation(899);
    EXPECT_FALSE(screen->showsDesktopWorkstation());
    EXPECT_TRUE(Ui::find(window.get(), QStringLiteral("receiveProducePhone")));
    // The telemetry pane belongs to the wide layout, so it must not be found on the phone page.
    EXPECT_FALSE(Ui::find(window.get(), QStringLiteral("receiveTelemetryPane")));

    window->resize(900, 860);
    settle(20);
    EXPECT_TRUE(screen->showsDesktopWorkstation());
    EXPECT_TRUE(Ui::find(window.get(), QStringLiteral("receiveProduceDesktop")));
    EXPECT_TRUE(Ui::find(window.get(), QStringLiteral("receiveTelemetryPane")));

    // Going back down by one pixel shows that the change works in both directions.
    window->resize(899, 860);
    settle(20);
    EXPECT_FALSE(screen->showsDesktopWorkstation());
    EXPECT_TRUE(Ui::find(window.get(), QStringLiteral("receiveProducePhone")));
}

TEST_F(ReceiveProduceScreenTest, EmbeddedItIsAlwaysTheWorkstationAndWalkInEmbedsTheDeskWizard)
{
    // 700 pixels would give the phone page on its own. Embedded, the width no longer decides, and
    // walk-in mode brings in the desk wizard with its national id field.
    ReceiveProduceScreen *screen = workstation(700, true, ReceiveProduceMode::walkin);
    EXPECT_TRUE(screen->showsDesktopWorkstation());
    EXPECT_TRUE(window->findChild<ReceptionHarvestIntakeScreen *>());
    EXPECT_TRUE(Ui::find(window.get(), QStringLiteral("receptionNationalIdInput")));
}

TEST_F(ReceiveProduceScreenTest, WithoutReadingsTheAverageMoistureIsADash)
{
    // The wide layout is needed here because the moisture label is read from the workstation's
    // pane.
    ReceiveProduceScreen *screen = workstation(1400);
    waitForFigures(screen);
    // No receipt exists, so there is nothing to average. The pane shows a dash, which a reader
    // cannot take for a measured zero.
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receivePaneMoisture")), QStringLiteral("—"));
    EXPECT_TRUE(Ui::find(window.get(), QStringLiteral("receiveRecentEmpty")));
}

TEST_F(ReceiveProduceScreenTest, IntakesQueuedOfflineAreListedAndCountedAsPendingSync)
{
    CompleteIntakeRequest queued;
    queued.batchId = QStringLiteral("B-OFF-1");
    queued.intakeGrade = QStringLiteral("Standard");
    queued.bagType.id = QStringLiteral("BAG-50");
    queued.decisionCode = QStringLiteral("accept");
    queued.grossWeightKg = 101;
    queued.tareWeightKg = 1;
    queued.receivedBags = 2;
    queued.storageLocation = QStringLiteral("S-2");
    // Going offline before the call is what makes the intake wait in the queue. The screen is
    // built afterwards and has to find it there.
    state->isOnline = false;
    runTask(state->completeFacilityIntake(queued));

    ReceiveProduceScreen *screen = workstation(1400);
    waitForFigures(screen);
    QList<QWidget *> rows;
    // The search by name also returns rows that are not on show, so the hidden ones are left out
    // before counting.
    for (QWidget *row : window->findChildren<QWidget *>(QStringLiteral("receiveRecentRow")))
        if (row->isVisible())
            rows.append(row);
    // This has to stop the test on failure, because first() on an empty list below is not allowed.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()->property("batchId").toString(), QStringLiteral("B-OFF-1"));
    // Without a custody-history page in this build a row cannot be tapped.
    EXPECT_FALSE(rows.first()->property("tappable").toBool());
    EXPECT_EQ(IntakeUiDriver::labelText(rows.first(), QStringLiteral("receiveRecentStatus")), QStringLiteral("PENDING SYNC"));
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receiveRecentTotal")), QStringLiteral("1 Total"));
    // The pane shows the net weight: 101 kg gross less 1 kg tare. The queued delivery is part of
    // the day's figures although the backend has not received it.
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receivePaneWeight")), QStringLiteral("100 kg"));
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receivePaneBags")), QStringLiteral("2"));
    saveSnapshot(window.get(), QStringLiteral("receive_produce_pending_1400"));
}

TEST_F(ReceiveProduceScreenTest, SnapshotsOfTheThreeScreensAtThreeWidths)
{
    // With the limit at 900, the workstation screen appears once as the phone page and twice in
    // its wide layout.
    for (const int width : {700, 1000, 1400}) {
        SCOPED_TRACE(width);
        {
            // Assigning a new window destroys the previous one with its screen and layout, which
            // host needs before it can install another layout.
            window = std::make_unique<QWidget>();
            window->show();
            ReceiveProduceScreen *screen = workstation(width);
            waitForFigures(screen);
            // The clipped texts are joined into one string and compared with an empty one, so a
            // failure prints the labels that do not fit.
            EXPECT_EQ(VisualChecks::clippedTexts(window.get()).join(QLatin1Char('|')).toStdString(), std::string());
            saveSnapshot(window.get(), QStringLiteral("receive_produce_%1").arg(width));
        }
        {
            window = std::make_unique<QWidget>();
            window->show();
            // No argument is passed, so the wizard is drawn as it opens without a looked-up batch.
            host<CoopIntakeScreen>(width, [&](QWidget *parent) { return new CoopIntakeScreen(*state, std::nullopt, parent); });
            EXPECT_EQ(VisualChecks::clippedTexts(window.get()).join(QLatin1Char('|')).toStdString(), std::string());
            saveSnapshot(window.get(), QStringLiteral("coop_intake_%1").arg(width));
        }
        {
            window = std::make_unique<QWidget>();
            window->show();
            host<ReceptionHarvestIntakeScreen>(width, [&](QWidget *parent) {
                return new ReceptionHarvestIntakeScreen(*state, false, {}, parent);
            });
            EXPECT_EQ(VisualChecks::clippedTexts(window.get()).join(QLatin1Char('|')).toStdString(), std::string());
            saveSnapshot(window.get(), QStringLiteral("reception_intake_%1").arg(width));
        }
    }
}

// A sealed batch's id typed at the workstation (Enter, as a wedge scanner sends it) opens the
// cooperative intake with the looked-up row; the batch is received, allocated to a lot, and
// the workstation lists it among the recent deliveries when the wizard closes.
TEST_F(ReceiveProduceScreenTest, ATypedSealedBatchIsReceivedAllocatedAndListed)
{
    addSealedBatch(QStringLiteral("HB-SEALED-1"), QStringLiteral("maize"), QJsonValue(), 100, 2);
    // The fake procedure also writes the receipt row, with gross less tare as its weight. Without
    // that row the workstation would find nothing to list when it reads the receipts after the
    // intake.
    m_backend.onRpc(QStringLiteral("complete_facility_intake_v2"), [this](const QJsonObject &params) {
        addRow(QStringLiteral("facility_receipts"),
               QJsonObject{{"receipt_id", "R-1"}, {"facility_id", kIntakeFacility},
                           {"batch_id", params.value("p_batch_id")},
                           {"received_weight_kg", params.value("p_gross_weight_kg").toDouble()
                                                      - params.value("p_tare_weight_kg").toDouble()},
                           {"received_bags", params.value("p_received_bags")},
                           {"storage_location", params.value("p_storage_location")},
                           {"received_at", clock().now().toUTC().toString(Qt::ISODateWithMs)}});
        return FakeReply::json(200, QJsonObject{{"batch_id", params.value("p_batch_id")}, {"lot_code", "LOT-MZ-7"},
                                                {"lot_created", true}, {"auto_allocated", true}});
    });
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    window->resize(1400, 860);
    // The real navigator is used because the test depends on the wizard opening above the
    // workstation and closing back to it.
    auto *navigator = new Navigator(window.get());
    layout->addWidget(navigator);
    // The route has to be known before the scan, as the workstation opens the wizard through it.
    // The looked-up row arrives as the route's argument and is handed to the wizard as a map.
    navigator->registerRoute(QStringLiteral("/aggregator/coop-intake"), [this](const QVariant &argument, QWidget *parent) {
        return new CoopIntakeScreen(*state, argument.toMap(), parent);
    });
    navigator->pushPage(QStringLiteral("receive"), [this](QWidget *parent) {
        return new ReceiveProduceScreen(*state, false, ReceiveProduceMode::scan, parent);
    });
    settle(20);

    ASSERT_TRUE(IntakeUiDriver::scan(window.get(), QStringLiteral("receiveReferenceInput"), QStringLiteral("HB-SEALED-1")));
    CoopIntakeScreen *wizard = nullptr;
    // The cast gives null while the workstation is still the current page. The condition therefore
    // stores the pointer and reports success in one step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (wizard = qobject_cast<CoopIntakeScreen *>(navigator->currentWidget())); }, 8000));
    // Commodity, storage location and bag type are not typed by the test. It waits until the
    // wizard has them before pressing Next.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return wizard->form().commodity.has_value() && wizard->form().storageLocation.has_value()
            && wizard->form().selectedBagType.has_value();
    }, 10000));
    settle(20);
    EXPECT_EQ(wizard->form().batchId, QStringLiteral("HB-SEALED-1"));

    const auto next = [&] {
        EXPECT_TRUE(Ui::click(window.get(), QStringLiteral("coopIntakeNext")));
        settle();
    };
    next();
    // Confirms that the first press really moved on, since the inputs below belong to the second
    // step.
    ASSERT_EQ(wizard->currentStep(), 1);
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("coopMoistureInput"), QStringLiteral("12")));
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("coopForeignMatterInput"), QStringLiteral("0.5")));
    // The grade is chosen by its stored value through the driver, so the wizard's handler runs as
    // it does for a user's choice.
    ASSERT_TRUE(IntakeUiDriver::pick(window.get(), QStringLiteral("coopAssessmentGrade"), QStringLiteral("Premium")));
    next();
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("coopGrossInput"), QStringLiteral("100")));
    // Nothing is entered between these two presses. The result panel is awaited after the second
    // one.
    next();
    next();
    ASSERT_TRUE(Ui::waitFor(window.get(), QStringLiteral("coopIntakeResult"), 10000));
    // The account's data reloads slowly after the intake: the workstation does not hold its
    // button spinning over that reload, and the received batch's id leaves the field.
    FakeReply slow = FakeReply::json(404, QJsonObject{{"message", "Could not find the table 'public.profiles' in the schema cache"}});
    // The answer is held back for 1.5 seconds, and the reply has to be set up before Done is
    // pressed so that the reload meets it.
    slow.delayMs = 1500;
    m_backend.failNext(slow, QStringLiteral("/rest/v1/profiles"));
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("coopIntakeDone")));

    // One page left means that the wizard has closed and the workstation is on top again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->count() == 1; }, 8000));
    auto *verify = Ui::find<Kit::BusyButton>(window.get(), QStringLiteral("receiveVerifyButton"));
    ASSERT_NE(verify, nullptr);
    // Well before the slow reload answers.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !verify->isBusy(); }, 1000)) << "the lookup ended when the intake page closed";
    EXPECT_TRUE(verify->isEnabled());
    EXPECT_EQ(Ui::find<QLineEdit>(window.get(), QStringLiteral("receiveReferenceInput"))->text(), QString());
    // Rows are matched by batch id and must be visible, so one left over in a hidden part of the
    // screen does not count.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *row : window->findChildren<QWidget *>(QStringLiteral("receiveRecentRow")))
            if (row->isVisible() && row->property("batchId").toString() == QLatin1String("HB-SEALED-1"))
                return true;
        return false;
    }, 8000));
    // One intake must reach the backend once. A second call would mean that the wizard submitted
    // the batch twice.
    EXPECT_EQ(rpcCalls(QStringLiteral("complete_facility_intake_v2")).size(), 1);
    EXPECT_EQ(state->recentFacilityReceiptTotal, 1);
    // The day's figures count the delivery the list shows, once the read that followed the
    // intake has answered (a reload begun before the intake landed may answer first).
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return IntakeUiDriver::labelText(window.get(), QStringLiteral("receivePaneWeight")) == QLatin1String("100 kg");
    }, 8000));
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receivePaneWeight")), QStringLiteral("100 kg"));
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receivePaneDeliveries")), QStringLiteral("1"));
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receivePaneBags")), QStringLiteral("2"));
    // The row names the crop as the batch does.
    QStringList rowTexts;
    // The label texts of all rows are gathered, so the check does not depend on where in the row
    // the crop and bag count stand.
    for (QWidget *row : window->findChildren<QWidget *>(QStringLiteral("receiveRecentRow")))
        for (QLabel *label : row->findChildren<QLabel *>())
            rowTexts << label->text();
    EXPECT_TRUE(rowTexts.contains(QStringLiteral("maize • 2 bags"))) << rowTexts.join(QLatin1Char('|')).toStdString();
    saveSnapshot(window.get(), QStringLiteral("receive_produce_after_intake_1400"));

    // A delivery received at another desk: the deliveries card's refresh lists it and the
    // day's figures count it with the list.
    addRow(QStringLiteral("facility_receipts"),
           QJsonObject{{"receipt_id", "R-2"}, {"facility_id", kIntakeFacility}, {"batch_id", "HB-OTHER-DESK"},
                       {"received_weight_kg", 50}, {"received_bags", 1}, {"storage_location", "S-1"},
                       {"received_at", clock().now().toUTC().toString(Qt::ISODateWithMs)}});
    // Nothing tells the workstation about the other desk's receipt, so the refresh button is what
    // brings it in.
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receiveRefreshDeliveries")));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return IntakeUiDriver::labelText(window.get(), QStringLiteral("receiveRecentTotal")) == QLatin1String("2 Total");
    }, 8000));
    // The totals are those of both receipts: 100 and 50 kg make 150, and 2 and 1 bags make 3. They
    // are read without polling, so they have to be right as soon as the list shows two.
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receivePaneWeight")), QStringLiteral("150 kg"));
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receivePaneDeliveries")), QStringLiteral("2"));
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receivePaneBags")), QStringLiteral("3"));
    saveSnapshot(window.get(), QStringLiteral("receive_produce_two_desks_1400"));
    // The same data is then drawn at phone width, without building the screen again.
    window->resize(390, 860);
    settle(20);
    saveSnapshot(window.get(), QStringLiteral("receive_produce_two_desks_390"));
}

// A wedge scanner that types a whole harvest label hands the workstation a text like any
// other: it is looked up as the batch id, and no label check is made.
TEST_F(ReceiveProduceScreenTest, AWedgeReadHarvestLabelIsLookedUpAsItsText)
{
    // The batch named by the fake label check does exist, so a screen that resolved the label
    // would succeed in opening the wizard and be noticed below.
    addSealedBatch(QStringLiteral("HB-SEALED-9"), QStringLiteral("maize"), QJsonValue(), 100, 2);
    const QString label = QStringLiteral("KV1:H:") + QString(64, QLatin1Char('c'));
    // This reply is there to be left unused. It would turn the label into a real batch, which
    // makes the empty request list at the end a meaningful check.
    m_backend.onRpc(QStringLiteral("verify_harvest_qr_token"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"batch_id", "HB-SEALED-9"}, {"commodity", "maize"}}});
    });
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    window->resize(1400, 860);
    auto *navigator = new Navigator(window.get());
    layout->addWidget(navigator);
    // Stays invalid unless the route is built, so it records whether the intake page was opened at
    // all.
    QVariant opened;
    navigator->registerRoute(QStringLiteral("/aggregator/coop-intake"), [&opened](const QVariant &argument, QWidget *parent) {
        opened = argument;
        return new QWidget(parent);
    });
    navigator->pushPage(QStringLiteral("receive"), [this](QWidget *parent) {
        return new ReceiveProduceScreen(*state, false, ReceiveProduceMode::scan, parent);
    });
    settle(20);
    ASSERT_TRUE(IntakeUiDriver::scan(window.get(), QStringLiteral("receiveReferenceInput"), label));
    // No batch has the whole label as its id, so the lookup ends in the not-found message.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return shownToast(window.get()) == QStringLiteral("The sealed batch could not be found at this facility.");
    }, 8000)) << shownToast(window.get()).toStdString();
    bool lookedUp = false;
    // The filter must carry the complete text after "eq.", prefix included. One matching request
    // among those to the table is enough.
    for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/harvest_batches")))
        lookedUp = lookedUp || r.params().contains(qMakePair(QStringLiteral("batch_id"), QStringLiteral("eq.") + label));
    EXPECT_TRUE(lookedUp);
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/verify_harvest_qr_token")).isEmpty());
    EXPECT_FALSE(opened.isValid());
}

TEST_F(ReceiveProduceScreenTest, EnterOnABlankReferenceAsksForOneInEveryLayout)
{
    struct Case {
        int width;
        const char *facilityType;
        const char *field;
        const char *typed;
        const char *message;
    };
    // The width decides which field is shown and the facility type decides the wording: a hub asks
    // for a batch id, a dry mill for a waybill or dispatch reference. Empty text and spaces alone
    // are treated alike.
    const Case cases[] = {
        {1400, "collection_hub", "receiveReferenceInput", "", "Please enter a sealed batch ID first."},
        {1400, "collection_hub", "receiveReferenceInput", "   ", "Please enter a sealed batch ID first."},
        {899, "collection_hub", "receivePhoneReference", "  ", "Please enter a sealed batch ID first."},
        {1400, "dry_mill", "receiveReferenceInput", " ", "Enter a waybill or dispatch reference first."},
        {899, "dry_mill", "receivePhoneReference", "", "Enter a waybill or dispatch reference first."},
    };
    for (const Case &c : cases) {
        // Each case starts with a new window, so a message left by the case before cannot satisfy
        // the check.
        window = std::make_unique<QWidget>();
        window->show();
        // The type is set before the screen is built, so the screen starts out as the one for that
        // facility.
        state->activePrimaryFacilityType = QString::fromLatin1(c.facilityType);
        workstation(c.width);
        // On the phone page the reference field sits in a folded part and has to be opened before
        // it can be typed into.
        if (c.width < 900)
            ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receiveManualToggle")));
        settle(20);
        ASSERT_TRUE(IntakeUiDriver::scan(window.get(), QString::fromLatin1(c.field), QString::fromLatin1(c.typed)))
            << c.field;
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownToast(window.get()) == QLatin1String(c.message); }, 2000))
            << c.width << ' ' << c.facilityType << " '" << c.typed << "': " << shownToast(window.get()).toStdString();
        // A blank reference must be stopped on the screen. The request list runs on through all
        // the cases, so a single lookup by any of them would show from then on.
        EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/get_parchment_dispatch_for_dry_mill_reception")).isEmpty());
    }
}

TEST_F(ReceiveProduceScreenTest, PhoneCardsAndBannerReadTheirTexts)
{
    workstation(899);
    // Texts are collected from all labels below the window, shown or not, so the folded part does
    // not need to be open for this check.
    QStringList texts;
    for (QLabel *label : window->findChildren<QLabel *>())
        texts << label->text();
    for (const char *expected :
         {"Create Harvest (Walk-in)", "Register a fresh delivery on the spot for a farmer using National ID lookup.",
          "Scan Batch QR", "Scan the farmer's batch QR token or enter Batch ID for existing deliveries.",
          "Or enter Batch ID manually",
          "Quality inspection, moisture checks, and tare weight calculations are built into both reception workflows."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receiveManualToggle")));
    // 300 ms is longer than the 260 ms the manual entry takes to open, so the snapshot shows it at
    // full height.
    settle(300);
    EXPECT_EQ(Ui::find<Kit::BusyButton>(window.get(), QStringLiteral("receivePhoneProceed"))->caption(), QStringLiteral("Proceed"));
    saveSnapshot(window.get(), QStringLiteral("receive_produce_phone_texts_899"));
}

// Where the desktop animates, the phone card's manual entry opens and closes over 260 ms
// (easing in and out) and the workstation's mode options change their fill over 180 ms.
TEST_F(ReceiveProduceScreenTest, TheManualEntryAndTheModeOptionsMoveInTheirTime)
{
    // Animation is switched on for the whole application, not just for this window, so it has to
    // be switched off again for the tests that follow.
    QApplication::setEffectEnabled(Qt::UI_General, true);
    // The destructor does the resetting, so it also happens when a failed ASSERT leaves the test
    // early.
    struct StillAgain {
        ~StillAgain() { QApplication::setEffectEnabled(Qt::UI_General, false); }
    } still;
    ReceiveProduceScreen *phone = workstation(899);
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receiveManualToggle")));
    QVariantAnimation *opening = phone->manualExpansion();
    ASSERT_EQ(opening->state(), QAbstractAnimation::Running);
    EXPECT_EQ(opening->duration(), 260);
    EXPECT_EQ(opening->easingCurve().type(), QEasingCurve::InOutCubic);
    auto *body = Ui::find<QWidget>(window.get(), QStringLiteral("receiveManualBody"));
    ASSERT_NE(body, nullptr);
    // The time is set by hand, so the test does not depend on the speed of the machine. An in-out
    // cubic curve is at exactly one half at mid-time, so 130 of 260 ms gives half the body's full
    // height, with two pixels allowed for rounding.
    opening->setCurrentTime(130);
    EXPECT_TRUE(body->isVisible());
    const int full = body->sizeHint().height();
    EXPECT_NEAR(body->maximumHeight(), full / 2, 2);
    opening->setCurrentTime(260);
    // At the end the height limit is lifted altogether, so the body is not held at the height it
    // had while opening.
    EXPECT_EQ(body->maximumHeight(), QWIDGETSIZE_MAX);
    // Closing keeps the body until the motion has closed it.
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receiveManualToggle")));
    ASSERT_EQ(opening->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(body->isVisible());
    // Closing runs the same animation backwards, so its end is at time 0, and only there is the
    // body hidden.
    opening->setCurrentTime(0);
    EXPECT_FALSE(body->isVisible());

    // The phone screen is destroyed here along with its window, so the pointers taken from it
    // above must not be used any more.
    window = std::make_unique<QWidget>();
    window->show();
    ReceiveProduceScreen *desk = workstation(1400);
    auto *walkin = Ui::find<QPushButton>(window.get(), QStringLiteral("receiveModeWalkin"));
    auto *scan = Ui::find<QPushButton>(window.get(), QStringLiteral("receiveModeScan"));
    ASSERT_TRUE(walkin && scan);
    // Scan is the mode the screen starts in, so its option is fully filled before anything is
    // clicked.
    EXPECT_DOUBLE_EQ(scan->property("fill").toReal(), 1.0);
    walkin->click();
    QVariantAnimation *fill = desk->modeChange();
    ASSERT_EQ(fill->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fill->duration(), 180);
    // Halfway through, the fill only has to lie strictly between empty and full, which leaves the
    // curve open. At 180 ms the two options must have changed places completely.
    fill->setCurrentTime(90);
    EXPECT_GT(walkin->property("fill").toReal(), 0.0);
    EXPECT_LT(walkin->property("fill").toReal(), 1.0);
    fill->setCurrentTime(180);
    EXPECT_DOUBLE_EQ(walkin->property("fill").toReal(), 1.0);
    EXPECT_DOUBLE_EQ(scan->property("fill").toReal(), 0.0);
}
