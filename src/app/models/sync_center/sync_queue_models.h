#pragma once

// The lists of the sync centre as item models: the account's queued outbox events, its
// activities (the unsynced ones through a filter proxy), both joined into one queue, and
// the sync history. Each model follows AppState through a diff of what it shows, so a
// change of one event inserts, removes or repaints that row and never rebuilds the list.

#include "models/keyed_list_model.h"
#include "services/farmer/activity_entry.h"
#include "services/models/outbox_event.h"
#include "utils/row_list_model.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QConcatenateTablesProxyModel>
#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtGui/QColor>

class AppState;

namespace SyncQueueRoles {
enum Role {
    kind = Qt::UserRole + 1, // SyncQueueRoles::Kind
    eventId,                 // qint64, events only
    activityId,              // text, activities only
    title,                   // the card's bold line
    badge,                   // "Attempt #n" or empty
    lines,                   // QStringList: the grey lines under the title
    glyph,                   // the icon's name (an application icon)
    colour,                  // the icon's colour (QColor)
    tint,                    // the icon's round background (QColor)
    synced,                  // bool, activities only
};
enum class Kind { event = 1, activity = 2 };
} // namespace SyncQueueRoles

// Day and month unpadded, hour and minute padded: 5/3 09:07.
QString syncCenterTime(const QDateTime &time);

struct SyncEventRow {
    qint64 id = 0;
    QString tableName;
    QString action;
    QString recordId;
    qint64 attempts = 0;
    QDateTime queuedAt;
    qint64 key() const { return id; }
    bool operator==(const SyncEventRow &other) const = default;
};

struct SyncActivityRow {
    QString id;
    QString title;
    QString details;
    QDateTime createdAt;
    bool synced = false;
    // Its creation waits in the outbox too, as the "ActivityItem (CREATE)" card above it.
    bool queuedAbove = false;
    QString key() const { return id; }
    bool operator==(const SyncActivityRow &other) const = default;
};

class SyncEventListModel : public KeyedListModel<SyncEventRow>
{
    Q_OBJECT
public:
    explicit SyncEventListModel(QObject *parent = nullptr);

    // Takes the queue as it is now (oldest first) and reports the difference to the rows
    // it showed: removed and inserted ranges, repainted rows whose attempts changed.
    void setEvents(const QList<OutboxEvent> &events);

    QVariant data(const QModelIndex &index, int role) const override;
};

class SyncActivityListModel : public KeyedListModel<SyncActivityRow>
{
    Q_OBJECT
public:
    explicit SyncActivityListModel(QObject *parent = nullptr);

    // Every activity entry in the order of AppState::activities; `queuedCreations` holds the
    // record ids of the activity creations waiting in the outbox.
    void setActivities(const QList<ActivityEntry> &activities, const QSet<QString> &queuedCreations = {});
    // Activities that a queued event already creates offer no "Queue again"; without a
    // backend client no card offers it.

    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<ActivityEntry> m_source; // shared with AppState::activityList while nothing changed
    QSet<QString> m_queuedCreations;
};

// The activities whose isSynced flag is false.
class UnsyncedActivityFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit UnsyncedActivityFilter(QObject *parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

// One row per log line.
class SyncHistoryModel : public RowListModel<QString>
{
    Q_OBJECT
public:
    explicit SyncHistoryModel(QObject *parent = nullptr);

    // The log lines, newest first. Lines added at the top since the last call are inserted.
    void setLines(const QStringList &lines);

protected:
    QVariant rowData(const QString &line, int role) const override;
};

// The pending upload queue of the sync centre: the queued events first, then the unsynced
// activities, fed from AppState by refresh().
class SyncQueueModel : public QConcatenateTablesProxyModel
{
    Q_OBJECT
public:
    explicit SyncQueueModel(QObject *parent = nullptr);

    void refresh(const AppState &state);

    int eventCount() const { return m_events->rowCount(); }
    int unsyncedActivityCount() const { return m_unsynced->rowCount(); }
    SyncEventListModel *events() const { return m_events; }
    SyncActivityListModel *activities() const { return m_activities; }

private:
    SyncEventListModel *m_events;
    SyncActivityListModel *m_activities;
    UnsyncedActivityFilter *m_unsynced;
};
