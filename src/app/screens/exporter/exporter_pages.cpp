// The exporter area's pages and the loaders it fills for the shell.
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "screens/exporter/exporter_desktop_workstation.h"
#include "screens/exporter/exporter_home_screen.h"
#include "screens/exporter/exporter_incoming_screen.h"
#include "screens/exporter/exporter_inventory_screen.h"
#include "screens/exporter/exporter_quarantine_screen.h"
#include "screens/exporter/exporter_staging_lots_screen.h"
#include "screens/exporter/exporter_registration_screen.h"
#include "screens/shell/shell_navigation.h"
#include "screens/shell/workstation_views.h"
#include "services/app_state.h"
#include "widgets/shell/shell_loaders.h"

#include <QtCore/QPointer>

#include <memory>

namespace PageCatalogue {

// Maps page class names to builders. A builder runs only when its page is opened, so registering
// creates no widget and asks for no AppState. The values map is ignored by these pages, which take
// only the application state and the parent.
void registerExporterPages()
{
    PageRegistry::add(QString::fromLatin1(WorkstationViews::kExporterWorkstationPage),
                      [](const QVariantMap &, QWidget *parent) -> QWidget * {
                          AppState &state = AppState::instance();
                          // The shell's view gate decides what opens; its snack bar sits
                          // over the workstation.
                          auto context = std::make_shared<QPointer<QWidget>>();
                          // The workstation needs its callback before it exists itself, so the
                          // callback shares an empty QPointer that is filled right after
                          // construction. A view opened from within the constructor would
                          // therefore see a null context. The shared pointer keeps the QPointer
                          // alive as long as the callback, and the QPointer turns null once the
                          // workstation is deleted.
                          auto *workstation = new ExporterDesktopWorkstation(
                              state,
                              [context, &state](ExporterDesktopView view) {
                                  ShellNavigation::openExporterDesktopView(context->data(), state, view);
                              },
                              parent);
                          *context = workstation;
                          return workstation;
                      });
    // The key has to equal the class name that callers pass to PageRegistry::build() letter for
    // letter. Under another spelling, ExporterPageOpening::buildPageOfClass() finds no page and
    // shows its "Not available yet" notice.
    PageRegistry::add(QStringLiteral("ExporterHomeScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new ExporterHomeScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("ExporterRegistrationScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new ExporterRegistrationScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("ExporterIncomingScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new ExporterIncomingScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("ExporterInventoryScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new ExporterInventoryScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("ExporterStagingLotsScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new ExporterStagingLotsScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("ExporterQuarantineScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new ExporterQuarantineScreen(AppState::instance(), parent);
    });
    // The sidebar identity shows the latest exporter application.
    ShellLoaders::exporterApplications() = [](AppState &state) { return state.loadExporterApplications(); };
}

} // namespace PageCatalogue
