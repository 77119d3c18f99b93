/*
 * Turns a loosely typed application row into optional fields, and those fields into text for the
 * screen. Missing, null and blank texts are all reduced to an empty optional while the row is
 * read, so the label methods need only one test before they choose a fallback. The application's
 * own status takes precedence over the access state when a status label is made.
 */
#include "services/more/exporter_more_profile.h"

#include "utils/json_numbers.h"
#include "utils/key_table.h"
#include "utils/word_match.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <cmath>

namespace {

// Gives the trimmed text of a column. A missing key yields an invalid QVariant, so it ends up as
// empty just like a null; "  KE " becomes "KE" and "   " becomes empty.
std::optional<QString> textField(const QVariantMap &row, const char *key)
{
    const QVariant v = row.value(QLatin1String(key));
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    const QString text = v.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<double> numberField(const QVariantMap &row, const char *key)
{
    return JsonNumbers::realOf(row.value(QLatin1String(key)));
}

} // namespace

// The whole-number test runs before rounding, so 1999.96 is not whole and comes out as "2000.0",
// while 2000.0 comes out as "2000".
QString formatWholeOrOneDecimal(double value)
{
    if (std::floor(value) == value)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 1);
}

QString initials(const QString &name)
{
    // Splitting on runs of whitespace keeps double spaces and tabs from producing empty words:
    // "green  valley coffee" gives "GV", and the third word is ignored.
    const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    QString result = words.first().left(1);
    if (words.size() > 1)
        result += words.at(1).left(1);
    return result.toUpper();
}

// An empty row gives a profile with every field empty, which the label methods then show through
// their fallbacks.
ExporterMoreProfile ExporterMoreProfile::fromApplicationMap(const QVariantMap &row)
{
    ExporterMoreProfile p;
    if (row.isEmpty())
        return p;
    p.legalName = textField(row, "legal_name");
    p.registrationNumber = textField(row, "registration_number");
    p.registeredAddress = textField(row, "registered_address");
    p.countryCode = textField(row, "country_code");
    p.regulatoryJurisdictionCode = textField(row, "regulatory_jurisdiction_code");
    p.warehouseName = textField(row, "warehouse_name");
    p.warehouseCode = textField(row, "warehouse_code");
    p.warehouseAddress = textField(row, "warehouse_address");
    p.declaredStorageCapacityKg = numberField(row, "declared_storage_capacity_kg");
    p.warehouseStatus = textField(row, "warehouse_status");
    p.status = textField(row, "status");
    p.approvalExpiresAt = textField(row, "approval_expires_at");
    return p;
}

QString ExporterMoreProfile::organisationTitle(const QString &fallback) const
{
    // No blank check is needed for a profile built by fromApplicationMap, because textField never
    // stores an empty text.
    if (legalName)
        return *legalName;
    if (!fallback.isEmpty())
        return fallback;
    return QStringLiteral("Export organisation");
}

QString ExporterMoreProfile::displayOrNotRecorded(const std::optional<QString> &value)
{
    // Trims again because this is a static helper that accepts any optional, including one that
    // did not pass through textField.
    if (value && !value->trimmed().isEmpty())
        return value->trimmed();
    return QStringLiteral("Not recorded");
}

QString ExporterMoreProfile::storageCapacityLabel() const
{
    if (!declaredStorageCapacityKg)
        return QStringLiteral("Not recorded");
    return formatWholeOrOneDecimal(*declaredStorageCapacityKg) + QStringLiteral(" KG");
}

// A status in the row wins even when it disagrees with the access state: "pending" together with
// "verified" reads "Under review".
QString ExporterMoreProfile::applicationStatusLabel(const QString &accessStateName) const
{
    if (status)
        return humanizeStatus(*status);
    return humanizeAccessState(accessStateName);
}

QString ExporterMoreProfile::humanizeStatus(const QString &status)
{
    // Only the comparison uses the lower-cased copy; the fallback at the end works on the
    // original, so "On_Hold" is shown as "On Hold".
    const QString s = status.toLower();
    const auto is = [&s](std::initializer_list<const char *> words) { return WordMatch::isOneOf(s, words); };
    if (is({"verified", "active", "approved"}))
        return QStringLiteral("Approved");
    if (is({"submitted", "pending_verification", "pending", "under_review"}))
        return QStringLiteral("Under review");
    if (is({"rejected", "declined"}))
        return QStringLiteral("Rejected");
    if (is({"suspended", "expired", "inactive"}))
        return QStringLiteral("Suspended");
    if (is({"draft", "in_progress"}))
        return QStringLiteral("Incomplete");
    QString shown = status;
    return shown.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString ExporterMoreProfile::humanizeAccessState(const QString &name)
{
    // What each access state reads as; any other name is shown as it is.
    static constexpr struct {
        const char *key; // the access state's name
        const char *shown;
    } states[] = {{"verified", "Approved"},   {"underReview", "Under review"}, {"rejected", "Rejected"},
                  {"suspended", "Suspended"}, {"draft", "Incomplete"},         {"notStarted", "Incomplete"}};
    // A name without an entry comes back as null and is shown raw, so a new access state needs a
    // row in the table to get a readable label.
    const auto *state = KeyTable::find(states, name);
    return state ? QString::fromLatin1(state->shown) : name;
}
