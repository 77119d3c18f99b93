/*
 * Drives the sync center screen through a real navigator, with the fixture's local store and fake
 * backend behind it, and reads the results back from widgets, models, store and recorded requests.
 * A test first puts activities, queued events or a conflict in place, then calls open(), and only
 * then reads cells or clicks, because the view and its model are looked up inside the shown
 * screen. The same activity can live in three places, the store, the state's list and the outbox,
 * and the tests check which of them a click changes. Work started by a click may finish later, so
 * such results are awaited with a time limit.
 */
#include "kyc_fixture.h"

#include "models/sync_center/sync_queue_models.h"
#include "navigation/navigator.h"
#include "screens/sync_center/sync_center_screen.h"
#include "screens/sync_center/sync_queue_delegate.h"
#include "screens/sync_center/sync_spinner.h"
#include "services/sync/outbox.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/app_icon.h"
#include "widgets/sync_list_view.h"

#include <QtCore/QJsonDocument>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// Day, month and hour are single digits on purpose: formatTime turns this into "5/3 09:07", which
// shows that only the time is padded. Local time keeps the expected text the same in every time
// zone.
const QDateTime kMorning(QDate(2026, 3, 5), QTime(9, 7), Qt::LocalTime);

// Builds the record as the local store keeps it. Its type, details and time match activityEntry,
// so a test that passes the same id, title and flag to both describes one activity in two places.
ActivityItem storedActivity(const QString &id, const QString &title, bool synced)
{
    ActivityItem item;
    item.activityId = id;
    item.type = QStringLiteral("Pruning");
    item.description = title;
    item.details = QStringLiteral("Rows 1-4");
    item.timestamp = kMorning;
    item.isSynced = synced;
    item.userPhone = kFarmerPhone;
    return item;
}

// The in-memory counterpart of storedActivity, for state->activityList. Tests that show an
// activity card fill this list as well as the store, since saving to the store alone is not relied
// on to update the list.
ActivityEntry activityEntry(const QString &id, const QString &title, bool synced)
{
    ActivityEntry entry;
    entry.id = id;
    entry.type = QStringLiteral("Pruning");
    entry.title = title;
    entry.details = QStringLiteral("Rows 1-4");
    entry.timestamp = kMorning;
    entry.isSynced = synced;
    return entry;
}

class SyncCenterTest : public KycFixture
{
protected:
    void SetUp() override
    {
        KycFixture::SetUp();
        // KeepPhoneCopyPressedTwiceRepeatsTheSameResolution depends on this key: the phone's
        // upsert for ACT-1 has to land on the seeded cloud row, which the test then reads as the
        // first row.
        m_backend.table(QStringLiteral("activity_items")).setKey({QStringLiteral("activity_id")});
        navigator = new Navigator;
        navigator->resize(800, 1000);
        navigator->registerRoute(QStringLiteral("/dashboard"), [](const QVariant &, QWidget *parent) { return new QWidget(parent); });
        // The builder reads state when the route is pushed, not when it is registered, so a test
        // can still change state between SetUp and open().
        navigator->registerRoute(QStringLiteral("/sync_center"), [this](const QVariant &embedded, QWidget *parent) {
            return new SyncCenterScreen(*state, embedded.toBool(), parent);
        });
        navigator->show();
    }
    void TearDown() override
    {
        // The screens were built on *state, so they are destroyed with the navigator before the
        // base fixture takes its own objects down.
        delete navigator;
        KycFixture::TearDown();
    }
    // Pushes the dashboard first so that the sync center has a route beneath it, then waits up to
    // 5 seconds for the screen to be visible and lets the interface settle. Changes to state made
    // before this call need no notification, as the screen is built from them.
    SyncCenterScreen *open(bool embedded = false)
    {
        navigator->pushNamed(QStringLiteral("/dashboard"));
        // The flag travels as the route's QVariant argument and is turned back into a bool by the
        // builder in SetUp.
        navigator->pushNamed(QStringLiteral("/sync_center"), embedded);
        (void)QTest::qWaitFor([&] { auto *screen = navigator->findChild<SyncCenterScreen *>(); return screen && screen->isVisible(); }, 5000);
        Ui::settle();
        return navigator->findChild<SyncCenterScreen *>();
    }
    // Finds widgets by object name and keeps those on show. Hidden widgets stay in the object
    // tree, so findChildren alone could not prove that a card or button is absent. Callers that
    // take first() need at least one match.
    template <typename T>
    QList<T *> visible(const char *name) const
    {
        QList<T *> out;
        for (T *w : navigator->findChildren<T *>(QLatin1String(name)))
            if (w->isVisible())
                out.append(w);
        return out;
    }
    // Queues a creation through the state and waits for it to finish, so
    // state->pendingOutboxEvents can be read on the next line. The payload uses the backend's
    // column names, and its time is written as 2026-03-05T09:07:00.
    void queueCreate(const QString &id, const QString &title)
    {
        runTask(state->queueOutboxEvent(QStringLiteral("ActivityItem"), id, QStringLiteral("CREATE"),
                                        {{QStringLiteral("activity_id"), id},
                                         {QStringLiteral("farmer_phone"), kFarmerPhone},
                                         {QStringLiteral("type"), QStringLiteral("Pruning")},
                                         {QStringLiteral("description"), title},
                                         {QStringLiteral("details"), QStringLiteral("Rows 1-4")},
                                         {QStringLiteral("timestamp"), kMorning.toString(Qt::ISODate)},
                                         {QStringLiteral("photo_paths"), QStringList{}}}));
    }
    // Looks the list up afresh at each call. queue(), cell() and clickRow() all go through it, so
    // they need an open screen.
    SyncListView *queueView() const { return navigator->findChild<SyncListView *>(QStringLiteral("syncQueueList")); }
    QAbstractItemModel *queue() const { return queueView()->model(); }
    // A row past the end normally gives an invalid QVariant, which converts to 0 or an empty
    // string. Tests therefore assert the row count before they read cells.
    QVariant cell(int row, int role) const { return queue()->index(row, 0).data(role); }
    // Clicks the trash button that the delegate draws on a row.
    void clickRow(int row)
    {
        SyncListView *view = queueView();
        // visualRect answers in viewport coordinates, so the click is sent to the viewport and not
        // to the view. The button is painted, which leaves no child widget to find and press.
        const QRect item = view->visualRect(queue()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, SyncQueueDelegate::trashRect(item).center());
    }
    // Gives the whole message of the toast now on the window, or an empty string when there is
    // none.
    QString notice() const
    {
        ToastWidget *toast = currentNotice(navigator->window());
        return toast ? toast->fullMessage() : QString();
    }
    // A conflict as the push leaves it: the queued creation and both versions.
    void raiseConflict()
    {
        // Store, list and outbox must all hold ACT-1 before the conflict is set, as resolving it
        // changes the stored record and the queued event.
        runTask(store->saveActivityItem(storedActivity(QStringLiteral("ACT-1"), QStringLiteral("Pruned rows"), false)));
        state->activityList = {activityEntry(QStringLiteral("ACT-1"), QStringLiteral("Pruned rows"), false)};
        queueCreate(QStringLiteral("ACT-1"), QStringLiteral("Pruned rows"));
        // The cloud row differs from the phone's in description, details and time. It also carries
        // compliance_details, which neither conflict map contains, so a test can tell whether the
        // stored copy came from the backend row or from the map.
        QJsonObject cloud;
        cloud.insert(QStringLiteral("activity_id"), QStringLiteral("ACT-1"));
        cloud.insert(QStringLiteral("type"), QStringLiteral("Pruning"));
        cloud.insert(QStringLiteral("description"), QStringLiteral("Pruned rows (cloud)"));
        cloud.insert(QStringLiteral("details"), QStringLiteral("Rows 1-9"));
        cloud.insert(QStringLiteral("timestamp"), QStringLiteral("2026-03-04T08:00:00"));
        cloud.insert(QStringLiteral("compliance_details"), QJsonArray{QStringLiteral("gps ok")});
        m_backend.table(QStringLiteral("activity_items")).insert(cloud);
        // Nothing else is queued in these tests, so the first pending event is the creation queued
        // above.
        state->conflictEvent = state->pendingOutboxEvents.first();
        state->hasSyncConflict = true;
        state->conflictLocalData = QMap<QString, QString>{{QStringLiteral("id"), QStringLiteral("ACT-1")},
                                                          {QStringLiteral("title"), QStringLiteral("Pruned rows")},
                                                          {QStringLiteral("details"), QStringLiteral("Rows 1-4")}};
        state->conflictCloudData = QMap<QString, QString>{{QStringLiteral("id"), QStringLiteral("ACT-1")},
                                                          {QStringLiteral("title"), QStringLiteral("Pruned rows (cloud)")},
                                                          {QStringLiteral("details"), QStringLiteral("Rows 1-9")}};
        state->notifyListeners();
    }
    // Counts only POST requests to the activity table. Reads of the same path are left out, so the
    // result is the number of times the phone's copy was sent.
    int activityUpserts() const
    {
        int n = 0;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/activity_items")))
            n += r.method == "POST" ? 1 : 0;
        return n;
    }

    Navigator *navigator = nullptr;
};

TEST_F(SyncCenterTest, AnEmptyQueueSaysEverythingIsSynced)
{
    open();
    ASSERT_EQ(visible<QWidget>("syncAllSyncedCard").size(), 1);
    EXPECT_TRUE(visible<QLabel>("syncSwipeHint").isEmpty());
    // Zero takes the plural form; DeletingAQueuedEventLeavesTheActivityUnsynced covers the
    // singular.
    EXPECT_EQ(visible<QLabel>("syncUnsyncedCount").first()->text(), QStringLiteral("0 Unsynced Items"));
    EXPECT_EQ(visible<QLabel>("syncStatusLine").first()->property("plainText").toString(), QStringLiteral("Online (Ready to sync)"));
    EXPECT_EQ(visible<QLabel>("syncConnectionIndicator").first()->property("online").toBool(), true);
    EXPECT_EQ(visible<QLabel>("syncConnectionIndicator").first()->text(), QStringLiteral("Online"));
    EXPECT_EQ(visible<QLabel>("syncConnectionIcon").first()->property("kvIcon").toString(), QStringLiteral("wifi"));
    EXPECT_EQ(visible<QPushButton>("syncBackButton").size(), 1);
    saveSnapshot(navigator, QStringLiteral("sync_center_empty"));
}

TEST_F(SyncCenterTest, OfflineTheSyncIconRestsAndEmbeddedHasNoBackArrow)
{
    // Set before open(), so the screen is built offline and no listener has to be told.
    state->isOnline = false;
    open(true);
    EXPECT_EQ(visible<QLabel>("syncStatusLine").first()->property("plainText").toString(), QStringLiteral("Offline mode active"));
    EXPECT_EQ(visible<QLabel>("syncConnectionIndicator").first()->text(), QStringLiteral("Offline"));
    EXPECT_EQ(visible<QLabel>("syncConnectionIcon").first()->property("kvIcon").toString(), QStringLiteral("wifi_off"));
    SyncSpinner *spinner = visible<SyncSpinner>("syncNowButton").first();
    // Without a connection the sync button is still shown but cannot be pressed.
    EXPECT_FALSE(spinner->isEnabled());
    EXPECT_TRUE(visible<QPushButton>("syncBackButton").isEmpty());
}

TEST_F(SyncCenterTest, DeletingAQueuedEventLeavesTheActivityUnsynced)
{
    runTask(store->saveActivityItem(storedActivity(QStringLiteral("ACT-7"), QStringLiteral("Weeding"), false)));
    state->activityList = {activityEntry(QStringLiteral("ACT-7"), QStringLiteral("Weeding"), false)};
    queueCreate(QStringLiteral("ACT-7"), QStringLiteral("Weeding"));
    // This is a copy, so raising attempts does not touch the pending list. Saving it under the
    // same id replaces the stored event, and the refresh then loads it back into the state.
    OutboxEvent failed = state->pendingOutboxEvents.first();
    failed.attempts = 1;
    runTask(store->saveOutboxEvent(failed));
    runTask(state->refreshPendingOutboxEvents());
    open();
    ASSERT_EQ(queue()->rowCount(), 2); // listed twice: its event and itself
    EXPECT_EQ(cell(0, SyncQueueRoles::kind).toInt(), int(SyncQueueRoles::Kind::event));
    EXPECT_EQ(cell(0, SyncQueueRoles::title).toString(), QStringLiteral("ActivityItem (CREATE)"));
    EXPECT_EQ(cell(0, SyncQueueRoles::badge).toString(), QStringLiteral("Attempt #1"));
    // The queueing time is set when the event is created, so the expected text is worked out from
    // the event itself. The activity's card can use a fixed text because its time is kMorning.
    EXPECT_EQ(cell(0, SyncQueueRoles::lines).toStringList(),
              (QStringList{QStringLiteral("Record ID: ACT-7"),
                           QStringLiteral("Queued: ") + SyncCenterScreen::formatTime(state->pendingOutboxEvents.first().timestamp.value())}));
    EXPECT_EQ(cell(1, SyncQueueRoles::kind).toInt(), int(SyncQueueRoles::Kind::activity));
    EXPECT_EQ(cell(1, SyncQueueRoles::title).toString(), QStringLiteral("Weeding"));
    // The one unsynced item is listed twice; its own card says that its creation is the
    // card queued above it.
    EXPECT_EQ(cell(1, SyncQueueRoles::lines).toStringList(),
              (QStringList{QStringLiteral("Rows 1-4"), QStringLiteral("Created: 5/3 09:07 \u00B7 queued above")}));
    EXPECT_EQ(cell(1, SyncQueueRoles::glyph).toString(), QStringLiteral("pending_actions"));
    ASSERT_EQ(visible<QLabel>("syncSwipeHint").size(), 1);
    EXPECT_EQ(visible<QLabel>("syncSwipeHint").first()->text(), QStringLiteral("Swipe or tap trash icon to remove"));
    EXPECT_TRUE(visible<QWidget>("syncAllSyncedCard").isEmpty());
    // There are two rows but one unsynced item: the activity and the event that would create it
    // count once.
    EXPECT_EQ(visible<QLabel>("syncUnsyncedCount").first()->text(), QStringLiteral("1 Unsynced Item"));
    EXPECT_EQ(visible<QLabel>("syncUnsyncedLogsChip").first()->text(), QStringLiteral("1 Unsynced Log"));
    saveSnapshot(navigator, QStringLiteral("sync_center_queue"));
    // Every text reads at its contrast ratio.
    EXPECT_EQ(VisualChecks::readingFaults(navigator), QStringList());
    // Checks a narrow and a wide window. Events are processed after each resize so that the texts
    // are measured in the new layout.
    for (const int width : {390, 1280}) {
        navigator->resize(width, 1000);
        QCoreApplication::processEvents();
        EXPECT_EQ(VisualChecks::clippedTexts(navigator), QStringList()) << width;
        saveSnapshot(navigator, QStringLiteral("sync_center_queue_%1").arg(width));
    }
    // Returns to the size set in SetUp before the click below.
    navigator->resize(800, 1000);

    // Read before the click, because the event has left the list by the time the notice is
    // compared.
    const qint64 id = state->pendingOutboxEvents.first().id;
    clickRow(0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return state->pendingOutboxEvents.isEmpty(); }, 3000));
    EXPECT_EQ(notice(), QStringLiteral("Removed pending outbox event #") + QString::number(id));
    EXPECT_TRUE(queued().isEmpty());
    // Stops the test if the record is gone, since the next line dereferences the result.
    ASSERT_TRUE(runTask(store->getActivityItem(QStringLiteral("ACT-7"))));
    EXPECT_FALSE(runTask(store->getActivityItem(QStringLiteral("ACT-7")))->isSynced.value());

    // The record the event would have sent stays: one card for the unsynced activity.
    EXPECT_TRUE(QTest::qWaitFor([this] { return queue()->rowCount() == 1; }, 3000));
    // The activity's card moves up from row 1 to row 0 once its event is gone.
    EXPECT_EQ(cell(0, SyncQueueRoles::kind).toInt(), int(SyncQueueRoles::Kind::activity));
    EXPECT_EQ(cell(0, SyncQueueRoles::lines).toStringList(),
              (QStringList{QStringLiteral("Rows 1-4"), QStringLiteral("Created: 5/3 09:07")}))
        << "nothing is queued above it any more";
}

// The hint names the trash icon: the button each card draws is that icon
// (the bundled bin, in red on its light red circle), not another mark.
TEST_F(SyncCenterTest, TheRemoveButtonIsTheTrashIconTheHintNames)
{
    // No event is queued here, so the activity's own card is the only row and its button the only
    // one to examine.
    runTask(store->saveActivityItem(storedActivity(QStringLiteral("ACT-7"), QStringLiteral("Weeding"), false)));
    state->activityList = {activityEntry(QStringLiteral("ACT-7"), QStringLiteral("Weeding"), false)};
    open();
    ASSERT_EQ(queue()->rowCount(), 1);
    SyncListView *view = queueView();
    const QRect item = view->visualRect(queue()->index(0, 0));
    const QRect button = SyncQueueDelegate::trashRect(item);
    // A fixed pixel format lets the grabbed image be compared with the drawn mask pixel by pixel.
    const QImage shown = view->viewport()->grab(button).toImage().convertToFormat(QImage::Format_ARGB32);

    // Where the bin's strokes fall at half the button's size, centred in it.
    QImage bin(button.size() * shown.devicePixelRatio(), QImage::Format_ARGB32);
    // Makes both images use the same scale. On a display with ratio 2, a button 40 units wide is
    // 80 pixels wide in each, while the painter goes on working in units of the button.
    bin.setDevicePixelRatio(shown.devicePixelRatio());
    bin.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished drawing before the pixels are
        // read.
        QPainter p(&bin);
        p.setRenderHint(QPainter::Antialiasing);
        // A quarter is left free on each side: for a button 40 wide the inset is 10 and the bin is
        // 20 wide.
        const qreal inset = button.width() / 4.0;
        AppIcon::paint(p, QRectF(inset, inset, button.width() - 2 * inset, button.height() - 2 * inset), QStringLiteral("delete"),
                       Qt::black);
    }
    int strokes = 0, red = 0;
    for (int y = 0; y < bin.height() && y < shown.height(); ++y) {
        for (int x = 0; x < bin.width() && x < shown.width(); ++x) {
            // Skips the soft edges of the strokes, where the bin's colour is mixed with the circle
            // behind it.
            if (qAlpha(bin.pixel(x, y)) < 200)
                continue;
            ++strokes;
            const QRgb px = shown.pixel(x, y);
            // Tells strong red from pale red, grey and black. A pixel with red 200 and green 40
            // counts; one with red 250 and green 220 differs by only 30 and does not.
            if (qRed(px) > qGreen(px) + 60)
                ++red;
        }
    }
    // Requires enough solid pixels for the share below to mean something.
    ASSERT_GT(strokes, 20);
    // More than 80 percent in whole numbers: of 100 stroke pixels, 81 red ones pass (810 > 800)
    // and 80 do not.
    EXPECT_GT(red * 10, strokes * 8) << red << " of " << strokes << " stroke pixels of the bin are drawn in red";
}

TEST_F(SyncCenterTest, RemovingAnUnsyncedActivityQueuesItsDeletion)
{
    runTask(store->saveActivityItem(storedActivity(QStringLiteral("ACT-2"), QStringLiteral("Mulching"), false)));
    state->activityList = {activityEntry(QStringLiteral("ACT-2"), QStringLiteral("Mulching"), false)};
    open();
    ASSERT_EQ(queue()->rowCount(), 1);
    clickRow(0);
    // The notice and the emptied activity list are checked without waiting, so both must be in
    // place when the click returns. The deletion event may come later and is awaited.
    EXPECT_EQ(notice(), QStringLiteral("Removed pending upload for \"Mulching\""));
    EXPECT_TRUE(state->activities().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !state->pendingOutboxEvents.isEmpty(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue()->rowCount() == 1; }, 5000));
    ASSERT_EQ(queue()->rowCount(), 1);
    // The row count is 1 both before the click and after it, so the title is what shows that the
    // activity's card has given way to the deletion event.
    EXPECT_EQ(cell(0, SyncQueueRoles::title).toString(), QStringLiteral("ActivityItem (DELETE)"));
    EXPECT_FALSE(runTask(store->getActivityItem(QStringLiteral("ACT-2"))));
}

TEST_F(SyncCenterTest, KeepPhoneCopyPressedTwiceRepeatsTheSameResolution)
{
    raiseConflict();
    open();
    ASSERT_EQ(visible<QWidget>("syncConflictPanel").size(), 1);
    saveSnapshot(navigator, QStringLiteral("sync_center_conflict"));
    // Both pointers are used again after the first click, which relies on the panel keeping its
    // buttons while the resolution runs.
    QPushButton *keep = visible<QPushButton>("syncKeepPhoneButton").first();
    QPushButton *server = visible<QPushButton>("syncUseServerButton").first();
    QTest::mouseClick(keep, Qt::LeftButton);
    // The buttons stay enabled while a resolution runs; a second press runs it again.
    EXPECT_TRUE(keep->isEnabled());
    EXPECT_TRUE(server->isEnabled());
    QTest::mouseClick(keep, Qt::LeftButton);
    // The first resolution can clear the conflict before the second has sent its request, so the
    // wait asks for both: no conflict and one upsert for each press.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !state->hasSyncConflict && activityUpserts() == 2; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return visible<QWidget>("syncConflictPanel").isEmpty(); }, 3000));
    // The seeded row said "Pruned rows (cloud)", so this text shows that the phone's copy replaced
    // it.
    EXPECT_EQ(m_backend.table(QStringLiteral("activity_items")).rows().first().value(QStringLiteral("description")).toString(),
              QStringLiteral("Pruned rows"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return queued().isEmpty(); }, 3000));
    EXPECT_TRUE(runTask(store->getActivityItem(QStringLiteral("ACT-1")))->isSynced.value());
}

TEST_F(SyncCenterTest, UseServerCopyStoresTheBackendVersion)
{
    raiseConflict();
    open();
    QTest::mouseClick(visible<QPushButton>("syncUseServerButton").first(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !state->hasSyncConflict; }, 3000));
    const std::optional<ActivityItem> local = runTask(store->getActivityItem(QStringLiteral("ACT-1")));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->description.value(), QStringLiteral("Pruned rows (cloud)"));
    EXPECT_EQ(local->details.value(), QStringLiteral("Rows 1-9"));
    EXPECT_TRUE(local->isSynced.value());
    // The seeded cloud row has no farmer phone, so the stored copy must get it from the app's
    // side.
    EXPECT_EQ(local->userPhone, kFarmerPhone);
    // This value exists only in the backend row, not in conflictCloudData, so the row itself must
    // have been read.
    EXPECT_EQ(local->complianceDetails, QStringList{QStringLiteral("gps ok")});
    EXPECT_TRUE(queued().isEmpty());
    // Taking the server's version sends nothing back for the activity.
    EXPECT_EQ(activityUpserts(), 0);
}

TEST_F(SyncCenterTest, AServerCopyThatIsGoneKeepsTheEventQueued)
{
    raiseConflict();
    // Emptied after the conflict is raised, so the state still holds the cloud map while the
    // backend has no row to fetch.
    m_backend.table(QStringLiteral("activity_items")).clear();
    // False chooses the server's copy. The call goes straight to the state, so no screen is
    // opened.
    runTask(state->resolveConflict(false));
    EXPECT_FALSE(state->hasSyncConflict);
    EXPECT_FALSE(state->conflictLocalData);
    // With no server version to store, the phone's queued creation is kept while the conflict
    // itself is closed.
    EXPECT_EQ(queued().size(), 1);
}

TEST(SyncCenterFormatTest, DayAndMonthUnpaddedTimePadded)
{
    EXPECT_EQ(SyncCenterScreen::formatTime(kMorning), QStringLiteral("5/3 09:07"));
    // 25 cannot be a month, so this date also fixes the order as day before month.
    EXPECT_EQ(SyncCenterScreen::formatTime(QDateTime(QDate(2026, 12, 25), QTime(23, 59))), QStringLiteral("25/12 23:59"));
}

} // namespace
