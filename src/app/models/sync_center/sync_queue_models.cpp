/*
 * Feeds the cards of the sync centre from AppState. SyncQueueModel::refresh() passes the pending
 * events to one list and the activities to another, whose synced rows a filter hides; the
 * concatenation then shows what is left of both as one list. Both lists answer the same card
 * roles, so a view can draw either kind without knowing its source model. The history list stands
 * apart and gets its log lines through setLines(). Nothing here listens to AppState, so the rows
 * stay as they are until refresh() or a setter is called.
 */
#include "models/sync_center/sync_queue_models.h"

#include "services/app_state.h"
#include "services/farmer/activity_outbox.h"
#include "services/sync/outbox.h"
#include "services/sync/outbox_kinds.h"

#include <QtCore/QHash>

// Prints the time in whatever zone `time` carries, without conversion, and leaves the year out.
QString syncCenterTime(const QDateTime &time)
{
    return QStringLiteral("%1/%2 %3:%4")
        .arg(time.date().day())
        .arg(time.date().month())
        .arg(time.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(time.time().minute(), 2, 10, QLatin1Char('0'));
}

// ---- events ----------------------------------------------------------------------------

namespace {

// The look its kind gives a queued event; a stored event of a kind this build does not
// know has the default one.
OutboxKinds::Look syncEventLookFor(const QString &tableName)
{
    if (const OutboxKinds::Descriptor *kind = OutboxKinds::find(tableName))
        return kind->look;
    return OutboxKinds::defaultLook();
}

// The title of an outbox event: its table name and its action, as queued.
QString syncEventTitle(const QString &tableName, const QString &action)
{
    return tableName + QStringLiteral(" (") + action + QLatin1Char(')');
}

} // namespace

SyncEventListModel::SyncEventListModel(QObject *parent) : KeyedListModel<SyncEventRow>(parent) {}

namespace {
// A row keeps shared copies of its event's texts, so an event that did not change is told
// by the texts' storage before their letters are compared.
bool syncSameText(const QString &shown, const QString &now)
{
    return (shown.constData() == now.constData() && shown.size() == now.size()) || shown == now;
}

// Every field of SyncEventRow is tested, because setEvents() leaves a row untouched when this
// returns true: a field missed here would go stale on screen. The id and the attempts come first,
// so a change in them is found before any text is read.
bool syncEventRowShows(const SyncEventRow &row, const OutboxEvent &e)
{
    return row.id == e.id && row.attempts == e.attempts && syncSameText(row.tableName, e.tableName.value())
        && syncSameText(row.action, e.action.value()) && syncSameText(row.recordId, e.recordId.value())
        && row.queuedAt == e.timestamp.value();
}
} // namespace

void SyncEventListModel::setEvents(const QList<OutboxEvent> &events)
{
    // The usual step, events queued at the end: only the new rows are made and inserted.
    if (events.size() >= m_rows.size()) {
        // Counts the leading rows that still match their events. With 3 rows shown and 5 events of
        // which the first 3 are unchanged, `same` ends at 3 and rows 3 to 4 are inserted; a raised
        // attempt count in row 1 stops it at 1 and leaves the work to applyRows().
        qsizetype same = 0;
        while (same < m_rows.size() && syncEventRowShows(m_rows.at(same), events.at(same)))
            ++same;
        if (same == m_rows.size()) {
            if (events.size() == m_rows.size())
                return;
            beginInsertRows({}, int(same), int(events.size() - 1));
            for (qsizetype i = same; i < events.size(); ++i) {
                const OutboxEvent &e = events.at(i);
                m_rows.append(SyncEventRow{e.id, e.tableName.value(), e.action.value(), e.recordId.value(), e.attempts,
                                           e.timestamp.value()});
            }
            endInsertRows();
            return;
        }
    }
    // Reached when an event left the queue or changed. Going from ids 1, 2, 3 to 2, 3 makes
    // applyRows() remove row 0 alone, while a new order of the same ids resets the model.
    QList<SyncEventRow> next;
    next.reserve(events.size());
    for (const OutboxEvent &e : events)
        next.append(SyncEventRow{e.id, e.tableName.value(), e.action.value(), e.recordId.value(), e.attempts, e.timestamp.value()});
    applyRows(std::move(next));
}

QVariant SyncEventListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SyncEventRow &row = m_rows.at(index.row());
    switch (role) {
    case SyncQueueRoles::kind:
        return int(SyncQueueRoles::Kind::event);
    case SyncQueueRoles::eventId:
        return row.id;
    case Qt::DisplayRole:
    case SyncQueueRoles::title:
        return syncEventTitle(row.tableName, row.action);
    case SyncQueueRoles::badge:
        // An event with 0 attempts gets an empty badge.
        return row.attempts > 0 ? QStringLiteral("Attempt #") + QString::number(row.attempts) : QString();
    case SyncQueueRoles::lines:
        return QStringList{QStringLiteral("Record ID: ") + row.recordId, QStringLiteral("Queued: ") + syncCenterTime(row.queuedAt)};
    case SyncQueueRoles::glyph:
        return syncEventLookFor(row.tableName).icon;
    case SyncQueueRoles::colour:
        return QColor::fromRgba(syncEventLookFor(row.tableName).colour);
    case SyncQueueRoles::tint: {
        // The icon's own colour at alpha 36 of 255, about 14 percent, so the background follows
        // the kind without a second colour to keep.
        QColor tint = QColor::fromRgba(syncEventLookFor(row.tableName).colour);
        tint.setAlpha(36);
        return tint;
    }
    case SyncQueueRoles::synced:
        return false;
    default:
        return {};
    }
}

// ---- activities ------------------------------------------------------------------------

SyncActivityListModel::SyncActivityListModel(QObject *parent) : KeyedListModel<SyncActivityRow>(parent) {}

void SyncActivityListModel::setActivities(const QList<ActivityEntry> &activities, const QSet<QString> &queuedCreations)
{
    // The queued set is compared as well, because the outbox can change while the activities stay
    // as they are, and queuedAbove depends on it.
    if (activities.isSharedWith(m_source) && activities.size() == m_rows.size() && queuedCreations == m_queuedCreations)
        return;
    m_source = activities;
    m_queuedCreations = queuedCreations;
    QList<SyncActivityRow> next;
    next.reserve(activities.size());
    for (const ActivityEntry &entry : activities)
        next.append(SyncActivityRow{entry.id, entry.title, entry.details, entry.timestamp, entry.isSynced,
                                    queuedCreations.contains(entry.id)});
    applyRows(std::move(next));
}

QVariant SyncActivityListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SyncActivityRow &row = m_rows.at(index.row());
    switch (role) {
    case SyncQueueRoles::kind:
        return int(SyncQueueRoles::Kind::activity);
    case SyncQueueRoles::activityId:
        return row.id;
    case Qt::DisplayRole:
    case SyncQueueRoles::title:
        return row.title;
    case SyncQueueRoles::badge:
        return QString();
    case SyncQueueRoles::lines:
        // An activity created offline is listed twice, as its queued creation and as itself:
        // its card says so, so that two cards read as the one unsynced item they are.
        return QStringList{row.details, QStringLiteral("Created: ") + syncCenterTime(row.createdAt)
                                            + (row.queuedAbove ? QStringLiteral(" \u00B7 queued above") : QString())};
    case SyncQueueRoles::glyph:
        return QStringLiteral("pending_actions");
    case SyncQueueRoles::colour:
        return QColor::fromRgba(0xFFD97706);
    case SyncQueueRoles::tint:
        return QColor::fromRgba(0xFFFEF3C7);
    case SyncQueueRoles::synced:
        return row.synced;
    default:
        return {};
    }
}

UnsyncedActivityFilter::UnsyncedActivityFilter(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Tests a row again when the source reports it changed, so an activity that becomes synced
    // drops out of the queue without a reset.
    setDynamicSortFilter(true);
}

bool UnsyncedActivityFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return !sourceModel()->index(sourceRow, 0, sourceParent).data(SyncQueueRoles::synced).toBool();
}

// ---- history ---------------------------------------------------------------------------

SyncHistoryModel::SyncHistoryModel(QObject *parent) : RowListModel<QString>(parent) {}

void SyncHistoryModel::setLines(const QStringList &lines)
{
    if (lines.isSharedWith(m_rows))
        return;
    const qsizetype added = lines.size() - m_rows.size();
    bool prepended = added > 0;
    for (qsizetype i = 0; prepended && i < m_rows.size(); ++i)
        prepended = lines.at(added + i) == m_rows.at(i);
    if (prepended) {
        beginInsertRows({}, 0, int(added - 1));
        m_rows = lines;
        endInsertRows();
        return;
    }
    if (lines == m_rows) {
        // Equal lines in other storage: taking the new list over needs no signal and lets the
        // isSharedWith() test end the next call early.
        m_rows = lines;
        return;
    }
    beginResetModel();
    m_rows = lines;
    endResetModel();
}

QVariant SyncHistoryModel::rowData(const QString &line, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return line;
    // The mark says what the line reports: a run that went through, one that stopped, or
    // anything else the engine wrote.
    const QString lower = line.toLower();
    // Signs of trouble win over signs of success: "Sync complete, 1 failed" counts as stopped,
    // since `done` requires that `stopped` is false.
    const bool stopped = lower.contains(QLatin1String("paused")) || lower.contains(QLatin1String("fail"))
                         || lower.contains(QLatin1String("error")) || lower.contains(QLatin1String("could not"));
    const bool done = !stopped && (lower.contains(QLatin1String("complete")) || lower.contains(QLatin1String("synced"))
                                   || lower.contains(QLatin1String("success")));
    if (role == SyncQueueRoles::glyph)
        return stopped ? QStringLiteral("sync_problem") : done ? QStringLiteral("cloud_done") : QStringLiteral("cloud_sync");
    if (role == SyncQueueRoles::colour)
        return QColor::fromRgba(stopped ? 0xFFB45309 : done ? 0xFF15803D : 0xFF475569);
    return {};
}

// ---- the queue -------------------------------------------------------------------------

SyncQueueModel::SyncQueueModel(QObject *parent)
    : QConcatenateTablesProxyModel(parent)
    , m_events(new SyncEventListModel(this))
    , m_activities(new SyncActivityListModel(this))
    , m_unsynced(new UnsyncedActivityFilter(this))
{
    m_unsynced->setSourceModel(m_activities);
    // Rows follow the order in which the sources are added, so the events must come first to stand
    // above the activities; the "queued above" text relies on it.
    addSourceModel(m_events);
    addSourceModel(m_unsynced);
}

void SyncQueueModel::refresh(const AppState &state)
{
    m_events->setEvents(state.pendingOutboxEvents);
    QSet<QString> queuedCreations;
    // Only creations count: another queued action on an activity does not mark its card. The
    // record id gathered here is matched against the activity's id in setActivities().
    for (const OutboxEvent &e : state.pendingOutboxEvents)
        if (e.tableName.value() == QLatin1String(ActivityOutbox::kind) && e.action.value() == QLatin1String(OutboxAction::create))
            queuedCreations.insert(e.recordId.value());
    m_activities->setActivities(state.activities(), queuedCreations);
}
