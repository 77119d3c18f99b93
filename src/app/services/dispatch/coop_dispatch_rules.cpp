/*
 * Works out what a cooperative loads on a truck and turns that choice into a dispatch request, a
 * manifest and a ticket. Quantities typed by the operator stay text until they are parsed here:
 * planSubmission refuses unusable ones, while the totals and the manifest fall back to the batch's
 * recorded figures. The resulting SubmissionPlan feeds mixedDispatchRequest before the dispatch is
 * created and issuedTicket afterwards, where its totals replace figures missing from the reply.
 * Batches can be loaded in part, whereas lots go with their whole available weight and bags. No
 * state is shared between the functions.
 */
#include "services/dispatch/coop_dispatch_rules.h"

#include "services/dispatch/waybill_pdf_service.h"

#include "l10n/shown_dates.h"
#include "utils/number_text.h"

#include <cmath>

namespace CoopDispatch {

namespace {

// A missing key, a null and an empty string all come out as an empty string, so callers need only
// one test.
QString coopRulesText(const QVariant &value)
{
    return value.isNull() || !value.isValid() ? QString() : value.toString();
}

// Only the value is lowered here, so the needle must already be in lower case, as lotVisible
// passes it.
bool coopRulesContains(const QVariant &value, const QString &needle)
{
    if (value.isNull() || !value.isValid())
        return false;
    return value.toString().toLower().contains(needle);
}

} // namespace

QList<BatchItem> receivedBatches(const QList<BatchItem> &batches)
{
    QList<BatchItem> received;
    for (const BatchItem &batch : batches) {
        if (batch.effectiveStatus() == QLatin1String("received_at_coop"))
            received.append(batch);
    }
    return received;
}

QStringList commodityChips(const QList<BatchItem> &received)
{
    QStringList chips{QStringLiteral("All")};
    for (const BatchItem &batch : received) {
        // The leading "All" is skipped in the duplicate check because it is a filter choice and
        // not a commodity read from a batch.
        if (!chips.mid(1).contains(batch.commodity))
            chips.append(batch.commodity);
    }
    return chips;
}

// A batch must pass both tests: the search text occurs in its id, plot name or commodity, and the
// chip equals its commodity, both regardless of case. An empty search and the chip "All" each let
// everything through.
bool batchVisible(const BatchItem &batch, const QString &search, const QString &commodityFilter)
{
    const QString needle = search.toLower();
    const bool matchesSearch = needle.isEmpty() || batch.batchId.toLower().contains(needle)
                               || batch.plotName.toLower().contains(needle) || batch.commodity.toLower().contains(needle);
    const bool matchesChip = commodityFilter == QLatin1String("All")
                             || commodityFilter.toLower() == batch.commodity.toLower();
    return matchesSearch && matchesChip;
}

bool lotVisible(const QVariantMap &lot, const QString &search)
{
    const QString needle = search.toLower();
    if (needle.isEmpty())
        return true;
    // Lots are loose maps, so a field that is missing or null simply does not match, and the other
    // two can still do so.
    return coopRulesContains(lot.value(QStringLiteral("lot_code")), needle)
           || coopRulesContains(lot.value(QStringLiteral("commodity")), needle)
           || coopRulesContains(lot.value(QStringLiteral("storage_location")), needle);
}

CommodityIcon commodityIcon(const QString &commodity)
{
    // The tests look for parts of the lowered name and the first hit wins, so their order matters:
    // "Wheat grain" gets the grain icon because "grain" is tried before "wheat".
    const QString c = commodity.toLower();
    const auto any = [&c](std::initializer_list<const char *> parts) {
        for (const char *part : parts) {
            if (c.contains(QLatin1String(part)))
                return true;
        }
        return false;
    };
    if (any({"coffee", "kahawa"}))
        return CommodityIcon::coffee;
    if (any({"maize", "corn", "grain", "mahindi"}))
        return CommodityIcon::grain;
    if (any({"tea"}))
        return CommodityIcon::hotBeverage;
    if (any({"wheat", "ngano"}))
        return CommodityIcon::grass;
    return CommodityIcon::inventory;
}

QString commodityIconName(CommodityIcon icon)
{
    switch (icon) {
    case CommodityIcon::coffee: return QStringLiteral("coffee");
    case CommodityIcon::grain: return QStringLiteral("grain");
    case CommodityIcon::hotBeverage: return QStringLiteral("emoji_food_beverage");
    case CommodityIcon::grass: return QStringLiteral("grass");
    case CommodityIcon::inventory: return QStringLiteral("inventory_2");
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a new icon has no name.
    return QStringLiteral("inventory_2");
}

double lotWeight(const QVariantMap &lot)
{
    // The conversion takes numbers and numeric strings alike. Missing, unreadable and non-finite
    // values count as 0, so one bad lot cannot turn a whole sum into NaN.
    bool ok = false;
    const double value = lot.value(QStringLiteral("available_weight_kg")).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

qint64 lotBags(const QVariantMap &lot)
{
    bool ok = false;
    // Read as a real number first, so that a count delivered as 12.0 or "12.9" is still accepted;
    // the fraction is cut off, giving 12.
    const double value = lot.value(QStringLiteral("available_bags")).toDouble(&ok);
    return ok && std::isfinite(value) ? static_cast<qint64>(std::trunc(value)) : 0;
}

// No value means the text is not usable as a number. Totals then use the recorded weight, while
// planSubmission refuses the batch.
std::optional<double> parseNumber(const QString &text)
{
    return NumberText::finiteReal(text);
}

std::optional<qint64> parseWhole(const QString &text)
{
    return NumberText::whole(text);
}

QString initialWeightText(const BatchItem &batch)
{
    // Always three decimals, so 60.5 is shown as "60.500".
    return QString::number(batch.weight, 'f', 3);
}

QString initialBagsText(const BatchItem &batch)
{
    return QString::number(batch.bags);
}

CargoTotals cargoTotals(const QList<LoadedBatch> &batches, const QList<QVariantMap> &lots)
{
    CargoTotals totals;
    for (const LoadedBatch &loaded : batches) {
        // A text that does not parse counts as the full recorded quantity, so a half-typed field
        // does not drop the batch from the total. A 60 kg batch with "55.5" typed plus a lot of 40
        // kg gives 95.5.
        totals.weightKg += parseNumber(loaded.weightText).value_or(loaded.batch.weight);
        totals.bags += parseWhole(loaded.bagsText).value_or(loaded.batch.bags);
    }
    for (const QVariantMap &lot : lots) {
        totals.weightKg += lotWeight(lot);
        totals.bags += lotBags(lot);
    }
    return totals;
}

// Compares weights summed over all batches; bags play no part, and lots are left out because they
// are loaded whole. A batch whose text does not parse counts as fully loaded, and an empty list is
// not short.
bool isShortLoad(const QList<LoadedBatch> &batches)
{
    double loaded = 0;
    double expected = 0;
    for (const LoadedBatch &entry : batches) {
        loaded += parseNumber(entry.weightText).value_or(entry.batch.weight);
        expected += entry.batch.weight;
    }
    return loaded < expected;
}

QString countsText(int batches, int lots)
{
    // Only exactly one takes the singular, so 0 and 1 give "0 batches / 1 lot".
    return QStringLiteral("%1 batch%2 / %3 lot%4")
        .arg(batches)
        .arg(batches == 1 ? QString() : QStringLiteral("es"))
        .arg(lots)
        .arg(lots == 1 ? QString() : QStringLiteral("s"));
}

QString internalButtonText(int batches, int lots)
{
    return batches == 0 ? QStringLiteral("Internal Dispatch") : QStringLiteral("Internal (%1)").arg(lots);
}

// Gives the first refusal met, or the complete plan. The order is: something selected, a
// destination, an aggregator, the selection still present in the current lists, valid batch
// quantities, and last the reason for a short load, which can only be judged once the loaded
// weights are summed.
std::variant<Refusal, SubmissionPlan> planSubmission(const SubmissionInput &input)
{
    const auto amber = [](const char *message) {
        return Refusal{RefusalTone::missingInput, QString::fromUtf8(message)};
    };
    const auto red = [](QString message) { return Refusal{RefusalTone::refusedData, std::move(message)}; };

    if (input.selectedBatchIds.isEmpty() && input.selectedLotIds.isEmpty())
        return amber("Please select at least one harvest batch or aggregate lot for dispatch.");
    if (!input.destinationFacilityId || input.destinationFacilityId->isEmpty())
        return amber("Select a destination collection hub or mill.");
    if (!input.aggregator)
        return red(QStringLiteral("Only an authorized cooperative operator can issue a dispatch."));

    SubmissionPlan plan;
    // Walks the current batches and not the selected ids, so the plan follows the list's order. An
    // id that has gone from the list finds nothing here and shows only in the count below: three
    // selected but two found is refused.
    for (const BatchItem &batch : input.batches) {
        if (input.selectedBatchIds.contains(batch.batchId))
            plan.batchesToLoad.append(batch);
    }
    if (plan.batchesToLoad.size() != input.selectedBatchIds.size())
        return red(QStringLiteral("One or more selected batches are no longer available. Refresh and try again."));
    for (const QVariantMap &lot : input.dispatchableLots) {
        if (input.selectedLotIds.contains(coopRulesText(lot.value(QStringLiteral("aggregate_lot_id")))))
            plan.lotsToLoad.append(lot);
    }
    // The same count check as for the batches, so a lot that has left the dispatchable list stops
    // the submission and is not silently dropped.
    if (plan.lotsToLoad.size() != input.selectedLotIds.size())
        return red(QStringLiteral("One or more selected lots are no longer dispatchable. Refresh and try again."));

    double expectedBatchWeight = 0;
    for (const BatchItem &batch : plan.batchesToLoad) {
        // A batch without an entry in the text maps is checked on its initial text, the same text
        // a field starts with.
        const std::optional<double> weight =
            parseNumber(input.weightTexts.value(batch.batchId, initialWeightText(batch)));
        const std::optional<qint64> bags = parseWhole(input.bagsTexts.value(batch.batchId, initialBagsText(batch)));
        // The weight must be above 0 and at most the recorded one; bags may be 0 but not more than
        // recorded. For a batch of 60 kg, 55 passes while 0 and 60.5 are refused. The empty checks
        // come first because the values are dereferenced right after them.
        if (!weight || *weight <= 0 || *weight > batch.weight || !bags || *bags < 0 || *bags > batch.bags)
            return red(QStringLiteral("Enter actual loaded quantity for %1.").arg(batch.batchId));
        plan.batchLines.append({{QStringLiteral("batch_id"), batch.batchId},
                                {QStringLiteral("loaded_weight_kg"), *weight},
                                {QStringLiteral("loaded_bags"), *bags}});
        plan.loadedBatchWeightKg += *weight;
        plan.loadedBatchBags += *bags;
        expectedBatchWeight += batch.weight;
    }
    // Lots have no typed quantity to check: their available weight and bags go on the line as
    // loaded.
    for (const QVariantMap &lot : plan.lotsToLoad) {
        plan.lotLines.append({{QStringLiteral("aggregate_lot_id"), coopRulesText(lot.value(QStringLiteral("aggregate_lot_id")))},
                              {QStringLiteral("loaded_weight_kg"), lotWeight(lot)},
                              {QStringLiteral("loaded_bags"), lotBags(lot)}});
        plan.lotWeightKg += lotWeight(lot);
        plan.lotBags += lotBags(lot);
    }
    // The lot weight stands on both sides, so only the batches can make a load short: 55 of 60 kg
    // beside a 40 kg lot compares 95 with 100. The reason needs three characters after trimming,
    // so " ok " is not enough.
    if (plan.loadedBatchWeightKg + plan.lotWeightKg < expectedBatchWeight + plan.lotWeightKg
        && input.varianceText.trimmed().size() < 3)
        return amber("Explain the short load before issuing the waybill.");
    return plan;
}

// The destination comes separately because the plan does not hold it. The transport texts are
// passed on as given; no trimming happens here.
MixedDispatchRequest mixedDispatchRequest(const SubmissionPlan &plan, const QString &destinationFacilityId,
                                          const TransportTexts &texts)
{
    MixedDispatchRequest request;
    request.aggregateLotLines = plan.lotLines;
    request.batchLines = plan.batchLines;
    request.destinationFacilityId = destinationFacilityId;
    request.driverName = texts.driverName;
    request.driverPhone = texts.driverPhone;
    request.sealNumber = texts.seal;
    request.truckNumber = texts.truck;
    request.varianceReason = texts.variance;
    return request;
}

// Builds one map per batch, then one per lot. Weight and bags are stored under two keys each, so
// both keys must be set to the same value whenever one changes.
QList<QVariantMap> manifestLines(const QList<LoadedBatch> &batches, const QList<QVariantMap> &lots)
{
    QList<QVariantMap> lines;
    for (const LoadedBatch &loaded : batches) {
        const double weight = parseNumber(loaded.weightText).value_or(loaded.batch.weight);
        const qint64 bags = parseWhole(loaded.bagsText).value_or(loaded.batch.bags);
        const QString commodity = loaded.batch.commodity.isEmpty() ? QStringLiteral("Coffee") : loaded.batch.commodity;
        lines.append({{QStringLiteral("lot_code"), loaded.batch.batchId},
                      {QStringLiteral("batch_id"), loaded.batch.batchId},
                      {QStringLiteral("commodity"), commodity},
                      {QStringLiteral("grade"), loaded.batch.grade},
                      {QStringLiteral("loaded_weight_kg"), weight},
                      {QStringLiteral("weight"), weight},
                      {QStringLiteral("loaded_bags"), bags},
                      {QStringLiteral("bags"), bags}});
    }
    for (const QVariantMap &lot : lots) {
        const QVariant codeValue = lot.value(QStringLiteral("lot_code"));
        // The default replaces only a null or missing value; a lot's empty string is kept, while
        // an empty batch commodity above becomes "Coffee".
        const QString code = codeValue.isNull() || !codeValue.isValid() ? QStringLiteral("Aggregate lot")
                                                                        : codeValue.toString();
        const QVariant commodityValue = lot.value(QStringLiteral("commodity"));
        const QString commodity = commodityValue.isNull() || !commodityValue.isValid() ? QStringLiteral("Coffee")
                                                                                     : commodityValue.toString();
        // The target grade comes before the plain grade. When neither is set the key is left out
        // of the line altogether.
        QVariant grade = lot.value(QStringLiteral("target_grade"));
        if (grade.isNull() || !grade.isValid())
            grade = lot.value(QStringLiteral("grade"));
        QVariantMap line{{QStringLiteral("lot_code"), code},
                         {QStringLiteral("batch_id"), code},
                         {QStringLiteral("commodity"), commodity},
                         {QStringLiteral("loaded_weight_kg"), lotWeight(lot)},
                         {QStringLiteral("weight"), lotWeight(lot)},
                         {QStringLiteral("loaded_bags"), lotBags(lot)},
                         {QStringLiteral("bags"), lotBags(lot)}};
        if (!grade.isNull() && grade.isValid())
            line.insert(QStringLiteral("grade"), grade.toString());
        lines.append(line);
    }
    return lines;
}

// Prefers the figures of the reply and falls back to the plan one by one, so a reply with only
// some of its fields still gives a filled ticket.
IssuedTicket issuedTicket(const QVariantMap &reply, const SubmissionPlan &plan, const QDateTime &now)
{
    IssuedTicket ticket;
    ticket.dispatchId = coopRulesText(reply.value(QStringLiteral("dispatch_id")));
    const QString number = coopRulesText(reply.value(QStringLiteral("waybill_number"))).trimmed();
    // Has to be settled before the QR text, which is built from this number: without a waybill
    // number the dispatch id takes its place in both.
    ticket.waybillNumber = number.isEmpty() ? ticket.dispatchId : number;
    ticket.qrText = WaybillPdfService::dispatchQrPayload(coopRulesText(reply.value(QStringLiteral("qr_token"))),
                                                         ticket.waybillNumber);
    bool ok = false;
    const double weight = reply.value(QStringLiteral("total_weight_kg")).toDouble(&ok);
    // Without a usable total in the reply the plan's sum is used, for example 55 kg of batches and
    // 40 kg of lots give 95. The next conversion overwrites the flag, so it must be tested before
    // that.
    ticket.totalWeightKg = ok && std::isfinite(weight) ? weight : plan.loadedBatchWeightKg + plan.lotWeightKg;
    const double bags = reply.value(QStringLiteral("total_bags")).toDouble(&ok);
    ticket.totalBags = ok && std::isfinite(bags) ? static_cast<qint64>(std::trunc(bags)) : plan.loadedBatchBags + plan.lotBags;
    const QDateTime parsed = QDateTime::fromString(coopRulesText(reply.value(QStringLiteral("dispatched_at"))), Qt::ISODateWithMs);
    // A missing or unreadable timestamp gives the time supplied by the caller.
    ticket.dispatchTime = parsed.isValid() ? parsed : now;
    return ticket;
}

QString ticketTimeText(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    // The time as it was read, not moved to this machine's zone.
    const QDateTime read = time.timeSpec() == Qt::LocalTime ? time : time.toUTC();
    // Labelling the UTC date and time as local keeps the formatter from shifting them, so 09:05Z
    // shows as 09:05 on any machine; a text with an offset is shown in UTC, 12:05+03:00 also as
    // 09:05.
    return L10n::formatSkeleton(QDateTime(read.date(), read.time(), Qt::LocalTime), QStringLiteral("yMd jm"));
}

// An absent name and an empty one are treated alike.
QString originName(const std::optional<QString> &name)
{
    return name && !name->isEmpty() ? *name : QStringLiteral("Collection Hub");
}

// Trims the four transport fields but leaves the variance reason exactly as typed.
TransportTexts asRecorded(const TransportTexts &typed)
{
    return TransportTexts{typed.truck.trimmed(), typed.driverName.trimmed(), typed.driverPhone.trimmed(), typed.seal.trimmed(),
                          typed.variance};
}

// The facts are taken by value because a coroutine keeps its parameters in its own frame; a
// reference could dangle once the caller goes on during the wait.
QCoro::Task<> shareTicketWaybill(TicketFacts facts)
{
    facts.texts = asRecorded(facts.texts);
    WaybillShareOptions options;
    options.qrCodeData = facts.ticket.qrText;
    options.varianceReason = facts.texts.variance;
    // An invalid ticket time is replaced by the current time, so the waybill carries a usable
    // date.
    const QDateTime time = facts.ticket.dispatchTime.isValid() ? facts.ticket.dispatchTime : QDateTime::currentDateTime();
    co_await WaybillPdfService::shareOrPrintWaybillPdf(
        facts.destinationName, time, facts.texts.driverName, facts.texts.driverPhone, facts.manifest,
        originName(facts.originFacilityName), facts.texts.seal, static_cast<int>(facts.ticket.totalBags),
        facts.ticket.totalWeightKg, facts.texts.truck, facts.ticket.waybillNumber, options);
}

QString errorText(const QString &message)
{
    QString text = message;
    const qsizetype at = text.indexOf(QLatin1String("Bad state: "));
    // Removes the 11 characters of the marker wherever it first occurs, so "Bad state: Offline"
    // becomes "Offline"; text before it and later occurrences stay.
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

} // namespace CoopDispatch
