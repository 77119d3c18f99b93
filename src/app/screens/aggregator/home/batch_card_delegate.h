#pragma once

#include <QtCore/QList>
#include <QtWidgets/QStyledItemDelegate>

struct BatchItem;

// Paints the batch list: a day heading for a heading row, else a batch card (id and status
// badge; commodity and variety; weight and bags; a divider and a wrapping row of grade,
// moisture, plot and lot; "Manager resolution" for a held or rejected batch and "Custody
// history"). A selected card has a 2 px green frame on light green.
class BatchCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    struct Geometry {
        QRect card;
        QList<QRect> infoItems; // one per info text, in order
        QRect resolve;          // empty unless held or rejected
        QRect history;
        int height = 0;
    };
    static constexpr int kHeadingHeight = 38;

    // The info row's texts: "Grade …", moisture "…%", the plot, "Lot: …" with a lot id.
    static QList<QPair<QString, QString>> infoItems(const BatchItem &batch); // icon, text
    static Geometry geometry(const QRect &itemRect, const BatchItem &batch, const QFont &font);

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void selectRequested(const QString &batchId);
    void historyRequested(const QString &batchId);
    void resolveRequested(const QString &batchId);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
