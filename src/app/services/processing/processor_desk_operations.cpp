// The manager's writes on the processing floor: the decision on a held lot, the disposal
// of quarantined rejected coffee, the facility's processor application with its compliance
// documents, and marking a processor notification read.
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_storage.h"
#include "platform/clock.h"
#include "services/auth/auth_support.h"
#include "services/backend_reply.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/processing/processing_log.h"
#include "services/processing/processor_desk_rules.h"
#include "utils/awaited.h"
#include "utils/state_error.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>

namespace {

const QString &deskComplianceBucket()
{
    static const QString bucket = QStringLiteral("processor-compliance");
    return bucket;
}

// The reason is trimmed here, so what is sent is the text whose length holdInputError counts. The
// action and the lot id go out unchanged.
QJsonObject deskHoldParams(const QString &lotId, const QString &action, const QString &reason,
                           const QVariantList &evidence)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_lot"), lotId);
    params.insert(QStringLiteral("p_action"), action);
    params.insert(QStringLiteral("p_reason"), reason.trimmed());
    params.insert(QStringLiteral("p_evidence"), QJsonArray::fromVariantList(evidence));
    return params;
}

QJsonObject deskDisposalParams(const QString &lotId, const QString &reason)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_rejected_coffee_lot_id"), lotId);
    params.insert(QStringLiteral("p_reason"), reason.trimmed());
    return params;
}

// Texts are trimmed and the country code is also put in capitals: " ke " is sent as "KE". The
// capacity goes as a JSON number, so the caller must have parsed it already.
QJsonObject deskApplicationParams(const QString &countryCode, const QString &jurisdiction, const QString &legalName,
                                  const QString &licenceNumber, const QString &premises, double capacityKg)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_country_code"), countryCode.trimmed().toUpper());
    params.insert(QStringLiteral("p_jurisdiction"), jurisdiction.trimmed());
    params.insert(QStringLiteral("p_legal_name"), legalName.trimmed());
    params.insert(QStringLiteral("p_premises"), premises.trimmed());
    params.insert(QStringLiteral("p_capacity"), capacityKg);
    params.insert(QStringLiteral("p_licence_number"), licenceNumber.trimmed());
    // The key is sent with an explicit null, since the submission takes no expiry date. Leaving
    // the key out would send a call with one argument fewer.
    params.insert(QStringLiteral("p_licence_expires"), QJsonValue(QJsonValue::Null));
    return params;
}

// The path is the object's path inside the bucket, not the local file. The MIME type and the
// expiry are named with null values because the upload does not take them.
QJsonObject deskDocumentParams(const QString &applicationId, const QString &type, const QString &path)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_application"), applicationId);
    params.insert(QStringLiteral("p_type"), type);
    params.insert(QStringLiteral("p_path"), path);
    params.insert(QStringLiteral("p_mime"), QJsonValue(QJsonValue::Null));
    params.insert(QStringLiteral("p_expires"), QJsonValue(QJsonValue::Null));
    return params;
}

// The bytes of a document to store, whatever its size or kind; refused before anything is
// sent when the file cannot be read.
QByteArray deskDocumentBytes(const QString &localPath)
{
    const QFileInfo info(localPath);
    // False for a missing path and for a directory, so neither gets as far as being opened.
    if (!info.isFile())
        throw StateError(QStringLiteral("The selected document could not be read."));
    QFile file(localPath);
    // A file that exists can still refuse to open, for instance for lack of read permission. The
    // user gets the same text in both cases.
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("The selected document could not be read."));
    // The whole file is held in memory until the upload is done.
    return file.readAll();
}

// To be called after a write has succeeded: the hub counts and the role alerts were worked out
// from the state before it.
void deskAfterWrite(AppState &s)
{
    s.scheduleProcessingHubCountsRefresh();
    s.invalidateRoleAlerts();
}

} // namespace

// Mind the parameter order when calling: action, lot id and reason are all QString, so a swapped
// pair compiles. They are taken by value, which keeps them alive in the coroutine frame across the
// suspension.
QCoro::Task<QVariantMap> AppStateProcessing::resolveProcessedLotHold(QString action, QVariantList evidence,
                                                                     QString lotId, QString reason)
{
    AppState &s = processingCore();
    // Outside the try block, so a refusal here reaches the caller without being logged as a failed
    // RPC.
    s.requireOnlineAggregator(QStringLiteral("Quality hold resolution"));
    const QJsonObject params = deskHoldParams(lotId, action, reason, evidence);
    std::exception_ptr failure;
    QVariantMap reply;
    try {
        const QJsonValue result = co_await s.backendRpc(QStringLiteral("resolve_processed_lot_hold"), params);
        reply = AppState::rpcMap(result, QStringLiteral("The quality hold resolution service returned an invalid response."));
        // Reached when the call returned and its reply had the right shape. An exception from
        // either skips the refreshes.
        deskAfterWrite(s);
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is logged with the lot and the action, then the same exception goes on to the
    // caller, who still has to show it.
    if (failure) {
        ProcessingLog::failure(QStringLiteral("resolveProcessedLotHold"),
                               QStringLiteral("RPC resolve_processed_lot_hold failed (lot=") + lotId
                                   + QStringLiteral(", action=") + action + QStringLiteral(")"),
                               failure);
        std::rethrow_exception(failure);
    }
    co_return reply;
}

// The content of the reply is not read: completing without an exception is what tells the caller
// that the disposal was accepted. The reason comes before the lot id, and both are QString.
QCoro::Task<> AppStateProcessing::disposeRejectedCoffee(QString reason, QString rejectedCoffeeLotId)
{
    AppState &s = processingCore();
    s.requireOnlineAggregator(QStringLiteral("Rejected coffee disposal"));
    const QJsonObject params = deskDisposalParams(rejectedCoffeeLotId, reason);
    co_await s.backendRpc(QStringLiteral("dispose_rejected_coffee"), params);
}

QCoro::Task<QVariantMap> AppStateProcessing::submitProcessorApplication(QString countryCode, QString jurisdiction,
                                                                        QString legalName, QString licenceNumber,
                                                                        QString premises, double capacityKg)
{
    AppState &s = processingCore();
    s.requireOnlineAggregator(QStringLiteral("Processor registration"));
    const QJsonObject params =
        deskApplicationParams(countryCode, jurisdiction, legalName, licenceNumber, premises, capacityKg);
    const QJsonValue result = co_await s.backendRpc(QStringLiteral("submit_processor_application"), params);
    const QVariantMap reply =
        AppState::rpcMap(result, QStringLiteral("The processor registration service returned an invalid response."));
    // The new application changes the facility's status, so it is read again before the caller
    // resumes. A failed refresh is logged and does not hide the submission's reply.
    co_await refreshProcessorApplicationStatus();
    co_return reply;
}

// Three steps in a fixed order: read the file, store the object, register the row that points at
// it. A failure in the first two ends the upload with nothing registered. A failure in the third
// takes the stored object away again and passes on the registration error.
QCoro::Task<QVariantMap> AppStateProcessing::uploadProcessorComplianceDocument(QString processorApplicationId,
                                                                               QString documentType,
                                                                               QString localPath)
{
    AppState &s = processingCore();
    s.requireOnlineAggregator(QStringLiteral("Processor compliance document upload"));
    const QByteArray bytes = deskDocumentBytes(localPath);
    // Milliseconds scaled to microseconds, so the last three digits are zeros: 1700000000000
    // becomes 1700000000000000. The number becomes the middle part of the object's name.
    const qint64 micros = Clock::current().msecsSinceEpoch() * 1000;
    // Built once and kept, because the upload, the registration and the removal must all name the
    // same object. A second build would take a new time and so a different path.
    const QString objectPath =
        ProcessorDeskRules::documentObjectPath(processorApplicationId, documentType, micros, localPath);
    StorageUploadOptions options;
    options.cacheControl = QStringLiteral("3600");
    // An object already stored at this path makes the upload fail instead of being replaced. The
    // removal further down therefore acts on the object this call has stored.
    options.upsert = false;
    SupabaseClient &client = AuthSupport::client();
    const StorageBucket bucket = client.storage().from(deskComplianceBucket());
    co_await bucket.upload(objectPath, bytes, options);

    const QJsonObject params = deskDocumentParams(processorApplicationId, documentType, objectPath);
    QVariantMap reply;
    // The failure comes back as a value, null on success with the row in reply. That leaves the
    // code outside a catch block, where the removal can still be awaited.
    const std::exception_ptr failure = co_await Awaited::failureOf(
        BackendReply::rowOf(s, QStringLiteral("register_processor_document"), params,
                            QStringLiteral("The processor document service returned an invalid response.")),
        reply);
    if (!failure)
        co_return reply;
    // Storage keeps no object that no document row points at.
    try {
        const QStringList paths{objectPath};
        co_await bucket.remove(paths);
    } catch (...) {
        // A failed removal is logged and goes no further, so that the caller gets the registration
        // error, which is the one that explains why the document is missing.
        ProcessingLog::warn(QStringLiteral("[uploadProcessorComplianceDocument] removing ") + objectPath
                            + QStringLiteral(" failed: ") + DispatchErrorText::full(std::current_exception()));
    }
    std::rethrow_exception(failure);
}

// An aggregator's notification is marked through its role event, another role's directly on the
// table row. The two routes mirror those of loadProcessorNotifications, where the rows come from.
QCoro::Task<> AppStateProcessing::markProcessorNotificationRead(QString notificationId,
                                                                std::optional<QString> notificationEventId)
{
    AppState &s = processingCore();
    if (s.currentRole == UserRole::aggregator) {
        std::optional<QString> eventId = notificationEventId;
        // An empty id counts as none. The event is then looked up by the notification's own id,
        // and the result gets the same check before it is used.
        if (!eventId || eventId->isEmpty())
            eventId = co_await s.lookupUnifiedNotificationEventId(notificationId,
                                                                  QStringLiteral("processor_notifications"));
        if (!eventId || eventId->isEmpty())
            throw StateError(QStringLiteral("Unified processor notification not found for mark-read."));
        co_await s.markRoleNotificationEventRead(*eventId);
        // The aggregator's route ends here and leaves the processor_notifications row to the event
        // call above.
        co_return;
    }
    QJsonObject values;
    // With its zone, so that every reader takes the same instant whatever its own zone.
    values.insert(QStringLiteral("read_at"), Clock::current().nowUtc().toString(Qt::ISODateWithMs));
    SupabaseClient &client = AuthSupport::client();
    PostgrestQuery query = client.from(QStringLiteral("processor_notifications"));
    // The filter confines the update to the one notification. Without it the statement would apply
    // to each row the user may write.
    query.update(values).eq(QStringLiteral("notification_id"), notificationId);
    co_await query.execute();
    // Runs once the update has gone through; an exception from it leaves the alerts as they were.
    s.invalidateRoleAlerts();
}
