#pragma once

#include "platform/backend/supabase_auth.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "services/sync/outbox.h"
#include "support/backend_fixture.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <memory>

inline const QString kIntakePhone = QStringLiteral("+254711000333");
inline const QString kIntakeFacility = QStringLiteral("FAC-HUB-7");
// The smallest PNG there is: a 1x1 transparent image.
inline const QByteArray kIntakePngBytes = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=");

// A detached AppState on a temporary store, signed in as a verified collection-hub
// operator of kIntakeFacility, online, against the fake backend.
class IntakeFixture : public RecordingBackendFixture
{
protected:
    void SetUp() override
    {
        RecordingBackendFixture::SetUp();
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        runTask(store->init());
        state = AppState::createDetached();
        state->localStore = store.get();
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
        state->isOnline = true;
        state->isAuthenticated = true;
        state->sessionPhone = kIntakePhone;
        state->sessionName = QStringLiteral("Wanjiku Kamau");
        state->currentRole = UserRole::aggregator;
        const QString aggregator = UserRole(UserRole::aggregator).name();
        state->enrollmentsByRole.insert(aggregator, {{QStringLiteral("role"), aggregator},
                                                     {QStringLiteral("status"), QStringLiteral("verified")}});
        m_backend.onRpc(QStringLiteral("trace_current_primary_facility_id"),
                        [](const QJsonObject &) { return FakeReply::json(200, kIntakeFacility); });
        m_backend.onRpc(QStringLiteral("ensure_current_collection_hub_membership"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    }
    void TearDown() override
    {
        state.reset();
        store.reset();
        RecordingBackendFixture::TearDown();
    }

    void signInToBackend()
    {
        SupabaseAuth &auth = client().auth();
        runTask(auth.signInWithOtp(kIntakePhone));
        runTask(auth.verifyOtp(QStringLiteral("sms"), kIntakePhone, m_backend.otpCode()));
    }


    // A file of `bytes` in the test's temporary folder.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = tempPath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // The snack bar shown in `window` now ("" when none).
    static QString shownNotice(QWidget *window)
    {
        for (ToastWidget *toast : window->findChildren<ToastWidget *>(QStringLiteral("appSnackBar")))
            if (toast->isVisible())
                return toast->fullMessage();
        return {};
    }
    // The newest toast shown in `window` now ("" when none).
    static QString shownToast(QWidget *window)
    {
        QString text;
        for (ToastWidget *toast : window->findChildren<ToastWidget *>(QStringLiteral("appToast")))
            if (toast->isVisible())
                text = toast->fullMessage();
        return text;
    }

    // The queued intake events. The restore that follows a reception saves the session's
    // profile too, and its "FarmerProfile" event is the profile's, not the intake's.
    QList<OutboxEvent> storedEvents()
    {
        QList<OutboxEvent> events = Outbox::allEvents(*store);
        events.removeIf([](const OutboxEvent &e) { return e.tableName.value() == QLatin1String("FarmerProfile"); });
        return events;
    }

    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
};
