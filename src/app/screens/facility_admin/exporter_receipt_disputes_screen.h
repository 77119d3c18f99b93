#pragma once

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include "screens/facility_admin/staff_rows_page.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;
class QPlainTextEdit;
class QVBoxLayout;
namespace Kit {
class BusyButton;
}

// One delivery of this mill that an exporter's warehouse quarantined: waybill, warehouse,
// reason and variance, then either the dispute already submitted or the deadline with
// "Submit dispute", which opens the dispute form and runs `onChanged` when the form closes
// after a submission.
class DisputeCard : public QFrame
{
    Q_OBJECT
public:
    DisputeCard(AppState &state, const QVariantMap &row, std::function<void()> onChanged, QWidget *parent = nullptr);

    bool isDisputed() const { return m_disputed; }

private:
    void openForm();

    AppState &m_state;
    QVariantMap m_row;
    std::function<void()> m_onChanged;
    bool m_disputed = false;
};

// The mill's deliveries quarantined by exporters ("/aggregator/exporter-receipt-disputes"),
// one DisputeCard each.
class ExporterReceiptDisputesScreen : public StaffRowsPage
{
    Q_OBJECT
public:
    explicit ExporterReceiptDisputesScreen(QWidget *parent = nullptr);
    ExporterReceiptDisputesScreen(AppState &state, QWidget *parent);

protected:
    QCoro::Task<QList<QVariantMap>> fetchRows() override;
    QString failureText(const std::exception_ptr &failure) const override;
    void render() override;
};

// The dispute form of one quarantined delivery; it closes with true once the dispute is
// submitted, and keeps the typed explanation after a failure.
class SubmitDisputeScreen : public QWidget
{
    Q_OBJECT
public:
    SubmitDisputeScreen(AppState &state, const QVariantMap &row, QWidget *parent = nullptr);

    bool isSending() const { return m_sending; }
    QCoro::Task<> send();

Q_SIGNALS:
    // The dispute was submitted (before the page closes with true).
    void submitted();

private:
    AppState &m_state;
    QVariantMap m_row;
    bool m_sending = false;
    QPlainTextEdit *m_explanation = nullptr;
    Kit::BusyButton *m_sendButton = nullptr;
};
