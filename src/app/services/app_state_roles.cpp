// Roles and access states: which role the application works in, kept per account in the
// preferences, and the access states derived from the enrolment status words.
#include "services/app_state.h"
#include "services/auth/auth_support.h"

#include "platform/preferences.h"
#include "services/phone_text.h"

#include <QtCore/QLoggingCategory>

// Settles which role the application works in from the enrolment rows of the account. At hydration
// the rows are loaded, turned into assignedRoles, narrowed to the roles that may open a workspace,
// and one of these is chosen and stored in the preferences. A switch on request goes through
// setCurrentRole, which checks the role locally and, when online with a session, on the server,
// then clears the old workspace and loads the new one.
Q_LOGGING_CATEGORY(lcRoles, "kavendu.roles")

namespace {

QString roleListText(const QList<UserRole> &roles, const QString &separator)
{
    QStringList names;
    for (const UserRole role : roles)
        names.append(role.name());
    return names.join(separator);
}

// Started without being awaited, so failures are logged here. The role name is taken by value
// because the coroutine can outlive the caller's string.
QCoro::Task<> refreshFacilityInBackground(AppState *state, QString roleName)
{
    try {
        co_await state->refreshFacilityWorkspaceAccessFromServer();
        state->notifyListeners();
    } catch (const std::exception &error) {
        qCWarning(lcRoles).noquote() << QStringLiteral("[AuthRole] Background facility refresh after ") + roleName
                                            + QStringLiteral(" switch: ") + QString::fromUtf8(error.what());
    }
}

QCoro::Task<> restoreFromCloudInBackground(AppState *state, QString phone)
{
    try {
        co_await state->restoreUserDataFromCloud(phone);
    } catch (...) {
        // The cloud restore reports its own failures.
    }
    // Reached after a failed restore too, so whatever did arrive is shown.
    state->notifyListeners();
}

// Built outside the coroutines: GCC 12 cannot braced-initialise with string literals there.
} // namespace

std::optional<QVariantMap> AppState::enrollmentForRole(UserRole role) const
{
    return enrollmentsByRole.value(role.name());
}

AggregatorAccessState AppState::aggregatorAccessState() const
{
    return AccessStates::aggregatorFrom(enrollmentForRole(UserRole::aggregator));
}

ExporterAccessState AppState::exporterAccessState() const
{
    return AccessStates::exporterFrom(enrollmentForRole(UserRole::exporter));
}

bool AppState::isAggregatorVerified() const
{
    // Staff access to a facility is enough without a verified aggregator enrolment of one's own.
    return aggregatorAccessState() == AggregatorAccessState::verified || hasFacilityStaffWorkspaceAccess;
}

bool AppState::isExporterVerified() const
{
    return exporterAccessState() == ExporterAccessState::verified;
}

bool AppState::hasFarmerEnrollment() const
{
    return assignedRoles.contains(UserRole::farmer) || enrollmentsByRole.contains(QStringLiteral("farmer"));
}

QString AppState::userPhone() const
{
    // A lock clears the session phone but not the remembered one, so the account's number is still
    // known on the sign-in screen.
    return sessionPhone.isEmpty() ? lastRememberedPhone : sessionPhone;
}

QString AppState::rolePreferenceKey() const
{
    // Offline local-only mode has no backend user id; the phone digits stand in for it.
    const QString userId = isSupabaseActive() ? currentBackendUserId() : QString();
    // The prefix is one that isLockRemovedPreferenceKey matches, so a lock deletes the stored
    // choice. Another prefix here would let it survive the lock.
    if (!userId.isEmpty())
        return QStringLiteral("active_role_") + userId;
    return QStringLiteral("active_role_") + PhoneText::digits(sessionPhone.isEmpty() ? lastRememberedPhone : sessionPhone);
}

bool AppState::isRoleWorkspaceEligible(UserRole role) const
{
    const std::optional<QVariantMap> row = enrollmentForRole(role);
    if (!row)
        return false;
    // For a farmer the row alone is enough. The other roles need a status that is neither empty
    // nor "draft"; verification is not asked for here.
    if (role == UserRole::farmer)
        return true;
    const QString word = AccessStates::statusWord(*row);
    return !word.isEmpty() && word != QLatin1String("draft");
}

// Keeps the order of assignedRoles, which matters because the first entry is the last-resort
// choice.
QList<UserRole> AppState::workspaceRoleList() const
{
    QList<UserRole> roles;
    for (const UserRole role : assignedRoles) {
        if (isRoleWorkspaceEligible(role))
            roles.append(role);
    }
    return roles;
}

void AppState::refreshAssignedRolesFromEnrollments()
{
    QList<UserRole> roles;
    // Several keys can read as the same role: next to a real farmer row, an unknown key also reads
    // as farmer, and the check on the list keeps one entry.
    for (const QString &key : enrollmentsByRole.keys()) {
        const UserRole role = UserRole::fromDbValue(key);
        // An unknown role text reads as farmer and only survives with a real farmer row.
        if (!enrollmentsByRole.contains(role.name()) || roles.contains(role))
            continue;
        roles.append(role);
    }
    assignedRoles = roles;
}

QCoro::Task<std::optional<UserRole>> AppState::applyAuthorizedRoleFromEnrollments()
{
    refreshAssignedRolesFromEnrollments();
    const QList<UserRole> workspace = workspaceRoleList();
    if (workspace.isEmpty()) {
        // The stored preference is left alone here, so it can still apply once a role becomes
        // eligible.
        roleAuthorized = false;
        if (!assignedRoles.isEmpty())
            currentRole = assignedRoles.first();
        qCInfo(lcRoles).noquote() << "[AuthRole] No workspace-eligible role enrolments for the authenticated account.";
        notifyListeners();
        co_return std::nullopt;
    }

    const QString key = rolePreferenceKey();
    const UserRole stored = UserRole::fromDbValue(preferences ? preferences->value(key) : QVariant());
    // The stored role wins, then the current one, then the first in the list. With aggregator and
    // exporter eligible, farmer stored and exporter current, the choice is exporter.
    UserRole choice = workspace.first();
    if (workspace.contains(stored))
        choice = stored;
    else if (workspace.contains(currentRole))
        choice = currentRole;

    currentRole = choice;
    roleAuthorized = true;
    if (preferences)
        preferences->setValue(key, choice.name());
    qCInfo(lcRoles).noquote() << QStringLiteral("[AuthRole] Hydrated role=") + choice.name() + QStringLiteral("; workspace=")
                                     + roleListText(workspace, QStringLiteral(","));
    notifyListeners();
    co_return choice;
}

QCoro::Task<std::optional<UserRole>> AppState::hydrateAuthorizedRole()
{
    // Must finish first, since the choice is made from the rows in memory.
    co_await loadUserEnrollments(true, false);
    co_return co_await applyAuthorizedRoleFromEnrollments();
}

// Returns false with the state unchanged when the role is refused, locally or by the server. Once
// the old workspace has been cleared the switch is kept, even if the enrolments cannot be
// refreshed.
QCoro::Task<bool> AppState::setCurrentRole(UserRole role)
{
    if (!isRoleWorkspaceEligible(role)) {
        qCInfo(lcRoles).noquote() << QStringLiteral("[AuthRole] Rejected role selection: requested=") + role.name()
                                         + QStringLiteral(" is not a workspace-eligible enrollment.");
        co_return false;
    }
    if (!assignedRoles.contains(role)) {
        qCInfo(lcRoles).noquote() << QStringLiteral("[AuthRole] Rejected role selection: requested=") + role.name()
                                         + QStringLiteral(", assigned=[") + roleListText(assignedRoles, QStringLiteral(", "))
                                         + QLatin1Char(']');
        co_return false;
    }

    // The backend test is needed beside the session test, which is true when no backend is active.
    const bool serverChecked = isSupabaseActive() && isOnline && hasCurrentSupabasePhoneSession();
    if (serverChecked) {
        QString failure;
        try {
            co_await backendRpc(QStringLiteral("select_current_role"), AuthSupport::oneParam("p_role", role.name()));
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        // Null means that the call succeeded. An exception with an empty text gives an empty but
        // non-null string, so isEmpty() would take it for success.
        if (!failure.isNull()) {
            qCWarning(lcRoles).noquote() << QStringLiteral("[AuthRole] Server rejected role selection for ") + role.name()
                                                + QStringLiteral(": ") + failure;
            qCWarning(lcRoles).noquote() << "[AuthRole] role selection stack" << failure;
            co_return false;
        }
    }

    // The previous workspace goes; the farmer's own desktop view and history stay.
    unsubscribeRealtimeSync();
    unsubscribePlotVerificationChannel();
    // Comes after the channels are closed, so that live updates for the old role do not refill the
    // lists.
    clearInMemoryLists();
    resetOperatorStore();
    resetRoleDesktopViewsToDashboards();

    ++workspaceRevision;
    // Set before the loads below, so code that runs while they are suspended already sees the new
    // role.
    currentRole = role;
    roleAuthorized = true;
    tabIndex = 0;

    try {
        co_await loadUserEnrollments(false, false);
        if (role != UserRole::farmer && isSupabaseActive() && isOnline && hasCurrentSupabasePhoneSession()) {
            // Not awaited: the switch goes on, and the refresh notifies listeners itself when it
            // is done.
            refreshFacilityInBackground(this, role.name());
        }
    } catch (const std::exception &error) {
        qCWarning(lcRoles).noquote() << QStringLiteral("[AuthRole] Failed to refresh enrollments for ") + role.name()
                                            + QStringLiteral(": ") + QString::fromUtf8(error.what());
    }

    if (preferences)
        preferences->setValue(rolePreferenceKey(), role.name());

    if (role == UserRole::agrovet)
        co_await loadOperatorStore();
    else if (role == UserRole::farmer && !sessionPhone.isEmpty())
        co_await loadFarmerProfile(sessionPhone);

    if (!sessionPhone.isEmpty()) {
        // Only the farmer's data is loaded before the switch completes; the cloud restore below
        // runs in the background for every role.
        if (role == UserRole::farmer)
            co_await loadUserScopedData(sessionPhone, false, false);
        if (isSupabaseActive() && isOnline && hasCurrentSupabasePhoneSession()) {
            restoreFromCloudInBackground(this, sessionPhone);
        }
    }

    notifyListeners();
    co_return true;
}
