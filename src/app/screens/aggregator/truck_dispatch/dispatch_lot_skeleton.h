#pragma once

#include <QtWidgets/QWidget>

#include <memory>

class Timer;

// The lot list's loading placeholder: three skeleton cards of grey boxes that pulse
// together, their opacity running from 0.35 to 0.70 and back every 1100 ms (ease in and
// out). The pulse follows the installed clock and timer factory and stops with the widget.
class DispatchLotSkeleton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1100;
    static constexpr int kFrameMs = 33;

    explicit DispatchLotSkeleton(QWidget *parent = nullptr);
    ~DispatchLotSkeleton() override;

    // The boxes' opacity `elapsedMs` after the pulse started.
    static qreal opacityAt(qint64 elapsedMs);
    qreal opacity() const;
    bool isPulsing() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<Timer> m_timer;
    qint64 m_startedAt = 0;
};
