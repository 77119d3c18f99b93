#pragma once

#include "theme/palette.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QVariantAnimation;

namespace Kit {

// A looping turn from 0 to 360 degrees every `durationMs`: each step stores the angle in `*angle`
// and repaints `owner`. Starting and stopping it is the owner's call.
QVariantAnimation *turnLoop(QWidget *owner, qreal *angle, int durationMs = 900);

// A turning 100 degree arc in `color` on a `track` ring, `size` px square, its stroke a ninth of the
// size (at least 2 px). With `whileShown` it turns only while shown, else from the moment it is made.
class TurningArc : public QWidget
{
    Q_OBJECT
public:
    TurningArc(int size, const QColor &color, const QColor &track, bool whileShown, QWidget *parent);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    QColor m_color;
    QColor m_track;
    bool m_whileShown;
    qreal m_angle = 0;
    QVariantAnimation *m_rotation;
};

// A turning arc on a faint ring while something loads, `size` px square, named `objectName`.
// It turns from the moment it is made.
class Spinner : public TurningArc
{
    Q_OBJECT
public:
    Spinner(const QString &objectName, int size, QWidget *parent,
            const QColor &color = QColor::fromRgba(AppTheme::Palette::green700));
};

} // namespace Kit
