#pragma once

#include "screens/credit/credit_request_detail_rules.h"
#include "utils/money.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppState;
class CreditDecisionForm;
class CreditRequestsScreen;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The full-page review of one input-credit request: its state, the farmer with the credit
// signals, the requested lines, pickup and repayment, the notes of earlier decisions, and
// the decisions the reviewer may take. Opened by the operator's queue and dashboard (the
// operator) and by the finance credit approvals page (cooperative finance). The page
// shows its own copy of the request map; the loaders merge the farmer's metrics into it
// and the dialogs' answers replace it, and every change rebuilds the page.
class CreditRequestDetailScreen : public QWidget
{
    Q_OBJECT
public:
    CreditRequestDetailScreen(AppState &state, QVariantMap request, bool openApprovalOnLoad,
                              CreditRequestReviewAudience audience, QWidget *parent = nullptr);
    ~CreditRequestDetailScreen() override;

    // The page values ("request", "openApprovalOnLoad", "audience") the registry builds it from.
    static QVariantMap pageValues(const QVariantMap &request, bool openApprovalOnLoad,
                                  CreditRequestReviewAudience audience);
    // Pushes the operator's review of `request` over `opener` (the queue's review actions).
    static void openForOperator(QWidget *opener, const QVariantMap &request, bool openApprovalOnLoad);
    // Lets the review actions of `queue` open this page. The queue the page registry builds
    // follows them; a queue on its own only emits its signals.
    static void followQueueReviews(CreditRequestsScreen *queue);

    const QVariantMap &request() const { return m_request; }
    CreditRequestReviewAudience audience() const { return m_audience; }
    const CreditRequestDetailRules::ReviewScope &scope() const { return m_scope; }
    const std::optional<QVariantMap> &policyContext() const { return m_policyContext; }
    bool isLoadingPolicyContext() const { return m_loadingPolicyContext; }
    const std::optional<QString> &policyContextError() const { return m_policyContextError; }
    bool isShowingFarmRecordDetails() const { return m_showFarmRecordDetails; }
    // Whether the farmer's metrics are being fetched for the page.
    bool isRefreshingMetrics() const { return m_refreshingMetrics; }
    // Whether a decision of this page (approval, rejection, repayment, return) is running.
    bool isDecisionRunning() const { return m_decisionRunning; }
    QString repaymentMethod() const { return m_repaymentMethod; }

    // ---- Loaders ----
    QCoro::Task<> loadScope();
    QCoro::Task<> loadPolicyContext(QString fallbackReference);
    QCoro::Task<> refreshFarmerReviewMetrics();
    QCoro::Task<> toggleFarmRecordDetails();
    // The financing id found in the request, else its id, else request_id, else empty.
    QString financingRefForReview() const;
    // The financing id found in the request, else `requestId`.
    QString financingIdForActions(const QString &requestId) const;

    // ---- Decisions ----
    CreditDecisionForm *showOperatorPinApprovalDialog(const QString &requestId);
    CreditDecisionForm *showRecordRepaymentDialog(const QString &requestId, const QString &farmerPhone, Money remaining);
    CreditDecisionForm *showRejectDialog(const QString &requestId);
    QCoro::Task<> approveAsCooperativeFinance(QString financingId);
    QCoro::Task<> showPolicyReturnDialog(QString requestId, Money maximum);

Q_SIGNALS:
    // The page was built again from the request and the review state.
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *buildPage(QWidget *parent);
    QWidget *buildBanner(QWidget *parent, const CreditRequestDetailRules::Derived &derived);
    QWidget *buildNotesCard(QWidget *parent);
    QWidget *buildFarmerCard(QWidget *parent);
    QWidget *buildCreditReviewCard(QWidget *parent);
    QWidget *buildLegacyStoreCreditReviewCard(QWidget *parent);
    QWidget *buildPolicyCreditReviewCard(QWidget *parent, const QVariantMap &context);
    QWidget *buildFarmerLandAndHarvestRecords(QWidget *parent);
    QWidget *buildCartCard(QWidget *parent, const CreditRequestDetailRules::Derived &derived);
    QWidget *buildPickupAndRepaymentCard(QWidget *parent);
    QWidget *buildDisbursedSummaryCard(QWidget *parent);
    QWidget *buildMilestones(QWidget *parent);
    QWidget *buildNotice(QWidget *parent, CreditRequestDetailRules::Notice notice);
    QWidget *buildDecisionButtons(QWidget *parent, CreditRequestDetailRules::Decision decision);
    bool isWide() const;

    QCoro::Task<> approveOnLoad();
    QCoro::Task<> runPinApproval(QPointer<CreditDecisionForm> form, QString requestId);
    QCoro::Task<> runRepayment(QPointer<CreditDecisionForm> form, QString requestId, QString farmerPhone);
    QCoro::Task<> runRejection(QPointer<CreditDecisionForm> form, QString requestId, bool cooperativeFinance);
    QCoro::Task<> runPickupVerification();
    QCoro::Task<> runCounterOffer();
    QCoro::Task<> runResend();
    QCoro::Task<> openSeasonPolicy(QString policyId);
    void setDecisionRunning(bool running);
    // Leaves the page (with `result` for the opener) and shows `text` on its window.
    void closeWithNotice(const QVariant &result, const QString &text, int tone, int milliseconds);
    // The end of a decision sent from `dialog`: the dialog usable again and, while the screen
    // is open, the decision bar idle. A refusal is shown in the dialog (`refusalInDialog`)
    // or the error snack bar (false); else the dialog closes (true). False when the screen
    // closed meanwhile.
    static bool dialogDecisionAccepted(QPointer<CreditRequestDetailScreen> screen, QPointer<CreditDecisionForm> dialog,
                                       const std::optional<QString> &refused, bool refusalInDialog);
    // The end of a decision of cooperative finance: the decision bar idle again and its
    // failure in words in the error snack bar (false). False when the screen closed meanwhile.
    static bool policyDecisionAccepted(QPointer<CreditRequestDetailScreen> screen, const std::exception_ptr &failure);

    AppState &m_state;
    QVariantMap m_request;
    bool m_openApprovalOnLoad = false;
    CreditRequestReviewAudience m_audience;

    CreditRequestDetailRules::ReviewScope m_scope;
    std::optional<QVariantMap> m_policyContext;
    bool m_loadingPolicyContext = false;
    std::optional<QString> m_policyContextError;
    bool m_showFarmRecordDetails = false;
    bool m_loadingFarmRecordDetails = false;
    bool m_refreshingMetrics = false;
    bool m_decisionRunning = false;
    bool m_resendRunning = false;
    bool m_builtWide = false;

    // The repayment fields keep what was typed until the dialog opens again.
    QString m_repaymentAmount;
    QString m_repaymentMethod = QStringLiteral("M-Pesa");
    QString m_repaymentReference;

    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_page;
};
