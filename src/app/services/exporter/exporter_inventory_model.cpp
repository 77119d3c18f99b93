/*
 * Feeds warehouse lines to item views and narrows them by status and search text. setLines works
 * out each row's texts and lower-cased tokens once; the filter model then judges source rows from
 * that stored status and those tokens, so a new query formats nothing again. m_lines and m_rows
 * run in parallel: the same index in both must mean the same line.
 */
#include "services/exporter/exporter_inventory_model.h"

#include "services/exporter/exporter_values.h"

ExporterInventoryModel::ExporterInventoryModel(QObject *parent) : QAbstractListModel(parent) {}

void ExporterInventoryModel::setLines(const QList<ExporterInventoryLineRecord> &lines)
{
    // Both lists must change between the begin and end of the reset. Attached views and the filter
    // model drop their old indexes there and read the rows afresh afterwards.
    beginResetModel();
    m_lines = lines;
    m_rows.clear();
    m_rows.reserve(lines.size());
    for (const ExporterInventoryLineRecord &line : lines) {
        Row row;
        row.title = ExporterLotDisplay::inventoryPrimaryTitle(line);
        row.subtitle = ExporterLotDisplay::inventorySubtitle(line);
        // The status is lower-cased for comparing, while the label below gets the text as the
        // backend wrote it, so a value without a label of its own keeps its spelling.
        row.status = ExporterInventoryRules::lotStatus(line);
        row.statusLabel = ExporterInventoryStatus::label(ExporterValues::plainText(line.value(QStringLiteral("inventory_status"))));
        const QVariant weight = line.value(QStringLiteral("current_weight_kg"));
        row.weight = ExporterValues::hasText(weight) ? ExporterValues::plainText(weight) + QStringLiteral(" kg")
                                                     : QStringLiteral("\u2014");
        row.bags = ExporterValues::textOr(line.value(QStringLiteral("current_bag_count")), QStringLiteral("\u2014"));
        const QString grade = ExporterValues::plainText(line.value(QStringLiteral("coffee_grade"))).trimmed();
        row.grade = grade.isEmpty() ? QStringLiteral("\u2014") : grade;
        row.lineId = ExporterValues::plainText(line.value(QStringLiteral("exporter_inventory_lot_id")));
        // Lower-casing the tokens here lets filterAcceptsRow use a plain case-sensitive search
        // against its lower-cased query.
        for (const QString &token : ExporterLotDisplay::inventorySearchTokens(line))
            row.tokens.append(token.toLower());
        m_rows.append(row);
    }
    endResetModel();
}

int ExporterInventoryModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ExporterInventoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    // The title also answers the display role, so a view without a custom delegate still shows
    // something readable.
    case Qt::DisplayRole:
    case TitleRole: return row.title;
    // The whole map comes from m_lines and the other roles from m_rows, which works because
    // setLines fills both in the same order.
    case LineRole: return m_lines.at(index.row());
    case SubtitleRole: return row.subtitle;
    case StatusRole: return row.status;
    case StatusLabelRole: return row.statusLabel;
    case WeightTextRole: return row.weight;
    case BagsTextRole: return row.bags;
    case GradeRole: return row.grade;
    case LineIdRole: return row.lineId;
    default: return {};
    }
}

QHash<int, QByteArray> ExporterInventoryModel::roleNames() const
{
    // These names replace Qt's default role names, and delegates that bind by name depend on their
    // spelling.
    return {{LineRole, "line"}, {TitleRole, "title"}, {SubtitleRole, "subtitle"}, {StatusRole, "status"},
            {StatusLabelRole, "statusLabel"}, {WeightTextRole, "weight"}, {BagsTextRole, "bags"}, {GradeRole, "grade"},
            {LineIdRole, "lineId"}};
}

ExporterInventoryFilterModel::ExporterInventoryFilterModel(QObject *parent) : QSortFilterProxyModel(parent) {}

void ExporterInventoryFilterModel::setStatusFilter(InventoryStatusFilter filter)
{
    // An unchanged filter returns early, which spares the proxy from testing its rows again.
    if (filter == m_filter)
        return;
    m_filter = filter;
    invalidateFilter();
}

void ExporterInventoryFilterModel::setQuery(const QString &query)
{
    const QString trimmed = query.trimmed();
    if (trimmed == m_query)
        return;
    // Two forms are kept: query() returns the text with its capitals, and matching uses the
    // lower-cased one. Since the text is trimmed before it is compared, typing a trailing blank
    // triggers no new filtering.
    m_query = trimmed;
    m_lowerQuery = trimmed.toLower();
    invalidateFilter();
}

bool ExporterInventoryFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // With no source, or one of another class, there is no status or token to test, so rows pass
    // unfiltered.
    const auto *source = qobject_cast<const ExporterInventoryModel *>(sourceModel());
    if (!source)
        return true;
    const QString &status = source->statusOf(sourceRow);
    const bool available = status == QLatin1String(ExporterInventoryStatus::available);
    const bool quarantined = status == QLatin1String(ExporterInventoryStatus::quarantined);
    switch (m_filter) {
    // Leaving the switch means only that the status test is passed; the search below still
    // decides.
    case InventoryStatusFilter::all: break;
    case InventoryStatusFilter::available:
        if (!available)
            return false;
        break;
    case InventoryStatusFilter::quarantined:
        if (!quarantined)
            return false;
        break;
    case InventoryStatusFilter::other:
        if (available || quarantined)
            return false;
        break;
    }
    if (m_lowerQuery.isEmpty())
        return true;
    // One matching token is enough, but the query must lie whole within it: "lot ab" is not found
    // by "lot" in one token and "ab" in another.
    for (const QString &token : source->searchTokens(sourceRow))
        if (token.contains(m_lowerQuery))
            return true;
    return false;
}
