#pragma once

#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// One line of an order at the pickup counter: what was requested and what is handed over.
// Quantities and amounts are fixed-point; a line without a unit price keeps its total and
// quantity, so a part of it is total × handed ÷ requested, rounded once.
struct PickupStockItem
{
    QString lineId;
    QString name;
    Money unitPrice;
    Money requestedQuantity;
    Money currentQuantity;
    // The requested quantity × the unit price, or the line's own total when it had no unit
    // price; never below 0.
    Money requestedTotal() const;
    // The handed-over share of the requested total.
    Money currentTotal() const;
    void updateQuantity(Money quantity);

    // 3 for a whole number, 2.5 for any other (one decimal).
    static QString quantityText(Money quantity);

    // The line's own total when it had no unit price (set while the lines are built).
    std::optional<Money> ownTotal;
};

// The pickup dialog's lines and totals, apart from the widgets that show them.
class CreditPickupVerificationDialogState
{
public:
    // Builds the lines from the request's cart lines (cart_items, else items), else one line
    // from the request itself, then the totals. Runs once; later calls do nothing.
    void initItems(const QVariantMap &request);
    void recalculateTotals();

    // "Urea 50kg • 3 unit(s)", "2 items • KES 2,200" or "Credit order • KES 1,000".
    QString pickupSummaryLine() const;
    // "Handing over 2 of 3 units" during a partial handover, else empty.
    QString partialLine() const;
    QString confirmLabel() const;
    bool isPartial() const;

    bool canDecrease(qsizetype index) const;
    // The plus stops at the requested quantity: the order is the most that is handed over.
    bool canIncrease(qsizetype index) const;
    void decrease(qsizetype index);
    void increase(qsizetype index);
    void resetToFullOrder();

    // The refusal of the confirm action before anything is sent, with the code trimmed:
    // none when the handover may be sent.
    std::optional<QString> codeRefusal(const QString &code) const;
    std::optional<QString> unitsRefusal() const;
    // The handed-over quantity of each line, in line order.
    QList<Money> lineQuantities() const;
    // The partial-handover note, or none when everything is handed over.
    std::optional<QString> handoverNote() const;
    // The success text once the pickup verified.
    QString successText() const;

    const QList<PickupStockItem> &items() const { return m_items; }
    bool itemsReady() const { return m_itemsReady; }
    Money requestedTotalCost() const { return m_requestedTotalCost.value_or(Money()); }
    Money currentTotalCost() const { return m_currentTotalCost.value_or(Money()); }
    Money requestedTotalUnits() const { return m_requestedTotalUnits.value_or(Money()); }
    Money fulfilledTotalUnits() const { return m_fulfilledTotalUnits.value_or(Money()); }
    bool hasTotals() const { return m_requestedTotalCost.has_value(); }

    bool verifying = false;

    static constexpr const char *kCodeShapeText = "Enter the 6-digit pickup code from the farmer's SMS.";
    static constexpr const char *kNoUnitsText = "At least one unit must be handed over before verifying.";
    static constexpr const char *kInvalidCodeText = "Invalid code. Check the OTP and try again.";
    static constexpr const char *kWholeCartText =
        "This cooperative-financed order is handed over in full only. Reset to full order to verify the pickup.";
    static constexpr const char *kOfflineText = "Pickup verification needs a connection. Nothing was handed over.";

private:
    QList<PickupStockItem> m_items;
    QVariantMap m_request;
    std::optional<Money> m_requestedTotalCost;
    std::optional<Money> m_currentTotalCost;
    std::optional<Money> m_requestedTotalUnits;
    std::optional<Money> m_fulfilledTotalUnits;
    bool m_itemsReady = false;
};
