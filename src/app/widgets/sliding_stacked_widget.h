#pragma once

#include <QtCore/QEasingCurve>
#include <QtCore/QPointer>
#include <QtWidgets/QStackedWidget>

class QLabel;
class QVariantAnimation;

// A stack of pages that slides from one page to another: the new page comes in from the
// side it lies on (from the right going forward, from the left going back) while a picture
// of the old page leaves on the other side. The current index changes at once, so what the
// pages hold and where the focus goes never wait for the motion; only the pictures move.
// Hidden or without a width the stack switches at once.
class SlidingStackedWidget : public QStackedWidget
{
    Q_OBJECT
public:
    explicit SlidingStackedWidget(QWidget *parent = nullptr);

    void setSlideDuration(int milliseconds);
    int slideDuration() const;
    void setSlideEasing(const QEasingCurve &curve);
    QEasingCurve slideEasing() const;

    // Shows page `index`, sliding; the index of the current page does nothing.
    void slideTo(int index);
    // The motion of the last slide (stopped when no slide runs).
    QVariantAnimation *slideAnimation() const { return m_slide; }
    // The picture of the page being left, shown only while a slide runs.
    QLabel *leavingPicture() const { return m_leaving; }

private:
    void placePages(qreal progress);
    void finishSlide();

    QVariantAnimation *m_slide;
    QLabel *m_leaving;
    QPointer<QWidget> m_entering;
    int m_direction = 1;
};
