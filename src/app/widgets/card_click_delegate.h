#pragma once

#include <QtWidgets/QStyledItemDelegate>

class QMouseEvent;

// A delegate of painted cards that act on a click: the left button's release goes to
// leftReleased, the release of any other button is refused, and every other event goes to
// otherEvent: the styled delegate's handling, or with `styledOtherEvents` false refused
// too, unless a card list has its own.
class CardClickDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CardClickDelegate(QObject *parent = nullptr, bool styledOtherEvents = true);

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) final;

protected:
    // The left button let go over the card of `index`; true when the card used the click.
    virtual bool leftReleased(const QMouseEvent &mouse, const QStyleOptionViewItem &option,
                              const QModelIndex &index) = 0;
    virtual bool otherEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                            const QModelIndex &index);

private:
    bool m_styledOtherEvents;
};
