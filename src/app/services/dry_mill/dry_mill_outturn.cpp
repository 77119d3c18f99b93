// The mill's outturn statements, the milled lots waiting for one, and issuing one by hand.
#include "services/app_state.h"

#include "utils/state_error.h"

#include <QtCore/QJsonObject>

namespace {

QJsonObject outturnLimitParams(int limit)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_limit"), limit);
    return params;
}

// A null reply is an empty list; anything else that is not a list is refused. Entries that
// are not maps are dropped. The rows keep the number forms of the reply, so a summary can
// write "76.0" as it was sent.
QList<QVariantMap> outturnRows(const QVariant &reply, const QString &what)
{
    if (!reply.isValid() || reply.isNull())
        return {};
    if (reply.typeId() != QMetaType::QVariantList)
        throw StateError(what + QStringLiteral(" returned invalid data."));
    QList<QVariantMap> rows;
    for (const QVariant &entry : reply.toList()) {
        if (entry.typeId() == QMetaType::QVariantMap)
            rows.append(entry.toMap());
    }
    return rows;
}

} // namespace

QCoro::Task<QList<QVariantMap>> AppStateDryMill::loadDryMillOutturnStatements()
{
    AppState &s = dryMillCore();
    s.requireOnlineFacilityOperator(QStringLiteral("Outturn statements"));
    const QJsonObject params = outturnLimitParams(kOutturnStatementsLimit);
    const QVariant reply = co_await s.backendRpcKeepingNumberForms(QStringLiteral("list_dry_mill_outturn_statements"), params);
    co_return outturnRows(reply, QStringLiteral("The outturn statements service"));
}

QCoro::Task<QList<QVariantMap>> AppStateDryMill::loadDryMillOutturnPendingLots()
{
    AppState &s = dryMillCore();
    s.requireOnlineFacilityOperator(QStringLiteral("Outturn pending lots"));
    const QJsonObject params = outturnLimitParams(kOutturnPendingLotsLimit);
    const QVariant reply = co_await s.backendRpcKeepingNumberForms(QStringLiteral("list_dry_mill_outturn_pending_lots"), params);
    co_return outturnRows(reply, QStringLiteral("The outturn pending lots service"));
}

QCoro::Task<QVariantMap> AppStateDryMill::issueDryMillOutturnStatement(QString aggregateLotId)
{
    AppState &s = dryMillCore();
    s.requireOnlineFacilityOperator(QStringLiteral("Outturn statement issuance"));
    QJsonObject params;
    params.insert(QStringLiteral("p_aggregate_lot_id"), aggregateLotId.trimmed());
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("issue_dry_mill_outturn_statement"), params);
    if (!reply.isObject())
        throw StateError(QStringLiteral("The outturn issuance service returned invalid data."));
    co_return reply.toObject().toVariantMap();
}
