/*
 * Turns transfer maps, each with its lot nested under "aggregate_lots", into the texts, weights
 * and sizes of the handoff inbox. The functions keep no state and read the maps again on each
 * call. resolveWeight() picks the weight of one transfer and totalWeight() adds those up, while
 * weightTag() and pendingWeightText() only format an amount handed to them. Missing texts lead to
 * a fallback or an empty text, not to an error.
 */
#include "services/processing/handoff_inbox_view.h"

#include "services/processing/processing_figures.h"
#include "utils/card_columns.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>

namespace HandoffInboxView {

namespace {

namespace Figures = ProcessingFigures;

QVariantMap inboxLot(const QVariantMap &transfer)
{
    // A missing or unusable lot becomes an empty map, so callers can look up its fields without
    // testing first.
    return transfer.value(QStringLiteral("aggregate_lots")).toMap();
}

bool inboxHasLot(const QVariantMap &transfer)
{
    const QVariant lot = transfer.value(QStringLiteral("aggregate_lots"));
    // Tells a real lot from the empty map that inboxLot() falls back to. The type test refuses a
    // text or a list, while a lot map with no fields still counts.
    return lot.isValid() && !lot.isNull() && lot.metaType().id() == QMetaType::QVariantMap;
}

} // namespace

Money resolveWeight(const QVariantMap &transfer)
{
    const QVariantMap lot = inboxLot(transfer);
    std::optional<Money> first;
    // The first field present wins, the transfer's own before the lot's, and its value does not
    // matter: a quantity_kg of 0 ends the search even when weight_kg holds 60.
    if (Figures::present(transfer, QStringLiteral("quantity_kg")))
        first = Figures::weight(transfer.value(QStringLiteral("quantity_kg")));
    else if (Figures::present(transfer, QStringLiteral("weight_kg")))
        first = Figures::weight(transfer.value(QStringLiteral("weight_kg")));
    else if (Figures::present(lot, QStringLiteral("weight_kg")))
        first = Figures::weight(lot.value(QStringLiteral("weight_kg")));
    else if (Figures::present(lot, QStringLiteral("total_weight_kg")))
        first = Figures::weight(lot.value(QStringLiteral("total_weight_kg")));
    else if (Figures::present(lot, QStringLiteral("allocated_weight_kg")))
        first = Figures::weight(lot.value(QStringLiteral("allocated_weight_kg")));
    const Money value = first.value_or(Money());
    const QVariantList inputs = lot.value(QStringLiteral("aggregate_lot_inputs")).toList();
    // A zero, whether read or left by missing fields, is replaced by the sum of the lot's inputs:
    // 25.5 and 30 give 55.5. A negative figure is not zero and is returned as it is.
    if (value.isZero() && inboxHasLot(transfer) && !inputs.isEmpty()) {
        Money sum;
        for (const QVariant &input : inputs)
            sum += Figures::weight(input.toMap().value(QStringLiteral("allocated_weight_kg")));
        return sum;
    }
    return value;
}

QString title(const QVariantMap &transfer)
{
    const QString code = Figures::text(inboxLot(transfer).value(QStringLiteral("lot_code")));
    if (inboxHasLot(transfer) && !code.isEmpty())
        return code;
    // Used when there is no lot or its code is blank, so a card still has something to be told
    // apart by.
    return QStringLiteral("Transfer #") + Figures::text(transfer.value(QStringLiteral("transfer_id")));
}

QString transferredText(const QVariantMap &transfer)
{
    // Only a missing created_at falls back to issued_at; one that does not read gives none.
    QString stamp = Figures::text(transfer.value(QStringLiteral("created_at")));
    if (!Figures::present(transfer, QStringLiteral("created_at")))
        stamp = Figures::text(transfer.value(QStringLiteral("issued_at")));
    if (stamp.isEmpty())
        return {};
    // A stamp without a zone is taken as local time, so the conversion below leaves it unchanged.
    const QDateTime parsed = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return {};
    // The operator reads the time on the wall clock of the floor, not the server's zone.
    return QStringLiteral("Transferred ") + parsed.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString weightTag(Money weight)
{
    // Zero and negative weights both read as pending.
    if (!weight.isPositive())
        return QStringLiteral("Weight Pending");
    return Figures::oneDecimal(weight) + QStringLiteral(" KG");
}

QString commodityTag(const QVariantMap &transfer)
{
    const QString commodity = Figures::text(inboxLot(transfer).value(QStringLiteral("commodity")));
    return commodity.isEmpty() ? QStringLiteral("Coffee") : commodity;
}

QString notes(const QVariantMap &transfer)
{
    return Figures::text(transfer.value(QStringLiteral("notes"))).trimmed();
}

QString pendingLotsCaption(int count)
{
    // Zero takes the plural as well.
    return count == 1 ? QStringLiteral("Lot in transit") : QStringLiteral("Lots in transit");
}

Money totalWeight(const QList<QVariantMap> &transfers)
{
    Money total;
    for (const QVariantMap &transfer : transfers) {
        const Money weight = resolveWeight(transfer);
        // Skipping weights that are not positive keeps a bad figure from lowering the total: 40, 0
        // and -5 give 40.
        if (weight.isPositive())
            total += weight;
    }
    return total;
}

QString pendingWeightText(Money total)
{
    return Figures::massText(total, QStringLiteral(" KG"));
}

int commodityCount(const QList<QVariantMap> &transfers)
{
    QSet<QString> kinds;
    for (const QVariantMap &transfer : transfers) {
        const QString commodity = Figures::text(inboxLot(transfer).value(QStringLiteral("commodity")));
        // Lots without a commodity share one entry, so two of them count once. The comparison is
        // exact, so names differing only in case count separately.
        kinds.insert(commodity.isEmpty() ? QStringLiteral("Other") : commodity);
    }
    return int(kinds.size());
}

bool matches(const QVariantMap &transfer, const QString &query)
{
    if (query.isEmpty())
        return true;
    const QString needle = query.toLower();
    const QVariantMap lot = inboxLot(transfer);
    // A hit in any one field is enough, and it may lie inside the text: "12" finds transfer 312.
    // The "Transfer #" that title() adds is not searched.
    for (const QString &field : {Figures::text(lot.value(QStringLiteral("lot_code"))),
                                 Figures::text(lot.value(QStringLiteral("commodity"))),
                                 Figures::text(transfer.value(QStringLiteral("notes"))),
                                 Figures::text(transfer.value(QStringLiteral("transfer_id")))}) {
        if (field.toLower().contains(needle))
            return true;
    }
    return false;
}

int gridColumns(int availableWidth)
{
    return CardColumns::forWidth(availableWidth, 1350, 850);
}

int cardWidth(int availableWidth, int columns)
{
    // The fixed 48 and the gaps between the cards come off before the rest is shared, so one
    // column at 800 gives 752. The division drops the remainder, which keeps a row from growing
    // too wide; columns must be at least 1.
    return (availableWidth - 48 - (columns - 1) * kCardGap) / columns;
}

QString decisionText(bool accepted, bool millRelease)
{
    // Tested first because a mill release outranks the accepted flag, which would otherwise
    // announce that the lot had gone into processing.
    if (millRelease)
        return QStringLiteral("This facility does not hull dry parchment. The lot is ready for mill dispatch.");
    if (accepted)
        return QStringLiteral("Lot transfer accepted into processing.");
    return QStringLiteral("Lot transfer rejected and returned to reception.");
}

} // namespace HandoffInboxView
