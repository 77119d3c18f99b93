#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <optional>

// One grade output line of the final quality form: one grade in one storage place.
struct GradeOutputLine {
    std::optional<QString> grade;
    std::optional<QString> storageLocationId;
    bool release = false;
    bool conformanceConfirmed = false;
    QString weightText;
    QString bagsText;
    QString notesText;
};

// The messages shown under the fields of one grade output line when the form is checked;
// none where the field holds an acceptable value.
struct GradeLineFieldErrors {
    std::optional<QString> grade;
    std::optional<QString> weight;
    std::optional<QString> location;
    std::optional<QString> bags; // bagged lines only
};

// The values and rules of the final quality and release form of one lot, free of widgets:
// the reconciliation against the lot's checkpoint output, the checks run before a release,
// the output lines sent to the backend and the label records made from its reply.
//
// Weights are reconciled on whole grams, so a total exactly 0.5 % above the checkpoint
// output passes whatever binary rounding of the kilogram texts would give.
class FinalQualityForm
{
public:
    FinalQualityForm(QVariantMap lot, QList<QVariantMap> storageLocations, QVariantMap progress);

    // The final green grades offered, in the order shown.
    static const QStringList &greenGradeCodes();

    QString moistureText;
    QString rejectedText = QStringLiteral("0");
    QString notesText;
    QList<GradeOutputLine> lines{GradeOutputLine{}};

    const QVariantMap &lot() const { return m_lot; }
    const QList<QVariantMap> &storageLocations() const { return m_storageLocations; }
    const QVariantMap &progress() const { return m_progress; }
    QString lotId() const;

    // Derived values in kg, recomputed from the current texts.
    double processingInput() const;
    std::optional<QString> checkpointStage() const;
    double checkpointOutput() const;
    double gradeOutput() const;
    double rejectedWeight() const;
    double sortingLoss() const;
    bool toleranceExceeded() const;

    // A line is bulk when its storage location (the first with its id) is a bulk store; a
    // line without a location, or with one not in the list, is bagged.
    bool isBulk(const GradeOutputLine &line) const;
    // The storage location's code, or none when the id is not among the locations.
    std::optional<QString> locationCode(const std::optional<QString> &locationId) const;

    // The first problem that stops a release (moisture, lines in order, then the
    // tolerance), or none when the form may be sent. The rejected weight is not checked: a
    // blank or unreadable one counts as 0.
    std::optional<QString> firstProblem() const;
    // The messages under the fields, shown when the form is checked: the moisture field's
    // when its text is not a number, and those of one line.
    std::optional<QString> moistureFieldError() const;
    GradeLineFieldErrors lineFieldErrors(const GradeOutputLine &line) const;
    // Moisture as validated; only meaningful when firstProblem() is none.
    double moisturePercent() const;
    // One map per line in order: grade, weight_kg, bag_count (null for a bulk line without
    // a readable count), storage_location_id, release, grade_conformance_confirmed, notes.
    QVariantList outputLines() const;
    // The records the labels and the success list show, one per reply row: row j with sent
    // line j written over it and the line's storage location code (none when the line has
    // no known location, or there is no line j).
    QList<QVariantMap> labelRecords(const QList<QVariantMap> &rows, const QVariantList &sentLines) const;

    // A text trimmed and parsed as a real number; none when blank or unreadable.
    static std::optional<double> parseNumber(const QString &text);
    // A text trimmed and parsed as a whole number; none when blank or not whole.
    static std::optional<qlonglong> parseWhole(const QString &text);
    // Kilograms as whole grams, rounded to the nearest gram.
    static qlonglong grams(double kg);

private:
    qlonglong gradeOutputGrams() const;
    qlonglong rejectedGrams() const;
    qlonglong checkpointGrams() const;
    std::optional<QString> lineProblem(const GradeOutputLine &line, const QString &prefix) const;

    QVariantMap m_lot;
    QList<QVariantMap> m_storageLocations;
    QVariantMap m_progress;
};
