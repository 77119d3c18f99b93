#include "widgets/kit/kit_resize.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

namespace {

// Watches one widget for a resize (and, when asked, a show) and runs its function then, while
// its context exists. It belongs to the watched widget and goes with it.
class KitResizeWatcher : public QObject
{
public:
    KitResizeWatcher(QWidget *watched, QObject *context, bool alsoOnShow, std::function<void()> run)
        : QObject(watched)
        , m_context(context)
        , m_alsoOnShow(alsoOnShow)
        , m_run(std::move(run))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool watchedFor = event->type() == QEvent::Resize || (m_alsoOnShow && event->type() == QEvent::Show);
        if (watchedFor && m_context)
            m_run();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QObject> m_context;
    bool m_alsoOnShow;
    std::function<void()> m_run;
};

} // namespace

namespace Kit {

void onResize(QWidget *watched, QObject *context, std::function<void()> run)
{
    new KitResizeWatcher(watched, context, false, std::move(run));
}

void onResizeOrShow(QWidget *watched, QObject *context, std::function<void()> run)
{
    new KitResizeWatcher(watched, context, true, std::move(run));
}

void onArrangementChange(QWidget *watched, std::function<int()> arrangement, std::function<void()> relayout)
{
    auto last = std::make_shared<int>(arrangement());
    onResize(watched, watched, [last, arrangement = std::move(arrangement), relayout = std::move(relayout)] {
        const int now = arrangement();
        if (now == *last)
            return;
        *last = now;
        relayout();
    });
}

} // namespace Kit
