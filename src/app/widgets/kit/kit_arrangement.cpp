/*
 * Watches a widget's resizes and runs a callback only when the arrangement number computed for it
 * differs from the last one. The watcher is a child of the watched widget and goes away with it.
 */
#include "widgets/kit/kit_arrangement.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

namespace {

class ArrangementWatch : public QObject
{
public:
    ArrangementWatch(QWidget *watched, std::function<int()> arrangement, std::function<void()> relayout)
        : QObject(watched)
        , m_arrangement(std::move(arrangement))
        , m_relayout(std::move(relayout))
        , m_last(m_arrangement())
    {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            const int now = m_arrangement();
            if (now != m_last) {
                // Stored before the callback, so a resize that the callback itself causes is
                // compared with the new number.
                m_last = now;
                m_relayout();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<int()> m_arrangement;
    std::function<void()> m_relayout;
    // Declared after m_arrangement, because its first value comes from calling that member.
    int m_last;
};

} // namespace

namespace Kit {

void onArrangementChange(QWidget *watched, std::function<int()> arrangement, std::function<void()> relayout)
{
    new ArrangementWatch(watched, std::move(arrangement), std::move(relayout));
}

} // namespace Kit
