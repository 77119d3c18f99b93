#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

// The export documents of a consignment: their kinds, the record of one stored file and
// the document entries the readiness procedures take.

inline constexpr const char *kConsignmentDocumentsBucket = "exporter-consignment-documents";

// The kind of an export document; carried as its text value.
enum class ExportDocumentType {
    commercialInvoice,
    packingList,
    certificateOfOrigin,
    customsClearance,
    billOfLading,
    proofOfDelivery,
};

namespace ExportDocumentTypes {
// "commercial_invoice", "packing_list", …, "proof_of_delivery".
QString text(ExportDocumentType type);
// The document's name in words: "Commercial invoice", "Packing list", ….
QString label(ExportDocumentType type);
std::optional<ExportDocumentType> fromText(const QString &text);
// The four documents a readiness submit carries, in the order every entry list follows.
inline constexpr std::array<ExportDocumentType, 4> kReadinessRequired{
    ExportDocumentType::commercialInvoice, ExportDocumentType::packingList,
    ExportDocumentType::certificateOfOrigin, ExportDocumentType::customsClearance};
} // namespace ExportDocumentTypes

// One file stored in the consignment documents bucket.
struct ExportDocumentAttachment
{
    QString storagePath;
    QString originalFilename; // the safe file name
    QString mimeType;
    qint64 fileSizeBytes = 0;
    QString sha256; // 64 lower-case hexadecimal characters

    // `storage_path`, `original_filename`, `mime_type`, `file_size_bytes`, `sha256`.
    QVariantMap toMap() const;
    // The attachment a saved document entry names: none unless `storage_path` is a
    // non-empty text and `sha256` a text of exactly 64 characters.
    static std::optional<ExportDocumentAttachment> fromMap(const QVariantMap &map);

    friend bool operator==(const ExportDocumentAttachment &, const ExportDocumentAttachment &) = default;
};

// One element of a readiness procedure's `p_documents`: `document_type`,
// `document_reference` and, with a file, the attachment's five keys.
using ReadinessDocumentEntry = QVariantMap;
// `reference` may be null (a draft entry whose file was saved without one).
ReadinessDocumentEntry readinessDocumentEntry(ExportDocumentType type, const QVariant &reference,
                                              const std::optional<ExportDocumentAttachment> &attachment);

// The shipping logistics of a readiness save, as typed.
struct ReadinessShipping
{
    QString container;
    QString seal;
    QString carrier;
    QString port;
    QString customs;

    ReadinessShipping trimmed() const;
};

// One required document of a readiness submit: the reference typed, and either a local
// file picked for it (uploaded by the submit) or the file already stored for it.
struct ReadinessSubmitDocument
{
    ExportDocumentType type = ExportDocumentType::commercialInvoice;
    QString reference;
    QString pendingFile;                                 // local path; empty when none
    std::optional<ExportDocumentAttachment> registered;  // the stored file, if any
};

// What a consignment's readiness screen has sent: a successful readiness submit closes it
// to further draft saves.
class ExportDocumentUploads
{
public:
    void markSubmitted() { m_submitted = true; }
    // False once a readiness submit succeeded: the consignment is under review and a draft
    // save would only be refused or overwrite what was submitted.
    bool draftSaveAllowed() const { return !m_submitted; }

private:
    bool m_submitted = false;
};

class AppState;
class QJsonObject;
namespace ConsignmentRpc {
// Calls `rpc` and reads its reply as one record (`invalidMessage` otherwise). A failure is
// logged as "[tag] <head>: <error>" with the backend's refusal lines (then `refusalLines`)
// and the stack label of `tag`, and passed on unchanged.
QCoro::Task<QVariantMap> call(AppState &state, QString tag, QString rpc, QJsonObject params, QString invalidMessage,
                              QString head, QStringList refusalLines = {});
} // namespace ConsignmentRpc
