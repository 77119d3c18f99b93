// The account's role enrolments: loaded from the backend when it can be asked, else from
// the per-phone cache in the preferences; the lists derived from them; and the changes
// the client makes (start, abandon a draft, focus the onboarding context).
#include "services/app_state.h"

#include "platform/clock.h"
#include "platform/preferences.h"
#include "services/auth/auth_support.h"
#include "services/auth/shared_completion.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "utils/awaited.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace {

// 30 seconds, measured in milliseconds.
constexpr qint64 kRecentWorkspaceCheckMs = 30 * 1000;

// A phone spelling follows this prefix. Writes use the normalized phone; reads also try two other
// spellings.
const QString kCachePrefix = QStringLiteral("user_role_enrollments_");

QString statusWordOf(const std::optional<QVariantMap> &row)
{
    return row ? AccessStates::statusWord(*row) : QString();
}

// The member names of a JSON object text in the order they are written (the parsed
// object sorts them; the enrolment order matters).
QStringList memberOrder(const QString &json)
{
    // Walks the text once, tracking the nesting depth. For {"b":{"x":1},"a":{}} the result is b,
    // a: x sits at depth 2 and is left out.
    QStringList names;
    int depth = 0;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const QChar c = json.at(i);
        if (c == QLatin1Char('"')) {
            qsizetype end = i + 1;
            // An escape takes two characters, so in "a\"b" the inner quote does not end the
            // string. Brackets inside strings are never counted, since the walk jumps over the
            // whole literal.
            while (end < json.size() && json.at(end) != QLatin1Char('"'))
                end += json.at(end) == QLatin1Char('\\') ? 2 : 1;
            qsizetype next = end + 1;
            while (next < json.size() && json.at(next).isSpace())
                ++next;
            // A string is a member name only if a colon follows, with or without spaces before it;
            // otherwise it is a value.
            if (depth == 1 && next < json.size() && json.at(next) == QLatin1Char(':')) {
                const QString raw = json.mid(i, end - i + 1);
                // The name is decoded by the JSON parser in a one-element array, so that escapes
                // give the same key the parsed object uses.
                const QJsonDocument doc = QJsonDocument::fromJson((QLatin1Char('[') + raw + QLatin1Char(']')).toUtf8());
                names.append(doc.array().at(0).toString());
            }
            i = end;
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            --depth;
        }
    }
    return names;
}

// The object is put together by hand in the order of the map's keys, because QJsonObject would
// sort the roles. Each single row may be sorted; only the order of the roles counts.
QString encodeMap(const EnrollmentMap &map)
{
    QStringList members;
    for (const QString &role : map.keys()) {
        const QByteArray row = QJsonDocument(QJsonObject::fromVariantMap(*map.value(role))).toJson(QJsonDocument::Compact);
        const QByteArray name = QJsonDocument(QJsonArray{role}).toJson(QJsonDocument::Compact);
        members.append(QString::fromUtf8(name.mid(1, name.size() - 2)) + QLatin1Char(':') + QString::fromUtf8(row));
    }
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Fills `map` from the cache text; throws when the text is not a JSON object.
void decodeInto(EnrollmentMap &map, const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw std::runtime_error("The stored role enrolments are not a JSON object.");
    const QJsonObject object = doc.object();
    // Emptied only after the text has been accepted, so a text that is not an object leaves the
    // rows in memory as they were.
    map.clear();
    for (const QString &role : memberOrder(text)) {
        const QJsonValue value = object.value(role);
        // Entries that are not objects are dropped, and a name written twice is inserted once.
        if (value.isObject() && !map.contains(role))
            map.insert(role, value.toObject().toVariantMap());
    }
}

} // namespace

std::optional<QVariantMap> AppStateAuth::enrollmentFor(UserRole role) const
{
    return core().enrollmentForRole(role);
}

bool AppStateAuth::isWorkspaceEligible(UserRole role) const
{
    return core().isRoleWorkspaceEligible(role);
}

QList<UserRole> AppStateAuth::workspaceRoles() const
{
    return core().workspaceRoleList();
}

bool AppStateAuth::isMultiRole() const
{
    return workspaceRoles().size() > 1;
}

// Farmer is left out on purpose, which is also why abandonDraftRole turns that role away before it
// relies on this list.
QList<UserRole> AppStateAuth::incompleteDraftRoles() const
{
    QList<UserRole> roles;
    for (const UserRole role : core().assignedRoles) {
        if (role != UserRole::farmer && statusWordOf(enrollmentFor(role)) == QLatin1String("draft"))
            roles.append(role);
    }
    return roles;
}

// Gives the first assigned role, in list order, whose row shows unfinished onboarding. Unlike
// incompleteDraftRoles it includes the farmer, the in_progress status and a row without a status
// word.
std::optional<UserRole> AppStateAuth::roleNeedingOnboardingResume() const
{
    for (const UserRole role : core().assignedRoles) {
        const std::optional<QVariantMap> row = enrollmentFor(role);
        // An assigned role without a row says nothing about its progress, so it is skipped rather
        // than resumed.
        if (!row)
            continue;
        const QString word = statusWordOf(row);
        if (word.isEmpty() || word == QLatin1String("draft") || word == QLatin1String("in_progress"))
            return role;
    }
    return std::nullopt;
}

bool AppStateAuth::isFarmerKycReadinessRestricted() const
{
    const FarmerAccessState state = AccessStates::farmerFrom(enrollmentFor(UserRole::farmer));
    return state == FarmerAccessState::draft || state == FarmerAccessState::notStarted;
}

bool AppStateAuth::isRoleAuthorized() const
{
    return core().roleAuthorized;
}

int AppStateAuth::facilityWorkspaceLoadingCount() const
{
    return core().facilityWorkspaceLoadsInFlight;
}

// A check counts for the phone it was made for. After a change of account the phones differ and
// the answer is false, however fresh the time is.
bool AppStateAuth::hasRecentFacilityWorkspaceAccessCheck() const
{
    const AppState &s = core();
    if (!s.workspaceAccessCheckedAt.isValid())
        return false;
    if (s.workspaceAccessCheckedPhone != normalizePhone(s.userPhone()))
        return false;
    return s.workspaceAccessCheckedAt.msecsTo(Clock::current().now()) <= kRecentWorkspaceCheckMs;
}

// A plain load runs on its own each time. A load that also refreshes the facility access is
// shared: the first caller does the work, and those arriving meanwhile wait for its completion
// instead of starting another.
QCoro::Task<> AppStateAuth::loadUserEnrollments(bool refreshFacilityWorkspaceAccess, bool showFacilityWorkspaceLoading)
{
    AppState &s = core();
    if (!refreshFacilityWorkspaceAccess) {
        co_await runEnrollmentLoad(false, false);
        co_return;
    }
    if (pendingWorkspaceEnrollmentLoad) {
        // A copy of the shared pointer keeps the completion alive while waiting, even after the
        // running load has reset the member.
        const std::shared_ptr<SharedCompletion> running = pendingWorkspaceEnrollmentLoad;
        if (!showFacilityWorkspaceLoading) {
            co_await running->wait();
            co_return;
        }
        // A joining caller that wants the loading state holds its own count, since the running
        // load may have been started without one. Listeners hear only of the step from 0 to 1.
        if (s.facilityWorkspaceLoadsInFlight++ == 0)
            s.notifyListeners();
        co_await running->wait();
        s.facilityWorkspaceLoadsInFlight = std::max(0, s.facilityWorkspaceLoadsInFlight - 1);
        s.notifyListeners();
        co_return;
    }
    const auto mine = std::make_shared<SharedCompletion>();
    // Stored before the first await; otherwise a second caller could slip in and start a load of
    // its own.
    pendingWorkspaceEnrollmentLoad = mine;
    co_await runEnrollmentLoad(true, showFacilityWorkspaceLoading);
    // The member is cleared before the waiters are released, so one that asks again at once starts
    // a new load. The comparison leaves a newer load's entry alone.
    if (pendingWorkspaceEnrollmentLoad == mine)
        pendingWorkspaceEnrollmentLoad.reset();
    mine->finish();
}

// Fills the map from the cache first, then replaces it with the server's rows when there is a
// connected session. A failure in either step is logged and not passed on, so callers have to look
// at the resulting state to learn whether a role is there.
QCoro::Task<> AppStateAuth::runEnrollmentLoad(bool refreshFacilityWorkspaceAccess, bool showFacilityWorkspaceLoading)
{
    AppState &s = core();
    const QString phone = s.userPhone();
    // Leaves before the loading count is raised, so there is nothing to lower again.
    if (phone.isEmpty())
        co_return;
    if (showFacilityWorkspaceLoading && s.facilityWorkspaceLoadsInFlight++ == 0)
        s.notifyListeners();
    if (refreshFacilityWorkspaceAccess) {
        s.hasFacilityStaffWorkspaceAccess = false;
        s.isFacilityManager = false;
        s.facilityRoles.clear();
        s.departmentDuties.clear();
        // The facility's type and currency are read again only from the backend: a device
        // that cannot ask (offline, or with no backend) keeps the ones it knows, so that a
        // marketing warehouse does not turn into a facility of no type until it is online.
        if (s.isSupabaseActive() && s.isOnline && s.hasCurrentSupabasePhoneSession()) {
            s.activePrimaryFacilityType.clear();
            s.operatingCurrency = QStringLiteral("KES");
        }
    }

    const QString normalized = normalizePhone(phone);
    const QString withoutPlus = normalized.startsWith(QLatin1Char('+')) ? normalized.mid(1) : normalized;
    bool checkRan = false;
    std::exception_ptr failure;
    try {
        if (s.preferences) {
            // The normalized phone is tried first, then the same number without its plus sign,
            // then the phone as the state holds it. A later spelling is read only when the earlier
            // key does not exist; an empty text under an earlier key ends the search.
            std::optional<QString> cached = s.preferences->string(kCachePrefix + normalized);
            if (!cached)
                cached = s.preferences->string(kCachePrefix + withoutPlus);
            if (!cached)
                cached = s.preferences->string(kCachePrefix + phone);
            if (cached && !cached->isEmpty())
                decodeInto(s.enrollmentsByRole, *cached);
        }

        const QString accountId = AuthSupport::sessionUserId();
        if (s.isSupabaseActive() && s.isOnline && s.hasCurrentSupabasePhoneSession() && !accountId.isEmpty()) {
            const QJsonArray rows = co_await AuthSupport::client()
                                        .from(QStringLiteral("user_role_enrollments"))
                                        .select(QStringLiteral("role, status, onboarding_step, submitted_at, updated_at"))
                                        .eq(QStringLiteral("account_id"), accountId)
                                        .rows();
            // Collected apart from the live map, so a request that fails leaves the cached rows in
            // place.
            EnrollmentMap loaded;
            for (const QJsonValue &value : rows) {
                const QVariantMap row = value.toObject().toVariantMap();
                const QString role = row.value(QStringLiteral("role")).toString();
                if (role.isEmpty())
                    continue;
                // The server's keys over what the device holds for the role (the facility
                // application's details, the onboarding step).
                QVariantMap merged = loaded.value(role).value_or(s.enrollmentsByRole.value(role).value_or(QVariantMap{}));
                // If the device holds status draft and a facility type, and the server sends only
                // status approved, the merged row has approved and still the facility type. A
                // second row for the same role is laid over the first.
                for (auto it = row.constBegin(); it != row.constEnd(); ++it)
                    merged.insert(it.key(), it.value());
                loaded.insert(role, merged);
            }
            // The map is replaced as a whole: a role the server no longer returns disappears, even
            // if the cache had it.
            s.enrollmentsByRole = loaded;
            if (s.preferences) {
                s.preferences->setValue(kCachePrefix + normalized, encodeMap(s.enrollmentsByRole));
                // Removes copies under other spellings, so that old rows cannot be read later
                // through the fallback above. The key just written is spared.
                for (const QString &spelling : getPhoneVariations(phone)) {
                    if (spelling != normalized)
                        s.preferences->remove(kCachePrefix + spelling);
                }
            }
            if (refreshFacilityWorkspaceAccess && !s.enrollmentsByRole.isEmpty()
                && !hasRecentFacilityWorkspaceAccessCheck()) {
                co_await s.refreshFacilityWorkspaceAccessFromServer();
                // Set only after the refresh has returned; if it throws, the time stamp below
                // stays as it was and the next load may ask again.
                checkRan = true;
            }
            co_await s.refreshComplianceOfficerStatus();
            // After the cache is written: the facility type comes from the application, not
            // from the cached row.
            co_await copyApplicationFacilityType();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCWarning(lcSignIn).noquote() << QStringLiteral("Error loading user enrollments: ") + AuthSupport::describe(failure);

    // Stands after the handler, so the count goes down after a failed load too. It is never taken
    // below zero.
    if (showFacilityWorkspaceLoading)
        s.facilityWorkspaceLoadsInFlight = std::max(0, s.facilityWorkspaceLoadsInFlight - 1);
    if (checkRan) {
        // The time and the phone belong together, since hasRecentFacilityWorkspaceAccessCheck
        // needs both.
        s.workspaceAccessCheckedAt = Clock::current().now();
        s.workspaceAccessCheckedPhone = normalized;
    }
    // Runs for cached rows as well as for fresh ones, because the KYC status is worked out from
    // what the state now holds.
    if (s.hasFarmerEnrollment() && !s.sessionPhone.isEmpty()) {
        const QString effective = s.resolveEffectiveKycStatus();
        if (effective != s.kycStatus)
            s.kycStatus = effective;
        co_await s.refreshFarmerPolicyCredit(false);
    }
    s.notifyListeners();
}

// Adds the facility type from the account's own application to the aggregator row in memory. A
// role that is missing or still a draft is left alone, and so is the row when the application has
// no type.
QCoro::Task<> AppStateAuth::copyApplicationFacilityType()
{
    AppState &s = core();
    const QString role = UserRole(UserRole::aggregator).name();
    const std::optional<QVariantMap> entry = s.enrollmentsByRole.value(role);
    if (!entry || AccessStates::aggregatorFrom(entry) == AggregatorAccessState::draft)
        co_return;
    const std::optional<QVariantMap> application = co_await s.loadOwnAggregatorFacilityApplication();
    const QString type = application ? application->value(QStringLiteral("primary_facility_type")).toString().trimmed()
                                     : QString();
    if (type.isEmpty())
        co_return;
    // The entry may have changed while the application was read: copy into what is there now.
    std::optional<QVariantMap> current = s.enrollmentsByRole.value(role);
    if (!current)
        co_return;
    current->insert(QStringLiteral("primary_facility_type"), type);
    s.enrollmentsByRole.insert(role, *current);
}

// Changes the row in memory and rewrites the whole cache entry, so both hold the same set of
// roles.
void AppStateAuth::recordRoleEnrollment(const QString &role, const QVariantMap &entry)
{
    AppState &s = core();
    s.enrollmentsByRole.insert(role, entry);
    if (s.preferences)
        s.preferences->setValue(kCachePrefix + normalizePhone(s.userPhone()), encodeMap(s.enrollmentsByRole));
}

// Forgets the stored rows of one phone under each of its spellings. The rows in memory go only if
// they belong to that phone; clearing another account's cache leaves the current one untouched.
QCoro::Task<> AppStateAuth::clearEnrollmentCacheForPhone(QString phone)
{
    AppState &s = core();
    if (phone.isEmpty())
        co_return;
    if (s.preferences) {
        for (const QString &spelling : getPhoneVariations(phone))
            s.preferences->remove(kCachePrefix + spelling);
    }
    if (phoneDigits(s.userPhone()) == phoneDigits(phone))
        s.enrollmentsByRole.clear();
}

// The order matters: the rows are loaded, the assigned roles are rebuilt from them, and only then
// can the workspace list show whether the facility access has to be checked. The role is chosen
// last, from all of that.
QCoro::Task<std::optional<UserRole>> AppStateAuth::hydrateAuthorizedRoleForRouting()
{
    AppState &s = core();
    co_await loadUserEnrollments(false, false);
    s.refreshAssignedRolesFromEnrollments();
    const QList<UserRole> workspace = workspaceRoles();
    if ((workspace.contains(UserRole::aggregator) || workspace.contains(UserRole::agrovet))
        && !hasRecentFacilityWorkspaceAccessCheck()) {
        // The failure comes back as a value and is logged, so routing goes on with the access
        // already known.
        const std::exception_ptr failure = co_await Awaited::failureOf(s.refreshFacilityWorkspaceAccessFromServer());
        if (failure)
            qCWarning(lcSignIn).noquote() << QStringLiteral("[AuthRole] Facility workspace refresh during routing failed: ")
                    + AuthSupport::describe(failure);
    }
    co_return co_await s.applyAuthorizedRoleFromEnrollments();
}

// Makes an enrolled role the current one. The assigned roles are rebuilt first, so a role added or
// removed by the last load is judged by the rows held now. An unknown role changes neither the
// current role nor the authorization.
QCoro::Task<bool> AppStateAuth::focusEnrollmentRole(UserRole role)
{
    AppState &s = core();
    s.refreshAssignedRolesFromEnrollments();
    if (!s.assignedRoles.contains(role)) {
        qCInfo(lcSignIn).noquote() << QStringLiteral("[AuthRole] Cannot focus ") + role.name()
                + QStringLiteral("; enrollment not found.");
        co_return false;
    }
    s.currentRole = role;
    s.roleAuthorized = true;
    qCInfo(lcSignIn).noquote() << QStringLiteral("[AuthRole] Focused onboarding context on ") + role.name() + QLatin1Char('.');
    s.notifyListeners();
    co_return true;
}

// A role that is already enrolled is only focused, which works offline too. A new one is created
// by the backend, so it needs a connected session and counts as started only once the reloaded
// rows contain it.
QCoro::Task<bool> AppStateAuth::startRoleEnrollment(UserRole role)
{
    AppState &s = core();
    s.refreshAssignedRolesFromEnrollments();
    if (s.assignedRoles.contains(role))
        co_return co_await focusEnrollmentRole(role);
    if (!s.isSupabaseActive() || !s.isOnline || !s.hasCurrentSupabasePhoneSession()) {
        qCInfo(lcSignIn).noquote() << QStringLiteral("[AuthRole] Cannot start ") + role.name()
                + QStringLiteral(" enrolment without an authenticated online session.");
        co_return false;
    }
    std::exception_ptr failure;
    try {
        co_await AuthSupport::client().rpc(QStringLiteral("bootstrap_current_role"),
                                           AuthSupport::oneParam("p_role", role.name()));
        // The load swallows its own errors, so the check of assignedRoles below is what shows
        // whether the new row arrived.
        co_await loadUserEnrollments(false, false);
        s.refreshAssignedRolesFromEnrollments();
        if (s.assignedRoles.contains(role))
            co_return co_await focusEnrollmentRole(role);
        qCWarning(lcSignIn).noquote() << QStringLiteral("[AuthRole] ") + role.name()
                + QStringLiteral(" bootstrap completed but enrollment was not loaded.");
        co_return false;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString text = AuthSupport::describe(failure);
    qCWarning(lcSignIn).noquote() << QStringLiteral("[AuthRole] Failed to start ") + role.name()
            + QStringLiteral(" enrolment: ") + text;
    qCWarning(lcSignIn).noquote() << "[AuthRole] enrolment stack" << text;
    co_return false;
}

// True means the role is no longer among the drafts after the backend call and a fresh hydration;
// a call that throws gives false.
QCoro::Task<bool> AppStateAuth::abandonDraftRole(UserRole role)
{
    AppState &s = core();
    // incompleteDraftRoles never lists the farmer, so without this exit the last line would report
    // success for it.
    if (role == UserRole::farmer)
        co_return false;
    if (!s.isSupabaseActive() || !s.isOnline || !s.hasCurrentSupabasePhoneSession())
        co_return false;
    std::exception_ptr failure;
    try {
        co_await AuthSupport::client().rpc(QStringLiteral("abandon_draft_role"), AuthSupport::oneParam("p_role", role.name()));
        co_await s.hydrateAuthorizedRole();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString text = AuthSupport::describe(failure);
        qCWarning(lcSignIn).noquote() << QStringLiteral("[AuthRole] Failed to abandon ") + role.name() + QStringLiteral(": ")
                + text;
        qCWarning(lcSignIn).noquote() << "[AuthRole] abandon stack" << text;
        co_return false;
    }
    // Judged by the reloaded rows and not by the call alone: if the role still shows as a draft,
    // the answer is false although nothing was thrown.
    co_return !incompleteDraftRoles().contains(role);
}
