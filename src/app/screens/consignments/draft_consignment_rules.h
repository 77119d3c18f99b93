#pragma once

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// The checks and texts of the draft consignment form, kept apart from its widgets.
namespace DraftConsignmentRules {

// A contract date as the form's field holds it: empty for a missing value, a text of up
// to 10 characters whole, a longer one (a timestamp) cut to its first 10.
QString dateInput(const QVariant &value);
// A field's day: the trimmed text read as YYYY-MM-DD; none otherwise.
std::optional<QDate> parseDay(const QString &text);
// A picked day as the field writes it: YYYY-MM-DD.
QString dayText(const QDate &day);

// What a selected line reserves when its entries pass: the kilograms a finite number
// above 0 and not above the line's `current_weight_kg`, the bags a whole number (7 or 7.0)
// from 1 up to its `current_bag_count`, and the line of the draft's grade. None otherwise.
struct Reserve
{
    double weightKg = 0;
    qint64 bags = 0;
};
std::optional<Reserve> checkLine(const QVariantMap &line, const QString &grade, const QString &weightText,
                                 const QString &bagsText);
// A unit price the draft can carry: any finite number.
std::optional<double> unitPrice(const QString &text);

// The messages under the terms fields; none when the entry passes.
std::optional<QString> unitPriceError(const QString &text);
std::optional<QString> currencyError(const QString &text);
std::optional<QString> deliveryError(const QString &text);
std::optional<QString> paymentDeadlineError(const QString &deadline, const QString &delivery);

// The review's "Total reserved": kilograms with one decimal and bags, entries that do not
// parse counting 0.
// The bags typed for a line as the review adds them: a whole number (fraction cut) within
// ±1,000,000,000, else 0.
qint64 bagsShown(const QString &text);
QString totalReserved(double weightKg, qint64 bags);

} // namespace DraftConsignmentRules
