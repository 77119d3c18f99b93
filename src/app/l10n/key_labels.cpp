/*
 * Turns stored record keys into labels for the screen. A key is first looked up in the table the
 * caller passes; failing that, it is split at its separators and rebuilt as words, with a shared
 * list of abbreviations overriding the usual capitals.
 */
#include "l10n/key_labels.h"

#include "l10n/shown_dates.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

namespace KeyLabels {

namespace {

// Words the trade writes in capitals (or in their own form) wherever they stand.
const QHash<QString, QString> &ownForms()
{
    // Keys here must be lower case, because inWords looks up the lower-cased piece.
    static const QHash<QString, QString> forms = {
        {QStringLiteral("eudr"), QStringLiteral("EUDR")}, {QStringLiteral("dds"), QStringLiteral("DDS")},
        {QStringLiteral("kyc"), QStringLiteral("KYC")},   {QStringLiteral("qr"), QStringLiteral("QR")},
        {QStringLiteral("id"), QStringLiteral("ID")},     {QStringLiteral("psi"), QStringLiteral("PSI")},
        {QStringLiteral("gps"), QStringLiteral("GPS")},   {QStringLiteral("sms"), QStringLiteral("SMS")},
        {QStringLiteral("otp"), QStringLiteral("OTP")},   {QStringLiteral("pdf"), QStringLiteral("PDF")},
        {QStringLiteral("kg"), QStringLiteral("kg")},     {QStringLiteral("eu"), QStringLiteral("EU")},
        {QStringLiteral("gis"), QStringLiteral("GIS")},   {QStringLiteral("csv"), QStringLiteral("CSV")},
        {QStringLiteral("vat"), QStringLiteral("VAT")},   {QStringLiteral("b2b"), QStringLiteral("B2B")},
        {QStringLiteral("b2c"), QStringLiteral("B2C")},   {QStringLiteral("mpesa"), QStringLiteral("M-Pesa")},
        {QStringLiteral("kes"), QStringLiteral("KES")},   {QStringLiteral("mos"), QStringLiteral("MOS")},
        {QStringLiteral("ico"), QStringLiteral("ICO")},   {QStringLiteral("hs"), QStringLiteral("HS")},
    };
    return forms;
}

} // namespace

QString inWords(const QString &key)
{
    static const QRegularExpression separators(QStringLiteral(R"([\s_\-]+)"));
    // Skipping empty parts keeps a leading or trailing "_" from adding an empty word.
    const QStringList pieces = key.trimmed().split(separators, Qt::SkipEmptyParts);
    QStringList words;
    for (const QString &piece : pieces) {
        const QString lower = piece.toLower();
        // Checked before the first-word rule, so an own form also holds at the start: "kg_per_bag"
        // gives "kg per bag", while "ON_HOLD" gives "On hold".
        if (const auto own = ownForms().constFind(lower); own != ownForms().constEnd()) {
            words.append(*own);
        } else if (words.isEmpty()) {
            words.append(lower.left(1).toUpper() + lower.mid(1));
        } else {
            words.append(lower);
        }
    }
    return words.join(QLatin1Char(' '));
}

std::optional<QString> find(const Table &table, const QString &key)
{
    // Only the wanted key is normalised, so a table's stored keys must already be lower case and
    // free of outer blanks. If a key stands twice, the first entry wins.
    const QString wanted = key.trimmed().toLower();
    for (const auto &[stored, shown] : table) {
        if (wanted == QLatin1String(stored))
            return QString::fromUtf8(shown);
    }
    return std::nullopt;
}

QString label(const Table &table, const QString &key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        return L10n::missingValue();
    if (const std::optional<QString> known = find(table, trimmed))
        return *known;
    // The table is asked first, so a text with blanks can still have a label of its own. Only then
    // does a blank mark it as finished words.
    return trimmed.contains(QLatin1Char(' ')) ? trimmed : inWords(trimmed);
}

} // namespace KeyLabels
