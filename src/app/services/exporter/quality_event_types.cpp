/*
 * Keeps one fixed table of quality event kinds and answers lookups from it. The label, tone and
 * icon lookups go through find() and supply their own fallback, so a kind outside the table can
 * still be shown.
 */
#include "services/exporter/quality_event_types.h"

#include "l10n/key_labels.h"

namespace WarehouseQualityEventType {

const QList<Entry> &all()
{
    // The order matters beyond display: startingType() falls back to whichever entry stands first.
    static const QList<Entry> table{
        {QStringLiteral("sample_drawn"), QStringLiteral("Sample drawn"), Tone::neutral, QStringLiteral("science")},
        {QStringLiteral("liquoring_result"), QStringLiteral("Liquoring result"), Tone::neutral, QStringLiteral("coffee")},
        {QStringLiteral("psi_pass"), QStringLiteral("Pre-shipment inspection (pass)"), Tone::positive, QStringLiteral("verified")},
        {QStringLiteral("psi_fail"), QStringLiteral("Pre-shipment inspection (fail)"), Tone::alert, QStringLiteral("error")},
        {QStringLiteral("rebag"), QStringLiteral("Re-bag"), Tone::neutral, QStringLiteral("inventory_box")},
        {QStringLiteral("liner_applied"), QStringLiteral("Liner applied"), Tone::neutral, QStringLiteral("layers")},
    };
    return table;
}

// Matching is exact and case-sensitive. The pointer refers into the static table, so it stays
// valid after the call and must not be deleted.
const Entry *find(const QString &value)
{
    for (const Entry &entry : all())
        if (entry.value == value)
            return &entry;
    return nullptr;
}

QString labelOf(const QString &value)
{
    // A type this client does not list ("fumigation") reads in words, never as its key.
    const Entry *entry = find(value);
    return entry ? entry->label : KeyLabels::inWords(value);
}

Tone toneOf(const QString &value)
{
    const Entry *entry = find(value);
    return entry ? entry->tone : Tone::neutral;
}

QString iconOf(const QString &value)
{
    const Entry *entry = find(value);
    return entry ? entry->icon : QStringLiteral("checklist");
}

QString startingType(const QString &suggested)
{
    return find(suggested) ? suggested : all().first().value;
}

} // namespace WarehouseQualityEventType
