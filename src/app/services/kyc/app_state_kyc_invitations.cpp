// Facility staff invitations addressed to the signed-in account.
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "services/facility_admin/facility_staff_errors.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcKyc)

QCoro::Task<QList<QVariantMap>> AppStateKyc::loadMyFacilityStaffInvitations()
{
    AppState &s = kycCore();
    // Without a backend there is no one to have invited this account.
    if (!s.isSupabaseActive() || !s.hasCurrentSupabasePhoneSession())
        co_return QList<QVariantMap>{};
    const QJsonValue result = co_await s.backendRpc(QStringLiteral("list_my_facility_staff_invitations"));
    // An empty array means there are no invitations, while an answer of another shape throws, so
    // callers can tell the two apart.
    if (!result.isArray())
        throw StateError(QStringLiteral("The facility invitation service returned an invalid response."));
    QList<QVariantMap> rows;
    // An element that is not an object becomes an empty map and is kept, so the list is as long as
    // the array.
    for (const QJsonValue &item : result.toArray())
        rows.append(item.toObject().toVariantMap());
    co_return rows;
}

QCoro::Task<QVariantMap> AppStateKyc::acceptFacilityStaffInvitation(bool accept, QString invitationId)
{
    AppState &s = kycCore();
    try {
        QJsonObject params;
        params.insert(QStringLiteral("p_invitation"), invitationId);
        params.insert(QStringLiteral("p_accept"), accept);
        const QJsonValue result = co_await s.backendRpc(QStringLiteral("accept_facility_staff_invitation"), params);
        // This runs after a refusal too, once the backend call has gone through and before its
        // reply is checked. An exception from here or from rpcMap therefore reaches the caller
        // although the answer was already delivered.
        co_await s.hydrateAuthorizedRole();
        co_return s.rpcMap(result, QStringLiteral("The facility invitation service returned an invalid response."));
    } catch (...) {
        FacilityStaffErrors::logRpcFailure(QStringLiteral("acceptFacilityStaffInvitation"), std::current_exception());
        throw;
    }
}
