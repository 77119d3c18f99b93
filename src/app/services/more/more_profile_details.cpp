/*
 * Builds the label, value and icon rows of the More screen's profile section for the current role.
 * Farmer and agrovet rows are read straight from AppState. Aggregator and exporter rows need a
 * backend load, which is requested from the providers and reported as loading, rows or
 * unavailable, depending on how far it has come. Missing values are replaced by a dash, a default
 * text or "Not recorded", according to the role and field.
 */
#include "services/more/more_profile_details.h"

#include "l10n/l10n.h"
#include "services/app_state.h"
#include "services/more/exporter_more_profile.h"
#include "services/more/more_profile_providers.h"

namespace {

const QString kDash = QStringLiteral("\u2014");
const QString kNotRecorded = QStringLiteral("Not recorded");

// Only an empty string counts as missing; a value of blanks is kept.
QString orElse(const QString &value, const QString &fallback)
{
    return value.isEmpty() ? fallback : value;
}

// Must be given the complete list, as the flag goes to whichever row is last at this moment. The
// empty check matters because last() may not be called on an empty list.
QList<MoreInfoRow> markLast(QList<MoreInfoRow> rows)
{
    if (!rows.isEmpty())
        rows.last().isLast = true;
    return rows;
}

MoreProfileDetails farmerRows(const AppState &s)
{
    // The first label is data too: an idType of "Passport" titles the row "Passport", and only an
    // empty idType brings in the translated national_id label.
    return {MoreProfileDetails::Kind::rows,
            markLast({
                {orElse(s.idType, L10n::tr(QStringLiteral("national_id"))), orElse(s.nationalId, kDash), QStringLiteral("badge")},
                {L10n::tr(QStringLiteral("gender")), orElse(s.gender, kDash), QStringLiteral("person")},
                {L10n::tr(QStringLiteral("dob")), orElse(s.dob, kDash), QStringLiteral("cake")},
                {L10n::tr(QStringLiteral("county")), orElse(s.county, kDash), QStringLiteral("map")},
                {L10n::tr(QStringLiteral("primary_commodity")), s.primaryCommodity, QStringLiteral("eco")},
                {L10n::tr(QStringLiteral("soil_type")), s.soilType, QStringLiteral("layers")},
                {L10n::tr(QStringLiteral("water_source")), s.waterSource, QStringLiteral("water")},
                {QStringLiteral("Water Quality"), s.waterQuality, QStringLiteral("science")},
            }),
            {}};
}

MoreProfileDetails agrovetRows(const AppState &s)
{
    // Tried in order: the store's phone, the session's phone, then the dash.
    const QString phone = !s.operatorStorePhone.isEmpty() ? s.operatorStorePhone : orElse(s.sessionPhone, kDash);
    return {MoreProfileDetails::Kind::rows,
            markLast({
                {QStringLiteral("Store Name"), orElse(s.operatorStoreName, QStringLiteral("My Agrovet Store")), QStringLiteral("store")},
                {QStringLiteral("Store ID"), orElse(s.operatorStoreId, kDash), QStringLiteral("badge")},
                {QStringLiteral("Operator Name"), orElse(s.sessionName, QStringLiteral("Agrovet Operator")), QStringLiteral("person")},
                {QStringLiteral("Store Phone"), phone, QStringLiteral("phone")},
                {QStringLiteral("Location / Town"), orElse(s.operatorStoreLocation, QStringLiteral("Main Branch")), QStringLiteral("map")},
                {QStringLiteral("Operating Hours"), orElse(s.operatorStoreHours, QStringLiteral("8:00 AM - 6:00 PM")), QStringLiteral("history")},
            }),
            {}};
}

// A missing key and a stored null both come back as an empty string, so callers need a single
// emptiness test to choose their placeholder.
QString mapText(const QVariantMap &map, const char *key)
{
    const QVariant v = map.value(QLatin1String(key));
    if (!v.isValid() || v.isNull())
        return {};
    return v.toString();
}

// The map is the facility row overlaid with the operator's registration. The dryMill flag changes
// labels and fixes the commodity text, while the other values come from the same sources for both
// kinds of facility.
MoreProfileDetails aggregatorRows(AppState &s, const QVariantMap &map, bool dryMill)
{
    QString capacity = kNotRecorded;
    const QVariant cap = map.value(QStringLiteral("storage_capacity_mt"));
    bool numeric = false;
    const double capValue = cap.toDouble(&numeric);
    // Numeric text such as "12.5" converts too, while "n/a" clears the flag and leaves "Not
    // recorded". Null is tested separately so that it cannot appear as a capacity of zero.
    if (cap.isValid() && !cap.isNull() && numeric)
        capacity = formatWholeOrOneDecimal(capValue) + QStringLiteral(" MT");
    QString commodity;
    if (dryMill) {
        commodity = QStringLiteral("Coffee (Parchment, Hulling & Green Grades)");
    } else {
        const QVariant list = map.value(QStringLiteral("commodities"));
        // A JSON array becomes a QVariantList, but a QStringList is accepted as well. Coffee and
        // Maize are joined as "Coffee, Maize"; a value of another type, or none, reads "Not
        // recorded".
        if (list.typeId() == QMetaType::QVariantList || list.typeId() == QMetaType::QStringList) {
            QStringList items;
            for (const QVariant &v : list.toList())
                items.append(v.toString());
            commodity = items.join(QStringLiteral(", "));
        } else {
            commodity = kNotRecorded;
        }
    }
    // The session name stands in when the key is absent or null, not when the stored name is an
    // empty string.
    const QString owner = map.contains(QStringLiteral("owner_name")) && !map.value(QStringLiteral("owner_name")).isNull()
                              ? mapText(map, "owner_name")
                              : s.sessionName;
    // The type is checked before the value because toBool() would also turn numbers and most
    // non-empty text into true. Anything but a real boolean true therefore shows as inactive.
    const bool active = map.value(QStringLiteral("active")).typeId() == QMetaType::Bool
                        && map.value(QStringLiteral("active")).toBool();
    auto orNot = [](const QString &v) { return v.isEmpty() ? kNotRecorded : v; };
    return {MoreProfileDetails::Kind::rows,
            markLast({
                {dryMill ? QStringLiteral("Plant / Mill Manager") : QStringLiteral("Hub Manager"), owner, QStringLiteral("person")},
                {QStringLiteral("Phone Number"), orNot(s.sessionPhone), QStringLiteral("phone")},
                {dryMill ? QStringLiteral("Mill Facility ID") : QStringLiteral("Facility ID"), orNot(mapText(map, "facility_id")), QStringLiteral("badge")},
                {QStringLiteral("Region / County"), orNot(mapText(map, "county")), QStringLiteral("map")},
                {dryMill ? QStringLiteral("Milling & Storage capacity") : QStringLiteral("Registered capacity"), capacity, QStringLiteral("inventory")},
                {QStringLiteral("Commodity"), commodity, QStringLiteral("eco")},
                {dryMill ? QStringLiteral("Facility Status") : QStringLiteral("Hub status"),
                 active ? QStringLiteral("Active") : QStringLiteral("Inactive"), QStringLiteral("verified")},
            }),
            {}};
}

MoreProfileDetails exporterRows(AppState &s, const QVariantMap &map)
{
    // The exporter load puts one application row under "latest", or an empty map when there are
    // none. Parsing thus gets a map in both cases, and empty fields turn into placeholders row by
    // row.
    const ExporterMoreProfile p = ExporterMoreProfile::fromApplicationMap(map.value(QStringLiteral("latest")).toMap());
    auto tr = [](const char *key) { return L10n::tr(QString::fromLatin1(key)); };
    return {MoreProfileDetails::Kind::rows,
            markLast({
                {tr("more_exporter_org_name"), p.organisationTitle(s.sessionName), QStringLiteral("business")},
                {tr("more_exporter_registration_number"), ExporterMoreProfile::displayOrNotRecorded(p.registrationNumber), QStringLiteral("badge")},
                {tr("more_exporter_registered_address"), ExporterMoreProfile::displayOrNotRecorded(p.registeredAddress), QStringLiteral("map")},
                {tr("more_exporter_warehouse_name"), ExporterMoreProfile::displayOrNotRecorded(p.warehouseName), QStringLiteral("warehouse")},
                {tr("more_exporter_warehouse_code"), ExporterMoreProfile::displayOrNotRecorded(p.warehouseCode), QStringLiteral("qr_scanner")},
                {tr("more_exporter_warehouse_address"), ExporterMoreProfile::displayOrNotRecorded(p.warehouseAddress), QStringLiteral("map")},
                {tr("more_exporter_storage_capacity"), p.storageCapacityLabel(), QStringLiteral("inventory")},
                {tr("more_exporter_warehouse_status"), ExporterMoreProfile::displayOrNotRecorded(p.warehouseStatus), QStringLiteral("verified")},
                {tr("more_exporter_application_status"),
                 p.applicationStatusLabel(AccessStates::name(s.exporterAccessState())), QStringLiteral("assignment")},
                {tr("more_exporter_contact_phone"), s.sessionPhone.isEmpty() ? kNotRecorded : s.sessionPhone, QStringLiteral("phone")},
            }),
            {}};
}

// Removes the first occurrence wherever it stands and leaves later ones: "Bad state: X" becomes
// "X", and text without the prefix comes back unchanged.
QString stripFirst(QString text, const QString &prefix)
{
    const int at = text.indexOf(prefix);
    if (at >= 0)
        text.remove(at, prefix.size());
    return text;
}

} // namespace

namespace MoreProfileDetailsBuilder {

// Does not wait for the backend. Asking a provider joins the cached load or starts one, and an
// unfinished load gives the loading kind, so the caller has to build again once the load emits
// finished.
MoreProfileDetails build(AppState &state, MoreProfileProviders &providers)
{
    switch (state.currentRole) {
    case UserRole::farmer: return farmerRows(state);
    case UserRole::agrovet: return agrovetRows(state);
    case UserRole::aggregator: {
        const bool dryMill = state.activePrimaryFacilityType == QLatin1String("dry_mill");
        const auto load = providers.hubDashboardLoad();
        // Has to be tested before the value, which is empty both while the load runs and after it
        // has failed.
        if (!load->isDone())
            return {MoreProfileDetails::Kind::loading, {}, {}};
        if (load->value())
            return aggregatorRows(state, *load->value(), dryMill);
        // A finished load without a value is a failed one, so its error text completes the
        // message.
        const QString lead = dryMill ? QStringLiteral("Live dry mill facility details are unavailable. ")
                                     : QStringLiteral("Live collection-hub details are unavailable. ");
        return {MoreProfileDetails::Kind::unavailable, {},
                lead + stripFirst(load->errorText(), QStringLiteral("Bad state: "))};
    }
    case UserRole::exporter: {
        const auto load = providers.exporterProfileLoad();
        if (!load->isDone())
            return {MoreProfileDetails::Kind::loading, {}, {}};
        if (load->value())
            return exporterRows(state, *load->value());
        return {MoreProfileDetails::Kind::unavailable, {},
                QStringLiteral("Exporter organisation details are unavailable. ") + load->errorText()};
    }
    }
    // Reached only with a role outside the four cases; the result is the rows kind with no rows.
    return {};
}

} // namespace MoreProfileDetailsBuilder
