// The processing hub area's pages: the hub, the incoming handoffs inbox, the held grade
// outputs and the loss report.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/processing/held_grade_outputs_screen.h"
#include "screens/processing/incoming_handoffs_screen.h"
#include "screens/processing/processing_hub_screen.h"
#include "screens/processing/processing_loss_report_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerProcessingHubPages()
{
    // "/aggregator/processing-hub" opens the hub with its app bar; the workstation's
    // processing-hub view (and the processing views while the facility is not approved)
    // embeds it.
    PageRegistry::add(QStringLiteral("ProcessingHubScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new ProcessingHubScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    PageRegistry::add(QStringLiteral("IncomingHandoffsScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new IncomingHandoffsScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    PageRegistry::add(QStringLiteral("HeldGradeOutputsScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new HeldGradeOutputsScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("ProcessingLossReportScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new ProcessingLossReportScreen(AppState::instance(), parent);
    });
}

} // namespace PageCatalogue
