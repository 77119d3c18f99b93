#pragma once

#include "screens/credit/credit_pickup_state.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class BusySpinner;
class CreditRequestsScreen;
class ResponsiveModal;

// The operator hands an approved request's inputs over against the farmer's six-digit
// pickup code: the code field, the lines with their steppers (lowered only when the store
// cannot hand over everything ordered) and the confirm button. It closes with true once
// the pickup verified; its close button closes it with false.
class CreditPickupVerificationDialog : public QWidget
{
    Q_OBJECT
public:
    CreditPickupVerificationDialog(AppState &state, QVariantMap request, ResponsiveModal *modal,
                                   QPointer<QWidget> opener);

    // Opens the dialog over `context` and waits for it: true after a verified pickup.
    static QCoro::Task<bool> run(QWidget *context, AppState &state, QVariantMap request);

    const CreditPickupVerificationDialogState &state() const { return m_state; }
    QLineEdit *codeField() const { return m_code; }
    // The confirm action: checks what was typed, sends the handover and closes on success.
    QCoro::Task<> verifyOtp();

private:
    void build();
    QWidget *buildQuantityStepper(qsizetype index, const PickupStockItem &item);
    void refresh();
    // A code or a quantity was entered: only the close button leaves it from now on.
    void keepEntered();
    void toggleAdjust();
    void refitModal();
    QString requestId() const;

    AppState &m_app;
    QVariantMap m_request;
    QPointer<ResponsiveModal> m_modal;
    QPointer<QWidget> m_opener;
    CreditPickupVerificationDialogState m_state;
    QWidget *m_content = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_partial = nullptr;
    QLineEdit *m_code = nullptr;
    QPushButton *m_adjustToggle = nullptr;
    QLabel *m_adjustChevron = nullptr;
    QWidget *m_adjustBody = nullptr;
    QPushButton *m_confirm = nullptr;
    BusySpinner *m_spinner = nullptr;
    struct StepperWidgets {
        QToolButton *minus = nullptr;
        QLabel *quantity = nullptr;
        QToolButton *plus = nullptr;
    };
    QList<StepperWidgets> m_steppers;
};

// The pickup entry: with a request its dialog at once; without one the approved requests
// of the queue (none: "No Pickups Awaiting OTP"; one: its dialog; several: a picker).
// True after a verified pickup.
QCoro::Task<bool> showCreditPickupVerificationDialog(QWidget *context, AppState &state,
                                                     std::optional<QVariantMap> request = std::nullopt);

namespace CreditPickupFlow {

// The approved requests of the queue, in queue order (status, else approval_status).
QList<QVariantMap> approvedRequests(const AppState &state);
// The queue's current map of a request (by id or request_id), else none.
std::optional<QVariantMap> queueEntry(const AppState &state, const QVariantMap &request);
// Connects the queue's pickup and resend signals to the pickup dialog and the resend.
void attachToQueue(CreditRequestsScreen *queue, AppState &state);
// Installs the pickup dialog as the shell's sidebar entry and the review screen's handler.
void installHandlers();

} // namespace CreditPickupFlow
