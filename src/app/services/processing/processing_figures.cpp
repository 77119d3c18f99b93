#include "services/processing/processing_figures.h"

namespace ProcessingFigures {

namespace {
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
    if (availableWidth >= 1350)
        return 3;
    if (availableWidth >= 750)
        return 2;
    return 1;
}

QList<int> dealtRows(int rowCount, int column, int columns)
{
    QList<int> out;
    if (columns < 1 || column < 0 || column >= columns)
        return out;
    for (int i = column; i < rowCount; i += columns)
        out.append(i);
    return out;
}

} // namespace ProcessingFigures
