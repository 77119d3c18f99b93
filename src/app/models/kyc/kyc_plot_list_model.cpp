/*
 * Shows plots as rows that change only where a plot did: setPlots() copies four fields of each
 * plot into a row and lets applyRows() report the difference.
 */
#include "models/kyc/kyc_plot_list_model.h"

KycPlotListModel::KycPlotListModel(QObject *parent) : KeyedListModel<KycPlotRow>(parent) {}

void KycPlotListModel::setPlots(const QList<PlotItem> &plots)
{
    // m_source holds a reference to the list's storage, so a writer elsewhere detaches first;
    // storage that is still shared therefore means unchanged plots.
    if (plots.isSharedWith(m_source) && plots.size() == m_rows.size())
        return;
    m_source = plots;
    QList<KycPlotRow> next;
    next.reserve(plots.size());
    for (const PlotItem &plot : plots)
        next.append(KycPlotRow{plot.id, plot.name, plot.area, plot.tenureType});
    applyRows(std::move(next));
}

double KycPlotListModel::totalArea() const
{
    double total = 0;
    for (const KycPlotRow &row : m_rows)
        total += row.area;
    return total;
}

QVariant KycPlotListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const KycPlotRow &row = m_rows.at(index.row());
    if (role == Qt::DisplayRole)
        return row.name;
    if (role == subtitleRole)
        return QString::number(row.area, 'f', 2) + QStringLiteral(" Ha · ") + row.tenureType;
    return {};
}
