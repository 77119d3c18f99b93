/*
 * Routes mouse releases and tooltip requests on a painted card to the subclass. Both handlers ask
 * for the card's rectangle and buttons anew for each event, so hit areas follow the current layout
 * and index.
 */
#include "widgets/action_card_delegate.h"

#include "widgets/kit/kit_layout.h"

#include <QtGui/QHelpEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QToolTip>

bool ActionCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    const std::optional<QPoint> release = Kit::leftRelease(event);
    if (!release)
        return false;
    const QRect card = cardRect(option);
    for (const Hotspot &spot : hotspots(card, index)) {
        if (spot.rect.contains(*release)) {
            // Returning right after the action means index is not read again, even if the action
            // changed the model.
            triggerAction(index.row(), spot.action);
            return true;
        }
    }
    // pressCard runs only when the release lies inside the card, not in the margin around it.
    return card.contains(*release) && pressCard(index.row());
}

bool ActionCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    for (const Hotspot &spot : hotspots(cardRect(option), index)) {
        if (!spot.toolTip.isEmpty() && spot.rect.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), spot.toolTip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool ActionCardDelegate::pressCard(int)
{
    return false;
}
