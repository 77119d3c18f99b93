/*
 * Lists open credit deduction disputes as cards and carries one resolution from click to service
 * call. The base page gets its rows from loadRows and their looks from cardOf, and a card's button
 * enters onCardButton with that row. There the coroutine opens a dialog, waits for it to close,
 * checks the notes and passes the decision to runAction. Form and coroutine share only a small
 * answer map, filled on submit, so no widget is read after the dialog has closed.
 */
#include "screens/aggregator/finance/finance_credit_disputes_screen.h"

#include "screens/aggregator/readiness/readiness_panels.h"
#include "services/app_state.h"
#include "services/finance/finance_labels.h"
#include "services/finance/finance_queue_texts.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_text_area.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

FinanceCreditDisputesScreen::FinanceCreditDisputesScreen(QWidget *parent, AppState *state)
    : FinanceQueuePage(QStringLiteral("financeCreditDisputesScreen"), QStringLiteral("Deduction disputes"),
                       QStringLiteral("No open disputes"), state, parent)
{
    // Started from this constructor because a virtual call made while the base constructor runs
    // would not reach the loadRows override here.
    reload();
}

QCoro::Task<QList<QVariantMap>> FinanceCreditDisputesScreen::loadRows(AppState *state)
{
    return state->loadOpenCreditDeductionDisputes();
}

FinanceQueuePage::Card FinanceCreditDisputesScreen::cardOf(const QVariantMap &row) const
{
    return {QStringLiteral("gavel"), QColor(AppTheme::Palette::goldenrod700), FinanceQueueTexts::disputeTitle(row),
            FinanceQueueTexts::disputeSubtitle(row), QStringLiteral("Resolve"), QStringLiteral("resolveDisputeButton")};
}

// The row is taken by value because the coroutine outlives the click that started it. The button
// is a QPointer, which turns null if its card is deleted while the dialog is open.
QCoro::Task<> FinanceCreditDisputesScreen::onCardButton(QVariantMap row, QPointer<QPushButton> button)
{
    QPointer<FinanceCreditDisputesScreen> self(this);
    // Shared between the dialog's closures and this coroutine, so the answers survive the form
    // that collected them.
    auto answer = std::make_shared<QVariantMap>();
    const QString farmer = row.value(QStringLiteral("farmer_name")).toString();
    // The amount as the card above writes it, as sent ("KES 420.5").
    const QString amount = FinanceLabels::kes(row.value(QStringLiteral("applied_amount")));
    ResponsiveModal::BodyBuilder body = [answer, farmer, amount](ResponsiveModal *modal) -> QWidget * {
        auto *form = new QWidget;
        form->setObjectName(QStringLiteral("disputeDialogBody"));
        auto *column = Kit::column(form, {20, 8, 20, 16}, 10);
        column->addWidget(Kit::text(QStringLiteral("Farmer: ") + farmer, {14, 600, AppTheme::Palette::slate900}, form, Kit::TextLook::plain));
        QLabel *amountLine = Kit::text(QStringLiteral("Amount: ") + amount, {14, 600, AppTheme::Palette::slate900}, form, Kit::TextLook::plain);
        amountLine->setObjectName(QStringLiteral("disputeAmount"));
        column->addWidget(amountLine);
        Kit::SwitchLine upholdField = Kit::switchLine(form, QStringLiteral("upholdSwitch"), QStringLiteral("Uphold dispute"),
                                                       true, new ReadinessSwitch, QStringLiteral("Reverse deduction and restore settlement"));
        QAbstractButton *uphold = upholdField.toggle;
        column->addWidget(upholdField.box);
        auto *notes = Kit::addTextArea(column, QStringLiteral("Resolution notes"), QStringLiteral("resolutionNotesField"), 3, form);
        QPushButton *submit = FinanceQueuePage::addDialogButtons(column, form, modal, QStringLiteral("Submit"),
                                                                 QStringLiteral("submitResolutionButton"));
        QPointer<ResponsiveModal> guard(modal);
        QObject::connect(submit, &QPushButton::clicked, form, [guard, answer, notes, uphold] {
            // Both answers are stored before closeWith, so they are in place when the code waiting
            // on the dialog continues.
            answer->insert(QStringLiteral("notes"), notes->toPlainText());
            answer->insert(QStringLiteral("upheld"), uphold->isChecked());
            if (guard)
                guard->closeWith(true);
        });
        Kit::holdWhenEdited(modal, form);
        return form;
    };
    const ResponsiveModalOptions options =
        dialogOptions(QStringLiteral("Resolve credit deduction dispute"), QStringLiteral("gavel"));
    const std::optional<QVariant> closed = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    // Nothing is sent when the screen was destroyed during the wait or the dialog closed without a
    // result.
    if (!self || !closed)
        co_return;
    // Length is counted after trimming: " ok " becomes "ok", two characters, and ends here without
    // a service call.
    const QString notes = answer->value(QStringLiteral("notes")).toString().trimmed();
    if (notes.size() < 3)
        co_return;
    const bool upheld = answer->value(QStringLiteral("upheld")).toBool();
    AppState *state = self->appState();
    const QString disputeId = row.value(QStringLiteral("dispute_id")).toString();
    // A coroutine lambda reads its captures from the closure object, so that object must live
    // until the call finishes; as a local it stays in this frame across the co_await below.
    std::function<QCoro::Task<>()> call = [state, disputeId, notes, upheld]() -> QCoro::Task<> {
        co_await state->resolveCreditDeductionDispute(disputeId, notes, upheld);
    };
    QString done = QStringLiteral("Dispute rejected.");
    if (upheld)
        done = QStringLiteral("Dispute upheld; deduction reversed.");
    co_await FinanceQueuePage::runAction(QPointer<FinanceQueuePage>(self.data()), button, call, done);
}
