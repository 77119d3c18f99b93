#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <QtCore/QLoggingCategory>

#include <optional>

// "[AggregatorVerification] …" lines of the application and its wizard.
Q_DECLARE_LOGGING_CATEGORY(lcAggregatorVerification)

// Pure rules of the aggregator facility registration wizard: its option lists, its
// validation and what a stored application fills in. No widgets, no backend.
namespace AggregatorRegistrationRules {

struct FacilityType {
    QString value;
    QString title;
    QString description;
};
// collection_hub, wet_mill, dry_mill, in this order.
const QList<FacilityType> &facilityTypes();
bool isFacilityType(const QString &value);

const QStringList &countries();      // 13, "Other" last
const QStringList &entityTypes();    // 4
const QStringList &commodityChoices(); // 6
inline const QString kOtherCountry = QStringLiteral("Other");
inline const QString kDefaultCountry = QStringLiteral("Kenya");

// Step titles of the indicator: "Identity", "Location", "Capacity", "Permits".
const QStringList &stepTitles();
// "Step 2 of 4: Location".
QString stepChipText(int step);

// The capacity in metric tons: the trimmed text as a number of 0 or more; none for text
// that is not such a number.
std::optional<double> parseCapacity(const QString &text);
// The capacity field's message: "Capacity required" when blank, "Enter the capacity as a
// number of metric tons" when it is not a number; none when it is accepted.
std::optional<QString> capacityError(const QString &text);

// What a stored application gives the wizard's fields. A field of none keeps the
// wizard's current value.
struct Prefill {
    std::optional<QString> businessName;
    std::optional<QString> managerName;
    std::optional<QString> capacity;
    std::optional<QString> kraPin;
    std::optional<QString> permitNumber;
    std::optional<QString> region;
    std::optional<QString> country;      // one of countries()
    std::optional<QString> otherCountry; // with country "Other"
    std::optional<QString> facilityType;
    QStringList commodities; // the stored ones the wizard offers, in their order
};
Prefill prefillFrom(const QVariantMap &application);

// The country the county text carries: the trimmed other-country text for "Other".
QString chosenCountry(const QString &country, const QString &otherCountry);

} // namespace AggregatorRegistrationRules
