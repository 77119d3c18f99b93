// The manager's desk of the processing floor: the workbench, the quarantined coffee, the
// processor registration with its compliance documents, and the processor notifications.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/processing/compliance_documents.h"
#include "screens/processing/processing_workbench_screen.h"
#include "screens/processing/processor_notifications_screen.h"
#include "screens/processing/processor_registration_screen.h"
#include "screens/processing/quarantined_coffee_screen.h"
#include "services/app_state.h"
#include "services/processing/processor_desk_rules.h"

namespace PageCatalogue {

void registerProcessorPages()
{
    // "/aggregator/processing-workbench" hands its map argument on as "initialArguments";
    // the workstation's workbench view embeds the screen.
    PageRegistry::add(QStringLiteral("ProcessingWorkbenchScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        const int tab = ProcessorDeskRules::initialTab(values.value(QStringLiteral("initialArguments")));
        return new ProcessingWorkbenchScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), tab,
                                             parent);
    });
    PageRegistry::add(QStringLiteral("QuarantinedCoffeeScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new QuarantinedCoffeeScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("ProcessorRegistrationScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new ProcessorRegistrationScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(),
                                               parent);
    });
    // The documents step of the registration embeds the list of its application.
    PageRegistry::add(QStringLiteral("ComplianceDocuments"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new ComplianceDocuments(AppState::instance(),
                                       values.value(QStringLiteral("processorApplicationId")).toString(), parent);
    });
    PageRegistry::add(QStringLiteral("ProcessorNotificationsScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new ProcessorNotificationsScreen(AppState::instance(), parent);
    });
}

} // namespace PageCatalogue
