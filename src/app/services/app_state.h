#pragma once

#include "platform/lifecycle.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

class Preferences;
class SecureStore;
class Timer;

// The one application-wide state object: session, lock bookkeeping, connectivity, role
// and facility context, navigation state and the lists that screens show. Screens observe
// changed() and render from state; every operation that changes something a screen shows
// ends with notifyListeners(). Each domain adds its operations in its own app_state_*.cpp.
class AppState : public QObject
{
    Q_OBJECT
public:
    // The process's instance, created on first use and kept for the life of the process.
    static AppState &instance();

    // A separate instance for tests; the process's instance is never replaced.
    static std::unique_ptr<AppState> createDetached();

    ~AppState() override;

    // Memoised initialisation: the first call starts it, every later call (concurrent or
    // not) waits on that same run and sees its outcome; a failed run is never repeated.
    QCoro::Task<> ensureInitialized();
    bool initializationStarted() const { return m_initStatus != InitStatus::notStarted; }

    // True when the backend client exists and the configured project URL is not the
    // template placeholder. Never throws.
    bool isSupabaseActive() const;

    // Change notification. A listener that throws an error whose text contains "defunct"
    // (a view that was already torn down) is skipped; any other error reaches the caller.
    using ListenerId = quint64;
    ListenerId addListener(std::function<void()> listener);
    void removeListener(ListenerId id);
    void notifyListeners();

    void dispose();

    // The lifecycle observer callback.
    void didChangeAppLifecycleState(AppLifecycleState state);

    // ---- Fields (defaults as the application starts) ----
    bool isInitialized = false;
    bool isDisposed = false;
    bool isOnline = true;
    bool isAuthenticated = false;
    bool sessionRecoveryRequired = false;
    int expectedSignOuts = 0;
    std::unique_ptr<Timer> lifecycleLockTimer;
    QDateTime backgroundedAt;
    QObject *navigatorKey = nullptr;

    QString sessionPhone;
    QString sessionName;
    QString lastRememberedPhone;
    QString lastRememberedName;
    QMap<QString, QString> deviceRegistry;
    Preferences *preferences = nullptr;
    SecureStore *secureStorage = nullptr;
    QString language = QStringLiteral("English");

    int facilityWorkspaceLoadsInFlight = 0;
    bool hasFacilityStaffWorkspaceAccess = false;
    bool isFacilityManager = false;
    QSet<QString> facilityRoles;
    QSet<QString> departmentDuties;
    QDateTime workspaceAccessCheckedAt;
    QString workspaceAccessCheckedPhone;
    QString activePrimaryFacilityId;
    QString activePrimaryFacilityType;
    QString operatingCurrency = QStringLiteral("KES");
    bool intakeReceiptAutoPrint = false;
    bool isComplianceOfficer = false;
    bool isPlatformAdmin = false;
    QString complianceScopeTier = QStringLiteral("none");
    QVariantList complianceFacilities;
    QMap<QString, int> adminQueueCounts;

    int tabIndex = 0;
    bool receiveProduceGroupExpanded = true;
    bool processingHubGroupExpanded = true;
    int roleAlertRevision = 0;
    int workspaceRevision = 0;

    // In-memory lists shown by screens (filled by the store and sync code).
    QVariantList plots;
    QVariantList harvestBatches;
    QVariantList activities;
    QVariantList syncLogs;
    QVariantList pendingOutboxEvents;

    // The locale of the chosen language ("English" -> en_KE, "Kiswahili" -> sw_KE).
    QString currentLocale() const;

    // Logs "AppState initialization failed: " with the error when the run failed.
    static QString describe(const std::exception_ptr &error);

Q_SIGNALS:
    void changed();
    void initializationFinished();

protected:
    AppState();

private:
    enum class InitStatus { notStarted, running, succeeded, failed };

    QCoro::Task<> runInitialization();
    QCoro::Task<> initReal();

    // Initialisation steps filled by the domains that own them.
    QCoro::Task<> openLocalStore();
    QCoro::Task<> seedDemoData();
    void startAgrovetStoreRefresh();
    void initConnectivity();
    QCoro::Task<> restoreSupabaseSessionForUnlock(QString name, QString phone);
    void listenForAuthStateChanges();
    void startVerificationStatusMonitoring();
    void clearInMemoryLists();

    InitStatus m_initStatus = InitStatus::notStarted;
    std::exception_ptr m_initError;
    ListenerId m_nextListenerId = 1;
    QList<QPair<ListenerId, std::function<void()>>> m_listeners;
    QMetaObject::Connection m_lifecycleConnection;
};
