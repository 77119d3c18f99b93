/*
 * Translates export document types to and from text, converts stored file records to and from
 * maps, and builds the document entries of a readiness save. One table drives the type lookups, so
 * both directions agree. ConsignmentRpc::call is the common way to run an RPC that returns one
 * record, with its failure logged and rethrown.
 */
#include "services/consignments/consignment_readiness.h"

#include "services/app_state.h"
#include "services/backend_reply.h"
#include "services/exporter/exporter_errors.h"
#include "utils/awaited.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>

namespace {

struct ReadinessTypeName
{
    ExportDocumentType type;
    const char *text;
    const char *label;
};

// A new ExportDocumentType needs a row here; without one, text and label return an empty string
// and fromText cannot find it.
constexpr ReadinessTypeName kReadinessTypeNames[] = {
    {ExportDocumentType::commercialInvoice, "commercial_invoice", "Commercial invoice"},
    {ExportDocumentType::packingList, "packing_list", "Packing list"},
    {ExportDocumentType::certificateOfOrigin, "certificate_of_origin", "Certificate of origin"},
    {ExportDocumentType::customsClearance, "customs_clearance", "Customs clearance document"},
    {ExportDocumentType::billOfLading, "bill_of_lading", "Bill of lading"},
    {ExportDocumentType::proofOfDelivery, "proof_of_delivery", "Proof of delivery"},
};

} // namespace

namespace ExportDocumentTypes {

QString text(ExportDocumentType type)
{
    for (const ReadinessTypeName &name : kReadinessTypeNames)
        if (name.type == type)
            return QString::fromLatin1(name.text);
    return {};
}

QString label(ExportDocumentType type)
{
    for (const ReadinessTypeName &name : kReadinessTypeNames)
        if (name.type == type)
            return QString::fromLatin1(name.label);
    return {};
}

// The match is exact: "Packing_List" or a text with outer spaces gives nullopt.
std::optional<ExportDocumentType> fromText(const QString &text)
{
    for (const ReadinessTypeName &name : kReadinessTypeNames)
        if (text == QLatin1String(name.text))
            return name.type;
    return std::nullopt;
}

} // namespace ExportDocumentTypes

// The keys must stay the same as those fromMap reads, or saved attachments no longer load.
QVariantMap ExportDocumentAttachment::toMap() const
{
    return {{QStringLiteral("storage_path"), storagePath},
            {QStringLiteral("original_filename"), originalFilename},
            {QStringLiteral("mime_type"), mimeType},
            {QStringLiteral("file_size_bytes"), fileSizeBytes},
            {QStringLiteral("sha256"), sha256}};
}

std::optional<ExportDocumentAttachment> ExportDocumentAttachment::fromMap(const QVariantMap &map)
{
    const QVariant path = map.value(QStringLiteral("storage_path"));
    const QVariant digest = map.value(QStringLiteral("sha256"));
    // A SHA-256 digest has 32 bytes, which makes 64 hexadecimal characters. The other fields are
    // optional: a missing name is read as empty and a missing size as 0.
    if (path.typeId() != QMetaType::QString || path.toString().isEmpty() || digest.typeId() != QMetaType::QString
        || digest.toString().size() != 64)
        return std::nullopt;
    ExportDocumentAttachment attachment;
    attachment.storagePath = path.toString();
    attachment.originalFilename = map.value(QStringLiteral("original_filename")).toString();
    attachment.mimeType = map.value(QStringLiteral("mime_type")).toString();
    attachment.fileSizeBytes = map.value(QStringLiteral("file_size_bytes")).toLongLong();
    attachment.sha256 = digest.toString();
    return attachment;
}

// Without an attachment the entry has just the type and the reference. An invalid reference is
// stored as an explicit null.
ReadinessDocumentEntry readinessDocumentEntry(ExportDocumentType type, const QVariant &reference,
                                              const std::optional<ExportDocumentAttachment> &attachment)
{
    ReadinessDocumentEntry entry = attachment ? attachment->toMap() : QVariantMap();
    entry.insert(QStringLiteral("document_type"), ExportDocumentTypes::text(type));
    entry.insert(QStringLiteral("document_reference"), reference.isValid() ? reference : QVariant::fromValue(nullptr));
    return entry;
}

// The values are matched by position, so they must follow the order of the struct's fields; all
// are QString, and a swap would still compile.
ReadinessShipping ReadinessShipping::trimmed() const
{
    return {container.trimmed(), seal.trimmed(), carrier.trimmed(), port.trimmed(), customs.trimmed()};
}

namespace ConsignmentRpc {

// The texts are copies that live as long as the coroutine, but state is a reference and must
// outlive the task.
QCoro::Task<QVariantMap> call(AppState &state, QString tag, QString rpc, QJsonObject params, QString invalidMessage,
                              QString head, QStringList refusalLines)
{
    QVariantMap result;
    const std::exception_ptr failure = co_await Awaited::failureOf(
        BackendReply::rowOf(state, rpc, params, invalidMessage), result);
    if (failure) {
        ExporterErrors::logFailure(tag, head, failure, tag, refusalLines);
        std::rethrow_exception(failure);
    }
    co_return result;
}

} // namespace ConsignmentRpc
