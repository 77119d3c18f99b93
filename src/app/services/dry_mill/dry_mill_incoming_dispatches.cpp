// The inbound parchment waybills of the operator's dry mill and their reception at the
// weighbridge.
#include "services/app_state.h"

#include "platform/clock.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/dry_mill/dry_mill_log.h"
#include "services/dry_mill/parchment_reception_form.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>

namespace {

// A `lines` value the backend sent as JSON text, decoded; text that is not JSON gives an
// empty list. Any other value stays as it came.
QVariant dryMillDecodedLines(const QVariant &lines)
{
    // Only text needs decoding; a list or map that arrived as real JSON is passed through
    // untouched.
    if (lines.metaType().id() != QMetaType::QString)
        return lines;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(lines.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return QVariantList();
    if (document.isArray())
        return document.array().toVariantList();
    // A single object stays a map and is not wrapped in a list, so readers of `lines` can meet
    // either form.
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

// `lines` of a dispatch looked up for reception: JSON text is decoded like the list's; of
// a list only the map elements are kept.
QVariant dryMillReceptionLines(const QVariant &lines)
{
    // Text returns here just as it was decoded; the filter below is for a value that arrived as a
    // list.
    if (lines.metaType().id() == QMetaType::QString)
        return dryMillDecodedLines(lines);
    // A map or a null has no elements to filter and is handed back unchanged.
    if (lines.metaType().id() != QMetaType::QVariantList)
        return lines;
    QVariantList kept;
    for (const QVariant &line : lines.toList()) {
        // Dropping the other kinds lets the reader treat each element as a map: a list of a map, a
        // null and a number keeps one entry.
        if (line.metaType().id() == QMetaType::QVariantMap)
            kept.append(line.toMap());
    }
    return kept;
}

// Blank notes go out as an empty string, not as null, and the evidence list is always empty. The
// operation id is passed exactly as given, so the backend and the failure log see the same one.
QJsonObject dryMillReceptionParams(const QString &clientOperationId, const QString &dispatchId, const QString &notes,
                                   const QVariantList &receivedLines, bool sealIntact, double receivedWeightKg)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_dispatch_id"), dispatchId.trimmed());
    params.insert(QStringLiteral("p_received_weight_kg"), receivedWeightKg);
    params.insert(QStringLiteral("p_seal_intact"), sealIntact);
    params.insert(QStringLiteral("p_received_lines"), QJsonArray::fromVariantList(receivedLines));
    params.insert(QStringLiteral("p_notes"), notes.trimmed());
    params.insert(QStringLiteral("p_evidence"), QJsonArray());
    params.insert(QStringLiteral("p_client_operation_id"), clientOperationId);
    return params;
}

// Writes one warning in one of two forms: the framed block with all parameters for a backend query
// error, or a single line for any other failure. It only logs; the caller does the rethrowing.
void dryMillLogReceptionFailure(const std::exception_ptr &error, const QString &clientOperationId,
                                const QString &dispatchId, const QString &notes, const QVariantList &receivedLines,
                                bool sealIntact, double receivedWeightKg)
{
    // Compact JSON keeps all received lines on one row of the framed block.
    const QString lines = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromVariantList(receivedLines)).toJson(QJsonDocument::Compact));
    const QStringList params{
        QStringLiteral("   Params:"),
        QStringLiteral("     dispatchId: ") + dispatchId,
        // A real number keeps its decimal point: 4500 reads "4500.0".
        QStringLiteral("     receivedWeightKg: ") + parchmentShortestDecimal(receivedWeightKg),
        QStringLiteral("     sealIntact: ") + (sealIntact ? QStringLiteral("true") : QStringLiteral("false")),
        QStringLiteral("     receivedLines: ") + lines,
        QStringLiteral("     clientOperationId: ") + clientOperationId,
        QStringLiteral("     notes: ") + notes,
    };
    const QStringList block = DryMillLog::framedQueryError(error, QStringLiteral("🚨 ["),
                                                           QStringLiteral("] receive_parchment_waybill_at_dry_mill FAILED"),
                                                           params);
    // An empty block is how framedQueryError says that the failure was not a query error, so the
    // general line below is used instead.
    if (!block.isEmpty()) {
        DryMillLog::warn(block.join(QLatin1Char('\n')));
        return;
    }
    DryMillLog::warn(QStringLiteral("🚨 [DryMillReception] receive_parchment_waybill_at_dry_mill unexpected error: ")
                     + DispatchErrorText::full(error) + QStringLiteral("\n   rethrown to the caller"));
}

} // namespace

// The cast has no runtime check. It holds because AppState derives from this class and the object
// is the base part of an AppState; a standalone instance would break it.
AppState &AppStateDryMill::dryMillCore()
{
    return static_cast<AppState &>(*this);
}

// The hook captures `this`, so it may be called only while this object lives. Installing again
// replaces the earlier hook.
void AppStateDryMill::installDryMillHooks()
{
    // The dispatch area's warehouse stock loader lists the organisation's warehouses here.
    dryMillCore().dispatchNeighbours.listOrgMarketingWarehouses = [this](QString query) {
        return listOrgMarketingWarehouses(std::move(query));
    };
}

// Guard, call, then decoding of each row's `lines`. Failures reach the caller; loadDryMillClients
// catches them itself.
QCoro::Task<QList<QVariantMap>> AppStateDryMill::loadIncomingParchmentDispatches(int limit)
{
    AppState &s = dryMillCore();
    s.requireOnlineAggregator(QStringLiteral("Incoming parchment"));
    const QJsonObject params = dryMillLimitParams(limit);
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_incoming_parchment_dispatches"), params);
    QList<QVariantMap> rows = AppState::jsonListOfMaps(reply);
    // The loop takes references because the rows are changed in place; a copy would lose the
    // decoded lines.
    for (QVariantMap &row : rows) {
        // Looking the key up with find keeps a row without `lines` as it is, where operator[]
        // would add an empty entry.
        const auto lines = row.find(QStringLiteral("lines"));
        if (lines != row.end())
            lines.value() = dryMillDecodedLines(lines.value());
    }
    co_return rows;
}

// Has three outcomes: the dispatch, no value, or an exception from the backend call. Unlike the
// list loader it has no throwing guard, so being offline gives no value.
QCoro::Task<std::optional<QVariantMap>> AppStateDryMill::loadParchmentDispatchForDryMillReception(QString reference)
{
    AppState &s = dryMillCore();
    if (!s.isSupabaseActive() || !s.isOnline)
        co_return std::nullopt;
    QJsonObject params;
    params.insert(QStringLiteral("p_dispatch_id"), reference.trimmed());
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("get_parchment_dispatch_for_dry_mill_reception"), params);
    // A null or a list in the reply means no dispatch, and is not treated as an error.
    if (!reply.isObject())
        co_return std::nullopt;
    QVariantMap dispatch = reply.toObject().toVariantMap();
    const auto lines = dispatch.find(QStringLiteral("lines"));
    if (lines != dispatch.end())
        lines.value() = dryMillReceptionLines(lines.value());
    // A missing or null status is filled in so the caller always finds the key. A status that is
    // present, even as empty text, is left alone.
    const QVariant status = dispatch.value(QStringLiteral("status"));
    if (!status.isValid() || status.isNull())
        dispatch.insert(QStringLiteral("status"), QStringLiteral("dispatched"));
    co_return dispatch;
}

// Books the reception, refreshes the local data, then checks the reply. A failure in any of these
// steps is logged and rethrown, so an exception does not prove that the backend refused the
// booking.
QCoro::Task<QVariantMap> AppStateDryMill::receiveParchmentWaybillAtDryMill(QString clientOperationId, QString dispatchId,
                                                                           QString notes, QVariantList receivedLines,
                                                                           bool sealIntact, double receivedWeightKg)
{
    AppState &s = dryMillCore();
    s.requireOnlineAggregator(QStringLiteral("Dry mill parchment reception"));
    const QJsonObject params = dryMillReceptionParams(clientOperationId, dispatchId, notes, receivedLines, sealIntact,
                                                      receivedWeightKg);
    std::exception_ptr failure;
    try {
        const QJsonValue reply = co_await s.backendRpc(QStringLiteral("receive_parchment_waybill_at_dry_mill"), params);
        // The refresh comes before the reply is checked, so local data is brought up to date even
        // when the reply turns out to be invalid.
        co_await s.restoreUserDataFromCloud(s.sessionPhone);
        co_return AppState::rpcMap(reply, QStringLiteral("The dry mill reception service returned an invalid response."));
    } catch (...) {
        failure = std::current_exception();
    }
    dryMillLogReceptionFailure(failure, clientOperationId, dispatchId, notes, receivedLines, sealIntact,
                               receivedWeightKg);
    // Rethrows the original exception, so the caller can still catch it by its own type.
    std::rethrow_exception(failure);
}

QString AppStateDryMill::newDryMillReceptionOperationId()
{
    // The installed clock counts milliseconds; the draw keeps ids of one instant apart.
    const qint64 micros = Clock::current().msecsSinceEpoch() * 1000;
    // The upper bound is excluded, so the draw runs from 0 to 999998 and is written without
    // padding. At 1700000000123 ms with a draw of 42 the id is "dm-prc-1700000000123000-42".
    const quint32 draw = QRandomGenerator::system()->bounded(999999u);
    return QStringLiteral("dm-prc-") + QString::number(micros) + QLatin1Char('-') + QString::number(draw);
}
