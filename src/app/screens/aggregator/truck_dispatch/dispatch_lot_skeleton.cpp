/*
 * Paints three placeholder cards whose grey boxes share one pulsing opacity. Showing the widget
 * records a start time and starts a repeating timer, and each tick only requests a repaint. The
 * paint works out the opacity from the time elapsed since that start, so a late or dropped tick
 * changes smoothness but not the pulse's speed. Hiding the widget stops the timer.
 */
#include "screens/aggregator/truck_dispatch/dispatch_lot_skeleton.h"

#include "platform/clock.h"
#include "theme/palette.h"

#include <QtCore/QEasingCurve>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace {

constexpr int kSkeletonCardHeight = 104;
constexpr int kSkeletonCardGap = 12;

void skeletonBox(QPainter &painter, const QRectF &rect, qreal radius, qreal opacity)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    QColor grey(AppTheme::Palette::slate300);
    grey.setAlphaF(opacity);
    painter.fillPath(path, grey);
}

} // namespace

DispatchLotSkeleton::DispatchLotSkeleton(QWidget *parent)
    : QWidget(parent)
    , m_timer(TimerFactory::current().createTimer())
{
    setObjectName(QStringLiteral("dispatchLotSkeleton"));
    setMinimumHeight(3 * kSkeletonCardHeight + 2 * kSkeletonCardGap);
    m_timer->setSingleShot(false);
    // QWidget::update has several overloads, so qOverload<>() picks the one without arguments.
    connect(m_timer.get(), &Timer::timeout, this, qOverload<>(&QWidget::update));
}

DispatchLotSkeleton::~DispatchLotSkeleton()
{
    m_timer->stop();
}

QSize DispatchLotSkeleton::sizeHint() const
{
    return {360, 3 * kSkeletonCardHeight + 2 * kSkeletonCardGap};
}

// The double modulo keeps the phase in 0 to 2199 even if the clock steps back: -100 ms gives 2100.
// At 1650 ms, t is (2200 - 1650) / 1100 = 0.5, and the opacity is 0.525.
qreal DispatchLotSkeleton::opacityAt(qint64 elapsedMs)
{
    // Forward then backward: 0 → 1 in one period, 1 → 0 in the next.
    const qint64 phase = ((elapsedMs % (2 * kPeriodMs)) + 2 * kPeriodMs) % (2 * kPeriodMs);
    const qreal t = phase < kPeriodMs ? qreal(phase) / kPeriodMs : qreal(2 * kPeriodMs - phase) / kPeriodMs;
    return 0.35 + 0.35 * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
}

qreal DispatchLotSkeleton::opacity() const
{
    return opacityAt(Clock::current().msecsSinceEpoch() - m_startedAt);
}

bool DispatchLotSkeleton::isPulsing() const
{
    return m_timer->isActive();
}

void DispatchLotSkeleton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each show restarts the pulse at its faintest, 0.35.
    m_startedAt = Clock::current().msecsSinceEpoch();
    m_timer->start(std::chrono::milliseconds(kFrameMs));
}

void DispatchLotSkeleton::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

void DispatchLotSkeleton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal alpha = opacity();
    for (int i = 0; i < 3; ++i) {
        // The half-pixel inset centres the one-pixel outline on whole pixels, keeping it crisp.
        const QRectF card(0.5, 0.5 + i * (kSkeletonCardHeight + kSkeletonCardGap), width() - 1.0, kSkeletonCardHeight);
        QPainterPath cardPath;
        cardPath.addRoundedRect(card, 14, 14);
        painter.fillPath(cardPath, Qt::white);
        painter.setPen(QColor(AppTheme::Palette::slate200));
        painter.drawPath(cardPath);
        const qreal x = card.left() + 16;
        const qreal y = card.top() + 14;
        skeletonBox(painter, QRectF(x, y, 38, 38), 10, alpha);
        // What remains between the 38-pixel square and the 60-pixel box on the right: a 359-pixel
        // card leaves 205. The floor of 40 keeps the width positive in a narrow widget.
        const qreal lineWidth = std::max<qreal>(40, card.width() - 16 - 38 - 12 - 60 - 16 - 12);
        skeletonBox(painter, QRectF(x + 50, y + 4, lineWidth, 13), 6, alpha);
        skeletonBox(painter, QRectF(x + 50, y + 24, 100, 11), 6, alpha);
        skeletonBox(painter, QRectF(card.right() - 16 - 60, y + 6, 60, 26), 8, alpha);
        qreal chipX = x;
        for (int w : {72, 56, 64}) {
            skeletonBox(painter, QRectF(chipX, y + 52, w, 22), 11, alpha);
            chipX += w + 8;
        }
    }
}
