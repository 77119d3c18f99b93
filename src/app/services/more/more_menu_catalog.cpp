/*
 * Builds the More menu for a role and the profile header shown for the current state. Items are
 * assembled per role, then filtered by section and sorted; whether an item is visible or blocked
 * is decided separately, when its methods are called with an AppState. Access states become badge
 * texts, and the lock notice functions later search such texts for approval words. The badge
 * wording is therefore part of the logic and cannot be changed on its own.
 */
#include "services/more/more_menu_catalog.h"

#include "services/app_state.h"

#include <algorithm>

// Sets kind together with the one field that belongs to it; the tab index keeps its default, so
// readers have to look at kind first.
MoreMenuDestination MoreMenuDestination::toRoute(const QString &route)
{
    MoreMenuDestination d;
    d.kind = MoreMenuDestinationKind::route;
    d.route = route;
    return d;
}

MoreMenuDestination MoreMenuDestination::toTab(int index)
{
    MoreMenuDestination d;
    d.kind = MoreMenuDestinationKind::tab;
    d.tabIndex = index;
    return d;
}

bool MoreMenuItem::isVisibleFor(const AppState &state) const
{
    // An item without a predicate is visible to everyone; the empty test comes first so that a
    // missing predicate is not called.
    return !visibleWhen || visibleWhen(state);
}

// Checks each requirement flag on its own, so an item with several flags is blocked as soon as one
// fails and an item with none is never blocked. This is independent of visibility: a blocked item
// can still be listed.
bool MoreMenuItem::isBlockedByGate(const AppState &state) const
{
    // Facility staff access is an alternative to verification here: with it, a user whose
    // aggregator state is notStarted still passes. The agrovet and exporter checks have no such
    // alternative.
    if (requiresFacilityWorkspace && state.aggregatorAccessState() != AggregatorAccessState::verified
        && !state.hasFacilityStaffWorkspaceAccess)
        return true;
    if (requiresVerifiedAgrovet && state.agrovetAccessState() != AgrovetAccessState::verified)
        return true;
    if (requiresVerifiedExporter && state.exporterAccessState() != ExporterAccessState::verified)
        return true;
    return false;
}

namespace MoreMenuCatalog {

namespace {

// Fills only the common fields; visibleWhen, order and the requirement flags keep their defaults
// until the caller sets them. The texts are read as Latin-1, which suits the plain ASCII ids and
// keys passed here.
MoreMenuItem item(const char *id, MoreMenuSection section, const char *labelKey, const char *icon,
                  MoreMenuDestination destination = MoreMenuDestination::none())
{
    MoreMenuItem m;
    m.id = QString::fromLatin1(id);
    m.section = section;
    m.labelKey = QString::fromLatin1(labelKey);
    m.icon = QString::fromLatin1(icon);
    m.destination = std::move(destination);
    return m;
}

QList<MoreMenuItem> commonItems(bool withSync)
{
    using S = MoreMenuSection;
    MoreMenuItem switchRole = item("settings.switch_role", S::settings, "switch_role", "switch_account",
                                   MoreMenuDestination::toRoute(QStringLiteral("/role_switch")));
    // Captures nothing and reads the state when it is called, so gaining a second role reveals the
    // entry without rebuilding the list.
    switchRole.visibleWhen = [](const AppState &state) { return isMultiRole(state); };
    QList<MoreMenuItem> items{
        item("settings.language", S::settings, "language", "language"),
        item("settings.biometric", S::settings, "biometric_login", "fingerprint"),
        item("settings.change_pin", S::settings, "change_pin", "pin"),
        switchRole,
        item("settings.change_phone", S::settings, "change_phone", "phone"),
    };
    if (withSync)
        items.append(item("sync.open_center", S::sync, "more_open_sync_center", "cloud_sync", MoreMenuDestination::toTab(3)));
    items.append(item("about.privacy", S::about, "privacy_policy", "privacy"));
    items.append(item("about.terms", S::about, "terms_of_service", "description"));
    return items;
}

} // namespace

QList<MoreMenuItem> complianceOfficerItems()
{
    // One predicate is shared by both entries. They are added for every role and hidden by
    // isVisibleFor unless the user is a compliance officer.
    auto officer = [](const AppState &state) { return state.isComplianceOfficer; };
    MoreMenuItem facilityReviews =
        item("compliance.aggregator_facility_reviews", MoreMenuSection::compliance, "more_aggregator_facility_reviews",
             "fact_check", MoreMenuDestination::toRoute(QStringLiteral("/admin/aggregator-facility-reviews")));
    facilityReviews.visibleWhen = officer;
    MoreMenuItem processorReviews =
        item("compliance.processor_reviews", MoreMenuSection::compliance, "more_processor_reviews", "science",
             MoreMenuDestination::toRoute(QStringLiteral("/admin/processor-reviews")));
    processorReviews.visibleWhen = officer;
    // Sorting in sectionItems is ascending, so this entry follows those with a lower order,
    // wherever they were appended.
    processorReviews.order = 1;
    return {facilityReviews, processorReviews};
}

// Returns candidates without looking at any state, so callers still have to apply isVisibleFor and
// isBlockedByGate. A farmer gets 11 items: five settings, one sync, two about, the EUDR entry and
// two officer entries. An exporter gets 10, with no sync entry and the readiness entry in place of
// EUDR.
QList<MoreMenuItem> itemsFor(UserRole role)
{
    QList<MoreMenuItem> items = commonItems(role != UserRole::exporter);
    if (role == UserRole::farmer)
        items.append(item("compliance.eudr", MoreMenuSection::compliance, "more_eudr_compliance", "eco"));
    if (role == UserRole::exporter) {
        MoreMenuItem readiness = item("compliance.readiness", MoreMenuSection::compliance,
                                      "more_exporter_compliance_workspace", "verified_user",
                                      MoreMenuDestination::toRoute(QStringLiteral("/exporter/consignments")));
        // Leaves the entry in the list but makes isBlockedByGate return true until the exporter is
        // verified.
        readiness.requiresVerifiedExporter = true;
        items.append(readiness);
    }
    items.append(complianceOfficerItems());
    return items;
}

QList<MoreMenuItem> sectionItems(UserRole role, MoreMenuSection section)
{
    QList<MoreMenuItem> result;
    for (const MoreMenuItem &m : itemsFor(role)) {
        if (m.section == section)
            result.append(m);
    }
    // The sort must be stable: items with equal order keep the sequence in which itemsFor appended
    // them, which std::sort would not guarantee.
    std::stable_sort(result.begin(), result.end(),
                     [](const MoreMenuItem &a, const MoreMenuItem &b) { return a.order < b.order; });
    return result;
}

QList<MoreMenuItem> settingsItems(UserRole role) { return sectionItems(role, MoreMenuSection::settings); }
// Empty for an exporter, because itemsFor leaves out the only sync entry for that role.
QList<MoreMenuItem> syncItems(UserRole role) { return sectionItems(role, MoreMenuSection::sync); }
QList<MoreMenuItem> complianceItems(UserRole role) { return sectionItems(role, MoreMenuSection::compliance); }
QList<MoreMenuItem> aboutItems(UserRole role) { return sectionItems(role, MoreMenuSection::about); }

bool isMultiRole(const AppState &state)
{
    return state.workspaceRoles().size() > 1;
}

// Repeats the condition that itemsFor passes to commonItems; both have to change together, or the
// link and the menu entry would disagree.
bool showsSyncCenterLink(UserRole role)
{
    return role != UserRole::exporter;
}

// "Active Hub" is one of the phrases moreStatusIsApproved looks for, so rewording the verified
// badge would stop it from counting as approved. Draft and notStarted break out of the switch to
// share the final text.
QString aggregatorBadgeFor(AggregatorAccessState s)
{
    switch (s) {
    case AggregatorAccessState::verified: return QStringLiteral("Aggregator · Active Hub");
    case AggregatorAccessState::underReview: return QStringLiteral("Aggregator · Under Review");
    case AggregatorAccessState::changesRequested: return QStringLiteral("Aggregator · Changes Requested");
    case AggregatorAccessState::rejected: return QStringLiteral("Aggregator · Rejected");
    case AggregatorAccessState::suspended: return QStringLiteral("Aggregator · Suspended");
    case AggregatorAccessState::draft:
    case AggregatorAccessState::notStarted: break;
    }
    return QStringLiteral("Aggregator · Registration Incomplete");
}

QString agrovetBadgeFor(AgrovetAccessState s)
{
    switch (s) {
    // Recognised as approved through the word "Authorized", which none of the other agrovet badges
    // contains.
    case AgrovetAccessState::verified: return QStringLiteral("Agrovet Operator · Authorized");
    case AgrovetAccessState::underReview: return QStringLiteral("Agrovet · Under Review");
    case AgrovetAccessState::changesRequested: return QStringLiteral("Agrovet · Changes Requested");
    case AgrovetAccessState::rejected: return QStringLiteral("Agrovet · Rejected");
    case AgrovetAccessState::suspended: return QStringLiteral("Agrovet · Suspended");
    case AgrovetAccessState::draft:
    case AgrovetAccessState::notStarted: break;
    }
    return QStringLiteral("Agrovet · Registration Incomplete");
}

QString exporterBadgeFor(ExporterAccessState s)
{
    switch (s) {
    // Recognised as approved through the word "Approved"; the match is case-sensitive.
    case ExporterAccessState::verified: return QStringLiteral("Exporter · Approved");
    case ExporterAccessState::underReview: return QStringLiteral("Exporter · Under Review");
    case ExporterAccessState::rejected: return QStringLiteral("Exporter · Rejected");
    case ExporterAccessState::suspended: return QStringLiteral("Exporter · Suspended");
    case ExporterAccessState::draft:
    case ExporterAccessState::notStarted: break;
    }
    return QStringLiteral("Exporter · Registration Incomplete");
}

QString aggregatorBadge(const AppState &state)
{
    return aggregatorBadgeFor(state.aggregatorAccessState());
}
QString agrovetBadge(const AppState &state) { return agrovetBadgeFor(state.agrovetAccessState()); }
QString exporterBadge(const AppState &state) { return exporterBadgeFor(state.exporterAccessState()); }

// Editing is open before submission and after the application was sent back or rejected. It is
// closed while under review, once verified and while suspended.
bool aggregatorCanEdit(const AppState &state)
{
    switch (state.aggregatorAccessState()) {
    case AggregatorAccessState::draft:
    case AggregatorAccessState::notStarted:
    case AggregatorAccessState::changesRequested:
    case AggregatorAccessState::rejected: return true;
    case AggregatorAccessState::underReview:
    case AggregatorAccessState::verified:
    case AggregatorAccessState::suspended: break;
    }
    return false;
}

// Fills the header for the current role only, leaving fields a case does not set at their
// defaults. A farmer's label is the raw KYC status, while the other roles get a badge derived from
// their access state.
MoreProfileHeaderConfig profileHeader(const AppState &state)
{
    MoreProfileHeaderConfig config;
    switch (state.currentRole) {
    case UserRole::farmer:
        config.statusLabel = state.kycStatus;
        config.editRoute = QStringLiteral("/kyc_onboarding");
        config.showsCooperative = true;
        // Only the exact text "Draft" removes the farmer's lock notice.
        config.lockNoticeKind = state.kycStatus == QLatin1String("Draft") ? MoreLockNoticeKind::none
                                                                          : MoreLockNoticeKind::farmerKyc;
        break;
    case UserRole::aggregator:
        config.statusLabel = aggregatorBadge(state);
        // When editing is closed, editRoute stays at its default; the other roles receive a route
        // in every state.
        if (aggregatorCanEdit(state))
            config.editRoute = QStringLiteral("/aggregator/register");
        config.lockNoticeKind = MoreLockNoticeKind::aggregatorEnrollment;
        break;
    case UserRole::agrovet:
        config.statusLabel = agrovetBadge(state);
        config.editRoute = QStringLiteral("/agrovet/register");
        config.lockNoticeKind = MoreLockNoticeKind::agrovetEnrollment;
        break;
    case UserRole::exporter:
        config.statusLabel = exporterBadge(state);
        config.editRoute = QStringLiteral("/exporter/register");
        config.lockNoticeKind = MoreLockNoticeKind::exporterEnrollment;
        break;
    }
    return config;
}

} // namespace MoreMenuCatalog

// "Verified" has to be the whole text, as in a farmer's KYC status, while the other phrases may
// appear anywhere, so "Aggregator · Active Hub" counts as approved and "Agrovet · Suspended" does
// not.
bool moreStatusIsApproved(const QString &status)
{
    return status == QLatin1String("Verified") || status.contains(QLatin1String("Approved"))
        || status.contains(QLatin1String("Authorized")) || status.contains(QLatin1String("Active Hub"));
}

// Appends the status unchanged after a prefix chosen by kind, so farmerKyc with "Verified" reads
// "KYC Profile Verified".
QString moreLockNoticeTitle(MoreLockNoticeKind kind, const QString &status)
{
    switch (kind) {
    case MoreLockNoticeKind::farmerKyc: return QStringLiteral("KYC Profile ") + status;
    case MoreLockNoticeKind::aggregatorEnrollment: return QStringLiteral("Hub Profile ") + status;
    case MoreLockNoticeKind::agrovetEnrollment: return QStringLiteral("Agrovet Profile ") + status;
    case MoreLockNoticeKind::exporterEnrollment: return QStringLiteral("Exporter Profile ") + status;
    case MoreLockNoticeKind::none: break;
    }
    return QStringLiteral("Profile ") + status;
}

QString moreLockNoticeBody(MoreLockNoticeKind kind, const QString &status)
{
    // Farmers are handled completely in this branch and never reach the approval check below,
    // which serves the organisation roles.
    if (kind == MoreLockNoticeKind::farmerKyc) {
        if (status == QLatin1String("Verified"))
            return QStringLiteral("Your identity and land documentation have been verified and locked for regulatory "
                                  "EUDR compliance. To update your legal name, national ID, or land deeds, please "
                                  "contact your cooperative officer.");
        return QStringLiteral("Your profile is currently under review by compliance auditors. Edits are temporarily "
                              "locked until audit completion.");
    }
    // From here only the status text matters, not the kind: "Exporter · Approved" takes this
    // message, and "Exporter · Under Review" falls through to the last one.
    if (moreStatusIsApproved(status))
        return QStringLiteral("Your registration has been approved. Contact platform support to request changes to "
                              "locked organisation details.");
    return QStringLiteral("Your registration is under review or requires updates. Use the edit action to resume or "
                          "check your application status.");
}
