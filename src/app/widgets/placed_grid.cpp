/*
 * Sets the height-for-width flag, which makes layouts ask heightForWidth(), and moves the children
 * after each resize.
 */
#include "widgets/placed_grid.h"

#include <QtGui/QResizeEvent>

PlacedGrid::PlacedGrid(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PlacedGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(event->size().width(), true);
}
