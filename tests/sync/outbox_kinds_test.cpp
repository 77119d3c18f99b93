// The outbox kinds: what the producers queue has a descriptor with a backend call, a kind
// without one is refused before anything is written, and the stored names stay the ones
// events on devices already carry.
#include "sync_fixture.h"

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/farmer/harvest_records.h"
#include "services/intake/intake_params.h"
#include "services/isar_database.h"
#include "services/sync/outbox_kinds.h"
#include "utils/state_error.h"

#include <QtCore/QSet>

#include <functional>

namespace {

using OutboxKindsTest = SyncFixture;

const QString kUnknownKind = QStringLiteral("LegacyThing");

// One road by which a producer hands the queue a write of a kind no domain registered.
struct RefusedRoad {
    const char *name;
    // Queues the unknown write (with a plot record to keep beside it where the road takes
    // records); `directCalled` is set when the road started a backend call.
    std::function<QCoro::Task<>(AppState &state, IsarService &store, bool *directCalled)> queue;
};

// The records of the change: one plot written beside the events.
std::function<void()> plotRecordIn(IsarService &store)
{
    IsarService *target = &store;
    return [target] {
        Plot plot;
        plot.plotId = QStringLiteral("P-1");
        plot.name = QStringLiteral("Upper field");
        plot.userPhone = kSyncPhone;
        target->upsertPlot(plot);
    };
}

QCoro::Task<> queueAlone(AppState &state, IsarService &, bool *)
{
    co_await state.queueOutboxEvent(kUnknownKind, QStringLiteral("L-1"), QStringLiteral("CREATE"), {});
}

QCoro::Task<> queueBesideAPlot(AppState &state, IsarService &store, bool *)
{
    const std::function<void()> records = plotRecordIn(store);
    QList<OutboxWrite> writes;
    writes.append(OutboxWrite{QStringLiteral("Plot"), QStringLiteral("P-1"), QStringLiteral("CREATE"), {}});
    writes.append(OutboxWrite{kUnknownKind, QStringLiteral("L-1"), QStringLiteral("CREATE"), {}});
    co_await state.saveAndQueue(records, writes);
}

QCoro::Task<> sendBesideAPlot(AppState &state, IsarService &store, bool *directCalled)
{
    const std::function<void()> records = plotRecordIn(store);
    const QList<OutboxWrite> noOtherWrites;
    const OutboxWrite sent{kUnknownKind, QStringLiteral("L-1"), QStringLiteral("CREATE"), {}};
    const std::function<QCoro::Task<bool>()> direct = [directCalled]() -> QCoro::Task<bool> {
        *directCalled = true;
        co_return true;
    };
    co_await state.saveAndSend(records, noOtherWrites, sent, direct);
}

class RefusedKindTest : public SyncFixture, public ::testing::WithParamInterface<RefusedRoad>
{
};

TEST_P(RefusedKindTest, AWriteOfAKindWithoutADescriptorIsRefusedAndNothingIsWritten)
{
    int notified = 0;
    state->addListener([&] { ++notified; });
    bool directCalled = false;
    try {
        runTask(GetParam().queue(*state, *store, &directCalled));
        ADD_FAILURE() << "the unknown kind was queued";
    } catch (const StateError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("\"LegacyThing\""))) << error.what();
    }
    EXPECT_TRUE(stored().isEmpty()) << "no event, not even the known kind's beside it";
    EXPECT_TRUE(store->isar()->all<Plot>().isEmpty()) << "no record either";
    EXPECT_TRUE(state->pendingOutboxEvents.isEmpty());
    EXPECT_FALSE(directCalled) << "nothing sent for a write that could not be kept";
    EXPECT_EQ(notified, 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, RefusedKindTest,
                         ::testing::Values(RefusedRoad{"queueOutboxEvent", queueAlone}, RefusedRoad{"saveAndQueue", queueBesideAPlot},
                                           RefusedRoad{"saveAndSend", sendBesideAPlot}),
                         [](const ::testing::TestParamInfo<RefusedRoad> &info) { return std::string(info.param.name); });

// The names events are stored under: rows already on devices carry them, so each must
// still find its kind.
TEST_F(OutboxKindsTest, EveryStoredNameFindsItsKindWithABackendCall)
{
    const char *const storedNames[] = {"Plot",          "HarvestBatch",           "ActivityItem",           "AgrovetInputFinancing",
                                       "FarmerProfile", "CompleteFacilityIntake", "VerifiedFacilityReceipt"};
    for (const char *name : storedNames) {
        SCOPED_TRACE(name);
        const OutboxKinds::Descriptor *kind = OutboxKinds::find(QLatin1String(name));
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->name, QLatin1String(name));
        EXPECT_FALSE(kind->sends.isEmpty());
    }
    EXPECT_EQ(OutboxKinds::find(kUnknownKind), nullptr);
}

TEST_F(OutboxKindsTest, AKindCannotBeRegisteredTwice)
{
    OutboxKinds::Descriptor again;
    again.name = QStringLiteral("HarvestBatch");
    EXPECT_THROW(OutboxKinds::add(again), std::logic_error);
    ASSERT_NE(OutboxKinds::find(QStringLiteral("HarvestBatch")), nullptr);
    EXPECT_FALSE(OutboxKinds::find(QStringLiteral("HarvestBatch"))->sends.isEmpty()) << "the domain's descriptor stays";
}

// Every operation that keeps a change for a later sync, run offline: each event it queues
// names a kind whose descriptor has a backend call for the event's action (an event
// without one would leave the queue without ever reaching the backend).
class ProducedKindsTest : public SyncFixture
{
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        state->isOnline = false;
        state->sessionName = QStringLiteral("Amina Wanjiru");
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
    }
};

TEST_F(ProducedKindsTest, EveryQueuedEventHasADescriptorWithACallForItsAction)
{
    HarvestBatchInput batch;
    batch.plotId = QStringLiteral("PLOT-1");
    batch.plotName = QStringLiteral("Upper field");
    batch.commodity = QStringLiteral("Coffee");
    batch.weight = 60;
    batch.bags = 1;
    batch.productForm = QStringLiteral("dry_parchment");
    batch.declaredMoisturePercent = 11.5;
    batch.bagType = HarvestRecords::platformBagType();
    batch.fullBagCount = 1;
    CompleteIntakeRequest intake;
    intake.intakeGrade = QStringLiteral("Standard");
    intake.bagType.id = QStringLiteral("BAG-50");
    intake.bagType.standardWeightKg = 50;
    intake.batchId = QStringLiteral("B-1");
    intake.clientOperationId = QStringLiteral("receipt-B-1");
    intake.decisionCode = QStringLiteral("accept");
    intake.grossWeightKg = 100;
    intake.tareWeightKg = 5;
    intake.moisturePercent = 12;
    intake.receivedBags = 2;
    intake.storageLocation = QStringLiteral("S-2");

    const std::pair<const char *, std::function<void()>> producers[] = {
        {"harvest batch", [&] { runTask(state->addBatch(batch)); }},
        {"plot", [&] {
             runTask(state->addPlot(QStringLiteral("Lower field"), QStringLiteral("Owner"),
                                    {LatLng{-0.41, 36.95}, LatLng{-0.42, 36.95}, LatLng{-0.42, 36.96}}, 1.5));
         }},
        {"activity and its removal", [&] {
             const ActivitySaveResult saved =
                 runTask(state->addActivity(QStringLiteral("Weeding"), QStringLiteral("Weeding"), QStringLiteral("Rows")));
             ASSERT_TRUE(saved.saved);
             state->deletePendingActivity(state->activityList.first().id);
         }},
        {"facility intake", [&] { runTask(state->completeFacilityIntake(intake)); }},
        {"input credit", [&] {
             const std::optional<QString> refusal =
                 runTask(state->addInputCredit(QStringLiteral("DAP 50kg"), QStringLiteral("ORD-1"), std::nullopt,
                                               QStringLiteral("STORE-1"), QStringLiteral("Green Agrovet"),
                                               Money::fromWhole(3500), 1, Money::fromWhole(3500)));
             ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
         }},
        {"profile", [&] {
             state->county = QStringLiteral("Nyeri");
             runTask(state->saveFarmerProfile());
         }},
    };
    QSet<QString> producedKinds;
    for (const auto &[name, produce] : producers) {
        SCOPED_TRACE(name);
        const qsizetype before = stored().size();
        produce();
        const QList<OutboxEvent> events = stored();
        EXPECT_GT(events.size(), before) << "the operation queued nothing offline";
        for (qsizetype i = before; i < events.size(); ++i) {
            const OutboxEvent &event = events.at(i);
            SCOPED_TRACE(event.tableName.value().toStdString() + " " + event.action.value().toStdString());
            const OutboxKinds::Descriptor *kind = OutboxKinds::find(event.tableName.value());
            ASSERT_NE(kind, nullptr);
            EXPECT_TRUE(kind->sends.contains(event.action.value()));
            producedKinds.insert(event.tableName.value());
        }
    }
    // No operation of this build queues a verified receipt (stored ones are still sent);
    // every other kind is produced by one of the operations above.
    const QStringList names = OutboxKinds::names();
    QSet<QString> registered(names.cbegin(), names.cend());
    registered.remove(QStringLiteral("VerifiedFacilityReceipt"));
    EXPECT_EQ(producedKinds, registered);
}

} // namespace
