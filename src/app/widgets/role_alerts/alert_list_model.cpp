/*
 * Turns alerts into rows for the keyed list base and answers the roles the tile delegate reads
 * from them. A row's time text is fixed at the `now` given to setAlerts, so it ages only when the
 * alerts are set again.
 */
#include "widgets/role_alerts/alert_list_model.h"

#include "widgets/role_alerts/alert_tile.h"

void AlertListModel::setAlerts(const QList<RoleAlertItem> &items, const QDateTime &now, const QString &localeName)
{
    QList<AlertListRow> rows;
    rows.reserve(items.size());
    for (const RoleAlertItem &item : items) {
        AlertListRow row;
        row.item = item;
        // An alert without a valid time keeps an empty time text, for which the delegate lays out
        // no time line.
        if (item.occurredAt && item.occurredAt->isValid())
            row.timeText = AlertTile::formatTime(*item.occurredAt, now, localeName);
        rows.append(std::move(row));
    }
    applyRows(std::move(rows));
}

QVariant AlertListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const AlertListRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.item.title;
    case ItemRole:
        return QVariant::fromValue(row.item);
    case TimeTextRole:
        return row.timeText;
    case UnreadEventRole:
        return row.item.isUnreadEvent();
    default:
        return {};
    }
}
