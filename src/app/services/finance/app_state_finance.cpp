// The finance operations of AppState: settlements, adjustments, purchase contracts and the
// forwarders of the finance queues.
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "services/credit/app_state_credit.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_values.h"
#include "services/intake/coffee_intake_grading.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>

// The contract error block and the [FinanceEdit] lines share this category, so one logging rule
// governs all the output of a failed contract call.
Q_LOGGING_CATEGORY(lcFinanceOps, "kavendu.finance.ops")

namespace {

namespace FV = FinanceValues;

QList<QVariantMap> financeMapsOnly(const QJsonArray &rows)
{
    return AppState::jsonListOfMaps(QJsonValue(rows));
}

// An absent value is sent as an explicit null, so the procedure still receives the parameter by
// name. An empty text is not absent here and goes out as an empty string, unlike a blank grade in
// financeContractGrade.
QJsonValue financeOptionalText(const std::optional<QString> &value)
{
    if (!value)
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(*value);
}

// The grade a contract is sent with: none for an absent or blank grade, else the trimmed
// code in its current spelling.
QJsonValue financeContractGrade(const std::optional<QString> &grade)
{
    if (!grade || grade->trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(CoffeeIntakeGradeCodes::normalizeCode(grade->trimmed()));
}

// For the failure log: an absent value becomes an invalid QVariant, which stays distinct from an
// empty text.
QVariant financeOptionalVariant(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// The map key under which a remittance key is remembered. The line break between the parts keeps
// pairs such as "a" with "bc" and "ab" with "c" apart.
QString financeRemittanceSlot(const QString &storeId, const QString &method)
{
    return storeId + QLatin1Char('\n') + method;
}

} // namespace

// Casts down to the derived AppState without a runtime check. This holds only while the object
// really is a complete AppState, so it must not be used from the constructor or destructor of this
// base.
AppState &AppStateFinance::financeCore()
{
    return static_cast<AppState &>(*this);
}

const AppState &AppStateFinance::financeCore() const
{
    return static_cast<const AppState &>(*this);
}

// ---- Settlements ----

QCoro::Task<QList<QVariantMap>> AppStateFinance::loadFacilitySettlements()
{
    // A QCoro task starts running when it is called, so this check runs before the query is built;
    // an exception from it reaches the caller when the task is awaited.
    financeCore().requireOnlineAggregator(QStringLiteral("Settlement lookup"));
    SupabaseClient &db = CooperativePolicyService::client();
    PostgrestQuery query = db.from(QStringLiteral("farmer_batch_settlements"));
    // The bracketed part embeds the linked contract's trigger and code in each settlement row,
    // which saves a second lookup per row.
    query.select(QStringLiteral("*,facility_purchase_contracts(settlement_trigger,contract_code)"))
        .order(QStringLiteral("created_at"), false);
    const QJsonArray rows = co_await query.rows();
    co_return financeMapsOnly(rows);
}

QCoro::Task<std::optional<QVariantMap>> AppStateFinance::loadFacilitySettlement(QString settlementId)
{
    financeCore().requireOnlineAggregator(QStringLiteral("Settlement lookup"));
    SupabaseClient &db = CooperativePolicyService::client();
    PostgrestQuery query = db.from(QStringLiteral("farmer_batch_settlements"));
    // The same column list as in loadFacilitySettlements, so a settlement loaded alone has the
    // shape of a listed one. Change both together.
    query.select(QStringLiteral("*,facility_purchase_contracts(settlement_trigger,contract_code)"))
        .eq(QStringLiteral("settlement_id"), settlementId);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    // No matching row is an ordinary result, returned as nullopt and not as an empty map.
    if (!row)
        co_return std::nullopt;
    QVariantMap copy = row->toVariantMap();
    co_return copy;
}

QCoro::Task<QList<QVariantMap>> AppStateFinance::loadFacilityContracts()
{
    financeCore().requireOnlineAggregator(QStringLiteral("Contract lookup"));
    SupabaseClient &db = CooperativePolicyService::client();
    PostgrestQuery query = db.from(QStringLiteral("facility_purchase_contracts"));
    query.select(QStringLiteral("*")).order(QStringLiteral("created_at"), false);
    const QJsonArray rows = co_await query.rows();
    co_return financeMapsOnly(rows);
}

QCoro::Task<QVariantMap> AppStateFinance::createProvisionalBatchSettlement(QString batchId, QString contractId)
{
    financeCore().requireOnlineAggregator(QStringLiteral("Settlement creation"));
    QJsonObject params;
    params.insert(QStringLiteral("p_batch_id"), batchId);
    params.insert(QStringLiteral("p_contract_id"), contractId);
    // A settlement is created here with no deductions. They come in through separate calls,
    // requestDuvevoRettlementAdjustment and applyPolicyCreditDeductions.
    params.insert(QStringLiteral("p_deductions_amount"), 0.0);
    const QJsonValue result = co_await FV::rpc(QStringLiteral("create_provisional_batch_settlement"), params);
    // The procedure has already answered when rpcMap reads the result, so an error about an
    // invalid response does not prove that no settlement was created. The same holds for the other
    // calls below that go through rpcMap.
    co_return AppState::rpcMap(result, QStringLiteral("The settlement service returned an invalid response."));
}

QCoro::Task<QVariantMap> AppStateFinance::markBatchSettlementPayable(QString settlementId)
{
    financeCore().requireOnlineAggregator(QStringLiteral("Settlement approval"));
    QJsonObject params;
    // Only the id is sent; no amount travels with the approval, so the backend has to work from
    // its own record.
    params.insert(QStringLiteral("p_settlement_id"), settlementId);
    const QJsonValue result = co_await FV::rpc(QStringLiteral("mark_batch_settlement_payable"), params);
    co_return AppState::rpcMap(result, QStringLiteral("The settlement approval service returned an invalid response."));
}

QCoro::Task<QVariantMap> AppStateFinance::approveBuyerSaleSettlement(QString invoiceNumber, QString settlementId)
{
    financeCore().requireOnlineAggregator(QStringLiteral("Buyer-sale settlement approval"));
    QJsonObject params;
    params.insert(QStringLiteral("p_settlement_id"), settlementId);
    // Blanks around a typed or pasted invoice number are dropped. A blank entry is not stopped
    // here: it goes out as an empty string.
    params.insert(QStringLiteral("p_buyer_invoice_number"), invoiceNumber.trimmed());
    const QJsonValue result = co_await FV::rpc(QStringLiteral("approve_buyer_sale_settlement"), params);
    co_return AppState::rpcMap(result, QStringLiteral("The buyer-sale approval service returned an invalid response."));
}

QCoro::Task<QVariantMap> AppStateFinance::recordBatchSettlementPayment(QString method, QString reference,
                                                                        QString settlementId)
{
    financeCore().requireOnlineAggregator(QStringLiteral("Settlement payment"));
    QJsonObject params;
    params.insert(QStringLiteral("p_settlement_id"), settlementId);
    // The method is sent exactly as passed, while the typed reference below is trimmed.
    params.insert(QStringLiteral("p_payment_method"), method);
    params.insert(QStringLiteral("p_payment_reference"), reference.trimmed());
    const QJsonValue result = co_await FV::rpc(QStringLiteral("record_batch_settlement_payment"), params);
    co_return AppState::rpcMap(result, QStringLiteral("The payment service returned an invalid response."));
}

QCoro::Task<> AppStateFinance::requestDuvevoRettlementAdjustment(QString type, QString reason, QString settlementId,
                                                                 Money amount)
{
    financeCore().requireOnlineAggregator(QStringLiteral("Settlement adjustment"));
    QJsonObject params;
    params.insert(QStringLiteral("p_settlement_id"), settlementId);
    params.insert(QStringLiteral("p_adjustment_type"), type);
    // The amount goes out in Money's own JSON form, as contract prices do, so all amounts entered
    // here are written in one way.
    params.insert(QStringLiteral("p_deduction_amount"), amount.toJson());
    params.insert(QStringLiteral("p_reason"), reason.trimmed());
    // The answer is dropped: finishing without an exception is the only sign of success the caller
    // gets.
    co_await FV::rpc(QStringLiteral("request_farmer_settlement_adjustment"), params);
}

QCoro::Task<Money> AppStateFinance::applyPolicyCreditDeductions(QString idempotencyPrefix, QString settlementId)
{
    financeCore().requireOnlineAggregator(QStringLiteral("Policy credit deductions"));
    // The qualifier is needed: the bare name would find this very method and call it again. The
    // prefix is handed on unchanged, so a caller that repeats a request should pass the same one.
    const Money applied = co_await CooperativePolicyService::applyPolicyCreditDeductions(idempotencyPrefix, settlementId);
    co_return applied;
}

QCoro::Task<QList<QVariantMap>> AppStateFinance::loadSettlementDeductionLines(QString settlementId)
{
    // No coroutine of its own: the service's task is returned directly, and no online check is
    // made at this level.
    return CooperativePolicyService::settlementDeductionLines(settlementId);
}

// ---- Adjustments ----

QCoro::Task<QList<QVariantMap>> AppStateFinance::loadPendingSettlementAdjustments()
{
    financeCore().requireOnlineAggregator(QStringLiteral("Settlement adjustment queue"));
    SupabaseClient &db = CooperativePolicyService::client();
    PostgrestQuery query = db.from(QStringLiteral("farmer_settlement_adjustments"));
    // Filtering in the query keeps adjustments that are already decided from being transferred at
    // all.
    query.select(QStringLiteral("*"))
        .eq(QStringLiteral("status"), QStringLiteral("pending"))
        .order(QStringLiteral("requested_at"), false);
    const QJsonArray rows = co_await query.rows();
    co_return financeMapsOnly(rows);
}

// Serves both decisions: a refusal is the same call with approve false, and the note is sent
// either way.
QCoro::Task<> AppStateFinance::approveDuvevoRettlementAdjustment(QString adjustmentId, QString note, bool approve)
{
    financeCore().requireOnlineAggregator(QStringLiteral("Settlement adjustment approval"));
    QJsonObject params;
    params.insert(QStringLiteral("p_adjustment_id"), adjustmentId);
    params.insert(QStringLiteral("p_approve"), approve);
    params.insert(QStringLiteral("p_approval_note"), note.trimmed());
    co_await FV::rpc(QStringLiteral("approve_farmer_settlement_adjustment"), params);
}

// ---- Contracts ----

void AppStateFinance::logContractRpcError(const QString &procedure, const std::exception_ptr &error,
                                          const QList<QPair<QString, QVariant>> &inputs, const QString &stackTrace)
{
    const QString headline = QStringLiteral("❌ [FinanceContract] ") + procedure + QStringLiteral(" RPC FAILED:");
    // Without noquote the stream would put the text in quotes and escape its line breaks, which
    // would make the block a single unreadable line.
    qCWarning(lcFinanceOps).noquote() << FinanceErrors::errorBlock(headline, inputs, error, stackTrace);
}

// A contract procedure call and what its failure log names. Kept out of the anonymous
// namespace: coroutine frames hold it.
namespace FinanceContractCalls {

// Holds everything one call needs by value. params is what the backend receives; inputs and
// reference serve the log and keep the caller's values before trimming or grade normalisation, so
// the two may differ.
struct Call {
    QString procedure;
    QString label;       // createFacilityPurchaseContract / updateFacilityPurchaseContract
    QString reference;   // the code (create) or the contract id (update)
    QJsonObject params;
    QList<QPair<QString, QVariant>> inputs;
};

// Writes three entries for one failure: the block with the inputs, a sentence naming the contract,
// and the label with the error. It only logs; run passes the error on.
void logFailure(const Call &call, const std::exception_ptr &failure)
{
    // C++ exceptions carry no stack trace: the trace lines repeat the error.
    const QString text = FinanceErrors::errorText(failure);
    AppStateFinance::logContractRpcError(call.procedure, failure, call.inputs, text);
    qCWarning(lcFinanceOps).noquote() << QStringLiteral("[FinanceEdit] ") + call.label + QStringLiteral(" failed for ")
                                           + call.reference + QStringLiteral(": ") + text;
    qCWarning(lcFinanceOps).noquote() << QStringLiteral("[FinanceEdit] ") + call.label << text;
}

// The call is taken by value so that the coroutine frame keeps it alive across the wait; with a
// reference the logging after the failure could read a destroyed object.
QCoro::Task<QVariantMap> run(Call call)
{
    std::exception_ptr failure;
    try {
        const QJsonValue result = co_await FinanceValues::rpc(call.procedure, call.params);
        // Inside the try, so an answer that rpcMap rejects is logged like a failed request.
        QVariantMap row = AppState::rpcMap(result, QStringLiteral("The contract service returned an invalid response."));
        co_return row;
    } catch (...) {
        // The pointer keeps the exception alive after the handler ends, for the logging and the
        // rethrow below.
        failure = std::current_exception();
    }
    logFailure(call, failure);
    // Rethrows the stored exception itself, so the caller can still tell failures apart by type.
    std::rethrow_exception(failure);
}

} // namespace FinanceContractCalls

QCoro::Task<QVariantMap> AppStateFinance::createFacilityPurchaseContract(QString code, std::optional<QString> intakeGrade,
                                                                         std::optional<QString> productForm,
                                                                         QString trigger, Money price)
{
    // Stands outside run, so a refusal by this check does not appear in the contract failure log.
    financeCore().requireOnlineAggregator(QStringLiteral("Contract creation"));
    FinanceContractCalls::Call call;
    call.procedure = QStringLiteral("create_facility_purchase_contract");
    call.label = QStringLiteral("createFacilityPurchaseContract");
    // The log names the code as typed; only the parameter below is trimmed.
    call.reference = code;
    call.params.insert(QStringLiteral("p_contract_code"), code.trimmed());
    call.params.insert(QStringLiteral("p_settlement_trigger"), trigger);
    call.params.insert(QStringLiteral("p_price_per_kg"), price.toJson());
    // An absent form becomes null but a blank one is sent as it is. The grade is stricter: absent
    // and blank both become null, and the rest is normalised.
    call.params.insert(QStringLiteral("p_product_form"), financeOptionalText(productForm));
    call.params.insert(QStringLiteral("p_intake_grade"), financeContractGrade(intakeGrade));
    // The price is logged through toString, and the grade as the caller gave it, which shows what
    // was entered and not what was sent.
    call.inputs = {{QStringLiteral("contractCode"), code},
                   {QStringLiteral("settlementTrigger"), trigger},
                   {QStringLiteral("pricePerKg"), price.toString()},
                   {QStringLiteral("productForm"), financeOptionalVariant(productForm)},
                   {QStringLiteral("intakeGrade"), financeOptionalVariant(intakeGrade)}};
    QVariantMap row = co_await FinanceContractCalls::run(call);
    co_return row;
}

QCoro::Task<QVariantMap> AppStateFinance::updateFacilityPurchaseContract(QString contractId,
                                                                         std::optional<QString> intakeGrade,
                                                                         std::optional<QString> productForm,
                                                                         QString trigger, Money price)
{
    financeCore().requireOnlineAggregator(QStringLiteral("Contract update"));
    FinanceContractCalls::Call call;
    call.procedure = QStringLiteral("update_facility_purchase_contract");
    call.label = QStringLiteral("updateFacilityPurchaseContract");
    call.reference = contractId;
    // The contract is addressed by its id and its code is not among the parameters, so this call
    // cannot rename a contract.
    call.params.insert(QStringLiteral("p_contract_id"), contractId);
    call.params.insert(QStringLiteral("p_settlement_trigger"), trigger);
    call.params.insert(QStringLiteral("p_price_per_kg"), price.toJson());
    call.params.insert(QStringLiteral("p_product_form"), financeOptionalText(productForm));
    call.params.insert(QStringLiteral("p_intake_grade"), financeContractGrade(intakeGrade));
    // Sent as null on each update, as the method takes no end date; the log inputs list it as an
    // invalid variant to match.
    call.params.insert(QStringLiteral("p_effective_to"), QJsonValue(QJsonValue::Null));
    call.inputs = {{QStringLiteral("contractId"), contractId},
                   {QStringLiteral("settlementTrigger"), trigger},
                   {QStringLiteral("pricePerKg"), price.toString()},
                   {QStringLiteral("productForm"), financeOptionalVariant(productForm)},
                   {QStringLiteral("intakeGrade"), financeOptionalVariant(intakeGrade)},
                   {QStringLiteral("effectiveTo"), QVariant()}};
    QVariantMap row = co_await FinanceContractCalls::run(call);
    co_return row;
}

// ---- Credit approvals ----

QCoro::Task<QList<QVariantMap>> AppStateFinance::loadPendingPolicyCreditRequests()
{
    // A plain forwarder like the other queue loaders below: it returns the service's task without
    // a coroutine or an online check of its own.
    return CooperativePolicyService::pendingPolicyCreditRequests();
}

// The tests run from worst to best and then downwards, and the first hit wins, so the limit is
// settled before the score counts. A score of 700 at 85 % use misses the first step and is "Medium
// Risk"; 650 at 50 % is also "Medium Risk"; 650 at 95 % is "High Risk".
QString AppStateFinance::creditRiskLevel(Money cost, Money available, qint64 score)
{
    // A limit of zero or less counts as exceeded even for a cost of zero, so the comparisons below
    // work with a positive limit.
    if (!available.isPositive() || cost > available)
        return QStringLiteral("Limit Exceeded");
    // Utilisation cost / available compared on the exact digits: cost * 100 <= available * 70.
    const qint64 costUnits = cost.units();
    // Both amounts are in the same units, so the scale cancels out and no division or rounding is
    // needed. With 700 units against 1000, 70000 <= 70000 holds, so exactly 70 % still passes. The
    // products fit in qint64 for units up to about 9.2e16.
    const qint64 availableUnits = available.units();
    if (score >= 700 && costUnits * 100 <= availableUnits * 70)
        return QStringLiteral("Low Risk");
    if (score >= 600 && costUnits * 100 <= availableUnits * 90)
        return QStringLiteral("Medium Risk");
    return QStringLiteral("High Risk");
}

QCoro::Task<QVariantMap> AppStateFinance::loadFinanceCreditRequestForReview(QVariantMap row)
{
    // The mapped copy is what gets extended and returned; the raw row is still needed for its
    // financing_id.
    QVariantMap request = CooperativePolicyService::mapFinancePendingRowToCreditRequest(row);
    const QString phone = FV::textOr(request.value(QStringLiteral("farmer_phone")), QString());
    // The id is looked for in the raw row first, then under id and request_id of the mapped
    // request. If all three are empty, the empty text is passed on to the metrics call.
    QString requestId = FV::textOr(row.value(QStringLiteral("financing_id")), QString());
    if (requestId.isEmpty())
        requestId = FV::textOr(request.value(QStringLiteral("id")), QString());
    if (requestId.isEmpty())
        requestId = FV::textOr(request.value(QStringLiteral("request_id")), QString());
    // Metrics are fetched by phone, so without one the request goes back as mapped and no risk
    // level is worked out.
    if (phone.isEmpty())
        co_return request;
    const QVariantMap metrics = co_await financeCore().fetchFarmerCreditMetrics(phone, requestId);
    // Metrics replace request entries of the same name. The cost is read only after this merge, so
    // a total_cost among the metrics would win over the mapped one.
    for (auto it = metrics.cbegin(); it != metrics.cend(); ++it)
        request.insert(it.key(), it.value());
    const Money cost = FV::amountOr(request.value(QStringLiteral("total_cost")), Money());
    // A missing limit falls back to Money(), a zero amount, and then reads as "Limit Exceeded" and
    // not as a low risk.
    const Money available = FV::amountOr(metrics.value(QStringLiteral("available_limit")), Money());
    // The score is read through Money too. Whole-number division then cuts it without rounding, so
    // 699.9 becomes 699 and stays below the 700 step.
    const Money score = FV::amountOr(metrics.value(QStringLiteral("credit_score")), Money());
    // The score cut to a whole number.
    const qint64 wholeScore = score.units() / Money::kScale;
    // Written last, so the level worked out here replaces any risk_level from the row or the
    // metrics.
    request.insert(QStringLiteral("risk_level"), creditRiskLevel(cost, available, wholeScore));
    co_return request;
}

// ---- Disputes ----

QCoro::Task<QList<QVariantMap>> AppStateFinance::loadOpenCreditDeductionDisputes()
{
    return CooperativePolicyService::openCreditDeductionDisputes();
}

QCoro::Task<> AppStateFinance::resolveCreditDeductionDispute(QString disputeId, QString resolution, bool upheld)
{
    financeCore().requireOnlineAggregator(QStringLiteral("Deduction dispute resolution"));
    // upheld and the resolution text are handed on unchanged; no trimming takes place here, unlike
    // the notes of settlement adjustments.
    co_await CooperativePolicyService::resolveCreditDeductionDispute(disputeId, resolution, upheld);
}

// ---- Guarantee shortfalls ----

QCoro::Task<QList<QVariantMap>> AppStateFinance::loadPendingGuaranteeShortfalls()
{
    return CooperativePolicyService::pendingGuaranteeShortfalls();
}

QCoro::Task<QList<QVariantMap>> AppStateFinance::loadUnpaidDisbursedPolicyFinancing()
{
    return CooperativePolicyService::unpaidDisbursedPolicyFinancing();
}

QCoro::Task<> AppStateFinance::approveGuaranteeShortfall(QString idempotencyKey, QString shortfallId)
{
    financeCore().requireOnlineAggregator(QStringLiteral("Guarantee reserve draw"));
    // The key comes from the caller and must stay the same when one approval is repeated; a fresh
    // key would make the repeat look like a new request.
    co_await CooperativePolicyService::approveGuaranteeShortfall(idempotencyKey, shortfallId);
}

QCoro::Task<QString> AppStateFinance::requestGuaranteeShortfall(QString financingId, QString reason, Money amount)
{
    financeCore().requireOnlineAggregator(QStringLiteral("Guarantee shortfall request"));
    const QString id = co_await CooperativePolicyService::requestGuaranteeShortfall(financingId, reason, amount);
    co_return id;
}

// ---- Legacy attribution ----

QCoro::Task<QList<QVariantMap>> AppStateFinance::loadLegacyCreditAttributionCandidates()
{
    return CooperativePolicyService::legacyCreditAttributionCandidates();
}

// All four parameters are plain texts, so swapped arguments would still compile. Keep their order
// in step with the service call below.
QCoro::Task<QString> AppStateFinance::attributeLegacyCooperativeCredit(QString financingId, QString partnershipId,
                                                                       QString reason, QString resolutionReference)
{
    financeCore().requireOnlineAggregator(QStringLiteral("Legacy credit attribution"));
    const QString result =
        co_await CooperativePolicyService::attributeLegacyCredit(financingId, partnershipId, reason, resolutionReference);
    co_return result;
}

// ---- Remittances ----

QCoro::Task<QList<QVariantMap>> AppStateFinance::loadRemittanceBatches()
{
    return CooperativePolicyService::remittanceBatches();
}

QCoro::Task<QList<QVariantMap>> AppStateFinance::loadUnremittedCreditDeductionStores()
{
    return CooperativePolicyService::unremittedCreditDeductionStores();
}

QCoro::Task<> AppStateFinance::approveRemittanceBatch(QString batchId)
{
    financeCore().requireOnlineAggregator(QStringLiteral("Remittance batch approval"));
    co_await CooperativePolicyService::approveRemittanceBatch(batchId);
}

// The key is meant to come from remittanceIdempotencyKey for the same store and method. It is
// neither checked nor forgotten here, so the caller has to drop it with forgetRemittanceKey.
QCoro::Task<QString> AppStateFinance::createRemittanceBatch(QString storeId, QString idempotencyKey, QString paymentMethod)
{
    financeCore().requireOnlineAggregator(QStringLiteral("Remittance batch creation"));
    const QString id = co_await CooperativePolicyService::createRemittanceBatch(storeId, idempotencyKey, paymentMethod);
    co_return id;
}

// Repeated calls for one store and method return the same key until it is forgotten, so a retry
// after a failed or unanswered request can be recognised as the same batch. The keys live in this
// object's memory and end with it.
QString AppStateFinance::remittanceIdempotencyKey(const QString &storeId, const QString &paymentMethod)
{
    const QString slot = financeRemittanceSlot(storeId, paymentMethod);
    const auto it = m_remittanceKeys.constFind(slot);
    if (it != m_remittanceKeys.constEnd())
        return *it;
    // The time is taken only when a key is first made: store S1 at 1700000000000 ms gives
    // "remit:S1:1700000000000", and later calls return that text whatever the clock says.
    const QString key =
        QStringLiteral("remit:") + storeId + QLatin1Char(':') + QString::number(Clock::current().msecsSinceEpoch());
    m_remittanceKeys.insert(slot, key);
    return key;
}

// The next request for this store and method then gets a new key. Call it once the batch is known
// to exist: earlier, a retry would lose its link to the first attempt; if left out, the next batch
// would reuse the old key. Forgetting an unknown pair does nothing.
void AppStateFinance::forgetRemittanceKey(const QString &storeId, const QString &paymentMethod)
{
    m_remittanceKeys.remove(financeRemittanceSlot(storeId, paymentMethod));
}
