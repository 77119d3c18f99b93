/*
 * Supplies the fixed notice wording and keeps the route and page name for the accessors; an empty
 * title falls back to placeName(pageName).
 */
#include "navigation/unavailable_page.h"

UnavailablePage::UnavailablePage(const QString &route, const QString &pageName, QWidget *parent, const QString &title)
    : RouteNoticePage(QStringLiteral("unavailablePage"), QStringLiteral("Not available yet"),
                      QStringLiteral("This screen is not available in this build."),
                      title.isEmpty() ? placeName(pageName) : title, parent)
    , m_route(route)
    , m_pageName(pageName)
{
}
