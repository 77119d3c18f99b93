#pragma once

#include "widgets/route_notice_page.h"

// Shown instead of a page that cannot be built from the argument it was opened with.
class RouteArgumentRefusalPage : public RouteNoticePage
{
    Q_OBJECT
public:
    RouteArgumentRefusalPage(const QString &route, const QString &reason, QWidget *parent = nullptr);
};
