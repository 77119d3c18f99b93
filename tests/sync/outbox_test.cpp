/*
 * Exercises the queue of unsent changes from both ends: the list the app state holds in memory and
 * the rows kept in the local store. Queueing must change both in step, while a refresh lists from
 * the store the rows that belong to the session's phone number. The session phone is therefore the
 * key of most tests, and it may be spelled in several ways for one owner. The rest covers moving,
 * counting and removing stored rows, and the unsynced total, which is worked out from the
 * in-memory lists.
 */
#include "sync_fixture.h"
#include "utils/state_error.h"

#include <QtCore/QJsonObject>

namespace {

using OutboxTest = SyncFixture;

TEST_F(OutboxTest, QueueingStoresTheEventUnderTheCanonicalOwnerAndRefreshesTheList)
{
    // A local spelling with spaces; the event must still be stored under kSyncPhone, or a lookup
    // by the canonical number would miss it.
    state->sessionPhone = QStringLiteral("0712 345 678");
    int notified = 0;
    state->addListener([&] { ++notified; });

    queue(QStringLiteral("Plot"), QStringLiteral("P-1"), QStringLiteral("CREATE"), {{QStringLiteral("plot_id"), QStringLiteral("P-1")}});

    ASSERT_EQ(state->pendingOutboxEvents.size(), 1);
    const OutboxEvent &e = state->pendingOutboxEvents.first();
    EXPECT_EQ(e.userPhone, kSyncPhone);
    EXPECT_EQ(e.tableName.value(), QStringLiteral("Plot"));
    EXPECT_EQ(e.recordId.value(), QStringLiteral("P-1"));
    EXPECT_EQ(e.attempts, 0);
    // The event in memory must carry the id the store gave it, since removal goes by that id.
    EXPECT_NE(e.id, kAutoIncrementId);
    EXPECT_EQ(QJsonDocument::fromJson(e.serializedData->toUtf8()).object().value(QStringLiteral("plot_id")).toString(),
              QStringLiteral("P-1"));
    // Only a lower bound here; the next test pins the exact number of notifications.
    EXPECT_GE(notified, 1);
}

// The in-memory list must follow the order of the store, not the order of the calls. C is queued
// last but 60 seconds earlier by the clock, so both lists read C, A, B.
TEST_F(OutboxTest, EachQueueingNotifiesOnceAndJoinsTheListInItsPlace)
{
    int notified = 0;
    state->addListener([&] { ++notified; });
    queue(QStringLiteral("Plot"), QStringLiteral("A"), QStringLiteral("CREATE"), {});
    queue(QStringLiteral("Plot"), QStringLiteral("B"), QStringLiteral("CREATE"), {});
    // Queued at an earlier moment (a clock set back): it goes before the later ones.
    clock().advance(std::chrono::seconds(-60));
    queue(QStringLiteral("Plot"), QStringLiteral("C"), QStringLiteral("CREATE"), {});
    EXPECT_EQ(notified, 3);
    QStringList inMemory, inStore;
    for (const OutboxEvent &e : std::as_const(state->pendingOutboxEvents))
        inMemory << e.recordId.value();
    for (const OutboxEvent &e : stored())
        inStore << e.recordId.value();
    EXPECT_EQ(inMemory, (QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(inMemory, inStore);
}

// Five rows are stored: two queued by the session and three written raw under other spellings or
// owners. Switching the session phone and refreshing must change which rows are listed and leave
// all five in place.
TEST_F(OutboxTest, EventsAreListedOldestFirstAndOnlyForTheirOwner)
{
    queue(QStringLiteral("Plot"), QStringLiteral("A"), QStringLiteral("CREATE"), {});
    queue(QStringLiteral("Plot"), QStringLiteral("B"), QStringLiteral("CREATE"), {});
    storeRaw(QStringLiteral("+256700000001"), QStringLiteral("Plot"), QStringLiteral("OTHER"), QStringLiteral("{}"));
    storeRaw(QString(), QStringLiteral("Plot"), QStringLiteral("NOBODY"), QStringLiteral("{}"));
    // Another domain stored this one with the raw spelling of the same number.
    storeRaw(QStringLiteral("0712345678"), QStringLiteral("CompleteFacilityIntake"), QStringLiteral("C"), QStringLiteral("{}"));

    runTask(state->refreshPendingOutboxEvents());
    QStringList ids;
    for (const OutboxEvent &e : std::as_const(state->pendingOutboxEvents))
        ids << e.recordId.value();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));

    state->sessionPhone = QStringLiteral("+256700000001");
    runTask(state->refreshPendingOutboxEvents());
    ASSERT_EQ(state->pendingOutboxEvents.size(), 1);
    EXPECT_EQ(state->pendingOutboxEvents.first().recordId.value(), QStringLiteral("OTHER"));

    // An empty session phone must not match the NOBODY row, whose owner is empty too.
    state->sessionPhone.clear();
    runTask(state->refreshPendingOutboxEvents());
    EXPECT_TRUE(state->pendingOutboxEvents.isEmpty()) << "an unowned event is never listed";
    EXPECT_EQ(stored().size(), 5) << "listing changes nothing stored";
}

// The store is constructed but not opened, so the write cannot be kept. The error has to reach the
// caller through the task, and the list must not show an event that was not stored.
TEST_F(OutboxTest, QueueingWithoutAnOpenStoreIsReportedNotSwallowed)
{
    IsarService closed(tempPath(QStringLiteral("never-opened")));
    state->localStore = &closed;
    EXPECT_THROW(runTask(state->queueOutboxEvent(QStringLiteral("Plot"), QStringLiteral("P"), QStringLiteral("CREATE"), {})),
                 StateError);
    EXPECT_TRUE(state->pendingOutboxEvents.isEmpty());
}

// Ownership is compared by number, not by text: mine-1 and mine-2 are spelled differently, yet
// both match 0712345678, so the call returns 2. The new owner is stored in canonical form, which
// is why the count for +254733000111 finds them.
TEST_F(OutboxTest, PhoneChangeMovesOnlyThatAccountsEvents)
{
    storeRaw(QStringLiteral("+254712345678"), QStringLiteral("Plot"), QStringLiteral("mine-1"), QStringLiteral("{}"));
    storeRaw(QStringLiteral("254712345678"), QStringLiteral("Plot"), QStringLiteral("mine-2"), QStringLiteral("{}"));
    storeRaw(QStringLiteral("+254700000009"), QStringLiteral("Plot"), QStringLiteral("theirs"), QStringLiteral("{}"));

    EXPECT_EQ(Outbox::reassignOwner(*store, QStringLiteral("0712345678"), QStringLiteral("0733 000 111")), 2);

    EXPECT_EQ(Outbox::countFor(*store, QStringLiteral("+254733000111")), 2);
    EXPECT_EQ(Outbox::countFor(*store, kSyncPhone), 0);
    EXPECT_EQ(Outbox::countFor(*store, QStringLiteral("+254700000009")), 1);
}

// The id is read before the first removal, because the second call needs it after the row is gone.
TEST_F(OutboxTest, DeletingAnIdThatIsGoneIsNoError)
{
    queue(QStringLiteral("Plot"), QStringLiteral("A"), QStringLiteral("CREATE"), {});
    const qint64 id = state->pendingOutboxEvents.first().id;
    runTask(Outbox::remove(*store, id));
    EXPECT_NO_THROW(runTask(Outbox::remove(*store, id)));
    EXPECT_TRUE(stored().isEmpty());
}

struct UnsyncedCase {
    int events;
    int unsyncedActivities;
    int syncedActivities;
    int pendingPlots;
    int verifiedPlots;
    // The larger of events and the sum of unsyncedActivities and pendingPlots; synced activities
    // and verified plots add nothing.
    int expected;
};

class UnsyncedCountTest : public SyncFixture, public ::testing::WithParamInterface<UnsyncedCase>
{
};

TEST_P(UnsyncedCountTest, IsTheLargerOfQueueAndLocalWork)
{
    const UnsyncedCase c = GetParam();
    for (int i = 0; i < c.events; ++i)
        state->pendingOutboxEvents.append(OutboxEvent{});
    for (int i = 0; i < c.unsyncedActivities + c.syncedActivities; ++i) {
        ActivityEntry entry;
        // The first unsyncedActivities entries are the unsynced ones: with 1 unsynced and 3
        // synced, only index 0 is left unsynced.
        entry.isSynced = i >= c.unsyncedActivities;
        state->activityList.append(entry);
    }
    for (int i = 0; i < c.pendingPlots + c.verifiedPlots; ++i) {
        PlotItem plot;
        plot.verificationStatus = i < c.pendingPlots ? QStringLiteral("PENDING_VERIFICATION") : QStringLiteral("VERIFIED");
        state->plotList.append(plot);
    }

    EXPECT_EQ(state->totalUnsyncedCount(), c.expected);
}

// In the second case the queue holds 1 and local work is 2 + 1 = 3, so the total is 3. In the
// fourth the queue holds 2 and local work is 1, so the queue wins with 2.
INSTANTIATE_TEST_SUITE_P(Cases, UnsyncedCountTest,
                         // The two sides are compared, not added: a queued activity counts once on each.
                         ::testing::Values(UnsyncedCase{3, 0, 0, 0, 0, 3}, UnsyncedCase{1, 2, 0, 1, 0, 3},
                                           UnsyncedCase{0, 0, 4, 0, 2, 0}, UnsyncedCase{2, 1, 3, 0, 5, 2},
                                           UnsyncedCase{0, 1, 0, 3, 0, 4}));

} // namespace
