/*
 * Follows a farm activity from the moment it is recorded to its local record, its photo copies on
 * the device, and either a direct upload or a queued outbox event. With a matching backend session
 * the row and the photos go up at once; offline or after a failed upload, one event keeps the
 * activity until syncPendingActivities replays it. The save result tells these outcomes apart
 * through its saved and uploaded flags and an optional message. Sign-in, connectivity and planned
 * failures must be set before the activity is recorded, since they decide which path it takes. The
 * later tests check file naming, ids and record mapping directly.
 */
#include "farmer_fixture.h"
#include "services/app_state.h"
#include "services/farmer/activity_evidence.h"
#include "services/models/activity_item.h"
#include "support/log_capture.h"
#include "utils/state_error.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <sqlite3.h>

namespace {

class FarmActivityTest : public FarmerFixture
{
protected:
    // Makes two real files, one with an upper-case extension and one with a lower-case one, so
    // that the tests can see where case is kept and where it is changed.
    ActivityExtras twoPhotos()
    {
        ActivityExtras extras;
        extras.photoPaths = {makePhoto(QStringLiteral("leaf.JPG")), makePhoto(QStringLiteral("row.png"))};
        extras.plotId = QStringLiteral("PLOT-1");
        extras.isEuCompliant = true;
        extras.complianceDetails = QStringList{QStringLiteral("Applied outside water buffer zones (min 10m)")};
        return extras;
    }
    // Runs the save to its end before returning, so that the local store, the queue and the fake
    // backend can be inspected straight away.
    ActivitySaveResult record(const ActivityExtras &extras)
    {
        return runTask(state->addActivity(QStringLiteral("Fertilizer"), QStringLiteral("Applied fertilizer to crop plot"),
                                          QStringLiteral("[Upper field | NPK 17-17-17 Compound] 50kg"), extras));
    }
};

TEST_F(FarmActivityTest, OnlineTwoPhotosGoToTheBucketWithTwoEvidenceRowsAndNoEvent)
{
    signInToBackend();
    const ActivitySaveResult result = record(twoPhotos());
    // Read as saved, uploaded and no message. The offline case gives true, false and no message,
    // since a queued activity counts as saved too.
    EXPECT_EQ(result, (ActivitySaveResult{true, true, std::nullopt}));
    ASSERT_EQ(state->activities().size(), 1);
    const ActivityEntry entry = state->activities().first();
    EXPECT_TRUE(entry.isSynced);
    EXPECT_EQ(entry.plotId, std::optional<QString>(QStringLiteral("PLOT-1")));

    // The device copies are named after the activity and keep the source's extension.
    const QString folder = state->evidenceDirectory();
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(entry.id + QStringLiteral("-0.JPG"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(entry.id + QStringLiteral("-1.png"))));
    // The entry's single path field holds the first copy only, in the platform's own separators,
    // hence the conversion before comparing.
    EXPECT_EQ(entry.photoPath, std::optional<QString>(QDir::toNativeSeparators(QDir(folder).filePath(entry.id + QStringLiteral("-0.JPG")))));

    // One row, synced, without a device path.
    const QList<QJsonObject> &rows = m_backend.table(QStringLiteral("activity_items")).rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.first().value("is_synced").toBool());
    EXPECT_TRUE(rows.first().value("photo_path").isNull());
    EXPECT_FALSE(rows.first().contains(QStringLiteral("photo_paths")));
    EXPECT_EQ(rows.first().value("farmer_phone").toString(), kGrowerPhone);

    // Two objects under the user id, lower-case extensions, and two evidence rows.
    const QString userId = state->currentBackendUserId();
    // Stops here if there is no user id, because the object prefix built from it below would then
    // have an empty folder in the middle.
    ASSERT_FALSE(userId.isEmpty());
    const QString prefix = QStringLiteral("activity-images/") + userId + QLatin1Char('/') + entry.id + QLatin1Char('/');
    EXPECT_TRUE(m_backend.objects().contains(prefix + QStringLiteral("0.jpg")));
    EXPECT_TRUE(m_backend.objects().contains(prefix + QStringLiteral("1.png")));
    const QList<QJsonObject> &evidence = m_backend.table(QStringLiteral("activity_evidence")).rows();
    ASSERT_EQ(evidence.size(), 2);
    EXPECT_EQ(evidence.at(0).value("sort_order").toInt(), 0);
    EXPECT_EQ(evidence.at(0).value("mime_type").toString(), QStringLiteral("image/jpeg"));
    EXPECT_EQ(evidence.at(1).value("sort_order").toInt(), 1);
    EXPECT_EQ(evidence.at(1).value("mime_type").toString(), QStringLiteral("image/png"));
    // The reported size is compared with the device copy rather than with a fixed number, so it
    // stays right if makePhoto writes different content.
    EXPECT_EQ(evidence.at(1).value("size_bytes").toInt(), QFileInfo(QDir(folder).filePath(entry.id + QStringLiteral("-1.png"))).size());
    EXPECT_TRUE(queued().isEmpty());
    // The flag must be set in the local store as well as in memory; otherwise the activity would
    // look unsynced once it is read back.
    EXPECT_TRUE(runTask(store->getActivityItem(entry.id))->isSynced.value());
}

// Follows one activity through both halves of the offline path: first the queued event with
// everything the replay needs, then the replay itself once the connection is back.
TEST_F(FarmActivityTest, OfflineOneEventCarriesBothCopies)
{
    signInToBackend();
    state->isOnline = false;
    const ActivitySaveResult result = record(twoPhotos());
    EXPECT_EQ(result, (ActivitySaveResult{true, false, std::nullopt}));
    const ActivityEntry entry = state->activities().first();
    EXPECT_FALSE(entry.isSynced);
    const QList<OutboxEvent> events = queued();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().tableName.value(), QStringLiteral("ActivityItem"));
    EXPECT_EQ(events.first().action.value(), QStringLiteral("CREATE"));
    EXPECT_EQ(events.first().recordId.value(), entry.id);
    const QJsonObject payload = payloadOf(events.first());
    EXPECT_FALSE(payload.value("is_synced").toBool());
    const QJsonArray paths = payload.value("photo_paths").toArray();
    ASSERT_EQ(paths.size(), 2);
    // The single path repeats the first element of the list, so a reader of either field finds the
    // same first photo.
    EXPECT_EQ(payload.value("photo_path").toString(), paths.at(0).toString());
    EXPECT_EQ(paths.at(0).toString(), *entry.photoPath);
    EXPECT_EQ(payload.value("plot_id").toString(), QStringLiteral("PLOT-1"));
    // Signing in may have left requests of its own, so the check asks only that none went to the
    // activity table.
    EXPECT_TRUE(m_backend.requests().isEmpty() || m_backend.requestsTo(QStringLiteral("/rest/v1/activity_items")).isEmpty());

    // The push uploads the photos through the evidence hook and marks the entry synced.
    state->isOnline = true;
    // The push is started first, then the clock is moved on by a second, and only then is the task
    // run to its end, so that a wait begun on the fixture's clock can finish.
    QCoro::Task<> run = state->syncPendingActivities();
    clock().advance(std::chrono::seconds(1));
    runTask(std::move(run));
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(m_backend.table(QStringLiteral("activity_evidence")).rows().size(), 2);
    EXPECT_TRUE(state->activities().first().isSynced);
    // The plot travels in the event's payload but not in the local record, so it is gone once the
    // entries are loaded from the store again.
    EXPECT_FALSE(state->activities().first().plotId.has_value()) << "read back from the store, the entry has no plot";
}

// The limit is checked before any file is touched: even the evidence folder must not exist
// afterwards, so a refusal leaves nothing to tidy up.
TEST_F(FarmActivityTest, ThreePhotosAreRefusedAndNothingIsCopied)
{
    ActivityExtras extras;
    extras.photoPaths = {makePhoto(QStringLiteral("a.jpg")), makePhoto(QStringLiteral("b.jpg")), makePhoto(QStringLiteral("c.jpg"))};
    const ActivitySaveResult result = record(extras);
    EXPECT_EQ(result, (ActivitySaveResult{false, false, QStringLiteral("A maximum of two evidence photos is allowed.")}));
    EXPECT_TRUE(state->activities().isEmpty());
    EXPECT_FALSE(QDir(state->evidenceDirectory()).exists());
}

// A photo that cannot be copied fails the whole save, with a message of its own; the activity is
// not kept without its evidence.
TEST_F(FarmActivityTest, AMissingPhotoFailsTheSave)
{
    ActivityExtras extras;
    extras.photoPaths = {tempPath(QStringLiteral("gone.jpg"))};
    LogCapture logs;
    const ActivitySaveResult result = record(extras);
    EXPECT_EQ(result.message, std::optional<QString>(QStringLiteral("The evidence photo could not be saved. Please try again.")));
    EXPECT_FALSE(result.saved);
    EXPECT_TRUE(state->activities().isEmpty());
}

TEST_F(FarmActivityTest, PhotoUploadFailingAfterTheRowQueuesTheActivityForTheReplay)
{
    signInToBackend();
    // The failure is tied to the storage path, so the row insert before it still succeeds and the
    // upload breaks off halfway. The replay will therefore meet a row that is already on the
    // backend.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "storage down"}}), QStringLiteral("/storage/v1/object/activity-images"));
    LogCapture logs;
    const ActivitySaveResult result = record(twoPhotos());
    EXPECT_EQ(result, (ActivitySaveResult{true, false, std::nullopt}));
    EXPECT_TRUE(logs.text().contains(QStringLiteral("Direct activity upload failed, queueing in outbox: ")));
    EXPECT_EQ(m_backend.table(QStringLiteral("activity_items")).rows().size(), 1) << "the row stays on the backend";
    EXPECT_EQ(queued().size(), 1);
    EXPECT_FALSE(state->activities().first().isSynced);
}

TEST_F(FarmActivityTest, ABackendSessionOfAnotherPhoneQueuesTheActivity)
{
    // The session is valid but belongs to a different phone than the grower's, and evidence must
    // not be filed under that user.
    signInToBackend(QStringLiteral("+254799999999"));
    LogCapture logs;
    const ActivitySaveResult result = record(twoPhotos());
    EXPECT_FALSE(result.uploaded);
    EXPECT_TRUE(logs.text().contains(QStringLiteral("A verified phone session is required to sync evidence photos")));
    EXPECT_EQ(queued().size(), 1);
    // Called directly, the evidence step throws even with no photos to send, so the session is
    // checked before the list is looked at. addActivity turns the same refusal into a log line and
    // a queued event.
    EXPECT_THROW(runTask(state->syncActivityEvidence(QStringLiteral("ACT-x"), {})), StateError);
}

TEST_F(FarmActivityTest, AFailedQueueingRemovesTheEntryAndTheRecordItWrote)
{
    state->isOnline = false;
    // The outbox's table goes away behind the store (a damaged file): the activity's own
    // record is written, the event is not.
    sqlite3 *db = nullptr;
    // A second connection to the store's own file is used, and it is closed again before the save,
    // so that it holds no lock while the store writes.
    ASSERT_EQ(sqlite3_open(store->storePath().toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE \"OutboxEvent\"", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    LogCapture logs;
    const ActivitySaveResult result = runTask(state->addActivity(QStringLiteral("Pruning"), QStringLiteral("Pruned"),
                                                                 QStringLiteral("[Upper field] rows 1-4")));
    // The record was written before the queueing failed, yet the save must report failure and take
    // that record back out.
    EXPECT_EQ(result, (ActivitySaveResult{false, false, QStringLiteral("Activity could not be saved locally.")}));
    EXPECT_TRUE(state->activities().isEmpty());
    EXPECT_TRUE(logs.text().contains(QStringLiteral("Failed to persist activity item: ")));
    // No record is left that would come back on the next load as an activity never queued.
    EXPECT_TRUE(runTask(store->getActivityItemsForUser(kGrowerPhone)).isEmpty());
}

// Having no backend differs from being offline: the activity is stored and reported as saved, but
// no event is written, whereas offline an event waits for the connection.
TEST_F(FarmActivityTest, WithoutABackendTheActivityIsSavedAndNotQueued)
{
    withoutBackend();
    const ActivitySaveResult result = runTask(state->addActivity(QStringLiteral("Soil Prep"), QStringLiteral("Logged field operation"),
                                                                 QStringLiteral("[Upper field] beds")));
    EXPECT_EQ(result, (ActivitySaveResult{true, false, std::nullopt}));
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(runTask(store->getActivityItemsForUser(kGrowerPhone)).size(), 1);
}

TEST_F(FarmActivityTest, AClosedStoreIsAFailureNotASave)
{
    // This store is constructed but not opened, so writing to it fails.
    IsarService closed(tempPath(QStringLiteral("closed")));
    state->localStore = &closed;
    const ActivitySaveResult result = runTask(state->addActivity(QStringLiteral("Pruning"), QStringLiteral("Pruned"), QStringLiteral("notes")));
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.message, std::optional<QString>(QStringLiteral("Activity could not be saved locally.")));
    EXPECT_TRUE(state->activities().isEmpty());
    // The state holds a bare pointer to a local object that is destroyed when the test ends, so
    // the fixture's store has to be put back before the fixture is torn down.
    state->localStore = store.get();
}

struct ExtensionCase {
    const char *source;
    const char *device;
    const char *object;
    const char *mime;
};

class EvidenceNames : public ::testing::TestWithParam<ExtensionCase>
{
};

// The same source path gives two spellings: the device copy keeps "JPG" as it was, while the
// object path ends in "1.jpg". The MIME type is looked up from the lower-case object extension.
TEST_P(EvidenceNames, DeviceCopyKeepsTheCaseTheObjectIsLowerCase)
{
    const ExtensionCase c = GetParam();
    EXPECT_EQ(ActivityEvidence::deviceExtension(QString::fromLatin1(c.source)), QString::fromLatin1(c.device));
    EXPECT_EQ(ActivityEvidence::objectPath(QStringLiteral("u1"), QStringLiteral("ACT-1"), 1, QString::fromLatin1(c.source)),
              QStringLiteral("u1/ACT-1/1.") + QString::fromLatin1(c.object));
    EXPECT_EQ(ActivityEvidence::mimeType(QString::fromLatin1(c.object)), QString::fromLatin1(c.mime));
}

// A name without an extension falls back to "jpg". "/p.v2/leaf" guards the case where the only dot
// is in a folder name: cutting at the last dot of the whole path would give "v2/leaf" as the
// extension.
INSTANTIATE_TEST_SUITE_P(Cases, EvidenceNames,
                         ::testing::Values(ExtensionCase{"/p/leaf.JPG", "JPG", "jpg", "image/jpeg"},
                                           ExtensionCase{"/p/leaf.PNG", "PNG", "png", "image/png"},
                                           ExtensionCase{"/p/leaf.webp", "webp", "webp", "image/webp"},
                                           ExtensionCase{"/p/leaf", "jpg", "jpg", "image/jpeg"},
                                           ExtensionCase{"/p.v2/leaf", "jpg", "jpg", "image/jpeg"},
                                           ExtensionCase{"/p/leaf.heic", "heic", "heic", "image/jpeg"}));

TEST(ActivityIds, TwoLowerCaseHexPartsBelowTheLimit)
{
    const QRegularExpression form(QStringLiteral("^ACT-([0-9a-f]+)-([0-9a-f]+)$"));
    QSet<QString> ids;
    for (int i = 0; i < 200; ++i) {
        const QString id = AppState::newActivityId();
        const QRegularExpressionMatch m = form.match(id);
        ASSERT_TRUE(m.hasMatch()) << id.toStdString();
        bool ok = false;
        EXPECT_LT(m.captured(2).toULongLong(&ok, 16), 2147483647ull);
        ids.insert(id);
    }
    // The set drops duplicates, so a size of 200 means that no two ids made in this quick loop
    // were equal.
    EXPECT_EQ(ids.size(), 200);
}

// Maps an entry to its stored record and back, then compares whole entries, so a field lost in
// either direction shows up. The title is kept in the record's description, and the plot has no
// place there, which is why it is reset in the expected entry.
TEST_F(FarmActivityTest, TheRecordMappingLosesOnlyThePlot)
{
    ActivityEntry entry;
    entry.id = QStringLiteral("ACT-1");
    entry.type = QStringLiteral("Fertilizer");
    entry.title = QStringLiteral("Applied");
    entry.timestamp = clock().now();
    entry.details = QStringLiteral("notes");
    entry.photoPath = QStringLiteral("/p/a.jpg");
    // False and an empty list are easily mistaken for unset values; both must come back exactly as
    // they went in.
    entry.isEuCompliant = false;
    entry.complianceDetails = QStringList{};
    entry.plotId = QStringLiteral("PLOT-1");
    const ActivityItem item = state->mapActivityToIsar(entry);
    EXPECT_EQ(item.userPhone, kGrowerPhone);
    EXPECT_EQ(item.description.value(), QStringLiteral("Applied"));
    ActivityEntry expected = entry;
    expected.plotId.reset();
    EXPECT_EQ(AppState::mapActivityFromIsar(item), expected);
}

} // namespace
