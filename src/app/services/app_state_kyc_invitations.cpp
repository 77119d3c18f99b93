// Facility staff invitations addressed to the signed-in account.
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "services/facility_admin/facility_staff_errors.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>

// Lists the staff invitations addressed to the signed-in account and answers one of them, each
// through a backend call. An answer is followed by a fresh load of the enrolments, so the role
// state is settled before the caller gets the reply.
Q_DECLARE_LOGGING_CATEGORY(lcKyc)

QCoro::Task<QList<QVariantMap>> AppState::loadMyFacilityStaffInvitations()
{
    // Without a backend there is no one to have invited this account.
    if (!isSupabaseActive() || !hasCurrentSupabasePhoneSession())
        co_return QList<QVariantMap>{};
    const QJsonValue result = co_await backendRpc(QStringLiteral("list_my_facility_staff_invitations"));
    if (!result.isArray())
        throw StateError(QStringLiteral("The facility invitation service returned an invalid response."));
    QList<QVariantMap> rows;
    // An entry that is not a JSON object becomes an empty map, so it still takes a row.
    for (const QJsonValue &item : result.toArray())
        rows.append(item.toObject().toVariantMap());
    co_return rows;
}

QCoro::Task<QVariantMap> AppState::acceptFacilityStaffInvitation(bool accept, QString invitationId)
{
    try {
        QJsonObject params;
        params.insert(QStringLiteral("p_invitation"), invitationId);
        params.insert(QStringLiteral("p_accept"), accept);
        const QJsonValue result = co_await backendRpc(QStringLiteral("accept_facility_staff_invitation"), params);
        // Runs for a refusal as well as an acceptance. A failure here also reaches the caller as
        // an exception, though the server has already answered the call.
        co_await hydrateAuthorizedRole();
        co_return rpcMap(result, QStringLiteral("The facility invitation service returned an invalid response."));
    } catch (...) {
        FacilityStaffErrors::logRpcFailure(QStringLiteral("acceptFacilityStaffInvitation"), std::current_exception());
        throw;
    }
}
