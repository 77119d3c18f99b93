#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// The statutory documents of an exporter registration and the rules the documents step,
// its readiness panel, the upload and the tracking screen follow.
struct ExporterComplianceDocumentType
{
    QString code;
    QString label;
    bool required = true;
};

namespace ExporterComplianceDocuments {

inline constexpr const char *kBucket = "exporter-compliance-documents";

// The four document types, in card and manifest order.
const QList<ExporterComplianceDocumentType> &types();
// The label of a type code; the code itself when the list has no such type.
QString labelOf(const QString &code);

// Staged rows filed by their `document_type`; a later row of a type replaces an earlier.
QMap<QString, QVariantMap> fileByType(const QList<QVariantMap> &rows);

struct Readiness
{
    int verified = 0; // required types whose staged row scanned "clean"
    int required = 0;
    bool complete() const { return verified == required; }
    // verified / required × 100 with the fraction dropped; 0 without required types.
    int percent() const;
};
Readiness readiness(const QMap<QString, QVariantMap> &staged,
                    const QList<ExporterComplianceDocumentType> &documentTypes = types());
// True when every required type has a staged row whose scan is "clean".
bool allRequiredClean(const QMap<QString, QVariantMap> &staged,
                      const QList<ExporterComplianceDocumentType> &documentTypes = types());

enum class CardState { empty, verified, error, waiting };
struct CardStatus
{
    CardState state = CardState::empty;
    QString badge; // "CURRENT ON-FILE", "CLEAN SCAN", "SCAN FAILED", "ANALYZING"; "" when empty
};
CardStatus cardStatus(const std::optional<QVariantMap> &row);

// The size rule (1 byte to 10 MB, both included).
bool sizeAllowed(qint64 bytes);
// "application/pdf", "image/png" or "image/jpeg" by the text after the path's last ".",
// lower-cased; none for any other text (also a path without a ".").
std::optional<QString> mimeTypeOf(const QString &path);
// The path's last segment (split at "/" and "\") with every character other than an
// ASCII letter, digit, ".", "_" or "-" replaced by "_".
QString safeFileName(const QString &path);
// "<draft id>/<type>-<microseconds>-<safe name>".
QString objectPath(const QString &draftId, const QString &typeCode, qint64 micros, const QString &safeName);

// "EXP-" and the first 8 characters of the draft id upper-cased (all of a shorter id);
// "EXP-REG-PENDING" without a draft id.
QString applicationReference(const std::optional<QString> &draftId);

} // namespace ExporterComplianceDocuments
