// Harvest batches of AppState: the record mapping, the recording and the bag types; the
// load of a phone's local lists and the hooks the farmer workspace fills.
#include "services/farmer/app_state_farmer.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/farmer/harvest_outbox.h"
#include "services/isar_service.h"
#include "services/models/harvest_batch.h"
#include "services/phone_text.h"
#include "services/sync/outbox.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcFarmer, "kavendu.farmer")

AppState &AppStateFarmer::farmerCore()
{
    // The unchecked cast holds because AppState derives from this class and the protected
    // constructor keeps anyone from making a bare AppStateFarmer. It also needs AppState's full
    // definition, hence the include above.
    return static_cast<AppState &>(*this);
}

const AppState &AppStateFarmer::farmerCore() const
{
    return static_cast<const AppState &>(*this);
}

double AppStateFarmer::totalHarvestedKg() const
{
    double total = 0;
    for (const BatchItem &batch : batchList)
        total += batch.weight;
    return total;
}

// The owner comes from the current session and not from the batch, which carries no phone. Map a
// batch only while its farmer is the one signed in.
HarvestBatch AppStateFarmer::mapBatchToIsar(const BatchItem &batch) const
{
    HarvestBatch record;
    record.userPhone = farmerCore().sessionPhone;
    record.batchId = batch.batchId;
    record.plotName = batch.plotName;
    record.commodity = batch.commodity;
    record.weight = batch.weight;
    record.bags = qint64(batch.bags);
    record.qrCodeData = batch.qrCodeData;
    record.timestamp = batch.timestamp;
    record.isSealed = batch.isSealed;
    record.grade = batch.grade;
    record.moisture = batch.moisture;
    record.productForm = batch.productForm;
    record.declaredMoisturePercent = batch.declaredMoisturePercent;
    record.variety = batch.variety;
    record.warehouseLocation = batch.warehouseLocation;
    record.marketPrice = batch.marketPrice;
    record.grossEarnings = batch.grossEarnings;
    record.deductions = batch.deductions;
    record.netPayment = batch.netPayment;
    record.bagTypeId = batch.bagTypeId;
    record.bagTypeName = batch.bagTypeName;
    record.bagStandardWeightKg = batch.bagStandardWeightKg;
    // An unknown count stays empty in the record, distinct from a count of 0.
    if (batch.fullBagCount)
        record.fullBagCount = qint64(*batch.fullBagCount);
    record.partialBagWeightKg = batch.partialBagWeightKg;
    return record;
}

// The reverse of mapBatchToIsar, without the owner's phone. Fields read through value() must be
// filled in the record; those copied as they are, such as the bag type and the product form, may
// be empty.
BatchItem AppStateFarmer::mapBatchFromIsar(const HarvestBatch &record)
{
    BatchItem batch;
    batch.batchId = record.batchId.value();
    batch.plotName = record.plotName.value();
    batch.commodity = record.commodity.value();
    batch.weight = record.weight.value();
    batch.bags = int(record.bags.value());
    batch.qrCodeData = record.qrCodeData.value();
    batch.timestamp = record.timestamp.value();
    batch.isSealed = record.isSealed.value();
    batch.grade = record.grade.value();
    batch.moisture = record.moisture.value();
    batch.productForm = record.productForm;
    batch.declaredMoisturePercent = record.declaredMoisturePercent;
    batch.variety = record.variety.value();
    batch.warehouseLocation = record.warehouseLocation.value();
    batch.marketPrice = record.marketPrice.value();
    batch.grossEarnings = record.grossEarnings.value();
    batch.deductions = record.deductions.value();
    batch.netPayment = record.netPayment.value();
    batch.bagTypeId = record.bagTypeId;
    batch.bagTypeName = record.bagTypeName;
    batch.bagStandardWeightKg = record.bagStandardWeightKg;
    if (record.fullBagCount)
        batch.fullBagCount = int(*record.fullBagCount);
    batch.partialBagWeightKg = record.partialBagWeightKg;
    return batch;
}

namespace {

// The batch's direct write; true when the backend took it.
QCoro::Task<bool> sendHarvestBatch(QJsonObject payload)
{
    SupabaseClient *client = Backend::client();
    if (!client)
        co_return false;
    // Failures end here as false instead of reaching addBatch, because the record and its outbox
    // event can still carry the batch. The payload is a by-value parameter, so it stays alive
    // while the coroutine is suspended.
    try {
        co_await HarvestOutbox::send(*client, payload);
    } catch (const std::exception &error) {
        qCWarning(lcFarmer).noquote() << QStringLiteral("Direct harvest batch upload failed, queueing in outbox: ")
                                             + QString::fromUtf8(error.what());
        co_return false;
    }
    co_return true;
}

} // namespace

QCoro::Task<BatchItem> AppStateFarmer::addBatch(HarvestBatchInput input)
{
    AppState &state = farmerCore();
    HarvestRecords::validate(input);

    // The id's time and the recording time are two separate clock readings, so neither should be
    // derived from the other.
    const QDateTime idTime = Clock::current().now();
    const QString batchId = HarvestRecords::newBatchId(idTime);
    const QString token = HarvestRecords::newToken();
    // The batch keeps only the label; the token it was made from goes into the payload.
    const QString label = HarvestRecords::labelOf(token);
    const QDateTime recordedAt = Clock::current().now();
    const BatchItem batch = HarvestRecords::makeBatch(input, batchId, label, recordedAt);

    // Prepending keeps the list newest first, and happens before the first suspension, so code
    // that runs during the store write already finds the batch.
    batchList.prepend(batch);
    const QJsonObject payload = HarvestRecords::payload(batch, input, state.sessionPhone, token);
    IsarService *store = &state.isar();
    HarvestBatch record = mapBatchToIsar(batch);
    // Captures its own copy of the record, so the write does not depend on this function's locals;
    // `mutable` lets that copy be passed on as a non-const object.
    const std::function<void()> records = [store, record]() mutable { store->upsertHarvestBatch(record); };
    const OutboxWrite event{QString::fromLatin1(HarvestOutbox::kind), batchId,
                            QString::fromLatin1(OutboxAction::create), payload.toVariantMap()};
    // Named, not temporaries of the co_await below (GCC 12 destroys those twice).
    const QList<OutboxWrite> noOtherWrites;
    QList<OutboxWrite> queued;
    // Without an active backend nothing is queued and the batch is kept on the device alone.
    if (state.isSupabaseActive())
        queued.append(event);
    SupabaseClient *client = Backend::client();
    // Three cases follow. Active, online and with a client, the batch is saved and sent at once,
    // with the event handed over as well; active but offline or without a client, it is saved with
    // one queued event; inactive, it is saved with an empty queue.
    if (state.isSupabaseActive() && state.isOnline && client) {
        const std::function<QCoro::Task<bool>()> direct = [payload]() { return sendHarvestBatch(payload); };
        co_await state.saveAndSend(records, noOtherWrites, event, direct);
    } else {
        co_await state.saveAndQueue(records, queued);
    }

    const QString title = HarvestRecords::harvestActivityTitle(batch.weight, batch.commodity);
    const QString details = HarvestRecords::harvestActivityDetails(batchId);
    // The result is not looked at: the batch is already stored, and an activity that was not saved
    // does not change what is returned.
    co_await addActivity(QStringLiteral("Harvest"), title, details);

    // Comes last, so listeners are told once the batch and its activity have both been dealt with.
    state.notifyListeners();
    co_return batch;
}

QCoro::Task<QList<BagTypeOption>> AppStateFarmer::loadHarvestBagTypes(QString commodity)
{
    AppState &state = farmerCore();
    // Prepared up front because each fallback below returns it, which is why the caller gets at
    // least one option in those cases.
    QList<BagTypeOption> platformOnly;
    platformOnly.append(HarvestRecords::platformBagType());
    SupabaseClient *client = Backend::client();
    if (!state.isSupabaseActive() || !state.isOnline || !client)
        co_return platformOnly;
    QList<BagTypeOption> options;
    try {
        QJsonObject params;
        params.insert(QStringLiteral("p_commodity"), commodity.trimmed());
        const QJsonValue reply = co_await client->rpc(QStringLiteral("list_harvest_bag_types"), params);
        // Any other kind of reply leaves the options empty and so ends in the platform bag type.
        if (reply.isArray()) {
            for (const QJsonValue &row : reply.toArray()) {
                if (!row.isObject())
                    continue;
                // The inner try limits a bad row's damage to that row; any other exception reaches
                // the outer handler, which drops the options gathered so far and returns the
                // platform bag type alone.
                try {
                    const BagTypeOption option = BagTypeOption::fromMap(row.toObject().toVariantMap());
                    if (option.isUsable())
                        options.append(option);
                } catch (const BagTypeRowError &error) {
                    // A row whose weights are not numbers cannot be offered; the others still can.
                    qCWarning(lcFarmer).noquote() << QStringLiteral("[BagTypes] Skipped a bag type row: ")
                                                         + QString::fromUtf8(error.what());
                }
            }
        }
    } catch (const std::exception &error) {
        qCWarning(lcFarmer).noquote() << QStringLiteral("[BagTypes] Falling back to platform bag type: ")
                                             + QString::fromUtf8(error.what());
        co_return platformOnly;
    }
    if (options.isEmpty())
        co_return platformOnly;
    co_return options;
}

// Each list is built in a local and then assigned whole, so code running during a suspension finds
// either the old list or the new one, not a half-filled one. The lists do change one after
// another, however: an exception part way leaves the earlier ones replaced and the later ones as
// they were. Callers notify listeners themselves once this has finished.
QCoro::Task<> AppStateFarmer::loadUserScopedData(QString phone, bool refreshEnrollments, bool refreshOperatorStore)
{
    AppState &state = farmerCore();
    if (refreshEnrollments)
        co_await state.loadUserEnrollments(false, false);
    // The role is tested after the enrolments have been loaded, so that a role they change is the
    // one that counts here.
    if (refreshOperatorStore && state.currentRole == UserRole::agrovet)
        co_await state.loadOperatorStore();

    IsarService &store = state.isar();
    const QList<ActivityItem> items = co_await store.getActivityItemsForUser(phone);
    QList<ActivityEntry> activities;
    activities.reserve(items.size());
    for (const ActivityItem &item : items)
        activities.append(mapActivityFromIsar(item));
    activityList = activities;

    // The spelling matters per query: activities, batches and sync logs are asked for with the
    // phone as given, plots with its variations, and outbox events with this normalised form.
    const QString canonical = PhoneText::normalize(phone);
    QList<Plot> stored = co_await store.getPlotsForPhoneVariations(AppState::getPhoneVariations(phone));
    QList<PlotItem> plots;
    plots.reserve(stored.size());
    for (Plot &plot : stored) {
        // The same digits spelt otherwise ("254…" for "+254…") take the normalised spelling.
        if (!plot.userPhone.isEmpty() && plot.userPhone != canonical && PhoneText::sameAccount(plot.userPhone, canonical)) {
            // Saved at once, so the next load finds the normalised spelling and skips the write. A
            // plot without an owner is left alone and not claimed for this phone.
            plot.userPhone = canonical;
            co_await store.savePlot(plot);
        }
        plots.append(AppState::mapPlotFromIsar(plot));
    }
    state.plotList = plots;

    const QList<HarvestBatch> records = co_await store.getHarvestBatchesForUser(phone);
    QList<BatchItem> batches;
    batches.reserve(records.size());
    for (const HarvestBatch &record : records)
        batches.append(mapBatchFromIsar(record));
    batchList = batches;

    const QList<SyncLog> logs = co_await store.getSyncLogsForUser(phone);
    QStringList lines;
    for (const SyncLog &log : logs)
        lines.append(log.message.value());
    state.syncLogs = lines;

    // Events that AppState is holding back are filtered out, so this list can be shorter than what
    // the store has pending for the phone.
    state.pendingOutboxEvents = state.withoutHeldOutboxEvents(co_await Outbox::pendingFor(store, canonical));
}
