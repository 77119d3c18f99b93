// The sync centre's lists as models: what a change of AppState inserts, removes and
// repaints, the unsynced filter and the history; and that the open
// screen follows a queueing with one inserted row and its counts.
#include "kyc_fixture.h"
#include "services/app_state.h"

#include "models/sync_center/sync_queue_models.h"
#include "navigation/navigator.h"
#include "screens/sync_center/sync_center_screen.h"
#include "services/sync/outbox.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// modelEvent adds the id in seconds to this time, so event 2 is queued at 08:00:02 and rising ids
// are also rising times.
const QDateTime kQueueModelStart(QDate(2026, 3, 5), QTime(8, 0), Qt::LocalTime);

// Derives each field except attempts from the id or a constant. Two events built with the same id
// are therefore equal, and a model given a new list sees only the differences a test put there.
OutboxEvent modelEvent(qint64 id, qint64 attempts = 0)
{
    OutboxEvent e;
    e.id = id;
    e.action = QStringLiteral("CREATE");
    e.recordId = QStringLiteral("R-%1").arg(id);
    e.serializedData = QStringLiteral("{}");
    // Odd ids belong to Plot and even ones to HarvestBatch, which gives neighbouring rows
    // different titles and glyphs.
    e.tableName = id % 2 ? QStringLiteral("Plot") : QStringLiteral("HarvestBatch");
    e.timestamp = kQueueModelStart.addSecs(id);
    e.attempts = attempts;
    e.userPhone = kFarmerPhone;
    return e;
}

// Keeps the order and any repeated id as given; the "moved" and "duplicateKey" cases depend on
// that.
QList<OutboxEvent> modelEvents(const QList<qint64> &ids)
{
    QList<OutboxEvent> out;
    for (qint64 id : ids)
        out.append(modelEvent(id));
    return out;
}

// Reads the ids through the model's role, as a view would, so the test compares what is published
// and not the list that was passed in.
QList<qint64> modelIds(const QAbstractItemModel &model)
{
    QList<qint64> out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.append(model.index(r, 0).data(SyncQueueRoles::eventId).toLongLong());
    return out;
}

// Title and details are built from the id, so a changed synced flag is the only difference between
// two entries with the same id.
ActivityEntry modelActivity(const QString &id, bool synced)
{
    ActivityEntry entry;
    entry.id = id;
    entry.title = QStringLiteral("Title ") + id;
    entry.details = QStringLiteral("Details ") + id;
    entry.timestamp = kQueueModelStart;
    entry.isSynced = synced;
    return entry;
}

// One step from a first list of ids to a second, with the changes the model should report. The two
// counts are rows, not signals, and are compared only when no reset is expected.
struct DiffCase {
    const char *name;
    QList<qint64> before;
    QList<qint64> after;
    int inserted; // rows reported inserted
    int removed;  // rows reported removed
    bool reset;
};

class SyncEventDiffTest : public ::testing::TestWithParam<DiffCase>
{
};

TEST_P(SyncEventDiffTest, ReportsTheStepAsInsertsAndRemovals)
{
    const DiffCase &c = GetParam();
    SyncEventListModel model;
    // The tester follows the model's signals and aborts the run when they disagree with its
    // contents. It is attached before the first fill so that this step is checked too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setEvents(modelEvents(c.before));
    // The spies are created after the first list is set, so they record only the step from before
    // to after.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setEvents(modelEvents(c.after));

    // Holds for every case, including those that reset: however the change is reported, the model
    // ends with the new ids in order.
    EXPECT_EQ(modelIds(model), c.after);
    int in = 0, out = 0;
    // The arguments are parent, first and last row, with last included. For "insertInside" one
    // signal for rows 1 to 2 gives 2 - 1 + 1 = 2, and two signals of one row each would give the
    // same sum, so the grouping is left open.
    for (const QList<QVariant> &args : inserted)
        in += args.at(2).toInt() - args.at(1).toInt() + 1;
    for (const QList<QVariant> &args : removed)
        out += args.at(2).toInt() - args.at(1).toInt() + 1;
    EXPECT_EQ(reset.size(), c.reset ? 1 : 0);
    if (!c.reset) {
        EXPECT_EQ(in, c.inserted);
        EXPECT_EQ(out, c.removed);
    }
}

// In "removeAndAppend" id 1 leaves and ids 5 and 6 join, hence two rows in and one out. A changed
// order among kept ids, or an id that occurs twice, is expected to reset the model. The last
// argument turns each case name into the test's name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Steps, SyncEventDiffTest,
    ::testing::Values(DiffCase{"appendOne", {1, 2, 3}, {1, 2, 3, 4}, 1, 0, false},
                      DiffCase{"firstFill", {}, {1, 2, 3}, 3, 0, false},
                      DiffCase{"pushedHead", {1, 2, 3, 4}, {3, 4}, 0, 2, false},
                      DiffCase{"deleteMiddle", {1, 2, 3, 4}, {1, 2, 4}, 0, 1, false},
                      DiffCase{"removeAndAppend", {1, 2, 3}, {2, 3, 5, 6}, 2, 1, false},
                      DiffCase{"insertInside", {1, 4}, {1, 2, 3, 4}, 2, 0, false},
                      DiffCase{"emptied", {1, 2}, {}, 0, 2, false},
                      DiffCase{"unchanged", {1, 2}, {1, 2}, 0, 0, false},
                      DiffCase{"moved", {1, 2, 3}, {3, 1, 2}, 0, 0, true},
                      DiffCase{"duplicateKey", {1, 2}, {1, 1, 2}, 0, 0, true}),
    [](const ::testing::TestParamInfo<DiffCase> &info) { return std::string(info.param.name); });

TEST(SyncEventListModelTest, AnAttemptRepaintsOnlyItsRow)
{
    SyncEventListModel model;
    model.setEvents(modelEvents({1, 2, 3}));
    // Created after the first fill, so it counts only what the second setEvents reports.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QList<OutboxEvent> next = modelEvents({1, 2, 3});
    // The ids and their order stay the same, so the model has nothing to insert or remove and must
    // report the new attempt count as changed data.
    next[1].attempts = 2;
    model.setEvents(next);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(model.index(1, 0).data(SyncQueueRoles::badge).toString(), QStringLiteral("Attempt #2"));
    // An event that has not been tried yet has an empty badge.
    EXPECT_EQ(model.index(0, 0).data(SyncQueueRoles::badge).toString(), QString());
    EXPECT_EQ(model.index(0, 0).data(SyncQueueRoles::title).toString(), QStringLiteral("Plot (CREATE)"));
    // The glyph follows the table: row 0 holds id 1, a Plot, and row 1 holds id 2, a HarvestBatch.
    EXPECT_EQ(model.index(0, 0).data(SyncQueueRoles::glyph).toString(), QStringLiteral("landscape"));
    EXPECT_EQ(model.index(1, 0).data(SyncQueueRoles::glyph).toString(), QStringLiteral("inventory_box"));
}

TEST(SyncQueueModelTest, EventsComeFirstThenUnsyncedActivitiesInTheirOrder)
{
    std::unique_ptr<AppState> state = AppState::createDetached();
    state->sessionPhone = kFarmerPhone;
    SyncQueueModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The lists are assigned directly and the model is not connected to the state here, so each
    // change takes effect through the explicit refresh() call.
    state->pendingOutboxEvents = modelEvents({1, 2});
    state->activityList = {modelActivity(QStringLiteral("A"), false), modelActivity(QStringLiteral("B"), true),
                         modelActivity(QStringLiteral("C"), false)};
    model.refresh(*state);
    // Two events and the unsynced activities A and C make four rows; B is already synced and is
    // filtered out.
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.eventCount(), 2);
    EXPECT_EQ(model.unsyncedActivityCount(), 2);
    // Activities start at the row equal to the event count, here 2.
    EXPECT_EQ(model.index(2, 0).data(SyncQueueRoles::activityId).toString(), QStringLiteral("A"));
    EXPECT_EQ(model.index(3, 0).data(SyncQueueRoles::activityId).toString(), QStringLiteral("C"));
    EXPECT_EQ(model.index(2, 0).data(SyncQueueRoles::glyph).toString(), QStringLiteral("pending_actions"));

    // A pushed activity leaves the queue through the filter: one row removed, no reset.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Only A's flag changes. Its row 2 is removed and C moves up from row 3 to row 2, with both
    // events left where they are.
    state->activityList = {modelActivity(QStringLiteral("A"), true), modelActivity(QStringLiteral("B"), true),
                         modelActivity(QStringLiteral("C"), false)};
    model.refresh(*state);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_EQ(model.index(2, 0).data(SyncQueueRoles::activityId).toString(), QStringLiteral("C"));
}

TEST(SyncHistoryModelTest, LinesOfANewRunAreInsertedAtTheTop)
{
    SyncHistoryModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Lines are given newest first, so a later run adds its lines in front of these.
    model.setLines({QStringLiteral("b"), QStringLiteral("a")});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setLines({QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")});
    // Both new lines arrive in a single signal for rows 0 to 1, which leaves "b" and "a" in place
    // below them.
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.first().at(1).toInt(), 0);
    EXPECT_EQ(inserted.first().at(2).toInt(), 1);
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("d"));
    model.setLines({QStringLiteral("x")}); // another account's history
    // The new list shares no line with the old one, so the model starts again instead of reporting
    // four removals and an insertion.
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model.rowCount(), 1);
}

class SyncQueueScreenTest : public KycFixture
{
};

TEST_F(SyncQueueScreenTest, QueueingIntoTheOpenScreenInsertsOneRowAndCountsIt)
{
    // The screen has no parent, so the test owns it and deletes it at the end, before the fixture
    // takes down the state it was built on.
    auto *screen = new SyncCenterScreen(*state, true);
    screen->resize(800, 900);
    screen->show();
    // This is the model the open screen uses. The test never refreshes it, so any change seen in
    // it came through the screen.
    SyncQueueModel *model = screen->queueModel();
    for (int i = 0; i < 3; ++i)
        runTask(state->queueOutboxEvent(QStringLiteral("Plot"), QStringLiteral("P-%1").arg(i), QStringLiteral("CREATE"), {}));
    ASSERT_EQ(model->rowCount(), 3);

    // Set up after the first three events, so the spies see only the fourth.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    runTask(state->queueOutboxEvent(QStringLiteral("Plot"), QStringLiteral("P-3"), QStringLiteral("CREATE"), {}));
    // Checked without waiting: the screen must have updated its model by the time the queueing
    // task is done.
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_EQ(model->rowCount(), 4);
    // The new event goes to the end of the queue, so P-0 to P-2 keep their rows.
    EXPECT_EQ(model->index(3, 0).data(SyncQueueRoles::lines).toStringList().first(), QStringLiteral("Record ID: P-3"));
    // No activities are present, so the unsynced total and the outbox count are both 4.
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("syncUnsyncedCount"))->text(), QStringLiteral("4 Unsynced Items"));
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("syncOutboxChip"))->text(), QStringLiteral("4 Outbox Queue"));
    EXPECT_EQ(queued().size(), 4);

    // Dropping one event removes its row.
    runTask(state->deleteOutboxEvent(state->pendingOutboxEvents.at(1).id));
    // The removal is reported as one signal, and the reset spy still has to be empty after both
    // steps.
    EXPECT_EQ(removed.size(), 1);
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_EQ(model->rowCount(), 3);
    // The event at position 1 was P-1. Once it is gone, P-2 takes row 1.
    EXPECT_EQ(model->index(1, 0).data(SyncQueueRoles::lines).toStringList().first(), QStringLiteral("Record ID: P-2"));
    delete screen;
}

TEST_F(SyncQueueScreenTest, HistoryOpensWithEveryLineNewestFirst)
{
    // The first line is the newest one; the run added further down is put in front for the same
    // reason.
    state->syncLogs = {QStringLiteral("Sync completed"), QStringLiteral("Sync deferred")};
    auto *screen = new SyncCenterScreen(*state, true);
    screen->resize(800, 900);
    screen->show();
    auto *toggle = screen->findChild<QPushButton *>(QStringLiteral("syncHistoryToggle"));
    auto *list = screen->findChild<QWidget *>(QStringLiteral("syncHistoryList"));
    EXPECT_EQ(toggle->text(), QStringLiteral("View Sync History (2 runs)"));
    // A widget counts as visible only when its ancestors are shown, so this check means something
    // only after screen->show().
    EXPECT_FALSE(list->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The click is handled before mouseClick returns, so the list must open at once.
    EXPECT_TRUE(list->isVisible());
    // Opening the list does not change the button's words.
    EXPECT_EQ(toggle->text(), QStringLiteral("View Sync History (2 runs)"));
    ASSERT_EQ(screen->historyModel()->rowCount(), 2);
    // The line's words alone; its mark is a bundled icon that says what the line reports.
    EXPECT_EQ(screen->historyModel()->index(0, 0).data().toString(), QStringLiteral("Sync completed"));
    EXPECT_EQ(screen->historyModel()->index(0, 0).data(SyncQueueRoles::glyph).toString(), QStringLiteral("cloud_done"));
    // Changing the list in the state does not reach the screen by itself; notifyListeners() on the
    // next line makes it read the lines again.
    state->syncLogs.prepend(QStringLiteral("Sync paused"));
    state->notifyListeners();
    EXPECT_EQ(toggle->text(), QStringLiteral("View Sync History (3 runs)"));
    EXPECT_EQ(screen->historyModel()->index(0, 0).data().toString(), QStringLiteral("Sync paused"));
    EXPECT_EQ(screen->historyModel()->index(0, 0).data(SyncQueueRoles::glyph).toString(), QStringLiteral("sync_problem"))
        << "a paused run is not marked as done";
    // "Sync deferred" was row 1 and has been pushed to row 2 by the new line. It has a glyph of
    // its own, different from both the completed and the paused run.
    EXPECT_EQ(screen->historyModel()->index(2, 0).data(SyncQueueRoles::glyph).toString(), QStringLiteral("cloud_sync"));
    // The list lays out its rows and takes their height.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->height() > 0; }, 5000));
    saveSnapshot(screen, QStringLiteral("sync_center_history"));
    // Replaces the three lines with one, so the button has to switch to the singular "run".
    state->syncLogs = {QStringLiteral("One run")};
    state->notifyListeners();
    EXPECT_EQ(toggle->text(), QStringLiteral("View Sync History (1 run)"));
    delete screen;
}

} // namespace
