/*
 * Restores a user's data from the fake backend into an app state and checks what reaches the
 * session, the local store and the outbox. The fixture cases fill backend tables, sometimes with
 * device-side lists or SQLite triggers that refuse a write, then run the restore to its end and
 * read the results. Plots come before batches, and a failed plot save ends the run. The restore
 * also queues an event for the profile it saves, so tests that count events filter by table or
 * have that record refused. The last two tests check the phone spellings directly, without the
 * fixture.
 */
#include "platform/platform_registry.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/phone_text.h"
#include "services/sync/cloud_restore.h"
#include "support/log_capture.h"
#include "sync_fixture.h"

#include <QtCore/QJsonArray>

#include <sqlite3.h>

namespace {

using namespace std::chrono_literals;

class RestoreTest : public SyncFixture
{
protected:
    // Signing in comes before the request log is cleared, so that the tests see only requests made
    // by the restore. The table calls discard their results; they are there to have the tables
    // present even when a test adds no rows.
    void SetUp() override
    {
        SyncFixture::SetUp();
        signInToBackend();
        for (const char *name : {"profiles", "farmer_kyc_profiles", "plots", "harvest_batches", "activity_items",
                                 "activity_evidence", "agrovet_input_financing"})
            m_backend.table(QLatin1String(name));
        m_backend.clearRequests();
    }

    FakeTable &table(const char *name) { return m_backend.table(QLatin1String(name)); }

    // Makes the store refuse a write, as a full or damaged disk would.
    void refuseInStore(const char *triggerSql)
    {
        // A second connection to the store's own file installs the trigger. Triggers are part of
        // the database schema, so the store's connection obeys it too, after this one is closed.
        // The store must already have created the table, or the statement fails. A failed ASSERT
        // leaves only this helper; the test itself goes on, marked as failed.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(store->storePath().toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, triggerSql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // The restore saves the restored profile on the device, and with it queues the profile's
    // event; a store that refuses the profile record keeps neither.
    void refuseProfileRecords()
    {
        // RAISE(ABORT) makes the INSERT return an error and undoes what that statement changed.
        refuseInStore("CREATE TRIGGER refuse_profile BEFORE INSERT ON \"FarmerProfile\" "
                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    }

    // The three item types name their keys differently; these overloads let byId and ids work on
    // all of them.
    static QString keyOf(const PlotItem &p) { return p.id; }
    static QString keyOf(const BatchItem &b) { return b.batchId; }
    static QString keyOf(const ActivityEntry &a) { return a.id; }

    // Returns the first match. If there is none, the test is marked failed and a default item
    // comes back, because an ASSERT can't be used in a function that returns a value. Later checks
    // on that item then fail too, but nothing is dereferenced.
    template <typename T>
    T byId(const QList<T> &list, const QString &id)
    {
        for (const T &item : list) {
            if (keyOf(item) == id)
                return item;
        }
        ADD_FAILURE() << "no entry " << id.toStdString();
        return {};
    }

    // The list's order and any duplicates are kept, so comparing the result checks both along with
    // the content.
    template <typename T>
    QStringList ids(const QList<T> &list)
    {
        QStringList out;
        for (const T &item : list)
            out << keyOf(item);
        return out;
    }
};

// Each of the two calls lacks one thing, first the connection and then the phone. Both must return
// before sending a request, notifying a listener or logging a start.
TEST_F(RestoreTest, NothingHappensOfflineWithoutBackendOrPhone)
{
    LogCapture logs;
    int notified = 0;
    state->addListener([&] { ++notified; });
    state->isOnline = false;
    runTask(state->restoreUserDataFromCloud(kSyncPhone));
    // Back online, so that only the empty phone can stop the second call.
    state->isOnline = true;
    runTask(state->restoreUserDataFromCloud(QString()));
    EXPECT_TRUE(m_backend.requests().isEmpty());
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(logs.text().contains(QStringLiteral("cloud data restoration")));
}

TEST_F(RestoreTest, ProfileAndKycRowsFillTheSessionAndTheLocalProfileIsSaved)
{
    // These three values are set beforehand to tell the merge rules apart: an empty name is
    // ignored, an empty county is taken over and a null gender is ignored.
    state->county = QStringLiteral("Nyeri");
    state->gender = QStringLiteral("F");
    state->sessionName = QStringLiteral("Keep Me");
    SecureStore &secure = PlatformRegistry::get<SecureStore>();
    // The state writes through this pointer, and the test later reads the hash back from the same
    // object.
    state->secureStorage = &secure;
    // With the session phone empty, the restore has to take over the phone it was called with.
    state->sessionPhone.clear();
    // The two rows are stored under "0712345678" and "254712345678", while the restore is asked
    // for the phone in its +254 form. Both are found only if the lookup tries the different
    // spellings.
    table("profiles").insert({{QStringLiteral("phone"), QStringLiteral("0712345678")},
                              {QStringLiteral("full_name"), QString()},
                              {QStringLiteral("kyc_status"), QStringLiteral("Pending Audit")},
                              {QStringLiteral("approval_pin_hash"), QStringLiteral("hash-value")}});
    // The status here, "Verified", differs from "Pending Audit" in the profile row, so the result
    // shows which of the two wins.
    table("farmer_kyc_profiles").insert({{QStringLiteral("user_phone"), QStringLiteral("254712345678")},
                                         {QStringLiteral("county"), QString()},
                                         {QStringLiteral("gender"), QJsonValue::Null},
                                         {QStringLiteral("national_id"), QStringLiteral("30000001")},
                                         {QStringLiteral("outstanding_credit"), 720.5},
                                         {QStringLiteral("kyc_status"), QStringLiteral("Verified")}});

    runTask(state->restoreUserDataFromCloud(kSyncPhone));

    EXPECT_EQ(state->sessionPhone, kSyncPhone) << "an empty session phone becomes the given one";
    const QVariantMap s = state->profileColumns();
    EXPECT_EQ(state->sessionName, QStringLiteral("Keep Me")) << "an empty full name changes nothing";
    EXPECT_EQ(s.value(QStringLiteral("county")).toString(), QString()) << "an empty county replaces the county";
    EXPECT_EQ(s.value(QStringLiteral("gender")).toString(), QStringLiteral("F")) << "a null leaves the value";
    EXPECT_EQ(s.value(QStringLiteral("national_id")).toString(), QStringLiteral("30000001"));
    EXPECT_EQ(s.value(QStringLiteral("outstanding_credit")).toDouble(), 720.5);
    EXPECT_EQ(s.value(QStringLiteral("kyc_status")).toString(), QStringLiteral("Verified"))
        << "the higher of the profile row's and the KYC row's status";
    // The restored profile is saved on the device once, and not sent back to the backend.
    const std::optional<FarmerProfile> saved = runTask(store->getFarmerProfile(kSyncPhone));
    // The value is dereferenced below, so a missing profile has to end the test here.
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->nationalId.value(), QStringLiteral("30000001"));
    EXPECT_EQ(saved->kycStatus.value(), QStringLiteral("Verified"));
    // Other tables may have events in the queue; only those of the profile are counted.
    QList<OutboxEvent> profileEvents = stored();
    profileEvents.removeIf([](const OutboxEvent &e) { return e.tableName.value() != QLatin1String("FarmerProfile"); });
    EXPECT_EQ(profileEvents.size(), 1);
    for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/profiles")))
        EXPECT_EQ(r.method, QByteArray("GET")) << "a restore writes no profile row";
    // The key ends with the phone, which gives each account on a device its own entry.
    EXPECT_EQ(runTask(secure.read(QStringLiteral("approval_pin_hash_") + kSyncPhone)), std::optional<QString>(QStringLiteral("hash-value")))
        << "the approval hash is a credential: encrypted store only";
    EXPECT_EQ(s.value(QStringLiteral("approval_pin_hash")).toString(), QStringLiteral("hash-value"));
}

TEST_F(RestoreTest, PlotsAreDeduplicatedDefaultedAndDeviceOnlyPlotsStay)
{
    // P-1 exists twice, here under farmer_phone and further down under user_phone. The later row
    // wins but keeps the first one's place in the list.
    table("plots").insert({{QStringLiteral("plot_id"), QStringLiteral("P-1")},
                           {QStringLiteral("farmer_phone"), kSyncPhone},
                           {QStringLiteral("name"), QStringLiteral("From farmer query")}});
    // Without a plot_id the numeric id is used, and 77 becomes the key "77". The missing name,
    // tenure and status get defaults.
    table("plots").insert({{QStringLiteral("id"), 77}, {QStringLiteral("farmer_phone"), kSyncPhone}});
    // This row has neither plot_id nor id. Nothing could identify it later, so it is left out.
    table("plots").insert({{QStringLiteral("farmer_phone"), kSyncPhone}, {QStringLiteral("name"), QStringLiteral("no key")}});
    // The phone is spelled locally and still matches. Of the three boundary entries the string is
    // skipped, and the two objects are read although one says lat/lng and the other
    // latitude/longitude, which leaves two points.
    table("plots").insert({{QStringLiteral("plot_id"), QStringLiteral("P-1")},
                           {QStringLiteral("user_phone"), QStringLiteral("0712345678")},
                           {QStringLiteral("name"), QStringLiteral("From user query")},
                           {QStringLiteral("area"), 1.25},
                           {QStringLiteral("boundary_points"),
                            QJsonArray{QJsonObject{{QStringLiteral("lat"), -0.4}, {QStringLiteral("lng"), 36.9}},
                                       QStringLiteral("junk"),
                                       QJsonObject{{QStringLiteral("latitude"), -0.5}, {QStringLiteral("longitude"), 37.0}}}}});
    PlotItem deviceOnly;
    deviceOnly.id = QStringLiteral("LOCAL-1");
    deviceOnly.name = QStringLiteral("Device only");
    PlotItem stale;
    stale.id = QStringLiteral("P-1");
    stale.name = QStringLiteral("stale");
    // The device-only plot stands first here but ends up last. The stale P-1 shares its key with a
    // backend row and must be replaced by it.
    state->plotList = {deviceOnly, stale};

    runTask(state->restoreUserDataFromCloud(kSyncPhone));

    // Backend plots come first in the order they were found, followed by those that exist only on
    // the device.
    EXPECT_EQ(ids(state->plots()), (QStringList{QStringLiteral("P-1"), QStringLiteral("77"), QStringLiteral("LOCAL-1")}));
    const PlotItem p1 = byId(state->plots(), QStringLiteral("P-1"));
    EXPECT_EQ(p1.name, QStringLiteral("From user query"));
    EXPECT_EQ(p1.area, 1.25);
    // The indexed reads below need both points, hence the ASSERT.
    ASSERT_EQ(p1.points.size(), 2);
    EXPECT_EQ(p1.points[0].latitude, -0.4);
    EXPECT_EQ(p1.points[1].longitude, 37.0);
    const PlotItem p77 = byId(state->plots(), QStringLiteral("77"));
    EXPECT_EQ(p77.name, QStringLiteral("Restored Plot"));
    EXPECT_EQ(p77.tenureType, QStringLiteral("Customary Title"));
    EXPECT_EQ(p77.verificationStatus, QStringLiteral("PENDING_VERIFICATION"));
    // A missing submission time stays absent; no current time is filled in.
    EXPECT_FALSE(p77.submittedAt.has_value());

    const QList<Plot> storedPlots = runTask(store->getPlotsForPhoneVariations({kSyncPhone}));
    EXPECT_EQ(storedPlots.size(), 3) << "the device-only plot is saved again";
}

// The backend's plot P-1 is saved, then LOCAL-1 is refused. The error is caught and logged once,
// and the run stops there without a completion message.
TEST_F(RestoreTest, ARefusedSaveOfADeviceOnlyPlotEndsTheRestore)
{
    table("plots").insert({{QStringLiteral("plot_id"), QStringLiteral("P-1")}, {QStringLiteral("farmer_phone"), kSyncPhone}});
    // This batch would be restored if the run went on, so an empty batch list at the end proves
    // that it stopped.
    table("harvest_batches").insert({{QStringLiteral("batch_id"), QStringLiteral("B-1")}, {QStringLiteral("farmer_phone"), kSyncPhone}});
    PlotItem deviceOnly;
    deviceOnly.id = QStringLiteral("LOCAL-1");
    state->plotList = {deviceOnly};
    // The store refuses this one plot, as a full or damaged disk would, and the same full
    // disk refuses the restored profile.
    refuseInStore("CREATE TRIGGER refuse_local BEFORE INSERT ON \"Plot\" WHEN NEW.\"plotId\" = 'LOCAL-1' "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    refuseProfileRecords();
    int notifications = 0;
    // Connected before the restore starts, so that a change signal from any step of it is counted.
    QObject::connect(state.get(), &AppState::changed, [&] { ++notifications; });
    LogCapture logs;

    runTask(state->restoreUserDataFromCloud(kSyncPhone));

    EXPECT_EQ(logs.lines().filter(QStringLiteral("Error during cloud data restoration: ")).size(), 1) << logs.text().toStdString();
    EXPECT_TRUE(logs.lines().filter(QStringLiteral("Full cloud data restoration complete")).isEmpty());
    // The merged list is already in memory when the save fails, so it still shows LOCAL-1 although
    // the store holds only P-1.
    EXPECT_EQ(ids(state->plots()), (QStringList{QStringLiteral("P-1"), QStringLiteral("LOCAL-1")}));
    const QList<Plot> storedPlots = runTask(store->getPlotsForPhoneVariations({kSyncPhone}));
    ASSERT_EQ(storedPlots.size(), 1) << "the backend's plot is kept, the refused one is not";
    EXPECT_EQ(storedPlots.first().plotId.value(), QStringLiteral("P-1"));
    EXPECT_TRUE(state->batches().isEmpty()) << "the later steps do not run";
    EXPECT_EQ(notifications, 0);
}

// B-1 carries little more than its key, so its fields come from defaults. B-2 sets values that
// differ from the defaults and must keep them.
TEST_F(RestoreTest, BatchRowsGetTheirDefaults)
{
    table("harvest_batches").insert({{QStringLiteral("batch_id"), QStringLiteral("B-1")},
                                     {QStringLiteral("farmer_phone"), kSyncPhone},
                                     {QStringLiteral("timestamp"), QStringLiteral("not a time")}});
    // is_sealed is given as false while the default is true, so a value that is present but false
    // must not be taken for a missing one.
    table("harvest_batches").insert({{QStringLiteral("batch_id"), QStringLiteral("B-2")},
                                     {QStringLiteral("user_phone"), kSyncPhone},
                                     {QStringLiteral("bags"), 4},
                                     {QStringLiteral("is_sealed"), false},
                                     {QStringLiteral("qr_code_data"), QStringLiteral("QR-2")},
                                     {QStringLiteral("product_form"), QStringLiteral("parchment")},
                                     {QStringLiteral("timestamp"), QStringLiteral("2026-02-01T10:30:00")}});

    runTask(state->restoreUserDataFromCloud(kSyncPhone));

    // The order is checked as well: the batch found by farmer_phone comes before the one found by
    // user_phone.
    ASSERT_EQ(ids(state->batches()), (QStringList{QStringLiteral("B-1"), QStringLiteral("B-2")}));
    const BatchItem b1 = byId(state->batches(), QStringLiteral("B-1"));
    EXPECT_EQ(b1.bags, 1);
    EXPECT_TRUE(b1.isSealed);
    // Without QR data of its own a batch uses its batch id.
    EXPECT_EQ(b1.qrCodeData, QStringLiteral("B-1"));
    // "not a time" can't be parsed, so the current time is used. It is read from the fixture's
    // clock, which makes an exact comparison possible.
    EXPECT_EQ(b1.timestamp, clock().now());
    EXPECT_EQ(b1.commodity, QStringLiteral("Coffee"));
    EXPECT_EQ(b1.variety, QStringLiteral("SL28"));
    EXPECT_EQ(b1.warehouseLocation, QStringLiteral("Nairobi Central"));
    EXPECT_EQ(b1.grade, QStringLiteral("Grade A"));
    // The product form has no default, so a missing one stays absent.
    EXPECT_FALSE(b1.productForm.has_value());
    const BatchItem b2 = byId(state->batches(), QStringLiteral("B-2"));
    EXPECT_EQ(b2.bags, 4);
    EXPECT_FALSE(b2.isSealed);
    EXPECT_EQ(b2.qrCodeData, QStringLiteral("QR-2"));
    EXPECT_EQ(b2.productForm, std::optional<QString>(QStringLiteral("parchment")));
    // The text has no zone, so it is read as local time, which is also what this QDateTime
    // constructor means.
    EXPECT_EQ(b2.timestamp, QDateTime(QDate(2026, 2, 1), QTime(10, 30)));
    // Both batches reach the local store as well as the list in memory.
    EXPECT_EQ(runTask(store->getHarvestBatchesForUser(kSyncPhone)).size(), 2);
}

// An aggregator's batches are chosen by who received them, so the user's own farmer batch B-F
// stays out of the list.
TEST_F(RestoreTest, AnAggregatorWithoutFacilityStillGetsBatchesItReceived)
{
    state->currentRole = UserRole::aggregator;
    // A JSON null is the answer for a user without a facility. It must not end the batch step,
    // since the search by receiver needs no facility.
    m_backend.onRpc(QStringLiteral("trace_current_primary_facility_id"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    // The receiver's phone is in the local spelling, so this search has to try the variations too.
    table("harvest_batches").insert({{QStringLiteral("batch_id"), QStringLiteral("B-R")}, {QStringLiteral("coop_received_by"), QStringLiteral("0712345678")}});
    table("harvest_batches").insert({{QStringLiteral("batch_id"), QStringLiteral("B-F")}, {QStringLiteral("farmer_phone"), kSyncPhone}});
    runTask(state->restoreUserDataFromCloud(kSyncPhone));
    EXPECT_EQ(ids(state->batches()), QStringList{QStringLiteral("B-R")});
}

// A-1 has two evidence rows and A-2 has none. The first therefore gets a new photo, while the
// second keeps the path from its own row.
TEST_F(RestoreTest, EvidenceWithTheHighestSortOrderBecomesThePhoto)
{
    table("activity_items").insert({{QStringLiteral("activity_id"), QStringLiteral("A-1")},
                                    {QStringLiteral("farmer_phone"), kSyncPhone},
                                    {QStringLiteral("description"), QStringLiteral("Spraying")},
                                    {QStringLiteral("photo_path"), QStringLiteral("/local/a.jpg")},
                                    {QStringLiteral("compliance_details"), QJsonObject{{QStringLiteral("deforestation_free"), true}}}});
    // Compliance details may be an object or a list. The object in A-1 turns into
    // "deforestation_free: true", one text per key; the list here turns into "x" and "3", with the
    // number written as text.
    table("activity_items").insert({{QStringLiteral("activity_id"), QStringLiteral("A-2")},
                                    {QStringLiteral("user_phone"), kSyncPhone},
                                    {QStringLiteral("photo_path"), QStringLiteral("/local/b.jpg")},
                                    {QStringLiteral("compliance_details"), QJsonArray{QStringLiteral("x"), 3}}});
    // The fake storage keys its objects by bucket and path, so "e/low.jpg" in an evidence row
    // refers to "activity-images/e/low.jpg".
    m_backend.objects().insert(QStringLiteral("activity-images/e/low.jpg"), "low");
    m_backend.objects().insert(QStringLiteral("activity-images/e/high.jpg"), "high");
    table("activity_evidence").insert({{QStringLiteral("activity_id"), QStringLiteral("A-1")}, {QStringLiteral("storage_path"), QStringLiteral("e/low.jpg")}, {QStringLiteral("sort_order"), 1}});
    // Sort order 3 beats 1 although this row was inserted later, so the choice can't come from
    // insertion order.
    table("activity_evidence").insert({{QStringLiteral("activity_id"), QStringLiteral("A-1")}, {QStringLiteral("storage_path"), QStringLiteral("e/high.jpg")}, {QStringLiteral("sort_order"), 3}});

    runTask(state->restoreUserDataFromCloud(kSyncPhone));

    ASSERT_EQ(ids(state->activities()), (QStringList{QStringLiteral("A-1"), QStringLiteral("A-2")}));
    const ActivityEntry a1 = byId(state->activities(), QStringLiteral("A-1"));
    // The evidence replaces "/local/a.jpg". Only the storage path inside the result is compared,
    // not the whole string.
    EXPECT_TRUE(a1.photoPath.value_or(QString()).contains(QStringLiteral("e/high.jpg")))
        << a1.photoPath.value_or(QString()).toStdString();
    EXPECT_TRUE(a1.isSynced);
    // The row names no type, so this is the default.
    EXPECT_EQ(a1.type, QStringLiteral("Farm Audit"));
    EXPECT_EQ(a1.complianceDetails, std::optional<QStringList>(QStringList{QStringLiteral("deforestation_free: true")}));
    const ActivityEntry a2 = byId(state->activities(), QStringLiteral("A-2"));
    EXPECT_EQ(a2.photoPath, std::optional<QString>(QStringLiteral("/local/b.jpg")));
    EXPECT_EQ(a2.complianceDetails, std::optional<QStringList>(QStringList{QStringLiteral("x"), QStringLiteral("3")}));
    const QList<FakeRequest> evidence = m_backend.requestsTo(QStringLiteral("/rest/v1/activity_evidence"));
    // One request covers both activities; there is no query per activity.
    ASSERT_EQ(evidence.size(), 1);
    // PostgreSQL puts nulls first in a descending sort. Without nullslast an evidence row that has
    // no sort order would come before the highest number.
    EXPECT_TRUE(evidence.first().query.contains("order=sort_order.desc.nullslast"));
}

// 1e19 is above the largest 64-bit integer, about 9.22e18, and 1e300 is far beyond it. Converting
// such a double to an integer is undefined in C++, so the range has to be checked before the
// conversion.
TEST_F(RestoreTest, BagCountsNoWholeNumberCanHoldAreAbsent)
{
    table("harvest_batches").insert({{QStringLiteral("batch_id"), QStringLiteral("B-1")},
                                     {QStringLiteral("farmer_phone"), kSyncPhone},
                                     {QStringLiteral("bags"), 1e19},
                                     {QStringLiteral("full_bag_count"), 1e300}});
    // Ordinary counts next to the bad ones show that the range check lets real values through.
    table("harvest_batches").insert({{QStringLiteral("batch_id"), QStringLiteral("B-2")},
                                     {QStringLiteral("farmer_phone"), kSyncPhone},
                                     {QStringLiteral("bags"), 7},
                                     {QStringLiteral("full_bag_count"), 6}});

    runTask(state->restoreUserDataFromCloud(kSyncPhone));

    const BatchItem b1 = byId(state->batches(), QStringLiteral("B-1"));
    EXPECT_EQ(b1.bags, 1) << "the default count, as for a missing one";
    EXPECT_FALSE(b1.fullBagCount.has_value());
    const BatchItem b2 = byId(state->batches(), QStringLiteral("B-2"));
    EXPECT_EQ(b2.bags, 7);
    EXPECT_EQ(b2.fullBagCount, std::optional<int>(6));
    // Without this flag the loop would pass silently if B-1 had not been stored at all.
    bool found = false;
    for (const HarvestBatch &b : runTask(store->getHarvestBatchesForUser(kSyncPhone))) {
        if (b.batchId.value() != QLatin1String("B-1"))
            continue;
        found = true;
        EXPECT_EQ(b.bags.value(), 1);
        EXPECT_FALSE(b.fullBagCount.has_value());
    }
    EXPECT_TRUE(found);
}

// An evidence path with ".." in it is passed over, and the next best row for the same activity
// still supplies the photo.
TEST_F(RestoreTest, EvidencePathLeavingItsBucketIsSkippedAlone)
{
    table("activity_items").insert({{QStringLiteral("activity_id"), QStringLiteral("A-1")},
                                    {QStringLiteral("farmer_phone"), kSyncPhone},
                                    {QStringLiteral("photo_path"), QStringLiteral("/local/a.jpg")}});
    m_backend.objects().insert(QStringLiteral("activity-images/e/high.jpg"), "high");
    table("activity_evidence").insert({{QStringLiteral("activity_id"), QStringLiteral("A-1")}, {QStringLiteral("storage_path"), QStringLiteral("e/high.jpg")}, {QStringLiteral("sort_order"), 3}});
    // Sort order 9 would beat the 3 above, so the result shows that this row was skipped, not
    // merely outranked. Joined to its bucket, the path would point into kyc-documents.
    table("activity_evidence").insert({{QStringLiteral("activity_id"), QStringLiteral("A-1")}, {QStringLiteral("storage_path"), QStringLiteral("../kyc-documents/id_front.jpg")}, {QStringLiteral("sort_order"), 9}});

    runTask(state->restoreUserDataFromCloud(kSyncPhone));

    EXPECT_TRUE(byId(state->activities(), QStringLiteral("A-1")).photoPath.value_or(QString()).contains(QStringLiteral("e/high.jpg")));
    // Checking the signing requests shows that the path is dropped before the storage is asked,
    // not refused by it.
    for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/storage/v1/object/sign")))
        EXPECT_FALSE(r.path.contains(QLatin1String(".."))) << r.path.toStdString();
}

// The backend session belongs to the phone used at sign-in, not to the one set here. Activities
// are still restored, but the evidence step is left out and the photo keeps the path from its row.
TEST_F(RestoreTest, WithoutABackendSessionForThePhoneNoEvidenceIsRead)
{
    state->sessionPhone = QStringLiteral("+254700000123");
    table("activity_items").insert({{QStringLiteral("activity_id"), QStringLiteral("A-1")},
                                    {QStringLiteral("farmer_phone"), QStringLiteral("+254700000123")},
                                    {QStringLiteral("photo_path"), QStringLiteral("/local/a.jpg")}});
    runTask(state->restoreUserDataFromCloud(state->sessionPhone));
    EXPECT_EQ(requestsTo(QStringLiteral("/rest/v1/activity_evidence")), 0);
    EXPECT_EQ(byId(state->activities(), QStringLiteral("A-1")).photoPath, std::optional<QString>(QStringLiteral("/local/a.jpg")));
}

// Of the three orders the first two are logged and the third, placed through an organization, is
// left out. The total becomes 500 - 200 = 300; the overpaid second order shows -50 in its log
// entry but does not lower the total.
TEST_F(RestoreTest, CreditLogsSkipCooperativeOrdersAndSumDisbursedBalances)
{
    // A value the rows can't add up to, so that the new total is seen to replace it.
    state->outstandingInputCredit = 99.0;
    // The issue date is built from the id: 1 gives 2026-01-01T08:00:00. The pattern has a fixed
    // zero before the id, so it works for ids 1 to 9 only.
    auto row = [](int id, const char *approval, double cost, double repaid, QJsonValue org, const char *created) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("farmer_phone"), kSyncPhone},
                           {QStringLiteral("approval_status"), QLatin1String(approval)},
                           {QStringLiteral("total_cost"), cost},
                           {QStringLiteral("amount_repaid"), repaid},
                           {QStringLiteral("organization_id"), org},
                           {QStringLiteral("issued_at"), QStringLiteral("2026-01-0%1T08:00:00").arg(id)},
                           {QStringLiteral("created_at"), QLatin1String(created)}};
    };
    // An organization id made of blanks counts as none, so this order stays in.
    table("agrovet_input_financing").insert(row(1, "disbursed", 500, 200, QStringLiteral("   "), "2026-01-01"));
    table("agrovet_input_financing").insert(row(2, "Disbursed", 100, 150, QJsonValue::Null, "2026-01-03"));
    // Counting this order would raise the total from 300 to 1100.
    table("agrovet_input_financing").insert(row(3, "disbursed", 800, 0, QStringLiteral("coop-9"), "2026-01-02"));

    runTask(state->restoreUserDataFromCloud(kSyncPhone));

    const QVariantMap s = state->profileColumns();
    const QVariantList logs = s.value(QStringLiteral("input_credit_logs")).toList();
    // Both entries are read by index below.
    ASSERT_EQ(logs.size(), 2);
    // Created on 3 January, order 2 comes before order 1 from 1 January.
    EXPECT_EQ(logs[0].toMap().value(QStringLiteral("id")).toString(), QStringLiteral("2")) << "newest first";
    EXPECT_EQ(logs[0].toMap().value(QStringLiteral("remaining_balance")).toDouble(), -50.0);
    EXPECT_EQ(logs[1].toMap().value(QStringLiteral("date")).toString(), QStringLiteral("01/01/2026"));
    // The rows name no vendor, so the default name is used.
    EXPECT_EQ(logs[1].toMap().value(QStringLiteral("vendor")).toString(), QStringLiteral("Kavendu Agrovet Services"));
    EXPECT_EQ(s.value(QStringLiteral("outstanding_credit")).toDouble(), 300.0);
}

// The first order is turned into a log entry, then the issue date of the second can't be read and
// ends the step. The one entry is kept, but the total is set only after all rows are through.
TEST_F(RestoreTest, AnUnreadableIssueDateKeepsTheEntriesSoFarAndNotTheTotal)
{
    LogCapture logs;
    state->outstandingInputCredit = 99.0;
    // The created_at values "2" and "1" serve only to sort: this order is handled first, before
    // the one with the bad date.
    table("agrovet_input_financing").insert({{QStringLiteral("id"), 1}, {QStringLiteral("farmer_phone"), kSyncPhone},
                                             {QStringLiteral("approval_status"), QStringLiteral("disbursed")},
                                             {QStringLiteral("total_cost"), 400}, {QStringLiteral("created_at"), QStringLiteral("2")}});
    table("agrovet_input_financing").insert({{QStringLiteral("id"), 2}, {QStringLiteral("farmer_phone"), kSyncPhone},
                                             {QStringLiteral("issued_at"), QStringLiteral("yesterday")},
                                             {QStringLiteral("created_at"), QStringLiteral("1")}});
    runTask(state->restoreUserDataFromCloud(kSyncPhone));
    const QVariantMap s = state->profileColumns();
    EXPECT_EQ(s.value(QStringLiteral("input_credit_logs")).toList().size(), 1);
    // The total stays at 99, not 400, which is what the first order alone would give.
    EXPECT_EQ(s.value(QStringLiteral("outstanding_credit")).toDouble(), 99.0);
    EXPECT_TRUE(logs.text().contains(QStringLiteral("Failed restoring agrovet input financing logs from cloud: ")));
}

// The queued plot event must survive the restore, and no other may join it. The restore normally
// adds one for the profile, which is why that record is refused here; the count can then stay at
// exactly 1.
TEST_F(RestoreTest, PendingOutboxEventsAreNotTouched)
{
    queue(QStringLiteral("Plot"), QStringLiteral("P-9"), QStringLiteral("CREATE"), {});
    refuseProfileRecords(); // the restore queues no event of its own
    runTask(state->restoreUserDataFromCloud(kSyncPhone));
    EXPECT_EQ(stored().size(), 1);
}

// The phone as it was written comes first, then the forms with +254, 254, a leading 0 and the bare
// nine digits. Keeping the original matters for rows stored with the same spaces in the number.
TEST(PhoneVariationsFallback, KenyanNumberSpellings)
{
    EXPECT_EQ(CloudRestore::fallbackPhoneVariations(QStringLiteral("0712 345 678")),
              (QStringList{QStringLiteral("0712 345 678"), QStringLiteral("+254712345678"), QStringLiteral("254712345678"),
                           QStringLiteral("0712345678"), QStringLiteral("712345678")}));
}

} // namespace

namespace {

// "0252123456" belongs to +254252123456. Its bare local part starts with 252, itself a country
// code, so that one form is left out while the others remain.
TEST(PhoneVariationsFallback, NoSpellingBelongsToAnotherAccount)
{
    // The nine-digit local part of +254252123456 would read as the Somali +252123456.
    const QStringList got = CloudRestore::fallbackPhoneVariations(QStringLiteral("0252123456"));
    EXPECT_FALSE(got.contains(QStringLiteral("252123456"))) << got.join(',').toStdString();
    // This checks the rule instead of a fixed list: whatever spellings are returned, each has to
    // normalize back to the same account.
    for (const QString &spelling : got)
        EXPECT_EQ(PhoneText::normalize(spelling), QStringLiteral("+254252123456")) << spelling.toStdString();
    // The single zero has no local digits behind it, so not even the original text is returned.
    EXPECT_TRUE(CloudRestore::fallbackPhoneVariations(QStringLiteral("0")).isEmpty()) << "\"0\" is not a phone";
}

} // namespace
