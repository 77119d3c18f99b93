// The farmer's credit metrics beside a credit request, the farm records behind them and
// the finance review request built from a pending row.
#include "finance_fixture.h"

#include <gtest/gtest.h>

namespace {

using FinanceTest::obj;
using FinanceTest::row;

// Reads one amount of the metrics map. A missing or unreadable value becomes -1 instead of zero,
// so an expected zero limit can't be met by a key that isn't there.
Money amountOf(const QVariantMap &metrics, const char *key)
{
    return Money::fromVariant(metrics.value(QLatin1String(key))).value_or(Money::fromWhole(-1));
}

// Puts one farmer's rows into the fake backend and reads back the metrics that AppState builds
// from them. The tests change where the figures come from: the tables, the farm records procedure,
// the session or the demo setting.
class CreditMetricsTest : public FinanceStateTest
{
protected:
    void SetUp() override
    {
        FinanceStateTest::SetUp();
        m_backend.table(QStringLiteral("farmer_kyc_profiles"));
        m_backend.table(QStringLiteral("profiles"));
        m_backend.table(QStringLiteral("plots"));
        m_backend.table(QStringLiteral("harvest_batches"));
        // The procedure answers JSON null by default, so the farm figures come from the plots and
        // harvest_batches tables. A test that wants the procedure's own records registers another
        // handler under the same name.
        m_backend.onRpc(QStringLiteral("get_farmer_credit_review_farm_records"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    }
    // Zero hectares or kilograms add no row at all, so such a farmer has an empty table, not a
    // record of zero. The derived plot and batch ids allow for one plot and one batch per phone.
    void farmer(const QString &phone, const char *kyc, double hectares, double kg, double debt = 0)
    {
        QJsonObject profile{{"user_phone", phone}, {"kyc_status", QString::fromUtf8(kyc)}, {"outstanding_credit", debt}};
        m_backend.table(QStringLiteral("farmer_kyc_profiles")).insert(profile);
        if (hectares > 0)
            m_backend.table(QStringLiteral("plots"))
                .insert(QJsonObject{{"plot_id", phone + "-p"}, {"farmer_phone", phone}, {"area", hectares}, {"name", "Shamba"}});
        if (kg > 0)
            m_backend.table(QStringLiteral("harvest_batches"))
                .insert(QJsonObject{{"batch_id", phone + "-b"}, {"farmer_phone", phone}, {"weight", kg}, {"timestamp", "2026-01-01"}});
    }
    // Passes no financing reference; the procedure test calls the fetch itself because it needs
    // one.
    QVariantMap metrics(const QString &phone) { return runTask(state().fetchFarmerCreditMetrics(phone, QString())); }
};

// The expected limits fit 15000 for a verified farmer plus 15000 a hectare plus 15 a kilogram. For
// gold that is 15000 + 37500 + 21750 = 74250. For capped it comes to 97500, which is held at
// 85000. Available credit is the limit less the debt and stops at zero: 15000 against a debt of
// 20000 leaves 0.
struct LimitCase {
    const char *name;
    const char *kyc;
    double hectares;
    double kg;
    double debt;
    const char *limit;
    const char *available;
    const char *tier;
};

// CreditMetricsTest is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class CreditLimitTest : public CreditMetricsTest, public ::testing::WithParamInterface<LimitCase>
{
};

TEST_P(CreditLimitTest, LimitsAndTiers)
{
    const LimitCase &c = GetParam();
    farmer(QStringLiteral("+254722000111"), c.kyc, c.hectares, c.kg, c.debt);
    const QVariantMap m = metrics(QStringLiteral("+254722000111"));
    // The parse result is dereferenced unchecked, so the limit and available strings of a new case
    // must be valid amounts.
    EXPECT_EQ(amountOf(m, "total_limit"), *Money::parse(QString::fromLatin1(c.limit))) << c.name;
    EXPECT_EQ(amountOf(m, "available_limit"), *Money::parse(QString::fromLatin1(c.available))) << c.name;
    EXPECT_EQ(m.value(QStringLiteral("credit_tier")).toString(), QLatin1String(c.tier)) << c.name;
}

// The case name becomes part of the test name, so it must be unique and use nothing but letters,
// digits and underscores. The KYC status is spelled in three cases of letters to show that case
// doesn't matter, while Pending gets no line despite its land and harvest.
INSTANTIATE_TEST_SUITE_P(
    Farmers, CreditLimitTest,
    ::testing::Values(LimitCase{"gold", "Verified", 2.5, 1450, 0, "74250", "74250", "Gold Prime"},
                      LimitCase{"capped", "verified", 4.5, 1000, 0, "85000", "85000", "Gold Prime"},
                      LimitCase{"upper_case", "VERIFIED", 0, 0, 0, "15000", "15000", "Bronze Starter"},
                      LimitCase{"debt_above_limit", "Verified", 0, 0, 20000, "15000", "0", "Bronze Starter"},
                      LimitCase{"not_verified", "Pending", 2, 1000, 0, "0", "0", "Bronze Starter"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CreditMetricsTest, RecordsOfTheFarmerAndOfThePlots)
{
    const QString phone = QStringLiteral("+254722000222");
    // Adds the profile alone; the plots and batches follow by hand because they need chosen ids
    // and links.
    farmer(phone, "Verified", 0, 0);
    FakeTable &plots = m_backend.table(QStringLiteral("plots"));
    // Has no name, so the record is expected to show the plot id "small" in its place.
    plots.insert(QJsonObject{{"plot_id", "small"}, {"farmer_phone", phone}, {"area", 0.5}});
    plots.insert(QJsonObject{{"plot_id", "big"}, {"farmer_phone", phone}, {"area", 2.0}, {"name", "Upper"}});
    FakeTable &batches = m_backend.table(QStringLiteral("harvest_batches"));
    batches.insert(QJsonObject{{"batch_id", "B-1"}, {"farmer_phone", phone}, {"weight", 100}, {"timestamp", "2026-02-01"}});
    // Recorded on the farmer's plot under another phone, and the farmer's own batch again.
    batches.insert(QJsonObject{{"batch_id", "B-2"}, {"farmer_phone", "0722000999"}, {"plot_id", "big"}, {"weight", 40},
                               {"timestamp", "2026-03-01"}});
    // Reaches the farmer through the plot "small" but repeats the id B-1, so it must count once:
    // 100 + 40 = 140 kg, not 240.
    batches.insert(QJsonObject{{"batch_id", "B-1"}, {"farmer_phone", "x"}, {"plot_id", "small"}, {"weight", 100},
                               {"timestamp", "2026-02-01"}});
    const QVariantMap m = metrics(phone);
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("land_hectares")).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("harvest_kg")).toDouble(), 140);
    const QVariantList plotRecords = m.value(QStringLiteral("plot_records")).toList();
    ASSERT_EQ(plotRecords.size(), 2);
    EXPECT_EQ(plotRecords.first().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Upper")) << "largest first";
    EXPECT_EQ(plotRecords.last().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("small"));
    const QVariantList harvests = m.value(QStringLiteral("harvest_records")).toList();
    ASSERT_EQ(harvests.size(), 2);
    // B-1 comes first although B-2 has the later timestamp, so the list isn't sorted newest first.
    EXPECT_EQ(harvests.first().toMap().value(QStringLiteral("batch_id")).toString(), QStringLiteral("B-1"));
    EXPECT_EQ(m.value(QStringLiteral("plot_count")).toLongLong(), 2);
    EXPECT_EQ(m.value(QStringLiteral("harvest_batch_count")).toLongLong(), 2);
    // No plot here names a crop; Coffee is the fallback.
    EXPECT_EQ(m.value(QStringLiteral("crop_type")).toString(), QStringLiteral("Coffee"));
    EXPECT_FALSE(m.contains(QStringLiteral("farm_records_scope")));
}

TEST_F(CreditMetricsTest, FarmRecordsProcedureAndItsScope)
{
    // Replaces the null reply of SetUp. The rows mix the spellings area_ha and area, weight and
    // quantity_kg, and one plot has no area: 1.5 + 0.5 = 2.0 ha and 300 + 200 = 500 kg.
    m_backend.onRpc(QStringLiteral("get_farmer_credit_review_farm_records"), [](const QJsonObject &) {
        return FakeReply::json(200, obj(R"({"plot_records": [{"area_ha": 1.5, "crop": "Coffee"}, {"area": 0.5, "crop": "Maize"},
                                           {"crop": "Coffee"}], "harvest_records": [{"weight": 300}, {"quantity_kg": 200}],
                                           "scope": {"kind": "cooperative"}, "plot_count": 5})"));
    });
    m_backend.table(QStringLiteral("farmer_kyc_profiles")).insert(obj(R"({"user_phone": "+254722000333", "kyc_status": "Verified"})"));
    const QVariantMap m = runTask(state().fetchFarmerCreditMetrics(QStringLiteral("+254722000333"), QStringLiteral(" fin-1 ")));
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("land_hectares")).toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("harvest_kg")).toDouble(), 500);
    // The count sent by the procedure wins over the three plots listed. No batch count is sent, so
    // the next one is the length of the harvest list.
    EXPECT_EQ(m.value(QStringLiteral("plot_count")).toLongLong(), 5);
    EXPECT_EQ(m.value(QStringLiteral("harvest_batch_count")).toLongLong(), 2);
    EXPECT_EQ(m.value(QStringLiteral("farm_records_scope")).toMap().value(QStringLiteral("kind")).toString(),
              QStringLiteral("cooperative"));
    // Coffee appears on two plots but is named once.
    EXPECT_EQ(m.value(QStringLiteral("primary_commodity")).toString(), QStringLiteral("Coffee & Maize"));
    // The reference was given as " fin-1 " and must be sent trimmed.
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("get_farmer_credit_review_farm_records")).first(),
              obj(R"({"p_financing_ref": "fin-1", "p_include_details": false})"));
    EXPECT_TRUE(FinanceTest::reads(m_backend, QStringLiteral("plots")).isEmpty()) << "no direct reads";
}

TEST_F(CreditMetricsTest, OfflineOtherFarmerAndTheDemoSetting)
{
    state().isOnline = false;
    // A farmer nothing is known of has no KYC status, so no line.
    QVariantMap m = metrics(QStringLiteral("+254733000444"));
    EXPECT_EQ(m.value(QStringLiteral("kyc_status")).toString(), QString());
    EXPECT_EQ(amountOf(m, "total_limit"), Money());
    EXPECT_TRUE(m_backend.requests().isEmpty());

    // Without the setting no phone stands in with demonstration figures.
    EXPECT_EQ(amountOf(metrics(QStringLiteral("+254711222333")), "total_limit"), Money());
    // Entries are the nine digits after the country code, and blanks around them are ignored. The
    // variable is set between two fetches of the same phone, so it has to be read at fetch time,
    // and it is unset at once to keep it from later fetches.
    qputenv("KAVENDU_CREDIT_DEMO_PHONES", "700000001, 711222333 ,700000003");
    m = metrics(QStringLiteral("+254711222333"));
    qunsetenv("KAVENDU_CREDIT_DEMO_PHONES");
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("land_hectares")).toDouble(), 1.8);
    EXPECT_EQ(amountOf(m, "total_limit"), Money::fromWhole(55800));
    // Below the limit by the demonstration debt: 55800 - 5000 = 50800.
    EXPECT_EQ(amountOf(m, "available_limit"), Money::fromWhole(50800));
    EXPECT_EQ(m.value(QStringLiteral("credit_tier")).toString(), QStringLiteral("Silver Preferred"));
    EXPECT_EQ(m.value(QStringLiteral("crop_type")).toString(), QStringLiteral("Tea & Vegetables"));
}

// The session phone and the requested one are written differently but are the same number, so the
// standing comes from the session's KYC status, plots and batches: 15000 + 2 x 15000 + 1000 x 15 =
// 60000.
TEST_F(CreditMetricsTest, SignedInFarmerUsesTheSessionStanding)
{
    state().sessionPhone = QStringLiteral("+254 712 345 678");
    state().kycStatus = QStringLiteral("Verified");
    PlotItem plot;
    plot.area = 2.0;
    state().plotList = {plot};
    BatchItem batch;
    batch.weight = 1000.0;
    state().batchList = {batch};
    state().isOnline = false;
    const QVariantMap m = metrics(QStringLiteral("0712345678"));
    EXPECT_EQ(amountOf(m, "total_limit"), Money::fromWhole(60000));
    EXPECT_EQ(m.value(QStringLiteral("credit_score")).toLongLong(), 847);
    EXPECT_EQ(m.value(QStringLiteral("credit_tier")).toString(), QStringLiteral("Gold Prime"));
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("land_hectares")).toDouble(), 0) << "the records are empty offline";
}

TEST_F(CreditMetricsTest, FinanceReviewRequestCarriesMetricsAndRisk)
{
    farmer(QStringLiteral("+254722000555"), "Verified", 2.5, 1450);
    const QVariantMap review = runTask(state().loadFinanceCreditRequestForReview(
        row(R"({"financing_id": "fin-9", "farmer_phone": "+254722000555", "total_cost": 60000, "item_name": "Urea"})")));
    EXPECT_EQ(review.value(QStringLiteral("id")).toString(), QStringLiteral("fin-9"));
    EXPECT_EQ(amountOf(review, "available_limit"), Money::fromWhole(74250));
    // 60000 / 74250 is about 0.81, so even the top score seen in these tests doesn't give a lower
    // risk.
    EXPECT_EQ(review.value(QStringLiteral("risk_level")).toString(), QStringLiteral("Medium Risk")) << "score 850, 60000 of 74250 is above 0.70";

    // Without a farmer phone there is nobody to look up, so the score and risk keys must be
    // absent, not filled with defaults.
    const QVariantMap anonymous = runTask(state().loadFinanceCreditRequestForReview(row(R"({"financing_id": "fin-10"})")));
    EXPECT_FALSE(anonymous.contains(QStringLiteral("risk_level")));
    EXPECT_FALSE(anonymous.contains(QStringLiteral("credit_score")));
}

// The arguments after the status are harvest in kilograms, then hectares; swapping them still
// compiles. With neither, the score goes from 400 to 447 as the last argument goes from 0 to 98.
// The top is 850: 20000 kg and 10 ha gain just three points over 1000 kg and 2 ha.
TEST(CreditScoreTest, Points)
{
    EXPECT_EQ(AppStateCredit::calculateCreditScore(QStringLiteral("Verified"), 1000, 2, 98), 847);
    EXPECT_EQ(AppStateCredit::calculateCreditScore(QStringLiteral("Draft"), 0, 0, 98), 447);
    EXPECT_EQ(AppStateCredit::calculateCreditScore(QStringLiteral("verified"), 20000, 10, 98), 850);
    EXPECT_EQ(AppStateCredit::calculateCreditScore(QStringLiteral("pending audit"), 0, 0, 0), 400);
}

} // namespace
