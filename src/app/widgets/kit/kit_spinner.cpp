/*
 * Draws a turning arc on a ring, the sign that something is loading. One endless animation writes
 * its angle into a field of the widget and asks for a repaint, and the paint handler reads the
 * angle from there. With `whileShown` the show and hide events start and stop the animation;
 * otherwise the constructor starts it.
 */
#include "widgets/kit/kit_spinner.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>

namespace Kit {

QVariantAnimation *turnLoop(QWidget *owner, qreal *angle, int durationMs)
{
    auto *rotation = new QVariantAnimation(owner);
    rotation->setStartValue(0.0);
    rotation->setEndValue(360.0);
    rotation->setDuration(durationMs);
    rotation->setLoopCount(-1);
    // `owner` is both parent and context here, so the lambda cannot run after it is gone; `angle`
    // must live as long, as a field of `owner` does.
    QObject::connect(rotation, &QVariantAnimation::valueChanged, owner, [owner, angle](const QVariant &value) {
        *angle = value.toReal();
        owner->update();
    });
    return rotation;
}

TurningArc::TurningArc(int size, const QColor &color, const QColor &track, bool whileShown, QWidget *parent)
    : QWidget(parent), m_size(size), m_color(color), m_track(track), m_whileShown(whileShown),
      m_rotation(turnLoop(this, &m_angle))
{
    setFixedSize(size, size);
    if (!whileShown)
        m_rotation->start();
}

void TurningArc::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_whileShown)
        m_rotation->start();
}

void TurningArc::hideEvent(QHideEvent *event)
{
    if (m_whileShown)
        m_rotation->stop();
    QWidget::hideEvent(event);
}

void TurningArc::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax(2.0, m_size / 9.0);
    // The pen is centred on the outline, so the box is drawn in to keep the stroke inside: at 36
    // px the stroke is 4 and the box 28 px wide.
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    painter.setPen(QPen(m_track, stroke));
    painter.drawEllipse(box);
    painter.setPen(QPen(m_color, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts in sixteenths of a degree, counter-clockwise from three o'clock, so the minus
    // turns the arc clockwise: at 90 degrees it starts at -1440, six o'clock.
    painter.drawArc(box, int(-m_angle * 16), 100 * 16);
}

Spinner::Spinner(const QString &objectName, int size, QWidget *parent, const QColor &color)
    : TurningArc(size, color, QColor(color.red(), color.green(), color.blue(), 40), false, parent)
{
    setObjectName(objectName);
}

} // namespace Kit
