#include "services/desktop_views.h"

namespace DesktopViews {

FarmerDesktopView farmerViewForTab(int tab)
{
    using V = FarmerDesktopView;
    switch (tab) {
    case 1: return V::activityLedger;
    case 2: return V::gisMapping;
    case 3: return V::syncCenter;
    case 4: return V::settings;
    default: return V::overview;
    }
}

AgrovetDesktopView agrovetViewForTab(int tab)
{
    using V = AgrovetDesktopView;
    switch (tab) {
    case 1: return V::catalog;
    case 2: return V::creditRequests;
    case 3: return V::syncCenter;
    case 4: return V::settings;
    default: return V::dashboard;
    }
}

AggregatorDesktopView aggregatorViewForTab(int tab, bool atDryMill)
{
    using V = AggregatorDesktopView;
    if (atDryMill) {
        switch (tab) {
        case 0: return V::receiveProduceScan;
        case 2: return V::processingQuality;
        case 3: return V::processingDispatch;
        case 4: return V::facilitySettings;
        default: return V::processingRuns;
        }
    }
    switch (tab) {
    case 1: return V::batches;
    case 2: return V::qrScanner;
    case 3: return V::syncCenter;
    case 4: return V::facilitySettings;
    default: return V::dashboard;
    }
}

ExporterDesktopView exporterViewForTab(int tab)
{
    using V = ExporterDesktopView;
    switch (tab) {
    case 1: return V::incoming;
    case 2: return V::inventory;
    case 3: return V::quarantine;
    case 4: return V::settings;
    default: return V::dashboard;
    }
}

std::optional<int> farmerTabForView(FarmerDesktopView view)
{
    using V = FarmerDesktopView;
    switch (view) {
    case V::overview: return 0;
    case V::activityLedger: return 1;
    case V::gisMapping: return 2;
    case V::syncCenter: return 3;
    case V::settings: return 4;
    default: return std::nullopt;
    }
}

std::optional<int> agrovetTabForView(AgrovetDesktopView view)
{
    using V = AgrovetDesktopView;
    switch (view) {
    case V::dashboard: return 0;
    case V::catalog: return 1;
    case V::creditRequests: return 2;
    case V::syncCenter: return 3;
    case V::settings: return 4;
    case V::storeProfile: break;
    }
    return std::nullopt;
}

std::optional<int> aggregatorTabForView(AggregatorDesktopView view, bool atDryMill)
{
    using V = AggregatorDesktopView;
    if (atDryMill) {
        switch (view) {
        case V::receiveProduceScan:
        case V::receiveProduce:
        case V::processingIncoming:
        case V::incomingGreen:
            return 0;
        case V::processingRuns:
        case V::processingHub:
        case V::processingWorkbench:
        case V::aggregateLots:
            return 1;
        case V::processingQuality:
        case V::qrScanner:
            return 2;
        case V::processingDispatch:
        case V::dispatchHistory:
            return 3;
        case V::facilitySettings:
        case V::facilityStaff:
        case V::processingCompliance:
        case V::syncCenter:
        case V::dryMillClients:
        case V::outturnStatements:
        case V::alerts:
            return 4;
        default:
            return std::nullopt;
        }
    }
    switch (view) {
    case V::dashboard: return 0;
    case V::batches: return 1;
    case V::qrScanner: return 2;
    case V::syncCenter: return 3;
    case V::facilitySettings: return 4;
    default: return std::nullopt;
    }
}

std::optional<int> exporterTabForView(ExporterDesktopView view)
{
    using V = ExporterDesktopView;
    switch (view) {
    case V::dashboard: return 0;
    case V::incoming: return 1;
    case V::inventory: return 2;
    case V::quarantine: return 3;
    case V::settings: return 4;
    default: return std::nullopt;
    }
}

AggregatorDesktopView dryMillReplacement(AggregatorDesktopView view)
{
    using V = AggregatorDesktopView;
    switch (view) {
    case V::receiveProduce:
    case V::receiveProduceWalkin:
        return V::receiveProduceScan;
    case V::dashboard:
    case V::batches:
    case V::facilityDuvevor:
    case V::financeWorkspace:
    case V::processingMillDispatch:
        return V::processingRuns;
    default:
        return view;
    }
}

bool opensReceiveProduceGroup(AggregatorDesktopView view)
{
    using V = AggregatorDesktopView;
    return view == V::receiveProduce || view == V::receiveProduceScan || view == V::receiveProduceWalkin;
}

bool opensProcessingHubGroup(AggregatorDesktopView view)
{
    using V = AggregatorDesktopView;
    switch (view) {
    case V::processingHub:
    case V::processingIncoming:
    case V::incomingGreen:
    case V::processingRuns:
    case V::processingMillDispatch:
    case V::processingQuality:
    case V::processingDispatch:
    case V::processingWorkbench:
    case V::facilityStaff:
    case V::processingCompliance:
        return true;
    default:
        return false;
    }
}

QString text(AgrovetDesktopView view)
{
    static const char *const names[] = {"dashboard", "catalog", "creditRequests", "syncCenter", "storeProfile", "settings"};
    return QStringLiteral("AgrovetDesktopView.") + QString::fromLatin1(names[static_cast<int>(view)]);
}

} // namespace DesktopViews
