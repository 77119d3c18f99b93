/*
 * Turns registration rows into wizard fields and decides, from the fields alone, what may be
 * saved, left or submitted. Data comes in through readSnapshot, is compared with the typed values
 * by draftDiffers, and is judged step by step in stepMessage, which auditFailure runs again as a
 * whole before submission. Each capacity check, comparison and preview goes through parseCapacity,
 * so they agree on what counts as a number. The functions share no state and depend only on their
 * arguments, so they may be called in any order.
 */
#include "services/exporter/exporter_registration_rules.h"

#include "services/exporter/exporter_values.h"
#include "utils/json_numbers.h"
#include "utils/number_text.h"

#include <cmath>

namespace ExporterRegistrationRules {

namespace {

// A missing key and a null value both give `absent`. A text that is present but empty is returned
// as it is, so an empty country code does not become "KE".
QString snapshotText(const QVariantMap &row, const char *key, const QString &absent)
{
    const QString name = QString::fromLatin1(key);
    if (!row.contains(name) || row.value(name).isNull())
        return absent;
    return ExporterValues::plainText(row.value(name));
}

// Counts UTF-16 units, as QString::size does, so a character outside the basic plane counts as
// two.
qsizetype trimmedLength(const QString &text)
{
    return text.trimmed().size();
}

} // namespace

// The integer test comes first, so integers skip the floating-point path. 150000 and 150000.0 both
// read "150000", while 1250.26 reads "1250.3". ExporterValues::plainText would show the second as
// "150000.0", which is why reals are handled here.
QString capacityText(const QVariant &value)
{
    if (const std::optional<qint64> whole = JsonNumbers::heldInteger(value))
        return QString::number(*whole);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::trunc(d))
            return QString::number(qint64(d));
        return QString::number(d, 'f', 1);
    }
    default:
        // A capacity that arrives as text keeps its own digits and is not rounded to one decimal.
        return ExporterValues::plainText(value);
    }
}

// `current` supplies only the capacity. Any other field the row lacks is reset to its default and
// does not keep what was typed, so a caller that assigns the whole result replaces those fields.
Snapshot readSnapshot(const QVariantMap &row, const ExporterRegistrationFields &current)
{
    Snapshot out;
    out.fields.countryCode = snapshotText(row, "country_code", QStringLiteral("KE"));
    out.fields.jurisdiction = snapshotText(row, "regulatory_jurisdiction_code", QString());
    out.fields.legalName = snapshotText(row, "legal_name", QString());
    out.fields.registrationNumber = snapshotText(row, "registration_number", QString());
    out.fields.registeredAddress = snapshotText(row, "registered_address", QString());
    out.fields.depotName = snapshotText(row, "warehouse_name", QString());
    out.fields.depotCode = snapshotText(row, "warehouse_code", QString());
    out.fields.depotAddress = snapshotText(row, "warehouse_address", QString());
    const QVariant capacity = row.value(QStringLiteral("declared_storage_capacity_kg"));
    // QVariantMap::value gives an invalid variant for a missing key, so a missing and a null
    // capacity both count as absent here.
    out.hasCapacity = capacity.isValid() && !capacity.isNull();
    out.fields.capacity = out.hasCapacity ? capacityText(capacity) : current.capacity;
    const QString draft = ExporterValues::plainText(row.value(QStringLiteral("draft_id")));
    // An empty id leaves draftId unset, so a caller needs to test only the optional.
    if (!draft.isEmpty())
        out.draftId = draft;
    return out;
}

std::optional<double> parseCapacity(const QString &text)
{
    return NumberText::finiteReal(text);
}

// Stricter than stepMessage, which only asks that the texts are not blank: a legal name "Ab"
// passes the step but fails here with 2 of 3 characters. The registration number is not checked in
// either place, so it may stay empty.
bool hasCompleteOrganisationAndWarehouseFields(const ExporterRegistrationFields &f)
{
    const std::optional<double> capacity = parseCapacity(f.capacity);
    return trimmedLength(f.legalName) >= 3 && trimmedLength(f.countryCode) == 2 && trimmedLength(f.jurisdiction) >= 2
        && trimmedLength(f.registeredAddress) >= 5 && trimmedLength(f.depotName) >= 3 && trimmedLength(f.depotCode) >= 2
        && trimmedLength(f.depotAddress) >= 5 && capacity && *capacity > 0;
}

// Normalises both sides the way createOrUpdateExporterApplicationDraft does before sending, so
// stray spaces or a lower-case country do not count as a change. Capacities are compared as parsed
// numbers: two spellings of one number are equal, and so are two texts that both fail to parse.
bool draftDiffers(const ExporterRegistrationFields &sent, const ExporterRegistrationFields &typed)
{
    auto same = [](const QString &a, const QString &b) { return a.trimmed() == b.trimmed(); };
    return sent.countryCode.trimmed().toUpper() != typed.countryCode.trimmed().toUpper()
        || !same(sent.jurisdiction, typed.jurisdiction) || !same(sent.legalName, typed.legalName)
        || !same(sent.registrationNumber, typed.registrationNumber)
        || !same(sent.registeredAddress, typed.registeredAddress) || !same(sent.depotName, typed.depotName)
        || !same(sent.depotCode, typed.depotCode) || !same(sent.depotAddress, typed.depotAddress)
        || parseCapacity(sent.capacity) != parseCapacity(typed.capacity);
}

// Looks only at the step it is given; earlier steps are not checked again. Minimum lengths are
// left to auditFailure, so a step may be left with a text that is still too short to submit.
std::optional<QString> stepMessage(Step step, const ExporterRegistrationFields &f, bool documentsClean)
{
    const QString incomplete = QStringLiteral("Complete all required fields before continuing.");
    switch (step) {
    case Step::organisation:
        if (f.legalName.trimmed().isEmpty() || f.countryCode.trimmed().isEmpty() || f.jurisdiction.trimmed().isEmpty()
            || f.registeredAddress.trimmed().isEmpty())
            return incomplete;
        return std::nullopt;
    case Step::depot: {
        if (f.depotName.trimmed().isEmpty() || f.depotCode.trimmed().isEmpty() || f.depotAddress.trimmed().isEmpty()
            || f.capacity.trimmed().isEmpty())
            return incomplete;
        // Blank text has already been answered above, so this message is for a capacity that was
        // typed but does not parse, or is zero or negative, such as "0".
        const std::optional<double> capacity = parseCapacity(f.capacity);
        if (!capacity || !(*capacity > 0))
            return QStringLiteral("Enter a valid storage capacity above zero.");
        return std::nullopt;
    }
    case Step::documents:
        if (!documentsClean)
            return QStringLiteral("Upload and verify all required statutory documents before continuing.");
        return std::nullopt;
    // The audit step has no rule of its own here; auditFailure is what decides whether the
    // application may go.
    case Step::audit:
        return std::nullopt;
    }
    // Each enumerator returns inside the switch, so this is reached only by a value cast from
    // outside the enum.
    return std::nullopt;
}

// The order decides which message the user sees when several things are wrong. Steps come first
// because their messages are more specific; the length rule follows, and the documents come last.
std::optional<QString> auditFailure(const ExporterRegistrationFields &fields, bool documentsClean)
{
    if (auto message = stepMessage(Step::organisation, fields, documentsClean))
        return message;
    if (auto message = stepMessage(Step::depot, fields, documentsClean))
        return message;
    // Catches what the two steps let through: a depot code "A" is not blank, so the depot step
    // passes, but it is shorter than 2 characters and stops here.
    if (!hasCompleteOrganisationAndWarehouseFields(fields))
        return QStringLiteral("Complete all required fields before continuing.");
    return stepMessage(Step::documents, fields, documentsClean);
}

// For 2500.5 kg the text reads "Calculated Storage: 2.5 Metric Tons (2500.5 kg)": the tonnes are
// rounded to one decimal, the kilograms are not.
std::optional<QString> capacityPreview(const QString &capacity)
{
    const std::optional<double> kg = parseCapacity(capacity);
    if (!kg || !(*kg > 0))
        return std::nullopt;
    return QStringLiteral("Calculated Storage: ") + QString::number(*kg / 1000.0, 'f', 1) + QStringLiteral(" Metric Tons (")
        + ExporterValues::realText(*kg) + QStringLiteral(" kg)");
}

// Unlike capacityPreview this always gives a line: "abc" reads "abc kg (0.0 MT)". The kilograms
// are the typed text itself, not the parsed number.
QString declaredCapacityLine(const QString &capacity)
{
    const double kg = parseCapacity(capacity).value_or(0);
    return capacity + QStringLiteral(" kg (") + QString::number(kg / 1000.0, 'f', 1) + QStringLiteral(" MT)");
}

QString stepTitle(Step step)
{
    switch (step) {
    case Step::organisation: return QStringLiteral("Legal Organisation");
    case Step::depot: return QStringLiteral("Export Depot & Storage");
    case Step::documents: return QStringLiteral("Compliance Vault");
    case Step::audit: return QStringLiteral("Pre-submission Audit");
    }
    return {};
}

// The number in each title is the enumerator's value plus one, so reordering the steps means
// changing these texts too.
QString cardTitle(Step step)
{
    switch (step) {
    case Step::organisation: return QStringLiteral("1. Exporter Organisation");
    case Step::depot: return QStringLiteral("2. Primary Export Depot");
    case Step::documents: return QStringLiteral("3. Compliance Document Vault");
    case Step::audit: return QStringLiteral("4. Pre-submission Audit");
    }
    return {};
}

QString cardSubtitle(Step step)
{
    switch (step) {
    case Step::organisation: return QStringLiteral("Official business identity used for licences and export documentation.");
    case Step::depot: return QStringLiteral("The designated coffee receiving and consolidation warehouse.");
    case Step::documents: return QStringLiteral("Upload required statutory documents for compliance verification.");
    case Step::audit: return QStringLiteral("Verify organisation profile and uploaded certificates before review.");
    }
    return {};
}

} // namespace ExporterRegistrationRules
