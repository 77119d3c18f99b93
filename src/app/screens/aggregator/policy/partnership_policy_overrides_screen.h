#pragma once

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class QPushButton;
class PageStateStack;
class QVBoxLayout;

// The overrides of one partnership: the store-specific narrowing of the season policy,
// created from the active policy, edited, submitted for review and activated. Built from
// the partnership row the partnerships screen held.
class PartnershipPolicyOverridesScreen : public QWidget
{
    Q_OBJECT
public:
    explicit PartnershipPolicyOverridesScreen(QVariantMap partnership, QWidget *parent = nullptr);

    QString partnershipId() const;
    bool isLoading() const { return m_state == LoadState::loading; }

    // The first policy whose policy_id is the override's cooperative_policy_id.
    static std::optional<QVariantMap> policyForOverride(const QVariantMap &policyOverride,
                                                        const QList<QVariantMap> &policies);
    // "2026 · v2", else "Policy " and the first eight characters of the policy id, else
    // "Policy —".
    static QString policyLabel(const QVariantMap &policyOverride, const std::optional<QVariantMap> &policy);

    QCoro::Task<> reload();
    QCoro::Task<> createOverride();
    QCoro::Task<> editOverride(QVariantMap policyOverride);
    QCoro::Task<> submitOverride(QVariantMap policyOverride);
    QCoro::Task<> approveOverride(QVariantMap policyOverride);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class LoadState { loading, failed, loaded };
    void render();
    QWidget *buildCard(const QVariantMap &policyOverride, QWidget *parent);
    void logOverrideFailure(const QString &operation, const std::exception_ptr &error) const;
    QCoro::Task<> runAction(std::function<QCoro::Task<>()> call, QString operation, QString success, bool green);

    QVariantMap m_partnership;
    LoadState m_state = LoadState::loading;
    quint64 m_generation = 0;
    QList<QVariantMap> m_overrides;
    QList<QVariantMap> m_policies;
    std::exception_ptr m_failure;
    PageStateStack *m_pages = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_bodyHost = nullptr;
    QPushButton *m_newOverride = nullptr;
};
