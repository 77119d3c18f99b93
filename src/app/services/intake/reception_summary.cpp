/*
 * Turns receipt rows from the backend and queued outbox events into the same entry maps, day
 * totals and display texts. A pending event takes one path for both uses: it is picked by its
 * table name, its JSON payload is parsed, and the two payload shapes are brought to one
 * PendingDelivery, from which an entry or a sum is made. Backend rows have their own pair,
 * entryFromRow and rowTotals. The functions share no state and may be called in any order; the
 * clock time and the local batch lookup come in as arguments.
 */
#include "services/intake/reception_summary.h"

#include "l10n/english_date_time.h"
#include "services/intake/intake_numbers.h"
#include "services/intake/intake_outbox.h"
#include "services/sync/outbox.h"
#include "utils/json_numbers.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// More bags than this in one delivery is no count the summary adds.
constexpr qint64 kMaxSummaryBags = 1'000'000;

// Two cases count as absent: a key the map does not hold gives an invalid QVariant, while a JSON
// null gives a valid one that is null.
bool summaryPresent(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

QString summaryText(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    return summaryPresent(value) ? value.toString() : QString();
}

// Null, an empty list or a list whose first element is no map gives an empty map. entryFromRow
// then finds no embedded texts and turns to the local batch.
QVariantMap summaryEmbeddedBatch(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        if (!list.isEmpty() && list.first().typeId() == QMetaType::QVariantMap)
            return list.first().toMap();
    }
    return {};
}

// Valid JSON that is an array is refused like broken JSON, because the callers look values up by
// key.
std::optional<QVariantMap> summaryPayload(const OutboxEvent &event)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(event.serializedData.value().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

bool summaryIsReceiptEvent(const OutboxEvent &event)
{
    return event.tableName.value() == QLatin1String(IntakeOutbox::verifiedReceiptKind);
}

bool summaryIsQueuedIntake(const OutboxEvent &event)
{
    return event.tableName.value() == QLatin1String(IntakeOutbox::completeIntakeKind);
}

// The delivery a pending event stands for, in the keys of a verified receipt payload.
struct PendingDelivery
{
    QVariant batchId;
    QVariant weight;
    QVariant bags;
    QVariant storage;
};

// A queued intake carries gross and tare, so the net is worked out here: gross 520 and tare 20
// give 500, and gross 520 without a numeric tare gives 520. Without a numeric gross the net stays
// an invalid QVariant, which pendingDayTotals treats as absent, so the bags of that event are
// still added.
PendingDelivery summaryPendingDelivery(const OutboxEvent &event, const QVariantMap &payload)
{
    if (summaryIsQueuedIntake(event)) {
        const QVariant gross = payload.value(QStringLiteral("p_gross_weight_kg"));
        const QVariant tare = payload.value(QStringLiteral("p_tare_weight_kg"));
        QVariant net;
        if (IntakeNumbers::isNumber(gross))
            net = gross.toDouble() - (IntakeNumbers::isNumber(tare) ? tare.toDouble() : 0.0);
        return {payload.value(QStringLiteral("p_batch_id")), net, payload.value(QStringLiteral("p_received_bags")),
                payload.value(QStringLiteral("p_storage_location"))};
    }
    return {payload.value(QStringLiteral("batchId")), payload.value(QStringLiteral("receivedWeightKg")),
            payload.value(QStringLiteral("receivedBags")), payload.value(QStringLiteral("storageLocation"))};
}

QVariant summaryNullableText(const QVariant &value)
{
    return summaryPresent(value) ? QVariant(value.toString()) : QVariant();
}

} // namespace

namespace ReceptionSummary {

// The embedded batch comes first and the local batch fills what it leaves empty. An empty
// localBatch function is allowed and means that no local data is used.
QVariantMap entryFromRow(const QVariantMap &row, const LocalBatchLookup &localBatch, const QDateTime &now)
{
    const QString batchId = summaryText(row, "batch_id");
    const QVariantMap embedded = summaryEmbeddedBatch(row.value(QStringLiteral("harvest_batches")));
    const std::optional<IntakeLocalBatch> local = localBatch ? localBatch(batchId) : std::nullopt;

    QDateTime receivedAt;
    const QString receivedText = summaryText(row, "received_at");
    if (!receivedText.isEmpty())
        receivedAt = QDateTime::fromString(receivedText, Qt::ISODateWithMs);
    // A text that is not an ISO date parses to an invalid QDateTime and also ends up as `now`, so
    // an entry never carries an invalid time from the row.
    receivedAt = receivedAt.isValid() ? receivedAt.toLocalTime() : now;

    QString commodity = summaryText(embedded, "commodity");
    if (commodity.isEmpty() && local)
        commodity = local->commodity;
    QString variety = summaryText(embedded, "variety");
    if (variety.isEmpty() && local)
        variety = local->variety;
    QString status;
    // Status is tested for presence, not for content as commodity and variety are. An empty
    // batch_status is therefore kept and does not fall back to the local batch; statusChipText
    // shows it as "RECEIVED".
    if (summaryPresent(embedded.value(QStringLiteral("batch_status"))))
        status = embedded.value(QStringLiteral("batch_status")).toString();
    else if (local)
        status = local->effectiveStatus();
    else
        status = QStringLiteral("received_at_coop");

    QVariantMap entry;
    entry.insert(QStringLiteral("receipt_id"), summaryNullableText(row.value(QStringLiteral("receipt_id"))));
    entry.insert(QStringLiteral("batch_id"), batchId);
    entry.insert(QStringLiteral("received_weight_kg"), IntakeNumbers::numberOr(row.value(QStringLiteral("received_weight_kg")), 0));
    entry.insert(QStringLiteral("received_bags"), IntakeNumbers::wholeOr(row.value(QStringLiteral("received_bags")), 0));
    entry.insert(QStringLiteral("storage_location"), summaryText(row, "storage_location"));
    entry.insert(QStringLiteral("received_at"), receivedAt);
    entry.insert(QStringLiteral("commodity"), commodity);
    entry.insert(QStringLiteral("variety"), variety);
    entry.insert(QStringLiteral("status"), status);
    entry.insert(QStringLiteral("pending_sync"), false);
    return entry;
}

// Events are filtered and sorted first and parsed afterwards, so a skipped payload does not
// disturb the order of the rest.
QList<QVariantMap> pendingEntries(const QList<OutboxEvent> &events, const LocalBatchLookup &localBatch)
{
    QList<OutboxEvent> pending;
    for (const OutboxEvent &event : events) {
        if (summaryIsReceiptEvent(event) || summaryIsQueuedIntake(event))
            pending.append(event);
    }
    // The stable sort keeps events with equal timestamps in the order of the outbox; a plain sort
    // could swap them from one load to the next.
    std::stable_sort(pending.begin(), pending.end(), [](const OutboxEvent &a, const OutboxEvent &b) {
        return a.timestamp.value() > b.timestamp.value();
    });
    QList<QVariantMap> entries;
    for (const OutboxEvent &event : std::as_const(pending)) {
        const std::optional<QVariantMap> payload = summaryPayload(event);
        if (!payload)
            continue;
        const PendingDelivery delivery = summaryPendingDelivery(event, *payload);
        // The event's own record id takes over when the payload names no batch, so the local
        // lookup still has a key to work with.
        const QString batchId =
            summaryPresent(delivery.batchId) ? delivery.batchId.toString() : event.recordId.value();
        const std::optional<IntakeLocalBatch> local = localBatch ? localBatch(batchId) : std::nullopt;
        QVariantMap entry;
        // No receipt row stands behind a pending entry, hence the null id; the key is still set so
        // that both kinds of entry have the same shape.
        entry.insert(QStringLiteral("receipt_id"), QVariant());
        entry.insert(QStringLiteral("batch_id"), batchId);
        entry.insert(QStringLiteral("received_weight_kg"), IntakeNumbers::numberOr(delivery.weight, 0));
        entry.insert(QStringLiteral("received_bags"), IntakeNumbers::wholeOr(delivery.bags, 0));
        entry.insert(QStringLiteral("storage_location"),
                     summaryPresent(delivery.storage) ? delivery.storage.toString() : QString());
        entry.insert(QStringLiteral("received_at"), event.timestamp.value().toLocalTime());
        entry.insert(QStringLiteral("commodity"), local ? local->commodity : QString());
        entry.insert(QStringLiteral("variety"), local ? local->variety : QString());
        entry.insert(QStringLiteral("status"), QStringLiteral("pending_sync"));
        entry.insert(QStringLiteral("pending_sync"), true);
        entries.append(entry);
    }
    return entries;
}

// Uses the same event filter and payload mapping as pendingEntries, but keeps only events whose
// timestamp falls on `today` after conversion to local time.
DayTotals pendingDayTotals(const QList<OutboxEvent> &events, const QDate &today)
{
    DayTotals totals;
    for (const OutboxEvent &event : events) {
        if (!summaryIsReceiptEvent(event) && !summaryIsQueuedIntake(event))
            continue;
        if (event.timestamp.value().toLocalTime().date() != today)
            continue;
        const std::optional<QVariantMap> payload = summaryPayload(event);
        if (!payload)
            continue;
        const PendingDelivery delivery = summaryPendingDelivery(event, *payload);
        // Counted before the figures are looked at, so a delivery with an unusable weight or bag
        // number still counts as one. Weight 40 with bags "x" adds 1 delivery, 40 kg and no bags.
        ++totals.count;
        // A value that is present but not a number ends this event's additions.
        if (summaryPresent(delivery.weight)) {
            if (!IntakeNumbers::isNumber(delivery.weight))
                continue;
            totals.netWeightKg += delivery.weight.toDouble();
        }
        if (summaryPresent(delivery.bags)) {
            const std::optional<qint64> bags = IntakeNumbers::isNumber(delivery.bags)
                ? JsonNumbers::toWhole(delivery.bags.toDouble(), -kMaxSummaryBags, kMaxSummaryBags)
                : std::nullopt;
            if (!bags)
                continue;
            totals.bags += int(*bags);
        }
    }
    return totals;
}

// Unlike pendingDayTotals, a bad figure does not end the additions for its row: weight and bags
// are read separately, each with 0 as its fallback.
DayTotals rowTotals(const QList<QVariantMap> &rows)
{
    DayTotals totals;
    for (const QVariantMap &row : rows) {
        ++totals.count;
        totals.netWeightKg += IntakeNumbers::numberOr(row.value(QStringLiteral("received_weight_kg")), 0);
        const int bags = IntakeNumbers::wholeOr(row.value(QStringLiteral("received_bags")), 0);
        // The value is widened to qint64 before qAbs because the absolute value of the lowest int
        // does not fit an int. A row with 2,000,000 bags adds 0 bags, yet its count and weight
        // stay in the totals.
        totals.bags += qAbs(qint64(bags)) <= kMaxSummaryBags ? bags : 0;
    }
    return totals;
}

// At UTC+2, any time on 5 March gives 4 March 22:00 UTC to 5 March 22:00 UTC. The end belongs to
// the next day, so a query must take the start with "at or after" and the end with "before".
DayBounds dayBounds(const QDateTime &nowLocal)
{
    const QDateTime local = nowLocal.toLocalTime();
    const QDateTime start = QDateTime(local.date(), QTime(0, 0), Qt::LocalTime).toUTC();
    const QDateTime end = start.addSecs(86400);
    return {start.toString(Qt::ISODateWithMs), end.toString(Qt::ISODateWithMs)};
}

// The test for a fraction looks at the exact value, not the rounded one: 12 gives "12 kg", while
// 12.04 gives "12.0 kg".
QString weightText(double kilograms)
{
    if (kilograms >= 1000)
        return QString::number(kilograms / 1000, 'f', 2) + QStringLiteral(" MT");
    const bool whole = kilograms == std::trunc(kilograms);
    return QString::number(kilograms, 'f', whole ? 0 : 1) + QStringLiteral(" kg");
}

// Both times are made local before their dates are compared, since two instants of one local day
// can lie on different UTC dates.
QString receivedTimeText(const QDateTime &receivedAt, const QDateTime &now)
{
    const QDateTime local = receivedAt.toLocalTime();
    if (local.date() == now.toLocalTime().date())
        return formatEnglishDateTime(local, QStringLiteral("HH:mm"));
    return formatEnglishDateTime(local, QStringLiteral("d MMM, HH:mm"));
}

// The pending flag is checked before the status, so it decides the chip whatever status the entry
// holds.
QString statusChipText(const QVariantMap &entry)
{
    if (entry.value(QStringLiteral("pending_sync")).toBool())
        return QStringLiteral("PENDING SYNC");
    QString status = entry.value(QStringLiteral("status")).toString();
    if (status.isEmpty())
        status = QStringLiteral("received");
    status.replace(QLatin1Char('_'), QLatin1Char(' '));
    return status.toUpper();
}

// Empty texts are left out together with their separator. The bag part is always added, so an
// entry without any data still reads "0 bags".
QString detailLine(const QVariantMap &entry)
{
    QStringList parts;
    const QString commodity = entry.value(QStringLiteral("commodity")).toString();
    const QString variety = entry.value(QStringLiteral("variety")).toString();
    if (!commodity.isEmpty())
        parts.append(commodity);
    if (!variety.isEmpty())
        parts.append(variety);
    const int bags = entry.value(QStringLiteral("received_bags")).toInt();
    parts.append(QString::number(bags) + (bags == 1 ? QStringLiteral(" bag") : QStringLiteral(" bags")));
    return parts.join(QStringLiteral(" • "));
}

std::optional<double> averageMoistureToday(const QList<IntakeLocalBatch> &batches, const QDate &today)
{
    double sum = 0;
    int count = 0;
    for (const IntakeLocalBatch &batch : batches) {
        // Written as a negated "greater than" so that a NaN moisture is left out too; a single NaN
        // would turn the whole mean into NaN.
        if (batch.timestamp.toLocalTime().date() != today || !(batch.moisturePercent > 0))
            continue;
        sum += batch.moisturePercent;
        ++count;
    }
    // Without this return an empty day would divide 0 by 0.
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

} // namespace ReceptionSummary
