/*
 * Turns facility rows, held as QVariantMap, and text typed into dialogs into the strings, pills,
 * colours and yes/no answers of a readiness screen. The functions keep no state between calls; a
 * result depends on the arguments and, where date-times are turned into days, on the machine's
 * time zone. evaluate() runs the six checks, ReadinessChecks counts them into a score and
 * percentText() prints it. Row fields are read through isTrue(), valueText() and
 * readinessNumber(), so a missing or oddly typed field ends in a fallback instead of an error. The
 * input checks parse with parseDecimal() and answer nullopt for input that must not be sent.
 */
#include "services/readiness/readiness_rules.h"

#include "utils/json_numbers.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTime>

#include <algorithm>
#include <cmath>

namespace ReadinessRules {

namespace {

// A number read from a row; `fallback` when absent or not a number.
double readinessNumber(const QVariant &value, double fallback)
{
    if (JsonNumbers::holdsNumber(value))
        return value.toDouble();
    // Numbers that arrive as text count too: " 60 " gives 60, while "60 kg" does not parse as a
    // whole and gives the fallback.
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return fallback;
}

QString readinessWhole(double value)
{
    // std::round takes halves away from zero, so 62.5 reads "63"; the 'f' format keeps large
    // weights out of exponent notation.
    return QString::number(std::round(value), 'f', 0);
}

QString readinessPlural(qsizetype count, const char *singular, const char *pluralSuffix)
{
    QString text = QString::number(count) + QLatin1Char(' ') + QLatin1String(singular);
    // The suffix goes on for every count but 1, zero included: 2 with "batch" and "es" gives "2
    // batches".
    if (count != 1)
        text += QLatin1String(pluralSuffix);
    return text;
}

} // namespace

QRgb statusColour(Status status)
{
    switch (status) {
    case Status::ready:
        return kReadyGreen;
    case Status::setUp:
        return kSetUpAmber;
    case Status::missing:
        return kMissingRed;
    }
    // The switch has no default, which lets a compiler warn when a new Status is left out; this
    // return serves a value cast from outside the enumerators.
    return kMissingRed;
}

bool isTrue(const QVariant &value)
{
    // The type test comes first because toBool() alone would also turn a number 1 or the text
    // "true" into true.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    // Fifteen significant digits hide binary rounding noise, so a stored 0.1 + 0.2 reads "0.3".
    // From 1e15 up the 'g' format switches to an exponent.
    if (JsonNumbers::holdsNumber(value))
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

std::optional<double> parseDecimal(const QString &text)
{
    bool ok = false;
    // The C locale makes "12.5" parse the same way whatever the regional settings of the machine
    // are.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // The parser can accept words such as "inf" and "nan". Callers test with "<= 0", which is
    // false for NaN, so a NaN let through here would count as a positive weight.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// ---- Dates ----

QString dateText(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QDate> parseDateText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QDate day = QDate::fromString(trimmed, Qt::ISODate);
    if (day.isValid())
        return day;
    const QDateTime moment = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (moment.isValid())
        return moment.toLocalTime().date();
    return std::nullopt;
}

QString calibrationExpiryUtcText(const QDate &day, const QTimeZone &zone)
{
    // The expiry is placed at the very end of the day, so the calibration stays good through the
    // whole day that was picked.
    const QDateTime endOfDay(QDate(day.year(), day.month(), day.day()), QTime(23, 59, 59, 999), zone);
    // The format pattern writes no zone mark, so the "Z" is added by hand; it is true only because
    // toUTC() ran first.
    return endOfDay.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

std::optional<QDate> calibrationDayOfRecord(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    // Read as a moment first, because the day written in a UTC stamp can differ from the local
    // one. At UTC-5, 5 March is stored by calibrationExpiryUtcText() as 2026-03-06T04:59:59.999Z,
    // and only the conversion to local time brings back 5 March.
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (moment.isValid())
        return moment.toLocalTime().date();
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid())
        return day;
    return std::nullopt;
}

// ---- The six checks ----

int ReadinessChecks::passed() const
{
    // Each bool adds 0 or 1, so the result runs from 0 to 6. A check added here also needs the
    // divisor in score() raised.
    return int(scale) + int(calibration) + int(printer) + int(qualityPolicy) + int(storage) + int(packaging);
}

double ReadinessChecks::score() const
{
    // The divisor is a double on purpose: with integers, 3 of 6 would give 0 and not 0.5.
    return passed() / 6.0;
}

bool scaleIdentifierValid(const QString &identifier)
{
    // Blanks at the ends do not count toward the three characters: " AB " fails and "SC1" passes.
    return identifier.trimmed().size() >= 3;
}

bool calibrationValid(const QString &text, const QDate &today)
{
    const std::optional<QDate> day = parseDateText(text);
    // Text that does not parse fails the check, and the expiry day itself still passes, in step
    // with the end-of-day stamp of calibrationExpiryUtcText().
    return day && *day >= today;
}

int activeBagTypeCount(const QList<QVariantMap> &bagTypes)
{
    return int(std::count_if(bagTypes.cbegin(), bagTypes.cend(), [](const QVariantMap &row) {
        // A row with no flag counts as inactive here, the opposite of how usableStorageIds()
        // treats a missing mark.
        return isTrue(row.value(QStringLiteral("active_at_facility")));
    }));
}

ReadinessChecks evaluate(const ReadinessInputs &inputs, const QDate &today)
{
    ReadinessChecks checks;
    checks.scale = scaleIdentifierValid(inputs.scaleIdentifier);
    checks.calibration = calibrationValid(inputs.calibrationText, today);
    checks.printer = inputs.qrLabelPrinterReady;
    checks.qualityPolicy = inputs.hasQualityPolicy;
    // Only the number of locations is known here, so one location is enough whatever its capacity
    // or active mark.
    checks.storage = inputs.storageLocationCount > 0;
    checks.packaging = activeBagTypeCount(inputs.bagTypes) > 0;
    return checks;
}

QString percentText(double score)
{
    // A small margin keeps 6/6 (and 3/6) from reading one point low through rounding.
    const double clamped = std::clamp(score, 0.0, 1.0);
    // The fraction is cut, not rounded, so "100%" is kept for a full score: 5 of 6 is 83.33 and
    // reads "83%", and 0.999 would read "99%".
    return QString::number(int(std::trunc(clamped * 100.0 + 1e-9))) + QLatin1Char('%');
}

// ---- Equipment, currency and policy panels ----

QString scaleSubtitle(const QString &identifier, const QString &expiryText, bool identifierValid)
{
    if (!identifierValid)
        return QStringLiteral("No scale registered");
    return QStringLiteral("ID: ") + identifier + QStringLiteral(" • Expires ") + expiryText;
}

Pill scalePill(bool identifierValid, bool calibrationValid)
{
    if (identifierValid && calibrationValid)
        return {QStringLiteral("Valid"), Status::ready};
    // Reached when the calibration check failed for whatever reason, so an empty or unreadable
    // date also reads "Expired" once an identifier is set.
    if (identifierValid)
        return {QStringLiteral("Expired"), Status::missing};
    return {QStringLiteral("Not Set"), Status::missing};
}

QString printerSubtitle(bool qrLabelPrinterReady, bool intakeReceiptAutoPrint)
{
    // Auto-print is tested first and hides the label printer's state in this line; printerPill()
    // still shows that state.
    if (intakeReceiptAutoPrint)
        return QStringLiteral("Intake receipts auto-print when devices are configured");
    if (qrLabelPrinterReady)
        return QStringLiteral("Label printer marked ready");
    return QStringLiteral("Label printer offline");
}

Pill printerPill(bool qrLabelPrinterReady)
{
    if (qrLabelPrinterReady)
        return {QStringLiteral("Ready"), Status::ready};
    // An offline printer is amber, not red like a missing scale or policy, though it fails its
    // check in evaluate() all the same.
    return {QStringLiteral("Offline"), Status::setUp};
}

QStringList offeredCurrencyCodes()
{
    return {QStringLiteral("KES"), QStringLiteral("UGX"), QStringLiteral("TZS"),
            QStringLiteral("RWF"), QStringLiteral("ETB"), QStringLiteral("USD")};
}

QString shownCurrencyCode(const QString &code)
{
    // The match is exact, including letter case, so "ugx" is not found and shows as "KES".
    return offeredCurrencyCodes().contains(code) ? code : QStringLiteral("KES");
}

QString currencySubtitle(const QString &code)
{
    return QStringLiteral("Amounts across finance, credit, and contracts display as ") + code;
}

QString qualityPolicySubtitle(const std::optional<QVariantMap> &policy)
{
    if (!policy)
        return QStringLiteral("No active facility intake policy");
    // With 8, 12.5 and 2 this reads "Moisture: 8%–12.5% • Trash: ≤2%". A field the policy lacks
    // leaves nothing before its percent sign.
    return QStringLiteral("Moisture: ") + valueText(policy->value(QStringLiteral("min_moisture_percent")))
        + QStringLiteral("%–") + valueText(policy->value(QStringLiteral("max_moisture_percent")))
        + QStringLiteral("% • Trash: ≤") + valueText(policy->value(QStringLiteral("max_foreign_matter_percent")))
        + QLatin1Char('%');
}

Pill qualityPolicyPill(bool hasPolicy)
{
    if (hasPolicy)
        return {QStringLiteral("Active"), Status::ready};
    return {QStringLiteral("No Policy"), Status::missing};
}

bool autoLottingOn(const std::optional<QVariantMap> &rule)
{
    // No rule, and a rule whose flag is absent, both count as off. autoLottingPrefill() reads an
    // absent flag as on, so the two must not be swapped.
    return rule && isTrue(rule->value(QStringLiteral("enabled")));
}

QString autoLottingSubtitle(const std::optional<QVariantMap> &rule)
{
    // This return also guards the dereferences below, since autoLottingOn() is true only when a
    // rule exists.
    if (!autoLottingOn(rule))
        return QStringLiteral("Manual lotting");
    return QStringLiteral("Target: ") + valueText(rule->value(QStringLiteral("target_lot_weight_kg")))
        + QStringLiteral(" kg • Cycle: ")
        + (isTrue(rule->value(QStringLiteral("daily_cycle"))) ? QStringLiteral("Daily") : QStringLiteral("Continuous"));
}

Pill autoLottingPill(const std::optional<QVariantMap> &rule)
{
    if (autoLottingOn(rule))
        return {QStringLiteral("Enabled"), Status::ready};
    return {QStringLiteral("Disabled"), Status::setUp};
}

QString heroEyebrow(bool dryMill)
{
    return dryMill ? QStringLiteral("DRY MILL FACILITY READINESS") : QStringLiteral("COLLECTION HUB READINESS");
}

QString heroFacilityName(const QString &name)
{
    // Blanks matter only for the test; a name that has other characters is returned with its outer
    // blanks.
    return name.trimmed().isEmpty() ? QStringLiteral("Operational Facility") : name;
}

QString businessNameOrDefault(const std::optional<QVariantMap> &aggregatorEnrollment, bool dryMill)
{
    if (aggregatorEnrollment) {
        const QVariant name = aggregatorEnrollment->value(QStringLiteral("business_name"));
        // An empty business name still wins over the facility kind here; heroFacilityName() is
        // what replaces a blank name when it is given one.
        if (name.isValid() && !name.isNull())
            return name.toString();
    }
    return dryMill ? QStringLiteral("Commercial Dry Mill") : QStringLiteral("Collection Hub");
}

// ---- List panels ----

QString coffeeFormsSubtitle(const QList<QVariantMap> &forms)
{
    const qsizetype enabled = std::count_if(forms.cbegin(), forms.cend(), [](const QVariantMap &form) {
        return isTrue(form.value(QStringLiteral("enabled")));
    });
    // The count looks at the enabled flag alone, so a form that still lacks a policy is included,
    // although anyCoffeeFormReceives() would refuse it.
    if (enabled == 0)
        return QStringLiteral("Enable forms and activate their intake policies before receiving Coffee.");
    return readinessPlural(enabled, "form", "s") + QStringLiteral(" enabled for reception");
}

bool anyCoffeeFormReceives(const QList<QVariantMap> &forms)
{
    return std::any_of(forms.cbegin(), forms.cend(), [](const QVariantMap &form) {
        return isTrue(form.value(QStringLiteral("enabled"))) && coffeeFormPolicy(form).has_value();
    });
}

QString readinessCaption(bool formsReceive)
{
    return formsReceive ? QStringLiteral("Ready") : QStringLiteral("Forms off");
}

std::optional<QVariantMap> coffeeFormPolicy(const QVariantMap &form)
{
    const QVariant policy = form.value(QStringLiteral("policy"));
    // Any nested map counts as a policy, even an empty one; null, absent or differently typed
    // values mean there is none.
    if (policy.typeId() == QMetaType::QVariantMap)
        return policy.toMap();
    return std::nullopt;
}

QString coffeeFormRowSubtitle(const QVariantMap &form)
{
    // Disabled is tested first, so a form that is off does not mention the policy it may still
    // hold.
    if (!isTrue(form.value(QStringLiteral("enabled"))))
        return QStringLiteral("Disabled for reception");
    const std::optional<QVariantMap> policy = coffeeFormPolicy(form);
    if (policy)
        return QStringLiteral("Policy v") + valueText(policy->value(QStringLiteral("version"))) + QStringLiteral(" active");
    return QStringLiteral("A policy is required before reception");
}

bool coffeeFormOffersActivation(const QVariantMap &form)
{
    // An enabled form either satisfies anyCoffeeFormReceives() or is offered activation, never
    // both, because the two tests differ only in the policy.
    return isTrue(form.value(QStringLiteral("enabled"))) && !coffeeFormPolicy(form);
}

QString legacyReviewSubtitle(qsizetype batchCount)
{
    if (batchCount == 0)
        return QStringLiteral("No received Coffee batches require a form correction.");
    return readinessPlural(batchCount, "batch", "es") + QStringLiteral(" require evidence-backed form correction.");
}

QString legacyBatchTitle(const QVariantMap &batch)
{
    const QString id = valueText(batch.value(QStringLiteral("batch_id")));
    return id.isEmpty() ? QStringLiteral("Unknown batch") : id;
}

QString legacyBatchSubtitle(const QVariantMap &batch)
{
    QString plot = valueText(batch.value(QStringLiteral("plot_name")));
    // Each part has its own placeholder, so a row with neither field still reads "Unknown plot • —
    // kg".
    if (plot.isEmpty())
        plot = QStringLiteral("Unknown plot");
    QString weight = valueText(batch.value(QStringLiteral("weight")));
    if (weight.isEmpty())
        weight = QStringLiteral("—");
    return plot + QStringLiteral(" • ") + weight + QStringLiteral(" kg");
}

QString bagTypesSubtitle(const QList<QVariantMap> &bagTypes)
{
    const int active = activeBagTypeCount(bagTypes);
    if (active == 0)
        return QStringLiteral("No active bag type configured");
    return readinessPlural(active, "active type", "s") + QStringLiteral(" configured");
}

QString bagTypeTitle(const QVariantMap &bagType)
{
    const QString name = valueText(bagType.value(QStringLiteral("display_name")));
    return name.isEmpty() ? QStringLiteral("Standard bag") : name;
}

QString bagTypeLoadText(const QVariantMap &bagType)
{
    return readinessWhole(readinessNumber(bagType.value(QStringLiteral("standard_weight_kg")), 0))
        + QStringLiteral(" kg standard load");
}

QString storageLocationTitle(const QVariantMap &location)
{
    const QString code = valueText(location.value(QStringLiteral("location_code")));
    return code.isEmpty() ? QStringLiteral("Unknown Bin") : code;
}

QString storageOccupancyText(const QVariantMap &location)
{
    const double occupancy = readinessNumber(location.value(QStringLiteral("current_occupancy_kg")), 0);
    // The 50000 assumed for a missing capacity must match the one in storageFill(), or the text
    // and the bar would disagree.
    const double capacity = readinessNumber(location.value(QStringLiteral("capacity_kg")), 50000);
    return readinessWhole(occupancy) + QStringLiteral(" / ") + readinessWhole(capacity) + QStringLiteral(" kg");
}

double storageFill(const QVariantMap &location)
{
    const double occupancy = readinessNumber(location.value(QStringLiteral("current_occupancy_kg")), 0);
    const double capacity = readinessNumber(location.value(QStringLiteral("capacity_kg")), 50000);
    // Written as a negation so that NaN is caught together with zero and negative capacities
    // before the division.
    if (!(capacity > 0))
        return 0;
    // An overfull bin of 60000 kg in 50000 gives 1.2 and is held at 1; a negative occupancy gives
    // 0.
    return std::clamp(occupancy / capacity, 0.0, 1.0);
}

QRgb storageFillColour(double fill)
{
    // The limit itself is red: 42500 of 50000 kg is 0.85.
    return fill >= 0.85 ? kMissingRed : kReadyGreen;
}

QStringList usableStorageIds(const QList<QVariantMap> &locations)
{
    QStringList ids;
    for (const QVariantMap &location : locations) {
        const QVariant active = location.value(QStringLiteral("active"));
        // Only an explicit false drops a location; one without the mark stays usable.
        if (active.typeId() == QMetaType::Bool && !active.toBool())
            continue;
        const QString id = valueText(location.value(QStringLiteral("location_id")));
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

QList<QVariantMap> withBagTypeActive(const QList<QVariantMap> &bagTypes, const QString &bagTypeId, bool active)
{
    QList<QVariantMap> out = bagTypes;
    for (QVariantMap &row : out) {
        // Ids are compared as text, so a numeric 7 in the row matches "7". The insert adds the
        // flag where it was missing, and the caller's own list stays as it was.
        if (valueText(row.value(QStringLiteral("bag_type_id"))) == bagTypeId)
            row.insert(QStringLiteral("active_at_facility"), active);
    }
    return out;
}

// ---- Dialog prefills ----

QualityPolicyPrefill qualityPolicyPrefill(const std::optional<QVariantMap> &policy)
{
    auto field = [&policy](const char *key, const char *fallback) {
        if (policy) {
            const QString text = valueText(policy->value(QLatin1String(key)));
            // Only an empty text falls back: a stored 0 reads "0" and is kept as a real limit.
            if (!text.isEmpty())
                return text;
        }
        return QString::fromLatin1(fallback);
    };
    return {field("min_moisture_percent", "8"), field("max_moisture_percent", "12.5"),
            field("max_foreign_matter_percent", "2"), field("max_weight_variance_percent", "5")};
}

AutoLottingPrefill autoLottingPrefill(const QVariantMap &rule)
{
    // The reverse of isTrue(): absent, null and non-boolean values count as on, and only the
    // boolean false turns the switch off.
    auto onUnlessFalse = [&rule](const char *key) {
        const QVariant value = rule.value(QLatin1String(key));
        return !(value.typeId() == QMetaType::Bool && !value.toBool());
    };
    AutoLottingPrefill prefill;
    prefill.enabled = onUnlessFalse("enabled");
    prefill.dailyCycle = onUnlessFalse("daily_cycle");
    prefill.target = valueText(rule.value(QStringLiteral("target_lot_weight_kg")));
    if (prefill.target.isEmpty())
        prefill.target = QStringLiteral("1000");
    return prefill;
}

QVariantMap defaultAutoLottingRule()
{
    // These are the keys the auto-lotting texts and prefill read; this rule gives the subtitle
    // "Target: 1000 kg • Cycle: Daily".
    return {{QStringLiteral("enabled"), true},
            {QStringLiteral("target_lot_weight_kg"), 1000},
            {QStringLiteral("daily_cycle"), true}};
}

QString bagTypeDialogTitle(const QVariantMap &bagType)
{
    const QString name = valueText(bagType.value(QStringLiteral("display_name")));
    return QStringLiteral("Configure ") + (name.isEmpty() ? QStringLiteral("bag type") : name);
}

QString oneDecimal(const QVariant &value)
{
    return QString::number(readinessNumber(value, 0), 'f', 1);
}

// ---- Input checks ----

std::optional<double> newBagTypeWeight(const QString &name, const QString &weightText)
{
    const std::optional<double> weight = parseDecimal(weightText);
    // The test for a missing weight stands before the dereference and must stay there.
    if (name.trimmed().size() < 3 || !weight || *weight <= 0)
        return std::nullopt;
    return weight;
}

std::optional<BagWeights> bagWeights(const QString &standardText, const QString &tareText)
{
    const std::optional<double> standard = parseDecimal(standardText);
    if (!standard || *standard <= 0)
        return std::nullopt;
    BagWeights weights;
    weights.standard = *standard;
    // A blank tare means "not given" and stays nullopt, which differs from a typed 0. A tare that
    // is negative or does not parse refuses both weights, not just itself.
    if (!tareText.trimmed().isEmpty()) {
        const std::optional<double> tare = parseDecimal(tareText);
        if (!tare || *tare < 0)
            return std::nullopt;
        weights.tare = tare;
    }
    return weights;
}

std::optional<double> newLocationCapacity(const QString &code, const QString &capacityText)
{
    const std::optional<double> capacity = parseDecimal(capacityText);
    if (code.trimmed().size() < 2 || !capacity || *capacity <= 0)
        return std::nullopt;
    return capacity;
}

QString initialStorageMethod(const QVariantMap &location)
{
    // Any value other than exactly "bulk", a missing one included, starts the dialog on the bagged
    // choice.
    return valueText(location.value(QStringLiteral("storage_method"))) == QLatin1String("bulk")
        ? QStringLiteral("bulk")
        : QStringLiteral("bagged_packaged");
}

QString initialStoragePurpose(const QVariantMap &location)
{
    return valueText(location.value(QStringLiteral("storage_purpose"))) == QLatin1String("quarantine")
        ? QStringLiteral("quarantine")
        : QStringLiteral("standard");
}

std::optional<QString> gradeToSave(const QString &purpose, const std::optional<QString> &pickedGrade)
{
    // The purpose outranks the pick, so a grade chosen before switching to quarantine is dropped;
    // an empty pick counts as no pick.
    if (purpose == QLatin1String("quarantine") || !pickedGrade || pickedGrade->isEmpty())
        return std::nullopt;
    return pickedGrade;
}

QString removeFirst(QString text, const QString &prefix)
{
    // The match may lie anywhere in the text, not just at its start: removing "ID-" from "X-ID-7"
    // gives "X-7".
    const qsizetype at = text.indexOf(prefix);
    if (at >= 0)
        text.remove(at, prefix.size());
    return text;
}

} // namespace ReadinessRules
