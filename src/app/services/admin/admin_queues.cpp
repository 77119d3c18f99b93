// The five review queues of the approvals workspace and their counts.

#include "services/app_state.h"
#include "utils/json_numbers.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "utils/state_error.h"
#include "utils/word_match.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>

// Loads the review queues as lists of maps and keeps the number of entries per queue in the shared
// AppState. Some queues come from backend procedures and others from table queries, and the status
// filter is applied by the procedure, by the query or on the received rows accordingly. The counts
// are replaced as a whole once an answer has been read completely, so a failed refresh leaves the
// previous ones standing. The total is summed from those held counts and needs no request.
Q_LOGGING_CATEGORY(lcAdmin, "kavendu.admin")

namespace {

SupabaseClient &adminClient()
{
    return Backend::requiredClient(QStringLiteral("The backend client is not initialised."));
}

QJsonObject adminFilterParam(const QString &filter)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_status_filter"), filter);
    return params;
}

// A procedure's list, each element copied into a map; anything but a list is no rows.
QList<QVariantMap> adminRowsOfList(const QJsonValue &answer)
{
    QList<QVariantMap> rows;
    if (!answer.isArray())
        return rows;
    for (const QJsonValue &entry : answer.toArray()) {
        // One element that is not an object fails the whole list, including the rows already
        // copied, so a caller gets a complete list or an exception.
        if (!entry.isObject())
            throw StateError(QStringLiteral("A review queue row is not a record."));
        rows.append(entry.toObject().toVariantMap());
    }
    return rows;
}

// Wrapped as a JSON value so that table rows pass the same record check as a procedure's answer.
QList<QVariantMap> adminRowsOfTable(const QJsonArray &rows)
{
    return adminRowsOfList(QJsonValue(rows));
}

QVariantList adminWords(std::initializer_list<const char *> words)
{
    QVariantList out;
    for (const char *word : words)
        out.append(QString::fromLatin1(word));
    return out;
}

// The condition a table queue adds on its status column; none for "all".
void adminApplyStatusFilter(PostgrestQuery &query, const QString &column, const QString &filter, bool processorGroups)
{
    // The normalised word only picks the group. " Pending " therefore selects submitted,
    // under_review and pending, plus renewal_pending when processorGroups is set.
    const QString word = filter.trimmed().toLower();
    if (word == QLatin1String("all"))
        return;
    if (word == QLatin1String("pending")) {
        query.in(column, processorGroups ? adminWords({"submitted", "under_review", "renewal_pending", "pending"})
                                         : adminWords({"submitted", "under_review", "pending"}));
    } else if (word == QLatin1String("verified") || word == QLatin1String("active")) {
        query.in(column, processorGroups ? adminWords({"approved", "verified", "active"})
                                         : adminWords({"verified", "active"}));
    } else if (word == QLatin1String("changes_requested")) {
        query.in(column, adminWords({"changes_requested", "revision_requested"}));
    } else if (word == QLatin1String("rejected")) {
        query.in(column, adminWords({"rejected", "declined"}));
    } else {
        query.eq(column, filter); // as passed in, neither trimmed nor lower-cased
    }
}

// Expects the word already trimmed and lower-cased, as loadExporterApplicationReviewQueue passes
// it; "Pending" would match no group. The groups are those of the processor table filter, with
// "changes requested" written with a space accepted as well.
bool adminExporterRowMatches(const QVariantMap &row, const QString &word)
{
    const QVariant value = row.value(QStringLiteral("status"));
    // Tested before the status, so that rows without one still appear under "all".
    if (word == QLatin1String("all"))
        return true;
    if (!value.isValid() || value.isNull())
        return false; // a row without a status is in no group
    const QString status = value.toString().toLower();
    const auto among = [&status](std::initializer_list<const char *> words) { return WordMatch::isOneOf(status, words); };
    if (word == QLatin1String("pending"))
        return among({"submitted", "under_review", "renewal_pending", "pending"});
    if (word == QLatin1String("verified") || word == QLatin1String("active"))
        return among({"approved", "verified", "active"});
    if (word == QLatin1String("changes_requested"))
        return among({"changes_requested", "changes requested", "revision_requested"});
    if (word == QLatin1String("rejected"))
        return among({"rejected", "declined"});
    // A word outside the groups must equal the status itself: "draft" selects the rows whose
    // status is "Draft" or "draft".
    return status == word;
}

// The new counts of a map answer; throws for a value that is present but not a number.
QMap<QString, int> adminCountsOf(const QJsonObject &answer)
{
    QMap<QString, int> counts;
    // Driven by the known keys and not by the answer: a queue missing from the answer counts 0,
    // and an unknown key in it is ignored.
    for (const QString &key : AppStateAdmin::adminQueueKeys()) {
        const QJsonValue value = answer.value(key);
        if (value.isUndefined() || value.isNull())
            counts.insert(key, 0);
        // Within ±100,000,000 so that the total of every queue still fits an int.
        else if (const std::optional<qint64> count = JsonNumbers::wholeNumber(value, -100'000'000, 100'000'000))
            counts.insert(key, int(*count));
        else if (value.isDouble())
            throw StateError(QStringLiteral("The count of ") + key + QStringLiteral(" is out of range."));
        else
            throw StateError(QStringLiteral("The count of ") + key + QStringLiteral(" is not a number."));
    }
    return counts;
}

} // namespace

// An unchecked downcast: it holds only while the object is the AppStateAdmin part of an AppState.
// The methods here reach the shared fields and backendRpc through it.
AppState &AppStateAdmin::adminCore()
{
    return static_cast<AppState &>(*this);
}

const AppState &AppStateAdmin::adminCore() const
{
    return static_cast<const AppState &>(*this);
}

const QStringList &AppStateAdmin::adminQueueKeys()
{
    // adminCountsOf and resetAdminQueueCounts both loop over this list, so a key added here is
    // counted and reset without further change. With at most 100,000,000 per queue, the five add
    // up to 500,000,000, and up to 21 keys would fit an int.
    static const QStringList keys{QStringLiteral("aggregators"), QStringLiteral("agrovets"), QStringLiteral("exporters"),
                                  QStringLiteral("processors"), QStringLiteral("duvevor")};
    return keys;
}

// The filter goes to the procedure exactly as passed in, and the rows come back already selected.
QCoro::Task<QList<QVariantMap>> AppStateAdmin::loadFarmerKycReviewQueue(QString statusFilter)
{
    AppState &s = adminCore();
    const QJsonObject params = adminFilterParam(statusFilter);
    const QJsonValue answer = co_await s.backendRpc(QStringLiteral("list_farmer_kyc_review_queue"), params);
    co_return adminRowsOfList(answer);
}

QCoro::Task<QList<QVariantMap>> AppStateAdmin::loadProcessorReviewQueue(QString statusFilter)
{
    // Anyone but a platform administrator gets an empty queue, without a request and without an
    // error.
    if (!adminCore().isPlatformAdmin)
        co_return QList<QVariantMap>();
    PostgrestQuery query = adminClient().from(QStringLiteral("facility_processor_applications"));
    // PostgREST nests the joined facility in each row, so its name is found under trace_facilities
    // and not at the top level.
    query.select(QStringLiteral("*, trace_facilities(facility_name)"));
    adminApplyStatusFilter(query, QStringLiteral("status"), statusFilter, true);
    query.order(QStringLiteral("submitted_at"), false);
    const QJsonArray rows = co_await query.rows();
    co_return adminRowsOfTable(rows);
}

// The procedure is called without a filter, so the whole list is fetched and sorted out here. The
// filter is read after the wait, which is why it is taken by value: the coroutine keeps its own
// copy.
QCoro::Task<QList<QVariantMap>> AppStateAdmin::loadExporterApplicationReviewQueue(QString statusFilter)
{
    AppState &s = adminCore();
    if (!s.isPlatformAdmin)
        co_return QList<QVariantMap>();
    const QJsonValue answer = co_await s.backendRpc(QStringLiteral("list_current_exporter_applications"));
    const QString word = statusFilter.trimmed().toLower();
    QList<QVariantMap> selected;
    for (const QVariantMap &row : adminRowsOfList(answer)) {
        if (adminExporterRowMatches(row, word))
            selected.append(row);
    }
    co_return selected;
}

QCoro::Task<QList<QVariantMap>> AppStateAdmin::loadAgrovetRegistrationQueue(QString statusFilter)
{
    AppState &s = adminCore();
    if (!s.isPlatformAdmin)
        co_return QList<QVariantMap>();
    // Here the procedure does the filtering, so the word is sent unchanged.
    const QJsonObject params = adminFilterParam(statusFilter);
    const QJsonValue answer = co_await s.backendRpc(QStringLiteral("list_agrovet_registration_queue"), params);
    co_return adminRowsOfList(answer);
}

QCoro::Task<QList<QVariantMap>> AppStateAdmin::loadAggregatorFacilityReviewQueue(QString statusFilter)
{
    const AppState &s = adminCore();
    // The two checks answer differently and in this order: without the compliance role the call
    // throws, while a compliance officer who is no platform administrator gets an empty list.
    if (!s.isComplianceOfficer)
        throw StateError(complianceOfficerRequiredMessage());
    if (!s.isPlatformAdmin)
        co_return QList<QVariantMap>();
    PostgrestQuery query = adminClient().from(QStringLiteral("aggregator_facilities"));
    query.select(QStringLiteral("facility_id, operator_phone, business_name, owner_name, county, storage_capacity_mt, "
                                "commodities, kra_pin, permit_number, primary_facility_type, verification_status, "
                                "updated_at"));
    // This table keeps its status in verification_status and uses the shorter groups, so "pending"
    // leaves renewal_pending out and "verified" leaves approved out.
    adminApplyStatusFilter(query, QStringLiteral("verification_status"), statusFilter, false);
    query.order(QStringLiteral("updated_at"), false);
    const QJsonArray rows = co_await query.rows();
    co_return adminRowsOfTable(rows);
}

// Gives the caller the counts held at the end, new or old. When the backend is inactive or offline
// no request is made. A failed call or an unreadable count ends as a logged warning and not as an
// exception, so the result alone does not tell whether the refresh worked.
QCoro::Task<QMap<QString, int>> AppStateAdmin::refreshAdminQueueCounts()
{
    AppState &s = adminCore();
    // The held counts are returned through a copy: returning the member itself from a
    // coroutine moves it out of the state with this compiler.
    if (!s.isSupabaseActive() || !s.isOnline) {
        QMap<QString, int> unchanged = s.adminQueueCounts;
        co_return unchanged;
    }
    std::exception_ptr failure;
    try {
        const QJsonValue answer = co_await s.backendRpc(QStringLiteral("list_admin_queue_counts"));
        if (answer.isObject()) {
            // adminCountsOf throws before the assignment, so a half-read answer never reaches the
            // state. Listeners are told after the new counts are in place.
            s.adminQueueCounts = adminCountsOf(answer.toObject());
            s.notifyListeners();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCWarning(lcAdmin).noquote() << QStringLiteral("[AdminPortal] Error loading queue counts: ")
                                            + AppState::describe(failure);
    QMap<QString, int> held = s.adminQueueCounts;
    co_return held;
}

// Counts of 3, 0, 2, 1 and 0 give 6.
int AppStateAdmin::totalPendingAdminApprovals() const
{
    int total = 0;
    for (int count : adminCore().adminQueueCounts)
        total += count;
    return total;
}

QString AppStateAdmin::complianceFacilityNamesLabel() const
{
    QStringList names;
    for (const QVariant &entry : adminCore().complianceFacilities) {
        const QVariant name = entry.toMap().value(QStringLiteral("facility_name"));
        // Missing and blank names are skipped, so "North", " " and " South " give "North, South".
        // Equal names are not merged.
        const QString text = name.isNull() ? QString() : name.toString().trimmed();
        if (!text.isEmpty())
            names.append(text);
    }
    if (names.isEmpty())
        return QStringLiteral("Assigned Facility");
    return names.join(QStringLiteral(", "));
}

// Replaces the whole map, so a key outside adminQueueKeys disappears too. Listeners are not
// notified from here.
void AppStateAdmin::resetAdminQueueCounts()
{
    AppState &s = adminCore();
    QMap<QString, int> zeros;
    for (const QString &key : adminQueueKeys())
        zeros.insert(key, 0);
    s.adminQueueCounts = zeros;
}
