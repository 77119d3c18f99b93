/*
 * Turns access states, backend rows and counts into the RoleAlertItem entries of the alert list.
 * Alerts about a user's own enrolment are built through localAlert, work waiting at the backend
 * through remoteAction, and rows of the unified feed through mapUnifiedRowToRoleAlertItem. Row
 * values are read through textOf, which keeps a missing value apart from an empty one; most
 * default texts replace a missing value but leave an empty one alone. Alert ids join a fixed
 * prefix with the caller's key or the row's own id, so the same matter gets the same id on the
 * next load. The functions keep no state between calls apart from constant tables.
 */
#include "services/alerts/role_alert_sources.h"

#include "l10n/key_labels.h"
#include "services/dispatch/dispatch_history_view.h"

namespace AlertSources {

namespace {

// The time and the metadata keep their defaults, since a local alert comes from the present state
// and not from a dated row.
RoleAlertItem localAlert(const QString &id, const char *source, AlertKind kind, AlertCategory category,
                         AlertSeverity severity, const QString &title, const QString &body,
                         AlertDestination destination)
{
    RoleAlertItem item;
    item.id = id;
    item.source = QString::fromLatin1(source);
    item.kind = kind;
    item.category = category;
    item.severity = severity;
    item.title = title;
    item.body = body;
    item.destination = std::move(destination);
    // Local actions start unread and actionable; local information starts read and is
    // only an update.
    const bool action = kind == AlertKind::action;
    item.isRead = !action;
    item.isActionable = action;
    return item;
}

// Builds work that someone has to do, so the item starts unread and actionable whatever the row
// says. Callers pass no time when the alert sums up several rows or has no time to show.
RoleAlertItem remoteAction(const QString &id, const char *source, AlertCategory category, AlertSeverity severity,
                           const QString &title, const QString &body, std::optional<QDateTime> occurredAt,
                           AlertDestination destination, QVariantMap metadata)
{
    RoleAlertItem item;
    item.id = id;
    item.source = QString::fromLatin1(source);
    item.kind = AlertKind::action;
    item.category = category;
    item.severity = severity;
    item.title = title;
    item.body = body;
    item.occurredAt = std::move(occurredAt);
    item.isRead = false;
    item.isActionable = true;
    item.destination = std::move(destination);
    item.metadata = std::move(metadata);
    return item;
}

// Without arguments the destination carries an invalid QVariant. The route is not looked up in
// knownAlertRoutes; that check is applied to routes that arrive in a payload.
NamedRouteDestination routeTo(const char *route, const QVariant &arguments = {})
{
    return NamedRouteDestination{QString::fromLatin1(route), arguments};
}

// The first of the keys whose text is present and not empty; empty when none is.
QString firstId(const QVariantMap &row, const char *first, const char *second)
{
    const std::optional<QString> a = textOf(row, QString::fromLatin1(first));
    if (a && !a->isEmpty())
        return *a;
    // A first key that is present but empty ends the search; the second is read when the first is
    // missing or null. With transfer_id "" and internal_lot_transfer_id "T9" the result is empty,
    // and the callers skip the row.
    if (a)
        return {};
    return textOf(row, QString::fromLatin1(second)).value_or(QString());
}

QVariantMap oneEntry(const char *key, const QVariant &value)
{
    QVariantMap map;
    map.insert(QString::fromLatin1(key), value);
    return map;
}

} // namespace

// Names a source inside a sentence, in English or Swahili. A source without an entry in the table
// gets the general word, so a new source needs an entry here to be named.
QString sourceLabel(const QString &source, bool swahili)
{
    struct Label {
        const char *source;
        const char *english;
        const char *swahili;
    };
    static const Label labels[] = {
        {farmerKyc, "your identity check", "uthibitisho wa utambulisho wako"},
        {farmerPlot, "your plots", "mashamba yako"},
        {aggregatorEnrollment, "your facility registration", "usajili wa kituo chako"},
        {agrovetEnrollment, "your agrovet registration", "usajili wa duka lako la pembejeo"},
        {exporterEnrollment, "your exporter registration", "usajili wako wa msafirishaji"},
        {roleNotificationEvents, "your notifications", "arifa zako"},
        {facilityInvitations, "staff invitations", "mialiko ya wafanyakazi"},
        {incomingHandoffs, "incoming handoffs", "makabidhiano yanayoingia"},
        {facilityDisputes, "open disputes", "migogoro iliyo wazi"},
        {creditRequests, "credit requests", "maombi ya mkopo"},
        {exporterDispatches, "dispatches to your warehouse", "mizigo inayokuja ghalani kwako"},
        {exporterQuarantine, "quarantined coffee", "kahawa iliyozuiliwa"},
        {exporterConsignments, "your consignments", "shehena zako"},
        {farmerIntakeEvents, "your deliveries", "mapokezi ya kahawa yako"},
        {processorNotifications, "processing notifications", "arifa za usindikaji"},
    };
    for (const Label &label : labels) {
        // The comparison is exact and case-sensitive. The texts are decoded as UTF-8, so the table
        // may hold letters outside ASCII.
        if (source == QLatin1String(label.source))
            return QString::fromUtf8(swahili ? label.swahili : label.english);
    }
    return swahili ? QStringLiteral("arifa") : QStringLiteral("alerts");
}

// The routes a notification payload may open. alertDestinationFromProcessorPayload compares the
// trimmed route with this set, case included, and sends an unlisted one to a general screen. A
// route the backend starts to send has to be added here before it opens its own screen. The set is
// built on first use and lasts until the program ends, so the returned reference stays valid.
const QSet<QString> &knownAlertRoutes()
{
    static const QSet<QString> routes{
        QStringLiteral("/kyc_onboarding"),
        QStringLiteral("/harvest_batches"),
        QStringLiteral("/agrovet/register"),
        QStringLiteral("/agrovet/credits"),
        QStringLiteral("/exporter/register"),
        QStringLiteral("/exporter/consignment-readiness"),
        QStringLiteral("/aggregator/facility-invitations"),
        QStringLiteral("/aggregator/incoming-handoffs"),
        QStringLiteral("/aggregator/disputes"),
        QStringLiteral("/aggregator/processing-hub"),
        QStringLiteral("/aggregator/processing-workbench"),
        QStringLiteral("/aggregator/processing-runs"),
        QStringLiteral("/aggregator/mill-dispatch"),
        QStringLiteral("/aggregator/quality-releases"),
        QStringLiteral("/aggregator/facility-staff"),
        QStringLiteral("/aggregator/processing-notifications"),
        QStringLiteral("/aggregator/facility-access-review"),
        QStringLiteral("/aggregator/exporter-receipt-disputes"),
    };
    return routes;
}

// Gives none for a missing key, an invalid value or null, and text for everything else. Empty text
// stays empty text, so value_or at the callers replaces missing values and leaves empty ones
// alone. A number becomes its digits, 42 giving "42", while a value with no text form, such as a
// map, gives empty text.
std::optional<QString> textOf(const QVariantMap &row, const QString &key)
{
    const auto it = row.constFind(key);
    // A JSON null arrives as a valid QVariant that holds null, so isValid alone would let it
    // through as empty text.
    if (it == row.constEnd() || !it->isValid() || it->isNull())
        return std::nullopt;
    return it->toString();
}

// A missing or null value gives none without reaching the parser. Which texts count as a time is
// up to parseTimestamp.
std::optional<QDateTime> timeOf(const QVariantMap &row, const QString &key)
{
    const std::optional<QString> text = textOf(row, key);
    if (!text)
        return std::nullopt;
    return DispatchHistoryView::parseTimestamp(*text);
}

// Builds up to two kinds of work, KYC first and then the plot, plus a note while KYC is under
// review. The blocks are independent: a farmer under review who has no plots gets both the plot
// alert and the note.
QList<RoleAlertItem> farmerLocalAlerts(const FarmerFacts &facts, const QString &key)
{
    QList<RoleAlertItem> out;
    const NamedRouteDestination kyc = routeTo("/kyc_onboarding");
    if (facts.needsKycAlert) {
        // Both KYC variants share one id, such as "action:farmer:kyc:F1" for the key F1. A farmer
        // who moves from a first submission to corrections keeps the same alert with new wording.
        if (facts.access == FarmerAccessState::changesRequested) {
            out.append(localAlert(QStringLiteral("action:farmer:kyc:") + key, farmerKyc, AlertKind::action,
                                  AlertCategory::onboarding, AlertSeverity::warning,
                                  QStringLiteral("KYC corrections required"),
                                  QStringLiteral("Update your verification documents to unlock restricted features."),
                                  kyc));
        } else {
            out.append(localAlert(QStringLiteral("action:farmer:kyc:") + key, farmerKyc, AlertKind::action,
                                  AlertCategory::onboarding, AlertSeverity::actionRequired,
                                  QStringLiteral("Complete KYC verification"),
                                  QStringLiteral("Submit your identity and farm registration documents."), kyc));
        }
    }
    if (!facts.hasPlots) {
        // Tab 2 is the farmer's plot-mapping tab.
        if (!facts.needsKycAlert) {
            // With no KYC work open, the plot is the farmer's next step and gets actionRequired.
            // While KYC is open, the same id carries a warning and a text that puts KYC first.
            out.append(localAlert(QStringLiteral("action:farmer:plot:") + key, farmerPlot, AlertKind::action,
                                  AlertCategory::compliance, AlertSeverity::actionRequired,
                                  QStringLiteral("Map your farm plot"),
                                  QStringLiteral("Plot boundaries are required for EUDR compliance and traceability."),
                                  TabDestination{2}));
        } else {
            out.append(localAlert(QStringLiteral("action:farmer:plot:") + key, farmerPlot, AlertKind::action,
                                  AlertCategory::compliance, AlertSeverity::warning,
                                  QStringLiteral("Farm mapping still required"),
                                  QStringLiteral("After KYC, map your plot boundaries for EUDR compliance."),
                                  TabDestination{2}));
        }
    }
    // An event with no destination: it starts read and not actionable, because the farmer can only
    // wait.
    if (facts.access == FarmerAccessState::underReview) {
        out.append(localAlert(QStringLiteral("info:farmer:kyc_review:") + key, farmerKyc, AlertKind::event,
                              AlertCategory::enrollment, AlertSeverity::info, QStringLiteral("KYC under review"),
                              QStringLiteral("Your verification is being reviewed. No action is needed right now."),
                              NoActionDestination{}));
    }
    return out;
}

// Gives at most one alert. A started or missing application is work to do, a submitted one is
// information, and every other state gives an empty list.
QList<RoleAlertItem> aggregatorEnrollmentAlerts(AggregatorAccessState access, const QString &key)
{
    using S = AggregatorAccessState;
    if (access == S::draft || access == S::notStarted) {
        return {localAlert(QStringLiteral("action:aggregator:register:") + key, aggregatorEnrollment, AlertKind::action,
                           AlertCategory::enrollment, AlertSeverity::actionRequired,
                           QStringLiteral("Complete facility registration"),
                           QStringLiteral("Submit your collection facility application to unlock operations."),
                           routeTo("/aggregator/register"))};
    }
    if (access == S::underReview) {
        return {localAlert(QStringLiteral("info:aggregator:review:") + key, aggregatorEnrollment, AlertKind::event,
                           AlertCategory::enrollment, AlertSeverity::info, QStringLiteral("Facility approval pending"),
                           QStringLiteral("Your application is under review. Limited workspace access remains available."),
                           NoActionDestination{})};
    }
    return {};
}

// Gives at most one alert, and none for a state not named below.
QList<RoleAlertItem> agrovetLocalAlerts(AgrovetAccessState access, const QString &key)
{
    using S = AgrovetAccessState;
    // Requested changes take the same id and route as a first registration, since the same form
    // handles both; the title alone tells them apart.
    if (access == S::draft || access == S::notStarted || access == S::changesRequested) {
        const QString title = access == S::changesRequested ? QStringLiteral("Store registration needs updates")
                                                            : QStringLiteral("Complete store registration");
        return {localAlert(QStringLiteral("action:agrovet:register:") + key, agrovetEnrollment, AlertKind::action,
                           AlertCategory::enrollment, AlertSeverity::actionRequired, title,
                           QStringLiteral("Finish your Agrovet store profile to unlock catalog and credit workflows."),
                           routeTo("/agrovet/register"))};
    }
    if (access == S::underReview) {
        return {localAlert(QStringLiteral("info:agrovet:review:") + key, agrovetEnrollment, AlertKind::event,
                           AlertCategory::enrollment, AlertSeverity::info, QStringLiteral("Store approval pending"),
                           QStringLiteral("Your registration is under review. Limited dashboard access remains available."),
                           NoActionDestination{})};
    }
    return {};
}

// Gives at most one alert, and none for a state not named below.
QList<RoleAlertItem> exporterLocalAlerts(ExporterAccessState access, const QString &key)
{
    using S = ExporterAccessState;
    if (access == S::draft || access == S::notStarted) {
        return {localAlert(QStringLiteral("action:exporter:register:") + key, exporterEnrollment, AlertKind::action,
                           AlertCategory::enrollment, AlertSeverity::actionRequired,
                           QStringLiteral("Complete exporter registration"),
                           QStringLiteral("Submit your exporter application to unlock warehouse operations."),
                           routeTo("/exporter/register"))};
    }
    if (access == S::underReview) {
        return {localAlert(QStringLiteral("info:exporter:review:") + key, exporterEnrollment, AlertKind::event,
                           AlertCategory::enrollment, AlertSeverity::info,
                           QStringLiteral("Exporter application under review"),
                           QStringLiteral("Platform administrators are reviewing your application."),
                           NoActionDestination{})};
    }
    // A rejected application goes back to the registration form under the same id as a first one,
    // but as a warning, so the two states replace each other in the list instead of adding up.
    if (access == S::rejected) {
        return {localAlert(QStringLiteral("action:exporter:register:") + key, exporterEnrollment, AlertKind::action,
                           AlertCategory::enrollment, AlertSeverity::warning,
                           QStringLiteral("Exporter application needs updates"),
                           QStringLiteral("Review feedback and resubmit your exporter registration."),
                           routeTo("/exporter/register"))};
    }
    return {};
}

// Picks the screen for a processing notification. A listed route wins and takes one argument from
// the payload. Otherwise a payload with a lot opens the workbench, and one without opens the hub.
// For example, route " /aggregator/quality-releases " with consignment_id "C1" is trimmed, found
// in the set and opened with the argument C1.
AlertDestination alertDestinationFromProcessorPayload(const std::optional<QVariantMap> &payload)
{
    // No payload at all leads nowhere, while an empty one still reaches the hub at the end.
    if (!payload)
        return NoActionDestination{};
    const QString route = textOf(*payload, QStringLiteral("route")).value_or(QString()).trimmed();
    if (!route.isEmpty() && knownAlertRoutes().contains(route)) {
        QVariant arguments;
        // The order is the priority: with both a lot and a consignment present, the lot is passed.
        // The value keeps its own type, so the screen may receive a number as well as text. An
        // empty text counts as present and stops the search.
        for (const char *key : {"aggregate_lot_id", "member_phone", "consignment_id"}) {
            const QVariant value = payload->value(QString::fromLatin1(key));
            if (value.isValid() && !value.isNull()) {
                arguments = value;
                break;
            }
        }
        return NamedRouteDestination{route, arguments};
    }
    // This is reached without a route or with one that is not listed. The workbench opens without
    // an argument, so the lot id decides the screen but is not handed to it.
    const QVariant lot = payload->value(QStringLiteral("aggregate_lot_id"));
    if (lot.isValid() && !lot.isNull())
        return routeTo("/aggregator/processing-workbench");
    return routeTo("/aggregator/processing-hub");
}

// Maps one row of the unified feed. Intake rows lead to the harvest batches as information; all
// others are treated as processing notices, shown as warnings and routed by their payload. Missing
// fields get defaults, so a row with gaps still gives an item.
RoleAlertItem mapUnifiedRowToRoleAlertItem(const QVariantMap &row)
{
    const QString eventId = textOf(row, QStringLiteral("notification_event_id")).value_or(QString());
    const QString legacySource = textOf(row, QStringLiteral("legacy_source")).value_or(QString());
    std::optional<QVariantMap> payload;
    const QVariant rawPayload = row.value(QStringLiteral("payload"));
    // Anything but a map, JSON sent as text included, counts as no payload. An intake row then
    // opens the batches without an argument, and a processing row has no destination.
    if (rawPayload.typeId() == QMetaType::QVariantMap)
        payload = rawPayload.toMap();

    // Either mark is enough: the legacy source, or the type "intake_confirmed" on a row from some
    // other source.
    const bool intake = legacySource == QLatin1String(farmerIntakeEvents)
        || textOf(row, QStringLiteral("notification_type")).value_or(QString()) == QLatin1String("intake_confirmed");

    RoleAlertItem item;
    if (intake) {
        const std::optional<QString> batch = payload ? textOf(*payload, QStringLiteral("batch_id")) : std::nullopt;
        // An empty batch id is treated like a missing one, so the screen opens its general list
        // rather than looking for a batch with no id.
        if (batch && !batch->isEmpty())
            item.destination = routeTo("/harvest_batches", *batch);
        else
            item.destination = routeTo("/harvest_batches");
    } else {
        item.destination = alertDestinationFromProcessorPayload(payload);
    }
    // The prefix keeps feed items apart from the "action:" and "info:" ids of the other builders,
    // even where the rest is equal.
    item.id = QStringLiteral("unified:") + eventId;
    item.source = QString::fromLatin1(roleNotificationEvents);
    item.kind = AlertKind::event;
    item.category = intake ? AlertCategory::intake : AlertCategory::processing;
    item.severity = intake ? AlertSeverity::info : AlertSeverity::warning;
    item.title = textOf(row, QStringLiteral("title")).value_or(QStringLiteral("Notification"));
    item.body = textOf(row, QStringLiteral("body")).value_or(QString());
    item.occurredAt = timeOf(row, QStringLiteral("occurred_at"));
    // The presence of read_at decides, and its text is not parsed, so a timestamp in an odd format
    // still marks the item as read.
    item.isRead = textOf(row, QStringLiteral("read_at")).has_value();
    // Feed items are events, yet actionable, unlike the local events, which localAlert makes not
    // actionable.
    item.isActionable = true;

    const std::optional<QString> legacyId = textOf(row, QStringLiteral("legacy_id"));
    item.metadata.insert(QStringLiteral("notification_event_id"), eventId);
    item.metadata.insert(QStringLiteral("legacy_source"), legacySource);
    // The key is inserted even without a legacy id, with an invalid value, which textOf reads back
    // as none.
    item.metadata.insert(QStringLiteral("legacy_id"), legacyId ? QVariant(*legacyId) : QVariant());
    if (payload) {
        // The raw value is kept here, so a numeric batch id stays a number in the metadata, while
        // the destination above carries it as text.
        const QVariant batch = payload->value(QStringLiteral("batch_id"));
        if (batch.isValid() && !batch.isNull())
            item.metadata.insert(QStringLiteral("batch_id"), batch);
    }
    // The legacy id is repeated under a name that depends on the source itself, not on the intake
    // flag. A row that counts as intake by its type alone gets no event_id.
    if (legacySource == QLatin1String(processorNotifications))
        item.metadata.insert(QStringLiteral("notification_id"), legacyId ? QVariant(*legacyId) : QVariant());
    if (legacySource == QLatin1String(farmerIntakeEvents))
        item.metadata.insert(QStringLiteral("event_id"), legacyId ? QVariant(*legacyId) : QVariant());
    return item;
}

// Limits events to one facility without hiding those that name none. With scope F1, a row of F1 or
// without a facility is kept and a row of F2 is dropped.
bool shouldIncludeScopedEvent(const QVariantMap &row, const std::optional<QString> &scopeFacilityId)
{
    // No scope lets every row through. An empty scope is still a scope, and passes the rows that
    // name no facility.
    if (!scopeFacilityId)
        return true;
    const std::optional<QString> facility = textOf(row, QStringLiteral("facility_id"));
    if (!facility || facility->isEmpty())
        return true;
    return *facility == *scopeFacilityId;
}

// Sums up all pending invitations in one alert. Its id holds the caller's key and not the count,
// so going from one invitation to three changes the title but not the id.
QList<RoleAlertItem> invitationAlerts(const QList<QVariantMap> &rows, const QString &key)
{
    int pending = 0;
    for (const QVariantMap &row : rows) {
        const std::optional<QString> status = textOf(row, QStringLiteral("status"));
        // The status is compared in lower case, so "Pending" counts; a row without a status does
        // not.
        if (status && status->toLower() == QLatin1String("pending"))
            ++pending;
    }
    if (pending == 0)
        return {};
    const QString title = pending == 1 ? QStringLiteral("1 pending staff invitation")
                                       : QString::number(pending) + QStringLiteral(" pending staff invitations");
    return {remoteAction(QStringLiteral("action:aggregator:invitations:") + key, facilityInvitations,
                         AlertCategory::staff, AlertSeverity::actionRequired, title,
                         QStringLiteral("Review or revoke outstanding facility staff invitations."), std::nullopt,
                         routeTo("/aggregator/facility-invitations"), oneEntry("count", pending))};
}

// Gives one alert for each handoff that has an id, in the order of the rows.
QList<RoleAlertItem> handoffAlerts(const QList<QVariantMap> &rows)
{
    QList<RoleAlertItem> out;
    for (const QVariantMap &row : rows) {
        const QString id = firstId(row, "transfer_id", "internal_lot_transfer_id");
        // Without an id the alert could be neither told apart from others nor tied to its
        // transfer, so the row is skipped.
        if (id.isEmpty())
            continue;
        // The lot is nested in the row. When it is missing or not a map, toMap gives an empty map
        // and the label ends as "Processing lot".
        const QVariantMap lot = row.value(QStringLiteral("aggregate_lots")).toMap();
        QString label = textOf(lot, QStringLiteral("lot_code")).value_or(QString());
        // The second lookup tells a missing lot_code from an empty one: the lot's id replaces a
        // missing code, while an empty code stays empty.
        if (!textOf(lot, QStringLiteral("lot_code")))
            label = textOf(lot, QStringLiteral("aggregate_lot_id")).value_or(QStringLiteral("Processing lot"));
        out.append(remoteAction(QStringLiteral("action:handoff:") + id, incomingHandoffs, AlertCategory::inbound,
                                AlertSeverity::actionRequired, QStringLiteral("Incoming handoff awaiting acceptance"),
                                QStringLiteral("Review and accept or reject handoff for ") + label + QLatin1Char('.'),
                                timeOf(row, QStringLiteral("issued_at")), routeTo("/aggregator/incoming-handoffs"),
                                oneEntry("transfer_id", id)));
    }
    return out;
}

// Gives one critical alert for each dispute with an id. The body is the reason when the row has
// one, else the type and id of the disputed object, such as "lot • L7".
QList<RoleAlertItem> disputeAlerts(const QList<QVariantMap> &rows)
{
    QList<RoleAlertItem> out;
    for (const QVariantMap &row : rows) {
        const QString id = firstId(row, "dispute_id", "id");
        if (id.isEmpty())
            continue;
        QString body;
        if (const std::optional<QString> reason = textOf(row, QStringLiteral("reason")))
            body = *reason;
        else
            body = textOf(row, QStringLiteral("object_type")).value_or(QStringLiteral("Record")) + QStringLiteral(" • ")
                + textOf(row, QStringLiteral("object_id")).value_or(QString());
        out.append(remoteAction(QStringLiteral("action:dispute:") + id, facilityDisputes, AlertCategory::dispute,
                                AlertSeverity::critical, QStringLiteral("Open dispute requires attention"), body,
                                timeOf(row, QStringLiteral("opened_at")), routeTo("/aggregator/disputes"),
                                oneEntry("dispute_id", id)));
    }
    return out;
}

// Counts the requests still waiting in a list that is already loaded. An entry that is not a map
// becomes an empty map and is not counted.
int pendingListedCreditRequests(const QVariantList &requests)
{
    int count = 0;
    for (const QVariant &entry : requests) {
        const QVariantMap row = entry.toMap();
        std::optional<QString> status = textOf(row, QStringLiteral("status"));
        // approval_status is a stand-by for a missing status, not a second opinion: a row with
        // status "approved" and approval_status "pending" is not counted.
        if (!status)
            status = textOf(row, QStringLiteral("approval_status"));
        const QString word = status.value_or(QString()).toLower();
        if (word == QLatin1String("pending") || word == QLatin1String("pending_approval"))
            ++count;
    }
    return count;
}

// Takes a finished count, whether it came from the backend or from a list, and gives one summary
// alert. Zero or a negative number gives none.
QList<RoleAlertItem> creditRequestAlerts(int count, const QString &key)
{
    if (count <= 0)
        return {};
    const QString title = count == 1 ? QStringLiteral("1 credit request awaiting review")
                                     : QString::number(count) + QStringLiteral(" credit requests awaiting review");
    // Tab 2 is the agrovet operator's credits tab.
    return {remoteAction(QStringLiteral("action:agrovet:credits:") + key, creditRequests, AlertCategory::credit,
                         AlertSeverity::actionRequired, title,
                         QStringLiteral("Open credit requests to approve, adjust, or reject farmer applications."),
                         std::nullopt, TabDestination{2}, oneEntry("count", count))};
}

// Gives one alert for each dispatch with an id. The sender's name goes into the body when the row
// has it; otherwise a general sentence stands in.
QList<RoleAlertItem> dispatchAlerts(const QList<QVariantMap> &rows)
{
    QList<RoleAlertItem> out;
    for (const QVariantMap &row : rows) {
        const QString id = firstId(row, "dispatch_id", "id");
        if (id.isEmpty())
            continue;
        const std::optional<QString> origin = textOf(row, QStringLiteral("origin_facility_name"));
        const QString body = origin ? QStringLiteral("Receipt expected from ") + *origin + QLatin1Char('.')
                                    : QStringLiteral("Review and receive this warehouse dispatch.");
        // Tab 1 is the exporter's incoming tab.
        out.append(remoteAction(QStringLiteral("action:dispatch:") + id, exporterDispatches, AlertCategory::shipment,
                                AlertSeverity::actionRequired, QStringLiteral("Incoming dispatch awaiting receipt"), body,
                                timeOf(row, QStringLiteral("issued_at")), TabDestination{1}, oneEntry("dispatch_id", id)));
    }
    return out;
}

// Gives one critical alert for each quarantined receipt with an id. No time is passed on, so these
// items carry none even if the row holds one.
QList<RoleAlertItem> quarantineAlerts(const QList<QVariantMap> &rows)
{
    QList<RoleAlertItem> out;
    for (const QVariantMap &row : rows) {
        const QString id = firstId(row, "receipt_id", "id");
        if (id.isEmpty())
            continue;
        const QString body =
            textOf(row, QStringLiteral("reason")).value_or(QStringLiteral("Resolve quarantine before releasing inventory."));
        // Tab 3 is the exporter's quarantine tab.
        out.append(remoteAction(QStringLiteral("action:quarantine:") + id, exporterQuarantine, AlertCategory::quarantine,
                                AlertSeverity::critical, QStringLiteral("Quarantined receipt needs review"), body,
                                std::nullopt, TabDestination{3}, oneEntry("receipt_id", id)));
    }
    return out;
}

// Turns consignments that wait for the exporter into alerts. The status picks the title, and a
// returned consignment is a warning while the other three are actionRequired. Unlike the
// invitation status, it is compared exactly, so "Draft" would not match "draft".
QList<RoleAlertItem> consignmentAlerts(const QList<QVariantMap> &rows)
{
    QList<RoleAlertItem> out;
    for (const QVariantMap &row : rows) {
        const QString status = textOf(row, QStringLiteral("status")).value_or(QString());
        QString title;
        AlertSeverity severity = AlertSeverity::actionRequired;
        if (status == QLatin1String("draft")) {
            title = QStringLiteral("Draft consignment needs readiness");
        } else if (status == QLatin1String("review_returned")) {
            title = QStringLiteral("Consignment returned for corrections");
            severity = AlertSeverity::warning;
        } else if (status == QLatin1String("ready_for_approval")) {
            title = QStringLiteral("Consignment ready for manager review");
        } else if (status == QLatin1String("approved_for_dispatch")) {
            title = QStringLiteral("Consignment awaiting DDS preparation");
        } else {
            // Any other status, a missing one included, means there is nothing for the exporter to
            // do, and the row is left out.
            continue;
        }
        const QString id = textOf(row, QStringLiteral("exporter_consignment_id")).value_or(QString());
        if (id.isEmpty())
            continue;
        const std::optional<QString> reference = textOf(row, QStringLiteral("consignment_reference"));
        const QString body = reference ? QStringLiteral("Consignment ") + *reference + QStringLiteral(" requires your attention.")
                                       : QStringLiteral("Open consignment readiness or review workflow.");
        QVariantMap metadata;
        // The id goes into the metadata as well as the route argument, so code that holds the item
        // can find the consignment without taking the destination apart.
        metadata.insert(QStringLiteral("consignment_id"), id);
        metadata.insert(QStringLiteral("status"), status);
        out.append(remoteAction(QStringLiteral("action:consignment:") + id, exporterConsignments,
                                AlertCategory::compliance, severity, title, body,
                                timeOf(row, QStringLiteral("updated_at")),
                                routeTo("/exporter/consignment-readiness", id), metadata));
    }
    return out;
}

} // namespace AlertSources
