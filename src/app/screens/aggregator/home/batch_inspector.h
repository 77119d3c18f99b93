#pragma once

#include "services/farmer/batch_item.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QWidget>

#include <optional>

// What the inspector knows of a batch's custody events: the last result kept (events or a
// failure text) and whether a load runs.
struct BatchCustodyView
{
    bool loading = false;
    std::optional<QList<QVariantMap>> events;
    QString error; // the failure's text without "Bad state: "
};

// The inspector's short timeline: the first events of a batch as (type, actor and time).
class CustodyTimelineModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int kShown = 4;
    enum Role { SubtitleRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;
    void setEvents(const QList<QVariantMap> &events);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<QPair<QString, QString>> m_rows;
};

// One timeline row: a check mark, the event type and its actor and time.
class CustodyTimelineDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The right-hand pane of the batch workstation: the batch's header with its id to copy, four
// metric cards (one row from 560 px of inspector width, else two), the origin details, the
// short custody timeline and the actions its status allows.
class BatchInspector : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kOneRowWidth = 560;

    explicit BatchInspector(QWidget *parent = nullptr);

    void showBatch(const BatchItem &batch);
    void showCustody(const BatchCustodyView &view);
    const BatchItem &batch() const { return m_batch; }
    bool metricsInOneRow() const { return m_oneRow; }
    CustodyTimelineModel *timelineModel() const { return m_timeline; }

Q_SIGNALS:
    void historyRequested();
    void resolveRequested();
    void aggregateRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeMetrics();
    void copyBatchId();

    BatchItem m_batch;
    bool m_oneRow = false;
    QLabel *m_id = nullptr;
    QLabel *m_received = nullptr;
    QLabel *m_badge = nullptr;
    QGridLayout *m_metrics = nullptr;
    QList<QWidget *> m_metricCards;
    QVBoxLayout *m_details = nullptr;
    QStackedWidget *m_custody = nullptr;
    QLabel *m_custodyError = nullptr;
    QLabel *m_custodyEmpty = nullptr;
    QListView *m_timelineView = nullptr;
    CustodyTimelineModel *m_timeline = nullptr;
    QPushButton *m_resolve = nullptr;
    QPushButton *m_aggregate = nullptr;
};
