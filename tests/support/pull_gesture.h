#pragma once

// Pulling a list down past its top with the mouse, as a person does (PullToRefresh).
#include "widgets/pull_to_refresh.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QWidget>

namespace PullGesture {

// Presses near the top of `area`'s list (`startY` px down), drags down `distance` px and
// lets go.
inline void pull(QAbstractScrollArea *area, int distance = PullToRefresh::kTriggerDistance + 40, int startY = 12)
{
    QWidget *viewport = area->viewport();
    const QPoint from(viewport->width() / 2, startY);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 6; ++step)
        QTest::mouseMove(viewport, from + QPoint(0, distance * step / 6));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, distance));
    QCoreApplication::processEvents();
}

// The shown scroll area named `name` under `root`, or null.
inline QAbstractScrollArea *shownArea(QWidget *root, const QString &name)
{
    for (QAbstractScrollArea *area : root->findChildren<QAbstractScrollArea *>(name))
        if (area->isVisible())
            return area;
    return nullptr;
}

} // namespace PullGesture
