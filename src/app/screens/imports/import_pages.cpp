// The import pages: the plot import sheet the mapping and land-mapping screens open.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "services/app_state.h"
#include "widgets/imports/plot_import_modal.h"

namespace PageCatalogue {

void registerImportPages()
{
    PageRegistry::add(QStringLiteral("PlotImportModal"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new PlotImportModal(AppState::instance(), parent);
    });
}

} // namespace PageCatalogue
