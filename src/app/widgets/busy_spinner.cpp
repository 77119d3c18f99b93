#include "widgets/busy_spinner.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>

BusySpinner::BusySpinner(int size, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_color(color)
    , m_rotation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("busySpinner"));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_rotation->setStartValue(0.0);
    m_rotation->setEndValue(360.0);
    m_rotation->setDuration(900);
    m_rotation->setLoopCount(-1);
    connect(m_rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_rotation->start();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    m_rotation->stop();
    QWidget::hideEvent(event);
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax(2.0, m_size / 9.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = m_color;
    track.setAlphaF(0.25);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(box, int(-m_angle * 16), 100 * 16);
}
