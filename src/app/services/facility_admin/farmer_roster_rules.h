#pragma once

#include "utils/money.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// Pure rules of the facility's farmer roster: layout, what a card shows of a row and the
// checks of the credit and registration dialogs. No widgets, no backend.
namespace FarmerRosterRules {

// The source filters of the roster in chip order, with their chip labels; the first entry
// ("All") has no filter value.
struct SourceChip {
    std::optional<QString> filter;
    QString label;
};
const QList<SourceChip> &sourceChips();

// Columns of the card area for its width: 3 from 1100, 2 from 700, else 1.
int columnsFor(int width);
// Farmer i goes to column i modulo the column count; each column lists its row indexes.
QList<QList<int>> distribute(int count, int columns);

// The association source badge: upper-cased, underscores as blanks ("unknown" when absent).
QString sourceBadge(const QVariant &source);
enum class SourceTone { grey, green, blue };
SourceTone sourceTone(const QVariant &source);

// The avatar's letter: the trimmed name's first character upper-cased, "F" when blank.
QString avatarLetter(const QVariant &name);
// A figure as the backend sent it (no grouping, no fixed decimals); `absent` when missing.
QString figureText(const QVariant &value, const QString &absent = QStringLiteral("0"));
// True when the value is a number above 0.
bool isPositiveFigure(const QVariant &value);
// A credit figure of a roster card: "KES " and the figure as the backend sent it, without
// grouping or fixed decimals ("KES 120.5"); "KES 0" when the row holds none.
QString creditFigure(const QVariant &value);

// The credit limit typed in the dialog: a number of 0 or more, else none.
std::optional<Money> creditLimitAmount(const QString &text);
// The exception's approved amount when the input is acceptable: an amount above 0 and a
// reason and a reference of at least 3 characters each (all trimmed).
std::optional<Money> exceptionAmount(const QString &amount, const QString &reason, const QString &reference);

// The registration input, trimmed, with the phone in its canonical form.
struct FarmerRegistration {
    QString fullName;
    QString phone;
    QString nationalId;
    QString memberNumber;
};
// None unless the name has 3 characters, the phone has digits, the national ID 5 and the
// member number 2.
std::optional<FarmerRegistration> farmerRegistration(const QString &fullName, const QString &phone,
                                                     const QString &nationalId, const QString &memberNumber);
// Why `farmerRegistration` refuses the input: "Enter full name, valid phone, national ID,
// and member number." while a field is left empty, else the one field that is wrong (the
// first in the form's order), by its name; empty when the input is accepted.
QString registrationProblem(const QString &fullName, const QString &phone, const QString &nationalId,
                            const QString &memberNumber);

// The season of a credit action: the policy season, else the calendar year of `today`.
QString seasonOr(const std::optional<QString> &policySeason, const QDate &today);

} // namespace FarmerRosterRules
