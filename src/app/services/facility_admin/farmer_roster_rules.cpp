/*
 * Turns roster rows and dialog input into what the roster shows or accepts, keeping no state
 * between calls. Row values arrive as QVariant, so absent data becomes a fallback text, not an
 * error. The input checks return an empty optional on refusal, and registrationProblem runs
 * farmerRegistration first so that message and decision agree.
 */
#include "services/facility_admin/farmer_roster_rules.h"

#include "services/imports/farmer_import_service.h"
#include "utils/card_columns.h"
#include "utils/json_numbers.h"

namespace FarmerRosterRules {

const QList<SourceChip> &sourceChips()
{
    static const QList<SourceChip> chips{
        {std::nullopt, QStringLiteral("All")},
        {QStringLiteral("registration"), QStringLiteral("Registered")},
        {QStringLiteral("delivery"), QStringLiteral("Delivered")},
        {QStringLiteral("admin_invite"), QStringLiteral("Admin invite")},
        {QStringLiteral("roster_import"), QStringLiteral("Roster import")},
    };
    return chips;
}

int columnsFor(int width)
{
    return CardColumns::forWidth(width, 1100, 700);
}

QList<QList<int>> distribute(int count, int columns)
{
    // At least one column exists even for a count of 0 or less, which keeps the modulo below from
    // dividing by zero. With 5 rows and 2 columns the result is {0, 2, 4} and {1, 3}.
    QList<QList<int>> out(std::max(1, columns));
    for (int i = 0; i < count; ++i)
        out[i % out.size()].append(i);
    return out;
}

QString sourceBadge(const QVariant &source)
{
    QString text = source.isNull() || !source.isValid() ? QString() : source.toString();
    // The fallback is set before the upper-casing, so an absent source shows as "UNKNOWN".
    if (text.isEmpty())
        text = QStringLiteral("unknown");
    return text.toUpper().replace(QLatin1Char('_'), QLatin1Char(' '));
}

SourceTone sourceTone(const QVariant &source)
{
    const QString text = source.toString();
    if (text == QLatin1String("roster_import"))
        return SourceTone::blue;
    if (text == QLatin1String("registration"))
        return SourceTone::green;
    return SourceTone::grey;
}

QString avatarLetter(const QVariant &name)
{
    const QString trimmed = name.toString().trimmed();
    return trimmed.isEmpty() ? QStringLiteral("F") : trimmed.left(1).toUpper();
}

QString figureText(const QVariant &value, const QString &absent)
{
    if (!value.isValid() || value.isNull())
        return absent;
    // Up to 15 significant digits hide binary rounding noise: 0.1 + 0.2 reads "0.3". From 1e15
    // upwards this format switches to exponent notation.
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

bool isPositiveFigure(const QVariant &value)
{
    return JsonNumbers::holdsNumber(value) && value.toDouble() > 0;
}

QString creditFigure(const QVariant &value)
{
    return QStringLiteral("KES ") + figureText(value);
}

std::optional<Money> creditLimitAmount(const QString &text)
{
    const std::optional<Money> amount = Money::parse(text.trimmed());
    // Zero is a valid limit here, whereas exceptionAmount refuses it.
    if (!amount || amount->isNegative())
        return std::nullopt;
    return amount;
}

std::optional<Money> exceptionAmount(const QString &amount, const QString &reason, const QString &reference)
{
    const std::optional<Money> parsed = Money::parse(amount.trimmed());
    // The empty check must stay first, because the next operand dereferences the optional.
    if (!parsed || *parsed <= Money() || reason.trimmed().size() < 3 || reference.trimmed().size() < 3)
        return std::nullopt;
    return parsed;
}

std::optional<FarmerRegistration> farmerRegistration(const QString &fullName, const QString &phone,
                                                     const QString &nationalId, const QString &memberNumber)
{
    // The values fill the struct by position and all are QString, so reordering its fields would
    // swap them without a compile error.
    FarmerRegistration out{fullName.trimmed(), FarmerImportService::normalizePhone(phone.trimmed()), nationalId.trimmed(),
                           memberNumber.trimmed()};
    if (out.fullName.size() < 3 || out.phone.isEmpty() || out.nationalId.size() < 5 || out.memberNumber.size() < 2)
        return std::nullopt;
    return out;
}

QString registrationProblem(const QString &fullName, const QString &phone, const QString &nationalId,
                            const QString &memberNumber)
{
    if (farmerRegistration(fullName, phone, nationalId, memberNumber))
        return {};
    for (const QString *field : {&fullName, &phone, &nationalId, &memberNumber})
        if (field->trimmed().isEmpty())
            return QStringLiteral("Enter full name, valid phone, national ID, and member number.");
    if (fullName.trimmed().size() < 3)
        return QStringLiteral("Enter a full name of at least 3 characters.");
    if (FarmerImportService::normalizePhone(phone.trimmed()).isEmpty())
        return QStringLiteral("Enter a valid phone number.");
    if (nationalId.trimmed().size() < 5)
        return QStringLiteral("Enter a national ID of at least 5 characters.");
    // Reached by elimination: the other three fields have passed, so the member number is the one
    // refused. A new condition in farmerRegistration needs its own branch above, or its failure
    // would be blamed on this field.
    return QStringLiteral("Enter a farmer number of at least 2 characters.");
}

QString seasonOr(const std::optional<QString> &policySeason, const QDate &today)
{
    // Trimming only decides whether the season is blank; the text itself is returned with its
    // spaces kept.
    if (policySeason && !policySeason->trimmed().isEmpty())
        return *policySeason;
    return QString::number(today.year());
}

} // namespace FarmerRosterRules
