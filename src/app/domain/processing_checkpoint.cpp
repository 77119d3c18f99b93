/*
 * Works out a lot's stages, checkpoint and output weight from its progress map, preferring what
 * the backend states and falling back to the run history. The stage and the weight fall back
 * separately, so a fixed stage can be paired with a weight taken from the history. Both fallbacks
 * use the same entry, the latest weighed run. The small readers at the end keep an absent value
 * distinct from an empty one, which these fallbacks depend on.
 */
#include "domain/processing_checkpoint.h"

#include "utils/json_numbers.h"

namespace {

const QString kCheckpointMilling = QStringLiteral("milling");
const QString kCheckpointDrying = QStringLiteral("drying");

// The latest history entry whose stage is weighed; none when the history holds none.
std::optional<QVariantMap> checkpointLatestEntry(const QVariantMap &progress)
{
    const QList<QVariantMap> entries = ProcessingCheckpoint::historyEntries(progress);
    // Entries are oldest first, so the walk runs backwards and stops at the first weighed stage:
    // drying, milling, washing gives the milling entry.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const std::optional<QString> stage = ProcessingCheckpoint::text(it->value(QStringLiteral("stage")));
        if (stage && ProcessingCheckpoint::isCheckpointStage(*stage))
            return *it;
    }
    return std::nullopt;
}

} // namespace

QStringList ProcessingCheckpoint::journeyStages(const QVariantMap &progress, const std::optional<QString> &facilityType)
{
    if (facilityType && *facilityType == QLatin1String("dry_mill"))
        return {kCheckpointMilling};
    // A missing profile reads as empty text, which matches neither profile below.
    const QString profile = text(progress.value(QStringLiteral("profile_code"))).value_or(QString());
    if (profile == QLatin1String("parchment_mill_dispatch"))
        return {};
    const QVariant allowed = progress.value(QStringLiteral("allowed_stages"));
    if (allowed.typeId() == QMetaType::QVariantList || allowed.typeId() == QMetaType::QStringList) {
        const QVariantList list = allowed.toList();
        // An empty list does not mean "no stages": it falls through to the profile rules.
        if (!list.isEmpty()) {
            QStringList stages;
            stages.reserve(list.size());
            // An entry without text becomes an empty string instead of being dropped, so the
            // result keeps the list's length and positions.
            for (const QVariant &item : list)
                stages.append(text(item).value_or(QString()));
            return stages;
        }
    }
    if (profile == QLatin1String("dry_mill_to_green"))
        return {kCheckpointMilling};
    return {QStringLiteral("pulping"), QStringLiteral("washing"), kCheckpointDrying};
}

std::optional<QString> ProcessingCheckpoint::stage(const QVariantMap &progress)
{
    const std::optional<QString> fixed = text(progress.value(QStringLiteral("checkpoint_stage")));
    // An empty text counts as not fixed and sends the search to the history.
    if (fixed && !fixed->isEmpty())
        return fixed;
    const std::optional<QVariantMap> entry = checkpointLatestEntry(progress);
    if (!entry)
        return std::nullopt;
    return text(entry->value(QStringLiteral("stage")));
}

std::optional<double> ProcessingCheckpoint::outputKg(const QVariantMap &progress)
{
    const QVariant fixed = progress.value(QStringLiteral("checkpoint_output_weight_kg"));
    // Stricter than the history fallback: the text "12.5" is passed over here, but is accepted as
    // an output weight in a history entry.
    if (isNumber(fixed))
        return fixed.toDouble();
    const std::optional<QVariantMap> entry = checkpointLatestEntry(progress);
    if (!entry)
        return std::nullopt;
    return number(entry->value(QStringLiteral("output_weight_kg")));
}

QString ProcessingCheckpoint::lossLabel(const std::optional<QString> &stage)
{
    if (stage && *stage == kCheckpointMilling)
        return QStringLiteral("Hulling loss");
    return QStringLiteral("Drying loss");
}

QString ProcessingCheckpoint::outputLabel(const std::optional<QString> &stage)
{
    if (stage && *stage == kCheckpointMilling)
        return QStringLiteral("Milling output");
    return QStringLiteral("Drying output");
}

bool ProcessingCheckpoint::isCheckpointStage(const QString &stage)
{
    return stage == kCheckpointDrying || stage == kCheckpointMilling;
}

QList<QVariantMap> ProcessingCheckpoint::historyEntries(const QVariantMap &progress)
{
    const QVariant history = progress.value(QStringLiteral("history"));
    if (history.typeId() != QMetaType::QVariantList)
        return {};
    QList<QVariantMap> entries;
    for (const QVariant &item : history.toList()) {
        if (item.typeId() == QMetaType::QVariantMap)
            entries.append(item.toMap());
    }
    return entries;
}

std::optional<QString> ProcessingCheckpoint::text(const QVariant &value)
{
    // Checked before the conversion, since toString would turn a missing value into an empty
    // string and the two could no longer be told apart.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

bool ProcessingCheckpoint::isNumber(const QVariant &value)
{
    return JsonNumbers::holdsNumber(value);
}

std::optional<double> ProcessingCheckpoint::number(const QVariant &value)
{
    return JsonNumbers::realOf(value);
}
