/*
 * Turns staged document rows into the readiness figures, the completeness answer and the card
 * badges of an exporter registration, and checks and names a file before upload. Rows are first
 * keyed by type with fileByType; readiness and allRequiredClean then look up each required type in
 * that map through one shared test, so the figures and the yes/no answer cannot disagree on the
 * same input. Nothing is kept between calls except the constant type list.
 */
#include "services/exporter/exporter_compliance_documents.h"

#include "services/exporter/exporter_values.h"
#include "utils/safe_names.h"

namespace ExporterComplianceDocuments {

const QList<ExporterComplianceDocumentType> &types()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const QList<ExporterComplianceDocumentType> list{
        {QStringLiteral("coffee_buyer_licence"), QStringLiteral("AFA Coffee Buyer Licence / export authorization"), true},
        {QStringLiteral("certificate_of_incorporation"), QStringLiteral("Certificate of Incorporation"), true},
        {QStringLiteral("cr12"), QStringLiteral("CR12 Company Profile"), true},
        {QStringLiteral("kra_tax_compliance"), QStringLiteral("KRA Tax Compliance Certificate"), true},
    };
    return list;
}

QString labelOf(const QString &code)
{
    for (const ExporterComplianceDocumentType &type : types())
        if (type.code == code)
            return type.label;
    return code;
}

QMap<QString, QVariantMap> fileByType(const QList<QVariantMap> &rows)
{
    // QMap orders its keys by type code, so walking the result does not give the card order; walk
    // types() and look rows up instead.
    QMap<QString, QVariantMap> out;
    for (const QVariantMap &row : rows)
        out.insert(ExporterValues::plainText(row.value(QStringLiteral("document_type"))), row);
    return out;
}

namespace {

bool documentScannedClean(const QMap<QString, QVariantMap> &staged, const QString &code)
{
    // A type with no staged row gets the same answer as one whose scan is pending or failed.
    const auto it = staged.constFind(code);
    return it != staged.constEnd()
        && ExporterValues::plainText(it->value(QStringLiteral("scan_status"))) == QLatin1String("clean");
}

} // namespace

int Readiness::percent() const
{
    // Avoids dividing by zero. With no required types this gives 0 although complete() is true,
    // since 0 equals 0.
    if (required <= 0)
        return 0;
    // Multiplying before dividing keeps the integer result: 3 of 4 gives 300 / 4 = 75, and 1 of 3
    // gives 33. The wider type keeps the product from overflowing int.
    return int((qint64(verified) * 100) / required);
}

Readiness readiness(const QMap<QString, QVariantMap> &staged, const QList<ExporterComplianceDocumentType> &documentTypes)
{
    Readiness out;
    for (const ExporterComplianceDocumentType &type : documentTypes) {
        // Optional types enter neither count, so they cannot hold the percentage down.
        if (!type.required)
            continue;
        ++out.required;
        if (documentScannedClean(staged, type.code))
            ++out.verified;
    }
    return out;
}

bool allRequiredClean(const QMap<QString, QVariantMap> &staged, const QList<ExporterComplianceDocumentType> &documentTypes)
{
    for (const ExporterComplianceDocumentType &type : documentTypes)
        if (type.required && !documentScannedClean(staged, type.code))
            return false;
    return true;
}

CardStatus cardStatus(const std::optional<QVariantMap> &row)
{
    if (!row)
        return {CardState::empty, QString()};
    const QString scan = ExporterValues::plainText(row->value(QStringLiteral("scan_status")));
    if (scan == QLatin1String("clean")) {
        const bool onFile = ExporterValues::plainText(row->value(QStringLiteral("source"))) == QLatin1String("existing_application");
        return {CardState::verified, onFile ? QStringLiteral("CURRENT ON-FILE") : QStringLiteral("CLEAN SCAN")};
    }
    if (scan == QLatin1String("failed"))
        return {CardState::error, QStringLiteral("SCAN FAILED")};
    // Any scan text other than "clean" or "failed" lands here, so an unfamiliar status shows as
    // still in progress.
    return {CardState::waiting, QStringLiteral("ANALYZING")};
}

bool sizeAllowed(qint64 bytes)
{
    // The upper limit is 10485760 bytes; one byte more is refused, and so is an empty file.
    return bytes >= 1 && bytes <= 10 * 1024 * 1024;
}

std::optional<QString> mimeTypeOf(const QString &path)
{
    // The search covers the whole path: "scan.v2.PDF" yields "pdf", while "/a.b/file" yields
    // "b/file" and so matches no type.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    const QString extension = path.mid(dot + 1).toLower();
    if (extension == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    if (extension == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    return std::nullopt;
}

QString safeFileName(const QString &path)
{
    // lastIndexOf gives -1 for a missing separator, so a bare file name has cut = -1 and is kept
    // whole from index 0.
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return SafeNames::asciiToken(path.mid(cut + 1));
}

QString objectPath(const QString &draftId, const QString &typeCode, qint64 micros, const QString &safeName)
{
    return draftId + QLatin1Char('/') + typeCode + QLatin1Char('-') + QString::number(micros) + QLatin1Char('-') + safeName;
}

QString applicationReference(const std::optional<QString> &draftId)
{
    if (!draftId || draftId->isEmpty())
        return QStringLiteral("EXP-REG-PENDING");
    return QStringLiteral("EXP-") + draftId->left(8).toUpper();
}

} // namespace ExporterComplianceDocuments
