/*
 * Shared ground for the auth tests: sample farmer profiles and two fixtures, one local only and
 * one with a fake backend. Both fixtures start their base first, fix the clock at the same local
 * morning, then build a detached state and its store in a temporary path. Teardown runs the other
 * way round, so the state is gone before the platform or backend beneath it. Tests reach the state
 * and the store through the fixture's accessors.
 */
#pragma once

#include "platform/backend/supabase_auth.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"
#include "support/detached_state.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <memory>


// A farmer profile with every required property set.
// The account most auth tests sign in with.
inline const QString kPhone = QStringLiteral("+254700000000");

inline FarmerProfile makeProfile(const QString &phone, const QString &nationalId = QStringLiteral("12345678"))
{
    FarmerProfile p;
    p.phoneNumber = phone;
    p.fullName = QStringLiteral("Wanjiku Kamau");
    p.nationalId = nationalId;
    p.idType = QStringLiteral("National ID");
    // The plain PIN stays empty; `profileWithPin` gives the profile a salt and a hash instead.
    p.pin = QString();
    p.coopMemberNo = QString();
    p.coopName = QString();
    p.county = QStringLiteral("Nyeri");
    p.deedDocumentPath = QString();
    p.dob = QString();
    p.gender = QString();
    p.idDocumentPath = QString();
    p.isDeforestationFree = false;
    p.isLegalityCompliant = false;
    p.kycOrganizationId = QString();
    p.kycPrimaryFacilityId = QString();
    p.kycStatus = QStringLiteral("Draft");
    p.outstandingInputCredit = 0.0;
    p.primaryCommodity = QStringLiteral("Coffee");
    p.soilType = QStringLiteral("Volcanic");
    p.waterQuality = QStringLiteral("Treated");
    p.waterSource = QStringLiteral("River");
    return p;
}

// A profile whose PIN is stored in the current hash form.
inline FarmerProfile profileWithPin(const QString &phone, const QString &pin)
{
    FarmerProfile p = makeProfile(phone);
    // The salt has to be set before the hash, which is computed from it. It ends in the phone
    // number, so the same PIN gives two phones different salts.
    p.salt = QStringLiteral("1700000000000000_") + phone;
    p.pinHash = AppState::hashPin(pin, p.salt);
    return p;
}

// No backend client: local-only mode.
class LocalAuthTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        clock().setNow(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::LocalTime));
        m_auth.make(tempPath(QStringLiteral("store")));
    }
    void TearDown() override
    {
        m_auth.reset();
        PlatformFixture::TearDown();
    }
    AppState &state() { return *m_auth.state; }
    IsarService &store() { return *m_auth.store; }
    DetachedState m_auth;
};

// A fake backend and the process client pointed at it.
class BackendAuthTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        clock().setNow(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::LocalTime));
        // The tables the sign-in operations read exist, empty.
        for (const char *table : {"profiles", "farmer_kyc_profiles", "user_role_enrollments", "aggregator_facilities"})
            m_backend.table(QString::fromLatin1(table));
        // Made last, so that the state finds the fake backend and its tables already in place.
        m_auth.make(tempPath(QStringLiteral("store")));
    }
    void TearDown() override
    {
        m_auth.reset();
        BackendFixture::TearDown();
    }
    // A backend auth session for `phone`, as a verified SMS code leaves it.
    void signInToBackend(const QString &phone)
    {
        // Goes straight to the client's auth rather than through `AppState::verifyOtp`, with the
        // code the fake backend accepts.
        runTask(client().auth().verifyOtp(QStringLiteral("sms"), phone, m_backend.otpCode()));
        // Forgets the sign-in's own requests, so a test's counts start at zero. Requests made
        // before this call are forgotten too.
        m_backend.clearRequests();
    }
    int requestCount(const QString &pathPrefix) const { return static_cast<int>(m_backend.requestsTo(pathPrefix).size()); }
    AppState &state() { return *m_auth.state; }
    IsarService &store() { return *m_auth.store; }
    DetachedState m_auth;
};
