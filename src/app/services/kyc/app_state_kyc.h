#pragma once

#include "services/access_states.h"
#include "services/models/farmer_profile.h"
#include "services/sync/outbox.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppState;
class Timer;
struct KycStatusSources;

// The farmer profile and KYC half of AppState: the session's working copy of the signed-in
// account's profile, its load and save (device record, backend rows, document uploads or
// the "FarmerProfile" outbox event), the KYC status rules and the status poll while a
// review is pending, and the facility staff invitations addressed to the account.
// AppState derives from this class.
//
// Each field is saved to the FarmerProfile property of the same name (the ID sides together
// to idDocumentPath; the approval pair to the secure store). fullName, nationalId, idType,
// pinHash, pinSalt, failedPinAttempts and isBiometricEnabled are saved with them but belong
// to the session and sign-in fields of AppState.
class AppStateKyc
{
public:
    QString approvalPinHash;
    QString approvalPinSalt;
    QString gender;
    QString dob;
    QString county;
    QString coopName;
    QString coopMemberNo;
    QString kycOrganizationId;
    QString kycPrimaryFacilityId;
    QString idFrontPath;  // a local file path until uploaded, then the stored object's address
    QString idBackPath;
    QString deedDocumentPath;
    bool isDeforestationFree = false;
    bool isLegalityCompliant = false;
    QString primaryCommodity = QStringLiteral("Coffee");
    QString soilType = QStringLiteral("Volcanic");
    QString waterSource = QStringLiteral("River");
    QString waterQuality = QStringLiteral("Treated");
    QString kycStatus = QStringLiteral("Draft");
    double outstandingInputCredit = 0;
    QVariantList inputCreditLogs;  // text-keyed maps, newest first
    int kycStep = 0;               // the KYC wizard's step, 0 to 5
    // Set when the backend's answer has just decided kycStatus: the next save keeps it
    // instead of raising it again from the device record.
    bool kycStatusSettledByBackend = false;
    std::unique_ptr<Timer> kycPollTimer;

    // The session's profile and KYC fields by backend column name, as the sync code reads
    // and writes them: "kyc_status", "full_name" (the KYC full name), "national_id",
    // "id_type", "gender", "dob", "county", "coop_name", "coop_member_no", "id_front_url",
    // "id_back_url", "deed_document_url", "primary_commodity", "pin_hash", "salt",
    // "approval_pin_hash", "approval_salt" (texts), "outstanding_credit" (double) and
    // "input_credit_logs" (list of maps). A change names only the columns it sets.
    QVariantMap profileColumns() const;
    void applyProfileColumns(const QVariantMap &changes);
    void resetKycFields();
    QCoro::Task<> loadFarmerProfile(QString phone);
    QCoro::Task<> refreshProfileFromRemote();
    // Saves the session's profile on the device and sends it (directly, or through its
    // "FarmerProfile" event). `carried` are writes of the same change (a credit request
    // that changed the profile's credit logs): they are written in the same store
    // transaction as the profile and its event.
    QCoro::Task<> saveFarmerProfile(bool skipRemoteProfileSync = false, QList<OutboxWrite> carried = {});
    void queueProfileOutboxEvent();
    QVariantMap profileOutboxPayload() const;
    // The device record a save writes.
    FarmerProfile buildFarmerProfileRecord() const;
    QJsonObject kycRowForBackend() const;
    QCoro::Task<> uploadPendingDocuments();
    QCoro::Task<bool> hasQueuedProfileEvent(QString phone);
    QCoro::Task<std::optional<QString>> uploadToSupabaseStorage(QString localPath, QString objectName);
    QCoro::Task<> syncPlotCommoditiesForFarmerOnServer();
    QCoro::Task<> syncFarmerCooperativeAssociation();

    static QString canonicalKycStatus(const QString &word);
    static int kycStatusRank(const QString &word);
    static QString pickHigherKycStatus(const QString &current, const QString &candidate);
    QString resolveEffectiveKycStatus() const;
    QString resolveEffectiveKycStatus(const KycStatusSources &sources) const;
    // Whether these sources hold an answer of the backend (a status, or a refusal on the enrolment).
    bool backendDecidedKycStatus(const KycStatusSources &sources) const;
    FarmerAccessState farmerAccessState() const;
    bool isFarmerKycVerified() const;
    bool isKycPendingReview() const;
    bool needsKycRegulatoryNotice() const;
    void startKycPolling();
    void stopKycPolling();
    QCoro::Task<> pollKycStatusFromRemote();
    QCoro::Task<> submitKyc();
    void setKycStep(int step);
    void saveKycStepData();
    QCoro::Task<QList<QVariantMap>> listVerifiedCooperatives(std::optional<QString> county);

    QCoro::Task<QList<QVariantMap>> loadMyFacilityStaffInvitations();
    QCoro::Task<QVariantMap> acceptFacilityStaffInvitation(bool accept, QString invitationId);

protected:
    AppStateKyc();
    ~AppStateKyc();

private:
    AppState &kycCore();
    const AppState &kycCore() const;
    // The direct backend write of the profile (saveFarmerProfile); false when it failed.
    QCoro::Task<bool> sendProfileToRemote(QString backendName);
};
