#include "services/custody/home_rules.h"

#include "services/custody/batch_views.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

bool homeHasNumber(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    bool ok = false;
    if (v.isNull() || !v.isValid())
        return false;
    v.toDouble(&ok);
    return ok;
}

} // namespace

namespace HomeRules {

QString greeting(int hour)
{
    if (hour < 12)
        return QStringLiteral("Good morning,");
    if (hour < 17)
        return QStringLiteral("Good afternoon,");
    return QStringLiteral("Good evening,");
}

QString initials(const QString &name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("AG");
    if (parts.size() >= 2)
        return (parts.at(0).left(1) + parts.at(1).left(1)).toUpper();
    return parts.first().left(2).toUpper();
}

double headerFontSize(const QString &nameLine)
{
    const qsizetype units = nameLine.size();
    if (units <= 25)
        return 16;
    if (units <= 35)
        return 14;
    return 12.5;
}

QString capacityText(double mt)
{
    if (std::floor(mt) == mt)
        return QString::number(mt, 'f', 0);
    return QString::number(mt, 'f', 1);
}

QString overviewTitle(const QVariantMap &dashboard)
{
    for (const char *key : {"facility_name", "business_name"}) {
        const QString text = dashboard.value(QLatin1String(key)).toString().trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QStringLiteral("Collection hub");
}

QString overviewSubtitle(const QVariantMap &dashboard)
{
    QStringList parts;
    const QString county = dashboard.value(QStringLiteral("county")).toString().trimmed();
    if (!county.isEmpty())
        parts.append(county);
    if (homeHasNumber(dashboard, QStringLiteral("storage_capacity_mt")))
        parts.append(capacityText(dashboard.value(QStringLiteral("storage_capacity_mt")).toDouble())
                     + QStringLiteral(" MT registered capacity"));
    const QStringList commodities = dashboard.value(QStringLiteral("commodities")).toStringList();
    if (!commodities.isEmpty())
        parts.append(commodities.join(QStringLiteral(", ")));
    return parts.isEmpty() ? QStringLiteral("Verified collection hub") : parts.join(QStringLiteral(" • "));
}

double storedKg(const QList<BatchItem> &batches)
{
    double kg = 0;
    for (const BatchItem &batch : batches)
        kg += batch.weight;
    return kg;
}

double receivedWeightKg(const QVariantMap &dashboard, const QList<BatchItem> &batches)
{
    if (homeHasNumber(dashboard, QStringLiteral("received_weight_kg")))
        return dashboard.value(QStringLiteral("received_weight_kg")).toDouble();
    return storedKg(batches);
}

int receivedBatchCount(const QVariantMap &dashboard, const QList<BatchItem> &batches)
{
    if (homeHasNumber(dashboard, QStringLiteral("received_batch_count")))
        return dashboard.value(QStringLiteral("received_batch_count")).toInt();
    return int(std::count_if(batches.begin(), batches.end(), BatchViews::isAtFacility));
}

QString weightFigure(double kg)
{
    if (kg >= 1000)
        return QString::number(kg / 1000.0, 'f', 2) + QStringLiteral(" MT");
    return QString::number(kg, 'f', 0) + QStringLiteral(" KG");
}

double capacityMt(const QVariantMap &dashboard)
{
    if (homeHasNumber(dashboard, QStringLiteral("storage_capacity_mt")))
        return dashboard.value(QStringLiteral("storage_capacity_mt")).toDouble();
    return 50;
}

double utilisationPercent(double receivedKg, double capacityMt)
{
    if (!(capacityMt > 0))
        return 0;
    return std::clamp(receivedKg / 1000.0 / capacityMt * 100.0, 0.0, 100.0);
}

double storageFill(double storedKg, double capacityMt)
{
    if (!(capacityMt > 0))
        return 0;
    return std::clamp(storedKg / 1000.0 / capacityMt, 0.0, 1.0);
}

QColor storageBarColor(double fill)
{
    if (fill > 0.85)
        return QColor(0xDC, 0x26, 0x26);
    if (fill > 0.65)
        return QColor(0xD9, 0x77, 0x06);
    return QColor(0x15, 0x80, 0x3D);
}

QString complianceValue(const QVariantMap &dashboard, const QString &key)
{
    const QVariant v = dashboard.value(key);
    const QString text = (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList
                              ? v.toStringList().join(QStringLiteral(", "))
                              : v.toString())
                             .trimmed();
    if (!text.isEmpty())
        return text;
    if (key == QLatin1String("permit_number"))
        return QStringLiteral("Verified Active");
    if (key == QLatin1String("kra_pin"))
        return QStringLiteral("On File");
    return QStringLiteral("Coffee (Arabica, Robusta)");
}

std::optional<QString> facilityRoleLabel(const QString &primaryFacilityType)
{
    const QString type = primaryFacilityType.trimmed();
    if (type.isEmpty())
        return std::nullopt;
    if (type == QLatin1String("wet_mill"))
        return QStringLiteral("Wet mill");
    if (type == QLatin1String("dry_mill"))
        return QStringLiteral("Dry mill");
    return QStringLiteral("Collection hub");
}

ApplicationStatusCard statusCard(AggregatorAccessState state, const std::optional<QString> &roleLabel)
{
    const QColor green(0x15, 0x80, 0x3D), blue(0x25, 0x63, 0xEB), amber(0xD9, 0x77, 0x06), red(0xDC, 0x26, 0x26);
    using S = AggregatorAccessState;
    switch (state) {
    case S::notStarted:
        return {QStringLiteral("Activate your collection hub"),
                QStringLiteral("Register your facility before receiving farmer batches, managing lots, or dispatching produce."),
                QStringLiteral("store"), green};
    case S::draft:
        return {QStringLiteral("Finish facility registration"),
                QStringLiteral("Your facility application is not yet submitted. Complete it to start the approval process."),
                QStringLiteral("edit_note"), blue};
    case S::underReview:
        return {QStringLiteral("Facility application under review"),
                roleLabel ? QStringLiteral("County officers are verifying your registration as a ") + *roleLabel
                                + QStringLiteral(". Operations unlock automatically after approval.")
                          : QStringLiteral("County officers are verifying your registration and permits. Operations unlock "
                                           "automatically after approval."),
                QStringLiteral("hourglass"), amber};
    case S::changesRequested:
        return {QStringLiteral("Changes requested"),
                QStringLiteral("Review and update the facility application before resubmitting it for approval."),
                QStringLiteral("rule_folder"), amber};
    case S::rejected:
        return {QStringLiteral("Facility application needs attention"),
                QStringLiteral("This application was not approved. Review the registration details and submit a corrected "
                               "application."),
                QStringLiteral("error"), red};
    case S::verified:
    case S::suspended:
        break;
    }
    return {QStringLiteral("Collection-hub access unavailable"),
            QStringLiteral("Your facility is not currently approved for operations. Refresh the status or contact your facility "
                           "administrator."),
            QStringLiteral("lock_clock"), red};
}


QList<ApplicationProgressStep> progressSteps(AggregatorAccessState state)
{
    using S = AggregatorAccessState;
    const bool submitted = state != S::notStarted && state != S::draft;
    QString review = QStringLiteral("Pending");
    if (state == S::underReview)
        review = QStringLiteral("In review");
    else if (state == S::changesRequested || state == S::rejected)
        review = QStringLiteral("Action required");
    else if (state == S::suspended)
        review = QStringLiteral("Unavailable");
    return {{QStringLiteral("Complete registration"), submitted, {}},
            {QStringLiteral("Submit application"), submitted, {}},
            {QStringLiteral("Admin review"), false, review},
            {QStringLiteral("Collection hub activated"), false, QStringLiteral("Pending")}};
}

bool isEditableApplication(AggregatorAccessState state)
{
    using S = AggregatorAccessState;
    return state == S::notStarted || state == S::draft || state == S::changesRequested || state == S::rejected;
}

QString formatApplicationDate(const QString &text)
{
    QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
        if (!date.isValid())
            return text;
        parsed = date.startOfDay();
    }
    const QDateTime local = parsed.toLocalTime();
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(local.date().day())
        .arg(local.date().month())
        .arg(local.date().year())
        .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

} // namespace HomeRules
