/*
 * Reconciles the weights typed into the form with the checkpoint output held in the progress map,
 * and turns the form into messages, request lines and label records. The texts stay as typed and
 * are parsed again on each call, so an edit shows in the next result and there is no cached total
 * to refresh. Weights are added and compared in grams and turned back into kilograms for the
 * callers. firstProblem() has to return none before outputLines() and moisturePercent() are used,
 * because those two replace unreadable numbers with 0 instead of reporting them.
 */
#include "services/processing/final_quality_form.h"

#include "domain/processing_checkpoint.h"
#include "utils/number_text.h"

#include <cmath>
#include <utility>

FinalQualityForm::FinalQualityForm(QVariantMap lot, QList<QVariantMap> storageLocations, QVariantMap progress)
    : m_lot(std::move(lot)), m_storageLocations(std::move(storageLocations)), m_progress(std::move(progress))
{
}

const QStringList &FinalQualityForm::greenGradeCodes()
{
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const QStringList codes = {QStringLiteral("E"), QStringLiteral("AA"), QStringLiteral("AB"),
                                      QStringLiteral("PB"), QStringLiteral("C"),  QStringLiteral("TT"),
                                      QStringLiteral("T")};
    return codes;
}

QString FinalQualityForm::lotId() const
{
    return ProcessingCheckpoint::text(m_lot.value(QStringLiteral("aggregate_lot_id"))).value_or(QString());
}

std::optional<double> FinalQualityForm::parseNumber(const QString &text)
{
    return NumberText::finiteReal(text);
}

std::optional<qlonglong> FinalQualityForm::parseWhole(const QString &text)
{
    return NumberText::whole(text);
}

qlonglong FinalQualityForm::grams(double kg)
{
    // Rounding absorbs the binary error of the product: 12.3456 kg becomes 12346 g. Halves go away
    // from zero.
    return std::llround(kg * 1000.0);
}

double FinalQualityForm::processingInput() const
{
    return ProcessingCheckpoint::number(m_progress.value(QStringLiteral("accepted_input_weight_kg"))).value_or(0.0);
}

std::optional<QString> FinalQualityForm::checkpointStage() const
{
    return ProcessingCheckpoint::stage(m_progress);
}

double FinalQualityForm::checkpointOutput() const
{
    // Without a readable output the checkpoint is 0, and then a single graded or rejected gram
    // already exceeds the tolerance.
    return ProcessingCheckpoint::outputKg(m_progress).value_or(0.0);
}

qlonglong FinalQualityForm::checkpointGrams() const
{
    return grams(checkpointOutput());
}

qlonglong FinalQualityForm::gradeOutputGrams() const
{
    qlonglong total = 0;
    // Each line is rounded before it is added, so two lines of 0.0004 kg give 0 g, not 1 g. An
    // unreadable weight counts as 0, which keeps the totals usable while a line is still being
    // typed.
    for (const GradeOutputLine &line : lines)
        total += grams(parseNumber(line.weightText).value_or(0.0));
    return total;
}

qlonglong FinalQualityForm::rejectedGrams() const
{
    return grams(rejectedWeight());
}

double FinalQualityForm::gradeOutput() const
{
    return double(gradeOutputGrams()) / 1000.0;
}

double FinalQualityForm::rejectedWeight() const
{
    return parseNumber(rejectedText).value_or(0.0);
}

double FinalQualityForm::sortingLoss() const
{
    // The part of the checkpoint that is neither graded nor rejected: 100 kg less 95 kg graded and
    // 3 kg rejected leaves 2 kg. It turns negative when the outputs exceed the checkpoint, even
    // within the tolerance.
    return double(checkpointGrams() - gradeOutputGrams() - rejectedGrams()) / 1000.0;
}

bool FinalQualityForm::toleranceExceeded() const
{
    // Excess over the checkpoint may reach 0.5 % of it: excess / checkpoint <= 1 / 200.
    const qlonglong excess = gradeOutputGrams() + rejectedGrams() - checkpointGrams();
    // Multiplying instead of dividing keeps the test in whole numbers and works for a checkpoint
    // of 0. At 100000 g an excess of 500 g gives 100000 > 100000 and passes, while 501 g gives
    // 100200 and fails.
    return excess * 200 > checkpointGrams();
}

bool FinalQualityForm::isBulk(const GradeOutputLine &line) const
{
    // Two empty optionals compare equal, so without this test a line with no location would match
    // a stored location whose id is unreadable.
    if (!line.storageLocationId)
        return false;
    for (const QVariantMap &location : m_storageLocations) {
        if (ProcessingCheckpoint::text(location.value(QStringLiteral("location_id"))) == line.storageLocationId)
            return location.value(QStringLiteral("storage_method")).toString() == QLatin1String("bulk");
    }
    return false;
}

std::optional<QString> FinalQualityForm::locationCode(const std::optional<QString> &locationId) const
{
    // Same guard as in isBulk(): an absent id must not match a location without a readable one.
    if (!locationId)
        return std::nullopt;
    for (const QVariantMap &location : m_storageLocations) {
        // The first location with the id decides. If its code is unreadable the result is none,
        // and later duplicates are not tried.
        if (ProcessingCheckpoint::text(location.value(QStringLiteral("location_id"))) == locationId)
            return ProcessingCheckpoint::text(location.value(QStringLiteral("location_code")));
    }
    return std::nullopt;
}

double FinalQualityForm::moisturePercent() const
{
    return parseNumber(moistureText).value_or(0.0);
}

// Returns only the first problem of the line, with the prefix telling the user which line it is.
// The conditions on grade, weight, location and bags match those in lineFieldErrors(), so a change
// to one belongs in both.
std::optional<QString> FinalQualityForm::lineProblem(const GradeOutputLine &line, const QString &prefix) const
{
    if (!line.grade || line.grade->isEmpty())
        return prefix + QStringLiteral(": Please select a final grade.");
    const std::optional<double> weight = parseNumber(line.weightText);
    if (!weight || *weight <= 0)
        return prefix + QStringLiteral(": Please enter a valid weight in kg.");
    if (!line.storageLocationId || line.storageLocationId->isEmpty())
        return prefix + QStringLiteral(": Please select a storage location.");
    // The location is known to be chosen here, so a line counts as bagged because of its storage
    // method or because its id is not in the list.
    if (!isBulk(line)) {
        const std::optional<qlonglong> bags = parseWhole(line.bagsText);
        if (!bags || *bags < 1)
            return prefix + QStringLiteral(": Please enter bags/packages count.");
    }
    if (!line.conformanceConfirmed)
        return prefix + QStringLiteral(": Please confirm the 95% grade conformance rule.");
    return std::nullopt;
}

std::optional<QString> FinalQualityForm::firstProblem() const
{
    // Tested before parsing, since parseNumber() gives none for blank and unreadable text alike
    // and the two have different messages.
    if (moistureText.trimmed().isEmpty())
        return QStringLiteral("Final moisture % is required.");
    const std::optional<double> moisture = parseNumber(moistureText);
    if (!moisture)
        return QStringLiteral("Enter a valid numerical moisture reading.");
    // Both limits are allowed: 8 and 12.5 pass, 7.9 and 12.6 do not.
    if (*moisture < 8.0 || *moisture > 12.5)
        return QStringLiteral("Final moisture must be between 8% and 12.5%.");
    // An empty list would pass through the loop below without a problem.
    if (lines.isEmpty())
        return QStringLiteral("At least one grade output line is required.");
    for (int i = 0; i < lines.size(); ++i) {
        const QString prefix = lines.size() == 1 ? QStringLiteral("Grade output")
                                                 : QStringLiteral("Line ") + QString::number(i + 1);
        if (std::optional<QString> problem = lineProblem(lines.at(i), prefix))
            return problem;
    }
    // Has to follow the line checks: an unreadable weight counts as 0 in the total, so only now
    // does each line add a weight that was really entered.
    if (toleranceExceeded()) {
        return QStringLiteral("Grade outputs and rejected coffee exceed the ")
               + ProcessingCheckpoint::outputLabel(checkpointStage()).toLower()
               + QStringLiteral(" by more than the allowed 0.5% tolerance.");
    }
    return std::nullopt;
}

std::optional<QString> FinalQualityForm::moistureFieldError() const
{
    // The range is left to firstProblem(): a reading of 15 gets no message here but still stops
    // the release.
    if (!parseNumber(moistureText))
        return QStringLiteral("Enter measured moisture");
    return std::nullopt;
}

GradeLineFieldErrors FinalQualityForm::lineFieldErrors(const GradeOutputLine &line) const
{
    // Unlike lineProblem(), this gathers the problems of all four fields at once. The conformance
    // confirmation has no message here, so an empty result does not mean that the line passes.
    GradeLineFieldErrors errors;
    if (!line.grade || line.grade->isEmpty())
        errors.grade = QStringLiteral("Select a final grade");
    const std::optional<double> weight = parseNumber(line.weightText);
    if (!weight || *weight <= 0)
        errors.weight = QStringLiteral("Enter valid weight (kg)");
    if (!line.storageLocationId || line.storageLocationId->isEmpty())
        errors.location = QStringLiteral("Select a storage location");
    // A line without a location is treated as bagged, so it can get the location and the bag
    // message together.
    if (!isBulk(line)) {
        const std::optional<qlonglong> bags = parseWhole(line.bagsText);
        if (!bags || *bags < 1)
            errors.bags = QStringLiteral("Enter bag count");
    }
    return errors;
}

QVariantList FinalQualityForm::outputLines() const
{
    QVariantList out;
    out.reserve(lines.size());
    for (const GradeOutputLine &line : lines) {
        QVariantMap map;
        map.insert(QStringLiteral("grade"), line.grade.value_or(QString()));
        map.insert(QStringLiteral("weight_kg"), parseNumber(line.weightText).value_or(0.0));
        const std::optional<qlonglong> bags = parseWhole(line.bagsText);
        // An unreadable count is kept as an explicit null under its key, so it differs from a
        // count of 0. A readable count is sent for a bulk line too.
        map.insert(QStringLiteral("bag_count"), bags ? QVariant(*bags) : QVariant::fromValue(nullptr));
        map.insert(QStringLiteral("storage_location_id"), line.storageLocationId.value_or(QString()));
        map.insert(QStringLiteral("release"), line.release);
        // True only after firstProblem() has returned none, which requires conformanceConfirmed on
        // each line.
        map.insert(QStringLiteral("grade_conformance_confirmed"), true);
        map.insert(QStringLiteral("notes"), line.notesText.trimmed());
        out.append(map);
    }
    return out;
}

QList<QVariantMap> FinalQualityForm::labelRecords(const QList<QVariantMap> &rows, const QVariantList &sentLines) const
{
    // Row j goes with line j; a row past the last line has none to take from.
    QList<QVariantMap> records;
    records.reserve(rows.size());
    for (int j = 0; j < rows.size(); ++j) {
        QVariantMap record = rows.at(j);
        // Reads the lines passed in, not the form's own, so edits to the form's lines do not
        // change these records.
        const QVariantMap line = j < sentLines.size() ? sentLines.at(j).toMap() : QVariantMap();
        // Inserting replaces an equal key: the sent grade or weight wins over the reply's, while
        // keys found only in the reply row stay.
        for (auto it = line.cbegin(); it != line.cend(); ++it)
            record.insert(it.key(), it.value());
        const std::optional<QString> code =
            locationCode(ProcessingCheckpoint::text(line.value(QStringLiteral("storage_location_id"))));
        // Written even when there is no code, so a storage_location brought by the reply row never
        // remains.
        record.insert(QStringLiteral("storage_location"), code ? QVariant(*code) : QVariant::fromValue(nullptr));
        records.append(record);
    }
    return records;
}
