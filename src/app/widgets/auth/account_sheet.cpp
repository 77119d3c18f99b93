/*
 * Runs the frame shared by the steps of an account sheet: title, line, error alert, a stack of
 * pages and the resend countdown. Steps are added with addStep or addCodeStep and numbered from 1,
 * so m_step - 1 is the page's index. A request goes through beginCall, then endCodeRequest or
 * endLastCall; these update m_loading, m_error and m_step, and refresh() follows each change.
 * run() holds the coroutines, and stop() marks the sheet closed.
 */
#include "widgets/auth/account_sheet.h"

#include "services/app_state.h"
#include "widgets/auth/account_sheet_parts.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/auth/resend_countdown.h"
#include "widgets/kit/kit_layout.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace AccountSheetParts;

AccountSheet::AccountSheet(AppState &state, const QString &objectName, int headerGlyph, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_stateAlive(&state)
    , m_countdown(new ResendCountdown(this))
{
    setObjectName(objectName);
    auto *column = Kit::column(this, {20, 12, 20, 20}, 12);
    m_title = header(column, this, headerGlyph);
    m_line = new QLabel(this);
    m_line->setObjectName(QStringLiteral("sheetStepLine"));
    m_line->setWordWrap(true);
    m_line->setStyleSheet(QStringLiteral("color: #64748B;"));
    column->addWidget(m_line);
    m_alert = new AuthErrorAlert(this);
    column->addWidget(m_alert);
    m_steps = new QStackedWidget(this);
    column->addWidget(m_steps);
    connect(m_countdown, &ResendCountdown::changed, this, [this] { refresh(); });
    // Found by name after header() has run; a sheet without this button is left unconnected.
    if (auto *close = findChild<QToolButton *>(QStringLiteral("sheetCloseButton")))
        connect(close, &QToolButton::clicked, this, &AccountSheet::closeRequested);
}

void AccountSheet::fitToForm(bool dialog)
{
    // The modal draws the drag handle of its sheet form itself: a second one of the sheet's
    // own stood under it. The sheet's handle shows only outside a modal.
    if (auto *handle = findChild<QWidget *>(QStringLiteral("sheetDragHandle")))
        handle->setVisible(false);
    if (auto *close = findChild<QWidget *>(QStringLiteral("sheetCloseButton")))
        close->setVisible(dialog);
}

AccountSheet::~AccountSheet()
{
    // The sheet is half gone: nothing may call refresh() now.
    m_countdown->disconnect(this);
}

int AccountSheet::resendSeconds() const
{
    return m_countdown->seconds();
}

QVBoxLayout *AccountSheet::addStep()
{
    auto *page = new QWidget(m_steps);
    auto *column = Kit::column(page, {0, 0, 0, 0});
    column->setAlignment(Qt::AlignTop);
    m_steps->addWidget(page);
    return column;
}

QVBoxLayout *AccountSheet::addCodeStep(const QString &codeFieldName, std::function<QCoro::Task<>()> resend)
{
    QVBoxLayout *column = addStep();
    QWidget *page = column->parentWidget();
    // Taken after the page is added, so the count is this step's number: 2 when one step came
    // before.
    m_codeStep = m_steps->count();
    m_code = field(codeFieldName, QStringLiteral("000000"), page, 6);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(m_code);
    auto *resendRow = new QHBoxLayout;
    m_resend = new QPushButton(QStringLiteral("Resend Code"), page);
    m_resend->setObjectName(QStringLiteral("resendCodeButton"));
    m_resend->setProperty("kvRole", "text");
    m_resendLabel = new QLabel(page);
    m_resendLabel->setObjectName(QStringLiteral("resendCountdownLabel"));
    resendRow->addWidget(m_resend);
    resendRow->addStretch();
    resendRow->addWidget(m_resendLabel);
    column->addLayout(resendRow);
    connect(m_resend, &QPushButton::clicked, this, [this, resend = std::move(resend)] { run(resend()); });
    return column;
}

void AccountSheet::refreshFrame(const QString &title, const QString &line)
{
    m_title->setText(title);
    m_line->setText(line);
    m_alert->setMessage(m_error);
    // The sheet is as tall as the step it shows, not as its tallest step.
    for (int i = 0; i < m_steps->count(); ++i) {
        // QStackedWidget takes the largest size hint of its pages; a page with an Ignored vertical
        // policy adds no height. With m_step at 2, the page at index 1 is Preferred and the others
        // are Ignored.
        const QSizePolicy::Policy wanted = i == m_step - 1 ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        if (m_steps->widget(i)->sizePolicy().verticalPolicy() != wanted)
            m_steps->widget(i)->setSizePolicy(QSizePolicy::Preferred, wanted);
    }
    m_steps->setCurrentIndex(m_step - 1);
    // A sheet without a code step has no resend button.
    if (m_resend) {
        const int seconds = m_countdown->seconds();
        // Enabled only when the wait is over and no call runs: at 30 s it is off and the label
        // reads "Resend in 30s".
        m_resend->setEnabled(seconds == 0 && !m_loading);
        m_resendLabel->setText(seconds > 0 ? QStringLiteral("Resend in %1s").arg(seconds) : QString());
        m_resendLabel->setVisible(seconds > 0);
    }
}

void AccountSheet::refuse(const QString &message)
{
    m_error = message;
    refresh();
}

void AccountSheet::beginCall()
{
    m_loading = true;
    m_error.clear();
    refresh();
}

void AccountSheet::endCodeRequest(const std::optional<QString> &failure)
{
    m_loading = false;
    if (failure) {
        m_error = *failure;
    } else {
        // Needs addCodeStep to have created m_code and set m_codeStep. A failure skips this
        // branch: step, typed code and countdown stay as they were.
        m_countdown->start();
        m_code->clear();
        m_step = m_codeStep;
    }
    refresh();
}

void AccountSheet::endLastCall(const std::optional<QString> &failure)
{
    m_loading = false;
    if (failure) {
        m_error = *failure;
        refresh();
        return;
    }
    refresh();
    // Emitted last: a receiver may close the sheet, and no member is used after it.
    Q_EMIT completed();
}

std::optional<QString> AccountSheet::enteredCode()
{
    const QString code = m_code->text().trimmed();
    // Spaces at the ends do not count: " 12345 " is five characters and is refused.
    if (code.size() < 6) {
        refuse(QStringLiteral("Please enter the 6-digit code"));
        return std::nullopt;
    }
    return code;
}

void AccountSheet::run(QCoro::Task<> task)
{
    // Finished tasks are dropped when the next one is added, so the list does not grow with each
    // request.
    std::erase_if(m_tasks, [](const QCoro::Task<> &t) { return t.isReady(); });
    m_tasks.push_back(std::move(task));
}

void AccountSheet::stop()
{
    m_closed = true;
    // Tasks under way stay in m_tasks; only the flag and the countdown change.
    m_countdown->cancel();
}
