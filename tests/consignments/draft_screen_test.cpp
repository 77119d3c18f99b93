// The draft consignment form against the fake backend: the stock a new draft may
// reserve and the grade lock, each step's checks, the draft sent (quantity, currency,
// lines), the created dialog and where it leads, and the edit of an existing draft with
// a reservation whose stock line the backend no longer offers.
#include "consignments/consignment_screen_driving.h"
#include "exporter/exporter_fixture.h"
#include "services/app_state.h"

#include "navigation/page_catalogue.h"
#include "screens/consignments/draft_consignment_rules.h"
#include "screens/consignments/draft_consignment_screen.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "support/fake_clock.h"
#include "support/visual_checks.h"
#include "widgets/app_snack_bar.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/exporter/exporter_desktop_pane_scope.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace {

// A row as list_exporter_inventory replies it. The id also builds the codes, so "i1" gives LOT-i1
// and RCV-i1, and the form knows the line by the key "inventory:i1".
QJsonObject draftStockLine(const char *id, const char *grade, double kg, int bags, const char *status = "available")
{
    return QJsonObject{{"exporter_inventory_lot_id", id},
                       {"coffee_grade", grade},
                       {"current_weight_kg", kg},
                       {"current_bag_count", bags},
                       {"inventory_status", status},
                       {"source_output_lot_code", QStringLiteral("LOT-%1").arg(QLatin1String(id))},
                       {"receipt_number", QStringLiteral("RCV-%1").arg(QLatin1String(id))},
                       {"origin_facility_name", "Karatina Dry Mill"}};
}

// Staging rows use other field names than inventory rows: status for inventory_status and
// staging_code for the lot code. With no inventory id in the row, the key of "s1" is "staging:s1".
QJsonObject draftStagingLot(const char *id, const char *grade, double kg, int bags, const char *status)
{
    return QJsonObject{{"exporter_staging_lot_id", id}, {"coffee_grade", grade}, {"current_weight_kg", kg},
                       {"current_bag_count", bags},     {"status", status},      {"staging_code", QStringLiteral("STG-%1").arg(QLatin1String(id))},
                       {"source_line_count", 3}};
}

// Drives the real form through its steps: buyer, stock, terms, confirm. A test opens it with
// openDraft(), fills the fields by their object names and moves on with press(); the helpers read
// back the review rows, field errors and the closing result. The stock set in SetUp() serves new
// drafts, while tests of an edit set their own review and lines before opening.
class DraftScreenTest : public ExporterFixture
{
protected:
    void SetUp() override
    {
        ExporterFixture::SetUp();
        // The fixed day is what the date picker test counts from: 2 March 2026 is the first day a
        // delivery can be picked.
        clock().setNow(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        // i1 and i2 together make the 1000.5 kg and 17 bags that the confirm step shows (600 +
        // 400.5, 10 + 7). i3 differs in grade, i4 is empty and i5 is already allocated, one row
        // for each reason to lock or leave out a line.
        answer(QStringLiteral("list_exporter_inventory"),
               QJsonArray{draftStockLine("i1", "AA", 600, 10), draftStockLine("i2", "AA", 400.5, 7),
                          draftStockLine("i3", "AB", 300, 5), draftStockLine("i4", "AA", 0, 0),
                          draftStockLine("i5", "AA", 900, 15, "allocated")});
        // The load hands over both blends whatever their status; the form itself must drop the
        // closed s2.
        answer(QStringLiteral("list_exporter_staging_lots"),
               QJsonArray{draftStagingLot("s1", "AA", 200, 4, "open"), draftStagingLot("s2", "AA", 100, 2, "closed")});
    }

    // The form on a page above a root page, so a save can close it with its result.
    ExporterDraftConsignmentScreen *openDraft(int width, std::optional<QString> id = std::nullopt, int height = 900)
    {
        // Without an id the form starts a new draft; with one it edits that consignment. The
        // replies have to be set before this call, because the form loads as it opens.
        navigator = hostInNavigator(new QWidget, width, height);
        AppState *s = state.get();
        navigator->pushPage(
            QStringLiteral("ExporterDraftConsignmentScreen"),
            [this, s, id](QWidget *parent) {
                // The page builder fills screen, so the member is empty until the navigator has
                // built the page.
                screen = new ExporterDraftConsignmentScreen(*s, id, parent);
                return screen.data();
            },
            [this](const QVariant &result) {
                // openDraft() does not reset this flag. A test that opens a second form and checks
                // whether it closed has to set it back to false first.
                closed = true;
                closedWith = result;
            });
        settle();
        // The fields and stock cards depend on the load, so nothing is touched before it has
        // ended. The null check comes first because the page may not be built yet.
        EXPECT_TRUE(waitUntil([this] { return screen && !screen->isLoading(); }));
        settle();
        return screen;
    }
    // The key is the one exporterAllocLineKey() makes, for example "inventory:i1" or "staging:s1".
    QFrame *card(const QString &key) const { return consignDraftCard(host.get(), key); }
    void tick(const QString &key, bool on) { consignDraftTick(host.get(), key, on); }
    void setEntry(const QString &name, const QString &text) { consignDraftEntry(host.get(), name, text); }
    // The same button moves the form to its next step and, on the confirm step, starts the send.
    // What a press does therefore depends on the current step, and a refused step stays where it
    // is.
    void press()
    {
        named<QPushButton>(QStringLiteral("draftPrimaryButton"))->click();
        settle(2);
    }
    // The defaults pass the terms step. The currency has blanks and lower case so that the review,
    // which shows it as typed, can be told from the request, which carries USD. Taxes and
    // disagreements are left untouched.
    void fillTerms(const char *price = "4.25", const char *currency = " usd ")
    {
        setEntry(QStringLiteral("draftUnitPrice"), QString::fromLatin1(price));
        setEntry(QStringLiteral("draftCurrency"), QString::fromLatin1(currency));
        setEntry(QStringLiteral("draftDeliveryDate"), QStringLiteral("2026-05-01"));
        setEntry(QStringLiteral("draftPaymentDeadline"), QStringLiteral("2026-05-31"));
    }
    // Buyer, the two AA lines in full, the terms: the form on its confirm step.
    void fillToConfirm()
    {
        // The blanks around the buyer must be gone in both the review and the request.
        setEntry(QStringLiteral("draftBuyer"), QStringLiteral("  Nordic Roasters AB "));
        press();
        tick(QStringLiteral("inventory:i1"), true);
        tick(QStringLiteral("inventory:i2"), true);
        press();
        fillTerms();
        press();
        // A failed ASSERT leaves this helper but not the test that called it. The snack bar text
        // is printed because it says which step refused.
        ASSERT_EQ(screen->step(), ExporterDraftConsignmentScreen::confirmStep) << snackText().toStdString();
    }
    QString reviewValue(const QString &label, int nth = 0) const
    {
        // The label is compared before the counter moves, so nth counts just the visible rows with
        // that label. Line rows repeat their labels: "Reserve kg" with nth 1 is the second
        // reserved line. When no row fits, the returned text names the label so that a failed
        // check explains itself.
        int seen = 0;
        for (QWidget *row : host->findChildren<QWidget *>(QStringLiteral("draftReviewRow")))
            if (row->isVisible() && row->property("label").toString() == label && seen++ == nth)
                return row->property("value").toString();
        return QStringLiteral("<no %1>").arg(label);
    }
    // A field's error label is named after the field with "Error" added. A hidden label reads as
    // no error, even if it still holds an old text.
    QString fieldError(const QString &name) const
    {
        auto *label = host->findChild<QLabel *>(name + QStringLiteral("Error"));
        return label && label->isVisible() ? label->text() : QString();
    }
    void expectCleanPage(const char *what)
    {
        const QStringList faults = VisualChecks::pageFaults(host.get());
        EXPECT_TRUE(faults.isEmpty()) << what << ": " << faults.join(QLatin1Char('\n')).toStdString();
    }
    template <typename T = QWidget>
    T *visibleIn(const QString &name) const
    {
        return Ui::find<T>(host->window(), name);
    }

    // A QPointer turns null when the form is deleted, which lets a test check that the form is
    // really gone and not just covered.
    QPointer<ExporterDraftConsignmentScreen> screen;
    bool closed = false;
    // The value the form hands back when it closes; a saved draft gives true.
    QVariant closedWith;
};

// A stored draft with two reservations, i1 with 300 kg in 5 bags and i9 with 120 kg in 2. Whether
// i9 still has a stock line depends on the edit list a test answers with. The delivery date
// carries a time that the form has to cut, and no permitted variance is given, so the form falls
// back to 1.0.
const QJsonObject kDraftEditReview{
    {"consignment", QJsonObject{{"exporter_consignment_id", "c-7"}, {"status", "draft"}}},
    {"contract",
     QJsonObject{{"buyer_organization_name", "Hamburg Roasters GmbH"}, {"unit_price", 5.1}, {"currency_code", "EUR"},
                 {"delivery_date", "2026-06-01T00:00:00"}, {"payment_deadline", "2026-07-15"},
                 {"taxes_deductions", "Buyer pays duties"}, {"disagreement_terms", "Arbitration in Nairobi"}}},
    {"allocations",
     QJsonArray{QJsonObject{{"exporter_inventory_lot_id", "i1"}, {"exporter_staging_lot_id", QJsonValue::Null},
                            {"coffee_grade", "AA"}, {"source_output_lot_code", "LOT-i1"}, {"allocated_weight_kg", 300},
                            {"allocated_bag_count", 5}},
                QJsonObject{{"exporter_inventory_lot_id", "i9"}, {"exporter_staging_lot_id", QJsonValue::Null},
                            {"coffee_grade", "AA"}, {"source_output_lot_code", "LOT-i9"}, {"allocated_weight_kg", 120},
                            {"allocated_bag_count", 2}}}},
    {"documents", QJsonArray()},
    {"can_review", false}};

} // namespace

TEST(DraftConsignmentRulesTest, EntriesOfTheForm)
{
    using namespace DraftConsignmentRules;
    // Unit price: any number (the backend judges its value); what cannot be sent is none.
    for (const char *bad : {"", "  ", "abc", "inf", "nan", "1e999"})
        EXPECT_EQ(unitPriceError(QString::fromLatin1(bad)), QStringLiteral("Enter a valid unit price")) << bad;
    // Blanks around the number are accepted; the step check and the sent price both need this to
    // read the same entry.
    EXPECT_EQ(unitPrice(QStringLiteral(" 4.25 ")), 4.25);
    for (const char *good : {"0.01", "0", "-3"})
        EXPECT_FALSE(unitPriceError(QString::fromLatin1(good))) << good;

    // The length is judged after trimming: " U " is one letter and refused, while two letters are
    // enough.
    EXPECT_EQ(currencyError(QStringLiteral(" U ")), QStringLiteral("Enter currency code"));
    EXPECT_FALSE(currencyError(QStringLiteral("KE")));

    EXPECT_EQ(deliveryError(QString()), QStringLiteral("Select a delivery date"));
    // 30 February has the right pattern but is no day, so it counts as nothing selected.
    EXPECT_EQ(deliveryError(QStringLiteral("2026-02-30")), QStringLiteral("Select a delivery date"));
    EXPECT_EQ(paymentDeadlineError(QString(), QStringLiteral("2026-05-01")), QStringLiteral("Select a payment deadline"));
    EXPECT_EQ(paymentDeadlineError(QStringLiteral("2026-04-30"), QStringLiteral("2026-05-01")),
              QStringLiteral("Payment deadline cannot be before delivery date"));
    // The deadline may fall on the delivery day itself; just an earlier day is refused.
    EXPECT_FALSE(paymentDeadlineError(QStringLiteral("2026-05-01"), QStringLiteral("2026-05-01")));
    // With an unreadable delivery date there is nothing to compare with, so the deadline passes
    // here and the error is left to the delivery field.
    EXPECT_FALSE(paymentDeadlineError(QStringLiteral("2026-04-30"), QStringLiteral("not a day")));

    EXPECT_EQ(dateInput(QVariant()), QString());
    // A text that is not in the full year-month-day form is kept as it came, while a timestamp is
    // cut to its day.
    EXPECT_EQ(dateInput(QStringLiteral("2026-3-1")), QStringLiteral("2026-3-1"));
    EXPECT_EQ(dateInput(QStringLiteral("2025-03-01T00:00:00")), QStringLiteral("2025-03-01"));
    EXPECT_EQ(totalReserved(1000.5, 17), QStringLiteral("1000.5 kg \u00B7 17 bags"));
    // One bag is written in the count's own form.
    EXPECT_EQ(totalReserved(60, 1), QStringLiteral("60.0 kg \u00B7 1 bag"));
    EXPECT_EQ(totalReserved(0, 0), QStringLiteral("0.0 kg \u00B7 0 bags"));
}

TEST(DraftConsignmentRulesTest, LineCheck)
{
    // The stock the cases are measured against: grade AA, 400.5 kg and 7 bags, both limits
    // included.
    const QVariantMap line{{QStringLiteral("coffee_grade"), QStringLiteral("AA")},
                           {QStringLiteral("current_weight_kg"), 400.5},
                           {QStringLiteral("current_bag_count"), 7}};
    struct Case
    {
        const char *grade, *kg, *bags;
        bool passes;
    };
    // A reserve passes with the same grade, a weight above 0 and up to 400.5, and a whole number
    // of bags from 1 to 7. So 400.6 kg fails by a tenth, "7.0" passes because it is whole, and
    // "2.5" does not. The last row tries counts too large for a 64-bit integer, which have to be
    // refused before any conversion.
    const Case cases[] = {
        {"AA", "400.5", "7", true}, {"AA", " 0.1 ", " 1 ", true}, {"AB", "100", "2", false},
        {"AA", "400.6", "7", false}, {"AA", "0", "3", false},     {"AA", "-1", "3", false},
        {"AA", "nan", "3", false},   {"AA", "100", "0", false},   {"AA", "100", "8", false},
        {"AA", "100", "2.5", false}, {"AA", "", "2", false},      {"AA", "100", "", false},
        {"AA", "100", "7.0", true},  {"AA", "100", "inf", false},  {"AA", "100", "-1", false},
        {"AA", "100", "1e300", false}, {"AA", "100", "-1e300", false}, {"AA", "100", "9.3e18", false},
    };
    for (const Case &c : cases) {
        const auto reserve = DraftConsignmentRules::checkLine(line, QString::fromLatin1(c.grade), QString::fromLatin1(c.kg),
                                                              QString::fromLatin1(c.bags));
        // checkLine() gives back an empty optional for a refused line, so the test needs just its
        // presence.
        EXPECT_EQ(reserve.has_value(), c.passes) << c.grade << " " << c.kg << " " << c.bags;
    }
}

TEST_F(DraftScreenTest, ANewDraftOffersReservableStockAndLocksTheFirstGrade)
{
    openDraft(1200);
    QStringList shown;
    for (const QVariantMap &line : screen->shownLines())
        shown.append(exporterAllocLineKey(line));
    // No empty line, no allocated line, no closed staging blend.
    EXPECT_EQ(shown, (QStringList{"inventory:i1", "inventory:i2", "inventory:i3", "staging:s1"}));
    EXPECT_EQ(named<QLabel>(QStringLiteral("consignmentStepCell"))->text(), QStringLiteral("1. Buyer"));
    // The first step has nothing to go back to.
    EXPECT_FALSE(named(QStringLiteral("draftBackButton")));

    setEntry(QStringLiteral("draftBuyer"), QStringLiteral("Nordic Roasters AB"));
    press();
    ASSERT_EQ(screen->step(), ExporterDraftConsignmentScreen::stockStep);
    // Until a line is ticked there is no grade, and so no lock.
    EXPECT_FALSE(named(QStringLiteral("draftSelectedGrade")));
    tick(QStringLiteral("inventory:i1"), true);
    EXPECT_EQ(labelText(QStringLiteral("draftSelectedGrade")), QStringLiteral("Selected grade: AA"));
    // i3 is AB, so ticking the AA line i1 makes its card unselectable and dims it with a graphics
    // effect.
    EXPECT_FALSE(card(QStringLiteral("inventory:i3"))->property("selectable").toBool());
    EXPECT_TRUE(card(QStringLiteral("inventory:i3"))->graphicsEffect());
    // The lock goes by grade and not by kind: the AA staging blend can be mixed with AA inventory.
    EXPECT_TRUE(card(QStringLiteral("staging:s1"))->property("selectable").toBool());
    // The reserve starts as the whole line.
    EXPECT_EQ(named<QLineEdit>(QStringLiteral("draftReserveKg_inventory:i1"))->text(), QStringLiteral("600"));
    EXPECT_EQ(named<QLineEdit>(QStringLiteral("draftReserveBags_inventory:i1"))->text(), QStringLiteral("10"));
    tick(QStringLiteral("inventory:i2"), true);
    // The 250 typed here is looked for again at the end, after i2 has been unticked and ticked
    // once more; a reset to the whole line would show 400.5.
    setEntry(QStringLiteral("draftReserveKg_inventory:i2"), QStringLiteral("250"));
    settle();
    expectCleanPage("stock step 1200");
    saveSnapshot(host.get(), QStringLiteral("draft_consignment_stock_1200"));

    // The grade follows the first line still ticked; with none the lock goes.
    tick(QStringLiteral("inventory:i1"), false);
    // i1 had set the grade, but i2 is still ticked and is AA too, so the selection simply shrinks.
    EXPECT_EQ(screen->selection(), QStringList{QStringLiteral("inventory:i2")});
    tick(QStringLiteral("inventory:i2"), false);
    EXPECT_TRUE(card(QStringLiteral("inventory:i3"))->property("selectable").toBool());
    EXPECT_FALSE(card(QStringLiteral("inventory:i3"))->graphicsEffect());
    // Ticking again keeps what was typed.
    tick(QStringLiteral("inventory:i2"), true);
    EXPECT_EQ(named<QLineEdit>(QStringLiteral("draftReserveKg_inventory:i2"))->text(), QStringLiteral("250"));
}

TEST_F(DraftScreenTest, EachStepRefusesWhatItCannotSend)
{
    openDraft(1200);
    // Two letters remain after trimming, which is too short for a buyer name.
    setEntry(QStringLiteral("draftBuyer"), QStringLiteral("  AB "));
    press();
    EXPECT_EQ(screen->step(), ExporterDraftConsignmentScreen::buyerStep);
    EXPECT_EQ(snackText(), QStringLiteral("Enter the buyer organisation name."));
    setEntry(QStringLiteral("draftBuyer"), QStringLiteral("Nordic Roasters AB"));
    press();
    // The press before this one moved to the stock step; this one tries to leave it with nothing
    // ticked.
    press();
    EXPECT_EQ(screen->step(), ExporterDraftConsignmentScreen::stockStep);
    EXPECT_EQ(snackText(), QStringLiteral("Select at least one inventory or staging line."));

    tick(QStringLiteral("inventory:i2"), true);
    // Each pair breaks one limit of i2, which holds 400.5 kg and 7 bags: a tenth too heavy, no
    // bags, a split bag, one bag too many and no weight.
    const std::pair<const char *, const char *> refused[] = {{"400.6", "7"}, {"100", "0"}, {"100", "2.5"}, {"100", "8"},
                                                             {"", "3"}};
    for (const auto &[kg, bags] : refused) {
        setEntry(QStringLiteral("draftReserveKg_inventory:i2"), QString::fromLatin1(kg));
        setEntry(QStringLiteral("draftReserveBags_inventory:i2"), QString::fromLatin1(bags));
        press();
        EXPECT_EQ(screen->step(), ExporterDraftConsignmentScreen::stockStep) << kg << "/" << bags;
        EXPECT_EQ(snackText(), QStringLiteral("Check each selected lot quantity and bag count.")) << kg << "/" << bags;
    }
    // Exactly the whole line is allowed, so the two limits themselves pass.
    setEntry(QStringLiteral("draftReserveKg_inventory:i2"), QStringLiteral("400.5"));
    setEntry(QStringLiteral("draftReserveBags_inventory:i2"), QStringLiteral("7"));
    press();
    ASSERT_EQ(screen->step(), ExporterDraftConsignmentScreen::termsStep);

    // A price that is not a number, a one-letter currency and a deadline before delivery.
    fillTerms("4,25", "U");
    // This comes after fillTerms(), which would otherwise put the valid deadline back.
    setEntry(QStringLiteral("draftPaymentDeadline"), QStringLiteral("2026-04-30"));
    press();
    EXPECT_EQ(screen->step(), ExporterDraftConsignmentScreen::termsStep);
    EXPECT_EQ(fieldError(QStringLiteral("draftUnitPrice")), QStringLiteral("Enter a valid unit price"));
    EXPECT_EQ(fieldError(QStringLiteral("draftCurrency")), QStringLiteral("Enter currency code"));
    EXPECT_EQ(fieldError(QStringLiteral("draftPaymentDeadline")), QStringLiteral("Payment deadline cannot be before delivery date"));
    // One press shows the errors of all three bad fields together, and the valid delivery date
    // stays unmarked.
    EXPECT_TRUE(fieldError(QStringLiteral("draftDeliveryDate")).isEmpty());
    expectCleanPage("terms errors");
    saveSnapshot(host.get(), QStringLiteral("draft_consignment_terms_errors_1200"));
    // The new text is just as wrong, yet the error goes: an edit clears it and the next press
    // judges the entry again.
    setEntry(QStringLiteral("draftUnitPrice"), QStringLiteral("abc"));
    EXPECT_TRUE(fieldError(QStringLiteral("draftUnitPrice")).isEmpty()); // cleared on edit
    press();
    EXPECT_EQ(fieldError(QStringLiteral("draftUnitPrice")), QStringLiteral("Enter a valid unit price"));
    // Any number is a price, even nothing or below nothing.
    for (const char* price : {"0", "-2"}) {
        // The currency is still "U", so the form stays on the terms step and the price error can
        // be read on its own.
        setEntry(QStringLiteral("draftUnitPrice"), QString::fromLatin1(price));
        press();
        EXPECT_TRUE(fieldError(QStringLiteral("draftUnitPrice")).isEmpty()) << price;
    }

    fillTerms();
    setEntry(QStringLiteral("draftPaymentDeadline"), QStringLiteral("2026-05-01")); // the delivery day itself
    press();
    ASSERT_EQ(screen->step(), ExporterDraftConsignmentScreen::confirmStep);
    // Going back must keep the entries, so the price is still 4.25 on the terms step.
    named<QPushButton>(QStringLiteral("draftBackButton"))->click();
    EXPECT_EQ(screen->step(), ExporterDraftConsignmentScreen::termsStep);
    EXPECT_EQ(named<QLineEdit>(QStringLiteral("draftUnitPrice"))->text(), QStringLiteral("4.25"));
    // Reaching the confirm step and leaving it again sends nothing.
    EXPECT_EQ(rpcCount(QStringLiteral("create_exporter_draft_consignment")), 0);
}

TEST_F(DraftScreenTest, CreatingSendsTheReviewedReservationAndOffersReadiness)
{
    answer(QStringLiteral("create_exporter_draft_consignment"), QJsonArray{QJsonObject{{"exporter_consignment_id", "c-41"}}});
    openDraft(1200);
    fillToConfirm();
    EXPECT_EQ(named<QPushButton>(QStringLiteral("draftPrimaryButton"))->text(), QStringLiteral("Create draft"));
    EXPECT_EQ(reviewValue(QStringLiteral("Buyer")), QStringLiteral("Nordic Roasters AB"));
    EXPECT_EQ(reviewValue(QStringLiteral("Grade")), QStringLiteral("AA"));
    EXPECT_EQ(reviewValue(QStringLiteral("Total reserved")), QStringLiteral("1000.5 kg \u00B7 17 bags"));
    // The price and the currency as typed; the days as year-month-day.
    EXPECT_EQ(reviewValue(QStringLiteral("Unit price")), QStringLiteral("4.25  usd "));
    EXPECT_EQ(reviewValue(QStringLiteral("Delivery date")), QStringLiteral("2026-05-01"));
    EXPECT_EQ(reviewValue(QStringLiteral("Payment deadline")), QStringLiteral("2026-05-31"));
    // The second row with this label belongs to i2, as the lines are listed in the order they were
    // ticked.
    EXPECT_EQ(reviewValue(QStringLiteral("Reserve kg"), 1), QStringLiteral("400.5 kg"));
    EXPECT_EQ(reviewValue(QStringLiteral("Reserve bags"), 1), QStringLiteral("7"));
    expectCleanPage("confirm 1200");
    saveSnapshot(host.get(), QStringLiteral("draft_consignment_confirm_1200"));

    // The refresh counter is shared by the whole program and may have moved already, so the test
    // compares with its value before the save.
    const int tickBefore = ExporterWorkflowRefresh::instance().value();
    press();
    // The dialog appears after the reply has arrived, so it has to be waited for and not looked up
    // at once.
    auto *later = Ui::waitFor<QPushButton>(host.get(), QStringLiteral("draftCreatedLater"));
    ASSERT_TRUE(later);
    settle();
    saveSnapshot(host.get(), QStringLiteral("draft_consignment_created_dialog_1200"));
    // value(0) gives an empty object when nothing was sent, so the checks below fail without
    // reading past the end of the list.
    const QJsonObject sent = calls.value(QStringLiteral("create_exporter_draft_consignment")).value(0);
    EXPECT_EQ(sent.value("p_buyer").toString(), QStringLiteral("Nordic Roasters AB"));
    EXPECT_EQ(sent.value("p_grade").toString(), QStringLiteral("AA"));
    // The quantity is not typed anywhere; it is the sum of the reserved lines, 600 + 400.5.
    EXPECT_DOUBLE_EQ(sent.value("p_quantity").toDouble(), 1000.5);
    EXPECT_DOUBLE_EQ(sent.value("p_price").toDouble(), 4.25);
    EXPECT_EQ(sent.value("p_currency").toString(), QStringLiteral("USD"));
    EXPECT_EQ(sent.value("p_delivery").toString(), QStringLiteral("2026-05-01"));
    EXPECT_EQ(sent.value("p_payment_deadline").toString(), QStringLiteral("2026-05-31"));
    // Neither the variance nor the taxes were entered: a new draft sends 1.0 and "None" for them.
    EXPECT_DOUBLE_EQ(sent.value("p_variance").toDouble(), 1.0);
    EXPECT_EQ(sent.value("p_taxes").toString(), QStringLiteral("None"));
    EXPECT_EQ(sent.value("p_lines").toArray(),
              (QJsonArray{QJsonObject{{"exporter_inventory_lot_id", "i1"}, {"exporter_staging_lot_id", QJsonValue::Null},
                                      {"allocated_weight_kg", 600}, {"allocated_bag_count", 10}},
                          QJsonObject{{"exporter_inventory_lot_id", "i2"}, {"exporter_staging_lot_id", QJsonValue::Null},
                                      {"allocated_weight_kg", 400.5}, {"allocated_bag_count", 7}}}));
    // Exactly one step: a save must tell the other exporter views to reload once, not twice.
    EXPECT_EQ(ExporterWorkflowRefresh::instance().value(), tickBefore + 1);

    // "Prepare readiness" puts the readiness screen of the new draft in the form's place.
    named<QPushButton>(QStringLiteral("draftCreatedReadiness"))->click();
    settle();
    EXPECT_TRUE(closed);
    EXPECT_EQ(navigator->routeStack().last(), QStringLiteral("ExporterConsignmentReadinessScreen"));
    // The root page and the readiness screen make two. Three would mean that the form was still
    // lying underneath.
    EXPECT_EQ(navigator->count(), 2);
    EXPECT_FALSE(screen);
}

TEST_F(DraftScreenTest, PrepareLaterClosesWithTrueAndAMissingIdKeepsTheForm)
{
    // The id is read from a bare object here and from a row in an array in the previous test; both
    // reply shapes must work.
    answer(QStringLiteral("create_exporter_draft_consignment"), QJsonObject{{"exporter_consignment_id", "c-42"}});
    openDraft(390, std::nullopt, 844);
    fillToConfirm();
    settle();
    expectCleanPage("confirm 390");
    saveSnapshot(host.get(), QStringLiteral("draft_consignment_confirm_390"));
    press();
    ASSERT_TRUE(Ui::waitFor<QPushButton>(host.get(), QStringLiteral("draftCreatedLater")));
    settle();
    saveSnapshot(host.get(), QStringLiteral("draft_consignment_created_dialog_390"));
    named<QPushButton>(QStringLiteral("draftCreatedLater"))->click();
    settle();
    EXPECT_TRUE(closed);
    EXPECT_EQ(closedWith, QVariant(true));

    // The row has a status but no id, so there is no consignment to open the readiness screen
    // with.
    answer(QStringLiteral("create_exporter_draft_consignment"), QJsonArray{QJsonObject{{"status", "draft"}}});
    openDraft(1200);
    // The first form has set the flag by closing, and the check below needs to see what the second
    // one does.
    closed = false;
    fillToConfirm();
    press();
    ASSERT_TRUE(waitUntil([this] { return !screen->isSaving(); }));
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("Draft created but consignment id was missing."));
    EXPECT_FALSE(closed);
    EXPECT_EQ(screen->step(), ExporterDraftConsignmentScreen::confirmStep);
    // The button has to work again after the failed attempt, otherwise the user would be stuck on
    // the confirm step.
    EXPECT_TRUE(named<QPushButton>(QStringLiteral("draftPrimaryButton"))->isEnabled());
}

TEST_F(DraftScreenTest, AFailedCreateKeepsEverythingTypedAndSavingBlocksASecondSend)
{
    // This handler is set directly because the reply needs a delay. It records the parameters in
    // calls itself, since the number of sends is counted there below.
    m_backend.onRpc(QStringLiteral("create_exporter_draft_consignment"), [this](const QJsonObject &params) {
        calls[QStringLiteral("create_exporter_draft_consignment")].append(params);
        FakeReply reply = FakeReply::json(400, QJsonObject{{"code", "P0001"},
                                                           {"message", "Requested weight exceeds available stock"}});
        // The delay keeps the send running long enough for the saving state to be checked and a
        // second send to be tried.
        reply.delayMs = 300;
        return reply;
    });
    openDraft(1200);
    fillToConfirm();
    press();
    // If the send were already over, the checks on the waiting state below would say nothing, so
    // the test stops here.
    ASSERT_TRUE(screen->isSaving());
    auto *primary = named<QPushButton>(QStringLiteral("draftPrimaryButton"));
    EXPECT_EQ(primary->text(), QStringLiteral("Creating..."));
    EXPECT_FALSE(primary->isEnabled());
    EXPECT_FALSE(named<QPushButton>(QStringLiteral("draftBackButton"))->isEnabled());
    EXPECT_TRUE(named(QStringLiteral("draftSavingSpinner")));
    saveSnapshot(host.get(), QStringLiteral("draft_consignment_saving_1200"));
    // The button is disabled and its click() would do nothing, so the form is called directly to
    // test its own guard.
    screen->advance(); // a second press while the first send runs
    ASSERT_TRUE(waitUntil([this] { return !screen->isSaving(); }));
    settle();
    EXPECT_EQ(calls.value(QStringLiteral("create_exporter_draft_consignment")).size(), 1);
    EXPECT_TRUE(snackText().contains(QStringLiteral("Requested weight exceeds available stock"))) << snackText().toStdString();
    EXPECT_EQ(snackTone(), int(AppSnackBar::Tone::error));
    EXPECT_EQ(screen->step(), ExporterDraftConsignmentScreen::confirmStep);
    // The user can correct the draft and try again, because a failed send leaves the step and the
    // entries alone.
    EXPECT_EQ(reviewValue(QStringLiteral("Buyer")), QStringLiteral("Nordic Roasters AB"));
    EXPECT_FALSE(closed);

    // Offline: the guard's own message, without its state-error prefix.
    state->isOnline = false;
    press();
    ASSERT_TRUE(waitUntil([this] { return !screen->isSaving(); }));
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("Draft consignment creation") + kGuardTail);
    // The count is still one from the first attempt: offline, the form stops before any request
    // goes out.
    EXPECT_EQ(calls.value(QStringLiteral("create_exporter_draft_consignment")).size(), 1);
}

TEST_F(DraftScreenTest, EditingKeepsAReservationWithoutItsLineUntilTheUserDropsIt)
{
    answer(QStringLiteral("get_exporter_consignment_review"), kDraftEditReview);
    // The list has no i9, which the stored draft reserves. i1 comes back as "reserved", a status
    // that the stock for a new draft would leave out.
    answer(QStringLiteral("list_exporter_inventory_for_draft_edit"),
           QJsonArray{draftStockLine("i1", "AA", 600, 10, "reserved"), draftStockLine("i2", "AA", 400.5, 7)});
    answer(QStringLiteral("update_exporter_draft_consignment"), QJsonObject{{"exporter_consignment_id", "c-7"}});
    openDraft(1200, QStringLiteral("c-7"));
    EXPECT_EQ(calls.value(QStringLiteral("list_exporter_inventory_for_draft_edit")).value(0),
              (QJsonObject{{"p_consignment", "c-7"}}));
    // Edit mode shows every line the backend offers, whatever its status.
    EXPECT_EQ(screen->shownLines().size(), 2);
    EXPECT_EQ(named<QLineEdit>(QStringLiteral("draftBuyer"))->text(), QStringLiteral("Hamburg Roasters GmbH"));
    // The terms belong to a later step. findChild() finds a widget whether or not it is visible,
    // so the loaded values can be checked before that step is reached.
    EXPECT_EQ(host->findChild<QLineEdit *>(QStringLiteral("draftUnitPrice"))->text(), QStringLiteral("5.1"));
    EXPECT_EQ(host->findChild<QLineEdit *>(QStringLiteral("draftCurrency"))->text(), QStringLiteral("EUR"));
    // The stored value is a timestamp; the field shows its day.
    EXPECT_EQ(host->findChild<QLineEdit *>(QStringLiteral("draftDeliveryDate"))->text(), QStringLiteral("2026-06-01"));
    EXPECT_EQ(host->findChild<QPlainTextEdit *>(QStringLiteral("draftDisagreements"))->toPlainText(),
              QStringLiteral("Arbitration in Nairobi"));
    // The stored contract names no variance, so the default applies, the same 1.0 that a new draft
    // sends.
    EXPECT_DOUBLE_EQ(screen->permittedVariance(), 1.0);
    // The selection follows the stored allocations and not the offered lines, so i9 is in it
    // without having a line.
    EXPECT_EQ(screen->selection(), (QStringList{"inventory:i1", "inventory:i9"}));

    press();
    ASSERT_EQ(screen->step(), ExporterDraftConsignmentScreen::stockStep);
    // The fields start from the stored reservation of 300 kg and 5 bags, where a newly ticked line
    // would start from its whole 600 kg and 10 bags.
    EXPECT_EQ(named<QLineEdit>(QStringLiteral("draftReserveKg_inventory:i1"))->text(), QStringLiteral("300"));
    EXPECT_EQ(named<QLineEdit>(QStringLiteral("draftReserveBags_inventory:i1"))->text(), QStringLiteral("5"));
    // i9 still gets a card, with a note, so that the user can see it and untick it.
    ASSERT_TRUE(card(QStringLiteral("inventory:i9")));
    EXPECT_TRUE(named(QStringLiteral("draftMissingLineNote")));
    expectCleanPage("edit stock 1200");
    saveSnapshot(host.get(), QStringLiteral("draft_consignment_edit_stock_1200"));
    // The kept reservation is neither sent nor dropped without the user.
    press();
    EXPECT_EQ(screen->step(), ExporterDraftConsignmentScreen::stockStep);
    EXPECT_EQ(snackText(), QStringLiteral("Check each selected lot quantity and bag count."));

    tick(QStringLiteral("inventory:i9"), false);
    ASSERT_TRUE(card(QStringLiteral("inventory:i9"))); // still there to tick again
    press();
    ASSERT_EQ(screen->step(), ExporterDraftConsignmentScreen::termsStep);
    // The loaded terms are complete, so this step passes with nothing typed.
    press();
    ASSERT_EQ(screen->step(), ExporterDraftConsignmentScreen::confirmStep);
    EXPECT_EQ(named<QPushButton>(QStringLiteral("draftPrimaryButton"))->text(), QStringLiteral("Save draft"));
    // With i9 unticked just i1 is left: 300 kg and 5 bags out of the stored 420 and 7.
    EXPECT_EQ(reviewValue(QStringLiteral("Total reserved")), QStringLiteral("300.0 kg \u00B7 5 bags"));
    const int tickBefore = ExporterWorkflowRefresh::instance().value();
    press();
    // An edit closes the form by itself after the save, with no dialog asking about readiness.
    ASSERT_TRUE(waitUntil([this] { return closed; }));
    const QJsonObject sent = calls.value(QStringLiteral("update_exporter_draft_consignment")).value(0);
    EXPECT_EQ(sent.value("p_consignment").toString(), QStringLiteral("c-7"));
    EXPECT_DOUBLE_EQ(sent.value("p_variance").toDouble(), 1.0);
    // The quantity is worked out again from the remaining line, so it drops with the reservation.
    EXPECT_DOUBLE_EQ(sent.value("p_quantity").toDouble(), 300);
    EXPECT_EQ(sent.value("p_currency").toString(), QStringLiteral("EUR"));
    EXPECT_EQ(sent.value("p_delivery").toString(), QStringLiteral("2026-06-01"));
    EXPECT_EQ(sent.value("p_lines").toArray(),
              (QJsonArray{QJsonObject{{"exporter_inventory_lot_id", "i1"}, {"exporter_staging_lot_id", QJsonValue::Null},
                                      {"allocated_weight_kg", 300}, {"allocated_bag_count", 5}}}));
    EXPECT_EQ(closedWith, QVariant(true));
    EXPECT_EQ(ExporterWorkflowRefresh::instance().value(), tickBefore + 1);
    EXPECT_EQ(snackText(), QStringLiteral("Draft contract updated."));
}

// The draft still reserves i9, which the edit list does not offer. The step check is passed over
// by calling save() directly from the stock step, so the save has to find the problem by itself.
TEST_F(DraftScreenTest, EditingAtPhoneWidthAndAKeptReservationBlocksTheSave)
{
    QJsonObject review = kDraftEditReview;
    // toObject() returns a copy, so the changed contract has to be put back into the review. The
    // shared constant stays as it is for the other tests.
    QJsonObject contract = review.value("contract").toObject();
    contract.insert("permitted_weight_variance_percent", 2.5);
    review.insert("contract", contract);
    answer(QStringLiteral("get_exporter_consignment_review"), review);
    answer(QStringLiteral("list_exporter_inventory_for_draft_edit"), QJsonArray{draftStockLine("i1", "AA", 600, 10, "reserved")});
    answer(QStringLiteral("update_exporter_draft_consignment"), QJsonObject{{"exporter_consignment_id", "c-7"}});
    openDraft(390, QStringLiteral("c-7"), 844);
    // A variance stored with the contract wins over the default of 1.0.
    EXPECT_DOUBLE_EQ(screen->permittedVariance(), 2.5);
    press();
    settle();
    expectCleanPage("edit stock 390");
    saveSnapshot(host.get(), QStringLiteral("draft_consignment_edit_stock_390"));
    // The save itself refuses the kept reservation too, sending nothing.
    runTask(screen->save());
    EXPECT_EQ(snackText(), QStringLiteral("Check each selected lot quantity and bag count."));
    // The refusal has to come before the request, not from the backend's answer.
    EXPECT_EQ(rpcCount(QStringLiteral("update_exporter_draft_consignment")), 0);
    EXPECT_FALSE(closed);
}

TEST_F(DraftScreenTest, NothingToAllocateWhenTheLoadFailsOrOffersNothing)
{
    // The staging reply from SetUp() still offers the open blend s1, but when one of the two loads
    // fails the form offers nothing at all.
    refuse(QStringLiteral("list_exporter_inventory"), QStringLiteral("boom"), 500);
    openDraft(1200);
    EXPECT_EQ(labelText(QStringLiteral("draftNothingToAllocate")),
              QStringLiteral("No available inventory or staging blends to allocate."));
    // Without stock there is no step to take, so the button is missing and not just disabled.
    EXPECT_FALSE(named(QStringLiteral("draftPrimaryButton")));

    // Now both loads succeed, but i4 holds no weight and s2 is closed, so nothing can be reserved
    // and the same notice appears.
    answer(QStringLiteral("list_exporter_inventory"), QJsonArray{draftStockLine("i4", "AA", 0, 0)});
    answer(QStringLiteral("list_exporter_staging_lots"), QJsonArray{draftStagingLot("s2", "AA", 100, 2, "closed")});
    openDraft(1200);
    EXPECT_TRUE(named(QStringLiteral("draftNothingToAllocate")));
}

TEST_F(DraftScreenTest, DateFieldsPickFromTodayAndTheDeadlineFollowsTheDelivery)
{
    openDraft(1200);
    setEntry(QStringLiteral("draftBuyer"), QStringLiteral("Nordic Roasters AB"));
    press();
    tick(QStringLiteral("inventory:i1"), true);
    press();
    ASSERT_EQ(screen->step(), ExporterDraftConsignmentScreen::termsStep);
    // Opens the calendar of a field, checks the range it allows and picks a day. A failed ASSERT
    // ends this lambda and not the whole test.
    auto pick = [this](const QString &field, const QDate &expectedFirst, const QDate &day) {
        ASSERT_TRUE(Ui::click(host.get(), field + QStringLiteral("Calendar")));
        auto *picker = Ui::waitFor<DatePickerDialog>(host.get(), QStringLiteral("datePickerDialog"));
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->calendar()->minimumDate(), expectedFirst);
        // The last day is the end of the tenth year after the clock's year, 2026 + 10, and is the
        // same for both fields.
        EXPECT_EQ(picker->calendar()->maximumDate(), QDate(2036, 12, 31));
        picker->calendar()->setSelectedDate(day);
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("datePickerOk")));
        // The picker hands its date back once its modal has closed, from the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Ui::find(host.get(), QStringLiteral("datePickerDialog")); }, 5000));
        settle();
    };
    // Delivery can be picked from the current day of the fake clock, 2 March.
    pick(QStringLiteral("draftDeliveryDate"), QDate(2026, 3, 2), QDate(2026, 4, 9));
    EXPECT_EQ(host->findChild<QLineEdit *>(QStringLiteral("draftDeliveryDate"))->text(), QStringLiteral("2026-04-09"));
    // The deadline's first day is now the delivery day just picked, 9 April and no longer 2 March,
    // so the calendar cannot offer a deadline before delivery.
    pick(QStringLiteral("draftPaymentDeadline"), QDate(2026, 4, 9), QDate(2026, 5, 2));
    EXPECT_EQ(host->findChild<QLineEdit *>(QStringLiteral("draftPaymentDeadline"))->text(), QStringLiteral("2026-05-02"));
}

TEST_F(DraftScreenTest, TheCatalogueOpensCreateOrEditByTheValuesGiven)
{
    answer(QStringLiteral("get_exporter_consignment_review"), kDraftEditReview);
    answer(QStringLiteral("list_exporter_inventory_for_draft_edit"), QJsonArray());
    // The registry is shared by the whole program. It is emptied before the pages are registered
    // and again at the end, so that this test neither inherits entries nor leaves its own behind.
    PageRegistry::clear();
    PageCatalogue::registerAll();
    // Both spellings of the id open an edit, while no id or a blank one opens a new draft.
    const std::pair<QVariantMap, bool> cases[] = {
        {{}, false},
        {{{QStringLiteral("consignmentId"), QStringLiteral("c-7")}}, true},
        {{{QStringLiteral("consignment_id"), QStringLiteral("c-7")}}, true},
        {{{QStringLiteral("consignmentId"), QStringLiteral("  ")}}, false},
    };
    for (const auto &[values, editing] : cases) {
        // The page is built without a parent, so the unique_ptr owns it and deletes it at the end
        // of the round.
        std::unique_ptr<QWidget> page(PageRegistry::build(QStringLiteral("ExporterDraftConsignmentScreen"), values, nullptr));
        auto *draft = qobject_cast<ExporterDraftConsignmentScreen *>(page.get());
        ASSERT_TRUE(draft);
        EXPECT_EQ(draft->isEditing(), editing);
        // The load is waited for because the page is deleted right after, and its requests should
        // not still be running then.
        ASSERT_TRUE(waitUntil([draft] { return !draft->isLoading(); }));
    }
    PageRegistry::clear();
}

TEST_F(DraftScreenTest, InTheWorkstationPaneASavedEditShowsTheConsignmentsView)
{
    answer(QStringLiteral("get_exporter_consignment_review"), kDraftEditReview);
    // Unlike in the tests above, i9 is offered here too, so both stored reservations are valid and
    // the draft can be saved unchanged.
    answer(QStringLiteral("list_exporter_inventory_for_draft_edit"),
           QJsonArray{draftStockLine("i1", "AA", 600, 10, "reserved"), draftStockLine("i9", "AA", 120, 2, "reserved")});
    answer(QStringLiteral("update_exporter_draft_consignment"), QJsonObject{{"exporter_consignment_id", "c-7"}});
    // The form needs a host with the workstation pane around its navigator, so this test builds
    // its own and does without openDraft().
    host = std::make_unique<QWidget>();
    host->resize(1100, 860);
    auto *layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *paneNavigator = new Navigator;
    layout->addWidget(new ExporterDesktopPaneScope(paneNavigator));
    AppState *s = state.get();
    paneNavigator->pushPage(QStringLiteral("ExporterDraftConsignmentScreen"), [this, s](QWidget *parent) {
        screen = new ExporterDraftConsignmentScreen(*s, QStringLiteral("c-7"), parent);
        return screen.data();
    });
    host->show();
    ASSERT_TRUE(waitUntil([this] { return screen && !screen->isLoading(); }));
    settle();
    // The pane has its own title: no app bar of the form's.
    EXPECT_FALSE(host->findChild<ExporterAppBar *>());
    // Three presses lead through buyer, stock and terms to the confirm step, with the loaded
    // values alone.
    for (int i = 0; i < 3; ++i)
        press();
    ASSERT_EQ(screen->step(), ExporterDraftConsignmentScreen::confirmStep) << snackText().toStdString();
    // Both reservations count: 300 + 120 kg and 5 + 2 bags.
    EXPECT_EQ(reviewValue(QStringLiteral("Total reserved")), QStringLiteral("420.0 kg \u00B7 7 bags"));
    // The view is set to the draft first, so that the change to the consignments view can come
    // from nothing but the save.
    state->exporterDesktopView = ExporterDesktopView::draftConsignment;
    press();
    ASSERT_TRUE(waitUntil([this] { return state->exporterDesktopView == ExporterDesktopView::consignments; }));
    EXPECT_EQ(calls.value(QStringLiteral("update_exporter_draft_consignment")).value(0).value("p_lines").toArray().size(), 2);
}

// The review added the typed bags cast straight to an integer: 1e300 or 9.3e18 was
// undefined, and a line holding every bag of an INT64_MAX stock passed the check.
TEST(DraftConsignmentRulesTest, BagsOutsideTheIntegersCountNone)
{
    // An entry that is no number, or is too large for a 64-bit integer, is shown as 0 bags.
    for (const char *text : {"1e300", "-1e300", "nan", "9.3e18", "inf", "seven"})
        EXPECT_EQ(DraftConsignmentRules::bagsShown(QString::fromLatin1(text)), 0) << text;
    EXPECT_EQ(DraftConsignmentRules::bagsShown(QStringLiteral(" 12 ")), 12);
    // What is shown drops the fraction, 7.9 to 7, whereas checkLine() refuses a fraction outright.
    EXPECT_EQ(DraftConsignmentRules::bagsShown(QStringLiteral("7.9")), 7);
    // The stock holds the largest 64-bit count, 9223372036854775807, so a typed count cannot be
    // refused merely for being more than a small stock.
    const QVariantMap line{{QStringLiteral("coffee_grade"), QStringLiteral("AA")},
                           {QStringLiteral("current_weight_kg"), 400.5},
                           {QStringLiteral("current_bag_count"), std::numeric_limits<qint64>::max()}};
    EXPECT_FALSE(DraftConsignmentRules::checkLine(line, QStringLiteral("AA"), QStringLiteral("100"), QStringLiteral("9.3e18")));
    // This is one more than the stock. As a double the stock rounds up to this very number, so a
    // comparison in doubles would find the two equal; the entry has to be refused for not fitting
    // the integer.
    EXPECT_FALSE(DraftConsignmentRules::checkLine(line, QStringLiteral("AA"), QStringLiteral("100"), QStringLiteral("9223372036854775808")));
}
