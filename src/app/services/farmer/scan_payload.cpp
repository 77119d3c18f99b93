/*
 * Recognises scanned text by its prefix and turns looked-up records into lines a person can read.
 * parse finds the form and the token, and kindOf maps that form to a kind name. harvestDetail and
 * dispatchDetail build their lines from shownValue, shownKey and shownTime, which write "Unknown"
 * for absent fields, so a record with gaps still gives a readable text. digest and
 * cleanedErrorText stand apart and work on plain text.
 */
#include "services/farmer/scan_payload.h"

#include "utils/json_numbers.h"
#include "l10n/shown_dates.h"

#include <QtCore/QCryptographicHash>

namespace ScanPayload {

namespace {

constexpr char waybillPrefix[] = "WAYBILL-";
constexpr char dispatchPrefix[] = "KV1:D:";
constexpr char harvestPrefix[] = "KV1:H:";

QString scanValueText(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::Double) {
        const double d = value.toDouble();
        // Comparing the whole number with the original keeps fractions from being lost: 25.0 reads
        // "25" and 25.5 stays "25.5". The 15 digits used for the rest hide binary noise, so 0.1 +
        // 0.2 reads "0.3".
        if (const std::optional<qint64> whole = JsonNumbers::toWhole(d); whole && double(*whole) == d)
            return QString::number(*whole);
        return QString::number(d, 'g', 15);
    }
    // An object or a list in a looked-up record has no text of its own: it cannot be read.
    const int type = value.metaType().id();
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash || type == QMetaType::QVariantList
        || type == QMetaType::QStringList)
        return QStringLiteral("\u2014");
    return value.toString();
}

} // namespace

Parsed parse(const QString &raw)
{
    Parsed p;
    p.text = raw.trimmed();
    // The length of both "KV1:D:" and "KV1:H:"; if either prefix changes length, the size tests
    // and the token cuts below go wrong.
    const int prefixLength = 6;
    // The waybill prefix matches in any letter case, and the token is the whole trimmed text as
    // written, prefix included. The two KV1 prefixes are case-sensitive and are cut off the token.
    if (p.text.toUpper().startsWith(QLatin1String(waybillPrefix))) {
        p.form = Form::waybillReference;
        p.token = p.text;
    } else if (p.text.startsWith(QLatin1String(dispatchPrefix)) && p.text.size() > prefixLength) {
        // The size test means a bare prefix with nothing after it is not recognised, so a ticket's
        // token is not empty.
        p.form = Form::dispatchTicket;
        p.token = p.text.mid(prefixLength);
    } else if (p.text.startsWith(QLatin1String(harvestPrefix)) && p.text.size() > prefixLength) {
        p.form = Form::harvestLabel;
        p.token = p.text.mid(prefixLength);
    }
    return p;
}

QString kindOf(Form form)
{
    // Tickets and waybill references both lead to a dispatch. The switch has no default label, so
    // a compiler can warn when a new Form is not handled here.
    switch (form) {
    case Form::harvestLabel: return QString::fromLatin1(Kind::harvestBatch);
    case Form::dispatchTicket:
    case Form::waybillReference: return QString::fromLatin1(Kind::dispatch);
    case Form::unrecognised: break;
    }
    return QString::fromLatin1(Kind::unknown);
}

// Gives 64 lower-case hexadecimal digits. The text is hashed as passed in, so a stray blank or a
// different letter case changes the result.
QString digest(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString shownValue(const QVariantMap &record, const char *key)
{
    const QVariant v = record.value(QLatin1String(key));
    if (!v.isValid() || v.isNull())
        return QStringLiteral("Unknown");
    const QString text = scanValueText(v);
    // A blank text is no value either.
    return text.trimmed().isEmpty() ? QStringLiteral("Unknown") : text;
}

namespace {

// A status or form key as the backend sent it with blanks for "_" ("received at coop");
// "Unknown" when absent.
QString shownKey(const QVariantMap &record, const char *key)
{
    return shownValue(record, key).replace(QLatin1Char('_'), QLatin1Char(' '));
}

// A stored time as a person reads it (the medium style), never the stored machine text;
// "Unknown" when absent, "—" when it cannot be read.
QString shownTime(const QVariantMap &record, const char *key)
{
    const QVariant v = record.value(QLatin1String(key));
    if (!v.isValid() || v.isNull())
        return QStringLiteral("Unknown");
    return L10n::storedDateTime(v);
}

} // namespace

QString harvestDetail(const QVariantMap &record)
{
    QStringList lines;
    lines << QStringLiteral("Batch ID: ") + shownValue(record, "batch_id")
          << QStringLiteral("Commodity: ") + shownValue(record, "commodity")
          << QStringLiteral("Declared weight: ") + shownValue(record, "weight") + QStringLiteral(" kg")
          << QStringLiteral("Custody status: ") + shownKey(record, "batch_status")
          << QStringLiteral("Sealed at: ") + shownTime(record, "sealed_timestamp");
    // This line is left out when the record has no form, whereas the lines above appear in each
    // case.
    const QVariant form = record.value(QStringLiteral("product_form"));
    if (form.isValid() && !form.isNull())
        lines << QStringLiteral("Coffee form: ") + shownKey(record, "product_form");
    return lines.join(QLatin1Char('\n'));
}

QString dispatchDetail(const QVariantMap &record)
{
    QStringList lines;
    lines << QStringLiteral("Waybill ID: ") + shownValue(record, "dispatch_id")
          << QStringLiteral("Destination: ") + shownValue(record, "destination")
          << QStringLiteral("Loaded weight: ") + shownValue(record, "total_weight_kg") + QStringLiteral(" kg")
          << QStringLiteral("Manifest status: ") + shownKey(record, "status")
          << QStringLiteral("Dispatched at: ") + shownTime(record, "dispatched_at");
    return lines.join(QLatin1Char('\n'));
}

QString cleanedErrorText(const QString &text)
{
    QString out = text;
    // The longer prefix must go first because it ends in the shorter one: the other order would
    // turn "PostgrestException: denied" into "Postgrestdenied". Only the first occurrence of each
    // is removed, so "Exception: PostgrestException: denied" becomes "denied".
    const QString restPrefix = QStringLiteral("PostgrestException: ");
    const int rest = out.indexOf(restPrefix);
    if (rest >= 0)
        out.remove(rest, restPrefix.size());
    const QString plain = QStringLiteral("Exception: ");
    const int at = out.indexOf(plain);
    if (at >= 0)
        out.remove(at, plain.size());
    return out;
}

} // namespace ScanPayload
