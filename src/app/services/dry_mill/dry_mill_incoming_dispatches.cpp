// The inbound parchment waybills of the operator's dry mill.
#include "services/app_state.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace {

// A `lines` value the backend sent as JSON text, decoded; text that is not JSON gives an
// empty list. Any other value stays as it came.
QVariant dryMillDecodedLines(const QVariant &lines)
{
    if (lines.metaType().id() != QMetaType::QString)
        return lines;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(lines.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return QVariantList();
    if (document.isArray())
        return document.array().toVariantList();
    if (document.isObject())
        return document.object().toVariantMap();
    return QVariantList();
}

QJsonObject dryMillLimitParams(int limit)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_limit"), limit);
    return params;
}

} // namespace

AppState &AppStateDryMill::dryMillCore()
{
    return static_cast<AppState &>(*this);
}

QCoro::Task<QList<QVariantMap>> AppStateDryMill::loadIncomingParchmentDispatches(int limit)
{
    AppState &s = dryMillCore();
    s.requireOnlineAggregator(QStringLiteral("Incoming parchment"));
    const QJsonObject params = dryMillLimitParams(limit);
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_incoming_parchment_dispatches"), params);
    QList<QVariantMap> rows = AppState::jsonListOfMaps(reply);
    for (QVariantMap &row : rows) {
        const auto lines = row.find(QStringLiteral("lines"));
        if (lines != row.end())
            lines.value() = dryMillDecodedLines(lines.value());
    }
    co_return rows;
}
