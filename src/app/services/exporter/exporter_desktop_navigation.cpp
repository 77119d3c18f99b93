/*
 * Gives each exporter desktop view its title, section heading and screen class name, tells whether
 * it opens without approval, and lists the views in enum order. The functions are separate lookups
 * on the enum value and share no state, so a new view has to be added to each lookup by hand. The
 * three text lookups fall back to the dashboard's text for a value they do not name.
 */
#include "services/exporter/exporter_desktop_navigation.h"

namespace ExporterDesktopViews {

QString title(ExporterDesktopView view)
{
    using V = ExporterDesktopView;
    // Without a default label, a compiler's switch warning can point out a view that has no case
    // here. The return after the switch covers values outside the named ones.
    switch (view) {
    case V::dashboard: return QStringLiteral("Overview");
    case V::incoming: return QStringLiteral("Receive coffee");
    case V::inventory: return QStringLiteral("Export inventory");
    case V::stagingLots: return QStringLiteral("Prepare / blend stock");
    case V::quarantine: return QStringLiteral("Quarantine review");
    case V::managerReview: return QStringLiteral("Manager review");
    case V::draftConsignment: return QStringLiteral("Draft consignment");
    case V::consignments: return QStringLiteral("Consignments");
    case V::recordShipment: return QStringLiteral("Record shipment");
    case V::alerts: return QStringLiteral("Operational alerts");
    case V::settings: return QStringLiteral("Account & settings");
    }
    return QStringLiteral("Overview");
}

QString section(ExporterDesktopView view)
{
    using V = ExporterDesktopView;
    // Views that share a section fall through to one return, so moving a view to another section
    // means moving its case label.
    switch (view) {
    case V::dashboard:
        return QStringLiteral("EXPORT WORKSPACE");
    case V::incoming:
    case V::inventory:
    case V::stagingLots:
    case V::quarantine:
    case V::managerReview:
        return QStringLiteral("WAREHOUSE INTAKE & QC");
    case V::draftConsignment:
    case V::consignments:
    case V::recordShipment:
        return QStringLiteral("CONSIGNMENT LOGISTICS");
    case V::alerts:
    case V::settings:
        return QStringLiteral("SYSTEM");
    }
    return QStringLiteral("EXPORT WORKSPACE");
}

QString screenClass(ExporterDesktopView view)
{
    using V = ExporterDesktopView;
    // These names are plain text that the compiler does not check against real classes, so
    // renaming a screen means changing its string here too.
    switch (view) {
    case V::dashboard: return QStringLiteral("ExporterHomeScreen");
    case V::incoming: return QStringLiteral("ExporterIncomingScreen");
    case V::inventory: return QStringLiteral("ExporterInventoryScreen");
    case V::stagingLots: return QStringLiteral("ExporterStagingLotsScreen");
    case V::quarantine: return QStringLiteral("ExporterQuarantineScreen");
    case V::managerReview: return QStringLiteral("ExporterConsignmentReviewsScreen");
    case V::draftConsignment: return QStringLiteral("ExporterDraftConsignmentScreen");
    case V::consignments: return QStringLiteral("ExporterConsignmentsScreen");
    case V::recordShipment: return QStringLiteral("ExporterRecordShipmentScreen");
    case V::alerts: return QStringLiteral("RoleAlertsScreen");
    case V::settings: return QStringLiteral("MoreScreen");
    }
    return QStringLiteral("ExporterHomeScreen");
}

// Lists the exceptions, so a view not named here answers false and stays behind approval by
// default.
bool opensWithoutApproval(ExporterDesktopView view)
{
    return view == ExporterDesktopView::dashboard || view == ExporterDesktopView::settings
        || view == ExporterDesktopView::alerts;
}

QList<ExporterDesktopView> all()
{
    QList<ExporterDesktopView> out;
    // Relies on the enum values running from 0 without gaps and on settings being the last one; a
    // view declared after it would be missing from the list.
    for (int i = 0; i <= int(ExporterDesktopView::settings); ++i)
        out.append(ExporterDesktopView(i));
    return out;
}

} // namespace ExporterDesktopViews
