/*
 * Moves an account from one phone number to another, first against the local store alone and then
 * against a fake backend. The move has two steps: an initiate call checks identity, PIN and the
 * new number and leaves that number in state().pendingNewPhone, then completePhoneUpdate takes a
 * code and re-keys stored records and session together. Locally the stored profile decides about
 * ID and PIN, while in the backend tests table rows and procedure handlers give the answers.
 * Results are compared as whole messages, with std::nullopt for success.
 */
#include "auth_fixture.h"
#include "services/app_state.h"

#include "services/isar_database.h"
#include "services/sync/outbox.h"

#include <QtCore/QJsonDocument>

namespace {

// Both constants are in canonical form, the form expected as key after a move. Inputs typed as
// 0799000111 or 0799 000 111 therefore have to be normalized before they can equal kNew.
const QString kOld = QStringLiteral("+254700000000");
const QString kNew = QStringLiteral("+254799000111");

// The owner string goes in unchanged, which lets a test plant a plot under another spelling of the
// same number.
Plot plotOf(const QString &id, const QString &owner)
{
    Plot p;
    p.area = 1.5;
    p.name = QStringLiteral("Plot ") + id;
    p.plotId = id;
    p.tenureType = QStringLiteral("Freehold");
    p.userPhone = owner;
    return p;
}

// The caller passes the time so that it can come from the test clock instead of the system.
ActivityItem activityOf(const QString &id, const QString &owner, const QDateTime &at)
{
    ActivityItem a;
    a.activityId = id;
    a.description = QStringLiteral("Weeding");
    a.details = QString();
    a.isSynced = false;
    a.timestamp = at;
    a.type = QStringLiteral("farm");
    a.userPhone = owner;
    return a;
}

// Seeding is a separate call and not part of SetUp, because one of the tests has to start without
// a stored profile.
class LocalPhoneChangeTest : public LocalAuthTest
{
protected:
    // Builds one account whose profile, two plots, activity and queued event all have to move,
    // plus a plot of another owner that has to stay where it is.
    void seedAccount()
    {
        FarmerProfile p = profileWithPin(kOld, QStringLiteral("1234"));
        p.nationalId = QStringLiteral("ID-1");
        p.kycStatus = QStringLiteral("Verified");
        p.county = QStringLiteral("Kiambu");
        // A count other than zero makes both outcomes visible: a refused first step has to leave
        // it at 2, and a finished move has to bring it to 0.
        p.failedPinAttempts = 2;
        runTask(store().saveFarmerProfile(p));
        runTask(store().savePlot(plotOf(QStringLiteral("p1"), kOld)));
        runTask(store().savePlot(plotOf(QStringLiteral("p2"), QStringLiteral("0700000000")))); // an older spelling
        runTask(store().saveActivityItem(activityOf(QStringLiteral("a1"), kOld, clock().now())));
        // The queue is kept per owner phone, so this event has to change owner with the account or
        // it would be left waiting under the old number.
        runTask(Outbox::enqueue(store(), Outbox::makeEvent(kOld, QStringLiteral("Plot"), QStringLiteral("p1"),
                                                           QStringLiteral("CREATE"), {})));
        // The control record: it shows that the move picks records by account and does not rewrite
        // the whole table.
        runTask(store().savePlot(plotOf(QStringLiteral("other"), QStringLiteral("+254711111111"))));
        // The session fields are written directly, with no login, so the tests begin at the phone
        // change itself.
        state().sessionPhone = kOld;
        state().sessionName = QStringLiteral("Wanjiku Kamau");
    }
};

// Refusals have to leave the stored account as it was, which is why one seeding serves all rows
// and the untouched state is checked once after the loop.
TEST_F(LocalPhoneChangeTest, RefusalsOfTheFirstStep)
{
    seedAccount();
    struct Case {
        const char *idNumber;
        const char *idType;
        const char *newPhone;
        const char *pin;
        QString expected;
    };
    // The first row has a bad phone and a wrong PIN and expects the phone message, so the number
    // is checked before the PIN. The next two show exact matching: a trailing space in the ID
    // number or a lower-case ID type finds no account. In the last row 0700000000 normalizes to
    // kOld, so the account's own number also counts as already registered.
    const std::vector<Case> cases{
        {"ID-1", "National ID", "phone", "0000", QStringLiteral("Please enter a valid phone number.")},
        {"ID-1 ", "National ID", "0799000111", "1234", QStringLiteral("No account found matching this ID number.")},
        {"ID-1", "national id", "0799000111", "1234", QStringLiteral("No account found matching this ID number.")},
        {"ID-1", "National ID", "0799000111", "9999", QStringLiteral("Incorrect PIN. Please try again.")},
        {"ID-1", "National ID", "0700000000", "1234",
         QStringLiteral("This new phone number is already registered to another account.")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(runTask(state().initiatePhoneUpdate(QString::fromUtf8(c.idNumber), QString::fromUtf8(c.idType),
                                                      QString::fromUtf8(c.newPhone), QString::fromUtf8(c.pin))),
                  c.expected)
            << c.idNumber << "/" << c.idType << "/" << c.newPhone;
    }
    // The row with PIN 9999 did reach the PIN check, so an unchanged 2 means that a wrong PIN in
    // this flow is not added to the failed attempts.
    EXPECT_EQ(runTask(store().getFarmerProfile(kOld))->failedPinAttempts, 2) << "no attempt is counted here";
    // This field links the first step to the second, so a refusal must not leave a number in it.
    EXPECT_TRUE(state().pendingNewPhone.isEmpty());
}

// Runs both steps on the seeded account and then looks from each side: the old key, the new key,
// the other owner, the session and a fresh login.
TEST_F(LocalPhoneChangeTest, TheWholeAccountMovesToTheNewPhone)
{
    seedAccount();
    ASSERT_EQ(runTask(state().initiatePhoneUpdate(QStringLiteral("ID-1"), QStringLiteral("National ID"),
                                                  QStringLiteral("0799 000 111"), QStringLiteral("1234"))),
              std::nullopt);
    // The number is held in canonical form, not as typed: 0799 000 111 loses its spaces, and its
    // leading 0 gives way to +254.
    EXPECT_EQ(state().pendingNewPhone, kNew);

    // With the local fixture an arbitrary word completes the move; the ID and PIN were already
    // checked in the first step.
    EXPECT_EQ(runTask(state().completePhoneUpdate(QStringLiteral("anything"))), std::nullopt);

    EXPECT_FALSE(runTask(store().getFarmerProfile(kOld))) << "the old record is gone";
    const std::optional<FarmerProfile> moved = runTask(store().getFarmerProfile(kNew));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->kycStatus.value(), QStringLiteral("Verified"));
    EXPECT_EQ(moved->county.value(), QStringLiteral("Kiambu"));
    EXPECT_EQ(moved->failedPinAttempts, 0);
    // The salt is read from the moved record instead of being assumed. Hash and salt have to fit
    // each other after the move, or the unchanged PIN would no longer match.
    EXPECT_EQ(moved->pinHash, AppState::hashPin(QStringLiteral("1234"), moved->salt));

    // The query accepts several spellings, but the loop demands exactly kNew on each plot. So p2,
    // saved under 0700000000, must have been rewritten to the canonical form and not merely found
    // through a variation.
    const QList<Plot> plots = runTask(store().getPlotsForPhoneVariations(AppState::getPhoneVariations(kNew)));
    QStringList plotIds;
    for (const Plot &p : plots) {
        plotIds.append(p.plotId.value());
        EXPECT_EQ(p.userPhone, kNew);
    }
    // Sorting keeps the order of the query result out of the comparison.
    plotIds.sort();
    EXPECT_EQ(plotIds, (QStringList{QStringLiteral("p1"), QStringLiteral("p2")})) << "older spellings move too";
    EXPECT_EQ(runTask(store().getActivityItemsForUser(kNew)).size(), 1);
    EXPECT_TRUE(runTask(store().getActivityItemsForUser(kOld)).isEmpty());
    EXPECT_EQ(Outbox::countFor(store(), kNew), 1);
    EXPECT_EQ(Outbox::countFor(store(), kOld), 0);
    EXPECT_EQ(runTask(store().getPlotsForPhoneVariations({QStringLiteral("+254711111111")})).size(), 1)
        << "another account's records stay";

    EXPECT_EQ(state().sessionPhone, kNew);
    EXPECT_TRUE(state().pendingNewPhone.isEmpty());
    // seedAccount() does not set this flag.
    EXPECT_TRUE(state().isAuthenticated);
    // The remembered number in secure storage has to follow as well, since the old one would name
    // a profile that is no longer in the store.
    EXPECT_EQ(m_auth.secure().values().value(QStringLiteral("last_remembered_phone")), kNew);

    // Clearing the flag makes the login start from a signed-out state. It types the local
    // spelling, so it also shows that the new record is found after normalizing.
    state().isAuthenticated = false;
    EXPECT_EQ(runTask(state().loginWithPin(QStringLiteral("0799000111"), QStringLiteral("1234"))), std::nullopt)
        << "the account's PIN still unlocks offline";
}

// This way into the first step takes no ID and finds the account through sessionPhone. The three
// initiate calls get one stage further each time: no session phone, a session phone without a
// profile, then a stored profile with a matching PIN.
TEST_F(LocalPhoneChangeTest, AccountPinPathAndMissingLocalRecord)
{
    EXPECT_EQ(runTask(state().initiatePhoneUpdateWithAccountPin(kNew, QStringLiteral("1234"))),
              QStringLiteral("No registered phone number found for this account."));
    state().sessionPhone = kOld;
    EXPECT_EQ(runTask(state().initiatePhoneUpdateWithAccountPin(kNew, QStringLiteral("1234"))),
              QStringLiteral("No registered account found for this session."));
    runTask(store().saveFarmerProfile(profileWithPin(kOld, QStringLiteral("1234"))));
    EXPECT_EQ(runTask(state().initiatePhoneUpdateWithAccountPin(kNew, QStringLiteral("1234"))), std::nullopt);
    // The record disappears between the two steps, so the second step cannot rely on the profile
    // that the first one saw.
    runTask(store().deleteFarmerProfile(kOld));
    EXPECT_EQ(runTask(state().completePhoneUpdate(QStringLiteral("x"))), std::nullopt)
        << "without a local record the session still moves";
    EXPECT_EQ(state().sessionPhone, kNew);
}

// Supplies the backend side of the move: rows for the profile and the ID records, and handlers for
// the PIN check and the final change. Tests read m_changeParams to learn whether the change was
// requested and with which numbers.
class BackendPhoneChangeTest : public BackendAuthTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the sign-in, state and tables used below
        // belong to the base fixture.
        BackendAuthTest::SetUp();
        // The sign-in and sessionPhone name the same number on purpose: the online PIN check
        // answers with a request to sign in again when they differ.
        signInToBackend(kOld);
        state().sessionPhone = kOld;
        state().isAuthenticated = true;
        addRow(QStringLiteral("profiles"), {{"auth_user_id", "user-1"}, {"phone", "+254700000000"}, {"full_name", "Amina"}});
        // The owner is spelled without the plus sign, so ID-1 is accepted for this session only if
        // both numbers are brought to one form before they are compared.
        addRow(QStringLiteral("farmer_kyc_profiles"),
               {{"user_phone", "254700000000"}, {"national_id", "ID-1"}, {"id_type", "National ID"}});
        // An existing ID under a different phone, needed to tell an ID of somebody else from an ID
        // that is unknown.
        addRow(QStringLiteral("farmer_kyc_profiles"),
               {{"user_phone", "+254711111111"}, {"national_id", "ID-2"}, {"id_type", "National ID"}});
        // PINs other than 1234 get a locked reply of 120 seconds, which the app reports as 2
        // minutes.
        m_backend.onRpc(QStringLiteral("verify_current_account_pin"), [](const QJsonObject &p) {
            return FakeReply::json(200, p.value("p_pin").toString() == QLatin1String("1234")
                                            ? QJsonObject{{"verified", true}}
                                            : QJsonObject{{"locked", true}, {"retry_after_seconds", 120}});
        });
        m_backend.onRpc(QStringLiteral("complete_account_phone_change"), [this](const QJsonObject &p) {
            m_changeParams = p;
            return FakeReply::json(200, QJsonValue());
        });
    }
    void addRow(const QString &table, const QJsonObject &row) { m_backend.table(table).insert(row); }
    // The ID type is fixed here, so the tests vary the ID number, the new phone and the PIN alone.
    std::optional<QString> initiate(const QString &id, const QString &phone, const QString &pin)
    {
        return runTask(state().initiatePhoneUpdate(id, QStringLiteral("National ID"), phone, pin));
    }
    // Stays empty until the change procedure is called, so isEmpty() means that the backend was
    // not asked to move the account.
    QJsonObject m_changeParams;
};

// Every call here gets one thing wrong. ID-9 has no row and ID-2 has one with another owner, and
// the two messages differ accordingly. The account's own number is refused as already registered,
// as it is locally.
TEST_F(BackendPhoneChangeTest, IdentityChecks)
{
    EXPECT_EQ(initiate(QStringLiteral("ID-1"), QStringLiteral("0799000111"), QStringLiteral("0000")),
              QStringLiteral("Account is temporarily locked. Try again in 2 minute(s)."));
    EXPECT_EQ(initiate(QStringLiteral("ID-9"), QStringLiteral("0799000111"), QStringLiteral("1234")),
              QStringLiteral("The ID details do not match your farmer profile."));
    EXPECT_EQ(initiate(QStringLiteral("ID-2"), QStringLiteral("0799000111"), QStringLiteral("1234")),
              QStringLiteral("The ID details do not match your signed-in account."));
    EXPECT_EQ(initiate(QStringLiteral("ID-1"), QStringLiteral("+254700000000"), QStringLiteral("1234")),
              QStringLiteral("This new phone number is already registered to another account."));
    // The code is requested through this path, as the next test shows, so zero requests means that
    // the four refusals above came before anything was sent.
    EXPECT_EQ(requestCount(QStringLiteral("/auth/v1/user")), 0) << "no code was sent";
    EXPECT_EQ(initiate(QStringLiteral("ID-1"), QStringLiteral("no digits"), QStringLiteral("1234")),
              QStringLiteral("Please enter a valid phone number."));
}

TEST_F(BackendPhoneChangeTest, WrongCodeChangesNothingRightCodeMovesTheAccount)
{
    runTask(store().saveFarmerProfile(profileWithPin(kOld, QStringLiteral("1234"))));
    ASSERT_EQ(initiate(QStringLiteral("ID-1"), QStringLiteral("0799000111"), QStringLiteral("1234")), std::nullopt);
    const QList<FakeRequest> update = m_backend.requestsTo(QStringLiteral("/auth/v1/user"));
    ASSERT_EQ(update.size(), 1);
    EXPECT_EQ(update[0].method, QByteArray("PUT"));
    EXPECT_EQ(update[0].json().value("phone").toString(), kNew);

    // After a wrong code the session, the local record and the backend account all have to be as
    // before, which the three checks below cover one by one.
    EXPECT_EQ(runTask(state().completePhoneUpdate(QStringLiteral("000000"))),
              QStringLiteral("Verification failed. Please check the code and try again."));
    EXPECT_EQ(state().sessionPhone, kOld);
    EXPECT_TRUE(runTask(store().getFarmerProfile(kOld)));
    EXPECT_TRUE(m_changeParams.isEmpty());

    // The second step is repeated without a new first step, so the failed try has to leave the
    // pending number in place.
    EXPECT_EQ(runTask(state().completePhoneUpdate(m_backend.otpCode())), std::nullopt);
    // Both numbers go to the procedure in canonical form, although the new one was typed as
    // 0799000111.
    EXPECT_EQ(m_changeParams, (QJsonObject{{"p_old_phone", kOld}, {"p_new_phone", kNew}}));
    // last() picks the request of the successful try, whatever was sent to this path before it.
    // Its type ties the code to a number change and not to a login.
    const QJsonObject verify = m_backend.requestsTo(QStringLiteral("/auth/v1/verify")).last().json();
    EXPECT_EQ(verify.value("type").toString(), QStringLiteral("phone_change"));
    EXPECT_EQ(state().sessionPhone, kNew);
    EXPECT_TRUE(runTask(store().getFarmerProfile(kNew)));
    EXPECT_FALSE(runTask(store().getFarmerProfile(kOld)));
}

// The old phone sits in three places of the queued event: its owner, its record id and the phone
// field inside the payload. All three have to change, because a half-moved event would still refer
// to the old account.
TEST_F(BackendPhoneChangeTest, AQueuedProfileChangeFollowsTheAccountAndIsSentUnderTheNewPhone)
{
    runTask(store().saveFarmerProfile(profileWithPin(kOld, QStringLiteral("1234"))));
    QVariantMap payload;
    payload.insert(QStringLiteral("phone"), kOld);
    payload.insert(QStringLiteral("full_name"), QStringLiteral("Amina"));
    payload.insert(QStringLiteral("kyc_status"), QStringLiteral("Draft"));
    runTask(Outbox::enqueue(store(), Outbox::makeEvent(kOld, QStringLiteral("FarmerProfile"), kOld, QStringLiteral("UPDATE"),
                                                       payload)));
    ASSERT_EQ(initiate(QStringLiteral("ID-1"), QStringLiteral("0799000111"), QStringLiteral("1234")), std::nullopt);
    ASSERT_EQ(runTask(state().completePhoneUpdate(m_backend.otpCode())), std::nullopt);

    const QList<OutboxEvent> moved = Outbox::eventsOf(store(), kNew);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0].recordId.value(), kNew);
    EXPECT_EQ(QJsonDocument::fromJson(moved[0].serializedData.value().toUtf8()).object().value("phone").toString(), kNew);

    // Drops the requests made by the move itself, so that a POST found below must come from the
    // sync run.
    m_backend.clearRequests();
    // The task is started before the clock is advanced, so that test time passes while the run is
    // under way; runTask then waits for its end.
    QCoro::Task<> run = state().syncPendingActivities();
    clock().advance(std::chrono::seconds(1));
    runTask(std::move(run));
    EXPECT_TRUE(Outbox::eventsOf(store(), kNew).isEmpty()) << "sent and removed, not skipped on every run";
    // The body is searched for the number as text instead of being parsed, so the check holds
    // whether the profile is sent as a single object or within an array.
    bool sent = false;
    for (const FakeRequest &request : m_backend.requestsTo(QStringLiteral("/rest/v1/profiles"))) {
        if (request.method == QByteArray("POST"))
            sent = sent || request.body.contains(kNew.toUtf8());
    }
    EXPECT_TRUE(sent) << "the profile reached the backend under the new phone";
}

} // namespace
