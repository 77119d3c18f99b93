// Counter-offers: the line rules, checks and payload as case tables, the two saves and the
// deduction dispute against the fake backend.
#include "credit/credit_counter_offer_fixture.h"
#include "services/app_state.h"

#include "screens/credit/credit_counter_offer_lines.h"

#include <gtest/gtest.h>

namespace COR = CreditCounterOffer;

namespace {

// The text must be one that Money accepts, because the parse result is dereferenced without a
// check.
Money offerMoney(const char *text)
{
    return *Money::parse(QString::fromUtf8(text));
}

QVariantMap offerLine(const char *json)
{
    return AgrovetTest::obj(json).toVariantMap();
}

// Runs a single line through populateLines, so the tests see the same parsing as a whole request;
// without a catalogue the stock can come from the line alone.
CounterOfferLineItem offerItem(const char *json, const QList<QVariantMap> &catalogue = {})
{
    return COR::populateLines({offerLine(json)}, catalogue).first();
}

} // namespace

TEST(CounterOfferLineRules, LinesTakeTheirPriceIdAndStock)
{
    struct Case {
        const char *line;
        const char *unitPrice;
        const char *quantity;
        qint64 stock;
        bool hasId;
    };
    // The price is total over quantity when no unit_price is given: 1200 / 4 = 300. A quantity of
    // 0 cannot divide, so the total 500 stands as the price, and a missing quantity counts as 1. A
    // given unit_price wins over 999 / 2, the text "12.9" is cut to 12 units, stock_quantity goes
    // before stock, and an id is kept only when it is a UUID.
    const Case cases[] = {
        {R"({"total_cost":1200,"quantity":4})", "300", "4", 0, false},
        {R"({"total_cost":500,"quantity":0})", "500", "0", 0, false},
        {R"({"total_cost":750})", "750", "1", 0, false},
        {R"({"unit_price":120,"total_cost":999,"quantity":2,"stock":"12.9"})", "120", "2", 12, false},
        {R"({"id":"ORD-20260114","quantity":1,"unit_price":10,"stock_quantity":5,"stock":9})", "10", "1", 5, false},
        {R"({"id":" 5B0C6D2E-1F4A-4C3B-8D9E-0A1B2C3D4E5F ","quantity":1.5,"unit_price":10})", "10", "1.5", 0, true},
        {R"({"id":"","quantity":2,"unit_price":0})", "0", "2", 0, false},
    };
    for (const Case &c : cases) {
        const CounterOfferLineItem item = offerItem(c.line);
        EXPECT_EQ(item.unitPrice, offerMoney(c.unitPrice)) << c.line;
        EXPECT_EQ(item.requestedQuantity, offerMoney(c.quantity)) << c.line;
        EXPECT_EQ(item.quantity, item.requestedQuantity) << c.line;
        EXPECT_EQ(item.availableStock, c.stock) << c.line;
        EXPECT_EQ(item.id.has_value(), c.hasId) << c.line;
    }
    // Spaces around the id are trimmed, but its capitals stay.
    EXPECT_EQ(*offerItem(cases[5].line).id, QStringLiteral("5B0C6D2E-1F4A-4C3B-8D9E-0A1B2C3D4E5F"));

    // Names and categories fall back; the catalogue's stock wins over the line's, and a
    // catalogue product without a stock figure leaves the line's.
    const CounterOfferLineItem plain = offerItem(R"({"item_name":"DAP"})");
    EXPECT_EQ(plain.name, QStringLiteral("DAP"));
    EXPECT_EQ(plain.category, QStringLiteral("Inputs"));
    EXPECT_EQ(offerItem("{}").name, QStringLiteral("Item"));
    // P-1 stands in the list twice to show that the first entry counts, 7 and not 50. P-9 is found
    // by id because that entry has no product_id, and its 99 replaces the line's 2.
    const QList<QVariantMap> catalogue = {offerLine(R"({"id":"P-9","stock_quantity":99})"),
                                          offerLine(R"({"product_id":"P-1","stock_quantity":7})"),
                                          offerLine(R"({"product_id":"P-2"})"),
                                          offerLine(R"({"product_id":"P-1","stock_quantity":50})")};
    EXPECT_EQ(offerItem(R"({"product_id":"P-1","stock_quantity":20})", catalogue).availableStock, 7);
    EXPECT_EQ(offerItem(R"({"product_id":"P-2","stock_quantity":20})", catalogue).availableStock, 20);
    EXPECT_EQ(offerItem(R"({"product_id":"P-9","stock":2})", catalogue).availableStock, 99);

    // A request without lines becomes one line of its own.
    const QVariantMap single = COR::singleLineOf(offerLine(R"({"request_id":"r-1","quantity":3,"total_cost":900})"));
    const CounterOfferLineItem fromRequest = COR::populateLines({single}, {}).first();
    EXPECT_EQ(fromRequest.name, QStringLiteral("Farm Input"));
    EXPECT_EQ(fromRequest.requestedQuantity, offerMoney("3"));
    EXPECT_EQ(fromRequest.unitPrice, offerMoney("300")) << "the request's total over its units, not per unit";
    EXPECT_EQ(fromRequest.lineTotal(), offerMoney("900"));
    EXPECT_EQ(COR::singleLineOf({}).value("quantity"), QVariant(1));
}

TEST(CounterOfferLineRules, TypedAndSteppedQuantities)
{
    // The one line is carried through the rows, so their order matters: text that is no number
    // leaves the quantity of the row before. "abc" follows 2 and stays at 2, "1,000" follows 6 and
    // stays at 6. -3 and NaN are not treated that way; both end at 0.
    CounterOfferLineItem line = offerItem(R"({"name":"Urea","quantity":4,"unit_price":300})");
    struct Typed {
        const char *text;
        const char *effective;
        bool removed;
        bool reduced;
        const char *total;
    };
    const Typed typed[] = {
        {"4", "4", false, false, "1200"}, {" 2 ", "2", false, true, "600"}, {"abc", "2", false, true, "600"},
        {"-3", "0", true, false, "0"},    {"0", "0", true, false, "0"},    {"NaN", "0", true, false, "0"},
        {"6", "6", false, false, "1800"}, {"1,000", "6", false, false, "1800"},
    };
    for (const Typed &t : typed) {
        line.setFieldText(QString::fromUtf8(t.text));
        line.syncQuantityFromController();
        EXPECT_EQ(line.effectiveQuantity(), offerMoney(t.effective)) << t.text;
        EXPECT_EQ(line.isRemoved(), t.removed) << t.text;
        // Removed and reduced exclude each other: 0 is removed, 2 out of 4 is reduced, and 6 is
        // neither since it exceeds the request.
        EXPECT_EQ(line.isReduced(), t.reduced) << t.text;
        EXPECT_EQ(line.lineTotal(), offerMoney(t.total)) << t.text;
    }

    // Minus at 0 stays at 0; plus runs past the request; decimals show as they are.
    CounterOfferLineItem stepped = offerItem(R"({"quantity":2,"unit_price":100})");
    EXPECT_EQ(stepped.fieldText(), QStringLiteral("2"));
    // setQuantity returns whether the field text changed: 2 to 3 does, while 0 to 0 further down
    // does not.
    EXPECT_TRUE(stepped.setQuantity(stepped.effectiveQuantity() + Money::fromWhole(1)));
    EXPECT_EQ(stepped.fieldText(), QStringLiteral("3"));
    EXPECT_FALSE(stepped.isReduced());
    EXPECT_EQ(stepped.lineTotal(), offerMoney("300"));
    stepped.setQuantity(offerMoney("-1"));
    EXPECT_EQ(stepped.fieldText(), QStringLiteral("0"));
    EXPECT_FALSE(stepped.setQuantity(Money())) << "the field already reads 0";
    EXPECT_EQ(offerItem(R"({"quantity":1.5})").fieldText(), QStringLiteral("1.5"));
    CounterOfferLineItem half = offerItem(R"({"quantity":1.5})");
    half.setQuantity(half.effectiveQuantity() + Money::fromWhole(1));
    EXPECT_EQ(half.fieldText(), QStringLiteral("2.5"));
    EXPECT_EQ(offerItem(R"({"quantity":2.0})").fieldText(), QStringLiteral("2"));
    // Two decimals stay two: one would turn an untouched 1.25 into an offer of 1.3.
    EXPECT_EQ(offerItem(R"({"quantity":1.25,"unit_price":100})").lineTotal(), offerMoney("125"));

    // A line priced only by its total keeps that total, and shares it exactly once.
    CounterOfferLineItem byTotal = offerItem(R"({"quantity":3,"total_cost":1000.00})");
    // Multiplying a rounded price would lose a cent: 1000 / 3 = 333.33 and 3 × 333.33 = 999.99.
    // The line therefore works from its total, and two of three units give 2000 / 3 = 666.67 where
    // 2 × 333.33 would give 666.66.
    EXPECT_EQ(byTotal.lineTotal(), offerMoney("1000"));
    byTotal.setQuantity(offerMoney("2"));
    EXPECT_EQ(byTotal.lineTotal(), offerMoney("666.67"));
}

TEST(CounterOfferLineRules, ChecksPayloadTotalsAndTexts)
{
    // The lines come to 4 × 300 + 2 × 250 = 1700. The first has a UUID and a product_id, the
    // second neither, which the payload checks below depend on.
    QList<CounterOfferLineItem> lines = COR::populateLines(
        {offerLine(R"({"id":"5b0c6d2e-1f4a-4c3b-8d9e-0a1b2c3d4e5f","product_id":"P-1","name":"Urea","category":"Fertilizer","quantity":4,"unit_price":300})"),
         offerLine(R"({"id":"line-2","item_name":"Maize seed","quantity":2,"unit_price":250})")},
        {});
    EXPECT_EQ(COR::originalTotal({{QStringLiteral("total_cost"), 1750}}, lines), offerMoney("1750"))
        << "the request's own total, even when the lines add up otherwise";
    EXPECT_EQ(COR::originalTotal({}, lines), offerMoney("1700"));
    lines[0].setQuantity(offerMoney("2"));
    lines[1].setQuantity(Money());
    EXPECT_EQ(COR::offeredTotal(lines), offerMoney("600"));
    EXPECT_EQ(COR::activeLineCount(lines), 1);
    EXPECT_EQ(COR::validationError(lines), std::nullopt);

    const QList<QVariantMap> payload = COR::buildPayloadLines(lines);
    ASSERT_EQ(payload.size(), 2) << "removed lines are part of the payload";
    // A QVariantMap gives its keys in sorted order, so the list can be compared directly. The name
    // goes out twice, as name and item_name.
    EXPECT_EQ(payload[0].keys(), (QStringList{"category", "id", "item_name", "name", "product_id", "quantity",
                                              "total_cost", "unit_price"}));
    EXPECT_EQ(payload[0].value("quantity").toDouble(), 2.0);
    EXPECT_EQ(payload[0].value("total_cost").toDouble(), 600.0);
    EXPECT_FALSE(payload[1].contains("id")) << "an id that is no financing UUID is not sent";
    EXPECT_FALSE(payload[1].contains("product_id"));
    EXPECT_EQ(payload[1].value("name"), QVariant(QStringLiteral("Maize seed")));
    // Zero lines are dropped in this second step, so the caller can hold the full list and still
    // send the lines that are left.
    const QList<QVariantMap> kept = COR::keptPayloadLines(payload);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().value("name"), QVariant(QStringLiteral("Urea")));

    // With both lines at 0 the total is 0 as well; the message about the items has to come first.
    lines[0].setQuantity(Money());
    EXPECT_EQ(COR::validationError(lines), QStringLiteral("Keep at least one item with quantity greater than zero."));
    // Here 3 units are kept but 3 × 0 = 0, so the count passes and the total check refuses.
    const QList<CounterOfferLineItem> free = COR::populateLines({offerLine(R"({"quantity":3,"unit_price":0})")}, {});
    EXPECT_EQ(COR::validationError(free), QStringLiteral("Counter-offer total must be greater than zero."));

    struct Text {
        QString actual;
        const char *expected;
    };
    // In noteToSend the flag picks the finance or the operator wording, and a typed note is
    // trimmed and wins over both defaults. Stock is low up to 10 and plain from 11, with a
    // negative figure read as out of stock. 1234.5 is shown rounded as 1,235 while the quantity
    // keeps its 2.5. Categories match as whole words ignoring case, so "Fertilizers" falls to
    // another icon than "FERTILIZER".
    const Text texts[] = {
        {COR::noteToSend(QStringLiteral("  "), false), "Item quantities adjusted by operator"},
        {COR::noteToSend(QString(), true), "Item quantities adjusted by cooperative finance"},
        {COR::noteToSend(QStringLiteral(" Half stock "), true), "Half stock"},
        {COR::savedMessage(true, 2), "Counter-offer saved for 2 items. Tap Approve & OTP when ready."},
        {COR::savedMessage(true, 1), "Counter-offer saved. Tap Approve & OTP when ready."},
        {COR::savedMessage(false, 3), "Counter-offer saved for 3 items. Tap Approve (PIN) when ready."},
        {COR::savedMessage(false, 1), "Counter-offer saved. Tap Approve (PIN) when ready."},
        {COR::title(1), "Counter-Offer"},
        {COR::title(3), "Counter-Offer (3 items)"},
        {COR::introText(1), "Adjust the offered quantity for this request."},
        {COR::introText(2), "Adjust each product below. Set quantity to 0 to remove a line from the counter-offer."},
        {COR::offeredTotalLabel(1), "Counter-offer total (1 item)"},
        {COR::offeredTotalLabel(0), "Counter-offer total (0 items)"},
        {COR::stockText(0), "Out of stock"},
        {COR::stockText(-2), "Out of stock"},
        {COR::stockText(10), "Low stock (10)"},
        {COR::stockText(11), "In stock (11)"},
        {COR::requestedText(offerItem(R"({"quantity":2.5,"unit_price":1234.5,"stock":1})")),
         "Requested 2.5 × KES 1,235 • Low stock (1)"},
        {COR::categoryIcon(QStringLiteral("FERTILIZER")), "grass"},
        {COR::categoryIcon(QStringLiteral("Seeds")), "eco"},
        {COR::categoryIcon(QStringLiteral("chemicals")), "science"},
        {COR::categoryIcon(QStringLiteral("Fertilizers")), "inventory_box"},
    };
    for (const Text &t : texts)
        EXPECT_EQ(t.actual, QString::fromUtf8(t.expected));
}

// ---- Saves against the fake backend ----

TEST_F(CounterOfferStateTest, OperatorCounterOfferSendsTheKeptLinesAndTakesTheBackendsTotal)
{
    seedCounterOfferQueue();
    // The 1250 differs from the lines' own 900 + 300 = 1200, which lets the later check tell whose
    // figure was stored.
    m_counterOfferReply = FakeReply::json(200, AgrovetTest::obj(R"({"total_cost":1250,"status":"pending_approval"})"));
    // Three kinds of line: a complete one, one at quantity 0 that must not be sent, and one
    // without a total, for which 1 × 300 has to be filled in.
    const QList<QVariantMap> payload = {
        offerLine(R"({"product_id":"PROD-1","name":"Urea 50kg","item_name":"Urea 50kg","category":"Fertilizer","quantity":3,"unit_price":300,"total_cost":900})"),
        offerLine(R"({"product_id":"PROD-2","name":"Maize seed","item_name":"Maize seed","category":"Seeds","quantity":0,"unit_price":250,"total_cost":0})"),
        offerLine(R"({"name":"Gloves","quantity":1,"unit_price":300})"),
    };
    int notices = 0;
    // The listener holds a reference to a local, so it is removed again below before the test goes
    // on.
    const auto listener = state().addListener([&notices] { ++notices; });
    EXPECT_EQ(runTask(state().applyCreditRequestCounterOffer(QString::fromUtf8(kCounterOfferFinancingId), payload,
                                                             QStringLiteral("  Partial stock  "))),
              std::nullopt);

    ASSERT_EQ(m_counterOffers.size(), 1);
    // The whole body is compared, so an extra field would fail as well: the note is trimmed, the
    // zero line is gone and Gloves has gained its total_cost.
    EXPECT_EQ(m_counterOffers.first(), AgrovetTest::obj(R"({"p_financing_ref":"5b0c6d2e-1f4a-4c3b-8d9e-0a1b2c3d4e5f",
        "p_notes":"Partial stock",
        "p_lines":[{"product_id":"PROD-1","name":"Urea 50kg","item_name":"Urea 50kg","category":"Fertilizer","quantity":3,"unit_price":300,"total_cost":900},
                   {"name":"Gloves","quantity":1,"unit_price":300,"total_cost":300}]})"));
    const QVariantMap entry = queueEntry();
    EXPECT_EQ(FinanceValues::amount(entry.value("total_cost")), offerMoney("1250")) << "the backend's total wins";
    // 3 + 1 units over the kept lines, not the 4 + 2 first requested.
    EXPECT_EQ(FinanceValues::amount(entry.value("quantity")), offerMoney("4"));
    EXPECT_EQ(entry.value("item_name").toString(), QStringLiteral("2 items: Urea 50kg (x3), Gloves (x1)"));
    EXPECT_EQ(entry.value("notes").toString(), QStringLiteral("Partial stock"));
    EXPECT_TRUE(entry.value("is_counter_offer").toBool());
    EXPECT_EQ(entry.value("cart_items").toList().size(), 2);
    EXPECT_EQ(entry.value("items"), entry.value("cart_items"));
    EXPECT_EQ(entry.value("approval_status").toString(), QStringLiteral("pending_approval")) << "it stays pending";
    state().removeListener(listener);
    EXPECT_GE(notices, 1);
    EXPECT_EQ(state().operatorCreditRequests.first().toMap().value("is_counter_offer"), QVariant(true))
        << "the shell's copy of the queue follows";

    // Without a total in the reply the request carries the lines' own sum; no note, no p_notes.
    m_counterOfferReply = FakeReply::json(200, QJsonValue(QStringLiteral("ok")));
    // The reply is a bare string this time, so there is no total_cost to find and the line's 3 ×
    // 300 = 900 is used.
    EXPECT_EQ(runTask(state().applyCreditRequestCounterOffer(QString::fromUtf8(kCounterOfferFinancingId),
                                                             {payload.first()}, QString())),
              std::nullopt);
    EXPECT_FALSE(m_counterOffers.last().contains("p_notes"));
    EXPECT_EQ(FinanceValues::amount(queueEntry().value("total_cost")), offerMoney("900"));
    EXPECT_EQ(queueEntry().value("notes").toString(), QStringLiteral("Partial stock")) << "a blank note keeps the old one";
}

TEST_F(CounterOfferStateTest, OperatorCounterOfferRefusalsChangeNothing)
{
    seedCounterOfferQueue();
    const QString id = QString::fromUtf8(kCounterOfferFinancingId);
    const QList<QVariantMap> payload = {offerLine(R"({"name":"Urea 50kg","quantity":2,"unit_price":300})")};
    // A copy taken before the attempts; comparing whole maps catches a change to any field.
    const QVariantMap before = queueEntry();

    // The backend refuses: its message without the exception prefix; the entry is untouched.
    m_counterOfferReply = AgrovetTest::refusal(QStringLiteral("Exception: Counter-offer exceeds the store's stock"));
    EXPECT_EQ(runTask(state().applyCreditRequestCounterOffer(id, payload, QStringLiteral("x"))),
              QStringLiteral("Counter-offer exceeds the store's stock"));
    EXPECT_EQ(queueEntry(), before);

    struct Refusal {
        std::function<void(AppState &)> arrange;
        QString requestId;
        QList<QVariantMap> lines;
        const char *message;
    };
    // A row arranges one obstacle and names the message it must produce; the last two leave the
    // state alone and fail on the request id and on the lines.
    const QList<Refusal> refusals = {
        {[](AppState &s) { s.isOnline = false; }, id, payload, "Connect to the internet to save a counter-offer."},
        {[](AppState &s) { s.enrollmentsByRole.clear(); }, id, payload,
         "Counter-offers require a verified Agrovet operator session."},
        {[](AppState &) {}, QStringLiteral("gone-request"), payload, "Credit request was not found."},
        {[](AppState &) {}, id, {offerLine(R"({"name":"Urea","quantity":0,"unit_price":300})")},
         "Keep at least one item with quantity greater than zero."},
    };
    // Copied before the loop, since one row clears the enrollments and the rows after it need them
    // back.
    const auto enrollments = state().enrollmentsByRole;
    for (const Refusal &r : refusals) {
        // The refused call above did reach the backend and was recorded, so the list is emptied
        // first; after that, an empty list proves the refusal was made before sending.
        m_counterOffers.clear();
        r.arrange(state());
        EXPECT_EQ(runTask(state().applyCreditRequestCounterOffer(r.requestId, r.lines, QStringLiteral("x"))),
                  QString::fromUtf8(r.message));
        EXPECT_TRUE(m_counterOffers.isEmpty()) << r.message;
        EXPECT_EQ(queueEntry(), before) << r.message;
        // Put back whatever the row changed, so the next one fails for its own reason.
        state().isOnline = true;
        state().enrollmentsByRole = enrollments;
    }
}

TEST_F(CounterOfferStateTest, CooperativeFinanceCounterOfferWritesTheReviewedRequest)
{
    // Finance reviews a request that is in no store queue, and needs no store of its own.
    state().enrollmentsByRole.clear();
    // The request is passed in and written in place, so the checks below read this object and not
    // the queue. Its id is no UUID and it has no lines, so ORD-5521 itself becomes the reference.
    InputCreditRequest request(offerLine(R"({"id":"ORD-5521","order_id":"ORD-5521","total_cost":2000,"quantity":4,
                                               "organization_id":"coop-1","approval_status":"pending_approval"})"));
    // The total arrives as text here and still replaces the lines' 1500.
    m_counterOfferReply = FakeReply::json(200, AgrovetTest::obj(R"({"total_cost":"1499.60"})"));
    const QList<QVariantMap> payload = {offerLine(R"({"name":"CAN","quantity":3,"unit_price":500,"total_cost":1500})")};
    EXPECT_EQ(runTask(state().applyPolicyCreditCounterOfferForReview(payload, QStringLiteral("Season cap"), request)),
              std::nullopt);
    ASSERT_EQ(m_counterOffers.size(), 1);
    EXPECT_EQ(m_counterOffers.first().value("p_financing_ref").toString(), QStringLiteral("ORD-5521"));
    EXPECT_EQ(m_counterOffers.first().value("p_notes").toString(), QStringLiteral("Season cap"));
    EXPECT_EQ(FinanceValues::amount(request.value("total_cost")), offerMoney("1499.6"));
    EXPECT_EQ(request.value("item_name").toString(), QStringLiteral("CAN (x3)"));
    EXPECT_TRUE(request.value("is_counter_offer").toBool());

    // A financing UUID among the lines is the reference; offline nothing is sent.
    InputCreditRequest byLine(offerLine(R"({"id":"req-1","order_id":"ORD-1",
        "cart_items":[{"id":"5b0c6d2e-1f4a-4c3b-8d9e-0a1b2c3d4e5f","quantity":1}]})"));
    EXPECT_EQ(runTask(state().applyPolicyCreditCounterOfferForReview(payload, QStringLiteral("n"), byLine)), std::nullopt);
    // The id inside cart_items is chosen over the request's own req-1 and ORD-1, as it is the one
    // in UUID form.
    EXPECT_EQ(m_counterOffers.last().value("p_financing_ref").toString(), QString::fromUtf8(kCounterOfferFinancingId));
    state().isOnline = false;
    InputCreditRequest offline(offerLine(R"({"id":"ORD-7"})"));
    EXPECT_EQ(runTask(state().applyPolicyCreditCounterOfferForReview(payload, QStringLiteral("n"), offline)),
              QStringLiteral("Connect to the internet to save a counter-offer."));
    // Still the two earlier saves: the offline attempt added none.
    EXPECT_EQ(m_counterOffers.size(), 2);
    EXPECT_FALSE(offline.fields().contains("is_counter_offer"));
}

TEST_F(CounterOfferStateTest, CartLinesFallBackOnTheEmbeddedOnesAndDisputesForwardToTheBackend)
{
    // A single-line summary that reads as several items asks the financing row; that read
    // failing leaves the embedded line.
    const QVariantMap request = offerLine(R"j({"id":"5b0c6d2e-1f4a-4c3b-8d9e-0a1b2c3d4e5f","item_name":"2 items: A (x1), B (x1)",
        "cart_items":[{"name":"A","quantity":1,"unit_price":10}]})j");
    // The text announces 2 items but one is embedded, which is what triggers the read of the
    // financing row; refusing it forces the fallback.
    m_backend.failNext(AgrovetTest::refusal(QStringLiteral("denied")), QStringLiteral("/rest/v1/agrovet_input_financing"));
    // Created before the fetch, so the warning it logs is captured.
    LogCapture log;
    const QList<QVariantMap> lines = runTask(state().fetchOperatorCreditRequestCartLines(request));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().value("name").toString(), QStringLiteral("A"));
    EXPECT_TRUE(AgrovetTest::logged(log, QStringLiteral("Failed to load credit request cart lines: ")));
    state().isOnline = false;
    // Forget the requests made online, or the emptiness check would count them.
    m_backend.clearRequests();
    EXPECT_EQ(runTask(state().fetchOperatorCreditRequestCartLines(request)).size(), 1);
    EXPECT_TRUE(m_backend.requests().isEmpty()) << "offline, only the embedded lines";
    state().isOnline = true;

    // The reply is a bare JSON string, which is returned as the dispute's id.
    counterOfferAnswer(QStringLiteral("open_credit_deduction_dispute"), QJsonValue(QStringLiteral("disp-77")));
    EXPECT_EQ(runTask(state().openCreditDeductionDispute(QStringLiteral("line-4"), QStringLiteral("Paid in cash"))),
              QStringLiteral("disp-77"));
    // p_evidence goes out as an empty list although the call names no evidence.
    EXPECT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("open_credit_deduction_dispute")).first(),
              AgrovetTest::obj(R"({"p_line_id":"line-4","p_reason":"Paid in cash","p_evidence":[]})"));
    m_backend.onRpc(QStringLiteral("open_credit_deduction_dispute"), [](const QJsonObject &) {
        return AgrovetTest::refusal(QStringLiteral("Line already disputed"));
    });
    // Unlike a refused counter-offer, which comes back as a message, a refused dispute throws, so
    // the caller has to catch it.
    EXPECT_THROW(runTask(state().openCreditDeductionDispute(QStringLiteral("line-4"), QStringLiteral("again"))),
                 std::exception);
}
