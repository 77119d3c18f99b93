// The parchment reception wizard on the fake backend, offscreen: the four steps with the
// variance banner, the policy-driven quality check, recording with its dialog and the
// callbacks of the embedded form, a failed attempt retried with the same operation id,
// and snapshots of every step.
#include "dry_mill_fixture.h"

#include "screens/aggregator/dry_mill/dry_mill_parchment_reception_flow.h"
#include "support/modal_look_checks.h"
#include "support/visual_checks.h"
#include "widgets/modal_dialog.h"
#include "widgets/toast_widget.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Drives the reception wizard through its public calls in an offscreen window and checks what it
// shows and sends. SetUp seeds the fake backend, open() builds the window with the wizard inside
// and waits until the policy is loaded, and the tests then move with nextStep, goBack and confirm.
// Widgets are found by object name through named(), and the requests that reached the backend are
// read back with rpcCalls. The two callbacks given to the wizard feed the counters closed and
// received, which hold the order rule that a reception is reported before the wizard closes.
class DryMillWizardTest : public DryMillFixture
{
protected:
    // The base fixture is set up first, because the replies and rows below are added to its
    // backend. They have to be in place before open(), which starts the wizard and waits for its
    // policy.
    void SetUp() override
    {
        DryMillFixture::SetUp();
        m_backend.onRpc(QStringLiteral("trace_current_primary_facility_id"),
                        [](const QJsonObject &) { return FakeReply::json(200, kDryMillFacility); });
        const QJsonObject optional{{"requirement", "optional"}};
        // Moisture is the one required measurement, with a range of 9 to 13: the walk-through
        // types 14 to be held back and 11.8 to pass. The single intake grade P1 is what the
        // quality step is expected to prefill. Tests that type nothing still expect to get past
        // that step, so the form's starting values have to satisfy this policy.
        m_backend.table("facility_coffee_form_policies")
            .insert(QJsonObject{{"policy_id", "POL-1"},
                                {"facility_id", kDryMillFacility},
                                {"product_form", "dry_parchment"},
                                {"active", true},
                                {"intake_grades", QJsonArray{QJsonObject{{"code", "P1"}}}},
                                {"measurements", QJsonObject{{"moisture_percent", QJsonObject{{"requirement", "required"}, {"min", 9}, {"max", 13}}},
                                                             {"foreign_matter_percent", optional},
                                                             {"insect_damage_percent", optional},
                                                             {"visible_defects_percent", optional},
                                                             {"colour_condition", optional},
                                                             {"mould_odour_flag", optional}}}});
        // The location has both an id, S1, and a code, SILO-A. The assertions expect the code, in
        // the prefilled form as well as in the payload.
        m_backend.table("facility_storage_location_occupancy")
            .insert(QJsonObject{{"location_id", "S1"}, {"facility_id", kDryMillFacility}, {"location_code", "SILO-A"}, {"active", true}});
    }
    // The window owns the wizard, which was built on the fixture's state, so the widgets are
    // destroyed before the base class tears down.
    void TearDown() override
    {
        window.reset();
        DryMillFixture::TearDown();
    }

    // The id goes into the dispatch id and the waybill number, while the rest stays the same for
    // each waybill. The two lines add up to the header weight, 2000 + 2500 = 4500 kg, and the
    // variance figures in the tests are worked out from that sum.
    static QVariantMap waybill(const char *id)
    {
        auto line = [](const char *lot, double kg, int bags) {
            return QVariantMap{{QStringLiteral("origin_aggregate_lot_id"), QString::fromLatin1(lot)},
                               {QStringLiteral("lot_code"), QStringLiteral("WM-") + QString::fromLatin1(lot)},
                               {QStringLiteral("expected_weight_kg"), kg},
                               {QStringLiteral("expected_bags"), bags}};
        };
        return {{QStringLiteral("dispatch_id"), QString::fromLatin1(id)},
                {QStringLiteral("waybill_number"), QStringLiteral("WB-") + QString::fromLatin1(id)},
                {QStringLiteral("origin_facility_name"), QStringLiteral("Gatanga Wet Mill")},
                {QStringLiteral("truck_number"), QStringLiteral("KDA 442Q")},
                {QStringLiteral("driver_name"), QStringLiteral("Peter Mwangi")},
                {QStringLiteral("driver_phone"), QStringLiteral("+254722000111")},
                {QStringLiteral("seal_number"), QStringLiteral("SEAL-0091")},
                {QStringLiteral("expected_weight_kg"), 4500},
                {QStringLiteral("lines"), QVariantList{line("L1", 2000, 40), line("L2", 2500, 50)}}};
    }

    // A second call replaces the window and so deletes the earlier wizard with it; pointers to old
    // widgets must not be used afterwards. The counters are not reset here.
    DryMillParchmentReceptionWizard *open(const QVariantMap &dispatch)
    {
        window = std::make_unique<QWidget>();
        window->resize(760, 900);
        auto *column = new QVBoxLayout(window.get());
        // Embedded as in the console, which keeps the toasts' strip below it free.
        column->setContentsMargins(12, 12, 12, 84);
        // The first callback counts closings and the second counts recorded receptions. The window
        // is passed as the parent and therefore owns the wizard.
        wizard = new DryMillParchmentReceptionWizard(*state, dispatch, true, [this] { ++closed; }, [this] {
            // The console refreshes before it removes the wizard.
            EXPECT_EQ(closed, 0);
            ++received;
        }, window.get());
        column->addWidget(wizard);
        window->show();
        // qWaitFor keeps the event loop running, so the fake backend's replies can arrive. This is
        // an EXPECT because the ASSERT macros return without a value and cannot be used in a
        // function that returns one; after a timeout the test goes on with the wizard as it is.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !wizard->isPolicyLoading(); }, 5000));
        return wizard;
    }
    // The search covers nested children and needs both the type and the object name to match. It
    // gives null when nothing matches, so callers that use the result directly rely on the widget
    // being there in the current step.
    template <typename W>
    W *named(const QString &name) const
    {
        return window->findChild<W *>(name);
    }
    // Joins the findings of both checks into one list, so a failure prints them together, one per
    // line.
    void expectClean() const
    {
        // The shared toast's own close glyph is not this page's.
        QStringList faults = VisualChecks::pageFaults(window.get()) + VisualChecks::oversizedButtons(window.get());
        faults.removeIf([](const QString &f) { return f.startsWith(QLatin1String("toastClose:")); });
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }

    std::unique_ptr<QWidget> window;
    // Not owned here: the pointer is valid just as long as the window that open() created.
    DryMillParchmentReceptionWizard *wizard = nullptr;
    int closed = 0;
    int received = 0;
};

} // namespace

// Follows one waybill from the seal to the closed wizard, with a refused input on the way at the
// weighbridge and at the quality step. The values typed on the way are looked up again in the
// request at the end.
TEST_F(DryMillWizardTest, WalksTheStepsAndRecordsTheReception)
{
    m_backend.onRpc(QStringLiteral("receive_parchment_waybill_at_dry_mill"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonObject{{"status", "accepted"}, {"reception_number", "DMR-0007"}});
    });
    open(waybill("D1"));
    saveSnapshot(window.get(), QStringLiteral("dry_mill_wizard_seal"));
    expectClean();

    wizard->nextStep();
    ASSERT_EQ(wizard->step(), DryMillParchmentReceptionWizard::weighbridge);
    auto *total = named<QLineEdit>(QStringLiteral("totalReceived"));
    ASSERT_NE(total, nullptr);
    // setText emits textChanged but not textEdited, and no event loop runs before the banner is
    // read, so the banner has to be updated directly from the change. With 4800 against 4500 the
    // difference is 300 kg, and 300 / 4500 gives 6.67%.
    total->setText(QStringLiteral("4800"));
    auto *banner = named<QLabel>(QStringLiteral("varianceBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->text().endsWith(
        QStringLiteral("Variance: +300.0 kg (6.67%) — High discrepancy. An explanation note will be required at step 4.")));
    saveSnapshot(window.get(), QStringLiteral("dry_mill_wizard_weighbridge"));

    // A line weight that does not read as a number stays on the step with its field message.
    named<QLineEdit>(QStringLiteral("lineWeight:L1"))->setText(QStringLiteral("heavy"));
    wizard->nextStep();
    EXPECT_EQ(wizard->step(), DryMillParchmentReceptionWizard::weighbridge);
    // Several fields can carry the name fieldError, so the labels are searched for one with the
    // expected text. A weight that is not a number gets the same wording as an empty one.
    bool shown = false;
    for (QLabel *l : window->findChildren<QLabel *>(QStringLiteral("fieldError")))
        shown = shown || l->text() == QLatin1String("Required");
    EXPECT_TRUE(shown);
    // 2300 for L1 with the 2500 expected for L2 makes up the 4800 typed as the total.
    named<QLineEdit>(QStringLiteral("lineWeight:L1"))->setText(QStringLiteral("2300"));
    wizard->nextStep();
    ASSERT_EQ(wizard->step(), DryMillParchmentReceptionWizard::qualityMoisture);
    saveSnapshot(window.get(), QStringLiteral("dry_mill_wizard_quality"));
    expectClean();

    // Prefilled from the one grade and the first silo.
    EXPECT_EQ(wizard->form().inputs(QStringLiteral("L2"))->intakeGrade, QStringLiteral("P1"));
    EXPECT_EQ(wizard->form().inputs(QStringLiteral("L2"))->storageLocation, QStringLiteral("SILO-A"));
    // Above the policy's maximum the step refuses, naming the measurement in words.
    named<QLineEdit>(QStringLiteral("moisture:L1"))->setText(QStringLiteral("14"));
    wizard->nextStep();
    EXPECT_EQ(wizard->step(), DryMillParchmentReceptionWizard::qualityMoisture);
    named<QLineEdit>(QStringLiteral("moisture:L1"))->setText(QStringLiteral("11.8"));
    wizard->nextStep();
    ASSERT_EQ(wizard->step(), DryMillParchmentReceptionWizard::reviewAccept);
    saveSnapshot(window.get(), QStringLiteral("dry_mill_wizard_review"));
    expectClean();

    wizard->confirm();
    // The lambda in the wait below stores the dialog here, and the pointer itself serves as the
    // condition, so it is not null once the ASSERT has passed.
    ModalDialog *dialog = nullptr;
    // The reception's round trip to the backend can take many seconds in an instrumented
    // build on a busy machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window->findChild<ModalDialog *>(QStringLiteral("parchmentAcceptedDialog"))); }, 30000));
    bool text = false;
    for (QLabel *l : dialog->findChildren<QLabel *>())
        text = text || l->text() == QLatin1String("Reception DMR-0007 recorded. Lots are in facility inventory and ready for processing.");
    EXPECT_TRUE(text);
    EXPECT_EQ(ModalLookChecks::modalTitle(dialog), QStringLiteral("Parchment Accepted"));
    // The steps' earlier refusal went with the recorded reception.
    for (ToastWidget *notice : window->findChildren<ToastWidget *>())
        EXPECT_FALSE(notice->isVisible()) << notice->fullMessage().toStdString();
    saveSnapshot(window.get(), QStringLiteral("dry_mill_parchment_accepted_760"));
    // The close callback is awaited after the dialog is accepted. The reception count can then be
    // read without a wait, since its callback comes before the closing one.
    dialog->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, 5000));
    EXPECT_EQ(received, 1);

    // One confirm must lead to exactly one request. Its lines keep the waybill's order, so index 0
    // is L1 with the typed 2300 kg and 11.8% moisture, and index 1 is L2 with its prefilled silo.
    const auto calls = rpcCalls(QStringLiteral("receive_parchment_waybill_at_dry_mill"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].value("p_received_weight_kg").toDouble(), 4800.0);
    const QJsonArray lines = calls[0].value("p_received_lines").toArray();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toObject().value("received_weight_kg").toDouble(), 2300.0);
    EXPECT_EQ(lines[0].toObject().value("quality_measurements").toObject().value("moisture_percent").toDouble(), 11.8);
    EXPECT_EQ(lines[1].toObject().value("storage_location"), "SILO-A");
}

// The backend refuses the first attempt and accepts the second. Both must carry the same operation
// id, as that is what lets a backend tell a retry from a second reception.
TEST_F(DryMillWizardTest, FailedAttemptKeepsInputsAndRetriesWithTheSameId)
{
    int attempts = 0;
    m_backend.onRpc(QStringLiteral("receive_parchment_waybill_at_dry_mill"), [&attempts](const QJsonObject &) {
        if (++attempts == 1)
            return FakeReply::json(400, QJsonObject{{"message", "Seal mismatch"}, {"details", "seal SEAL-0091"}, {"code", "P0001"}});
        return FakeReply::json(200, QJsonObject{{"status", "disputed"}});
    });
    open(waybill("D1"));
    // Nothing is typed: the starting values alone have to carry the wizard through three steps to
    // the review.
    wizard->nextStep();
    wizard->nextStep();
    wizard->nextStep();
    ASSERT_EQ(wizard->step(), DryMillParchmentReceptionWizard::reviewAccept);
    wizard->confirm();
    // Both conditions are needed. The attempt is counted when the request reaches the backend,
    // which is before the wizard has dealt with the reply; confirming again at that point would
    // meet a submission still running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return attempts == 1 && !wizard->isSubmitting(); }, 5000));
    EXPECT_EQ(wizard->step(), DryMillParchmentReceptionWizard::reviewAccept);
    EXPECT_EQ(closed, 0);
    wizard->confirm();
    // The second reply has the status "disputed", and no dialog is accepted here, so the wizard
    // has to close by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, 5000));
    const auto calls = rpcCalls(QStringLiteral("receive_parchment_waybill_at_dry_mill"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].value("p_client_operation_id"), calls[1].value("p_client_operation_id"));
}

// What counts as the same waybill is its identity, not the whole map: a changed driver name leaves
// the step and the operation id alone. Another waybill goes back to the seal check with a new id,
// so its reception cannot be taken for a retry of the first.
TEST_F(DryMillWizardTest, SameWaybillKeepsProgressAnotherStartsOver)
{
    open(waybill("D1"));
    wizard->nextStep();
    const QString id = wizard->form().clientOperationId();
    QVariantMap again = waybill("D1");
    again.insert(QStringLiteral("driver_name"), QStringLiteral("Changed"));
    wizard->setDispatch(again);
    EXPECT_EQ(wizard->step(), DryMillParchmentReceptionWizard::weighbridge);
    EXPECT_EQ(wizard->form().clientOperationId(), id);
    wizard->setDispatch(waybill("D2"));
    EXPECT_EQ(wizard->step(), DryMillParchmentReceptionWizard::sealCheck);
    EXPECT_NE(wizard->form().clientOperationId(), id);
    EXPECT_EQ(wizard->form().dispatchId(), QStringLiteral("D2"));
}

TEST_F(DryMillWizardTest, StepTextsFollowTheWaybillAndTheSeal)
{
    open(waybill("D1"));
    // isVisibleTo ignores labels on hidden pages, so a text counts just when the current step
    // shows it. The comparison is exact, including the decimals.
    const auto shows = [this](const QString &text) {
        for (QLabel *l : window->findChildren<QLabel *>())
            if (l->isVisibleTo(window.get()) && l->text() == text)
                return true;
        return false;
    };
    // The embedded console header leads with the weighbridge's scale.
    EXPECT_NE(named<QLabel>(QStringLiteral("weighbridgeIcon")), nullptr);
    wizard->nextStep();
    EXPECT_TRUE(shows(QStringLiteral("Expected: 2000 kg (40 bags)")));
    EXPECT_TRUE(shows(QStringLiteral("WAYBILL EXPECTED WEIGHT")));
    EXPECT_TRUE(shows(QStringLiteral("4500.0 kg")));

    struct Banner {
        const char *total;
        const char *icon;
    };
    auto *total = named<QLineEdit>(QStringLiteral("totalReceived"));
    // Against 4500 the totals give +6.67%, +4.44%, -2.22% and 0%: a warning, two plain notices and
    // a check mark. The sign does not matter for the icon at these sizes. The last entry leaves
    // the total equal to the expected weight for the steps that follow.
    for (const Banner &b : {Banner{"4800", "warning"}, Banner{"4700", "info"}, Banner{"4400", "info"}, Banner{"4500", "check_circle"}}) {
        total->setText(QString::fromLatin1(b.total));
        EXPECT_EQ(named<QLabel>(QStringLiteral("varianceIcon"))->property("icon").toString(), QString::fromLatin1(b.icon)) << b.total;
    }
    wizard->nextStep();
    wizard->nextStep();
    ASSERT_EQ(wizard->step(), DryMillParchmentReceptionWizard::reviewAccept);
    // The widget is looked up on each call, so the second reading still works if the review was
    // built anew in between.
    const auto seal = [this] { return named<QWidget>(QStringLiteral("sealSummary"))->accessibleName(); };
    EXPECT_EQ(seal(), QStringLiteral("Intact ✓"));
    EXPECT_EQ(named<QLabel>(QStringLiteral("sealMark"))->property("icon").toString(), QStringLiteral("check"));
    // Three steps back lead from the review to the seal check, where the box sits.
    wizard->goBack();
    wizard->goBack();
    wizard->goBack();
    named<QCheckBox>(QStringLiteral("sealIntact"))->setChecked(false);
    EXPECT_EQ(named<QCheckBox>(QStringLiteral("sealIntact"))->text(), QStringLiteral("Seal Broken / Tampered / Missing"));
    // A broken seal does not hold the wizard back; the same three steps reach the review, which
    // now shows the dispute.
    for (int i = 0; i < 3; ++i)
        wizard->nextStep();
    ASSERT_EQ(wizard->step(), DryMillParchmentReceptionWizard::reviewAccept);
    EXPECT_EQ(seal(), QStringLiteral("Broken / Disputed ⚠"));
    EXPECT_EQ(named<QLabel>(QStringLiteral("sealMark"))->property("icon").toString(), QStringLiteral("warning"));
}

// Confirms straight from the first step, since the text of the refusal is the subject here and not
// the walk. Each case opens a new window, so a toast from an earlier case cannot be counted again.
TEST_F(DryMillWizardTest, FailedReceptionToastQuotesTheRefusal)
{
    struct Case {
        const char *name;
        QJsonObject body;
        bool offline;
        QString toast;
    };
    // Details are added in brackets after the message. Details made of a single blank are treated
    // as none, so no empty brackets appear. In the last case the body is empty and the text comes
    // from the online check instead.
    const Case cases[] = {
        {"details", QJsonObject{{"message", "Seal mismatch"}, {"details", "seal SEAL-0091"}, {"code", "P0001"}}, false,
         QStringLiteral("Seal mismatch (seal SEAL-0091)")},
        {"blank details", QJsonObject{{"message", "Seal mismatch"}, {"details", " "}, {"code", "P0001"}}, false,
         QStringLiteral("Seal mismatch")},
        {"guard", QJsonObject(), true,
         QStringLiteral("Dry mill parchment reception requires a verified, online collection-hub operator.")},
    };
    for (const Case &c : cases) {
        m_backend.onRpc(QStringLiteral("receive_parchment_waybill_at_dry_mill"),
                        [body = c.body](const QJsonObject &) { return FakeReply::json(400, body); });
        // The state is online while the wizard is opened and its policy loaded, and drops just
        // before confirm, so the refusal belongs to the submission. It also undoes the offline
        // setting of a case before it.
        state->isOnline = true;
        open(waybill("D1"));
        state->isOnline = !c.offline;
        wizard->confirm();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->isSubmitting(); }, 5000)) << c.name;
        QStringList toasts;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // The condition is polled, so the list is emptied on each pass; otherwise the same
            // toast would be added repeatedly. The comparison after the wait then demands exactly
            // one visible toast.
            toasts.clear();
            for (ToastWidget *t : window->findChildren<ToastWidget *>())
                if (t->isVisible())
                    toasts << t->fullMessage();
            return !toasts.isEmpty();
        }, 5000)) << c.name;
        EXPECT_EQ(toasts, QStringList{c.toast}) << c.name;
        EXPECT_EQ(closed, 0) << c.name;
    }
}
