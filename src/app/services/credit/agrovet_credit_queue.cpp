// Credit-request rows of the backend as the operator's queue sees them.
#include "services/credit/agrovet_credit_queue.h"

#include "services/credit/app_state_credit.h"
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_values.h"

#include <QtCore/QHash>

#include <algorithm>

namespace {

namespace FV = FinanceValues;

// A measure (hectares, kilograms) or a real figure; 0 when absent or not a number.
double creditQueueReal(const QVariant &value)
{
    if (!FV::present(value))
        return 0;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : 0;
}

// Elements that are not maps are dropped without notice and the rest keep their order. An absent
// value, or one that FV::list does not read as a list, gives an empty result, so callers test only
// for emptiness.
QList<QVariantMap> creditQueueMapsOf(const QVariant &value)
{
    QList<QVariantMap> out;
    if (const std::optional<QVariantList> list = FV::list(value)) {
        for (const QVariant &element : *list) {
            if (const std::optional<QVariantMap> map = FV::object(element))
                out.append(*map);
        }
    }
    return out;
}

// The reverse step of creditQueueMapsOf: each map becomes one variant element, so the list can
// itself be stored as a value in a queue map.
QVariantList creditQueueVariantList(const QList<QVariantMap> &maps)
{
    QVariantList out;
    out.reserve(maps.size());
    for (const QVariantMap &map : maps)
        out.append(map);
    return out;
}

QVariant creditQueueFirstOrNone(const QStringList &values)
{
    // With no texts the result is an invalid QVariant, not an empty string, so a reader of the
    // entry can tell "no note" from a note.
    return values.isEmpty() ? QVariant() : QVariant(values.first());
}

// The figures that the summary rules give for a KYC status, land, harvest and debt.
void creditQueueInsertFigures(QVariantMap &entry, const QString &kycStatus, double hectares, double harvestKg,
                              Money outstanding, Money requestTotal)
{
    // Mind the argument order: reviewCreditLimit takes hectares before kilograms,
    // calculateCreditScore below takes kilograms before hectares. All four are doubles, so a swap
    // compiles silently and only gives wrong figures.
    const Money limit = AppStateCredit::reviewCreditLimit(kycStatus, hectares, harvestKg);
    // Debt above the limit counts as nothing available, not as a negative amount: limit 60000 and
    // debt 45000 leave 15000, debt 70000 leaves 0. At 0 riskLevel answers "Limit Exceeded"
    // whatever the score.
    const Money available = std::max(limit - outstanding, Money());
    // The repayment rate is passed as a fixed 98 for every farmer, not taken from the row and not
    // left at the declared default of 100.
    const qint64 score = AppStateCredit::calculateCreditScore(kycStatus, harvestKg, hectares, 98);
    // insert replaces existing values, so figures of the same names that fromSummaryRow copied
    // from the backend row give way to the ones computed here.
    entry.insert(QStringLiteral("kyc_status"), kycStatus);
    entry.insert(QStringLiteral("land_hectares"), hectares);
    entry.insert(QStringLiteral("harvest_kg"), harvestKg);
    entry.insert(QStringLiteral("outstanding_debt"), FV::moneyVariant(outstanding));
    entry.insert(QStringLiteral("total_limit"), FV::moneyVariant(limit));
    entry.insert(QStringLiteral("available_limit"), FV::moneyVariant(available));
    entry.insert(QStringLiteral("credit_score"), score);
    entry.insert(QStringLiteral("credit_tier"), AppStateCredit::creditTierForLimit(limit));
    entry.insert(QStringLiteral("risk_level"), AgrovetCreditQueue::riskLevel(score, available, requestTotal));
}

QString creditQueueLineName(const QVariantMap &line)
{
    // An item_name that is present but empty also falls through to name; the result is empty only
    // when neither key gives a text.
    const QString itemName = FV::textOr(line.value(QStringLiteral("item_name")), QString());
    if (!itemName.isEmpty())
        return itemName;
    return FV::textOr(line.value(QStringLiteral("name")), QString());
}

QList<QVariantMap> creditQueueLinesOfRow(const QVariantMap &row)
{
    // A row without usable cart lines, including a list that holds no maps, is treated as a single
    // line built from its own columns. The result therefore has at least one line.
    const QList<QVariantMap> embedded = creditQueueMapsOf(row.value(QStringLiteral("cart_line_items")));
    if (!embedded.isEmpty())
        return embedded;
    // The row's item name goes under both keys, so the built line can be read like an embedded one
    // whichever of the two keys a reader uses.
    const QVariant name = row.value(QStringLiteral("item_name"));
    return {QVariantMap{
        {QStringLiteral("id"), row.value(QStringLiteral("id"))},
        {QStringLiteral("product_id"), row.value(QStringLiteral("product_id"))},
        {QStringLiteral("name"), name},
        {QStringLiteral("item_name"), name},
        {QStringLiteral("quantity"), row.value(QStringLiteral("quantity"))},
        {QStringLiteral("unit_price"), row.value(QStringLiteral("unit_price"))},
        {QStringLiteral("total_cost"), row.value(QStringLiteral("total_cost"))},
        {QStringLiteral("category"), row.value(QStringLiteral("category"))},
    }};
}

QVariantMap creditQueueFromGroup(const QString &groupKey, const QList<QVariantMap> &rows)
{
    // Descriptive fields (farmer, status, dates, notes) come from the first row alone, while
    // lines, names and total are gathered over the whole group. With newest-first input the first
    // row is the newest. value(0) yields an empty map for an empty list instead of failing.
    const QVariantMap first = rows.value(0);
    const QString phone = FV::textOr(first.value(QStringLiteral("farmer_phone")), QString());
    // Only the digits of the phone go into the farmer reference: "+12 (34)" becomes "FARM-1234",
    // and a phone without digits becomes "FARM-000".
    QString digits;
    for (const QChar c : phone) {
        if (c.isDigit())
            digits.append(c);
    }

    QList<QVariantMap> lines;
    QStringList names;
    Money total;
    for (const QVariantMap &row : rows) {
        // The total is summed from the rows' own total_cost, not from the cart lines, so a row
        // with three embedded lines still counts once. A row without a readable amount adds zero.
        total += FV::amountOr(row.value(QStringLiteral("total_cost")), Money());
        for (const QVariantMap &line : creditQueueLinesOfRow(row)) {
            lines.append(line);
            const QString name = creditQueueLineName(line);
            // Nameless lines are skipped so that the joined text has no stray commas. Repeated
            // names stay: two "Seed" lines read "Seed, Seed".
            if (!name.isEmpty())
                names.append(name);
        }
    }
    QString itemName = names.join(QStringLiteral(", "));
    if (itemName.isEmpty())
        itemName = FV::firstTextOr(first, {"item_name"}, QStringLiteral("Farm Inputs"));

    // approval_status is tried before status; the chosen text is then written under both keys, so
    // the two agree in the finished entry.
    QString status = FV::firstTextOr(first, {"approval_status", "status"}, QStringLiteral("pending_approval"));
    const QString id = FV::textOr(first.value(QStringLiteral("id")), QString());
    const QVariantList lineList = creditQueueVariantList(lines);
    // The raw values are kept for the single notes and rejection_reason keys, which stay absent
    // when the column is. Their text forms fill the list keys, where an empty text gives an empty
    // list instead of a list with one blank element.
    const QVariant notes = first.value(QStringLiteral("notes"));
    const QVariant rejection = first.value(QStringLiteral("rejection_reason"));
    const QString notesText = FV::textOr(notes, QString());
    const QString rejectionText = FV::textOr(rejection, QString());

    QVariantMap entry{
        {QStringLiteral("id"), id},
        {QStringLiteral("request_id"), id},
        {QStringLiteral("order_id"), first.value(QStringLiteral("order_id"))},
        {QStringLiteral("group_request_key"), groupKey},
        {QStringLiteral("farmer_reference"),
         QStringLiteral("FARM-") + (digits.isEmpty() ? QStringLiteral("000") : digits)},
        {QStringLiteral("farmer_name"),
         FV::firstTextOr(first, {"farmer_name"}, QStringLiteral("Farmer (") + phone + QLatin1Char(')'))},
        {QStringLiteral("farmer_phone"), phone},
        {QStringLiteral("location_label"), FV::firstTextOr(first, {"county"}, QStringLiteral("Local Region"))},
        {QStringLiteral("issued_at"), FV::firstTextOr(first, {"issued_at", "created_at"}, QString())},
        {QStringLiteral("expires_at"), first.value(QStringLiteral("expires_at"))},
        {QStringLiteral("approval_status"), status},
        {QStringLiteral("status"), status},
        {QStringLiteral("item_name"), itemName},
        {QStringLiteral("total_cost"), FV::moneyVariant(total)},
        {QStringLiteral("amount_repaid"), first.value(QStringLiteral("amount_repaid"))},
        {QStringLiteral("cart_items"), lineList},
        {QStringLiteral("items"), lineList},
        {QStringLiteral("crop_type"), FV::firstTextOr(first, {"crop_type", "primary_commodity"}, QStringLiteral("Crops"))},
        {QStringLiteral("primary_commodity"),
         FV::firstTextOr(first, {"primary_commodity", "crop_type"}, QStringLiteral("Crops"))},
        {QStringLiteral("can_review"), true},
        {QStringLiteral("blocking_reasons"), QVariantList()},
        {QStringLiteral("approval_notes"), notesText.isEmpty() ? QStringList() : QStringList{notesText}},
        {QStringLiteral("adjustment_notes"), QStringList()},
        {QStringLiteral("rejection_reasons"), rejectionText.isEmpty() ? QStringList() : QStringList{rejectionText}},
        {QStringLiteral("return_reasons"), QStringList()},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("rejection_reason"), rejection},
    };
    // The table holds no farmer figures: nothing is assumed about the farmer.
    creditQueueInsertFigures(entry, QStringLiteral("Not started"), 0, 0, Money(), total);
    return entry;
}

} // namespace

// Each construction from a map allocates a new shared map, so two requests built from equal maps
// are still different records to isSameRecord; only copying a request shares it. The accessors
// dereference m_fields unchecked, so a moved-from request must not be read.
InputCreditRequest::InputCreditRequest(QVariantMap fields)
    : m_fields(std::make_shared<QVariantMap>(std::move(fields)))
{
}

namespace AgrovetCreditQueue {

QString riskLevel(qint64 creditScore, Money availableLimit, Money requestTotal)
{
    // This test comes first so that the share comparisons below work with a positive available
    // amount. A request exactly equal to the available limit passes it and ends as "High Risk".
    if (availableLimit <= Money() || requestTotal > availableLimit)
        return QStringLiteral("Limit Exceeded");
    // Utilisation compared exactly: total / available <= 0.7  ⇔  10 × total <= 7 × available.
    if (creditScore >= 700 && requestTotal * 10 <= availableLimit * 7)
        return QStringLiteral("Low Risk");
    if (creditScore >= 600 && requestTotal * 10 <= availableLimit * 9)
        return QStringLiteral("Medium Risk");
    return QStringLiteral("High Risk");
}

QStringList noteValues(const QVariant &value)
{
    QStringList out;
    if (!FV::present(value))
        return out;
    // A list is handled completely in this branch: a list of blanks returns empty here and is
    // never read as a single text. Order and duplicates are kept, so "  late ", "" and "late" give
    // "late" twice.
    if (const std::optional<QVariantList> list = FV::list(value)) {
        for (const QVariant &element : *list) {
            const QString text = FV::trimmedOrEmpty(element);
            if (!text.isEmpty())
                out.append(text);
        }
        return out;
    }
    const QString text = FV::trimmedOrEmpty(value);
    if (!text.isEmpty())
        out.append(text);
    return out;
}

QVariantMap fromSummaryRow(const QVariantMap &row)
{
    // The entry starts as a full copy, so columns not overwritten below reach the queue unchanged.
    // Later reads use row, not entry, and so still see the backend's values after keys such as
    // request_id are replaced.
    QVariantMap entry = row;
    const QString kyc = FV::textOr(row.value(QStringLiteral("kyc_status")), QStringLiteral("Not started"));
    const double hectares = creditQueueReal(row.value(QStringLiteral("land_hectares")));
    const double harvestKg = creditQueueReal(row.value(QStringLiteral("harvest_kg")));
    const Money outstanding = FV::amountOr(row.value(QStringLiteral("outstanding_debt")), Money());
    const Money requestTotal = FV::amountOr(row.value(QStringLiteral("request_total")), Money());

    const QVariantList lines = creditQueueVariantList(creditQueueMapsOf(row.value(QStringLiteral("items"))));
    const QVariant requestId = row.value(QStringLiteral("request_id"));
    // The probe has the shape of a queue entry, with id, order_id and cart_items, so the policy
    // service can look for the financing id in it. When it finds none, the request id itself
    // serves as the id.
    const QVariantMap probe{{QStringLiteral("id"), requestId},
                            {QStringLiteral("order_id"), row.value(QStringLiteral("order_id"))},
                            {QStringLiteral("cart_items"), lines}};
    const QString financingId = CooperativePolicyService::financingIdFromOperatorCreditRequest(probe)
                                    .value_or(FV::textOr(requestId, QString()));

    QString status = FV::textOr(row.value(QStringLiteral("request_status")), QString());
    // The separate check also turns a status that is present but empty into the pending one.
    if (status.isEmpty())
        status = QStringLiteral("pending_approval");
    // Unlike the notes, blocking reasons keep one element per input element, even an empty one, so
    // a reason without text still counts as a reason. Anything but a list gives no reasons.
    QVariantList blocking;
    if (const std::optional<QVariantList> reasons = FV::list(row.value(QStringLiteral("blocking_reasons")))) {
        for (const QVariant &reason : *reasons)
            blocking.append(FV::textOr(reason, QString()));
    }
    const QStringList approvalNotes = noteValues(row.value(QStringLiteral("approval_notes")));
    const QStringList rejectionReasons = noteValues(row.value(QStringLiteral("rejection_reasons")));
    const QString cropType = FV::textOr(row.value(QStringLiteral("crop_type")), QString());

    entry.insert(QStringLiteral("id"), financingId);
    entry.insert(QStringLiteral("request_id"), financingId);
    entry.insert(QStringLiteral("order_id"), row.value(QStringLiteral("order_id")));
    // The group key keeps the row's original request id, while id and request_id above carry the
    // financing id; the two can differ.
    entry.insert(QStringLiteral("group_request_key"), FV::textOr(requestId, QString()));
    // farmer_phone takes the masked number and replaces any farmer_phone copied with the row, so
    // it is not a number to send a text to.
    entry.insert(QStringLiteral("farmer_phone"), row.value(QStringLiteral("masked_phone")));
    entry.insert(QStringLiteral("issued_at"), row.value(QStringLiteral("submitted_at")));
    entry.insert(QStringLiteral("approval_status"), status);
    entry.insert(QStringLiteral("status"), status);
    entry.insert(QStringLiteral("item_name"), row.value(QStringLiteral("item_summary")));
    entry.insert(QStringLiteral("total_cost"), FV::moneyVariant(requestTotal));
    entry.insert(QStringLiteral("cart_items"), lines);
    entry.insert(QStringLiteral("items"), lines);
    entry.insert(QStringLiteral("crop_type"), cropType);
    entry.insert(QStringLiteral("primary_commodity"), cropType);
    const QVariant canReview = row.value(QStringLiteral("can_review"));
    // Review is allowed only by a genuine boolean true: a missing value, the text "true" or the
    // number 1 all give false. Table rows and unmatched policy rows set the flag to true instead.
    entry.insert(QStringLiteral("can_review"), canReview.typeId() == QMetaType::Bool && canReview.toBool());
    entry.insert(QStringLiteral("blocking_reasons"), blocking);
    entry.insert(QStringLiteral("approval_notes"), approvalNotes);
    entry.insert(QStringLiteral("adjustment_notes"), noteValues(row.value(QStringLiteral("adjustment_notes"))));
    entry.insert(QStringLiteral("rejection_reasons"), rejectionReasons);
    entry.insert(QStringLiteral("return_reasons"), noteValues(row.value(QStringLiteral("return_reasons"))));
    // The single-text keys are derived from the cleaned lists, so they hold the first non-blank
    // note or reason, or an invalid value when there is none.
    entry.insert(QStringLiteral("notes"), creditQueueFirstOrNone(approvalNotes));
    entry.insert(QStringLiteral("rejection_reason"), creditQueueFirstOrNone(rejectionReasons));
    // This reads local values taken from row earlier, and runs after the copy so that the computed
    // limits, score, tier and risk are the ones that remain.
    creditQueueInsertFigures(entry, kyc, hectares, harvestKg, outstanding, requestTotal);
    return entry;
}

QList<QVariantMap> fromTableRows(const QList<QVariantMap> &rows)
{
    // QHash has no defined iteration order, so the keys are also listed as they first appear. Rows
    // of orders A, B, A give two entries, A with two rows and then B.
    QStringList order;
    QHash<QString, QList<QVariantMap>> groups;
    for (const QVariantMap &row : rows) {
        // An empty order_id is a key of its own; only a missing one falls back on the id.
        const QVariant orderId = row.value(QStringLiteral("order_id"));
        const QString key = FV::present(orderId) ? FV::textOr(orderId, QString())
                                                 : FV::textOr(row.value(QStringLiteral("id")), QString());
        // This test must come before the append below, because groups[key] creates a missing group
        // and the key would then never be listed.
        if (!groups.contains(key))
            order.append(key);
        groups[key].append(row);
    }
    QList<QVariantMap> out;
    out.reserve(order.size());
    for (const QString &key : order)
        out.append(creditQueueFromGroup(key, groups.value(key)));
    return out;
}

QVariantMap fromUnmatchedPolicyRow(const QVariantMap &row, const QString &financingId, const QList<QVariantMap> &lines)
{
    // A row without an approval authority is assigned to the store's operator; a present value is
    // passed on as it is.
    QVariant authority = row.value(QStringLiteral("approval_authority"));
    if (!FV::present(authority))
        authority = QStringLiteral("agrovet_operator");
    // The map is built from scratch, so row columns not named here are lost, and it carries no
    // limits, score or risk level. Both status keys are fixed to pending and not read from the
    // row; callers must pass only pending rows.
    QVariantMap entry{
        {QStringLiteral("id"), financingId},
        {QStringLiteral("request_id"), financingId},
        {QStringLiteral("order_id"), row.value(QStringLiteral("order_id"))},
        {QStringLiteral("issued_at"), row.value(QStringLiteral("created_at"))},
        {QStringLiteral("farmer_name"), row.value(QStringLiteral("farmer_name"))},
        {QStringLiteral("farmer_phone"), row.value(QStringLiteral("farmer_phone"))},
        {QStringLiteral("item_name"), row.value(QStringLiteral("item_name"))},
        {QStringLiteral("category"), row.value(QStringLiteral("category"))},
        {QStringLiteral("quantity"), row.value(QStringLiteral("quantity"))},
        {QStringLiteral("unit_price"), row.value(QStringLiteral("unit_price"))},
        {QStringLiteral("total_cost"),
         FV::moneyVariant(FV::amountOr(row.value(QStringLiteral("total_cost")), Money()))},
        {QStringLiteral("approval_status"), QStringLiteral("pending_approval")},
        {QStringLiteral("status"), QStringLiteral("pending_approval")},
        {QStringLiteral("organization_id"), row.value(QStringLiteral("organization_id"))},
        {QStringLiteral("partnership_id"), row.value(QStringLiteral("partnership_id"))},
        {QStringLiteral("approval_authority"), authority},
        {QStringLiteral("is_policy_scoped"), true},
        {QStringLiteral("can_review"), true},
        {QStringLiteral("blocking_reasons"), QVariantList()},
    };
    // Without lines both keys stay out of the entry, so a reader gets an invalid value for them
    // and not an empty list.
    if (!lines.isEmpty()) {
        const QVariantList lineList = creditQueueVariantList(lines);
        entry.insert(QStringLiteral("cart_items"), lineList);
        entry.insert(QStringLiteral("items"), lineList);
    }
    return entry;
}

} // namespace AgrovetCreditQueue
