#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>
#include <stdexcept>

// One bag type a facility or a farmer packs in: the nominal weight of a full bag and,
// when known, the weight of the empty bag.
struct BagTypeOption
{
    QString id;          // never none: the empty text when the row has no id
    QString displayName;
    double standardWeightKg = 0;
    std::optional<double> tareWeightKg;

    // A backend bag type row: id from "bag_type_id", else "id" (as text); name from
    // "display_name", else "Standard bag"; weights from "standard_weight_kg" (0 when
    // absent) and "tare_weight_kg" (none when absent). A weight that is present but not a
    // number throws BagTypeRowError.
    static BagTypeOption fromMap(const QVariantMap &row);

    // Offered to people only when it has an id and a standard weight above 0.
    bool isUsable() const { return !id.isEmpty() && standardWeightKg > 0; }

    friend bool operator==(const BagTypeOption &, const BagTypeOption &) = default;
};

// A bag type row whose weight is not a number.
class BagTypeRowError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// A net weight split into full bags and the kilograms of one partial bag.
struct BagCalculation
{
    int fullBagCount = 0;
    double partialBagWeightKg = 0;

    // Not finite or not above 0: 0 bags. A capacity that is not finite or not above 0:
    // 0 bags too. Otherwise the whole part of net / capacity and the remainder, which
    // counts as 0 below 0.005 kg (120 kg in 60 kg bags is exactly two bags).
    static BagCalculation fromNetWeight(double netWeightKg, double bagCapacityKg);

    // The full bags plus one for a partial remainder above 0.
    int calculatedPhysicalBags() const { return fullBagCount + (partialBagWeightKg > 0 ? 1 : 0); }

    friend bool operator==(const BagCalculation &, const BagCalculation &) = default;
};

// The scale weights of one delivery against the farmer's declaration (kg).
struct WeightCapture
{
    double grossKg = 0;
    double tareKg = 0;
    double declaredKg = 0;

    // Net received minus declared: negative when less arrived than declared.
    double varianceKg() const { return grossKg - tareKg - declaredKg; }
    // varianceKg as a percentage of the declaration; 0 without a declaration.
    double variancePercent() const;
    // A declaration exists and the variance is above 5 % either way (exactly 5 % is fine).
    bool needsVarianceReason() const;
    // Gross above 0, tare 0 or more, and something left between them.
    bool isValid() const { return grossKg > 0 && tareKg >= 0 && grossKg - tareKg > 0; }
};

// The reception-measured quality readings (percentages).
struct QualityInspection
{
    double moisturePercent = 0;
    double foreignMatterPercent = 0;
};

// What the facility decided about a delivery. `accept` takes it into custody; the others
// record the decision and leave the batch for a manager.
enum class AggregatorDecision { accept, hold, reject, requiresReview };

namespace AggregatorDecisions {
// The four decisions in declaration order.
const QList<AggregatorDecision> &all();
// The code the backend receives: "accept", "hold", "reject", "requires_review".
QString backendCode(AggregatorDecision decision);
// The decision as the decision list shows it: its code with blanks for underscores
// ("accept", "requires review").
QString displayText(AggregatorDecision decision);
} // namespace AggregatorDecisions

// Checks a custody decision before it is recorded.
class AggregatorDecisionGuard
{
public:
    // The first problem as a sentence for the operator, none when the decision may be
    // recorded. One reason text serves both the variance explanation and the decision
    // reason; readings are checked only when `qualityReadingsRequired`.
    static std::optional<QString> validate(AggregatorDecision decision, const QualityInspection &inspection,
                                           const QString &reason, bool qualityReadingsRequired,
                                           const WeightCapture &weights);
};
