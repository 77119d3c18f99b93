#pragma once

#include "domain/user_role.h"
#include "platform/lifecycle.h"
#include "services/access_states.h"
#include "services/admin/app_state_admin.h"
#include "services/agrovet/app_state_agrovet.h"
#include "services/agrovet/app_state_agrovet_operator.h"
#include "services/alerts/app_state_alerts.h"
#include "services/auth/app_state_auth.h"
#include "services/auth/device_registry.h"
#include "services/consignments/app_state_consignments.h"
#include "services/credit/app_state_credit.h"
#include "services/custody/app_state_custody.h"
#include "services/desktop_views.h"
#include "services/dispatch/app_state_dispatch.h"
#include "services/dry_mill/app_state_dry_mill.h"
#include "services/dry_mill/app_state_green_intake.h"
#include "services/enrollment_map.h"
#include "services/exporter/app_state_exporter.h"
#include "services/facility_admin/app_state_facility_admin.h"
#include "services/facility_admin/app_state_facility_registration.h"
#include "services/farmer/app_state_farmer.h"
#include "services/finance/app_state_finance.h"
#include "services/imports/app_state_imports.h"
#include "services/intake/app_state_intake.h"
#include "services/kyc/app_state_kyc.h"
#include "services/lots/app_state_lots.h"
#include "services/models/outbox_event.h"
#include "services/plots/app_state_plot_verification.h"
#include "services/plots/app_state_plots.h"
#include "services/printing/app_state_printing.h"
#include "services/processing/app_state_processing.h"
#include "services/readiness/app_state_readiness.h"
#include "services/sync/outbox.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

class ConnectivityWatch;
class IsarService;
class RealtimeChannel;
class Preferences;
class SecureStore;
class Timer;

// The one application-wide state object: session, lock bookkeeping, connectivity, role
// and facility context, navigation state and the lists that screens show. Screens observe
// changed() and render from state; every operation that changes something a screen shows
// ends with notifyListeners(). Each domain adds its operations in its own app_state_*.cpp.
class AppState : public QObject,
                 public AppStateAuth,
                 public AppStatePrinting,
                 public AppStateExporter,
                 public AppStateConsignments,
                 public AppStateDispatch,
                 public AppStateFinance,
                 public AppStateAlerts,
                 public AppStateAdmin,
                 public AppStateIntake,
                 public AppStateFacilityAdmin,
                 public AppStateReadiness,
                 public AppStateFacilityRegistration,
                 public AppStateDryMill,
                 public AppStateGreenIntake,
                 public AppStateProcessing,
                 public AppStateCredit,
                 public AppStateAgrovet,
                 public AppStateAgrovetOperator,
                 public AppStateFarmer,
                 public AppStatePlots,
                 public AppStatePlotVerification,
                 public AppStateLots,
                 public AppStateImports,
                 public AppStateCustody,
                 public AppStateKyc
{
    Q_OBJECT
    friend class AppStateAuth; // the sign-in operations (services/auth)
public:
    // The process's instance, created on first use and kept until renewInstance().
    static AppState &instance();

    // A separate instance for tests.
    static std::unique_ptr<AppState> createDetached();
    // Makes a new, uninitialised instance the process's one: the test harness starts every
    // test with a state nothing ran on before. The one it replaces is disposed (it reacts to
    // nothing and tells no listener) but never freed. The application itself never calls it.
    static void renewInstance();

    ~AppState() override;

    // Memoised initialisation: the first call starts it, every later call (concurrent or
    // not) waits on that same run and sees its outcome; a failed run is never repeated.
    QCoro::Task<> ensureInitialized();
    bool initializationStarted() const { return m_initStatus != InitStatus::notStarted; }

    // True when the backend client exists and the configured project URL is not the
    // template placeholder. Never throws.
    bool isSupabaseActive() const;
    // What a screen may call connected: the internet answered and a backend is there to
    // reach. With no backend the app works on this device alone, however the internet is.
    bool isBackendOnline() const { return isOnline && isSupabaseActive(); }

    // Change notification. A listener that throws an error whose text contains "defunct"
    // (a view that was already torn down) is skipped; any other error reaches the caller.
    using ListenerId = quint64;
    ListenerId addListener(std::function<void()> listener);
    void removeListener(ListenerId id);
    void notifyListeners();

    void dispose();

    // The lifecycle observer callback: 300 s or more away locks.
    void didChangeAppLifecycleState(AppLifecycleState state);

    // ---- Session, lock and sign-out (app_state_session.cpp) ----
    QCoro::Task<> lockApp(bool navigateToLockScreen = false);
    QCoro::Task<> clearSession();
    QCoro::Task<> signOutFromDevice();
    QCoro::Task<> logout() { return signOutFromDevice(); }
    QCoro::Task<> switchAccountFromDevice();
    QCoro::Task<> clearLastRememberedUser();
    QCoro::Task<> validateSessionOnResume();
    QCoro::Task<> restoreSupabaseSessionForUnlock(QString name, QString phone);
    void listenForAuthStateChanges();
    static bool isLockRemovedPreferenceKey(const QString &key);
    // True without a backend client; otherwise only while the backend session's user has
    // a phone with the digits of the session phone.
    bool hasCurrentSupabasePhoneSession() const;
    // The backend session's user phone and id ("" when there is no session).
    QString currentBackendUserPhone() const;
    QString currentBackendUserId() const;
    bool hasBackendSession() const;
    // Thin calls into the backend client; failures are thrown as the client's exceptions.
    QCoro::Task<QJsonValue> backendRpc(QString name, QJsonObject params = {});
    // The reply with each number in the form it was sent in (SupabaseClient::rpcKeepingNumberForms).
    QCoro::Task<QVariant> backendRpcKeepingNumberForms(QString name, QJsonObject params = {});
    QCoro::Task<QString> backendFetchUserPhone(); // a server round trip
    QCoro::Task<> backendSignOut();
    QCoro::Task<std::optional<QVariantMap>> backendFacilityRow(QString facilityId, QString columns);
    // Calls `handler` for every auth-state event: true for a sign-out or an event without
    // a session. Gives the connection that keeps the subscription.
    QMetaObject::Connection subscribeBackendAuthEvents(std::function<void(bool signedOutOrNoSession)> handler);

    // ---- Roles (app_state_roles.cpp) ----
    std::optional<QVariantMap> enrollmentForRole(UserRole role) const;
    AggregatorAccessState aggregatorAccessState() const;
    ExporterAccessState exporterAccessState() const;
    bool isAggregatorVerified() const;
    bool isAggregatorActivityRestricted() const { return !isAggregatorVerified(); }
    bool isExporterVerified() const;
    bool isExporterActivityRestricted() const { return !isExporterVerified(); }
    bool hasFarmerEnrollment() const;
    QString userPhone() const;
    QString rolePreferenceKey() const;
    bool isRoleWorkspaceEligible(UserRole role) const;
    QList<UserRole> workspaceRoleList() const;
    void refreshAssignedRolesFromEnrollments();
    QCoro::Task<std::optional<UserRole>> applyAuthorizedRoleFromEnrollments();
    QCoro::Task<std::optional<UserRole>> hydrateAuthorizedRole();
    QCoro::Task<bool> setCurrentRole(UserRole role);

    // ---- Facility context and backend-call helpers (app_state_facility.cpp) ----
    bool isPrimaryCollectionHubFacility() const;
    bool isPrimaryWetMillFacility() const;
    bool isPrimaryDryMillFacility() const;
    bool isPrimaryMarketingWarehouseFacility() const;
    void requireOnlineAggregator(const QString &label) const;
    void requireOnlineFacilityOperator(const QString &label) const;
    static QVariantMap rpcMap(const QJsonValue &result, const QString &message);
    static QList<QVariantMap> jsonListOfMaps(const QJsonValue &value);
    static QString normalizeCurrencyCode(const QVariant &code);
    QCoro::Task<> refreshFacilityWorkspaceAccessFromServer();
    QCoro::Task<> refreshActivePrimaryFacilityId();
    QCoro::Task<> refreshPrimaryFacilityTypeFromServer(QString facilityId);
    QCoro::Task<std::optional<QString>> loadCurrentPrimaryFacilityId();
    QCoro::Task<std::optional<QString>> loadCurrentPrimaryFacilityName();
    QCoro::Task<> refreshComplianceOfficerStatus();
    QCoro::Task<QList<QVariantMap>> loadMyFacilities();
    QCoro::Task<> selectActiveFacility(QString facilityId);

    // ---- Tab and desktop view navigation (app_state_navigation.cpp) ----
    void setTabIndex(int index);
    void setFarmerDesktopView(FarmerDesktopView view, const QVariant &args = {});
    bool popFarmerDesktopView();
    void setAggregatorDesktopView(AggregatorDesktopView view, const QVariant &args = {});
    bool popAggregatorDesktopView();
    void setAgrovetDesktopView(AgrovetDesktopView view);
    bool popAgrovetDesktopView();
    void setExporterDesktopView(ExporterDesktopView view);
    bool popExporterDesktopView();
    void toggleAggregatorProcessingHubExpanded();
    void toggleAggregatorReceiveProduceExpanded();
    void resetRoleDesktopViewsToDashboards();

    // ---- Outbox, sync engine, connectivity, realtime data sync, restore (app_state_sync.cpp) ----
    // Queues one backend write for the session phone (normalised), adds it to
    // pendingOutboxEvents in its place and notifies once. Store errors reach the caller.
    QCoro::Task<> queueOutboxEvent(QString tableName, QString recordId, QString action, QVariantMap payload);
    // A change saved on this device and the outbox events that carry it to the backend,
    // written in one store transaction: `records` makes the device writes through the
    // store's synchronous writes, and a kill leaves the records and their events together
    // or neither. The events join pendingOutboxEvents. Throws, with nothing written, when
    // events are given and the store is not open.
    QCoro::Task<> saveAndQueue(std::function<void()> records, QList<OutboxWrite> events);
    // The same for a change the backend is asked to take at once. `sent` is written with the
    // others, then `direct` makes the backend call; while it runs the event is held back
    // from sync runs and from pendingOutboxEvents. When `direct` answers true the backend
    // holds the change and the event is removed; otherwise it waits in the queue. Returns
    // what `direct` answered; what it throws reaches the caller, the change stays queued.
    QCoro::Task<bool> saveAndSend(std::function<void()> records, QList<OutboxWrite> queued, OutboxWrite sent,
                                  std::function<QCoro::Task<bool>()> direct);
    // Events whose backend call runs now (saveAndSend); sync runs leave them alone.
    bool isOutboxEventHeld(qint64 id) const { return heldOutboxEvents.contains(id); }
    // `events` without the held ones (a read of the store's queue for the pending list or a run).
    QList<OutboxEvent> withoutHeldOutboxEvents(QList<OutboxEvent> events) const;
    QCoro::Task<> refreshPendingOutboxEvents();
    // max(pending events, unsynced activities + plots "PENDING_VERIFICATION").
    int totalUnsyncedCount() const;
    // One push run of the signed-in account's outbox; a call during a run does nothing.
    QCoro::Task<> syncPendingActivities();
    // The only writer of isOnline.
    void setOnlineStatus(bool online);
    void startAutoSyncTimer();
    // The reachability probe: resolvers on TCP 53, then DNS of a public name, then DNS of
    // the backend host (only with an active backend client). Never throws.
    QCoro::Task<bool> checkRealInternetAccess();
    void subscribeToRealtimeSync(QString phone);
    void unsubscribeRealtimeSync();
    void startRealtimeHeartbeat(QString phone);
    // Pulls the account's profile, KYC, plots, batches, activities and credit logs from the
    // backend into the session, the in-memory lists and the local store. Never throws.
    QCoro::Task<> restoreUserDataFromCloud(QString phone);
    bool isSyncing = false;
    bool hasSyncConflict = false;
    std::optional<OutboxEvent> conflictEvent;
    std::optional<QMap<QString, QString>> conflictLocalData;
    std::optional<QMap<QString, QString>> conflictCloudData;
    std::unique_ptr<Timer> autoSyncTimer;
    std::unique_ptr<Timer> realtimeHeartbeatTimer;
    QMetaObject::Connection connectivitySubscription;
    std::unique_ptr<ConnectivityWatch> m_connectivityWatch; // the platform's reports, once attached
    RealtimeChannel *kycProfilesChannel = nullptr;
    RealtimeChannel *kycFarmerChannel = nullptr;
    RealtimeChannel *financingChannel = nullptr;
    RealtimeChannel *productsChannel = nullptr;
    RealtimeChannel *repaymentsChannel = nullptr;
    RealtimeChannel *harvestChannel = nullptr;

    // ---- Fields (defaults as the application starts) ----
    bool isInitialized = false;
    bool isDisposed = false;
    bool isOnline = true;
    bool isAuthenticated = false;
    bool sessionRecoveryRequired = false;
    QMetaObject::Connection authSubscription;
    int expectedSignOuts = 0;
    std::unique_ptr<Timer> lifecycleLockTimer;
    QDateTime backgroundedAt;
    // The application's navigator; empty once it is deleted (the state outlives the window).
    QPointer<QObject> navigatorKey;

    QString sessionPhone;
    QString sessionName;
    // The session's profile fields, named after the FarmerProfile property each is saved to.
    QString fullName;
    QString nationalId;
    QString idType = QStringLiteral("National ID");
    QString pinHash;
    QString pinSalt;
    int failedPinAttempts = 0;
    bool isBiometricEnabled = false;
    QString lastRememberedPhone;
    QString lastRememberedName;
    DeviceRegistry deviceRegistry;
    Preferences *preferences = nullptr;
    SecureStore *secureStorage = nullptr;
    // The local store service; null means the process's IsarService::instance() (tests set their own).
    IsarService *localStore = nullptr;
    IsarService &isar();
    QString language = QStringLiteral("English");

    UserRole currentRole = UserRole::farmer;
    QList<UserRole> assignedRoles;
    bool roleAuthorized = false;
    EnrollmentMap enrollmentsByRole;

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
    FarmerDesktopView farmerDesktopView = FarmerDesktopView::overview;
    QList<FarmerDesktopView> farmerDesktopHistory{FarmerDesktopView::overview};
    QVariant farmerDesktopViewArguments;
    AgrovetDesktopView agrovetDesktopView = AgrovetDesktopView::dashboard;
    QList<AgrovetDesktopView> agrovetDesktopHistory{AgrovetDesktopView::dashboard};
    AggregatorDesktopView aggregatorDesktopView = AggregatorDesktopView::dashboard;
    QList<AggregatorDesktopView> aggregatorDesktopHistory{AggregatorDesktopView::dashboard};
    QVariant aggregatorDesktopViewArguments;
    ExporterDesktopView exporterDesktopView = ExporterDesktopView::dashboard;
    QList<ExporterDesktopView> exporterDesktopHistory{ExporterDesktopView::dashboard};
    bool receiveProduceGroupExpanded = true;
    bool processingHubGroupExpanded = true;
    int alertRevision = 0;
    int workspaceRevision = 0;

    // ---- Processing hub and agrovet operator context read by the role shell
    //      (app_state_shell.cpp); their loaders belong to the processing and agrovet areas.
    // The active facility's processor application status; "not_started" until known.
    QString processorApplicationStatus = QStringLiteral("not_started");
    struct ProcessingHubCounts {
        int incoming = 0;          // incoming handoffs, or incoming parchment at a dry mill
        int runsInProgress = 0;
        int awaitingQuality = 0;   // awaiting quality release or held
        int gradeStock = 0;        // dispatchable grade stock
        int millDispatchReady = 0; // parchment lots ready for mill dispatch
    };
    ProcessingHubCounts processingHubCounts;
    AgrovetAccessState agrovetAccessState() const;
    QString operatorStoreId;
    QString operatorStoreName;
    QString operatorStoreLocation;
    QString operatorStorePhone;
    QString operatorStoreHours;
    // The operator's credit-request queue (rows with "approval_status" / "status").
    QVariantList operatorCreditRequests;
    int pendingCreditRequestCount() const;

    // In-memory lists shown by screens (filled by the store and sync code). The plots,
    // batches and activities are in the farmer and plot mixins.
    QStringList syncLogs;                   // newest first
    QList<OutboxEvent> pendingOutboxEvents; // the signed-in account's, oldest first
    QSet<qint64> heldOutboxEvents;

    // Sync centre operations (services/sync/app_state_sync_center.cpp).
    void deletePendingActivity(const QString &activityId);
    QCoro::Task<> deleteOutboxEvent(qint64 eventId);
    QCoro::Task<> resolveConflict(bool keepPhoneCopy);

    // The locale of the chosen language: "Kiswahili", "SW" or "Swahili" (exactly) give
    // sw_KE, anything else en_KE.
    QString currentLocale() const;

    // The platform's connectivity notifications need a plugin loaded; the start-up sets
    // this before the initialisation so that they join after the first frame, through
    // attachPlatformConnectivity() (the probe and the 30 s timer start at their step).
    bool deferPlatformConnectivity = false;
    void attachPlatformConnectivity();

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
    void startVerificationStatusMonitoring();
    void clearInMemoryLists();

    InitStatus m_initStatus = InitStatus::notStarted;
    std::exception_ptr m_initError;
    ListenerId m_nextListenerId = 1;
    QList<QPair<ListenerId, std::function<void()>>> m_listeners;
    QMetaObject::Connection m_lifecycleConnection;
    bool m_platformConnectivityAttached = false;
};
