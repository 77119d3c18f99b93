// The finance queues: policy credit waiting for cooperative finance, deduction disputes,
// guarantee shortfalls, legacy credit to attribute, remittances owed to agrovet stores,
// and the policy credit deductions of a settlement.
#include "services/finance/cooperative_policy_service.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/finance/finance_values.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>

namespace {

namespace FV = FinanceValues;

// Calls a backend function that takes no parameters and has listResult turn the reply into rows.
// `name` is taken by value because it is used again after the await, when a caller's temporary
// would be gone. The list methods below are plain functions that return this task, so they need no
// co_await of their own.
QCoro::Task<QList<QVariantMap>> financeQueueList(QString name)
{
    const QJsonValue result = co_await FV::rpc(name, QJsonObject());
    co_return CooperativePolicyService::listResult(result, name);
}

// Gives an invalid QVariant when the value has no text. Inserted into a map, it leaves the key
// present but empty, so a reader must test the value and not just whether the key exists.
QVariant financeQueueTextOrNone(const QVariant &value)
{
    const std::optional<QString> text = FV::text(value);
    return text ? QVariant(*text) : QVariant();
}

} // namespace

// Another name for the finance queue below: both make the same backend call and give the same
// rows.
QCoro::Task<QList<QVariantMap>> CooperativePolicyService::pendingPolicyCreditRequests()
{
    return pendingPolicyCreditRequestsForFinance();
}

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::pendingPolicyCreditRequestsForFinance()
{
    return financeQueueList(QStringLiteral("list_pending_policy_credit_requests_for_finance"));
}

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::openCreditDeductionDisputes()
{
    return financeQueueList(QStringLiteral("list_open_credit_deduction_disputes"));
}

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::pendingGuaranteeShortfalls()
{
    return financeQueueList(QStringLiteral("list_pending_guarantee_shortfalls"));
}

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::legacyCreditAttributionCandidates()
{
    return financeQueueList(QStringLiteral("list_legacy_credit_attribution_candidates"));
}

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::unremittedCreditDeductionStores()
{
    return financeQueueList(QStringLiteral("list_unremitted_credit_deduction_stores"));
}

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::remittanceBatches()
{
    return financeQueueList(QStringLiteral("list_agrovet_remittance_batches"));
}

// Keeps the rows whose cost is strictly above what was repaid, in their incoming order: 5000
// against 4999.50 stays, 5000 against 5000 goes, and so does an overpaid row. A missing
// amount_repaid falls back to Money(), so a row with no repayment stays. Amounts are read
// strictly, so one malformed amount fails the whole list and the row is not silently dropped.
QList<QVariantMap> CooperativePolicyService::keepUnpaidFinancing(const QList<QVariantMap> &rows)
{
    QList<QVariantMap> unpaid;
    for (const QVariantMap &row : rows) {
        const Money total = FV::strictAmountOr(row.value(QStringLiteral("total_cost")), Money(),
                                               QStringLiteral("The total_cost of a financing row"));
        const Money repaid = FV::strictAmountOr(row.value(QStringLiteral("amount_repaid")), Money(),
                                                QStringLiteral("The amount_repaid of a financing row"));
        if (total > repaid)
            unpaid.append(row);
    }
    return unpaid;
}

// The backend narrows the rows to disbursed financing that has an organization; the comparison of
// the two amounts is made here, on the fetched rows, by keepUnpaidFinancing.
QCoro::Task<QList<QVariantMap>> CooperativePolicyService::unpaidDisbursedPolicyFinancing()
{
    SupabaseClient &db = client();
    PostgrestQuery query = db.from(QStringLiteral("agrovet_input_financing"));
    // total_cost and amount_repaid must stay in this list, as keepUnpaidFinancing reads both:
    // without the first no row would pass as unpaid, and without the second a repaid row would.
    // agrovets(name) embeds the related store's name as a nested object and not as a flat column.
    query.select(QStringLiteral("id,farmer_phone,total_cost,amount_repaid,season,item_name,agrovets(name)"))
        .eq(QStringLiteral("approval_status"), QStringLiteral("disbursed"))
        .not_(QStringLiteral("organization_id"), QStringLiteral("is"), QStringLiteral("null"))
        .order(QStringLiteral("created_at"), false, PostgrestQuery::Nulls::last);
    const QJsonArray rows = co_await query.rows();
    co_return keepUnpaidFinancing(tableRows(rows));
}

// Gives the deduction lines of one settlement with all their columns, plus the store's name nested
// under "agrovets". Nothing is filtered out after the fetch, so a settlement without lines gives
// whatever tableRows makes of an empty array.
QCoro::Task<QList<QVariantMap>> CooperativePolicyService::settlementDeductionLines(QString settlementId)
{
    SupabaseClient &db = client();
    PostgrestQuery query = db.from(QStringLiteral("settlement_credit_deduction_lines"));
    query.select(QStringLiteral("*,agrovets(name)"))
        .eq(QStringLiteral("settlement_id"), settlementId)
        .order(QStringLiteral("created_at"), false, PostgrestQuery::Nulls::last);
    const QJsonArray rows = co_await query.rows();
    co_return tableRows(rows);
}

// The reply is dropped, so a caller learns only that the call completed. The id and the resolution
// are both QString and adjacent; swapping them would compile. The parameters travel by name, so
// the order of the inserts does not matter, but the p_ names must match the backend function.
QCoro::Task<> CooperativePolicyService::resolveCreditDeductionDispute(QString disputeId, QString resolution, bool upheld)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_dispute_id"), disputeId);
    params.insert(QStringLiteral("p_upheld"), upheld);
    params.insert(QStringLiteral("p_resolution"), resolution);
    co_await FV::rpc(QStringLiteral("resolve_credit_deduction_dispute"), params);
}

// The key comes first here, while createRemittanceBatch takes its key after the id; both are
// QString, so a swap goes unnoticed by the compiler. The key is made by the caller and passed on
// unchanged: a retry of the same approval has to carry the same key to be recognisable as a
// repeat.
QCoro::Task<> CooperativePolicyService::approveGuaranteeShortfall(QString idempotencyKey, QString shortfallId)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_shortfall_id"), shortfallId);
    params.insert(QStringLiteral("p_idempotency_key"), idempotencyKey);
    co_await FV::rpc(QStringLiteral("approve_cooperative_guarantee_shortfall"), params);
}

// Sends the amount through Money::toJson, as given by the caller, and returns the reply as read by
// textResult.
QCoro::Task<QString> CooperativePolicyService::requestGuaranteeShortfall(QString financingId, QString reason, Money amount)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_financing_id"), financingId);
    params.insert(QStringLiteral("p_amount"), amount.toJson());
    params.insert(QStringLiteral("p_reason"), reason);
    const QJsonValue result = co_await FV::rpc(QStringLiteral("request_cooperative_guarantee_shortfall"), params);
    co_return textResult(result);
}

// All four arguments are QString, and `reason` comes before `resolutionReference`, the reverse of
// the inserts below. Check the order at each call, since a mix-up would store one text in place of
// the other.
QCoro::Task<QString> CooperativePolicyService::attributeLegacyCredit(QString financingId, QString partnershipId,
                                                                     QString reason, QString resolutionReference)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_financing_id"), financingId);
    params.insert(QStringLiteral("p_partnership_id"), partnershipId);
    params.insert(QStringLiteral("p_resolution_reference"), resolutionReference);
    params.insert(QStringLiteral("p_reason"), reason);
    const QJsonValue result = co_await FV::rpc(QStringLiteral("attribute_legacy_cooperative_credit"), params);
    co_return textResult(result);
}

// Sends only the batch id and drops the reply; unlike createRemittanceBatch it takes no
// idempotency key.
QCoro::Task<> CooperativePolicyService::approveRemittanceBatch(QString batchId)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_batch_id"), batchId);
    co_await FV::rpc(QStringLiteral("approve_agrovet_remittance_batch"), params);
}

// As with the shortfall approval, the caller owns the idempotency key and must reuse it when it
// repeats the same request. The payment method is sent as the code it was given, without a check
// against a list.
QCoro::Task<QString> CooperativePolicyService::createRemittanceBatch(QString storeId, QString idempotencyKey,
                                                                     QString paymentMethod)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_agrovet_store_id"), storeId);
    params.insert(QStringLiteral("p_payment_method"), paymentMethod);
    params.insert(QStringLiteral("p_idempotency_key"), idempotencyKey);
    const QJsonValue result = co_await FV::rpc(QStringLiteral("create_agrovet_remittance_batch"), params);
    co_return textResult(result);
}

// Returns the amount the backend reports. The reply may be a number or nothing: 1250.5 gives that
// amount, null gives Money(), and the text "1250.5" throws. The prefix comes before the settlement
// id, and both are QString.
QCoro::Task<Money> CooperativePolicyService::applyPolicyCreditDeductions(QString idempotencyPrefix, QString settlementId)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_settlement_id"), settlementId);
    params.insert(QStringLiteral("p_idempotency_prefix"), idempotencyPrefix);
    const QJsonValue result = co_await FV::rpc(QStringLiteral("apply_policy_credit_deductions"), params);
    // Has to come before the number test, since null is not a number either and would throw there.
    if (result.isNull() || result.isUndefined())
        co_return Money();
    if (!result.isDouble())
        throw StateError(QStringLiteral("apply_policy_credit_deductions returned a result that is not a number."));
    // A JSON number may still be one that Money cannot hold; it is reported with the same error
    // and not replaced by a default.
    const std::optional<Money> amount = Money::fromJson(result);
    if (!amount)
        throw StateError(QStringLiteral("apply_policy_credit_deductions returned a result that is not a number."));
    co_return *amount;
}

// Reshapes a row of the finance queue into a credit request map. It makes no backend call and
// throws nothing of its own: what is missing becomes a default, an empty value or, for order_id,
// an absent key. The financing id serves as both "id" and "request_id", and is empty text when the
// row has none.
QVariantMap CooperativePolicyService::mapFinancePendingRowToCreditRequest(const QVariantMap &row)
{
    const QString financingId = FV::textOr(row.value(QStringLiteral("financing_id")), QString());
    QVariantList lines;
    if (const std::optional<QVariantList> items = FV::list(row.value(QStringLiteral("cart_items")))) {
        for (const QVariant &element : *items) {
            // Elements that are not objects are skipped, so the list can end up shorter than
            // cart_items, or empty.
            if (const std::optional<QVariantMap> line = FV::object(element))
                lines.append(*line);
        }
    }
    // Without a usable cart line the row itself becomes the single line, so a row with cart_items
    // ["x"] and a financing id still shows its item. With no financing id either, both line lists
    // stay empty.
    if (lines.isEmpty() && !financingId.isEmpty()) {
        QVariantMap line;
        line.insert(QStringLiteral("id"), financingId);
        line.insert(QStringLiteral("name"), row.value(QStringLiteral("item_name")));
        line.insert(QStringLiteral("item_name"), row.value(QStringLiteral("item_name")));
        line.insert(QStringLiteral("quantity"), row.value(QStringLiteral("quantity")));
        line.insert(QStringLiteral("unit_price"), row.value(QStringLiteral("unit_price")));
        line.insert(QStringLiteral("total_cost"), row.value(QStringLiteral("total_cost")));
        // The default applies to this made-up line only; the request's own "category" below stays
        // empty when the row has none.
        const QVariant category = row.value(QStringLiteral("category"));
        line.insert(QStringLiteral("category"), FV::present(category) ? category : QVariant(QStringLiteral("Inputs")));
        lines.append(line);
    }
    QVariantMap request;
    request.insert(QStringLiteral("id"), financingId);
    request.insert(QStringLiteral("request_id"), financingId);
    // Added only when the row has one, so here, unlike for the other keys, the presence of the key
    // itself tells whether there is an order.
    if (FV::present(row.value(QStringLiteral("order_id"))))
        request.insert(QStringLiteral("order_id"), FV::textOr(row.value(QStringLiteral("order_id")), QString()));
    for (const char *key : {"farmer_name", "farmer_phone", "item_name", "category"})
        request.insert(QLatin1String(key), financeQueueTextOrNone(row.value(QLatin1String(key))));
    // Copied as they are, without turning them into text, so numbers keep their type for later
    // arithmetic.
    for (const char *key : {"quantity", "unit_price", "total_cost"})
        request.insert(QLatin1String(key), row.value(QLatin1String(key)));
    // The same lines go under two keys; a change to one must be made to the other.
    request.insert(QStringLiteral("cart_items"), lines);
    request.insert(QStringLiteral("items"), lines);
    request.insert(QStringLiteral("organization_id"), row.value(QStringLiteral("organization_id")));
    request.insert(QStringLiteral("partnership_id"), row.value(QStringLiteral("partnership_id")));
    request.insert(QStringLiteral("season"), financeQueueTextOrNone(row.value(QStringLiteral("season"))));
    const QVariant authority = row.value(QStringLiteral("approval_authority"));
    request.insert(QStringLiteral("approval_authority"),
                   FV::present(authority) ? authority : QVariant(QStringLiteral("cooperative_finance")));
    // From here on some values are fixed and not read from the row: every mapped row is policy
    // scoped, pending and reviewable, even if it carries a status of its own. Map only rows that
    // are waiting for finance.
    request.insert(QStringLiteral("is_policy_scoped"), true);
    request.insert(QStringLiteral("approval_status"), QStringLiteral("pending_approval"));
    request.insert(QStringLiteral("status"), QStringLiteral("pending_approval"));
    request.insert(QStringLiteral("issued_at"), financeQueueTextOrNone(row.value(QStringLiteral("created_at"))));
    // "vendor_name" and "store_name" both hold the row's store_name.
    request.insert(QStringLiteral("vendor_name"), financeQueueTextOrNone(row.value(QStringLiteral("store_name"))));
    request.insert(QStringLiteral("store_name"), financeQueueTextOrNone(row.value(QStringLiteral("store_name"))));
    request.insert(QStringLiteral("agrovet_store_id"), financeQueueTextOrNone(row.value(QStringLiteral("agrovet_store_id"))));
    request.insert(QStringLiteral("can_review"), true);
    return request;
}
