// The facility application against the fake backend: what is sent, the aggregator
// enrolment it leaves in the device's cache (and what the next enrolment load makes of it),
// the refusals, and what the log is allowed to show.
#include "facility_admin_fixture.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/supabase_auth.h"
#include "utils/state_error.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

namespace {

using FacilityAdminTest::arr;
using FacilityAdminTest::obj;

// The preference under which the device keeps the enrolments for this phone. The tests read the
// raw entry through it, so it has to match the key the state writes.
const QString kRegistrationEnrollmentKey = QStringLiteral("user_role_enrollments_") + kAdminManagerPhone;

// Submits applications through the state and checks the places they leave a trace: the call sent,
// the enrolments in memory, the cached entry in the preferences and the log. Signing in is a
// separate step because one case needs the backend without a session.
class FacilityRegistrationTest : public FacilityAdminFixture
{
protected:
    void SetUp() override
    {
        FacilityAdminFixture::SetUp();
        // A fixed clock lets the stored submission time be compared as exact text.
        clock().setNow(QDateTime(QDate(2031, 3, 4), QTime(9, 15, 30)));
        // Only a farmer enrolment is left, so an aggregator entry can come only from what the test
        // does, and the farmer shows whether other roles survive.
        state->enrollmentsByRole.clear();
        state->enrollmentsByRole.insert(QStringLiteral("farmer"), {{QStringLiteral("role"), QStringLiteral("farmer")},
                                                                   {QStringLiteral("status"), QStringLiteral("verified")}});
        m_backend.table(QStringLiteral("aggregator_facilities"));
        m_backend.table(QStringLiteral("user_role_enrollments"));
    }
    // Signs in with the phone the state works for, because a submission without that session is
    // refused. The requests made on the way are cleared so that the tests count only their own.
    void signInBackend()
    {
        runTask(client().auth().verifyOtp(QStringLiteral("sms"), kAdminManagerPhone, m_backend.otpCode()));
        m_backend.clearRequests();
    }
    static AggregatorRegistrationInput application()
    {
        AggregatorRegistrationInput input;
        input.businessName = QStringLiteral("Sarunga Produce Aggregators");
        input.commodities = {QStringLiteral("Coffee Beans"), QStringLiteral("Tea Leaves")};
        input.county = QStringLiteral("Nakuru, Kenya");
        input.kraPin = QStringLiteral("P051234567Z");
        input.ownerName = QStringLiteral("Tula Menvik");
        input.permitNumber = QStringLiteral("TP-4471");
        // Written in the local form with spaces, unlike the phone in the cache key, so the tests
        // also cover the change of spelling.
        input.officialPhone = QStringLiteral("0711 000 333");
        input.primaryFacilityType = QStringLiteral("wet_mill");
        input.storageCapacityMt = 500;
        return input;
    }
    // Nothing stored, unreadable JSON and a missing aggregator entry all give an empty map, so the
    // expectations on its values fail plainly instead of crashing.
    QVariantMap storedAggregatorEntry()
    {
        const std::optional<QString> stored = PlatformRegistry::get<Preferences>().string(kRegistrationEnrollmentKey);
        if (!stored)
            return {};
        return QJsonDocument::fromJson(stored->toUtf8()).object().value(QStringLiteral("aggregator")).toObject().toVariantMap();
    }
};

TEST_F(FacilityRegistrationTest, SubmissionSendsTheApplicationAndRecordsTheEnrolment)
{
    signInBackend();
    // The reply is a list with one row. Its status has to reach the cache instead of a default.
    answer(QStringLiteral("submit_aggregator_facility_application"),
           arr(R"([{"status": "pending_verification", "facility_id": "FAC-NEW-1"}])"));
    int notified = 0;
    state->addListener([&notified] { ++notified; });
    runTask(state->submitAggregatorRegistration(application()));

    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("submit_aggregator_facility_application"));
    ASSERT_EQ(calls.size(), 1);
    // The whole object is compared, so a parameter that should not be sent fails the test just as
    // a missing one does.
    EXPECT_EQ(calls.first(), obj(R"({"p_business_name": "Sarunga Produce Aggregators", "p_owner_name": "Tula Menvik",
                                     "p_county": "Nakuru, Kenya", "p_storage_capacity_mt": 500,
                                     "p_commodities": ["Coffee Beans", "Tea Leaves"], "p_kra_pin": "P051234567Z",
                                     "p_permit_number": "TP-4471", "p_primary_facility_type": "wet_mill"})"))
        << "no phone goes out: the backend takes the operator from the session";

    // The cache keeps the other roles and stores the aggregator entry under the canonical phone.
    const QVariantMap entry = storedAggregatorEntry();
    EXPECT_EQ(entry.value(QStringLiteral("status")).toString(), QStringLiteral("pending_verification"));
    // The reply carries only a status and a facility id, so the step, the time, the capacity, the
    // type and the county must have been filled in on the device.
    EXPECT_EQ(entry.value(QStringLiteral("onboarding_step")).toInt(), 4);
    EXPECT_EQ(entry.value(QStringLiteral("submitted_at")).toString(), QStringLiteral("2031-03-04T09:15:30.000"));
    EXPECT_EQ(entry.value(QStringLiteral("capacity_mt")).toDouble(), 500);
    EXPECT_EQ(entry.value(QStringLiteral("primary_facility_type")).toString(), QStringLiteral("wet_mill"));
    EXPECT_EQ(entry.value(QStringLiteral("county")).toString(), QStringLiteral("Nakuru, Kenya"));
    EXPECT_TRUE(state->enrollmentsByRole.contains(QStringLiteral("farmer")));
    // The access state follows from the stored status: pending_verification means the application
    // is under review.
    EXPECT_EQ(state->aggregatorAccessState(), AggregatorAccessState::underReview);
    // At least one notice is required; how many the state sends along the way is left open.
    EXPECT_GE(notified, 1);
}

// Follows the facility type through a submission and the load after it. The enrolment row from the
// server lacks the type, so the load has to fetch it from the application or it would be lost.
TEST_F(FacilityRegistrationTest, TheNextEnrolmentLoadKeepsTheFacilityTypeOfTheApplication)
{
    signInBackend();
    // The backend answers without a status (stored as "submitted") and moves the account's
    // enrolment row on, as its procedure does; the row carries no facility type.
    m_backend.onRpc(QStringLiteral("submit_aggregator_facility_application"), [this](const QJsonObject &p) {
        // The phone is stored without a plus sign, so a lookup by the "+254" form finds nothing
        // and the state has to try another spelling.
        m_backend.table(QStringLiteral("aggregator_facilities"))
            .insert(QJsonObject{{"operator_phone", "254711000333"}, {"business_name", p.value("p_business_name")},
                                {"primary_facility_type", p.value("p_primary_facility_type")},
                                {"verification_status", "submitted"}});
        m_backend.table(QStringLiteral("user_role_enrollments"))
            .insert(QJsonObject{{"account_id", "user-1"}, {"role", "aggregator"}, {"status", "submitted"}});
        // A plain object this time, where the test above answered with a list, so both shapes have
        // to be understood.
        return FakeReply::json(200, QJsonObject{{"facility_id", "FAC-NEW-2"}});
    });
    runTask(state->submitAggregatorRegistration(application()));
    EXPECT_EQ(storedAggregatorEntry().value(QStringLiteral("status")).toString(), QStringLiteral("submitted"));

    runTask(state->loadUserEnrollments(false, false));
    const std::optional<QVariantMap> loaded = state->enrollmentFor(UserRole::aggregator);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->value(QStringLiteral("status")).toString(), QStringLiteral("submitted"));
    EXPECT_EQ(loaded->value(QStringLiteral("primary_facility_type")).toString(), QStringLiteral("wet_mill"))
        << "copied from the application the server row does not carry it";
    // The type is written back to the device's cache too, not only kept in memory.
    EXPECT_EQ(storedAggregatorEntry().value(QStringLiteral("primary_facility_type")).toString(), QStringLiteral("wet_mill"));
    // The application was found under a later spelling of the phone.
    const auto facilityReads = reads(QStringLiteral("aggregator_facilities"));
    // Two reads at the least: an earlier spelling that found no row, and the last one, which asks
    // for the digits alone and matches.
    ASSERT_GE(facilityReads.size(), 2);
    EXPECT_TRUE(facilityReads.last().contains({QStringLiteral("operator_phone"), QStringLiteral("eq.254711000333")}));
}

// The row lacks a facility type just like the one in the test above. Only the status differs, so
// it is the draft status that stops the lookup.
TEST_F(FacilityRegistrationTest, ADraftEnrolmentDoesNotAskForTheApplication)
{
    signInBackend();
    m_backend.table(QStringLiteral("user_role_enrollments"))
        .insert(QJsonObject{{"account_id", "user-1"}, {"role", "aggregator"}, {"status", "draft"}});
    runTask(state->loadUserEnrollments(false, false));
    EXPECT_TRUE(reads(QStringLiteral("aggregator_facilities")).isEmpty());
    EXPECT_FALSE(state->enrollmentFor(UserRole::aggregator)->contains(QStringLiteral("primary_facility_type")));
}

// The cases share one backend, and a session lasts once it is opened. The case without a session
// must therefore stay first.
TEST_F(FacilityRegistrationTest, RefusalsStoreNothingAndTheLogNamesTheMaskedPhoneOnly)
{
    struct Case {
        const char *name;
        bool session;
        std::function<FakeReply()> reply;
        QString message;
    } cases[] = {
        {"another phone's session", false, [] { return FakeReply::json(200, QJsonObject{}); },
         QStringLiteral("Sign in with the SMS OTP for this phone before submitting a facility application.")},
        {"a reply without a map", true, [] { return FakeReply::json(200, QJsonValue(QStringLiteral("ok"))); },
         QStringLiteral("Facility registration did not return a status.")},
        {"a backend refusal", true, [] { return FacilityAdminTest::refusal(QStringLiteral("KRA PIN already registered"), QStringLiteral("Use your own PIN")); },
         QStringLiteral("KRA PIN already registered")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.session)
            signInBackend();
        // The handler captures its own copy, so it does not depend on the loop variable.
        std::function<FakeReply()> reply = c.reply;
        m_backend.onRpc(QStringLiteral("submit_aggregator_facility_application"), [reply](const QJsonObject &) { return reply(); });
        // Started after the sign-in, so the captured text covers the submission and not the login.
        LogCapture log;
        QString failure;
        // A failure can arrive as either exception type. If nothing is thrown, `failure` stays
        // empty and the comparison below fails.
        try {
            runTask(state->submitAggregatorRegistration(application()));
        } catch (const StateError &error) {
            failure = error.message();
        } catch (const BackendException &error) {
            failure = error.message();
        }
        EXPECT_EQ(failure, c.message);
        // Neither the cache nor the state in memory may hold a trace of an application that was
        // not accepted.
        EXPECT_FALSE(PlatformRegistry::get<Preferences>().contains(kRegistrationEnrollmentKey));
        EXPECT_FALSE(state->enrollmentsByRole.contains(QStringLiteral("aggregator")));
        const QString text = log.text();
        // The mask keeps the country code and the last three digits, enough to recognise the
        // account in the log.
        EXPECT_TRUE(text.contains(QStringLiteral("+254***333"))) << text.toStdString();
        // "711000333" is the part that the +254 form and the unspaced local form have in common,
        // so one search covers both.
        for (const char *secret : {"711000333", "P051234567Z", "TP-4471", "Tula Menvik", "Sarunga"})
            EXPECT_FALSE(text.contains(QString::fromLatin1(secret))) << secret;
        // These two lines are expected only when there was a session; the first case is not held
        // to them.
        if (c.session) {
            EXPECT_TRUE(text.contains(QStringLiteral("[AggregatorVerification] submit_aggregator_facility_application failed for +254***333")));
            EXPECT_TRUE(text.contains(QStringLiteral("stack trace")));
        }
        // Only this reply carries a hint. The names are wrapped because comparing two char
        // pointers with == would compare addresses and not text.
        if (QLatin1String(c.name) == QLatin1String("a backend refusal"))
            EXPECT_TRUE(text.contains(QStringLiteral("hint: Use your own PIN"))) << text.toStdString();
    }
}

} // namespace
