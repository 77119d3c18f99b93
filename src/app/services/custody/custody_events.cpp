#include "services/custody/custody_events.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/key_labels.h"
#include "services/farmer/batch_item.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonValue>
#include <QtCore/QLocale>

namespace {

struct CustodyStyleRow
{
    std::initializer_list<const char *> keywords;
    const char *label;
    const char *icon;
    QRgb color;
    QRgb background;
};

const CustodyStyleRow kCustodyStyleRows[] = {
    {{"sealed", "harvest"}, "Harvest Sealed at Origin Farm", "lock", 0xFFD97706, 0xFFFEF3C7},
    {{"receive", "coop_received", "intake", "delivery"}, "Intake Accepted at Collection Hub", "inbox", 0xFF15803D, 0xFFDCFCE7},
    {{"quality", "moisture", "inspect", "grade"}, "Quality & Moisture Inspection", "checklist", 0xFF2563EB, 0xFFDBEAFE},
    {{"allocate", "lot"}, "Allocated to Aggregated Processing Lot", "layers", 0xFF7C3AED, 0xFFEDE9FE},
    {{"dispatch", "transit", "ship"}, "Dispatched to Destination Warehouse", "local_shipping", 0xFF92400E, 0xFFFFEDD5},
    {{"held", "quarantine", "reject"}, "Held for Quality Exception / Quarantine", "warning", 0xFFDC2626, 0xFFFEE2E2},
    {{"resolve", "release"}, "Manager Exception Resolution Recorded", "check_circle", 0xFF0F766E, 0xFFCCFBF1},
};

CustodyPayloadPill custodyPill(const QString &text, QRgb color, QRgb background, const char *icon)
{
    return {text, QColor::fromRgba(color), QColor::fromRgba(background), QLatin1String(icon)};
}

QDateTime custodyParseIso(const QString &text)
{
    QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    return parsed;
}

// The words of a payload field: the label its screens use, else the key in words without
// its unit (the pill writes the unit after the value).
QString payloadFieldLabel(const QString &key)
{
    static const KeyLabels::Table fields = {
        {"kg", "Weight"},          {"weight_kg", "Weight"},       {"gross_weight_kg", "Gross weight"},
        {"tare_kg", "Tare"},       {"net_weight_kg", "Net weight"}, {"bag_count", "Bags"},
        {"total_bags", "Bags"},
    };
    if (const std::optional<QString> known = KeyLabels::find(fields, key))
        return *known;
    QString bare = key.trimmed();
    if (bare.endsWith(QLatin1String("_kg"), Qt::CaseInsensitive) && bare.size() > 3)
        bare.chop(3);
    return KeyLabels::inWords(bare);
}

} // namespace

EventStyling EventStyling::fromType(const QString &eventType)
{
    const QString key = eventType.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    for (const CustodyStyleRow &row : kCustodyStyleRows) {
        for (const char *keyword : row.keywords) {
            if (key.contains(QLatin1String(keyword)))
                return {QLatin1String(row.label), QLatin1String(row.icon), QColor::fromRgba(row.color),
                        QColor::fromRgba(row.background)};
        }
    }
    return {QString(eventType).replace(QLatin1Char('_'), QLatin1Char(' ')).toUpper(), QStringLiteral("history"),
            QColor::fromRgba(0xFF475569), QColor::fromRgba(0xFFF1F5F9)};
}

namespace CustodyText {

QString formatActorRole(const QVariant &role)
{
    const QString text = role.isNull() ? QString() : role.toString();
    if (text.isEmpty())
        return QStringLiteral("Authorized Custodian");
    QStringList words = QString(text).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '));
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

QString formatDateTime(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("N/A");
    QDateTime moment = value.typeId() == QMetaType::QDateTime ? value.toDateTime() : custodyParseIso(value.toString());
    if (!moment.isValid())
        return value.toString();
    return QLocale::c().toString(moment.toLocalTime(), QStringLiteral("dd MMM yyyy • HH:mm"));
}

QString formatShortDateTime(const QString &value)
{
    const QDateTime moment = custodyParseIso(value);
    if (!moment.isValid())
        return value;
    return QLocale::c().toString(moment.toLocalTime(), QStringLiteral("dd MMM, HH:mm"));
}

QPair<QString, QString> inspectorEventLines(const QVariantMap &event)
{
    const QVariant type = event.value(QStringLiteral("event_type"));
    const QString title = (type.isNull() ? QStringLiteral("Event") : type.toString()).replace(QLatin1Char('_'), QLatin1Char(' ')).toUpper();
    const QVariant role = event.value(QStringLiteral("actor_role"));
    QString subtitle;
    if (role.isNull()) {
        subtitle = QStringLiteral("System");
    } else {
        // Each word capitalised; an empty role stays empty.
        QStringList words = role.toString().replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '));
        for (QString &word : words)
            if (!word.isEmpty())
                word = word.left(1).toUpper() + word.mid(1).toLower();
        subtitle = words.join(QLatin1Char(' '));
    }
    const QVariant at = event.value(QStringLiteral("occurred_at"));
    if (!at.isNull())
        subtitle += QStringLiteral(" • ") + formatShortDateTime(at.toString());
    return {title, subtitle};
}

QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    const int type = value.typeId();
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantList || type == QMetaType::QStringList)
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    if (type == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return value.toString();
}

CustodyPayloadBreakdown payloadBreakdown(const QVariantMap &payload)
{
    CustodyPayloadBreakdown out;
    // Entries in key order, the order in which a decoded JSON object keeps them.
    for (auto it = payload.cbegin(); it != payload.cend(); ++it) {
        if (!it.value().isValid() || it.value().isNull())
            continue;
        const QString key = it.key().toLower();
        const QString value = valueText(it.value());
        if (key.contains(QLatin1String("reason"))) {
            out.reason = value;
        } else if (key == QLatin1String("notes") || key == QLatin1String("comment")) {
            out.note = value;
        } else if (key.contains(QLatin1String("weight")) || key == QLatin1String("kg") || key == QLatin1String("gross")
                   || key == QLatin1String("tare")) {
            out.pills.append(custodyPill(payloadFieldLabel(it.key()) + QStringLiteral(": ") + value + QStringLiteral(" kg"), 0xFF4338CA,
                                         0xFFEEF2FF, "scale"));
        } else if (key.contains(QLatin1String("moisture"))) {
            out.pills.append(custodyPill(QStringLiteral("Moisture: ") + value + QLatin1Char('%'), 0xFF0284C7, 0xFFF0F9FF, "water_drop"));
        } else if (key.contains(QLatin1String("grade"))) {
            out.pills.append(custodyPill(QStringLiteral("Grade: ") + value, 0xFF15803D, 0xFFF0FDF4, "verified_user"));
        } else if (key.contains(QLatin1String("lot"))) {
            out.pills.append(custodyPill(QStringLiteral("Lot: ") + value, 0xFF7C3AED, 0xFFFAF5FF, "layers"));
        } else if (key.contains(QLatin1String("location")) || key.contains(QLatin1String("bay"))
                   || key.contains(QLatin1String("warehouse"))) {
            out.pills.append(custodyPill(QStringLiteral("Storage: ") + value, 0xFFB45309, 0xFFFFFBEB, "warehouse"));
        } else if (key.contains(QLatin1String("evidence")) || key.contains(QLatin1String("photo"))) {
            out.pills.append(custodyPill(QStringLiteral("Evidence Attached"), 0xFF0F766E, 0xFFCCFBF1, "attachment"));
        } else if (value.size() < 24) {
            out.pills.append(custodyPill(payloadFieldLabel(it.key()) + QStringLiteral(": ") + value, 0xFF475569, 0xFFF1F5F9, "info"));
        }
    }
    return out;
}

QString shortestDecimal(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("inf"))
        && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

QString auditCertificate(const BatchItem &batch, const QList<QVariantMap> &events, const QDateTime &generatedAt)
{
    const QString rule(40, QLatin1Char('='));
    const QString thin(40, QLatin1Char('-'));
    QString out;
    auto line = [&out](const QString &text) { out += text + QLatin1Char('\n'); };
    line(rule);
    line(QStringLiteral("CHAIN OF CUSTODY AUDIT CERTIFICATE"));
    line(QStringLiteral("Batch ID: ") + batch.batchId);
    line(QStringLiteral("Commodity: ") + batch.commodity + QStringLiteral(" (") + batch.variety + QLatin1Char(')'));
    line(QStringLiteral("Origin Plot: ") + batch.plotName);
    // The certificate is written in English: its bag count too.
    line(QStringLiteral("Net Weight: ") + shortestDecimal(batch.weight) + QStringLiteral(" kg (")
         + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), batch.bags, L10n::Noun::bag) + QLatin1Char(')'));
    line(QStringLiteral("Quality Grade: ") + batch.grade + QStringLiteral(" | Moisture: ") + QString::number(batch.moisture, 'f', 1)
         + QLatin1Char('%'));
    line(QStringLiteral("Generated: ") + generatedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    line(rule);
    line(QString());
    int number = 0;
    for (const QVariantMap &event : events) {
        ++number;
        const QVariant type = event.value(QStringLiteral("event_type"));
        line(QLatin1Char('[') + QString::number(number) + QStringLiteral("] ")
             + EventStyling::fromType(type.isNull() ? QString() : type.toString()).label.toUpper());
        line(QStringLiteral("Timestamp: ") + formatDateTime(event.value(QStringLiteral("occurred_at"))));
        line(QStringLiteral("Custodian Role: ") + formatActorRole(event.value(QStringLiteral("actor_role"))));
        const QVariant phone = event.value(QStringLiteral("actor_phone"));
        if (!phone.isNull() && !phone.toString().isEmpty())
            line(QStringLiteral("Custodian Contact: ") + phone.toString());
        const QVariant payload = event.value(QStringLiteral("payload"));
        if (payload.typeId() == QMetaType::QVariantMap && !payload.toMap().isEmpty()) {
            line(QStringLiteral("Metadata:"));
            const QVariantMap map = payload.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                line(QStringLiteral("  - ") + it.key() + QStringLiteral(": ") + valueText(it.value()));
        }
        line(thin);
    }
    return out;
}

} // namespace CustodyText
