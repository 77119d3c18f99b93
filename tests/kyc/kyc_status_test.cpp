/*
 * Checks how AppState reads status words and turns them into one KYC status, an access state and
 * the flags built on them. It starts with single words and their ranks, goes on to choosing
 * between two words, and then resolves a status from session, device, backend and enrolment
 * together. Each parameterised test creates a fresh detached AppState, sets only the sources its
 * case names, and compares one outcome. The last test checks which fields a reset returns to their
 * defaults and which it leaves alone.
 */
#include "services/app_state.h"
#include "services/kyc/kyc_status.h"
#include "services/models/farmer_profile.h"
#include "support/test_environment.h"

namespace {

struct WordCase {
    const char *word;
    const char *canonical;
    // The expected order is Verified 3, Pending Audit 2 and Draft 0; a higher rank wins when
    // statuses are compared.
    int rank;
};

class CanonicalStatusTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(CanonicalStatusTest, ReducesWordAndRanksIt)
{
    const WordCase c = GetParam();
    EXPECT_EQ(AppState::canonicalKycStatus(QString::fromUtf8(c.word)), QString::fromUtf8(c.canonical)) << c.word;
    EXPECT_EQ(AppState::kycStatusRank(QString::fromUtf8(c.word)), c.rank) << c.word;
}

// Case and outer spaces are ignored, but underscores are not simply read as spaces: "pending
// verification" ranks 2, while "pending_verification" falls to Draft with rank 0. A rejected or
// empty word also ends as Draft, so the rank alone cannot tell a refusal from a fresh start.
INSTANTIATE_TEST_SUITE_P(Words, CanonicalStatusTest,
                         ::testing::Values(WordCase{"Verified", "Verified", 3}, WordCase{"  VERIFIED  ", "Verified", 3},
                                           WordCase{"ApProVed", "Verified", 3}, WordCase{"active", "Verified", 3},
                                           WordCase{"Pending Audit", "Pending Audit", 2}, WordCase{"submitted", "Pending Audit", 2},
                                           WordCase{"under_review", "Pending Audit", 2}, WordCase{"Under Review", "Pending Audit", 2},
                                           WordCase{"pending verification", "Pending Audit", 2},
                                           WordCase{"pending_verification", "Draft", 0}, WordCase{"rejected", "Draft", 0},
                                           WordCase{"Draft", "Draft", 0}, WordCase{"", "Draft", 0}));

TEST(PickHigherKycStatusTest, HigherRankWinsAndTiesKeepTheCurrent)
{
    // The result is the canonical word, not the input: "draft" against "rejected" gives "Draft",
    // and an empty current status loses to "approved", which comes back as "Verified".
    const struct {
        const char *current;
        const char *candidate;
        const char *expected;
    } cases[] = {
        {"Pending Audit", "verified", "Verified"},
        {"Verified", "Pending Audit", "Verified"},
        {"draft", "rejected", "Draft"},
        {"submitted", "pending", "Pending Audit"},
        {"", "approved", "Verified"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppState::pickHigherKycStatus(QString::fromUtf8(c.current), QString::fromUtf8(c.candidate)),
                  QString::fromUtf8(c.expected))
            << c.current << " vs " << c.candidate;
}

struct EnrolmentCase {
    // No row and an empty word differ: the first gives notStarted, the second draft.
    std::optional<const char *> status; // none: no farmer enrolment row
    FarmerAccessState access;
};

class FarmerAccessTest : public ::testing::TestWithParam<EnrolmentCase> {};

TEST_P(FarmerAccessTest, EnrolmentWordGivesAccessState)
{
    auto state = AppState::createDetached();
    const EnrolmentCase c = GetParam();
    // Enrolments are kept by role name, and the access state for farmers is read from the "farmer"
    // entry. Without a status nothing is inserted, which stands for a farmer who has not enrolled.
    if (c.status)
        state->enrollmentsByRole.insert(QStringLiteral("farmer"), {{QStringLiteral("status"), QString::fromUtf8(*c.status)}});
    EXPECT_EQ(state->farmerAccessState(), c.access) << c.status.value_or("<none>");
}

// These words are read by other rules than the KYC status words. "pending_verification" means
// underReview here although canonicalKycStatus reduces it to Draft, so a change to one set of
// words does not carry over to the other.
INSTANTIATE_TEST_SUITE_P(
    Words, FarmerAccessTest,
    ::testing::Values(EnrolmentCase{std::nullopt, FarmerAccessState::notStarted},
                      EnrolmentCase{" Verified ", FarmerAccessState::verified}, EnrolmentCase{"approved", FarmerAccessState::verified},
                      EnrolmentCase{"pending_verification", FarmerAccessState::underReview},
                      EnrolmentCase{"under_review", FarmerAccessState::underReview},
                      EnrolmentCase{"action_required", FarmerAccessState::changesRequested},
                      EnrolmentCase{"declined", FarmerAccessState::rejected}, EnrolmentCase{"expired", FarmerAccessState::suspended},
                      EnrolmentCase{"in_progress", FarmerAccessState::draft}, EnrolmentCase{"", FarmerAccessState::draft},
                      EnrolmentCase{"frozen", FarmerAccessState::suspended}));

// The effective status: the highest of every source, so a backend "Draft" or a reset never
// lowers it; only a refusal (a rejection or suspension in a row or on the enrolment) takes
// it down, and then only a newer local answer that has not reached the backend yet stands
// against it (never as "Verified").
struct ResolveCase {
    // Becomes the end of the test name through the generator passed below, so it must be unique
    // and hold only characters that GoogleTest allows in names.
    const char *name;
    const char *session;
    // Empty means the source does not exist, which is not the same as a source that says "Draft".
    std::optional<const char *> device;
    std::optional<const char *> remoteProfile;
    std::optional<const char *> remoteKyc;
    std::optional<const char *> enrolment;
    // True when the device holds an answer that the backend has not received yet.
    bool localPending;
    const char *expected;
};

class ResolveStatusTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveStatusTest, Resolves)
{
    const ResolveCase c = GetParam();
    auto state = AppState::createDetached();
    state->kycStatus = QString::fromUtf8(c.session);
    if (c.enrolment)
        state->enrollmentsByRole.insert(QStringLiteral("farmer"), {{QStringLiteral("status"), QString::fromUtf8(*c.enrolment)}});
    // Declared outside the branch because sources keeps only a pointer to it; it has to live until
    // resolveEffectiveKycStatus has returned.
    FarmerProfile device;
    KycStatusSources sources;
    if (c.device) {
        device.kycStatus = QString::fromUtf8(*c.device);
        sources.existingLocal = &device;
    }
    if (c.remoteProfile)
        sources.remoteProfileStatus = QString::fromUtf8(*c.remoteProfile);
    if (c.remoteKyc)
        sources.remoteKycStatus = QString::fromUtf8(*c.remoteKyc);
    sources.localAnswerPending = c.localPending;
    EXPECT_EQ(state->resolveEffectiveKycStatus(sources), QString::fromUtf8(c.expected));
}

// In suspendedEnrolmentWithdrawsVerified, four sources say Verified and the one suspension still
// brings the result to Draft. The pending flag matters only against a refusal: resubmissionQueued
// keeps Pending Audit against "rejected", while localVerifiedKeptAgainstBackendDraft keeps
// Verified because a backend "Draft" refuses nothing. The flag raises nothing by itself either, so
// a local Draft against "rejected" stays Draft.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveStatusTest,
    ::testing::Values(
        ResolveCase{"sessionDraftEnrolmentUnderReview", "Draft", {}, {}, {}, "under_review", false, "Pending Audit"},
        ResolveCase{"deviceVerifiedNothingRemote", "Draft", "Verified", {}, {}, {}, false, "Verified"},
        ResolveCase{"verifiedEnrolmentRaises", "Draft", {}, {}, {}, "active", false, "Verified"},
        ResolveCase{"remoteApprovedWhilePending", "Pending Audit", {}, "approved", {}, {}, false, "Verified"},
        ResolveCase{"blankRemoteIsNoAnswer", "Pending Audit", {}, "  ", {}, {}, false, "Pending Audit"},
        // Lowered by the backend: applied on the device.
        ResolveCase{"rejectionApplied", "Pending Audit", {}, "rejected", "rejected", "rejected", false, "Draft"},
        ResolveCase{"backendDraftDoesNotLowerVerified", "Verified", "Verified", "Draft", {}, {}, false, "Verified"},
        ResolveCase{"backendResetDoesNotLowerPending", "Pending Audit", {}, "reset", "Draft", {}, false, "Pending Audit"},
        ResolveCase{"deviceVerifiedAgainstBackendDraft", "Draft", "Verified", "Draft", "Draft", "draft", false, "Verified"},
        ResolveCase{"suspendedEnrolmentWithdrawsVerified", "Verified", "Verified", "Verified", "Verified", "suspended", false, "Draft"},
        ResolveCase{"suspendedEnrolmentAloneDecides", "Verified", "Verified", {}, {}, "suspended", false, "Draft"},
        // A newer local answer still on its way stands as "Pending Audit", never more.
        ResolveCase{"resubmissionQueued", "Pending Audit", "Pending Audit", "rejected", {}, {}, true, "Pending Audit"},
        ResolveCase{"localVerifiedKeptAgainstBackendDraft", "Verified", {}, "Draft", {}, {}, true, "Verified"},
        ResolveCase{"remoteRejectedNotOverwrittenByLocalDraft", "Draft", {}, "rejected", {}, {}, true, "Draft"},
        ResolveCase{"remoteVerifiedBeatsPendingLocal", "Pending Audit", {}, {}, "verified", {}, true, "Verified"}),
    [](const ::testing::TestParamInfo<ResolveCase> &info) { return std::string(info.param.name); });

// One status and one optional enrolment word, with the three flags expected from the pair. The
// flags are separate answers, and all three can be false, as with a Draft status and no enrolment.
struct PredicateCase {
    const char *name;
    const char *status;
    std::optional<const char *> enrolment;
    bool verified;
    bool pendingReview;
    bool needsNotice;
};

class KycPredicateTest : public ::testing::TestWithParam<PredicateCase> {};

TEST_P(KycPredicateTest, Flags)
{
    const PredicateCase c = GetParam();
    auto state = AppState::createDetached();
    state->kycStatus = QString::fromUtf8(c.status);
    if (c.enrolment)
        state->enrollmentsByRole.insert(QStringLiteral("farmer"), {{QStringLiteral("status"), QString::fromUtf8(*c.enrolment)}});
    EXPECT_EQ(state->isFarmerKycVerified(), c.verified);
    EXPECT_EQ(state->isKycPendingReview(), c.pendingReview);
    EXPECT_EQ(state->needsKycRegulatoryNotice(), c.needsNotice);
}

// The regulatory notice needs both a draft enrolment and a Draft status: moving the status to
// Pending Audit or having no enrolment row turns it off. Pending review needs only one side: a
// "submitted" enrolment is enough with a Draft status, and a Pending Audit status is enough even
// beside a "rejected" enrolment.
INSTANTIATE_TEST_SUITE_P(
    Cases, KycPredicateTest,
    ::testing::Values(PredicateCase{"draftEnrolmentDraftStatus", "Draft", "draft", false, false, true},
                      PredicateCase{"draftEnrolmentPendingStatus", "Pending Audit", "draft", false, true, false},
                      PredicateCase{"noEnrolment", "Draft", {}, false, false, false},
                      PredicateCase{"underReviewEnrolment", "Draft", "submitted", false, true, false},
                      PredicateCase{"changesRequested", "Draft", "changes_requested", false, false, false},
                      PredicateCase{"verified", "Verified", "verified", true, false, false},
                      PredicateCase{"rejectedPending", "Pending Audit", "rejected", false, true, false}),
    [](const ::testing::TestParamInfo<PredicateCase> &info) { return std::string(info.param.name); });

TEST(ResetKycFieldsTest, DefaultsEveryFieldButTheLedgerAndSession)
{
    auto state = AppState::createDetached();
    state->sessionPhone = QStringLiteral("+254700000001");
    state->sessionName = QStringLiteral("Wanjiku");
    // The step is not part of the reset, so a caller that wants the form to start again has to set
    // it separately.
    state->kycStep = 3;
    // Holds the same text as sessionName, yet only this form field is cleared; the signed-in
    // identity must survive.
    state->fullName = QStringLiteral("Wanjiku");
    state->soilType = QStringLiteral("Sandy");
    state->kycStatus = QStringLiteral("Verified");
    state->outstandingInputCredit = 12;
    state->isDeforestationFree = true;
    // One ledger entry goes in so that its survival can be checked after the reset, although the
    // outstanding credit total beside it returns to 0.
    state->inputCreditLogs = {QVariantMap{{QStringLiteral("item"), QStringLiteral("Seeds")}}};
    state->resetKycFields();
    EXPECT_TRUE(state->fullName.isEmpty());
    EXPECT_EQ(state->idType, QStringLiteral("National ID"));
    // Choice fields return to a preset option rather than to an empty string, so "Sandy" becomes
    // "Volcanic".
    EXPECT_EQ(state->soilType, QStringLiteral("Volcanic"));
    EXPECT_EQ(state->waterSource, QStringLiteral("River"));
    EXPECT_EQ(state->waterQuality, QStringLiteral("Treated"));
    EXPECT_EQ(state->primaryCommodity, QStringLiteral("Coffee"));
    // A reset lowers even Verified directly. This differs from resolveEffectiveKycStatus, where a
    // Draft from one source does not pull down a higher status held by another.
    EXPECT_EQ(state->kycStatus, QStringLiteral("Draft"));
    EXPECT_EQ(state->outstandingInputCredit, 0.0);
    EXPECT_FALSE(state->isDeforestationFree);
    EXPECT_EQ(state->inputCreditLogs.size(), 1);
    EXPECT_EQ(state->sessionPhone, QStringLiteral("+254700000001"));
    EXPECT_EQ(state->sessionName, QStringLiteral("Wanjiku"));
    EXPECT_EQ(state->kycStep, 3);
}

} // namespace
