/*
 * install() gives the screen a shortcut for each key and one filter object, all children of the
 * screen and all ending in the same onBack. A shortcut needs the focus inside the screen; the
 * mouse button comes through a filter on the whole application, which tests for itself where the
 * press fell.
 */
#include "widgets/system_back.h"

#include <QtGui/QKeySequence>
#include <QtGui/QMouseEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

// The mouse's back button anywhere over the screen; the keys are shortcuts of the screen.
class SystemBackButtonFilter : public QObject
{
public:
    SystemBackButtonFilter(QWidget *screen, std::function<void()> onBack)
        : QObject(screen)
        , m_screen(screen)
        , m_onBack(std::move(onBack))
    {
        qApp->installEventFilter(this);
    }

    void goBack() const { m_onBack(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent *>(event)->button() != Qt::BackButton)
            return false;
        auto *target = qobject_cast<QWidget *>(watched);
        if (!target || !m_screen->isVisible() || (target != m_screen && !m_screen->isAncestorOf(target)))
            return false;
        m_onBack();
        // An unhandled press travels from a child to its parents and would meet this filter again
        // at each; swallowing it runs onBack once.
        return true;
    }

private:
    QWidget *m_screen;
    std::function<void()> m_onBack;
};

} // namespace

namespace SystemBack {

QObject *install(QWidget *screen, std::function<void()> onBack)
{
    auto *filter = new SystemBackButtonFilter(screen, std::move(onBack));
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Back), QKeySequence(QKeySequence::Back), QKeySequence(Qt::Key_Escape),
                                     QKeySequence(Qt::Key_Backspace)}) {
        // A standard key with no binding on the platform gives an empty sequence.
        if (keys.isEmpty())
            continue;
        auto *shortcut = new QShortcut(keys, screen);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, filter, [filter] { filter->goBack(); });
    }
    return filter;
}

} // namespace SystemBack
