// Operator credit requests: the financing id of a request, the store's pending policy
// requests in the operator's queue, a request's cart lines, the counter-offer summary and
// the policy-scoped credit actions.
#include "services/finance/cooperative_policy_service.h"

#include "l10n/counted_nouns.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/finance/finance_values.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>
#include <QtCore/QSet>

namespace {

namespace FV = FinanceValues;

// Matches the prefix that summarizeCounterOfferLines writes for two or more entries, such as "3
// items: ", in either letter case. The static pattern is built on the first call and shared
// afterwards.
const QRegularExpression &creditMultiItemPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\d+\\s+items:\\s"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The lines under cart_items, only when that key is absent under items.
QVariant creditRequestLinesValue(const QVariantMap &request)
{
    // The key's presence decides, not its value: a request with a null cart_items yields null even
    // when items holds lines.
    if (request.contains(QStringLiteral("cart_items")))
        return request.value(QStringLiteral("cart_items"));
    return request.value(QStringLiteral("items"));
}

// Puts the maps under cart_line_items, as a financing row holds them, so that embedded and stored
// lines are turned into cart lines by the same cartItemsFromFinancingRow.
QList<CreditCartLine> creditLinesOfEmbedded(const QList<QVariantMap> &embedded)
{
    QVariantList list;
    for (const QVariantMap &line : embedded)
        list.append(line);
    return CooperativePolicyService::cartItemsFromFinancingRow({{QStringLiteral("cart_line_items"), list}});
}

// An object answer, or a text holding a JSON object; none for anything else. Only the
// decoding is caught.
std::optional<QVariantMap> creditObjectAnswer(const QJsonValue &answer)
{
    if (answer.isObject())
        return answer.toObject().toVariantMap();
    if (answer.isString()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(answer.toString().toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            return document.object().toVariantMap();
    }
    return std::nullopt;
}

// Fetches one financing row by the given column, or none when nothing matches. The texts are taken
// by value because the coroutine can outlive the caller's copies while it waits.
QCoro::Task<std::optional<QVariantMap>> creditFinancingRow(QString column, QString value, bool oldestFirst)
{
    SupabaseClient &db = CooperativePolicyService::client();
    PostgrestQuery query = db.from(QStringLiteral("agrovet_input_financing"));
    query.select(QStringLiteral("id,cart_line_items,item_name,quantity,unit_price,total_cost,category,product_id,order_id"))
        .eq(column, value);
    // An order can own several financing rows, so the order_id lookup takes the oldest and cuts
    // the answer to one row before maybeSingle.
    if (oldestFirst)
        query.order(QStringLiteral("created_at"), true, PostgrestQuery::Nulls::last).limit(1);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    if (!row)
        co_return std::nullopt;
    QVariantMap copy = row->toVariantMap();
    co_return copy;
}

// Lists the order's rows that still await approval, oldest first; rows of the same order with
// another approval_status are left out.
QCoro::Task<QList<QVariantMap>> creditPendingOrderRows(QString orderId)
{
    SupabaseClient &db = CooperativePolicyService::client();
    PostgrestQuery query = db.from(QStringLiteral("agrovet_input_financing"));
    query.select(QStringLiteral("id,product_id,item_name,category,quantity,unit_price,total_cost"))
        .eq(QStringLiteral("order_id"), orderId)
        .eq(QStringLiteral("approval_status"), QStringLiteral("pending_approval"))
        .order(QStringLiteral("created_at"), true, PostgrestQuery::Nulls::last);
    const QJsonArray rows = co_await query.rows();
    co_return CooperativePolicyService::tableRows(rows);
}

// Builds a cart line from one financing row of an order. A missing or unreadable quantity counts
// as 1 and such a unit price as 0. The name goes under both name and item_name, as
// summarizeCounterOfferLines accepts either key.
CreditCartLine creditLineOfPendingRow(const QVariantMap &row)
{
    const Money quantity = FV::amountOr(row.value(QStringLiteral("quantity")), Money::fromWhole(1));
    const Money unitPrice = FV::amountOr(row.value(QStringLiteral("unit_price")), Money());
    const std::optional<Money> total = FV::amount(row.value(QStringLiteral("total_cost")));
    const QString name = FV::textOr(row.value(QStringLiteral("item_name")), QStringLiteral("Input"));
    CreditCartLine line;
    line.insert(QStringLiteral("id"), row.value(QStringLiteral("id")));
    line.insert(QStringLiteral("product_id"), row.value(QStringLiteral("product_id")));
    line.insert(QStringLiteral("name"), name);
    line.insert(QStringLiteral("item_name"), name);
    line.insert(QStringLiteral("quantity"), FV::moneyVariant(quantity));
    line.insert(QStringLiteral("unit_price"), FV::moneyVariant(unitPrice));
    // A stored total wins, even a total of 0. Without one it is computed, so 3 units at 250 give
    // 750.
    line.insert(QStringLiteral("total_cost"), FV::moneyVariant(total ? *total : unitPrice.multipliedBy(quantity)));
    const QVariant category = row.value(QStringLiteral("category"));
    line.insert(QStringLiteral("category"), FV::present(category) ? category : QVariant(QStringLiteral("Inputs")));
    return line;
}

// total ÷ units (above 0), rounded to four decimals, halves away from zero.
Money creditLineUnitPrice(Money total, Money units)
{
    // Both amounts are scaled integers, so the scale cancels out in the division and is multiplied
    // in beforehand to keep the decimals. That product can exceed 64 bits, hence the wider type.
    // Units of 0 would divide by zero, which is why the caller checks for a positive quantity
    // first.
    const __int128 numerator = static_cast<__int128>(total.units()) * Money::kScale;
    __int128 quotient = numerator / units.units();
    const __int128 remainder = numerator % units.units();
    // Integer division truncates toward zero and the remainder takes the sign of the total, so
    // each sign needs its own test. For 200 over 3 units the quotient is 666666 with remainder
    // 20000; twice that passes the divisor 30000, giving 666667, which is 66.6667.
    if (remainder * 2 >= units.units())
        ++quotient;
    else if (remainder * 2 <= -units.units())
        --quotient;
    return Money::fromUnits(static_cast<qint64>(quotient));
}

// Makes one line from the request's own fields, the last resort of operatorCreditRequestCartLines.
// A missing total_cost becomes 0 here and is not computed from price and quantity, unlike in
// creditLineOfPendingRow.
CreditCartLine creditLineOfRequest(const QVariantMap &request)
{
    QVariant id = request.value(QStringLiteral("id"));
    if (!FV::present(id))
        id = request.value(QStringLiteral("request_id"));
    const QString name = FV::textOr(request.value(QStringLiteral("item_name")), QStringLiteral("Farm Input"));
    const Money quantity = FV::amountOr(request.value(QStringLiteral("quantity")), Money::fromWhole(1));
    std::optional<Money> unitPrice = FV::amount(request.value(QStringLiteral("unit_price")));
    // A unit_price of 0 counts as given and is kept. Otherwise a total of 1000 with quantity 4
    // gives a price of 250, while with a quantity of 0 or less the total itself stands as the
    // price.
    if (!unitPrice) {
        // A request priced only by its total: one unit costs the total over the units.
        unitPrice = FV::amount(request.value(QStringLiteral("total_cost")));
        if (unitPrice && quantity.isPositive())
            unitPrice = creditLineUnitPrice(*unitPrice, quantity);
    }
    CreditCartLine line;
    line.insert(QStringLiteral("id"), id);
    line.insert(QStringLiteral("name"), name);
    line.insert(QStringLiteral("item_name"), name);
    line.insert(QStringLiteral("quantity"), FV::moneyVariant(quantity));
    line.insert(QStringLiteral("unit_price"), FV::moneyVariant(unitPrice.value_or(Money())));
    line.insert(QStringLiteral("total_cost"),
                FV::moneyVariant(FV::amountOr(request.value(QStringLiteral("total_cost")), Money())));
    const QVariant category = request.value(QStringLiteral("category"));
    line.insert(QStringLiteral("category"), FV::present(category) ? category : QVariant(QStringLiteral("Inputs")));
    line.insert(QStringLiteral("product_id"), request.value(QStringLiteral("product_id")));
    return line;
}

QJsonObject creditFinancingParams(const QString &financingId)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_financing_id"), financingId);
    return params;
}

// Null and undefined answers become the empty text here, so textResult receives only actual
// values.
QString creditTextOrEmpty(const QJsonValue &answer)
{
    if (answer.isNull() || answer.isUndefined())
        return QString();
    return CooperativePolicyService::textResult(answer);
}

} // namespace

// Checks the 8-4-4-4-12 grouping of hexadecimal digits and nothing more, so a match does not mean
// that such a row exists. Upper-case digits match through the option.
const QRegularExpression &CooperativePolicyService::uuidPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Blanks around the text are ignored for the test, so a caller that goes on to use the id has to
// trim it itself, as financingIdFromOperatorCreditRequest does.
bool CooperativePolicyService::looksLikeFinancingUuid(const std::optional<QString> &text)
{
    if (!text)
        return false;
    const QString trimmed = text->trimmed();
    return !trimmed.isEmpty() && uuidPattern().match(trimmed).hasMatch();
}

// Searches the request's lines first and its own ids second, and returns the first value shaped
// like a UUID. With a request id of "REQ-7" and a line whose id is a UUID, the line's id is the
// result; it also wins when the request's id is a UUID too.
std::optional<QString> CooperativePolicyService::financingIdFromOperatorCreditRequest(const QVariantMap &request)
{
    if (const std::optional<QVariantList> lines = FV::list(creditRequestLinesValue(request))) {
        for (const QVariant &element : *lines) {
            const std::optional<QVariantMap> line = FV::object(element);
            if (!line)
                continue;
            const QString id = FV::trimmedOrEmpty(line->value(QStringLiteral("id")));
            if (looksLikeFinancingUuid(id))
                return id;
        }
    }
    for (const char *key : {"id", "request_id"}) {
        const QString id = FV::trimmedOrEmpty(request.value(QLatin1String(key)));
        if (looksLikeFinancingUuid(id))
            return id;
    }
    return std::nullopt;
}

// Tells whether the queue already shows a financing. A row counts when the financing id it
// resolves to matches, when its order_id matches, or when its own id equals either the financing
// id or the order id.
bool CooperativePolicyService::operatorQueueIncludesPolicyFinancing(const QList<QVariantMap> &queue,
                                                                    const QString &financingId,
                                                                    const std::optional<QString> &orderId)
{
    const QString order = orderId ? orderId->trimmed() : QString();
    for (const QVariantMap &row : queue) {
        if (financingIdFromOperatorCreditRequest(row) == financingId)
            return true;
        // Without the emptiness test a blank orderId would match each row that has no order_id,
        // since both read as the empty text.
        if (!order.isEmpty() && FV::trimmedOrEmpty(row.value(QStringLiteral("order_id"))) == order)
            return true;
        QVariant id = row.value(QStringLiteral("id"));
        if (!FV::present(id))
            id = row.value(QStringLiteral("request_id"));
        const std::optional<QString> rowId = FV::text(id);
        if (rowId && *rowId == financingId)
            return true;
        if (!order.isEmpty() && rowId && *rowId == order)
            return true;
    }
    return false;
}

// Marks a queue row as policy scoped, using the matching pending request. organization_id and
// partnership_id are overwritten even when the pending row lacks them, approval_authority is
// replaced only by a present value, and issued_at is filled only when the row has none. A present
// organization_id also makes isConsolidatedPolicyCart true for the row.
void CooperativePolicyService::applyPolicyPendingMetadataToQueueRow(QVariantMap &queueRow, const QVariantMap &pendingRow)
{
    queueRow.insert(QStringLiteral("is_policy_scoped"), true);
    queueRow.insert(QStringLiteral("organization_id"), pendingRow.value(QStringLiteral("organization_id")));
    queueRow.insert(QStringLiteral("partnership_id"), pendingRow.value(QStringLiteral("partnership_id")));
    const QVariant authority = pendingRow.value(QStringLiteral("approval_authority"));
    if (FV::present(authority))
        queueRow.insert(QStringLiteral("approval_authority"), authority);
    const QVariant issued = queueRow.value(QStringLiteral("issued_at"));
    const QVariant created = pendingRow.value(QStringLiteral("created_at"));
    if (!FV::present(issued) && FV::present(created))
        queueRow.insert(QStringLiteral("issued_at"), FV::textOr(created, QString()));
}

// Takes the lines from the first key that holds a non-empty list; lines under different keys are
// not merged. Elements that are not objects are dropped.
QList<QVariantMap> CooperativePolicyService::embeddedCreditRequestCartLines(const QVariantMap &request)
{
    QList<QVariantMap> out;
    for (const char *key : {"cart_items", "items", "cart_line_items"}) {
        const std::optional<QVariantList> lines = FV::list(request.value(QLatin1String(key)));
        if (!lines || lines->isEmpty())
            continue;
        for (const QVariant &element : *lines) {
            if (const std::optional<QVariantMap> line = FV::object(element))
                out.append(*line);
        }
        // Returns even when each element was dropped, so the lines of a later key do not stand in
        // for an unreadable list.
        return out;
    }
    return out;
}

// Goes by the wording of item_name alone: "3 items: Seed (x2), Lime (x1), Twine (x4)" matches,
// while "3 line items" does not, because "items:" has to follow the number directly.
bool CooperativePolicyService::creditRequestSummaryLooksMultiItem(const QVariantMap &request)
{
    const QString summary = FV::textOr(request.value(QStringLiteral("item_name")), QString());
    return creditMultiItemPattern().match(summary).hasMatch();
}

// An organization_id is enough by itself. Otherwise the request needs two or more lines whose ids
// are all the same UUID-shaped text, as when each line carries the id of the one financing they
// belong to.
bool CooperativePolicyService::isConsolidatedPolicyCart(const QVariantMap &request)
{
    if (FV::present(request.value(QStringLiteral("organization_id"))))
        return true;
    const std::optional<QVariantList> lines = FV::list(creditRequestLinesValue(request));
    if (!lines || lines->size() < 2)
        return false;
    QSet<QString> ids;
    for (const QVariant &element : *lines) {
        // A line without an id adds the empty text, so one UUID beside one missing id makes two
        // entries and the cart does not qualify.
        if (const std::optional<QVariantMap> line = FV::object(element))
            ids.insert(FV::textOr(line->value(QStringLiteral("id")), QString()));
    }
    // This also turns away an empty set, left when no element is an object, so the first entry
    // read below exists.
    if (ids.size() != 1)
        return false;
    return looksLikeFinancingUuid(*ids.cbegin());
}

// Lists the lines with a positive quantity. Maize seed 2, Lime 1.5 and Twine 0 give "2 items:
// Maize seed (x2), Lime (x1.5)"; the count covers only the lines kept. A single kept line stands
// without the prefix, so it does not read back as a multi-item summary.
QString CooperativePolicyService::summarizeCounterOfferLines(const QList<QVariantMap> &lines)
{
    QStringList entries;
    for (const QVariantMap &line : lines) {
        // A missing quantity counts as 0 here and drops the line, whereas the cart line builders
        // above count it as 1.
        const Money quantity = FV::amountOr(line.value(QStringLiteral("quantity")), Money());
        if (!quantity.isPositive())
            continue;
        QVariant name = line.value(QStringLiteral("name"));
        if (!FV::present(name))
            name = line.value(QStringLiteral("item_name"));
        const QString text = FV::textOr(name, QStringLiteral("Input")).trimmed();
        const QString amount = quantity.isWhole() ? quantity.toFixed(0) : quantity.toFixed(1);
        entries.append(text + QStringLiteral(" (x") + amount + QLatin1Char(')'));
    }
    if (entries.isEmpty())
        return QStringLiteral("Farm inputs");
    if (entries.size() == 1)
        return entries.first();
    // In English whatever the interface language: the summary is stored as the request's item
    // name, and read back as a multi-item summary by its words.
    return QString::number(entries.size()) + QStringLiteral(" items: ") + entries.join(QStringLiteral(", "));
}

// ---- Backend operations ----

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::pendingPolicyCreditRequestsForStore(QString storeId)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_store_id"), storeId.trimmed());
    const QString name = QStringLiteral("list_pending_policy_credit_requests_for_store");
    const QJsonValue result = co_await FV::rpc(name, params);
    co_return listResult(result, name);
}

// Finds the cart lines from the cheapest source to the dearest. Embedded lines are used at once
// unless a single one seems to stand for more; then the financing row is looked up, and after it
// the pending rows of the same order. When none of these shows several lines, the row's single
// line is preferred, then the embedded one, then a line made from the request itself. The result
// therefore holds at least one line.
QCoro::Task<QList<CreditCartLine>> CooperativePolicyService::operatorCreditRequestCartLines(QVariantMap request)
{
    const QList<QVariantMap> embedded = embeddedCreditRequestCartLines(request);
    const bool singleNeedsLookup =
        embedded.size() == 1 && (creditRequestSummaryLooksMultiItem(request) || isConsolidatedPolicyCart(request));
    if (!embedded.isEmpty() && !singleNeedsLookup)
        co_return creditLinesOfEmbedded(embedded);

    const std::optional<QString> financingId = financingIdFromOperatorCreditRequest(request);
    QString orderId = FV::textOr(request.value(QStringLiteral("order_id")), QString()).trimmed();
    QVariant ownId = request.value(QStringLiteral("id"));
    if (!FV::present(ownId))
        ownId = request.value(QStringLiteral("request_id"));
    const QString requestId = FV::trimmedOrEmpty(ownId);

    std::optional<QVariantMap> row;
    if (financingId)
        row = co_await creditFinancingRow(QStringLiteral("id"), *financingId, false);
    if (!row && !orderId.isEmpty())
        row = co_await creditFinancingRow(QStringLiteral("order_id"), orderId, true);
    // Differs from the first lookup only when the financing id came from a line: if that id found
    // no row, the request's own id is still tried.
    if (!row && looksLikeFinancingUuid(requestId))
        row = co_await creditFinancingRow(QStringLiteral("id"), requestId, false);

    const bool multiItemSummary = creditRequestSummaryLooksMultiItem(request);
    QList<CreditCartLine> rowLines;
    if (row) {
        rowLines = cartItemsFromFinancingRow(*row);
        if (rowLines.size() > 1)
            co_return rowLines;
        // A single stored line settles the matter unless the summary speaks of several items; in
        // that case the order's other rows are checked first.
        if (rowLines.size() == 1 && !multiItemSummary)
            co_return rowLines;
    }
    // The request may lack an order_id that the financing row has, and the search for sibling rows
    // below depends on it.
    if (orderId.isEmpty() && row)
        orderId = FV::trimmedOrEmpty(row->value(QStringLiteral("order_id")));
    if (!orderId.isEmpty()) {
        const QList<QVariantMap> pending = co_await creditPendingOrderRows(orderId);
        // One pending row says no more than the row already found, so only two or more replace it.
        if (pending.size() > 1) {
            QList<CreditCartLine> lines;
            for (const QVariantMap &pendingRow : pending)
                lines.append(creditLineOfPendingRow(pendingRow));
            co_return lines;
        }
    }
    if (!rowLines.isEmpty())
        co_return rowLines;
    if (!embedded.isEmpty())
        co_return creditLinesOfEmbedded(embedded);
    QList<CreditCartLine> single;
    single.append(creditLineOfRequest(request));
    co_return single;
}

// Gives none both for a blank reference, without calling the backend, and for an answer that is
// not an object. An error from the call itself is not caught and reaches the awaiting caller.
QCoro::Task<std::optional<QVariantMap>> CooperativePolicyService::agrovetCreditRequestPolicyContext(QString financingRef)
{
    const QString reference = financingRef.trimmed();
    if (reference.isEmpty())
        co_return std::nullopt;
    QJsonObject params;
    params.insert(QStringLiteral("p_financing_ref"), reference);
    const QJsonValue answer = co_await FV::rpc(QStringLiteral("get_agrovet_credit_request_policy_context"), params);
    co_return creditObjectAnswer(answer);
}

// Follows the same rules for a blank reference and a non-object answer as
// agrovetCreditRequestPolicyContext; includeDetails is passed on unchanged for the backend to
// apply.
QCoro::Task<std::optional<QVariantMap>> CooperativePolicyService::farmerCreditReviewFarmRecords(QString financingRef,
                                                                                               bool includeDetails)
{
    const QString reference = financingRef.trimmed();
    if (reference.isEmpty())
        co_return std::nullopt;
    QJsonObject params;
    params.insert(QStringLiteral("p_financing_ref"), reference);
    params.insert(QStringLiteral("p_include_details"), includeDetails);
    const QJsonValue answer = co_await FV::rpc(QStringLiteral("get_farmer_credit_review_farm_records"), params);
    co_return creditObjectAnswer(answer);
}

// The id is sent exactly as given, without trimming or a check of its shape. An answer of null
// comes back as the empty text.
QCoro::Task<QString> CooperativePolicyService::approveCredit(QString financingId)
{
    const QJsonValue answer = co_await FV::rpc(QStringLiteral("approve_policy_scoped_credit"), creditFinancingParams(financingId));
    co_return creditTextOrEmpty(answer);
}

// The answer is dropped, so a normal return means only that the call did not throw.
QCoro::Task<> CooperativePolicyService::rejectCredit(QString financingId, QString reason)
{
    QJsonObject params = creditFinancingParams(financingId);
    params.insert(QStringLiteral("p_reason"), reason);
    co_await FV::rpc(QStringLiteral("reject_policy_scoped_credit"), params);
}

QCoro::Task<QString> CooperativePolicyService::resendPolicyScopedPickupOtp(QString financingId)
{
    const QJsonValue answer =
        co_await FV::rpc(QStringLiteral("resend_policy_scoped_pickup_otp"), creditFinancingParams(financingId));
    co_return creditTextOrEmpty(answer);
}

// The idempotency key comes from the caller and is not created here, so repeating the same
// disbursement has to pass the same key for the backend to recognise it. The quantity is sent
// through Money's own JSON form.
QCoro::Task<> CooperativePolicyService::disbursePolicyScopedCredit(QString financingId, QString idempotencyKey, QString otp,
                                                                   Money quantity)
{
    QJsonObject params = creditFinancingParams(financingId);
    params.insert(QStringLiteral("p_otp"), otp);
    params.insert(QStringLiteral("p_quantity"), quantity.toJson());
    params.insert(QStringLiteral("p_idempotency_key"), idempotencyKey);
    co_await FV::rpc(QStringLiteral("verify_and_disburse_policy_scoped_credit"), params);
}

// As with the disbursement, a repeated return needs the key of the first attempt. The amount is
// money, not a number of units.
QCoro::Task<> CooperativePolicyService::returnPolicyScopedCredit(QString financingId, QString idempotencyKey,
                                                                 QString reason, Money amount)
{
    QJsonObject params = creditFinancingParams(financingId);
    params.insert(QStringLiteral("p_amount"), amount.toJson());
    params.insert(QStringLiteral("p_reason"), reason);
    params.insert(QStringLiteral("p_idempotency_key"), idempotencyKey);
    co_await FV::rpc(QStringLiteral("return_policy_scoped_credit"), params);
}

QCoro::Task<QVariantMap> CooperativePolicyService::applyCreditCounterOffer(QString financingRef, QList<QVariantMap> lines,
                                                                           QString notes)
{
    QJsonArray sent;
    // as_const keeps the loop from detaching the list, which would copy it if its data were
    // shared.
    for (const QVariantMap &line : std::as_const(lines))
        sent.append(QJsonObject::fromVariantMap(line));
    QJsonObject params;
    params.insert(QStringLiteral("p_financing_ref"), financingRef.trimmed());
    params.insert(QStringLiteral("p_lines"), sent);
    const QString trimmedNotes = notes.trimmed();
    // Blank notes leave the parameter out altogether, so the backend sees no p_notes instead of an
    // empty one.
    if (!trimmedNotes.isEmpty())
        params.insert(QStringLiteral("p_notes"), trimmedNotes);
    const QJsonValue answer = co_await FV::rpc(QStringLiteral("apply_agrovet_credit_counter_offer"), params);
    if (answer.isObject()) {
        QVariantMap copy = answer.toObject().toVariantMap();
        co_return copy;
    }
    // An answer that is not an object is wrapped as a text under result, so the caller gets a map
    // either way. For a null answer that text is empty.
    QVariantMap wrapped;
    wrapped.insert(QStringLiteral("result"), creditTextOrEmpty(answer));
    co_return wrapped;
}
