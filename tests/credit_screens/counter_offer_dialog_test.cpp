// The counter-offer dialog as the review screen opens it: editing, totals, the save of
// both reviewers and what the screen gets back, with snapshots at phone and desktop width.
#include "credit/credit_counter_offer_fixture.h"

#include "navigation/page_catalogue.h"
#include "screens/credit/credit_counter_offer_dialog.h"
#include "screens/credit/credit_review_dialogs.h"
#include "services/finance/finance_values.h"
#include "support/modal_look_checks.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

// Opens the counter-offer dialog through the review screen's own handler and checks what it shows,
// what it sends to the faked backend and what the caller gets back. openOffer starts the handler's
// coroutine and parks it in m_offerTask, the test then types and clicks, and offerOutcome waits
// for the coroutine and moves its result out. The backend's reply therefore has to be set before
// apply is pressed, and the outcome can be read once per opening. Dialog and toasts live under
// m_offerWindow, which the helpers share. A separate plain test covers the width at which the
// action buttons stop stacking.
class CounterOfferDialogTest : public CounterOfferStateTest
{
protected:
    void TearDown() override
    {
        // The window goes first, while the base fixture's state and backend still exist for
        // whatever the dialog does as it is destroyed. The events that deletion leaves behind run
        // before the base tears down. A test that has already deleted the window sets the pointer
        // to null, which makes this delete a no-op.
        delete m_offerWindow;
        QCoreApplication::processEvents();
        CounterOfferStateTest::TearDown();
    }
    // The review screen's window at `width` and the dialog opened the way the screen does.
    CreditCounterOfferDialog *openOffer(int width, const QVariantMap &request, bool cooperativeFinance)
    {
        // Without a parent the window belongs to the fixture. Its height of 860 is the number the
        // card height checks build on, so both change together.
        m_offerWindow = new QWidget;
        m_offerWindow->resize(width, 860);
        m_offerWindow->show();
        PageCatalogue::registerCreditPages();
        // A QCoro task starts running as soon as it is called, so the dialog is already on its way
        // when this returns. The task is stored, not awaited: it finishes after the test has saved
        // or closed, so waiting here would block the test that has to do so.
        m_offerTask.emplace(CreditReviewDialogs::handlers().counterOffer(m_offerWindow, state(), request, cooperativeFinance));
        // Null when no dialog turns up in time, which is why the tests assert on the result before
        // using it.
        auto *dialog = Ui::waitFor<CreditCounterOfferDialog>(m_offerWindow, QStringLiteral("creditCounterOfferDialog"));
        // The lines load asynchronously, and titles, totals and line widgets can be read once they
        // are in. The wait's result is dropped, so a load over five seconds shows up as failed
        // checks in the test.
        if (dialog)
            (void)QTest::qWaitFor([dialog] { return !dialog->isLoadingLines(); }, 5000);
        return dialog;
    }
    // What the review screen got back, once the dialog is gone.
    std::optional<QVariantMap> offerOutcome()
    {
        (void)QTest::qWaitFor([this] { return m_offerTask->isReady(); }, 5000);
        // EXPECT, because ASSERT can't be used in a function that returns a value. The task is
        // moved from on the next line, so a second call without a new openOffer would work on an
        // emptied task.
        EXPECT_TRUE(m_offerTask->isReady());
        return runTask(std::move(*m_offerTask));
    }
    // findChildren also returns hidden widgets, so they are filtered here. isVisibleTo asks
    // whether a widget would show if root did, which leaves the state of root's own parents out of
    // the answer.
    template <typename T = QWidget>
    QList<T *> offerVisible(QWidget *root, const QString &name)
    {
        QList<T *> out;
        for (T *w : root->findChildren<T *>(name))
            if (w->isVisibleTo(root))
                out.append(w);
        return out;
    }
    QString offerText(QWidget *root, const QString &name)
    {
        QLabel *label = Ui::find<QLabel>(root, name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Selecting everything first makes the typed text replace the old quantity. The keys arrive
    // one by one, so the dialog also sees the steps between: "-2" passes through "-".
    void typeQuantity(QWidget *line, const QString &text)
    {
        auto *field = line->findChild<QLineEdit *>(QStringLiteral("counterOfferQuantity"));
        field->selectAll();
        QTest::keyClicks(field, text);
        QCoreApplication::processEvents();
    }
    // Toasts are searched under the window, not the dialog, so the notice can still be read after
    // a save has closed the dialog. The search runs backwards so that the last visible toast in
    // child order wins; with none visible the text is empty.
    QString offerNotice() const
    {
        const QList<ToastWidget *> toasts = m_offerWindow->findChildren<ToastWidget *>();
        for (auto it = toasts.crbegin(); it != toasts.crend(); ++it)
            if ((*it)->isVisible())
                return (*it)->fullMessage();
        return {};
    }
    // The picture shows the whole window, while the fault check covers the dialog's own contents.
    // Events are processed first so that pending layout and style changes are in both.
    void offerSnapshot(QWidget *dialog, const QString &name)
    {
        QCoreApplication::processEvents();
        saveSnapshot(m_offerWindow, name);
        const QStringList faults = VisualChecks::pageFaults(dialog);
        EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
    }

    QWidget *m_offerWindow = nullptr;
    // Two optionals with different meanings: the outer one is empty until openOffer has run, the
    // inner one is empty when the dialog ended without a save.
    std::optional<QCoro::Task<std::optional<QVariantMap>>> m_offerTask;
};

TEST(CounterOfferLayoutTest, TheActionsShareARowFromA412PixelWindow)
{
    // 411 and 412 sit on either side of the limit, so moving it by one pixel in either direction
    // fails a row. The printed width tells which one.
    const struct {
        int window;
        bool stacked;
    } cases[] = {{320, true}, {390, true}, {411, true}, {412, false}, {800, false}, {1280, false}};
    for (const auto &c : cases)
        EXPECT_EQ(CreditCounterOfferDialog::actionsStacked(c.window), c.stacked) << c.window;
}

TEST_F(CounterOfferDialogTest, OperatorEditsLinesAndTheScreenGetsTheSavedRequest)
{
    seedCounterOfferQueue();
    // The store's catalogue knows the urea's stock; the seed is not in it.
    m_backend.table(QStringLiteral("agrovet_products"))
        .insert(AgrovetTest::obj(R"({"product_id":"PROD-1","agrovet_id":"store_op","name":"Urea 50kg","cost":300,
                                     "stock_quantity":7,"is_active":true,"created_at":"2026-01-01"})"));
    // Fetched after the insert and before the dialog opens, so that the state knows the stock of 7
    // when the lines are built.
    runTask(state().fetchOperatorCatalog());
    // The reply's 950 differs on purpose from the 900 the dialog works out itself (3 × 300), so
    // the checks after the save can tell which total was kept.
    m_counterOfferReply = FakeReply::json(200, AgrovetTest::obj(R"({"total_cost":950})"));
    CreditCounterOfferDialog *dialog = openOffer(1280, queueEntry(), false);
    ASSERT_NE(dialog, nullptr);
    // The shared modal's dialog, 440 px wide and 78 % of the window tall, titled by the
    // lines it loaded.
    ASSERT_NE(dialog->modal(), nullptr);
    EXPECT_EQ(dialog->modal()->form(), ResponsiveModal::Form::dialog);
    EXPECT_EQ(dialog->modal()->card()->width(), 440);
    // 860 × 0.78 is 670.8, which the cast cuts to 670.
    EXPECT_EQ(dialog->modal()->card()->height(), int(860 * 0.78));
    EXPECT_EQ(ModalLookChecks::modalTitle(dialog), QStringLiteral("Counter-Offer (2 items)"));
    EXPECT_EQ(dialog->findChild<QPlainTextEdit *>(QStringLiteral("counterOfferNote"))->toPlainText(),
              QStringLiteral("Needs it by Friday"));
    // 4 × 300 for the urea plus 2 × 250 for the seed.
    EXPECT_EQ(offerText(dialog, QStringLiteral("counterOfferOriginalTotal")), QStringLiteral("KES 1,700"));
    EXPECT_EQ(offerText(dialog, QStringLiteral("counterOfferOfferedLabel")), QStringLiteral("Counter-offer total (2 items)"));
    // An offer that changes nothing yet strikes nothing out.
    auto *original = Ui::find<QLabel>(dialog, QStringLiteral("counterOfferOriginalTotal"));
    // Strike-out can come from the font or from the style sheet, so both are checked, here and
    // after the edit.
    EXPECT_FALSE(original->font().strikeOut());
    EXPECT_FALSE(original->styleSheet().contains(QStringLiteral("line-through")));
    QWidget *urea = Ui::find(dialog, QStringLiteral("counterOfferLine0"));
    QWidget *seed = Ui::find(dialog, QStringLiteral("counterOfferLine1"));
    ASSERT_TRUE(urea && seed);
    // A stock of 7 covers the 4 requested and still reads as low. The seed, which the catalogue
    // doesn't know, reads as out of stock.
    EXPECT_EQ(offerText(urea, QStringLiteral("counterOfferLineRequested")),
              QStringLiteral("Requested 4 × KES 300 • Low stock (7)"));
    EXPECT_EQ(offerText(seed, QStringLiteral("counterOfferLineRequested")),
              QStringLiteral("Requested 2 × KES 250 • Out of stock"));
    // Side by side: there is room for both buttons in a row.
    EXPECT_EQ(Ui::find(Ui::modalOf(dialog), QStringLiteral("counterOfferCancel"))->y(), Ui::find(Ui::modalOf(dialog), QStringLiteral("counterOfferApply"))->y());
    offerSnapshot(dialog, QStringLiteral("counter_offer_1280"));

    // One less urea: reduced, in amber; maize seed typed down to 0: removed and faded.
    urea->findChild<QToolButton *>(QStringLiteral("counterOfferMinus"))->click();
    typeQuantity(seed, QStringLiteral("0"));
    EXPECT_EQ(urea->findChild<QLineEdit *>(QStringLiteral("counterOfferQuantity"))->text(), QStringLiteral("3"));
    EXPECT_EQ(offerText(urea, QStringLiteral("counterOfferLineTotal")), QStringLiteral("Line total: KES 900"));
    // The amber is checked through the property that marks a line as reduced, here 3 against 4
    // requested, not through a colour.
    EXPECT_TRUE(Ui::find<QLabel>(urea, QStringLiteral("counterOfferLineTotal"))->property("kvReduced").toBool());
    EXPECT_EQ(offerVisible(seed, QStringLiteral("counterOfferLineRemoved")).size(), 1);
    EXPECT_NE(seed->graphicsEffect(), nullptr);
    EXPECT_EQ(offerVisible(urea, QStringLiteral("counterOfferLineRemoved")).size(), 0);
    // The label counts lines above 0, not units: three bags of urea and no seed make one item.
    EXPECT_EQ(offerText(dialog, QStringLiteral("counterOfferOfferedLabel")), QStringLiteral("Counter-offer total (1 item)"));
    EXPECT_EQ(offerText(dialog, QStringLiteral("counterOfferOfferedTotal")), QStringLiteral("KES 900"));
    EXPECT_TRUE(original->font().strikeOut()) << "the changed offer strikes the original total out";
    EXPECT_TRUE(original->styleSheet().contains(QStringLiteral("line-through")));
    offerSnapshot(dialog, QStringLiteral("counter_offer_edited_1280"));

    ASSERT_TRUE(Ui::click(Ui::modalOf(dialog), QStringLiteral("counterOfferApply")));
    // The dialog is gone after this, so the dialog, line and label pointers above must not be used
    // any more.
    const std::optional<QVariantMap> saved = offerOutcome();
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(m_counterOffers.size(), 1);
    const QJsonArray sent = m_counterOffers.first().value("p_lines").toArray();
    ASSERT_EQ(sent.size(), 1) << "only lines above 0 are sent";
    EXPECT_EQ(sent.first().toObject().value("quantity").toDouble(), 3.0);
    EXPECT_EQ(sent.first().toObject().value("total_cost").toDouble(), 900.0);
    EXPECT_EQ(m_counterOffers.first().value("p_notes").toString(), QStringLiteral("Needs it by Friday"));
    // The screen shows the saved request: the backend's total, the kept line, the mark.
    EXPECT_EQ(FinanceValues::amount(saved->value("total_cost")), Money::fromWhole(950));
    EXPECT_EQ(FinanceValues::amount(saved->value("quantity")), Money::fromWhole(3));
    EXPECT_EQ(saved->value("cart_items").toList().size(), 1);
    EXPECT_EQ(saved->value("item_name").toString(), QStringLiteral("Urea 50kg (x3)"));
    EXPECT_TRUE(saved->value("is_counter_offer").toBool());
    EXPECT_EQ(saved->value("farmer_phone"), queueEntry().value("farmer_phone")) << "the rest of the screen's map stays";
    // Read from the state again: the save also updates the queue entry, not just the map handed
    // back to the screen.
    EXPECT_EQ(FinanceValues::amount(queueEntry().value("total_cost")), Money::fromWhole(950));
    EXPECT_EQ(offerNotice(), QStringLiteral("Counter-offer saved. Tap Approve (PIN) when ready."));
}

TEST_F(CounterOfferDialogTest, CooperativeFinanceSaveThatFailsKeepsTheDialogOnPhoneWidth)
{
    // With the enrolments emptied, the cooperative finance path has to work without any role held
    // in the state.
    state().enrollmentsByRole.clear();
    // The request has no cart lines, so the dialog makes a single line from the request itself.
    // Its unit price comes from the total: 2000 / 4 = 500.
    const QVariantMap request = AgrovetTest::obj(R"({"id":"ORD-88","order_id":"ORD-88","item_name":"CAN top dressing",
        "quantity":4,"total_cost":2000,"organization_id":"coop-1","approval_status":"pending_approval"})").toVariantMap();
    // The refusal carries an "Exception: " prefix that the dialog has to strip, as the error text
    // checked below shows.
    m_counterOfferReply = AgrovetTest::refusal(QStringLiteral("Exception: Policy ceiling reached for this farmer"));
    CreditCounterOfferDialog *dialog = openOffer(390, request, true);
    ASSERT_NE(dialog, nullptr);
    // A dialog on a phone too: the window's width less 32.
    ASSERT_NE(dialog->modal(), nullptr);
    EXPECT_EQ(dialog->modal()->form(), ResponsiveModal::Form::dialog);
    EXPECT_EQ(dialog->modal()->card()->width(), 390 - 32);
    EXPECT_EQ(dialog->modal()->card()->height(), int(860 * 0.78));
    EXPECT_EQ(ModalLookChecks::modalTitle(dialog), QStringLiteral("Counter-Offer"));
    EXPECT_EQ(offerText(dialog, QStringLiteral("counterOfferIntro")), QStringLiteral("Adjust the offered quantity for this request."));
    QWidget *line = Ui::find(dialog, QStringLiteral("counterOfferLine0"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(offerText(line, QStringLiteral("counterOfferLineName")), QStringLiteral("CAN top dressing"));
    EXPECT_EQ(offerText(line, QStringLiteral("counterOfferLineRequested")),
              QStringLiteral("Requested 4 × KES 500 • Out of stock"));
    // Stacked: apply above Cancel, both as wide as the dialog's content.
    QWidget *apply = Ui::find(Ui::modalOf(dialog), QStringLiteral("counterOfferApply"));
    QWidget *cancel = Ui::find(Ui::modalOf(dialog), QStringLiteral("counterOfferCancel"));
    EXPECT_LT(apply->y(), cancel->y());
    EXPECT_EQ(apply->width(), cancel->width());

    typeQuantity(line, QStringLiteral("3"));
    ASSERT_TRUE(Ui::click(Ui::modalOf(dialog), QStringLiteral("counterOfferApply")));
    (void)QTest::qWaitFor([dialog] { return !dialog->isApplying(); }, 5000);
    ASSERT_EQ(m_counterOffers.size(), 1);
    // id and order_id are the same here, so this check doesn't tell which of the two is sent.
    EXPECT_EQ(m_counterOffers.first().value("p_financing_ref").toString(), QStringLiteral("ORD-88"));
    // The request brings no notes, so the dialog's default text for this reviewer is sent. The
    // operator's test sends the request's own note instead.
    EXPECT_EQ(m_counterOffers.first().value("p_notes").toString(),
              QStringLiteral("Item quantities adjusted by cooperative finance"));
    EXPECT_EQ(offerText(dialog, QStringLiteral("counterOfferError")), QStringLiteral("Policy ceiling reached for this farmer"));
    EXPECT_TRUE(dialog->isVisible());
    // A refused save leaves the entered quantity and frees the buttons, so the second press below
    // can send the same offer again. The handler's task is still waiting meanwhile.
    EXPECT_EQ(line->findChild<QLineEdit *>(QStringLiteral("counterOfferQuantity"))->text(), QStringLiteral("3"));
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    offerSnapshot(dialog, QStringLiteral("counter_offer_error_390"));

    // Again a total the dialog wouldn't reach itself, 1480 against 3 × 500 = 1500, so the result
    // must come from the backend.
    m_counterOfferReply = FakeReply::json(200, AgrovetTest::obj(R"({"total_cost":1480})"));
    ASSERT_TRUE(Ui::click(Ui::modalOf(dialog), QStringLiteral("counterOfferApply")));
    const std::optional<QVariantMap> saved = offerOutcome();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(FinanceValues::amount(saved->value("total_cost")), Money::fromWhole(1480));
    EXPECT_EQ(saved->value("notes").toString(), QStringLiteral("Item quantities adjusted by cooperative finance"));
    EXPECT_EQ(saved->value("organization_id").toString(), QStringLiteral("coop-1"));
    EXPECT_EQ(offerNotice(), QStringLiteral("Counter-offer saved. Tap Approve & OTP when ready."));
}

TEST_F(CounterOfferDialogTest, NothingIsSentUntilTheOfferHoldsAndClosingAnswersNothing)
{
    seedCounterOfferQueue();
    CreditCounterOfferDialog *dialog = openOffer(1280, queueEntry(), false);
    ASSERT_NE(dialog, nullptr);
    QWidget *urea = Ui::find(dialog, QStringLiteral("counterOfferLine0"));
    QWidget *seed = Ui::find(dialog, QStringLiteral("counterOfferLine1"));
    // A negative quantity counts as 0, otherwise the offer would not be refused as empty below.
    typeQuantity(urea, QStringLiteral("-2"));
    // Three presses on a quantity of 2 go 1, 0, 0: the last one shows that the button stops at
    // zero.
    seed->findChild<QToolButton *>(QStringLiteral("counterOfferMinus"))->click();
    seed->findChild<QToolButton *>(QStringLiteral("counterOfferMinus"))->click();
    seed->findChild<QToolButton *>(QStringLiteral("counterOfferMinus"))->click();
    EXPECT_EQ(seed->findChild<QLineEdit *>(QStringLiteral("counterOfferQuantity"))->text(), QStringLiteral("0"));
    ASSERT_TRUE(Ui::click(Ui::modalOf(dialog), QStringLiteral("counterOfferApply")));
    EXPECT_EQ(offerText(dialog, QStringLiteral("counterOfferError")),
              QStringLiteral("Keep at least one item with quantity greater than zero."));
    EXPECT_TRUE(m_counterOffers.isEmpty());

    // Typing something that is no number keeps the line at its last quantity.
    typeQuantity(seed, QStringLiteral("abc"));
    // The seed's last quantity was 0 and the urea's -2 counts as 0, so the total stays at nothing.
    EXPECT_EQ(offerText(dialog, QStringLiteral("counterOfferOfferedTotal")), QStringLiteral("KES 0"));
    // What was entered stays against a press beside the dialog and against Escape.
    dialog->modal()->pressBarrier();
    QTest::keyClick(dialog->modal(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(seed->findChild<QLineEdit *>(QStringLiteral("counterOfferQuantity"))->text(), QStringLiteral("abc"));
    // Taken before closing, to show afterwards that giving up leaves the queue entry as it was.
    const QVariantMap before = queueEntry();
    // Unlike the barrier and Escape, the close button does discard what was entered.
    ASSERT_TRUE(Ui::click(m_offerWindow, QStringLiteral("modalCloseButton")));
    EXPECT_EQ(offerOutcome(), std::nullopt);
    EXPECT_TRUE(m_counterOffers.isEmpty());
    EXPECT_EQ(queueEntry(), before);
}

TEST_F(CounterOfferDialogTest, TheScreenGoingAwayEndsTheWaitWithNothing)
{
    seedCounterOfferQueue();
    CreditCounterOfferDialog *dialog = openOffer(1280, queueEntry(), false);
    ASSERT_NE(dialog, nullptr);
    // Takes the dialog with it while the handler is still waiting for an answer. The wait has to
    // end by itself, or offerOutcome runs into its five seconds and fails.
    delete m_offerWindow;
    // Keeps TearDown from deleting the window a second time.
    m_offerWindow = nullptr;
    EXPECT_EQ(offerOutcome(), std::nullopt);
}

TEST_F(CounterOfferDialogTest, WhileSavingNothingCanChangeOrCloseTheDialog)
{
    seedCounterOfferQueue();
    m_counterOfferReply = FakeReply::json(200, AgrovetTest::obj(R"({"total_cost":1700})"));
    // Holds the reply back long enough to look at the saving state. The checks down to the Escape
    // press rely on it being unanswered, so slower steps added there may need a longer delay.
    m_counterOfferReply.delayMs = 600;
    CreditCounterOfferDialog *dialog = openOffer(1280, queueEntry(), false);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Ui::click(Ui::modalOf(dialog), QStringLiteral("counterOfferApply")));
    // The saving state has to be there right after the click, before the reply. Without it the
    // checks below would mean nothing, hence ASSERT.
    ASSERT_TRUE(dialog->isApplying());
    auto *apply = Ui::find<QPushButton>(Ui::modalOf(dialog), QStringLiteral("counterOfferApply"));
    EXPECT_EQ(apply->text(), QStringLiteral("Saving…"));
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(offerVisible(Ui::modalOf(dialog), QStringLiteral("counterOfferApplySpinner")).size(), 1);
    // Minus, plus and quantity exist on both lines, but find returns one widget per name, so one
    // line stands for both here.
    for (const char *name : {"counterOfferCancel", "counterOfferMinus", "counterOfferPlus", "counterOfferQuantity",
                             "counterOfferNote"})
        EXPECT_FALSE(Ui::find(Ui::modalOf(dialog), QString::fromUtf8(name))->isEnabled()) << name;
    EXPECT_FALSE(Ui::find(m_offerWindow, QStringLiteral("modalCloseButton"))->isEnabled());
    dialog->modal()->pressBarrier();
    EXPECT_TRUE(dialog->isVisible()) << "a press outside does not close a dialog that is saving";
    offerSnapshot(dialog, QStringLiteral("counter_offer_saving_1280"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible()) << "Escape does not close a dialog that is saving";

    const std::optional<QVariantMap> saved = offerOutcome();
    ASSERT_TRUE(saved.has_value());
    // One request in all: neither the press outside nor Escape led to a second save.
    EXPECT_EQ(m_counterOffers.size(), 1);
    EXPECT_EQ(saved->value("cart_items").toList().size(), 2) << "nothing changed: both lines are kept";
}

