#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QVariantAnimation;

// A small turning arc shown while something loads.
class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit BusyIndicator(int side, QWidget *parent = nullptr, QColor colour = QColor(0x15, 0x80, 0x3D));

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_side;
    QColor m_colour;
    QVariantAnimation *m_turn;
    qreal m_angle = 0;
};
