#pragma once

#include "navigation/route_notice_page.h"

// The page of a named route or a view whose screen the page registry does not hold: only
// a test that registers its own pages gets it, since every route and view of the program
// has a screen. It names the place by `title` (a view's label) when given, else by the
// screen's name in words.
class UnavailablePage : public RouteNoticePage
{
    Q_OBJECT
public:
    UnavailablePage(const QString &route, const QString &pageName, QWidget *parent = nullptr,
                    const QString &title = QString());

    QString route() const { return m_route; }
    QString pageName() const { return m_pageName; }

private:
    QString m_route;
    QString m_pageName;
};
