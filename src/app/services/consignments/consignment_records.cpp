#include "services/consignments/consignment_records.h"

#include "l10n/shown_dates.h"
#include "services/exporter/exporter_values.h"
#include "utils/money.h"

#include <cmath>

namespace ConsignmentStatus {

Badge badgeOf(const QString &status)
{
    if (status == QLatin1String(draft))
        return {QStringLiteral("Draft"), 0xFF4F46E5, QStringLiteral("edit_note")};
    if (status == QLatin1String(readyForApproval))
        return {QStringLiteral("For review"), 0xFF15803D, QStringLiteral("hourglass")};
    if (status == QLatin1String(reviewReturned))
        return {QStringLiteral("Returned"), 0xFFFFA000, QStringLiteral("replay")};
    if (status == QLatin1String(approvedForDispatch))
        return {QStringLiteral("Approved"), 0xFF15803D, QStringLiteral("north_east")};
    if (status == QLatin1String(shipped))
        return {QStringLiteral("Shipped"), 0xFF0284C7, QStringLiteral("sailing")};
    if (status == QLatin1String(delivered))
        return {QStringLiteral("Delivered"), 0xFF15803D, QStringLiteral("flag")};
    return {QString(status).replace(QLatin1Char('_'), QLatin1Char(' ')), 0xFF64748B, QStringLiteral("info")};
}

} // namespace ConsignmentStatus

namespace ConsignmentFilters {

QList<ConsignmentFilter> all()
{
    using F = ConsignmentFilter;
    return {F::all, F::draft, F::ready, F::approved, F::shipped, F::delivered, F::returned};
}

QString pillLabel(ConsignmentFilter filter)
{
    using F = ConsignmentFilter;
    switch (filter) {
    case F::all: return QStringLiteral("All");
    case F::draft: return QStringLiteral("Draft");
    case F::ready: return QStringLiteral("Review");
    case F::approved: return QStringLiteral("Approved");
    case F::shipped: return QStringLiteral("In transit");
    case F::delivered: return QStringLiteral("Delivered");
    case F::returned: return QStringLiteral("Returned");
    }
    return QStringLiteral("All");
}

QString caption(ConsignmentFilter filter)
{
    using F = ConsignmentFilter;
    switch (filter) {
    case F::all: return QStringLiteral("Showing all");
    case F::draft: return QStringLiteral("Draft only");
    case F::ready: return QStringLiteral("Awaiting review");
    case F::approved: return QStringLiteral("Approved to ship");
    case F::shipped: return QStringLiteral("In transit");
    case F::delivered: return QStringLiteral("Delivered");
    case F::returned: return QStringLiteral("Returned");
    }
    return QStringLiteral("Showing all");
}

unsigned colour(ConsignmentFilter filter)
{
    using F = ConsignmentFilter;
    switch (filter) {
    case F::all: return 0xFF334155;
    case F::draft: return 0xFF4F46E5;
    case F::ready:
    case F::approved:
    case F::delivered: return 0xFF15803D;
    case F::shipped: return 0xFF0284C7;
    case F::returned: return 0xFFB45309;
    }
    return 0xFF334155;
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
    const QString idText = ExporterValues::plainText(id);
    const QString statusText = ExporterValues::plainText(status);
    for (ConsignmentRecord &record : records)
        if (ExporterValues::plainText(record.value(QStringLiteral("exporter_consignment_id"))) == idText)
            record.insert(QStringLiteral("status"), statusText);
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
    return ConsignmentFormats::quantity(record.value(QStringLiteral("contracted_quantity_kg"))) + QStringLiteral(" kg");
}

} // namespace ConsignmentCardTexts
