#pragma once

#include "services/farmer/batch_item.h"
#include "services/intake/bag_calculation.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <optional>
#include <stdexcept>

// What the harvest form hands to AppState::addBatch.
struct HarvestBatchInput
{
    QString plotId;
    QString plotName;
    QString commodity;
    double weight = 0; // net kg
    int bags = 0;      // physical bag count
    double moisture = 0;
    std::optional<QString> productForm;    // coffee only; an empty text counts as given
    std::optional<double> declaredMoisturePercent;
    QString variety;
    QString warehouseLocation;
    BagTypeOption bagType;
    int fullBagCount = 0;
    double partialBagWeightKg = 0;
    std::optional<QString> bagCountOverrideReason;
};

// Harvest details outside the accepted range.
class HarvestRangeError : public std::invalid_argument
{
public:
    HarvestRangeError() : std::invalid_argument(message()) {}
    static const char *message() { return "Harvest details are outside the accepted range."; }
};

// The rules of one harvest batch record: validation, ids, the sealed label and the map the
// backend receives. The label format "KV1:H:" and 64 lower-case hexadecimal digits is
// defined here and only here.
namespace HarvestRecords {

inline constexpr char labelPrefix[] = "KV1:H:";
inline constexpr int tokenLength = 64;

// The bag type every farmer can pack in when the backend offers none.
BagTypeOption platformBagType();

// Throws HarvestRangeError for the first rule that fails (plot id, weight, bags, moisture,
// product form and commodity, declared moisture, and none declared for cherry or wet
// parchment). Tests nothing else.
void validate(const HarvestBatchInput &input);

// "BATCH-", the microseconds of `now` in upper-case base 36, "-", and a secure random
// number below 2,147,483,647 in upper-case base 36.
QString newBatchId(const QDateTime &now);
// 64 independent secure draws of 0..15 written as lower-case hexadecimal digits.
QString newToken();
inline QString labelOf(const QString &token) { return QString::fromLatin1(labelPrefix) + token; }

// The batch the recording makes (sealed, no grade, no money figures yet).
BatchItem makeBatch(const HarvestBatchInput &input, const QString &batchId, const QString &label,
                    const QDateTime &timestamp);

// The p_payload of create_harvest_batch (and of the outbox event): moisture only without a
// product form, product_form (and declared_moisture_percent when given) only with one.
QJsonObject payload(const BatchItem &batch, const HarvestBatchInput &input, const QString &farmerPhone,
                    const QString &token);

// "Harvested 25.0kg Coffee": the weight in its shortest exact decimal form, a whole number
// with ".0".
QString harvestActivityTitle(double weight, const QString &commodity);
QString harvestActivityDetails(const QString &batchId);

// The shortest decimal text that reads back as the same number ("25" stays "25").
QString shortestDecimal(double value);

} // namespace HarvestRecords
