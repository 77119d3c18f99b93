#pragma once

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class QPlainTextEdit;
class QLineEdit;
class QPushButton;
class QToolButton;
class ResponsiveModal;

// "Dispatch to Processing": hands a lot from Reception to the facility's Processing floor
// with optional notes and, when a manager covers Reception, an override reason with a
// signed handover note (a typed reference, or a file picked and uploaded on each attempt
// that has none). Closes with true on success.
class SendToProcessingDialog : public QWidget
{
    Q_OBJECT
public:
    SendToProcessingDialog(AppState &state, const QVariantMap &lot, ResponsiveModal *modal);
    QCoro::Task<> submit();
    bool isSubmitting() const { return m_submitting; }

private:
    void setSubmitting(bool submitting);
    void setBanner(const QString &text);

    AppState &m_state;
    QVariantMap m_lot;
    QPointer<ResponsiveModal> m_modal;
    bool m_submitting = false;
    QWidget *m_banner;
    QPlainTextEdit *m_notes;
    QPlainTextEdit *m_reason;
    QLineEdit *m_reference;
    QPushButton *m_submit;
    QPushButton *m_cancel;
    QToolButton *m_close;
};
