#pragma once

#include "services/finance/cooperative_policy_helpers.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace Kit {
class BusyButton;
}

// One season policy and its lifecycle: the activation readiness, validation, editing of
// a draft, submission, approval and activation under a board resolution reference, a
// revision draft (which replaces this page) and raising member limits to the policy
// default. Built from one policy row; closes with true after a submission, approval or
// activation.
class CooperativePolicyDetailScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CooperativePolicyDetailScreen(SeasonPolicyRecord policy, QWidget *parent = nullptr);

    const SeasonPolicyRecord &policy() const { return m_policy; }
    QString status() const;
    QString policyId() const;
    bool isBusy() const { return m_busy; }
    bool isReadinessLoading() const { return m_readinessLoading; }
    const std::optional<QVariantMap> &readiness() const { return m_readiness; }
    const std::optional<QVariantMap> &validation() const { return m_validation; }

    // "dd MMM yyyy, HH:mm" in local time for an ISO 8601 text; the raw text otherwise
    // ("—" when absent).
    static QString formatTimestamp(const QVariant &value);

    QCoro::Task<> refreshReadiness();
    QCoro::Task<> reloadPolicy();
    void handlePrimaryAction();
    QCoro::Task<> submitForReview();
    QCoro::Task<> approveReview();
    QCoro::Task<> activate();
    QCoro::Task<> validate();
    QCoro::Task<> createRevision();
    QCoro::Task<> syncMemberLimits();
    QCoro::Task<> editDraft();

    // The board resolution reference asked for in a dialog titled `title`; none when
    // cancelled, dismissed or confirmed blank.
    static QCoro::Task<std::optional<QString>> promptReference(QWidget *context, QString title);

private:
    void render();
    void renderActions();
    void applyActionStates();
    void setBusy(bool busy);
    QCoro::Task<> runTerminal(std::function<QCoro::Task<>()> call, QString successText);
    // Asks for the board resolution reference under `title`, then runs `call` with the
    // policy's id and that reference as a terminal action; nothing when the ask is dismissed.
    QCoro::Task<> runWithReference(QString title, std::function<QCoro::Task<>(QString, QString)> call, QString successText);
    QCoro::Task<> runInPlace(std::function<QCoro::Task<>()> update);
    void logDetailActionFailure(const std::exception_ptr &failure);

    SeasonPolicyRecord m_policy;
    bool m_busy = false;
    bool m_readinessLoading = false;
    std::optional<QVariantMap> m_readiness;
    std::optional<QVariantMap> m_validation;
    QLabel *m_title = nullptr;
    QScrollArea *m_scroller = nullptr;
    QVBoxLayout *m_body = nullptr;
    QVBoxLayout *m_actions = nullptr;
    QWidget *m_actionArea = nullptr;
    QString m_actionsStatus; // the status the action buttons were made for
};
