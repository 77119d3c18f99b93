#pragma once

#include "theme/palette.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QVariantAnimation;

namespace Kit {

// A turning arc on a faint ring while something loads, `size` px square, named `objectName`.
// It turns from the moment it is made.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    Spinner(const QString &objectName, int size, QWidget *parent,
            const QColor &color = QColor::fromRgba(AppTheme::Palette::green700));
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    QColor m_color;
    qreal m_angle = 0;
    QVariantAnimation *m_rotation;
};

} // namespace Kit
