/*
 * Switches a single box layout between stacked and side by side whenever the widget is resized,
 * keeping the same child widgets throughout.
 */
#include "widgets/exporter/exporter_responsive_row.h"

#include <QtWidgets/QBoxLayout>

ExporterResponsiveRow::ExporterResponsiveRow(int threshold, int spacing, QWidget *parent)
    : QWidget(parent), m_threshold(threshold), m_layout(new QBoxLayout(QBoxLayout::TopToBottom, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
}

void ExporterResponsiveRow::addWidget(QWidget *widget)
{
    m_layout->addWidget(widget, 1);
}

void ExporterResponsiveRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    apply(width());
}

void ExporterResponsiveRow::apply(int width)
{
    // Side by side only from the threshold and only where the widgets fit beside each other.
    int needed = 0;
    // Sums the width hints plus one spacing for each widget after the first. With hints of 320 and
    // 300, spacing 12 and threshold 600, 632 px are needed, so a 620 px row stays stacked.
    for (int i = 0; i < m_layout->count(); ++i)
        if (QWidget *w = m_layout->itemAt(i)->widget())
            needed += w->sizeHint().width() + (i > 0 ? m_layout->spacing() : 0);
    const bool sideBySide = width >= qMax(m_threshold, needed);
    // The starting value false matches the constructor's TopToBottom, so the direction is touched
    // only on a real change.
    if (sideBySide == m_sideBySide)
        return;
    m_sideBySide = sideBySide;
    m_layout->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}
