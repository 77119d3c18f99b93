#pragma once

#include "services/access_states.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// What the exporter dashboard derives from its lists on every build (exact,
// case-sensitive comparisons) and the texts that depend on the access state.
namespace ExporterDashboardRules {

struct Lists
{
    QList<QVariantMap> applications;
    QList<QVariantMap> pendingDispatches;
    QList<QVariantMap> inventory;
    QList<QVariantMap> stagingLots;
    QList<QVariantMap> quarantinedReceipts;
    QList<QVariantMap> consignments;
};

struct Derived
{
    int available = 0;    // "available" lines plus "open" or "sealed" staging lots
    int readyToShip = 0;  // consignments "approved_for_dispatch"
    int quarantined = 0;
    int expected = 0;     // pending dispatches
    QList<QVariantMap> drafts;         // "draft" or "review_returned"
    QList<QVariantMap> pendingReviews; // "ready_for_approval"
};
Derived derive(const Lists &lists);

// The organisation line of the overview card: the application's legal name, trimmed,
// else "Export organisation".
QString organisationName(const QVariantMap *application);
// The detail line: warehouse name, code and jurisdiction joined by " · ", else
// "Approved export warehouse" (verified) or "Exporter workspace".
QString organisationDetail(const QVariantMap *application, bool verified);

struct StatusCard
{
    QString title;
    QString text;
    QString badge;  // "AWAITING APPROVAL" under review, else ""
    QString button;
    bool checksStatus = false; // the button checks the status; else it opens the registration
    enum class Tone { amber, red, green } tone = Tone::green;
};
StatusCard statusCard(ExporterAccessState state);
// The snack bar after an application status check.
QString statusCheckMessage(ExporterAccessState state);

} // namespace ExporterDashboardRules
