/*
 * Sorts the events that an item view sends to its delegate, so that a card class only has to write
 * leftReleased(). editorEvent() is final, which keeps this sorting the same for all subclasses;
 * they can change the rest through otherEvent().
 */
#include "widgets/card_click_delegate.h"

#include <QtGui/QMouseEvent>

CardClickDelegate::CardClickDelegate(QObject *parent, bool styledOtherEvents)
    : QStyledItemDelegate(parent)
    , m_styledOtherEvents(styledOtherEvents)
{
}

bool CardClickDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    // This test must come before the cast below, which is valid only for mouse events.
    if (event->type() != QEvent::MouseButtonRelease)
        return otherEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    return leftReleased(*mouse, option, index);
}

bool CardClickDelegate::otherEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (!m_styledOtherEvents)
        return false;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
