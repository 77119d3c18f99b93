/*
 * Turns raw consignment maps into the texts, colours and icons that lists, cards and badges show,
 * and sorts the records by status. Two constant tables hold the looks of statuses and filters, and
 * the lookups on them fall back to a neutral result for unknown values. The filter and queue tests
 * read the record's own `status` and compare it exactly, so applyStatusUpdate, which rewrites that
 * field, also moves a record between them. The format functions give a dash for a missing value,
 * and the card texts use a fixed word or that dash.
 */
#include "services/consignments/consignment_records.h"

#include "l10n/shown_dates.h"
#include "services/exporter/exporter_values.h"
#include "utils/key_table.h"
#include "utils/money.h"

#include <cmath>

namespace ConsignmentStatus {

namespace {

struct BadgeRow {
    const char *key; // the status
    const char *label;
    unsigned colour;
    const char *icon;
};

constexpr BadgeRow kBadges[] = {
    {draft, "Draft", 0xFF4F46E5, "edit_note"},
    {readyForApproval, "For review", 0xFF15803D, "hourglass"},
    {reviewReturned, "Returned", 0xFFFFA000, "replay"},
    {approvedForDispatch, "Approved", 0xFF15803D, "north_east"},
    {shipped, "Shipped", 0xFF0284C7, "sailing"},
    {delivered, "Delivered", 0xFF15803D, "flag"},
};

} // namespace

Badge badgeOf(const QString &status)
{
    if (const BadgeRow *row = KeyTable::find(kBadges, status))
        return {QString::fromLatin1(row->label), row->colour, QString::fromLatin1(row->icon)};
    // A status without a row still gets a readable badge: "on_hold" shows as "on hold", in a
    // neutral colour with the info icon. The replacement runs on a copy because replace() changes
    // the string it is called on.
    return {QString(status).replace(QLatin1Char('_'), QLatin1Char(' ')), 0xFF64748B, QStringLiteral("info")};
}

} // namespace ConsignmentStatus

namespace ConsignmentFilters {

namespace {

// How each filter shows, in pill order: its pill, the caption above the list and its colour.
struct FilterLook {
    ConsignmentFilter filter;
    const char *pill;
    const char *caption;
    unsigned colour;
};

// The `all` row must stay first, because filterLook falls back to row 0. A new filter needs a row
// here and a case in keeps(): without the row it gets no pill, and without the case it keeps no
// record.
constexpr FilterLook kFilterLooks[] = {
    {ConsignmentFilter::all, "All", "Showing all", 0xFF334155},
    {ConsignmentFilter::draft, "Draft", "Draft only", 0xFF4F46E5},
    {ConsignmentFilter::ready, "Review", "Awaiting review", 0xFF15803D},
    {ConsignmentFilter::approved, "Approved", "Approved to ship", 0xFF15803D},
    {ConsignmentFilter::shipped, "In transit", "In transit", 0xFF0284C7},
    {ConsignmentFilter::delivered, "Delivered", "Delivered", 0xFF15803D},
    {ConsignmentFilter::returned, "Returned", "Returned", 0xFFB45309},
};

// A filter's look; the first (all) for a value the table lacks.
const FilterLook &filterLook(ConsignmentFilter filter)
{
    for (const FilterLook &look : kFilterLooks) {
        if (look.filter == filter)
            return look;
    }
    return kFilterLooks[0];
}

} // namespace

QList<ConsignmentFilter> all()
{
    QList<ConsignmentFilter> filters;
    for (const FilterLook &look : kFilterLooks)
        filters.append(look.filter);
    return filters;
}

QString pillLabel(ConsignmentFilter filter)
{
    return QString::fromLatin1(filterLook(filter).pill);
}

QString caption(ConsignmentFilter filter)
{
    return QString::fromLatin1(filterLook(filter).caption);
}

unsigned colour(ConsignmentFilter filter)
{
    return filterLook(filter).colour;
}

bool keeps(ConsignmentFilter filter, const ConsignmentRecord &record)
{
    using F = ConsignmentFilter;
    // The raw status: a record without one passes `all` alone, though its card reads
    // "Draft".
    if (filter == F::all)
        return true;
    const QVariant raw = record.value(QStringLiteral("status"));
    if (!raw.isValid() || raw.isNull())
        return false;
    const QString status = ExporterValues::plainText(raw);
    switch (filter) {
    case F::all: return true;
    case F::draft: return status == QLatin1String(ConsignmentStatus::draft);
    case F::ready: return status == QLatin1String(ConsignmentStatus::readyForApproval);
    case F::approved: return status == QLatin1String(ConsignmentStatus::approvedForDispatch);
    case F::shipped: return status == QLatin1String(ConsignmentStatus::shipped);
    case F::delivered: return status == QLatin1String(ConsignmentStatus::delivered);
    case F::returned: return status == QLatin1String(ConsignmentStatus::reviewReturned);
    }
    // Reached only by a value outside the named filters. It keeps nothing, although filterLook
    // would give it the look of `all`.
    return false;
}

} // namespace ConsignmentFilters

namespace ConsignmentFormats {

namespace {

const QString kConsignmentDash = QStringLiteral("\u2014");

bool consignmentNumber(const QVariant &value, double &out)
{
    if (!value.isValid() || value.isNull())
        return false;
    bool ok = false;
    out = value.toDouble(&ok);
    return ok && std::isfinite(out);
}

} // namespace

QString quantity(const QVariant &value)
{
    double number = 0;
    if (!consignmentNumber(value, number))
        return kConsignmentDash;
    // The remainder is tested before rounding: 1200.44 has a fraction and gives "1200.4", and
    // 1200.96 has one too and rounds to "1201.0". A negative number leaves a negative remainder,
    // which is also not zero.
    if (std::fmod(number, 1.0) != 0)
        return QString::number(number, 'f', 1);
    return QString::number(qint64(number));
}

QString kilograms(const QVariant &value)
{
    return quantity(value) + QStringLiteral(" kg");
}

QString price(const QVariant &value, const QString &currencyCode)
{
    // Exact decimal digits: two decimals when the price has a fraction, none otherwise.
    const std::optional<Money> amount = Money::fromVariant(value);
    // Returning here keeps the currency code off the dash: a missing price reads "—", never "—
    // USD".
    if (!amount)
        return kConsignmentDash;
    QString text = amount->toFixed(amount->isWhole() ? 0 : 2);
    if (!currencyCode.isEmpty())
        text += QLatin1Char(' ') + currencyCode;
    return text;
}

QString date(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return kConsignmentDash;
    const QString text = ExporterValues::plainText(value);
    // Blanks alone count as empty. The trimmed copy serves this test only; other text goes on with
    // its blanks.
    if (text.trimmed().isEmpty())
        return kConsignmentDash;
    // A text that is no date stands as the backend wrote it.
    if (!L10n::readStoredTime(QVariant(text)))
        return text;
    return L10n::storedDayAsWritten(QVariant(text), QStringLiteral("MMM d, yyyy"));
}

} // namespace ConsignmentFormats

namespace ShipmentQueues {

std::optional<ShipmentQueue> of(const ConsignmentRecord &record)
{
    const QVariant raw = record.value(QStringLiteral("status"));
    if (!raw.isValid() || raw.isNull())
        return std::nullopt;
    const QString status = raw.toString();
    if (status == QLatin1String(ConsignmentStatus::approvedForDispatch))
        return ShipmentQueue::ready;
    if (status == QLatin1String(ConsignmentStatus::shipped))
        return ShipmentQueue::inTransit;
    // The statuses before approval and `delivered` belong to neither queue, so a shipped record
    // leaves the queues once it is delivered.
    return std::nullopt;
}

} // namespace ShipmentQueues

namespace ConsignmentRecords {

bool applyStatusUpdate(QList<ConsignmentRecord> &records, const QVariantMap &result)
{
    const QVariant id = result.value(QStringLiteral("exporter_consignment_id"));
    const QVariant status = result.value(QStringLiteral("status"));
    if (!id.isValid() || id.isNull() || !status.isValid() || status.isNull())
        return false;
    // Ids are compared as text, so the result and the records may hold them in different variant
    // types.
    const QString idText = ExporterValues::plainText(id);
    const QString statusText = ExporterValues::plainText(status);
    // The loop goes on after a match so that duplicates of one consignment in the list stay in
    // step; insert() replaces the old status.
    for (ConsignmentRecord &record : records)
        if (ExporterValues::plainText(record.value(QStringLiteral("exporter_consignment_id"))) == idText)
            record.insert(QStringLiteral("status"), statusText);
    // True says that the result was complete, not that a record matched: an id absent from the
    // list changes nothing and still gives true.
    return true;
}

} // namespace ConsignmentRecords

namespace ConsignmentCardTexts {

QString buyer(const ConsignmentRecord &record)
{
    return ExporterValues::textOr(record.value(QStringLiteral("buyer_organization_name")), QStringLiteral("Buyer"));
}

QString number(const ConsignmentRecord &record)
{
    return ExporterValues::textOr(record.value(QStringLiteral("consignment_number")), QStringLiteral("Consignment"));
}

QString grade(const ConsignmentRecord &record)
{
    return ExporterValues::textOr(record.value(QStringLiteral("coffee_grade")), QStringLiteral("\u2014"));
}

QString quantity(const ConsignmentRecord &record)
{
    // The unit is added after formatting, so a missing quantity reads "— kg", as it does from
    // ConsignmentFormats::kilograms.
    return ConsignmentFormats::quantity(record.value(QStringLiteral("contracted_quantity_kg"))) + QStringLiteral(" kg");
}

} // namespace ConsignmentCardTexts
