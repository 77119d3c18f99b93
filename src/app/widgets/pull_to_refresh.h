#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class QAbstractScrollArea;
class QTimer;
class QVariantAnimation;
class QWidget;

// Pull-to-refresh on a list, as on a phone: a drag downward by mouse or touch that starts
// while the list is at its top (or wheeling on upward there) brings a round indicator down
// from the list's top edge, its arc growing with the pull. Let go past kTriggerDistance and
// the refresh runs once; a shorter drag, a drag that starts with the list scrolled down, or
// one that starts on a text field does nothing. While an awaited refresh runs the indicator
// rests below the top and spins, and further pulls are ignored; a refresh that ends the
// gesture at once (the list shows its own loading state) takes the indicator away at once.
// A drag that became a pull is not also a click on what it started on. Wheeling only pulls
// a list that was already resting at its top (the rest of a spin that scrolled it up does
// not) and not while a scroll area around the list can still scroll up itself.
class PullToRefresh : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTriggerDistance = 80;
    static constexpr int kIndicatorSize = 40;
    // Wheel steps upward at the top that count as a whole pull.
    static constexpr int kWheelSteps = 3;
    // How long the list must have stood still before wheeling on at its top pulls it.
    static constexpr int kWheelSettleMs = 400;

    using AwaitedRefresh = std::function<QCoro::Task<>()>;

    // The indicator spins until the task of `refresh` ends.
    static PullToRefresh *attach(QAbstractScrollArea *area, AwaitedRefresh refresh);
    // `refresh` ends the gesture at once.
    static PullToRefresh *attachInstant(QAbstractScrollArea *area, std::function<void()> refresh);
    // The pull of `area`, or null.
    static PullToRefresh *of(const QAbstractScrollArea *area);

    ~PullToRefresh() override;

    // How far below the list's top the indicator rests while it spins (16 px unless set).
    void setIndicatorOffset(int pixels);
    int indicatorOffset() const { return m_offset; }

    // Runs the refresh as a completed pull does; ignored while one runs.
    void refresh();
    bool isRefreshing() const { return m_refreshing; }
    // A drag or wheel pull is under way and has not been let go.
    bool isPulling() const { return m_pulled > 0; }
    // How far the list is pulled, 0 to 1 (1 at the trigger distance and beyond).
    qreal pullProgress() const;
    QWidget *indicator() const;

Q_SIGNALS:
    // A refresh started (by a pull or refresh()).
    void refreshRequested();
    // The refresh ended and the indicator went.
    void refreshFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PullToRefresh(QAbstractScrollArea *area, AwaitedRefresh awaited, std::function<void()> instant);

    bool atTop() const;
    bool outerMayScrollUp() const;
    bool belongsToList(QObject *watched) const;
    bool press(QWidget *target, const QPoint &global);
    bool move(const QPoint &global);
    bool release(QWidget *target, QEvent *event);
    bool wheel(QEvent *event);
    void setPulled(int pixels);
    void placeIndicator();
    void run();
    QCoro::Task<> runAwaited(AwaitedRefresh refresh);
    void finish();

    // The pull is a child of its list, so the list outlives it. A plain pointer: the
    // application-wide filter also sees the focus events the list's own destruction sends,
    // when it is no longer a scroll area, and a guarded pointer would cast it to one.
    QAbstractScrollArea *const m_area;
    AwaitedRefresh m_awaited;
    std::function<void()> m_instant;
    QWidget *m_indicator;
    QVariantAnimation *m_spin;
    QTimer *m_wheelRest;
    int m_offset = 16;
    int m_pulled = 0;
    int m_wheelAccumulated = 0;
    bool m_pressed = false;
    bool m_engaged = false;
    bool m_refreshing = false;
    bool m_resending = false;
    QElapsedTimer m_lastScrolled;
    QPoint m_pressAt;
    QPointer<QWidget> m_pressTarget;
};
