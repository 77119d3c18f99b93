/*
 * Turns the texts of the draft form into values, or into the message that says why they do not
 * pass. Nothing is kept between calls. checkLine() and unitPrice() return the parsed value, so the
 * same call serves for checking an entry and for filling the contract. The review's helpers are
 * lenient instead: what does not parse counts as 0, since they only feed a displayed total.
 */
#include "screens/consignments/draft_consignment_rules.h"

#include "l10n/counted_nouns.h"
#include "services/exporter/exporter_values.h"
#include "utils/json_numbers.h"

#include <cmath>

namespace DraftConsignmentRules {

QString dateInput(const QVariant &value)
{
    const QString text = ExporterValues::plainText(value);
    return text.size() < 10 ? text : text.left(10);
}

std::optional<QDate> parseDay(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The length test demands leading zeros: "2026-4-9" has 8 characters and is refused.
    // "2026-02-30" has the right length but fails the calendar test below.
    if (trimmed.size() != 10)
        return std::nullopt;
    const QDate day = QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    return day;
}

QString dayText(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<Reserve> checkLine(const QVariantMap &line, const QString &grade, const QString &weightText,
                                 const QString &bagsText)
{
    // Grades are compared as exact text, so a difference in case alone refuses the line.
    if (ExporterValues::plainText(line.value(QStringLiteral("coffee_grade"))) != grade)
        return std::nullopt;
    bool weightOk = false;
    const double weight = weightText.trimmed().toDouble(&weightOk);
    const double available = ExporterValues::realOr(line.value(QStringLiteral("current_weight_kg")), 0);
    // With 120.5 kg available, "120.5" passes and "120.6" does not. When the line's weight falls
    // back to 0 no amount can pass, as it would have to be above 0 and not above 0.
    if (!weightOk || !std::isfinite(weight) || !(weight > 0) || weight > available)
        return std::nullopt;
    // Bags are counted: a whole number, however it is written ("7" or the backend's "7.0").
    bool bagsOk = false;
    const double bags = bagsText.trimmed().toDouble(&bagsOk);
    const qint64 bagsAvailable = ExporterValues::wholeOr(line.value(QStringLiteral("current_bag_count")), 0);
    const std::optional<qint64> wholeBags = JsonNumbers::toWhole(bags);
    // Comparing the whole number with the typed one refuses fractions: 7.5 cut to 7 no longer
    // equals 7.5, while "7.0" gives 7 and passes.
    if (!bagsOk || !wholeBags || double(*wholeBags) != bags || bags < 1 || bags > double(bagsAvailable))
        return std::nullopt;
    return Reserve{weight, *wholeBags};
}

std::optional<double> unitPrice(const QString &text)
{
    bool ok = false;
    const double price = text.trimmed().toDouble(&ok);
    // Any number; "inf" and "nan" are none (they cannot be sent).
    if (!ok || !std::isfinite(price))
        return std::nullopt;
    return price;
}

std::optional<QString> unitPriceError(const QString &text)
{
    if (!unitPrice(text))
        return QStringLiteral("Enter a valid unit price");
    return std::nullopt;
}

std::optional<QString> currencyError(const QString &text)
{
    if (text.trimmed().size() < 2)
        return QStringLiteral("Enter currency code");
    return std::nullopt;
}

std::optional<QString> deliveryError(const QString &text)
{
    if (!parseDay(text))
        return QStringLiteral("Select a delivery date");
    return std::nullopt;
}

std::optional<QString> paymentDeadlineError(const QString &deadline, const QString &delivery)
{
    const std::optional<QDate> due = parseDay(deadline);
    if (!due)
        return QStringLiteral("Select a payment deadline");
    const std::optional<QDate> delivered = parseDay(delivery);
    // Without a readable delivery date there is nothing to compare, and deliveryError() reports
    // that one. A deadline on the delivery day itself passes.
    if (delivered && *due < *delivered)
        return QStringLiteral("Payment deadline cannot be before delivery date");
    return std::nullopt;
}

namespace {
constexpr qint64 kMaxBagsShown = 1'000'000'000;
} // namespace

qint64 bagsShown(const QString &text)
{
    // A text that is no number parses as 0, and "12.9" counts as 12. The bounds keep a sum over
    // many lines far from the limits of qint64.
    return JsonNumbers::toWhole(text.trimmed().toDouble(), -kMaxBagsShown, kMaxBagsShown).value_or(0);
}

QString totalReserved(double weightKg, qint64 bags)
{
    // English words in an English line, whatever the app's language.
    return QString::number(weightKg, 'f', 1) + QStringLiteral(" kg \u00B7 ") + L10n::countOf(nullptr, bags, L10n::Noun::bag);
}

} // namespace DraftConsignmentRules
