/*
 * Turns the backend's maps for warehouse lines, staging lots and allocations into titles,
 * subtitles and search tokens, and parses their dates. Fields are read by key through lotField,
 * and an absent one leads to the next candidate or a left-out part. isStagingLine decides which
 * wording a line gets, so titles, subtitles and the draft check all depend on it. The functions
 * hold no state and can be called in any order.
 */
#include "services/exporter/exporter_lot_display.h"

#include "services/exporter/exporter_values.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

namespace {

using ExporterValues::hasText;
using ExporterValues::plainText;

// A missing key yields an invalid QVariant, not an error; callers test for that or for text before
// they use the value.
QVariant lotField(const QVariantMap &row, const char *key)
{
    return row.value(QString::fromLatin1(key));
}

QString joinLotParts(const QStringList &parts)
{
    return parts.join(ExporterLotDisplay::separator());
}

} // namespace

namespace ExporterInventoryStatus {

QString label(const QString &status)
{
    // The trimmed, lower-cased copy serves only for comparing; a status that matches none of the
    // values is returned from the original text.
    const QString lower = status.trimmed().toLower();
    if (lower.isEmpty())
        return QStringLiteral("Unknown");
    if (lower == QLatin1String(available))
        return QStringLiteral("Available");
    if (lower == QLatin1String(quarantined))
        return QStringLiteral("Quarantined");
    if (lower == QLatin1String(allocated))
        return QStringLiteral("Allocated");
    if (lower == QLatin1String(reserved))
        return QStringLiteral("Reserved");
    if (lower == QLatin1String(depleted))
        return QStringLiteral("Shipped");
    return status;
}

} // namespace ExporterInventoryStatus

std::optional<QDateTime> ExporterLotDisplay::parseDateTime(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt;
    }
    // Other types are refused before the conversion below, because QVariant would also turn a
    // number into a string.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The backend writes "2024-03-05 10:00:00.123456+00" as often as the strict form:
    // accept a blank for the "T", fractions of any length and an offset of hours only.
    static const QRegularExpression shape(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2})(?:[T ](\d{2}:\d{2}(?::\d{2})?)(?:[.,](\d+))?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    // Group 1 is the date, 2 the clock, 3 the fraction and 4 the zone. The clock is optional, but
    // a zone can only follow one: "2024-03-05" and "2024-03-05 10:00+00" match, "2024-03-05Z" does
    // not.
    const QRegularExpressionMatch m = shape.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks digits only, so "2024-02-30" gets this far and is refused by the
    // calendar.
    const QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    // A date without a clock stands for midnight, and having no zone either, it is read as local
    // time.
    QTime time(0, 0);
    if (!m.captured(2).isEmpty()) {
        QString clock = m.captured(2);
        // "10:00" is filled up to "10:00:00" so that one format parses both lengths.
        if (clock.size() == 5)
            clock += QStringLiteral(":00");
        time = QTime::fromString(clock, QStringLiteral("HH:mm:ss"));
        if (!time.isValid())
            return std::nullopt;
        const QString fraction = m.captured(3);
        // The fraction is cut or padded on the right to three digits: "123456" gives 123 ms and
        // "5" gives 500 ms. Without the padding "5" would count as 5 ms.
        if (!fraction.isEmpty())
            time = time.addMSecs(QStringView(fraction).left(3).toString().leftJustified(3, QLatin1Char('0')).toInt());
    }
    const QString zone = m.captured(4);
    if (zone.isEmpty())
        return QDateTime(date, time); // no zone designator: local time
    if (zone == QLatin1String("Z") || zone == QLatin1String("z"))
        return QDateTime(date, time, QTimeZone::utc());
    // The sign is kept apart and applied to the whole sum, so the minutes go the same way as the
    // hours: "-03:30" becomes -(10800 + 1800) = -12600 seconds. "+00" has only two digits, and its
    // minutes are 0.
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
    return QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
}

std::optional<QString> ExporterLotDisplay::receivedAtParts(const QVariant &value)
{
    const std::optional<QDateTime> parsed = parseDateTime(value);
    if (!parsed)
        return std::nullopt;
    // The date is taken after the change to local time, so the day can shift:
    // "2024-03-05T22:30:00Z" reads "6 Mar 2024" three hours ahead of UTC. The fixed locale keeps
    // month names English whatever the system language.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(parsed->toLocalTime().date(), QStringLiteral("d MMM yyyy"));
}

QString ExporterLotDisplay::shortId(const QVariant &id)
{
    const QString text = plainText(id);
    if (text.size() < 8)
        return QStringLiteral("Warehouse line");
    return QStringLiteral("Line \u2026") + text.left(8);
}

bool ExporterLotDisplay::isStagingLine(const ExporterInventoryLineRecord &line)
{
    // Either sign makes a staging line: the explicit kind, or a staging id without an inventory
    // id. A line with both ids and another kind counts as inventory.
    if (plainText(lotField(line, "line_kind")) == QLatin1String("staging"))
        return true;
    const QVariant inventoryId = lotField(line, "exporter_inventory_lot_id");
    const bool inventoryIdAbsent = !inventoryId.isValid() || inventoryId.isNull();
    return !plainText(lotField(line, "exporter_staging_lot_id")).isEmpty() && inventoryIdAbsent;
}

bool ExporterLotDisplay::isDraftAllocatableLine(const ExporterInventoryLineRecord &line)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative weights.
    if (!(ExporterValues::realOr(lotField(line, "current_weight_kg")) > 0))
        return false;
    if (isStagingLine(line)) {
        const QVariant status = lotField(line, "inventory_status");
        // Only a missing or null inventory_status falls back to `status`; one that is present but
        // empty is used as it is, and the line is then refused.
        const QString text = status.isValid() && !status.isNull() ? plainText(status) : plainText(lotField(line, "status"));
        return text == QLatin1String(StagingLotStatus::open) || text == QLatin1String(StagingLotStatus::sealed);
    }
    return plainText(lotField(line, "inventory_status")) == QLatin1String(ExporterInventoryStatus::available);
}

QString ExporterLotDisplay::inventoryPrimaryTitle(const ExporterInventoryLineRecord &line)
{
    // A staging line prefers its own code over that of the source lot. Other lines try the lot
    // code, then the receipt number, and end with the shortened id, so no title is empty.
    if (isStagingLine(line))
        return ExporterValues::firstNonEmpty({lotField(line, "staging_code"), lotField(line, "source_output_lot_code")})
            .value_or(QStringLiteral("Staging blend"));
    if (const auto title = ExporterValues::firstNonEmpty(
            {lotField(line, "source_output_lot_code"), lotField(line, "receipt_number")}))
        return *title;
    return shortId(lotField(line, "exporter_inventory_lot_id"));
}

QString ExporterLotDisplay::inventorySubtitle(const ExporterInventoryLineRecord &line)
{
    QStringList parts;
    if (isStagingLine(line)) {
        // The leading word means a staging subtitle is never empty, even when weight and bags are
        // both absent.
        parts << QStringLiteral("Blend");
        if (hasText(lotField(line, "current_weight_kg")))
            parts << plainText(lotField(line, "current_weight_kg")) + QStringLiteral(" kg");
        if (hasText(lotField(line, "current_bag_count")))
            parts << plainText(lotField(line, "current_bag_count")) + QStringLiteral(" bags");
        return joinLotParts(parts);
    }
    if (hasText(lotField(line, "origin_facility_name")))
        parts << plainText(lotField(line, "origin_facility_name"));
    const QVariant receipt = lotField(line, "receipt_number");
    // A line without a lot code is already titled by its receipt number, which is left out here so
    // that it doesn't appear twice.
    if (hasText(receipt) && plainText(receipt).trimmed() != inventoryPrimaryTitle(line))
        parts << plainText(receipt);
    if (const auto received = receivedAtParts(lotField(line, "received_at")))
        parts << *received;
    return parts.isEmpty() ? QStringLiteral("Export warehouse stock") : joinLotParts(parts);
}

QStringList ExporterLotDisplay::inventorySearchTokens(const ExporterInventoryLineRecord &line)
{
    // Both the inventory model and ExporterInventoryRules::matchesSearch search these tokens, so a
    // key added or removed here changes both.
    static const char *const keys[] = {"source_output_lot_code", "staging_code", "coffee_grade", "receipt_number",
                                       "origin_facility_name", "inventory_status", "exporter_inventory_lot_id"};
    QStringList tokens;
    for (const char *key : keys) {
        const QVariant value = lotField(line, key);
        if (hasText(value))
            tokens << plainText(value);
    }
    return tokens;
}

QString ExporterLotDisplay::allocationPrimaryTitle(const QVariantMap &allocation)
{
    if (const auto title = ExporterValues::firstNonEmpty(
            {lotField(allocation, "source_output_lot_code"), lotField(allocation, "staging_code")}))
        return *title;
    // Without any code to show, the presence of a staging id alone decides which of the two
    // generic titles fits.
    const QVariant staging = lotField(allocation, "exporter_staging_lot_id");
    return staging.isValid() && !staging.isNull() ? QStringLiteral("Staging allocation")
                                                  : QStringLiteral("Inventory allocation");
}

QString ExporterLotDisplay::allocationSubtitle(const QVariantMap &allocation)
{
    QStringList parts;
    // Each part needs text of its own, for example "60 kg reserved · 2 bags". With neither, the
    // result is an empty string; unlike inventorySubtitle there is no substitute text.
    if (hasText(lotField(allocation, "allocated_weight_kg")))
        parts << plainText(lotField(allocation, "allocated_weight_kg")) + QStringLiteral(" kg reserved");
    if (hasText(lotField(allocation, "allocated_bag_count")))
        parts << plainText(lotField(allocation, "allocated_bag_count")) + QStringLiteral(" bags");
    return joinLotParts(parts);
}

QString ExporterLotDisplay::stagingPrimaryTitle(const ExporterStagingLotRecord &lot)
{
    const QString code = plainText(lotField(lot, "staging_code"));
    // Trimming serves only the blank test; a code with text is returned as the backend wrote it.
    return code.trimmed().isEmpty() ? QStringLiteral("Staging lot") : code;
}

QString ExporterLotDisplay::stagingSubtitle(const ExporterStagingLotRecord &lot)
{
    QStringList parts;
    if (hasText(lotField(lot, "current_weight_kg")))
        parts << plainText(lotField(lot, "current_weight_kg")) + QStringLiteral(" kg");
    if (hasText(lotField(lot, "current_bag_count")))
        parts << plainText(lotField(lot, "current_bag_count")) + QStringLiteral(" bags");
    // The source count comes last, as in "60 kg · 2 bags · 3 sources"; a lot with none of the
    // three fields gets an empty subtitle.
    if (hasText(lotField(lot, "source_line_count")))
        parts << plainText(lotField(lot, "source_line_count")) + QStringLiteral(" sources");
    return joinLotParts(parts);
}
