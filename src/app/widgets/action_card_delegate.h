#pragma once

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtWidgets/QStyledItemDelegate>

// A delegate of painted cards with action buttons drawn on them. A left release on an
// action's button triggers that action (the first button that holds the point, in the
// order the subclass lists them); one elsewhere on the card goes to pressCard. Resting the
// pointer on a button shows its tooltip, anywhere else the styled delegate's.
class ActionCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    // One action button of a card: the subclass's number for the action, where the button
    // sits and its tooltip (none when empty).
    struct Hotspot {
        int action = 0;
        QRect rect;
        QString toolTip;
    };

    // Where the card of an item is drawn inside its `option.rect`.
    virtual QRect cardRect(const QStyleOptionViewItem &option) const = 0;
    // The action buttons of the card of `index` drawn in `card`.
    virtual QList<Hotspot> hotspots(const QRect &card, const QModelIndex &index) const = 0;
    // The left button was let go over the button of `action` on the card of `row`.
    virtual void triggerAction(int row, int action) = 0;
    // The left button was let go over the card of `row` but none of its buttons; true when
    // the card takes the press. A card takes none unless its delegate says so.
    virtual bool pressCard(int row);
};
