/*
 * Turns a downward pull at the top of a scroll area into a refresh, by mouse, by one finger or by
 * wheel. An application-wide event filter feeds drags through press(), move() and release(), and
 * wheel turns through wheel(). Both report their distance to setPulled(), which moves the
 * indicator, and start the refresh through run(). While an awaited refresh runs, m_refreshing
 * blocks new pulls and holds the indicator in place until finish() clears it.
 */
#include "widgets/pull_to_refresh.h"

#include "theme/app_theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTouchEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include <algorithm>

namespace {

// A drag shorter than this is still a click, not a pull.
constexpr int kPullSlop = 6;
// A wheel pull that is not continued within this time goes back.
constexpr int kWheelRestMs = 1500;

// The round indicator: a white disc with a light rim and a green arc that grows with the
// pull and turns while the refresh runs.
class PullIndicatorDisc : public QWidget
{
public:
    explicit PullIndicatorDisc(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("pullToRefreshIndicator"));
        // The disc lies over the list, so clicks on it must reach what is underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(PullToRefresh::kIndicatorSize + 8, PullToRefresh::kIndicatorSize + 8);
        hide();
    }

    void setProgress(qreal progress, qreal turn)
    {
        m_progress = progress;
        m_turn = turn;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The insets take off the 8 px added to the widget's size, leaving a disc of
        // kIndicatorSize; the larger one at the bottom makes room for the shadow.
        const QRectF disc = QRectF(rect()).adjusted(4, 3, -4, -5);
        // A soft shadow under the disc.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(15, 23, 42, 28));
        painter.drawEllipse(disc.translated(0, 2));
        painter.setBrush(Qt::white);
        painter.setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
        painter.drawEllipse(disc);
        QColor arc = QColor::fromRgba(AppTheme::Color::primary);
        arc.setAlphaF(0.35 + 0.65 * m_progress);
        painter.setPen(QPen(arc, 3, Qt::SolidLine, Qt::RoundCap));
        const QRectF ring = disc.adjusted(11, 11, -11, -11);
        // drawArc() counts in sixteenths of a degree and a negative span runs clockwise. A full
        // pull covers 270 degrees, half a pull 135, and the 0.08 floor keeps about 22 degrees in
        // sight at the start.
        const int span = int(std::max<qreal>(0.08, m_progress) * 270 * 16);
        painter.drawArc(ring, int((90 - m_turn) * 16), -span);
    }

private:
    qreal m_progress = 0;
    qreal m_turn = 0;
};

bool pullIsTextInput(const QWidget *widget)
{
    // The climb is needed because a press in a text edit lands on its viewport. Text edits are
    // scroll areas themselves, so they must be tested before the scroll area check that ends the
    // search.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w)
            || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
            return true;
        if (qobject_cast<const QAbstractScrollArea *>(w))
            break;
    }
    return false;
}

} // namespace

// The attach functions fill just one of `awaited` and `instant`; run() tells the two kinds apart
// by which is set.
PullToRefresh::PullToRefresh(QAbstractScrollArea *area, AwaitedRefresh awaited, std::function<void()> instant)
    : QObject(area)
    , m_area(area)
    , m_awaited(std::move(awaited))
    , m_instant(std::move(instant))
    , m_indicator(new PullIndicatorDisc(area))
    , m_spin(new QVariantAnimation(this))
    , m_wheelRest(new QTimer(this))
{
    // of() finds the instance by this name, so the two must match.
    setObjectName(QStringLiteral("pullToRefresh"));
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &turn) {
        static_cast<PullIndicatorDisc *>(m_indicator)->setProgress(1, turn.toReal());
    });
    m_wheelRest->setSingleShot(true);
    m_wheelRest->setInterval(kWheelRestMs);
    connect(m_wheelRest, &QTimer::timeout, this, [this] {
        m_wheelAccumulated = 0;
        // During a drag the pulled distance belongs to the drag, so only the wheel's sum is
        // dropped.
        if (!m_pressed)
            setPulled(0);
    });
    // wheel() reads this clock to tell a fresh pull from the end of a scroll.
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_lastScrolled.start(); });
    // On the application, the filter also sees events sent to widgets inside the list, including
    // those created later; belongsToList() sorts out the rest.
    qApp->installEventFilter(this);
}

PullToRefresh::~PullToRefresh() = default;

PullToRefresh *PullToRefresh::attach(QAbstractScrollArea *area, AwaitedRefresh refresh)
{
    // An area keeps one instance at most: an earlier one goes first, and deleting null does
    // nothing.
    delete of(area);
    return new PullToRefresh(area, std::move(refresh), {});
}

PullToRefresh *PullToRefresh::attachInstant(QAbstractScrollArea *area, std::function<void()> refresh)
{
    delete of(area);
    return new PullToRefresh(area, {}, std::move(refresh));
}

PullToRefresh *PullToRefresh::of(const QAbstractScrollArea *area)
{
    // Direct children only, so the instance of a list nested in this area is not taken for its
    // own.
    return area ? area->findChild<PullToRefresh *>(QStringLiteral("pullToRefresh"), Qt::FindDirectChildrenOnly) : nullptr;
}

void PullToRefresh::setIndicatorOffset(int pixels)
{
    m_offset = std::max(0, pixels);
    placeIndicator();
}

QWidget *PullToRefresh::indicator() const { return m_indicator; }

qreal PullToRefresh::pullProgress() const { return std::min<qreal>(1, qreal(m_pulled) / kTriggerDistance); }

bool PullToRefresh::atTop() const
{
    const QScrollBar *bar = m_area->verticalScrollBar();
    // A list too short to scroll has equal minimum and maximum, and so counts as being at the top.
    return bar->value() <= bar->minimum();
}

bool PullToRefresh::outerMayScrollUp() const
{
    // Wheeling up over a list inside a page that is scrolled down scrolls the page.
    for (QWidget *w = m_area->parentWidget(); w; w = w->parentWidget()) {
        if (auto *outer = qobject_cast<QAbstractScrollArea *>(w)) {
            const QScrollBar *bar = outer->verticalScrollBar();
            if (bar->value() > bar->minimum())
                return true;
        }
    }
    return false;
}

bool PullToRefresh::belongsToList(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    QWidget *viewport = m_area->viewport();
    // Scroll bars are outside the viewport, so dragging one is not a pull.
    return widget && viewport && (widget == viewport || viewport->isAncestorOf(widget)) && m_area->isVisible();
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    // The release that release() sends comes back through this filter and must pass on to its
    // widget.
    if (m_resending)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && belongsToList(watched))
            press(static_cast<QWidget *>(watched), mouse->globalPosition().toPoint());
        // The press is not consumed: until move() sees a pull, it may still be a click on a card.
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The widget under the pointer is not checked here, so a pull goes on after the pointer
        // leaves the list.
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
            return false;
        return move(mouse->globalPosition().toPoint());
    }
    case QEvent::MouseButtonRelease:
        if (!m_pressed || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        return release(qobject_cast<QWidget *>(watched), event);
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *touch = static_cast<QTouchEvent *>(event);
        if (touch->points().size() != 1)
            return false;
        const QPoint global = touch->points().first().globalPosition().toPoint();
        if (event->type() == QEvent::TouchBegin) {
            if (belongsToList(watched))
                press(static_cast<QWidget *>(watched), global);
            return false;
        }
        if (!m_pressed)
            return false;
        if (event->type() == QEvent::TouchUpdate)
            return move(global);
        return release(nullptr, event);
    }
    case QEvent::Wheel:
        return belongsToList(watched) && wheel(event);
    default:
        return false;
    }
}

bool PullToRefresh::press(QWidget *target, const QPoint &global)
{
    // The press is ruled out here, once, if a refresh is running, the list is scrolled down or a
    // text input was hit; move() does not test these again.
    m_pressed = !m_refreshing && atTop() && !pullIsTextInput(target);
    m_engaged = false;
    m_pressAt = global;
    m_pressTarget = target;
    return false;
}

bool PullToRefresh::move(const QPoint &global)
{
    const QPoint travel = global - m_pressAt;
    if (!m_engaged) {
        // A pull starts downward and mostly vertical; anything else is left to the list.
        if (travel.y() <= kPullSlop)
            return false;
        if (std::abs(travel.x()) > travel.y()) {
            // Drops the whole press: turning downward later in the same drag does not start a
            // pull.
            m_pressed = false;
            return false;
        }
        m_engaged = true;
    }
    // Once engaged, dragging back above the start gives 0 and is still kept from the list.
    setPulled(std::max(0, travel.y() - kPullSlop));
    return true;
}

bool PullToRefresh::release(QWidget *target, QEvent *event)
{
    const bool engaged = m_engaged;
    // Worked out before the flags and the distance are reset below.
    const bool trigger = engaged && m_pulled >= kTriggerDistance;
    m_pressed = false;
    m_engaged = false;
    if (!engaged)
        return false;
    // The press went to the list or to a control on it: end it away from everything, so
    // the pull is not taken as a click.
    if (target && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF away(-100000, -100000);
        QMouseEvent ended(QEvent::MouseButtonRelease, away, target->mapToGlobal(away), mouse->button(), mouse->buttons(),
                          mouse->modifiers());
        // The real release is swallowed by returning true, so the widget that got the press needs
        // this one to leave its pressed state.
        m_resending = true;
        QCoreApplication::sendEvent(target, &ended);
        m_resending = false;
    }
    setPulled(0);
    if (trigger)
        run();
    return true;
}

bool PullToRefresh::wheel(QEvent *event)
{
    const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
    if (delta > 0 && m_wheelAccumulated == 0 && m_lastScrolled.isValid() && m_lastScrolled.elapsed() < kWheelSettleMs) {
        // The spin that brought the list up is still going: it keeps the list unsettled.
        m_lastScrolled.start();
        return false;
    }
    // The outer page is asked only before the first step; a pull already begun is not handed over
    // to it. Turning the wheel down cancels the pull, and the event goes on to the list.
    if (m_refreshing || m_pressed || delta <= 0 || !atTop() || (m_wheelAccumulated == 0 && outerMayScrollUp())) {
        if (delta < 0 && m_wheelAccumulated > 0) {
            m_wheelAccumulated = 0;
            setPulled(0);
        }
        return false;
    }
    m_wheelAccumulated += delta;
    const int whole = kWheelSteps * QWheelEvent::DefaultDeltasPerStep;
    if (m_wheelAccumulated >= whole) {
        m_wheelAccumulated = 0;
        m_wheelRest->stop();
        setPulled(0);
        run();
        return true;
    }
    // Multiplied before dividing, so that the integer division keeps the fraction: half the needed
    // wheel travel gives half of kTriggerDistance.
    setPulled(m_wheelAccumulated * kTriggerDistance / whole);
    m_wheelRest->start();
    return true;
}

void PullToRefresh::setPulled(int pixels)
{
    m_pulled = pixels;
    // During a refresh the spin animation draws the disc, and it must stay visible although the
    // distance goes back to 0.
    if (!m_refreshing) {
        static_cast<PullIndicatorDisc *>(m_indicator)->setProgress(pullProgress(), 0);
        m_indicator->setVisible(m_pulled > 0);
    }
    placeIndicator();
}

void PullToRefresh::placeIndicator()
{
    const QRect viewport = m_area->viewport()->geometry();
    // It comes down from above the top edge and rests `m_offset` below it.
    const int rest = viewport.top() + m_offset;
    const int hidden = viewport.top() - m_indicator->height();
    // With the viewport's top at 0, an offset of 20 and a disc widget 40 px high, it travels from
    // -40 to 20; half a pull puts it at -40 + 30 = -10.
    const int top = m_refreshing ? rest : hidden + int((rest - hidden) * pullProgress());
    m_indicator->move(viewport.left() + (viewport.width() - m_indicator->width()) / 2, top);
    m_indicator->raise();
}

void PullToRefresh::refresh()
{
    if (!m_refreshing)
        run();
}

void PullToRefresh::run()
{
    if (m_refreshing)
        return;
    // Sent before the work starts, for both kinds of refresh.
    Q_EMIT refreshRequested();
    if (!m_awaited) {
        if (m_instant)
            m_instant();
        // An instant refresh never sets m_refreshing, but still ends here, so listeners get
        // refreshFinished after each refreshRequested.
        finish();
        return;
    }
    // Set before placeIndicator(), which needs it for the resting position, and before
    // runAwaited(), which may reach finish() within this call if the task completes at once.
    m_refreshing = true;
    m_indicator->show();
    placeIndicator();
    m_spin->start();
    runAwaited(m_awaited);
}

// The callable is taken by value, so the coroutine keeps its own copy even if this object is
// deleted during the wait.
QCoro::Task<> PullToRefresh::runAwaited(AwaitedRefresh refresh)
{
    // Turns null if the object is destroyed while waiting; no member may be used after the
    // co_await without checking it.
    QPointer<PullToRefresh> self(this);
    try {
        co_await refresh();
    } catch (...) {
        // The list reports its own failures; the gesture only ends.
    }
    if (self)
        self->finish();
}

void PullToRefresh::finish()
{
    // Must come before setPulled(0), which leaves the disc showing while a refresh is marked as
    // running.
    m_refreshing = false;
    m_spin->stop();
    setPulled(0);
    Q_EMIT refreshFinished();
}
