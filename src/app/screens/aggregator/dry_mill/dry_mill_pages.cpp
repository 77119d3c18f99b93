// The dry mill's pages: the inward console, the parchment reception wizard (the QR terminal opens it by page
// class with the dispatch row), the client accounts, the outturn statements, the organisation's marketing
// warehouses, the marketing warehouse's green-coffee intake, and the intake desk's way of opening the wizard.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/aggregator/dry_mill/dry_mill_clients_screen.h"
#include "screens/aggregator/dry_mill/dry_mill_incoming_parchment_screen.h"
#include "screens/aggregator/dry_mill/dry_mill_parchment_reception_flow.h"
#include "screens/aggregator/dry_mill/hub_incoming_green_screen.h"
#include "screens/aggregator/dry_mill/marketing_warehouses_screen.h"
#include "screens/aggregator/dry_mill/outturn_statements_screen.h"
#include "services/app_state.h"
#include "widgets/intake/intake_slots.h"

namespace PageCatalogue {

void registerDryMillPages()
{
    PageRegistry::add(QStringLiteral("DryMillParchmentReceptionWizard"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        QVariantMap dispatch = values.value(QStringLiteral("dispatch")).toMap();
        if (dispatch.isEmpty())
            dispatch = values.value(QStringLiteral("initialArguments")).toMap();
        return new DryMillParchmentReceptionWizard(AppState::instance(), dispatch, false, {}, {}, parent);
    });
    // "/aggregator/incoming-parchment" ("tab" from its argument), "/aggregator/silo-storage",
    // "/aggregator/milling-handoffs" and the dry mill's workstation views.
    PageRegistry::add(QStringLiteral("DryMillIncomingParchmentScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        const QVariant tab = values.value(QStringLiteral("tab"));
        const bool integer = tab.metaType().id() == QMetaType::Int || tab.metaType().id() == QMetaType::LongLong;
        return new DryMillIncomingParchmentScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(),
                                                  integer ? tab.toInt() : 0, parent);
    });
    // "/aggregator/marketing-warehouses" (no arguments).
    PageRegistry::add(QStringLiteral("MarketingWarehousesScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new MarketingWarehousesScreen(AppState::instance(), parent);
    });
    // "/aggregator/clients" and the dry mill's "Client Accounts" workstation view.
    PageRegistry::add(QStringLiteral("DryMillClientsScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new DryMillClientsScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    // "/aggregator/outturn-statements" and the "Outturn Statements" workstation view, both
    // with the focus lot (aggregate_lot_id) and open_detail of their arguments.
    PageRegistry::add(QStringLiteral("OutturnStatementsScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        const QVariant detail = values.value(QStringLiteral("open_detail"));
        return new OutturnStatementsScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(),
                                           values.value(QStringLiteral("aggregate_lot_id")).toString(),
                                           detail.metaType().id() == QMetaType::Bool && detail.toBool(), parent);
    });
    // "/aggregator/hub-incoming-green" (the receiving warehouse from "receiving_facility_id")
    // and the marketing warehouse's workstation view.
    PageRegistry::add(QStringLiteral("HubIncomingGreenScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new HubIncomingGreenScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(),
                                          values.value(QStringLiteral("receiving_facility_id")).toString(), parent);
    });
    IntakeSlots::parchmentReception() = [](QWidget *context, QVariantMap dispatch) {
        return openDryMillParchmentReceptionWizard(context, std::move(dispatch));
    };
}

} // namespace PageCatalogue
