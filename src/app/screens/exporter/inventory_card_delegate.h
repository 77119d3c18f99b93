#pragma once

#include "widgets/card_click_delegate.h"


class ExporterCardGridView;

// Paints one inventory line as a card (status stripe, title and grade chip, subtitle,
// status badge, net weight and bags, "Split" and "QC" for an available line, "View QC
// history") and reports presses on its buttons.
class InventoryCardDelegate : public CardClickDelegate
{
    Q_OBJECT
public:
    enum class Action { split, qc, history };
    static constexpr int kCardHeight = 214;

    explicit InventoryCardDelegate(ExporterCardGridView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // A button's rectangle within a card; an empty one when the card has no such button.
    static QRect buttonRect(const QRect &card, Action action, bool available);
    static QColor stripeColour(const QString &status);

Q_SIGNALS:
    void actionTriggered(const QModelIndex &index, InventoryCardDelegate::Action action);

protected:
    bool leftReleased(const QMouseEvent &mouse, const QStyleOptionViewItem &option,
                      const QModelIndex &index) override;
    bool otherEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                    const QModelIndex &index) override;

private:
    ExporterCardGridView *m_view;
};
