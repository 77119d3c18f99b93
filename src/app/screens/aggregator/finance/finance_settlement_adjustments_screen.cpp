/*
 * Lists the pending settlement adjustments and lets finance approve or reject each one in a
 * dialog. A card's button leads through onCardButton() to reviewAdjustment(), which builds the
 * dialog and connects its confirming button to decide(). That coroutine sends the decision, hands
 * the outcome to the dialog and reloads the list after a success. Page and dialog can each
 * disappear while the call runs, so both are held through QPointer.
 */
#include "screens/aggregator/finance/finance_settlement_adjustments_screen.h"

#include "screens/aggregator/readiness/readiness_panels.h"
#include "services/app_state.h"
#include "services/finance/settlement_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/finance_error_views.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_text_area.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

FinanceSettlementAdjustmentsScreen::FinanceSettlementAdjustmentsScreen(QWidget *parent, AppState *state)
    : FinanceQueuePage(QStringLiteral("financeSettlementAdjustmentsScreen"), QStringLiteral("Settlement adjustments"),
                       QStringLiteral("No pending adjustments"), state, parent)
{
    // Called from this constructor because the virtual loadRows() and cardOf() reach this class's
    // versions only after the base constructor has finished.
    reload();
}

QCoro::Task<QList<QVariantMap>> FinanceSettlementAdjustmentsScreen::loadRows(AppState *state)
{
    return state->loadPendingSettlementAdjustments();
}

FinanceQueuePage::Card FinanceSettlementAdjustmentsScreen::cardOf(const QVariantMap &row) const
{
    return {QStringLiteral("price_check"), QColor(AppTheme::Palette::goldenrod700), SettlementRules::adjustmentTitle(row),
            SettlementRules::adjustmentReason(row), QStringLiteral("Review"), QStringLiteral("reviewAdjustmentButton")};
}

// The card's button is left unnamed because nothing is sent at this point: the press only opens
// the dialog, and the task finishes at once.
QCoro::Task<> FinanceSettlementAdjustmentsScreen::onCardButton(QVariantMap row, QPointer<QPushButton>)
{
    reviewAdjustment(row);
    co_return;
}

void FinanceSettlementAdjustmentsScreen::reviewAdjustment(const QVariantMap &row)
{
    QPointer<FinanceSettlementAdjustmentsScreen> self(this);
    // Title, reason and id are copied out of the row here, as the builder and its click handler
    // keep using them after this method has returned and the reference to the row may be gone.
    const QString title = SettlementRules::adjustmentTitle(row);
    const QString reason = SettlementRules::adjustmentReason(row);
    const QString adjustmentId = SettlementRules::raw(row.value(QStringLiteral("adjustment_id")));
    ResponsiveModal::BodyBuilder body = [self, title, reason, adjustmentId](ResponsiveModal *modal) -> QWidget * {
        auto *form = new QWidget;
        form->setObjectName(QStringLiteral("adjustmentDialogBody"));
        auto *column = Kit::column(form, {20, 8, 20, 16}, 10);
        QLabel *titleLine = Kit::text(title, {15, 700, AppTheme::Palette::slate900}, form, Kit::TextLook::plain);
        // The stored type and amount, as the card writes them.
        AppTheme::setVerbatim(titleLine);
        column->addWidget(titleLine);
        QLabel *why = Kit::text(reason, {13, 400, AppTheme::Palette::slate500}, form, Kit::TextLook::plain);
        why->setWordWrap(true);
        column->addWidget(why);
        // The switch starts on, so a dialog confirmed without changes approves the deduction.
        Kit::SwitchLine decisionField =
            Kit::switchLine(form, QStringLiteral("approveSwitch"), QStringLiteral("Approve deduction"), true, new ReadinessSwitch);
        QAbstractButton *decision = decisionField.toggle;
        QLabel *decisionTitle = decisionField.title;
        column->addWidget(decisionField.box);
        auto *note = Kit::addTextArea(column, QStringLiteral("Finance note (optional)"), QStringLiteral("financeNoteField"), 2, form);
        QPushButton *confirm = FinanceQueuePage::addDialogButtons(column, form, modal, QStringLiteral("Approve"),
                                                                  QStringLiteral("decideAdjustmentButton"));
        // The switch's title and the button say what will be done; a rejection is not
        // offered in the green of an approval.
        auto followDecision = [confirm, decisionTitle](bool on) {
            decisionTitle->setText(on ? QStringLiteral("Approve deduction") : QStringLiteral("Reject request"));
            confirm->setText(on ? QStringLiteral("Approve") : QStringLiteral("Reject"));
            AppTheme::setRole(confirm, on ? AppTheme::Role::primaryButton : AppTheme::Role::dangerButton);
        };
        QObject::connect(decision, &QAbstractButton::toggled, form, followDecision);
        // Setting up the connection emits nothing, so the handler is called once by hand. This
        // gives the title, button text and button role the state the switch already has.
        followDecision(decision->isChecked());
        QPointer<ResponsiveModal> guard(modal);
        QPointer<QPushButton> confirmGuard(confirm);
        // The note and the switch are read at the moment of the press, so the last edit counts.
        // `note` and `decision` are plain pointers; they hold because both widgets belong to the
        // form, and the connection ends when the form, its context object, is destroyed.
        QObject::connect(confirm, &QPushButton::clicked, form, [self, guard, confirmGuard, adjustmentId, note, decision] {
            if (!confirmGuard)
                return;
            FinanceSettlementAdjustmentsScreen::decide(self, QPointer<QWidget>(guard.data()), confirmGuard, adjustmentId,
                                                       note->toPlainText(), decision->isChecked());
        });
        Kit::holdWhenEdited(modal, form);
        return form;
    };
    const ResponsiveModalOptions options =
        dialogOptions(QStringLiteral("Review settlement adjustment"), QStringLiteral("price_check"));
    DesktopModalHelper::open(this, body, options);
}

// Static, with the page as a guarded pointer, so the coroutine can outlive the page without
// touching a dead `this`. The id, note and decision are taken by value for the same reason: the
// click handler does not wait for the task.
QCoro::Task<> FinanceSettlementAdjustmentsScreen::decide(QPointer<FinanceSettlementAdjustmentsScreen> page,
                                                         QPointer<QWidget> dialog, QPointer<QPushButton> button,
                                                         QString adjustmentId, QString note, bool approve)
{
    // If the page is already gone, no decision is sent.
    if (!page)
        co_return;
    // Fetched before the wait, because `page` may be null by the time the call returns.
    AppState *state = page->appState();
    // The button stays usable while the call runs; the backend decides a pending
    // adjustment once.
    Q_UNUSED(button);
    // A thrown error comes back as a value in `failure`, null on success, so both outcomes
    // continue on the line below. Capturing by reference works because the parameters live in this
    // coroutine's frame until it ends.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await state->approveDuvevoRettlementAdjustment(adjustmentId, note, approve);
    });
    // After a failure the method stops here and the list is not reloaded, since the adjustment is
    // still to be decided.
    if (!finishFinanceDialog(dialog, failure))
        co_return;
    // Tested a second time because the page may have been closed during the call. After the reload
    // the list is read afresh from the backend.
    if (page)
        page->reload();
}
