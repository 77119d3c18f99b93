#pragma once

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class AppState;
class QLabel;
class QVBoxLayout;

// The farmer's credit ledger ("My Credit Ledger"): the credit balances with the
// per-cooperative scoped limits, the cooperative policy orders, the settlement deductions
// with a dispute per line, and the legacy store-credit records. The three backend
// sections load on their own: each shows its own progress, rows or error with Retry,
// whatever the others do. The balances figures and the legacy records follow AppState.
class AgrovetFinancingScreen : public QWidget
{
    Q_OBJECT
public:
    // One backend section: loading, loaded (rows) or failed (error).
    struct Section
    {
        bool loading = true;
        QList<QVariantMap> rows;
        std::optional<std::exception_ptr> error;
    };
    enum class SectionId { scopedBalances, policyOrders, deductionLines };

    // The reason asked for a dispute: none when the farmer cancelled. Tests replace it.
    using DisputeReasonPrompt = std::function<QCoro::Task<std::optional<QString>>(QWidget *context)>;
    static DisputeReasonPrompt &disputeReasonPrompt();
    static QCoro::Task<std::optional<QString>> askDisputeReason(QWidget *context);

    AgrovetFinancingScreen(AppState &state, bool embeddedInWorkstation, QWidget *parent = nullptr);
    ~AgrovetFinancingScreen() override;

    bool embeddedInWorkstation() const { return m_embedded; }
    const Section &section(SectionId id) const;

    // Waits for the reconciliation and the policy credit refresh, then loads the three
    // sections again (each back to its progress bar).
    QCoro::Task<> reloadRemoteSections();
    QCoro::Task<> disputeDeduction(QVariantMap line);

private:
    void buildChrome();
    void startLoads();
    QCoro::Task<> loadSection(SectionId id, int generation);
    void rebuild();
    QWidget *buildScopedBalancesCard(QWidget *parent);
    QWidget *buildPolicyOrdersSection(QWidget *parent);
    QWidget *buildDeductionLinesSection(QWidget *parent);
    QWidget *buildLedgerList(QWidget *parent);
    QWidget *buildCreditRecordCard(QWidget *parent, const QVariantMap &record, bool showSeason);
    QWidget *buildQueryError(QWidget *parent, const std::optional<std::exception_ptr> &error, const QString &name);
    // A section still loading shows its progress in `card`, a failed one its error with a
    // retry (their names `name` + "Progress" / "Error"); false when neither is shown.
    bool addSectionWait(QWidget *card, const Section &shown, const QString &name);
    QString money(double amount, int decimals) const;

    AppState &m_state;
    bool m_embedded;
    quint64 m_listener = 0;
    int m_generation = 0;
    Section m_sections[3];
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_body = nullptr;
};
