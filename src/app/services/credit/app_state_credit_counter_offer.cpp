// Counter-offers on a pending credit request (the operator's on a queue entry, cooperative
// finance's on the request under review), the request's lines for the counter-offer dialog,
// and the farmer's dispute of a deduction line.
#include "services/app_state.h"

#include "services/access_states.h"
#include "services/credit/app_state_credit.h"
#include "services/credit/credit_operations_support.h"
#include "services/finance/finance_values.h"
#include "utils/awaited.h"

namespace {

namespace FV = FinanceValues;

// The financing reference a counter-offer is saved under: the financing id found in the
// request, else its order id, else `fallback`.
QString counterOfferReferenceOf(const QVariantMap &request, const QString &fallback)
{
    // An order id is a usable second choice because the saving call receives a reference rather
    // than strictly a row id. The fallback is returned unchecked and may be empty.
    if (const std::optional<QString> financingId = CooperativePolicyService::financingIdFromOperatorCreditRequest(request))
        return *financingId;
    const QString orderId = FV::trimmedOrEmpty(request.value(QStringLiteral("order_id")));
    if (!orderId.isEmpty())
        return orderId;
    return fallback;
}

// Sends the kept lines and writes the saved counter-offer into `record`. None when saved.
QCoro::Task<std::optional<QString>> counterOfferSave(QString reference, QList<QVariantMap> kept, Money localTotal,
                                                     QString note, InputCreditRequest record)
{
    // Filled by failureOf on success. On failure the record is left untouched, so the request
    // keeps showing its old lines and total.
    QVariantMap reply;
    const std::exception_ptr failure =
        co_await Awaited::failureOf(CooperativePolicyService::applyCreditCounterOffer(reference, kept, note), reply);
    if (failure) {
        qCWarning(lcCreditOps).noquote() << QStringLiteral("Counter-offer for %1 was not saved: %2")
                                                 .arg(reference, CreditOps::userText(failure));
        co_return CreditOps::userText(failure);
    }
    // The backend prices the lines itself: its total is the one the request now carries.
    const std::optional<Money> replyTotal = FV::amount(reply.value(QStringLiteral("total_cost")));
    // With a local total of 1200 and a reply of 1150 the request shows 1150. The local sum is used
    // only when the reply has no readable total_cost.
    AppStateCredit::applyCounterOfferToRequest(record.fields(), kept, replyTotal.value_or(localTotal), note);
    co_return std::nullopt;
}

} // namespace

// Filters the edited lines and prices them. The input stays unchanged, since each kept line is a
// copy with its total_cost filled in. Three units at 200 without a stated total give 600, and a
// second line stating 450 brings the total to 1050.
QList<QVariantMap> AppStateCredit::keptCounterOfferLines(const QList<QVariantMap> &lines, Money &total)
{
    // Cleared first, so whatever the caller's variable held is not added in, and an empty result
    // leaves it at zero.
    total = Money();
    QList<QVariantMap> kept;
    for (const QVariantMap &line : lines) {
        const Money quantity = FV::amountOr(line.value(QStringLiteral("quantity")), Money());
        if (!quantity.isPositive())
            continue;
        QVariantMap copy = line;
        Money lineTotal;
        // A stated total wins over quantity times price even when the two differ.
        if (const std::optional<Money> given = FV::amount(line.value(QStringLiteral("total_cost")))) {
            lineTotal = *given;
        } else {
            // A line with neither a total nor a price is still kept and counts as zero.
            const Money unitPrice = FV::amountOr(line.value(QStringLiteral("unit_price")), Money());
            lineTotal = quantity.multipliedBy(unitPrice);
        }
        copy.insert(QStringLiteral("total_cost"), FV::moneyVariant(lineTotal));
        total += lineTotal;
        kept.append(copy);
    }
    return kept;
}

// Rewrites a request's fields to match a saved counter-offer. It expects lines that
// keptCounterOfferLines has already filtered, because it does not drop empty ones itself.
void AppStateCredit::applyCounterOfferToRequest(QVariantMap &request, const QList<QVariantMap> &keptLines, Money total,
                                                const QString &note)
{
    QVariantList lines;
    Money units;
    for (const QVariantMap &line : keptLines) {
        lines.append(line);
        // The request's quantity becomes the sum over its lines: 3 and 2 give 5.
        units += FV::amountOr(line.value(QStringLiteral("quantity")), Money());
    }
    // The same list goes under both keys, so a reader of either one sees the new lines and not the
    // old cart.
    request.insert(QStringLiteral("cart_items"), lines);
    request.insert(QStringLiteral("items"), lines);
    request.insert(QStringLiteral("total_cost"), FV::moneyVariant(total));
    request.insert(QStringLiteral("quantity"), FV::moneyVariant(units));
    request.insert(QStringLiteral("item_name"), CooperativePolicyService::summarizeCounterOfferLines(keptLines));
    const QString trimmedNote = note.trimmed();
    // A blank note leaves the request's earlier notes in place.
    if (!trimmedNote.isEmpty())
        request.insert(QStringLiteral("notes"), trimmedNote);
    request.insert(QStringLiteral("is_counter_offer"), true);
}

// Returns the lines for the dialog, from the backend when possible and otherwise those embedded in
// the request. A failure is logged and not reported, so the caller cannot tell which source it
// got.
QCoro::Task<QList<QVariantMap>> AppStateCredit::fetchOperatorCreditRequestCartLines(QVariantMap request)
{
    if (!creditOnline())
        co_return CooperativePolicyService::embeddedCreditRequestCartLines(request);
    std::exception_ptr failure;
    try {
        QList<QVariantMap> lines = co_await CooperativePolicyService::operatorCreditRequestCartLines(request);
        co_return lines;
    } catch (...) {
        failure = std::current_exception();
    }
    qCWarning(lcCreditOps).noquote() << QStringLiteral("Failed to load credit request cart lines: ")
                                            + CreditOps::userText(failure);
    co_return CooperativePolicyService::embeddedCreditRequestCartLines(request);
}

// Saves the operator's counter-offer on a queue entry. All checks come before the network call, so
// a refused offer changes nothing on either side. Returns nullopt once saved, otherwise the text
// to show.
QCoro::Task<std::optional<QString>> AppStateCredit::applyCreditRequestCounterOffer(QString requestId,
                                                                                   QList<QVariantMap> lines,
                                                                                   QString note)
{
    AppState &state = creditCore();
    if (state.agrovetAccessState() != AgrovetAccessState::verified)
        co_return QStringLiteral("Counter-offers require a verified Agrovet operator session.");
    if (!creditOnline())
        co_return QStringLiteral("Connect to the internet to save a counter-offer.");
    const QString id = requestId;
    const std::optional<InputCreditRequest> entry = CreditOps::findQueueEntry(state, id);
    if (!entry)
        co_return QStringLiteral("Credit request was not found.");
    Money localTotal;
    const QList<QVariantMap> kept = keptCounterOfferLines(lines, localTotal);
    if (kept.isEmpty())
        co_return QStringLiteral("Keep at least one item with quantity greater than zero.");

    const QString reference = counterOfferReferenceOf(entry->fields(), id);
    const std::optional<QString> failure = co_await counterOfferSave(reference, kept, localTotal, note, *entry);
    if (failure)
        co_return failure;
    // The entry belongs to the operator's queue, so the queue is published before the general
    // notification.
    state.publishOperatorCreditRequests();
    state.notifyListeners();
    co_return std::nullopt;
}

// Finance's version works on the request handed in. It looks nothing up in the operator's queue,
// so it neither needs a verified Agrovet session nor publishes that queue.
QCoro::Task<std::optional<QString>> AppStateCredit::applyPolicyCreditCounterOfferForReview(QList<QVariantMap> lines,
                                                                                           QString note,
                                                                                           InputCreditRequest request)
{
    AppState &state = creditCore();
    if (!creditOnline())
        co_return QStringLiteral("Connect to the internet to save a counter-offer.");
    Money localTotal;
    const QList<QVariantMap> kept = keptCounterOfferLines(lines, localTotal);
    if (kept.isEmpty())
        co_return QStringLiteral("Keep at least one item with quantity greater than zero.");
    // The request's own "id" as text when neither a financing id nor an order id is known.
    const QString reference = counterOfferReferenceOf(request.fields(), FV::textOr(request.value(QStringLiteral("id")), QString()));
    const std::optional<QString> failure = co_await counterOfferSave(reference, kept, localTotal, note, request);
    if (failure)
        co_return failure;
    state.notifyListeners();
    co_return std::nullopt;
}

// Hands the dispute to the policy service and returns its id. Failures are not turned into text
// here as in the counter-offer methods: an exception reaches the caller, who must handle it.
QCoro::Task<QString> AppStateCredit::openCreditDeductionDispute(QString lineId, QString reason)
{
    QString disputeId = co_await CooperativePolicyService::openDeductionDispute(lineId, reason);
    co_return disputeId;
}
