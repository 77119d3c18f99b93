/*
 * Backs the grade stock list with a model and a filtering proxy over it. Selection and typed texts
 * are keyed by lot id, not row number, so setRows can swap the rows without touching either. Edits
 * from a view come in through setData and edits from code through the setters; both end in the
 * same containers and announce themselves with the same signals. The proxy reads the rows straight
 * from the stock model and filters again when its grade or query changes.
 */
#include "screens/aggregator/truck_dispatch/grade_stock_model.h"

GradeStockModel::GradeStockModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int GradeStockModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant GradeStockModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QVariantMap &row = m_rows.at(index.row());
    const QString id = GradeDispatch::lotId(row);
    switch (role) {
    case Qt::DisplayRole: return DispatchFields::text(row, QStringLiteral("output_lot_code"));
    case RowRole: return row;
    case LotIdRole: return id;
    case SelectedRole: return isSelected(id);
    case WeightTextRole: return m_typed.weights.value(id);
    case BagTextRole: return m_typed.bags.value(id);
    default: return {};
    }
}

bool GradeStockModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return false;
    const QString id = GradeDispatch::lotId(m_rows.at(index.row()));
    switch (role) {
    case SelectedRole:
        // setSelected sends the signals itself, so none are sent here.
        setSelected(id, value.toBool());
        return true;
    case WeightTextRole:
    case BagTextRole: {
        QHash<QString, QString> &texts = role == WeightTextRole ? m_typed.weights : m_typed.bags;
        // Writing back an unchanged text stops here, so an editor returning what it was just given
        // does not set off another round of signals.
        if (texts.value(id) == value.toString())
            return true;
        texts.insert(id, value.toString());
        Q_EMIT dataChanged(index, index, {role});
        Q_EMIT quantitiesChanged();
        return true;
    }
    default: return false;
    }
}

Qt::ItemFlags GradeStockModel::flags(const QModelIndex &index) const
{
    // Editable: the selected cards carry their quantity panel as a persistent editor.
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

void GradeStockModel::fillTypedFromRow(const QVariantMap &row)
{
    const QString id = GradeDispatch::lotId(row);
    // Tests for the key, not for a non-empty text: a weight the user has cleared is stored as an
    // empty string and must not be filled in again. A lot first seen with 120.5 kg gets "120.5"
    // and keeps that text even if a reload says 80.
    if (!m_typed.weights.contains(id)) {
        const std::optional<double> weight = DispatchFields::number(row, QStringLiteral("available_weight_kg"));
        m_typed.weights.insert(id, weight ? QString::number(*weight) : QString());
    }
    if (!m_typed.bags.contains(id)) {
        const bool hasBags = DispatchFields::number(row, QStringLiteral("available_bag_count")).has_value();
        m_typed.bags.insert(id, hasBags ? QString::number(DispatchFields::whole(row, QStringLiteral("available_bag_count")))
                                        : QString());
    }
}

void GradeStockModel::setRows(QList<QVariantMap> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // Filled before endResetModel, so views that read the new rows after the reset already find
    // their texts.
    for (const QVariantMap &row : m_rows)
        fillTypedFromRow(row);
    endResetModel();
}

int GradeStockModel::rowOf(const QString &lotId) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (GradeDispatch::lotId(m_rows.at(i)) == lotId)
            return static_cast<int>(i);
    return -1;
}

void GradeStockModel::setSelected(const QString &lotId, bool selected)
{
    if (lotId.isEmpty() || isSelected(lotId) == selected)
        return;
    if (selected)
        m_selection.append(lotId);
    else
        m_selection.removeAll(lotId);
    // A selected lot need not be in the stock. Then there is no row to repaint, but listeners
    // still hear of the change.
    const int row = rowOf(lotId);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    Q_EMIT selectionChanged(lotId, selected);
}

void GradeStockModel::setSelection(const QStringList &lotIds)
{
    // Drops empty and repeated ids and keeps the first place of each: B, A, "", B becomes B, A.
    // The comparison below respects order, so A, B replacing B, A counts as a change.
    QStringList unique;
    for (const QString &id : lotIds)
        if (!id.isEmpty() && !unique.contains(id))
            unique.append(id);
    if (unique == m_selection)
        return;
    m_selection = unique;
    // An empty list has no first or last index to report.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1), {SelectedRole});
    Q_EMIT selectionReplaced();
}

void GradeStockModel::setTyped(const QString &lotId, const QString &weight, const QString &bags)
{
    m_typed.weights.insert(lotId, weight);
    m_typed.bags.insert(lotId, bags);
    const int row = rowOf(lotId);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), {WeightTextRole, BagTextRole});
    Q_EMIT quantitiesChanged();
}

GradeStockFilterModel::GradeStockFilterModel(GradeStockModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_stock(source)
{
    setSourceModel(source);
}

void GradeStockFilterModel::setGradeFilter(const QString &grade)
{
    // Normalised before comparing, so an empty grade while all grades are already shown does not
    // filter again.
    const QString chosen = grade.isEmpty() ? GradeDispatch::kAllGrades : grade;
    if (chosen == m_grade)
        return;
    m_grade = chosen;
    invalidateRowsFilter();
}

void GradeStockFilterModel::setQuery(const QString &trimmedQuery)
{
    if (trimmedQuery == m_query)
        return;
    m_query = trimmedQuery;
    invalidateRowsFilter();
}

QStringList GradeStockFilterModel::shownLotIds() const
{
    QStringList ids;
    for (int r = 0; r < rowCount(); ++r)
        ids.append(index(r, 0).data(GradeStockModel::LotIdRole).toString());
    return ids;
}

bool GradeStockFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // sourceRow counts in the unfiltered model, so it must index the stock's own rows.
    return GradeDispatch::rowMatches(m_stock->rows().at(sourceRow), m_grade, m_query);
}
