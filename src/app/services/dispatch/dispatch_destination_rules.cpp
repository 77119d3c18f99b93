/*
 * Decides which facilities the destination field offers, which one stays selected and what its
 * texts say. Backend rows pass through filterRows, and syncedSelection then weighs the filtered
 * rows against the parent's id and name and the operator's last clearing. The text functions turn
 * the chosen row into labels, with a fallback where a name is missing. Nothing is kept between
 * calls, so the caller holds the selection and the cleared id.
 */
#include "services/dispatch/dispatch_destination_rules.h"

namespace DispatchDestinationRules {

namespace {

bool destinationIdGiven(const std::optional<QString> &id)
{
    return id && !id->isEmpty();
}

} // namespace

QString dispatchDestinationTypeLabel(const std::optional<QString> &facilityType)
{
    if (!facilityType)
        return QStringLiteral("Facility");
    const QString &type = *facilityType;
    if (type == QLatin1String("collection_hub"))
        return QStringLiteral("Collection hub");
    if (type == QLatin1String("marketing_warehouse"))
        return QStringLiteral("Marketing warehouse");
    if (type == QLatin1String("wet_mill"))
        return QStringLiteral("Wet mill");
    if (type == QLatin1String("dry_mill"))
        return QStringLiteral("Dry mill");
    if (type == QLatin1String("export_warehouse"))
        return QStringLiteral("Exporter warehouse");
    // An unknown type is shown as its raw code, so a new backend type appears on screen until it
    // gets a label here.
    return type;
}

QList<DispatchDestinationRecord> filterRows(const QList<DispatchDestinationRecord> &rows,
                                            const std::optional<QString> &excludedFacilityId,
                                            const QStringList &allowedFacilityTypes)
{
    // No id and an id of blanks both end as empty text here, which switches the exclusion off.
    const QString excluded = excludedFacilityId.value_or(QString()).trimmed();
    QList<DispatchDestinationRecord> out;
    for (const DispatchDestinationRecord &row : rows) {
        if (!excluded.isEmpty() && DispatchFields::text(row, QStringLiteral("facility_id")) == excluded)
            continue;
        // An empty list allows all types. The comparison is exact, so "Wet_Mill" does not match
        // "wet_mill".
        if (!allowedFacilityTypes.isEmpty()
            && !allowedFacilityTypes.contains(DispatchFields::text(row, QStringLiteral("facility_type"))))
            continue;
        out.append(row);
    }
    return out;
}

std::optional<DispatchDestinationRecord> syncedSelection(const std::optional<DispatchDestinationRecord> &current,
                                                         const QList<DispatchDestinationRecord> &results,
                                                         const SelectionInputs &inputs)
{
    if (!destinationIdGiven(inputs.parentFacilityId))
        return std::nullopt;
    const QString &id = *inputs.parentFacilityId;
    const bool currentIsParents = current && DispatchFields::text(*current, QStringLiteral("facility_id")) == id;
    // The clearing counts only while the current selection is another facility or none. With F1
    // cleared and nothing selected the result is none; once the operator picks F1 again,
    // currentIsParents is true and the old mark is passed over.
    if (!currentIsParents && inputs.clearedFacilityId && *inputs.clearedFacilityId == id)
        return std::nullopt;
    // The backend's row of the facility wins over a record made of the passed id and name.
    for (const DispatchDestinationRecord &row : results) {
        if (DispatchFields::text(row, QStringLiteral("facility_id")) == id)
            return row;
    }
    if (currentIsParents)
        return current;
    const QString name = inputs.parentFacilityName.value_or(QString()).trimmed();
    // The trimmed name only decides whether there is one; the record stores the parent's name as
    // passed, blanks included.
    if (!name.isEmpty()) {
        DispatchDestinationRecord made;
        made.insert(QStringLiteral("facility_id"), id);
        made.insert(QStringLiteral("facility_name"), *inputs.parentFacilityName);
        // The type is an assumption from the first allowed one, and it holds until a result row
        // with this id replaces the record.
        if (!inputs.allowedFacilityTypes.isEmpty())
            made.insert(QStringLiteral("facility_type"), inputs.allowedFacilityTypes.first());
        return made;
    }
    // Reached when the parent's id is neither selected nor in the results and has no name: the
    // earlier selection stays, even though its id differs.
    return current;
}

QString typeLabelOf(const DispatchDestinationRecord &row)
{
    return dispatchDestinationTypeLabel(DispatchFields::optionalText(row, QStringLiteral("facility_type")));
}

QString tileName(const DispatchDestinationRecord &row)
{
    return DispatchFields::optionalText(row, QStringLiteral("facility_name")).value_or(QStringLiteral("Facility"));
}

QString tileLegalName(const DispatchDestinationRecord &row)
{
    const QString legal = DispatchFields::text(row, QStringLiteral("legal_name"));
    // A legal name equal to the facility name would print the same text twice on the tile, so it
    // counts as none.
    if (legal.isEmpty() || legal == DispatchFields::text(row, QStringLiteral("facility_name")))
        return {};
    return legal;
}

QString chipName(const DispatchDestinationRecord &row)
{
    return DispatchFields::optionalText(row, QStringLiteral("facility_name")).value_or(QStringLiteral("Destination"));
}

QString chipDetail(const DispatchDestinationRecord &row)
{
    QString detail = typeLabelOf(row);
    const QString county = DispatchFields::text(row, QStringLiteral("county"));
    // A "wet_mill" row with county "Embu" gives "Wet mill · Embu"; without a county the separator
    // is left out too.
    if (!county.isEmpty())
        detail += QStringLiteral(" · ") + county;
    return detail;
}

DropdownText dropdownText(const std::optional<QString> &parentFacilityId,
                          const std::optional<QString> &parentFacilityName,
                          const std::optional<DispatchDestinationRecord> &selection, const std::optional<QString> &hint)
{
    // The parent's id is tested first, so a selection that is still held does not show once the
    // parent has no id.
    if (!destinationIdGiven(parentFacilityId))
        return {hint.value_or(QStringLiteral("Search and select")), true};
    if (selection) {
        // A selected row without a name falls through to the parent's name instead of showing an
        // empty box.
        if (const std::optional<QString> name = DispatchFields::optionalText(*selection, QStringLiteral("facility_name")))
            return {*name, false};
    }
    if (parentFacilityName)
        return {*parentFacilityName, false};
    return {QStringLiteral("Tap to choose a facility"), false};
}

} // namespace DispatchDestinationRules
