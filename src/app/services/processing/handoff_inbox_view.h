#pragma once

#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// The texts and figures of the incoming handoffs inbox, over ProcessingTransferRecord rows
// (an internal_lot_transfers row with its lot under "aggregate_lots").
namespace HandoffInboxView {

// The first weight present of quantity_kg, weight_kg and the lot's weight_kg,
// total_weight_kg and allocated_weight_kg (a present 0 ends the search); when that is 0
// and the lot has allocations, the sum of their allocated_weight_kg.
Money resolveWeight(const QVariantMap &transfer);

// The lot's lot_code, else "Transfer #" and the transfer id.
QString title(const QVariantMap &transfer);
// "Transferred " and the time (year-month-day hour:minute in the device's local time) of
// created_at, or of issued_at when created_at is absent; "" when that does not parse.
QString transferredText(const QVariantMap &transfer);
// The green weight tag ("1000.0 KG") or "Weight Pending" when the weight is not above 0.
QString weightTag(Money weight);
// The lot's commodity, else "Coffee".
QString commodityTag(const QVariantMap &transfer);
// The notes, trimmed ("" when none).
QString notes(const QVariantMap &transfer);

// The header tiles, over every loaded transfer.
QString pendingLotsCaption(int count);
Money totalWeight(const QList<QVariantMap> &transfers);
// From 1000 kg "x.xx MT", else "x.x KG".
QString pendingWeightText(Money total);
// Distinct commodity texts; a transfer without a lot or commodity counts as "Other".
int commodityCount(const QList<QVariantMap> &transfers);

// An empty query matches everything; otherwise the lower-cased query is looked for in the
// lot code, the commodity, the notes and the transfer id.
bool matches(const QVariantMap &transfer, const QString &query);

// Columns of the wide grid: 3 from 1350, 2 from 850, else 1; cards
// (width - 48 - (columns - 1) * 20) / columns wide.
int gridColumns(int availableWidth);
int cardWidth(int availableWidth, int columns);
inline constexpr int kCardGap = 20;

// The snack bar text after a decision.
QString decisionText(bool accepted, bool millRelease);

} // namespace HandoffInboxView
