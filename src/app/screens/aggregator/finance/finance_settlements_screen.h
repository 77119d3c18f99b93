#pragma once

#include "services/finance/settlement_payment.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class FinanceSideList;
class PageStateStack;
class QPushButton;
class QVBoxLayout;

// The queue of farmer batch settlements: one card per settlement with its policy credit
// deductions (read once per card per list load) and the actions of its status (apply
// agrovet credit, adjust and approve while provisional; pay while payable). "New
// settlement" prices a received batch against an active contract. Every action button is
// disabled while its call runs; a payment whose outcome was lost is read back before
// anything more is sent.
class FinanceSettlementsScreen : public QWidget
{
    Q_OBJECT
public:
    enum class LoadState { loading, failed, loaded };

    explicit FinanceSettlementsScreen(QWidget *parent = nullptr, AppState *state = nullptr);

    LoadState loadState() const { return m_loadState; }
    const QList<QVariantMap> &settlements() const { return m_settlements; }
    quint64 loadCount() const { return m_generation; }

    void refresh();
    void createSettlement();
    void approveSettlement(const QVariantMap &settlement);
    void paySettlement(const QVariantMap &settlement);
    void requestAdjustment(const QVariantMap &settlement);
    void applyPolicyDeductions(const QVariantMap &settlement);

private:
    QCoro::Task<> reload();
    QCoro::Task<> runCreate();
    QCoro::Task<> runApprove(QVariantMap settlement);
    QCoro::Task<> runApplyDeductions(QVariantMap settlement);
    QCoro::Task<> loadDeductions(QString settlementId, quint64 generation);
    void render();
    QWidget *buildCard(const QVariantMap &settlement, QWidget *parent);
    void renderDeductions(const QString &settlementId);
    // Disables every button of `settlementId`'s card while one of its calls runs.
    SettlementPayment &paymentOf(const QString &settlementId);

    AppState *m_state = nullptr;
    LoadState m_loadState = LoadState::loading;
    quint64 m_generation = 0;
    QList<QVariantMap> m_settlements;
    // The contracts "New settlement" prices against, read with each list load.
    FinanceSideList *m_contracts = nullptr;
    std::exception_ptr m_failure;
    // Deduction lines by settlement, as loaded for the current list (none while loading).
    QHash<QString, std::optional<QList<QVariantMap>>> m_deductions;
    // The cards and deduction areas of the list shown, by settlement.
    QHash<QString, QPointer<QWidget>> m_cards;
    QHash<QString, QPointer<QWidget>> m_deductionHosts;
    QHash<QString, std::shared_ptr<SettlementPayment>> m_payments;
    QVBoxLayout *m_list = nullptr;
    PageStateStack *m_pages = nullptr;
    QWidget *m_listHost = nullptr;
    QPushButton *m_newSettlement = nullptr;
};
