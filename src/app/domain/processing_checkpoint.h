#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// Rules over a lot's processing progress (the map get_primary_processing_lot_progress
// answers) and its checkpoint: the stage whose output weight is weighed, drying at a wet
// mill and milling at a dry mill. Pure functions of their arguments; nothing here fails.
class ProcessingCheckpoint
{
public:
    ProcessingCheckpoint() = delete;

    // The stages of the lot's journey in this facility, in order (possibly none). A dry
    // mill mills whatever the profile; a "parchment_mill_dispatch" lot has nothing to
    // record; otherwise a non-empty allowed_stages list, then the "dry_mill_to_green"
    // profile (milling alone), then the wet-mill journey pulping, washing, drying.
    static QStringList journeyStages(const QVariantMap &progress, const std::optional<QString> &facilityType);
    // checkpoint_stage when the backend fixed one, else the stage of the latest drying or
    // milling run of the history, else none.
    static std::optional<QString> stage(const QVariantMap &progress);
    // checkpoint_output_weight_kg when it is a number, else the output of the latest
    // drying or milling run (a number or a numeric text). An older checkpoint run is never
    // consulted when the latest one has no usable weight.
    static std::optional<double> outputKg(const QVariantMap &progress);
    // "Hulling loss" for "milling", "Drying loss" for any other stage or none.
    static QString lossLabel(const std::optional<QString> &stage);
    // "Milling output" for the stage "milling", "Drying output" for any other stage or none.
    static QString outputLabel(const std::optional<QString> &stage);

    // True for the two stages that are weighed: "drying" and "milling".
    static bool isCheckpointStage(const QString &stage);
    // The history entries that are maps, oldest first; a missing or non-list history is none.
    static QList<QVariantMap> historyEntries(const QVariantMap &progress);
    // A value's text; missing and null stay none.
    static std::optional<QString> text(const QVariant &value);
    // A value as a real number: numbers as they are, anything else parsed from its trimmed
    // text as a decimal number; missing, null or unreadable gives none.
    static std::optional<double> number(const QVariant &value);
    // True when the value holds a number (not a numeric text).
    static bool isNumber(const QVariant &value);
};
