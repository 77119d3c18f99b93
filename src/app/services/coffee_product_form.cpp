/*
 * Turns stored coffee form codes into labels and checks an intake against a facility's form
 * policy. Values arriving as QVariant pass through one helper that separates "no value" from text,
 * and the codes are then compared exactly. For an intake, the policy's grade list is reduced to
 * normalised codes, and the validator normalises the chosen grade the same way before looking it
 * up in the list its caller passes. The functions keep no state of their own between calls.
 */
#include "services/coffee_product_form.h"

#include "l10n/key_labels.h"
#include "l10n/l10n.h"
#include "services/intake/coffee_intake_grading.h"
#include "services/intake/intake_numbers.h"

namespace {

// An invalid or null variant gives none, but one holding an empty string gives an empty text,
// which then matches no code.
std::optional<QString> productFormText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace

bool isCoffeeProductForm(const QVariant &value)
{
    const std::optional<QString> text = productFormText(value);
    if (!text)
        return false;
    return *text == QLatin1String(CoffeeProductForm::cherry) || *text == QLatin1String(CoffeeProductForm::wetParchment)
        || *text == QLatin1String(CoffeeProductForm::dryParchment)
        || *text == QLatin1String(CoffeeProductForm::greenBeans)
        || *text == QLatin1String(CoffeeProductForm::legacyUnknown);
}

bool isCoffeeFormReadyForIntake(const std::optional<QString> &form)
{
    if (!form)
        return false;
    return isCoffeeProductForm(*form) && *form != QLatin1String(CoffeeProductForm::legacyUnknown);
}

QString coffeeProductFormLabel(const std::optional<QString> &form)
{
    const QString text = form.value_or(QString());
    if (form) {
        if (text == QLatin1String(CoffeeProductForm::cherry))
            return QStringLiteral("Fresh cherry");
        if (text == QLatin1String(CoffeeProductForm::wetParchment))
            return QStringLiteral("Wet parchment");
        if (text == QLatin1String(CoffeeProductForm::dryParchment))
            return QStringLiteral("Dry parchment");
        if (text == QLatin1String(CoffeeProductForm::greenBeans))
            return QStringLiteral("Green coffee beans");
        if (text == QLatin1String(CoffeeProductForm::legacyUnknown))
            return QStringLiteral("Legacy form pending review");
    }
    return QStringLiteral("Form not recorded");
}

QString localizedCoffeeProductFormLabel(const AppLocalizations *localizations, const QVariant &value)
{
    const std::optional<QString> text = productFormText(value);
    // The key starts at the legacy label, so no value, the legacy code itself and unknown texts
    // all fall through to it.
    QString key = QStringLiteral("coffee_form_legacy_unknown");
    if (text) {
        if (*text == QLatin1String(CoffeeProductForm::cherry))
            key = QStringLiteral("coffee_form_cherry");
        else if (*text == QLatin1String(CoffeeProductForm::wetParchment))
            key = QStringLiteral("coffee_form_wet_parchment");
        else if (*text == QLatin1String(CoffeeProductForm::dryParchment))
            key = QStringLiteral("coffee_form_dry_parchment");
        else if (*text == QLatin1String(CoffeeProductForm::greenBeans))
            key = QStringLiteral("coffee_form_green_beans");
    }
    return L10n::tr(localizations, key);
}

QStringList coffeePolicyGradeCodes(const QVariant &intakeGrades)
{
    QStringList codes;
    // A QStringList passes this test, yet its elements are strings rather than maps, so it still
    // ends as an empty result.
    if (intakeGrades.typeId() != QMetaType::QVariantList && intakeGrades.typeId() != QMetaType::QStringList)
        return codes;
    for (const QVariant &element : intakeGrades.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariant code = element.toMap().value(QStringLiteral("code"));
        const std::optional<QString> text = productFormText(code);
        // Normalising here lets the validator compare codes exactly. Duplicates in the policy are
        // kept.
        const QString normalized = CoffeeIntakeGradeCodes::normalizeCode(text);
        if (!normalized.isEmpty())
            codes.append(normalized);
    }
    return codes;
}

namespace {

// The key is put in quotes and the ending must bring its own leading space: "Measurement",
// moisture and " cannot be empty." give: Measurement "moisture" cannot be empty.
QString productFormMeasurementText(const char *lead, const QString &key, const char *ending)
{
    return QLatin1String(lead) + QStringLiteral(" \"") + key + QStringLiteral("\"") + QLatin1String(ending);
}

} // namespace

QString shownCoffeeProductForm(const QVariant &value)
{
    // The code test has to come first, because the localized label would show any unknown text as
    // the legacy form.
    if (isCoffeeProductForm(value))
        return localizedCoffeeProductFormLabel(L10n::current(), value);
    return KeyLabels::label({}, value.toString());
}

std::optional<QString> validateCoffeeFormMeasurementSubmission(const std::optional<QString> &intakeGrade,
                                                               const QStringList &allowedGradeCodes,
                                                               const std::optional<QVariantMap> &measurementRules,
                                                               const QVariantMap &submitted)
{
    // No rules at all stops the submission, while an empty rule map goes on and accepts only a
    // submission without measurements.
    if (!measurementRules)
        return QStringLiteral("Enable this Coffee form and activate its reception policy in Facility setup.");
    const QString grade = CoffeeIntakeGradeCodes::normalizeCode(intakeGrade);
    // The list is searched as it stands, so its codes must already be normalised, as
    // coffeePolicyGradeCodes returns them.
    if (grade.isEmpty() || !allowedGradeCodes.contains(grade))
        return QStringLiteral("Select an intake grade defined by the active Coffee form policy.");
    const QVariantMap &rules = *measurementRules;
    // Undefined keys are looked for before any rule is applied, so an unknown measurement is
    // reported ahead of a missing required one. A key whose rule is not a map counts as defined.
    for (auto it = submitted.cbegin(); it != submitted.cend(); ++it) {
        if (!rules.contains(it.key()))
            return productFormMeasurementText("Measurement", it.key(), " is not defined by the active Coffee form policy.");
    }
    for (auto it = rules.cbegin(); it != rules.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap)
            continue;
        const QString &key = it.key();
        const QVariantMap rule = it.value().toMap();
        // Any text other than "required" or "prohibited", or none, makes the measurement optional:
        // it is skipped when absent and checked when present.
        const QString requirement = rule.value(QStringLiteral("requirement")).toString();
        const bool present = submitted.contains(key);
        if (requirement == QLatin1String("required") && !present)
            return productFormMeasurementText("Required measurement", key, " is missing.");
        if (requirement == QLatin1String("prohibited") && present)
            return productFormMeasurementText("Measurement", key, " is not recorded for this Coffee form.");
        if (!present)
            continue;
        const QVariant value = submitted.value(key);
        // A key submitted with a null value counts as present, so it passes the "required" test
        // above and is stopped here, even for an optional measurement.
        if (!value.isValid() || value.isNull())
            return productFormMeasurementText("Measurement", key, " cannot be empty.");
        const bool hasMin = rule.contains(QStringLiteral("min"));
        const bool hasMax = rule.contains(QStringLiteral("max"));
        // Without bounds any non-null value is accepted, text included; the number is read only
        // when there is a bound to compare with.
        if (!hasMin && !hasMax)
            continue;
        const std::optional<double> number = IntakeNumbers::readDecimal(value);
        if (!number)
            return productFormMeasurementText("Measurement", key, " must be numeric.");
        const QVariant min = rule.value(QStringLiteral("min"));
        // With min 10 and max 12, the values 10 and 12 pass, 9.9 fails here and 12.1 fails at the
        // maximum below.
        if (IntakeNumbers::isNumber(min) && *number < min.toDouble())
            return productFormMeasurementText("Measurement", key, " is below the active policy minimum.");
        const QVariant max = rule.value(QStringLiteral("max"));
        if (IntakeNumbers::isNumber(max) && *number > max.toDouble())
            return productFormMeasurementText("Measurement", key, " is above the active policy maximum.");
    }
    return std::nullopt;
}
