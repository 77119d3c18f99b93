/*
 * Turns raw lot rows into what the lot desk shows and sends: stage filters, chip, menu, capacity,
 * batch list, blend sources and waybill. The rows are loosely typed maps, so values are read
 * through small converters that settle missing, null and unreadable data before a rule compares
 * them. Two separate fields drive the rules, status and processing_state, and several rules need
 * both. allocationRows() is the one reader of the embedded allocations; the ids, the weight sum,
 * the batch list and the waybill lines build on it. No function does any I/O or needs another to
 * be called first; the only stored data are constant tables built on first use.
 */
#include "services/lots/lot_desk_rules.h"

#include "l10n/l10n.h"
#include "services/coffee_product_form.h"
#include "services/farmer/batch_item.h"
#include "services/intake/coffee_intake_grading.h"
#include "utils/json_numbers.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

namespace {

// An absent key gives an invalid QVariant, while a JSON null gives a valid one that is null; both
// count as missing.
bool lotDeskPresent(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

// Missing, unparsable, NaN and infinite values all become 0, so one bad row cannot turn a whole
// sum into NaN. Numeric text is parsed too: "12.5" gives 12.5.
double lotDeskReal(const QVariant &value)
{
    if (!lotDeskPresent(value))
        return 0;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

// Format 'f' avoids exponents and QString::number ignores the locale, so 1234.56 gives "1234.6"
// with a point everywhere.
QString lotDeskOneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

// The fallback replaces an empty string as well as a missing value; text made of blanks is kept,
// since nothing is trimmed here.
QString lotDeskOr(const QVariant &value, const QString &fallback)
{
    const QString text = LotDesk::text(value);
    return text.isEmpty() ? fallback : text;
}

} // namespace

namespace LotDesk {

QString text(const QVariant &value)
{
    if (!lotDeskPresent(value))
        return {};
    // A whole double is printed through qint64 so that it carries no exponent or fraction:
    // 1200000.0 gives "1200000". The 1e15 bound keeps the cast inside qint64 and within the range
    // where doubles hold whole numbers exactly; larger, fractional or NaN values go to toString().
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        if (d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
    }
    return value.toString();
}

QString status(const QVariantMap &lot)
{
    const QVariant value = lot.value(QStringLiteral("status"));
    // Only a missing value takes the default. An empty string stays empty and then equals none of
    // the statuses the rules compare with.
    return lotDeskPresent(value) ? text(value) : QStringLiteral("open");
}

QString state(const QVariantMap &lot)
{
    const QVariant value = lot.value(QStringLiteral("processing_state"));
    return lotDeskPresent(value) ? text(value) : QStringLiteral("available_reception");
}

const QList<StageFilter> &stageFilters()
{
    // Built once and kept for the whole run, so callers may hold the returned reference.
    static const QList<StageFilter> filters{
        {QStringLiteral("all"), QStringLiteral("All")},
        {QStringLiteral("intake"), QStringLiteral("Open Intake")},
        {QStringLiteral("processing"), QStringLiteral("In Processing")},
        {QStringLiteral("ready"), QStringLiteral("Ready to Dispatch")},
        {QStringLiteral("dispatched"), QStringLiteral("Dispatched")},
    };
    return filters;
}

QString stageLabel(const QString &key)
{
    for (const StageFilter &filter : stageFilters())
        if (filter.key == key)
            return filter.label;
    // An unknown key is its own label, so the caller still has something to show.
    return key;
}

// Stages are tested independently and may overlap: status "dispatched" with state "processing_wip"
// matches both processing and dispatched. A lot whose state no stage names appears under "all"
// alone, unless its status is dispatched. An unknown stage key matches nothing.
bool matchesStage(const QVariantMap &lot, const QString &stageKey)
{
    const QString s = status(lot);
    const QString st = state(lot);
    if (stageKey == QLatin1String("all"))
        return true;
    // The status check takes a dispatched lot out of this stage even when its state still reads
    // available_reception.
    if (stageKey == QLatin1String("intake"))
        return st == QLatin1String("available_reception") && s != QLatin1String("dispatched");
    if (stageKey == QLatin1String("processing")) {
        // Lots waiting for acceptance, for release or on hold count as in processing too, so they
        // stay visible under a filter.
        static const QSet<QString> floor{QStringLiteral("pending_processing_acceptance"), QStringLiteral("processing_wip"),
                                         QStringLiteral("parchment_ready_for_dispatch"),
                                         QStringLiteral("awaiting_quality_release"), QStringLiteral("held")};
        return floor.contains(st);
    }
    if (stageKey == QLatin1String("ready"))
        return st == QLatin1String("finished_available") && s != QLatin1String("dispatched");
    // Either field is enough, because one may say dispatched while the other still holds an
    // earlier value.
    if (stageKey == QLatin1String("dispatched"))
        return s == QLatin1String("dispatched") || st == QLatin1String("dispatched");
    return false;
}

// The dispatched status is tested first and overrides any processing state. After that the state
// decides, and a lot still at reception shows its plain status, such as "open" or "sealed".
QString statusLabel(const QVariantMap &lot)
{
    const QString s = status(lot);
    const QString st = state(lot);
    if (s == QLatin1String("dispatched"))
        return QStringLiteral("Dispatched");
    if (st == QLatin1String("pending_processing_acceptance"))
        return QStringLiteral("Pending Acceptance");
    if (st == QLatin1String("processing_wip"))
        return QStringLiteral("In Processing");
    if (st == QLatin1String("awaiting_quality_release"))
        return QStringLiteral("Awaiting Release");
    if (st == QLatin1String("parchment_ready_for_dispatch"))
        return QStringLiteral("Ready for dry-mill dispatch");
    if (st == QLatin1String("finished_available"))
        return QStringLiteral("Finished");
    if (st == QLatin1String("available_reception"))
        return s;
    // States without a label of their own are shown with blanks for underscores, so a new state
    // still reads as words. replace() edits in place, hence the copy of the const string.
    return QString(st).replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The processing state decides the colour; status is read only when no state matched, to set
// sealed lots apart. Anything left over is blue. Values are 0xAARRGGBB, all fully opaque.
ChipColours statusColours(const QVariantMap &lot)
{
    const QString st = state(lot);
    if (st == QLatin1String("dispatched"))
        return {0xFF22C55E, std::nullopt};
    if (st == QLatin1String("finished_available"))
        return {0xFF15803D, std::nullopt};
    if (st == QLatin1String("pending_processing_acceptance"))
        return {0xFFD97706, 0xFFFFFBEB};
    if (st == QLatin1String("processing_wip") || st == QLatin1String("awaiting_quality_release") || st == QLatin1String("held"))
        return {0xFF7C3AED, 0xFFF3E8FF};
    if (st == QLatin1String("parchment_ready_for_dispatch"))
        return {0xFF0F766E, 0xFFF0FDFA};
    if (status(lot) == QLatin1String("sealed"))
        return {0xFFD97706, 0xFFFEF3C7};
    return {0xFF3B82F6, std::nullopt};
}

// A missing form reads as empty text and matches neither name. Cherry also passes
// isProcessableForm(), so an open cherry lot at reception is offered both dispatch and processing.
bool isMillDispatchForm(const QVariantMap &lot)
{
    const QString form = text(lot.value(QStringLiteral("product_form")));
    return form == QLatin1String("green_coffee_beans") || form == QLatin1String("coffee_cherry");
}

// Works by exclusion: any non-empty form other than the two named counts as processable, so a
// newly added form is offered for processing unless it is excluded here.
bool isProcessableForm(const QVariantMap &lot)
{
    const QString form = text(lot.value(QStringLiteral("product_form")));
    return !form.isEmpty() && form != QLatin1String("green_coffee_beans") && form != QLatin1String("legacy_unknown");
}

// Each condition is tested on its own and the order of the appends is the order of the menu. An
// open dry_parchment lot at reception in a wet mill, not auto-created, gets "Allocate batch",
// "Release for mill dispatch", "Blend with other lots" and "Export EUDR GeoJSON".
QList<MenuEntry> menuEntries(const QVariantMap &lot, const QString &facilityType)
{
    const QString s = status(lot);
    const QString st = state(lot);
    const bool atReception = st == QLatin1String("available_reception");
    const bool open = s == QLatin1String("open");
    const QString form = text(lot.value(QStringLiteral("product_form")));
    QList<MenuEntry> entries;
    if (open && atReception)
        entries.append({LotAction::allocate, QStringLiteral("Allocate batch")});
    // The type check demands a real bool; toBool() alone would also accept a number or text such
    // as "true".
    if (open && atReception && lot.value(QStringLiteral("auto_created")).typeId() == QMetaType::Bool
        && lot.value(QStringLiteral("auto_created")).toBool())
        entries.append({LotAction::overrideAllocate, QStringLiteral("Manager override allocation")});
    if (atReception && open && isProcessableForm(lot)) {
        // Only the wording changes for parchment at a wet mill; the action stays sendToProcessing.
        const bool release = form == QLatin1String("dry_parchment") && facilityType == QLatin1String("wet_mill");
        entries.append({LotAction::sendToProcessing,
                        release ? QStringLiteral("Release for mill dispatch") : QStringLiteral("Dispatch to processing")});
    }
    if (atReception && open)
        entries.append({LotAction::blend, QStringLiteral("Blend with other lots")});
    // Allocating, processing and blending need an open lot, but a sealed one may still be
    // dispatched.
    if (atReception && (open || s == QLatin1String("sealed")) && isMillDispatchForm(lot))
        entries.append({LotAction::dispatch, QStringLiteral("Dispatch Lot")});
    if (st == QLatin1String("finished_available") && s != QLatin1String("dispatched"))
        entries.append({LotAction::gradeDispatch, QStringLiteral("Dispatch released grades")});
    if (s == QLatin1String("dispatched"))
        entries.append({LotAction::shareWaybill, QStringLiteral("Print / share waybill")});
    // Added without a condition, so the menu is never empty.
    entries.append({LotAction::exportEudr, QStringLiteral("Export EUDR GeoJSON")});
    return entries;
}

QList<QVariantMap> allocationRows(const QVariantMap &lot)
{
    QList<QVariantMap> rows;
    const QVariant inputs = lot.value(QStringLiteral("aggregate_lot_inputs"));
    // Anything but a list counts as no allocations, and elements that are not maps are skipped
    // below, so callers can read each row without checking its type.
    if (inputs.typeId() != QMetaType::QVariantList)
        return rows;
    for (const QVariant &row : inputs.toList()) {
        if (row.typeId() == QMetaType::QVariantMap)
            rows.append(row.toMap());
    }
    return rows;
}

// Ids keep row order and repeats: a batch allocated in two rows appears twice. Rows without an id
// are left out, though allocatedWeight() still counts their weight.
QStringList allocatedBatchIds(const QVariantMap &lot)
{
    QStringList ids;
    for (const QVariantMap &row : allocationRows(lot)) {
        const QString id = text(row.value(QStringLiteral("batch_id")));
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

double allocatedWeight(const QVariantMap &lot)
{
    double sum = 0;
    for (const QVariantMap &row : allocationRows(lot))
        sum += lotDeskReal(row.value(QStringLiteral("allocated_weight_kg")));
    return sum;
}

std::optional<double> fillRatio(double allocatedKg, const QVariant &targetKg)
{
    const double target = lotDeskReal(targetKg);
    // Rules out division by zero and a negative target; a missing or unreadable target arrives
    // here as 0 and also gives none. With a target of 1000, 750 kg gives 0.75 and 1200 kg is held
    // at 1.
    if (!(target > 0))
        return std::nullopt;
    return std::clamp(allocatedKg / target, 0.0, 1.0);
}

// Rounds to the nearest whole percent, so a ratio of 0.996 already shows as 100.
int fillPercent(double ratio)
{
    return int(std::lround(std::clamp(ratio, 0.0, 1.0) * 100));
}

// The ratio is clamped but the weights are not: 1200 kg against a target of 1000 reads "1200.0 /
// 1000.0 kg (100%)". Without a positive target only the allocated weight is shown and the ratio
// stays empty.
Capacity capacity(const QVariantMap &lot)
{
    const double allocated = allocatedWeight(lot);
    const QVariant target = lot.value(QStringLiteral("target_weight_kg"));
    const std::optional<double> ratio = fillRatio(allocated, target);
    if (!ratio)
        return {QStringLiteral("Total Weight Allocated"), lotDeskOneDecimal(allocated) + QStringLiteral(" kg"), std::nullopt};
    return {QStringLiteral("Lot Packing Capacity"),
            lotDeskOneDecimal(allocated) + QStringLiteral(" / ") + lotDeskOneDecimal(lotDeskReal(target))
                + QStringLiteral(" kg (") + QString::number(fillPercent(*ratio)) + QStringLiteral("%)"),
            ratio};
}

QString allocatedBatchesText(int count)
{
    return QString::number(count) + QStringLiteral(" Allocated Batch") + (count == 1 ? QString() : QStringLiteral("es"));
}

QString allocateButtonText(int count)
{
    return QStringLiteral("Allocate ") + QString::number(count) + QStringLiteral(" batch")
           + (count == 1 ? QString() : QStringLiteral("es"));
}

QString detailLine(const QVariantMap &lot)
{
    const QString grade = text(lot.value(QStringLiteral("quality_grade")));
    // An empty grade is passed as none, so that blank and missing grades get the same label.
    return lotDeskOr(lot.value(QStringLiteral("commodity")), QStringLiteral("Coffee")) + QStringLiteral(" • ")
           + localizedCoffeeProductFormLabel(L10n::current(), lot.value(QStringLiteral("product_form"))) + QStringLiteral(" • ")
           + lotDeskOr(lot.value(QStringLiteral("variety")), QStringLiteral("Unspecified variety")) + QStringLiteral(" • ")
           + localizedIntakeGradeLabel(L10n::current(), grade.isEmpty() ? std::nullopt : std::optional<QString>(grade));
}

QList<BatchItem> lotBatches(const QVariantMap &lot, const QList<BatchItem> &batches)
{
    const QStringList idList = allocatedBatchIds(lot);
    const QSet<QString> ids(idList.begin(), idList.end());
    const QString lotId = text(lot.value(QStringLiteral("aggregate_lot_id")));
    QList<BatchItem> out;
    QSet<QString> listed;
    for (const BatchItem &batch : batches) {
        // The check for an empty lot id matters: without it, a lot lacking an id would claim every
        // batch whose aggregateLotId is empty.
        if (ids.contains(batch.batchId) || (!lotId.isEmpty() && batch.aggregateLotId == lotId)) {
            out.append(batch);
            listed.insert(batch.batchId);
        }
    }
    for (const QVariantMap &row : allocationRows(lot)) {
        const QString id = text(row.value(QStringLiteral("batch_id")));
        if (!id.isEmpty() && !listed.contains(id)) {
            out.append(allocatedBatch(row));
            // Marking the id here keeps a second row of the same batch from adding it again; the
            // weight and bags of its first row stand.
            listed.insert(id);
        }
    }
    return out;
}

BatchItem allocatedBatch(const QVariantMap &allocationRow)
{
    BatchItem batch;
    batch.batchId = text(allocationRow.value(QStringLiteral("batch_id")));
    batch.weight = lotDeskReal(allocationRow.value(QStringLiteral("allocated_weight_kg")));
    // Bags are rounded to the nearest whole number, halves away from zero, so 2.5 becomes 3.
    // Fields not set here keep the defaults of BatchItem.
    batch.bags = int(std::lround(lotDeskReal(allocationRow.value(QStringLiteral("allocated_bags")))));
    return batch;
}

// "A1, ,B2," gives A1 and B2. Case and repeats are kept as typed.
QStringList blendCodes(const QString &typed)
{
    QStringList codes;
    for (const QString &piece : typed.split(QLatin1Char(','))) {
        const QString code = piece.trimmed();
        if (!code.isEmpty())
            codes.append(code);
    }
    return codes;
}

// Codes must equal an eligible lot's lot_code exactly, including case; the first match in the list
// wins.
BlendSources blendSources(const QString &primaryLotId, const QStringList &codes, const QList<QVariantMap> &eligible)
{
    BlendSources sources;
    sources.lotIds.append(primaryLotId);
    for (const QString &code : codes) {
        const auto found = std::find_if(eligible.begin(), eligible.end(), [&code](const QVariantMap &lot) {
            return text(lot.value(QStringLiteral("lot_code"))) == code;
        });
        if (found == eligible.end()) {
            // Stops at the first unknown code. lotIds then holds just the primary and the partners
            // found so far, so callers must check missing before using it.
            sources.missing = code;
            return sources;
        }
        // Each code as typed: the backend is handed a repeated lot as often as it was named.
        sources.lotIds.append(text(found->value(QStringLiteral("aggregate_lot_id"))));
    }
    return sources;
}

std::optional<QString> harvestLabelToken(const QString &scanned)
{
    const QString trimmed = scanned.trimmed();
    if (!trimmed.startsWith(QLatin1String("KV1:H:")))
        return std::nullopt;
    // 6 is the length of the "KV1:H:" prefix and must change with it. A label with nothing after
    // the prefix gives an empty token, not none.
    return trimmed.mid(6);
}

std::optional<QString> batchIdIn(const QString &scanned)
{
    // Unanchored, so the id may sit inside longer text, and it ends at the first character outside
    // the set: "id=BATCH-7A-2&x=1" gives "BATCH-7A-2".
    static const QRegularExpression pattern(QStringLiteral("BATCH-[A-Za-z0-9-]+"));
    const QRegularExpressionMatch match = pattern.match(scanned);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0);
}

const QStringList &overrideReasons()
{
    static const QStringList reasons{
        QStringLiteral("Approved quality segregation"),
        QStringLiteral("Contract or buyer specification requirement"),
        QStringLiteral("Corrective reassignment after receiving review"),
        QStringLiteral("Documented facility operational exception"),
        QStringLiteral("Other manager-approved exception"),
    };
    return reasons;
}

// Recognises errors by case-sensitive fragments of their text, so a change in that wording drops
// the case to the general notice at the end. The first matching fragment wins.
QString overrideErrorMessage(const QString &errorText)
{
    if (errorText.contains(QLatin1String("this batch is already in the selected automatic lot")))
        return QStringLiteral("This batch is already in this lot. No override is needed.");
    if (errorText.contains(QLatin1String("only an allocation in an open automatic lot")))
        return QStringLiteral("This batch can only be moved from an open automatic lot.");
    if (errorText.contains(QLatin1String("processing records")))
        return QStringLiteral("This batch cannot be moved because its source lot has processing records.");
    return QStringLiteral("Could not record the manager override. Please review the batch and try again.");
}

QStringList evidenceLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return left by a Windows line ending.
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

QList<QVariantMap> waybillLineItems(const QVariantMap &lot)
{
    const QString commodity = lotDeskOr(lot.value(QStringLiteral("commodity")), QStringLiteral("Coffee"));
    QVariant grade;
    for (const char *key : {"target_grade", "grade"}) {
        const QVariant value = lot.value(QLatin1String(key));
        if (!text(value).isEmpty()) {
            grade = value;
            break;
        }
    }
    const QVariant form = lot.value(QStringLiteral("product_form"));
    const QList<QVariantMap> rows = allocationRows(lot);
    QList<QVariantMap> lines;
    // Each line starts as a copy of its allocation row, so the row's other fields stay in it and
    // the lot itself is unchanged.
    for (QVariantMap line : rows) {
        QString label = text(line.value(QStringLiteral("batch_id")));
        if (label.isEmpty())
            label = text(line.value(QStringLiteral("lot_code")));
        if (label.isEmpty())
            label = lotDeskOr(lot.value(QStringLiteral("lot_code")), QStringLiteral("Lot item"));
        // Overwrites the row's own lot_code with the label, which is why that code had to be read
        // before this point.
        line.insert(QStringLiteral("lot_code"), label);
        line.insert(QStringLiteral("commodity"), commodity);
        line.insert(QStringLiteral("product_form"), form);
        line.insert(QStringLiteral("grade"), grade);
        line.insert(QStringLiteral("loaded_bags"), line.value(QStringLiteral("allocated_bags")));
        line.insert(QStringLiteral("loaded_weight_kg"), line.value(QStringLiteral("allocated_weight_kg")));
        lines.append(line);
    }
    if (!lines.isEmpty())
        return lines;
    // Reached only when the lot has no allocation rows: a single line then stands for the whole
    // lot.
    QVariant bags = lot.value(QStringLiteral("total_bags"));
    if (!lotDeskPresent(bags))
        bags = lot.value(QStringLiteral("bags"));
    double weight = 0;
    for (const char *key : {"total_weight_kg", "weight_kg", "available_weight_kg"}) {
        const QVariant value = lot.value(QLatin1String(key));
        // The first key present wins, even when its value is 0 or unreadable: total_weight_kg of 0
        // beside weight_kg of 500 gives 0.
        if (lotDeskPresent(value)) {
            weight = lotDeskReal(value);
            break;
        }
    }
    QVariantMap line;
    line.insert(QStringLiteral("lot_code"), lotDeskOr(lot.value(QStringLiteral("lot_code")), QStringLiteral("Aggregate Lot")));
    line.insert(QStringLiteral("commodity"), commodity);
    line.insert(QStringLiteral("product_form"), form);
    line.insert(QStringLiteral("grade"), grade);
    line.insert(QStringLiteral("loaded_bags"), lotDeskPresent(bags) ? bags : QVariant(0));
    line.insert(QStringLiteral("loaded_weight_kg"), weight);
    return {line};
}

WaybillShareRequest waybillRequest(const QVariantMap &lot, const QVariantMap &dispatch, const QDateTime &now)
{
    // Empty text in the dispatch gets the fallback just as a missing field does, so the waybill
    // shows no blank entries for these fields.
    const auto field = [&dispatch](const char *key, const QString &fallback) {
        return lotDeskOr(dispatch.value(QLatin1String(key)), fallback);
    };
    WaybillShareRequest request;
    request.destinationName = field("destination", QStringLiteral("Destination mill"));
    const QDateTime parsed = QDateTime::fromString(text(dispatch.value(QStringLiteral("dispatched_at"))), Qt::ISODateWithMs);
    request.dispatchTime = parsed.isValid() ? parsed : now;
    request.driverName = field("driver_name", QStringLiteral("N/A"));
    request.driverPhone = field("driver_phone", QStringLiteral("N/A"));
    // The lines are built from the lot, while the total weight and bags are read from the
    // dispatch.
    request.lineItems = waybillLineItems(lot);
    request.originFacilityName = field("origin_facility_name", QStringLiteral("Collection Hub"));
    request.totalWeightKg = lotDeskReal(dispatch.value(QStringLiteral("total_weight_kg")));
    request.sealNumber = field("seal_number", QStringLiteral("N/A"));
    const double bags = lotDeskReal(dispatch.value(QStringLiteral("total_bags")));
    // Casting a double beyond the qint64 range is undefined, so huge values become 0 first.
    // Fractions are cut, not rounded: 12.9 gives 12.
    request.totalBags = std::fabs(bags) < 9e15 ? qint64(std::trunc(bags)) : 0;
    request.truckNumber = field("truck_number", QStringLiteral("N/A"));
    QString number = text(dispatch.value(QStringLiteral("waybill_number")));
    // The dispatch id stands in for a missing waybill number, and the plain word is the last
    // resort.
    if (number.isEmpty())
        number = text(dispatch.value(QStringLiteral("dispatch_id")));
    request.waybillNumber = number.isEmpty() ? QStringLiteral("WAYBILL") : number;
    const QString token = text(dispatch.value(QStringLiteral("qr_token")));
    // Without a token the request keeps its default qrToken instead of being given an empty one.
    if (!token.isEmpty())
        request.qrToken = token;
    const QVariant override = dispatch.value(QStringLiteral("quality_override_released"));
    // Only a real bool true sets the flag; text or a number in this field leaves it false.
    request.qualityOverrideReleased = override.typeId() == QMetaType::Bool && override.toBool();
    return request;
}

// Works on UTF-16 units, so the length is kept and a character outside the basic plane becomes two
// underscores. Slashes are replaced too, so a name cannot add a folder level: "Note 1/2.pdf" gives
// "Note_1_2.pdf".
QString handoverNoteName(const QString &fileName)
{
    QString name = fileName;
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.'
                          || u == '_' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return name;
}

// The time prefix keeps uploads of the same file name apart as long as their microseconds differ.
// Only the file name is cleaned; the facility id goes in as given. "F1", 1700 and "a b.pdf" give
// "F1/1700-a_b.pdf".
QString handoverNotePath(const QString &facilityId, qint64 microseconds, const QString &fileName)
{
    return facilityId + QLatin1Char('/') + QString::number(microseconds) + QLatin1Char('-') + handoverNoteName(fileName);
}

} // namespace LotDesk
