#pragma once

#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// The figures and texts of the processing loss report over ProcessingLossSummaryRecord
// rows. The losses are the backend's; only the percentages are worked out here.
namespace LossReportView {

struct Figures {
    int count = 0;
    Money totalInputKg;
    Money totalLossKg;
    // Total loss of total input (a weighted figure over every lot, not a mean of the
    // lots' percentages); 0 without input.
    Money overallLossPercent;
};
Figures figures(const QList<QVariantMap> &rows);

QString auditedRunsPill(const Figures &f);  // "2 Audited Runs"
QString totalLossPill(const Figures &f);    // "1.00 MT Total Loss"; below a tonne "185.0 kg Total Loss"
QString avgVariancePill(const Figures &f);  // "25.0% Avg Variance"
// Red above 20 %, amber otherwise (exactly 20 is amber).
bool varianceIsHigh(const Figures &f);

QString cardTitle(const QVariantMap &row);    // lot_code, else "Processing Lot"
Money lotLossPercent(const QVariantMap &row); // total loss of the lot's input; 0 without input
QString lossBadge(const QVariantMap &row);    // "18.5% Loss"
// "1000.0 kg" for the field of the row.
QString weightText(const QVariantMap &row, const QString &key);

// An empty query matches; otherwise the lower-cased query within the lower-cased lot code.
bool matches(const QVariantMap &row, const QString &query);

} // namespace LossReportView
