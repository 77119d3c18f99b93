#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

class AppLocalizations;

// The intake grades that a receiving facility gives coffee: nineteen current codes in four
// groups by product form (CH cherry, WP wet parchment, DP dry parchment, GC green coffee),
// the mapping of codes written by earlier versions onto them, their labels and the built-in
// catalogue per product form. Everything here is a pure function of its arguments.

// Holder of the code normalisation.
class CoffeeIntakeGradeCodes
{
public:
    // Trimmed code with the legacy codes mapped (exact, case-sensitive); unknown codes pass
    // through unchanged; none or blank gives "".
    static QString normalizeCode(const std::optional<QString> &code);

    // The nineteen current codes, in catalogue order.
    static const QStringList &currentCodes();
};

// "intake_grade_" + the normalised code; "" when the normalised code is empty.
QString intakeGradeLocalizationKey(const std::optional<QString> &code);

// The default English label of an "intake_grade_" key; the key itself for any other key.
QString defaultEnglishLabelForKey(const QString &key);

// "—" for an empty normalised code, else the default English label of its key.
QString englishIntakeGradeLabel(const std::optional<QString> &code);

// The translated label in the active language of `localizations`: the translation table
// wins for the codes it knows, the facility's own label for the codes it does not know, and
// an unknown code without a label shows as its key; "—" for no code and no label.
QString localizedIntakeGradeLabel(const AppLocalizations *localizations, const std::optional<QString> &code,
                                  const std::optional<QString> &policyLabel = std::nullopt);

// One grade of the built-in catalogue.
struct CoffeeIntakeGradeDefinition {
    QString code;
    QString localizationKey;
    QString disposition; // "accepted", "conditional", "hold" or "reject"
    bool accepted = false;

    bool operator==(const CoffeeIntakeGradeDefinition &) const = default;
};

// The built-in grades of one product form, in catalogue order; empty for any other form.
const QList<CoffeeIntakeGradeDefinition> &coffeeIntakeGradeCatalogue(const QString &productForm);

// ---- The default measurement policy ----
// Six measurements, every one "required": process_condition, fermentation_state,
// cleanliness, odour, visible_contamination, handling_condition. Each rule is a map with
// "requirement" and "options" (a list of option codes), except visible_contamination,
// which holds "requirement" alone. The catalogue is the same for every product form.
QVariantMap defaultMeasurementsForForm();

// The measurement keys of the default catalogue in catalogue order (a QVariantMap keeps
// its keys sorted, so screens that lay the controls out in order read this list).
const QStringList &defaultMeasurementKeys();

// The option codes of a default measurement, in order; empty for a key outside the
// catalogue and for visible_contamination.
QStringList coffeePolicyOptionCodes(const QString &measurementKey);

// The English label of an option code ("light_residue" is "Light residue"); a code the
// table does not know shows with blanks in place of its underscores, letter case kept.
QString coffeePolicyOptionLabel(const QString &optionCode);
