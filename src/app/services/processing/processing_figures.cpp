/*
 * Reads loosely typed row values into Money or text and formats them, staying in fixed-point
 * integers throughout. Unusable input becomes zero or an empty text rather than an error, so
 * callers that must tell a missing value from a real 0 have to ask present first. The two card
 * functions pass fixed width limits and the row dealing on to CardColumns.
 */
#include "services/processing/processing_figures.h"

#include "utils/card_columns.h"

namespace ProcessingFigures {

namespace {
// The numerator in percentOf is the units times 1,000,000, which would overflow 64 bits from about
// 922 million kg.
__extension__ typedef __int128 FiguresWide;
} // namespace

Money weight(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (const std::optional<Money> read = Money::fromVariant(value))
        return *read;
    if (const std::optional<Money> parsed = Money::parse(value.toString()))
        return *parsed;
    return {};
}

QString oneDecimal(Money value)
{
    return value.toFixed(1);
}

QString kgText(Money value)
{
    return value.toFixed(1) + QStringLiteral(" kg");
}

QString massText(Money kg, const QString &kgSuffix)
{
    // The limit is tested before rounding, so 999.96 kg shows "1000.0 kg" and not "1.00 MT". A
    // negative weight stays in kilograms whatever its size.
    if (kg >= Money::fromWhole(1000))
        return kg.toFixed(2, 3) + QStringLiteral(" MT");
    return kg.toFixed(1) + kgSuffix;
}

Money percentOf(Money part, Money whole)
{
    if (!whole.isPositive())
        return {};
    // part / whole * 100, in ten-thousandths: part.units * 100 * 10^4 / whole.units.
    const FiguresWide numerator = static_cast<FiguresWide>(part.units()) * 100 * Money::kScale;
    const FiguresWide denominator = whole.units();
    FiguresWide quotient = numerator / denominator;
    const FiguresWide remainder = numerator % denominator;
    const FiguresWide twice = (remainder < 0 ? -remainder : remainder) * 2;
    // Division cuts toward zero, so half or more of the divisor moves the result one unit away
    // from zero. For 2 of 3: 20000 * 1000000 / 30000 is 666666 with 20000 left; 40000 is not below
    // 30000, so 666667, or 66.6667.
    if (twice >= denominator)
        quotient += numerator < 0 ? -1 : 1;
    return Money::fromUnits(static_cast<qint64>(quotient));
}

QString text(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

bool present(const QVariantMap &row, const QString &key)
{
    const auto it = row.constFind(key);
    return it != row.constEnd() && it->isValid() && !it->isNull();
}

int cardColumns(int availableWidth)
{
    return CardColumns::forWidth(availableWidth, 1350, 750);
}

QList<int> dealtRows(int rowCount, int column, int columns)
{
    // The last two arguments change places: CardColumns takes the number of columns before the
    // column. Both are int, so a mix-up would compile.
    return CardColumns::dealt(rowCount, columns, column);
}

} // namespace ProcessingFigures
