// The registration draft's compliance documents: list the staged rows, upload and stage
// one file.
#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_storage.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/backend_reply.h"
#include "services/exporter/app_state_exporter.h"
#include "services/exporter/exporter_compliance_documents.h"
#include "services/exporter/exporter_errors.h"
#include "utils/awaited.h"
#include "utils/state_error.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

// Asks the backend for the draft's staged rows and converts them to maps. The arguments are taken
// by value because the coroutine may still need them after it suspends. A throw from the guard is
// stored in the task and reaches the caller when it awaits.
QCoro::Task<QList<QVariantMap>> AppStateExporter::loadExporterRegistrationDraftDocuments(QString draftId)
{
    requireOnlineExporterRegistration(QStringLiteral("Compliance document status"));
    QJsonObject params;
    params.insert(QStringLiteral("p_draft_id"), draftId);
    AppState &state = exporterCore();
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("list_exporter_registration_draft_documents"), params);
    QList<QVariantMap> rows;
    // A reply that is not an array gives an empty list, not an error. An element that is not an
    // object becomes an empty map, so the row count still equals the array length.
    if (reply.isArray()) {
        for (const QJsonValue &item : reply.toArray())
            rows.append(item.toObject().toVariantMap());
    }
    co_return rows;
}

// Works in two backend steps: the bytes go to storage first, then a staging call records the path
// against the draft. The local checks come before both, so a refused file sends nothing.
QCoro::Task<QVariantMap> AppStateExporter::stageExporterComplianceDocument(QString documentType, QString draftId,
                                                                           QString filePath)
{
    namespace Docs = ExporterComplianceDocuments;
    requireOnlineExporterRegistration(QStringLiteral("Compliance document upload"));
    // QFileInfo reports size 0 for a file that does not exist, so a wrong path is stopped by the
    // size rule, with its message, before the open below.
    const qint64 size = QFileInfo(filePath).size();
    if (!Docs::sizeAllowed(size))
        throw StateError(QStringLiteral("Documents must be between 1 byte and 10 MB."));
    const std::optional<QString> mime = Docs::mimeTypeOf(filePath);
    if (!mime)
        throw StateError(QStringLiteral("Choose a PDF, PNG, or JPEG document."));
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("The document could not be read: ") + file.errorString());
    const QByteArray data = file.readAll();
    file.close();
    const QString safeName = Docs::safeFileName(filePath);
    // The clock counts milliseconds, so the last three digits are always 0: 1500 ms becomes
    // 1500000.
    const qint64 micros = Clock::current().msecsSinceEpoch() * 1000;
    const QString path = Docs::objectPath(draftId, documentType, micros, safeName);

    SupabaseClient *client = Backend::client();
    if (!client)
        throw StateError(QStringLiteral("Compliance document upload requires an online connection."));
    const StorageBucket bucket = client->storage().from(QString::fromLatin1(Docs::kBucket));
    StorageUploadOptions options;
    options.contentType = mime->toUtf8();
    options.cacheControl = QStringLiteral("3600");
    // With upsert off, storage refuses a path that is already taken instead of overwriting the
    // object there.
    options.upsert = false;
    // An exception here leaves the method at once: no staging call is made and the removal below
    // does not run.
    co_await bucket.upload(path, data, options);

    QJsonObject params;
    params.insert(QStringLiteral("p_draft_id"), draftId);
    params.insert(QStringLiteral("p_document_type"), documentType);
    params.insert(QStringLiteral("p_path"), path);
    params.insert(QStringLiteral("p_file_name"), safeName);
    params.insert(QStringLiteral("p_mime_type"), *mime);
    params.insert(QStringLiteral("p_file_size_bytes"), size);
    AppState &state = exporterCore();
    QVariantMap staged;
    // The failure is captured as a value because C++ forbids co_await inside a catch handler, and
    // the removal has to be awaited.
    const std::exception_ptr failure = co_await Awaited::failureOf(
        BackendReply::rowOf(state, QStringLiteral("stage_exporter_compliance_document"), params,
                            QStringLiteral("The compliance upload service returned an invalid response.")),
        staged);
    if (!failure)
        co_return staged;
    // An object no draft row points at is removed again; the staging failure is what the
    // user sees, also when the removal fails as well.
    try {
        // The removal has its own try block so that an exception from it is only logged and cannot
        // replace the staging failure.
        QStringList paths;
        paths.append(path);
        co_await bucket.remove(paths);
    } catch (...) {
        qCWarning(lcExporter).noquote() << QStringLiteral("[stageExporterComplianceDocument] removing ") + path
                                               + QStringLiteral(" failed: ") + ExporterErrors::fullText(std::current_exception());
    }
    // Rethrowing the stored pointer keeps the exception's original type, so callers can still tell
    // a backend error from a StateError.
    std::rethrow_exception(failure);
}
