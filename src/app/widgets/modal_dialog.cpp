#include "widgets/modal_dialog.h"

#include "theme/app_theme.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>

#include <qcoro/qcorosignal.h>

namespace {

// Hands a dialog's result to the waiting coroutine through a queued call, so the coroutine
// never resumes inside the dialog's own close.
class DialogMailbox : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void arrived(int result);
};

} // namespace

ModalDialog::ModalDialog(QWidget *context, ResponsiveModalOptions options)
    : QWidget(context), m_context(context), m_options(std::move(options))
{
    // Until it opens the dialog is a hidden child of its context, so one never opened goes
    // with its page.
    hide();
}

ModalDialog::~ModalDialog()
{
    // A dialog that goes without closing (its window went) ends without a result, for those
    // outside it that wait: its own handlers belong to a subclass already gone.
    if (!m_done) {
        m_done = true;
        disconnect(this, &ModalDialog::finished, this, nullptr);
        Q_EMIT finished(Rejected);
    }
}

void ModalDialog::open()
{
    if (m_done)
        return;
    if (m_modal) {
        m_modal->raise();
        return;
    }
    if (!m_context) {
        deleteLater();
        return;
    }
    if (form() == ResponsiveModal::Form::sheet && !m_options.subtitle.isEmpty()) {
        if (auto *column = qobject_cast<QBoxLayout *>(layout())) {
            auto *subtitle = new QLabel(m_options.subtitle, this);
            subtitle->setObjectName(QStringLiteral("modalSubtitle"));
            subtitle->setWordWrap(true);
            AppTheme::setRole(subtitle, AppTheme::Role::secondaryText);
            column->insertWidget(0, subtitle);
        }
    }
    m_modal = DesktopModalHelper::open(m_context, [this](ResponsiveModal *) -> QWidget * { return this; }, m_options);
    // Hidden on purpose until now, the dialog shows in its card.
    show();
    m_modal->refit();
    m_modal->setDismissHandler([this] { reject(); });
    // A modal that goes another way (its window closed) ends the dialog without a result.
    connect(m_modal, &ResponsiveModal::finished, this, [this] {
        if (m_done)
            return;
        m_done = true;
        m_result = Rejected;
        Q_EMIT rejected();
        Q_EMIT finished(Rejected);
    });
}

void ModalDialog::setTitle(const QString &title)
{
    m_options.title = title;
    if (!m_modal)
        return;
    if (auto *label = m_modal->card()->findChild<QLabel *>(QStringLiteral("modalTitle")))
        label->setText(title);
}

ResponsiveModal::Form ModalDialog::form() const
{
    if (m_modal)
        return m_modal->form();
    return ResponsiveModal::formFor(m_context ? m_context->window() : nullptr, m_options);
}

int ModalDialog::sideMargin() const
{
    return form() == ResponsiveModal::Form::dialog ? 24 : 20;
}

QWidget *ModalDialog::actionRow(const QList<QPushButton *> &buttons)
{
    return ModalLook::actionRow(buttons, form(), m_options.desktopMaxWidth, this);
}

void ModalDialog::accept()
{
    done(Accepted);
}

void ModalDialog::reject()
{
    done(Rejected);
}

void ModalDialog::done(int result)
{
    if (m_done)
        return;
    m_done = true;
    m_result = result;
    const QPointer<ResponsiveModal> modal = m_modal;
    const QPointer<ModalDialog> self(this);
    if (result == Accepted)
        Q_EMIT accepted();
    else
        Q_EMIT rejected();
    if (self)
        Q_EMIT finished(result);
    if (modal) {
        if (result == Rejected)
            modal->closeDismissed();
        else
            modal->closeWith(result);
    } else if (self) {
        deleteLater();
    }
}

void ModalDialog::closeEvent(QCloseEvent *event)
{
    if (!m_modal || m_done) {
        QWidget::closeEvent(event);
        return;
    }
    reject();
    if (m_done)
        event->accept();
    else
        event->ignore();
}

QCoro::Task<int> ModalDialog::waitFor(ModalDialog *dialog)
{
    const QPointer<ModalDialog> guard(dialog);
    if (!guard)
        co_return Rejected;
    if (guard->m_done)
        co_return guard->m_result;
    DialogMailbox mailbox;
    QObject::connect(dialog, &ModalDialog::finished, &mailbox, [&mailbox](int result) {
        QMetaObject::invokeMethod(
            &mailbox, [&mailbox, result] { Q_EMIT mailbox.arrived(result); }, Qt::QueuedConnection);
    });
    const int result = co_await qCoro(&mailbox, &DialogMailbox::arrived);
    co_return result;
}

#include "modal_dialog.moc"
