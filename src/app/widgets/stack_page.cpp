/*
 * While another page of its stack is shown, the page answers zero to the size questions if
 * m_onlyWhenShown is set, and otherwise leaves them to QWidget. followStack() connects to the
 * stack's currentChanged, so that the layouts ask again when the answers change.
 */
#include "widgets/stack_page.h"

#include <QtCore/QEvent>
#include <QtWidgets/QStackedWidget>

StackPage::StackPage(QWidget *parent, bool sizedOnlyWhenShown)
    : QWidget(parent)
    , m_onlyWhenShown(sizedOnlyWhenShown)
{
    // During QWidget's constructor the event() override is not yet in force, so the first parent
    // is followed here.
    followStack();
}

void StackPage::setSizedOnlyWhenShown(bool on)
{
    if (on == m_onlyWhenShown)
        return;
    m_onlyWhenShown = on;
    updateGeometry();
}

bool StackPage::isShownPage() const
{
    auto *stack = qobject_cast<QStackedWidget *>(parentWidget());
    return !stack || stack->currentWidget() == this;
}

QSize StackPage::sizeHint() const
{
    return m_onlyWhenShown && !isShownPage() ? QSize(0, 0) : QWidget::sizeHint();
}

QSize StackPage::minimumSizeHint() const
{
    return m_onlyWhenShown && !isShownPage() ? QSize(0, 0) : QWidget::minimumSizeHint();
}

int StackPage::heightForWidth(int width) const
{
    return m_onlyWhenShown && !isShownPage() ? 0 : QWidget::heightForWidth(width);
}

bool StackPage::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        followStack();
    return QWidget::event(event);
}

void StackPage::followStack()
{
    auto *stack = qobject_cast<QStackedWidget *>(parentWidget());
    if (!stack || stack == m_followed)
        return;
    m_followed = stack;
    // The stack measures its pages again whenever another one is shown.
    connect(stack, &QStackedWidget::currentChanged, this, [this] {
        if (!m_onlyWhenShown)
            return;
        updateGeometry();
        // The stack's own hint follows from its pages, and the widget around it keeps room by that
        // hint, so both are told.
        if (QWidget *stackWidget = parentWidget()) {
            stackWidget->updateGeometry();
            if (QWidget *holder = stackWidget->parentWidget())
                holder->updateGeometry();
        }
    });
}
