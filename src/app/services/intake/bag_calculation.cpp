/*
 * Turns backend bag rows into bag options, splits a net weight into bags, and checks a reception
 * decision against the captured weights and readings. The row helpers treat a missing key and a
 * null alike, so only a weight that is present but not numeric ends the parsing with an exception.
 * The split reports bad input as zero bags instead of throwing. The guard tests the weights first,
 * because its variance check relies on them.
 */
#include "services/intake/bag_calculation.h"

#include "utils/json_numbers.h"

#include <cmath>

namespace {

bool bagRowHas(const QVariantMap &row, const char *key)
{
    // A missing key yields an invalid variant and a stored null yields a null one; both count as
    // absent.
    const QVariant v = row.value(QLatin1String(key));
    return v.isValid() && !v.isNull();
}

QString bagRowText(const QVariant &value)
{
    return value.toString();
}

double bagRowNumber(const QVariantMap &row, const char *key)
{
    const QVariant v = row.value(QLatin1String(key));
    if (JsonNumbers::holdsNumber(v))
        return v.toDouble();
    throw BagTypeRowError(std::string("bag type ") + key + " is not a number");
}

} // namespace

BagTypeOption BagTypeOption::fromMap(const QVariantMap &row)
{
    BagTypeOption option;
    // A null "bag_type_id" also falls back to "id".
    if (bagRowHas(row, "bag_type_id"))
        option.id = bagRowText(row.value(QStringLiteral("bag_type_id")));
    else if (bagRowHas(row, "id"))
        option.id = bagRowText(row.value(QStringLiteral("id")));
    option.displayName = bagRowHas(row, "display_name") ? row.value(QStringLiteral("display_name")).toString()
                                                        : QStringLiteral("Standard bag");
    if (bagRowHas(row, "standard_weight_kg"))
        option.standardWeightKg = bagRowNumber(row, "standard_weight_kg");
    if (bagRowHas(row, "tare_weight_kg"))
        option.tareWeightKg = bagRowNumber(row, "tare_weight_kg");
    return option;
}

BagCalculation BagCalculation::fromNetWeight(double netWeightKg, double bagCapacityKg)
{
    BagCalculation result;
    if (!std::isfinite(netWeightKg) || netWeightKg <= 0)
        return result;
    if (!std::isfinite(bagCapacityKg) || bagCapacityKg <= 0)
        return result;
    // 130 kg in 60 kg bags: 130 / 60 is 2.17, cut to 2 full bags, which leaves 130 - 120 = 10 kg.
    const double whole = std::trunc(netWeightKg / bagCapacityKg);
    double partial = netWeightKg - whole * bagCapacityKg;
    // The absolute value matters: rounding in the division can leave a remainder slightly below 0
    // as well as slightly above.
    if (std::abs(partial) < 0.005)
        partial = 0;
    result.fullBagCount = int(whole);
    result.partialBagWeightKg = partial;
    return result;
}

double WeightCapture::variancePercent() const
{
    // Gross 108, tare 2 and declared 100 give a variance of 6 kg, so 6 %. The test also prevents a
    // division by zero.
    return declaredKg > 0 ? varianceKg() / declaredKg * 100 : 0;
}

bool WeightCapture::needsVarianceReason() const
{
    return declaredKg > 0 && std::abs(variancePercent()) > 5;
}

namespace AggregatorDecisions {

const QList<AggregatorDecision> &all()
{
    static const QList<AggregatorDecision> decisions{AggregatorDecision::accept, AggregatorDecision::hold,
                                                     AggregatorDecision::reject, AggregatorDecision::requiresReview};
    return decisions;
}

QString backendCode(AggregatorDecision decision)
{
    // A decision added without its own case would reach the final return and be sent as "accept";
    // all() needs the new entry too.
    switch (decision) {
    case AggregatorDecision::accept: return QStringLiteral("accept");
    case AggregatorDecision::hold: return QStringLiteral("hold");
    case AggregatorDecision::reject: return QStringLiteral("reject");
    case AggregatorDecision::requiresReview: return QStringLiteral("requires_review");
    }
    return QStringLiteral("accept");
}

QString displayText(AggregatorDecision decision)
{
    QString shown = backendCode(decision);
    shown.replace(QLatin1Char('_'), QLatin1Char(' '));
    return shown;
}

} // namespace AggregatorDecisions

namespace {

bool decisionReadingInRange(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 100;
}

} // namespace

std::optional<QString> AggregatorDecisionGuard::validate(AggregatorDecision decision, const QualityInspection &inspection,
                                                         const QString &reason, bool qualityReadingsRequired,
                                                         const WeightCapture &weights)
{
    if (!weights.isValid())
        return QStringLiteral("Enter valid gross and tare weights.");
    if (qualityReadingsRequired
        && (!decisionReadingInRange(inspection.moisturePercent) || !decisionReadingInRange(inspection.foreignMatterPercent)))
        return QStringLiteral("Enter valid moisture and foreign-matter readings.");
    // Surrounding blanks do not count: " ok " has length 2 and is too short.
    const qsizetype reasonLength = reason.trimmed().size();
    // Applies to every decision, so even an accepted delivery needs a reason when its variance is
    // above 5 %.
    if (weights.needsVarianceReason() && reasonLength < 3)
        return QStringLiteral("Explain a weight variance above 5%.");
    if (decision != AggregatorDecision::accept && reasonLength < 3)
        return QStringLiteral("A reason is required for this decision.");
    return std::nullopt;
}
