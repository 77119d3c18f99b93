#include "platform/backend/realtime_client.h"
#include "support/fake_backend/fake_realtime.h"
#include "sync_fixture.h"

namespace {

using namespace std::chrono_literals;

class RealtimeSyncTest : public SyncFixture
{
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        signInToBackend();
        state->kycStatus = QStringLiteral("Draft");
        state->fullName = QStringLiteral("Old Name");
        state->outstandingInputCredit = 0;
        // A farmer whose profile save goes straight to the backend, which refuses it: every
        // save leaves its "FarmerProfile" event in the queue, where the test counts it.
        const QString farmer = UserRole(UserRole::farmer).name();
        state->enrollmentsByRole.insert(farmer, {{QStringLiteral("role"), farmer}, {QStringLiteral("status"), QStringLiteral("draft")}});
        m_backend.failNext(FakeReply::json(503, QJsonObject{{QStringLiteral("message"), QStringLiteral("unavailable")}}),
                           QStringLiteral("/rest/v1/profiles"), 1000);
        // The account's profile row, which a reload finds (an account without one is
        // signed out).
        m_backend.table(QStringLiteral("profiles")).insert(QJsonObject{{"phone", kSyncPhone}});
    }
    void TearDown() override
    {
        // A save whose backend call still runs finishes before the state goes.
        spinUntil([&] { return state->heldOutboxEvents.isEmpty(); });
        SyncFixture::TearDown();
    }

    // The profile saves so far: the queued "FarmerProfile" events, one per save.
    QList<OutboxEvent> saves()
    {
        QList<OutboxEvent> events = stored();
        events.removeIf([](const OutboxEvent &e) { return e.tableName.value() != QLatin1String("FarmerProfile"); });
        return events;
    }

    // Opens the processing hub's channel of a facility, as the hub does.
    void openProcessingHubChannel()
    {
        runTask(state->ensureProcessingHubRealtimeSubscription(QStringLiteral("FAC-1")));
        ASSERT_NE(state->processingHubChannel, nullptr);
        ASSERT_TRUE(spinUntil([&] {
            return m_backend.realtime().joinedTopics().contains(QStringLiteral("realtime:processing-hub-FAC-1"));
        }));
    }

    void subscribeAndJoin()
    {
        state->subscribeToRealtimeSync(kSyncPhone);
        ASSERT_TRUE(spinUntil([&] { return m_backend.realtime().joinedTopics().size() == 6; }))
            << m_backend.realtime().joinedTopics().join(QLatin1Char(' ')).toStdString();
    }

    QList<RealtimeChannel *> channels() const
    {
        return {state->kycProfilesChannel, state->kycFarmerChannel, state->financingChannel,
                state->productsChannel,    state->repaymentsChannel, state->harvestChannel};
    }

    // Pushes a change and waits for the client to hand it to the handlers.
    void push(const QString &table, const QString &type, const QJsonObject &row, int *delivered = nullptr)
    {
        const int n = m_backend.realtime().pushChange(table, type, row);
        if (delivered)
            *delivered = n;
        QCoreApplication::processEvents();
        spinUntil([] { return false; }, 150);
    }

    // The phones whose profile was reloaded so far: each reload reads the profile row first.
    QStringList profileLoads() const
    {
        QStringList phones;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/profiles"))) {
            if (r.method != "GET")
                continue;
            // A reload reads the whole row; the queued profile's push reads only its status.
            QString phone;
            bool wholeRow = true;
            for (const auto &[key, value] : r.params()) {
                if (key == QLatin1String("phone") && value.startsWith(QLatin1String("eq.")))
                    phone = value.mid(3);
                if (key == QLatin1String("select") && value != QLatin1String("*"))
                    wholeRow = false;
            }
            if (!phone.isEmpty() && wholeRow)
                phones.append(phone);
        }
        return phones;
    }
};

TEST_F(RealtimeSyncTest, SixChannelsNamedAfterThePhoneWithoutRowFilters)
{
    subscribeAndJoin();
    QStringList topics = m_backend.realtime().joinedTopics();
    topics.sort();
    QStringList expected;
    for (const char *prefix : {"kyc-profiles-", "kyc-farmer-", "financing-realtime-", "products-realtime-",
                               "repayments-realtime-", "harvest-realtime-"})
        expected << QStringLiteral("realtime:") + QLatin1String(prefix) + kSyncPhone;
    expected.sort();
    EXPECT_EQ(topics, expected);
    ASSERT_NE(state->realtimeHeartbeatTimer, nullptr);
    EXPECT_EQ(state->realtimeHeartbeatTimer->interval(), 15s);

    // Every change of a table arrives, whatever phone it is stored under: a harvest batch
    // keeps its farmer's phone as it was written, and it still reaches the account.
    int delivered = -1;
    push(QStringLiteral("harvest_batches"), QStringLiteral("INSERT"), {{QStringLiteral("farmer_phone"), QStringLiteral("0712345678")}},
         &delivered);
    EXPECT_EQ(delivered, 1);
    ASSERT_TRUE(spinUntil([&] { return profileLoads().size() == 1; }));
    // Another account's row arrives too, and its handler leaves the session alone.
    push(QStringLiteral("profiles"), QStringLiteral("UPDATE"),
         {{QStringLiteral("phone"), QStringLiteral("+254799999999")}, {QStringLiteral("kyc_status"), QStringLiteral("Verified")}},
         &delivered);
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(state->profileColumns().value(QStringLiteral("kyc_status")).toString(), QStringLiteral("Draft"));
    EXPECT_TRUE(saves().isEmpty());
}

struct PhoneCase {
    const char *name;
    const char *rowPhone;
    bool applied;
};

class ProfileChangeTest : public RealtimeSyncTest, public ::testing::WithParamInterface<PhoneCase>
{
};

TEST_P(ProfileChangeTest, OnlyTheAccountsOwnRowIsApplied)
{
    const PhoneCase c = GetParam();
    subscribeAndJoin();
    // Delivered straight to the handler, as an unfiltered server would.
    PostgresChange change;
    change.eventType = QStringLiteral("UPDATE");
    change.table = QStringLiteral("profiles");
    change.newRecord = {{QStringLiteral("phone"), QLatin1String(c.rowPhone)},
                        {QStringLiteral("kyc_status"), QStringLiteral("Verified")},
                        {QStringLiteral("full_name"), QStringLiteral("New Name")}};
    int notified = 0;
    state->addListener([&] { ++notified; });
    Q_EMIT state->kycProfilesChannel->postgresChange(change);

    const QVariantMap session = state->profileColumns();
    EXPECT_EQ(session.value(QStringLiteral("kyc_status")).toString(), c.applied ? QStringLiteral("Verified") : QStringLiteral("Draft"));
    EXPECT_EQ(state->sessionName == QStringLiteral("New Name"), c.applied);
    EXPECT_EQ(saves().size(), c.applied ? 1 : 0);
    EXPECT_EQ(notified, c.applied ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileChangeTest,
                         ::testing::Values(PhoneCase{"samePhone", "+254712345678", true},
                                           PhoneCase{"digitsOnly", "254712345678", true},
                                           PhoneCase{"localSpelling", "0712 345 678", true},
                                           PhoneCase{"withoutTrunkZero", "712345678", true},
                                           // The last nine digits decide, whatever the country part.
                                           PhoneCase{"sameLastNineOtherCountry", "+256712345678", true},
                                           PhoneCase{"otherAccount", "+254799999999", false},
                                           PhoneCase{"fewerThanNineDigits", "345678", false},
                                           PhoneCase{"noPhone", "", false}),
                         [](const ::testing::TestParamInfo<PhoneCase> &info) { return std::string(info.param.name); });

TEST_F(RealtimeSyncTest, AKycRowUpdateOverTheWireRefreshesTheLocalCopyOnce)
{
    subscribeAndJoin();
    push(QStringLiteral("farmer_kyc_profiles"), QStringLiteral("UPDATE"),
         {{QStringLiteral("user_phone"), kSyncPhone},
          {QStringLiteral("national_id"), QStringLiteral("12345678")},
          {QStringLiteral("outstanding_credit"), 4500}});
    ASSERT_TRUE(spinUntil([&] { return saves().size() == 1; }));
    EXPECT_EQ(state->profileColumns().value(QStringLiteral("outstanding_credit")).toDouble(), 4500.0);
    EXPECT_EQ(state->profileColumns().value(QStringLiteral("national_id")).toString(), QStringLiteral("12345678"));

    // The same values again change nothing and save nothing; a delete is ignored.
    push(QStringLiteral("farmer_kyc_profiles"), QStringLiteral("UPDATE"),
         {{QStringLiteral("user_phone"), kSyncPhone},
          {QStringLiteral("national_id"), QStringLiteral("12345678")},
          {QStringLiteral("outstanding_credit"), 4500}});
    push(QStringLiteral("farmer_kyc_profiles"), QStringLiteral("DELETE"), {{QStringLiteral("user_phone"), kSyncPhone}});
    EXPECT_EQ(saves().size(), 1);
}

TEST_F(RealtimeSyncTest, HarvestAndRepaymentChangesReloadTheProfileOfAFarmer)
{
    subscribeAndJoin();
    push(QStringLiteral("harvest_batches"), QStringLiteral("INSERT"), {{QStringLiteral("farmer_phone"), kSyncPhone}});
    push(QStringLiteral("agrovet_credit_repayments"), QStringLiteral("INSERT"), {{QStringLiteral("id"), 1}});
    ASSERT_TRUE(spinUntil([&] { return profileLoads().size() == 2; }));
    EXPECT_EQ(profileLoads(), (QStringList{kSyncPhone, kSyncPhone}));
}

TEST_F(RealtimeSyncTest, AnOperatorGetsAQueueReloadForEveryFinancingChange)
{
    int queueReloads = 0;
    state->operatorStoreId = QStringLiteral("store-1");
    m_backend.onRpc(QStringLiteral("list_agrovet_credit_requests"), [&](const QJsonObject &) {
        ++queueReloads;
        return FakeReply::json(200, QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("REQ-1")}}});
    });
    subscribeAndJoin();
    push(QStringLiteral("agrovet_input_financing"), QStringLiteral("INSERT"),
         {{QStringLiteral("farmer_phone"), QStringLiteral("+254700000001")}, {QStringLiteral("agrovet_store_id"), QStringLiteral("other")}});
    ASSERT_TRUE(spinUntil([&] { return queueReloads == 1; }));
    EXPECT_TRUE(profileLoads().isEmpty());
}

TEST_F(RealtimeSyncTest, HeartbeatReloadsEvery15SecondsAndKeepsTheProcessingHub)
{
    // Here the profile saves go through: a reload reads the row and subscribes again, which
    // starts the heartbeat anew; the next 15 s are counted from there.
    m_backend.clearFaults();
    subscribeAndJoin();
    bool restarted = false;
    QObject::connect(state->realtimeHeartbeatTimer.get(), &QObject::destroyed, [&] { restarted = true; });
    clock().advance(15s);
    ASSERT_TRUE(spinUntil([&] { return restarted; }, 10000));
    clock().advance(15s);
    ASSERT_TRUE(spinUntil([&] { return profileLoads().size() == 2; }, 10000));
    openProcessingHubChannel();
    RealtimeChannel *const hub = state->processingHubChannel;
    state->subscribeToRealtimeSync(kSyncPhone); // what the profile load ends with
    EXPECT_EQ(state->processingHubChannel, hub) << "re-subscribing keeps the processing-hub channel";

    state->isOnline = false;
    clock().advance(15s);
    QCoreApplication::processEvents();
    EXPECT_EQ(profileLoads().size(), 2) << "offline, the heartbeat does nothing";
}

TEST_F(RealtimeSyncTest, ASecondSubscriptionReplacesTheChannels)
{
    subscribeAndJoin();
    const QList<RealtimeChannel *> first = channels();
    state->subscribeToRealtimeSync(kSyncPhone);
    ASSERT_TRUE(spinUntil([&] { return m_backend.realtime().joinedTopics().size() == 6; }));
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(channels()[i], nullptr);
    int delivered = 0;
    push(QStringLiteral("harvest_batches"), QStringLiteral("INSERT"), {{QStringLiteral("farmer_phone"), kSyncPhone}}, &delivered);
    EXPECT_EQ(delivered, 1) << "no channel is doubled";
    Q_UNUSED(first);
}

TEST_F(RealtimeSyncTest, LockRemovesChannelsHeartbeatPollAndProcessingHub)
{
    subscribeAndJoin();
    openProcessingHubChannel();
    state->startKycPolling();
    runTask(state->lockApp());
    for (RealtimeChannel *c : channels())
        EXPECT_EQ(c, nullptr);
    EXPECT_EQ(state->realtimeHeartbeatTimer, nullptr);
    EXPECT_EQ(state->kycPollTimer, nullptr);
    EXPECT_EQ(state->processingHubChannel, nullptr);
    EXPECT_TRUE(spinUntil([&] { return m_backend.realtime().joinedTopics().isEmpty(); }));
}

TEST_F(RealtimeSyncTest, SubscribingOfflineOrWithoutAPhoneLeavesTheChannelsAlone)
{
    subscribeAndJoin();
    const QList<RealtimeChannel *> before = channels();
    state->subscribeToRealtimeSync(QString());
    EXPECT_EQ(channels(), before);
    state->isOnline = false;
    state->subscribeToRealtimeSync(kSyncPhone);
    EXPECT_EQ(channels(), before);
}

} // namespace
