/*
 * Ties route names to page classes, each with fixed start values, a rule for reading the opener's
 * argument and, for some, a gate. registerAll() gives the navigator one factory per entry; when a
 * route opens, its factory finds the entry, has buildArguments() turn the argument into named
 * values, and gets the page from PageRegistry or the installed gated page factory. The table is
 * built once and never changed, so entries can be handed out by pointer. An argument that does not
 * fit its rule is usually ignored or replaced by a default; only a missing consignment id refuses
 * the page.
 */
#include "navigation/route_table.h"

#include "domain/receive_produce_mode.h"
#include "navigation/navigator.h"
#include "navigation/page_registry.h"
#include "navigation/route_values.h"
#include "navigation/unavailable_page.h"

#include <QtCore/QJsonObject>
#include <QtCore/QSet>

#include <stdexcept>

namespace RouteTable {

namespace {

using A = ArgumentRule;
using RouteValues::asMap;
using RouteValues::isInteger;
using RouteValues::textForm;

// The two flags are neighbouring bools, so a swapped pair still compiles:
// processingGate("manager", true, false) sets openToNonStaff and leaves approvalRequired off.
Gate processingGate(const char *access, bool openToNonStaff, bool approvalRequired)
{
    return Gate{GateKind::processing, QString::fromLatin1(access), openToNonStaff, approvalRequired, {}};
}

// Carries only a label; the access text stays empty and both flags false, as processingGate()
// alone fills them.
Gate agrovetGate(const char *label)
{
    return Gate{GateKind::agrovetActivity, {}, false, false, QString::fromLatin1(label)};
}

// The parameters are ordered by how often a row needs them, not as RouteEntry lists its fields:
// the fixed values come last here but third in the entry. A row with fixed values and no gate
// therefore passes {} for the gate.
RouteEntry route(const char *name, const char *page, A rule = A::none, Gate gate = {}, QVariantMap fixed = {})
{
    return RouteEntry{QString::fromLatin1(name), QString::fromLatin1(page), std::move(fixed), rule, std::move(gate)};
}

QVariantMap fixed(const char *key, const QVariant &value)
{
    return {{QString::fromLatin1(key), value}};
}

// Routes may share a page class and differ only in fixed values, rule or gate.
// DryMillIncomingParchmentScreen opens on the tab its argument names through one route, and on tab
// 1 or 2 through two others, whose A::none rule ignores any argument. The page must understand the
// keys used in its rows, since nothing here checks them.
QList<RouteEntry> makeTable()
{
    // Stays in the values whatever the opener passes, because A::rawArgument stores the argument
    // under another key, "routeArgument".
    const QVariantMap allCategories = fixed("initialCategory", QStringLiteral("All"));
    return {
        route("/", "LanguageAuthScreen"),
        route("/dashboard", "MainTabWrapperScreen"),
        route("/dashboard_summary", "DashboardSummaryScreen"),
        route("/kyc_onboarding", "KycOnboardingScreen"),
        route("/activity_ledger", "FarmActivityLedgerScreen"),
        route("/farm_activities", "FarmActivitiesCategoryScreen"),
        route("/gis_mapping", "GisPlotMappingScreen", A::none, {}, fixed("active", true)),
        route("/harvest_ledger", "HarvestLedgerScreen"),
        route("/harvest_batches", "SealedHarvestBatchesScreen", A::searchText),
        route("/sync_center", "SyncCenterScreen"),
        route("/alerts", "RoleAlertsScreen"),
        route("/qr_scanner", "QrScannerScreen", A::none, {}, fixed("active", true)),
        route("/agrovet_financing", "AgrovetFinancingScreen"),
        route("/agrovet_selection", "AgrovetSelectionScreen", A::rawArgument, {}, allCategories),
        route("/farmer_credit_dashboard", "InputsFinancingCategoryScreen"),
        route("/coop_dispatch", "CoopDispatchScreen"),
        route("/role_selection", "RoleSelectionScreen", A::none, {}, fixed("mode", QStringLiteral("onboarding"))),
        route("/role_picker", "RoleSelectionScreen", A::none, {}, fixed("mode", QStringLiteral("signIn"))),
        route("/role_switch", "RoleSelectionScreen", A::none, {}, fixed("mode", QStringLiteral("switching"))),
        route("/agrovet/dashboard", "AgrovetOperatorDashboardScreen"),
        route("/agrovet/register", "AgrovetOperatorRegistrationScreen"),
        route("/agrovet/catalog", "CatalogManagementScreen", A::none, agrovetGate("Catalog management")),
        route("/agrovet/credits", "CreditRequestsScreen", A::none, agrovetGate("Credit requests")),
        route("/agrovet/orders", "CreditRequestsScreen"),
        route("/aggregator/intake", "AggregatorIntakeScreen"),
        route("/aggregator/receive-produce", "ReceiveProduceScreen", A::receiveProduceMode),
        route("/aggregator/coop-intake", "CoopIntakeScreen", A::copiedMap),
        route("/aggregator/reception-harvest", "ReceptionHarvestIntakeScreen"),
        route("/aggregator/batches", "BatchManagementScreen"),
        route("/aggregator/register", "AggregatorRegistrationScreen"),
        route("/aggregator/readiness", "FacilityReadinessScreen"),
        route("/aggregator/finance", "FinanceWorkspaceScreen"),
        route("/aggregator/policies", "CooperativePolicyWorkspaceScreen"),
        route("/aggregator/duvevor", "FacilityDuvevorScreen", A::copiedMap),
        route("/aggregator/clients", "DryMillClientsScreen"),
        route("/aggregator/coffee-at-mills", "OwnerCoffeeCustodyScreen"),
        route("/aggregator/outturn-statements", "OutturnStatementsScreen", A::outturnStatements),
        route("/aggregator/farmer-roster-import", "FarmerRosterImportScreen"),
        route("/aggregator/pending-roster-plots", "PendingRosterPlotsScreen"),
        route("/aggregator/partnerships", "CooperativePartnershipsScreen", A::copiedMap),
        route("/aggregator/disputes", "DisputeQueueScreen"),
        route("/aggregator/operations", "OperationsMonitorScreen"),
        route("/aggregator/aggregate-lots", "AggregateLotsScreen"),
        route("/aggregator/lots", "AggregateLotsScreen"),
        route("/aggregator/dispatch-history", "DispatchHistoryScreen"),
        route("/aggregator/processing", "ProcessorRegistrationScreen", A::none, processingGate("manager", true, false)),
        route("/aggregator/processing-workbench", "ProcessingWorkbenchScreen", A::copiedMap,
              processingGate("manager", false, true)),
        route("/aggregator/incoming-handoffs", "IncomingHandoffsScreen", A::none,
              processingGate("processing", false, true)),
        route("/aggregator/incoming-parchment", "DryMillIncomingParchmentScreen", A::incomingParchmentTab),
        route("/aggregator/silo-storage", "DryMillIncomingParchmentScreen", A::none, {}, fixed("tab", 1)),
        route("/aggregator/milling-handoffs", "DryMillIncomingParchmentScreen", A::none, {}, fixed("tab", 2)),
        route("/aggregator/processing-runs", "ProcessingRunsScreen", A::none, processingGate("processing", false, true)),
        route("/aggregator/mill-dispatch", "ParchmentDispatchScreen", A::none,
              processingGate("millDispatch", false, true)),
        route("/aggregator/parchment-dispatch", "ParchmentDispatchScreen", A::none,
              processingGate("millDispatch", false, true)),
        route("/aggregator/quality-releases", "QualityReleasesScreen", A::none, processingGate("quality", false, true)),
        route("/aggregator/grade-dispatch", "GradeDispatchScreen", A::gradeDispatch,
              processingGate("gradeDispatch", false, false), fixed("flow", QStringLiteral("facility"))),
        route("/aggregator/hub-incoming-green", "HubIncomingGreenScreen", A::hubIncomingGreen),
        route("/aggregator/export-grade-dispatch", "GradeDispatchScreen", A::exportGradeDispatch, {},
              fixed("flow", QStringLiteral("export"))),
        route("/aggregator/marketing-warehouses", "MarketingWarehousesScreen"),
        route("/aggregator/quarantined-coffee", "QuarantinedCoffeeScreen"),
        route("/aggregator/processing-loss-report", "ProcessingLossReportScreen"),
        route("/aggregator/held-grade-outputs", "HeldGradeOutputsScreen"),
        route("/aggregator/processing-hub", "ProcessingHubScreen"),
        route("/admin/processor-reviews", "ProcessorReviewQueueScreen"),
        route("/admin", "AdminPortalScreen", A::none, {}, fixed("initialTab", 0)),
        route("/admin/approvals", "AdminPortalScreen", A::none, {}, fixed("initialTab", 0)),
        route("/admin/aggregator-facility-reviews", "AggregatorFacilityReviewQueueScreen"),
        route("/aggregator/processing-notifications", "ProcessorNotificationsScreen"),
        route("/aggregator/facility-staff", "FacilityStaffScreen", A::none, processingGate("manager", false, false)),
        route("/aggregator/facility-invitations", "FacilityInvitationsScreen"),
        route("/aggregator/facility-access-review", "FacilityAccessReviewScreen"),
        route("/aggregator/exporter-receipt-disputes", "ExporterReceiptDisputesScreen"),
        route("/exporter/register", "ExporterRegistrationScreen"),
        route("/exporter/draft-consignment", "ExporterDraftConsignmentScreen"),
        route("/exporter/staging-lots", "ExporterStagingLotsScreen"),
        route("/exporter/consignment-readiness", "ExporterConsignmentReadinessScreen", A::requiredConsignmentId),
        route("/exporter/consignments", "ExporterConsignmentsScreen"),
        route("/facility-invitations", "FacilityInvitationAcceptanceScreen"),
        route("/post_auth_router", "PostAuthRouter"),
        route("/pending-verification", "PendingVerificationScreen"),
    };
}

// Copies one entry under the same key, as text. When the key is absent or its value has no text
// form, `values` is left as it was, so the page sees a missing key and not an empty string.
void putText(QVariantMap &values, const QVariantMap &map, const char *key)
{
    const QString name = QString::fromLatin1(key);
    if (!map.contains(name))
        return;
    if (const auto text = textForm(map.value(name)))
        values.insert(name, *text);
}

} // namespace

// Built on the first call and constant from then on, so references and pointers into the list stay
// valid while the program runs.
const QList<RouteEntry> &entries()
{
    static const QList<RouteEntry> table = makeTable();
    return table;
}

// Compares the whole name, case included, and returns nullptr for an unknown one. Names must be
// unique: with a duplicate the first row wins, even for the factory registered from the second,
// because that factory looks its entry up by name.
const RouteEntry *find(const QString &name)
{
    for (const RouteEntry &entry : entries()) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

// Starts from a copy of the entry's fixed values and lets the rule add to them; a rule that writes
// an existing key overrides the fixed value. A non-empty refusal means the page must not be built,
// and the caller has to check it before using the values.
BuiltArguments buildArguments(const RouteEntry &entry, const QVariant &argument)
{
    BuiltArguments built{entry.fixedValues, {}};
    QVariantMap &values = built.values;
    const std::optional<QVariantMap> map = asMap(argument);

    switch (entry.argument) {
    case A::none:
        break;
    case A::receiveProduceMode: {
        // The type is compared first, so only a real ReceiveProduceMode counts. The text "scan" is
        // not converted and gives "walkin", as does no argument at all.
        const bool scan = argument.metaType() == QMetaType::fromType<ReceiveProduceMode>()
            && argument.value<ReceiveProduceMode>() == ReceiveProduceMode::scan;
        values.insert(QStringLiteral("mode"), scan ? QStringLiteral("scan") : QStringLiteral("walkin"));
        break;
    }
    case A::rawArgument:
        // Without an argument the key is left out, so the page can tell "nothing passed" from a
        // value.
        if (argument.isValid())
            values.insert(QStringLiteral("routeArgument"), argument);
        break;
    case A::copiedMap:
        // The whole map goes under one key, which keeps its own keys from mixing with the fixed
        // values.
        if (map)
            values.insert(QStringLiteral("initialArguments"), *map);
        break;
    case A::outturnStatements:
        if (map) {
            putText(values, *map, "aggregate_lot_id");
            // Only a real bool true opens the detail. toBool() alone would also turn the number 1
            // into true, hence the type check.
            const QVariant detail = map->value(QStringLiteral("open_detail"));
            values.insert(QStringLiteral("open_detail"),
                          detail.metaType().id() == QMetaType::Bool && detail.toBool());
        } else {
            // The key is set on both branches, so the page finds a bool with or without a map.
            values.insert(QStringLiteral("open_detail"), false);
        }
        break;
    case A::incomingParchmentTab: {
        // No map, no "tab" key or a value that is not an integer all lead to tab 0.
        const QVariant tab = map ? map->value(QStringLiteral("tab")) : QVariant();
        values.insert(QStringLiteral("tab"), isInteger(tab) ? tab.toInt() : 0);
        break;
    }
    case A::gradeDispatch:
    case A::exportGradeDispatch:
        if (map) {
            putText(values, *map, "dispatching_facility_id");
            putText(values, *map, "dispatching_facility_name");
        }
        // Both dispatch rules read the facility id and name; only the export one adds the lot
        // list.
        if (entry.argument == A::exportGradeDispatch) {
            QStringList lots;
            const QVariant ids = map ? map->value(QStringLiteral("initial_lot_ids")) : QVariant();
            // A single string is not taken as a list of one; anything but these two list types
            // leaves the lots empty.
            if (ids.metaType().id() == QMetaType::QVariantList || ids.metaType().id() == QMetaType::QStringList) {
                QSet<QString> seen;
                for (const QVariant &id : ids.toList()) {
                    const QString text = textForm(id).value_or(QString());
                    // Ids without a text form become empty and are skipped with the empty ones,
                    // and repeats are dropped while the first order is kept: "L1", "", "L2", "L1"
                    // gives "L1", "L2".
                    if (text.isEmpty() || seen.contains(text))
                        continue;
                    seen.insert(text);
                    lots.append(text);
                }
            }
            // Inserted even when empty, so the export page always receives a list.
            values.insert(QStringLiteral("initial_lot_ids"), lots);
        }
        break;
    // The facility id may come inside a map or as a bare string. A map without the key adds
    // nothing.
    case A::hubIncomingGreen:
        if (map)
            putText(values, *map, "receiving_facility_id");
        else if (argument.metaType().id() == QMetaType::QString)
            values.insert(QStringLiteral("receiving_facility_id"), argument.toString());
        break;
    case A::searchText:
        // Blank text counts as no search: "  AB " is stored as "AB", while "   " adds no key.
        if (argument.metaType().id() == QMetaType::QString && !argument.toString().trimmed().isEmpty())
            values.insert(QStringLiteral("initialSearch"), argument.toString().trimmed());
        break;
    // The one rule that can refuse. The id is the argument itself, not a map entry, and without a
    // text form the refusal makes the route's factory throw before any page is built.
    case A::requiredConsignmentId: {
        if (const std::optional<QString> id = textForm(argument))
            values.insert(QStringLiteral("consignment_id"), *id);
        else
            built.refusal = QStringLiteral("the consignment id is required");
        break;
    }
    }
    return built;
}

// True only when the route exists and its page class has a builder.
bool isPageAvailable(const QString &name)
{
    // contains() registers nothing by itself, so without this call a page whose area has not
    // registered yet would be reported as unavailable. The call brings in every area, which ends
    // the step-by-step registration for the rest of the run.
    PageRegistry::registerBuiltPages();
    const RouteEntry *entry = find(name);
    return entry && PageRegistry::contains(entry->page);
}

namespace {

// Created on first use, so it exists however early an area's registration calls
// setGatedPageFactory(). It starts empty.
GatedPageFactory &gatedPageFactory()
{
    static GatedPageFactory factory;
    return factory;
}

} // namespace

// There is one factory for all gated routes; a later call replaces the earlier one.
void setGatedPageFactory(GatedPageFactory factory)
{
    gatedPageFactory() = std::move(factory);
}

// Run this for a navigator before pushing named routes on it, since it knows only the names
// registered with it.
void registerAll(Navigator &navigator)
{
    // The pages register when a route first opens one (PageRegistry::prepare), so the
    // start registers only the sign-in area.
    for (const RouteEntry &entry : entries()) {
        // Copied so that each factory owns its name; the factories run long after this loop has
        // ended.
        const QString name = entry.name;
        navigator.registerRoute(name, [name](const QVariant &argument, QWidget *parent) -> QWidget * {
            // Not null here: the name was taken from the same constant table.
            const RouteEntry *route = find(name);
            const BuiltArguments built = buildArguments(*route, argument);
            // The navigator shows its error display in place of a page that cannot be built.
            if (!built.refusal.isEmpty())
                throw std::invalid_argument(built.refusal.toStdString());
            // The gate is decided each time the route is opened, and again while it shows.
            // The shell's area installs the gate's page factory.
            if (route->gate.kind != GateKind::none)
                PageRegistry::registerBuiltPages();
            else
                PageRegistry::prepare(route->page);
            // Checked after the registration above, which is what fills the factory in. It
            // receives the built values, not the raw argument, so a gated page starts from the
            // same values as an ungated one.
            if (route->gate.kind != GateKind::none && gatedPageFactory())
                return gatedPageFactory()(*route, built.values, parent);
            // nullptr means that no builder is registered for the class or that the builder made
            // nothing; the unavailable page then takes its place, so the route still opens
            // something.
            if (QWidget *page = PageRegistry::build(route->page, built.values, parent))
                return page;
            return new UnavailablePage(route->name, route->page, parent);
        });
    }
}

} // namespace RouteTable
