/*
 * Holds the logic behind the walk-in reception form: it keeps the operator's choices, checks them
 * step by step and turns them into a request, a receipt and review texts. Control runs downwards:
 * a farmer lookup supplies plots, a plot supplies commodities, and the commodity's bag types,
 * storage locations and coffee policy are then applied from outside. A change high up clears
 * choices that depended on it. The commodity and product form decide which measurements are asked
 * for, checked and sent. The checks must pass before request is built, and the receipt must be
 * made before startOver clears the form.
 */
#include "services/intake/reception_intake_form.h"

#include "services/coffee_product_form.h"
#include "services/intake/coffee_intake_grading.h"
#include "services/intake/intake_numbers.h"
#include "services/intake/offline_settlement_policy_guard.h"

#include <QtCore/QJsonDocument>

#include <cmath>

namespace {

using IntakeNumbers::parseDecimal;

// Missing and null both give no value, while an empty text that is present is returned as empty,
// so a fallback by value_or does not replace it.
std::optional<QString> receptionText(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return IntakeNumbers::valueText(value);
}

// Strict on purpose of type: the number 1 or the text "true" is not true here, so a flag of the
// wrong type counts as not set.
bool receptionIsTrue(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// Both ends are included, and text that does not parse as a number is out of range.
bool receptionInRange(const QString &text, double low, double high)
{
    const std::optional<double> value = parseDecimal(text);
    return value && *value >= low && *value <= high;
}

// Elements that are not maps are skipped, so positions in the result may differ from those in the
// source list. Anything but a list gives an empty result.
QList<QVariantMap> receptionMapEntries(const QVariant &value)
{
    QList<QVariantMap> out;
    if (value.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() == QMetaType::QVariantMap)
            out.append(element.toMap());
    }
    return out;
}

// Accepts three names, which is wider than isCoffee. It is used for what a plot is registered for,
// so a plot listed with "Green coffee" supports a delivery of "Coffee".
bool receptionIsCoffeeName(const QString &name)
{
    const QString lower = name.trimmed().toLower();
    return lower == QLatin1String("coffee") || lower == QLatin1String("green coffee")
        || lower == QLatin1String("green coffee beans");
}

} // namespace

// ---- Lookup and choices ----

void ReceptionIntakeForm::clearFarmerChoices()
{
    // Drops what belongs to one farmer's plots. The bag types go too, since they were loaded for
    // the commodity that is cleared here.
    selectedPlot.reset();
    selectedCommodity.reset();
    selectedBagType.reset();
    bagTypes.clear();
}

// The id is the one that was sent with the lookup, not the one in the field now, so that
// submissionProblem can notice when the field has moved on during the lookup.
void ReceptionIntakeForm::applyLookup(const QVariantMap &result, const QString &sentNationalId)
{
    lookupResult = result;
    lookedUpNationalId = sentNationalId.trimmed();
    clearFarmerChoices();
}

void ReceptionIntakeForm::nationalIdChanged(const QString &text)
{
    nationalId = text;
    // Blanks around the same id do not count as a change. Once a different id is typed the result
    // is gone for good: going from "123" to "1234" and back to "123" needs a new lookup.
    if (!lookedUpNationalId || *lookedUpNationalId == text.trimmed())
        return;
    lookupResult.reset();
    lookedUpNationalId.reset();
    clearFarmerChoices();
}

void ReceptionIntakeForm::choosePlot(const QString &plotId)
{
    // The selection is cleared before the search, so an id that is not among the offered plots
    // leaves no plot selected instead of the former one.
    selectedPlot.reset();
    for (const QVariantMap &plot : plots()) {
        if (receptionText(plot, "plot_id").value_or(QString()) == plotId) {
            selectedPlot = plot;
            break;
        }
    }
    // Commodity, variety and bag type depend on the plot and have to be chosen again, even when
    // the same plot is picked twice.
    selectedCommodity.reset();
    selectedVariety.reset();
    selectedBagType.reset();
    otherVariety.clear();
}

void ReceptionIntakeForm::chooseCommodity(const QString &commodity)
{
    selectedCommodity = commodity;
    // The list of varieties follows the commodity, so a variety of the former one must not stay
    // selected.
    selectedVariety.reset();
    otherVariety.clear();
}

void ReceptionIntakeForm::chooseVariety(const QString &variety)
{
    selectedVariety = variety;
    // Typed text has a meaning only next to "Other"; clearing it stops it from coming back if
    // "Other" is picked again later.
    if (variety != QLatin1String("Other"))
        otherVariety.clear();
}

void ReceptionIntakeForm::applyCommodityResources(const QList<BagTypeOption> &types, const QList<QVariantMap> &locations)
{
    bagTypes = types;
    // The old choice may be absent from the new list, so it is dropped first. A list with a single
    // entry is chosen for the operator; with none or several the choice stays open.
    selectedBagType.reset();
    if (types.size() == 1)
        selectedBagType = types.first();
    storageLocations = locations;
    storageLocationCode.reset();
    if (locations.size() == 1) {
        const std::optional<QString> code = receptionText(locations.first(), "location_code");
        // A lone location without a usable code is left unselected, because the code is what is
        // submitted.
        if (code && !code->isEmpty())
            storageLocationCode = code;
    }
    // Has to come after the bag type is settled, since the count is worked out from its standard
    // weight.
    recalculateBagCount();
}

void ReceptionIntakeForm::applyCoffeePolicy(const std::optional<QVariantMap> &policy)
{
    coffeePolicy = policy;
    // The new policy may not list the grade chosen before, so the operator has to pick again.
    selectedIntakeGrade.reset();
}

void ReceptionIntakeForm::recalculateBagCount()
{
    // An overridden count belongs to the operator and is left alone. Without a bag type there is
    // no standard weight to divide by, so the count keeps its text.
    if (bagCountOverride || !selectedBagType)
        return;
    // Text that does not parse counts as 0, which leads to the blank count below and not to a
    // leftover from an earlier weight.
    const double weight = parseDecimal(netWeight).value_or(0);
    const BagCalculation calculation = BagCalculation::fromNetWeight(weight, selectedBagType->standardWeightKg);
    const int physical = calculation.calculatedPhysicalBags();
    if (weight > 0 && physical >= 1)
        bagCount = QString::number(physical);
    else
        bagCount.clear();
}

// ---- Derived values ----

QStringList ReceptionIntakeForm::commoditiesForPlot(const QVariantMap &plot)
{
    // Both list types are accepted, as a list may arrive as general values or as plain texts.
    // Blank entries are dropped, the others keep their text unchanged because it later serves as
    // the selected commodity.
    QStringList out;
    const QVariant value = plot.value(QStringLiteral("commodities"));
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return out;
    for (const QVariant &entry : value.toList()) {
        const QString text = IntakeNumbers::valueText(entry);
        if (!text.trimmed().isEmpty())
            out.append(text);
    }
    return out;
}

QList<QVariantMap> ReceptionIntakeForm::plots() const
{
    QList<QVariantMap> out;
    if (!lookupResult)
        return out;
    // A plot without a usable commodity is hidden, since nothing could be chosen for it in the
    // next step. pendingPlots does not filter this way.
    for (const QVariantMap &plot : receptionMapEntries(lookupResult->value(QStringLiteral("plots")))) {
        if (!commoditiesForPlot(plot).isEmpty())
            out.append(plot);
    }
    return out;
}

QList<QVariantMap> ReceptionIntakeForm::pendingPlots() const
{
    if (!lookupResult)
        return {};
    return receptionMapEntries(lookupResult->value(QStringLiteral("pending_plots")));
}

bool ReceptionIntakeForm::plotApprovalRequired() const
{
    return lookupResult && receptionIsTrue(lookupResult->value(QStringLiteral("plot_approval_required")));
}

QStringList ReceptionIntakeForm::commodities() const
{
    return selectedPlot ? commoditiesForPlot(*selectedPlot) : QStringList();
}

QStringList ReceptionIntakeForm::commonVarieties() const
{
    // With no commodity chosen, or one not named here, the general list at the end applies. Each
    // list ends in "Other", the exact text that chooseVariety, resolvedVariety and fieldProblems
    // compare with, so it cannot be reworded in one place alone.
    const QString commodity = selectedCommodity.value_or(QString()).trimmed().toLower();
    if (commodity == QLatin1String("coffee") || commodity == QLatin1String("green coffee")
        || commodity == QLatin1String("green coffee beans"))
        return {QStringLiteral("Arabica"), QStringLiteral("SL28"),   QStringLiteral("SL34"),
                QStringLiteral("Ruiru 11"), QStringLiteral("Batian"), QStringLiteral("K7"),
                QStringLiteral("Blue Mountain"), QStringLiteral("Robusta"), QStringLiteral("Other")};
    if (commodity == QLatin1String("maize"))
        return {QStringLiteral("H614D"), QStringLiteral("H6213"), QStringLiteral("DK8031"), QStringLiteral("Pioneer 30G19"),
                QStringLiteral("Other")};
    if (commodity == QLatin1String("tea"))
        return {QStringLiteral("TRFK 31/8"), QStringLiteral("TRFK 6/8"), QStringLiteral("TRFK 12/19"), QStringLiteral("Other")};
    return {QStringLiteral("Local variety"), QStringLiteral("Improved variety"), QStringLiteral("Other")};
}

bool ReceptionIntakeForm::isCoffee() const
{
    // Matches the rule of ReceptionIntakeRequest::usesCoffeeCall on the name, so the form and the
    // request agree on which call is made. "Green coffee" is not coffee in this sense.
    return selectedCommodity && selectedCommodity->trimmed().toLower() == QLatin1String("coffee");
}

bool ReceptionIntakeForm::requiresMoisture() const
{
    // Looks at the product form alone and not at the commodity, so callers that mean coffee have
    // to ask isCoffee as well.
    return productForm == QLatin1String(CoffeeProductForm::dryParchment)
        || productForm == QLatin1String(CoffeeProductForm::greenBeans);
}

QString ReceptionIntakeForm::resolvedVariety() const
{
    // Gives the typed text for "Other", else the chosen name, else an empty text; stepProblem then
    // turns down anything shorter than 2 characters.
    if (selectedVariety == QLatin1String("Other"))
        return otherVariety.trimmed();
    return selectedVariety.value_or(QString());
}

bool ReceptionIntakeForm::farmerIntakeEligible() const
{
    return lookupResult && receptionIsTrue(lookupResult->value(QStringLiteral("intake_eligible")));
}

bool ReceptionIntakeForm::plotSupportsCoffee(const QVariantMap &plot)
{
    const QVariant value = plot.value(QStringLiteral("commodities"));
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return false;
    for (const QVariant &entry : value.toList()) {
        if (receptionIsCoffeeName(IntakeNumbers::valueText(entry)))
            return true;
    }
    return false;
}

QList<QPair<QString, QString>> ReceptionIntakeForm::intakeGrades(const AppLocalizations *localizations) const
{
    QList<QPair<QString, QString>> grades;
    // Other commodities have three fixed grades that need no policy; the same words serve as code
    // and label.
    if (!isCoffee()) {
        for (const char *grade : {"Premium", "Standard", "Commercial"})
            grades.append({QLatin1String(grade), QLatin1String(grade)});
        return grades;
    }
    // Coffee without a policy has no grades at all, and fieldProblems answers the empty list with
    // a request to activate the policy.
    if (!coffeePolicy)
        return grades;
    for (const QVariantMap &entry : receptionMapEntries(coffeePolicy->value(QStringLiteral("intake_grades")))) {
        // The normalized code is what gets stored and submitted, so an entry whose code comes out
        // empty could not be chosen and is skipped.
        const QString code = CoffeeIntakeGradeCodes::normalizeCode(receptionText(entry, "code"));
        if (code.isEmpty())
            continue;
        grades.append({code, localizedIntakeGradeLabel(localizations, code, receptionText(entry, "label"))});
    }
    return grades;
}

ReceptionIntakeForm::MeasurementGroup ReceptionIntakeForm::measurementGroup() const
{
    // The order matters: a non-coffee commodity takes the readings whatever product form is still
    // set. Coffee then splits into the two forms with moisture, cherry, and any other form, which
    // is judged by observation.
    if (!isCoffee() || requiresMoisture())
        return MeasurementGroup::readings;
    if (productForm == QLatin1String(CoffeeProductForm::cherry))
        return MeasurementGroup::ripeness;
    return MeasurementGroup::observation;
}

QString ReceptionIntakeForm::shortPolicyNotice() const
{
    if (!coffeePolicy)
        return {};
    const qsizetype codes = coffeePolicyGradeCodes(coffeePolicy->value(QStringLiteral("intake_grades"))).size();
    const qsizetype catalogue = coffeeIntakeGradeCatalogue(productForm).size();
    // Speaks up only when the policy has fewer codes than the catalogue of this form. With 3 codes
    // and a catalogue of 5 the text says "3 of 5"; with 5 of 5 there is no notice.
    if (codes >= catalogue)
        return {};
    return QStringLiteral("This policy lists ") + QString::number(codes) + QStringLiteral(" of ") + QString::number(catalogue)
        + QStringLiteral(" intake grades. In Facility setup, use “Activate default intake policy” for this form to "
                         "restore the full grade list.");
}

// ---- Checks ----

std::optional<QString> ReceptionIntakeForm::percentageValidator(const QString &text)
{
    if (receptionInRange(text, 0, 100))
        return std::nullopt;
    return QStringLiteral("Enter 0–100");
}

QMap<QString, QString> ReceptionIntakeForm::fieldProblems(int step, const AppLocalizations *localizations) const
{
    // Returns problems by field name so that each can be shown at its own field; an empty map
    // means the step has none. stepProblem covers similar ground but gives one sentence for the
    // whole step, so a changed limit usually has to be changed in both.
    QMap<QString, QString> problems;
    const auto percent = [&problems](const char *field, const QString &text) {
        if (const std::optional<QString> problem = percentageValidator(text))
            problems.insert(QLatin1String(field), *problem);
    };
    switch (step) {
    case farmerStep:
        if (nationalId.trimmed().isEmpty())
            problems.insert(QStringLiteral("nationalId"), QStringLiteral("Enter the National ID"));
        break;
    case originStep:
        // Here the first gap ends the check, because commodity depends on the plot and variety on
        // the commodity. The delivery step below has independent fields and collects all its
        // problems.
        if (!selectedPlot) {
            problems.insert(QStringLiteral("plot"), QStringLiteral("Select the verified source plot"));
            break;
        }
        if (!selectedCommodity) {
            problems.insert(QStringLiteral("commodity"), QStringLiteral("Select the delivered commodity"));
            break;
        }
        if (!selectedVariety)
            problems.insert(QStringLiteral("variety"), QStringLiteral("Select the crop variety"));
        else if (*selectedVariety == QLatin1String("Other") && otherVariety.trimmed().size() < 2)
            problems.insert(QStringLiteral("otherVariety"), QStringLiteral("Enter the crop variety"));
        break;
    case deliveryStep:
        if (deliveredByRepresentative) {
            if (representativeName.trimmed().size() < 2)
                problems.insert(QStringLiteral("representativeName"), QStringLiteral("Enter their name"));
            if (representativePhone.trimmed().size() < 7)
                problems.insert(QStringLiteral("representativePhone"), QStringLiteral("Enter their phone number"));
            if (representativeIdNumber.trimmed().size() < 3)
                problems.insert(QStringLiteral("representativeIdNumber"), QStringLiteral("Enter their ID number"));
        }
        // Written as "not above 0" so that zero, negative and unreadable weights are all caught:
        // unreadable text becomes 0 and fails with them.
        if (!(parseDecimal(netWeight).value_or(0) > 0))
            problems.insert(QStringLiteral("netWeight"), QStringLiteral("Enter a positive net weight"));
        if (!selectedBagType)
            problems.insert(QStringLiteral("bagType"), QStringLiteral("Select the bag type"));
        if (IntakeNumbers::parseWholeNumber(bagCount).value_or(0) < 1)
            problems.insert(QStringLiteral("bagCount"), QStringLiteral("Enter at least one bag"));
        // A reason is demanded only while the count is overridden, and blanks do not count towards
        // the 3 characters.
        if (bagCountOverride && overrideReason.trimmed().size() < 3)
            problems.insert(QStringLiteral("overrideReason"), QStringLiteral("Explain the physical bag-count difference"));
        break;
    case qualityStep: {
        const MeasurementGroup group = measurementGroup();
        if (group == MeasurementGroup::readings) {
            percent("moisture", moisture);
            percent("foreignMatter", foreignMatter);
            // Readings are shared by non-coffee and two coffee forms, so the extra fields of a
            // form are checked only when the commodity is coffee too.
            if (isCoffee() && productForm == QLatin1String(CoffeeProductForm::dryParchment)) {
                percent("insectDamage", insectDamage);
                percent("visibleDefects", visibleDefects);
            }
            if (isCoffee() && productForm == QLatin1String(CoffeeProductForm::greenBeans)) {
                if (!receptionInRange(defectCount, 0, 500))
                    problems.insert(QStringLiteral("defectCount"), QStringLiteral("Enter 0–500"));
                // Screen size and water activity are optional: blank is accepted, but once
                // something is typed it has to be in range.
                if (!screen17Plus.trimmed().isEmpty())
                    percent("screen17Plus", screen17Plus);
            }
            if (isCoffee() && requiresMoisture() && !waterActivity.trimmed().isEmpty()
                && !receptionInRange(waterActivity, 0, 1))
                problems.insert(QStringLiteral("waterActivity"), QStringLiteral("Enter 0–1"));
        } else if (group == MeasurementGroup::ripeness) {
            percent("ripe", ripe);
            percent("underRipe", underRipe);
            percent("overRipe", overRipe);
        } else {
            if (processCondition.isEmpty())
                problems.insert(QStringLiteral("processCondition"), QStringLiteral("Required by wet-parchment policy"));
            if (fermentationState.isEmpty())
                problems.insert(QStringLiteral("fermentationState"), QStringLiteral("Required by wet-parchment policy"));
        }
        // An empty grade list comes first, as asking to select a grade would be of no use when
        // there is none to select.
        if (isCoffee() && intakeGrades(localizations).isEmpty())
            problems.insert(QStringLiteral("intakeGrade"), QStringLiteral("Activate the Coffee intake policy in Facility setup"));
        else if (!selectedIntakeGrade)
            problems.insert(QStringLiteral("intakeGrade"), QStringLiteral("Select a reception intake grade"));
        if (!storageLocationCode)
            problems.insert(QStringLiteral("storage"), QStringLiteral("Select a storage location"));
        break;
    }
    case reviewStep:
        // The reason is asked for only after it has been requested, so a first submission is not
        // held up by it.
        if (duplicateReasonRequested && duplicateReason.trimmed().size() < 3)
            problems.insert(QStringLiteral("duplicateReason"), QStringLiteral("Explain why this is a separate delivery"));
        break;
    default:
        break;
    }
    return problems;
}

std::optional<QString> ReceptionIntakeForm::stepProblem(int step) const
{
    // Gives the first problem of a step as one sentence, or nothing when the step may be left. The
    // order of the checks is the order in which the user is led through them; steps without a case
    // here have no problem to report.
    switch (step) {
    case farmerStep:
        // The lookup itself is required here, not just a typed id, since eligibility is read from
        // its result.
        if (!lookupResult)
            return QStringLiteral("Lookup a registered farmer by National ID first.");
        if (!farmerIntakeEligible())
            return QStringLiteral("This farmer has no cooperative member number for this organization. Register them on "
                                  "the farmer roster before accepting cherry.");
        return std::nullopt;
    case originStep:
        if (!selectedPlot)
            return QStringLiteral("Select the verified source plot.");
        if (!selectedCommodity)
            return QStringLiteral("Select the delivered commodity.");
        // The plot's commodities decide this, so a coffee choice that the selected plot does not
        // support stops at this step and again in submissionProblem.
        if (isCoffee() && !plotSupportsCoffee(*selectedPlot))
            return QStringLiteral("This plot is not registered for Coffee. Choose another plot or update the farmer plot "
                                  "commodities.");
        if (resolvedVariety().size() < 2)
            return QStringLiteral("Enter the crop variety.");
        return std::nullopt;
    case deliveryStep:
        if (deliveredByRepresentative) {
            if (representativeName.trimmed().size() < 2)
                return QStringLiteral("Enter the representative's full name.");
            if (representativePhone.trimmed().size() < 7)
                return QStringLiteral("Enter a valid phone number for the representative.");
            if (representativeIdNumber.trimmed().size() < 3)
                return QStringLiteral("Enter a valid ID number for the representative.");
        }
        if (!(parseDecimal(netWeight).value_or(0) > 0))
            return QStringLiteral("Enter a positive net scale weight.");
        if (IntakeNumbers::parseWholeNumber(bagCount).value_or(0) < 1)
            return QStringLiteral("Enter at least one bag.");
        if (!selectedBagType)
            return QStringLiteral("Select the bag type.");
        if (bagCountOverride && overrideReason.trimmed().size() < 3)
            return QStringLiteral("Explain the physical bag-count difference.");
        return std::nullopt;
    case qualityStep:
        // The measurements come before storage and grade, so a bad reading is reported first.
        if (const std::optional<QString> problem = validateQualityMeasurements())
            return problem;
        if (!storageLocationCode)
            return QStringLiteral("Select a storage location.");
        if (!selectedIntakeGrade)
            return QStringLiteral("Select a reception intake grade from the active Coffee policy.");
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<QString> ReceptionIntakeForm::validateQualityMeasurements() const
{
    // Coffee forms without moisture readings end in this block: cherry has its percentages
    // checked, and the forms judged by observation have no numbers to check. Their required
    // choices are looked at in fieldProblems.
    if (isCoffee() && !requiresMoisture()) {
        if (productForm != QLatin1String(CoffeeProductForm::cherry))
            return std::nullopt;
        const std::optional<double> r = parseDecimal(ripe);
        const std::optional<double> u = parseDecimal(underRipe);
        const std::optional<double> o = parseDecimal(overRipe);
        const auto inRange = [](const std::optional<double> &v) { return v && *v >= 0 && *v <= 100; };
        // This test also protects the sum below, which reads the three values without asking again
        // whether they exist.
        if (!inRange(r) || !inRange(u) || !inRange(o))
            return QStringLiteral("Enter ripe, under-ripe, and over-ripe percentages between 0 and 100.");
        // One point of rounding is allowed either way: 70 + 20 + 9.5 = 99.5 passes, while 70 + 20
        // + 8 = 98 is 2 off and fails.
        if (std::abs(*r + *u + *o - 100) > 1)
            return QStringLiteral("Cherry ripeness percentages must total 100% (±1%).");
        return std::nullopt;
    }
    if (!receptionInRange(moisture, 0, 100) || !receptionInRange(foreignMatter, 0, 100))
        return QStringLiteral("Enter the policy-required percentage readings between 0 and 100.");
    if (productForm == QLatin1String(CoffeeProductForm::dryParchment)
        && (!receptionInRange(insectDamage, 0, 100) || !receptionInRange(visibleDefects, 0, 100)))
        return QStringLiteral("Enter dry-parchment insect damage and visible defects between 0 and 100.");
    if (productForm == QLatin1String(CoffeeProductForm::greenBeans) && !receptionInRange(defectCount, 0, 500))
        return QStringLiteral("Enter a green-coffee defect count between 0 and 500.");
    if (!waterActivity.trimmed().isEmpty()) {
        const std::optional<double> activity = parseDecimal(waterActivity);
        if (activity && (*activity < 0 || *activity > 1))
            return QStringLiteral("Water activity must be between 0 and 1.");
    }
    return std::nullopt;
}

// The last gate before sending, looking across the steps at what request would otherwise fill with
// empty values. The presence checks come first because the later ones read the lookup and the plot
// directly.
std::optional<QString> ReceptionIntakeForm::submissionProblem() const
{
    if (!lookupResult || !selectedPlot || !selectedCommodity || !selectedBagType || !storageLocationCode)
        return QStringLiteral("Find the farmer, then select a plot, commodity, bag type, and storage location.");
    // nationalIdChanged drops the lookup on an edit; this comparison also covers a lookup whose
    // answer arrived after the field had changed.
    if (!lookedUpNationalId || *lookedUpNationalId != nationalId.trimmed())
        return QStringLiteral("The National ID changed after lookup. Search the farmer again before submitting.");
    if (isCoffee() && !plotSupportsCoffee(*selectedPlot))
        return QStringLiteral("Select a verified Coffee plot for this farmer before recording Coffee intake.");
    const QString phone = receptionText(*lookupResult, "farmer_phone").value_or(QString());
    // A missing, null or empty phone in the lookup stops the submission just like a farmer who is
    // not eligible.
    if (phone.isEmpty() || !farmerIntakeEligible())
        return QStringLiteral("Cherry intake requires a registered cooperative member number. Use Farmer Roster to "
                              "register this farmer first.");
    return std::nullopt;
}

// ---- Submission ----

QVariantMap ReceptionIntakeForm::qualityMeasurements() const
{
    // Builds the measurement map with only the keys that fit the commodity and form.
    // receptionIntake sends this map for the coffee call; for the general call it builds its own
    // from the request.
    QVariantMap map;
    // Unreadable text turns into 0 without a word, so the step checks have to run before this is
    // used for a submission.
    const auto number = [](const QString &text) { return parseDecimal(text).value_or(0); };
    if (!isCoffee()) {
        map.insert(QStringLiteral("moisture_percent"), number(moisture));
        map.insert(QStringLiteral("foreign_matter_percent"), number(foreignMatter));
        return map;
    }
    if (productForm == QLatin1String(CoffeeProductForm::cherry)) {
        map.insert(QStringLiteral("ripe_percent"), number(ripe));
        map.insert(QStringLiteral("under_ripe_percent"), number(underRipe));
        map.insert(QStringLiteral("over_ripe_percent"), number(overRipe));
        return map;
    }
    if (productForm == QLatin1String(CoffeeProductForm::dryParchment)
        || productForm == QLatin1String(CoffeeProductForm::greenBeans)) {
        map.insert(QStringLiteral("moisture_percent"), number(moisture));
        map.insert(QStringLiteral("foreign_matter_percent"), number(foreignMatter));
        map.insert(QStringLiteral("mould_odour_flag"), mouldOrOffOdour);
        if (productForm == QLatin1String(CoffeeProductForm::dryParchment)) {
            map.insert(QStringLiteral("insect_damage_percent"), number(insectDamage));
            map.insert(QStringLiteral("visible_defects_percent"), number(visibleDefects));
        } else {
            map.insert(QStringLiteral("defect_count"), number(defectCount));
        }
        map.insert(QStringLiteral("colour_condition"), colourCondition);
        // Blank optional readings are left out, because the conversion to a number would otherwise
        // report a measured 0.
        if (productForm == QLatin1String(CoffeeProductForm::greenBeans) && !screen17Plus.trimmed().isEmpty())
            map.insert(QStringLiteral("screen_17_plus_percent"), number(screen17Plus));
        if (!waterActivity.trimmed().isEmpty())
            map.insert(QStringLiteral("water_activity"), number(waterActivity));
        return map;
    }
    // What remains are the forms judged by observation, whose values are choices and flags and
    // need no conversion.
    map.insert(QStringLiteral("process_condition"), processCondition);
    map.insert(QStringLiteral("fermentation_state"), fermentationState);
    map.insert(QStringLiteral("cleanliness"), cleanliness);
    map.insert(QStringLiteral("odour"), odour);
    map.insert(QStringLiteral("visible_contamination"), visibleContamination);
    map.insert(QStringLiteral("handling_condition"), handlingCondition);
    return map;
}

// Copies the form into a request without checking it: a missing choice becomes an empty text and
// an unreadable number 0. Run the step checks and submissionProblem first. The operation id comes
// from the caller, who can thereby repeat a submission under the same one.
ReceptionIntakeRequest ReceptionIntakeForm::request(const QString &clientOperationId) const
{
    ReceptionIntakeRequest r;
    r.nationalId = nationalId;
    if (lookupResult)
        r.farmerPhone = receptionText(*lookupResult, "farmer_phone");
    if (selectedPlot)
        r.plotId = receptionText(*selectedPlot, "plot_id").value_or(QString());
    r.commodity = selectedCommodity.value_or(QString());
    // Setting the product form only for coffee is what makes usesCoffeeCall pick the right call;
    // for other commodities it stays without a value.
    if (isCoffee())
        r.productForm = productForm;
    r.harvestDate = harvestDate;
    r.deliveredByRepresentative = deliveredByRepresentative;
    // Details typed before switching back to the farmer are not sent; without a value they go out
    // as null.
    if (deliveredByRepresentative) {
        r.representativeName = representativeName;
        r.representativePhone = representativePhone;
        r.representativeIdNumber = representativeIdNumber;
    }
    r.netWeightKg = parseDecimal(netWeight).value_or(0);
    r.bags = IntakeNumbers::parseWholeNumber(bagCount).value_or(0);
    if (selectedBagType)
        r.bagType = *selectedBagType;
    r.storageLocation = storageLocationCode.value_or(QString());
    r.variety = resolvedVariety();
    r.intakeGrade = selectedIntakeGrade.value_or(QString());
    r.moisturePercent = parseDecimal(moisture).value_or(0);
    r.foreignMatterPercent = parseDecimal(foreignMatter).value_or(0);
    r.qualityMeasurements = qualityMeasurements();
    // Both reasons follow their switches and not their text, so a reason is sent only while it
    // applies.
    if (bagCountOverride)
        r.bagCountOverrideReason = overrideReason;
    if (duplicateReasonRequested)
        r.duplicateReason = duplicateReason;
    r.clientOperationId = clientOperationId;
    return r;
}

QString ReceptionIntakeForm::successText(const QVariantMap &result, bool online)
{
    const QString batch = receptionText(result, "batch_id").value_or(QStringLiteral("new batch"));
    const QString lotCode = receptionText(result, "lot_code").value_or(QString());
    QString lotSentence;
    // A lot code means the delivery was put into a lot, and lot_created tells a new lot from a
    // matched one. An empty or missing code is reported as lotting being disabled.
    if (!lotCode.isEmpty()) {
        if (receptionIsTrue(result.value(QStringLiteral("lot_created"))))
            lotSentence = QStringLiteral("A new lot (") + lotCode + QStringLiteral(") was created automatically.");
        else
            lotSentence = QStringLiteral("Matched automatically to lot ") + lotCode + QStringLiteral(".");
    } else {
        lotSentence = QStringLiteral("Receipt created; automatic lotting is disabled for this facility.");
    }
    QString note;
    // Offline the same text gets one more sentence, so the operator does not take the saved weight
    // for a settled payment.
    if (OfflineSettlementPolicyGuard::decide(online) == OfflineSettlementDecision::provisionalReceiptOnly)
        note = QStringLiteral(" Weight receipt recorded; payment and deductions are pending online settlement.");
    return QStringLiteral("Intake saved for ") + batch + QStringLiteral(". ") + lotSentence
        + QStringLiteral(" The farmer has been notified.") + note;
}

QPair<QString, bool> ReceptionIntakeForm::failureMessage(const QString &userMessage)
{
    // Recognises errors by parts of their wording, so these parts must follow the backend's
    // messages. The first two are compared with case and the third without.
    if (userMessage.contains(QLatin1String("not registered for Coffee")))
        return {QStringLiteral("This plot is not registered for Coffee deliveries. Choose a Coffee plot or assign Coffee "
                               "to the plot in farmer setup."),
                false};
    if (userMessage.contains(QLatin1String("verified plot belonging to this farmer")))
        return {QStringLiteral("The selected plot does not belong to this farmer anymore. Search the farmer again and "
                               "reselect the plot."),
                false};
    // The only case with a true flag: it marks that a reason has to be asked for before submitting
    // again.
    if (userMessage.toLower().contains(QLatin1String("duplicate reason is required")))
        return {QStringLiteral("A similar delivery was found. Add the delivery reason below, then submit again."), true};
    // Messages that match nothing are shown as they came.
    return {userMessage, false};
}

IntakeReceiptDocument ReceptionIntakeForm::receipt(const QVariantMap &result, const std::optional<QString> &facilityName,
                                                   const QDateTime &receivedAt, bool online) const
{
    // Combines the backend's reply with the current form, so it has to run before startOver or a
    // new lookup empties the fields it reads.
    IntakeReceiptDocument doc;
    doc.batchId = receptionText(result, "batch_id").value_or(QStringLiteral("new batch"));
    doc.qrText = receptionText(result, "qr_code_data").value_or(QString());
    doc.facilityName = facilityName.value_or(QString());
    const QVariantMap lookup = lookupResult.value_or(QVariantMap());
    doc.farmerName = receptionText(lookup, "farmer_name").value_or(QStringLiteral("Farmer"));
    doc.farmerPhone = receptionText(lookup, "farmer_phone");
    const QVariantMap plot = selectedPlot.value_or(QVariantMap());
    // Falls back from plot_name to name and then to an empty text. An empty plot_name that is
    // present is kept, as only a missing or null one counts as absent.
    doc.plot = receptionText(plot, "plot_name").value_or(receptionText(plot, "name").value_or(QString()));
    doc.commodity = selectedCommodity.value_or(QString());
    if (isCoffee())
        doc.productForm = productForm;
    doc.variety = resolvedVariety();
    doc.grade = selectedIntakeGrade;
    doc.netWeightKg = parseDecimal(netWeight).value_or(0);
    doc.bagCount = IntakeNumbers::parseWholeNumber(bagCount).value_or(0);
    doc.bagType = selectedBagType ? selectedBagType->displayName : QString();
    doc.storage = storageLocationCode.value_or(QString());
    doc.measurementLabel = isCoffee() ? QStringLiteral("Moisture") : QStringLiteral("Moisture level");
    // Without a moisture entry, as may happen with cherry, the value is left unset and no lone "%"
    // is printed.
    if (!moisture.trimmed().isEmpty())
        doc.measurementValue = moisture.trimmed() + QStringLiteral("%");
    doc.lotCode = receptionText(result, "lot_code");
    doc.receivedAt = receivedAt;
    if (OfflineSettlementPolicyGuard::decide(online) == OfflineSettlementDecision::provisionalReceiptOnly)
        doc.footer = QStringLiteral("Payment pending online settlement.");
    return doc;
}

void ReceptionIntakeForm::startOver()
{
    nationalId.clear();
    lookupResult.reset();
    lookedUpNationalId.reset();
    // Takes the plot, commodity and bag type with it, as they came from the farmer that is being
    // dropped.
    clearFarmerChoices();
    netWeight.clear();
    bagCount.clear();
    moisture.clear();
    ripe.clear();
    underRipe.clear();
    overRipe.clear();
    // Returns to "0" and not to blank, so foreign matter passes its range check untouched, while
    // moisture has to be entered for each delivery.
    foreignMatter = QStringLiteral("0");
    storageLocationCode.reset();
    selectedIntakeGrade.reset();
}

// ---- Review texts ----

QString ReceptionIntakeForm::dateText(const QDateTime &date)
{
    // Uses the local day, as receptionIntake does for the harvest date, so review and request show
    // the same day. Numbers are not padded: 5 March 2025 reads "5/3/2025".
    const QDate day = date.toLocalTime().date();
    return QString::number(day.day()) + QLatin1Char('/') + QString::number(day.month()) + QLatin1Char('/')
        + QString::number(day.year());
}

QList<QPair<QString, QString>> ReceptionIntakeForm::summaryRows() const
{
    // The rows follow the order of the steps and show the text as typed, not the parsed numbers,
    // so the operator reviews their own entries.
    QList<QPair<QString, QString>> rows;
    const QVariantMap lookup = lookupResult.value_or(QVariantMap());
    const QVariantMap plot = selectedPlot.value_or(QVariantMap());
    rows.append({QStringLiteral("Farmer Name"), receptionText(lookup, "farmer_name").value_or(QString())});
    rows.append({QStringLiteral("National ID"), receptionText(lookup, "masked_national_id").value_or(QString())});
    rows.append({QStringLiteral("Source Plot"), receptionText(plot, "plot_name").value_or(QString())});
    rows.append({QStringLiteral("Commodity"), selectedCommodity.value_or(QString())});
    // Works on a copy because replace changes the string it is called on, and the form must keep
    // its stored code.
    if (isCoffee())
        rows.append({QStringLiteral("Coffee form"), QString(productForm).replace(QLatin1Char('_'), QLatin1Char(' '))});
    rows.append({QStringLiteral("Variety"), resolvedVariety()});
    rows.append({QStringLiteral("Assessment Grade"), selectedIntakeGrade.value_or(QString())});
    rows.append({QStringLiteral("Delivered By"), deliveredByRepresentative
                                                     ? QStringLiteral("Representative (") + representativeName + QStringLiteral(")")
                                                     : QStringLiteral("Farmer Personally")});
    if (deliveredByRepresentative) {
        rows.append({QStringLiteral("Rep Phone"), representativePhone});
        rows.append({QStringLiteral("Rep ID"), representativeIdNumber});
    }
    rows.append({QStringLiteral("Harvest Date"), dateText(harvestDate)});
    rows.append({QStringLiteral("Net Weight"), netWeight + QStringLiteral(" kg")});
    rows.append({QStringLiteral("Bag Count"), bagCount + QStringLiteral(" bags (")
                                                   + (selectedBagType ? selectedBagType->displayName : QString())
                                                   + QStringLiteral(")")});
    // The same grouping as in the checks picks the rows, so the review shows readings of the kind
    // that was asked for.
    const MeasurementGroup group = measurementGroup();
    if (group == MeasurementGroup::readings) {
        rows.append({QStringLiteral("Reception-measured moisture"), moisture + QStringLiteral("%")});
        rows.append({QStringLiteral("Reception-measured foreign matter"), foreignMatter + QStringLiteral("%")});
        rows.append({QStringLiteral("Mould / off-odour"),
                     mouldOrOffOdour ? QStringLiteral("Detected") : QStringLiteral("Not detected")});
    } else if (group == MeasurementGroup::ripeness) {
        rows.append({QStringLiteral("Ripe cherries"), ripe + QStringLiteral("%")});
        rows.append({QStringLiteral("Under-ripe cherries"), underRipe + QStringLiteral("%")});
        rows.append({QStringLiteral("Over-ripe cherries"), overRipe + QStringLiteral("%")});
    } else {
        // The stored values are codes, so they are turned into labels for reading.
        rows.append({QStringLiteral("Process condition"), coffeePolicyOptionLabel(processCondition)});
        rows.append({QStringLiteral("Fermentation state"), coffeePolicyOptionLabel(fermentationState)});
    }
    rows.append({QStringLiteral("Storage Location"), storageLocationCode.value_or(QString())});
    if (!overrideReason.isEmpty())
        rows.append({QStringLiteral("Bag-count override reason"), overrideReason});
    if (!duplicateReason.isEmpty())
        rows.append({QStringLiteral("Duplicate-delivery reason"), duplicateReason});
    return rows;
}
