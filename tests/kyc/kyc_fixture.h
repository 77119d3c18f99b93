/*
 * Provides the common ground for KYC tests: a signed-in farmer's AppState wired to a real local
 * store and to a fake backend. SetUp builds the store before the state that borrows it, and
 * TearDown releases them in the opposite order. Helper methods create files and profile records,
 * and read back what reached the store, the outbox or the backend. The farmer's phone number ties
 * these together, as it is the session identity and the key for the lookups. A free function at
 * the end finds the visible notice in a window.
 */
#pragma once

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>

#include <memory>

inline const QString kFarmerPhone = QStringLiteral("+254700000001");

// A detached AppState on a temporary store, signed in as a farmer, online, against the
// fake backend. Neighbour work that the profile code reaches (enrolment reload, realtime
// subscription) is left out unless a test installs it.
class KycFixture : public BackendFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because the fake backend configured below belongs to it.
        BackendFixture::SetUp();
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        runTask(store->init());
        // A failure here returns before the state exists. GoogleTest then skips the test body but
        // still runs TearDown, where resetting an empty unique_ptr does nothing.
        ASSERT_TRUE(store->isReady());
        state = AppState::createDetached();
        state->localStore = store.get();
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
        state->sessionPhone = kFarmerPhone;
        state->sessionName = QStringLiteral("Wanjiku Kamau");
        state->isOnline = true;
        state->assignedRoles = {UserRole::farmer};
        m_backend.table(QStringLiteral("profiles")).setKey({QStringLiteral("phone")});
        m_backend.table(QStringLiteral("farmer_kyc_profiles")).setKey({QStringLiteral("user_phone")});
        // Both calls get an empty reply, so a profile flow that reaches them can go on without a
        // handler in each test.
        m_backend.onRpc(QStringLiteral("ensure_plot_commodities_for_farmer"), [](const QJsonObject &) { return FakeReply::empty(); });
        m_backend.onRpc(QStringLiteral("upsert_farmer_organization_association"), [](const QJsonObject &) { return FakeReply::empty(); });
    }
    void TearDown() override
    {
        // The state holds a plain pointer to the store, so it must go first; the base, which was
        // set up first, goes last.
        state.reset();
        store.reset();
        BackendFixture::TearDown();
    }

    // A local file of `bytes` bytes under the temporary directory.
    QString makeFile(const QString &name, qint64 bytes = 64)
    {
        const QString path = tempPath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The content is one repeated letter, so only the name and size carry meaning. The file is
        // closed, and its data flushed, when the QFile goes out of scope.
        file.write(QByteArray(bytes, 'k'));
        return path;
    }

    QList<FakeRequest> writesTo(const QString &table) const
    {
        // Only POST and PATCH count as writes; reads and deletes to the same table are left out,
        // and the order of the requests is kept.
        QList<FakeRequest> out;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/") + table))
            if (r.method == "POST" || r.method == "PATCH")
                out.append(r);
        return out;
    }
    QList<OutboxEvent> queued() { return runTask(store->getPendingOutboxEventsForUser(kFarmerPhone)); }
    std::optional<FarmerProfile> stored() { return runTask(store->getFarmerProfile(kFarmerPhone)); }

    // A complete device record of the farmer.
    FarmerProfile deviceRecord(const QString &status)
    {
        FarmerProfile p;
        p.phoneNumber = kFarmerPhone;
        p.fullName = QStringLiteral("Wanjiku Kamau");
        p.nationalId = QStringLiteral("34567890");
        p.idType = QStringLiteral("National ID");
        p.gender = QStringLiteral("Female");
        p.dob = QStringLiteral("05/03/1990");
        p.county = QStringLiteral("Nyeri");
        p.coopName = QStringLiteral("Othaya Farmers");
        p.coopMemberNo = QStringLiteral("MEM-1");
        p.kycOrganizationId = QString();
        p.kycPrimaryFacilityId = QString();
        // Both sides of the ID share one field, front first, with a bar between the two addresses.
        p.idDocumentPath = QStringLiteral("https://x/front.jpg|https://x/back.jpg");
        p.deedDocumentPath = QStringLiteral("https://x/deed.pdf");
        p.isDeforestationFree = true;
        p.isLegalityCompliant = true;
        p.primaryCommodity = QStringLiteral("Coffee");
        p.kycStatus = status;
        p.outstandingInputCredit = 0.0;
        p.pin = QString();
        p.soilType = QStringLiteral("Volcanic");
        p.waterSource = QStringLiteral("River");
        p.waterQuality = QStringLiteral("Treated");
        return p;
    }

    // Declared before the state so that, even without TearDown, members are destroyed in reverse
    // order and the state goes first.
    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
};

#include "widgets/toast_widget.h"

#include <QtWidgets/QWidget>

// The notice the KYC pages show in `window` now, or null.
inline ToastWidget *currentNotice(QWidget *window)
{
    // The search covers nested children and matches the object name. A toast counts as visible
    // only if its parents are shown too, so a window that was never shown gives null.
    for (ToastWidget *toast : window->findChildren<ToastWidget *>(QStringLiteral("kycNotice")))
        if (toast->isVisible())
            return toast;
    return nullptr;
}
