/*
 * Wraps one child widget in a container that other code can detect by walking up the parents, and
 * that keeps keyboard focus cycling among its own controls.
 */
#include "widgets/exporter/exporter_desktop_pane_scope.h"
#include "widgets/kit/kit_layout.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>

ExporterDesktopPaneScope::ExporterDesktopPaneScope(QWidget *child, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("exporterDesktopPaneScope"));
    Kit::column(this, {0, 0, 0, 0}, 0);
    if (child)
        setChild(child);
}

void ExporterDesktopPaneScope::setChild(QWidget *child)
{
    // deleteLater destroys the old child once control is back in the event loop, so it is taken
    // out of the layout and hidden right away.
    if (m_child) {
        layout()->removeWidget(m_child);
        m_child->hide();
        m_child->deleteLater();
    }
    m_child = child;
    if (m_child) {
        // setParent hides a widget, hence the explicit show after it joins the layout.
        m_child->setParent(this);
        layout()->addWidget(m_child);
        m_child->show();
    }
}

bool ExporterDesktopPaneScope::isWorkstationPane(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (qobject_cast<const ExporterDesktopPaneScope *>(w))
            return true;
    return false;
}

// Walks the circular focus chain once, from this widget back to itself, and keeps enabled, visible
// descendants that accept Tab focus. With none it returns false and leaves focus alone.
bool ExporterDesktopPaneScope::focusNextPrevChild(bool next)
{
    QList<QWidget *> chain;
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (!isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled())
            chain.append(w);
    }
    if (chain.isEmpty())
        return false;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    qsizetype target = 0;
    // With focus on none of the candidates, Tab enters at the first and Shift+Tab at the last.
    // Otherwise adding size - 1 steps back without going negative: with 3 controls, index 0 gives
    // (0 + 2) % 3 = 2.
    if (at < 0)
        target = next ? 0 : chain.size() - 1;
    else
        target = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
