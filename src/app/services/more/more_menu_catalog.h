#pragma once

#include "domain/user_role.h"
#include "services/access_states.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

class AppState;

enum class MoreMenuSection { operations, compliance, settings, sync, about };
enum class MoreMenuDestinationKind { tab, route, none };
enum class MoreLockNoticeKind { none, farmerKyc, agrovetEnrollment, aggregatorEnrollment, exporterEnrollment };

struct MoreMenuDestination {
    std::optional<QString> route;
    MoreMenuDestinationKind kind = MoreMenuDestinationKind::none;
    std::optional<int> tabIndex;

    static MoreMenuDestination toRoute(const QString &route);
    static MoreMenuDestination toTab(int index);
    static MoreMenuDestination none() { return {}; }
};

// One entry of the More screen's menu. `icon` names a symbol the screen draws.
struct MoreMenuItem {
    QString id;
    MoreMenuSection section = MoreMenuSection::settings;
    QString labelKey;
    QString icon;
    MoreMenuDestination destination;
    std::function<bool(const AppState &)> visibleWhen;
    bool requiresFacilityWorkspace = false;
    bool requiresVerifiedAgrovet = false;
    bool requiresVerifiedExporter = false;
    int order = 0;

    bool isVisibleFor(const AppState &state) const;
    // The first closed gate answers true; a locked entry stays visible.
    bool isBlockedByGate(const AppState &state) const;
};

struct MoreProfileHeaderConfig {
    QString statusLabel;
    std::optional<QString> editRoute;
    bool showsCooperative = false;
    MoreLockNoticeKind lockNoticeKind = MoreLockNoticeKind::none;
};

struct MoreProfileSectionConfig {
    QString icon;
    QString titleKey;
    QString fallbackTitle;
};

// The fixed menu of the More screen per role, and the profile header per role.
namespace MoreMenuCatalog {

QList<MoreMenuItem> itemsFor(UserRole role);
QList<MoreMenuItem> sectionItems(UserRole role, MoreMenuSection section);
QList<MoreMenuItem> settingsItems(UserRole role);
QList<MoreMenuItem> syncItems(UserRole role);
QList<MoreMenuItem> complianceItems(UserRole role);
QList<MoreMenuItem> aboutItems(UserRole role);
QList<MoreMenuItem> complianceOfficerItems();

bool isMultiRole(const AppState &state);
bool showsSyncCenterLink(UserRole role);

MoreProfileHeaderConfig profileHeader(const AppState &state);
QString aggregatorBadge(const AppState &state);
QString agrovetBadge(const AppState &state);
QString exporterBadge(const AppState &state);
bool aggregatorCanEdit(const AppState &state);

// The status labels of each access state ("Aggregator · Active Hub" for every verified
// aggregator, whatever its facility).
QString aggregatorBadgeFor(AggregatorAccessState state);
QString agrovetBadgeFor(AgrovetAccessState state);
QString exporterBadgeFor(ExporterAccessState state);

} // namespace MoreMenuCatalog

QString moreLockNoticeTitle(MoreLockNoticeKind kind, const QString &status);
QString moreLockNoticeBody(MoreLockNoticeKind kind, const QString &status);
// "Verified", or a label holding "Approved", "Authorized" or "Active Hub".
bool moreStatusIsApproved(const QString &status);
