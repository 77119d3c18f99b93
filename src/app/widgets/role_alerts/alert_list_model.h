#pragma once

#include "domain/role_alert.h"
#include "models/keyed_list_model.h"

// One section of the alerts screen (the actions or the updates) as a list model: a row per
// alert, with its time text worked out when the rows are set.
struct AlertListRow {
    RoleAlertItem item;
    QString timeText;
    QString key() const { return item.id; }
    bool operator==(const AlertListRow &other) const { return item == other.item && timeText == other.timeText; }
};

class AlertListModel : public KeyedListModel<AlertListRow>
{
    Q_OBJECT
public:
    enum Role { ItemRole = Qt::UserRole + 1, TimeTextRole, UnreadEventRole };

    using KeyedListModel<AlertListRow>::KeyedListModel;

    // Shows `items` in their order; each dated one gets its time text at `now`.
    void setAlerts(const QList<RoleAlertItem> &items, const QDateTime &now, const QString &localeName);
    const RoleAlertItem &alertAt(int row) const { return m_rows.at(row).item; }

    QVariant data(const QModelIndex &index, int role) const override;
};

Q_DECLARE_METATYPE(RoleAlertItem)
