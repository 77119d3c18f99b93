#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class ResponsiveModal;

// What the dialogs that hand lots over to processing share: the modal they stand in, the
// banner, the handover fields (notes, reason, reference), the submitting button over
// "Cancel", and the close cross. While a submission runs the fields and buttons are
// disabled, and the close cross and "Cancel" leave the modal open.
class ProcessingHandoverForm : public QWidget
{
    Q_OBJECT
public:
    virtual QCoro::Task<> submit() = 0;
    bool isSubmitting() const { return m_submitting; }

protected:
    explicit ProcessingHandoverForm(ResponsiveModal *modal);

    // Once the buttons are built: the close cross and "Cancel" dismiss the modal unless a
    // submission runs, and the submitting button submits.
    void connectButtons();
    // The fields and buttons disabled while `submitting`; the submitting button reads
    // "Dispatching..." then, else `idleText`.
    void showSubmitting(bool submitting, const QString &idleText);
    void setBanner(const QString &text);

    QPointer<ResponsiveModal> m_modal;
    bool m_submitting = false;
    QWidget *m_banner = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QPlainTextEdit *m_reason = nullptr;
    QLineEdit *m_reference = nullptr;
    QPushButton *m_submit = nullptr;
    QPushButton *m_cancel = nullptr;
    QToolButton *m_close = nullptr;
};
