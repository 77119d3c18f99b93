#include "widgets/busy_indicator.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>

BusyIndicator::BusyIndicator(int side, QWidget *parent, QColor colour)
    : QWidget(parent)
    , m_side(side)
    , m_colour(colour)
    , m_turn(new QVariantAnimation(this))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax<qreal>(2.0, m_side / 9.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    p.setPen(QPen(QColor(m_colour.red(), m_colour.green(), m_colour.blue(), 50), pen));
    p.drawEllipse(box);
    p.setPen(QPen(m_colour, pen, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(box, int(-m_angle * 16), 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}
