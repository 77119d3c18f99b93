// The dry mill's directory screens offscreen on the fake backend: outturn statements with
// their document, client accounts with their registration form, and the organisation's
// marketing warehouses; the rules they show by, as case tables.
#include "dry_mill_fixture.h"
#include "support/pull_gesture.h"

#include "screens/aggregator/dry_mill/dry_mill_clients_screen.h"
#include "screens/aggregator/dry_mill/dry_mill_directory_widgets.h"
#include "screens/aggregator/dry_mill/marketing_warehouses_screen.h"
#include "screens/aggregator/dry_mill/outturn_statement_detail_dialog.h"
#include "screens/aggregator/dry_mill/outturn_statements_screen.h"
#include "support/recording_clipboard.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "navigation/page_registry.h"
#include "navigation/route_table.h"
#include "widgets/toast_widget.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "support/modal_look_checks.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QFrame>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

// Builds a row as the loaders would hand it over. The values keep their types, an int 80 staying
// apart from a real 4800.0, which matters where numbers are written out. If a key is repeated, the
// last value stays.
QVariantMap directoryRow(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantMap row;
    for (const auto &[key, value] : values)
        row.insert(QString::fromLatin1(key), value);
    return row;
}

// Searches the windows of the whole application, as a toast need not belong to the window under
// test. It gives the first visible toast's full message, or an empty string if none is showing.
QString directoryNotice()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (ToastWidget *toast : top->findChildren<ToastWidget *>()) {
            if (toast->isVisible())
                return toast->fullMessage();
        }
    }
    return {};
}

// Collects the texts of the labels with this object name, leaving out hidden ones, so an empty
// list means that the user sees no such label even if one exists.
QStringList directoryLabelTexts(QWidget *root, const QString &name)
{
    // Widgets a page has just added show once the event loop has run.
    QCoreApplication::processEvents();
    QStringList out;
    for (QLabel *label : root->findChildren<QLabel *>(name)) {
        if (label->isVisible())
            out << label->text();
    }
    return out;
}

// A statement whose grade weights add up to its clean green: 1200 + 2400 + 1200 = 4800. The three
// lines differ on purpose: AB has its weight under weight_kg and a fractional bag count, and pb is
// in small letters without a bag count. The ratio is passed in and not worked out from the
// weights.
QJsonObject directoryStatement(const char *number, const char *lot, const char *status, double ratio)
{
    return QJsonObject{{"statement_number", number},
                       {"aggregate_lot_id", lot},
                       {"lot_code", QStringLiteral("LOT-") + lot},
                       {"client_name", "Othaya FCS"},
                       {"payment_status", status},
                       {"input_parchment_weight_kg", 6000},
                       {"total_clean_green_kg", 4800.0},
                       {"outturn_ratio_percent", ratio},
                       {"milling_loss_percent", 18.5},
                       {"total_invoice_amount", 36000},
                       {"grade_breakdown", QJsonArray{QJsonObject{{"grade", "AA"}, {"net_weight_kg", 1200}, {"bag_count", 20}},
                                                      QJsonObject{{"grade", "AB"}, {"weight_kg", 2400}, {"bag_count", 40.7}},
                                                      QJsonObject{{"grade", "pb"}, {"net_weight_kg", 1200}}}}};
}

// Adds a real window to the dry mill fixture, so that screens are laid out and shown as in use and
// can be clicked, measured and photographed.
class DryMillDirectoryScreenTest : public DryMillFixture
{
protected:
    // The order matters: the screens were built on the fixture's state, so they go first, then
    // events still queued are run, and the base fixture is taken down last.
    void TearDown() override
    {
        // The page's window takes its open modals with it.
        window.reset();
        QCoreApplication::processEvents();
        DryMillFixture::TearDown();
    }
    // Puts a screen into a new window, which becomes its owner. A second call in the same test
    // destroys the earlier window with its screen, so pointers from the first call must not be
    // used after it.
    template <typename Screen>
    Screen *host(Screen *screen, int width = 1100)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 860);
        auto *column = new QVBoxLayout(window.get());
        // Without margins the screen gets the full width asked for, so a width given by a test is
        // the width the layout reacts to.
        column->setContentsMargins(0, 0, 0, 0);
        screen->setParent(window.get());
        column->addWidget(screen);
        window->show();
        return screen;
    }
    // Owns the hosted screen through the widget tree; tests also use it as the root for finding
    // labels and buttons.
    std::unique_ptr<QWidget> window;
};

} // namespace

// ---- Outturn statements ----

TEST(OutturnStatementRules, IssueDateInAZoneThreeHoursAheadOfUtc)
{
    // A fixed offset of 10800 seconds keeps the expected dates the same on a machine in another
    // time zone.
    const QTimeZone nairobi(3 * 3600);
    struct Case {
        QVariant value;
        QString shown;
    };
    // 22:30 UTC plus three hours is 01:30 on the next day, so the date moves to 2025-01-01,
    // whereas 23:30+03:00 is local already and stays. A time without a zone keeps its date, and
    // text that is no date is shown as it came. The two last rows are a missing value and a JSON
    // null, which Qt turns into a nullptr variant.
    const Case cases[] = {
        {QStringLiteral("2024-12-31T22:30:00Z"), QStringLiteral("2025-01-01")},
        {QStringLiteral("2024-12-31T22:30:00.000+00:00"), QStringLiteral("2025-01-01")},
        {QStringLiteral("2024-12-31T23:30:00+03:00"), QStringLiteral("2024-12-31")},
        {QStringLiteral("2024-12-31T22:30:00"), QStringLiteral("2024-12-31")},
        {QStringLiteral("2024-03-05"), QStringLiteral("2024-03-05")},
        {QStringLiteral("last Tuesday"), QStringLiteral("last Tuesday")},
        {QVariant(), QStringLiteral("date not recorded")},
        {QVariant::fromValue(nullptr), QStringLiteral("date not recorded")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OutturnStatementDetailDialog::formatIssuedAt(c.value, nairobi), c.shown) << c.value.toString().toStdString();
}

TEST(OutturnStatementRules, SummaryWritesNumbersAsTheReplyCarriedThem)
{
    // A whole real keeps its ".0" (Qt's JSON reader already hands "4800.0" over as a whole number).
    const QVariantMap reply{{QStringLiteral("statement_number"), QStringLiteral("MOS-0042")},
                            {QStringLiteral("client_name"), QStringLiteral("Othaya FCS")},
                            {QStringLiteral("lot_code"), QStringLiteral("DM-7")},
                            {QStringLiteral("input_parchment_weight_kg"), qlonglong(6000)},
                            {QStringLiteral("total_clean_green_kg"), 4800.0},
                            {QStringLiteral("outturn_ratio_percent"), 80.25},
                            {QStringLiteral("total_invoice_amount"), 36000.5}};
    // Amounts are written without grouping or padding: 80.25 and 36000.5 come out with just the
    // decimals they have.
    EXPECT_EQ(OutturnStatementDetailDialog::buildPlainTextSummary(reply).toStdString(),
              QStringLiteral("Milling Outturn Statement MOS-0042\nClient: Othaya FCS\nLot: DM-7\nInput parchment: 6000kg\n"
                             "Clean green: 4800.0kg\nOutturn: 80.25%\nInvoice total: KES 36000.5")
                  .toStdString());
    // An empty statement still gives all seven lines. Missing texts leave the blank after their
    // label in place, and missing numbers are written as 0.
    EXPECT_EQ(OutturnStatementDetailDialog::buildPlainTextSummary({}).toStdString(),
              QStringLiteral("Milling Outturn Statement \nClient: \nLot: \nInput parchment: 0kg\nClean green: 0kg\nOutturn: 0%\n"
                             "Invoice total: KES 0")
                  .toStdString());
}

// The tiles are computed by a static function from the rows alone, so the figures can be checked
// without a window.
TEST(OutturnStatementRules, SummaryTilesCountEveryLoadedStatement)
{
    // The third row has no figures but still counts: the average is (80 + 75.5 + 0) / 3 = 51.8.
    // The clean green is 6050 kg, which is 6.05 MT and is shown as 6.1.
    const QList<QVariantMap> rows{directoryRow({{"outturn_ratio_percent", 80}, {"total_clean_green_kg", 4800.0},
                                                {"total_invoice_amount", 36000}}),
                                  directoryRow({{"outturn_ratio_percent", 75.5}, {"total_clean_green_kg", 1250}}),
                                  directoryRow({{"payment_status", QStringLiteral("paid")}})};
    struct Case {
        QList<QVariantMap> rows;
        QStringList values;
    };
    // The billing row adds a real number and a text: 1234.25 + 998765.25 = 999999.50, which rounds
    // to 1000000. In the last row halves round up too: 80.25 is shown as 80.3, and 50 kg, which is
    // 0.05 MT, as 0.1.
    const Case cases[] = {
        {rows, {QStringLiteral("3"), QStringLiteral("51.8%"), QStringLiteral("6.1 MT"), QStringLiteral("KES 36000")}},
        // Billing is summed on the amounts' digits and written in grouped whole shillings.
        {{directoryRow({{"outturn_ratio_percent", 80}, {"total_invoice_amount", 1234.25}}),
          directoryRow({{"outturn_ratio_percent", 80}, {"total_invoice_amount", QStringLiteral("998765.25")}})},
         {QStringLiteral("2"), QStringLiteral("80.0%"), QStringLiteral("0.0 MT"), QStringLiteral("KES 1000000")}},
        // No statements: no average to show, never a made-up 0.0 %.
        {{}, {QStringLiteral("0"), QStringLiteral("—"), QStringLiteral("0.0 MT"), QStringLiteral("KES 0")}},
        {{directoryRow({{"outturn_ratio_percent", 80.25}, {"total_clean_green_kg", 50}})},
         {QStringLiteral("1"), QStringLiteral("80.3%"), QStringLiteral("0.1 MT"), QStringLiteral("KES 0")}},
    };
    for (const Case &c : cases) {
        const auto tiles = OutturnStatementsScreen::summaryTiles(c.rows);
        // Tiles are picked by position here and in the focus test below, so their number and order
        // are part of what is promised; a wrong count stops the test before an index can run past
        // the end.
        ASSERT_EQ(tiles.size(), 4);
        QStringList values;
        for (const auto &tile : tiles)
            values << tile.value;
        EXPECT_EQ(values, c.values);
    }
    EXPECT_EQ(OutturnStatementsScreen::summaryTiles(rows)[1].label, QStringLiteral("Average Outturn %"));
}

// A row has to pass the focus, the search text and the payment chip together. The cases vary one
// of them at a time, so a failure points at the filter concerned.
TEST(OutturnStatementRules, ShownStatementsByFocusSearchAndChip)
{
    // The rows lack different fields on purpose, so the filters also have to cope with a missing
    // client, lot code, lot id or status.
    const QList<QVariantMap> rows{
        directoryRow({{"statement_number", QStringLiteral("MOS-1")}, {"aggregate_lot_id", QStringLiteral("L1")},
                      {"client_name", QStringLiteral("Othaya FCS")}, {"payment_status", QStringLiteral("invoiced")}}),
        directoryRow({{"statement_number", QStringLiteral("MOS-2")}, {"aggregate_lot_id", QStringLiteral("L2")},
                      {"lot_code", QStringLiteral("Gatanga Lot")}, {"payment_status", QStringLiteral("offset_at_auction")}}),
        directoryRow({{"statement_number", QStringLiteral("MOS-3")}, {"aggregate_lot_id", QStringLiteral("L3")}}),
        directoryRow({{"statement_number", QStringLiteral("MOS-4")}, {"payment_status", QStringLiteral("Paid")}}),
    };
    using S = OutturnStatementsScreen;
    struct Case {
        const char *name;
        QString focus;
        QString query;
        S::Chip chip;
        QStringList numbers;
    };
    // A focus without a match gives an empty list and does not fall back to showing everything.
    // The search ignores case and reaches both the client name and the lot code. A missing status
    // counts as pending, while "Paid" with a capital is matched by none of the three status chips,
    // so MOS-4 turns up under "all" alone.
    const Case cases[] = {
        {"all", {}, {}, S::all, {"MOS-1", "MOS-2", "MOS-3", "MOS-4"}},
        {"focus trimmed", QStringLiteral(" L2 "), {}, S::all, {"MOS-2"}},
        {"focus without statement", QStringLiteral("L9"), {}, S::all, {}},
        {"capitals", {}, QStringLiteral("OTHAYA"), S::all, {"MOS-1"}},
        {"lot code", {}, QStringLiteral("gatanga"), S::all, {"MOS-2"}},
        {"leading blank", {}, QStringLiteral(" lot"), S::all, {"MOS-2"}},
        {"invoiced", {}, {}, S::invoiced, {"MOS-1"}},
        {"paid or offset", {}, {}, S::paidOrOffset, {"MOS-2"}},
        {"pending takes missing", {}, {}, S::pending, {"MOS-3"}},
    };
    for (const Case &c : cases) {
        QStringList numbers;
        for (const QVariantMap &row : S::shownStatements(rows, c.focus, c.query, c.chip))
            numbers << row.value(QStringLiteral("statement_number")).toString();
        EXPECT_EQ(numbers, c.numbers) << c.name;
    }
    // The badge compares the status exactly as well, and what it does not know gets the same text
    // as a missing status.
    EXPECT_EQ(S::paymentBadge(QStringLiteral("Paid")), QStringLiteral("Pending Invoicing"));
    EXPECT_EQ(S::paymentBadge(QStringLiteral("offset_at_auction")), QStringLiteral("Paid / Settled"));
    EXPECT_EQ(S::paymentBadge(QVariant()), QStringLiteral("Pending Invoicing"));
}

// The small rules behind the grade table and the invoice total, checked one by one without opening
// the dialog.
TEST(OutturnStatementRules, GradeLinesLabelsSharesBagsAndTotals)
{
    using D = OutturnStatementDetailDialog;
    // Grades are matched without regard to case, T and TT share a label, and a grade that is not
    // known gets the general one.
    for (const auto &[grade, label] : {std::pair{"aa", "Screen 18+"}, std::pair{"TT", "Screen <14"}, std::pair{"T", "Screen <14"},
                                       std::pair{"PB", "Peaberry slot"}, std::pair{"E", "Screen 20+"}, std::pair{"-", "Cleaned grade"}})
        EXPECT_EQ(D::defaultScreenLabel(QString::fromLatin1(grade)), QString::fromLatin1(label)) << grade;
    struct BagCase {
        QVariant count;
        QString shown;
    };
    // The count is cut down to a whole number, not rounded: 12.9 gives 12, and 0.6 gives 0, which
    // is shown as a dash just like a missing count.
    for (const BagCase &c : {BagCase{0, QStringLiteral("—")}, BagCase{0.6, QStringLiteral("—")}, BagCase{QVariant(), QStringLiteral("—")},
                             BagCase{12.9, QStringLiteral("12")}}) {
        QVariantMap line;
        // The key is left out for the invalid value, so that case tests a line without a bag count
        // and not one with an empty count.
        if (c.count.isValid())
            line.insert(QStringLiteral("bag_count"), c.count);
        EXPECT_EQ(D::bagText(line), c.shown) << c.count.toString().toStdString();
    }
    const QVariantMap line = directoryRow({{"weight_kg", 1200}});
    // weight_kg is a stand-by: it is read when net_weight_kg is missing, and when both are there
    // the net weight wins, 10 and not 99.
    EXPECT_EQ(D::gradeLineWeightKg(line), 1200);
    EXPECT_EQ(D::gradeLineWeightKg(directoryRow({{"net_weight_kg", 10}, {"weight_kg", 99}})), 10);
    // 1200 of 4800 is a quarter, shown with one decimal. A total of 0 gives a plain "0", so
    // nothing is divided by zero.
    EXPECT_EQ(D::gradeShare(line, 4800), QStringLiteral("25.0"));
    EXPECT_EQ(D::gradeShare(line, 0), QStringLiteral("0"));
    // A breakdown that is not a list gives no lines instead of failing, so a statement with odd
    // data can still be opened.
    EXPECT_EQ(D::gradeLines(directoryRow({{"grade_breakdown", QStringLiteral("AA")}})).size(), 0);
    // Without a total in the statement the charges are added up: 24000 + 1500.4 - 200 = 25300.4. A
    // negative charge lowers the sum, and the comparison is made on exact money values, not on
    // rounded text.
    EXPECT_EQ(D::grandTotal(directoryRow({{"milling_charge_total", 24000}, {"color_sorting_surcharge", 1500.4},
                                          {"storage_demurrage_charge", -200}})),
              *Money::parse(u"25300.4"));
    // A total of 0 that is present is taken as it stands, although the milling charge is 24000:
    // adding up is for a missing total.
    EXPECT_EQ(D::grandTotal(directoryRow({{"milling_charge_total", 24000}, {"total_invoice_amount", 0}})), Money());
}

// A failed load and an empty mill must look different: the user gets an error with a retry button,
// not the message that there are no statements.
TEST_F(DryMillDirectoryScreenTest, FailedStatementsLoadShowsItsErrorWithRetry)
{
    failRpc("list_dry_mill_outturn_statements");
    answer("list_dry_mill_outturn_pending_lots", QJsonArray());
    auto *screen = host(new OutturnStatementsScreen(*state, true, {}, false));
    // The load runs on the event loop, so the test waits for its result to show in the screen's
    // state; a fixed pause would be slow or unreliable.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->statementsError().has_value(); }, 5000));
    EXPECT_TRUE(directoryLabelTexts(window.get(), QStringLiteral("emptyTitle")).isEmpty());
    saveSnapshot(window.get(), QStringLiteral("outturn_statements_load_failed"));

    // The new answer takes the place of the failure set up above, so the same request succeeds
    // when the button repeats it.
    answer("list_dry_mill_outturn_statements", QJsonArray{directoryStatement("MOS-1", "L1", "invoiced", 80)});
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("errorStateRetry")));
    // Waits for the rows and for the end of loading together, since the error is checked right
    // afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->statements().size() == 1 && !screen->isLoadingStatements(); }, 5000));
    EXPECT_FALSE(screen->statementsError());
    // The list's cards are drawn on the turn after the load ends.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return directoryLabelTexts(window.get(), QStringLiteral("statementNumber")) == QStringList{QStringLiteral("MOS-1")}; },
        5000))
        << directoryLabelTexts(window.get(), QStringLiteral("statementNumber")).join(QLatin1Char(',')).toStdString();
}

// Follows a lot from the pending list through issuing to the reloaded screen, including a lot that
// cannot be issued, a second request while one is running and a failure.
TEST_F(DryMillDirectoryScreenTest, NoStatementsOffersPendingLotsAndIssuesOneAtATime)
{
    answer("list_dry_mill_outturn_statements", QJsonArray());
    // L1 has all its details, L2 nothing but its id, and the third row no id at all, so the cards
    // and the issue operation meet incomplete data.
    answer("list_dry_mill_outturn_pending_lots",
           QJsonArray{QJsonObject{{"aggregate_lot_id", "L1"}, {"lot_code", "DM-LOT-1"}, {"total_clean_green_kg", 4800},
                                  {"released_grade_count", 3}},
                      QJsonObject{{"aggregate_lot_id", "L2"}}, QJsonObject{{"lot_code", "No id"}}});
    // Counts at the backend, which shows how many issues really went out and not just how many the
    // screen was asked for.
    int issues = 0;
    m_backend.onRpc(QStringLiteral("issue_dry_mill_outturn_statement"), [&issues](const QJsonObject &) {
        ++issues;
        return FakeReply::json(200, QJsonObject{{"statement_number", "MOS-0009"}});
    });
    auto *screen = host(new OutturnStatementsScreen(*state, false, {}, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoadingPendingLots() && !screen->isLoadingStatements(); }, 5000));
    EXPECT_EQ(directoryLabelTexts(window.get(), QStringLiteral("emptyTitle")), QStringList{QStringLiteral("No Outturn Statements Yet")});
    // The row without an id gets a button too; what keeps it from being issued is the check inside
    // issueOutturnForLot.
    EXPECT_EQ(window->findChildren<QPushButton *>(QStringLiteral("issueMos")).size(), 3);
    // The faults are worked out again for the message, so a failure lists the widgets concerned.
    EXPECT_TRUE((VisualChecks::pageFaults(window.get()) + VisualChecks::oversizedButtons(window.get())).isEmpty())
        << (VisualChecks::pageFaults(window.get()) + VisualChecks::oversizedButtons(window.get())).join('\n').toStdString();
    saveSnapshot(window.get(), QStringLiteral("outturn_statements_pending"));

    // A row without a lot id does nothing; the others issue, one at a time.
    runTask(screen->issueOutturnForLot(screen->pendingLots()[2]));
    EXPECT_EQ(issues, 0);
    // The task is kept without being waited for. It runs up to its first wait when called, so the
    // lot is marked as being issued by the next line, before the event loop has turned.
    auto first = screen->issueOutturnForLot(screen->pendingLots()[0]);
    EXPECT_EQ(screen->issuingLotId(), QStringLiteral("L1"));
    // While L1 is marked, the request for L2 must end without calling the backend; the count of 1
    // below confirms it.
    runTask(screen->issueOutturnForLot(screen->pendingLots()[1]));
    runTask(std::move(first));
    EXPECT_EQ(issues, 1);
    // The mark has to be cleared after success, or no further lot could be issued.
    EXPECT_FALSE(screen->issuingLotId());
    // The notice joins the number from the reply with the lot code from the pending row.
    EXPECT_EQ(directoryNotice(), QStringLiteral("Issued MOS-0009 for DM-LOT-1."));
    EXPECT_EQ(rpcCalls(QStringLiteral("issue_dry_mill_outturn_statement")).first(), (QJsonObject{{"p_aggregate_lot_id", "L1"}}));
    // The issue reloaded both lists.
    EXPECT_EQ(rpcCalls(QStringLiteral("list_dry_mill_outturn_statements")).size(), 2);

    // A failed issue says why and leaves the lot to be issued again.
    state->isOnline = false;
    // The lot is still in the pending list because the fake backend goes on giving the same answer
    // after the reload.
    runTask(screen->issueOutturnForLot(screen->pendingLots()[0]));
    EXPECT_EQ(directoryNotice(), QStringLiteral("Outturn statement issuance requires an online connection."));
    EXPECT_FALSE(screen->issuingLotId());
}

// A focus given on opening does two things: it filters the list to one lot and, if asked, opens
// that lot's statement. The second must happen once, not after each reload.
TEST_F(DryMillDirectoryScreenTest, FocusedScreenOpensItsLotsStatementOnce)
{
    answer("list_dry_mill_outturn_statements", QJsonArray{directoryStatement("MOS-1", "L1", "paid", 80),
                                                          directoryStatement("MOS-2", "L2", "pending", 78.5)});
    answer("list_dry_mill_outturn_pending_lots", QJsonArray());
    // The blanks around L2 show that the focus is trimmed before it is compared with the lot ids.
    auto *screen = host(new OutturnStatementsScreen(*state, true, QStringLiteral(" L2 "), true));
    // The dialog can open when the statements have arrived and no sooner, so the test waits for
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->openDialog() != nullptr; }, 5000));
    EXPECT_EQ(screen->openDialog()->statement().value(QStringLiteral("statement_number")), QStringLiteral("MOS-2"));
    EXPECT_EQ(directoryLabelTexts(window.get(), QStringLiteral("statementNumber")), QStringList{QStringLiteral("MOS-2")});
    screen->openDialog()->close();
    // openDialog() goes back to null after the closing has been worked through by the event loop;
    // without this wait the check after the reload could see the old dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->openDialog() == nullptr; }, 5000));
    runTask(screen->reload());
    QTest::qWait(20); // the reload opens no dialog again
    EXPECT_EQ(screen->openDialog(), nullptr);

    // Without open_detail the focus only filters.
    auto *plain = host(new OutturnStatementsScreen(*state, true, QStringLiteral("L1"), false));
    // The second call of host has destroyed the first screen, so from here on the checks go
    // through plain.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plain->isLoadingStatements(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return directoryLabelTexts(window.get(), QStringLiteral("statementNumber")) == QStringList{QStringLiteral("MOS-1")}; }, 5000));
    EXPECT_EQ(plain->openDialog(), nullptr);
    EXPECT_EQ(directoryLabelTexts(window.get(), QStringLiteral("statementNumber")), QStringList{QStringLiteral("MOS-1")});
    // The tiles count the one statement the list shows, not the mill's two.
    auto *tiles = plain->findChild<DryMillDirectory::StatGrid *>();
    // Stops here if the grid is missing, since the pointer is used in the lines that follow.
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->valueOf(QStringLiteral("Statements Issued")), QStringLiteral("1"));
    // The focus filters what is shown, not what is loaded: both statements stay in the screen.
    ASSERT_EQ(plain->statements().size(), 2);
    // The expected figures come from the same two static functions, applied to L1 alone, so this
    // test checks which rows reach the tiles and leaves the arithmetic to the rule tests above.
    const auto lotOnly = OutturnStatementsScreen::summaryTiles(OutturnStatementsScreen::shownStatements(
        plain->statements(), QStringLiteral("L1"), QString(), OutturnStatementsScreen::all));
    EXPECT_EQ(tiles->valueOf(QStringLiteral("Clean Green Milled")), lotOnly[2].value);
    EXPECT_EQ(tiles->valueOf(QStringLiteral("Total Billing")), lotOnly[3].value);
    // Makes sure the comparison means something: two statements of 36000 would give 72000, so
    // tiles that counted both could not pass unnoticed.
    EXPECT_NE(tiles->valueOf(QStringLiteral("Total Billing")),
              OutturnStatementsScreen::summaryTiles(plain->statements())[3].value);
    saveSnapshot(window.get(), QStringLiteral("outturn_statements_list"));
    // Narrowing the window makes the page lay itself out again; the same grid has to survive that
    // and keep its figure.
    window->resize(390, window->height());
    Ui::settle();
    EXPECT_EQ(tiles->valueOf(QStringLiteral("Statements Issued")), QStringLiteral("1"));
    saveSnapshot(window.get(), QStringLiteral("outturn_statements_list_390"));
}

// Opens the document on a statement with known charges and checks fees, mass balance, grade table,
// heading and copied text, then opens it again at phone width.
TEST_F(DryMillDirectoryScreenTest, StatementDocumentShowsTheInvoiceAndCopiesItsSummary)
{
    QJsonObject statement = directoryStatement("MOS-0042", "L1", "invoiced", 80);
    statement.insert("issued_at", "2024-12-31T22:30:00Z");
    statement.insert("origin_facility_name", "Gatanga Wet Mill");
    statement.insert("sweepings_kg", 60.25);
    // The figures fit together: 6000 kg in, less 4800 clean green, 60.25 sweepings and 1140 loss,
    // comes to nothing but rounding, and 6000 kg at 4 per kg is the charge of 24000.
    statement.insert("milling_loss_kg", 1140);
    statement.insert("milling_rate_per_kg", 4);
    statement.insert("milling_charge_total", 24000);
    statement.insert("color_sorting_surcharge", 0);
    statement.insert("bagging_materials_charge", 12000);
    // With the total removed the dialog has to add up the charges itself, which is what makes the
    // grand total below a real check.
    statement.remove("total_invoice_amount");
    // The dialog needs just a shown parent window, so host() with its layout is not used.
    window = std::make_unique<QWidget>();
    window->resize(900, 900);
    window->show();
    auto *dialog = new OutturnStatementDetailDialog(statement.toVariantMap(), window.get());
    // open() returns at once, unlike exec(), so the test can go on and look at the dialog while it
    // is showing.
    dialog->open();
    Ui::settle();

    QStringList fees;
    // The amount labels carry their fee's name as a property, so name and amount are compared as a
    // pair without relying on the layout.
    for (QLabel *amount : dialog->findChildren<QLabel *>(QStringLiteral("feeAmount")))
        fees << amount->property("feeLabel").toString() + QLatin1Char('=') + amount->text();
    // A surcharge of 0 and the missing storage charge must leave no line, so just two fees remain,
    // and the milling rate is written with two decimals.
    EXPECT_EQ(fees, (QStringList{QStringLiteral("Toll Milling Fee (@ KES 4.00/kg):=KES 24000"),
                                 QStringLiteral("Export Jute Bagging + GrainPro Liners:=KES 12000")}));
    // 24000 + 12000, as no total was sent.
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("grandTotal"))->text(), QStringLiteral("KES 36000"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("balance1"))->text(), QStringLiteral("4800.0 kg (80.00%)"));
    // 60.25 is shown with one decimal and rounds up to 60.3, the same way as in the summary tiles.
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("balance2"))->text(), QStringLiteral("60.3 kg"));
    // Cells are named by row and column, both from 0, so this is the AB line: its weight comes
    // from weight_kg, 40.7 bags are cut to 40, and 2400 of 4800 is 50.0%.
    const QStringList secondRow{dialog->findChild<QLabel *>(QStringLiteral("gradeCell_1_0"))->text(),
                                dialog->findChild<QLabel *>(QStringLiteral("gradeCell_1_1"))->text(),
                                dialog->findChild<QLabel *>(QStringLiteral("gradeCell_1_2"))->text(),
                                dialog->findChild<QLabel *>(QStringLiteral("gradeCell_1_3"))->text(),
                                dialog->findChild<QLabel *>(QStringLiteral("gradeCell_1_4"))->text()};
    EXPECT_EQ(secondRow, (QStringList{"AB", "Screen 16/17", "2400.0 kg", "40", "50.0%"}));
    // The third line tests the small letters of "pb" and the missing bag count inside the finished
    // table.
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("gradeCell_2_1"))->text(), QStringLiteral("Peaberry slot"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("gradeCell_2_3"))->text(), QStringLiteral("—"));
    ASSERT_NE(dialog->modal(), nullptr);
    // Only the start is compared because the date depends on the machine's time zone: 22:30 UTC on
    // the last day of 2024 may be shown as 2024-12-31 or 2025-01-01.
    EXPECT_TRUE(dialog->modal()->card()->findChild<QLabel *>(QStringLiteral("modalSubtitle"))->text().startsWith(QStringLiteral("Issued 20")));
    EXPECT_TRUE((VisualChecks::pageFaults(dialog) + VisualChecks::oversizedButtons(dialog)).isEmpty())
        << (VisualChecks::pageFaults(dialog) + VisualChecks::oversizedButtons(dialog)).join('\n').toStdString();
    // Headed by the shared modal: the seal, the title and its close button.
    EXPECT_EQ(ModalLookChecks::modalTitle(dialog), QStringLiteral("MILLING OUTTURN STATEMENT"));
    saveSnapshot(window.get(), QStringLiteral("outturn_statement_document_900"));

    // The recorder may hold copies from earlier on, so the test compares the growth by one and not
    // a fixed number.
    const qsizetype before = RecordingClipboard::installed().copies().size();
    // The button is looked up from the dialog's modal, which holds the frame and actions around
    // the document.
    ASSERT_TRUE(Ui::click(Ui::modalOf(dialog), QStringLiteral("copySummary")));
    ASSERT_EQ(RecordingClipboard::installed().copies().size(), before + 1);
    EXPECT_TRUE(RecordingClipboard::installed().copies().last().startsWith(QStringLiteral("Milling Outturn Statement MOS-0042\n")));
    EXPECT_EQ(directoryNotice(), QStringLiteral("Statement summary copied to clipboard."));
    // The dialog deletes itself some time after it is rejected, and a QPointer turns null at that
    // moment, whereas the raw pointer would be left dangling.
    QPointer<OutturnStatementDetailDialog> shown(dialog);
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); }, 3000));

    // On a phone the statement is a sheet; its copy action stays in view under the document.
    window->resize(390, 800);
    // The variable is used again for a new dialog, which is allowed because the wait above has
    // seen the first one gone.
    dialog = new OutturnStatementDetailDialog(statement.toVariantMap(), window.get());
    dialog->open();
    Ui::settle();
    ASSERT_NE(dialog->modal(), nullptr);
    // The form is chosen from the width of the window, so at 390 the same dialog must come up as a
    // sheet.
    EXPECT_EQ(dialog->modal()->form(), ResponsiveModal::Form::sheet);
    saveSnapshot(window.get(), QStringLiteral("outturn_statement_document_390"));
    dialog->reject();
}

// The same distinction as for the statements: a lookup that failed must not tell the user that no
// lots are waiting.
TEST_F(DryMillDirectoryScreenTest, FailedPendingLotsLookupIsShownAsAFailure)
{
    // With no statements the page turns to the pending lots, so this list is empty to bring their
    // error into view.
    answer("list_dry_mill_outturn_statements", QJsonArray());
    failRpc("list_dry_mill_outturn_pending_lots");
    auto *screen = host(new OutturnStatementsScreen(*state, true, {}, false));
    // Both loads run side by side and may end in either order, so the checks wait for the two of
    // them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoadingPendingLots() && !screen->isLoadingStatements(); }, 5000));
    EXPECT_TRUE(screen->pendingLotsError().has_value());
    EXPECT_TRUE(directoryLabelTexts(window.get(), QStringLiteral("noPendingLots")).isEmpty());
    EXPECT_EQ(directoryLabelTexts(window.get(), QStringLiteral("errorStateTitle")),
              QStringList{QStringLiteral("Could not load the lots waiting for a MOS")});
}

// Checks the way from a route's arguments to the finished screen, so renamed argument keys or
// unregistered pages are noticed here.
TEST_F(DryMillDirectoryScreenTest, RoutesOpenTheDirectoryScreens)
{
    // Has to come first: a route counts as available, and a page can be built, after its builder
    // has been registered.
    PageRegistry::registerBuiltPages();
    for (const char *route : {"/aggregator/outturn-statements", "/aggregator/clients", "/aggregator/marketing-warehouses"})
        EXPECT_TRUE(RouteTable::isPageAvailable(QString::fromLatin1(route))) << route;
    const RouteTable::RouteEntry *outturn = RouteTable::find(QStringLiteral("/aggregator/outturn-statements"));
    ASSERT_NE(outturn, nullptr);
    // The focus travels as a map with these two keys, which the route turns into the arguments of
    // the page.
    const QVariantMap focus{{QStringLiteral("aggregate_lot_id"), QStringLiteral("L7")}, {QStringLiteral("open_detail"), true}};
    // Built without a parent, so the unique_ptr is the sole owner and the page is deleted at the
    // end of the test.
    std::unique_ptr<QWidget> page(PageRegistry::build(outturn->page, RouteTable::buildArguments(*outturn, focus).values, nullptr));
    auto *screen = qobject_cast<OutturnStatementsScreen *>(page.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->focusLotId(), QStringLiteral("L7"));
    EXPECT_TRUE(screen->opensFocusedDetail());
    EXPECT_FALSE(screen->isEmbedded());
    // A bare text is not the map the route expects, so it must be ignored: the screen opens
    // without a focus instead of taking "L7" for a lot id.
    std::unique_ptr<QWidget> plain(
        PageRegistry::build(outturn->page, RouteTable::buildArguments(*outturn, QStringLiteral("L7")).values, nullptr));
    EXPECT_TRUE(qobject_cast<OutturnStatementsScreen *>(plain.get())->focusLotId().isEmpty());
    EXPECT_FALSE(qobject_cast<OutturnStatementsScreen *>(plain.get())->opensFocusedDetail());
    // These two pages are built by name with their arguments given directly, which leaves the
    // route table out of the check.
    std::unique_ptr<QWidget> clients(PageRegistry::build(QStringLiteral("DryMillClientsScreen"),
                                                         {{QStringLiteral("embedded"), true}}, nullptr));
    ASSERT_NE(qobject_cast<DryMillClientsScreen *>(clients.get()), nullptr);
    EXPECT_TRUE(qobject_cast<DryMillClientsScreen *>(clients.get())->isEmbedded());
    std::unique_ptr<QWidget> warehouses(PageRegistry::build(QStringLiteral("MarketingWarehousesScreen"), {}, nullptr));
    EXPECT_NE(qobject_cast<MarketingWarehousesScreen *>(warehouses.get()), nullptr);
    // Turns the event loop while the pages are still alive, so that work they queued when they
    // were built has a chance to run before they are destroyed.
    QTest::qWait(50);
}

// Pulling down must fetch the statements again from the backend and then bring the refresh
// indicator to rest.
TEST_F(DryMillDirectoryScreenTest, StatementsReloadWhenPulledDown)
{
    answer("list_dry_mill_outturn_statements", QJsonArray{directoryStatement("MOS-1", "L1", "invoiced", 80)});
    answer("list_dry_mill_outturn_pending_lots", QJsonArray());
    auto *screen = host(new OutturnStatementsScreen(*state, true, {}, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->statements().size() == 1 && !screen->isLoadingStatements(); }, 5000));
    // The gesture needs the scroll area that is really shown, found by its object name inside the
    // window.
    QAbstractScrollArea *list = PullGesture::shownArea(window.get(), QStringLiteral("statementsScroll"));
    ASSERT_NE(list, nullptr);
    // Counts the requests anew whenever it is called, so the wait below sees the number grow.
    const auto reads = [this] { return m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/list_dry_mill_outturn_statements")).size(); };
    // Read after the first load has ended, so that load cannot be mistaken for the effect of the
    // pull.
    const qsizetype before = reads();
    PullGesture::pull(list);
    // Asks for more requests than before and not for an exact number, as the reload may read a
    // list more than once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reads() > before; }, 5000));
    // Waits until the indicator has finished, so the window is not taken down in the middle of a
    // refresh.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !PullToRefresh::of(list)->isRefreshing(); }, 5000));
}
