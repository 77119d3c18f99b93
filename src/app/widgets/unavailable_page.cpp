/*
 * Hands the base page fixed texts and the route, keeping the route and page name for its getters.
 */
#include "widgets/unavailable_page.h"

UnavailablePage::UnavailablePage(const QString &route, const QString &pageName, QWidget *parent)
    : RouteNoticePage(QStringLiteral("unavailablePage"), QStringLiteral("Not available yet"),
                      QStringLiteral("This screen is not available in this build."), route, parent)
    , m_route(route)
    , m_pageName(pageName)
{
}
