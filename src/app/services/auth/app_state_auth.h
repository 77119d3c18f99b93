#pragma once

#include "domain/user_role.h"
#include "services/auth/auth_types.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class SharedCompletion;
struct FarmerProfile;

// The sign-in operations of AppState: phone identity, PIN hash and checks, session keys,
// login requirement and one-time codes, registration, PIN sign-in and unlock, biometrics,
// PIN reset, phone change, role enrolments and the post-sign-in route. AppState derives
// from this class, so every operation is called as AppState::<name>.
//
// Operations that return std::optional<QString> give nothing on success and the finished
// message for the person on failure; they never throw.
class AppStateAuth
{
public:
    using Message = std::optional<QString>;

    // ---- Phone numbers and account identity (pure) ----
    static QString phoneDigits(const QString &phone);
    // "+" and digits, or "" when the input holds no digit.
    static QString normalizePhone(const QString &input);
    // Every spelling one number may be stored under, first copy kept, raw input first; each
    // normalises to the input's own canonical form (none for "0" or a bare country code).
    static QStringList getPhoneVariations(const QString &input);
    // "+254***000"; "***" below 6 characters.
    static QString maskPhone(const QString &phone);
    static QString composePhoneWithCountryCode(const QString &input, const QString &countryCode);
    static bool isPlaceholderAccountName(const QString &name);
    // The name to show; online it may be the owner name of the facility the phone operates.
    QCoro::Task<QString> resolveAccountDisplayName(QString phone, QString name);

    // ---- PIN hash ----
    // PBKDF2-HMAC-SHA256(pin + pepper, salt, 10000, 32 bytes), lower-case hex.
    static QString hashPin(const QString &pin, const QString &salt);
    // SHA-256 of pin ":" salt legacy-pepper, lower-case hex.
    static QString legacyHashPin(const QString &pin, const QString &salt);
    // Microseconds since the epoch (installed clock), "_", the phone.
    static QString makePinSalt(const QString &phone);
    enum class PinMatch { none, plain, current, legacy };
    // The local profile rule: plain `pin` while salt or hash is empty, else current then legacy hash.
    static PinMatch matchPin(const FarmerProfile &profile, const QString &pin);
    QCoro::Task<Message> verifyPinForCurrentSession(QString pin);

    // ---- Session keys, remembered accounts and language ----
    QCoro::Task<> saveSession();
    QCoro::Task<> saveLastRememberedUser(QString phone, QString name);
    QCoro::Task<> persistRegistry();
    QCoro::Task<std::optional<AuthenticatedAccountPreview>> loadAuthenticatedAccountPreview();
    QCoro::Task<Message> ensureCurrentSupabasePhoneSession();
    void clearSessionRecoveryRequirement();
    void setLanguage(const QString &language);

    // ---- Login requirement and one-time codes ----
    QCoro::Task<LoginRequirement> resolveLoginRequirement(QString phone);
    QCoro::Task<Message> beginAccountAuthentication(QString phone);
    QCoro::Task<Message> requestLoginOtp(QString phone);
    QCoro::Task<Message> sendOtp(QString phone);
    // The one sentence for a step that needs the backend while none is configured: what
    // cannot happen, and the two settings that connect the app to one.
    static QString noBackendMessage(const QString &consequence);
    // True when a backend session for sessionPhone was established.
    QCoro::Task<bool> verifyOtp(QString code);

    // ---- Registration ----
    QCoro::Task<Message> registerUser(QString idNumber, QString idType, QString firstName, QString phone);
    QCoro::Task<> persistPendingRegistration(QString phone, PendingRegistration record);
    QCoro::Task<bool> restorePendingRegistrationForCurrentSession();
    QCoro::Task<RegistrationPath> resolveRegistrationPath();
    QCoro::Task<bool> hasAuthenticatedProfile();
    QCoro::Task<Message> completeRegistrationWithPin(QString pin, bool enableBiometrics);
    QCoro::Task<> clearPendingRegistration(QString phone);
    QCoro::Task<> abandonRegistrationAttempt();
    // Canonical phone -> record.
    QMap<QString, PendingRegistration> pendingRegistrations;

    // ---- PIN sign-in, unlock and biometrics ----
    // identifier: a phone or a national ID.
    QCoro::Task<Message> loginWithPin(QString identifier, QString pin);
    QCoro::Task<Message> unlockSessionWithPin(QString phone, QString pin);
    QCoro::Task<Message> unlockRememberedAccountWithPin(QString pin);
    QCoro::Task<bool> authenticateWithBiometrics();
    // Asks the platform and remembers the answer (listeners hear when it changes).
    QCoro::Task<bool> canAuthenticateWithBiometrics();
    // The remembered answer: false until the platform was asked and said yes, so a
    // fingerprint sign-in is offered only where a check can run.
    bool isBiometricCheckAvailable() const { return m_biometricCheckAvailable; }
    QCoro::Task<bool> isBiometricEnabledForRememberedAccount();

    // ---- PIN reset ----
    QCoro::Task<Message> initiatePinReset(QString phone);
    QCoro::Task<Message> completePinReset(QString newPin);
    // A reset left before completePinReset: puts back the session phone that was there
    // before initiatePinReset (a signed-in session keeps its identity).
    void cancelPinReset();

    // ---- Phone change ----
    QCoro::Task<Message> initiatePhoneUpdate(QString idNumber, QString idType, QString newPhone, QString pin);
    QCoro::Task<Message> initiatePhoneUpdateWithAccountPin(QString newPhone, QString pin);
    QCoro::Task<Message> ensureNewPhoneAvailable(QString newPhone);
    QCoro::Task<Message> sendPhoneChangeOtp(QString newPhone);
    QCoro::Task<Message> completePhoneUpdate(QString code);
    // The normalised new phone between the two steps.
    QString pendingNewPhone;

    // ---- Role enrolments ----
    std::optional<QVariantMap> enrollmentFor(UserRole role) const;
    QCoro::Task<> loadUserEnrollments(bool refreshFacilityWorkspaceAccess = true, bool showFacilityWorkspaceLoading = false);
    QCoro::Task<> clearEnrollmentCacheForPhone(QString phone);
    // Replaces the entry of `role` and stores the whole enrolment map under the signed-in
    // phone's canonical spelling.
    void recordRoleEnrollment(const QString &role, const QVariantMap &entry);
    bool hasRecentFacilityWorkspaceAccessCheck() const;
    bool isWorkspaceEligible(UserRole role) const;
    QList<UserRole> workspaceRoles() const;
    bool isMultiRole() const;
    QList<UserRole> incompleteDraftRoles() const;
    std::optional<UserRole> roleNeedingOnboardingResume() const;
    bool isFarmerKycReadinessRestricted() const;
    bool isRoleAuthorized() const;
    int facilityWorkspaceLoadingCount() const;
    QCoro::Task<std::optional<UserRole>> hydrateAuthorizedRoleForRouting();
    QCoro::Task<bool> focusEnrollmentRole(UserRole role);
    QCoro::Task<bool> startRoleEnrollment(UserRole role);
    QCoro::Task<bool> abandonDraftRole(UserRole role);

    // ---- Post-sign-in route ----
    // Lists the account's pending facility staff invitations (how many there are).
    using InvitationCounter = std::function<QCoro::Task<int>()>;
    // Gathers what the decision needs (invitations, routing hydration, compliance status)
    // and gives the one route to replace the router with. `stillWanted` is asked after
    // each wait; when it answers false the result is "" (the router is gone). A failed
    // invitation listing counts as no invitations.
    QCoro::Task<QString> evaluatePostAuthRoute(InvitationCounter countInvitations = {},
                                               std::function<bool()> stillWanted = {});
    // Steps after the gathering, on what AppState holds now (no side effects).
    QString postAuthRouteFor(int invitationCount) const;
    static QString registrationRouteFor(UserRole role);

protected:
    AppStateAuth() = default;
    ~AppStateAuth() = default;

private:
    AppState &core();
    const AppState &core() const;

    // Shared steps of the sign-in.
    QCoro::Task<> markSignedIn();
    // The session reads as signed in only once its record is written: either both or neither.
    QCoro::Task<> saveSignedInSession();
    QCoro::Task<> loadSignedInSession();
    QCoro::Task<> finishPinSignIn();
    // The local profile of a phone under its canonical spelling or an older one.
    QCoro::Task<std::optional<FarmerProfile>> findLocalProfile(QString phone);
    QCoro::Task<> probeConnectivityIfOffline();
    QCoro::Task<> runEnrollmentLoad(bool refreshFacilityWorkspaceAccess, bool showFacilityWorkspaceLoading);
    // A submitted (not draft) aggregator enrolment learns its facility's primary type from
    // the facility application.
    QCoro::Task<> copyApplicationFacilityType();
    QCoro::Task<> moveLocalRecordsToPhone(QString oldPhone, QString newPhone);

public:
    // The load with the workspace check that is running, shared by concurrent callers.
    std::shared_ptr<SharedCompletion> pendingWorkspaceEnrollmentLoad;

private:
    // Set by initiatePinReset until the reset completes or is cancelled.
    std::optional<QString> m_phoneBeforePinReset;
    bool m_biometricCheckAvailable = false;
};
