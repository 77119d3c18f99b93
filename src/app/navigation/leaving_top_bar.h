#pragma once

#include "navigation/safe_navigation.h"
#include "widgets/kit/kit_bars.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

// How the back button of a screen's top bar leaves the screen: SafeNavigation's
// popOrReplace (the dashboard replaces a screen that is the only route), or maybePop
// (which stays put when there is nothing to pop).
enum class ScreenLeave { popOrReplace, maybePop };

// The top bar of a screen opened on its own route: `title` in the KYC bar look, and a back
// button that leaves `screen` as `leave` says. The bar is made in `parent` (the screen
// itself when none is given); the caller places it and adds its actions.
inline Kit::TopBar leavingTopBar(const QString &title, QWidget *screen, QWidget *parent = nullptr,
                                 ScreenLeave leave = ScreenLeave::popOrReplace)
{
    const Kit::TopBar top = Kit::topBar(title, parent ? parent : screen,
                                        {.objectName = QStringLiteral("kycTopBar"), .back = Kit::BackButton::icon});
    QObject::connect(top.back, &QPushButton::clicked, screen, [screen, leave] {
        if (leave == ScreenLeave::maybePop)
            SafeNavigation::maybePop(screen);
        else
            SafeNavigation::popOrReplace(screen);
    });
    return top;
}
