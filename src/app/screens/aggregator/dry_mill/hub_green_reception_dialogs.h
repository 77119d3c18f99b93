#pragma once

#include "services/dry_mill/green_intake_rows.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include "widgets/modal_dialog.h"
#include "widgets/widget_forwards.h"

#include <QtGui/QIcon>

#include <functional>
#include <optional>

class AppState;

// The grade lines of one waybill received into storage bays: received weight, bags and
// bay per line (inputs shared by lines with one key), the seal tick and intake notes.
// Confirming checks every line and accepts with the received lines; the receipt call is
// the caller's. It stands in the shared modal: a dialog of at most 720 px on a wide window,
// a sheet on a narrow one.
class HubGreenReceptionDialog : public ModalDialog
{
    Q_OBJECT
public:
    HubGreenReceptionDialog(const QVariantMap &manifest, const QList<QVariantMap> &bays, bool wide,
                            std::function<void()> addBay, QWidget *context);

    // After an accepted confirmation: the lines to send and the notes (see
    // GreenIntake::receiptNotes).
    const QVariantList &receivedLines() const { return m_received; }
    std::optional<QString> notes() const;
    GreenIntake::LineInput input(const QString &lineKey) const;
    QString varianceText(const QString &lineKey) const;
    bool submitting() const { return m_submitting; }

    void confirmReceipt();

private:
    struct LineFields
    {
        QLineEdit *weight = nullptr;
        QLineEdit *bags = nullptr;
        QComboBox *bay = nullptr;
        QList<QLabel *> variance;
        double loadedKg = 0;
    };
    void updateVariance(const QString &key);

    QVariantList m_lines;
    QHash<QString, LineFields> m_fields;
    QCheckBox *m_seal = nullptr;
    QLineEdit *m_notes = nullptr;
    QPushButton *m_confirm = nullptr;
    QWidget *m_confirmSpinner = nullptr;
    QIcon m_confirmIcon;
    bool m_submitting = false;
    QVariantList m_received;
};

// Registers a storage bay in the warehouse: code and rated capacity, then
// createReceiptStorageLocation; accepts once the bay is stored, stays open on a failure.
class CreateStorageBayDialog : public ModalDialog
{
    Q_OBJECT
public:
    CreateStorageBayDialog(AppState &state, QString facilityId, QWidget *context);

    void registerBay();

private:
    void showSaving(bool saving);

    AppState &m_state;
    QString m_facilityId;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_capacity = nullptr;
    QLabel *m_codeError = nullptr;
    QLabel *m_capacityError = nullptr;
    QPushButton *m_register = nullptr;
    QWidget *m_registerSpinner = nullptr;
    bool m_saving = false;
};

// The read-only manifest of an inbound waybill, with "Proceed to Intake".
class ManifestInspectorDialog : public ModalDialog
{
    Q_OBJECT
public:
    ManifestInspectorDialog(const QVariantMap &row, bool wide, std::function<void()> proceed, QWidget *context);

    // The label and value of each detail row shown, in order.
    QList<QPair<QString, QString>> detailRows() const { return m_rows; }

private:
    QList<QPair<QString, QString>> m_rows;
};
