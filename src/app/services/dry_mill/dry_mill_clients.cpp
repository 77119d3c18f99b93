// The dry mill's client accounts: the backend's list, or stand-ins for the origins of the
// parchment on its way to the mill, and the registration of an account.
#include "services/app_state.h"

#include "services/dry_mill/dry_mill_log.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QSet>

namespace {

// Only an invalid or null variant takes the fallback. An empty string counts as a value and is
// kept, so a dispatch whose driver_name is empty text gives an empty contact_person, not "Society
// Manager".
QString clientsTextOr(const QVariant &value, const QString &fallback)
{
    if (!value.isValid() || value.isNull())
        return fallback;
    return value.toString();
}

// Makes an absent argument and a blank one the same to the backend: both become JSON null. A field
// holding only spaces gives null, while " Embu " gives "Embu".
QJsonValue clientsOptionalText(const std::optional<QString> &value)
{
    if (!value)
        return QJsonValue(QJsonValue::Null);
    const QString trimmed = value->trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

// The registration reply has no fixed shape here, so each JSON kind gets its own text form: a
// string stays bare without quotes, objects and arrays become one-line JSON.
QString clientsReplyText(const QJsonValue &reply)
{
    if (reply.isString())
        return reply.toString();
    if (reply.isObject())
        return QString::fromUtf8(QJsonDocument(reply.toObject()).toJson(QJsonDocument::Compact));
    if (reply.isArray())
        return QString::fromUtf8(QJsonDocument(reply.toArray()).toJson(QJsonDocument::Compact));
    // The shortest digits that read back as the same double: a reply of 42 gives "42", not
    // "42.000000".
    if (reply.isDouble())
        return QString::number(reply.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (reply.isBool())
        return reply.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null and undefined both end here, so the caller gets the word "null" and not an empty
    // string.
    return QStringLiteral("null");
}

} // namespace

QVariantMap AppStateDryMill::dryMillPlaceholderClient(const QVariantMap &dispatch)
{
    const QVariant weight = dispatch.value(QStringLiteral("expected_weight_kg"));
    return {
        {QStringLiteral("client_id"), clientsTextOr(dispatch.value(QStringLiteral("origin_facility_id")), QStringLiteral("client-"))},
        {QStringLiteral("client_name"), clientsTextOr(dispatch.value(QStringLiteral("origin_facility_name")), QStringLiteral("Origin FCS"))},
        {QStringLiteral("client_type"), QStringLiteral("cooperative_society")},
        {QStringLiteral("registration_code"), QStringLiteral("FCS-")},
        {QStringLiteral("contact_person"), clientsTextOr(dispatch.value(QStringLiteral("driver_name")), QStringLiteral("Society Manager"))},
        {QStringLiteral("credit_terms_days"), 30},
        {QStringLiteral("active"), true},
        {QStringLiteral("total_parchment_received_kg"), weight.isValid() && !weight.isNull() ? weight : QVariant(0.0)},
        {QStringLiteral("active_lots_count"), 1},
    };
}

QCoro::Task<QList<QVariantMap>> AppStateDryMill::loadDryMillClients()
{
    AppState &s = dryMillCore();
    if (s.isSupabaseActive() && s.isOnline) {
        // Carries the failure out of the handler. C++ forbids co_await inside a catch block, so
        // the fallback, which awaits, has to run after it.
        std::exception_ptr failure;
        QList<QVariantMap> rows;
        try {
            const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_dry_mill_clients"));
            rows = AppState::jsonListOfMaps(reply);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            DryMillLog::warn(QStringLiteral("loadDryMillClients rpc error: ") + DryMillLog::errorText(failure));
        else if (!rows.isEmpty())
            co_return rows;
    }
    // The dispatch loader has its own guard, which runs even when the listing above was skipped; a
    // failure of that guard or of its call leaves this list empty.
    QList<QVariantMap> dispatches;
    try {
        dispatches = co_await loadIncomingParchmentDispatches();
    } catch (...) {
        // No dispatches either: the directory is empty.
    }
    QList<QVariantMap> placeholders;
    // Accounts are told apart by the name shown, compared exactly, and not by client_id.
    // Dispatches from A, B and A give A and B in that order, the first A supplying all fields;
    // dispatches without an origin name share one "Origin FCS" entry.
    QSet<QString> seen;
    for (const QVariantMap &dispatch : dispatches) {
        const QVariantMap client = dryMillPlaceholderClient(dispatch);
        const QString name = client.value(QStringLiteral("client_name")).toString();
        if (seen.contains(name))
            continue;
        seen.insert(name);
        placeholders.append(client);
    }
    co_return placeholders;
}

// The guard runs before anything is sent, and a failed call reaches the caller. The client type
// and credit days go out exactly as given, while the name and contact fields are trimmed.
QCoro::Task<QString> AppStateDryMill::registerDryMillClient(QString clientName, QString clientType,
                                                           std::optional<QString> contactEmail, QString contactPerson,
                                                           QString contactPhone, std::optional<QString> county,
                                                           int creditTermsDays, std::optional<QString> notes,
                                                           std::optional<QString> registrationCode)
{
    AppState &s = dryMillCore();
    s.requireOnlineAggregator(QStringLiteral("Register dry mill client"));
    QJsonObject params;
    params.insert(QStringLiteral("p_client_name"), clientName.trimmed());
    params.insert(QStringLiteral("p_client_type"), clientType);
    params.insert(QStringLiteral("p_contact_person"), contactPerson.trimmed());
    // The contact's phone as typed, trimmed: it is no account key.
    params.insert(QStringLiteral("p_contact_phone"), contactPhone.trimmed());
    params.insert(QStringLiteral("p_registration_code"), clientsOptionalText(registrationCode));
    params.insert(QStringLiteral("p_contact_email"), clientsOptionalText(contactEmail));
    params.insert(QStringLiteral("p_county"), clientsOptionalText(county));
    // There is no argument for a billing address, so the key is sent with an explicit null.
    params.insert(QStringLiteral("p_billing_address"), QJsonValue(QJsonValue::Null));
    params.insert(QStringLiteral("p_credit_terms_days"), creditTermsDays);
    params.insert(QStringLiteral("p_notes"), clientsOptionalText(notes));
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("register_dry_mill_client"), params);
    // Reached only when the call has succeeded, so listeners are not told of a failed
    // registration.
    s.notifyListeners();
    co_return clientsReplyText(reply);
}
