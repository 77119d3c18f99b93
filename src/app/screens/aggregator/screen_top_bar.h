#pragma once

#include "navigation/safe_navigation.h"
#include "widgets/kit/kit_bars.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

// The top bar of an aggregator screen opened on its own route: `title` in the KYC bar look,
// and a back button that leaves `screen` (popping it, or replacing it by the dashboard when
// it is the only route). The bar is made in `parent` (the screen itself when none is given);
// the caller places it and adds its actions.
inline Kit::TopBar leavingTopBar(const QString &title, QWidget *screen, QWidget *parent = nullptr)
{
    const Kit::TopBar top = Kit::topBar(title, parent ? parent : screen,
                                        {.objectName = QStringLiteral("kycTopBar"), .back = Kit::BackButton::icon});
    QObject::connect(top.back, &QPushButton::clicked, screen, [screen] { SafeNavigation::popOrReplace(screen); });
    return top;
}
