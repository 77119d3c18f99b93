/*
 * Turns held lot rows into the strings, chips and totals a screen shows, and the release dialog's
 * input into an evidence list. The functions keep no state: each works from its arguments alone,
 * so they can be called in any order, except that the two pills need the Summary that summarize
 * builds. Row values are read through ProcessingFigures, which makes a missing or null value an
 * empty text or a zero weight. Two small helpers then decide what stands in for a missing text.
 */
#include "services/processing/held_outputs_view.h"

#include "l10n/shown_dates.h"
#include "services/processing/processing_figures.h"

#include <QtCore/QFileInfo>

#include <algorithm>

namespace HeldOutputsView {

namespace {

namespace Figures = ProcessingFigures;

QString heldTextOr(const QVariantMap &record, const char *key, const char *fallback)
{
    // The fallback depends on presence, not on the text: a row that holds an empty string shows as
    // empty, and only a missing or null value gives the fallback.
    const QString value = Figures::text(record.value(QLatin1String(key)));
    return Figures::present(record, QLatin1String(key)) ? value : QString::fromUtf8(fallback);
}

// A value that is not there shows "-".
QString heldTextOrMissing(const QVariantMap &record, const char *key)
{
    return Figures::present(record, QLatin1String(key)) ? Figures::text(record.value(QLatin1String(key))) : QStringLiteral("-");
}

} // namespace

Summary summarize(const QList<QVariantMap> &records)
{
    Summary s;
    s.count = int(records.size());
    for (const QVariantMap &record : records) {
        // A record without a readable weight adds 0 here but still counts as a lot in count.
        s.totalKg += Figures::weight(record.value(QStringLiteral("available_weight_kg")));
        if (Figures::present(record, QStringLiteral("produced_grade"))) {
            const QString grade = Figures::text(record.value(QStringLiteral("produced_grade")));
            // The comparison is exact, so "AA" and "aa" stay two grades. Records without a grade
            // add nothing to the list.
            if (!s.grades.contains(grade))
                s.grades.append(grade);
        }
    }
    // QString's operator< compares code units, not by locale, so capitals come before small
    // letters and the order is the same on each device.
    std::sort(s.grades.begin(), s.grades.end());
    return s;
}

QString holdPill(const Summary &summary)
{
    // The count in figures and English words ("1 Lot", "3 Lots"), whatever the language.
    return QString::number(summary.count) + (summary.count == 1 ? QStringLiteral(" Lot") : QStringLiteral(" Lots"))
        + QStringLiteral(" on Quality Hold (")
        + Figures::massText(summary.totalKg) + QLatin1Char(')');
}

QString gradesPill(const Summary &summary)
{
    if (summary.grades.isEmpty())
        return QStringLiteral("No grades");
    return QStringLiteral("Grades: ") + summary.grades.join(QStringLiteral(", "));
}

bool matches(const QVariantMap &record, const QString &query)
{
    if (query.isEmpty())
        return true;
    // The query is not trimmed: a single space is looked for as a space. A missing field reads as
    // "" and so cannot contain a needle that is not empty.
    const QString needle = query.toLower();
    for (const char *key : {"output_lot_code", "source_lot_code", "produced_grade"}) {
        if (Figures::text(record.value(QLatin1String(key))).toLower().contains(needle))
            return true;
    }
    return false;
}

QString cardTitle(const QVariantMap &record)
{
    return heldTextOr(record, "output_lot_code", "Grade Lot");
}

QString cardSubtitle(const QVariantMap &record)
{
    return QStringLiteral("Source lot: ") + heldTextOrMissing(record, "source_lot_code");
}

QString gradeBadge(const QVariantMap &record)
{
    return QStringLiteral("Grade ") + heldTextOrMissing(record, "produced_grade");
}

QList<Chip> metricChips(const QVariantMap &record)
{
    QList<Chip> chips;
    // There is no presence test here, so a missing weight shows "0.0 kg". The bag and moisture
    // chips below are left out instead, though a present 0 still shows as "0 bags" or "0%".
    chips.append({QStringLiteral("scale"),
                  Figures::kgText(Figures::weight(record.value(QStringLiteral("available_weight_kg"))))});
    if (Figures::present(record, QStringLiteral("available_bag_count")))
        chips.append({QStringLiteral("inventory_box"),
                      Figures::text(record.value(QStringLiteral("available_bag_count"))) + QStringLiteral(" bags")});
    if (Figures::present(record, QStringLiteral("final_moisture_percent")))
        chips.append({QStringLiteral("water_drop"),
                      Figures::text(record.value(QStringLiteral("final_moisture_percent"))) + QStringLiteral("%")});
    chips.append({QStringLiteral("location"), heldTextOrMissing(record, "location_code")});
    return chips;
}

QString dialogHeading(const QVariantMap &record)
{
    // There is no fallback: without a lot code the heading is just "Release " with its trailing
    // space.
    return QStringLiteral("Release ") + Figures::text(record.value(QStringLiteral("output_lot_code")));
}

QString dialogSubtitle(const QVariantMap &record)
{
    return QStringLiteral("Grade ") + heldTextOrMissing(record, "produced_grade") + QStringLiteral(" • ")
        + heldTextOr(record, "location_code", "Storage");
}

QStringList evidenceList(const QString &referencesText, const QStringList &photoPaths)
{
    QStringList out;
    // Trimming also removes the "\r" of Windows line ends. For example " N-1 \n\nN-2" with the
    // photo path "p/1" gives N-1, N-2, p/1; duplicates are kept.
    for (const QString &line : referencesText.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    out.append(photoPaths);
    return out;
}

QString photoContentType(const QString &filePath)
{
    // Taking the file name first keeps a dot in a folder name out of the search: "a.b/photo" gives
    // "image/photo", while "a.b/x.y.png" gives "image/png".
    const QString name = QFileInfo(filePath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return QStringLiteral("image/") + (dot < 0 ? name : name.mid(dot + 1));
}

QString photoButtonText(int attached)
{
    // A negative number is treated like 0.
    if (attached <= 0)
        return QStringLiteral("Add release photos (optional)");
    return QString::number(attached) + QStringLiteral(" photo(s) attached");
}

} // namespace HeldOutputsView
