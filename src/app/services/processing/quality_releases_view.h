#pragma once

#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// The figures and the search of the quality releases queue, over the floor's lot rows
// (ProcessingLotRecord): only the lots awaiting final quality are listed.
namespace QualityReleasesView {

// The rows in "awaiting_quality_release", in the load's order.
QList<QVariantMap> waiting(const QList<QVariantMap> &lots);
// The sum of their total_weight_kg (missing counts 0).
Money totalKg(const QList<QVariantMap> &rows);
// From 1000 kg "x.xx MT", else "x.x kg".
QString weightText(Money kg);
// "<n> Lots Awaiting Release (<weight>)", narrowed "<n> Lots (<weight>)".
QString countPill(int count, Money kg, bool narrowed);
// An empty query matches every row; otherwise the lower-cased query must be contained in
// the lot code, the variety, the commodity or the product form code.
bool matches(const QVariantMap &row, const QString &query);
// coffee_variety, else variety ("" when neither).
QString variety(const QVariantMap &row);
// "<weight> kg source lot", or "Ready for final inspection" without a weight.
QString cardSubtitle(const QVariantMap &row);

} // namespace QualityReleasesView
