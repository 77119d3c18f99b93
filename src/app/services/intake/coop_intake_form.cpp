/*
 * Fills an intake form from route arguments, a batch row or an earlier inspection, then derives
 * weights, bag counts, checks and display texts from it. Typed entries stay as text and are parsed
 * again on each use, so a derived number follows the field it came from. A batch row has to be
 * applied before an existing inspection, because the inspection's ripeness readings are taken over
 * only when the product form is already known. The step checks and the submission checks share the
 * same derived values and stop at the first problem, while the field checks gather one message per
 * field. The result view is built last, from the recorded result and the form together.
 */
#include "services/intake/coop_intake_form.h"

#include "services/coffee_product_form.h"
#include "services/intake/coffee_intake_grading.h"
#include "services/intake/intake_numbers.h"
#include "services/intake/intake_params.h"
#include "utils/json_numbers.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <cmath>

namespace {

using IntakeNumbers::parseDecimal;

// A missing key and a null value both give nullopt, so callers can pick their own fallback or
// leave a field as it was. Any other value goes through the shared text conversion, whatever type
// it has.
std::optional<QString> coopText(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return IntakeNumbers::valueText(value);
}

// A missing key reaches readDecimal as an invalid QVariant, so what counts as a number is decided
// there alone.
std::optional<double> coopNumber(const QVariantMap &map, const char *key)
{
    return IntakeNumbers::readDecimal(map.value(QLatin1String(key)));
}

std::optional<int> coopWhole(const QVariantMap &map, const char *key)
{
    const std::optional<double> number = coopNumber(map, key);
    if (!number)
        return std::nullopt;
    // The int limits passed here are what lets the cast below keep the value. A number that
    // toWhole refuses becomes nullopt rather than a clipped or rounded count.
    const std::optional<qint64> whole =
        JsonNumbers::toWhole(*number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!whole)
        return std::nullopt;
    return int(*whole);
}

// Both ends are allowed: 0 and 100 pass, 100.5 does not. A missing value fails, so a caller may
// dereference the optional once this has returned true.
bool coopPercentInRange(const std::optional<double> &value)
{
    return value && *value >= 0 && *value <= 100;
}

// Only a real bool counts. The text "true" or the number 1 reads as false, and so does a missing
// key.
bool coopIsTrue(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// The dash keeps an unrecorded reading apart from a recorded 0, which is shown as a value.
QString coopShownValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("—");
    return IntakeNumbers::valueText(value);
}

} // namespace

// ---- Filling ----

void CoopIntakeForm::applyArgument(const QVariantMap &argument)
{
    // Each of these fields is overwritten even when its key is missing, so nothing of an earlier
    // argument lingers. The bag type selection and the existing inspection are not touched here,
    // unlike in applyBatchRow().
    batchId = coopText(argument, "batch_id").value_or(QString());
    declaredWeight = coopText(argument, "weight").value_or(QString());
    commodity = coopText(argument, "commodity");
    productForm = coopText(argument, "product_form");
    farmerBagTypeId = coopText(argument, "bag_type_id");
    farmerBagTypeName = coopText(argument, "bag_type_name");
    farmerStandardWeightKg = coopNumber(argument, "bag_standard_weight_kg");
    farmerDeclaredBags = coopWhole(argument, "bags");
}

// The typed id is the fallback for a row that carries no batch_id. Scale weights, readings, grade,
// policy and decision keep their current values.
void CoopIntakeForm::applyBatchRow(const QVariantMap &row, const QString &typedId)
{
    batchId = coopText(row, "batch_id").value_or(typedId);
    declaredWeight = coopText(row, "weight").value_or(QString());
    commodity = coopText(row, "commodity");
    productForm = coopText(row, "product_form");
    farmerBagTypeId = coopText(row, "bag_type_id");
    farmerBagTypeName = coopText(row, "bag_type_name");
    farmerStandardWeightKg = coopNumber(row, "bag_standard_weight_kg");
    farmerDeclaredBags = coopWhole(row, "bags");
    // These belong to the batch loaded before. If the old selection stayed, its standard weight
    // would drive the bag calculation of the new batch.
    selectedBagType.reset();
    existingInspection.reset();
    reuseExistingInspection = false;
}

// Reads productForm, so it has to run after the batch details are applied; without a product form
// the ripeness readings are ignored.
void CoopIntakeForm::applyExistingInspection(const QVariantMap &row, const QStringList &offeredGrades)
{
    existingInspection = row;
    const QString grade = CoffeeIntakeGradeCodes::normalizeCode(coopText(row, "grade"));
    // The grade is normalised before the lookup, so offeredGrades must hold normalised codes as
    // well. A grade that is not offered clears the current one, and stepProblem(1) then blocks
    // until a grade is chosen.
    if (!grade.isEmpty() && offeredGrades.contains(grade)) {
        assessmentGrade = grade;
        reuseExistingInspection = true;
    } else {
        assessmentGrade.reset();
        reuseExistingInspection = false;
    }
    // A reading missing from the row leaves the text already in the field; only recorded readings
    // overwrite it.
    if (const auto m = coopText(row, "moisture_percent"))
        moisture = *m;
    if (const auto f = coopText(row, "foreign_matter_percent"))
        foreignMatter = *f;
    const QVariant measurements = row.value(QStringLiteral("quality_measurements"));
    // An unset productForm never equals a code, so the block is skipped then. The type test also
    // leaves the three fields alone when the measurements are not stored as a map.
    if (productForm == QLatin1String(CoffeeProductForm::cherry) && measurements.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = measurements.toMap();
        if (const auto r = coopText(map, "ripe_percent"))
            ripe = *r;
        if (const auto u = coopText(map, "under_ripe_percent"))
            underRipe = *u;
        if (const auto o = coopText(map, "over_ripe_percent"))
            overRipe = *o;
    }
    decision = AggregatorDecision::accept;
}

// The id pass runs through the whole list before any weight is compared, so an id match wins over
// an earlier weight match. With a farmer's bag B of 60 kg and a list of A at 60 kg and B at 50 kg,
// the result is B.
std::optional<BagTypeOption> CoopIntakeForm::farmerMatch(const QList<BagTypeOption> &types) const
{
    if (farmerBagTypeId) {
        for (const BagTypeOption &type : types) {
            if (type.id == *farmerBagTypeId)
                return type;
        }
    }
    // Reached when there is no farmer id or no listed type has it. If several types share the
    // weight, the first in the list is taken.
    if (farmerStandardWeightKg) {
        for (const BagTypeOption &type : types) {
            if (type.standardWeightKg == *farmerStandardWeightKg)
                return type;
        }
    }
    return std::nullopt;
}

std::optional<BagTypeOption> CoopIntakeForm::farmerOwnBagType() const
{
    // Writing the test as !(x > 0) refuses 0 and negative weights and also NaN, which x <= 0 would
    // let through. The same form is used in the weight checks below.
    if (!farmerBagTypeId || farmerBagTypeId->isEmpty() || !farmerStandardWeightKg || !(*farmerStandardWeightKg > 0))
        return std::nullopt;
    BagTypeOption own;
    own.id = *farmerBagTypeId;
    own.displayName = farmerBagTypeName && !farmerBagTypeName->isEmpty() ? *farmerBagTypeName
                                                                          : QStringLiteral("Farmer-selected bag");
    own.standardWeightKg = *farmerStandardWeightKg;
    return own;
}

// Gives nullopt only for an empty list. Whether the net weight fits is not considered here;
// storageFieldProblem() judges that.
std::optional<QString> CoopIntakeForm::preferredStorageLocation(const QList<QVariantMap> &locations)
{
    std::optional<QString> best;
    double bestFree = 0;
    for (const QVariantMap &row : locations) {
        const double free = IntakeNumbers::numberOr(row.value(QStringLiteral("capacity_kg")), 0)
            - IntakeNumbers::numberOr(row.value(QStringLiteral("current_occupancy_kg")), 0);
        // The first row is taken whatever its free capacity, even a negative one, because best is
        // still unset. After that the strict comparison keeps the earlier row on a tie: free
        // capacities of 50, 80 and 80 kg give the second row.
        if (!best || free > bestFree) {
            best = row.value(QStringLiteral("location_code")).toString();
            bestFree = free;
        }
    }
    return best;
}

// ---- Derived values ----

bool CoopIntakeForm::isCoffee() const
{
    // Case and surrounding blanks are ignored, so " Coffee " counts. A batch without a commodity
    // is treated as not coffee.
    return commodity && commodity->trimmed().toLower() == QLatin1String("coffee");
}

// Looks at the product form only and not at the commodity, so callers pair it with isCoffee(). An
// unset form gives false.
bool CoopIntakeForm::coffeeUsesMoisture() const
{
    return productForm == QLatin1String(CoffeeProductForm::dryParchment)
        || productForm == QLatin1String(CoffeeProductForm::greenBeans);
}

bool CoopIntakeForm::isFreshCherryInspection() const
{
    return isCoffee() && productForm == QLatin1String(CoffeeProductForm::cherry);
}

// An empty list stands both for no policy and for a policy without usable grades; noPolicyGrades()
// relies on that.
QStringList CoopIntakeForm::policyGradeCodes() const
{
    if (!policy)
        return {};
    return coffeePolicyGradeCodes(policy->value(QStringLiteral("intake_grades")));
}

// Blank or unreadable text counts as 0 in these three, so net() can be negative: a blank gross
// weight with a tare of 2 gives -2. Checks that must tell blank from 0 parse the text themselves.
double CoopIntakeForm::gross() const { return parseDecimal(grossWeight).value_or(0); }
double CoopIntakeForm::tare() const { return parseDecimal(tareWeight).value_or(0); }
double CoopIntakeForm::declared() const { return parseDecimal(declaredWeight).value_or(0); }

// A difference of more than 5% of the declared weight, in either direction, needs a reason.
// Declared 100 with gross 107 and tare 1 gives 6 / 100 = 0.06, so it does; a net of exactly 105
// does not. The test on d also prevents a division by zero.
bool CoopIntakeForm::needsVarianceReason() const
{
    const double d = declared();
    return d > 0 && std::abs(gross() - tare() - d) / d > 0.05;
}

// Without a selection the standard weight passed on is 0. The page texts therefore test
// selectedBagType first, and submissionPrecheck() demands a selection.
BagCalculation CoopIntakeForm::bagCalculation() const
{
    return BagCalculation::fromNetWeight(net(), selectedBagType ? selectedBagType->standardWeightKg : 0);
}

// Yields one of three key sets, chosen by crop and product form, which the coffee validation
// reads. Unreadable numbers go in as 0, so stepProblem() checks the ranges of the typed texts
// before it has this map validated.
QVariantMap CoopIntakeForm::formQualityMeasurements() const
{
    QVariantMap map;
    if (isFreshCherryInspection()) {
        map.insert(QStringLiteral("ripe_percent"), parseDecimal(ripe).value_or(0));
        map.insert(QStringLiteral("under_ripe_percent"), parseDecimal(underRipe).value_or(0));
        map.insert(QStringLiteral("over_ripe_percent"), parseDecimal(overRipe).value_or(0));
    } else if (isCoffee() && !coffeeUsesMoisture()) {
        map.insert(QStringLiteral("process_condition"), processCondition);
        map.insert(QStringLiteral("fermentation_state"), fermentationState);
    } else {
        map.insert(QStringLiteral("moisture_percent"), parseDecimal(moisture).value_or(0));
        map.insert(QStringLiteral("foreign_matter_percent"), parseDecimal(foreignMatter).value_or(0));
        if (isCoffee())
            map.insert(QStringLiteral("mould_odour_flag"), mouldOrOffOdour);
    }
    return map;
}

// Other crops get three fixed grades whose value and label are the same. Coffee grades follow the
// order of the policy, and a missing policy or one without a grade list gives no choices.
QList<QPair<QString, QString>> CoopIntakeForm::assessmentGradeItems(const AppLocalizations *localizations) const
{
    QList<QPair<QString, QString>> items;
    if (!isCoffee()) {
        for (const char *grade : {"Premium", "Standard", "Commercial"})
            items.append({QLatin1String(grade), QLatin1String(grade)});
        return items;
    }
    if (!policy)
        return items;
    const QVariant grades = policy->value(QStringLiteral("intake_grades"));
    if (grades.typeId() != QMetaType::QVariantList)
        return items;
    for (const QVariant &element : grades.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = element.toMap();
        // The normalised code is what gets stored as the choice, the same form
        // applyExistingInspection() compares with. Entries that are not maps or have no code are
        // skipped without affecting the rest.
        const QString code = CoffeeIntakeGradeCodes::normalizeCode(coopText(entry, "code"));
        if (code.isEmpty())
            continue;
        items.append({code, localizedIntakeGradeLabel(localizations, code, coopText(entry, "label"))});
    }
    return items;
}

// Other crops never depend on a policy for their grades, so this is false for them. For coffee it
// is also true while no policy is loaded.
bool CoopIntakeForm::noPolicyGrades() const
{
    return isCoffee() && policyGradeCodes().isEmpty();
}

// ---- Checks ----

std::optional<QString> CoopIntakeForm::validateCoffeeInspectionSubmission() const
{
    // The form is settled before any measurement, since the set of measurements depends on it. An
    // old unknown form gets its own message because it is a recorded value to correct rather than
    // a missing one.
    if (!isCoffeeFormReadyForIntake(productForm)) {
        if (productForm == QLatin1String(CoffeeProductForm::legacyUnknown))
            return QStringLiteral("Correct the batch Coffee form in Facility setup before inspection.");
        return QStringLiteral("The batch Coffee product form must be recorded before inspection.");
    }
    // Stays unset when the policy is missing or its measurements are not a map, so the validation
    // can tell "no rules" from an empty set of rules.
    std::optional<QVariantMap> rules;
    if (policy) {
        const QVariant measurements = policy->value(QStringLiteral("measurements"));
        if (measurements.typeId() == QMetaType::QVariantMap)
            rules = measurements.toMap();
    }
    return validateCoffeeFormMeasurementSubmission(assessmentGrade, policyGradeCodes(), rules, formQualityMeasurements());
}

// Returns the first problem only, in the order of the tests, so later tests may count on earlier
// ones having passed. Readiness issues and coffee validation are marked red; the plain entry
// messages are not.
std::optional<CoopIntakeForm::Problem> CoopIntakeForm::stepProblem(int step) const
{
    if (step == 0) {
        if (batchId.trimmed().isEmpty())
            return Problem{QStringLiteral("Scan or enter the batch ID first.")};
        // The fill methods load commodity along with the rest of the batch details, so an empty
        // one is taken to mean that no batch has been loaded yet.
        if (!commodity || commodity->trimmed().isEmpty())
            return Problem{QStringLiteral("Please look up and load batch details first.")};
        // Unreadable text, 0 and negative numbers all end in the same message.
        const std::optional<double> d = parseDecimal(declaredWeight);
        if (!d || !(*d > 0))
            return Problem{QStringLiteral("Enter a valid farmer-declared weight.")};
        if (!readinessIssues.isEmpty())
            return Problem{QStringLiteral("Complete facility setup issues before proceeding."), true};
        return std::nullopt;
    }
    if (step == 1) {
        if (isFreshCherryInspection()) {
            const std::optional<double> r = parseDecimal(ripe);
            const std::optional<double> u = parseDecimal(underRipe);
            const std::optional<double> o = parseDecimal(overRipe);
            // The range tests come first because the sum dereferences all three values. Readings
            // of 80, 15 and 4 total 99 and pass, being off by exactly 1; 80, 15 and 3 total 98 and
            // are refused.
            if (!coopPercentInRange(r) || !coopPercentInRange(u) || !coopPercentInRange(o)
                || std::abs(*r + *u + *o - 100) > 1)
                return Problem{QStringLiteral("Cherry ripeness percentages must be 0–100 and total 100% (±1%).")};
        } else if (!(isCoffee() && productForm == QLatin1String(CoffeeProductForm::wetParchment))) {
            // Applies to other crops and to coffee that is neither fresh cherry nor wet parchment.
            // Wet parchment has a process condition and a fermentation state instead, which go to
            // the coffee validation below.
            if (!coopPercentInRange(parseDecimal(moisture)) || !coopPercentInRange(parseDecimal(foreignMatter)))
                return Problem{
                    QStringLiteral("Enter valid reception-measured moisture and foreign-matter percentages (0–100).")};
        }
        if (!assessmentGrade || assessmentGrade->isEmpty())
            return Problem{QStringLiteral("Select the reception assessment grade.")};
        // Runs after the range and grade tests, so their simpler messages appear before those of
        // the policy.
        if (isCoffee()) {
            if (const std::optional<QString> problem = validateCoffeeInspectionSubmission())
                return Problem{*problem, true};
        }
        return std::nullopt;
    }
    if (step == 2) {
        const std::optional<double> g = parseDecimal(grossWeight);
        if (!g || !(*g > 0))
            return Problem{QStringLiteral("Enter a positive gross scale weight.")};
        const std::optional<double> t = parseDecimal(tareWeight);
        // Equal weights are refused because the net would be 0. A blank tare is refused too, while
        // the field's default of "0" passes.
        if (!t || *t < 0 || !(*t < *g))
            return Problem{QStringLiteral("Scale tare must be below gross weight.")};
        if (!selectedBagType)
            return Problem{QStringLiteral("Select the bag type used for this receipt.")};
        // The count difference and the scale variance share one reason field, so a single text can
        // answer both. At least three characters must remain after trimming: " ok " leaves two and
        // is refused.
        if (bagCountDiffers) {
            const std::optional<int> counted = IntakeNumbers::parseWholeNumber(countedBags);
            if (!counted || *counted < 1)
                return Problem{QStringLiteral("Enter at least one counted bag.")};
            if (reason.trimmed().size() < 3)
                return Problem{QStringLiteral("Explain the physical bag count difference.")};
        }
        if (needsVarianceReason() && reason.trimmed().size() < 3)
            return Problem{QStringLiteral("Explain the scale variance before proceeding.")};
        return std::nullopt;
    }
    // Later steps have no check in this method.
    return std::nullopt;
}

// Unlike stepProblem(), this goes on after a problem, so several fields can be marked at once. The
// rule that ripeness must total 100% spans three fields and is left to stepProblem().
QMap<QString, QString> CoopIntakeForm::fieldProblems(int step, bool bagTypesListed) const
{
    QMap<QString, QString> problems;
    // Writes straight into the map through the captured reference. Blank or unreadable text counts
    // as out of range.
    const auto percent = [&problems](const char *field, const QString &text) {
        if (!coopPercentInRange(parseDecimal(text)))
            problems.insert(QLatin1String(field), QStringLiteral("Enter 0–100"));
    };
    if (step == 0) {
        if (batchId.trimmed().isEmpty())
            problems.insert(QStringLiteral("batchId"), QStringLiteral("Scan or enter the batch ID"));
        if (!(parseDecimal(declaredWeight).value_or(0) > 0))
            problems.insert(QStringLiteral("declaredWeight"), QStringLiteral("Enter the declared ticket weight"));
    } else if (step == 1) {
        if (isFreshCherryInspection()) {
            percent("ripe", ripe);
            percent("underRipe", underRipe);
            percent("overRipe", overRipe);
        } else if (!isCoffee() || coffeeUsesMoisture()) {
            percent("moisture", moisture);
            percent("foreignMatter", foreignMatter);
        } else {
            // Coffee that is neither cherry nor measured by moisture is described by these two
            // choices instead of percentages.
            if (processCondition.isEmpty())
                problems.insert(QStringLiteral("processCondition"), QStringLiteral("Required"));
            if (fermentationState.isEmpty())
                problems.insert(QStringLiteral("fermentationState"), QStringLiteral("Required"));
        }
        // With no grades to pick from, asking for a selection would lead nowhere, so the message
        // points to the policy instead.
        if (noPolicyGrades())
            problems.insert(QStringLiteral("assessmentGrade"),
                            QStringLiteral("Activate a Coffee form policy before selecting a grade"));
        else if (!assessmentGrade || assessmentGrade->isEmpty())
            problems.insert(QStringLiteral("assessmentGrade"), QStringLiteral("Select the reception assessment grade"));
    } else if (step == 2) {
        const std::optional<double> g = parseDecimal(grossWeight);
        if (!(g.value_or(0) > 0))
            problems.insert(QStringLiteral("grossWeight"), QStringLiteral("Enter a positive weight"));
        const std::optional<double> t = parseDecimal(tareWeight);
        // gross() is 0 while the gross weight is unreadable, so the tare is marked as well: a
        // blank gross with a tare of 0 fails because 0 is not below 0. Both marks clear once a
        // valid gross weight is entered.
        if (!t || *t < 0 || !(*t < gross()))
            problems.insert(QStringLiteral("tareWeight"), QStringLiteral("Tare must be below gross weight"));
        // With no drop-down on the page these checks are skipped here, but stepProblem(2) still
        // requires a selected bag type.
        if (bagTypesListed) {
            if (!selectedBagType)
                problems.insert(QStringLiteral("bagType"), QStringLiteral("Select the bag type used for this receipt"));
            if (bagCountDiffers && IntakeNumbers::parseWholeNumber(countedBags).value_or(0) < 1)
                problems.insert(QStringLiteral("countedBags"), QStringLiteral("Enter at least one counted bag"));
            if (needsVarianceReason() && reason.trimmed().size() < 3)
                problems.insert(QStringLiteral("reason"), QStringLiteral("Explain the material scale variance"));
        }
    }
    return problems;
}

std::optional<CoopIntakeForm::Problem> CoopIntakeForm::submissionPrecheck() const
{
    if (!commodity || commodity->trimmed().isEmpty())
        return Problem{QStringLiteral("Look up or scan the sealed batch to load its crop type first."), true};
    // receivedBags() takes its count from the selected type's standard weight unless the count is
    // overridden, so a submission cannot go on without a selection.
    if (!selectedBagType)
        return Problem{QStringLiteral("Select the bag type used for this receipt."), true};
    return std::nullopt;
}

// Tests the count and variance rules of step 2 again, because the form is plain data that may have
// changed since that step passed. The custody decision guard comes last, after the coffee
// validation.
std::optional<CoopIntakeForm::Problem> CoopIntakeForm::submissionProblem() const
{
    const qsizetype reasonLength = reason.trimmed().size();
    // One message covers a missing or zero count as well as a reason that is too short.
    if (bagCountDiffers) {
        const std::optional<int> counted = IntakeNumbers::parseWholeNumber(countedBags);
        if (!counted || *counted < 1 || reasonLength < 3)
            return Problem{QStringLiteral("Enter the actual bag count and explain the difference."), true};
    }
    if (needsVarianceReason() && reasonLength < 3)
        return Problem{QStringLiteral("Explain the scale variance before recording intake."), true};
    QualityInspection inspection;
    inspection.moisturePercent = parseDecimal(moisture).value_or(0);
    inspection.foreignMatterPercent = parseDecimal(foreignMatter).value_or(0);
    WeightCapture weights;
    weights.grossKg = gross();
    weights.tareKg = tare();
    weights.declaredKg = declared();
    if (isCoffee()) {
        if (const std::optional<QString> problem = validateCoffeeInspectionSubmission())
            return Problem{*problem, true};
    }
    // Fresh cherry and wet parchment have no moisture reading, and a blank one went into the
    // inspection above as 0. The flag tells the guard not to require readings for them; it is true
    // for all other crops.
    const bool readingsRequired = isCoffee() ? coffeeUsesMoisture() : true;
    if (const std::optional<QString> problem =
            AggregatorDecisionGuard::validate(decision, inspection, reason, readingsRequired, weights))
        return Problem{*problem, true};
    return std::nullopt;
}

std::optional<QString> CoopIntakeForm::storageFieldProblem(const QList<QVariantMap> &locations) const
{
    if (decision != AggregatorDecision::accept)
        return std::nullopt;
    const QVariantMap *selected = nullptr;
    // The row has to stay a reference, because selected keeps its address after the loop. With a
    // copy per turn that pointer would dangle.
    for (const QVariantMap &row : locations) {
        if (storageLocation && row.value(QStringLiteral("location_code")).toString() == *storageLocation) {
            selected = &row;
            break;
        }
    }
    // Covers both no choice and a chosen code that is not in the given list.
    if (!selected)
        return QStringLiteral("Select an active storage location");
    const double free = IntakeNumbers::numberOr(selected->value(QStringLiteral("capacity_kg")), 0)
        - IntakeNumbers::numberOr(selected->value(QStringLiteral("current_occupancy_kg")), 0);
    // A location that is filled exactly still fits: capacity 500 with 420 occupied leaves 80, so a
    // net of 80 passes and 81 does not. A net of 0 or less is not judged.
    if (net() > 0 && free < net())
        return QStringLiteral("Selected location does not have enough free capacity");
    return std::nullopt;
}

// ---- Submission ----

int CoopIntakeForm::receivedBags() const
{
    // The hand count replaces the calculated one. An unreadable count gives 1, but
    // submissionProblem() refuses such an entry, so the fallback matters only before that check.
    if (bagCountDiffers)
        return IntakeNumbers::parseWholeNumber(countedBags).value_or(1);
    return bagCalculation().calculatedPhysicalBags();
}

// Built from the batch, net weight, bag count and storage location as they stand at the call, so
// take it once those entries are final.
QString CoopIntakeForm::clientOperationId() const
{
    return IntakeParams::coopClientOperationId(batchId, net(), receivedBags(), storageLocation.value_or(QString()));
}

// ---- Texts ----

QString CoopIntakeForm::weightSummaryText() const
{
    QString text = QStringLiteral("Net received: ") + QString::number(net(), 'f', 2) + QStringLiteral(" kg");
    const double d = declared();
    if (d > 0) {
        // Measured from the declared weight, so a negative value means less was received than
        // declared. Net 95 against 100 reads "Variance: -5.00 kg (-5.0%)". QString::number writes
        // only a minus, so the plus is added by hand, and only to the kilograms: 104.5 gives
        // "+4.50 kg (4.5%)".
        const double difference = net() - d;
        text += QStringLiteral(" | Variance: ") + (difference >= 0 ? QStringLiteral("+") : QString())
            + QString::number(difference, 'f', 2) + QStringLiteral(" kg (")
            + QString::number(difference / d * 100, 'f', 1) + QStringLiteral("%)");
    }
    return text;
}

namespace {

// A count of bags as the weights page writes every count, with an optional word before
// the noun: "1 full bag(s)", "2 physical bag(s)", "3 bag(s)".
QString coopBags(qint64 count, const char *kind)
{
    const QString noun = QStringLiteral("bag(s)");
    const QString words = QString::fromLatin1(kind);
    return QString::number(count) + QLatin1Char(' ') + (words.isEmpty() ? noun : words + QLatin1Char(' ') + noun);
}

} // namespace

QString CoopIntakeForm::bagCalculationText() const
{
    if (!selectedBagType)
        return QStringLiteral("Select a bag type to calculate bags.");
    const BagCalculation calculation = bagCalculation();
    // "1 full bag(s) + 40.0 kg partial bag = 2 physical bag(s)".
    QString text = coopBags(calculation.fullBagCount, "full");
    // When the net weight fills its bags exactly, the partial part is left out and the line goes
    // straight from full to physical bags.
    if (calculation.partialBagWeightKg > 0)
        text += QStringLiteral(" + ") + QString::number(calculation.partialBagWeightKg, 'f', 1)
            + QStringLiteral(" kg partial bag");
    text += QStringLiteral(" = ") + coopBags(calculation.calculatedPhysicalBags(), "physical");
    return text;
}

// Any one of name, weight or count is enough to show the declaration. A weight of 0 counts as not
// recorded, but a recorded count of 0 still shows.
bool CoopIntakeForm::showsFarmerBagDeclaration() const
{
    const bool noName = !farmerBagTypeName || farmerBagTypeName->trimmed().isEmpty();
    const bool noWeight = !farmerStandardWeightKg || !(*farmerStandardWeightKg > 0);
    return !(noName && noWeight && !farmerDeclaredBags);
}

QString CoopIntakeForm::farmerBagDeclarationLine() const
{
    QString line = farmerBagTypeName && !farmerBagTypeName->trimmed().isEmpty() ? *farmerBagTypeName
                                                                                : QStringLiteral("Bag type not recorded");
    // Rounded to whole kilograms for display only, so a standard of 60.4 reads "60 kg standard".
    if (farmerStandardWeightKg && *farmerStandardWeightKg > 0)
        line += QStringLiteral(" (") + QString::number(*farmerStandardWeightKg, 'f', 0) + QStringLiteral(" kg standard)");
    line += QStringLiteral(" · ");
    if (farmerDeclaredBags)
        line += coopBags(*farmerDeclaredBags, "declared physical");
    else
        line += QStringLiteral("No bag count recorded");
    return line;
}

// Tests go from the strongest match to none: same id, then same weight, then the warning. The
// warning also appears when the farmer recorded neither an id nor a weight.
QPair<QString, bool> CoopIntakeForm::bagTypeComparison() const
{
    if (!selectedBagType)
        return {QString(), false};
    if (farmerBagTypeId && selectedBagType->id == *farmerBagTypeId)
        return {QStringLiteral("Matches the farmer-selected bag type."), false};
    // The tolerance takes 60 and 60.005 as the same standard, whereas farmerMatch() preselects by
    // weight only on exact equality.
    if (farmerStandardWeightKg && std::abs(selectedBagType->standardWeightKg - *farmerStandardWeightKg) < 0.01)
        return {QStringLiteral("Different bag type name, but the same carrying standard."), false};
    return {QStringLiteral("Different intake standard selected — verify the physical bags."), true};
}

QPair<QString, bool> CoopIntakeForm::scaleCalculationLine() const
{
    // All three inputs are needed for a comparison. net() is 0 or below while the gross weight is
    // still blank, and no line is shown then.
    if (!selectedBagType || !(net() > 0) || !farmerDeclaredBags)
        return {QString(), false};
    const int physical = bagCalculation().calculatedPhysicalBags();
    if (physical != *farmerDeclaredBags)
        return {QStringLiteral("Scale calculation: ") + coopBags(physical, "") + QStringLiteral(", versus ")
                    + QString::number(*farmerDeclaredBags)
                    + QStringLiteral(" sealed by the farmer. Count the physical bags and record an override if needed."),
                true};
    return {QStringLiteral("Scale calculation also gives ") + coopBags(physical, "physical") + QLatin1Char('.'),
            false};
}

QString CoopIntakeForm::storageItemText(const QVariantMap &location, double netKg, bool *fits)
{
    const double capacity = IntakeNumbers::numberOr(location.value(QStringLiteral("capacity_kg")), 0);
    const double occupancy = IntakeNumbers::numberOr(location.value(QStringLiteral("current_occupancy_kg")), 0);
    // Free capacity is held between 0 and the capacity. Capacity 100 with 130 occupied would give
    // -30 and shows 0; an occupancy of -20 would give 120 and shows 100.
    const double free = std::max(0.0, std::min(capacity - occupancy, std::max(capacity, 0.0)));
    QString text = location.value(QStringLiteral("location_code")).toString() + QStringLiteral(" - ")
        + QString::number(free, 'f', 0) + QStringLiteral(" kg free");
    // Compares the unrounded value, while the text shows whole kilograms. With 49.6 kg free the
    // text says "50 kg free", yet a net of 50 does not fit. A net of 0 or less fits anywhere.
    const bool doesFit = !(netKg > 0 && free < netKg);
    if (!doesFit)
        text += QStringLiteral(" (does not fit)");
    // The pointer may be null for a caller that wants only the text.
    if (fits)
        *fits = doesFit;
    return text;
}

QString CoopIntakeForm::existingInspectionSummary(const QVariantMap &row, bool freshCherry,
                                                  const AppLocalizations *localizations)
{
    QString text = localizedIntakeGradeLabel(localizations, coopText(row, "grade"));
    if (freshCherry) {
        const QVariant measurements = row.value(QStringLiteral("quality_measurements"));
        const QVariantMap map = measurements.toMap();
        // All three keys must be present for the percentages to show. A key that is present but
        // null passes this test and appears as a dash.
        if (measurements.typeId() == QMetaType::QVariantMap && map.contains(QStringLiteral("ripe_percent"))
            && map.contains(QStringLiteral("under_ripe_percent")) && map.contains(QStringLiteral("over_ripe_percent"))) {
            text += QStringLiteral(" · Ripe ") + coopShownValue(map.value(QStringLiteral("ripe_percent")))
                + QStringLiteral("% · Under ") + coopShownValue(map.value(QStringLiteral("under_ripe_percent")))
                + QStringLiteral("% · Over ") + coopShownValue(map.value(QStringLiteral("over_ripe_percent")))
                + QStringLiteral("%");
        } else {
            text += QStringLiteral(" · Fresh cherry inspection recorded");
        }
        return text;
    }
    const QVariant moisture = row.value(QStringLiteral("moisture_percent"));
    const QVariant foreign = row.value(QStringLiteral("foreign_matter_percent"));
    // True only when both readings are missing. With just one missing the line still shows both,
    // for example "moisture 12% · foreign matter —%".
    const bool noReadings = (!moisture.isValid() || moisture.isNull()) && (!foreign.isValid() || foreign.isNull());
    if (noReadings)
        return text + QStringLiteral(" · readings not recorded");
    return text + QStringLiteral(" · moisture ") + coopShownValue(moisture) + QStringLiteral("% · foreign matter ")
        + coopShownValue(foreign) + QStringLiteral("%");
}

QString CoopIntakeForm::inspectionTimestampLabel(const QVariantMap &row)
{
    const QString text = coopText(row, "inspected_at").value_or(QString());
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A missing time and one that is not in ISO format end in the same text instead of a broken
    // date.
    if (text.isEmpty() || !at.isValid())
        return QStringLiteral("Recorded time unavailable");
    // Shown in the time zone of the machine, so the day can differ from the stored one: 22:30 UTC
    // reads 01:30 of the next day at UTC+3.
    const QDateTime local = at.toLocalTime();
    return QStringLiteral("Recorded ") + local.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" at ")
        + local.toString(QStringLiteral("HH:mm"));
}

QString CoopIntakeForm::qualityStepSubtitle() const
{
    if (isFreshCherryInspection())
        return QStringLiteral("Assess cherry ripeness proportions. Moisture is not recorded for fresh cherry.");
    if (isCoffee() && productForm == QLatin1String(CoffeeProductForm::wetParchment))
        return QStringLiteral("Record wet-parchment process condition and fermentation state.");
    if (isCoffee() && coffeeUsesMoisture())
        return QStringLiteral("Measure moisture and foreign matter using calibrated equipment.");
    // Serves other crops as well as coffee whose product form is unset or not one of those above.
    return QStringLiteral("Perform physical analysis and measure moisture & foreign matter.");
}

// ---- Result dialog ----

CoopIntakeResultView CoopIntakeResultView::from(const QVariantMap &result, const CoopIntakeForm &form, double netKg)
{
    CoopIntakeResultView view;
    const QVariant lotValue = result.value(QStringLiteral("lot_code"));
    const QString lotCode = lotValue.isValid() && !lotValue.isNull() ? lotValue.toString() : QString();
    // Flags missing from the result read as false. A result without them is thus treated as
    // online, not assigned to a lot and not replayed.
    const bool newLot = coopIsTrue(result.value(QStringLiteral("lot_created")));
    const bool autoAllocated = coopIsTrue(result.value(QStringLiteral("auto_allocated")));
    const bool offline = coopIsTrue(result.value(QStringLiteral("offline")));
    const QVariant batchValue = result.value(QStringLiteral("batch_id"));
    // The id in the result wins over the typed one, which is trimmed because it may carry stray
    // blanks.
    view.batchId = batchValue.isValid() && !batchValue.isNull() ? batchValue.toString() : form.batchId.trimmed();
    // Offline is tested before the decision, so an accepted delivery that is only stored locally
    // is not announced as already in custody.
    if (offline)
        view.message = QStringLiteral("Intake saved offline. It will be verified and synced when connected.");
    else if (form.decision == AggregatorDecision::accept)
        view.message = QStringLiteral("The delivery has been accepted into facility custody.");
    else
        view.message = QStringLiteral("Inspection decision recorded. The batch is held for manager follow-up.");
    // The crop as the batch names it.
    const QString commodity = form.commodity.value_or(QString());
    view.commodity = commodity.trimmed().isEmpty() ? QString() : commodity;
    // Uses the weight handed in by the caller rather than form.net(), so the dialog shows the
    // figure the caller passes even if the form's weights have changed.
    view.netWeight = QString::number(netKg, 'f', 2) + QStringLiteral(" kg");
    view.storage = form.storageLocation.value_or(QString());
    // A replayed intake offers no undo: its note then names only the button that is there.
    view.offersUndo = autoAllocated && !coopIsTrue(result.value(QStringLiteral("replayed")));
    // Without both an automatic assignment and a lot code, the row and the note stay empty and are
    // not shown. A new lot L1 gives "L1 (New lot)".
    if (autoAllocated && !lotCode.isEmpty()) {
        view.lotRow = lotCode + QStringLiteral(" (") + (newLot ? QStringLiteral("New lot") : QStringLiteral("Existing lot"))
            + QStringLiteral(")");
        // The note quotes button captions, so its wording has to change together with those
        // buttons.
        view.note = view.offersUndo ? QStringLiteral("Batch was automatically assigned to this lot. Tap \"Accept & Done\" to "
                                                     "confirm, or \"Undo\" to revert to loose stock.")
                                    : QStringLiteral("Batch was automatically assigned to this lot. Tap \"Accept & Done\" to "
                                                     "confirm.");
    }
    return view;
}
