/*
 * Supplies the choices of the harvest form, checks what is typed into it and words its bag lines.
 * The check functions share one convention: they return the text of the error, and an empty text
 * means the input is accepted. They read numbers through readNumber and readCount, so parsing is
 * decided in one place. The bag lines only format a BagCalculation made elsewhere.
 */
#include "services/farmer/harvest_form_rules.h"

#include "l10n/counted_nouns.h"
#include "services/coffee_product_form.h"
#include "utils/number_text.h"

#include <cmath>

namespace HarvestForm {

QStringList commodities()
{
    return {QStringLiteral("Coffee"), QStringLiteral("Cocoa"), QStringLiteral("Soy"), QStringLiteral("Tea"),
            QStringLiteral("Palm Oil")};
}

QStringList warehouses()
{
    return {QStringLiteral("Warehouse A"), QStringLiteral("Warehouse B"), QStringLiteral("Warehouse C")};
}

// These are the stored codes, not the shown texts; coffeeFormKey and coffeeFormLabel give the
// wording for a code, so a new form has to be added to all three.
QStringList coffeeForms()
{
    return {QString::fromLatin1(CoffeeProductForm::cherry), QString::fromLatin1(CoffeeProductForm::wetParchment),
            QString::fromLatin1(CoffeeProductForm::dryParchment), QString::fromLatin1(CoffeeProductForm::greenBeans)};
}

QString coffeeFormKey(const QString &code)
{
    if (code == QLatin1String(CoffeeProductForm::cherry))
        return QStringLiteral("coffee_form_cherry");
    if (code == QLatin1String(CoffeeProductForm::wetParchment))
        return QStringLiteral("coffee_form_wet_parchment");
    if (code == QLatin1String(CoffeeProductForm::dryParchment))
        return QStringLiteral("coffee_form_dry_parchment");
    // Every code not matched above, an unknown one included, gets the green beans key, whereas
    // coffeeFormLabel answers "Coffee" for an unknown code.
    return QStringLiteral("coffee_form_green_beans");
}

QString coffeeFormLabel(const QString &code)
{
    if (code == QLatin1String(CoffeeProductForm::cherry))
        return QStringLiteral("Fresh cherry");
    if (code == QLatin1String(CoffeeProductForm::wetParchment))
        return QStringLiteral("Wet parchment");
    if (code == QLatin1String(CoffeeProductForm::dryParchment))
        return QStringLiteral("Dry parchment");
    if (code == QLatin1String(CoffeeProductForm::greenBeans))
        return QStringLiteral("Green coffee beans");
    return QStringLiteral("Coffee");
}

// Case and outer blanks are ignored, so " Tea " finds the tea list. A commodity without a list of
// its own, such as Soy or Palm Oil, gets the general one. Each list ends with "Other".
QStringList commonVarieties(const QString &commodity)
{
    const QString c = commodity.trimmed().toLower();
    if (c == QLatin1String("coffee") || c == QLatin1String("green coffee") || c == QLatin1String("green coffee beans"))
        return {QStringLiteral("Arabica"), QStringLiteral("SL28"),     QStringLiteral("SL34"),
                QStringLiteral("Ruiru 11"), QStringLiteral("Batian"),  QStringLiteral("K7"),
                QStringLiteral("Blue Mountain"), QStringLiteral("Robusta"), QStringLiteral("Other")};
    if (c == QLatin1String("tea"))
        return {QStringLiteral("TRFK 31/8"), QStringLiteral("TRFK 6/8"), QStringLiteral("TRFK 12/19"), QStringLiteral("Other")};
    if (c == QLatin1String("maize"))
        return {QStringLiteral("H614D"), QStringLiteral("H6213"), QStringLiteral("DK8031"), QStringLiteral("Pioneer 30G19"),
                QStringLiteral("Other")};
    if (c == QLatin1String("cocoa"))
        return {QStringLiteral("Forastero"), QStringLiteral("Criollo"), QStringLiteral("Trinitario"), QStringLiteral("Other")};
    return {QStringLiteral("Local variety"), QStringLiteral("Improved variety"), QStringLiteral("Other")};
}

// Matches the bare word only; "green coffee" has the coffee varieties above but is not coffee
// here.
bool isCoffee(const QString &commodity)
{
    return commodity.trimmed().toLower() == QLatin1String("coffee");
}

// True for the two dried forms; cherry, wet parchment and an unknown code give false.
bool formAllowsMoisture(const QString &form)
{
    return form == QLatin1String(CoffeeProductForm::dryParchment) || form == QLatin1String(CoffeeProductForm::greenBeans);
}

std::optional<double> readNumber(const QString &text)
{
    return NumberText::real(text);
}

// Text that is not a whole number counts as 0: both "12.5" and an empty field give 0, which
// countError then rejects. Negative numbers are returned as they are.
int readCount(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString weightError(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("Please enter weight");
    const std::optional<double> w = readNumber(text);
    // The order matters: the value may be read only after the test that there is one. Zero is
    // refused, as are infinity and NaN.
    if (!w || !std::isfinite(*w) || *w <= 0)
        return QStringLiteral("Enter a weight above 0");
    return {};
}

QString moistureError(const QString &text, bool coffee)
{
    // Moisture is optional for coffee, so an empty field is an error only for the other
    // commodities.
    if (text.isEmpty())
        return coffee ? QString() : QStringLiteral("Enter moisture");
    if (text.trimmed().isEmpty())
        return {};
    const std::optional<double> m = readNumber(text);
    // Both ends are allowed: 0 and 100 pass, 100.1 does not.
    if (!m || !std::isfinite(*m) || *m < 0 || *m > 100)
        return QStringLiteral("Enter 0–100%");
    return {};
}

QString customVarietyError(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("Specify the variety name") : QString();
}

QString countError(const QString &text)
{
    // Unreadable text arrives here as 0, so it gets the same message as a count that is too low.
    return readCount(text) < 1 ? QStringLiteral("Enter at least 1 bag") : QString();
}

QString reasonError(const QString &text)
{
    // Counted after trimming, so blanks cannot make up the three characters.
    return text.trimmed().size() < 3 ? QStringLiteral("Explain the bag-count difference") : QString();
}

// Without a bag type there is nothing to count, and the line asks for one. Three full bags and a
// rest of 20.5 kg begin "3 full + 20.5 kg", and the total from the calculation follows.
QString bagLine(const std::optional<BagTypeOption> &bagType, const BagCalculation &calculation)
{
    if (!bagType)
        return QStringLiteral("Select a bag type to calculate count");
    QString line = QString::number(calculation.fullBagCount) + QStringLiteral(" full");
    // The rest is shown only when there is one, so an even weight reads without "+ 0.0 kg".
    if (calculation.partialBagWeightKg > 0)
        line += QStringLiteral(" + ") + QString::number(calculation.partialBagWeightKg, 'f', 1) + QStringLiteral(" kg");
    // The form is English in every language: the count stays an English count.
    line += QStringLiteral(" = ") + L10n::countOf(nullptr, calculation.calculatedPhysicalBags(), L10n::Noun::bag);
    return line;
}

// The standard weight is rounded to whole kilograms for display only: 60.4 shows as "60 kg
// standard".
QString bagOptionLabel(const BagTypeOption &bagType)
{
    return bagType.displayName + QStringLiteral(" (") + QString::number(bagType.standardWeightKg, 'f', 0)
        + QStringLiteral(" kg standard)");
}

// One decimal for the area: 1.27 hectares reads "(1.3 Ha)".
QString plotOptionLabel(const QString &name, double hectares)
{
    return name + QStringLiteral(" (") + QString::number(hectares, 'f', 1) + QStringLiteral(" Ha)");
}

// The total is the bagCount passed in, not the calculated one, so the line can show a count that
// differs from the full and partial bags before it.
QString confirmationCountLine(const BagCalculation &calculation, int bagCount)
{
    QString line = QString::number(calculation.fullBagCount) + QStringLiteral(" full bag(s)");
    if (calculation.partialBagWeightKg > 0)
        line += QStringLiteral(" + ") + QString::number(calculation.partialBagWeightKg, 'f', 1)
            + QStringLiteral(" kg partial bag");
    line += QStringLiteral(" = ") + QString::number(bagCount) + QStringLiteral(" physical bag(s)");
    return line;
}

} // namespace HarvestForm
