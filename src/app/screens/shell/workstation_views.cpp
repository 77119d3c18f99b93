/*
 * Maps each view of the farmer, agrovet and aggregator workstations to two things: the section and
 * label shown for it, and the page to open. The info functions and the page functions switch over
 * the same enums, so a new view needs a case in both and must fall within the range its list
 * function walks. A page is a screen class name plus a map of start values, put together by
 * shellPage, mostly through the embedded helper. Route arguments arrive as loosely typed
 * QVariants, so their types are checked here and defaults filled in before they reach a screen.
 * The file keeps no state: a result depends on the arguments of the call.
 */
#include "screens/shell/workstation_views.h"

#include "navigation/route_values.h"

#include <QtCore/QStringList>

namespace {

// Builds a page whose start values carry the embedded flag on top of the caller's own. The map is
// taken by value, so the flag goes into a private copy and the caller's map stays unchanged.
ShellPage embedded(const char *pageClass, QVariantMap extra = {})
{
    // QMap::insert replaces an existing entry, so the flag ends up true even if the caller passed
    // another value under this key.
    extra.insert(QStringLiteral("embedded"), true);
    return shellPage(pageClass, std::move(extra));
}

WorkstationViews::ViewInfo info(const char *section, const char *label)
{
    return {QString::fromUtf8(section), QString::fromUtf8(label)};
}

// Reads a list of texts out of a route value, accepting the two list types it can arrive as.
// Anything else, including an invalid value, gives an empty list, so the screen receives a
// QStringList in every case.
QStringList textList(const QVariant &value)
{
    QStringList out;
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList();
    // Stricter than QVariant's own conversion, which would turn a single QString into a list of
    // one entry; here a lone string counts as no list.
    if (value.metaType().id() != QMetaType::QVariantList)
        return out;
    // Entries keep their order and number: one that has no text form becomes an empty string
    // instead of being dropped.
    for (const QVariant &item : value.toList())
        out.append(item.toString());
    return out;
}

// Opens the directory filtered by the category in the arguments. Only a non-empty QString counts:
// "Seeds" is passed on as "Seeds", while a number, a map or an invalid value gives "All".
ShellPage agrovetDirectory(const QVariant &arguments)
{
    const QString category = arguments.metaType().id() == QMetaType::QString ? arguments.toString() : QString();
    return embedded("AgrovetSelectionScreen",
                    {{QStringLiteral("initialCategory"), category.isEmpty() ? QStringLiteral("All") : category}});
}

} // namespace

namespace WorkstationViews {

// Gives the section and label of a farmer view. The switch has no default label, so a compiler
// that warns about unhandled enumerators can point out a view that was added without a case.
ViewInfo farmerInfo(FarmerDesktopView view)
{
    switch (view) {
    case FarmerDesktopView::overview: return info("FARM OPERATIONS", "Overview");
    case FarmerDesktopView::activityLedger: return info("FARM OPERATIONS", "Activity Ledger");
    case FarmerDesktopView::farmActivitiesGrid: return info("FARM OPERATIONS", "Log Activities");
    case FarmerDesktopView::gisMapping: return info("FARM OPERATIONS", "Plots & GIS");
    case FarmerDesktopView::harvestLedger: return info("FARM OPERATIONS", "Log Harvest Batch");
    case FarmerDesktopView::sealedBatches: return info("FARM OPERATIONS", "Sealed Batches & QR");
    case FarmerDesktopView::coopDispatch: return info("FARM OPERATIONS", "Cooperative Dispatch");
    case FarmerDesktopView::inputFinancing: return info("TRADE & INPUT CREDIT", "Input Financing");
    case FarmerDesktopView::creditLedger: return info("TRADE & INPUT CREDIT", "My Credit Ledger");
    case FarmerDesktopView::agrovetDirectory: return info("TRADE & INPUT CREDIT", "Partner Agrovets");
    case FarmerDesktopView::agrovetStore: return info("TRADE & INPUT CREDIT", "Agrovet Input Catalog");
    case FarmerDesktopView::duvevoRettlements: return info("TRADE & INPUT CREDIT", "Settlements & Payouts");
    case FarmerDesktopView::qrScanner: return info("TRACEABILITY & SAFETY", "Verify Batch (QR)");
    case FarmerDesktopView::alerts: return info("TRACEABILITY & SAFETY", "Alerts & Advisories");
    case FarmerDesktopView::syncCenter: return info("TRACEABILITY & SAFETY", "Sync Center");
    case FarmerDesktopView::kycProfile: return info("SETTINGS & PROFILE", "Farmer KYC Profile");
    case FarmerDesktopView::compliance: return info("TRACEABILITY & SAFETY", "EUDR Deforestation Audit");
    case FarmerDesktopView::settings: return info("SETTINGS & PROFILE", "Security & Settings");
    }
    // Reached only by a value that matches no case, such as an integer cast to the enum; it is
    // then labelled like the overview.
    return info("FARM OPERATIONS", "Overview");
}

// Picks the screen of a farmer view. The arguments matter only to the agrovet directory and the
// agrovet store; the other views ignore them.
ShellPage farmerPage(FarmerDesktopView view, const QVariant &arguments)
{
    switch (view) {
    case FarmerDesktopView::overview: return embedded("DashboardSummaryScreen");
    case FarmerDesktopView::activityLedger: return embedded("FarmActivityLedgerScreen");
    case FarmerDesktopView::farmActivitiesGrid: return embedded("FarmActivitiesCategoryScreen");
    case FarmerDesktopView::gisMapping: return embedded("GisPlotMappingScreen", {{QStringLiteral("active"), true}});
    case FarmerDesktopView::harvestLedger: return embedded("HarvestLedgerScreen");
    case FarmerDesktopView::sealedBatches: return embedded("SealedHarvestBatchesScreen");
    case FarmerDesktopView::coopDispatch: return embedded("CoopDispatchScreen");
    case FarmerDesktopView::inputFinancing: return embedded("InputsFinancingCategoryScreen");
    case FarmerDesktopView::creditLedger: return embedded("AgrovetFinancingScreen");
    case FarmerDesktopView::agrovetDirectory: return agrovetDirectory(arguments);
    case FarmerDesktopView::agrovetStore: {
        const std::optional<QVariantMap> map = RouteValues::asMap(arguments);
        // The catalog needs a store to show. Without a map, or with a store that is missing or
        // null, the user gets the directory instead; the empty argument makes it start at "All",
        // even if the map held a category.
        if (!map || !map->contains(QStringLiteral("store")) || !map->value(QStringLiteral("store")).isValid()
            || map->value(QStringLiteral("store")).isNull())
            return agrovetDirectory({});
        const QVariant category = map->value(QStringLiteral("category"));
        const QVariant partnership = map->value(QStringLiteral("partnershipId"));
        QVariantMap values{
            {QStringLiteral("store"), map->value(QStringLiteral("store"))},
            {QStringLiteral("category"), category.metaType().id() == QMetaType::QString ? category.toString()
                                                                                          : QStringLiteral("All")},
            {QStringLiteral("eligibleCategories"), textList(map->value(QStringLiteral("eligibleCategories")))},
        };
        // The key is added only for a string, so without a partnership the screen sees no entry at
        // all rather than an empty one.
        if (partnership.metaType().id() == QMetaType::QString)
            values.insert(QStringLiteral("partnershipId"), partnership.toString());
        return embedded("AgrovetStoreCatalogScreen", values);
    }
    case FarmerDesktopView::duvevoRettlements: return embedded("DuvevoRettlementsScreen");
    case FarmerDesktopView::qrScanner: return embedded("QrScannerScreen", {{QStringLiteral("active"), true}});
    case FarmerDesktopView::alerts: return embedded("RoleAlertsScreen");
    case FarmerDesktopView::syncCenter: return embedded("SyncCenterScreen");
    case FarmerDesktopView::kycProfile: return embedded("KycOnboardingScreen");
    case FarmerDesktopView::compliance: return embedded("ComplianceCategoryScreen");
    // Unlike the other farmer pages, this one is opened without the embedded flag.
    case FarmerDesktopView::settings: return shellPage("MoreScreen");
    }
    return embedded("DashboardSummaryScreen");
}

ViewInfo agrovetInfo(AgrovetDesktopView view)
{
    switch (view) {
    case AgrovetDesktopView::dashboard: return info("STORE OPERATIONS", "Store Dashboard");
    case AgrovetDesktopView::catalog: return info("STORE OPERATIONS", "Catalog & Inventory");
    case AgrovetDesktopView::creditRequests: return info("STORE OPERATIONS", "Farmer Credit Requests");
    case AgrovetDesktopView::syncCenter: return info("FINANCE & SYSTEM", "Sync Center");
    case AgrovetDesktopView::storeProfile: return info("FINANCE & SYSTEM", "Store Profile & KYC");
    case AgrovetDesktopView::settings: return info("FINANCE & SYSTEM", "Security & Settings");
    }
    return info("STORE OPERATIONS", "Store Dashboard");
}

// Picks the screen of an agrovet view. The sync center is the only one opened with the embedded
// flag; the others go straight to shellPage.
ShellPage agrovetPage(AgrovetDesktopView view)
{
    switch (view) {
    case AgrovetDesktopView::dashboard:
        return shellPage("AgrovetOperatorDashboardScreen", {{QStringLiteral("desktopLayout"), false}});
    case AgrovetDesktopView::catalog: return shellPage("CatalogManagementScreen");
    case AgrovetDesktopView::creditRequests: return shellPage("CreditRequestsScreen");
    case AgrovetDesktopView::syncCenter: return embedded("SyncCenterScreen");
    case AgrovetDesktopView::storeProfile: return shellPage("AgrovetOperatorRegistrationScreen");
    case AgrovetDesktopView::settings: return shellPage("MoreScreen");
    }
    return shellPage("AgrovetOperatorDashboardScreen");
}

ViewInfo aggregatorInfo(AggregatorDesktopView view)
{
    using V = AggregatorDesktopView;
    switch (view) {
    case V::dashboard: return info("FACILITY OPERATIONS", "Intake Overview");
    case V::receiveProduce: return info("FACILITY OPERATIONS", "Receive Produce");
    case V::receiveProduceScan: return info("FACILITY OPERATIONS", "Scan QR Ticket");
    case V::receiveProduceWalkin: return info("FACILITY OPERATIONS", "Walk-in Intake");
    case V::batches: return info("FACILITY OPERATIONS", "Batch Management");
    case V::aggregateLots: return info("FACILITY OPERATIONS", "Aggregate Lots");
    case V::processingHub: return info("FACILITY OPERATIONS", "Processing Hub");
    case V::processingIncoming: return info("FACILITY OPERATIONS", "Incoming Produce");
    case V::processingRuns: return info("FACILITY OPERATIONS", "Processing Runs");
    case V::processingMillDispatch: return info("FACILITY OPERATIONS", "Mill Dispatch");
    case V::processingQuality: return info("FACILITY OPERATIONS", "Quality & QA Release");
    case V::processingDispatch: return info("FACILITY OPERATIONS", "Processed Dispatch");
    case V::processingWorkbench: return info("FACILITY OPERATIONS", "Master Workbench");
    case V::facilityStaff: return info("FACILITY OPERATIONS", "Staff & Duties");
    case V::processingCompliance: return info("FACILITY OPERATIONS", "Compliance Docs");
    case V::qrScanner: return info("FACILITY OPERATIONS", "QR Tag Scanner");
    case V::dispatchHistory: return info("LOGISTICS & SETTLEMENT", "Dispatch History");
    case V::financeWorkspace: return info("LOGISTICS & SETTLEMENT", "Finance Workspace");
    case V::facilityDuvevor: return info("LOGISTICS & SETTLEMENT", "Duvevor Directory");
    case V::syncCenter: return info("SYSTEM", "Sync Center");
    case V::facilitySettings: return info("SYSTEM", "Facility Settings");
    case V::alerts: return info("SYSTEM", "Operational Alerts");
    case V::dryMillClients: return info("COMMERCIAL & CLIENTS", "Client Accounts");
    case V::outturnStatements: return info("COMMERCIAL & CLIENTS", "Outturn Statements");
    case V::incomingGreen: return info("FACILITY OPERATIONS", "Incoming Green Coffee");
    }
    return info("FACILITY OPERATIONS", "Intake Overview");
}

// Picks the screen of an aggregator view from the facility type and the approval. Many processing
// views fall back to the hub until the facility is approved, and a dry mill has several views
// replaced by its own screens. The type is compared exactly, so a different spelling or letter
// case is treated as an ordinary facility.
ShellPage aggregatorPage(AggregatorDesktopView view, const QVariant &arguments, const QString &facilityType,
                         bool approved)
{
    using V = AggregatorDesktopView;
    const bool dryMill = facilityType == QLatin1String("dry_mill");
    const bool marketingWarehouse = facilityType == QLatin1String("marketing_warehouse");
    const ShellPage hub = embedded("ProcessingHubScreen");
    const ShellPage runs = embedded("ProcessingRunsScreen");
    // A dry mill gets scan mode whichever way it enters: receive(false) yields "walkin" for other
    // facilities but "scan" for a dry mill.
    const auto receive = [dryMill](bool scan) {
        return embedded("ReceiveProduceScreen",
                        {{QStringLiteral("mode"), scan || dryMill ? QStringLiteral("scan") : QStringLiteral("walkin")}});
    };
    switch (view) {
    case V::dashboard: return dryMill ? runs : embedded("AggregatorIntakeScreen");
    case V::receiveProduce:
    case V::receiveProduceWalkin: return receive(false);
    case V::receiveProduceScan: return receive(true);
    case V::batches: return dryMill ? runs : embedded("BatchManagementScreen");
    case V::aggregateLots:
        // For a dry mill this is the same screen as its incoming produce view, opened on tab 1
        // instead of the default tab 0.
        return dryMill ? embedded("DryMillIncomingParchmentScreen", {{QStringLiteral("tab"), 1}})
                       : embedded("AggregateLotsScreen");
    case V::processingHub: return hub;
    case V::processingIncoming:
        // The facility type is tested before the approval, so a dry mill and a marketing warehouse
        // reach their own screens even when not approved. Only the remaining types are sent to the
        // hub for lack of approval. For a dry mill an integer argument selects the tab: 1 opens
        // tab 1, and a non-integer argument opens tab 0.
        if (dryMill)
            return embedded("DryMillIncomingParchmentScreen",
                            {{QStringLiteral("tab"), RouteValues::isInteger(arguments) ? arguments.toInt() : 0}});
        if (marketingWarehouse)
            return embedded("HubIncomingGreenScreen");
        return approved ? embedded("IncomingHandoffsScreen") : hub;
    case V::processingRuns: return approved ? runs : hub;
    case V::processingMillDispatch: return approved ? embedded("ParchmentDispatchScreen") : hub;
    case V::processingQuality: return approved ? embedded("QualityReleasesScreen") : hub;
    case V::processingDispatch:
        // The || binds tighter than the ?:, so a dry mill gets the dispatch screen without
        // approval. The lot list starts empty, meaning no lot is handed over in advance.
        return approved || dryMill ? embedded("GradeDispatchScreen", {{QStringLiteral("flow"), QStringLiteral("facility")},
                                                                      {QStringLiteral("initial_lot_ids"), QStringList()}})
                                   : hub;
    case V::processingWorkbench: return approved ? embedded("ProcessingWorkbenchScreen") : hub;
    case V::facilityStaff: return embedded("FacilityStaffScreen");
    case V::processingCompliance: return embedded("ProcessorRegistrationScreen");
    case V::qrScanner: return embedded("QrScannerScreen", {{QStringLiteral("active"), true}});
    case V::dispatchHistory: return embedded("DispatchHistoryScreen");
    case V::financeWorkspace: return dryMill ? runs : shellPage("FinanceWorkspaceScreen");
    case V::facilityDuvevor: return dryMill ? runs : embedded("FacilityDuvevorScreen");
    case V::syncCenter: return embedded("SyncCenterScreen");
    case V::facilitySettings: return shellPage("MoreScreen");
    case V::alerts: return embedded("RoleAlertsScreen");
    case V::dryMillClients: return embedded("DryMillClientsScreen");
    case V::outturnStatements: {
        // Set first so that the key is present even when the arguments are no map.
        QVariantMap values{{QStringLiteral("open_detail"), false}};
        if (const std::optional<QVariantMap> map = RouteValues::asMap(arguments)) {
            const QVariant lot = map->value(QStringLiteral("aggregate_lot_id"));
            // The id is passed on as text, so a numeric 42 arrives as "42"; with no id the key is
            // left out.
            if (lot.isValid() && !lot.isNull())
                values.insert(QStringLiteral("aggregate_lot_id"), lot.toString());
            const QVariant detail = map->value(QStringLiteral("open_detail"));
            // Only a real bool true opens the detail. A missing entry, the number 1 or the text
            // "true" all give false.
            values.insert(QStringLiteral("open_detail"), detail.metaType().id() == QMetaType::Bool && detail.toBool());
        }
        return embedded("OutturnStatementsScreen", values);
    }
    case V::incomingGreen: return embedded("HubIncomingGreenScreen");
    }
    // An unmatched value gets the page that the dashboard shows to facilities other than a dry
    // mill.
    return embedded("AggregatorIntakeScreen");
}

// Lists the views by counting from 0 to the named last enumerator and casting each number back.
// This relies on the enum being numbered from 0 without gaps and ending with settings; a view
// declared after it would be left out.
QList<FarmerDesktopView> allFarmerViews()
{
    QList<FarmerDesktopView> out;
    for (int i = 0; i <= int(FarmerDesktopView::settings); ++i)
        out.append(FarmerDesktopView(i));
    return out;
}

QList<AgrovetDesktopView> allAgrovetViews()
{
    QList<AgrovetDesktopView> out;
    for (int i = 0; i <= int(AgrovetDesktopView::settings); ++i)
        out.append(AgrovetDesktopView(i));
    return out;
}

QList<AggregatorDesktopView> allAggregatorViews()
{
    QList<AggregatorDesktopView> out;
    // The end marker here is incomingGreen, not a settings view, so an enumerator appended behind
    // it must become the new bound.
    for (int i = 0; i <= int(AggregatorDesktopView::incomingGreen); ++i)
        out.append(AggregatorDesktopView(i));
    return out;
}

} // namespace WorkstationViews
