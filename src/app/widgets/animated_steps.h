#pragma once

#include <QtWidgets/QWidget>

class QVariantAnimation;

// A painted row of steps whose change of step is animated: after setCurrent the strip
// repaints while m_progress runs from 0 to 1 over the duration given, from m_previous to
// m_current. The strip paints itself from these three.
class AnimatedSteps : public QWidget
{
public:
    AnimatedSteps(int durationMs, QWidget *parent);

    void setCurrent(int step);
    int current() const { return m_current; }

protected:
    int m_current = 0;
    int m_previous = 0;
    qreal m_progress = 1;

private:
    QVariantAnimation *m_animation;
};
