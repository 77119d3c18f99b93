#pragma once

#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

// Weights and percentages of the processing screens, kept exact: a weight is read into
// the fixed-point decimal of utils/money.h and written by its one decimal writer, so sums
// and roundings (halves away from zero) never go through binary floating point.
namespace ProcessingFigures {

// A weight as the screens read it: a number, or a text that reads as a decimal number;
// anything else (missing, null, unreadable) is 0.
Money weight(const QVariant &value);
// The weight with exactly one decimal: "250.5".
QString oneDecimal(Money value);
// `value` with exactly one decimal and " kg".
QString kgText(Money value);
// From 1000 kg the tonnes with two decimals and " MT" ("1.00 MT"), below that the weight
// with one decimal and `kgSuffix` (" kg" or " KG").
QString massText(Money kg, const QString &kgSuffix = QStringLiteral(" kg"));
// `part` of `whole` in per cent, to four decimals (halves away from zero); 0 when `whole`
// is not above 0.
Money percentOf(Money part, Money whole);

// A value of a row as text ("" for a missing or null value).
QString text(const QVariant &value);
// True when the row holds the key with a value that is not null.
bool present(const QVariantMap &row, const QString &key);

// Round-robin columns of the processing card lists: 3 from an available width of 1350, 2
// from 750, else 1.
int cardColumns(int availableWidth);
// The rows of column `column` of `columns` when rows are dealt in turn (row i into
// column i mod n): each column keeps the list order.
QList<int> dealtRows(int rowCount, int column, int columns);

} // namespace ProcessingFigures
