#pragma once

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <QtGui/qrgb.h>

#include <optional>
#include <stdexcept>

// Input the facility readiness operations refuse before anything is sent; its message is
// the text the screen shows.
class ReadinessInputError : public std::invalid_argument
{
public:
    explicit ReadinessInputError(const QString &message)
        : std::invalid_argument(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The rules of the facility readiness screen that need no widget: the six checks and their
// score, the texts, pills and colours of its panels, the dialog prefills and input checks.
namespace ReadinessRules {

inline constexpr QRgb kReadyGreen = 0xFF22C55E;
inline constexpr QRgb kSetUpAmber = 0xFFFFA000;
inline constexpr QRgb kMissingRed = 0xFFEF4444;

// The colour a panel item carries.
enum class Status { ready, setUp, missing };
QRgb statusColour(Status status);

// A status pill: its text and colour.
struct Pill {
    QString text;
    Status status = Status::ready;
};

// A flag read from a backend map counts as set only when it is the boolean true.
bool isTrue(const QVariant &value);
// A value's text as the backend gave it: numbers without a trailing ".0" (12, 12.5),
// texts as they are, null or absent as empty.
QString valueText(const QVariant &value);
// A decimal typed by the user, blanks around it accepted; none when it does not parse.
std::optional<double> parseDecimal(const QString &text);

// ---- Dates ----
// 2026-03-05: the year zero-filled to four digits, month and day to two.
QString dateText(const QDate &date);
// The calendar day of a "2026-03-05" text or of an ISO date-time; none otherwise.
std::optional<QDate> parseDateText(const QString &text);
// The day's last millisecond in `zone`, as UTC ISO 8601 with milliseconds and "Z":
// 5 March 2026 at UTC+3 gives "2026-03-05T20:59:59.999Z".
QString calibrationExpiryUtcText(const QDate &day, const QTimeZone &zone = QTimeZone::systemTimeZone());
// The calibration expiry a facility record holds, as a local calendar day; none when it is
// absent or does not parse.
std::optional<QDate> calibrationDayOfRecord(const QVariant &value);

// ---- The six checks ----
struct ReadinessInputs {
    QString scaleIdentifier;
    QString calibrationText;
    bool qrLabelPrinterReady = true;
    bool hasQualityPolicy = false;
    qsizetype storageLocationCount = 0;
    QList<QVariantMap> bagTypes;
};
struct ReadinessChecks {
    bool scale = false;
    bool calibration = false;
    bool printer = false;
    bool qualityPolicy = false;
    bool storage = false;
    bool packaging = false;

    int passed() const;
    // passed() / 6.
    double score() const;
};
bool scaleIdentifierValid(const QString &identifier);
// The text parses as a day that is not before `today`.
bool calibrationValid(const QString &text, const QDate &today);
int activeBagTypeCount(const QList<QVariantMap> &bagTypes);
ReadinessChecks evaluate(const ReadinessInputs &inputs, const QDate &today);
// The score as a whole percentage truncated toward zero: 4 of 6 reads "66%".
QString percentText(double score);

// ---- Equipment, currency and policy panels ----
QString scaleSubtitle(const QString &identifier, const QString &expiryText, bool identifierValid);
Pill scalePill(bool identifierValid, bool calibrationValid);
QString printerSubtitle(bool qrLabelPrinterReady, bool intakeReceiptAutoPrint);
Pill printerPill(bool qrLabelPrinterReady);
// The six codes the currency panel offers, in order.
QStringList offeredCurrencyCodes();
// The code the drop-down shows: `code` when offered, else "KES".
QString shownCurrencyCode(const QString &code);
QString currencySubtitle(const QString &code);
QString qualityPolicySubtitle(const std::optional<QVariantMap> &policy);
Pill qualityPolicyPill(bool hasPolicy);
bool autoLottingOn(const std::optional<QVariantMap> &rule);
QString autoLottingSubtitle(const std::optional<QVariantMap> &rule);
Pill autoLottingPill(const std::optional<QVariantMap> &rule);
// The hero card's eyebrow and the facility name it shows.
QString heroEyebrow(bool dryMill);
QString heroFacilityName(const QString &name);
// The name handed to the hero card: the enrolment's business name, else the facility kind.
QString businessNameOrDefault(const std::optional<QVariantMap> &aggregatorEnrollment, bool dryMill);

// ---- List panels ----
QString coffeeFormsSubtitle(const QList<QVariantMap> &forms);
// Whether one of the forms can take coffee in: enabled, with an active policy.
bool anyCoffeeFormReceives(const QList<QVariantMap> &forms);
// The word under the readiness percentage: "Ready", or "Forms off" at a hub where no coffee
// form can take coffee in, whatever the six checks say.
QString readinessCaption(bool formsReceive);
QString coffeeFormRowSubtitle(const QVariantMap &form);
// The default-policy and buyer-profile actions show only on an enabled form without policy.
bool coffeeFormOffersActivation(const QVariantMap &form);
std::optional<QVariantMap> coffeeFormPolicy(const QVariantMap &form);
QString legacyReviewSubtitle(qsizetype batchCount);
QString legacyBatchTitle(const QVariantMap &batch);
QString legacyBatchSubtitle(const QVariantMap &batch);
QString bagTypesSubtitle(const QList<QVariantMap> &bagTypes);
QString bagTypeTitle(const QVariantMap &bagType);
QString bagTypeLoadText(const QVariantMap &bagType);
QString storageLocationTitle(const QVariantMap &location);
QString storageOccupancyText(const QVariantMap &location);
// occupancy / capacity held to 0..1 when the capacity is above 0, else 0.
double storageFill(const QVariantMap &location);
// Red from a fill of 0.85 up, green below.
QRgb storageFillColour(double fill);
// The location_id texts of locations not marked inactive, in list order, without empty ids.
QStringList usableStorageIds(const QList<QVariantMap> &locations);
// Every row with the bag type's id gets `active` as its active_at_facility.
QList<QVariantMap> withBagTypeActive(const QList<QVariantMap> &bagTypes, const QString &bagTypeId, bool active);

// ---- Dialog prefills ----
struct QualityPolicyPrefill {
    QString minimum;
    QString maximum;
    QString foreignMatter;
    QString variance;
};
QualityPolicyPrefill qualityPolicyPrefill(const std::optional<QVariantMap> &policy);
struct AutoLottingPrefill {
    bool enabled = true;
    bool dailyCycle = true;
    QString target;
};
AutoLottingPrefill autoLottingPrefill(const QVariantMap &rule);
// The lotting rule a facility without a stored one has.
QVariantMap defaultAutoLottingRule();
// "Configure " + display_name, or "Configure bag type".
QString bagTypeDialogTitle(const QVariantMap &bagType);
// A weight with one decimal place (12.6 reads "12.6", absent "0.0").
QString oneDecimal(const QVariant &value);

// ---- Input checks of the small dialogs ----
// The weight when the trimmed name has 3 characters or more and the weight is positive.
std::optional<double> newBagTypeWeight(const QString &name, const QString &weightText);
// A positive standard weight with a tare that is empty (none) or not negative.
struct BagWeights {
    double standard = 0;
    std::optional<double> tare;
};
std::optional<BagWeights> bagWeights(const QString &standardText, const QString &tareText);
// The capacity when the trimmed code has 2 characters or more and the capacity is positive.
std::optional<double> newLocationCapacity(const QString &code, const QString &capacityText);
// The storage configuration dialog's first values for a location row.
QString initialStorageMethod(const QVariantMap &location);
QString initialStoragePurpose(const QVariantMap &location);
// The default grade saved with a purpose: none for a quarantine bin, which takes no graded
// stock whatever was picked before.
std::optional<QString> gradeToSave(const QString &purpose, const std::optional<QString> &pickedGrade);

// Removes the first occurrence of `prefix` from `text`.
QString removeFirst(QString text, const QString &prefix);

} // namespace ReadinessRules
