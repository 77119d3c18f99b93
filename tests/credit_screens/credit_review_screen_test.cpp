// The credit request review page: its rules as case tables, and the page with its
// decision dialogs against the fake backend.
#include "agrovet/agrovet_operator_screens_fixture.h"
#include "services/app_state.h"

#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "screens/credit/credit_decision_dialogs.h"
#include "screens/credit/credit_request_detail_rules.h"
#include "screens/credit/credit_request_detail_screen.h"
#include "screens/credit/credit_requests_screen.h"
#include "screens/credit/credit_review_dialogs.h"
#include "support/visual_checks.h"
#include "widgets/app_icon.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace CR = CreditRequestDetailRules;
using Audience = CreditRequestReviewAudience;

namespace {

// Dereferences the parse result without testing it, so callers must pass a literal that parses.
// The tables keep amounts as text and convert here, which lets the tests compare exact Money
// values instead of doubles.
Money reviewMoney(const char *text)
{
    return *Money::parse(QString::fromUtf8(text));
}

// Builds the scope that the page would otherwise get from its loads, so the rules can be tested
// without a page or a backend. The authority defaults to cooperative finance, and a test that
// needs the store to decide has to name it.
CR::ReviewScope reviewScope(bool loading, bool policy, const char *authority = "cooperative_finance")
{
    CR::ReviewScope scope;
    scope.loadingScope = loading;
    scope.isPolicyScoped = policy;
    scope.approvalAuthority = QString::fromUtf8(authority);
    return scope;
}

} // namespace

// Runs storeReview over whole requests and compares the three results shown to a reviewer: what is
// still available, the risk wording and its colour. The score and the limit before debt are
// checked separately after the loop.
TEST(CreditReviewRulesTest, StoreReviewCardLimitAvailableAndRisk)
{
    struct Case {
        const char *kyc;
        // Land and harvest feed the limit together. 2 ha and 1000 kg give 60000, while zero for
        // both still leaves a verified farmer 15000.
        double hectares;
        double kilograms;
        double debt;
        double total;
        // The limit less the debt, never below zero. In the first row 60000 - 5000 gives 55000; in
        // the last row a debt of 90000 outweighs the limit and the result is 0, not a negative
        // amount.
        const char *available;
        const char *risk;
        CR::Tone tone;
    };
    // Rows one and two share land and harvest, so the drop from 55000 to 0 comes from the KYC
    // status and not from the debt, which is even lower in row two. Rows three and four sit on
    // either side of 15000: 14000 still fits but is High Risk, 16000 is Limit Exceeded. The three
    // spellings of "verified" show that case does not matter.
    const Case cases[] = {
        {"Verified", 2, 1000, 5000, 20000, "55000", "Low Risk", CR::Tone::green},
        {"pending", 2, 1000, 0, 100, "0", "Limit Exceeded", CR::Tone::red},
        {"verified", 0, 0, 0, 14000, "15000", "High Risk", CR::Tone::red},
        {"verified", 0, 0, 0, 16000, "15000", "Limit Exceeded", CR::Tone::red},
        {"VERIFIED", 4.5, 1000, 90000, 10, "0", "Limit Exceeded", CR::Tone::red},
    };
    for (const Case &c : cases) {
        // The keys are those of a financing request, so each row goes through the same map lookups
        // as real data. Numbers enter as doubles and come out as Money.
        const QVariantMap request{{"kyc_status", c.kyc}, {"land_hectares", c.hectares}, {"harvest_kg", c.kilograms},
                                  {"outstanding_debt", c.debt}, {"total_cost", c.total}};
        const CR::StoreReview review = CR::storeReview(request);
        EXPECT_EQ(review.available, reviewMoney(c.available)) << c.kyc << " " << c.total;
        EXPECT_EQ(review.risk, QString::fromUtf8(c.risk)) << c.kyc << " " << c.total;
        EXPECT_EQ(review.badge, c.tone) << c.kyc << " " << c.total;
    }
    // Only a lower bound is fixed for the score, so its weights may move as long as a verified
    // farmer with this land and harvest stays at 700 or more.
    EXPECT_GE(CR::storeReview({{"kyc_status", "Verified"}, {"land_hectares", 2}, {"harvest_kg", 1000}}).score, 700);
    // The limit is the amount before any debt is taken off. That is why it reads 60000 here, while
    // the first table row, with the same farm and a debt of 5000, has 55000 available.
    EXPECT_EQ(CR::storeReview({{"kyc_status", "Verified"}, {"land_hectares", 2}, {"harvest_kg", 1000}}).limit,
              reviewMoney("60000"));
}

// Fixes the wording and colour of the policy exposure label, then the helpers behind the policy
// card: whether a cart fits, what was available before it, the cap and exposure texts, and the
// fill of the bar. The colour is looked up from the label text, so a reworded label has to be
// changed in labelTone as well.
TEST(CreditReviewRulesTest, ExposureLabelsAndTheirColours)
{
    struct Case {
        const char *context;  // extra keys over a cap of 50000
        const char *kyc;
        const char *label;
        CR::Tone tone;
    };
    // The rows also fix which rule wins. 60000 is above both the 20000 available and the 50000
    // cap, and the cap is what gets named. Frozen credit and incomplete KYC win although 20000 is
    // available. Near limit and Tight headroom both have a difference of 1000 between the two
    // amounts, so that difference alone does not choose the label. Half a cent over the available
    // amount is still within the limit, two cents over is not.
    const Case cases[] = {
        {R"({"available_credit":20000,"this_request_amount":10000})", "Verified", "Within policy limit", CR::Tone::green},
        {R"({"available_credit":4000,"this_request_amount":3000})", "Verified", "Near limit", CR::Tone::amber},
        {R"({"available_credit":10000,"this_request_amount":9000})", "Verified", "Tight headroom", CR::Tone::amber},
        {R"({"available_credit":20000,"this_request_amount":60000})", "Verified", "Above policy cap", CR::Tone::red},
        {R"({"available_credit":20000,"this_request_amount":20000.005})", "Verified", "Within policy limit", CR::Tone::green},
        {R"({"available_credit":20000,"this_request_amount":20000.02})", "Verified", "Limit fully used", CR::Tone::red},
        {R"({"available_credit":-1,"this_request_amount":1})", "Verified", "Limit fully used", CR::Tone::red},
        {R"({"available_credit":20000,"is_frozen":true})", "Verified", "Credit frozen", CR::Tone::red},
        {R"({"available_credit":20000})", "Pending", "KYC incomplete", CR::Tone::red},
        {R"({"available_credit":20000,"checkout_cap":0})", "Verified", "No policy limit", CR::Tone::green},
    };
    for (const Case &c : cases) {
        // Each row starts from a cap of 50000 and lays its own keys on top. insert replaces an
        // existing key, which is how the last row turns the cap into 0 and gets "No policy limit".
        QVariantMap context{{"checkout_cap", 50000}};
        const QVariantMap extra = QJsonDocument::fromJson(QByteArray(c.context)).object().toVariantMap();
        // Keys are copied one at a time because a row may add to the base context or override it.
        // A row without this_request_amount leaves the key absent and does not set it to zero.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            context.insert(it.key(), it.value());
        // The last argument is the request's own total. It is the same 1000 for all rows, so the
        // differences between labels come from the context and the KYC status.
        const QString label = CR::policyExposureLabel(context, QString::fromUtf8(c.kyc), reviewMoney("1000"));
        EXPECT_EQ(label, QString::fromUtf8(c.label)) << c.context;
        EXPECT_EQ(CR::labelTone(label), c.tone) << c.context;
    }
    // Frozen: the amber fit message whatever the amounts; no cap: an empty bar.
    EXPECT_FALSE(CR::policyFits({{"available_credit", 90000}, {"is_frozen", true}}, QStringLiteral("Verified"), reviewMoney("1")));
    // available_credit is what remains after this request. With 0 left and a request of 1000, 0 +
    // 1000 = 1000 was available before it, which exactly covers the cart.
    EXPECT_TRUE(CR::policyFits({{"available_credit", 0}}, QStringLiteral("verified"), reviewMoney("1000")))
        << "available before this request is what was left plus the request";
    // Without either available amount the headroom is unknown: no fit is claimed and no
    // amount is made up from the request.
    EXPECT_EQ(CR::policyAvailableBefore({{"checkout_cap", 50000}}, reviewMoney("2000")), std::nullopt);
    // An unknown headroom counts as not fitting, even though the cap of 50000 is far above the
    // 2000 asked for. The cap is no substitute for an available amount.
    EXPECT_FALSE(CR::policyFits({{"checkout_cap", 50000}}, QStringLiteral("verified"), reviewMoney("2000")));
    // An explicit amount from before the request is taken as it stands. Adding the request again
    // would turn 900 into 2900 and overstate the headroom.
    EXPECT_EQ(CR::policyAvailableBefore({{"available_before_this_request", 900}}, reviewMoney("2000")), reviewMoney("900"));
    // Missing and zero must stay apart in these texts: an absent amount reads as a dash, a cap of
    // 0 reads as KES 0. The last row has neither key and shows two dashes.
    const struct {
        const char *context;
        const char *cap;
        const char *exposure;
    } texts[] = {
        {R"({"checkout_cap":50000,"credit_exposure":28000})", "KES 50,000", "Exposure KES 28,000 of KES 50,000 cap"},
        {R"({"checkout_cap":50000})", "KES 50,000", "Exposure — of KES 50,000 cap"},
        {R"({"checkout_cap":0,"credit_exposure":500})", "KES 0", "Exposure KES 500 of KES 0 cap"},
        {R"({})", "—", "Exposure — of — cap"},
    };
    for (const auto &c : texts) {
        const QVariantMap context = QJsonDocument::fromJson(QByteArray(c.context)).object().toVariantMap();
        EXPECT_EQ(CR::policyCapText(context), QString::fromUtf8(c.cap)) << c.context;
        EXPECT_EQ(CR::policyExposureLine(context), QString::fromUtf8(c.exposure)) << c.context;
    }
    // A cap of 0 would mean dividing by zero, so the bar is simply empty even when there is
    // exposure.
    EXPECT_EQ(CR::policyUtilisation({{"checkout_cap", 0}, {"credit_exposure", 10}}), 0.0);
    // 250 over a cap of 100 would be 2.5. The share is held at 1.0 so that the bar cannot run past
    // its end.
    EXPECT_EQ(CR::policyUtilisation({{"checkout_cap", 100}, {"credit_exposure", 250}}), 1.0);
}

// Fixes who may do what with a request. Each row combines a request state, a scope and an
// audience, and expects one main decision, one notice, two optional actions and the banner
// wording. A new state or audience rule belongs here as a row before the page relies on it.
TEST(CreditReviewRulesTest, ActionsByAudienceScopeAndState)
{
    struct Case {
        const char *name;
        const char *state;
        // True while the page does not yet know whether a cooperative policy applies. The policy
        // and authority values in the scope are not final then.
        bool loading;
        bool policy;
        // Who approves under a policy. The rows for direct requests carry the default value, and
        // it has no effect on what the operator may do there.
        const char *authority;
        Audience audience;
        // 4000 repaid leaves 6000 owed, 10000 leaves nothing. An approved direct request offers
        // the operator a repayment in the first case and no decision in the second.
        double repaid;  // of a total of 10000
        // Decision and notice are independent. An approved direct request that is still loading
        // has both a repayment to record and the loading notice.
        CR::Decision decision;
        CR::Notice notice;
        bool counterOffer;
        // True in a single row: finance looking at a disbursed policy request that still has debt.
        // The operator does not get it, and neither does finance on a direct request.
        bool policyReturn;
        const char *banner;
    };
    const Audience op = Audience::agrovetOperator;
    const Audience fin = Audience::cooperativeFinance;
    // A pending request gets no decision while its scope loads, because approving it as direct
    // could bypass the cooperative. Repayment on an approved request stays open during loading but
    // is gone once the request is disbursed. A counter-offer is possible in all the pending rows,
    // also for an audience that cannot decide, and in none of the later states.
    const Case cases[] = {
        {"operator, policy, finance decides", "pending", false, true, "cooperative_finance", op, 0, CR::Decision::none,
         CR::Notice::awaitingFinance, true, false, "Pending Approval"},
        {"finance, policy, finance decides", "pending", false, true, "cooperative_finance", fin, 0,
         CR::Decision::financeRejectApprove, CR::Notice::none, true, false, "Pending cooperative finance approval"},
        {"operator, policy, store decides", "pending_approval", false, true, "agrovet_operator", op, 0,
         CR::Decision::operatorRejectApprove, CR::Notice::none, true, false, "Pending your store approval"},
        {"finance, policy, store decides", "pending", false, true, "agrovet_operator", fin, 0, CR::Decision::none,
         CR::Notice::none, true, false, "Pending your store approval"},
        {"finance, direct", "pending", false, false, "cooperative_finance", fin, 0, CR::Decision::none, CR::Notice::none, true,
         false, "Pending Approval"},
        {"operator, direct", "pending", false, false, "cooperative_finance", op, 0, CR::Decision::operatorRejectApprove,
         CR::Notice::none, true, false, "Pending Approval"},
        {"operator while the scope loads", "pending", true, false, "cooperative_finance", op, 0, CR::Decision::none,
         CR::Notice::loading, true, false, "Pending Approval"},
        {"operator, approved direct with debt", "approved", false, false, "cooperative_finance", op, 4000,
         CR::Decision::recordRepayment, CR::Notice::none, false, false, "Approved • Ready for Pickup"},
        {"operator, approved direct while loading", "approved", true, false, "cooperative_finance", op, 0,
         CR::Decision::recordRepayment, CR::Notice::loading, false, false, "Approved • Ready for Pickup"},
        {"operator, approved direct, all repaid", "approved", false, false, "cooperative_finance", op, 10000,
         CR::Decision::none, CR::Notice::none, false, false, "Approved • Ready for Pickup"},
        {"finance, approved direct with debt", "approved", false, false, "cooperative_finance", fin, 0, CR::Decision::none,
         CR::Notice::none, false, false, "Approved • Ready for Pickup"},
        {"operator, approved policy", "approved", false, true, "agrovet_operator", op, 0, CR::Decision::none,
         CR::Notice::storeApproved, false, false, "Approved • Ready for Pickup"},
        {"finance, approved policy", "approved", false, true, "cooperative_finance", fin, 0, CR::Decision::none,
         CR::Notice::financeApproved, false, false, "Approved • Ready for Pickup"},
        {"finance, disbursed policy with debt", "disbursed", false, true, "cooperative_finance", fin, 0, CR::Decision::none,
         CR::Notice::none, false, true, "Disbursed & Collected"},
        {"operator, disbursed policy while loading", "disbursed", true, true, "cooperative_finance", op, 0, CR::Decision::none,
         CR::Notice::loading, false, false, "Disbursed & Collected"},
        {"operator, disbursed direct with debt", "disbursed", false, false, "cooperative_finance", op, 4000,
         CR::Decision::none, CR::Notice::none, false, false, "Disbursed & Collected"},
        {"operator, disbursed direct, all repaid", "disbursed", false, false, "cooperative_finance", op, 10000,
         CR::Decision::none, CR::Notice::none, false, false, "Disbursed & Collected"},
        {"operator, disbursed direct while loading", "disbursed", true, false, "cooperative_finance", op, 0,
         CR::Decision::none, CR::Notice::loading, false, false, "Disbursed & Collected"},
        {"finance, disbursed direct with debt", "disbursed", false, false, "cooperative_finance", fin, 0, CR::Decision::none,
         CR::Notice::none, false, false, "Disbursed & Collected"},
        {"declined reads as pending wording without actions", "declined", false, false, "cooperative_finance", op, 0,
         CR::Decision::none, CR::Notice::none, false, false, "Pending Approval"},
        {"rejected", "rejected", false, false, "cooperative_finance", op, 0, CR::Decision::none, CR::Notice::none, false, false,
         "Rejected"},
    };
    for (const Case &c : cases) {
        // The request carries no approval_authority of its own, so in the rows that are not
        // loading the authority can only come from the scope. The fixed total of 10000 makes the
        // repaid column readable as a share.
        const QVariantMap request{{"approval_status", c.state}, {"total_cost", 10000}, {"amount_repaid", c.repaid}};
        const CR::ReviewScope scope = reviewScope(c.loading, c.policy, c.authority);
        const CR::Actions actions = CR::actionsFor(request, scope, c.audience);
        EXPECT_EQ(actions.decision, c.decision) << c.name;
        EXPECT_EQ(actions.notice, c.notice) << c.name;
        EXPECT_EQ(actions.counterOffer, c.counterOffer) << c.name;
        EXPECT_EQ(actions.policyReturn, c.policyReturn) << c.name;
        // The banner is worked out from the derived state and not from the actions, so both are
        // checked from the same inputs. This is where a banner that disagrees with the offered
        // buttons would show up.
        EXPECT_EQ(CR::statusBanner(CR::derive(request, scope, c.audience)).text, QString::fromUtf8(c.banner)) << c.name;
    }
    // While the scope loads the request's own authority counts (default cooperative finance).
    EXPECT_EQ(CR::derive({}, reviewScope(true, false), Audience::agrovetOperator).authority, QStringLiteral("cooperative_finance"));
    // The scope says "x" here and is ignored, since a scope that is still loading is only a
    // placeholder. Once loaded, the scope's authority is the one that counts, as the table rows
    // show.
    EXPECT_EQ(CR::derive({{"approval_authority", "agrovet_operator"}}, reviewScope(true, false, "x"), Audience::agrovetOperator)
                  .authority,
              QStringLiteral("agrovet_operator"));
    // A request without any status counts as pending, so a sparse row is still reviewed instead of
    // being treated as decided.
    EXPECT_EQ(CR::stateOf({}), QStringLiteral("pending_approval"));
}

// Covers the texts and small conversions of the page: cart lines and their stock, category icons,
// note groups, farm totals, dates and the amounts the dialogs start with. Most of the cases use
// partial data, because a request may lack nearly any of these keys.
TEST(CreditReviewRulesTest, ItemLinesNotesAndFarmTexts)
{
    // One line built from a request without cart lines: stock 45 when nothing tells otherwise.
    const QList<CR::ItemLine> single = CR::itemLines({{"item_name", " DAP "}, {"quantity", 0}, {"total_cost", 1200}}, {});
    // Asserted and not just expected, because first() on an empty list is not allowed and would
    // end the whole test run.
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(single.first().name, QStringLiteral("DAP"));
    EXPECT_EQ(single.first().unitPrice, reviewMoney("1200")) << "quantity 0: the total is the unit price";
    EXPECT_EQ(CR::stockChip(single.first().stock).text, QStringLiteral("In Stock (45 units)"));
    // The quantity is printed as 0 even though the price was worked out from the total. The line
    // reports what the request holds and does not correct it to 1.
    EXPECT_EQ(CR::itemLineDetails(single.first()), QStringLiteral("Not provided • 0 unit(s) @ KES 1,200"));
    const QList<CR::ItemLine> one = CR::itemLines({{"item_name", "DAP"}, {"quantity", 1}, {"total_cost", 1200}}, {});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(CR::itemLineDetails(one.first()), QStringLiteral("Not provided • 1 unit(s) @ KES 1,200"));
    // The language is held in one application-wide object, so this change reaches code far outside
    // the test. The checks up to the reset are expectations that do not return early, which makes
    // sure the reset below is reached.
    AppState::instance().language = QStringLiteral("Kiswahili"); // the review's lines stay English
    EXPECT_EQ(CR::itemLineDetails(one.first()), QStringLiteral("Not provided • 1 unit(s) @ KES 1,200"));
    // Put back because the setting outlives this test, and later tests in the same process compare
    // English texts.
    AppState::instance().language = QStringLiteral("English");

    // The category icon: the first word found wins.
    const struct {
        // The order is that of the rules, not of the words in the category: "Seed fertilizer"
        // begins with seed but gets the fertilizer icon. Plural forms and longer phrases match
        // too, so the lookup searches inside the text. A category without a known word, such as
        // Tools, gets the inventory box.
        const char *category;
        const char *icon;
    } icons[] = {{"Fertilizers", "grass"},           {"Seed fertilizer", "grass"}, {"Maize Seeds", "eco"},
                 {"Pesticides", "sanitizer"},        {"Crop protection", "sanitizer"},
                 {"Animal feed", "pets"},            {"Vet supplies", "pets"},     {"Tools", "inventory_box"}};
    for (const auto &c : icons)
        EXPECT_EQ(CR::categoryIcon(QString::fromUtf8(c.category)).name, QString::fromLatin1(c.icon)) << c.category;
    EXPECT_EQ(CR::categoryIcon(QStringLiteral("Pesticides")).colour, QColor(0x2563EB));
    // A wrong icon name would still be a valid string and pass the table above. This asks the icon
    // set itself whether the name can be drawn.
    EXPECT_TRUE(AppIcon::exists(CR::categoryIcon(QStringLiteral("Pesticides")).name));

    // The two products name their identifier differently, product_id and id, and the second has no
    // stock quantity. That gives the cart lines one product with a known stock and one without.
    const QList<QVariantMap> catalog{{{"product_id", "P-1"}, {"name", "Urea"}, {"stock_quantity", 7}},
                                     {{"id", "P-2"}, {"name", "Maize seed"}}};
    // The lines are incomplete in different ways: the first has no name or total, the second no
    // quantity or price, the third no product. What they lack has to come from the catalogue, from
    // the line's other values or from the request around them.
    const QVariantMap cart{{"total_cost", 3000}, {"quantity", 3}, {"category", "Fertilizers"},
                           {"cart_items", QVariantList{QVariantMap{{"product_id", "P-1"}, {"quantity", 2}, {"unit_price", 1000}},
                                                       QVariantMap{{"name", "maize SEED"}, {"stock", 3}},
                                                       QVariantMap{{"item_name", "Hoe"}, {"quantity", 1}, {"total_cost", 500}},
                                                       QStringLiteral("not a line")}}};
    const QList<CR::ItemLine> lines = CR::itemLines(cart, catalog);
    // Four entries go in and three lines come out: the plain string is not a map and is dropped.
    // The size has to be right before the lines are read by index.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].stock, 7);
    // The line has no total of its own, so it is 2 units at 1000 each.
    EXPECT_EQ(lines[0].total, reviewMoney("2000"));
    EXPECT_EQ(lines[1].stock, 3) << "a product without stock_quantity gives nothing; the line's own stock counts";
    EXPECT_EQ(lines[1].unitPrice, reviewMoney("1000")) << "the request's total over its quantity";
    EXPECT_EQ(lines[2].name, QStringLiteral("Hoe"));
    EXPECT_EQ(lines[2].total, reviewMoney("500"));
    // The hoe has no category and takes the request's. A line therefore shows a category even when
    // just the request as a whole was classified.
    EXPECT_EQ(lines[2].category, QStringLiteral("Fertilizers"));
    // 10 units already count as low, while the 45 above read as in stock. A change of the
    // threshold has to keep these two on different sides.
    EXPECT_EQ(CR::stockChip(10).text, QStringLiteral("Low Stock (10 units left)"));
    EXPECT_EQ(CR::stockChip(0).tone, CR::Tone::red);

    // A present but empty list wins over the fallback key.
    const QList<CR::NoteGroup> groups = CR::noteGroups({{"approval_notes", QVariantList{}}, {"notes", "ignored"},
                                                        {"adjustment_notes", QVariantList{" a ", "", "  "}},
                                                        {"rejection_reason", "Too much"}});
    // The empty approval list makes no group, and its fallback "notes" is not consulted, so two
    // groups remain. Of the three adjustment notes one survives: " a " is trimmed, and the empty
    // and blank ones are dropped.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].title, QStringLiteral("Pickup Fulfilment Adjustment"));
    EXPECT_EQ(groups[0].values, QStringList{QStringLiteral("a")});
    // The rejection reason is a single string in the request and is wrapped as a list with one
    // value, so all groups can be drawn the same way.
    EXPECT_EQ(groups[1].values, QStringList{QStringLiteral("Too much")});
    EXPECT_TRUE(CR::noteGroups({}).isEmpty());

    // Hectares have two decimals, and one plot is singular. The harvest text below drops decimals
    // it does not need, groups thousands, and uses the plural for zero batches.
    EXPECT_EQ(CR::mappedLandText(1.5, 1), QStringLiteral("1.50 ha · 1 plot"));
    EXPECT_EQ(CR::mappedLandText(3, 2), QStringLiteral("3.00 ha · 2 plots"));
    EXPECT_EQ(CR::recordedHarvestText(1234.5, 1), QStringLiteral("1,234.5 kg · 1 batch"));
    EXPECT_EQ(CR::recordedHarvestText(80, 0), QStringLiteral("80 kg · 0 batches"));
    // Without any date the application reads as made today. With one, the date is printed with its
    // time as given.
    EXPECT_EQ(CR::applicationDate({}), QStringLiteral("Today"));
    EXPECT_EQ(CR::applicationDate({{"issued_at", "2026-03-04T09:05:00"}}), QStringLiteral("04 Mar 2026, 09:05"));
    // A timestamp that cannot be read falls back to a sentence that is true without a date, so the
    // raw text never reaches the page.
    EXPECT_EQ(CR::handoverTime({{"disbursed_at", "garbled"}}), QStringLiteral("Handover Complete"));
    EXPECT_EQ(CR::harvestDueText({}), QStringLiteral("Due on Harvest (Not available)"));
    // The milestone is half of the total: 10000 gives 5,000.
    EXPECT_EQ(CR::milestoneAmount({{"total_cost", 10000}}), QStringLiteral("KES 5,000"));

    // Repayment prefill without decimals; the return prefill never above what may be returned.
    EXPECT_EQ(CR::repaymentPrefill(reviewMoney("1499.60")), QStringLiteral("1500"));
    // The cents are cut off here, unlike the repayment above. 1499.60 rounded to 1500 would be
    // more than may be returned, and the return dialog would then offer an amount that is refused.
    EXPECT_EQ(CR::returnPrefill(reviewMoney("1499.60")), QStringLiteral("1499"));
    // A whole amount passes through unchanged, so cutting off the cents does not also take away a
    // shilling.
    EXPECT_EQ(CR::returnPrefill(reviewMoney("1500")), QStringLiteral("1500"));
}

namespace {

// One id shared by the seeded row, the queue summary and the expected procedure bodies. Because
// they all use it, a request sent for the wrong row shows up as a mismatch.
constexpr const char *kReviewFinancingId = "5b6c7d8e-9f01-4a2b-8c3d-4e5f60718293";

// The review page of the operator (or finance) over the operator fixture's window.
class CreditReviewScreenTest : public AgrovetOperatorScreenTest
{
protected:
    // Prepares a farmer whose figures repeat the first rule case: verified, 2 ha, 1000 kg and 5000
    // outstanding. The page should therefore show 60000 - 5000 = 55000. A test that needs other
    // farm or policy data registers its own answer later, which takes the place of the one given
    // here.
    void SetUp() override
    {
        // Comes first because the answers and tables below are registered on the fake backend of
        // the base fixture.
        AgrovetOperatorScreenTest::SetUp();
        m_backend.table(QStringLiteral("agrovet_credit_repayments"));
        m_backend.table(QStringLiteral("plots"));
        m_backend.table(QStringLiteral("harvest_batches"));
        answer(QStringLiteral("get_farmer_phone_for_otp"), AgrovetTest::obj(R"({"phone":"+254711000111","store_name":"Tumaini Agrovet"})"));
        answer(QStringLiteral("get_farmer_credit_review_farm_records"),
               AgrovetTest::obj(R"({"land_hectares":2,"harvest_kg":1000,"plot_count":1,"harvest_batch_count":3,
                                   "plot_records":[],"harvest_records":[],"scope":{"label":"Othaya Farmers Cooperative"}})"));
        // Keeps the body of each message the page sends and reports success. Tests count the
        // entries to see that an approval sent one message, and read the text to check what the
        // farmer is told.
        m_backend.onFunction(QStringLiteral("send-sms"), [this](const FakeRequest &request) {
            m_sms.append(request.json());
            return FakeReply::json(200, AgrovetTest::obj(R"({"ok":true})"));
        });
        // The phone number ties the records together: the same one is in the seeded request and in
        // the answer of the phone lookup. Changing it in one place would detach the KYC profile
        // from the request.
        m_backend.table(QStringLiteral("farmer_kyc_profiles"))
            .insert(AgrovetTest::obj(R"({"user_phone":"+254711000111","kyc_status":"Verified","outstanding_credit":5000,
                                        "primary_commodity":"Coffee"})"));
        // The handlers are shared by the whole process. Clearing them before and after each test
        // keeps a replaced dialog from one test out of the next.
        CreditReviewDialogs::handlers() = {};
    }
    void TearDown() override
    {
        CreditReviewDialogs::handlers() = {};
        AgrovetOperatorScreenTest::TearDown();
    }
    // A financing row (also the queue's only entry) with `extra` over a pending direct request.
    QVariantMap seed(const char *extra = "{}")
    {
        // The default row has no organization_id, which is what makes it a direct request. Policy
        // tests add that key through `extra`. The total matches 2 units at 1000.
        QJsonObject row = AgrovetTest::obj(R"({"approval_status":"pending_approval","status":"Pending","quantity":2,
            "unit_price":1000,"total_cost":2000,"item_name":"Urea 50kg","category":"Fertilizers","order_id":"checkout_9_store_op",
            "farmer_phone":"+254711000111","farmer_name":"Wanjiru Kamau","issued_at":"2026-03-04T09:05:00",
            "expected_harvest":"Oct 2026","agrovet_id":"store_op","created_at":"2026-03-04T09:05:00"})");
        row.insert(QStringLiteral("id"), QString::fromUtf8(kReviewFinancingId));
        const QJsonObject more = AgrovetTest::obj(extra);
        // Keys in `extra` replace those of the default row, so a test can move the request to
        // another state with just the keys that differ.
        for (auto it = more.constBegin(); it != more.constEnd(); ++it)
            row.insert(it.key(), it.value());
        // Adds a row and does not replace one. A test that seeds a second time has to clear this
        // table first, or two rows with the same id would be left.
        m_backend.table(QStringLiteral("agrovet_input_financing")).insert(row);
        // The queue reads summaries from a procedure while the review works on the financing row,
        // so the same request has to exist in both shapes. Status, total and id are taken from the
        // row after `extra` is applied, which keeps the two from contradicting each other.
        QJsonObject summary = AgrovetTest::obj(R"({"item_summary":"Urea 50kg","masked_phone":"+254711000111",
                                                   "items":[{"name":"Urea 50kg","quantity":2,"unit_price":1000,"total_cost":2000}]})");
        summary.insert(QStringLiteral("request_id"), QString::fromUtf8(kReviewFinancingId));
        summary.insert(QStringLiteral("request_status"), row.value(QStringLiteral("approval_status")));
        summary.insert(QStringLiteral("request_total"), row.value(QStringLiteral("total_cost")));
        // Copied only when present: a missing organization_id must stay missing, since a null
        // value is a different input for the code that reads the summary.
        for (const char *key : {"order_id", "amount_repaid", "pickup_otp", "organization_id", "approval_authority"})
            if (row.contains(QLatin1String(key)))
                summary.insert(QLatin1String(key), row.value(QLatin1String(key)));
        answer(QStringLiteral("list_agrovet_credit_requests"), QJsonArray{summary});
        // The first seed links the operator to the store. On later seeds the operator already
        // exists, so the store is loaded again to pick up the new queue answer.
        if (m_backend.table(QStringLiteral("agrovet_operators")).rows().isEmpty()) {
            linkStoreWith({});
        } else {
            runTask(m_state->loadOperatorStore());
            settle();
            // Drops the requests made by the reload, so that a test which looks at the recorded
            // traffic sees just what the page itself caused.
            m_backend.clearRequests();
        }
        QVariantMap request = row.toVariantMap();
        return request;
    }
    // Pushes a review page and returns once its loads have finished, so a test can look at the
    // content straight away. The request must have been seeded before; writing open(seed()) does
    // that, as arguments are evaluated before the call.
    CreditRequestDetailScreen *open(const QVariantMap &request, Audience audience = Audience::agrovetOperator,
                                    bool approveOnLoad = false)
    {
        CreditRequestDetailScreen *screen = push<CreditRequestDetailScreen>([this, request, audience, approveOnLoad](QWidget *parent) {
            return new CreditRequestDetailScreen(*m_state, request, approveOnLoad, audience, parent);
        });
        settleLoads(screen);
        return screen;
    }
    // Waits for the three separate loads of the page: scope, policy context and farm metrics.
    // Looking at the page earlier could catch it in its loading state. When the rounds run out it
    // returns without failing, and the checks that follow then report what is missing.
    void settleLoads(CreditRequestDetailScreen *screen)
    {
        // Each settle handles events, and one of them may destroy the page, so it is held through
        // a pointer that becomes null. That also makes a null screen harmless here: the loop
        // simply does not start.
        QPointer<CreditRequestDetailScreen> page(screen);
        for (int i = 0; i < 1500 && page
                        && (page->scope().loadingScope || page->isLoadingPolicyContext() || page->isRefreshingMetrics());
             ++i)
            settle(10);
        // One more round after the flags have cleared lets the rebuilt widgets be laid out.
        settle();
    }
    // Finds a visible widget by its object name; buttons are the default and labels need
    // find<QLabel>. A null result means absent or hidden, which is what the checks for actions
    // that must not be offered rely on.
    template <typename T = QPushButton>
    T *find(const QString &name) const
    {
        for (T *widget : m_window->findChildren<T *>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    // Looks for a decision dialog from the top-level window, not just below m_window. It does not
    // ask whether the dialog is visible, so a closed one must be gone before a test checks that
    // none is open.
    CreditDecisionForm *form(const QString &name) const
    {
        for (CreditDecisionForm *f : m_window->window()->findChildren<CreditDecisionForm *>(name))
            return f;
        return nullptr;
    }
    // The values of the policy card's three tiles, in order.
    QStringList tileValues(QWidget *root) const
    {
        // The child order stands in for the tile order, so a comparison with the whole list also
        // catches swapped tiles.
        QStringList values;
        for (QLabel *label : root->findChildren<QLabel *>(QStringLiteral("creditDetailTileValue")))
            if (label->isVisible())
                values.append(label->text());
        return values;
    }
    // The value of the visible signal row labelled `label`.
    QString signalValue(QWidget *root, const QString &label) const
    {
        // Rows share one object name and are told apart by their kvLabel property. The value label
        // is looked up inside the matching row, so two signals cannot be mixed up.
        for (QWidget *row : root->findChildren<QWidget *>(QStringLiteral("creditDetailSignalRow")))
            if (row->isVisible() && row->property("kvLabel").toString() == label)
                if (auto *value = row->findChild<QLabel *>(QStringLiteral("creditDetailSignalValue")))
                    return value->text();
        // Empty means that no such row is visible. A row whose amount is unknown returns its dash
        // instead, so the two cases remain distinguishable.
        return QString();
    }
    // Collects the texts for checks by whole label. contains on the list compares complete
    // strings, so a label with extra words around the expected text does not match. The list is a
    // snapshot and has to be taken again after the page changes.
    QStringList labels(QWidget *root) const
    {
        QStringList texts;
        for (QLabel *label : root->findChildren<QLabel *>())
            if (label->isVisible())
                texts.append(label->text());
        return texts;
    }
    // Scrolls the page to its end (the decision area) for a snapshot.
    void scrollToEnd(CreditRequestDetailScreen *screen)
    {
        // The scroll range is known only after layout. Read right after a resize, the maximum
        // could still belong to the old size.
        settle();
        auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("creditDetailScroll"));
        // On failure this leaves the helper but not the test that called it, so the snapshot after
        // it would still be taken.
        ASSERT_NE(scroll, nullptr);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }
    // The message bodies in the order they were sent. It starts empty for each test, as a new
    // fixture object is made every time.
    QList<QJsonObject> m_sms;
};

} // namespace

// Follows the fixture's figures through to the page: review card, farm texts and date, plus the
// buttons an operator gets for a direct request. The finance button has to be absent, since that
// decision belongs to the other audience.
TEST_F(CreditReviewScreenTest, PendingDirectRequestForTheOperator)
{
    CreditRequestDetailScreen *screen = open(seed());
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->scope().isPolicyScoped);
    const QStringList texts = labels(screen);
    EXPECT_TRUE(texts.contains(QStringLiteral("Credit Application Details")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Pending Approval")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Store credit review (non-policy)")));
    EXPECT_TRUE(texts.contains(QStringLiteral("KES 55,000"))) << "limit 60000 less the 5000 outstanding";
    EXPECT_TRUE(texts.contains(QStringLiteral("2.00 ha · 1 plot")));
    EXPECT_TRUE(texts.contains(QStringLiteral("1,000 kg · 3 batches")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Othaya Farmers Cooperative")));
    EXPECT_TRUE(texts.contains(QStringLiteral("04 Mar 2026, 09:05")));
    EXPECT_NE(find(QStringLiteral("creditDetailApprovePin")), nullptr);
    EXPECT_NE(find(QStringLiteral("creditDetailReject")), nullptr);
    EXPECT_NE(find(QStringLiteral("creditDetailCounterOffer")), nullptr);
    EXPECT_EQ(find(QStringLiteral("creditDetailApproveFinance")), nullptr);
    snapshot(QStringLiteral("credit_review_pending_desktop"));
    // The narrow width brings up the phone layout. The same page is resized and not opened again,
    // so this also covers a change of layout on a live page.
    m_window->resize(400, 860);
    settle();
    snapshot(QStringLiteral("credit_review_pending_phone"));
    // At phone size the decision area may lie below the visible part, so a second picture is taken
    // from the end of the page.
    scrollToEnd(screen);
    snapshot(QStringLiteral("credit_review_pending_phone_actions"));
}

// The farmer's KYC line and the KYC signal are in the screen's green when verified and in its
// amber otherwise.
TEST_F(CreditReviewScreenTest, TheKycLineAndSignalTakeTheScreensGreenAndAmber)
{
    // A missing label gives an invalid colour, which does not equal the expected one. The test
    // then fails with a message instead of reading through a null pointer.
    const auto colourOf = [](QLabel *label) { return label ? label->palette().color(label->foregroundRole()) : QColor(); };
    const auto kycSignal = [](QWidget *root) -> QLabel * {
        for (QWidget *row : root->findChildren<QWidget *>(QStringLiteral("creditDetailSignalRow")))
            if (row->isVisible() && row->property("kvLabel").toString() == QLatin1String("KYC"))
                return row->findChild<QLabel *>(QStringLiteral("creditDetailSignalValue"));
        return nullptr;
    };
    CreditRequestDetailScreen *verified = open(seed());
    ASSERT_NE(verified, nullptr);
    EXPECT_EQ(colourOf(find<QLabel>(QStringLiteral("creditDetailKyc"))), QColor(0x22C55E));
    EXPECT_EQ(colourOf(kycSignal(verified)), QColor(0x22C55E));
    // The first page is closed before the second is opened. find takes the first visible match,
    // and a label left over from the verified page could be mistaken for the new one.
    m_navigator->pop();
    settle();

    // Changes the stored profile in place. The page has to read KYC from the backend for the
    // second colour to appear, because the seeded request does not carry a status.
    for (QJsonObject &row : m_backend.table(QStringLiteral("farmer_kyc_profiles")).rows())
        row.insert(QStringLiteral("kyc_status"), QStringLiteral("pending"));
    m_backend.table(QStringLiteral("agrovet_input_financing")).clear();
    CreditRequestDetailScreen *pending = open(seed());
    ASSERT_NE(pending, nullptr);
    QLabel *line = find<QLabel>(QStringLiteral("creditDetailKyc"));
    ASSERT_NE(line, nullptr);
    // Checks the start of the line only; whatever follows the status is left open.
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("KYC: pending"))) << line->text().toStdString();
    EXPECT_EQ(colourOf(line), QColor(0xFFA000));
    EXPECT_EQ(colourOf(kycSignal(pending)), QColor(0xFFA000));
    snapshot(QStringLiteral("credit_review_kyc_pending_desktop"));
    m_window->resize(400, 860);
    settle();
    snapshot(QStringLiteral("credit_review_kyc_pending_phone"));
}

// Walks through three attempts: an incomplete PIN refused in the form, a complete but wrong one
// refused after a check, and the right one. Button, dialog, page, stored row and message count are
// followed all the way, so a double approval would be seen.
TEST_F(CreditReviewScreenTest, PinApprovalApprovesOnceAndClosesThePage)
{
    setApprovalPin(QStringLiteral("2468"));
    CreditRequestDetailScreen *screen = open(seed());
    ASSERT_NE(screen, nullptr);
    find(QStringLiteral("creditDetailApprovePin"))->click();
    settle();
    CreditDecisionForm *dialog = form(QStringLiteral("creditPinApproval"));
    ASSERT_NE(dialog, nullptr);
    auto *pin = dialog->findChild<QLineEdit *>(QStringLiteral("creditPinApprovalPin"));
    pin->setText(QStringLiteral("12"));
    // No settling is needed before the next check. An incomplete PIN is refused during the click
    // itself, without waiting for an answer.
    dialog->confirmButton()->click();
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Please enter a complete 4-digit PIN."));
    pin->setText(QStringLiteral("1111"));
    dialog->confirmButton()->click();
    EXPECT_FALSE(dialog->confirmButton()->isEnabled()) << "one press, one approval";
    // A second press while the first is being checked. Qt ignores click() on a disabled button, so
    // disabling it is what stops the repeat.
    dialog->confirmButton()->click();
    QPointer<CreditDecisionForm> guard(dialog);
    // The button becomes enabled again when the wrong PIN has been answered. The guarded pointer
    // ends the loop if the dialog is destroyed instead.
    for (int i = 0; i < 1000 && guard && !guard->confirmButton()->isEnabled(); ++i)
        settle(10);
    // A wrong PIN must leave the dialog open for another try. This is asserted because the lines
    // below use the raw pointer again.
    ASSERT_TRUE(guard);
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Incorrect Security PIN. Credit authorization failed."));
    pin->setText(QStringLiteral("2468"));
    dialog->confirmButton()->click();
    QPointer<CreditRequestDetailScreen> page(screen);
    for (int i = 0; i < 1500 && page; ++i)
        settle(10);
    EXPECT_FALSE(page) << "the review page closes after the approval";
    EXPECT_EQ(m_backend.table(QStringLiteral("agrovet_input_financing")).rows().first().value("approval_status").toString(),
              QStringLiteral("approved"));
    // One message for the whole sequence: neither the wrong PIN nor the repeated press told the
    // farmer anything.
    EXPECT_EQ(m_sms.size(), 1);
    EXPECT_EQ(notice(), QStringLiteral("Credit request approved successfully! Pickup OTP generated."));
}

// The page can be told to open the PIN dialog as soon as it has loaded. The cases show that this
// wish is not enough: the request must still be pending, and the store must be the one that
// approves.
TEST_F(CreditReviewScreenTest, ApprovalOnLoadOpensOnlyForAPendingRequestTheStoreApproves)
{
    struct Case {
        const char *name;
        const char *row;
        bool opens;
    };
    const Case cases[] = {
        {"pending direct", "{}", true},
        {"pending policy that finance approves", R"({"organization_id":"org-1"})", false},
        {"pending policy that the store approves", R"({"organization_id":"org-1","approval_authority":"agrovet_operator"})", true},
        {"approved", R"({"approval_status":"approved","status":"Approved"})", false},
    };
    // The answer names no authority. The two policy cases therefore differ only in the request's
    // own key: without it finance approves and the dialog stays shut, with agrovet_operator it
    // opens.
    answer(QStringLiteral("get_agrovet_credit_request_policy_context"), AgrovetTest::obj(R"({"is_policy_scoped":true})"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_backend.table(QStringLiteral("agrovet_input_financing")).clear();
        CreditRequestDetailScreen *screen = open(seed(c.row), Audience::agrovetOperator, true);
        ASSERT_NE(screen, nullptr);
        // Opening can be waited for, so that branch ends as soon as the dialog appears. Its
        // absence cannot, so the other branch gives the page a fixed time to do the wrong thing.
        if (c.opens)
            EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return form(QStringLiteral("creditPinApproval")) != nullptr; }, 5000));
        else
            settle(50); // a dialog would have opened by now
        CreditDecisionForm *dialog = form(QStringLiteral("creditPinApproval"));
        EXPECT_EQ(dialog != nullptr, c.opens);
        // Closed as a refusal and given time to go away, as form() would otherwise find this
        // dialog in the next case.
        if (dialog)
            dialog->close(false);
        settle();
        m_navigator->pop();
        settle();
    }
}

// A total of 2000 with 500.40 repaid leaves 1499.60. The test follows that balance from the page
// to the dialog's rounded offer, to the recorded call and to the closing notice.
TEST_F(CreditReviewScreenTest, ApprovedRequestRecordsTheRepaymentItsDialogOffers)
{
    CreditRequestDetailScreen *screen =
        open(seed(R"({"approval_status":"approved","status":"Approved","total_cost":2000,"amount_repaid":500.4,"pickup_otp":"123456"})"));
    ASSERT_NE(screen, nullptr);
    const QStringList texts = labels(screen);
    EXPECT_TRUE(texts.contains(QStringLiteral("KES 500.40")));
    EXPECT_TRUE(texts.contains(QStringLiteral("KES 1,499.60")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Due on Harvest (Oct 2026)")));
    EXPECT_NE(find(QStringLiteral("creditDetailVerifyPickup")), nullptr);
    // The approved banner's sentence reads at 4.5:1 on its pale green (its green accent
    // was about 1.9:1 there).
    QLabel *bannerText = find<QLabel>(QStringLiteral("creditDetailBannerText"));
    ASSERT_NE(bannerText, nullptr);
    // The helper returns the texts that are too faint, so an empty list is the pass. A failure
    // prints the sentence concerned.
    EXPECT_EQ(VisualChecks::lowContrastTexts(bannerText->parentWidget()), QStringList());
    snapshot(QStringLiteral("credit_review_approved_desktop"));
    scrollToEnd(screen);
    snapshot(QStringLiteral("credit_review_approved_desktop_actions"));
    m_window->resize(400, 860);
    settle();
    snapshot(QStringLiteral("credit_review_approved_phone"));
    // Back to the wide window before the dialog is opened, so that its snapshot is taken at
    // desktop size.
    m_window->resize(1200, 860);
    settle();

    find(QStringLiteral("creditDetailRecordRepayment"))->click();
    settle();
    CreditDecisionForm *dialog = form(QStringLiteral("creditRepayment"));
    ASSERT_NE(dialog, nullptr);
    auto *amount = dialog->findChild<QLineEdit *>(QStringLiteral("creditRepaymentAmount"));
    EXPECT_EQ(amount->text(), QStringLiteral("1500"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("creditRepaymentBalance"))->text(),
              QStringLiteral("Remaining Balance: KES 1,499.60"));
    EXPECT_EQ(dialog->findChild<QComboBox *>(QStringLiteral("creditRepaymentMethod"))->currentText(), QStringLiteral("M-Pesa"));
    snapshot(QStringLiteral("credit_review_repayment_dialog"));

    // The amount the dialog offers (the balance to the whole shilling, 1500 over 1499.60
    // owed) is recorded as it stands: the form never refuses its own default.
    answer(QStringLiteral("record_credit_repayment"), QJsonValue());
    // Cash is chosen in place of the preselected M-Pesa. Leaving the default would not show that
    // the choice reaches the call.
    dialog->findChild<QComboBox *>(QStringLiteral("creditRepaymentMethod"))->setCurrentText(QStringLiteral("Cash"));
    dialog->confirmButton()->click();
    EXPECT_FALSE(dialog->confirmButton()->isEnabled()) << "one press, one payment";
    // The page itself must know about the running decision, not just the button in its dialog.
    EXPECT_TRUE(screen->isDecisionRunning());
    QPointer<CreditRequestDetailScreen> page(screen);
    for (int i = 0; i < 1500 && page; ++i)
        settle(10);
    EXPECT_FALSE(page);
    // The call count is what shows that a single payment was recorded. The amount sent is the 1500
    // from the field and not the exact balance.
    const QList<QJsonObject> calls = AgrovetTest::rpcBodies(m_backend, QStringLiteral("record_credit_repayment"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().value("p_payment_method").toString(), QStringLiteral("Cash"));
    EXPECT_DOUBLE_EQ(calls.first().value("p_amount").toDouble(), 1500);
    EXPECT_EQ(notice(), QStringLiteral("Repayment of KES 1,500 recorded"));
}

// Starts with a reason that is too short, then tries to dismiss the dialog by accident, and at
// last rejects. Both the stored row and the operator's own queue record have to change.
TEST_F(CreditReviewScreenTest, OperatorRejectsWithAReason)
{
    CreditRequestDetailScreen *screen = open(seed());
    ASSERT_NE(screen, nullptr);
    find(QStringLiteral("creditDetailReject"))->click();
    settle();
    CreditDecisionForm *dialog = form(QStringLiteral("creditReject"));
    ASSERT_NE(dialog, nullptr);
    auto *reason = dialog->findChild<QPlainTextEdit *>(QStringLiteral("creditRejectReason"));
    // Four characters as typed but two once trimmed. Counting the spaces would let this reason
    // through the minimum of 3.
    reason->setPlainText(QStringLiteral(" no "));
    dialog->confirmButton()->click();
    settle(30); // a refused reason sends nothing: the change would have gone by now
    EXPECT_TRUE(patches(QStringLiteral("agrovet_input_financing")).isEmpty()) << "under 3 characters nothing happens";
    reason->setPlainText(QStringLiteral("Credit limit exceeded"));
    // A press beside the dialog or Escape keeps the typed reason: the dialog stays.
    {
        ResponsiveModal *modal = ResponsiveModal::of(dialog);
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(modal->form(), ResponsiveModal::Form::dialog);
        QPointer<ResponsiveModal> kept(modal);
        modal->pressBarrier();
        // Tried together with the press outside, since either could lose a reason that is already
        // typed. The guarded pointer below tells whether the dialog survived both.
        QTest::keyClick(modal, Qt::Key_Escape);
        settle();
        ASSERT_TRUE(kept);
        EXPECT_EQ(reason->toPlainText(), QStringLiteral("Credit limit exceeded"));
    }
    snapshot(QStringLiteral("credit_review_reject_dialog"));
    dialog->confirmButton()->click();
    QPointer<CreditRequestDetailScreen> page(screen);
    for (int i = 0; i < 1500 && page; ++i)
        settle(10);
    EXPECT_FALSE(page);
    const QJsonObject row = m_backend.table(QStringLiteral("agrovet_input_financing")).rows().first();
    EXPECT_EQ(row.value("approval_status").toString(), QStringLiteral("rejected"));
    EXPECT_EQ(row.value("rejection_reason").toString(), QStringLiteral("Credit limit exceeded"));
    // The queue's record in the app state is checked besides the backend row, because the list the
    // operator returns to is drawn from it.
    EXPECT_EQ(m_state->operatorCreditRequestRecords().first().value("status").toString(), QStringLiteral("Rejected"));
    EXPECT_EQ(notice(), QStringLiteral("Credit request rejected"));
}

// Finance approves under a policy: the exposure figures are shown, the approval goes through its
// own procedure, and the page that opened the review learns the result. The operator's PIN step
// plays no part.
TEST_F(CreditReviewScreenTest, FinanceApprovesAPolicyRequestAndTheOpenerGetsTrue)
{
    answer(QStringLiteral("get_agrovet_credit_request_policy_context"),
           AgrovetTest::obj(R"({"is_policy_scoped":true,"organization_name":"Othaya Cooperative","season":"2026A",
                               "checkout_cap":50000,"available_credit":20000,"this_request_amount":2000,"credit_exposure":28000,
                               "aggregator_assigned_limit":60000,"policy_max_per_farmer":50000,
                               "approval_authority":"cooperative_finance","policy_id":"pol-1"})"));
    answer(QStringLiteral("approve_policy_scoped_credit"), QStringLiteral("555123"));
    const QVariantMap request = seed(R"({"organization_id":"org-1","order_id":"ORD-7"})");
    QVariant result;
    // Pushed by hand and not through open(), because the callback that receives the page's result
    // is needed here.
    m_navigator->pushPage(QStringLiteral("CreditRequestDetailScreen"), [this, request](QWidget *parent) {
        return new CreditRequestDetailScreen(*m_state, request, false, Audience::cooperativeFinance, parent);
    }, [&result](const QVariant &value) { result = value; });
    auto *screen = qobject_cast<CreditRequestDetailScreen *>(m_navigator->currentWidget());
    settleLoads(screen);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->scope().isPolicyScoped);
    const QStringList texts = labels(screen);
    EXPECT_TRUE(texts.contains(QStringLiteral("Credit request review")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Pending cooperative finance approval")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Within policy limit")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Finance approves")));
    // In order: available credit, cap and this request.
    EXPECT_EQ(tileValues(screen), (QStringList{QStringLiteral("KES 20,000"), QStringLiteral("KES 50,000"), QStringLiteral("KES 2,000")}));
    // What was available at checkout includes this request: 20,000 left plus the 2,000 asked for
    // gives 22,000.
    EXPECT_EQ(signalValue(screen, QStringLiteral("At checkout")), QStringLiteral("KES 22,000 available"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("creditDetailExposureLine"))->text(), QStringLiteral("Exposure KES 28,000 of KES 50,000 cap"));
    EXPECT_NE(find(QStringLiteral("creditDetailSeasonPolicy")), nullptr);
    EXPECT_EQ(find(QStringLiteral("creditDetailApprovePin")), nullptr);
    snapshot(QStringLiteral("credit_review_policy_finance"));

    find(QStringLiteral("creditDetailApproveFinance"))->click();
    settle();
    CreditDecisionForm *confirm = form(QStringLiteral("creditFinanceApprove"));
    ASSERT_NE(confirm, nullptr);
    confirm->confirmButton()->click();
    // An invalid QVariant means that the page has not answered yet, so this waits for the callback
    // and not for a particular value.
    for (int i = 0; i < 1500 && !result.isValid(); ++i)
        settle(10);
    EXPECT_EQ(result, QVariant(true));
    // Comparing the whole list checks three things at once: one call was made, it names the right
    // request, and it carries no further parameter.
    EXPECT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("approve_policy_scoped_credit")),
              (QList<QJsonObject>{{{"p_financing_id", kReviewFinancingId}}}));
    ASSERT_EQ(m_sms.size(), 1);
    EXPECT_TRUE(m_sms.first().value("message").toString().contains(QStringLiteral("by Cooperative Finance")));
    EXPECT_FALSE(notice().contains(QStringLiteral("555123"))) << "the approver is not shown the farmer's code";
}

// Replaces the two follow-up dialogs with handlers that answer at once, then checks that the page
// redraws itself from the request they return. The real dialogs are not part of this test.
TEST_F(CreditReviewScreenTest, PickupAndCounterOfferAnswersRebuildThePage)
{
    struct Recorded {
        int pickups = 0;
        int counterOffers = 0;
        // Starts as true so that the later check for false proves the page passed the operator's
        // value. A default of false would pass without any call.
        bool finance = true;
    };
    // Static so that the handlers can reach it without capturing. A coroutine made from a lambda
    // reads its captures from the lambda object, which would have to outlive every suspension.
    static Recorded recorded;
    // A static value survives the test body, so the counts are reset for a repeated run in the
    // same process.
    recorded = {};
    CreditReviewDialogs::handlers().pickupVerification = [](QWidget *, AppState &, QVariantMap request)
        -> QCoro::Task<std::optional<QVariantMap>> {
        ++recorded.pickups;
        // The handler changes the copy it was given and returns it. The page takes its new state
        // from this map, so the status and the time set here are what the checks below look for.
        request.insert(QStringLiteral("approval_status"), QStringLiteral("disbursed"));
        request.insert(QStringLiteral("disbursed_at"), QStringLiteral("2026-03-05T14:30:00"));
        co_return request;
    };
    CreditReviewDialogs::handlers().counterOffer = [](QWidget *, AppState &, QVariantMap request, bool finance)
        -> QCoro::Task<std::optional<QVariantMap>> {
        ++recorded.counterOffers;
        recorded.finance = finance;
        request.insert(QStringLiteral("is_counter_offer"), true);
        request.insert(QStringLiteral("total_cost"), 1800);
        co_return request;
    };

    CreditRequestDetailScreen *pending = open(seed());
    find(QStringLiteral("creditDetailCounterOffer"))->click();
    // The click starts a coroutine, so the count is polled instead of being read straight after
    // the click.
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return recorded.counterOffers == 1; }, 5000));
    EXPECT_EQ(recorded.counterOffers, 1);
    EXPECT_FALSE(recorded.finance);
    EXPECT_TRUE(labels(pending).contains(QStringLiteral("Counter-Offer Active: Updated Pricing & Breakdown below.")));
    EXPECT_TRUE(labels(pending).contains(QStringLiteral("KES 1,800")));
    m_navigator->pop();
    settle();

    // Seeding adds a row, so the pending request has to go before the approved one with the same
    // id is put in.
    m_backend.table(QStringLiteral("agrovet_input_financing")).clear();
    CreditRequestDetailScreen *approved = open(seed(R"({"approval_status":"approved","status":"Approved","pickup_otp":"123456"})"));
    find(QStringLiteral("creditDetailVerifyPickup"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return recorded.pickups == 1; }, 5000));
    EXPECT_EQ(recorded.pickups, 1);
    const QStringList texts = labels(approved);
    EXPECT_TRUE(texts.contains(QStringLiteral("Disbursed & Collected")));
    EXPECT_TRUE(texts.contains(QStringLiteral("The 6-digit pickup OTP was successfully verified on 05 Mar 2026, 14:30. Store "
                                              "items have been collected and this credit transaction is finalized.")));
    EXPECT_EQ(find(QStringLiteral("creditDetailRecordRepayment")), nullptr)
        << "repayments are recorded while the request is approved, not once it is collected";
}

// Covers the way from the operator's queue to the review page: the queue announces a request, and
// the connection made by followQueueReviews opens the page for it.
TEST_F(CreditReviewScreenTest, TheQueueOpensTheReviewPage)
{
    PageCatalogue::registerCreditPages();
    seed();
    // The queue as the page registry builds it follows its review actions.
    auto *queue = push<CreditRequestsScreen>([this](QWidget *parent) {
        auto *built = new CreditRequestsScreen(*m_state, parent);
        // Without this connection the queue would only emit its signal and no page would follow.
        CreditRequestDetailScreen::followQueueReviews(built);
        return built;
    });
    ASSERT_NE(queue, nullptr);
    // The records arrive asynchronously, and first() below needs at least one.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !m_state->operatorCreditRequestRecords().isEmpty(); }, 5000));
    // Emitted directly instead of pressing a row's button, which keeps the test independent of how
    // the queue draws its rows.
    Q_EMIT queue->reviewRequested(m_state->operatorCreditRequestRecords().first().fields(), false);
    settle();
    auto *review = qobject_cast<CreditRequestDetailScreen *>(m_navigator->currentWidget());
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->audience(), Audience::agrovetOperator);
    EXPECT_EQ(CR::requestId(review->request()), QString::fromUtf8(kReviewFinancingId));
}

// Takes finance through its two other policy procedures, rejection and return, in one test. Each
// gets its own page and its own result variable, and both must answer the opener with true.
TEST_F(CreditReviewScreenTest, FinanceRejectsAndRecordsAPolicyReturn)
{
    answer(QStringLiteral("get_agrovet_credit_request_policy_context"),
           AgrovetTest::obj(R"({"is_policy_scoped":true,"checkout_cap":50000,"available_credit":20000,
                               "approval_authority":"cooperative_finance"})"));
    answer(QStringLiteral("reject_policy_scoped_credit"), QJsonValue());
    answer(QStringLiteral("return_policy_scoped_credit"), QJsonValue());
    // Opens the page as finance and stores its answer in `result` when it closes. The variable is
    // held by reference, so the caller must declare it where it outlives the page.
    const auto openForFinance = [this](const QVariantMap &request, QVariant &result) {
        m_navigator->pushPage(QStringLiteral("CreditRequestDetailScreen"), [this, request](QWidget *parent) {
            return new CreditRequestDetailScreen(*m_state, request, false, Audience::cooperativeFinance, parent);
        }, [&result](const QVariant &value) { result = value; });
        auto *screen = qobject_cast<CreditRequestDetailScreen *>(m_navigator->currentWidget());
        settleLoads(screen);
        return screen;
    };

    // The finance rejection goes through the policy procedure and answers the opener with true.
    QVariant rejected;
    ASSERT_NE(openForFinance(seed(R"({"organization_id":"org-1"})"), rejected), nullptr);
    find(QStringLiteral("creditDetailReject"))->click();
    settle();
    CreditDecisionForm *reject = form(QStringLiteral("creditReject"));
    ASSERT_NE(reject, nullptr);
    reject->findChild<QPlainTextEdit *>(QStringLiteral("creditRejectReason"))->setPlainText(QStringLiteral("Over the season cap"));
    reject->confirmButton()->click();
    for (int i = 0; i < 1500 && !rejected.isValid(); ++i)
        settle(10);
    EXPECT_EQ(rejected, QVariant(true));
    // The reason is passed on word for word beside the request's id, in a single call.
    EXPECT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("reject_policy_scoped_credit")),
              (QList<QJsonObject>{{{"p_financing_id", kReviewFinancingId}, {"p_reason", "Over the season cap"}}}));
    EXPECT_EQ(notice(), QStringLiteral("Credit request rejected"));

    // A disbursed policy request with 1499.60 left: the return prefill is never above it, and
    // more than remains is ignored.
    m_backend.table(QStringLiteral("agrovet_input_financing")).clear();
    QVariant returned;
    CreditRequestDetailScreen *screen = openForFinance(
        seed(R"({"organization_id":"org-1","approval_status":"disbursed","status":"Disbursed","amount_repaid":500.4})"), returned);
    ASSERT_NE(screen, nullptr);
    // Opens the return dialog, optionally overwrites its amount, and presses confirm. It returns
    // the amount the dialog had offered; an empty argument means that the offer is accepted as it
    // is.
    const auto submitReturn = [this](const QString &amount) {
        find(QStringLiteral("creditDetailPolicyReturn"))->click();
        settle();
        CreditDecisionForm *dialog = form(QStringLiteral("creditPolicyReturn"));
        // Expected and not asserted, because an assertion returns without a value and this lambda
        // has to return a string. The null check below does the leaving.
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return QString();
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("creditPolicyReturnAmount"));
        const QString prefill = field->text();
        if (!amount.isEmpty())
            field->setText(amount);
        dialog->findChild<QPlainTextEdit *>(QStringLiteral("creditPolicyReturnReason"))->setPlainText(QStringLiteral("Unused seed"));
        dialog->confirmButton()->click();
        settle(50); // a refused amount sends nothing: the request would have gone by now
        return prefill;
    };
    // 1500 is above the 1499.60 that remains and must not be sent. The value returned is the offer
    // found in the field before it was overwritten, here 1499.
    EXPECT_EQ(submitReturn(QStringLiteral("1500")), QStringLiteral("1499"));
    EXPECT_TRUE(AgrovetTest::rpcBodies(m_backend, QStringLiteral("return_policy_scoped_credit")).isEmpty());
    // The second try keeps the offered 1499, which lies within the remainder and goes through.
    submitReturn(QString());
    for (int i = 0; i < 1500 && !returned.isValid(); ++i)
        settle(10);
    EXPECT_EQ(returned, QVariant(true));
    const QList<QJsonObject> returns = AgrovetTest::rpcBodies(m_backend, QStringLiteral("return_policy_scoped_credit"));
    ASSERT_EQ(returns.size(), 1);
    EXPECT_EQ(returns.first().value("p_financing_id").toString(), QString::fromUtf8(kReviewFinancingId));
    EXPECT_EQ(returns.first().value("p_amount").toDouble(), 1499.0);
    // The key begins with the action and the request's id. Only this prefix is checked, and the
    // rest of the key is left open.
    EXPECT_TRUE(returns.first().value("p_idempotency_key").toString().startsWith(QStringLiteral("return:")
                                                                                + QString::fromUtf8(kReviewFinancingId) + ':'));
    EXPECT_EQ(notice(), QStringLiteral("Return of KES 1,499 recorded."));
}

// Has two halves: a policy context that fails once and is loaded again by the retry button, and
// farm records whose details are fetched only when they are unfolded. The context that finally
// arrives is frozen and lacks its amounts, so the dashes on the card are covered too.
TEST_F(CreditReviewScreenTest, PolicyContextRetryAndFarmRecordDetails)
{
    // Takes the place of the answer from SetUp. The reply depends on the flag: totals with empty
    // record lists for the page, the records themselves when details are asked for. Wrongly
    // sending the first request with the flag would show up in what the page displays.
    m_backend.onRpc(QStringLiteral("get_farmer_credit_review_farm_records"), [](const QJsonObject &params) {
        if (!params.value(QStringLiteral("p_include_details")).toBool())
            return FakeReply::json(200, AgrovetTest::obj(R"({"land_hectares":1.25,"harvest_kg":640,"plot_count":1,
                                                             "harvest_batch_count":1,"plot_records":[],"harvest_records":[]})"));
        return FakeReply::json(200, AgrovetTest::obj(R"({"plot_records":[{"name":"Upper field","area_ha":1.25,"crop":" SL28 ",
                                                             "eudr_status":"verified"}],
                                                         "harvest_records":[{"commodity":"Cherry","weight_kg":640,
                                                             "plot_name":"Upper field","recorded_at":"2026-02-11T08:00:00"}]})"));
    });
    // Counts the context requests so that the first is refused and the later ones succeed, which
    // is what gives the retry button something to recover from.
    int contextCalls = 0;
    m_backend.onRpc(QStringLiteral("get_agrovet_credit_request_policy_context"), [&contextCalls](const QJsonObject &) {
        if (++contextCalls == 1)
            return AgrovetTest::refusal(QStringLiteral("Exception: policy context unavailable"));
        return FakeReply::json(200, AgrovetTest::obj(R"({"is_policy_scoped":true,"checkout_cap":0,"is_frozen":true,"approval_authority":"agrovet_operator"})"));
    });
    CreditRequestDetailScreen *screen = open(seed(R"({"organization_id":"org-1","approval_authority":"agrovet_operator"})"));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->policyContextError().has_value());
    // The leading "Exception: " is cut off, so the reader sees just the reason.
    EXPECT_EQ(find<QLabel>(QStringLiteral("creditDetailPolicyErrorText"))->text(), QStringLiteral("policy context unavailable"));
    find(QStringLiteral("creditDetailPolicyRetry"))->click();
    settleLoads(screen);
    EXPECT_FALSE(screen->policyContextError().has_value());
    // Taken again because the retry rebuilt the card; a list from before would still hold the
    // error.
    QStringList texts = labels(screen);
    EXPECT_TRUE(texts.contains(QStringLiteral("Credit frozen")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Limit frozen")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Store approves")));
    // A frozen limit never fits, whatever the amounts, so the card shows the cautious sentence.
    EXPECT_TRUE(find<QLabel>(QStringLiteral("creditDetailPolicyFitText"))->text().startsWith(QStringLiteral("This cart may exceed")));
    // The context holds no available amount and a cap of 0: the cap reads KES 0, and nothing
    // reads as a KES 0 headroom beside a made-up KES 2,000 at checkout.
    EXPECT_EQ(tileValues(screen), (QStringList{QStringLiteral("—"), QStringLiteral("KES 0"), QStringLiteral("KES 2,000")}));
    EXPECT_EQ(signalValue(screen, QStringLiteral("At checkout")), QStringLiteral("—"));
    EXPECT_EQ(signalValue(screen, QStringLiteral("Assigned limit")), QStringLiteral("—"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("creditDetailExposureLine"))->text(), QStringLiteral("Exposure — of KES 0 cap"));
    snapshot(QStringLiteral("credit_review_policy_no_amounts"));
    m_window->resize(400, 860);
    settle();
    (void)QTest::qWaitFor([&] { return VisualChecks::clippedTexts(find(QStringLiteral("creditDetailPolicyReview"))).isEmpty(); }, 5000);
    EXPECT_EQ(tileValues(screen), (QStringList{QStringLiteral("—"), QStringLiteral("KES 0"), QStringLiteral("KES 2,000")}));
    EXPECT_EQ(VisualChecks::clippedTexts(find(QStringLiteral("creditDetailPolicyReview"))), QStringList());
    snapshot(QStringLiteral("credit_review_policy_no_amounts_phone"));
    // The wide layout is restored before the farm section is tested.
    m_window->resize(1200, 860);
    settle();

    find(QStringLiteral("creditDetailFarmToggle"))->click();
    // Unfolding triggers a request with the details flag, so the state changes only after the
    // reply.
    for (int i = 0; i < 1000 && !screen->isShowingFarmRecordDetails(); ++i)
        settle(10);
    texts = labels(screen);
    // The crop arrives as " SL28 " and the status in lower case. The line shows the one trimmed
    // and the other with a capital.
    EXPECT_TRUE(texts.contains(QStringLiteral("Upper field — 1.25 ha • SL28 • Verified"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Cherry — 640 kg • Upper field • 11 Feb 2026")));
    // The doubled sign is how a button text holds a literal ampersand in Qt; a single one would
    // mark a keyboard shortcut. text() returns it still doubled.
    EXPECT_EQ(find(QStringLiteral("creditDetailFarmToggle"))->text(), QStringLiteral("Hide plot && harvest details"));
    snapshot(QStringLiteral("credit_review_policy_operator_details"));
    // Folding needs no request, so settling once is enough.
    find(QStringLiteral("creditDetailFarmToggle"))->click();
    settle();
    EXPECT_FALSE(screen->isShowingFarmRecordDetails());
}
