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
    const bool sideBySide = width >= m_threshold;
    if (sideBySide == m_sideBySide)
        return;
    m_sideBySide = sideBySide;
    m_layout->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}
