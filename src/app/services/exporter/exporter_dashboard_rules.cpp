/*
 * Computes what the exporter dashboard shows from lists and an access state that the caller has
 * already loaded. derive reduces the lists to counts and two consignment groups, the organisation
 * functions pick a text with fallbacks, and the last two functions map the access state to a card
 * or a message. The results depend on the arguments alone, so they have to be computed again
 * whenever the lists or the state change.
 */
#include "services/exporter/exporter_dashboard_rules.h"

#include "services/exporter/exporter_lot_display.h"
#include "services/exporter/exporter_values.h"

namespace ExporterDashboardRules {

namespace {

QString dashboardField(const QVariantMap &row, const char *key)
{
    return ExporterValues::plainText(row.value(QString::fromLatin1(key)));
}

} // namespace

// Makes one pass over each list whose status matters and takes the plain size of the lists where
// each row counts.
Derived derive(const Lists &lists)
{
    Derived out;
    for (const QVariantMap &line : lists.inventory)
        if (dashboardField(line, "inventory_status") == QLatin1String("available"))
            ++out.available;
    // Staging lots add to the same counter as inventory lines: 3 available lines, 1 open lot and 1
    // sealed lot give 5. Lots in another status are left out.
    for (const QVariantMap &lot : lists.stagingLots) {
        const QString status = dashboardField(lot, "status");
        if (status == QLatin1String("open") || status == QLatin1String("sealed"))
            ++out.available;
    }
    // The branches exclude one another, so a consignment lands in one group at most. One with any
    // other status appears in none of them, which means the three results need not add up to the
    // list's length.
    for (const QVariantMap &consignment : lists.consignments) {
        const QString status = dashboardField(consignment, "status");
        if (status == QLatin1String("draft") || status == QLatin1String("review_returned"))
            out.drafts.append(consignment);
        else if (status == QLatin1String("ready_for_approval"))
            out.pendingReviews.append(consignment);
        else if (status == QLatin1String("approved_for_dispatch"))
            ++out.readyToShip;
    }
    // Both sizes are taken without looking at a row's status, so the caller must pass lists that
    // already hold just the rows to count.
    out.quarantined = int(lists.quarantinedReceipts.size());
    out.expected = int(lists.pendingDispatches.size());
    return out;
}

QString organisationName(const QVariantMap *application)
{
    // A null application and a name made only of spaces both end as an empty string and so share
    // the fallback.
    const QString name = application ? dashboardField(*application, "legal_name").trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("Export organisation") : name;
}

QString organisationDetail(const QVariantMap *application, bool verified)
{
    QStringList parts;
    if (application) {
        // The array order is the display order. Blank parts are skipped before joining, so no
        // doubled separator appears: "Main", a blank code and "KE" give "Main · KE".
        for (const char *key : {"warehouse_name", "warehouse_code", "regulatory_jurisdiction_code"}) {
            const QString part = dashboardField(*application, key).trimmed();
            if (!part.isEmpty())
                parts << part;
        }
    }
    // One filled part is enough to win over the fallback texts; the verified flag matters only
    // when there is none.
    if (!parts.isEmpty())
        return parts.join(ExporterLotDisplay::separator());
    return verified ? QStringLiteral("Approved export warehouse") : QStringLiteral("Exporter workspace");
}

// Maps the access state to the card's texts, colour and button action. The flag before the tone
// must fit the button label: true where the label offers a status check, false where it leads to
// the registration.
StatusCard statusCard(ExporterAccessState state)
{
    switch (state) {
    case ExporterAccessState::underReview:
        return {QStringLiteral("Registration under platform review"),
                QStringLiteral("You can use this dashboard to track your application. Warehouse operations unlock after a "
                               "platform administrator approves the registration."),
                QStringLiteral("AWAITING APPROVAL"), QStringLiteral("Check application status"), true,
                StatusCard::Tone::amber};
    case ExporterAccessState::rejected:
        return {QStringLiteral("Registration action required"),
                QStringLiteral("Review and update the exporter application before resubmitting it for approval."),
                QString(), QStringLiteral("Review and resubmit details"), false, StatusCard::Tone::red};
    // Offers the status check, not the form, because the text sends the user to the administrator
    // and resubmitting is not suggested.
    case ExporterAccessState::suspended:
        return {QStringLiteral("Exporter access unavailable"),
                QStringLiteral("Your exporter approval is not active. Contact the platform administrator for assistance."),
                QString(), QStringLiteral("Check application status"), true, StatusCard::Tone::red};
    // Takes each state not named above, verified included, so a caller that wants no setup card
    // for a verified exporter has to decide that before calling.
    default:
        return {QStringLiteral("Set up your exporter workspace"),
                QStringLiteral("Submit your exporter organisation and first warehouse to unlock receipt, inventory, and "
                               "consignment operations."),
                QString(), QStringLiteral("Start exporter setup"), false, StatusCard::Tone::green};
    }
}

QString statusCheckMessage(ExporterAccessState state)
{
    switch (state) {
    case ExporterAccessState::underReview:
        return QStringLiteral("Your exporter application is under review by a platform administrator. No action is "
                              "needed from you right now.");
    // Unlike in statusCard, verified has its own case here, since a status check can find that the
    // approval has arrived.
    case ExporterAccessState::verified:
        return QStringLiteral("Your exporter profile has been approved. Warehouse operations are now available.");
    case ExporterAccessState::rejected:
        return QStringLiteral("Your application needs an update before it can be approved.");
    case ExporterAccessState::suspended:
        return QStringLiteral("Your exporter approval is not active. Contact the platform administrator.");
    // Any state without a case above reads as not yet submitted, so a new state needs its own case
    // if that text does not fit.
    default:
        return QStringLiteral("Your exporter registration has not been submitted yet.");
    }
}

} // namespace ExporterDashboardRules
