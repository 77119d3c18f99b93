// The agrovet pages: the farmer's store catalogue, selection and hub, and the operator's
// catalogue management, store registration and dashboard.
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "navigation/unavailable_page.h"
#include "screens/agrovet/agrovet_operator_dashboard_screen.h"
#include "screens/agrovet/agrovet_operator_registration_screen.h"
#include "screens/agrovet/agrovet_selection_screen.h"
#include "screens/agrovet/agrovet_store_catalog_screen.h"
#include "screens/agrovet/catalog_management_screen.h"
#include "screens/category_screens/inputs_financing_category_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerAgrovetPages()
{
    PageRegistry::add(QStringLiteral("AgrovetStoreCatalogScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        std::optional<AgrovetStoreCatalogScreen::Arguments> arguments = AgrovetStoreCatalogScreen::argumentsFrom(values);
        if (!arguments)
            return new UnavailablePage(QString(), QStringLiteral("AgrovetStoreCatalogScreen"), parent);
        return new AgrovetStoreCatalogScreen(AppState::instance(), std::move(*arguments), parent);
    });
    PageRegistry::add(QStringLiteral("InputsFinancingCategoryScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new InputsFinancingCategoryScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    // The route's argument is the category to start with; embedded, the view's category.
    PageRegistry::add(QStringLiteral("AgrovetSelectionScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        const QVariant argument = values.contains(QStringLiteral("routeArgument")) ? values.value(QStringLiteral("routeArgument"))
                                                                                  : values.value(QStringLiteral("initialCategory"));
        return new AgrovetSelectionScreen(AppState::instance(), argument, values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    // The operator's catalogue ("/agrovet/catalog", the catalog tab and view) and store
    // registration ("/agrovet/register" and the store profile view).
    PageRegistry::add(QStringLiteral("CatalogManagementScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new CatalogManagementScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("AgrovetOperatorRegistrationScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new AgrovetOperatorRegistrationScreen(AppState::instance(), parent);
    });
    // The operator's home: "/agrovet/dashboard", the first agrovet tab and the dashboard view
    // (the layout follows the window's width).
    PageRegistry::add(QStringLiteral("AgrovetOperatorDashboardScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new AgrovetOperatorDashboardScreen(AppState::instance(), parent);
    });
}

} // namespace PageCatalogue
