/*
 * Collects what is entered for one parchment delivery, checks it step by step and builds the lines
 * to send. A dispatch must be loaded with initFromDispatch first, since it creates the per-lot
 * inputs that the other methods read; prefill then adds a storage location and grade where it can.
 * The ordered id list and the hash of inputs are filled together, so the list supplies the order
 * and the hash the values. The checks should run before receivedLines, which replaces unreadable
 * figures with defaults instead of reporting them.
 */
#include "services/dry_mill/parchment_reception_form.h"

#include "services/app_state.h"
#include "services/coffee_product_form.h"
#include "services/intake/intake_numbers.h"

#include <cmath>

namespace {

QString receptionText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    return IntakeNumbers::valueText(value);
}

// Fixed decimals with halves rounded away from zero.
QString receptionFixed(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    // A small negative value can round to negative zero; replacing it with 0.0 makes -0.04 at one
    // decimal read "0.0".
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', decimals);
}

// The order is shared by position: the names below match all six keys, while the defaults and the
// texts in qualityMeasurementsForLine match the first four. Adding or moving a key means changing
// those arrays and the loop limits of 6 and 4 with it.
const char *const kReceptionMeasurementKeys[] = {"moisture_percent", "foreign_matter_percent",
                                                 "insect_damage_percent", "visible_defects_percent",
                                                 "mould_odour_flag", "colour_condition"};
// What the quality step calls each measurement, for the texts a person reads.
const char *const kReceptionMeasurementNames[] = {"Moisture", "Foreign matter", "Insect damage", "Visible defects",
                                                  "Mould or off odour", "Colour condition"};
// A typed figure that does not read as a number is sent as its default.
const double kReceptionMeasurementDefaults[] = {11.5, 0, 0, 0};

// A refusal names a measurement as the quality step shows it, never by its stored key.
QString receptionRefusalInWords(QString text)
{
    // The quotes are part of the search, so a key is replaced only where the refusal text puts it
    // in double quotes.
    for (int i = 0; i < 6; ++i)
        text.replace(QLatin1Char('"') + QLatin1String(kReceptionMeasurementKeys[i]) + QLatin1Char('"'),
                     QLatin1Char('"') + QLatin1String(kReceptionMeasurementNames[i]) + QLatin1Char('"'));
    return text;
}

} // namespace

QString parchmentShortestDecimal(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A whole number such as 4500 comes back without a point and gets ".0". Text in exponent form
    // is left alone, because a suffix after the exponent would spoil the number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

void ParchmentReceptionForm::initFromDispatch(const QVariantMap &dispatch)
{
    m_dispatch = dispatch;
    // Each load takes a fresh operation id, so calling this again for the same dispatch starts a
    // separate operation and discards what was typed.
    m_clientOperationId = AppState::newDryMillReceptionOperationId();
    sealIntact = true;
    notes.clear();
    m_lines.clear();
    m_lineIds.clear();
    m_inputs.clear();
    const QVariant lines = dispatch.value(QStringLiteral("lines"));
    // Anything other than a variant list leaves the form with no lines, and entries that are not
    // maps are dropped.
    if (lines.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant &line : lines.toList()) {
            if (line.metaType().id() == QMetaType::QVariantMap)
                m_lines.append(line.toMap());
        }
    }
    for (const QVariantMap &line : std::as_const(m_lines)) {
        const QString id = receptionText(line.value(QStringLiteral("origin_aggregate_lot_id")));
        // The first line with a given lot id supplies its inputs. Lines without an id, or
        // repeating one, stay in m_lines but get no entry, so lines() can be longer than
        // lineIds().
        if (id.isEmpty() || m_inputs.contains(id))
            continue;
        ParchmentLineInputs inputs;
        inputs.receivedWeight = receptionText(line.value(QStringLiteral("expected_weight_kg")));
        const QString bags = receptionText(line.value(QStringLiteral("expected_bags")));
        inputs.bags = bags.isEmpty() ? QStringLiteral("0") : bags;
        m_inputs.insert(id, inputs);
        m_lineIds.append(id);
    }
    totalReceived = receptionText(dispatch.value(QStringLiteral("expected_weight_kg")));
}

QString ParchmentReceptionForm::dispatchId() const
{
    return receptionText(m_dispatch.value(QStringLiteral("dispatch_id")));
}

QStringList ParchmentReceptionForm::lineIds() const
{
    return m_lineIds;
}

// The pointer leads into the hash, so it must not be kept across initFromDispatch, which clears
// the entries. An unknown lot gives nullptr.
ParchmentLineInputs *ParchmentReceptionForm::inputs(const QString &lotId)
{
    const auto it = m_inputs.find(lotId);
    return it == m_inputs.end() ? nullptr : &it.value();
}

const ParchmentLineInputs *ParchmentReceptionForm::inputs(const QString &lotId) const
{
    const auto it = m_inputs.constFind(lotId);
    return it == m_inputs.constEnd() ? nullptr : &it.value();
}

double ParchmentReceptionForm::expectedWeightKg() const
{
    return IntakeNumbers::numberOr(m_dispatch.value(QStringLiteral("expected_weight_kg")), 0);
}

// Unreadable text counts as 0 here, which hides the variance banner. The weighbridge check parses
// the text itself so that it can report the field.
double ParchmentReceptionForm::totalReceivedKg() const
{
    return IntakeNumbers::parseDecimal(totalReceived.trimmed()).value_or(0);
}

std::optional<ParchmentVarianceBanner> ParchmentReceptionForm::varianceBanner() const
{
    const double expected = expectedWeightKg();
    const double received = totalReceivedKg();
    // Written as negated comparisons, these tests also turn away NaN, and they keep the division
    // below from meeting a zero.
    if (!(expected > 0) || !(received > 0))
        return std::nullopt;
    const double variance = received - expected;
    const double percent = variance / expected * 100;
    ParchmentVarianceBanner banner;
    // The limits are exclusive and ignore direction: exactly 5 percent is moderate and exactly 1.5
    // is normal. With 4500 expected and 4410 received, the variance is -90 kg or -2.00 percent,
    // which is moderate; that level shares its wording with normal.
    if (std::abs(percent) > 5)
        banner.level = ParchmentVarianceBanner::Level::high;
    else if (std::abs(percent) > 1.5)
        banner.level = ParchmentVarianceBanner::Level::moderate;
    banner.text = QStringLiteral("Variance: ") + (variance >= 0 ? QStringLiteral("+") : QString())
        + receptionFixed(variance, 1) + QStringLiteral(" kg (") + receptionFixed(percent, 2)
        + (banner.level == ParchmentVarianceBanner::Level::high
               ? QStringLiteral("%) — High discrepancy. An explanation note will be required at step 4.")
               : QStringLiteral("%) — Within normal transit tolerance."));
    return banner;
}

QList<ParchmentReceptionForm::FieldError> ParchmentReceptionForm::weighbridgeErrors() const
{
    QList<FieldError> errors;
    const std::optional<double> total = IntakeNumbers::parseDecimal(totalReceived.trimmed());
    // The total must be above 0, whereas a line's weight only has to read as a number, so a line
    // of 0 passes here. Whether the lines add up to the total is left to lineSumError.
    if (!total || !(*total > 0))
        errors.append({QString(), QStringLiteral("total"), QStringLiteral("Enter valid total weight")});
    for (const QString &id : m_lineIds) {
        const ParchmentLineInputs &line = m_inputs[id];
        if (!IntakeNumbers::parseDecimal(line.receivedWeight.trimmed()))
            errors.append({id, QStringLiteral("weight"), QStringLiteral("Required")});
        if (!IntakeNumbers::parseWholeNumber(line.bags.trimmed()))
            errors.append({id, QStringLiteral("bags"), QStringLiteral("Required")});
    }
    return errors;
}

// Both the quality check and the outgoing lines take their figures from here, so what was checked
// is what is sent. A lot without inputs gives an empty map.
ParchmentReceptionForm::Measurements ParchmentReceptionForm::qualityMeasurementsForLine(const QString &lotId) const
{
    Measurements out;
    const ParchmentLineInputs *line = inputs(lotId);
    if (!line)
        return out;
    const QString texts[] = {line->moisture, line->foreignMatter, line->insectDamage, line->visibleDefects};
    for (int i = 0; i < 4; ++i) {
        const QString key = QString::fromLatin1(kReceptionMeasurementKeys[i]);
        // The fallback is not the field's starting text: foreign matter starts at "0.2" but is
        // sent as 0 once its text is cleared, while moisture goes back to 11.5.
        out.values.insert(key, IntakeNumbers::parseDecimal(texts[i].trimmed()).value_or(kReceptionMeasurementDefaults[i]));
    }
    out.values.insert(QStringLiteral("mould_odour_flag"), line->mouldOdour);
    const QString colour = line->colourCondition.trimmed();
    out.values.insert(QStringLiteral("colour_condition"), colour.isEmpty() ? QStringLiteral("normal") : colour);
    return out;
}

QStringList ParchmentReceptionForm::gradeCodes(const std::optional<QVariantMap> &policy)
{
    if (!policy)
        return {};
    return coffeePolicyGradeCodes(policy->value(QStringLiteral("intake_grades")));
}

std::optional<QString> ParchmentReceptionForm::qualityStepError(const std::optional<QVariantMap> &policy) const
{
    const QStringList codes = gradeCodes(policy);
    // The rules stay unset when there is no policy or its measurements are not a map, and the
    // validator receives them in that state.
    std::optional<QVariantMap> rules;
    if (policy) {
        const QVariant measurements = policy->value(QStringLiteral("measurements"));
        if (measurements.metaType().id() == QMetaType::QVariantMap)
            rules = measurements.toMap();
    }
    // Lines are taken in manifest order and the first failure ends the search. Within a line, the
    // grade and measurements come before the storage location.
    for (const QString &id : m_lineIds) {
        const Measurements measured = qualityMeasurementsForLine(id);
        const ParchmentLineInputs &line = m_inputs[id];
        if (const std::optional<QString> refusal =
                validateCoffeeFormMeasurementSubmission(line.intakeGrade, codes, rules, measured.values))
            return receptionRefusalInWords(*refusal);
        if (line.storageLocation.trimmed().isEmpty())
            return QStringLiteral("Assign a storage location for each lot line.");
    }
    return std::nullopt;
}

QVariantList ParchmentReceptionForm::receivedLines() const
{
    QVariantList out;
    for (const QString &id : m_lineIds) {
        const ParchmentLineInputs &line = m_inputs[id];
        QVariantMap received;
        received.insert(QStringLiteral("origin_aggregate_lot_id"), id);
        // Nothing is refused at this point: an unreadable weight or bag count goes out as 0, so
        // weighbridgeErrors has to have passed beforehand.
        received.insert(QStringLiteral("received_weight_kg"),
                        IntakeNumbers::parseDecimal(line.receivedWeight.trimmed()).value_or(0));
        received.insert(QStringLiteral("received_bags"), IntakeNumbers::parseWholeNumber(line.bags.trimmed()).value_or(0));
        received.insert(QStringLiteral("storage_location"), line.storageLocation.trimmed());
        // An unchosen grade is sent as an invalid QVariant, so the key is present in the map
        // either way.
        received.insert(QStringLiteral("intake_grade"), line.intakeGrade ? QVariant(*line.intakeGrade) : QVariant());
        received.insert(QStringLiteral("quality_measurements"), qualityMeasurementsForLine(id).values);
        out.append(received);
    }
    return out;
}

std::optional<QString> ParchmentReceptionForm::lineSumError() const
{
    double sum = 0;
    for (const QString &id : m_lineIds)
        sum += IntakeNumbers::parseDecimal(m_inputs[id].receivedWeight.trimmed()).value_or(0);
    const double total = totalReceivedKg();
    // The margin absorbs small rounding in the typed figures. Lines of 2250.02 and 2249.96 against
    // 4500 differ by 0.02 and pass; a sum of 4499.9 is refused.
    if (std::abs(sum - total) > 0.05)
        return QStringLiteral("Line weights must sum to the total received weight (") + parchmentShortestDecimal(total)
            + QStringLiteral(" kg).");
    return std::nullopt;
}

void ParchmentReceptionForm::prefill(const std::optional<QVariantMap> &policy,
                                     const QList<QVariantMap> &storageLocations)
{
    const QStringList codes = gradeCodes(policy);
    for (const QString &id : m_lineIds) {
        ParchmentLineInputs &line = m_inputs[id];
        // A location that is already filled in is kept, so a later call does not undo the
        // operator's choice.
        if (!storageLocations.isEmpty() && line.storageLocation.isEmpty())
            line.storageLocation = receptionText(storageLocations.first().value(QStringLiteral("location_code")));
        // With a single grade in the policy there is nothing to choose, so it replaces whatever
        // was set. With none or several, the grade is left as it was.
        if (codes.size() == 1)
            line.intakeGrade = codes.first();
    }
}
