#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <optional>

// What the operator types for one manifested lot line of a parchment waybill.
struct ParchmentLineInputs
{
    QString receivedWeight;
    QString bags = QStringLiteral("0");
    std::optional<QString> intakeGrade;
    QString storageLocation;
    QString moisture = QStringLiteral("11.5");
    QString foreignMatter = QStringLiteral("0.2");
    QString insectDamage = QStringLiteral("0");
    QString visibleDefects = QStringLiteral("0");
    QString colourCondition = QStringLiteral("normal");
    bool mouldOdour = false;
};

// The weighbridge's reading against the waybill's dispatched weight.
struct ParchmentVarianceBanner
{
    enum class Level { normal, moderate, high };
    Level level = Level::normal;
    QString text;
};

// The inputs of one parchment waybill reception at the dry mill's weighbridge and the
// checks that run on them before anything is sent. The reception wizard shows and edits
// them; this class holds no widget.
class ParchmentReceptionForm
{
public:
    ParchmentReceptionForm() = default;

    // Starts over for `dispatch`: a new client operation id, the seal intact, notes empty,
    // fresh inputs for every line with an origin lot id, the total from the dispatch's
    // expected weight.
    void initFromDispatch(const QVariantMap &dispatch);

    const QVariantMap &dispatch() const { return m_dispatch; }
    QString dispatchId() const;
    const QString &clientOperationId() const { return m_clientOperationId; }
    // The dispatch's lines that are maps, in manifest order.
    const QList<QVariantMap> &lines() const { return m_lines; }
    // The origin lot ids of the lines that have inputs, in manifest order.
    QStringList lineIds() const;
    ParchmentLineInputs *inputs(const QString &lotId);
    const ParchmentLineInputs *inputs(const QString &lotId) const;

    QString totalReceived;
    QString notes;
    bool sealIntact = true;

    // The dispatch's expected weight, 0 when absent.
    double expectedWeightKg() const;
    // None unless both the expected weight and the typed total are above 0.
    std::optional<ParchmentVarianceBanner> varianceBanner() const;

    // Field messages of the Weighbridge step: the total, then each line's weight and bags.
    // Empty when every field passes.
    struct FieldError
    {
        QString lotId; // empty for the total
        QString field; // "total", "weight" or "bags"
        QString message;
    };
    QList<FieldError> weighbridgeErrors() const;

    // The line's quality sample; a figure that does not read as a number is sent as its
    // default (11.5 for moisture, 0 for the others).
    struct Measurements
    {
        QVariantMap values;
    };
    Measurements qualityMeasurementsForLine(const QString &lotId) const;

    // The first failure of the Quality & Moisture step against the dry-parchment policy,
    // none when every line passes.
    std::optional<QString> qualityStepError(const std::optional<QVariantMap> &policy) const;
    static QStringList gradeCodes(const std::optional<QVariantMap> &policy);

    // The received lines to send, one per line with inputs, in manifest order (each a map of
    // origin_aggregate_lot_id, received_weight_kg, received_bags, storage_location,
    // intake_grade, quality_measurements).
    QVariantList receivedLines() const;
    // The refusal of lines whose weights do not sum to the total within 0.05 kg, none when
    // they do.
    std::optional<QString> lineSumError() const;
    double totalReceivedKg() const;

    // Pre-fills after the policy and storage locations arrived: an empty storage location
    // gets the first location's code; a policy with exactly one grade sets it everywhere.
    void prefill(const std::optional<QVariantMap> &policy, const QList<QVariantMap> &storageLocations);

private:
    QVariantMap m_dispatch;
    QString m_clientOperationId;
    QList<QVariantMap> m_lines;
    QStringList m_lineIds;
    QHash<QString, ParchmentLineInputs> m_inputs;
};

// "4500.0" for 4500, "4500.06" for 4500.06: the shortest decimal form with at least one
// decimal.
QString parchmentShortestDecimal(double value);
