#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

class AppLocalizations;

// The product form in which a coffee batch arrives, stored as a text code with a batch, a
// lot or a facility policy: "coffee_cherry", "wet_parchment", "dry_parchment",
// "green_coffee_beans", and "legacy_unknown" for a batch recorded before forms existed.
// Codes match exactly: no trimming, no change of letter case.
namespace CoffeeProductForm {
inline constexpr char cherry[] = "coffee_cherry";
inline constexpr char wetParchment[] = "wet_parchment";
inline constexpr char dryParchment[] = "dry_parchment";
inline constexpr char greenBeans[] = "green_coffee_beans";
inline constexpr char legacyUnknown[] = "legacy_unknown";
} // namespace CoffeeProductForm

// Yes when the value's text form is one of the five codes ("legacy_unknown" included); an
// invalid or null value is none.
bool isCoffeeProductForm(const QVariant &value);

// A coffee form that may be taken in: any of the codes except "legacy_unknown".
bool isCoffeeFormReadyForIntake(const std::optional<QString> &form);

// The English label; "Form not recorded" for none and unknown texts.
QString coffeeProductFormLabel(const std::optional<QString> &form);

// The translated label in the language of `localizations`; none and unknown texts use the
// label of "legacy_unknown".
QString localizedCoffeeProductFormLabel(const AppLocalizations *localizations, const QVariant &value);

// A stored product form as a screen shows it: the translated label of one of the five
// codes in the active language, any other text in words, "—" for nothing.
QString shownCoffeeProductForm(const QVariant &value);

// The normalised grade codes of a policy's `intake_grades` list (maps with a "code"), in
// the list's order; elements that are not maps and empty codes are left out.
QStringList coffeePolicyGradeCodes(const QVariant &intakeGrades);

// Checks an intake grade and the recorded measurements against the active coffee form
// policy before an inspection is submitted; the first problem as a sentence for the
// operator, none when the submission passes. `measurementRules` is the policy's
// "measurements" map (none without a policy); a rule that is not a map is ignored. Rules
// and submitted keys are visited in the maps' key order. Bounds are inclusive; a "min" or
// "max" that is not a number sets no bound, but its presence alone asks for a numeric value.
std::optional<QString> validateCoffeeFormMeasurementSubmission(const std::optional<QString> &intakeGrade,
                                                               const QStringList &allowedGradeCodes,
                                                               const std::optional<QVariantMap> &measurementRules,
                                                               const QVariantMap &submitted);
