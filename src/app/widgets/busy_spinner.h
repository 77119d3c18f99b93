#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QVariantAnimation;

// A small turning arc that says "working" (inside a busy button, beside a heading).
class BusySpinner : public QWidget
{
    Q_OBJECT
public:
    BusySpinner(int size, const QColor &color, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    QColor m_color;
    qreal m_angle = 0;
    QVariantAnimation *m_rotation;
};
