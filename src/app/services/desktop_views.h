#pragma once

#include <QtCore/QString>

#include <optional>

// The views of each role's desktop workstation, and how they map to the five bottom tabs.
enum class FarmerDesktopView {
    overview, activityLedger, farmActivitiesGrid, gisMapping, harvestLedger, sealedBatches,
    coopDispatch, inputFinancing, creditLedger, agrovetDirectory, agrovetStore, duvevoRettlements,
    qrScanner, alerts, syncCenter, kycProfile, compliance, settings,
};

enum class AggregatorDesktopView {
    dashboard, receiveProduce, receiveProduceScan, receiveProduceWalkin, batches, aggregateLots,
    processingHub, processingIncoming, processingRuns, processingMillDispatch, processingQuality,
    processingDispatch, processingWorkbench, facilityStaff, processingCompliance, qrScanner,
    dispatchHistory, financeWorkspace, facilityDuvevor, syncCenter, facilitySettings, alerts,
    dryMillClients, outturnStatements, incomingGreen,
};

enum class AgrovetDesktopView { dashboard, catalog, creditRequests, syncCenter, storeProfile, settings };

enum class ExporterDesktopView {
    dashboard, incoming, inventory, stagingLots, quarantine, managerReview, draftConsignment,
    consignments, recordShipment, alerts, settings,
};

namespace DesktopViews {

// Tab to view: indexes outside 0..4 give the role's first view of the table.
FarmerDesktopView farmerViewForTab(int tab);
AgrovetDesktopView agrovetViewForTab(int tab);
AggregatorDesktopView aggregatorViewForTab(int tab, bool atDryMill);
ExporterDesktopView exporterViewForTab(int tab);

// View to tab: none when the view stands for no tab (the tab index then stays).
std::optional<int> farmerTabForView(FarmerDesktopView view);
std::optional<int> agrovetTabForView(AgrovetDesktopView view);
std::optional<int> aggregatorTabForView(AggregatorDesktopView view, bool atDryMill);
std::optional<int> exporterTabForView(ExporterDesktopView view);

// A dry mill has no walk-in intake, dashboard, batches, farmers, finance or mill dispatch:
// those views open the dry mill's own equivalents.
AggregatorDesktopView dryMillReplacement(AggregatorDesktopView view);

// The value as text: "AgrovetDesktopView." and its name.
QString text(AgrovetDesktopView view);

bool opensReceiveProduceGroup(AggregatorDesktopView view);
bool opensProcessingHubGroup(AggregatorDesktopView view);

} // namespace DesktopViews
