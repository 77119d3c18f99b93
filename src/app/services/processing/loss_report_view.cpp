/*
 * Adds up processing input and loss over the rows and words the results as pills, badges and card
 * texts. figures makes one pass over the rows, and the pill functions and varianceIsHigh take its
 * result, so they have to be given figures of the same rows to agree with each other. The per-lot
 * functions read a single row and do not depend on that pass.
 */
#include "services/processing/loss_report_view.h"

#include "services/processing/processing_figures.h"

namespace LossReportView {

namespace {

Money lossWeight(const QVariantMap &row, const char *key)
{
    return ProcessingFigures::weight(row.value(QLatin1String(key)));
}

} // namespace

Figures figures(const QList<QVariantMap> &rows)
{
    Figures f;
    f.count = int(rows.size());
    for (const QVariantMap &row : rows) {
        f.totalInputKg += lossWeight(row, "processing_input_weight_kg");
        f.totalLossKg += lossWeight(row, "total_loss_kg");
    }
    // Worked out after the loop from the sums: losses of 100 of 1000 kg and 50 of 100 kg give 150
    // of 1100, which is 13.6364, where the mean of 10 and 50 would be 30.
    f.overallLossPercent = ProcessingFigures::percentOf(f.totalLossKg, f.totalInputKg);
    return f;
}

QString auditedRunsPill(const Figures &f)
{
    return QString::number(f.count) + QStringLiteral(" Audited Runs");
}

QString totalLossPill(const Figures &f)
{
    return ProcessingFigures::massText(f.totalLossKg) + QStringLiteral(" Total Loss");
}

QString avgVariancePill(const Figures &f)
{
    return f.overallLossPercent.toFixed(1) + QStringLiteral("% Avg Variance");
}

bool varianceIsHigh(const Figures &f)
{
    // Compares the figure with its four decimals, not the one decimal shown: 20.04 reads "20.0%"
    // on the pill and is still high.
    return f.overallLossPercent > Money::fromWhole(20);
}

QString cardTitle(const QVariantMap &row)
{
    const QString code = ProcessingFigures::text(row.value(QStringLiteral("lot_code")));
    return ProcessingFigures::present(row, QStringLiteral("lot_code")) ? code : QStringLiteral("Processing Lot");
}

Money lotLossPercent(const QVariantMap &row)
{
    // A loss of 185 kg from an input of 1000 kg gives 18.5. An unreadable weight counts as 0, so a
    // bad input weight gives 0 per cent.
    return ProcessingFigures::percentOf(lossWeight(row, "total_loss_kg"), lossWeight(row, "processing_input_weight_kg"));
}

QString lossBadge(const QVariantMap &row)
{
    return lotLossPercent(row).toFixed(1) + QStringLiteral("% Loss");
}

QString weightText(const QVariantMap &row, const QString &key)
{
    return ProcessingFigures::kgText(ProcessingFigures::weight(row.value(key)));
}

bool matches(const QVariantMap &row, const QString &query)
{
    if (query.isEmpty())
        return true;
    // A row without a lot code reads as "" and drops out as soon as a query is typed.
    return ProcessingFigures::text(row.value(QStringLiteral("lot_code"))).toLower().contains(query.toLower());
}

} // namespace LossReportView
