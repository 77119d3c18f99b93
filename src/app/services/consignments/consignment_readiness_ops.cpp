// Shipping readiness: the draft save, the submit for manager review and the upload of
// one export document into the consignment documents bucket.
#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_storage.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/consignments/app_state_consignments.h"
#include "services/exporter/exporter_compliance_documents.h"
#include "services/exporter/exporter_errors.h"
#include "utils/state_error.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>

namespace {

// Keeps the order of the given list.
QJsonArray readinessEntriesJson(const QList<ReadinessDocumentEntry> &documents)
{
    QJsonArray out;
    for (const ReadinessDocumentEntry &entry : documents)
        out.append(QJsonObject::fromVariantMap(entry));
    return out;
}

// Sends the shipping texts just as it receives them, so trimming is up to the caller:
// prepareExporterConsignment trims first, while the draft save does not.
QJsonObject readinessParams(const QString &consignmentId, const ReadinessShipping &shipping,
                            const QList<ReadinessDocumentEntry> &documents)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_consignment"), consignmentId);
    params.insert(QStringLiteral("p_container"), shipping.container);
    params.insert(QStringLiteral("p_seal"), shipping.seal);
    params.insert(QStringLiteral("p_carrier"), shipping.carrier);
    params.insert(QStringLiteral("p_port"), shipping.port);
    params.insert(QStringLiteral("p_customs"), shipping.customs);
    params.insert(QStringLiteral("p_notes"), QString(QLatin1String("")));
    params.insert(QStringLiteral("p_documents"), readinessEntriesJson(documents));
    return params;
}

// Microseconds since the epoch for an object name. The clock counts milliseconds, so
// stamps taken in one millisecond are told apart by counting on; they only ever grow,
// and two uploads of this process never name the same object.
qint64 readinessUploadStamp()
{
    // With the clock at 1700000000000 ms the first stamp is 1700000000000000, and a second one in
    // the same millisecond is 1700000000000001. If the clock is set back, counting goes on from
    // last. The static has no lock, so calls must not run on several threads at once.
    static qint64 last = 0;
    last = std::max(Clock::current().msecsSinceEpoch() * 1000, last + 1);
    return last;
}

// The last component of a local path (either separator).
QString readinessOwnFileName(const QString &path)
{
    // With neither separator both searches give -1, and mid(0) returns the whole text;
    // "C:\docs\a.pdf" gives "a.pdf".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace

// Goes by the text after the last dot, in any letter case: "scan.final.PDF" is a PDF. The file's
// content is not looked at, and an unknown ending gets the general binary type.
QString AppStateConsignments::mimeTypeForFileName(const QString &fileName)
{
    const QString last = fileName.section(QLatin1Char('.'), -1).toLower();
    if (last == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    if (last == QLatin1String("jpg") || last == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (last == QLatin1String("png"))
        return QStringLiteral("image/png");
    return QStringLiteral("application/octet-stream");
}

// Saves the shipping texts as typed and does not require a document for every type. It does not
// consult ExportDocumentUploads either, so a caller has to ask draftSaveAllowed itself.
QCoro::Task<QVariantMap> AppStateConsignments::saveExporterConsignmentReadinessDraft(
    QString consignmentId, ReadinessShipping shipping, QList<ReadinessDocumentEntry> documents)
{
    AppState &state = consignmentsCore();
    state.requireOnlineExporter(QStringLiteral("Consignment readiness draft"));
    const QJsonObject params = readinessParams(consignmentId, shipping, documents);
    const QString head = QStringLiteral("RPC failed (consignmentId=") + consignmentId + QLatin1Char(')');
    co_return co_await ConsignmentRpc::call(state, QStringLiteral("saveExporterConsignmentReadinessDraft"),
                                            QStringLiteral("save_exporter_consignment_readiness_draft"), params,
                                            QStringLiteral("The readiness draft save service returned invalid data."),
                                            head);
}

// Sends the final readiness data with trimmed shipping texts. The documents are taken as they
// come; submitExporterConsignmentReadiness is what makes sure that each required one has a file.
QCoro::Task<QVariantMap> AppStateConsignments::prepareExporterConsignment(QString consignmentId,
                                                                          ReadinessShipping shipping,
                                                                          QList<ReadinessDocumentEntry> documents)
{
    AppState &state = consignmentsCore();
    state.requireOnlineExporter(QStringLiteral("Consignment readiness"));
    const ReadinessShipping sent = shipping.trimmed();
    const QJsonObject params = readinessParams(consignmentId, sent, documents);
    // Serialised before the call, so that a failure can be logged with the exact documents that
    // were sent.
    const QString payload = QString::fromUtf8(
        QJsonDocument(params.value(QStringLiteral("p_documents")).toArray()).toJson(QJsonDocument::Compact));
    const QString head = QStringLiteral("RPC prepare_exporter_consignment failed (consignmentId=") + consignmentId
        + QStringLiteral(", container=") + sent.container + QStringLiteral(", seal=") + sent.seal
        + QStringLiteral(", carrier=") + sent.carrier + QLatin1Char(')');
    const QStringList refusalLines{QStringLiteral("   RPC documents payload: ") + payload};
    const QVariantMap result = co_await ConsignmentRpc::call(
        state, QStringLiteral("prepareExporterConsignment"), QStringLiteral("prepare_exporter_consignment"), params,
        QStringLiteral("The consignment readiness service returned invalid data."), head, refusalLines);
    // Reached only when the call succeeded, since a failure leaves the method at the co_await
    // above.
    state.invalidateRoleAlerts();
    co_return result;
}

// Reads the whole file into memory, hashes it and uploads it under a fresh object name. The
// attachment is filled in along the way but is returned only after the upload has finished, so a
// caller never receives a record of a failed upload. Linking it to the consignment is left to a
// later readiness save.
QCoro::Task<ExportDocumentAttachment> AppStateConsignments::uploadExporterConsignmentDocument(QString consignmentId,
                                                                                              ExportDocumentType type,
                                                                                              QString filePath)
{
    AppState &state = consignmentsCore();
    state.requireOnlineExporter(QStringLiteral("Export document upload"));
    const QString typeText = ExportDocumentTypes::text(type);
    // The user's own file name is kept for error and log texts, while the stored name is the one
    // safeFileName returns.
    const QString ownName = readinessOwnFileName(filePath);
    ExportDocumentAttachment attachment;
    attachment.originalFilename = ExporterComplianceDocuments::safeFileName(filePath);
    attachment.mimeType = mimeTypeForFileName(attachment.originalFilename);
    std::exception_ptr failure;
    try {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw StateError(QStringLiteral("The file ") + ownName + QStringLiteral(" could not be read: ")
                             + file.errorString());
        const QByteArray bytes = file.readAll();
        // readAll cannot report an error itself and may return only part of the data, so the error
        // state is checked before the bytes are hashed and sent.
        if (file.error() != QFileDevice::NoError)
            throw StateError(QStringLiteral("The file ") + ownName + QStringLiteral(" could not be read: ")
                             + file.errorString());
        file.close();
        attachment.fileSizeBytes = bytes.size();
        // toHex gives 64 lower-case characters, the length that ExportDocumentAttachment::fromMap
        // requires when the record is read back.
        attachment.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        attachment.storagePath = ExporterComplianceDocuments::objectPath(consignmentId, typeText,
                                                                         readinessUploadStamp(),
                                                                         attachment.originalFilename);
        SupabaseClient *client = Backend::client();
        if (!client)
            throw StateError(QStringLiteral("Export document upload requires an online connection."));
        const StorageBucket bucket = client->storage().from(QString::fromLatin1(kConsignmentDocumentsBucket));
        StorageUploadOptions options;
        options.cacheControl = QStringLiteral("3600");
        // An existing object is not to be overwritten. The growing stamp in the path keeps a
        // repeated upload of the same file from meeting its earlier object.
        options.upsert = false;
        co_await bucket.upload(attachment.storagePath, bytes, options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString tag = QStringLiteral("uploadExporterConsignmentDocument");
        ExporterErrors::logFailure(tag,
                                   QStringLiteral("Upload failed (consignmentId=") + consignmentId
                                       + QStringLiteral(", documentType=") + typeText + QStringLiteral(", file=")
                                       + ownName + QLatin1Char(')'),
                                   failure, tag);
        std::rethrow_exception(failure);
    }
    co_return attachment;
}

// Uploads the picked files, builds one entry for each required type and then submits them
// together. The uploads object is held by reference across the awaits, so it must stay alive until
// the task has finished.
QCoro::Task<QVariantMap> AppStateConsignments::submitExporterConsignmentReadiness(
    QString consignmentId, ReadinessShipping shipping, QList<ReadinessSubmitDocument> documents,
    ExportDocumentUploads &uploads)
{
    AppState &state = consignmentsCore();
    state.requireOnlineExporter(QStringLiteral("Consignment readiness"));
    constexpr std::size_t kCount = ExportDocumentTypes::kReadinessRequired.size();
    std::array<ReadinessSubmitDocument, kCount> wanted;
    std::array<std::optional<QCoro::Task<ExportDocumentAttachment>>, kCount> uploadsRunning;
    std::exception_ptr failure;
    // Every pending file starts uploading before the first is awaited, so they run together.
    for (std::size_t i = 0; i < kCount; ++i) {
        const ExportDocumentType type = ExportDocumentTypes::kReadinessRequired.at(i);
        // The first document of a type counts; further ones of that type, and types outside the
        // required list, are ignored.
        const auto found = std::find_if(documents.cbegin(), documents.cend(),
                                        [type](const ReadinessSubmitDocument &d) { return d.type == type; });
        if (found != documents.cend())
            wanted.at(i) = *found;
        // Needed when nothing was found: the default type is commercialInvoice, which would be
        // wrong for every slot but the first.
        wanted.at(i).type = type;
        // A picked file goes before one already registered. With neither, the failure is noted but
        // the loop runs on, and later files still start uploading.
        if (!wanted.at(i).pendingFile.isEmpty())
            uploadsRunning.at(i).emplace(uploadExporterConsignmentDocument(consignmentId, type, wanted.at(i).pendingFile));
        else if (!wanted.at(i).registered && !failure)
            failure = std::make_exception_ptr(
                StateError(QStringLiteral("Missing attachment for ") + ExportDocumentTypes::text(type)));
    }
    QList<ReadinessDocumentEntry> entries;
    // Every started upload is awaited, even when a failure is already known, so none is still
    // running when the method ends.
    for (std::size_t i = 0; i < kCount; ++i) {
        std::optional<ExportDocumentAttachment> attachment = wanted.at(i).registered;
        if (uploadsRunning.at(i)) {
            try {
                // The new file takes the place of the registered one in the entry.
                ExportDocumentAttachment stored = co_await std::move(*uploadsRunning.at(i));
                attachment = std::move(stored);
            } catch (...) {
                // The first failure is the one reported. A missing attachment was noted in the
                // loop above, so it goes before any upload error; among uploads the order of the
                // required list decides, not which failed first.
                if (!failure)
                    failure = std::current_exception();
            }
        }
        entries.append(readinessDocumentEntry(wanted.at(i).type, wanted.at(i).reference.trimmed(), attachment));
    }
    // Nothing is submitted unless all four documents have a file.
    if (failure)
        std::rethrow_exception(failure);
    const QVariantMap result = co_await prepareExporterConsignment(consignmentId, shipping, entries);
    // Set only after the submit succeeded, so a failed attempt leaves draft saves allowed and the
    // user can try again.
    uploads.markSubmitted();
    co_return result;
}
