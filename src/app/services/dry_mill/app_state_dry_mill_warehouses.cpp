// The organisation's marketing warehouses.
#include "services/app_state.h"

#include <QtCore/QJsonObject>

QCoro::Task<QList<QVariantMap>> AppStateDryMill::listOrgMarketingWarehouses(QString query)
{
    AppState &s = dryMillCore();
    s.requireOnlineAggregator(QStringLiteral("Marketing warehouse lookup"));
    QJsonObject params;
    const QString trimmed = query.trimmed();
    params.insert(QStringLiteral("p_query"), trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed));
    params.insert(QStringLiteral("p_limit"), 100);
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_org_marketing_warehouses"), params);
    co_return AppState::jsonListOfMaps(reply);
}
