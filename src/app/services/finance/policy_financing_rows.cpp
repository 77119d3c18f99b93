// Policy financing rows: the farmer's cooperative-credit orders, their cart lines, the
// ledger keys that tell them from legacy store credit, and the farmer's credit calls.
#include "services/finance/cooperative_policy_service.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "platform/logging.h"
#include "services/dispatch/dispatch_history_view.h"
#include "services/finance/finance_values.h"
#include "utils/state_error.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>

#include <algorithm>

namespace {

namespace FV = FinanceValues;

// Lets the loops below walk plain const char* key lists; a key the row lacks gives an invalid
// QVariant, as QVariantMap::value does.
QVariant financingRowValue(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key));
}

// The day of a row time: a time with a zone offset in UTC, one without as written (local
// time); none when absent or unreadable.
std::optional<QDate> financingLedgerDay(const QVariant &value)
{
    const std::optional<QString> stamp = FV::trimmedText(value);
    if (!stamp || stamp->isEmpty())
        return std::nullopt;
    // Text that does not parse counts as no day rather than a failure, so
    // farmerPolicyFinancingToLedgerLog can go on to its next source for the date.
    const std::optional<QDateTime> parsed = DispatchHistoryView::parseTimestamp(*stamp);
    if (!parsed)
        return std::nullopt;
    if (parsed->timeSpec() == Qt::LocalTime)
        return parsed->date();
    // The UTC day can differ from the day in the text: 01:30 on 1 May at +03:00 is 22:30 on 30
    // April in UTC, so the result is 30 April.
    return parsed->toUTC().date();
}

// Reads each row's time once into a pair and sorts the pairs, so the time is not worked out again
// at every comparison. The list is then refilled in place.
void financingSortOldestFirst(QList<QVariantMap> &rows)
{
    QList<QPair<QDateTime, QVariantMap>> timed;
    timed.reserve(rows.size());
    for (const QVariantMap &row : std::as_const(rows))
        timed.append({FV::rowTime(row), row});
    // The sort has to be stable: rows with equal times keep the order they came in, which decides
    // the oldest row and the order of names in a merged order.
    std::stable_sort(timed.begin(), timed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    rows.clear();
    for (const auto &entry : std::as_const(timed))
        rows.append(entry.second);
}

// The quantity text of a merged order's name: the nearest whole number, ties away from 0.
QString financingWholeQuantity(Money quantity)
{
    return quantity.toFixed(0);
}

} // namespace

// An organization_id that is absent, empty or only spaces means the row is not policy scoped.
// isLegacyInputCreditLog applies the same test to ledger entries.
bool CooperativePolicyService::isPolicyScopedFinancingRow(const QVariantMap &row)
{
    return !FV::trimmedOrEmpty(row.value(QStringLiteral("organization_id"))).isEmpty();
}

// Brings the cart of a financing row into one line shape, filling gaps from the line itself or
// from the row. A row without a usable list gives an empty result. One element that is not an
// object fails the whole call with a StateError, so a caller never gets part of a cart.
QList<CreditCartLine> CooperativePolicyService::cartItemsFromFinancingRow(const QVariantMap &row,
                                                                          const std::optional<QString> &financingId)
{
    // A "cart_line_items" that is present but not a list does not fall back.
    QVariant lines = row.value(QStringLiteral("cart_line_items"));
    if (!FV::present(lines))
        lines = row.value(QStringLiteral("cart_items"));
    const std::optional<QVariantList> elements = FV::list(lines);
    QList<CreditCartLine> out;
    if (!elements || elements->isEmpty())
        return out;
    QString ownerId;
    // The id for lines that have none: the caller's financingId when it is given, even if empty,
    // otherwise the row's own id. Several lines of one cart can therefore carry the same id.
    if (financingId)
        ownerId = *financingId;
    else
        ownerId = FV::textOr(row.value(QStringLiteral("id")), QString());
    out.reserve(elements->size());
    int position = 0;
    for (const QVariant &element : *elements) {
        // Counted from 1 for every element, whether or not it has a key of its own. If only the
        // third line lacks both line_key and product_id, it becomes "line_3", not "line_1".
        ++position;
        const std::optional<QVariantMap> item = FV::object(element);
        if (!item)
            throw StateError(QStringLiteral("A cart line of the financing row is not an object."));
        CreditCartLine line;
        const QVariant id = item->value(QStringLiteral("id"));
        line.insert(QStringLiteral("id"), FV::present(id) ? id : QVariant(ownerId));
        const QVariant lineKey = item->value(QStringLiteral("line_key"));
        const QString productText = FV::textOr(item->value(QStringLiteral("product_id")), QString());
        // The line's own key comes first, then the product id, and the position last. A positional
        // key changes when the list is reordered; the other two do not.
        if (FV::present(lineKey))
            line.insert(QStringLiteral("line_key"), lineKey);
        else if (!productText.isEmpty())
            line.insert(QStringLiteral("line_key"), productText);
        else
            line.insert(QStringLiteral("line_key"), QStringLiteral("line_") + QString::number(position));
        line.insert(QStringLiteral("product_id"), item->value(QStringLiteral("product_id")));
        const QVariant name = item->value(QStringLiteral("name"));
        const QVariant itemName = item->value(QStringLiteral("item_name"));
        // Each of the two names stands in for the other, so readers of either field find the same
        // text when only one was stored. With neither stored, both stay without a value.
        line.insert(QStringLiteral("name"), FV::present(name) ? name : itemName);
        line.insert(QStringLiteral("item_name"), FV::present(itemName) ? itemName : name);
        line.insert(QStringLiteral("quantity"), item->value(QStringLiteral("quantity")));
        line.insert(QStringLiteral("unit_price"), item->value(QStringLiteral("unit_price")));
        line.insert(QStringLiteral("total_cost"), item->value(QStringLiteral("total_cost")));
        const QVariant category = item->value(QStringLiteral("category"));
        line.insert(QStringLiteral("category"), FV::present(category) ? category : QVariant(QStringLiteral("Inputs")));
        out.append(line);
    }
    return out;
}

// Trims before adding because inputCreditLogMatchesPolicyKeys trims the references it looks up;
// without it " O1 " in a row would not match "O1" in an entry.
void CooperativePolicyService::addPolicyLedgerKey(PolicyLedgerKeys &keys, const std::optional<QString> &text)
{
    if (!text)
        return;
    keys.add(text->trimmed());
}

// Gathers every reference by which a ledger entry could point at these rows: the row id, the order
// id and the ids of the cart lines. The line ids matter for merged orders, whose own id may be the
// order id while the ids of the single financing rows survive only in their lines.
PolicyLedgerKeys CooperativePolicyService::policyFinancingLedgerKeys(const QList<QVariantMap> &rows)
{
    PolicyLedgerKeys keys;
    for (const QVariantMap &row : rows) {
        addPolicyLedgerKey(keys, FV::text(row.value(QStringLiteral("id"))));
        addPolicyLedgerKey(keys, FV::text(row.value(QStringLiteral("order_id"))));
        for (const char *key : {"cart_items", "items"}) {
            const std::optional<QVariantList> lines = FV::list(financingRowValue(row, key));
            if (!lines)
                continue;
            for (const QVariant &element : *lines) {
                // An element that is not an object is passed over here, while
                // cartItemsFromFinancingRow throws on one; collecting keys does not fail on a
                // malformed cart.
                if (const std::optional<QVariantMap> line = FV::object(element))
                    addPolicyLedgerKey(keys, FV::text(line->value(QStringLiteral("id"))));
            }
        }
    }
    return keys;
}

// One shared reference is enough for a match. With the keys "F1" and "O1", an entry whose
// request_id is " O1 " matches after trimming, whatever its other fields hold. The entry's own
// references are tried first, then the ids of its cart lines.
bool CooperativePolicyService::inputCreditLogMatchesPolicyKeys(const QVariantMap &entry, const PolicyLedgerKeys &keys)
{
    if (keys.isEmpty())
        return false;
    for (const char *key : {"id", "request_id", "order_id"}) {
        const QString reference = FV::trimmedOrEmpty(financingRowValue(entry, key));
        // Empty references are skipped so that two records which both lack an id are not taken for
        // the same order.
        if (!reference.isEmpty() && keys.contains(reference))
            return true;
    }
    for (const char *key : {"cart_items", "items"}) {
        const std::optional<QVariantList> lines = FV::list(financingRowValue(entry, key));
        if (!lines)
            continue;
        for (const QVariant &element : *lines) {
            const std::optional<QVariantMap> line = FV::object(element);
            if (!line)
                continue;
            const QString id = FV::trimmedOrEmpty(line->value(QStringLiteral("id")));
            if (!id.isEmpty() && keys.contains(id))
                return true;
        }
    }
    return false;
}

// An entry is legacy store credit only when nothing ties it to a policy: no scope flag, no
// organization and no reference shared with the policy rows. The keys must come from
// policyFinancingLedgerKeys over the farmer's policy rows; with empty keys only the first two
// tests can exclude an entry.
bool CooperativePolicyService::isLegacyInputCreditLog(const QVariantMap &entry, const PolicyLedgerKeys &keys)
{
    const QVariant scoped = entry.value(QStringLiteral("is_policy_scoped"));
    // Only a real boolean true settles it here. The text "true" or a number falls through to the
    // organization and key tests.
    if (scoped.typeId() == QMetaType::Bool && scoped.toBool())
        return false;
    if (!FV::trimmedOrEmpty(entry.value(QStringLiteral("organization_id"))).isEmpty())
        return false;
    return !inputCreditLogMatchesPolicyKeys(entry, keys);
}

// Folds the rows of one order into a single row. It does not check that they belong together;
// mergePolicyFinancingOrders does the grouping. No rows give an empty map, one row keeps its
// fields with its cart lines normalised, and several rows become one cart line each, on top of the
// oldest row's fields.
QVariantMap CooperativePolicyService::mergePolicyFinancingApplication(const QList<QVariantMap> &rows)
{
    if (rows.isEmpty())
        return {};
    if (rows.size() == 1) {
        QVariantMap copy = rows.first();
        const QList<CreditCartLine> lines = cartItemsFromFinancingRow(copy);
        // Both cart fields are replaced only when lines were found; otherwise the row keeps what
        // it had under them.
        if (!lines.isEmpty()) {
            QVariantList list;
            for (const CreditCartLine &line : lines)
                list.append(line);
            copy.insert(QStringLiteral("cart_items"), list);
            copy.insert(QStringLiteral("items"), list);
        }
        return copy;
    }
    QList<QVariantMap> ordered = rows;
    // Must come before the loop: the order fixes the sequence of names and cart lines, and the
    // first row supplies the fields of the merged order.
    financingSortOldestFirst(ordered);
    QStringList names;
    QVariantList lines;
    Money sum;
    for (const QVariantMap &row : std::as_const(ordered)) {
        // The defaults differ on purpose of meaning: a row without a total adds 0 to the sum,
        // while a row without a quantity stands for one unit.
        const Money total = FV::strictAmountOr(row.value(QStringLiteral("total_cost")), Money(),
                                               QStringLiteral("The total_cost of a financing row"));
        const Money quantity = FV::strictAmountOr(row.value(QStringLiteral("quantity")), Money::fromWhole(1),
                                                  QStringLiteral("The quantity of a financing row"));
        const QString name = FV::textOr(row.value(QStringLiteral("item_name")), QStringLiteral("Input"));
        // Only the displayed name is rounded. A quantity of 2.5 of "Maize" reads "Maize (x3)",
        // while the cart line below keeps 2.5.
        names.append(name + QStringLiteral(" (x") + financingWholeQuantity(quantity) + QLatin1Char(')'));
        QVariantMap line;
        // The line takes the financing row's id, which keeps that id findable by
        // policyFinancingLedgerKeys after the merged order has taken the order id.
        line.insert(QStringLiteral("id"), row.value(QStringLiteral("id")));
        line.insert(QStringLiteral("product_id"), row.value(QStringLiteral("product_id")));
        line.insert(QStringLiteral("name"), name);
        line.insert(QStringLiteral("item_name"), name);
        line.insert(QStringLiteral("quantity"), FV::moneyVariant(quantity));
        line.insert(QStringLiteral("unit_price"), row.value(QStringLiteral("unit_price")));
        line.insert(QStringLiteral("total_cost"), FV::moneyVariant(total));
        const QVariant category = row.value(QStringLiteral("category"));
        line.insert(QStringLiteral("category"), FV::present(category) ? category : QVariant(QStringLiteral("Inputs")));
        lines.append(line);
        // The order's total is the sum of the row totals, not quantity times unit price: rows of
        // 1200 and 300.50 give 1500.50.
        sum += total;
    }
    const QVariantMap &oldest = ordered.first();
    // Fields not set below keep the oldest row's values, its times included, so a merged order is
    // dated by its first row.
    QVariantMap merged = oldest;
    const QVariant orderId = oldest.value(QStringLiteral("order_id"));
    // Falls back to the oldest row's id when there is no order id, as with rows that were grouped
    // by their id.
    merged.insert(QStringLiteral("id"), FV::present(orderId) ? orderId : oldest.value(QStringLiteral("id")));
    merged.insert(QStringLiteral("order_id"), orderId);
    merged.insert(QStringLiteral("item_name"), names.join(QStringLiteral(", ")));
    merged.insert(QStringLiteral("total_cost"), FV::moneyVariant(sum));
    merged.insert(QStringLiteral("cart_items"), lines);
    merged.insert(QStringLiteral("items"), lines);
    return merged;
}

// Joins the rows of each order and returns the orders newest first. Rows A (order O1), B (no
// order, id F2) and C (order O1) give the groups A with C, and B alone. A failure while merging
// any group fails the whole call.
QList<QVariantMap> CooperativePolicyService::mergePolicyFinancingOrders(const QList<QVariantMap> &rows)
{
    // Groups in the order their keys first appear; rows keep their order within a group.
    QHash<QString, qsizetype> groupOf;
    QList<QList<QVariantMap>> groups;
    groupOf.reserve(rows.size());
    for (const QVariantMap &row : rows) {
        QString key = FV::trimmedOrEmpty(row.value(QStringLiteral("order_id")));
        if (key.isEmpty())
            key = FV::textOr(row.value(QStringLiteral("id")), QString());
        const auto it = groupOf.constFind(key);
        if (it == groupOf.constEnd()) {
            // The size is taken before the append, so it is the index the new group is about to
            // get.
            groupOf.insert(key, groups.size());
            groups.append({row});
        } else {
            groups[*it].append(row);
        }
    }
    QList<QPair<QDateTime, QVariantMap>> merged;
    merged.reserve(groups.size());
    for (const QList<QVariantMap> &group : std::as_const(groups)) {
        QVariantMap order = mergePolicyFinancingApplication(group);
        // Elements of a braced list are evaluated left to right, so the time is read before the
        // map is handed over by the move.
        merged.append({FV::rowTime(order), std::move(order)});
    }
    // Newest first, the reverse of the order inside a group; orders with equal times keep the
    // order in which their groups first appeared.
    std::stable_sort(merged.begin(), merged.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<QVariantMap> out;
    out.reserve(merged.size());
    // The loop variable is a non-const reference so that the maps are really moved; a const one
    // would copy them without any warning.
    for (auto &entry : merged)
        out.append(std::move(entry.second));
    return out;
}

// Rewrites a financing row, merged or single, under the field names of a ledger entry. Several
// values are stored under two names (item and item_name, cost and total_cost, pickup_otp and
// sms_otp); a change to one has to be made to its twin. It throws when the cart holds an element
// that is not an object.
QVariantMap CooperativePolicyService::farmerPolicyFinancingToLedgerLog(const QVariantMap &row)
{
    QVariantMap entry;
    const std::optional<QString> orderId = FV::text(row.value(QStringLiteral("order_id")));
    const bool hasOrder = orderId && !orderId->isEmpty();
    // With order_id "O7" and id "F3" both id and request_id become "O7"; without an order both
    // become "F3" and the entry gets no order_id field at all.
    const QString reference = hasOrder ? *orderId : FV::textOr(row.value(QStringLiteral("id")), QString());
    entry.insert(QStringLiteral("id"), reference);
    entry.insert(QStringLiteral("request_id"), reference);
    if (hasOrder)
        entry.insert(QStringLiteral("order_id"), *orderId);
    const QString item = FV::textOr(row.value(QStringLiteral("item_name")), QStringLiteral("Input order"));
    entry.insert(QStringLiteral("item"), item);
    entry.insert(QStringLiteral("item_name"), item);
    const QList<CreditCartLine> lines = cartItemsFromFinancingRow(row);
    if (!lines.isEmpty()) {
        QVariantList list;
        for (const CreditCartLine &line : lines)
            list.append(line);
        entry.insert(QStringLiteral("cart_items"), list);
        entry.insert(QStringLiteral("items"), list);
    }
    const Money cost = FV::strictAmountOr(row.value(QStringLiteral("total_cost")), Money(),
                                          QStringLiteral("The total_cost of a financing row"));
    entry.insert(QStringLiteral("cost"), FV::moneyVariant(cost));
    entry.insert(QStringLiteral("total_cost"), FV::moneyVariant(cost));
    const Money repaid = FV::strictAmountOr(row.value(QStringLiteral("amount_repaid")), Money(),
                                            QStringLiteral("The amount_repaid of a financing row"));
    entry.insert(QStringLiteral("amount_repaid"), FV::moneyVariant(repaid));
    QString approval = FV::textOr(row.value(QStringLiteral("approval_status")), QString());
    // The status stands in only when approval_status is absent. With both absent the entry gets
    // approval_status "pending_approval" but status "Pending", as the two fields have separate
    // defaults.
    if (!FV::present(row.value(QStringLiteral("approval_status"))))
        approval = FV::textOr(row.value(QStringLiteral("status")), QStringLiteral("pending_approval"));
    entry.insert(QStringLiteral("approval_status"), approval);
    entry.insert(QStringLiteral("status"), FV::textOr(row.value(QStringLiteral("status")), QStringLiteral("Pending")));
    std::optional<QDate> day = financingLedgerDay(row.value(QStringLiteral("created_at")));
    // An unreadable created_at is treated like a missing one and issued_at is tried next. Today's
    // date from the app clock comes last, so the date field is filled even for a row without
    // times.
    if (!day)
        day = financingLedgerDay(row.value(QStringLiteral("issued_at")));
    if (!day)
        day = Clock::current().now().date();
    entry.insert(QStringLiteral("date"), day->toString(QStringLiteral("dd/MM/yyyy")));
    QString vendor;
    // Once the embedded store object is there, vendor_name is no longer consulted, even if the
    // store has no name; the default text is used instead.
    if (const std::optional<QVariantMap> store = FV::object(row.value(QStringLiteral("agrovets"))))
        vendor = FV::textOr(store->value(QStringLiteral("name")), QStringLiteral("Agrovert"));
    else
        vendor = FV::textOr(row.value(QStringLiteral("vendor_name")), QStringLiteral("Agrovert"));
    entry.insert(QStringLiteral("vendor"), vendor);
    // The farmer's own pickup code is shown to the farmer; it must never reach a log line.
    const QVariant pickup = row.value(QStringLiteral("pickup_otp"));
    // Registered trimmed, and before the entry carrying the code leaves this method; the entry
    // itself gets the code as stored.
    if (const std::optional<QString> code = FV::trimmedText(pickup); code && !code->isEmpty())
        Logging::registerSecret(*code);
    entry.insert(QStringLiteral("pickup_otp"), pickup);
    entry.insert(QStringLiteral("sms_otp"), pickup);
    entry.insert(QStringLiteral("rejection_reason"), row.value(QStringLiteral("rejection_reason")));
    entry.insert(QStringLiteral("notes"), row.value(QStringLiteral("notes")));
    entry.insert(QStringLiteral("adjustment_notes"), row.value(QStringLiteral("adjustment_notes")));
    // Stored as a real boolean, the one form isLegacyInputCreditLog accepts, so these entries are
    // excluded from legacy credit at its first test.
    entry.insert(QStringLiteral("is_policy_scoped"), true);
    entry.insert(QStringLiteral("season"), row.value(QStringLiteral("season")));
    return entry;
}

// ---- Backend operations ----

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::farmerPolicyFinancingRecords()
{
    SupabaseClient &db = client();
    PostgrestQuery query = db.from(QStringLiteral("agrovet_input_financing"));
    // The select embeds each store's name as an "agrovets" object, which
    // farmerPolicyFinancingToLedgerLog reads for the vendor. The filter leaves out rows without an
    // organization. Merging sorts the orders again, but the order fetched here still decides ties.
    query.select(QStringLiteral("*,agrovets(name)"))
        .not_(QStringLiteral("organization_id"), QStringLiteral("is"), QStringLiteral("null"))
        .order(QStringLiteral("created_at"), false, PostgrestQuery::Nulls::last);
    const QJsonArray rows = co_await query.rows();
    co_return mergePolicyFinancingOrders(tableRows(rows));
}

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::listFarmerPartnerAgrovets()
{
    const QString name = QStringLiteral("list_farmer_partner_agrovets");
    const QJsonValue result = co_await FV::rpc(name, QJsonObject());
    co_return listResult(result, name);
}

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::farmerPolicyCreditSummaries()
{
    const QString name = QStringLiteral("get_farmer_policy_credit_summaries");
    const QJsonValue result = co_await FV::rpc(name, QJsonObject());
    co_return listResult(result, name);
}

// Rows come back one per deduction line, newest first and unmerged. The embedded "agrovets" object
// is what SettlementRules::deductionTitle reads for the store name.
QCoro::Task<QList<QVariantMap>> CooperativePolicyService::farmerDeductionLines()
{
    SupabaseClient &db = client();
    PostgrestQuery query = db.from(QStringLiteral("settlement_credit_deduction_lines"));
    query.select(QStringLiteral("*,agrovets(name)")).order(QStringLiteral("created_at"), false, PostgrestQuery::Nulls::last);
    const QJsonArray rows = co_await query.rows();
    co_return tableRows(rows);
}

// A blank phone gives an empty list without a request. Otherwise the number is only trimmed, not
// reformatted, and must equal the stored farmer_phone exactly.
QCoro::Task<QList<QVariantMap>> CooperativePolicyService::scopedCreditBalances(QString farmerPhone)
{
    const QString phone = farmerPhone.trimmed();
    if (phone.isEmpty())
        co_return QList<QVariantMap>();
    SupabaseClient &db = client();
    PostgrestQuery query = db.from(QStringLiteral("cooperative_farmer_credit_limits"));
    query.select(QStringLiteral("organization_id,season,max_credit_amount,utilized_credit_amount,is_frozen"))
        .eq(QStringLiteral("farmer_phone"), phone);
    const QJsonArray rows = co_await query.rows();
    co_return tableRows(rows);
}

// The evidence parameter goes out as an empty array, since this method takes none from its caller;
// the line id and reason are sent as given, without a check here.
QCoro::Task<QString> CooperativePolicyService::openDeductionDispute(QString lineId, QString reason)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_line_id"), lineId);
    params.insert(QStringLiteral("p_reason"), reason);
    params.insert(QStringLiteral("p_evidence"), QJsonArray());
    const QJsonValue result = co_await FV::rpc(QStringLiteral("open_credit_deduction_dispute"), params);
    co_return textResult(result);
}

// Sends the whole cart in one call and returns the reply as text. No idempotency key is made here:
// a caller that repeats a request has to pass the same key again for both to carry it.
QCoro::Task<QString> CooperativePolicyService::requestPolicyScopedCreditCart(QList<QVariantMap> cartItems,
                                                                             QString idempotencyKey, QString orderId,
                                                                             QString partnershipId)
{
    QJsonArray items;
    for (const QVariantMap &item : std::as_const(cartItems))
        items.append(QJsonObject::fromVariantMap(item));
    QJsonObject params;
    params.insert(QStringLiteral("p_partnership_id"), partnershipId);
    params.insert(QStringLiteral("p_cart_items"), items);
    params.insert(QStringLiteral("p_agreement_version"), QStringLiteral("coop-credit-v1"));
    params.insert(QStringLiteral("p_idempotency_key"), idempotencyKey);
    params.insert(QStringLiteral("p_order_id"), orderId);
    const QJsonValue result = co_await FV::rpc(QStringLiteral("request_policy_scoped_credit_cart"), params);
    co_return textResult(result);
}

// The reply is dropped, but a failure of this call still reaches whoever awaits the task, so a
// caller already handling a checkout error has to expect a second one.
QCoro::Task<> CooperativePolicyService::logCreditCheckoutFailure(QString clientReference, QString errorCode,
                                                                 QString errorMessage, qint64 itemCount,
                                                                 QString partnershipId)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_partnership_id"), partnershipId);
    params.insert(QStringLiteral("p_error_code"), errorCode);
    params.insert(QStringLiteral("p_error_message"), errorMessage);
    params.insert(QStringLiteral("p_client_reference"), clientReference);
    params.insert(QStringLiteral("p_item_count"), QJsonValue(itemCount));
    co_await FV::rpc(QStringLiteral("log_cooperative_credit_failure"), params);
}
