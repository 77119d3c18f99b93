// The exporter registration draft: create or update it, recover the open draft, list
// the applications, finalise the draft.
#include "services/app_state.h"
#include "services/exporter/app_state_exporter.h"
#include "services/exporter/exporter_errors.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

// Sends every wizard field in one call under the backend's parameter names and returns the reply
// as a map. No draft id goes along, so one method serves both the first save and later ones. Apart
// from the upper-cased country and the numeric capacity, the values differ from the typed ones
// only by trimming.
QCoro::Task<QVariantMap> AppStateExporter::createOrUpdateExporterApplicationDraft(
    QString countryCode, QString jurisdiction, QString legalName, QString registeredAddress, QString registrationNumber,
    double capacityKg, QString warehouseAddress, QString warehouseCode, QString warehouseName)
{
    requireOnlineExporterRegistration(QStringLiteral("Exporter registration draft"));
    QJsonObject params;
    // " ke " goes out as "KE". ExporterRegistrationRules::draftDiffers compares the country and
    // the texts in this same normalised form; if the two drift apart, a saved draft could look
    // changed, or a change go unnoticed.
    params.insert(QStringLiteral("p_country_code"), countryCode.trimmed().toUpper());
    params.insert(QStringLiteral("p_jurisdiction"), jurisdiction.trimmed());
    params.insert(QStringLiteral("p_legal_name"), legalName.trimmed());
    params.insert(QStringLiteral("p_registration_number"), registrationNumber.trimmed());
    params.insert(QStringLiteral("p_registered_address"), registeredAddress.trimmed());
    params.insert(QStringLiteral("p_warehouse_name"), warehouseName.trimmed());
    params.insert(QStringLiteral("p_warehouse_code"), warehouseCode.trimmed());
    params.insert(QStringLiteral("p_warehouse_address"), warehouseAddress.trimmed());
    // Goes out as a JSON number, so the caller must have parsed the field's text before it gets
    // here.
    params.insert(QStringLiteral("p_capacity"), capacityKg);
    AppState &state = exporterCore();
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("create_or_update_exporter_application_draft"), params);
    co_return AppState::rpcMap(reply, QStringLiteral("The exporter draft service returned an invalid response."));
}

// Has three outcomes: the open draft as a map, an empty optional when there is none, and an
// exception when the reply is neither a record nor null.
QCoro::Task<std::optional<QVariantMap>> AppStateExporter::loadCurrentExporterRegistrationDraft()
{
    requireOnlineExporterRegistration(QStringLiteral("Exporter registration recovery"));
    AppState &state = exporterCore();
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("get_current_exporter_registration_draft"));
    // Must stay ahead of the object test: null is not an object either, so without this the
    // ordinary case of no open draft would be thrown as an error.
    if (reply.isNull() || reply.isUndefined())
        co_return std::nullopt;
    if (!reply.isObject())
        throw StateError(QStringLiteral("The exporter draft recovery service returned an invalid response."));
    co_return std::optional<QVariantMap>(reply.toObject().toVariantMap());
}

// Answers an empty list for another role, an inactive backend or no connection, so a caller cannot
// tell these from an exporter with no applications. An error raised by the call itself still
// reaches the caller.
QCoro::Task<QList<QVariantMap>> AppStateExporter::loadExporterApplications()
{
    AppState &state = exporterCore();
    if (state.currentRole != UserRole::exporter || !state.isSupabaseActive() || !state.isOnline)
        co_return QList<QVariantMap>{};
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("list_current_exporter_applications"));
    QList<QVariantMap> rows;
    // Takes a list of records or one bare record, which becomes a list of one; any other reply
    // leaves the list empty. An element that is not an object turns into an empty map here, where
    // ExporterValues::rowsOfList would throw.
    if (reply.isArray()) {
        for (const QJsonValue &item : reply.toArray())
            rows.append(item.toObject().toVariantMap());
    } else if (reply.isObject()) {
        rows.append(reply.toObject().toVariantMap());
    }
    co_return rows;
}

QCoro::Task<QVariantMap> AppStateExporter::finalizeExporterApplicationDraft(QString draftId)
{
    requireOnlineExporterRegistration(QStringLiteral("Exporter registration submission"));
    AppState &state = exporterCore();
    QJsonObject params;
    params.insert(QStringLiteral("p_draft_id"), draftId);
    // Keeps the caught exception alive past the catch block, so that the same one can be logged
    // and then rethrown to the caller.
    std::exception_ptr failure;
    QVariantMap result;
    // The block covers the call, the role refresh and the reply check. A failure logged below
    // therefore does not prove that the backend turned the submission down.
    try {
        const QJsonValue reply = co_await state.backendRpc(QStringLiteral("finalize_exporter_application_draft"), params);
        // The enrolment's new status takes effect before anyone reads the result.
        co_await state.hydrateAuthorizedRole();
        invalidateExporterRoleAlerts();
        // The reply is checked last, so a malformed one raises its error only after the role has
        // been refreshed and the alerts invalidated.
        result = AppState::rpcMap(reply, QStringLiteral("The exporter registration submission returned an invalid response."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        ExporterErrors::logFailure(QStringLiteral("finalizeExporterApplicationDraft"),
                                   QStringLiteral("RPC finalize_exporter_application_draft failed (draftId=") + draftId
                                       + QLatin1Char(')'),
                                   failure, QStringLiteral("finalizeExporterApplicationDraft"));
        std::rethrow_exception(failure);
    }
    co_return result;
}
