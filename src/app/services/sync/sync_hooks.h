#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Operations of neighbouring domains that the outbox push, the realtime data sync and the
// restore call. Each domain installs its part on AppState::syncHooks; an empty slot is
// skipped (or, where noted, replaced by a plain default of the sync code).
struct SyncHooks
{
    // ---- session profile and KYC (farmer profile / sign-in domains) ----
    // The session's profile and KYC fields by backend column name: "kyc_status",
    // "full_name" (the KYC full name), "national_id", "id_type", "gender", "dob", "county",
    // "coop_name", "coop_member_no", "id_front_url", "id_back_url", "deed_document_url",
    // "primary_commodity", "outstanding_credit" (double), "pin_hash", "salt",
    // "approval_pin_hash", "approval_salt", "input_credit_logs" (list of maps).
    // Empty slots: AppState::sessionProfileStandIn holds the fields.
    std::function<QVariantMap()> sessionProfile;
    std::function<void(const QVariantMap &changes)> updateSessionProfile;
    // Writes the session's profile to the local store (and, unless skipRemote, to the
    // backend or the outbox).
    std::function<QCoro::Task<>(bool skipRemoteProfileSync)> saveFarmerProfile;
    std::function<QCoro::Task<>()> refreshProfileFromRemote;
    std::function<void()> stopKycStatusPolling;
    // The session status after the two remote statuses (either may be empty).
    std::function<QString(const QString &remoteProfileStatus, const QString &remoteKycStatus)> resolveEffectiveKycStatus;
    // Phone spellings of one account (empty slot: raw, "+" form, digits, Kenyan forms).
    std::function<QStringList(const QString &phone)> getPhoneVariations;
    // Uploads a local file; the stored reference, or nullopt when nothing was uploaded.
    std::function<QCoro::Task<std::optional<QString>>(QString bucket, QString objectName, QString localPath)>
        uploadToSupabaseStorage;

    // ---- farmer workspace, plots, facility intake ----
    std::function<QCoro::Task<>(QString activityId, QStringList photoPaths)> syncActivityEvidence;
    std::function<QCoro::Task<>(QString plotId)> syncPlotCommoditiesOnServer;
    std::function<QCoro::Task<>()> refreshFarmerFinancialSummary;
    std::function<QCoro::Task<>()> loadTodayAggregatorDeliveryCount;
    std::function<QCoro::Task<>(bool notify)> loadRecentFacilityReceipts;

    // ---- processing hub, agrovet operator, input credit ----
    std::function<void()> tearDownProcessingHubRealtime;
    std::function<QCoro::Task<>()> fetchOperatorCreditRequests;
};
