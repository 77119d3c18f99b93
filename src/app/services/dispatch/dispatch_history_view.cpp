/*
 * Decides which dispatch records pass the status filter and the search, and turns a record into
 * the texts of its card. The status tests go through effectiveStatus, so the filter and the pill
 * agree on a row that has no status. Searching is split in two: searchHaystack and normalizedQuery
 * lower-case both sides beforehand, and haystackMatches then does a plain substring test that
 * relies on this. The manifest labels are read from the manifest_labels entry, which has to be
 * merged into the row first. Times pass through parseTimestamp before they are formatted.
 */
#include "services/dispatch/dispatch_history_view.h"

#include "l10n/counted_nouns.h"
#include "l10n/english_date_time.h"
#include "l10n/l10n.h"

#include <QtCore/QRegularExpression>

#include <cmath>

namespace DispatchHistoryView {

namespace {

using DispatchFields::present;
using DispatchFields::text;

QString historyTextOr(const DispatchRecord &row, const char *key, const QString &fallback)
{
    return present(row, QLatin1String(key)) ? text(row, QLatin1String(key)) : fallback;
}

} // namespace

QString filterValue(StatusFilter filter)
{
    // Without a default case, a compiler that checks enum switches can point out a new filter that
    // is not handled here.
    switch (filter) {
    case StatusFilter::dispatched: return DispatchStatus::dispatched;
    case StatusFilter::receivedDestination: return DispatchStatus::receivedDestination;
    case StatusFilter::all: break;
    }
    return QStringLiteral("all");
}

QString filterCaption(StatusFilter filter)
{
    switch (filter) {
    case StatusFilter::dispatched: return QStringLiteral("In Transit / Dispatched");
    case StatusFilter::receivedDestination: return QStringLiteral("Delivered & Received");
    case StatusFilter::all: break;
    }
    return QStringLiteral("All Dispatches");
}

QString effectiveStatus(const DispatchRecord &row)
{
    return historyTextOr(row, "status", DispatchStatus::dispatched);
}

bool matchesFilter(const DispatchRecord &row, StatusFilter filter)
{
    // "all" is tested first because it is a filter value and not a status to compare a row with.
    return filter == StatusFilter::all || effectiveStatus(row) == filterValue(filter);
}

QString searchHaystack(const DispatchRecord &row)
{
    const QString waybill = present(row, QStringLiteral("waybill_number")) ? text(row, QStringLiteral("waybill_number"))
                                                                            : text(row, QStringLiteral("dispatch_id"));
    const QStringList parts{waybill, text(row, QStringLiteral("driver_name")), text(row, QStringLiteral("truck_number")),
                            text(row, QStringLiteral("destination")), manifestLabels(row).join(QLatin1Char(' '))};
    // The line breaks keep a one-line query from matching across two fields: driver "Otis" and
    // truck "KDA" are not found by "otiskda". Manifest labels are joined by blanks, so a query may
    // span two neighbouring labels.
    return parts.join(QLatin1Char('\n')).toLower();
}

bool haystackMatches(const QString &haystack, const QString &loweredQuery)
{
    return loweredQuery.isEmpty() || haystack.contains(loweredQuery);
}

QString normalizedQuery(const QString &typed)
{
    return typed.trimmed().toLower();
}

QString summaryCount(qsizetype shown)
{
    return QString::number(shown) + (shown == 1 ? QStringLiteral(" Shipment") : QStringLiteral(" Shipments"))
           + QStringLiteral(" Shown");
}

QString summaryTotal(double totalKg)
{
    // The limit is tested on the unrounded weight, and tonnes keep two decimals: 1250 kg reads
    // "Total: 1.25 MT".
    if (totalKg >= 1000)
        return QStringLiteral("Total: ") + QString::number(totalKg / 1000.0, 'f', 2) + QStringLiteral(" MT");
    // Halves go up (390.5 kg reads 391 kg), as a person rounds.
    return QStringLiteral("Total: ") + QString::number(std::round(totalKg), 'f', 0) + QStringLiteral(" kg");
}

QString emptyTitle(bool hasQuery)
{
    return hasQuery ? QStringLiteral("No dispatches match your search.") : QStringLiteral("No dispatches recorded yet.");
}

QString emptyLine()
{
    return QStringLiteral("Outbound truck shipments and waybills issued from this facility will appear here.");
}

QString waybillHeading(const DispatchRecord &row)
{
    QString reference = text(row, QStringLiteral("waybill_number"));
    // Falls back to the dispatch id as waybillReference does, but without that function's last
    // fallback, "WAYBILL".
    if (!present(row, QStringLiteral("waybill_number")))
        reference = text(row, QStringLiteral("dispatch_id"));
    return QStringLiteral("WAYBILL #") + reference;
}

bool isDelivered(const DispatchRecord &row)
{
    return effectiveStatus(row) == DispatchStatus::receivedDestination;
}

QString statusPill(const DispatchRecord &row)
{
    // Any status other than received_destination reads "In Transit", including one this code does
    // not know.
    return isDelivered(row) ? QStringLiteral("Delivered") : QStringLiteral("In Transit");
}

QString destinationName(const DispatchRecord &row)
{
    return historyTextOr(row, "destination", QStringLiteral("Destination Facility"));
}

QString truckText(const DispatchRecord &row)
{
    return QStringLiteral("Truck: ") + historyTextOr(row, "truck_number", QStringLiteral("N/A"));
}

QString driverText(const DispatchRecord &row)
{
    QString out = historyTextOr(row, "driver_name", QStringLiteral("N/A"));
    // The phone is added independently of the name, so a row with a phone and no driver reads "N/A
    // (0712…)".
    const QString phone = text(row, QStringLiteral("driver_phone"));
    if (!phone.isEmpty())
        out += QStringLiteral(" (") + phone + QLatin1Char(')');
    return out;
}

QString loadWeightText(const DispatchRecord &row)
{
    // One decimal and kilograms at any size, unlike summaryTotal, which changes to MT.
    return QString::number(DispatchFields::real(row, QStringLiteral("total_weight_kg")), 'f', 1) + QStringLiteral(" kg");
}

QString loadBagsText(const DispatchRecord &row)
{
    // The card is English whatever the application's language.
    return L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), DispatchFields::whole(row, QStringLiteral("total_bags")),
                         L10n::Noun::bag);
}

QString dispatchTimeText(const DispatchRecord &row)
{
    const std::optional<QDateTime> time = parseTimestamp(text(row, QStringLiteral("dispatched_at")));
    if (!time)
        return QStringLiteral("N/A");
    // A time with "Z" or an offset is moved to the local zone: 06:05Z reads 9:05 AM at UTC+3. One
    // without a zone is already taken as local by Qt and stays as it is.
    return formatEnglishDateTime(time->toLocalTime(), QStringLiteral("d MMM yyyy, h:mm a"));
}

QStringList manifestLabels(const DispatchRecord &row)
{
    return DispatchFields::texts(row.value(QStringLiteral("manifest_labels")));
}

QString waybillReference(const DispatchRecord &row)
{
    if (present(row, QStringLiteral("waybill_number")))
        return text(row, QStringLiteral("waybill_number"));
    if (present(row, QStringLiteral("dispatch_id")))
        return text(row, QStringLiteral("dispatch_id"));
    return QStringLiteral("WAYBILL");
}

std::optional<QDateTime> parseTimestamp(const QString &raw)
{
    // This local hides the text() helper for the rest of the function.
    QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Index 10 is the character right after yyyy-MM-dd; the size test keeps the access in range
    // for a date alone.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    // Fractions beyond milliseconds are cut; a bare hour offset ("+03") gets its minutes.
    static const QRegularExpression shape(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}(?:T\\d{2}:\\d{2}(?::\\d{2})?)?)(?:\\.(\\d+))?(Z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    // The groups are the date with its optional time, the fraction digits and the zone. The
    // pattern checks digits and not ranges, so month 13 passes here and is turned down by isValid
    // below.
    const QRegularExpressionMatch m = shape.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString normalized = m.captured(1);
    // Padding on the right keeps the value of a short fraction: ".5" becomes ".500", and ".123456"
    // is cut to ".123".
    if (!m.captured(2).isEmpty())
        normalized += QLatin1Char('.') + m.captured(2).left(3).leftJustified(3, QLatin1Char('0'));
    QString zone = m.captured(3);
    // The length tells the forms apart: "+03" has 3 characters and "+0300" has 5, and both become
    // "+03:00". "Z", "+03:00" and an absent zone need no change.
    if (zone.size() == 3)
        zone += QStringLiteral(":00");
    else if (zone.size() == 5)
        zone.insert(3, QLatin1Char(':'));
    normalized += zone;
    // By now "2025-03-04 06:05:00.123456+00" has become "2025-03-04T06:05:00.123+00:00".
    const QDateTime parsed = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace DispatchHistoryView
