#pragma once

#include <QtGui/QMouseEvent>
#include <QtWidgets/QFrame>

#include <functional>

// A frame (a card, a card's header) that runs `onPress` when the left button is released
// over it, with the pointing cursor. Buttons inside it take their own presses.
class PressableFrame : public QFrame
{
public:
    PressableFrame(std::function<void()> onPress, QWidget *parent)
        : QFrame(parent)
        , m_onPress(std::move(onPress))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPress)
            m_onPress();
    }

private:
    std::function<void()> m_onPress;
};
