#pragma once

#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

// The texts and figures of the held grade outputs screen over ProcessedInventoryLotRecord
// rows, and the release request built from the release dialog.
namespace HeldOutputsView {

struct Summary {
    int count = 0;
    Money totalKg;
    QStringList grades; // distinct, sorted by plain text comparison
};
Summary summarize(const QList<QVariantMap> &records);
// "3 Lots on Quality Hold (1.25 MT)".
QString holdPill(const Summary &summary);
// "Grades: AA, AB, PB", or "No grades".
QString gradesPill(const Summary &summary);

// A record matches an empty query, or one (lower-cased) found in output_lot_code,
// source_lot_code or produced_grade.
bool matches(const QVariantMap &record, const QString &query);

QString cardTitle(const QVariantMap &record);    // output_lot_code, else "Grade Lot"
QString cardSubtitle(const QVariantMap &record); // "Source lot: " and source_lot_code, else "—"
QString gradeBadge(const QVariantMap &record);   // "Grade " and produced_grade, else "—"
struct Chip {
    QString icon; // an AppIcon name
    QString label;
};
// Weight (always), bags and moisture (when present), location (always).
QList<Chip> metricChips(const QVariantMap &record);

QString dialogHeading(const QVariantMap &record);  // "Release " and output_lot_code
QString dialogSubtitle(const QVariantMap &record); // "Grade AA • BAY-1"

// The typed references (one per line, trimmed, empty lines dropped) followed by the
// uploaded photo paths.
QStringList evidenceList(const QString &referencesText, const QStringList &photoPaths);
// "image/" and the text after the last "." of the file's name (its case kept), or the
// whole name when it has no ".".
QString photoContentType(const QString &filePath);
// "Add release photos (optional)", else "2 photo(s) attached".
QString photoButtonText(int attached);

} // namespace HeldOutputsView
