#pragma once

#include <QtWidgets/QStyledItemDelegate>

// Paints one mapped plot of the KYC wizard as a card: the green plot badge, the plot's name
// and its area and tenure.
class KycPlotDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int gap = 10; // space between two cards

    explicit KycPlotDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QFont m_name;
    QFont m_subtitle;
};
