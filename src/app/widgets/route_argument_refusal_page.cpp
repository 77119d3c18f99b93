/*
 * Fills the shared notice page with a fixed title, the given reason and placeNameOfRoute's result
 * for the route.
 */
#include "widgets/route_argument_refusal_page.h"

RouteArgumentRefusalPage::RouteArgumentRefusalPage(const QString &route, const QString &reason, QWidget *parent)
    : RouteNoticePage(QStringLiteral("routeArgumentRefusalPage"), QStringLiteral("This page could not be opened"),
                      reason, placeNameOfRoute(route), parent)
{
}
