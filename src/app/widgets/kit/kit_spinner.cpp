#include "widgets/kit/kit_spinner.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>

namespace Kit {

Spinner::Spinner(const QString &objectName, int size, QWidget *parent, const QColor &color)
    : QWidget(parent), m_size(size), m_color(color), m_rotation(new QVariantAnimation(this))
{
    setObjectName(objectName);
    setFixedSize(size, size);
    m_rotation->setStartValue(0.0);
    m_rotation->setEndValue(360.0);
    m_rotation->setDuration(900);
    m_rotation->setLoopCount(-1);
    connect(m_rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
    m_rotation->start();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax(2.0, m_size / 9.0);
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QPen track(QColor(m_color.red(), m_color.green(), m_color.blue(), 40), stroke);
    painter.setPen(track);
    painter.drawEllipse(box);
    QPen arc(m_color, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    painter.drawArc(box, int(-m_angle * 16), 100 * 16);
}

} // namespace Kit
