// The truck dispatch pages: released grades, the collection hub's cooperative cargo and
// parchment to a dry mill; also hands the cooperative screen its hand-over to Processing.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/aggregator/truck_dispatch/coop_dispatch_screen.h"
#include "screens/aggregator/truck_dispatch/grade_dispatch_screen.h"
#include "screens/aggregator/truck_dispatch/parchment_dispatch_screen.h"
#include "screens/aggregator/truck_dispatch/send_selected_lots_to_processing_dialog.h"
#include "services/app_state.h"

#include <QtCore/QPointer>

namespace {

// The hand-over dialog over the cooperative screen: the cargo reloads after every attempt
// in which lots went, not only when all of them did.
QCoro::Task<bool> truckDispatchHandover(QWidget *context, QList<QVariantMap> lots)
{
    QPointer<CoopDispatchScreen> screen = qobject_cast<CoopDispatchScreen *>(context);
    std::function<void()> onIssued = [screen] {
        if (screen)
            screen->reload();
    };
    AppState &state = AppState::instance();
    const bool allWent = co_await SendSelectedLotsToProcessingDialog::show(context, state, std::move(lots),
                                                                           std::move(onIssued));
    co_return allWent;
}

} // namespace

namespace PageCatalogue {

void registerTruckDispatchPages()
{
    // "/aggregator/grade-dispatch" (flow "facility"), "/aggregator/export-grade-dispatch"
    // (flow "export", with its initial lots), the workstation's processing dispatch view
    // and the dry mill's "Dispatch" tab.
    PageRegistry::add(QStringLiteral("GradeDispatchScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        GradeDispatchScreen::Options options;
        options.embedded = values.value(QStringLiteral("embedded")).toBool();
        options.dispatchingFacilityId = values.value(QStringLiteral("dispatching_facility_id")).toString();
        options.dispatchingFacilityName = values.value(QStringLiteral("dispatching_facility_name")).toString();
        options.exportVariant = values.value(QStringLiteral("flow")).toString() == QLatin1String("export");
        options.initialLotIds = values.value(QStringLiteral("initial_lot_ids")).toStringList();
        return new GradeDispatchScreen(AppState::instance(), options, parent);
    });
    // "/coop_dispatch" opens it with its app bar; the farmer workstation's cooperative
    // dispatch view embeds it.
    PageRegistry::add(QStringLiteral("CoopDispatchScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new CoopDispatchScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    CoopDispatchScreen::setProcessingHandoverOpener(truckDispatchHandover);
    // "/aggregator/mill-dispatch" and "/aggregator/parchment-dispatch" open it behind the
    // processing access gate; the aggregator workstation's mill dispatch view embeds it.
    PageRegistry::add(QStringLiteral("ParchmentDispatchScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new ParchmentDispatchScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
}

} // namespace PageCatalogue
