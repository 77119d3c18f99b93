// Facility context: staff workspace access, the active facility with its type and
// currency, the compliance context, and the helpers every facility operation uses.
#include "services/app_state.h"
#include "services/auth/auth_support.h"

#include "l10n/money_format.h"
#include "platform/clock.h"
#include "services/phone_text.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>

// Keeps AppState's picture of the user's facility in step with the server and guards the
// operations that depend on it. The workspace check sets the staff flag, the primary facility
// refresh reads that flag, and the facility id it finds then decides the type and currency. The
// refresh steps do nothing or fall back to defaults without a connection, and listeners are told
// when a visible value changes. selectActiveFacility() runs the whole chain again after a switch.
Q_LOGGING_CATEGORY(lcFacility, "kavendu.facility")

namespace {

// Anything but an array gives an empty set. Items that are not strings are converted, so 7 becomes
// "7", and duplicates collapse.
QSet<QString> textSet(const QJsonValue &value)
{
    QSet<QString> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue &item : value.toArray())
        out.insert(item.isString() ? item.toString() : item.toVariant().toString());
    return out;
}

QString describeError(const std::exception_ptr &error)
{
    return AppState::describe(error);
}

// Built outside the coroutines: GCC 12 cannot braced-initialise with string literals there.
} // namespace

// ---- Facility-type tests ----

bool AppState::isPrimaryCollectionHubFacility() const
{
    // An empty type counts as a collection hub, so this is the answer until a type is loaded and
    // again after it is cleared. The three tests below need an exact match.
    return activePrimaryFacilityType.isEmpty() || activePrimaryFacilityType == QLatin1String("collection_hub");
}

bool AppState::isPrimaryWetMillFacility() const { return activePrimaryFacilityType == QLatin1String("wet_mill"); }

bool AppState::isPrimaryDryMillFacility() const { return activePrimaryFacilityType == QLatin1String("dry_mill"); }

bool AppState::isPrimaryMarketingWarehouseFacility() const
{
    return activePrimaryFacilityType == QLatin1String("marketing_warehouse");
}

// ---- Guards and result helpers ----

void AppState::requireOnlineAggregator(const QString &label) const
{
    // All four conditions must hold. When several fail, the cause follows a fixed order: no
    // backend, then offline, then not verified. An unverified user who is also offline therefore
    // gets the offline cause, and a wrong role is reported as not verified.
    if (currentRole == UserRole::aggregator && isAggregatorVerified() && isSupabaseActive() && isOnline)
        return;
    // One text for every failed condition; the cause names the one that decides the advice.
    const GuardCause cause = !isSupabaseActive() ? GuardCause::noBackend
        : !isOnline                              ? GuardCause::offline
                                                 : GuardCause::notVerified;
    throw StateError(label + QStringLiteral(" requires a verified, online collection-hub operator."), cause);
}

void AppState::requireOnlineFacilityOperator(const QString &label) const
{
    // The connection message comes first, whatever the user's verification.
    if (!isSupabaseActive() || !isOnline)
        throw StateError(label + QStringLiteral(" requires an online connection."),
                         isSupabaseActive() ? GuardCause::offline : GuardCause::noBackend);
    // Either route is enough: a verified aggregator, or staff workspace access whatever the
    // current role.
    if (currentRole == UserRole::aggregator && aggregatorAccessState() == AggregatorAccessState::verified)
        return;
    if (hasFacilityStaffWorkspaceAccess)
        return;
    throw StateError(label + QStringLiteral(" requires a verified facility operator with an active workspace."));
}

// Accepts a single object or an array whose first item is an object; later rows are ignored. An
// empty array, a null or a plain value throws StateError with the caller's message, so a returned
// map always comes from a real row.
QVariantMap AppState::rpcMap(const QJsonValue &result, const QString &message)
{
    if (result.isArray()) {
        const QJsonArray list = result.toArray();
        if (!list.isEmpty() && list.first().isObject())
            return list.first().toObject().toVariantMap();
    } else if (result.isObject()) {
        return result.toObject().toVariantMap();
    }
    throw StateError(message);
}

// Unlike rpcMap(), this never throws on an odd shape. Items that are not objects are dropped, so
// an array of one object, a 3 and a null gives one map, and the result can be shorter than the
// input.
QList<QVariantMap> AppState::jsonListOfMaps(const QJsonValue &value)
{
    QList<QVariantMap> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue &item : value.toArray()) {
        if (item.isObject())
            out.append(item.toObject().toVariantMap());
    }
    return out;
}

QString AppState::normalizeCurrencyCode(const QVariant &code)
{
    // A missing code is passed on as no value, not as empty text. The leading colons are needed:
    // inside the class the bare name would find this member instead of the free function.
    if (!code.isValid() || code.isNull())
        return ::normalizeCurrencyCode(std::nullopt);
    return ::normalizeCurrencyCode(code.toString());
}

// ---- Context refresh ----

QCoro::Task<> AppState::refreshFacilityWorkspaceAccessFromServer()
{
    // Without a connection or a phone session the last known access stays in place, and the check
    // time below is not renewed.
    if (!isSupabaseActive() || !isOnline || !hasCurrentSupabasePhoneSession())
        co_return;

    const QJsonValue access = co_await backendRpc(QStringLiteral("has_active_facility_staff_workspace_access"));
    // Only a JSON true grants access; any other reply counts as a denial. The flag must be stored
    // before refreshActivePrimaryFacilityId() runs, because that method reads it.
    const bool granted = access.isBool() && access.toBool();
    hasFacilityStaffWorkspaceAccess = granted;

    if (granted) {
        const QJsonValue permissions =
            co_await backendRpc(QStringLiteral("current_facility_staff_processing_permissions"));
        if (permissions.isObject()) {
            const QJsonObject map = permissions.toObject();
            facilityRoles = textSet(map.value(QStringLiteral("facility_roles")));
            departmentDuties = textSet(map.value(QStringLiteral("department_duties")));
            isFacilityManager = facilityRoles.contains(QStringLiteral("facility_manager"));
        }
    } else {
        // A denied check takes back the staff roles and the manager flag an earlier grant
        // gave: without the workspace they would still open manager-only pages.
        isFacilityManager = false;
        facilityRoles.clear();
        departmentDuties.clear();
    }

    if (currentRole == UserRole::aggregator || granted)
        co_await refreshActivePrimaryFacilityId();

    // Reached only if the access calls did not throw, so a failed check leaves the earlier time
    // and phone. The facility refresh catches its own errors and does not hold this back. The
    // phone is stored normalized, taken from the remembered one when the session has none.
    workspaceAccessCheckedAt = Clock::current().now();
    workspaceAccessCheckedPhone = PhoneText::normalize(sessionPhone.isEmpty() ? lastRememberedPhone : sessionPhone);
}

QCoro::Task<> AppState::refreshActivePrimaryFacilityId()
{
    // Being offline is no proof that the facility changed, so the known one is kept.
    if (!isSupabaseActive() || !isOnline)
        co_return;

    if (currentRole == UserRole::aggregator || hasFacilityStaffWorkspaceAccess) {
        // The failure is held and logged after the handler instead of thrown, so callers carry on
        // with their next step.
        std::exception_ptr failure;
        try {
            const QJsonValue result = co_await backendRpc(QStringLiteral("trace_current_primary_facility_id"));
            // A null or absent reply becomes an empty id, meaning no primary facility. Going
            // through a variant also accepts a numeric id, so 42 becomes "42".
            const QString id = result.isNull() || result.isUndefined() ? QString() : result.toVariant().toString().trimmed();
            // Alerts are invalidated only on a real change, so a repeated refresh with the same id
            // leaves them alone.
            if (id != activePrimaryFacilityId) {
                activePrimaryFacilityId = id;
                invalidateRoleAlerts();
            }
            // An empty id is passed on deliberately: the type refresh then resets the type and
            // currency to their defaults.
            co_await refreshPrimaryFacilityTypeFromServer(id);
            co_await followProcessingHubFacility(id);
            refreshProcessingHubCounts();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            qCWarning(lcFacility).noquote() << QStringLiteral("Could not refresh active primary facility id: ")
                                                   + describeError(failure);
        co_return;
    }

    // The user is neither an aggregator nor facility staff here, so no facility may remain from an
    // earlier role or grant.
    if (!activePrimaryFacilityId.isEmpty()) {
        activePrimaryFacilityId.clear();
        invalidateRoleAlerts();
    }
    if (!activePrimaryFacilityType.isEmpty() || operatingCurrency != QLatin1String("KES")) {
        activePrimaryFacilityType.clear();
        operatingCurrency = QStringLiteral("KES");
        notifyListeners();
    }
}

QCoro::Task<> AppState::refreshPrimaryFacilityTypeFromServer(QString facilityId)
{
    if (isSupabaseActive() && !facilityId.isEmpty()) {
        std::exception_ptr failure;
        try {
            // Both values come from one row, and nothing is assigned until the reply has arrived.
            // A failed call therefore leaves the old type and currency together.
            const std::optional<QVariantMap> row =
                co_await backendFacilityRow(facilityId, QStringLiteral("facility_type,operating_currency_code"));
            // A missing row or a null column gives an empty type, which
            // isPrimaryCollectionHubFacility() treats as a collection hub.
            const QVariant typeValue = row ? row->value(QStringLiteral("facility_type")) : QVariant();
            const QString type = typeValue.isNull() ? QString() : typeValue.toString();
            const QString currency =
                normalizeCurrencyCode(row ? row->value(QStringLiteral("operating_currency_code")) : QVariant());
            // Both fields are updated before the single notification, so listeners never see a new
            // type beside the old currency.
            bool changed = false;
            if (type != activePrimaryFacilityType) {
                activePrimaryFacilityType = type;
                changed = true;
            }
            if (currency != operatingCurrency) {
                operatingCurrency = currency;
                changed = true;
            }
            if (changed)
                notifyListeners();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            qCWarning(lcFacility).noquote() << QStringLiteral("Could not refresh primary facility type: ")
                                                   + describeError(failure);
        co_return;
    }
    // With no backend or no facility the defaults apply: empty type and KES. The test avoids a
    // notification when they are already set.
    if (!activePrimaryFacilityType.isEmpty() || operatingCurrency != QLatin1String("KES")) {
        activePrimaryFacilityType.clear();
        operatingCurrency = QStringLiteral("KES");
        notifyListeners();
    }
}

// Asks the server without touching the active facility held in AppState. A failed call and a user
// without a facility both give no value, so callers cannot tell them apart.
QCoro::Task<std::optional<QString>> AppState::loadCurrentPrimaryFacilityId()
{
    if (!isSupabaseActive())
        co_return std::nullopt;
    std::optional<QString> id;
    try {
        const QJsonValue result = co_await backendRpc(QStringLiteral("trace_current_primary_facility_id"));
        const QString text = result.isNull() || result.isUndefined() ? QString() : result.toVariant().toString().trimmed();
        if (!text.isEmpty())
            id = text;
    } catch (...) {
        id.reset();
    }
    co_return id;
}

// Needs two calls, the id first and then its row. A missing row, a null name or a failure gives no
// value, while a name that is empty text is returned as it is.
QCoro::Task<std::optional<QString>> AppState::loadCurrentPrimaryFacilityName()
{
    const std::optional<QString> id = co_await loadCurrentPrimaryFacilityId();
    if (!id)
        co_return std::nullopt;
    std::optional<QString> name;
    try {
        const std::optional<QVariantMap> row = co_await backendFacilityRow(*id, QStringLiteral("facility_name"));
        const QVariant value = row ? row->value(QStringLiteral("facility_name")) : QVariant();
        if (!value.isNull() && value.isValid())
            name = value.toString();
    } catch (...) {
        name.reset();
    }
    co_return name;
}

QCoro::Task<> AppState::refreshComplianceOfficerStatus()
{
    if (!isSupabaseActive() || !isOnline || !hasCurrentSupabasePhoneSession()) {
        // Without a usable session the compliance rights are withdrawn, not kept. Listeners hear
        // of it only if there was something to withdraw.
        const bool empty = !isComplianceOfficer && !isPlatformAdmin && complianceScopeTier == QLatin1String("none")
            && complianceFacilities.isEmpty();
        if (!empty) {
            isComplianceOfficer = false;
            isPlatformAdmin = false;
            complianceScopeTier = QStringLiteral("none");
            complianceFacilities.clear();
            notifyListeners();
        }
        co_return;
    }

    std::exception_ptr failure;
    try {
        const QJsonValue context = co_await backendRpc(QStringLiteral("get_my_compliance_context"));
        if (context.isObject()) {
            const QJsonObject map = context.toObject();
            const bool officer = map.value(QStringLiteral("is_compliance_officer")).toBool(false);
            const bool admin = map.value(QStringLiteral("is_platform_admin")).toBool(false);
            // A tier sent by the server wins. Without one it is derived from the two flags, admin
            // first: a user who is both admin and officer gets platform_admin, and one who is
            // neither gets none.
            const QJsonValue tierValue = map.value(QStringLiteral("scope_tier"));
            QString tier;
            if (!tierValue.isNull() && !tierValue.isUndefined())
                tier = tierValue.toVariant().toString();
            else
                tier = admin ? QStringLiteral("platform_admin")
                             : (officer ? QStringLiteral("facility_officer") : QStringLiteral("none"));
            QVariantList facilities;
            for (const QVariantMap &row : jsonListOfMaps(map.value(QStringLiteral("facilities"))))
                facilities.append(row);
            const bool changed = officer != isComplianceOfficer || admin != isPlatformAdmin
                || tier != complianceScopeTier || facilities.size() != complianceFacilities.size();
            isComplianceOfficer = officer;
            isPlatformAdmin = admin;
            complianceScopeTier = tier;
            complianceFacilities = facilities;
            if (changed)
                notifyListeners();
        } else {
            // A reply that is not an object leads to this yes-or-no call, which can answer only
            // the officer flag. Anything but a JSON true means no.
            const QJsonValue legacy = co_await backendRpc(QStringLiteral("trace_is_compliance_officer"));
            const bool officer = legacy.isBool() && legacy.toBool();
            if (officer != isComplianceOfficer) {
                isComplianceOfficer = officer;
                notifyListeners();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Failures are logged, not thrown. Since fields are assigned only after a reply arrives, a
    // failed call leaves the previous context in force.
    if (failure)
        qCWarning(lcFacility).noquote() << QStringLiteral("Could not refresh compliance officer status: ")
                                               + describeError(failure);
}

QCoro::Task<QList<QVariantMap>> AppState::loadMyFacilities()
{
    const QJsonValue rows = co_await backendRpc(QStringLiteral("list_my_facilities"));
    // An unreadable reply throws so that it is not mistaken for a user with no facilities, which
    // an empty array stands for.
    if (!rows.isArray())
        throw StateError(QStringLiteral("The facility list could not be read."));
    co_return jsonListOfMaps(rows);
}

QCoro::Task<> AppState::selectActiveFacility(QString facilityId)
{
    // The server switches first. If it refuses, the exception leaves before any local state has
    // been touched.
    co_await backendRpc(QStringLiteral("select_active_facility"), AuthSupport::oneParam("p_facility", facilityId));
    // The earlier access check belonged to the previous facility, so its time and phone are
    // cleared. The workspace refresh below sets them again when it completes.
    workspaceAccessCheckedAt = QDateTime();
    workspaceAccessCheckedPhone.clear();

    // The enrolment load and the cloud restore run side by side.
    QCoro::Task<> enrollments = loadUserEnrollments(true, true);
    QCoro::Task<> restore = restoreUserDataFromCloud(sessionPhone);
    // QCoro tasks start when created, so both are already under way and waiting here first does
    // not delay the restore. The refreshes below begin only after both have finished.
    co_await enrollments;
    co_await restore;

    co_await refreshFacilityWorkspaceAccessFromServer();
    // Must follow the access check, whose flag it reads. For a user who is denied and not an
    // aggregator, that check skips the facility refresh, so this call is the one that clears the
    // old facility.
    co_await refreshActivePrimaryFacilityId();
    co_await refreshProcessorApplicationStatus();
    scheduleProcessingHubCountsRefresh();
    // Comes after the refreshes, so alerts and listeners work from the new facility's state.
    invalidateRoleAlerts();
    notifyListeners();
}
