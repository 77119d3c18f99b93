#pragma once

#include <QtCore/QHash>
#include <QtGui/QPixmap>
#include <QtWidgets/QStyledItemDelegate>

// Paints one card of the sync centre's queue (an outbox event or an unsynced activity):
// the round icon, the title with its attempt badge, the grey lines, "Queue again" where the
// row offers it and the red trash button; a click on a button is reported, the rest of the
// card does nothing.
class SyncQueueDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int gap = 12; // space between two cards

    explicit SyncQueueDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the buttons of the row drawn in `itemRect` are (the queue button is empty when
    // the row offers none).
    static QRect trashRect(const QRect &itemRect);

Q_SIGNALS:
    void removeClicked(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    // The card's rounded frame, drawn once per width and scale: every card is the same.
    const QPixmap &cardPixmap(const QSize &size, qreal scale) const;
    mutable QPixmap m_card;
    // The round icons (by glyph and colours) and the trash button, drawn once each.
    const QPixmap &iconPixmap(const QString &glyph, const QColor &colour, const QColor &tint, qreal scale) const;
    const QPixmap &trashPixmap(qreal scale) const;
    mutable QHash<QString, QPixmap> m_icons;
    mutable QPixmap m_trash;

    QFont m_title;
    QFont m_line;
    QFont m_badge;
};

// Paints one line of the sync history (the cloud-done mark and the line, wrapped).
class SyncHistoryDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int gap = 6; // space under each line
    static constexpr int markSize = 16; // the line's mark
    static constexpr int markSpace = 22; // the mark and the space after it

    explicit SyncHistoryDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QFont m_font;
};
