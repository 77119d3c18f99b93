/*
 * Builds the tab labels and the matching page descriptions for each role as plain values, without
 * creating widgets. Tabs and screens are separate lists joined only by position, so a tab moved in
 * one list must move in the other. The aggregator at a dry mill has its own pair of lists, and one
 * shared test picks it for both. The small helpers at the top fill in the construction values and
 * the agrovet gate name of a page.
 */
#include "screens/shell/role_tabs.h"

#include "services/app_state.h"

#include <QtCore/QStringList>

namespace {

RoleTab tab(const char *icon, const char *label)
{
    // The same icon name serves the normal and the selected state.
    const QString name = QString::fromLatin1(icon);
    return RoleTab{name, name, QString::fromLatin1(label)};
}

QVariantMap embedded(bool on = true)
{
    // The flag is written even when false. Pages compare by their values, so embedded(false) is
    // not equal to a page with no values.
    return {{QStringLiteral("embedded"), on}};
}

QVariantMap embeddedActive(bool active)
{
    return {{QStringLiteral("embedded"), true}, {QStringLiteral("active"), active}};
}

// Takes the page by value and returns the changed copy, so a gate can be wrapped around a
// shellPage call inside a list.
ShellPage agrovetGated(ShellPage inner, const char *feature)
{
    inner.agrovetGateFeature = QString::fromLatin1(feature);
    return inner;
}

} // namespace

namespace RoleRouter {

QList<RoleTab> tabsFor(UserRole role, bool dryMill)
{
    // Handled before the switch, because dryMill has no effect for the other roles.
    if (role == UserRole::aggregator && dryMill)
        return {tab("move_to_inbox", "Receive"), tab("precision_manufacturing", "Hulling"),
                tab("verified_user", "Quality"), tab("local_shipping", "Dispatch"), tab("more_horiz", "nav_more")};
    switch (role) {
    case UserRole::farmer:
        return {tab("dashboard", "nav_home"), tab("assignment", "nav_activities"), tab("map", "nav_gis"),
                tab("cloud_sync", "sync_center"), tab("more_horiz", "nav_more")};
    case UserRole::aggregator:
        return {tab("inbox", "nav_intake"), tab("inventory_box", "nav_batches"), tab("qr_scanner", "nav_scanner"),
                tab("cloud_sync", "sync_center"), tab("more_horiz", "nav_more")};
    case UserRole::agrovet:
        return {tab("store", "nav_store"), tab("inventory", "nav_catalog"), tab("credit_card", "nav_credits"),
                tab("cloud_sync", "sync_center"), tab("more_horiz", "nav_more")};
    case UserRole::exporter:
        return {tab("dashboard", "nav_home"), tab("inbox", "nav_incoming"), tab("inventory_box", "nav_inventory"),
                tab("assignment_late", "nav_quarantine"), tab("more_horiz", "nav_more")};
    }
    // Reached only if role holds a value outside the four cases.
    return {};
}

bool isDryMill(const AppState &state)
{
    // Both parts are needed: a user in another role does not get the dry-mill tabs, whatever the
    // facility.
    return state.currentRole == UserRole::aggregator && state.isPrimaryDryMillFacility();
}

QList<RoleTab> tabsFor(const AppState &state)
{
    return tabsFor(state.currentRole, isDryMill(state));
}

QList<ShellPage> screensForRole(UserRole role, int selectedIndex)
{
    const ShellPage more = shellPage("MoreScreen");
    switch (role) {
    case UserRole::farmer:
        // Moving from tab 1 to tab 2 turns "active" from false to true, so the third page no
        // longer equals its earlier description while the other four stay equal.
        return {shellPage("CategoryHubScreen"), shellPage("FarmActivityLedgerScreen", embedded()),
                shellPage("GisPlotMappingScreen", embeddedActive(selectedIndex == 2)), shellPage("SyncCenterScreen", embedded()),
                more};
    case UserRole::aggregator:
        return {shellPage("AggregatorIntakeScreen", embedded(false)), shellPage("BatchManagementScreen", embedded(false)),
                shellPage("QrScannerScreen", embeddedActive(selectedIndex == 2)), shellPage("SyncCenterScreen", embedded()), more};
    case UserRole::agrovet:
        // The gate names sit on tabs 1 to 3, the same range the tab selection guards for an
        // agrovet; the dashboard and the last tab stay free.
        return {shellPage("AgrovetOperatorDashboardScreen", {{QStringLiteral("desktopLayout"), false}}),
                agrovetGated(shellPage("CatalogManagementScreen"), "Catalog management"),
                agrovetGated(shellPage("CreditRequestsScreen"), "Credit requests"),
                agrovetGated(shellPage("SyncCenterScreen", embedded()), "Sync Center"), more};
    case UserRole::exporter:
        return {shellPage("ExporterHomeScreen"), shellPage("ExporterIncomingScreen"), shellPage("ExporterInventoryScreen"),
                shellPage("ExporterQuarantineScreen"), more};
    }
    return {};
}

QList<ShellPage> dryMillScreens()
{
    QVariantMap receive = embedded(false);
    receive.insert(QStringLiteral("mode"), QStringLiteral("scan"));
    QVariantMap dispatch = embedded(false);
    dispatch.insert(QStringLiteral("flow"), QStringLiteral("facility"));
    dispatch.insert(QStringLiteral("initial_lot_ids"), QStringList());
    // The tabs open their screens as they are: at a dry mill no tab asks for the processor
    // approval (only the aggregator gate of the tab selection applies).
    return {shellPage("ReceiveProduceScreen", receive), shellPage("ProcessingRunsScreen", embedded(false)),
            shellPage("QualityReleasesScreen", embedded(false)), shellPage("GradeDispatchScreen", dispatch),
            shellPage("MoreScreen")};
}

QList<ShellPage> tabScreens(const AppState &state)
{
    // Uses the same test as tabsFor(state), which keeps labels and screens from the same set.
    if (isDryMill(state))
        return dryMillScreens();
    // The stored index may lie outside the list; it is clamped for this call and not written back.
    return screensForRole(state.currentRole, clampedIndex(state.tabIndex));
}

QString kycGateFeatureName(int index)
{
    // Follows the farmer's tab order, where the map is at 2 and the sync screen at 3. The result
    // is a key that the caller translates.
    if (index == 2)
        return QStringLiteral("plots_title");
    if (index == 3)
        return QStringLiteral("sync_center");
    return {};
}

std::optional<int> badgeTabIndex(UserRole role)
{
    // The exporter's tab 3 is quarantine, not the sync screen, so it carries no badge.
    if (role == UserRole::exporter)
        return std::nullopt;
    return 3;
}

int clampedIndex(int tabIndex)
{
    // With five tabs, -1 becomes 0 and 7 becomes 4.
    return qBound(0, tabIndex, kTabCount - 1);
}

} // namespace RoleRouter
