/*
 * Turns stock rows, destination rows and typed texts into the choices, refusals, request and
 * screen texts of a grade dispatch, keeping no state between calls. Rows are matched by lotId, and
 * the typed weights and bags are looked up under that same id. The list from selectedRows feeds
 * totals, quantityRefusal, request and loadedLines. request puts 0 or null where a text does not
 * read instead of refusing it, so the refusal checks belong before it. loadedLines pairs rows with
 * sent lines by position and needs the list that request was given.
 */
#include "services/dispatch/grade_dispatch_rules.h"
#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "utils/number_text.h"

#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

namespace GradeDispatch {

namespace {

const QString kGradeLotId = QStringLiteral("processed_inventory_lot_id");

// The value every row carrying a non-empty `key` agrees on.
std::optional<QString> gradeAgreedValue(const QList<const QVariantMap *> &rows, const QString &key)
{
    std::optional<QString> agreed;
    for (const QVariantMap *row : rows) {
        // Trimmed before comparing, so "F1 " and "F1" agree and a text of blanks counts as not
        // given.
        const QString value = DispatchFields::text(*row, key).trimmed();
        if (value.isEmpty())
            continue;
        // A single conflict ends the walk with none: "F1", "", "F1" gives "F1", but "F1", "F2"
        // gives none. The caller cannot tell a conflict from a field that no row carries.
        if (agreed && *agreed != value)
            return std::nullopt;
        agreed = value;
    }
    return agreed;
}

QString gradeOneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

bool gradeIsDeclared(const DispatchDestinationRecord &row)
{
    return row.value(QStringLiteral("is_declared_return_custody")).toBool();
}

} // namespace

QString lotId(const QVariantMap &row)
{
    return DispatchFields::text(row, kGradeLotId);
}

CustodyContext custodyContextFromRows(const QList<QVariantMap> &rows, const QStringList &selection)
{
    const QSet<QString> chosen(selection.cbegin(), selection.cend());
    // Pointers into `rows` spare copying the maps; they hold because `rows` is not changed before
    // the function returns.
    QList<const QVariantMap *> considered;
    // An empty selection switches the filter off and takes all rows, the opposite of selectedRows,
    // which then gives none.
    for (const QVariantMap &row : rows)
        if (chosen.isEmpty() || chosen.contains(lotId(row)))
            considered.append(&row);
    // The two fields are settled separately: rows with one owner and two return facilities give
    // the owner together with no facility.
    return {gradeAgreedValue(considered, QStringLiteral("custody_owner_organization_id")),
            gradeAgreedValue(considered, QStringLiteral("return_custody_facility_id"))};
}

std::optional<QString> pickDeclaredReturnDestination(const QList<DispatchDestinationRecord> &destinations,
                                                     const std::optional<QString> &declaredFacilityId)
{
    // The declared id counts only when a loaded destination carries it. With F1 declared and only
    // F2 and F3 loaded, F3 flagged, this test fails and the loop below gives F3.
    if (declaredFacilityId && destinationRow(destinations, declaredFacilityId))
        return declaredFacilityId;
    for (const DispatchDestinationRecord &row : destinations)
        if (gradeIsDeclared(row))
            return DispatchFields::text(row, QStringLiteral("facility_id"));
    return std::nullopt;
}

std::optional<QString> pickExportWarehouseDestination(const QList<DispatchDestinationRecord> &destinations)
{
    for (const DispatchDestinationRecord &row : destinations)
        if (DispatchFields::text(row, QStringLiteral("facility_type")) == kExportWarehouse)
            return DispatchFields::text(row, QStringLiteral("facility_id"));
    // With this fallback the result is none only for an empty list, so a picked destination need
    // not be an exporter warehouse; isExporterWarehouse has to be asked for that.
    if (!destinations.isEmpty())
        return DispatchFields::text(destinations.first(), QStringLiteral("facility_id"));
    return std::nullopt;
}

QList<DispatchDestinationRecord> exporterWarehousesOf(const QList<DispatchDestinationRecord> &destinations)
{
    QList<DispatchDestinationRecord> out;
    for (const DispatchDestinationRecord &row : destinations)
        if (DispatchFields::text(row, QStringLiteral("facility_type")) == kExportWarehouse)
            out.append(row);
    return out;
}

// The pointer leads into the caller's list: it is valid only while that list lives unchanged, so
// do not pass a temporary and keep the result. Null stands for both "no id given" and "id not in
// the list".
const DispatchDestinationRecord *destinationRow(const QList<DispatchDestinationRecord> &destinations,
                                                const std::optional<QString> &facilityId)
{
    if (!facilityId)
        return nullptr;
    for (const DispatchDestinationRecord &row : destinations)
        if (DispatchFields::text(row, QStringLiteral("facility_id")) == *facilityId)
            return &row;
    return nullptr;
}

bool isExporterWarehouse(const QList<DispatchDestinationRecord> &destinations, const std::optional<QString> &facilityId)
{
    const DispatchDestinationRecord *row = destinationRow(destinations, facilityId);
    // An id without a row counts as not an exporter warehouse, which makes needsCustodyOverride
    // ask for a reason when a declared facility exists and the chosen one is unknown.
    return row && DispatchFields::text(*row, QStringLiteral("facility_type")) == kExportWarehouse;
}

DestinationChoice chooseDestinationAfterLoad(bool marketingFlow, DestinationChoice current,
                                             const QList<DispatchDestinationRecord> &destinations,
                                             const std::optional<QString> &declaredFacilityId)
{
    if (marketingFlow) {
        const std::optional<QString> pick = pickExportWarehouseDestination(destinations);
        // In the marketing flow a load replaces the current destination, a hand-picked one
        // included; the current one stays only when the list came back empty.
        return {pick ? pick : current.facilityId, false};
    }
    // The flag stays true even when nothing was found, so a later load with more destinations or a
    // declared facility can still fill the choice in.
    if (current.automatic)
        return {pickDeclaredReturnDestination(destinations, declaredFacilityId), true};
    // A choice made by hand survives a reload as long as its row is still in the list.
    if (destinationRow(destinations, current.facilityId))
        return current;
    // The chosen row is gone, so the declared facility takes over and the choice is automatic
    // again. If there is none either, the result is no destination with the flag false; the next
    // load then fails the row lookup above and tries here again.
    const std::optional<QString> declared = pickDeclaredReturnDestination(destinations, declaredFacilityId);
    return {declared, declared.has_value()};
}

bool needsCustodyOverride(bool marketingFlow, const std::optional<QString> &destination,
                          const std::optional<QString> &declaredFacilityId,
                          const QList<DispatchDestinationRecord> &destinations)
{
    if (marketingFlow || !destination)
        return false;
    // `destination` is known to hold a value here, so equality also means that a facility was
    // declared.
    if (declaredFacilityId == destination)
        return false;
    // With F1 declared, a plain warehouse F2 needs a reason, while an exporter warehouse F2 does
    // not. Without a declared facility there is nothing to depart from, so no reason is asked.
    return declaredFacilityId && !isExporterWarehouse(destinations, destination);
}

QStringList gradeChoices(const QList<QVariantMap> &rows)
{
    QSet<QString> seen;
    QStringList grades;
    for (const QVariantMap &row : rows) {
        if (!DispatchFields::present(row, QStringLiteral("produced_grade")))
            continue;
        const QString grade = DispatchFields::text(row, QStringLiteral("produced_grade"));
        if (!seen.contains(grade)) {
            seen.insert(grade);
            grades.append(grade);
        }
    }
    // Sorting comes before the prepend so that "All" stays first whatever the grades are: rows PB,
    // AA, PB give All, AA, PB. The comparison goes by character code, so capitals come before
    // small letters.
    std::sort(grades.begin(), grades.end());
    grades.prepend(kAllGrades);
    return grades;
}

bool rowMatches(const QVariantMap &row, const QString &gradeFilter, const QString &query)
{
    // The grade must match exactly, case included, unlike the search below, which ignores case and
    // accepts a part of a field.
    if (gradeFilter != kAllGrades && DispatchFields::text(row, QStringLiteral("produced_grade")) != gradeFilter)
        return false;
    if (query.isEmpty())
        return true;
    // The query is not trimmed here, so blanks left around it would have to occur in the field
    // too. One matching field is enough.
    const QString needle = query.toLower();
    for (const char *key : {"output_lot_code", "source_lot_code", "location_code", "produced_grade"})
        if (DispatchFields::text(row, QLatin1String(key)).toLower().contains(needle))
            return true;
    return false;
}

std::optional<double> typedWeight(const QString &text)
{
    // Only whether the text reads is settled here; the range is held by quantityRefusal, so totals
    // can also add amounts that would be refused.
    return NumberText::finiteReal(text);
}

std::optional<qint64> typedBags(const QString &text)
{
    return NumberText::whole(text);
}

QList<QVariantMap> selectedRows(const QList<QVariantMap> &rows, const QStringList &selection)
{
    // Duplicate ids collapse in the set and ids no longer in stock drop out, so the result can be
    // shorter than `selection`. Count these rows, not the ids, when the number of lines matters.
    const QSet<QString> chosen(selection.cbegin(), selection.cend());
    QList<QVariantMap> out;
    for (const QVariantMap &row : rows)
        if (chosen.contains(lotId(row)))
            out.append(row);
    return out;
}

LoadTotals totals(const QList<QVariantMap> &selected, const TypedQuantities &typed)
{
    LoadTotals sum;
    for (const QVariantMap &row : selected) {
        const QString id = lotId(row);
        // A lot with nothing typed, or with text that does not read, adds 0, so the sum can be
        // shown while the user is still typing. No limit applies: 900 typed against 500 available
        // adds 900.
        sum.weightKg += typedWeight(typed.weights.value(id)).value_or(0);
        sum.bags += typedBags(typed.bags.value(id)).value_or(0);
    }
    return sum;
}

std::optional<QString> selectionRefusal(int selectedCount, bool marketingFlow, const CustodyContext &selectedContext)
{
    // Tested first because custodyContextFromRows reads an empty selection as all rows, so the
    // context would not describe a selection.
    if (selectedCount == 0)
        return kEmptySelection;
    // Conflicting facilities and a facility nobody declared both arrive as none, which is why one
    // message names both causes. The marketing flow does not use the declared facility and skips
    // this.
    if (!marketingFlow && !selectedContext.declaredReturnFacilityId)
        return QStringLiteral("Selected grade lines have different return marketing warehouses (or none was declared on the "
                              "origin hub parchment waybill). Dispatch one custody group at a time.");
    return std::nullopt;
}

std::optional<QString> quantityRefusal(const QList<QVariantMap> &selected, const TypedQuantities &typed)
{
    for (const QVariantMap &row : selected) {
        const QString id = lotId(row);
        const QString code = DispatchFields::text(row, QStringLiteral("output_lot_code"));
        const double available = DispatchFields::real(row, QStringLiteral("available_weight_kg"));
        const std::optional<double> weight = typedWeight(typed.weights.value(id));
        // The full available weight passes. A row with 0 available cannot pass with any entry,
        // since the weight must be above 0 and not above the limit.
        if (!weight || *weight <= 0 || *weight > available)
            return QStringLiteral("Enter a valid dispatch weight (1 - ") + gradeOneDecimal(available) + QStringLiteral(" kg) for ")
                   + code + QStringLiteral(".");
        // A row without a numeric bag count skips the bag check, so it can go without bags;
        // request then sends null for them.
        if (DispatchFields::number(row, QStringLiteral("available_bag_count"))) {
            const qint64 limit = DispatchFields::whole(row, QStringLiteral("available_bag_count"));
            const std::optional<qint64> bags = typedBags(typed.bags.value(id));
            if (!bags || *bags < 1 || *bags > limit)
                return QStringLiteral("Enter a valid bag count (1 - ") + QString::number(limit) + QStringLiteral(") for ") + code
                       + QStringLiteral(".");
        }
    }
    return std::nullopt;
}

std::optional<QString> transportRefusal(const TransportEntries &e)
{
    if (e.selectedCount == 0)
        return kEmptySelection;
    // A destination can hold a value and still be an empty text, because the pick functions pass
    // on a row's facility_id as read; both cases are refused.
    if (!e.destination || e.destination->isEmpty())
        return QStringLiteral("Select a destination facility.");
    struct Rule {
        QString text;
        int minimum;
        const char *empty;
        const char *tooShort;
    };
    // The order of this table is the order in which refusals appear, one at a time. A seal of "AB"
    // is not empty but shorter than 3, so it gets the second text.
    const Rule rules[] = {
        {e.truck, 3, "Enter the truck / vehicle registration.", "Truck registration must be at least 3 characters."},
        {e.driverName, 3, "Enter the driver full name.", "Driver name must be at least 3 characters."},
        {e.driverPhone, 7, "Enter the driver phone number.", "Driver phone number must be at least 7 digits."},
        {e.seal, 3, "Enter the security seal number.", "Security seal number must be at least 3 characters."},
    };
    for (const Rule &rule : rules) {
        // request trims these same fields, so the length checked here is the length that is sent.
        const QString value = rule.text.trimmed();
        if (value.isEmpty())
            return QString::fromUtf8(rule.empty);
        if (value.size() < rule.minimum)
            return QString::fromUtf8(rule.tooShort);
    }
    // The flag is taken as given and not worked out from the destination, so it must come from
    // needsCustodyOverride for this same destination. "wrong lot" has 9 characters and is refused.
    if (e.overrideNeeded && e.overrideReason.trimmed().size() < 10)
        return QStringLiteral("Destination differs from the declared return marketing warehouse. Enter an override reason "
                              "(at least 10 characters).");
    // Only joining an existing manifest needs a shipment id; for a new one request sets
    // createShipment instead.
    if (e.multiTruck && !e.newMasterManifest && !e.shipmentId)
        return QStringLiteral("Select an open master manifest to add another truck.");
    return std::nullopt;
}

GradeDispatchRequest request(const QList<QVariantMap> &selected, const TypedQuantities &typed,
                             const TransportEntries &entries, const std::optional<QString> &dispatchingFacilityId)
{
    GradeDispatchRequest r;
    for (const QVariantMap &row : selected) {
        const QString id = lotId(row);
        QVariantMap line{{kGradeLotId, id},
                         {QStringLiteral("loaded_weight_kg"), typedWeight(typed.weights.value(id)).value_or(0)}};
        const std::optional<qint64> bags = typedBags(typed.bags.value(id));
        // An unread bag count is sent as an explicit null under its key, not as 0, so "not given"
        // stays distinct from "no bags".
        line.insert(QStringLiteral("loaded_bag_count"), bags ? QVariant(*bags) : QVariant());
        r.lines.append(line);
    }
    r.destinationFacilityId = entries.destination.value_or(QString());
    r.truckNumber = entries.truck.trimmed();
    r.driverName = entries.driverName.trimmed();
    r.driverPhone = entries.driverPhone.trimmed();
    r.sealNumber = entries.seal.trimmed();
    r.dispatchingFacilityId = dispatchingFacilityId;
    // A reason left in the field from an earlier destination is not sent once the override is no
    // longer needed.
    if (entries.overrideNeeded)
        r.custodyOverrideReason = entries.overrideReason.trimmed();
    // createShipment and shipmentId exclude each other: a single truck sets neither, a new
    // manifest only the flag, an existing manifest only the id. A shipment id still held from an
    // earlier choice is thus not sent along with a new manifest.
    r.createShipment = entries.multiTruck && entries.newMasterManifest;
    if (entries.multiTruck && !entries.newMasterManifest)
        r.shipmentId = entries.shipmentId;
    return r;
}

QList<QVariantMap> loadedLines(const QList<QVariantMap> &selected, const GradeDispatchRequest &sent)
{
    QList<QVariantMap> out;
    // Pairing is by index, so both lists must come from the same selection in the same order. The
    // shorter one sets the length: 3 rows and 2 sent lines give 2.
    for (qsizetype i = 0; i < selected.size() && i < sent.lines.size(); ++i) {
        QVariantMap line = selected[i];
        line.insert(QStringLiteral("loaded_weight_kg"), sent.lines[i].value(QStringLiteral("loaded_weight_kg")));
        line.insert(QStringLiteral("loaded_bag_count"), sent.lines[i].value(QStringLiteral("loaded_bag_count")));
        out.append(line);
    }
    return out;
}

IssuedWaybill issuedWaybill(const DispatchRecord &reply)
{
    IssuedWaybill w;
    w.waybillNumber = DispatchFields::text(reply, QStringLiteral("waybill_number"));
    if (w.waybillNumber.isEmpty())
        w.waybillNumber = DispatchFields::text(reply, QStringLiteral("dispatch_id"));
    if (w.waybillNumber.isEmpty())
        w.waybillNumber = QStringLiteral("WAYBILL");
    w.qrToken = DispatchFields::text(reply, QStringLiteral("qr_token"));
    w.masterManifestNumber = DispatchFields::suppliedText(reply, QStringLiteral("master_manifest_number"));
    // Set only when the reply holds a number, so a missing sequence stays none and is not shown as
    // a real one.
    if (DispatchFields::number(reply, QStringLiteral("sub_manifest_sequence")))
        w.sequence = DispatchFields::whole(reply, QStringLiteral("sub_manifest_sequence"));
    w.shipmentId = DispatchFields::suppliedText(reply, QStringLiteral("shipment_id"));
    return w;
}

QString massText(double kg)
{
    // The limit is tested on the unrounded weight: 1000 gives "1.00 MT", while 999.96 stays on the
    // kg side and prints as "1000.0 kg".
    if (kg >= 1000)
        return QString::number(kg / 1000, 'f', 2) + QStringLiteral(" MT");
    return gradeOneDecimal(kg) + QStringLiteral(" kg");
}

QString stockPill(const QList<QVariantMap> &rows)
{
    double total = 0;
    for (const QVariantMap &row : rows)
        total += DispatchFields::real(row, QStringLiteral("available_weight_kg"));
    // The locale is fixed so that the count matches the English words around it. Lots of 1500 kg
    // and 1000 kg add up to 2500 and end the pill with "(2.50 MT stock)".
    return L10n::titledCountOf(L10n::forLocale(QStringLiteral("en_KE")), rows.size(), L10n::Noun::lot) + QStringLiteral(" (") + massText(total) + QStringLiteral(" stock)");
}

QString selectionPill(int selected, double weightKg)
{
    if (selected == 0)
        return QStringLiteral("None selected");
    return QString::number(selected) + QStringLiteral(" Selected (") + gradeOneDecimal(weightKg) + QStringLiteral(" kg)");
}

QString bottomBarCount(int selected)
{
    return QString::number(selected) + (selected == 1 ? QStringLiteral(" lot") : QStringLiteral(" lots"))
           + QStringLiteral(" selected");
}

QString destinationLabel(const DispatchDestinationRecord &row)
{
    // Both marks can follow the name: an unnamed row that is declared and an exporter warehouse
    // reads "Facility · Declared return · Exporter warehouse".
    QString label = DispatchFields::present(row, QStringLiteral("facility_name"))
                        ? DispatchFields::text(row, QStringLiteral("facility_name"))
                        : QStringLiteral("Facility");
    if (gradeIsDeclared(row))
        label += QStringLiteral(" · Declared return");
    if (DispatchFields::text(row, QStringLiteral("facility_type")) == kExportWarehouse)
        label += QStringLiteral(" · Exporter warehouse");
    return label;
}

QString shipmentLabel(const OpenGradeShipmentRecord &row)
{
    const QString mst = DispatchFields::present(row, QStringLiteral("master_manifest_number"))
                            ? DispatchFields::text(row, QStringLiteral("master_manifest_number"))
                            : QStringLiteral("MST");
    const std::optional<double> weight = DispatchFields::number(row, QStringLiteral("weight_dispatched_kg"));
    const auto trucks = DispatchFields::whole(row, QStringLiteral("trucks_issued"));
    // The weight is rounded to whole kilograms, so 1249.6 shows as 1250; a missing weight shows as
    // 0.
    return mst + QStringLiteral(" · ") + QString::number(trucks) + QStringLiteral(" truck(s) · ")
           + (weight ? QString::number(*weight, 'f', 0) : QStringLiteral("0")) + QStringLiteral(" kg");
}

QString emptyStateHint(int gradeStockCounter)
{
    return QStringLiteral("The hub shows ") + QString::number(gradeStockCounter)
           + QStringLiteral(" lot(s) ready, but this list did not load them. Tap Refresh stock or switch facility if you "
                            "operate more than one mill.");
}

QString noMatchText(const QString &query, const QString &gradeFilter)
{
    // The query outranks the grade: when both narrow the list, only the query is named.
    if (!query.isEmpty())
        return QStringLiteral("No released lots match \"") + query + QStringLiteral("\".");
    return QStringLiteral("No stock matches Grade ") + gradeFilter + QStringLiteral(".");
}

} // namespace GradeDispatch
