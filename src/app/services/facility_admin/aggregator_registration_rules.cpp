/*
 * Supplies the registration wizard's choices, checks its capacity text and turns a stored
 * application into field values. The option lists are built once and handed out by reference, and
 * they double as the filter for stored data: prefillFrom() accepts a facility type or commodity
 * only if the matching list offers it, and moves an unlisted country to the "Other" choice.
 * Renaming an entry therefore also changes which stored applications are recognised.
 */
#include "services/facility_admin/aggregator_registration_rules.h"

#include "services/facility_admin/facility_admin_rules.h"
#include "utils/json_numbers.h"
#include "utils/number_text.h"

#include <QtCore/QLocale>

#include <cmath>

namespace AggregatorRegistrationRules {

namespace {

std::optional<QString> registrationTextOf(const QVariant &value)
{
    // An absent key and a stored null both become none, while a stored empty text remains a value
    // and so replaces what the field holds.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// The text form of a real number column: a whole value keeps its ".0" (a stored 500.0
// reads "500.0"), others their shortest digits. Qt's JSON reader hands a whole 500.0 over
// as an integer, so every number of such a column is read as the real it is.
std::optional<QString> registrationRealTextOf(const QVariant &value)
{
    if (!JsonNumbers::holdsNumber(value))
        return registrationTextOf(value);
    const double number = value.toDouble();
    // The bound keeps the cast to qint64 within range and the digits exact. A stored 12 gives
    // "12.0" and 12.5 fails the whole-number test, giving "12.5". From 1e15 upwards even whole
    // values take the shortest form below.
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
        return QString::number(qint64(number)) + QStringLiteral(".0");
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

} // namespace

const QList<FacilityType> &facilityTypes()
{
    static const QList<FacilityType> types{
        {QStringLiteral("collection_hub"), QStringLiteral("Collection hub"),
         QStringLiteral("Buying center or depot: farmer cherry intake, aggregation, and optional processing after licence "
                        "approval.")},
        {QStringLiteral("wet_mill"), QStringLiteral("Wet mill"),
         QStringLiteral("Cherry through pulping, washing, and drying to dry parchment; dispatch parchment to registered dry "
                        "mills.")},
        {QStringLiteral("dry_mill"), QStringLiteral("Dry mill"),
         QStringLiteral("Receive dry parchment waybills, hull to green coffee, QA release, and grade dispatch to marketing "
                        "storage.")},
    };
    return types;
}

bool isFacilityType(const QString &value)
{
    // The comparison is exact, so "Wet_Mill" or a value with spaces around it is not recognised.
    for (const FacilityType &type : facilityTypes())
        if (type.value == value)
            return true;
    return false;
}

const QStringList &countries()
{
    static const QStringList list{QStringLiteral("Kenya"),         QStringLiteral("Uganda"),  QStringLiteral("Tanzania"),
                                  QStringLiteral("Rwanda"),        QStringLiteral("Burundi"), QStringLiteral("South Sudan"),
                                  QStringLiteral("DR Congo"),      QStringLiteral("Ethiopia"), QStringLiteral("Nigeria"),
                                  QStringLiteral("Ghana"),         QStringLiteral("United States"),
                                  QStringLiteral("United Kingdom"), QStringLiteral("Other")};
    return list;
}

const QStringList &entityTypes()
{
    static const QStringList list{QStringLiteral("Cooperative Aggregator"), QStringLiteral("Private Produce Buying Center"),
                                  QStringLiteral("Commercial Warehouse & Depot"),
                                  QStringLiteral("Farmer Producer Organization (FPO)")};
    return list;
}

const QStringList &commodityChoices()
{
    static const QStringList list{QStringLiteral("Maize & Cereals"), QStringLiteral("Coffee Beans"),
                                  QStringLiteral("Tea Leaves"),      QStringLiteral("Dairy & Milk"),
                                  QStringLiteral("Macadamia & Nuts"), QStringLiteral("Horticulture & Fresh Produce")};
    return list;
}

const QStringList &stepTitles()
{
    static const QStringList list{QStringLiteral("Identity"), QStringLiteral("Location"), QStringLiteral("Capacity"),
                                  QStringLiteral("Permits")};
    return list;
}

QString stepChipText(int step)
{
    // The step counts from 0, and an index outside the titles leaves the part after the colon
    // empty. The 4 is written out, so it has to change together with stepTitles().
    return QStringLiteral("Step ") + QString::number(step + 1) + QStringLiteral(" of 4: ") + stepTitles().value(step);
}

std::optional<double> parseCapacity(const QString &text)
{
    const std::optional<double> value = NumberText::finiteReal(text);
    // Zero is accepted; only values below it are refused, so "-5" gives none just as unreadable
    // text does.
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

std::optional<QString> capacityError(const QString &text)
{
    // Blank text is tested first so that it gets the message about a required value and not the
    // one about a malformed number.
    if (text.trimmed().isEmpty())
        return QStringLiteral("Capacity required");
    if (!parseCapacity(text))
        return QStringLiteral("Enter the capacity as a number of metric tons");
    return std::nullopt;
}

Prefill prefillFrom(const QVariantMap &application)
{
    Prefill out;
    out.businessName = registrationTextOf(application.value(QStringLiteral("business_name")));
    out.managerName = registrationTextOf(application.value(QStringLiteral("owner_name")));
    // Capacity alone uses the real-number reading, so a whole stored figure shows with its ".0".
    out.capacity = registrationRealTextOf(application.value(QStringLiteral("storage_capacity_mt")));
    out.kraPin = registrationTextOf(application.value(QStringLiteral("kra_pin")));
    out.permitNumber = registrationTextOf(application.value(QStringLiteral("permit_number")));

    // A missing county becomes empty text here, which leaves region, country and otherCountry as
    // none.
    const QString county = registrationTextOf(application.value(QStringLiteral("county"))).value_or(QString());
    if (!county.isEmpty()) {
        const FacilityAdminRules::CountyParts parts = FacilityAdminRules::splitCounty(county);
        out.region = parts.region;
        // Only a comma shows that a country was stored. "Kiambu" sets the region and leaves the
        // country as none; "Kiambu, Uganda" sets both; "Lusaka, Zambia" sets country "Other" with
        // otherCountry "Zambia", because Zambia is not in the list.
        if (county.contains(QLatin1Char(','))) {
            if (countries().contains(parts.country) && parts.country != kOtherCountry) {
                out.country = parts.country;
            } else {
                out.country = kOtherCountry;
                out.otherCountry = parts.country;
            }
        }
    }
    // An unknown type leaves the field as none, so the wizard never receives a type it cannot
    // offer.
    const QString type = application.value(QStringLiteral("primary_facility_type")).toString();
    if (isFacilityType(type))
        out.facilityType = type;
    const QVariant stored = application.value(QStringLiteral("commodities"));
    // Both list forms are accepted; a value of another type, such as a single text, leaves the
    // commodities empty. Unlike the optional fields, this list cannot tell "not stored" from
    // "nothing usable stored".
    if (stored.metaType().id() == QMetaType::QVariantList || stored.metaType().id() == QMetaType::QStringList) {
        for (const QVariant &item : stored.toList()) {
            const QString name = item.toString().trimmed();
            // Names must match an offered choice exactly after trimming, and a repeated name is
            // kept once, at its first position.
            if (!name.isEmpty() && commodityChoices().contains(name) && !out.commodities.contains(name))
                out.commodities.append(name);
        }
    }
    return out;
}

QString chosenCountry(const QString &country, const QString &otherCountry)
{
    // For "Other" with blank text the result is empty, and FacilityAdminRules::composeCounty()
    // then writes the region alone.
    return country == kOtherCountry ? otherCountry.trimmed() : country;
}

} // namespace AggregatorRegistrationRules
