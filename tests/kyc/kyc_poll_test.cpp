#include "kyc_fixture.h"
#include "services/app_state.h"

#include "support/fake_clock.h"

#include <QtTest/QTest>

namespace {

class KycPollTest : public KycFixture
{
protected:
    void SetUp() override
    {
        KycFixture::SetUp();
        runTask(store->saveFarmerProfile(deviceRecord(QStringLiteral("Pending Audit"))));
        state->kycStatus = QStringLiteral("Pending Audit");
        QJsonObject profile;
        profile.insert(QStringLiteral("phone"), kFarmerPhone);
        profile.insert(QStringLiteral("kyc_status"), QStringLiteral("Pending Audit"));
        m_backend.table(QStringLiteral("profiles")).insert(profile);
        m_listener = state->addListener([this] { ++notifications; });
    }
    int statusReads() const { return m_backend.requestsTo(QStringLiteral("/rest/v1/profiles")).size(); }
    void setRemote(const QString &status)
    {
        m_backend.table(QStringLiteral("profiles")).rows().first().insert(QStringLiteral("kyc_status"), status);
    }
    // Moves the fake clock and lets the poll that a tick started finish.
    // Moves the clock on by `by` when no read is due: one would have reached the backend by
    // the end of the wait.
    void advanceWithoutRead(std::chrono::seconds by)
    {
        clock().advance(by);
        QTest::qWait(150);
    }
    // Moves the clock on by `by` and waits for the status read it brings (`reads` in all).
    bool advanceToRead(std::chrono::seconds by, int reads)
    {
        clock().advance(by);
        return QTest::qWaitFor([&] { return statusReads() >= reads; }, 5000);
    }

    int notifications = 0;
    AppState::ListenerId m_listener = 0;
};

TEST_F(KycPollTest, FirstTickComesAfterThreeHundredSeconds)
{
    state->startKycPolling();
    EXPECT_EQ(statusReads(), 0);
    advanceWithoutRead(std::chrono::seconds(299));
    EXPECT_EQ(statusReads(), 0);
    EXPECT_TRUE(advanceToRead(std::chrono::seconds(1), 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_backend.requestsTo(QStringLiteral("/rest/v1/farmer_kyc_profiles")).size() == 1; }, 5000));
    EXPECT_EQ(statusReads(), 1);
    EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/rest/v1/farmer_kyc_profiles")).size(), 1);
    EXPECT_EQ(state->kycStatus, QStringLiteral("Pending Audit"));
    EXPECT_TRUE(advanceToRead(std::chrono::seconds(300), 2));
    EXPECT_EQ(statusReads(), 2);
}

TEST_F(KycPollTest, AnApprovalFoundByThePollIsSavedAndAnnounced)
{
    setRemote(QStringLiteral("approved"));
    state->startKycPolling();
    clock().advance(std::chrono::seconds(300));
    EXPECT_TRUE(QTest::qWaitFor([this] { return notifications > 0; }, 3000));
    EXPECT_EQ(state->kycStatus, QStringLiteral("Verified"));
    EXPECT_EQ(stored()->kycStatus.value(), QStringLiteral("Verified"));
    EXPECT_GE(notifications, 1);
}

TEST_F(KycPollTest, ARejectionFoundByThePollIsApplied)
{
    setRemote(QStringLiteral("rejected"));
    state->startKycPolling();
    clock().advance(std::chrono::seconds(300));
    EXPECT_TRUE(QTest::qWaitFor([this] { return notifications > 0; }, 3000));
    EXPECT_EQ(state->kycStatus, QStringLiteral("Draft"));
    // The save that follows does not raise it again from the device record.
    EXPECT_EQ(stored()->kycStatus.value(), QStringLiteral("Draft"));
}

TEST_F(KycPollTest, TicksReadNothingOfflineOrOnceTheStatusLeftPending)
{
    state->startKycPolling();
    state->isOnline = false;
    advanceWithoutRead(std::chrono::seconds(300));
    EXPECT_EQ(statusReads(), 0);
    state->isOnline = true;
    EXPECT_TRUE(advanceToRead(std::chrono::seconds(300), 1));
    // The poll's second read is answered, and the answer (the same status: nothing to
    // change) taken, before the status is changed on the device.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_backend.requestsTo(QStringLiteral("/rest/v1/farmer_kyc_profiles")).size() == 1; }, 5000));
    QTest::qWait(100);
    state->kycStatus = QStringLiteral("Draft");
    advanceWithoutRead(std::chrono::seconds(300));
    EXPECT_EQ(statusReads(), 1);
    EXPECT_TRUE(state->kycPollTimer->isActive());
}

TEST_F(KycPollTest, ARestartReplacesTheRunningTimer)
{
    state->startKycPolling();
    advanceWithoutRead(std::chrono::seconds(200));
    state->startKycPolling();
    advanceWithoutRead(std::chrono::seconds(200));
    EXPECT_EQ(statusReads(), 0);
    EXPECT_TRUE(advanceToRead(std::chrono::seconds(100), 1));
    EXPECT_EQ(statusReads(), 1);
    state->stopKycPolling();
    advanceWithoutRead(std::chrono::seconds(600));
    EXPECT_EQ(statusReads(), 1);
}

} // namespace
