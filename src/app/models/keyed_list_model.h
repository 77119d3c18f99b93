#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QList>
#include <QtCore/QSet>

#include <utility>

// A list model of rows with a key (Row::key(), Row::operator==). applyRows() turns the
// step from the rows shown to the next ones into removals and insertions of runs of rows
// and repaints of rows that changed in place, so a view keeps its rows, scroll position and
// painting work; an order that moved rows (or two rows under one key) resets the model.
template <typename Row>
class KeyedListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }

protected:
    void applyRows(QList<Row> next);
    QList<Row> m_rows;
};

template <typename Row>
inline void KeyedListModel<Row>::applyRows(QList<Row> next)
{
    using Key = decltype(std::declval<Row>().key());
    // Same keys in the same order (the usual notification that changed something else):
    // only rows that changed are repainted.
    if (next.size() == m_rows.size()) {
        bool sameKeys = true;
        for (qsizetype i = 0; i < next.size() && sameKeys; ++i)
            sameKeys = next[i].key() == m_rows[i].key();
        if (sameKeys) {
            for (qsizetype i = 0; i < next.size(); ++i) {
                if (!(next[i] == m_rows[i])) {
                    m_rows[i] = std::move(next[i]);
                    const QModelIndex at = this->index(int(i));
                    Q_EMIT this->dataChanged(at, at);
                }
            }
            return;
        }
    }
    QSet<Key> before, after;
    before.reserve(m_rows.size());
    after.reserve(next.size());
    for (const Row &r : std::as_const(m_rows))
        before.insert(r.key());
    for (const Row &r : std::as_const(next))
        after.insert(r.key());
    if (before.size() != m_rows.size() || after.size() != next.size()) {
        // Two rows under one key: no row can be told apart, so the list starts again.
        this->beginResetModel();
        m_rows = std::move(next);
        this->endResetModel();
        return;
    }
    qsizetype i = 0, j = 0;
    while (i < m_rows.size() || j < next.size()) {
        if (j == next.size() || (i < m_rows.size() && !after.contains(m_rows[i].key()))) {
            qsizetype end = i;
            while (end < m_rows.size() && !after.contains(m_rows[end].key()))
                ++end;
            if (end == i) { // only when j ran out while rows that stay remain: a move
                break;
            }
            this->beginRemoveRows({}, int(i), int(end - 1));
            m_rows.remove(i, end - i);
            this->endRemoveRows();
            continue;
        }
        if (i == m_rows.size() || !before.contains(next[j].key())) {
            qsizetype end = j;
            while (end < next.size() && !before.contains(next[end].key()))
                ++end;
            if (end == j)
                break;
            this->beginInsertRows({}, int(i), int(i + (end - j) - 1));
            for (qsizetype k = j; k < end; ++k)
                m_rows.insert(i + (k - j), next[k]);
            this->endInsertRows();
            i += end - j;
            j = end;
            continue;
        }
        if (m_rows[i].key() != next[j].key())
            break; // a row moved
        if (!(m_rows[i] == next[j])) {
            m_rows[i] = next[j];
            const QModelIndex at = this->index(int(i));
            Q_EMIT this->dataChanged(at, at);
        }
        ++i;
        ++j;
    }
    if (i < m_rows.size() || j < next.size()) {
        this->beginResetModel();
        m_rows = std::move(next);
        this->endResetModel();
    }
}
