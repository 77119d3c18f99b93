// What a reviewer of an input-credit request sees of the farmer: credit metrics and the
// farm records behind them.
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/build_settings.h"
#include "services/credit/app_state_credit.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_values.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCreditReview, "kavendu.credit.review")

namespace {

namespace FV = FinanceValues;

// Drops spaces and tabs anywhere in the number, then other whitespace at the ends, so that numbers
// can be compared as text: "07 00 01" becomes "070001".
QString creditCompactPhone(const QString &phone)
{
    QString compact = phone;
    compact.remove(QLatin1Char(' '));
    compact.remove(QLatin1Char('\t'));
    return compact.trimmed();
}

// The fallback covers both an absent value and one that does not convert; numeric text such as
// "2.5" does convert.
double creditReal(const QVariant &value, double fallback)
{
    if (!FV::present(value))
        return fallback;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : fallback;
}

QString creditErrorText(const std::exception_ptr &error)
{
    return FinanceErrors::errorText(error);
}

void creditLog(const QString &line)
{
    qCWarning(lcCreditReview).noquote() << line;
}

// The or-filter "column.eq.a,column.eq.b" over the spellings (each quoted where needed).
QString creditPhoneOrFilter(const QString &column, const QStringList &spellings)
{
    // No spellings give an empty filter, so callers handle that case before coming here.
    QStringList parts;
    for (const QString &spelling : spellings)
        parts.append(column + QStringLiteral(".eq.") + PostgrestQuery::quoteListValue(spelling));
    return parts.join(QLatin1Char(','));
}

QVariantList creditSpellingValues(const QStringList &spellings)
{
    QVariantList values;
    for (const QString &spelling : spellings)
        values.append(spelling);
    return values;
}

QVariantList creditMapsToList(const QList<QVariantMap> &maps)
{
    QVariantList list;
    for (const QVariantMap &map : maps)
        list.append(map);
    return list;
}

// A value that is not a list gives no maps, and elements that are not maps are dropped, so the
// result can be shorter than the input.
QList<QVariantMap> creditListOfMaps(const QVariant &value)
{
    QList<QVariantMap> out;
    const std::optional<QVariantList> list = FV::list(value);
    if (!list)
        return out;
    for (const QVariant &element : *list) {
        if (const std::optional<QVariantMap> map = FV::object(element))
            out.append(*map);
    }
    return out;
}

// Missing text becomes an invalid QVariant rather than an empty string, so the record keeps the
// key but shows that nothing was known.
QVariant creditTextOrNone(const QVariant &value)
{
    const std::optional<QString> text = FV::text(value);
    return text ? QVariant(*text) : QVariant();
}

// Brings a plots row to the shape the review shows: area ends up as area_ha and
// verification_status as eudr_status. A plot without a name goes by its plot_id, and without that
// by "Plot".
QVariantMap creditPlotRecord(const QVariantMap &row)
{
    QVariantMap record;
    record.insert(QStringLiteral("plot_id"), creditTextOrNone(row.value(QStringLiteral("plot_id"))));
    QString name = FV::textOr(row.value(QStringLiteral("name")), QString());
    if (name.isEmpty())
        name = FV::textOr(row.value(QStringLiteral("plot_id")), QStringLiteral("Plot"));
    record.insert(QStringLiteral("name"), name);
    record.insert(QStringLiteral("area_ha"), AppStateCredit::plotAreaHectares(row));
    record.insert(QStringLiteral("eudr_status"), creditTextOrNone(row.value(QStringLiteral("verification_status"))));
    record.insert(QStringLiteral("tenure_type"), creditTextOrNone(row.value(QStringLiteral("tenure_type"))));
    return record;
}

// Harvest counterpart of creditPlotRecord. The weight always lands in weight_kg as a number, which
// CreditHarvestMap then sums.
QVariantMap creditHarvestRecord(const QVariantMap &row)
{
    QVariantMap record;
    record.insert(QStringLiteral("batch_id"), creditTextOrNone(row.value(QStringLiteral("batch_id"))));
    record.insert(QStringLiteral("commodity"), FV::textOr(row.value(QStringLiteral("commodity")), QStringLiteral("Harvest")));
    record.insert(QStringLiteral("weight_kg"), AppStateCredit::harvestBatchWeightKg(row));
    record.insert(QStringLiteral("plot_name"), creditTextOrNone(row.value(QStringLiteral("plot_name"))));
    record.insert(QStringLiteral("status"), creditTextOrNone(row.value(QStringLiteral("batch_status"))));
    // A batch without a timestamp is dated by when it was sealed.
    QVariant recorded = row.value(QStringLiteral("timestamp"));
    if (!FV::present(recorded))
        recorded = row.value(QStringLiteral("sealed_at"));
    record.insert(QStringLiteral("recorded_at"), creditTextOrNone(recorded));
    return record;
}

// Has to cover the columns that creditHarvestRecord reads, including weight, which
// harvestBatchWeightKg looks up. A column left out here would silently turn into an empty field or
// a weight of zero.
const QString kCreditBatchColumns =
    QStringLiteral("batch_id,commodity,weight,plot_name,plot_id,batch_status,timestamp,sealed_at");

// Parameters are taken by value because the coroutine may outlive the caller's temporaries. A
// failed read throws, and callers catch and log it.
QCoro::Task<QList<QVariantMap>> creditReadRows(QString table, QString columns, QString column, QVariantList values,
                                               bool newestFirst)
{
    SupabaseClient &db = CooperativePolicyService::client();
    PostgrestQuery query = db.from(table);
    query.select(columns).in(column, values);
    // Sorting uses the timestamp column, so this flag is only for tables that have one; the plots
    // read passes false.
    if (newestFirst)
        query.order(QStringLiteral("timestamp"), false);
    const QJsonArray rows = co_await query.rows();
    co_return CooperativePolicyService::tableRows(rows);
}

// No matching row is a normal outcome and gives nullopt; a failed read throws instead.
QCoro::Task<std::optional<QVariantMap>> creditReadOne(QString table, QString columns, QString orFilter)
{
    SupabaseClient &db = CooperativePolicyService::client();
    PostgrestQuery query = db.from(table);
    query.select(columns).or_(orFilter);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    if (!row)
        co_return std::nullopt;
    QVariantMap copy = row->toVariantMap();
    co_return copy;
}

} // namespace

// Types that coroutine frames hold stay out of the anonymous namespace.
namespace CreditReviewData {

// The figures a demo account stands in with when the backend knows no land and no harvest.
struct CreditDemoAccount {
    double hectares;
    double harvestKg;
    // In whole currency units, turned into Money where the account is applied.
    qint64 outstandingDebt;
    // Replaces the default rate of 98 that goes into the credit score.
    double repaymentRate;
    // Used only when neither the profiles nor the plots named a commodity.
    const char *commodity;
    const char *kycStatus; // nullptr: unchanged
};

// The position matters: the first configured phone fragment gets the first account, and so on. The
// number of rows also matches the limit of three in creditDemoPhoneFragments and in the loop that
// applies an account, so all three places change together.
constexpr CreditDemoAccount kCreditDemoAccounts[] = {
    {2.5, 1450, 0, 98, "Coffee & Maize", "Verified"},
    {1.8, 920, 5000, 92, "Tea & Vegetables", "Verified"},
    {1.2, 400, 2000, 81, "Hybrid Maize", "Pending Audit"},
};

// The harvest records of a read, kept in first-seen order under their batch id (a row
// without one gets a key of its own).
struct CreditHarvestMap {
    // QHash has no dependable order, so the sequence of the keys is kept separately and list()
    // follows it.
    QStringList order;
    QHash<QString, QVariantMap> records;
    double harvestKg = 0;
    // Runs on across calls of add, so that made-up keys from a later read do not collide with
    // earlier ones.
    int anonymous = 0;

    // With skipKnown set, a batch already held is neither replaced nor weighed again. The second
    // read relies on this, since it can return batches the first one found. If the first gives A
    // 100 and B 50 and the second B 50 and C 30, the total is 180 and the order A, B, C.
    void add(const QList<QVariantMap> &rows, bool skipKnown)
    {
        for (const QVariantMap &row : rows) {
            QString key = FV::textOr(row.value(QStringLiteral("batch_id")), QString());
            // Rows without a batch id must not share one key, or they would overwrite each other.
            // They get "\n#1", "\n#2" and so on, where the leading line break sets them apart from
            // ordinary batch ids.
            if (key.isEmpty())
                key = QStringLiteral("\n#") + QString::number(++anonymous);
            if (records.contains(key)) {
                if (skipKnown)
                    continue;
            } else {
                order.append(key);
            }
            const QVariantMap record = creditHarvestRecord(row);
            records.insert(key, record);
            // Summed from the converted record, so the total and the listed weights come from the
            // same reading.
            harvestKg += record.value(QStringLiteral("weight_kg")).toDouble();
        }
    }
    QVariantList list() const
    {
        QVariantList out;
        for (const QString &key : order)
            out.append(records.value(key));
        return out;
    }
};

} // namespace CreditReviewData

// Empty parts are kept on purpose of position: a setting of ",123" gives an empty fragment and
// then "123", which therefore belongs to the second demo account and not the first.
QStringList AppStateCredit::creditDemoPhoneFragments()
{
    QStringList fragments;
    for (const QString &part : BuildSettings::value("KAVENDU_CREDIT_DEMO_PHONES").split(QLatin1Char(','))) {
        const QString fragment = creditCompactPhone(part);
        fragments.append(fragment);
    }
    // There are only three demo accounts, so further fragments would have no figures to point to.
    while (fragments.size() > 3)
        fragments.removeLast();
    return fragments;
}

// The first key that is present decides, even when its value does not convert, in which case the
// weight is 0. A row with weight_kg 40 and weight 55 weighs 40.
double AppStateCredit::harvestBatchWeightKg(const QVariantMap &row)
{
    for (const char *key : {"weight_kg", "weight", "quantity_kg"}) {
        const QVariant value = row.value(QLatin1String(key));
        if (FV::present(value))
            return creditReal(value, 0);
    }
    return 0;
}

// Follows the same rule as the weights. Looking for area_ha before area lets it read table rows as
// well as records that already carry the converted name.
double AppStateCredit::plotAreaHectares(const QVariantMap &row)
{
    for (const char *key : {"area_ha", "area"}) {
        const QVariant value = row.value(QLatin1String(key));
        if (FV::present(value))
            return creditReal(value, 0);
    }
    return 0;
}

// Shapes the answer of the review procedure like the result of the table reads, so
// fetchFarmerCreditMetrics need not know which source was used. Totals and counts the payload
// states are preferred; the lists fill in for those it lacks.
QVariantMap AppStateCredit::normalizeFarmRecordsPayload(const QVariantMap &payload)
{
    const QList<QVariantMap> plots = creditListOfMaps(payload.value(QStringLiteral("plot_records")));
    const QList<QVariantMap> harvests = creditListOfMaps(payload.value(QStringLiteral("harvest_records")));
    QVariantMap records;
    double land = 0;
    // A stated figure stands even at zero. Without one the plots are added up: areas of 1.5 and
    // 0.7 give 2.2.
    if (FV::present(payload.value(QStringLiteral("land_hectares")))) {
        land = creditReal(payload.value(QStringLiteral("land_hectares")), 0);
    } else {
        for (const QVariantMap &plot : plots)
            land += plotAreaHectares(plot);
    }
    double harvest = 0;
    // Same choice for the harvest: the stated total first, else the sum over the batches.
    if (FV::present(payload.value(QStringLiteral("harvest_kg")))) {
        harvest = creditReal(payload.value(QStringLiteral("harvest_kg")), 0);
    } else {
        for (const QVariantMap &row : harvests)
            harvest += harvestBatchWeightKg(row);
    }
    records.insert(QStringLiteral("land_hectares"), land);
    records.insert(QStringLiteral("harvest_kg"), harvest);
    const QVariant plotCount = payload.value(QStringLiteral("plot_count"));
    // A count that is absent or unreadable becomes the length of the list. A fractional one is cut
    // to a whole number, so 3.9 gives 3.
    records.insert(QStringLiteral("plot_count"),
                   FV::present(plotCount) ? qint64(creditReal(plotCount, double(plots.size()))) : qint64(plots.size()));
    const QVariant batchCount = payload.value(QStringLiteral("harvest_batch_count"));
    records.insert(QStringLiteral("harvest_batch_count"),
                   FV::present(batchCount) ? qint64(creditReal(batchCount, double(harvests.size()))) : qint64(harvests.size()));
    records.insert(QStringLiteral("plot_records"), creditMapsToList(plots));
    records.insert(QStringLiteral("harvest_records"), creditMapsToList(harvests));
    // Optional keys are copied only when the payload has them, so that a later contains() still
    // tells whether they were given. The scope changes its name on the way.
    if (payload.contains(QStringLiteral("resolved_phones")))
        records.insert(QStringLiteral("resolved_phones"), payload.value(QStringLiteral("resolved_phones")));
    if (payload.contains(QStringLiteral("scope")))
        records.insert(QStringLiteral("farm_records_scope"), payload.value(QStringLiteral("scope")));
    return records;
}

// Asks the review procedure first and reads the tables only when that gives nothing. Backend
// failures are logged, not thrown, and the caller gets what was gathered. The plot_count and
// harvest_batch_count keys come only from the procedure's answer, so callers must expect them to
// be missing.
QCoro::Task<QVariantMap> AppStateCredit::loadFarmerPlotAndHarvestRecords(QString phone, QString financingReference)
{
    QStringList spellings = AppState::getPhoneVariations(phone);
    if (spellings.isEmpty())
        spellings.append(phone.trimmed());
    // Drops empty spellings, including the one a blank phone would have added above. If none is
    // left, the method returns before querying with an empty value.
    spellings.removeAll(QString());
    // Carries the same four keys as a full table result, so that readers find zeros and empty
    // lists.
    QVariantMap empty;
    empty.insert(QStringLiteral("land_hectares"), 0.0);
    empty.insert(QStringLiteral("harvest_kg"), 0.0);
    empty.insert(QStringLiteral("plot_records"), QVariantList());
    empty.insert(QStringLiteral("harvest_records"), QVariantList());
    if (!creditOnline() || spellings.isEmpty())
        co_return empty;

    const QString reference = financingReference.trimmed();
    if (!reference.isEmpty()) {
        std::exception_ptr failure;
        std::optional<QVariantMap> payload;
        try {
            payload = co_await CooperativePolicyService::farmerCreditReviewFarmRecords(reference, false);
        } catch (...) {
            failure = std::current_exception();
        }
        // Both a failure and an empty payload fall through to the table reads; only a payload with
        // content ends the method here.
        if (failure)
            creditLog(QStringLiteral("get_farmer_credit_review_farm_records RPC failed: ") + creditErrorText(failure));
        else if (payload && !payload->isEmpty())
            co_return normalizeFarmRecordsPayload(*payload);
    }

    const QVariantList values = creditSpellingValues(spellings);
    QList<QVariantMap> plotRecords;
    double land = 0;
    CreditReviewData::CreditHarvestMap harvests;
    bool harvestDone = false;
    std::exception_ptr failure;
    try {
        const QList<QVariantMap> plotRows =
            co_await creditReadRows(QStringLiteral("plots"), QStringLiteral("plot_id,name,area,verification_status,tenure_type"),
                                    QStringLiteral("farmer_phone"), values, false);
        for (const QVariantMap &row : plotRows) {
            const QVariantMap record = creditPlotRecord(row);
            land += record.value(QStringLiteral("area_ha")).toDouble();
            plotRecords.append(record);
        }
        // Largest plots first. The stable sort leaves plots of equal area in the order they were
        // read.
        std::stable_sort(plotRecords.begin(), plotRecords.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return a.value(QStringLiteral("area_ha")).toDouble() > b.value(QStringLiteral("area_ha")).toDouble();
        });
        const QList<QVariantMap> ownRows = co_await creditReadRows(QStringLiteral("harvest_batches"), kCreditBatchColumns,
                                                                   QStringLiteral("farmer_phone"), values, true);
        // The farmer's own batches go in first, which puts them ahead in the list and lets the
        // plot read below skip them.
        harvests.add(ownRows, false);
        // The second read looks up batches by plot, which finds those filed on the farmer's plots
        // under a different phone.
        QVariantList plotIds;
        for (const QVariantMap &record : std::as_const(plotRecords)) {
            const QString id = FV::textOr(record.value(QStringLiteral("plot_id")), QString());
            if (!id.isEmpty())
                plotIds.append(id);
        }
        // Without plot ids there is nothing to match, so the query is not sent.
        if (!plotIds.isEmpty()) {
            const QList<QVariantMap> plotBatchRows = co_await creditReadRows(
                QStringLiteral("harvest_batches"), kCreditBatchColumns, QStringLiteral("plot_id"), plotIds, true);
            harvests.add(plotBatchRows, true);
        }
        // Stays false when any read throws. The result then has an empty harvest list instead of a
        // partial one, while plots already read are kept.
        harvestDone = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        creditLog(QStringLiteral("Error loading farmer plot/harvest records for ") + phone + QStringLiteral(": ")
                  + creditErrorText(failure));
    QVariantMap records;
    records.insert(QStringLiteral("land_hectares"), land);
    records.insert(QStringLiteral("harvest_kg"), harvests.harvestKg);
    records.insert(QStringLiteral("plot_records"), creditMapsToList(plotRecords));
    records.insert(QStringLiteral("harvest_records"), harvestDone ? harvests.list() : QVariantList());
    co_return records;
}

QCoro::Task<QVariantMap> AppStateCredit::fetchFarmerCreditMetrics(QString farmerPhone, QString financingReference)
{
    AppState &state = creditCore();
    const QString phone = creditCompactPhone(farmerPhone);
    const QString session = creditCompactPhone(state.sessionPhone);
    // The last nine characters are compared so that a local and an international spelling match:
    // "0700000001" and "+254700000001" both end in "700000001". A shorter session phone must match
    // exactly, as a short or empty ending would fit too many numbers.
    const bool ownFarmer =
        !phone.isEmpty() && (phone == session || (session.size() >= 9 && phone.endsWith(session.right(9))));

    QVariantMap metrics;
    if (ownFarmer) {
        const QVariantMap records = co_await loadFarmerPlotAndHarvestRecords(phone, financingReference);
        metrics.insert(QStringLiteral("kyc_status"), state.kycStatus);
        const QVariant land = records.value(QStringLiteral("land_hectares"));
        metrics.insert(QStringLiteral("land_hectares"), FV::present(land) ? creditReal(land, 0) : creditCore().totalHectares());
        const QVariant harvest = records.value(QStringLiteral("harvest_kg"));
        metrics.insert(QStringLiteral("harvest_kg"), FV::present(harvest) ? creditReal(harvest, 0) : creditCore().totalHarvestedKg());
        metrics.insert(QStringLiteral("plot_count"), records.value(QStringLiteral("plot_count")));
        metrics.insert(QStringLiteral("harvest_batch_count"), records.value(QStringLiteral("harvest_batch_count")));
        if (records.contains(QStringLiteral("farm_records_scope")))
            metrics.insert(QStringLiteral("farm_records_scope"), records.value(QStringLiteral("farm_records_scope")));
        metrics.insert(QStringLiteral("plot_records"), records.value(QStringLiteral("plot_records")));
        metrics.insert(QStringLiteral("harvest_records"), records.value(QStringLiteral("harvest_records")));
        // The state holds this debt as a double; one that cannot be turned into Money is reported
        // as zero.
        metrics.insert(QStringLiteral("outstanding_debt"),
                       FV::moneyVariant(Money::fromDouble(state.outstandingInputCredit).value_or(Money())));
        metrics.insert(QStringLiteral("total_limit"), FV::moneyVariant(calculatedCreditLimit()));
        metrics.insert(QStringLiteral("available_limit"), FV::moneyVariant(availableCreditLimit()));
        metrics.insert(QStringLiteral("credit_score"), farmerCreditScore());
        metrics.insert(QStringLiteral("credit_tier"), creditTier());
        // The same crop goes out under two keys below, crop_type and primary_commodity.
        const QString crop = state.primaryCommodity.isEmpty() ? QStringLiteral("Coffee") : state.primaryCommodity;
        metrics.insert(QStringLiteral("crop_type"), crop);
        metrics.insert(QStringLiteral("primary_commodity"), crop);
        co_return metrics;
    }

    // No KYC status until a profile (or a demonstration account) gives one: a farmer the
    // store knows nothing about is not taken as verified.
    QString kycStatus;
    Money outstanding;
    QString commodity;
    double land = 0;
    double harvest = 0;
    qint64 plotCount = 0;
    qint64 batchCount = 0;
    QVariantList plotRecords;
    QVariantList harvestRecords;
    // The optional tells a scope that was never given from one given as null; only the former
    // leaves the key out of the metrics.
    std::optional<QVariant> scope;

    if (creditOnline()) {
        QStringList spellings = AppState::getPhoneVariations(phone);
        // An or-filter over no spellings would be empty, so the phone as given is matched instead.
        const QString kycFilter = spellings.isEmpty() ? QStringLiteral("user_phone.eq.") + PostgrestQuery::quoteListValue(phone)
                                                      : creditPhoneOrFilter(QStringLiteral("user_phone"), spellings);
        const QString profileFilter = spellings.isEmpty() ? QStringLiteral("phone.eq.") + PostgrestQuery::quoteListValue(phone)
                                                          : creditPhoneOrFilter(QStringLiteral("phone"), spellings);
        std::exception_ptr failure;
        try {
            const std::optional<QVariantMap> kyc = co_await creditReadOne(
                QStringLiteral("farmer_kyc_profiles"), QStringLiteral("kyc_status,outstanding_credit,primary_commodity"), kycFilter);
            if (kyc) {
                // The status stays empty when the row has no text for it.
                kycStatus = FV::textOr(kyc->value(QStringLiteral("kyc_status")), kycStatus);
                outstanding = FV::amountOr(kyc->value(QStringLiteral("outstanding_credit")), Money());
                commodity = FV::textOr(kyc->value(QStringLiteral("primary_commodity")), QString());
            }
            // The second table is asked only when the KYC row named no commodity, which saves a
            // request.
            if (commodity.isEmpty()) {
                const std::optional<QVariantMap> profile =
                    co_await creditReadOne(QStringLiteral("profiles"), QStringLiteral("primary_commodity"), profileFilter);
                if (profile)
                    commodity = FV::textOr(profile->value(QStringLiteral("primary_commodity")), commodity);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            creditLog(QStringLiteral("Error fetching farmer KYC summary for ") + phone + QStringLiteral(": ")
                      + creditErrorText(failure));

        // A separate try block, so that a failed KYC read does not cost the reviewer the farm
        // records.
        std::exception_ptr recordsFailure;
        try {
            const QVariantMap records = co_await loadFarmerPlotAndHarvestRecords(phone, financingReference);
            land = creditReal(records.value(QStringLiteral("land_hectares")), 0);
            harvest = creditReal(records.value(QStringLiteral("harvest_kg")), 0);
            plotRecords = creditMapsToList(creditListOfMaps(records.value(QStringLiteral("plot_records"))));
            harvestRecords = creditMapsToList(creditListOfMaps(records.value(QStringLiteral("harvest_records"))));
            const QVariant plots = records.value(QStringLiteral("plot_count"));
            // Table reads carry no count, so the number of listed plots stands in; the batches
            // below are handled alike.
            plotCount = FV::present(plots) ? qint64(creditReal(plots, 0)) : plotRecords.size();
            const QVariant batches = records.value(QStringLiteral("harvest_batch_count"));
            batchCount = FV::present(batches) ? qint64(creditReal(batches, 0)) : harvestRecords.size();
            if (records.contains(QStringLiteral("farm_records_scope")))
                scope = records.value(QStringLiteral("farm_records_scope"));
            // Distinct crops are joined in the order of the plots, for example "Maize & Beans".
            // Only plot records from the review procedure can supply them, since creditPlotRecord
            // writes no crop.
            if (commodity.isEmpty()) {
                QStringList crops;
                for (const QVariant &record : std::as_const(plotRecords)) {
                    const QString crop = FV::textOr(record.toMap().value(QStringLiteral("crop")), QString());
                    if (!crop.isEmpty() && !crops.contains(crop))
                        crops.append(crop);
                }
                commodity = crops.join(QStringLiteral(" & "));
            }
        } catch (...) {
            recordsFailure = std::current_exception();
        }
        if (recordsFailure)
            creditLog(QStringLiteral("Error loading farmer farm records for ") + phone + QStringLiteral(": ")
                      + creditErrorText(recordsFailure));
    }

    // Applies to every farmer except those matched to a demo account below.
    double repaymentRate = 98;
    // Demo figures are considered only when both totals are zero, so any known land or harvest
    // rules them out. That includes being offline, where nothing was loaded and both keep their
    // initial zero.
    if (land == 0 && harvest == 0) {
        const QStringList fragments = creditDemoPhoneFragments();
        for (int i = 0; i < fragments.size() && i < 3; ++i) {
            // Every text contains the empty string, so without the first test an empty fragment
            // would match any phone.
            if (fragments.at(i).isEmpty() || !phone.contains(fragments.at(i)))
                continue;
            const CreditReviewData::CreditDemoAccount &demo = CreditReviewData::kCreditDemoAccounts[i];
            land = demo.hectares;
            harvest = demo.harvestKg;
            // Replaces the debt from the KYC row too, and the status below is replaced likewise,
            // while a commodity already found is kept.
            outstanding = Money::fromWhole(demo.outstandingDebt);
            repaymentRate = demo.repaymentRate;
            if (commodity.isEmpty())
                commodity = QString::fromUtf8(demo.commodity);
            if (demo.kycStatus)
                kycStatus = QString::fromUtf8(demo.kycStatus);
            // The first matching fragment wins, so a phone that contains two of them gets the
            // earlier account.
            break;
        }
    }
    if (commodity.isEmpty())
        commodity = state.primaryCommodity.isEmpty() ? QStringLiteral("Coffee") : state.primaryCommodity;

    // Has to follow the demo step, which may have changed the status, the land and the harvest it
    // is worked out from.
    const Money limit = reviewCreditLimit(kycStatus, land, harvest);
    // Debt above the limit leaves nothing available rather than a negative amount: a limit of 3000
    // with 5000 outstanding gives 0.
    const Money available = std::max(limit - outstanding, Money());
    metrics.insert(QStringLiteral("kyc_status"), kycStatus);
    metrics.insert(QStringLiteral("land_hectares"), land);
    metrics.insert(QStringLiteral("harvest_kg"), harvest);
    metrics.insert(QStringLiteral("plot_count"), plotCount);
    metrics.insert(QStringLiteral("harvest_batch_count"), batchCount);
    if (scope)
        metrics.insert(QStringLiteral("farm_records_scope"), *scope);
    metrics.insert(QStringLiteral("plot_records"), plotRecords);
    metrics.insert(QStringLiteral("harvest_records"), harvestRecords);
    metrics.insert(QStringLiteral("outstanding_debt"), FV::moneyVariant(outstanding));
    metrics.insert(QStringLiteral("total_limit"), FV::moneyVariant(limit));
    metrics.insert(QStringLiteral("available_limit"), FV::moneyVariant(available));
    // Harvest goes before land here, while reviewCreditLimit above takes land first. Both are
    // doubles, so a swap would compile unnoticed.
    metrics.insert(QStringLiteral("credit_score"), calculateCreditScore(kycStatus, harvest, land, repaymentRate));
    // The tier follows the full limit, so outstanding debt does not lower it.
    metrics.insert(QStringLiteral("credit_tier"), creditTierForLimit(limit));
    metrics.insert(QStringLiteral("crop_type"), commodity);
    metrics.insert(QStringLiteral("primary_commodity"), commodity);
    co_return metrics;
}
