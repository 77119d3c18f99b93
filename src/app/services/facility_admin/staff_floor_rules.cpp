/*
 * Derives the texts, choice lists, counts and checks of the staff and dispatch views from backend
 * rows and local batches. Row values pass mostly through the small helpers at the top, which read
 * a missing or null value as an empty text or 0, and each function then picks its own fallback
 * wording. Nothing is stored between calls except the constant choice lists, which are built on
 * first use and returned by reference.
 */
#include "services/facility_admin/staff_floor_rules.h"

#include "l10n/counted_nouns.h"
#include "l10n/shown_dates.h"
#include "l10n/key_labels.h"
#include "services/facility_admin/facility_admin_rules.h"

namespace {

bool floorRulePresent(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

// Missing and null both become an empty text, so callers need a single isEmpty test to choose
// their fallback. Numbers are converted to text as well.
QString floorRuleText(const QVariant &value)
{
    return floorRulePresent(value) ? value.toString() : QString();
}

// The first of `keys` whose value is a non-empty text.
QString floorRuleFirstText(const QVariantMap &row, std::initializer_list<const char *> keys)
{
    // A key that is absent, null or holds an empty text is passed over alike, so the order of the
    // keys is their priority.
    for (const char *key : keys) {
        const QString text = floorRuleText(row.value(QLatin1String(key)));
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

double floorRuleNumber(const QVariant &value)
{
    if (!floorRulePresent(value))
        return 0;
    bool ok = false;
    // Numeric text converts too, so "12.5" gives 12.5, while text that is no number gives 0
    // instead of failing.
    const double number = value.toDouble(&ok);
    return ok ? number : 0;
}

} // namespace

QString StaffFloorRules::readinessBeyondRoster(const QVariantMap &readiness, int listedMembers)
{
    const struct {
        const char *key;
        const char *one;
        const char *many;
    } counts[] = {{"processing_operators", "processing operator", "processing operators"},
                  {"quality_approvers", "quality approver", "quality approvers"}};
    // The first count above the list ends the search, so the sentence names processing operators
    // even when the quality approvers exceed the list too. A missing count reads as 0 and raises
    // nothing.
    for (const auto &c : counts) {
        const double value = floorRuleNumber(readiness.value(QLatin1String(c.key)));
        if (value <= listedMembers)
            continue;
        const qint64 n = qint64(value);
        // Each arg call fills the lowest placeholder still left, so the calls must follow the
        // order of the sentence. A count of 1 with 0 listed reads "counts 1 processing operator,
        // but 0 members are listed".
        return QStringLiteral("The readiness check counts %1 %2, but %3 %4 listed. Reload to check again.")
            .arg(n)
            .arg(QString::fromLatin1(n == 1 ? c.one : c.many))
            .arg(listedMembers)
            .arg(listedMembers == 1 ? QStringLiteral("member is") : QStringLiteral("members are"));
    }
    return {};
}

const QList<StaffFloorRules::Choice> &StaffFloorRules::invitationRoles()
{
    static const QList<Choice> roles{
        {QStringLiteral("receiver"), QStringLiteral("Reception / Receiver"), QStringLiteral("Intake, weighing & lot transfers")},
        {QStringLiteral("quality_inspector"), QStringLiteral("Quality Inspector"), QStringLiteral("Moisture, grading & QA release")},
        {QStringLiteral("storekeeper"), QStringLiteral("Storekeeper"), QStringLiteral("Inventory management & stock")},
        {QStringLiteral("dispatcher"), QStringLiteral("Dispatcher"), QStringLiteral("Outbound dispatch & waybills")},
        {QStringLiteral("compliance_officer"), QStringLiteral("Compliance Officer"),
         QStringLiteral("Scoped Farmer KYC & facility compliance approvals")},
        {QStringLiteral("auditor"), QStringLiteral("Auditor (read-only)"), QStringLiteral("Compliance & audit log viewing")},
    };
    return roles;
}

const QList<StaffFloorRules::Choice> &StaffFloorRules::departmentDuties()
{
    static const QList<Choice> duties{
        {QStringLiteral("reception_operator"), QStringLiteral("Reception Operator"), {}},
        {QStringLiteral("processing_operator"), QStringLiteral("Processing Operator"), {}},
        {QStringLiteral("quality_approver"), QStringLiteral("Quality Approver"), {}},
        {QStringLiteral("finished_goods_operator"), QStringLiteral("Finished Goods Operator"), {}},
    };
    return duties;
}

const QList<StaffFloorRules::Choice> &StaffFloorRules::competencyTypes()
{
    static const QList<Choice> types{
        {QStringLiteral("food_hygiene"), QStringLiteral("Food hygiene"), {}},
        {QStringLiteral("processing_sop"), QStringLiteral("Processing SOP"), {}},
        {QStringLiteral("quality_moisture_grading"), QStringLiteral("Quality, moisture & grading"), {}},
        {QStringLiteral("osh_ppe"), QStringLiteral("OSH / PPE"), {}},
        {QStringLiteral("equipment_training"), QStringLiteral("Equipment training"), {}},
        {QStringLiteral("first_aid"), QStringLiteral("First aid"), {}},
        {QStringLiteral("other"), QStringLiteral("Other"), {}},
    };
    return types;
}

QString StaffFloorRules::choiceLabel(const QList<Choice> &choices, const QString &code)
{
    // The match is exact, case included. With competencyTypes, "osh_ppe" gives "OSH / PPE", while
    // an unlisted "welding" comes back as "welding", so a code new to this list still shows
    // something.
    for (const Choice &choice : choices)
        if (choice.code == code)
            return choice.label;
    return code;
}

bool StaffFloorRules::invitationEntriesValid(const QString &name, const QString &phone)
{
    int digits = 0;
    // Only the digits are counted, whatever separates them: "07 12-34-56" holds 8 and is refused,
    // "0712 345 678" holds 10 and passes. There is no upper limit and no check of the prefix.
    for (const QChar c : phone)
        digits += c.isDigit() ? 1 : 0;
    return name.trimmed().size() >= 2 && digits >= 9;
}

QString StaffFloorRules::avatarLetter(const QString &name, const QString &phone)
{
    if (!name.isEmpty())
        return name.left(1).toUpper();
    // Signs and blanks before the number are skipped, so "+254" gives "2".
    for (const QChar c : phone)
        if (c.isDigit())
            return QString(c);
    return QStringLiteral("M");
}

QString StaffFloorRules::memberPhoneText(const QVariantMap &member)
{
    const QVariant phone = member.value(QStringLiteral("member_phone"));
    // Only a missing or null phone gets the fallback; an empty text is returned as it is.
    return floorRulePresent(phone) ? phone.toString() : QStringLiteral("Member");
}

QString StaffFloorRules::dutyTitle(const QVariantMap &duty)
{
    QString title = floorRuleFirstText(duty, {"duty_title", "duty"});
    if (title.isEmpty())
        title = QStringLiteral("Operator");
    // The "Operator" fallback takes the same route as a stored title, so both get the same display
    // form.
    return FacilityAdminRules::roleDisplayText(title);
}

QString StaffFloorRules::dutyDepartmentLine(const QVariantMap &duty)
{
    // The department is a map nested in the duty row. When it is missing, toMap gives an empty map
    // and the name comes out empty, which leads to "Department: Department".
    const QString name = floorRuleText(duty.value(QStringLiteral("facility_departments")).toMap().value(QStringLiteral("department_name")));
    return QStringLiteral("Department: ") + (name.isEmpty() ? QStringLiteral("Department") : name);
}

// Works on the stored code and does not look it up in competencyTypes, so "osh_ppe" reads "osh
// ppe" here and not "OSH / PPE".
QString StaffFloorRules::competencyTitle(const QVariantMap &competency)
{
    // The stored type with its underscores read as blanks, its case kept.
    QString title = floorRuleText(competency.value(QStringLiteral("competency_type")));
    title.replace(QLatin1Char('_'), QLatin1Char(' '));
    return title;
}

QString StaffFloorRules::competencyDatesLine(const QVariantMap &competency)
{
    // The dates as they come; one that is not there reads as the missing mark.
    const QString completed = floorRuleText(competency.value(QStringLiteral("completed_at")));
    QString line = QStringLiteral("Completed ") + (completed.isEmpty() ? L10n::missingValue() : completed);
    const QVariant expires = competency.value(QStringLiteral("expires_at"));
    // A missing expiry drops its whole part of the line, whereas a missing completion date keeps
    // its place with a mark.
    if (floorRulePresent(expires))
        line += QStringLiteral(" · Expires ") + floorRuleText(expires);
    return line;
}

bool StaffFloorRules::competencyExpired(const QVariantMap &competency)
{
    // Goes by the stored status alone; expires_at is not compared with the current date.
    return floorRuleText(competency.value(QStringLiteral("status"))) == QLatin1String("expired");
}

QString StaffFloorRules::dispatchReference(const QVariantMap &dispatch)
{
    return floorRuleFirstText(dispatch, {"waybill_number", "dispatch_id"});
}

QString StaffFloorRules::dispatchLoadText(const QVariantMap &dispatch)
{
    const QStringList codes = dispatch.value(QStringLiteral("aggregate_lot_codes")).toStringList();
    // Lot codes take precedence: batch_count is read only when the row lists none, and a missing
    // count then gives "0 batches".
    if (codes.isEmpty()) {
        const int count = static_cast<int>(floorRuleNumber(dispatch.value(QStringLiteral("batch_count"))));
        return QString::number(count) + (count == 1 ? QStringLiteral(" batch") : QStringLiteral(" batches"));
    }
    return (codes.size() == 1 ? QStringLiteral("Lot: ") : QStringLiteral("Lots: ")) + codes.join(QStringLiteral(", "));
}

QString StaffFloorRules::dispatchLoadLine(const QVariantMap &dispatch)
{
    const double weight = floorRuleNumber(dispatch.value(QStringLiteral("total_weight_kg")));
    // The bags are cut to a whole number so that the singular test below is exact; the weight
    // stays a double for its one decimal. An empty row reads "0 batches • 0.0 kg • 0 bags".
    const qint64 bags = static_cast<qint64>(floorRuleNumber(dispatch.value(QStringLiteral("total_bags"))));
    return dispatchLoadText(dispatch) + QStringLiteral(" • ") + QString::number(weight, 'f', 1) + QStringLiteral(" kg • ")
        + QString::number(bags) + (bags == 1 ? QStringLiteral(" bag") : QStringLiteral(" bags"));
}

QString StaffFloorRules::dispatchVehicleLine(const QVariantMap &dispatch)
{
    QString truck = floorRuleText(dispatch.value(QStringLiteral("truck_number")));
    QString driver = floorRuleText(dispatch.value(QStringLiteral("driver_name")));
    // Truck and driver fall back separately, so a known driver still shows beside "Unknown Truck".
    if (truck.isEmpty())
        truck = QStringLiteral("Unknown Truck");
    if (driver.isEmpty())
        driver = QStringLiteral("Unknown Driver");
    return truck + QStringLiteral(" • ") + driver;
}

QString StaffFloorRules::dispatchDestination(const QVariantMap &dispatch)
{
    const QString destination = floorRuleText(dispatch.value(QStringLiteral("destination")));
    return destination.isEmpty() ? QStringLiteral("Destination Mill") : destination;
}

int StaffFloorRules::heldOrRejectedCount(const QList<BatchItem> &batches)
{
    int count = 0;
    for (const BatchItem &batch : batches) {
        const QString status = batch.effectiveStatus();
        // Both statuses feed one total: two held batches and one rejected give 3.
        count += (status == QLatin1String("held") || status == QLatin1String("rejected")) ? 1 : 0;
    }
    return count;
}

int StaffFloorRules::receivedAtFacilityCount(const QList<BatchItem> &batches)
{
    int count = 0;
    for (const BatchItem &batch : batches)
        count += batch.effectiveStatus() == QLatin1String("received_at_coop") ? 1 : 0;
    return count;
}

QString StaffFloorRules::availableStockText(const QVariantMap &summary, int localReceived)
{
    const QVariant count = summary.value(QStringLiteral("available_batch_count"));
    // Presence decides, not the value: a summary count of 0 is shown even if localReceived is 5.
    // The local figure steps in only when the count is missing or null, and a count that is no
    // number reads as 0.
    const QString countText = floorRulePresent(count) ? QString::number(static_cast<qint64>(floorRuleNumber(count)))
                                                      : QString::number(localReceived);
    return countText + QStringLiteral(" / ")
        + QString::number(floorRuleNumber(summary.value(QStringLiteral("available_batch_weight_kg"))), 'f', 0) + QStringLiteral(" kg");
}

QString StaffFloorRules::allocatedWeightText(const QVariantMap &summary)
{
    // Zero decimals round instead of cutting, so 1249.6 reads "1250 kg". The 'f' format also keeps
    // large weights out of exponent notation.
    return QString::number(floorRuleNumber(summary.value(QStringLiteral("allocated_weight_kg"))), 'f', 0) + QStringLiteral(" kg");
}
