#pragma once

#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;
class QPushButton;
class WedgeEntryField;

// The verification terminal: a USB barcode/QR scanner (or the operator) types a harvest
// label, a dispatch ticket or a waybill reference, and the screen checks it against the
// live backend record. Every online attempt is logged with the SHA-256 digest of the
// verified text, never the text itself. `isTabRoot` for a shell tab or workstation pane
// (back and "Close" return the shell to tab 0), false on its route (they close it).
class QrScannerScreen : public QWidget
{
    Q_OBJECT
public:
    QrScannerScreen(AppState &state, bool isTabRoot, bool isActiveTab, QWidget *parent = nullptr);

    bool isTabRoot() const { return m_isTabRoot; }
    bool isActiveTab() const { return m_isActiveTab; }
    WedgeEntryField *entry() const { return m_entry; }

    QCoro::Task<> processScannedData(QString text);
    QCoro::Task<> verifyDispatchByReference(QString reference);
    QCoro::Task<> presentVerifiedDispatch(QVariantMap dispatch, QString scannedText);
    QCoro::Task<> recordDestinationReceipt(QVariantMap dispatch);

    using Action = std::function<void()>;
    // Opens the result dialog (which only its buttons close) and returns at once.
    void showResultDialog(const QString &detail, bool success, const QString &message, const QString &title,
                          Action onDestinationReceipt = {}, Action onReception = {});

    // The dialog's texts.
    static QString noWaybillRecordMessage();

private:
    void leave();
    void submitEntry(const QString &text);
    // A dry-mill dispatch found by a scan: the verification is recorded and the reception
    // wizard opened; a routed screen closes once the wizard is done.
    QCoro::Task<> openVerifiedDryMillReception(QVariantMap dispatch, QString scannedText);
    QCoro::Task<bool> openDryMillWizard(QVariantMap dispatch);

    AppState &m_state;
    bool m_isTabRoot;
    bool m_isActiveTab;
    WedgeEntryField *m_entry = nullptr;
};
