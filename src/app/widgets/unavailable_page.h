#pragma once

#include "widgets/route_notice_page.h"

// The page of a named route whose screen is not part of this build.
class UnavailablePage : public RouteNoticePage
{
    Q_OBJECT
public:
    UnavailablePage(const QString &route, const QString &pageName, QWidget *parent = nullptr);

    QString route() const { return m_route; }
    QString pageName() const { return m_pageName; }

private:
    QString m_route;
    QString m_pageName;
};
