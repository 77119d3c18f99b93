#pragma once

#include "domain/role_alert.h"
#include "services/access_states.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// The names, routes and row rules of the role alert sources: what each source turns its
// rows into. Pure functions; RoleAlertsRepository runs the reads and calls them.
namespace AlertSources {

inline constexpr const char *farmerKyc = "farmer_kyc";
inline constexpr const char *farmerPlot = "farmer_plot";
inline constexpr const char *aggregatorEnrollment = "aggregator_enrollment";
inline constexpr const char *agrovetEnrollment = "agrovet_enrollment";
inline constexpr const char *exporterEnrollment = "exporter_enrollment";
inline constexpr const char *roleNotificationEvents = "role_notification_events";
inline constexpr const char *facilityInvitations = "facility_invitations";
inline constexpr const char *incomingHandoffs = "incoming_handoffs";
inline constexpr const char *facilityDisputes = "facility_disputes";
inline constexpr const char *creditRequests = "credit_requests";
inline constexpr const char *exporterDispatches = "exporter_dispatches";
inline constexpr const char *exporterQuarantine = "exporter_quarantine";
inline constexpr const char *exporterConsignments = "exporter_consignments";
// Legacy sources that cached alerts may still carry.
inline constexpr const char *farmerIntakeEvents = "farmer_intake_events";
inline constexpr const char *processorNotifications = "processor_notifications";
// A load that failed as a whole.
inline constexpr const char *roleAlerts = "role_alerts";

// What a source holds, in words that follow "Could not load": "exporter dispatches".
QString sourceLabel(const QString &source);

// The eighteen named routes an alert may point to.
const QSet<QString> &knownAlertRoutes();

// A key's value as text, or none when it is missing or null.
std::optional<QString> textOf(const QVariantMap &row, const QString &key);
// A key's ISO 8601 time; none when missing or unreadable.
std::optional<QDateTime> timeOf(const QVariantMap &row, const QString &key);

// ---- Local alerts (the key is the scope's cache key) ----

struct FarmerFacts {
    bool needsKycAlert = false;
    FarmerAccessState access = FarmerAccessState::notStarted;
    bool hasPlots = false;
};
QList<RoleAlertItem> farmerLocalAlerts(const FarmerFacts &facts, const QString &key);
// Only for a restricted aggregator: draft or not started, or under review.
QList<RoleAlertItem> aggregatorEnrollmentAlerts(AggregatorAccessState access, const QString &key);
QList<RoleAlertItem> agrovetLocalAlerts(AgrovetAccessState access, const QString &key);
QList<RoleAlertItem> exporterLocalAlerts(ExporterAccessState access, const QString &key);

// ---- Remote alerts ----

// One alert per unified feed row.
RoleAlertItem mapUnifiedRowToRoleAlertItem(const QVariantMap &row);
// The destination of a processing notification's payload.
AlertDestination alertDestinationFromProcessorPayload(const std::optional<QVariantMap> &payload);
// False for a row of another facility than the scope's (rows without one are kept).
bool shouldIncludeScopedEvent(const QVariantMap &row, const std::optional<QString> &scopeFacilityId);

// One summary alert for the pending invitations, none when there are none.
QList<RoleAlertItem> invitationAlerts(const QList<QVariantMap> &rows, const QString &key);
QList<RoleAlertItem> handoffAlerts(const QList<QVariantMap> &rows);
QList<RoleAlertItem> disputeAlerts(const QList<QVariantMap> &rows);
// The number of listed requests in a pending status ("status", else "approval_status").
int pendingListedCreditRequests(const QVariantList &requests);
// The summary of `count` requests awaiting review; none for 0 or less.
QList<RoleAlertItem> creditRequestAlerts(int count, const QString &key);
QList<RoleAlertItem> dispatchAlerts(const QList<QVariantMap> &rows);
QList<RoleAlertItem> quarantineAlerts(const QList<QVariantMap> &rows);
QList<RoleAlertItem> consignmentAlerts(const QList<QVariantMap> &rows);

} // namespace AlertSources
