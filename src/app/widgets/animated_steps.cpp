/*
 * Restarts a single 0-to-1 animation at each change of step and repaints the widget on every tick.
 */
#include "widgets/animated_steps.h"

#include <QtCore/QVariantAnimation>

AnimatedSteps::AnimatedSteps(int durationMs, QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(durationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
}

void AnimatedSteps::setCurrent(int step)
{
    if (step == m_current)
        return;
    m_previous = m_current;
    m_current = step;
    m_progress = 0;
    // start() does nothing while the animation runs, so stop() comes first: a change midway begins
    // again from 0.
    m_animation->stop();
    m_animation->start();
    update();
}
