#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// The nine fields of the exporter registration wizard, as typed.
struct ExporterRegistrationFields
{
    QString countryCode = QStringLiteral("KE");
    QString jurisdiction;
    QString legalName;
    QString registrationNumber;
    QString registeredAddress;
    QString depotName;
    QString depotCode;
    QString depotAddress;
    QString capacity; // kilograms, as text

    friend bool operator==(const ExporterRegistrationFields &, const ExporterRegistrationFields &) = default;
};

// The wizard's rules, apart from its widgets.
namespace ExporterRegistrationRules {

// A registration snapshot's field values (only the keys it carries): country code
// ("KE" when absent), jurisdiction, names, addresses and the capacity (left as it was
// when absent), and its non-empty draft id.
struct Snapshot
{
    ExporterRegistrationFields fields;
    bool hasCapacity = false;
    std::optional<QString> draftId;
};
Snapshot readSnapshot(const QVariantMap &row, const ExporterRegistrationFields &current);
// A capacity number as the field shows it: a whole number without decimals (150000),
// any other number with one decimal, anything else as its text.
QString capacityText(const QVariant &value);

// The capacity read as a number; none when it does not parse.
std::optional<double> parseCapacity(const QString &text);
// Legal name ≥ 3, country code exactly 2, jurisdiction ≥ 2, address ≥ 5, depot name ≥ 3,
// depot code ≥ 2, depot address ≥ 5 characters after trimming, capacity above 0.
bool hasCompleteOrganisationAndWarehouseFields(const ExporterRegistrationFields &fields);
// Whether the fields the backend holds for the draft differ from the typed ones in
// anything the draft carries (the trimmed texts, the upper-cased country, the capacity).
bool draftDiffers(const ExporterRegistrationFields &sent, const ExporterRegistrationFields &typed);

enum class Step { organisation = 0, depot = 1, documents = 2, audit = 3 };
// The amber message that keeps the wizard on `step`, or none when it may be left.
std::optional<QString> stepMessage(Step step, const ExporterRegistrationFields &fields, bool documentsClean);

// What keeps the application from being submitted: the first failing step's message
// (organisation, depot, the completeness rule, documents), or none when the audit
// passes. The audit shows "Pre-check Passed" only then.
std::optional<QString> auditFailure(const ExporterRegistrationFields &fields, bool documentsClean);

// "Calculated Storage: 150.0 Metric Tons (150000.0 kg)"; none while the capacity is not
// a number above 0.
std::optional<QString> capacityPreview(const QString &capacity);
// "{capacity} kg ({tons} MT)" with the field's text and the parsed capacity (0 when it
// does not parse) in tonnes with one decimal.
QString declaredCapacityLine(const QString &capacity);

QString stepTitle(Step step);        // "Legal Organisation" ...
QString cardTitle(Step step);        // "1. Exporter Organisation" ...
QString cardSubtitle(Step step);

} // namespace ExporterRegistrationRules
