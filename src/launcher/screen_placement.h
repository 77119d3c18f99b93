#pragma once

// The top-level window's placement on the primary screen as Qt reports it (see
// window_placement.h for the arithmetic). Shared by the program and the bare window that
// the start-up bench measures it against, so that both open the same window.

#include "window_placement.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

inline WindowPlacement placementForPrimaryScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return computeWindowPlacement(std::nullopt, 96);
    // Qt reports the work area in device-independent pixels; give the arithmetic the
    // physical area and the DPI it was scaled by, as the window system sees them.
    const double ratio = screen->devicePixelRatio();
    const QRect area = screen->availableGeometry();
    const WorkArea physical{int(area.x() * ratio), int(area.y() * ratio), int(area.width() * ratio),
                            int(area.height() * ratio)};
    return computeWindowPlacement(physical, unsigned(96 * ratio + 0.5));
}
