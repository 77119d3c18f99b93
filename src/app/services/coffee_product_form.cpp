#include "services/coffee_product_form.h"

bool isCoffeeProductForm(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    const QString text = value.toString();
    return text == QLatin1String("coffee_cherry") || text == QLatin1String("wet_parchment")
           || text == QLatin1String("dry_parchment") || text == QLatin1String("green_coffee_beans")
           || text == QLatin1String("legacy_unknown");
}

bool isCoffeeFormReadyForIntake(const QString &form)
{
    return !form.isNull() && isCoffeeProductForm(form) && form != QLatin1String("legacy_unknown");
}

QString coffeeProductFormLabel(const QString &form)
{
    if (form == QLatin1String("coffee_cherry"))
        return QStringLiteral("Fresh cherry");
    if (form == QLatin1String("wet_parchment"))
        return QStringLiteral("Wet parchment");
    if (form == QLatin1String("dry_parchment"))
        return QStringLiteral("Dry parchment");
    if (form == QLatin1String("green_coffee_beans"))
        return QStringLiteral("Green coffee beans");
    if (form == QLatin1String("legacy_unknown"))
        return QStringLiteral("Legacy form pending review");
    return QStringLiteral("Form not recorded");
}
