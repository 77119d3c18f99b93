// The import pages: the plot import sheet the mapping and land-mapping screens open, and the
// facility's roster import and pending roster plots.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/imports/farmer_roster_import_screen.h"
#include "screens/imports/pending_roster_plots_screen.h"
#include "screens/imports/plot_import_modal.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerImportPages()
{
    PageRegistry::add(QStringLiteral("PlotImportModal"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new PlotImportModal(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("FarmerRosterImportScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FarmerRosterImportScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("PendingRosterPlotsScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new PendingRosterPlotsScreen(AppState::instance(), parent);
    });
}

} // namespace PageCatalogue
