#pragma once

#include "services/farmer/batch_item.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ResponsiveModal;
struct BatchResolutionForm;

// "Resolve held batch": a facility manager's fresh inspection of a held or rejected batch,
// the written reason and the evidence (typed references and uploaded photos). A number that
// is no number, or no evidence at all, is told before anything is sent; uploads and
// failures are told in toasts over the dialog, which stays open with everything; while a call
// runs the fields and buttons are disabled and the modal cannot be closed, so "Resolve"
// sends once. It is the body of a responsive modal, which heads it with its title and close
// button.
class BatchExceptionResolutionDialog : public QWidget
{
    Q_OBJECT
public:
    BatchExceptionResolutionDialog(AppState &state, BatchItem batch, ResponsiveModal *modal);

    // Opens the dialog over `context` and completes when it closes: the reply row of a
    // recorded resolution, none when it was cancelled.
    static QCoro::Task<std::optional<QVariantMap>> run(QWidget *context, AppState &state, BatchItem batch);

    // Closes the dialog without a resolution, as its "Cancel" does (not while a call runs).
    void reject();

    QCoro::Task<> uploadEvidence();
    QCoro::Task<> resolve();

    BatchResolutionForm form() const;
    const QStringList &uploadedEvidence() const { return m_uploaded; }
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void resolved(const QVariantMap &reply);

private:
    void setBusy(bool busy);

    AppState &m_state;
    BatchItem m_batch;
    QPointer<ResponsiveModal> m_modal;
    QStringList m_uploaded;
    bool m_busy = false;
    QLineEdit *m_grade = nullptr;
    QLineEdit *m_variety = nullptr;
    QLineEdit *m_moisture = nullptr;
    QLineEdit *m_foreignMatter = nullptr;
    QLineEdit *m_gross = nullptr;
    QLineEdit *m_tare = nullptr;
    QPlainTextEdit *m_reason = nullptr;
    QPlainTextEdit *m_evidence = nullptr;
    QPushButton *m_upload = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_resolve = nullptr;
};
