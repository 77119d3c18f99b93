#pragma once

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <memory>

class AppState;

// One settlement's payment as the pay dialog sends it, however often "Record payment" is
// pressed. The payment procedure takes no idempotency key, so after a failed press (a lost
// reply, or a refusal that may answer a repeat the network layer sent by itself) the
// settlement is read back, right after the failure and, while that read did not answer,
// before the next press; nothing more is sent once it reads "paid".
class SettlementPayment
{
public:
    enum class Result { recorded, alreadyPaid };

    explicit SettlementPayment(QString settlementId);

    const QString &settlementId() const { return m_state->settlementId; }
    // True after a failure whose outcome is not known yet.
    bool outcomeUnknown() const { return m_state->outcomeUnknown; }

    // Records the payment (AppState::recordBatchSettlementPayment), or finds it recorded;
    // once it is known to be paid, nothing is sent any more.
    // Failures reach the caller: the payment's own, or, when the outcome is unknown and the
    // settlement could not be read back, that read's.
    QCoro::Task<Result> submit(AppState *state, QString method, QString reference);

private:
    struct State {
        QString settlementId;
        bool outcomeUnknown = false;
        bool paid = false;
    };
    static QCoro::Task<Result> run(AppState *state, std::shared_ptr<State> shared, QString method, QString reference);
    // Reads the settlement back: true when it is paid. Clears the unknown outcome when the
    // read answered.
    static QCoro::Task<bool> readBackPaid(AppState *state, std::shared_ptr<State> shared);

    std::shared_ptr<State> m_state;
};
