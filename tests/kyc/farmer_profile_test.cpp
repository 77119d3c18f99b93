/*
 * Checks how a farmer's profile moves between the session state, the device store, the outbox and
 * the fake backend's tables. Load tests seed the store and the tables, run loadFarmerProfile and
 * compare what the session and the stored record hold afterwards. Save tests set fields on the
 * session, run saveFarmerProfile and look at the stored record, the write requests and the queued
 * events. Some effects can land after the call has returned, so tests wait for an expected one and
 * pause briefly before claiming that none came.
 */
#include "kyc_fixture.h"

#include "services/kyc/kyc_status.h"
#include "support/log_capture.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QTest>

namespace {

class FarmerProfileLoadTest : public KycFixture {};

// A row of the profiles table, found by phone. The KYC table below names the same number
// user_phone.
QJsonObject profileRow(const QString &status, const QString &name = QStringLiteral("Wanjiku Kamau"))
{
    QJsonObject row;
    row.insert(QStringLiteral("phone"), kFarmerPhone);
    row.insert(QStringLiteral("full_name"), name);
    row.insert(QStringLiteral("kyc_status"), status);
    return row;
}

// No document or county columns are set here, so a test that needs them adds them, and a load has
// to cope without them.
QJsonObject kycRow(const QString &status)
{
    QJsonObject row;
    row.insert(QStringLiteral("user_phone"), kFarmerPhone);
    row.insert(QStringLiteral("national_id"), QStringLiteral("34567890"));
    row.insert(QStringLiteral("id_type"), QStringLiteral("National ID"));
    row.insert(QStringLiteral("kyc_status"), status);
    return row;
}

TEST_F(FarmerProfileLoadTest, RemoteValuesWinAndTheChangedProfileIsSavedBack)
{
    runTask(store->saveFarmerProfile(deviceRecord(QStringLiteral("Draft"))));
    // The two tables word the status differently. The session and the device both end up with the
    // wording of the KYC row, "Pending Audit".
    m_backend.table(QStringLiteral("profiles")).insert(profileRow(QStringLiteral("submitted")));
    QJsonObject kyc = kycRow(QStringLiteral("Pending Audit"));
    kyc.insert(QStringLiteral("national_id"), QString()); // present but empty
    kyc.insert(QStringLiteral("county"), QStringLiteral("Kiambu"));
    m_backend.table(QStringLiteral("farmer_kyc_profiles")).insert(kyc);

    runTask(state->loadFarmerProfile(kFarmerPhone));

    // An empty text that is present counts as a value: it replaces what the device had instead of
    // being skipped as missing.
    EXPECT_EQ(state->nationalId, QString());
    EXPECT_EQ(state->county, QStringLiteral("Kiambu"));
    EXPECT_EQ(state->kycStatus, QStringLiteral("Pending Audit"));
    // Neither backend row carries a document address, so the ones known before the load must
    // survive it.
    EXPECT_EQ(state->idFrontPath, QStringLiteral("https://x/front.jpg"));
    EXPECT_EQ(state->idBackPath, QStringLiteral("https://x/back.jpg"));
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->nationalId.value(), QString());
    EXPECT_EQ(stored()->kycStatus.value(), QStringLiteral("Pending Audit"));
    // The merge changed the profile, so it goes back to the backend, and exactly once.
    EXPECT_EQ(writesTo(QStringLiteral("farmer_kyc_profiles")).size(), 1);
    // A pending review is polled.
    ASSERT_TRUE(state->kycPollTimer);
    EXPECT_TRUE(state->kycPollTimer->isActive());
}

TEST_F(FarmerProfileLoadTest, AnUnchangedReloadWritesNothing)
{
    // The heartbeat reloads every 15 s: a profile the backend already holds is not saved
    // and uploaded again. A gender that differs is taken without counting as a change.
    runTask(store->saveFarmerProfile(deviceRecord(QStringLiteral("Draft"))));
    // The backend agrees with the device record on the status, so the gender added below is the
    // difference this test is about.
    m_backend.table(QStringLiteral("profiles")).insert(profileRow(QStringLiteral("Draft")));
    QJsonObject kyc = kycRow(QStringLiteral("Draft"));
    kyc.insert(QStringLiteral("gender"), QStringLiteral("Male"));
    m_backend.table(QStringLiteral("farmer_kyc_profiles")).insert(kyc);

    // Several loads in a row, because a save set off by the first one could itself make a later
    // one look changed.
    for (int i = 0; i < 3; ++i)
        runTask(state->loadFarmerProfile(kFarmerPhone));

    EXPECT_EQ(state->gender, QStringLiteral("Male"));
    // The session shows the backend's value while the device keeps its own, which proves that no
    // save took place.
    EXPECT_EQ(stored()->gender.value(), QStringLiteral("Female"));
    EXPECT_TRUE(writesTo(QStringLiteral("profiles")).isEmpty());
    EXPECT_TRUE(writesTo(QStringLiteral("farmer_kyc_profiles")).isEmpty());
    EXPECT_TRUE(queued().isEmpty());
}

TEST_F(FarmerProfileLoadTest, ARejectionInTheBackendIsAppliedOnTheDevice)
{
    // The device starts at a higher status than the backend, so keeping the higher of the two
    // would give the wrong result here.
    runTask(store->saveFarmerProfile(deviceRecord(QStringLiteral("Verified"))));
    m_backend.table(QStringLiteral("profiles")).insert(profileRow(QStringLiteral("rejected")));
    m_backend.table(QStringLiteral("farmer_kyc_profiles")).insert(kycRow(QStringLiteral("rejected")));
    // An active enrolment raises the status to Verified in the save test below. This one is
    // rejected as well, so nothing lifts the status again.
    state->enrollmentsByRole.insert(QStringLiteral("farmer"), {{QStringLiteral("status"), QStringLiteral("rejected")}});

    runTask(state->loadFarmerProfile(kFarmerPhone));

    // The word "rejected" is not taken over: the farmer falls back to Draft, in the session and on
    // the device.
    EXPECT_EQ(state->kycStatus, QStringLiteral("Draft"));
    EXPECT_EQ(stored()->kycStatus.value(), QStringLiteral("Draft"));
    EXPECT_FALSE(state->isFarmerKycVerified());
}

TEST_F(FarmerProfileLoadTest, AQueuedResubmissionStandsAgainstAnOlderRejection)
{
    FarmerProfile record = deviceRecord(QStringLiteral("Pending Audit"));
    runTask(store->saveFarmerProfile(record));
    // The unsent event is what tells this case from the one above. It shows that the device holds
    // a newer submission the backend has not seen, so the rejection there is out of date.
    runTask(state->queueOutboxEvent(QStringLiteral("FarmerProfile"), kFarmerPhone, QStringLiteral("UPDATE"),
                                    {{QStringLiteral("kyc_status"), QStringLiteral("Pending Audit")}}));
    m_backend.table(QStringLiteral("profiles")).insert(profileRow(QStringLiteral("rejected")));

    runTask(state->loadFarmerProfile(kFarmerPhone));

    EXPECT_EQ(state->kycStatus, QStringLiteral("Pending Audit"));
}

TEST_F(FarmerProfileLoadTest, AnAccountStillBeingRegisteredKeepsItsSession)
{
    // Code sent or verified, PIN not yet chosen: the backend has no rows for it yet.
    state->isAuthenticated = false;
    runTask(state->loadFarmerProfile(kFarmerPhone));
    QTest::qWait(50); // a write would have reached the backend by now
    // The session must outlive the missing rows, or registration would break off before the PIN is
    // chosen.
    EXPECT_EQ(state->sessionPhone, kFarmerPhone);
    EXPECT_FALSE(stored());
    EXPECT_TRUE(writesTo(QStringLiteral("profiles")).isEmpty());
}

TEST_F(FarmerProfileLoadTest, AnOrphanedSessionIsSignedOutWithoutSaving)
{
    // This flag is what separates the case from the one above: for an authenticated account,
    // missing backend rows end the session, while an account still registering keeps it.
    state->isAuthenticated = true;
    runTask(state->loadFarmerProfile(kFarmerPhone));
    // The sign-out may finish after the load has returned, so it is waited for.
    EXPECT_TRUE(QTest::qWaitFor([this] { return state->sessionPhone.isEmpty(); }, 3000));
    EXPECT_TRUE(state->sessionPhone.isEmpty());
    // Saving here would bring back a profile for an account the backend no longer knows.
    EXPECT_FALSE(stored());
    EXPECT_TRUE(writesTo(QStringLiteral("profiles")).isEmpty());
    EXPECT_FALSE(state->kycPollTimer);
}

TEST_F(FarmerProfileLoadTest, FirstOfflineSignInSavesADraftUnderTheRememberedName)
{
    // With no connection and no stored record, the remembered name is all there is to build a
    // profile from.
    state->isOnline = false;
    state->deviceRegistry.insert(kFarmerPhone, QStringLiteral("Achieng Otieno"));
    // Left over in the session on purpose: the new record must start as Draft and not inherit this
    // status.
    state->kycStatus = QStringLiteral("Verified");

    runTask(state->loadFarmerProfile(kFarmerPhone));

    EXPECT_EQ(state->fullName, QStringLiteral("Achieng Otieno"));
    EXPECT_EQ(state->sessionName, QStringLiteral("Achieng Otieno"));
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->kycStatus.value(), QStringLiteral("Draft"));
    EXPECT_EQ(stored()->fullName.value(), QStringLiteral("Achieng Otieno"));
    // Tables and procedures both live under this prefix, so the check covers reads as well as
    // writes.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/")).isEmpty());
}

TEST_F(FarmerProfileLoadTest, FinancingRowsReplaceTheLedgerAndSetOutstandingCredit)
{
    runTask(store->saveFarmerProfile(deviceRecord(QStringLiteral("Draft"))));
    m_backend.table(QStringLiteral("profiles")).insert(profileRow(QStringLiteral("Draft")));
    // A null order leaves order_id out, as for a financing row that belongs to no order.
    auto row = [](const char *id, const char *order, double cost, double repaid, const char *approval, const char *created,
                  const QString &phone) {
        QJsonObject r;
        r.insert(QStringLiteral("id"), QString::fromUtf8(id));
        if (order)
            r.insert(QStringLiteral("order_id"), QString::fromUtf8(order));
        r.insert(QStringLiteral("farmer_phone"), phone);
        r.insert(QStringLiteral("item_name"), QStringLiteral("DAP"));
        r.insert(QStringLiteral("total_cost"), cost);
        r.insert(QStringLiteral("amount_repaid"), repaid);
        r.insert(QStringLiteral("approval_status"), QString::fromUtf8(approval));
        r.insert(QStringLiteral("created_at"), QString::fromUtf8(created));
        return r;
    };
    FakeTable &financing = m_backend.table(QStringLiteral("agrovet_input_financing"));
    // The amounts still open are 700 - 400 = 300 for a, 300 for b, 300 for c and 900 for z. The
    // farmer's phone is written in local form in b, c is not yet approved, and z belongs to
    // another number.
    financing.insert(row("a", "ORD-1", 700, 400, "disbursed", "2026-03-02T10:00:00Z", kFarmerPhone));
    financing.insert(row("b", "ORD-1", 300, 0, "disbursed", "2026-03-01T10:00:00Z", QStringLiteral("0700000001")));
    financing.insert(row("c", nullptr, 300, 0, "pending_approval", "2026-03-03T10:00:00Z", kFarmerPhone));
    financing.insert(row("z", nullptr, 900, 0, "disbursed", "2026-03-03T10:00:00Z", QStringLiteral("+254711111111")));

    state->enrollmentsByRole.insert(QStringLiteral("farmer"), {{QStringLiteral("role"), QStringLiteral("farmer")},
                                                              {QStringLiteral("status"), QStringLiteral("verified")}});
    // Drops the requests made so far, so the search at the end sees only what this load sends.
    m_backend.clearRequests();

    runTask(state->loadFarmerProfile(kFarmerPhone));

    // A total of 600 has room for two of the open 300s. Counting a, b and c together would give
    // 900, and z alone would already exceed it.
    EXPECT_DOUBLE_EQ(state->outstandingInputCredit, 600);
    // There are fewer entries than rows: a and b share ORD-1, and c has no order.
    ASSERT_EQ(state->inputCreditLogs.size(), 2);
    EXPECT_EQ(stored()->outstandingInputCredit.value(), 600);
    EXPECT_EQ(stored()->inputCreditLogs.size(), 2);
    // The new ledger is reconciled with the cooperative policy orders (their rows carry an
    // organisation), which keep their own ledger.
    bool reconciled = false;
    // The load reads this table for the farmer's own rows too, so all its requests are searched
    // for the one that asks for an organisation.
    for (const FakeRequest &request : m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_input_financing")))
        reconciled = reconciled || request.query.contains("organization_id=not.is.null");
    EXPECT_TRUE(reconciled);
}

class FarmerProfileSaveTest : public KycFixture {};

TEST_F(FarmerProfileSaveTest, OfflineSaveWritesTheDeviceAndQueuesTheProfileEvent)
{
    state->isOnline = false;
    state->fullName = QStringLiteral("Wanjiku Kamau");
    state->nationalId = QStringLiteral("34567890");
    state->idFrontPath = QStringLiteral("/tmp/front.jpg");
    state->idBackPath = QStringLiteral("/tmp/back.jpg");
    state->deedDocumentPath = QStringLiteral("/tmp/deed.pdf");
    state->kycStatus = QStringLiteral("Pending Audit");
    // An active enrolment outranks the Pending Audit set above, which is what the status checks at
    // the end rely on.
    state->enrollmentsByRole.insert(QStringLiteral("farmer"), {{QStringLiteral("status"), QStringLiteral("active")}});

    runTask(state->saveFarmerProfile());

    ASSERT_TRUE(stored());
    // The device keeps both sides of the ID in one field, front first, with a bar between them.
    EXPECT_EQ(stored()->idDocumentPath.value(), QStringLiteral("/tmp/front.jpg|/tmp/back.jpg"));
    EXPECT_EQ(stored()->pin.value(), QString());
    EXPECT_EQ(stored()->role, QStringLiteral("farmer"));
    // The event can be queued after the save has returned.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !queued().isEmpty(); }, 3000));
    const QList<OutboxEvent> events = queued();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().tableName.value(), QStringLiteral("FarmerProfile"));
    EXPECT_EQ(events.first().action.value(), QStringLiteral("UPDATE"));
    EXPECT_EQ(events.first().recordId.value(), kFarmerPhone);
    const QJsonObject payload = QJsonDocument::fromJson(events.first().serializedData.value().toUtf8()).object();
    EXPECT_EQ(payload.value(QStringLiteral("phone")).toString(), kFarmerPhone);
    EXPECT_EQ(payload.value(QStringLiteral("national_id")).toString(), QStringLiteral("34567890"));
    // The event carries front and back under separate keys, so the joined device field must not
    // leak into it.
    EXPECT_EQ(payload.value(QStringLiteral("id_document_path")).toString(), QStringLiteral("/tmp/front.jpg"));
    EXPECT_EQ(payload.value(QStringLiteral("id_back_document_path")).toString(), QStringLiteral("/tmp/back.jpg"));
    EXPECT_EQ(payload.value(QStringLiteral("deed_document_path")).toString(), QStringLiteral("/tmp/deed.pdf"));
    // The payload's status is raised to what the verified enrolment implies.
    EXPECT_EQ(payload.value(QStringLiteral("kyc_status")).toString(), QStringLiteral("Verified"));
    // The raised status is also written back to the session, so the screen and the queued event
    // agree.
    EXPECT_EQ(state->kycStatus, QStringLiteral("Verified"));
    // No organisation is set in this test, and the key is left out instead of being sent empty.
    EXPECT_FALSE(payload.contains(QStringLiteral("kyc_organization_id")));
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/")).isEmpty());
}

// The three flags after the name are the inputs. directWrite is the expected outcome: true for one
// write to each table, false for one queued event.
struct RouteCase {
    const char *name;
    bool online;
    bool skipRemote;
    bool farmer;
    bool directWrite;
};

class FarmerProfileSaveRouteTest : public KycFixture, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(FarmerProfileSaveRouteTest, WritesTheBackendOrQueuesOneEvent)
{
    const RouteCase c = GetParam();
    state->isOnline = c.online;
    // Replaces the roles given by the fixture, so the farmer role is no longer among them.
    if (!c.farmer)
        state->assignedRoles = {UserRole::agrovet};
    runTask(state->saveFarmerProfile(c.skipRemote));
    if (c.directWrite)
        EXPECT_TRUE(QTest::qWaitFor([&] { return writesTo(QStringLiteral("profiles")).size() == 1
                                                && writesTo(QStringLiteral("farmer_kyc_profiles")).size() == 1; }, 5000));
    else
        QTest::qWait(50); // a direct write would have reached the backend by now
    // The device record is written on every route, whatever happens to the backend copy.
    EXPECT_TRUE(stored());
    EXPECT_EQ(writesTo(QStringLiteral("profiles")).size(), c.directWrite ? 1 : 0);
    EXPECT_EQ(writesTo(QStringLiteral("farmer_kyc_profiles")).size(), c.directWrite ? 1 : 0);
    // The two routes exclude each other: a profile that was both written and queued would be sent
    // twice.
    EXPECT_EQ(queued().size(), c.directWrite ? 0 : 1);
}

// The first row meets all the conditions for a direct write, and each of the others changes
// exactly one of them. A failing row therefore points at the condition that is no longer
// respected. The names become part of the test names and must stay unique.
INSTANTIATE_TEST_SUITE_P(Routes, FarmerProfileSaveRouteTest,
                         ::testing::Values(RouteCase{"onlineFarmer", true, false, true, true},
                                           RouteCase{"offlineFarmer", false, false, true, false},
                                           RouteCase{"skipRemote", true, true, true, false},
                                           RouteCase{"notAFarmer", true, false, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FarmerProfileSaveTest, WithoutABackendOnlyTheDeviceIsWritten)
{
    // Having no backend differs from being offline: offline saves queue an event for later, while
    // here there is nothing to send it to.
    Backend::shutdown();
    runTask(state->saveFarmerProfile());
    QTest::qWait(50); // an event would have been queued by now
    EXPECT_TRUE(stored());
    EXPECT_TRUE(queued().isEmpty());
}

TEST_F(FarmerProfileSaveTest, WithoutASessionPhoneNothingHappens)
{
    state->sessionPhone.clear();
    runTask(state->saveFarmerProfile());
    // Reads all profiles and not just the farmer's, so a record saved under an empty phone would
    // show up as well.
    EXPECT_TRUE(runTask(store->getAllFarmerProfiles()).isEmpty());
    EXPECT_TRUE(m_backend.requests().isEmpty());
}

TEST_F(FarmerProfileSaveTest, OnlineSaveUploadsDocumentsUnderNewObjectNames)
{
    // The clock is fixed because its time goes into the object names and into submitted_at, and
    // both are compared below.
    clock().setNow(QDateTime::fromMSecsSinceEpoch(1767225600000));
    state->idFrontPath = makeFile(QStringLiteral("front.png"));
    // Without an extension on the file, the object name falls back to .jpg, while front.png keeps
    // its own.
    state->idBackPath = makeFile(QStringLiteral("back"));
    // Already a web address, so it is passed on as it stands and not uploaded.
    state->deedDocumentPath = QStringLiteral("https://already/kyc-documents/deed_old.pdf");
    state->kycStatus = QStringLiteral("Pending Audit");
    // The spaces around it must not keep the placeholder from being recognised.
    state->fullName = QStringLiteral("  Farmer ");

    runTask(state->saveFarmerProfile());

    const QString front = QStringLiteral("id_front_+254700000001_1767225600000.png");
    const QString back = QStringLiteral("id_back_+254700000001_1767225600000.jpg");
    EXPECT_TRUE(m_backend.objects().contains(QStringLiteral("kyc-documents/") + front));
    EXPECT_TRUE(m_backend.objects().contains(QStringLiteral("kyc-documents/") + back));
    EXPECT_EQ(m_backend.objects().size(), 2); // an uploaded address is not sent again
    EXPECT_TRUE(state->idFrontPath.startsWith(QStringLiteral("http")));
    // The plus sign of the phone number may appear percent-encoded in the address, so both
    // spellings are accepted.
    EXPECT_TRUE(state->idFrontPath.endsWith(QStringLiteral("kyc-documents/id_front_%2B254700000001_1767225600000.png"))
                || state->idFrontPath.endsWith(front))
        << state->idFrontPath.toStdString();
    // The device record also gets the uploaded address, not the local path the save began with.
    EXPECT_TRUE(stored()->idDocumentPath.value().startsWith(QStringLiteral("http")));

    const QList<FakeRequest> profiles = writesTo(QStringLiteral("profiles"));
    ASSERT_EQ(profiles.size(), 1);
    // A placeholder name is not sent.
    EXPECT_FALSE(profiles.first().json().contains(QStringLiteral("full_name")));
    const QList<FakeRequest> kyc = writesTo(QStringLiteral("farmer_kyc_profiles"));
    ASSERT_EQ(kyc.size(), 1);
    const QJsonObject row = kyc.first().json();
    EXPECT_EQ(row.value(QStringLiteral("id_front_url")).toString(), state->idFrontPath);
    EXPECT_EQ(row.value(QStringLiteral("deed_document_url")).toString(), QStringLiteral("https://already/kyc-documents/deed_old.pdf"));
    // The status is Pending Audit, so the row carries a submission time, taken from the fixed
    // clock.
    EXPECT_TRUE(row.value(QStringLiteral("submitted_at")).toString().startsWith(QStringLiteral("2026-01-01T")));
    EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/ensure_plot_commodities_for_farmer")).size(), 1);
}

TEST_F(FarmerProfileSaveTest, AFailedUploadNeverSendsTheLocalPathAsTheDocumentAddress)
{
    LogCapture logs;
    const QString local = makeFile(QStringLiteral("front.jpg"));
    state->idFrontPath = local;
    // Two failures are lined up although only one document needs uploading, so a second attempt at
    // it would fail too.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"statusCode", "500"}, {"error", "boom"}, {"message", "storage down"}}),
                       QStringLiteral("/storage/v1/object/kyc-documents"), 2);

    runTask(state->saveFarmerProfile());

    // The local path stays in the session and on the device, so the file can still be found for a
    // later upload.
    EXPECT_EQ(state->idFrontPath, local);
    // The bar is kept even when there is no back side, so the part before it is still the front.
    EXPECT_EQ(stored()->idDocumentPath.value(), local + QLatin1Char('|'));
    const QList<FakeRequest> kyc = writesTo(QStringLiteral("farmer_kyc_profiles"));
    ASSERT_EQ(kyc.size(), 1);
    // The column is left out altogether, where sending the path would store an address that works
    // only on this device.
    EXPECT_FALSE(kyc.first().json().contains(QStringLiteral("id_front_url")));
    // A document never captured is sent as its empty text.
    EXPECT_TRUE(kyc.first().json().value(QStringLiteral("id_back_url")).isString());
    EXPECT_EQ(kyc.first().json().value(QStringLiteral("id_back_url")).toString(), QString());
    // Searches the whole body, so the path is found under any other key as well.
    EXPECT_FALSE(QString::fromUtf8(kyc.first().body).contains(local));
    // No status is set in this test, unlike the Pending Audit of the upload test above, and no
    // submission time is sent.
    EXPECT_TRUE(kyc.first().json().value(QStringLiteral("submitted_at")).isNull());
    EXPECT_TRUE(logs.text().contains(QStringLiteral("Failed to upload file to Supabase Storage: ")));
    // The path may contain personal details, so the failure is logged without it.
    EXPECT_FALSE(logs.text().contains(local));
}

TEST_F(FarmerProfileSaveTest, AStoredLockOutTimeIsGoneAfterAnySave)
{
    FarmerProfile record = deviceRecord(QStringLiteral("Draft"));
    // The time is 900 s ahead, so the lock cannot have run out by itself before the check below.
    record.lockedUntil = QDateTime::currentDateTime().addSecs(900);
    runTask(store->saveFarmerProfile(record));
    state->isOnline = false;

    runTask(state->saveFarmerProfile());

    ASSERT_TRUE(stored());
    // The save builds the record without the stored lock time, so code that relies on lockedUntil
    // cannot expect it to outlast a save.
    EXPECT_FALSE(stored()->lockedUntil);
}

TEST_F(FarmerProfileSaveTest, AFailedBackendWriteQueuesTheProfile)
{
    LogCapture logs;
    // Only the profiles address is made to fail, which is enough to send the whole profile to the
    // outbox.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"code", "XX000"}, {"message", "db down"}}), QStringLiteral("/rest/v1/profiles"));

    runTask(state->saveFarmerProfile());

    EXPECT_TRUE(stored());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !queued().isEmpty(); }, 3000));
    // One event stands for the profile as a whole, not one for each table.
    EXPECT_EQ(queued().size(), 1);
    EXPECT_TRUE(logs.text().contains(QStringLiteral("Failed to sync profile to remote Supabase: ")));
    EXPECT_TRUE(logs.text().contains(QStringLiteral(". Queuing to outbox.")));
}

TEST_F(FarmerProfileSaveTest, ADeviceStatusSurvivesALowerSessionStatus)
{
    // The device is ahead of the session here, as when a verification was stored but the session
    // still holds the older status.
    runTask(store->saveFarmerProfile(deviceRecord(QStringLiteral("Verified"))));
    state->kycStatus = QStringLiteral("Pending Audit");
    state->isOnline = false;
    runTask(state->submitKyc());
    // The higher status wins in both places, so submitting again cannot take back a verification.
    EXPECT_EQ(state->kycStatus, QStringLiteral("Verified"));
    EXPECT_EQ(stored()->kycStatus.value(), QStringLiteral("Verified"));
    // Submitting also puts the form back to its first step.
    EXPECT_EQ(state->kycStep, 0);
    ASSERT_TRUE(state->kycPollTimer);
}

} // namespace

namespace {

// The sync engine reads and writes the session's profile by backend column names: each
// column lands in its own field and reads back unchanged.
TEST_F(FarmerProfileLoadTest, TheSyncEngineSeesTheSessionProfileByColumn)
{
    QVariantMap changes;
    const QStringList columns{"kyc_status",   "full_name",         "national_id",      "id_type",       "gender",
                              "dob",          "county",            "coop_name",        "coop_member_no", "id_front_url",
                              "id_back_url",  "deed_document_url", "primary_commodity", "pin_hash",      "salt",
                              "approval_pin_hash", "approval_salt"};
    // Each value contains its own column name, so a value that lands in the wrong field can be
    // recognised.
    for (const QString &column : columns)
        changes.insert(column, QStringLiteral("v:") + column);
    changes.insert(QStringLiteral("outstanding_credit"), 600.0);
    state->applyProfileColumns(changes);

    // Checks the fields directly, above all where field and column names differ, such as salt and
    // pinSalt. Reading back through the columns alone would still pass if two fields were swapped
    // in both directions.
    EXPECT_EQ(state->kycStatus, QStringLiteral("v:kyc_status"));
    EXPECT_EQ(state->idFrontPath, QStringLiteral("v:id_front_url"));
    EXPECT_EQ(state->deedDocumentPath, QStringLiteral("v:deed_document_url"));
    EXPECT_EQ(state->pinSalt, QStringLiteral("v:salt"));
    EXPECT_EQ(state->approvalPinSalt, QStringLiteral("v:approval_salt"));
    EXPECT_EQ(state->outstandingInputCredit, 600.0);
    const QVariantMap profile = state->profileColumns();
    // Covers the remaining columns by round trip and prints the name of the one that fails.
    for (const QString &column : columns)
        EXPECT_EQ(profile.value(column).toString(), QStringLiteral("v:") + column) << column.toStdString();
    EXPECT_EQ(profile.value(QStringLiteral("outstanding_credit")).toDouble(), 600.0);
}

} // namespace
