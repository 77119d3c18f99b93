/*
 * Draws a round button whose two arcs turn while a looping animation runs. The loop is given the
 * address of m_angle and paintEvent reads that field, so the picture depends on the field alone.
 * The online flag picks the colour and decides whether the button is enabled.
 */
#include "screens/sync_center/sync_spinner.h"
#include "theme/palette.h"
#include "widgets/kit/kit_spinner.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

SyncSpinner::SyncSpinner(QWidget *parent)
    : QAbstractButton(parent)
    , m_rotation(Kit::turnLoop(this, &m_angle, 1000))
{
    setObjectName(QStringLiteral("syncNowButton"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(52, 52);
}

// A repeated true leaves the running loop alone; false puts the angle back to 0, so the icon rests
// in the same position wherever the turn was.
void SyncSpinner::setSpinning(bool spinning)
{
    if (spinning && m_rotation->state() != QAbstractAnimation::Running) {
        m_rotation->start();
    } else if (!spinning) {
        m_rotation->stop();
        m_angle = 0;
        update();
    }
}

bool SyncSpinner::isSpinning() const
{
    return m_rotation->state() == QAbstractAnimation::Running;
}

void SyncSpinner::setOnline(bool online)
{
    m_online = online;
    setEnabled(online);
    update();
}

void SyncSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = m_online ? QColor(AppTheme::Palette::green600) : QColor(AppTheme::Palette::slate400);
    QColor fill = accent;
    fill.setAlpha(36);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    // The origin moves to the centre, (26, 26) in the 52 pixel square, so that the rotation turns
    // the arcs in place.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_angle);
    QPen pen(accent, 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF arc(-12, -12, 24, 24);
    // Qt counts arc angles in sixteenths of a degree: these run from 30 to 170 and from 210 to
    // 350, leaving two gaps of 40.
    p.drawArc(arc, 30 * 16, 140 * 16);
    p.drawArc(arc, 210 * 16, 140 * 16);
    // Arrow heads at the end of each arc.
    p.setBrush(accent);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 2; ++i) {
        p.save();
        p.rotate(i * 180.0);
        QPainterPath head;
        head.moveTo(-12 * 0.5, -12 * 0.866 - 4);
        head.lineTo(-12 * 0.5 + 6, -12 * 0.866);
        head.lineTo(-12 * 0.5 - 2, -12 * 0.866 + 5);
        head.closeSubpath();
        p.drawPath(head);
        p.restore();
    }
}
