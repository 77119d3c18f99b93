#include "services/coffee_product_form.h"

#include "domain/coffee_intake_grading.h"
#include "l10n/l10n.h"

namespace {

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
    if (intakeGrades.typeId() != QMetaType::QVariantList && intakeGrades.typeId() != QMetaType::QStringList)
        return codes;
    for (const QVariant &element : intakeGrades.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariant code = element.toMap().value(QStringLiteral("code"));
        const std::optional<QString> text = productFormText(code);
        const QString normalized = CoffeeIntakeGradeCodes::normalizeCode(text);
        if (!normalized.isEmpty())
            codes.append(normalized);
    }
    return codes;
}
