/*
 * Turns loosely typed lot rows into what a truck dispatch needs: filtered lists, totals, request
 * lines, the result of the reply and the texts of a failure. The weight reader near the top feeds
 * the total, the request lines and the waybill lines, so these agree for the same lots. The
 * functions keep no state between calls; the rows, the selection and the current time are passed
 * in. In a dispatch the selected rows first build the request, then go to dispatchResult beside
 * the reply, where they fill in totals the reply lacks.
 */
#include "services/dispatch/parchment_dispatch_rules.h"

#include "l10n/user_error_text.h"
#include "platform/backend/backend_errors.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/dispatch/dispatch_records.h"
#include "services/dispatch/waybill_pdf_service.h"
#include "utils/card_columns.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cmath>

namespace ParchmentDispatch {

namespace {

// Serves both to read a lot's id and to name it in the request lines, so the two cannot drift
// apart. The search in visibleLots spells the same key out itself and has to follow a change here.
const QString kParchmentIdKey = QStringLiteral("aggregate_lot_id");

// Only a missing value becomes "N/A"; an empty string is printed as it is.
QString parchmentRuleSupplied(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("N/A");
}

} // namespace

double dispatchWeightKg(const QVariantMap &lot)
{
    // The test asks whether a number was read, not whether it is above zero, so an output weight
    // read as 0 is returned and does not fall through to the available weight.
    if (const std::optional<double> output = DispatchFields::number(lot, QStringLiteral("checkpoint_output_weight_kg")))
        return *output;
    return DispatchFields::real(lot, QStringLiteral("available_weight_kg"), 0);
}

qint64 lotBags(const QVariantMap &lot)
{
    return DispatchFields::whole(lot, QStringLiteral("available_bags"), 0);
}

QString lotId(const QVariantMap &lot)
{
    return DispatchFields::text(lot, kParchmentIdKey);
}

QString lotTitle(const QVariantMap &lot)
{
    if (DispatchFields::present(lot, QStringLiteral("lot_code")))
        return DispatchFields::text(lot, QStringLiteral("lot_code"));
    return lotId(lot);
}

QList<QVariantMap> selectedLots(const QList<QVariantMap> &loaded, const QStringList &selection)
{
    QList<QVariantMap> out;
    for (const QVariantMap &lot : loaded) {
        // Walking the loaded rows instead of the selection fixes the order and drops ids that are
        // no longer loaded. With rows A, B, C and the selection C, A the result is A, C.
        if (selection.contains(lotId(lot)))
            out.append(lot);
    }
    return out;
}

double totalWeightKg(const QList<QVariantMap> &lots)
{
    double total = 0;
    for (const QVariantMap &lot : lots)
        total += dispatchWeightKg(lot);
    return total;
}

qint64 totalBags(const QList<QVariantMap> &lots)
{
    qint64 total = 0;
    for (const QVariantMap &lot : lots)
        total += lotBags(lot);
    return total;
}

QList<QVariantMap> visibleLots(const QList<QVariantMap> &loaded, const QString &search)
{
    if (search.isEmpty())
        return loaded;
    // Both sides are lower-cased but the search is not trimmed, so a single space is a real search
    // and keeps only lots with a space in one of the four fields.
    const QString needle = search.toLower();
    QList<QVariantMap> out;
    for (const QVariantMap &lot : loaded) {
        for (const char *key : {"lot_code", "aggregate_lot_id", "quality_grade", "variety"}) {
            if (DispatchFields::text(lot, QLatin1String(key)).toLower().contains(needle)) {
                out.append(lot);
                // One matching field is enough; without the break a lot whose code and variety
                // both match would be listed twice.
                break;
            }
        }
    }
    return out;
}

QStringList keepListed(const QStringList &selection, const QList<QVariantMap> &loaded)
{
    // The loaded ids go into a set first, so each selected id costs one hash lookup instead of a
    // walk through the rows.
    QSet<QString> listed;
    for (const QVariantMap &lot : loaded)
        listed.insert(lotId(lot));
    QStringList kept;
    for (const QString &id : selection) {
        if (listed.contains(id))
            kept.append(id);
    }
    return kept;
}

QString readyText(double totalKg)
{
    // The unit is chosen on the unrounded weight, and only the printed figure is rounded: 1234.5
    // gives "1.23 MT ready" and 850 gives "850.0 kg ready".
    if (totalKg >= 1000)
        return QString::number(totalKg / 1000.0, 'f', 2) + QStringLiteral(" MT ready");
    return QString::number(totalKg, 'f', 1) + QStringLiteral(" kg ready");
}

QString selectionText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" lot") : QStringLiteral(" lots"))
           + QStringLiteral(" selected");
}

int columnCount(int width)
{
    return CardColumns::forWidth(width, 1350, 750);
}

QList<int> columnPositions(int count, int columns, int column)
{
    return CardColumns::dealt(count, columns, column);
}

QList<QVariantMap> returnHubCandidates(const QList<QVariantMap> &warehouses, const QList<QVariantMap> &destinations,
                                       const std::optional<QString> &currentFacilityId)
{
    // Warehouses are returned as given. The facility type and own-facility filters below apply
    // only to the fallback over the destinations.
    if (!warehouses.isEmpty())
        return warehouses;
    QList<QVariantMap> hubs;
    for (const QVariantMap &row : destinations) {
        if (DispatchFields::text(row, QStringLiteral("facility_type")) != QLatin1String("collection_hub"))
            continue;
        // Without a current facility id no hub is left out here.
        if (currentFacilityId && DispatchFields::text(row, QStringLiteral("facility_id")) == *currentFacilityId)
            continue;
        hubs.append(row);
    }
    return hubs;
}

Choice preselectedReturnHub(const Choice &current, const QList<QVariantMap> &candidates)
{
    // Only the id decides: a choice holding just a name counts as open and is replaced, and with
    // no candidates the current choice comes back unchanged.
    if (current.chosen() || candidates.isEmpty())
        return current;
    const QVariantMap &first = candidates.first();
    // The new choice counts as chosen only if the first row yields an id.
    return {DispatchFields::optionalText(first, QStringLiteral("facility_id")),
            DispatchFields::optionalText(first, QStringLiteral("facility_name"))};
}

std::optional<QString> transportFieldError(const QString &text, int minimum)
{
    // Length is measured after trimming, so "  AB " against a minimum of 3 counts as 2 and is
    // "Required". The text itself is not changed.
    if (text.trimmed().size() < minimum)
        return QStringLiteral("Required");
    return std::nullopt;
}

QList<QVariantMap> lotLines(const QList<QVariantMap> &lots)
{
    QList<QVariantMap> lines;
    for (const QVariantMap &lot : lots) {
        lines.append({{kParchmentIdKey, lotId(lot)},
                      {QStringLiteral("loaded_weight_kg"), dispatchWeightKg(lot)},
                      {QStringLiteral("loaded_bags"), lotBags(lot)}});
    }
    return lines;
}

MixedDispatchRequest dispatchRequest(const QList<QVariantMap> &lots, const Choice &dryMill, const Choice &returnHub,
                                     const TransportTexts &texts)
{
    MixedDispatchRequest request;
    request.aggregateLotLines = lotLines(lots);
    // A missing mill goes out as an empty id and is not refused here, so the caller has to make
    // sure one is chosen. A missing return hub stays unset.
    request.destinationFacilityId = dryMill.id.value_or(QString());
    request.driverName = texts.driverName;
    request.driverPhone = texts.driverPhone;
    request.sealNumber = texts.seal;
    request.truckNumber = texts.truck;
    // A reason of spaces only is treated as none and leaves the field unset.
    const QString variance = texts.variance.trimmed();
    if (!variance.isEmpty())
        request.varianceReason = variance;
    request.returnCustodyFacilityId = returnHub.id;
    return request;
}

DispatchResult dispatchResult(const QVariantMap &reply, const QList<QVariantMap> &lots, const QDateTime &now)
{
    DispatchResult result;
    result.dispatchId = DispatchFields::text(reply, QStringLiteral("dispatch_id"));
    // Has to be settled before the QR payload below, which falls back on this number when the
    // reply's token is blank.
    result.waybillNumber = DispatchFields::suppliedText(reply, QStringLiteral("waybill_number")).value_or(result.dispatchId);
    result.qrText = WaybillPdfService::dispatchQrPayload(DispatchFields::text(reply, QStringLiteral("qr_token")),
                                                         result.waybillNumber);
    // The reply's total wins over the local sum, even when it is 0.
    result.totalWeightKg = DispatchFields::number(reply, QStringLiteral("total_weight_kg")).value_or(totalWeightKg(lots));
    const std::optional<double> bags = DispatchFields::number(reply, QStringLiteral("total_bags"));
    // The count is read as a double and cut towards zero, so 41.9 becomes 41.
    result.totalBags = bags ? static_cast<qint64>(std::trunc(*bags)) : totalBags(lots);
    const QDateTime at = QDateTime::fromString(DispatchFields::text(reply, QStringLiteral("dispatched_at")), Qt::ISODateWithMs);
    // A missing or unreadable time gives an invalid QDateTime, and the caller's `now` stands in
    // for it.
    result.dispatchedAt = at.isValid() ? at : now;
    return result;
}

QList<QVariantMap> waybillLines(const QList<QVariantMap> &lots)
{
    QList<QVariantMap> lines;
    for (const QVariantMap &lot : lots) {
        // Unlike lotTitle, a lot without a code is not shown by its id here.
        const QString code = DispatchFields::present(lot, QStringLiteral("lot_code"))
                                 ? DispatchFields::text(lot, QStringLiteral("lot_code"))
                                 : QStringLiteral("Lot");
        QVariantMap line{{QStringLiteral("lot_code"), code}, {QStringLiteral("loaded_weight_kg"), dispatchWeightKg(lot)}};
        // The raw value is copied instead of calling lotBags, so a missing count stays null and
        // WaybillPdfService::lineCells prints "-" where lotBags would have given 0.
        line.insert(QStringLiteral("loaded_bags"), lot.value(QStringLiteral("available_bags")));
        lines.append(line);
    }
    return lines;
}

QString failureMessage(const std::exception_ptr &error)
{
    // The words the failure carries; shown only where a person may read them (a database
    // function's refusal, the application's own guards), else the failure's classification.
    const QString context = QStringLiteral("Parchment dispatch");
    // Rethrowing is how the type behind an exception_ptr is found out. Other exceptions, and a
    // backend error with an empty message, carry on to the general text below.
    try {
        std::rethrow_exception(error);
    } catch (const PostgrestException &e) {
        if (!e.message().isEmpty()) {
            QString text = e.message();
            // "Lot locked" with the details "held by hub" reads "Lot locked (held by hub)".
            if (!e.details.trimmed().isEmpty())
                text += QStringLiteral(" (") + e.details + QLatin1Char(')');
            return UserErrorText::quotedOrClassified(error, text, context);
        }
    } catch (...) {
    }
    QString text = DispatchErrorText::full(error);
    // Each prefix is removed once, wherever it first stands, which also handles nesting:
    // "Exception: Bad state: no lot" loses the inner prefix first, then the outer one, and leaves
    // "no lot".
    for (const QLatin1String prefix : {QLatin1String("Bad state: "), QLatin1String("Exception: ")}) {
        const qsizetype at = text.indexOf(prefix);
        if (at >= 0)
            text.remove(at, prefix.size());
    }
    return UserErrorText::quotedOrClassified(error, text, context);
}

QStringList failureBlock(const std::exception_ptr &error, const Choice &dryMill, const Choice &returnHub,
                         const TransportTexts &texts, const QList<QVariantMap> &lines, int selectedCount)
{
    const QString rule(80, QLatin1Char('='));
    QStringList out{rule, QStringLiteral("[ParchmentDispatch] ERROR GENERATING WAYBILL (DRY MILL DISPATCH):"),
                    DispatchErrorText::full(error)};
    // Adds the backend's own fields when the error has them; for another exception the block goes
    // straight on to the parameters.
    try {
        std::rethrow_exception(error);
    } catch (const PostgrestException &e) {
        out << QStringLiteral("  Backend error:") << QStringLiteral("    Message: ") + e.message()
            << QStringLiteral("    Code:    ") + e.code << QStringLiteral("    Details: ") + e.details
            << QStringLiteral("    Hint:    ") + e.hint;
    } catch (...) {
    }
    const QString variance = texts.variance.trimmed();
    out << QStringLiteral("  Dispatch Parameters:")
        << QStringLiteral("    Destination:  ") + dryMill.id.value_or(QString()) + QStringLiteral(" (")
               + parchmentRuleSupplied(dryMill.name) + QLatin1Char(')')
        << QStringLiteral("    Return hub:   ") + returnHub.id.value_or(QString()) + QStringLiteral(" (")
               + parchmentRuleSupplied(returnHub.name) + QLatin1Char(')')
        << QStringLiteral("    Truck:        ") + texts.truck.trimmed()
        << QStringLiteral("    Seal:         ") + texts.seal.trimmed()
        << QStringLiteral("    Variance:     ") + (variance.isEmpty() ? QStringLiteral("(none)") : variance)
        << QStringLiteral("    Lots:         ") + QString::number(selectedCount);
    QJsonArray lineArray;
    // Every key of a line is written out, so whatever the caller puts into the lines ends up in
    // this block.
    for (const QVariantMap &line : lines)
        lineArray.append(QJsonObject::fromVariantMap(line));
    out << QStringLiteral("    Lot lines:    ") + QString::fromUtf8(QJsonDocument(lineArray).toJson(QJsonDocument::Compact));
    out << QStringLiteral("  Stack Trace:") << QStringLiteral("    (not available)") << rule;
    return out;
}

} // namespace ParchmentDispatch
