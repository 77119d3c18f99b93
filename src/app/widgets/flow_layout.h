#pragma once

#include <QtWidgets/QLayout>

// Lays its items out left to right and wraps onto further lines when the width runs out
// (chips, tags). Each line starts at the left edge, or stands centred in the width when the
// line alignment is Qt::AlignHCenter (a row of buttons under centred texts).
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    // Qt::AlignLeft (the default) or Qt::AlignHCenter.
    void setLineAlignment(Qt::Alignment alignment);
    Qt::Alignment lineAlignment() const { return m_lineAlignment; }

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_hSpacing;
    int m_vSpacing;
    Qt::Alignment m_lineAlignment = Qt::AlignLeft;
};
