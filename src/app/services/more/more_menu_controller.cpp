/*
 * Narrows the role's fixed menu to the entries the current state lets through, picks the heading
 * of the profile section and carries out a tap on an entry. Role and facility type are read from
 * the shared AppState on every call, so a change of role shows in the next call. A tap meets the
 * gate check first, then the dry mill exception, and only then the entry's own destination.
 */
#include "services/more/more_menu_controller.h"

#include "services/app_state.h"

UserRole MoreMenuController::role() const
{
    return appState.currentRole;
}

// Keeps the catalogue's order. The list is a by-value copy, so entries that pass can be moved out
// of it.
QList<MoreMenuItem> MoreMenuController::visible(QList<MoreMenuItem> items) const
{
    QList<MoreMenuItem> result;
    for (MoreMenuItem &m : items) {
        if (m.isVisibleFor(appState))
            result.append(std::move(m));
    }
    return result;
}

QList<MoreMenuItem> MoreMenuController::settingsItems() const { return visible(MoreMenuCatalog::settingsItems(role())); }
QList<MoreMenuItem> MoreMenuController::syncItems() const { return visible(MoreMenuCatalog::syncItems(role())); }
QList<MoreMenuItem> MoreMenuController::complianceItems() const
{
    return visible(MoreMenuCatalog::complianceItems(role()));
}
QList<MoreMenuItem> MoreMenuController::aboutItems() const { return visible(MoreMenuCatalog::aboutItems(role())); }

bool MoreMenuController::showsSyncCenterLink() const
{
    return MoreMenuCatalog::showsSyncCenterLink(role());
}

MoreProfileHeaderConfig MoreMenuController::profileHeader() const
{
    return MoreMenuCatalog::profileHeader(appState);
}

MoreProfileSectionConfig MoreMenuController::profileSection() const
{
    switch (role()) {
    case UserRole::farmer:
        return {QStringLiteral("person"), QStringLiteral("personal_details"), QStringLiteral("Personal Details")};
    case UserRole::aggregator:
        // One role has two profiles: "dry_mill" gets the mill's heading, every other value, empty
        // included, the collection hub's.
        if (appState.activePrimaryFacilityType == QLatin1String("dry_mill"))
            return {QStringLiteral("warehouse"), QStringLiteral("more_dry_mill_profile"),
                    QStringLiteral("Dry Mill Operations & Facility Profile")};
        return {QStringLiteral("hub"), QStringLiteral("more_aggregator_profile"), QStringLiteral("Collection Hub Details")};
    case UserRole::agrovet:
        return {QStringLiteral("store"), QStringLiteral("more_agrovet_profile"), QStringLiteral("Store & Operator Details")};
    case UserRole::exporter:
        return {QStringLiteral("local_shipping"), QStringLiteral("more_exporter_profile"),
                QStringLiteral("Exporter Organisation Details")};
    }
    return {};
}

// The item is taken by value, so the coroutine owns it even if the menu is rebuilt during a wait.
QCoro::Task<> MoreMenuController::navigateItem(MoreNavigationContext &context, MoreMenuItem item)
{
    if (!context.isMounted())
        co_return;
    // A blocked entry never reaches its destination, because the co_return after this switch ends
    // the tap. Farmers have no gate action, so for them a blocked entry simply does nothing.
    if (item.isBlockedByGate(appState)) {
        switch (role()) {
        case UserRole::exporter: {
            const QString route = QStringLiteral("/exporter/register");
            QCoro::Task<> task = context.pushRoute(route);
            co_await task;
            break;
        }
        case UserRole::agrovet: {
            QCoro::Task<> task = context.showAgrovetGateDialog();
            co_await task;
            break;
        }
        case UserRole::aggregator: {
            QCoro::Task<> task = context.showAggregatorGateDialog();
            co_await task;
            break;
        }
        case UserRole::farmer: break;
        }
        co_return;
    }
    // At a dry mill tab 3 of the shell is the dispatch tab: the sync centre opens as its route.
    if (item.id == QLatin1String("sync.open_center") && role() == UserRole::aggregator
        && appState.activePrimaryFacilityType == QLatin1String("dry_mill")) {
        const QString route = QStringLiteral("/sync_center");
        QCoro::Task<> task = context.pushRoute(route);
        co_await task;
        co_return;
    }
    switch (item.destination.kind) {
    case MoreMenuDestinationKind::route:
        // Kind and value are separate fields, so a route entry without a route is skipped instead
        // of reading an empty optional; tabs are handled alike.
        if (item.destination.route) {
            const QString route = *item.destination.route;
            QCoro::Task<> task = context.pushRoute(route);
            co_await task;
        }
        break;
    case MoreMenuDestinationKind::tab:
        if (item.destination.tabIndex)
            appState.setTabIndex(*item.destination.tabIndex);
        break;
    case MoreMenuDestinationKind::none: break;
    }
}
