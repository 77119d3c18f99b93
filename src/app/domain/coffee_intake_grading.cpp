/*
 * Turns a grade code into an English label in three steps: the code is trimmed and mapped onto its
 * current form, prefixed to make a localisation key, and looked up in a table of labels. A step
 * that finds no match in its table passes its input on, so an unknown code "XX" ends up displayed
 * as "intake_grade_XX". Empty text is carried through as empty until the last step turns it into a
 * dash. Both tables are built on first use and only read afterwards.
 */
#include "domain/coffee_intake_grading.h"

#include <QtCore/QHash>

namespace {

// Keyed by the full localisation key, prefix included, not by the bare code. A grade added without
// an entry here is displayed as its raw key.
const QHash<QString, QString> &intakeGradeDefaultLabels()
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("intake_grade_CH_A"), QStringLiteral("Cherry A")},
        {QStringLiteral("intake_grade_CH_B"), QStringLiteral("Cherry B")},
        {QStringLiteral("intake_grade_CH_FLOATERS"), QStringLiteral("Floaters (parallel dry)")},
        {QStringLiteral("intake_grade_CH_HOLD"), QStringLiteral("Cherry hold")},
        {QStringLiteral("intake_grade_CH_REJECT"), QStringLiteral("Cherry reject")},
        {QStringLiteral("intake_grade_WP_A"), QStringLiteral("Wet parchment A")},
        {QStringLiteral("intake_grade_WP_B"), QStringLiteral("Wet parchment B")},
        {QStringLiteral("intake_grade_WP_HOLD"), QStringLiteral("Wet parchment hold")},
        {QStringLiteral("intake_grade_WP_REJECT"), QStringLiteral("Wet parchment reject")},
        {QStringLiteral("intake_grade_DP_A"), QStringLiteral("Dry parchment A")},
        {QStringLiteral("intake_grade_DP_B"), QStringLiteral("Dry parchment B")},
        {QStringLiteral("intake_grade_DP_C"), QStringLiteral("Dry parchment C")},
        {QStringLiteral("intake_grade_DP_HOLD"), QStringLiteral("Dry parchment hold")},
        {QStringLiteral("intake_grade_DP_REJECT"), QStringLiteral("Dry parchment reject")},
        {QStringLiteral("intake_grade_GC_PREMIUM"), QStringLiteral("Green coffee premium")},
        {QStringLiteral("intake_grade_GC_STANDARD"), QStringLiteral("Green coffee standard")},
        {QStringLiteral("intake_grade_GC_CONDITIONAL"), QStringLiteral("Green coffee conditional")},
        {QStringLiteral("intake_grade_GC_HOLD"), QStringLiteral("Green coffee hold")},
        {QStringLiteral("intake_grade_GC_REJECT"), QStringLiteral("Green coffee reject")},
    };
    return labels;
}

} // namespace

QString CoffeeIntakeGradeCodes::normalizeCode(const QString &code)
{
    // Trimming comes before the lookup, so " cherry_a " still finds "CH_A".
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return QString(QLatin1String(""));
    // Codes written by earlier versions; the match is exact, letter case included.
    static const QHash<QString, QString> legacy = {
        {QStringLiteral("cherry_a"), QStringLiteral("CH_A")},
        {QStringLiteral("cherry_b"), QStringLiteral("CH_B")},
        {QStringLiteral("wet_standard"), QStringLiteral("WP_B")},
        {QStringLiteral("dry_standard"), QStringLiteral("DP_B")},
        {QStringLiteral("green_standard"), QStringLiteral("GC_STANDARD")},
        {QStringLiteral("Premium"), QStringLiteral("GC_PREMIUM")},
        {QStringLiteral("Standard"), QStringLiteral("GC_STANDARD")},
        {QStringLiteral("Commercial"), QStringLiteral("GC_CONDITIONAL")},
    };
    // The second argument is the fallback for codes the table lacks. No current code is itself a
    // legacy key, so normalising twice is harmless: "wet_standard" gives "WP_B", and "WP_B" stays
    // "WP_B".
    return legacy.value(trimmed, trimmed);
}

QString intakeGradeLocalizationKey(const QString &code)
{
    // Normalising first gives old and current spellings one key: "dry_standard" and "DP_B" both
    // become "intake_grade_DP_B".
    const QString normalized = CoffeeIntakeGradeCodes::normalizeCode(code);
    if (normalized.isEmpty())
        return QString(QLatin1String(""));
    return QStringLiteral("intake_grade_") + normalized;
}

QString defaultEnglishLabelForKey(const QString &key)
{
    return intakeGradeDefaultLabels().value(key, key);
}

QString englishIntakeGradeLabel(const QString &code)
{
    const QString key = intakeGradeLocalizationKey(code);
    // Tested before the lookup, whose fallback would return the empty key as a blank label.
    if (key.isEmpty())
        return QStringLiteral("—");
    return defaultEnglishLabelForKey(key);
}
