#pragma once

#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

// A dialog with QDialog's ways of closing (accept, reject, done with a result, the
// finished signal) that stands in the shared responsive modal over its window instead of
// a window of its own: the same card, corners, scrim, header and close button as every
// other dialog. A subclass builds its content in its constructor and is shown with open();
// it deletes itself once closed, like the modal it stands in.
//
// A sheet shows no subtitle in its header: a dialog opened as a sheet reads its subtitle at
// the top of its body instead, so that no line of its header is lost on a narrow window.
//
// The barrier, Escape, the header's close button and a drag of the sheet reach reject(),
// so a subclass that refuses to close (a mandatory step) overrides it.
class QPushButton;

class ModalDialog : public QWidget
{
    Q_OBJECT
public:
    enum DialogCode { Rejected = 0, Accepted = 1 };

    // `context` is a widget of the page that opens the dialog (the modal stands over its
    // window); the options give the modal's header and sizes.
    explicit ModalDialog(QWidget *context, ResponsiveModalOptions options = {});
    ~ModalDialog() override;

    // Shows the dialog in its modal over the context's window (once; later calls raise it).
    void open();

    virtual void accept();
    virtual void reject();
    virtual void done(int result);
    int result() const { return m_result; }
    bool isOpen() const { return m_modal != nullptr && !m_done; }

    ResponsiveModal *modal() const { return m_modal; }
    // The page widget the dialog was opened from (its parent only until it opens).
    QWidget *context() const { return m_context; }
    ResponsiveModalOptions &options() { return m_options; }
    // The header's title, also once open (a title that follows what the dialog loaded).
    void setTitle(const QString &title);
    QString title() const { return m_options.title; }
    // The row of the dialog's buttons in the modal's order and look (ModalLook::actionRow),
    // for the form the dialog opens in; it stays in view under a scrolling body.
    QWidget *actionRow(const QList<QPushButton *> &buttons);
    // The side margin of the modal's header and action row in the form the dialog opens
    // in: a body that lines its content up with them uses it.
    int sideMargin() const;
    // The form the dialog opens in (or stands in, once open) over its context's window.
    ResponsiveModal::Form form() const;

    // Waits (no nested event loop) until the dialog closes: its result, Rejected when it
    // went away without one.
    static QCoro::Task<int> waitFor(ModalDialog *dialog);

Q_SIGNALS:
    void accepted();
    void rejected();
    void finished(int result);

protected:
    // Closing the dialog widget (close()) rejects it, as closing a QDialog does; a dialog
    // whose reject() refuses stays open.
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<QWidget> m_context;
    ResponsiveModalOptions m_options;
    QPointer<ResponsiveModal> m_modal;
    int m_result = Rejected;
    bool m_done = false;
};
