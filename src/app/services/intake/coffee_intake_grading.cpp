/*
 * Resolves intake grade codes to labels and supplies the built-in grade and measurement tables. A
 * code is normalised, prefixed to form a key, and the key is then looked up in the translations or
 * the English table, so a legacy code gets the same label as its current one. The tables are
 * function-local constants, built on first use and not changed afterwards. A new grade has to be
 * entered both in the label table and in the catalogue of its product form, since neither is
 * derived from the other.
 */
#include "services/intake/coffee_intake_grading.h"

#include "l10n/l10n.h"

#include <utility>

namespace {

// Current code and its default English label, in catalogue order.
const QList<std::pair<QString, QString>> &gradingDefaultLabels()
{
    // Serves two purposes: the label lookup reads the pairs, and currentCodes() takes its codes
    // and their order from here. Moving a row therefore changes the order that callers of
    // currentCodes() see.
    static const QList<std::pair<QString, QString>> labels{
        {QStringLiteral("CH_A"), QStringLiteral("Cherry A")},
        {QStringLiteral("CH_B"), QStringLiteral("Cherry B")},
        {QStringLiteral("CH_FLOATERS"), QStringLiteral("Floaters (parallel dry)")},
        {QStringLiteral("CH_HOLD"), QStringLiteral("Cherry hold")},
        {QStringLiteral("CH_REJECT"), QStringLiteral("Cherry reject")},
        {QStringLiteral("WP_A"), QStringLiteral("Wet parchment A")},
        {QStringLiteral("WP_B"), QStringLiteral("Wet parchment B")},
        {QStringLiteral("WP_HOLD"), QStringLiteral("Wet parchment hold")},
        {QStringLiteral("WP_REJECT"), QStringLiteral("Wet parchment reject")},
        {QStringLiteral("DP_A"), QStringLiteral("Dry parchment A")},
        {QStringLiteral("DP_B"), QStringLiteral("Dry parchment B")},
        {QStringLiteral("DP_C"), QStringLiteral("Dry parchment C")},
        {QStringLiteral("DP_HOLD"), QStringLiteral("Dry parchment hold")},
        {QStringLiteral("DP_REJECT"), QStringLiteral("Dry parchment reject")},
        {QStringLiteral("GC_PREMIUM"), QStringLiteral("Green coffee premium")},
        {QStringLiteral("GC_STANDARD"), QStringLiteral("Green coffee standard")},
        {QStringLiteral("GC_CONDITIONAL"), QStringLiteral("Green coffee conditional")},
        {QStringLiteral("GC_HOLD"), QStringLiteral("Green coffee hold")},
        {QStringLiteral("GC_REJECT"), QStringLiteral("Green coffee reject")},
    };
    return labels;
}

// Codes written before the current scheme, in the order they are tried.
const QList<std::pair<QString, QString>> &gradingLegacyCodes()
{
    // The right-hand side must be a current code, because normalizeCode returns it at once and
    // does not map it a second time. Several old codes may share one target: "green_standard" and
    // "Standard" both become GC_STANDARD.
    static const QList<std::pair<QString, QString>> legacy{
        {QStringLiteral("cherry_a"), QStringLiteral("CH_A")},
        {QStringLiteral("cherry_b"), QStringLiteral("CH_B")},
        {QStringLiteral("wet_standard"), QStringLiteral("WP_B")},
        {QStringLiteral("dry_standard"), QStringLiteral("DP_B")},
        {QStringLiteral("green_standard"), QStringLiteral("GC_STANDARD")},
        {QStringLiteral("Premium"), QStringLiteral("GC_PREMIUM")},
        {QStringLiteral("Standard"), QStringLiteral("GC_STANDARD")},
        {QStringLiteral("Commercial"), QStringLiteral("GC_CONDITIONAL")},
    };
    return legacy;
}

// Used both to build a key and to strip it again, so the two directions cannot drift apart.
// Translation tables must use the same prefix for their entries to be found.
const QString gradingKeyPrefix = QStringLiteral("intake_grade_");
const QString gradingNoGrade = QStringLiteral("—");

CoffeeIntakeGradeDefinition gradingEntry(const char *code, const char *disposition)
{
    const QString text = QLatin1String(code);
    const QString kind = QLatin1String(disposition);
    // The flag is derived from the disposition, so the two always agree when an entry is made.
    // Only "accepted" sets it: DP_C is "conditional" and therefore has accepted == false.
    return {text, gradingKeyPrefix + text, kind, kind == QLatin1String("accepted")};
}

} // namespace

QString CoffeeIntakeGradeCodes::normalizeCode(const std::optional<QString> &code)
{
    // An absent code and a blank one both become empty text here, so the callers need only one
    // emptiness test.
    const QString trimmed = code ? code->trimmed() : QString();
    if (trimmed.isEmpty())
        return QString();
    for (const auto &[old, current] : gradingLegacyCodes()) {
        // The comparison is case-sensitive: "Premium" is mapped, while "premium" passes through as
        // an unknown code.
        if (trimmed == old)
            return current;
    }
    return trimmed;
}

const QStringList &CoffeeIntakeGradeCodes::currentCodes()
{
    // The lambda fills the list once, on the first call; later calls return a reference to the
    // same list.
    static const QStringList codes = [] {
        QStringList list;
        for (const auto &entry : gradingDefaultLabels())
            list.append(entry.first);
        return list;
    }();
    return codes;
}

QString intakeGradeLocalizationKey(const std::optional<QString> &code)
{
    // " cherry_a " is trimmed, mapped to CH_A and ends as "intake_grade_CH_A". An unknown code
    // such as "XY" still gets a key, "intake_grade_XY".
    const QString normalized = CoffeeIntakeGradeCodes::normalizeCode(code);
    return normalized.isEmpty() ? QString() : gradingKeyPrefix + normalized;
}

QString defaultEnglishLabelForKey(const QString &key)
{
    if (key.startsWith(gradingKeyPrefix)) {
        const QString code = key.mid(gradingKeyPrefix.size());
        // The code inside the key is not normalised here. "intake_grade_cherry_a" finds no row and
        // comes back as it is, so keys should come from intakeGradeLocalizationKey.
        for (const auto &[known, label] : gradingDefaultLabels()) {
            if (known == code)
                return label;
        }
    }
    return key;
}

QString englishIntakeGradeLabel(const std::optional<QString> &code)
{
    const QString key = intakeGradeLocalizationKey(code);
    return key.isEmpty() ? gradingNoGrade : defaultEnglishLabelForKey(key);
}

QString localizedIntakeGradeLabel(const AppLocalizations *localizations, const std::optional<QString> &code,
                                  const std::optional<QString> &policyLabel)
{
    // A facility label made only of blanks counts as no label.
    const QString facilityLabel = policyLabel ? policyLabel->trimmed() : QString();
    const QString key = intakeGradeLocalizationKey(code);
    // Without a code there is nothing to translate, so the facility's label is the only possible
    // text before the dash.
    if (key.isEmpty())
        return facilityLabel.isEmpty() ? gradingNoGrade : facilityLabel;
    const QString translated = L10n::tr(localizations, key);
    // A result equal to the key is taken to mean that no translation was found.
    if (translated != key)
        return translated;
    // The facility's label goes ahead of the built-in English one. If CH_A has no translation, a
    // facility label "Top" is shown; without that label the text is "Cherry A".
    return facilityLabel.isEmpty() ? defaultEnglishLabelForKey(key) : facilityLabel;
}

const QList<CoffeeIntakeGradeDefinition> &coffeeIntakeGradeCatalogue(const QString &productForm)
{
    static const QList<CoffeeIntakeGradeDefinition> cherry{
        gradingEntry("CH_A", "accepted"), gradingEntry("CH_B", "accepted"), gradingEntry("CH_FLOATERS", "accepted"),
        gradingEntry("CH_HOLD", "hold"), gradingEntry("CH_REJECT", "reject")};
    static const QList<CoffeeIntakeGradeDefinition> wetParchment{
        gradingEntry("WP_A", "accepted"), gradingEntry("WP_B", "accepted"), gradingEntry("WP_HOLD", "hold"),
        gradingEntry("WP_REJECT", "reject")};
    static const QList<CoffeeIntakeGradeDefinition> dryParchment{
        gradingEntry("DP_A", "accepted"), gradingEntry("DP_B", "accepted"), gradingEntry("DP_C", "conditional"),
        gradingEntry("DP_HOLD", "hold"), gradingEntry("DP_REJECT", "reject")};
    static const QList<CoffeeIntakeGradeDefinition> greenBeans{
        gradingEntry("GC_PREMIUM", "accepted"), gradingEntry("GC_STANDARD", "accepted"),
        gradingEntry("GC_CONDITIONAL", "conditional"), gradingEntry("GC_HOLD", "hold"),
        gradingEntry("GC_REJECT", "reject")};
    // Static like the others, because the function returns a reference and a local list would be
    // gone after the return.
    static const QList<CoffeeIntakeGradeDefinition> none;
    // The product form must match exactly; blanks or a different letter case lead to the empty
    // list.
    if (productForm == QLatin1String("coffee_cherry"))
        return cherry;
    if (productForm == QLatin1String("wet_parchment"))
        return wetParchment;
    if (productForm == QLatin1String("dry_parchment"))
        return dryParchment;
    if (productForm == QLatin1String("green_coffee_beans"))
        return greenBeans;
    return none;
}

namespace {

struct GradingMeasurement {
    // Holds only the pointer, so the text must outlive the table; the string literals used below
    // do.
    const char *key;
    // Empty means that the measurement has no fixed choices, which leaves "options" out of its
    // rule.
    QStringList options;
};

const QList<GradingMeasurement> &gradingMeasurements()
{
    // The row order is what defaultMeasurementKeys() hands out, and the keys and option codes of
    // the default policy are all taken from this table.
    static const QList<GradingMeasurement> measurements{
        {"process_condition", {QStringLiteral("fresh"), QStringLiteral("clean"), QStringLiteral("fair"), QStringLiteral("poor")}},
        {"fermentation_state",
         {QStringLiteral("under_fermented"), QStringLiteral("optimal"), QStringLiteral("over_fermented")}},
        {"cleanliness", {QStringLiteral("clean"), QStringLiteral("light_residue"), QStringLiteral("heavy_residue")}},
        {"odour", {QStringLiteral("normal"), QStringLiteral("off_odour")}},
        {"visible_contamination", {}},
        {"handling_condition", {QStringLiteral("good"), QStringLiteral("fair"), QStringLiteral("poor")}},
    };
    return measurements;
}

} // namespace

QVariantMap defaultMeasurementsForForm()
{
    QVariantMap catalogue;
    for (const GradingMeasurement &m : gradingMeasurements()) {
        QVariantMap rule;
        rule.insert(QStringLiteral("requirement"), QStringLiteral("required"));
        // Converts the string list into a list of variants. Readers of a rule must expect the
        // "options" key to be missing, as it is for visible_contamination.
        if (!m.options.isEmpty())
            rule.insert(QStringLiteral("options"), QVariant(m.options).toList());
        // The map sorts by key, so "cleanliness" comes first here although "process_condition"
        // leads the table.
        catalogue.insert(QLatin1String(m.key), rule);
    }
    return catalogue;
}

const QStringList &defaultMeasurementKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const GradingMeasurement &m : gradingMeasurements())
            list.append(QLatin1String(m.key));
        return list;
    }();
    return keys;
}

QStringList coffeePolicyOptionCodes(const QString &measurementKey)
{
    // An unknown key and a measurement without options both give an empty list, so the result
    // alone cannot tell them apart.
    for (const GradingMeasurement &m : gradingMeasurements()) {
        if (measurementKey == QLatin1String(m.key))
            return m.options;
    }
    return {};
}

QString coffeePolicyOptionLabel(const QString &optionCode)
{
    // Labels belong to the code and not to the measurement: "clean" is an option of both
    // process_condition and cleanliness and reads "Clean" in each.
    static const QList<std::pair<QString, QString>> labels{
        {QStringLiteral("fresh"), QStringLiteral("Fresh")},
        {QStringLiteral("clean"), QStringLiteral("Clean")},
        {QStringLiteral("fair"), QStringLiteral("Fair")},
        {QStringLiteral("poor"), QStringLiteral("Poor")},
        {QStringLiteral("under_fermented"), QStringLiteral("Under-fermented")},
        {QStringLiteral("optimal"), QStringLiteral("Optimal")},
        {QStringLiteral("over_fermented"), QStringLiteral("Over-fermented")},
        {QStringLiteral("light_residue"), QStringLiteral("Light residue")},
        {QStringLiteral("heavy_residue"), QStringLiteral("Heavy residue")},
        {QStringLiteral("normal"), QStringLiteral("Normal")},
        {QStringLiteral("off_odour"), QStringLiteral("Off-odour")},
        {QStringLiteral("good"), QStringLiteral("Good")},
        {QStringLiteral("faded"), QStringLiteral("Faded")},
        {QStringLiteral("discoloured"), QStringLiteral("Discoloured")},
    };
    for (const auto &[code, label] : labels) {
        if (code == optionCode)
            return label;
    }
    // Works on a copy: "slightly_damp", which has no row, becomes "slightly damp".
    QString shown = optionCode;
    shown.replace(QLatin1Char('_'), QLatin1Char(' '));
    return shown;
}
