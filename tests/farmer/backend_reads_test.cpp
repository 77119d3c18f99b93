// The trace-token checks, the settlement reads and the scanner's dispatch checks against
// the fake backend.
#include "farmer_fixture.h"
#include "services/farmer/scan_payload.h"
#include "support/log_capture.h"

namespace {

// Every test here starts signed in, so an empty result from a read has to come from the condition
// the test sets up and not from a missing session. The base set-up runs first because the sign-in
// is inherited from the same fixture.
class BackendReadsTest : public FarmerFixture
{
protected:
    void SetUp() override
    {
        FarmerFixture::SetUp();
        signInToBackend();
    }
    const QString token32 = QString(32, QLatin1Char('a'));
};

// The call counter carries the proof here, since an empty optional alone could also mean that the
// backend was asked and had no answer. A 31-character token leaves the count at 0, the
// 32-character one raises it to 1, and the offline call leaves it at 1.
TEST_F(BackendReadsTest, ShortTokensAndOfflineNeverReachTheBackend)
{
    int calls = 0;
    m_backend.onRpc(QStringLiteral("verify_harvest_qr_token"), [&](const QJsonObject &p) {
        ++calls;
        EXPECT_EQ(p.value("p_token").toString().size(), 32);
        // The record comes wrapped in an array here and as a bare object in CoffeeLabelCheck, so
        // together the tests hold the reader to accepting both shapes. The commodity is not
        // coffee, which keeps the second check out of this test.
        return FakeReply::json(200, QJsonArray{QJsonObject{{"batch_id", "B-1"}, {"commodity", "Cocoa"}}});
    });
    EXPECT_FALSE(runTask(state->verifyHarvestQrToken(QString(31, QLatin1Char('a')))).has_value());
    EXPECT_EQ(calls, 0);
    const auto record = runTask(state->verifyHarvestQrToken(token32));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->value("batch_id").toString(), QStringLiteral("B-1"));
    EXPECT_EQ(calls, 1);
    state->isOnline = false;
    // The token has the accepted length and the function name is the one that just answered, so
    // being offline is the only reason left for the empty result.
    EXPECT_FALSE(runTask(state->verifyTraceToken(QStringLiteral("verify_harvest_qr_token"), token32)).has_value());
    EXPECT_EQ(calls, 1);
}

// One row describes what the first check says the commodity is, how the coffee check would answer,
// whose batch id must come out, and whether the coffee check may be called at all.
struct CoffeeCase {
    const char *name;
    const char *commodity;
    int coffeeReply; // 0: none, 1: a row, 2: an error
    const char *expectedBatch;
    bool coffeeCalled;
};

class CoffeeLabelCheck : public BackendReadsTest, public ::testing::WithParamInterface<CoffeeCase>
{
};

// The two replies carry different batch ids, so the id in the result tells which record won. The
// coffee record replaces the first one only when it has a row; an empty or failing coffee check
// leaves the first record standing, and the call as a whole still succeeds.
TEST_P(CoffeeLabelCheck, TheCoffeeRecordWinsWhenThereIsOne)
{
    const CoffeeCase c = GetParam();
    m_backend.onRpc(QStringLiteral("verify_harvest_qr_token"), [&](const QJsonObject &) {
        return FakeReply::json(200, QJsonObject{{"batch_id", "B-FIRST"}, {"commodity", QLatin1String(c.commodity)}});
    });
    bool coffeeCalled = false;
    m_backend.onRpc(QStringLiteral("verify_coffee_harvest_qr_token"), [&](const QJsonObject &) {
        // Set before the reply is chosen, so a call that ends in an error still counts as a call.
        coffeeCalled = true;
        if (c.coffeeReply == 1)
            return FakeReply::json(200, QJsonArray{QJsonObject{{"batch_id", "B-COFFEE"}}});
        if (c.coffeeReply == 2)
            return FakeReply::json(500, QJsonObject{{"message", "coffee check down"}});
        return FakeReply::json(200, QJsonArray{});
    });
    const auto record = runTask(state->verifyHarvestQrToken(token32));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->value("batch_id").toString(), QString::fromLatin1(c.expectedBatch));
    EXPECT_EQ(coffeeCalled, c.coffeeCalled);
}

// "CoFFee" with a row gives B-COFFEE, so the commodity is compared without regard to case. "
// coffee" is also given a row to return, yet must end as B-FIRST with no second call: if the
// comparison trimmed blanks, the result would turn into B-COFFEE and the case would fail.
INSTANTIATE_TEST_SUITE_P(Cases, CoffeeLabelCheck,
                         ::testing::Values(CoffeeCase{"CoffeeRow", "CoFFee", 1, "B-COFFEE", true},
                                           CoffeeCase{"CoffeeNone", "coffee", 0, "B-FIRST", true},
                                           CoffeeCase{"CoffeeError", "coffee", 2, "B-FIRST", true},
                                           CoffeeCase{"BlankAroundIsNotCoffee", " coffee", 1, "B-FIRST", false},
                                           CoffeeCase{"Cocoa", "Cocoa", 1, "B-FIRST", false}),
                         [](const ::testing::TestParamInfo<CoffeeCase> &info) { return std::string(info.param.name); });

// Unlike the coffee check, whose error is absorbed because a first record is already in hand, an
// error from the first check leaves nothing to fall back on and must come out as an exception
// rather than as an empty result.
TEST_F(BackendReadsTest, AFailingFirstCheckReachesTheCaller)
{
    m_backend.onRpc(QStringLiteral("verify_harvest_qr_token"), [](const QJsonObject &) {
        return FakeReply::json(500, QJsonObject{{"message", "down"}});
    });
    EXPECT_ANY_THROW(runTask(state->verifyHarvestQrToken(token32)));
}

// The rows go in oldest first, so getting B-2 in front shows that the order comes from the query
// and not from insertion. Offline gives an empty list, while a backend error throws, so callers
// must be ready for both.
TEST_F(BackendReadsTest, TheStatementIsOrderedByPaymentAndEmptyOffline)
{
    m_backend.table(QStringLiteral("farmer_settlement_statement")).insert(QJsonObject{{"id", 1}, {"batch_id", "B-1"}, {"paid_at", "2026-01-01"}});
    m_backend.table(QStringLiteral("farmer_settlement_statement")).insert(QJsonObject{{"id", 2}, {"batch_id", "B-2"}, {"paid_at", "2026-02-01"}});
    const QList<QVariantMap> rows = runTask(state->loadDuvevoRettlementStatement());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.first().value("batch_id").toString(), QStringLiteral("B-2"));
    const QList<FakeRequest> requests = m_backend.requestsTo(QStringLiteral("/rest/v1/farmer_settlement_statement"));
    // Checked before the later reads, which would add requests to the same path and spoil the
    // count.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.first().query.contains("order=paid_at.desc"));
    state->isOnline = false;
    EXPECT_TRUE(runTask(state->loadDuvevoRettlementStatement()).isEmpty());
    state->isOnline = true;
    // The failure is tied to the path of the view and is set after the offline read, right before
    // the call that has to meet it.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "view broken"}}), QStringLiteral("/rest/v1/farmer_settlement_statement"));
    EXPECT_ANY_THROW(runTask(state->loadDuvevoRettlementStatement()));
}

// An absent paidIncome means that nothing was read, which is different from an income of 0. Each
// refresh has to settle the field again: the steps below go from a stored figure to another role,
// an empty table and a failing read, and in each of these the field must end up absent.
TEST_F(BackendReadsTest, TheSummaryIsTheFarmersPaidIncomeAndUnreadOtherwise)
{
    m_backend.table(QStringLiteral("farmer_financial_summary")).insert(QJsonObject{{"id", 1}, {"paid_income", 45250.5}, {"other", 3}});
    runTask(state->refreshFarmerFinancialSummary());
    EXPECT_EQ(state->financialSummary.paidIncome, 45250.5);

    // The 45250.5 from the first refresh is still stored at this point, so the check below proves
    // that a refresh under another role clears the old figure instead of just skipping the read.
    state->currentRole = UserRole::aggregator;
    runTask(state->refreshFarmerFinancialSummary());
    EXPECT_EQ(state->financialSummary.paidIncome, std::nullopt) << "another role reads no summary";

    state->currentRole = UserRole::farmer;
    m_backend.table(QStringLiteral("farmer_financial_summary")).clear();
    // An empty table is a normal answer and must not be logged as a failure; the same message is
    // required further down, where the read really fails.
    LogCapture quiet;
    runTask(state->refreshFarmerFinancialSummary());
    EXPECT_EQ(state->financialSummary.paidIncome, std::nullopt) << "no row: nothing was read";
    EXPECT_FALSE(quiet.text().contains(QStringLiteral("Failed restoring farmer financial summary")));

    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "view down"}}), QStringLiteral("/rest/v1/farmer_financial_summary"));
    LogCapture logs;
    // The refresh before this one already left the field absent. Putting 10 in gives the failing
    // read something to clear, without which the check would pass even if the error path left the
    // field alone.
    state->financialSummary.paidIncome = 10;
    runTask(state->refreshFarmerFinancialSummary());
    EXPECT_EQ(state->financialSummary.paidIncome, std::nullopt);
    EXPECT_TRUE(logs.text().contains(QStringLiteral("Failed restoring farmer financial summary: ")));
}

TEST_F(BackendReadsTest, TheReceiptGateIsTrueOnlyForAnExactTrue)
{
    // The handler captures this variable by reference, so assigning to it later changes the next
    // reply without registering the handler again.
    QJsonValue answer = true;
    m_backend.onRpc(QStringLiteral("can_receive_dispatch_at_destination"), [&](const QJsonObject &p) {
        EXPECT_EQ(p.value("p_dispatch_id").toString(), QStringLiteral("D-1"));
        return FakeReply::json(200, answer);
    });
    EXPECT_TRUE(runTask(state->canReceiveDispatchAtDestination(QStringLiteral("D-1"))));
    // A JSON string with the text "true" is not the JSON boolean, and the gate must stay shut for
    // it.
    answer = QStringLiteral("true");
    EXPECT_FALSE(runTask(state->canReceiveDispatchAtDestination(QStringLiteral("D-1"))));
    state->isOnline = false;
    // Drops the two online calls from the record, so that the 0 below speaks of the offline call
    // alone.
    m_backend.clearRequests();
    EXPECT_FALSE(runTask(state->canReceiveDispatchAtDestination(QStringLiteral("D-1"))));
    EXPECT_EQ(callsTo(QStringLiteral("can_receive_dispatch_at_destination")), 0);
}

// Recording a scan is a side task: the backend answers with an error here, and the caller must not
// notice. The attempt is stored before the error is sent, so its content can still be checked.
TEST_F(BackendReadsTest, AScanAttemptSendsTheDigestNeverTheTextAndIgnoresFailures)
{
    QList<QJsonObject> attempts;
    m_backend.onRpc(QStringLiteral("record_trace_scan_attempt"), [&](const QJsonObject &p) {
        attempts.append(p);
        return FakeReply::json(500, QJsonObject{{"message", "log table down"}});
    });
    const QString text = QStringLiteral("KV1:H:") + QString(64, QLatin1Char('b'));
    EXPECT_NO_THROW(runTask(state->recordTraceScanAttempt(QStringLiteral("verified"), QStringLiteral("harvest_batch"), text)));
    ASSERT_EQ(attempts.size(), 1);
    EXPECT_EQ(attempts.first().value("p_outcome").toString(), QStringLiteral("verified"));
    EXPECT_EQ(attempts.first().value("p_scan_kind").toString(), QStringLiteral("harvest_batch"));
    // The digest is the SHA-256 of the UTF-8 text, written independently here.
    EXPECT_EQ(attempts.first().value("p_token_digest").toString(),
              QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex()));
    // Looks through the bodies of every recorded request, not just the recording call, for the
    // 64-character token part. Searching for that part alone also catches a body that sends the
    // token without its prefix.
    for (const FakeRequest &r : m_backend.requests())
        EXPECT_FALSE(r.body.contains(QString(64, QLatin1Char('b')).toUtf8()));
}

struct PayloadCase {
    const char *text;
    ScanPayload::Form form;
    const char *token;
};

class ScanPayloads : public ::testing::TestWithParam<PayloadCase>
{
};

// The form and the token are checked together because they depend on each other: an unrecognised
// text must give an empty token and not the raw input.
TEST_P(ScanPayloads, OneParserForEveryEntry)
{
    const PayloadCase c = GetParam();
    const ScanPayload::Parsed parsed = ScanPayload::parse(QString::fromLatin1(c.text));
    EXPECT_EQ(parsed.form, c.form) << c.text;
    EXPECT_EQ(parsed.token, QString::fromLatin1(c.token));
}

// A prefix with nothing behind it is unrecognised, and "kv1:h:abc" shows that the prefix is
// case-sensitive, whereas "waybill-77" is accepted in lower case. Outer blanks are dropped.
// "KV1:D:WAYBILL-7" fits two forms and must come out as a dispatch ticket with the token
// "WAYBILL-7", so the prefix takes precedence over the waybill wording.
INSTANTIATE_TEST_SUITE_P(Cases, ScanPayloads,
                         ::testing::Values(PayloadCase{"KV1:H:", ScanPayload::Form::unrecognised, ""},
                                           PayloadCase{"KV1:D:", ScanPayload::Form::unrecognised, ""},
                                           PayloadCase{"kv1:h:abc", ScanPayload::Form::unrecognised, ""},
                                           PayloadCase{"BATCH-ABC-1", ScanPayload::Form::unrecognised, ""},
                                           PayloadCase{"  KV1:H:abc  ", ScanPayload::Form::harvestLabel, "abc"},
                                           PayloadCase{"KV1:D:tok", ScanPayload::Form::dispatchTicket, "tok"},
                                           PayloadCase{"waybill-77", ScanPayload::Form::waybillReference, "waybill-77"},
                                           PayloadCase{"KV1:D:WAYBILL-7", ScanPayload::Form::dispatchTicket, "WAYBILL-7"}));

TEST(ScanTexts, DetailLinesAndCleanedErrors)
{
    const QVariantMap harvest{{"batch_id", "B-1"}, {"commodity", "Coffee"}, {"weight", 135.5}, {"batch_status", "sealed"},
                              {"product_form", "dry_parchment"}};
    // The record has no sealed time, so that line reads "Unknown" instead of being left out. The
    // weight keeps its fraction, and "dry_parchment" loses its underscore.
    EXPECT_EQ(ScanPayload::harvestDetail(harvest), QStringLiteral("Batch ID: B-1\nCommodity: Coffee\nDeclared weight: 135.5 kg\n"
                                                                 "Custody status: sealed\nSealed at: Unknown\nCoffee form: dry parchment"));
    EXPECT_EQ(ScanPayload::dispatchDetail({{"dispatch_id", "D-9"}, {"total_weight_kg", 900}}),
              QStringLiteral("Waybill ID: D-9\nDestination: Unknown\nLoaded weight: 900 kg\nManifest status: Unknown\nDispatched at: Unknown"));
    // Status keys with blanks for "_", stored times in the medium style; a time that cannot
    // be read shows the missing mark, never the stored text.
    const QVariantMap received{{"batch_id", "B-2"}, {"batch_status", "received_at_coop"}, {"sealed_timestamp", "2026-03-04"}};
    EXPECT_TRUE(ScanPayload::harvestDetail(received).contains(QStringLiteral("Custody status: received at coop\nSealed at: 4 Mar 2026")));
    const QVariantMap dispatched{{"status", "in_transit"}, {"dispatched_at", "not a time"}};
    EXPECT_TRUE(ScanPayload::dispatchDetail(dispatched).endsWith(QStringLiteral("Manifest status: in transit\nDispatched at: \u2014")));
    // Both leading exception names have to go, one after the other; removing just the first would
    // leave "PostgrestException: no hub".
    EXPECT_EQ(ScanPayload::cleanedErrorText(QStringLiteral("Exception: PostgrestException: no hub")), QStringLiteral("no hub"));
    EXPECT_EQ(ScanPayload::kindOf(ScanPayload::Form::waybillReference), QStringLiteral("dispatch"));
    EXPECT_EQ(ScanPayload::kindOf(ScanPayload::Form::unrecognised), QStringLiteral("unknown"));
}

} // namespace

// A number that no integer holds (1e300, 9.3e18) was cast to one to ask whether it is
// whole; NaN too.
TEST(ScanPayloadNumbers, ValuesOutsideEveryIntegerShowAsTheNumbersTheyAre)
{
    // 9.2e18 lies just below the largest signed 64-bit value, about 9.223e18, so it is written out
    // in digits, while 9.3e18 lies above it and keeps the exponent form. 42.0 loses its fraction
    // and 12.5 keeps it.
    const std::pair<double, const char *> cases[] = {
        {1e300, "1e+300"}, {-1e300, "-1e+300"}, {9.3e18, "9.3e+18"}, {qQNaN(), "nan"}, {42.0, "42"}, {-7.0, "-7"},
        {12.5, "12.5"},    {9.2e18, "9200000000000000000"}};
    for (const auto &[value, shown] : cases) {
        const QVariantMap record{{QStringLiteral("weight"), value}};
        EXPECT_EQ(ScanPayload::shownValue(record, "weight"), QLatin1String(shown)) << shown;
    }
}

// A looked-up record's field that holds an object, a list or blank text showed as nothing at
// all ("Declared weight:  kg").
TEST(ScanPayloadNumbers, AFieldWithoutTextOfItsOwnShowsAMarkNotNothing)
{
    // Two different marks are expected: an object or a list, empty or not, shows the dash, while
    // empty or blank text counts as missing and shows "Unknown". Text that looks like a number
    // passes through unchanged.
    const std::pair<QVariant, QString> cases[] = {
        {QVariantMap(), QStringLiteral("\u2014")},
        {QVariantMap{{QStringLiteral("kg"), 5}}, QStringLiteral("\u2014")},
        {QVariantList{1, 2}, QStringLiteral("\u2014")},
        {QVariantList(), QStringLiteral("\u2014")},
        {QString(), QStringLiteral("Unknown")},
        {QStringLiteral("   "), QStringLiteral("Unknown")},
        {QStringLiteral("60"), QStringLiteral("60")},
    };
    for (const auto &[value, shown] : cases) {
        const QVariantMap record{{QStringLiteral("weight"), value}};
        EXPECT_EQ(ScanPayload::shownValue(record, "weight"), shown) << value.typeName();
        // The detail line must use the same mark as shownValue, with the unit still behind it, as
        // in "Declared weight: Unknown kg".
        EXPECT_TRUE(ScanPayload::harvestDetail(record).contains(QStringLiteral("Declared weight: ") + shown + QStringLiteral(" kg")));
    }
}
