/*
 * Holds the figures of one pickup and words them for display. initItems comes first: it turns the
 * request into items whose handed-over quantity starts at the requested one. The steppers then
 * move a quantity by up to one unit, and each step ends in recalculateTotals, because the partial
 * check, the labels and the handover note read the stored sums and not the items. The refusal
 * checks only return a text; sending is left to the caller.
 */
#include "screens/credit/credit_pickup_state.h"

#include "l10n/money_format.h"
#include "services/app_state.h"
#include "services/credit/credit_operations_support.h"
#include "services/finance/finance_values.h"

#include <QtCore/QRegularExpression>

namespace {

const Money kPickupOne = Money::fromWhole(1);

QString pickupWhole(Money amount)
{
    return amount.rounded(0).toString();
}

// The unit price of a line or request: its unit_price when present, else its total over its
// quantity when both are above 0 (the total stays the line's own), else that total.
void pickupPriceLine(PickupStockItem &item, const QVariantMap &source)
{
    // The test is for a price being there, not for its size, so a price read as 0 is kept.
    // ownTotal then stays unset, which later tells the totals to multiply instead of sharing out.
    const std::optional<Money> price = Money::fromVariant(source.value(QStringLiteral("unit_price")));
    if (price) {
        item.unitPrice = *price;
        return;
    }
    const Money total = CreditOps::amountOr(source.value(QStringLiteral("total_cost")), Money());
    // With a total of 1000 for 3 units, the unit price is the share of one unit, about 333.33.
    // Keeping 1000 in ownTotal lets the full order come back to 1000, where 3 × 333.33 would give
    // 999.99.
    item.ownTotal = total;
    item.unitPrice = total > Money() && item.requestedQuantity > Money()
        ? AppState::pickupHandedOverTotal(total, item.requestedQuantity, kPickupOne)
        : total;
}

} // namespace

Money PickupStockItem::requestedTotal() const
{
    const Money total = ownTotal ? *ownTotal : unitPrice.multipliedBy(requestedQuantity).rounded(2);
    return total.isNegative() ? Money() : total;
}

Money PickupStockItem::currentTotal() const
{
    // Also catches a line requested with 0, so the share below, which divides by the requested
    // quantity, isn't reached with 0: the steppers keep the current quantity at or under the
    // requested one.
    if (currentQuantity <= Money())
        return Money();
    if (!ownTotal) {
        const Money total = unitPrice.multipliedBy(currentQuantity).rounded(2);
        return total.isNegative() ? Money() : total;
    }
    return AppState::pickupHandedOverTotal(requestedTotal(), requestedQuantity, currentQuantity);
}

void PickupStockItem::updateQuantity(Money quantity)
{
    currentQuantity = quantity.isNegative() ? Money() : quantity;
}

QString PickupStockItem::quantityText(Money quantity)
{
    if (quantity.isWhole())
        return quantity.toString();
    return quantity.rounded(1).toFixed(1);
}

void CreditPickupVerificationDialogState::initItems(const QVariantMap &request)
{
    // Building again would put every lowered quantity back to the full order, so a repeated call
    // leaves the items alone.
    if (m_itemsReady)
        return;
    namespace FV = FinanceValues;
    m_request = request;
    m_items.clear();
    for (const QVariant &element : CreditOps::cartLinesOf(request)) {
        const std::optional<QVariantMap> line = FV::object(element);
        if (!line)
            continue;
        PickupStockItem item;
        item.name = FV::trimmedOrEmpty(line->value(QStringLiteral("name")));
        if (item.name.isEmpty())
            item.name = FV::trimmedOrEmpty(line->value(QStringLiteral("item_name")));
        if (item.name.isEmpty())
            item.name = QStringLiteral("Farm Input");
        item.requestedQuantity = CreditOps::amountOr(line->value(QStringLiteral("quantity")), kPickupOne);
        // Needs requestedQuantity already set, since a line without a unit price divides its total
        // by it.
        pickupPriceLine(item, *line);
        item.lineId = line->value(QStringLiteral("id")).toString();
        item.currentQuantity = item.requestedQuantity;
        m_items.append(item);
    }
    if (m_items.isEmpty()) {
        PickupStockItem item;
        item.name = FV::trimmedOrEmpty(request.value(QStringLiteral("item_name")));
        if (item.name.isEmpty())
            item.name = QStringLiteral("Farm Input");
        item.requestedQuantity = CreditOps::amountOr(request.value(QStringLiteral("quantity")), kPickupOne);
        pickupPriceLine(item, request);
        item.lineId = request.value(QStringLiteral("id")).toString();
        if (item.lineId.isEmpty())
            item.lineId = request.value(QStringLiteral("request_id")).toString();
        item.currentQuantity = item.requestedQuantity;
        m_items.append(item);
    }
    m_itemsReady = true;
    // Without this the sums would still read as 0, and unitsRefusal would turn the pickup down.
    recalculateTotals();
}

void CreditPickupVerificationDialogState::recalculateTotals()
{
    Money requestedCost, currentCost, requestedUnits, fulfilledUnits;
    for (const PickupStockItem &item : std::as_const(m_items)) {
        requestedCost += item.requestedTotal();
        currentCost += item.currentTotal();
        requestedUnits += item.requestedQuantity;
        fulfilledUnits += item.currentQuantity;
    }
    m_requestedTotalCost = requestedCost;
    m_currentTotalCost = currentCost;
    m_requestedTotalUnits = requestedUnits;
    m_fulfilledTotalUnits = fulfilledUnits;
}

QString CreditPickupVerificationDialogState::pickupSummaryLine() const
{
    if (m_items.size() == 1)
        return m_items.first().name + QStringLiteral(" • ") + pickupWhole(m_items.first().requestedQuantity)
            + QStringLiteral(" unit(s)");
    if (m_items.size() > 1)
        return QString::number(m_items.size()) + QStringLiteral(" items • ") + formatKes(requestedTotalCost(), 0);
    return QStringLiteral("Credit order • ")
        + formatKes(CreditOps::amountOr(m_request.value(QStringLiteral("total_cost")), Money()), 0);
}

bool CreditPickupVerificationDialogState::isPartial() const
{
    // Compares sums over all items: with 3 and 2 requested and one unit taken off, 4 is below 5.
    // The steppers can't take an item above its request, so a surplus on one can't cover a
    // shortage on another.
    return fulfilledTotalUnits() < requestedTotalUnits();
}

QString CreditPickupVerificationDialogState::partialLine() const
{
    if (!isPartial())
        return {};
    return QStringLiteral("Handing over ") + pickupWhole(fulfilledTotalUnits()) + QStringLiteral(" of ")
        + pickupWhole(requestedTotalUnits()) + QStringLiteral(" units");
}

QString CreditPickupVerificationDialogState::confirmLabel() const
{
    return isPartial() ? QStringLiteral("Verify partial pickup") : QStringLiteral("Verify pickup");
}

bool CreditPickupVerificationDialogState::canDecrease(qsizetype index) const
{
    return index >= 0 && index < m_items.size() && m_items.at(index).currentQuantity > Money();
}

bool CreditPickupVerificationDialogState::canIncrease(qsizetype index) const
{
    return index >= 0 && index < m_items.size()
        && m_items.at(index).currentQuantity < m_items.at(index).requestedQuantity;
}

void CreditPickupVerificationDialogState::decrease(qsizetype index)
{
    if (!canDecrease(index))
        return;
    PickupStockItem &item = m_items[index];
    // The lower bound matters for fractions: 2.5 goes to 1.5, 0.5 and then 0 rather than -0.5.
    item.updateQuantity(std::max(Money(), item.currentQuantity - kPickupOne));
    recalculateTotals();
}

void CreditPickupVerificationDialogState::increase(qsizetype index)
{
    if (!canIncrease(index))
        return;
    PickupStockItem &item = m_items[index];
    // From 0 an order of 2.5 goes up to 1, 2 and then 2.5, as the last step is cut to what was
    // requested.
    item.updateQuantity(std::min(item.requestedQuantity, item.currentQuantity + kPickupOne));
    recalculateTotals();
}

void CreditPickupVerificationDialogState::resetToFullOrder()
{
    for (PickupStockItem &item : m_items)
        item.updateQuantity(item.requestedQuantity);
    recalculateTotals();
}

std::optional<QString> CreditPickupVerificationDialogState::codeRefusal(const QString &code) const
{
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    // Only the check works on the trimmed text; the caller gets no trimmed code back and has to
    // trim what it sends.
    if (!sixDigits.match(code.trimmed()).hasMatch())
        return QString::fromLatin1(kCodeShapeText);
    return std::nullopt;
}

std::optional<QString> CreditPickupVerificationDialogState::unitsRefusal() const
{
    // The sum decides, so one item may stay at 0 as long as another has something left to hand
    // over.
    if (fulfilledTotalUnits() <= Money())
        return QString::fromLatin1(kNoUnitsText);
    return std::nullopt;
}

QList<Money> CreditPickupVerificationDialogState::lineQuantities() const
{
    // Items at 0 are kept in the list, so that position n here is still item n of items().
    QList<Money> quantities;
    for (const PickupStockItem &item : m_items)
        quantities.append(item.currentQuantity);
    return quantities;
}

std::optional<QString> CreditPickupVerificationDialogState::handoverNote() const
{
    if (!isPartial())
        return std::nullopt;
    return AppState::partialHandoverNote(fulfilledTotalUnits(), requestedTotalUnits());
}

QString CreditPickupVerificationDialogState::successText() const
{
    if (!isPartial())
        return QStringLiteral("Pickup verified. Items disbursed.");
    return QStringLiteral("Pickup verified (") + pickupWhole(fulfilledTotalUnits()) + QStringLiteral(" units disbursed).");
}
