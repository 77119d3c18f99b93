/*
 * Checks the operator's credit queue in two layers: the rules that turn request maps into filters,
 * labels, actions and placeholders, and the screen that shows them. The rules are called directly
 * on hand-made maps. The screen tests serve summaries from a fake backend, link the store and open
 * the screen at a chosen width, because the width decides the layout: 1280 shows the inspector
 * beside the list, 420 the list with a top bar. Signals, the current list page and the number of
 * fetches then tell whether a press reached its target.
 */
#include "support/pull_gesture.h"
#include "agrovet/agrovet_operator_screens_fixture.h"

#include "navigation/page_registry.h"
#include "navigation/route_table.h"
#include "screens/credit/credit_queue_rules.h"
#include "screens/credit/credit_requests_screen.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace CQR = CreditQueueRules;

namespace {

// Sets "id" and "request_id" to the same value, as most tests do not care which is read. An
// invalid status leaves the key out, which is not the same input as an empty status.
QVariantMap queueRow(const QString &id, const QVariant &status, const QVariantMap &extra = {})
{
    QVariantMap row{{QStringLiteral("id"), id}, {QStringLiteral("request_id"), id}};
    if (status.isValid())
        row.insert(QStringLiteral("status"), status);
    // Inserted last, so an entry in extra replaces a field of the same name set above.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// Reduces rows to their ids in list order, so that one comparison covers both which rows were kept
// and how they are sorted.
QStringList queueIds(const QList<QVariantMap> &rows)
{
    QStringList ids;
    for (const QVariantMap &row : rows)
        ids.append(row.value(QStringLiteral("id")).toString());
    return ids;
}

} // namespace

// The seven rows give 2 + 1 + 1 + 1 = 5 across the four status groups. The other two are counted
// under All, so the group counts need not add up to the total.
TEST(CreditQueueRulesTest, FiltersCountTheWholeQueueByStatusGroup)
{
    QVariantMap noStatus{{QStringLiteral("id"), QStringLiteral("n")}};
    const QList<QVariantMap> queue{queueRow(QStringLiteral("p1"), QStringLiteral("pending")),
                                   queueRow(QStringLiteral("p2"), QStringLiteral("PENDING_APPROVAL")),
                                   queueRow(QStringLiteral("a"), QStringLiteral("approved")),
                                   queueRow(QStringLiteral("d"), QStringLiteral("disbursed")),
                                   queueRow(QStringLiteral("r"), QStringLiteral("declined")),
                                   queueRow(QStringLiteral("x"), QStringLiteral("expired")),
                                   noStatus};
    // Collected into one list so that the order of the filters is checked together with their
    // counts. The two spellings of pending, one of them in capitals, fall into the same group.
    QStringList titles;
    for (const CQR::FilterEntry &entry : CQR::filterEntries(queue))
        titles.append(entry.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("All (7)"), QStringLiteral("Pending (2)"), QStringLiteral("Approved (1)"),
                                   QStringLiteral("Disbursed (1)"), QStringLiteral("Rejected (1)")}));
    // The row says "declined" and the filter says "Rejected": the filter works on the group, not
    // on the status word itself.
    EXPECT_EQ(queueIds(CQR::filteredRows(queue, QStringLiteral("Rejected"), {})), QStringList{QStringLiteral("r")});
    // "expired" and the row without status are listed only under All.
    for (const QString &key : {QStringLiteral("Pending"), QStringLiteral("Approved"), QStringLiteral("Disbursed"),
                              QStringLiteral("Rejected")}) {
        // An empty search text leaves the choice to the status filter alone.
        const QStringList ids = queueIds(CQR::filteredRows(queue, key, {}));
        EXPECT_FALSE(ids.contains(QStringLiteral("x"))) << key.toStdString();
        EXPECT_FALSE(ids.contains(QStringLiteral("n"))) << key.toStdString();
    }
    // "approval_status" counts when "status" is missing; "status" wins over it.
    EXPECT_EQ(CQR::groupOf({{QStringLiteral("approval_status"), QStringLiteral("approved")}}), CQR::StatusGroup::approved);
    EXPECT_EQ(CQR::groupOf({{QStringLiteral("status"), QStringLiteral("Disbursed")},
                            {QStringLiteral("approval_status"), QStringLiteral("disbursed")}}),
              CQR::StatusGroup::disbursed);
}

// A query is trimmed, compared without regard to case and matched anywhere inside a field. "07"
// finds one row by its phone and another by its id.
TEST(CreditQueueRulesTest, SearchLooksAtNameIdentifierPhoneCropAndItems)
{
    const QList<QVariantMap> queue{
        queueRow(QStringLiteral("req-1"), QStringLiteral("pending"),
                 {{QStringLiteral("farmer_name"), QStringLiteral("Wanjiru Kamau")}, {QStringLiteral("farmer_phone"), QStringLiteral("+254 07** 123")}}),
        queueRow(QStringLiteral("req-07"), QStringLiteral("pending"), {{QStringLiteral("farmer_name"), QStringLiteral("Otieno")}}),
        queueRow(QStringLiteral("req-3"), QStringLiteral("pending"),
                 {{QStringLiteral("primary_commodity"), QStringLiteral("Macadamia")}, {QStringLiteral("item_name"), QStringLiteral("DAP Fertiliser x2")}}),
        queueRow(QStringLiteral("req-4"), QStringLiteral("pending"), {{QStringLiteral("crop_type"), QStringLiteral("Coffee")}}),
    };
    // "macadamia" is expected to find nothing although a row has it as primary_commodity, while
    // "coffee" is found through crop_type. So a commodity that is shown as the crop is not for
    // that reason searchable.
    const struct {
        const char *query;
        QStringList ids;
    } cases[] = {
        {"", {"req-1", "req-07", "req-3", "req-4"}},
        {"   ", {"req-1", "req-07", "req-3", "req-4"}},
        {"07", {"req-1", "req-07"}},
        {"  WANJIRU ", {"req-1"}},
        {"macadamia", {}},
        {"dap fert", {"req-3"}},
        {"coffee", {"req-4"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(queueIds(CQR::filteredRows(queue, QStringLiteral("All"), QString::fromLatin1(c.query))), c.ids) << c.query;
}

// Covers the four outcomes: nothing selected takes the first row, a listed selection stays, a
// vanished one gives way to the first row, and an empty list selects nothing.
TEST(CreditQueueRulesTest, SelectionStaysWhileItsRowIsListed)
{
    const QList<QVariantMap> rows{queueRow(QStringLiteral("a"), QStringLiteral("pending")),
                                  queueRow(QStringLiteral("b"), QStringLiteral("pending"))};
    EXPECT_EQ(CQR::settleSelection(std::nullopt, rows)->value(QStringLiteral("id")), QStringLiteral("a"));
    // An older copy of row b with another status. Matching goes by the identifier, so the
    // differing status does not make it a different row, and the result carries the listed
    // "pending" instead of the old "approved".
    QVariantMap staleB = queueRow(QStringLiteral("b"), QStringLiteral("approved"));
    // The kept selection is the listed (fresh) map of that row.
    EXPECT_EQ(CQR::settleSelection(staleB, rows)->value(QStringLiteral("status")), QStringLiteral("pending"));
    EXPECT_EQ(CQR::settleSelection(queueRow(QStringLiteral("gone"), {}), rows)->value(QStringLiteral("id")), QStringLiteral("a"));
    // Even a valid earlier selection is dropped when no row is left to show.
    EXPECT_FALSE(CQR::settleSelection(staleB, {}).has_value());
    // A row is found by "request_id" when it has no "id".
    const QVariantMap onlyRequestId{{QStringLiteral("request_id"), QStringLiteral("b")}};
    EXPECT_EQ(CQR::rowIdentifier(onlyRequestId), QVariant(QStringLiteral("b")));
}

// Card and inspector judge the same row by different rules, so the table names the label and the
// actions of both side by side.
TEST(CreditQueueRulesTest, CardAndInspectorByStatusAndReviewFlag)
{
    using CA = CQR::CardActions;
    using IA = CQR::InspectorActions;
    // On a card, a pending row gets the review action if can_review is the boolean true; the text
    // "true", false and a missing value lead to the details. The inspector offers the review for a
    // pending row whatever the flag says. An "expired" row is labelled Rejected on the card and
    // Pending Approval in the inspector, yet neither of them offers a decision on it.
    const struct {
        QVariant status;
        QVariant canReview;
        const char *card;
        CA cardActions;
        const char *inspector;
        IA inspectorActions;
    } cases[] = {
        {QStringLiteral("pending"), true, "Pending Approval", CA::review, "Pending Approval", IA::review},
        {QStringLiteral("pending_approval"), false, "Pending Approval", CA::viewDetails, "Pending Approval", IA::review},
        {QStringLiteral("pending"), QStringLiteral("true"), "Pending Approval", CA::viewDetails, "Pending Approval", IA::review},
        {QStringLiteral("pending"), {}, "Pending Approval", CA::viewDetails, "Pending Approval", IA::review},
        {{}, true, "Pending Approval", CA::review, "Pending Approval", IA::review},
        {QStringLiteral("approved"), true, "Approved (OTP Sent)", CA::viewDetailsWithPickup, "Approved (OTP Sent)", IA::pickup},
        {QStringLiteral("disbursed"), false, "Disbursed", CA::viewDetails, "Disbursed", IA::viewDetails},
        {QStringLiteral("declined"), false, "Rejected", CA::viewDetails, "Rejected", IA::viewDetails},
        {QStringLiteral("expired"), true, "Rejected", CA::viewDetails, "Pending Approval", IA::viewDetails},
    };
    for (const auto &c : cases) {
        QVariantMap row = queueRow(QStringLiteral("r"), c.status);
        // An unset flag leaves the key out of the row, so the case tests a missing field and not a
        // null one.
        if (c.canReview.isValid())
            row.insert(QStringLiteral("can_review"), c.canReview);
        const std::string label = c.status.toString().toStdString();
        EXPECT_EQ(CQR::cardStatusLabel(row), QString::fromLatin1(c.card)) << label;
        EXPECT_EQ(CQR::cardActions(row), c.cardActions) << label;
        EXPECT_EQ(CQR::inspectorStatusLabel(row), QString::fromLatin1(c.inspector)) << label;
        EXPECT_EQ(CQR::inspectorActions(row), c.inspectorActions) << label;
    }
}

// First a map without a single field, where each text has its fallback, then a map whose values
// need cleaning up.
TEST(CreditQueueRulesTest, PlaceholdersForMissingValues)
{
    const QVariantMap empty;
    EXPECT_EQ(CQR::cardFarmerName(empty), QStringLiteral("Farmer details unavailable"));
    EXPECT_EQ(CQR::cardFarmerDetails(empty), QStringLiteral("Farmer profile is incomplete"));
    EXPECT_EQ(CQR::kycChipText(empty), QStringLiteral("KYC: Not available"));
    EXPECT_EQ(CQR::submittedDate(empty), QStringLiteral("Submitted date unavailable"));
    EXPECT_EQ(CQR::cropText(empty), QStringLiteral("Not provided"));
    EXPECT_EQ(CQR::itemBreakdown(empty), QStringLiteral("Item details unavailable"));
    // The card admits that the amount is missing, whereas the inspector shows KES 0 for the same
    // row. Both wordings are fixed here, so a shared formatter would break one of them.
    EXPECT_EQ(CQR::cardAmount(empty), QStringLiteral("Amount unavailable"));
    EXPECT_EQ(CQR::inspectorInitial(empty), QStringLiteral("F"));
    EXPECT_EQ(CQR::inspectorName(empty), QStringLiteral("Farmer"));
    EXPECT_EQ(CQR::inspectorPhone(empty), QStringLiteral("No contact provided"));
    EXPECT_EQ(CQR::inspectorAmount(empty), QStringLiteral("KES 0"));
    EXPECT_EQ(CQR::inspectorItem(empty), QStringLiteral("Item: Farm Inputs"));
    EXPECT_EQ(CQR::inspectorKyc(empty), QStringLiteral("Not verified"));
    EXPECT_EQ(CQR::inspectorCrop(empty), QStringLiteral("General"));
    EXPECT_EQ(CQR::inspectorLocation(empty), QStringLiteral("Location not specified"));
    EXPECT_EQ(CQR::inspectorSubmitted(empty), QStringLiteral("Unavailable"));

    // The values carry stray blanks and odd capitals on purpose. The phone is a single blank and
    // has to count as missing, so the details line joins just the reference and the place.
    const QVariantMap full{{QStringLiteral("farmer_name"), QStringLiteral("  amina Said ")},
                           {QStringLiteral("farmer_reference"), QStringLiteral("KV-204")},
                           {QStringLiteral("farmer_phone"), QStringLiteral(" ")},
                           {QStringLiteral("location_label"), QStringLiteral("Othaya")},
                           {QStringLiteral("kyc_status"), QStringLiteral(" VERIFIED ")},
                           {QStringLiteral("primary_commodity"), QStringLiteral("Tea")},
                           {QStringLiteral("total_cost"), 12345.6},
                           {QStringLiteral("issued_at"), QStringLiteral("2026-03-04T09:05:00")}};
    // Trims the name but keeps its small first letter; the initial below is raised to a capital.
    EXPECT_EQ(CQR::cardFarmerName(full), QStringLiteral("amina Said"));
    EXPECT_EQ(CQR::cardFarmerDetails(full), QStringLiteral("KV-204 • Othaya"));
    EXPECT_EQ(CQR::kycChipText(full), QStringLiteral("KYC verified"));
    EXPECT_EQ(CQR::inspectorKyc(full), QStringLiteral("Verified Member"));
    EXPECT_EQ(CQR::cropText(full), QStringLiteral("Tea"));
    // The amount is rounded to whole shillings, 12345.6 to 12,346, and grouped by thousands.
    EXPECT_EQ(CQR::cardAmount(full), QStringLiteral("KES 12,346"));
    EXPECT_EQ(CQR::inspectorInitial(full), QStringLiteral("A"));
    // The date comes from issued_at, as the row has no submission date. The card shows the day
    // alone, the inspector adds the time.
    EXPECT_EQ(CQR::submittedDate(full), QStringLiteral("04 Mar 2026"));
    EXPECT_EQ(CQR::inspectorSubmitted(full), QStringLiteral("04 Mar 2026, 09:05"));
    // A status other than verified is shown in its own words, trimmed and with its capitals kept.
    EXPECT_EQ(CQR::kycChipText({{QStringLiteral("kyc_status"), QStringLiteral(" Pending ")}}), QStringLiteral("KYC: Pending"));
    // With no fields the name becomes "farmer", and the brackets meant for the phone stay empty.
    EXPECT_EQ(CQR::cardResendText({}), QStringLiteral("Pickup OTP resent to farmer () via SMS."));
}

// ---- The screen against the fake backend ----

class CreditQueueScreenTest : public AgrovetOperatorScreenTest
{
protected:
    // One row of the summary procedure.
    static QJsonObject summary(const char *id, const char *status, const char *name, const char *items, double total,
                               bool canReview = true)
    {
        // Fields shared by the rows of these tests. The keys are those of the backend's answer,
        // such as request_status and request_total, and not the "status" and "total_cost" that the
        // rule tests use, so these rows also exercise the mapping between the two.
        QJsonObject row = AgrovetTest::obj(R"({"kyc_status":"Verified","crop_type":"Coffee","masked_phone":"+2547****0101",
            "location_label":"Karatina","submitted_at":"2026-02-11T08:30:00Z"})");
        row.insert(QStringLiteral("request_id"), QString::fromLatin1(id));
        row.insert(QStringLiteral("request_status"), QString::fromLatin1(status));
        row.insert(QStringLiteral("farmer_name"), QString::fromLatin1(name));
        row.insert(QStringLiteral("item_summary"), QString::fromLatin1(items));
        row.insert(QStringLiteral("request_total"), total);
        row.insert(QStringLiteral("can_review"), canReview);
        return row;
    }
    void serveQueue(const QJsonArray &rows)
    {
        // Has to be called before the step that loads the queue. A later call puts a new answer in
        // place, which the retry test uses to go from an empty queue to a filled one.
        answer(QStringLiteral("list_agrovet_credit_requests"), rows);
    }
    CreditRequestsScreen *openQueue(int width)
    {
        // The size is set before the screen is pushed, so the screen is built in the layout under
        // test and does not switch to it afterwards.
        m_window->resize(width, 860);
        settle();
        auto *screen = push<CreditRequestsScreen>([this](QWidget *parent) { return new CreditRequestsScreen(*m_state, parent); });
        (void)QTest::qWaitFor([&] { settle(); return !m_state->isLoadingOperatorCreditRequests; }, 5000);
        // The outcome of the wait above is ignored on purpose: callers check the rows or the page
        // they expect, which tells more than a timeout would.
        settle();
        return screen;
    }
    QString listPage(CreditRequestsScreen *screen) const
    {
        // Tells which page the list area shows: "rows" for the list, otherwise the words on the
        // loading, empty or error page. An empty text means that none of these was found.
        auto *area = screen->findChild<QStackedWidget *>(QStringLiteral("creditQueueListArea"));
        QWidget *page = area->currentWidget();
        if (page->objectName() == QLatin1String("creditQueueList"))
            return QStringLiteral("rows");
        for (const char *name : {"creditQueueLoading", "creditQueueEmpty", "creditQueueError"})
            if (auto *label = page->findChild<QLabel *>(QString::fromLatin1(name)))
                return label->text();
        return {};
    }
    // A press on the filter bar's tab `index`.
    void pressFilter(CreditRequestsScreen *screen, int index)
    {
        // Presses the tab with the mouse rather than setting its index, so the path from the press
        // to the filtered list is covered. The indexes run All 0, Pending 1, Approved 2, Disbursed
        // 3, Rejected 4.
        auto *bar = screen->findChild<QTabBar *>(QStringLiteral("creditQueueFilters"));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        settle();
    }
    QString inspectorText(CreditRequestsScreen *screen, const char *name) const
    {
        auto *label = screen->findChild<QLabel *>(QString::fromLatin1(name));
        // A label that is missing and one that is hidden both give an empty text, so a comparison
        // with real words also proves that the label can be seen.
        return label && label->isVisibleTo(screen) ? label->text() : QString();
    }
    QJsonArray mixedQueue() const
    {
        // One row for each status group, so each filter shows a single row and the counts read 4,
        // 1, 1, 1, 1.
        return QJsonArray{summary("fin-1", "pending_approval", "Wanjiru Kamau", "NPK 17:17:17 x2, Copper fungicide x1", 8400),
                          summary("fin-2", "approved", "Otieno Ouma", "DAP Fertiliser x4", 12800.5),
                          summary("fin-3", "disbursed", "Achieng Atieno", "Knapsack sprayer x1", 5600),
                          summary("fin-4", "rejected", "Kiprop Kibet", "Coffee seedlings x300", 27000, false)};
    }
};

// Follows the selection through searches and filters. The inspector's texts show whether it moved
// along with the list.
TEST_F(CreditQueueScreenTest, WideQueueSelectsTheFirstRowAndFollowsFilters)
{
    serveQueue(mixedQueue());
    linkStoreWith({});
    CreditRequestsScreen *screen = openQueue(1280);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->model()->rowCount(), 4);
    EXPECT_EQ(screen->filterTitles().value(1), QStringLiteral("Pending (1)"));
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("creditQueueTopBar"))->isVisible());
    EXPECT_EQ(inspectorText(screen, "creditInspectorName"), QStringLiteral("Wanjiru Kamau"));
    EXPECT_EQ(inspectorText(screen, "creditInspectorAmount"), QStringLiteral("KES 8,400"));
    EXPECT_EQ(inspectorText(screen, "creditInspectorKyc"), QStringLiteral("Verified Member"));
    snapshot(QStringLiteral("credit_queue_1280"));

    // A search keeps the counts and moves the selection to the first matching row.
    Ui::type(screen, QStringLiteral("creditQueueSearch"), QStringLiteral("otieno"));
    settle();
    // The titles count the queue and not the search result: All stays at 4 while the model below
    // holds one row.
    EXPECT_EQ(screen->filterTitles().value(0), QStringLiteral("All (4)"));
    EXPECT_EQ(screen->model()->rowCount(), 1);
    EXPECT_EQ(inspectorText(screen, "creditInspectorStatus"), QStringLiteral("Approved (OTP Sent)"));
    ASSERT_NE(screen->findChild<QPushButton *>(QStringLiteral("creditInspectorVerifyPickup")), nullptr);
    snapshot(QStringLiteral("credit_queue_approved_1280"));

    // A filter without rows clears the selection; back to All selects the first row again.
    screen->findChild<QLineEdit *>(QStringLiteral("creditQueueSearch"))->clear();
    // Index 3 is Disbursed. Its single row is not the one selected before, so the selection moves
    // to it.
    pressFilter(screen, 3);
    settle();
    EXPECT_EQ(inspectorText(screen, "creditInspectorName"), QStringLiteral("Achieng Atieno"));
    Ui::type(screen, QStringLiteral("creditQueueSearch"), QStringLiteral("nobody"));
    settle();
    // With filter and search combined no row is left, so the inspector must not go on showing a
    // request that is no longer listed.
    EXPECT_FALSE(screen->selectedRequest().has_value());
    EXPECT_EQ(inspectorText(screen, "creditInspectorEmptyTitle"), QStringLiteral("Select a Credit Request"));
    // The message names the status filter; the search text does not appear in it.
    EXPECT_EQ(listPage(screen), QStringLiteral("No Disbursed credit requests found"));
    snapshot(QStringLiteral("credit_queue_empty_filter_1280"));
    // Back to rows: the first one is selected, and it stays while it is listed.
    screen->findChild<QLineEdit *>(QStringLiteral("creditQueueSearch"))->clear();
    settle();
    ASSERT_TRUE(screen->selectedRequest().has_value());
    EXPECT_EQ(screen->selectedRequest()->value(QStringLiteral("id")).toString(), QStringLiteral("fin-3"));
    pressFilter(screen, 0);
    settle();
    // With all four rows listed again, fin-1 comes first. That fin-3 stays selected shows that an
    // existing selection is kept and the first row is no more than a fallback.
    EXPECT_EQ(screen->selectedRequest()->value(QStringLiteral("id")).toString(), QStringLiteral("fin-3"));
    EXPECT_EQ(screen->model()->rowCount(), 4);
}

// Presses the buttons of the inspector and the painted actions of a card and records the signals.
// No dialog handlers are attached here, so the signals are the whole result.
TEST_F(CreditQueueScreenTest, InspectorAndCardActionsReachTheDecisionSignals)
{
    serveQueue(mixedQueue());
    linkStoreWith({});
    CreditRequestsScreen *screen = openQueue(1280);
    ASSERT_NE(screen, nullptr);
    QSignalSpy review(screen, &CreditRequestsScreen::reviewRequested);
    QSignalSpy pickup(screen, &CreditRequestsScreen::pickupVerificationRequested);
    QSignalSpy resend(screen, &CreditRequestsScreen::resendPickupRequested);

    // Acts on fin-1, which the wide layout selected by itself as the first row.
    Ui::click(screen, QStringLiteral("creditInspectorQuickPin"));
    ASSERT_EQ(review.size(), 1);
    EXPECT_EQ(review.at(0).at(0).toMap().value(QStringLiteral("id")), QStringLiteral("fin-1"));
    EXPECT_TRUE(review.at(0).at(1).toBool()) << "the quick decision opens the PIN approval";
    Ui::click(screen, QStringLiteral("creditInspectorReview"));
    ASSERT_EQ(review.size(), 2);
    EXPECT_FALSE(review.at(1).at(1).toBool());

    // The approved card's actions: a press on its "Verify Pickup" and on its resend icon.
    auto *list = screen->findChild<QListView *>(QStringLiteral("creditQueueList"));
    // Row 1 is fin-2, the approved request. The list shows the whole queue, so the position is the
    // same as in mixedQueue.
    const QModelIndex approved = screen->model()->index(1);
    // The painted card is smaller than its list item, by 2 pixels at each side and 12 at the
    // bottom. The inset must match the one used for painting; otherwise the rectangles worked out
    // from it miss the actions.
    const QRect card = list->visualRect(approved).adjusted(2, 0, -2, -12);
    // The actions are painted and not widgets, so there is no button to look up. The delegate's
    // own function gives their places, which keeps the presses on target when the card's layout
    // changes.
    const auto rects = CreditRequestCardDelegate::actionRects(card, screen->model()->rows().at(1));
    ASSERT_EQ(rects.size(), 3);
    for (const auto &[action, rect] : rects) {
        // Left out so that the counts below stand for the two pickup actions alone.
        if (action == CreditRequestCardDelegate::Action::viewDetails)
            continue;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    ASSERT_EQ(resend.size(), 1);
    EXPECT_FALSE(resend.at(0).at(1).toBool()) << "the card's wording";
    ASSERT_EQ(pickup.size(), 1);
    EXPECT_EQ(pickup.at(0).at(0).toMap().value(QStringLiteral("id")), QStringLiteral("fin-2"));
    // Pressing the card elsewhere selects it for the inspector.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, card.topLeft() + QPoint(60, 30));
    settle();
    EXPECT_EQ(screen->selectedRequest()->value(QStringLiteral("id")), QStringLiteral("fin-2"));

    // Without an error the notice confirms the SMS to the masked phone; with an error text, as in
    // the second call, that text is shown in its place.
    screen->showResendResult(screen->model()->rows().at(1), true, std::nullopt);
    settle();
    EXPECT_EQ(notice(), QStringLiteral("Pickup OTP resent via SMS to +2547****0101"));
    screen->showResendResult(screen->model()->rows().at(1), false, QStringLiteral("Pickup request not found."));
    settle();
    EXPECT_EQ(notice(), QStringLiteral("Pickup request not found."));
}

// At 420 the inspector is hidden and no row is selected. A refresh must not blank a list that
// already has rows.
TEST_F(CreditQueueScreenTest, NarrowQueueKeepsRowsWhileLoadingAndShowsErrorsWithRetry)
{
    serveQueue(mixedQueue());
    linkStoreWith({});
    CreditRequestsScreen *screen = openQueue(420);
    ASSERT_NE(screen, nullptr);
    auto *refresh = screen->findChild<QToolButton *>(QStringLiteral("creditQueueRefresh"));
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("creditQueueTopBar"))->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("creditQueueInspector"))->isVisible());
    EXPECT_FALSE(screen->selectedRequest().has_value()) << "rows are not selectable in the narrow layout";
    snapshot(QStringLiteral("credit_queue_420"));

    // Sets the loading flag by hand and tells the listeners, which holds the screen in the loading
    // state as long as the checks need. A real fetch could end before they run.
    m_state->isLoadingOperatorCreditRequests = true;
    m_state->notifyListeners();
    settle();
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_EQ(listPage(screen), QStringLiteral("rows"));
    m_state->isLoadingOperatorCreditRequests = false;

}

TEST_F(CreditQueueScreenTest, FailedLoadShowsItsMessageWithRetry)
{
    serveQueue(QJsonArray{});
    linkStoreWith({});
    // Goes offline after the store is linked and before the screen opens, so the linking succeeds
    // and the screen's own load is the one that fails.
    m_state->isOnline = false;
    CreditRequestsScreen *screen = openQueue(420);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(listPage(screen), QStringLiteral("Connect to the internet to load credit requests."));
    // The filter bar counts the queue as it stands, failed load or not.
    auto *tabs = screen->findChild<QTabBar *>(QStringLiteral("creditQueueFilters"));
    ASSERT_NE(tabs, nullptr);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles.append(tabs->tabText(i));
    EXPECT_EQ(titles, (QStringList{"All (0)", "Pending (0)", "Approved (0)", "Disbursed (0)", "Rejected (0)"}));
    snapshot(QStringLiteral("credit_queue_error_420"));

    m_state->isOnline = true;
    serveQueue(mixedQueue());
    Ui::click(screen, QStringLiteral("creditQueueRetry"));
    // Waits for the rows and the page together, since the model may be filled before the list area
    // changes over. The two checks after it repeat the conditions so that a failure prints the
    // actual values.
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return screen->model()->rowCount() == 4 && listPage(screen) == QLatin1String("rows"); }, 5000));
    EXPECT_EQ(screen->model()->rowCount(), 4);
    EXPECT_EQ(listPage(screen), QStringLiteral("rows"));
    // The tab bar found before the retry is still in use, so its titles are updated in place.
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("All (4)"));
}

TEST_F(CreditQueueScreenTest, StatePagesShowTheScreensBackgroundBehindTheirWords)
{
    serveQueue(QJsonArray{});
    linkStoreWith({});
    CreditRequestsScreen *screen = openQueue(420);
    ASSERT_NE(screen, nullptr);
    auto *area = screen->findChild<QStackedWidget *>(QStringLiteral("creditQueueListArea"));
    ASSERT_NE(area, nullptr);
    // Drawn over a colour nothing on the screen uses: a page that claims its area but paints
    // nothing leaves that colour (on screen, whatever was drawn there before).
    const QColor sentinel(0xFF, 0x00, 0xFF);
    // Puts up the three pages by hand, so that one test covers them without having to bring about
    // a loading, an empty and a failed queue.
    for (const char *name : {"creditQueueLoadingPage", "creditQueueEmptyPage", "creditQueueErrorPage"}) {
        SCOPED_TRACE(name);
        auto *page = screen->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(page, nullptr);
        QWidget *shown = page;
        // A page may sit inside a scroll area or another wrapper, and the stack can show only its
        // direct children, so this climbs to the one that holds the page. The climb ends because
        // the pages are descendants of the area.
        while (shown->parentWidget() != area)
            shown = shown->parentWidget();
        area->setCurrentWidget(shown);
        settle();
        // The picture has the screen's size and the screen is drawn at its origin, so a point in
        // the screen's coordinates is the same pixel in the picture. RGB32 has no transparency: a
        // spot left unpainted keeps the sentinel colour.
        QImage picture(screen->size(), QImage::Format_RGB32);
        picture.fill(sentinel);
        screen->render(&picture);
        // A point of the page above its centred icon and words.
        const QPoint blank = page->mapTo(screen, QPoint(page->width() / 2, 8));
        // Compared as text, so a failure prints the colour found; an unpainted page would read
        // #ff00ff.
        EXPECT_EQ(picture.pixelColor(blank).name().toStdString(), "#f8fafc");
    }
}

TEST_F(CreditQueueScreenTest, EmptyQueueNamesTheCurrentFilter)
{
    serveQueue(QJsonArray{});
    linkStoreWith({});
    CreditRequestsScreen *screen = openQueue(1280);
    ASSERT_NE(screen, nullptr);
    // The words "No All credit requests" come from placing the filter's name in the sentence as it
    // is, which is why they read oddly for the first filter.
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return listPage(screen) == QLatin1String("No All credit requests found"); }, 5000));
    EXPECT_EQ(listPage(screen), QStringLiteral("No All credit requests found"));
    // The page's words are read with no settling in between, so the change of filter has to take
    // effect within the call.
    screen->setStatusFilter(QStringLiteral("Pending"));
    EXPECT_EQ(listPage(screen), QStringLiteral("No Pending credit requests found"));

    // The empty page is pulled down like the list.
    auto *emptyScroll = screen->findChild<QAbstractScrollArea *>(QStringLiteral("creditQueueEmptyPageScroll"));
    ASSERT_NE(emptyScroll, nullptr);
    ASSERT_TRUE(emptyScroll->isVisible());
    PullToRefresh *pull = PullToRefresh::of(emptyScroll);
    ASSERT_NE(pull, nullptr);
    // Counts the calls that fetch the queue. The tests compare with the count taken before the
    // pull, because opening the screen has already made fetches of its own.
    const auto fetches = [this] { return m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/list_agrovet_credit_requests")).size(); };
    const qsizetype before = fetches();
    PullGesture::pull(emptyScroll);
    // Both conditions are needed: "not refreshing" may hold before the pull has taken effect, and
    // the extra fetch is recorded before its answer has been dealt with.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pull->isRefreshing() && fetches() == before + 1; }, 5000));
    EXPECT_EQ(fetches(), before + 1);
}

TEST(CreditPagesTest, CreditRoutesOpenRegisteredPages)
{
    // The registry has to be filled first, because the checks below ask whether the routes lead to
    // registered pages.
    PageRegistry::registerBuiltPages();
    for (const char *route : {"/agrovet/credits", "/agrovet/orders", "/agrovet_financing"})
        EXPECT_TRUE(RouteTable::isPageAvailable(QString::fromLatin1(route))) << route;
    EXPECT_TRUE(PageRegistry::contains(QStringLiteral("CreditRequestsScreen")));
    EXPECT_TRUE(PageRegistry::contains(QStringLiteral("AgrovetFinancingScreen")));
}

TEST_F(CreditQueueScreenTest, PullingTheQueueDownFetchesItWhileTheIndicatorSpins)
{
    serveQueue(mixedQueue());
    linkStoreWith({});
    CreditRequestsScreen *screen = openQueue(1280);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->model()->rowCount(), 4);
    auto *list = screen->findChild<QAbstractScrollArea *>(QStringLiteral("creditQueueList"));
    ASSERT_NE(list, nullptr);
    PullToRefresh *pull = PullToRefresh::of(list);
    ASSERT_NE(pull, nullptr);
    const auto fetches = [this] { return m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/list_agrovet_credit_requests")).size(); };
    const qsizetype before = fetches();
    PullGesture::pull(list);
    // Checked straight after the gesture, without a wait, so that the indicator is caught before
    // the answer can end the refresh.
    EXPECT_TRUE(pull->isRefreshing());
    EXPECT_TRUE(pull->indicator()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pull->isRefreshing(); }, 5000));
    // One pull makes one fetch. A second one would mean that the screen and the pull helper both
    // started a load.
    EXPECT_EQ(fetches(), before + 1);
    EXPECT_FALSE(pull->indicator()->isVisible());
    EXPECT_EQ(screen->model()->rowCount(), 4);
}

// In the narrow layout the filter bar scrolls behind arrows. At each stop a title has to be either
// fully in view or fully out of it.
TEST_F(CreditQueueScreenTest, NarrowFiltersShowWholeTitlesBesideTheirArrows)
{
    QJsonArray rows;
    const char *statuses[] = {"pending_approval", "approved", "disbursed", "rejected"};
    // 24 rows over four statuses give 6 in each group, so the titles show one total with two
    // digits. The id is built from temporaries that live until the end of the statement, long
    // enough for summary to copy the text.
    for (int i = 0; i < 24; ++i)
        rows.append(summary(QByteArray("fin-").append(QByteArray::number(i)).constData(), statuses[i % 4], "Wanjiru Kamau",
                            "DAP Fertiliser x4", 1200));
    serveQueue(rows);
    linkStoreWith({});
    CreditRequestsScreen *screen = openQueue(420);
    ASSERT_NE(screen, nullptr);
    auto *bar = screen->findChild<QTabBar *>(QStringLiteral("creditQueueFilters"));
    auto *view = screen->findChild<QScrollArea *>(QStringLiteral("tabStripView"));
    auto *forward = screen->findChild<QToolButton *>(QStringLiteral("tabStripForward"));
    ASSERT_TRUE(bar && view && forward);
    ASSERT_EQ(bar->tabText(0), QStringLiteral("All (24)"));
    ASSERT_TRUE(forward->isVisible()) << "the five titles do not fit 420 px";
    // Collects the titles that are partly in view. The visible part of the bar starts at the
    // scroll position and is as wide as the viewport: at position 100 with a width of 300 it
    // covers 100 to 400, so a tab from 350 to 450 shows 50 of its 100 pixels and counts as cut.
    // Tabs fully outside have an empty overlap and are skipped.
    const auto cutTitles = [&] {
        const QRect shown(view->horizontalScrollBar()->value(), 0, view->viewport()->width(), bar->height());
        QStringList cut;
        for (int i = 0; i < bar->count(); ++i) {
            const QRect seen = bar->tabRect(i).intersected(shown);
            if (!seen.isEmpty() && seen.width() < bar->tabRect(i).width())
                cut.append(bar->tabText(i));
        }
        return cut;
    };
    EXPECT_TRUE(cutTitles().isEmpty()) << cutTitles().join(QStringLiteral(", ")).toStdString();
    forward->click();
    settle();
    EXPECT_TRUE(cutTitles().isEmpty()) << cutTitles().join(QStringLiteral(", ")).toStdString();
    // The last filter, brought into view, filters the list.
    forward->click();
    forward->click();
    settle();
    // Index 4 is Rejected, the last tab. The check after it makes sure that selecting the tab did
    // not scroll the bar to a place where a title is cut.
    pressFilter(screen, 4);
    EXPECT_EQ(screen->statusFilter(), QStringLiteral("Rejected"));
    EXPECT_TRUE(cutTitles().isEmpty()) << cutTitles().join(QStringLiteral(", ")).toStdString();
}
