/*
 * Lists historic credits that still lack an attribution and lets the user assign one to the
 * cooperative after confirming it in a dialog. Rows come from AppState, cardOf turns a row into a
 * card, and the card's button starts onCardButton with that row. That coroutine waits for the
 * dialog, checks the typed reference and reason, and then hands the request to the base page's
 * runAction. The typed texts travel from dialog to coroutine in a shared pair, as the fields do
 * not outlive the dialog.
 */
#include "screens/aggregator/finance/finance_legacy_credit_attribution_screen.h"

#include "screens/aggregator/finance/finance_form_scroll.h"
#include "services/app_state.h"
#include "services/finance/finance_queue_texts.h"
#include "services/finance/settlement_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/finance_error_views.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_text_area.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

FinanceLegacyCreditAttributionScreen::FinanceLegacyCreditAttributionScreen(QWidget *parent, AppState *state)
    : FinanceQueuePage(QStringLiteral("financeLegacyCreditAttributionScreen"), QStringLiteral("Legacy credit attribution"),
                       QStringLiteral("No eligible legacy credits require attribution."), state, parent)
{
    // Started here because a virtual call made while the base constructor runs would not yet reach
    // this class.
    reload();
}

QCoro::Task<QList<QVariantMap>> FinanceLegacyCreditAttributionScreen::loadRows(AppState *state)
{
    return state->loadLegacyCreditAttributionCandidates();
}

FinanceQueuePage::Card FinanceLegacyCreditAttributionScreen::cardOf(const QVariantMap &row) const
{
    return {QStringLiteral("history"), QColor::fromRgba(AppTheme::Color::warningText), FinanceQueueTexts::legacyTitle(row),
            FinanceQueueTexts::legacySubtitle(row), QStringLiteral("Review"), QStringLiteral("reviewLegacyCreditButton")};
}

// Takes the row by value, since the coroutine is suspended while the dialog is open and a
// reference could dangle by then. The button is a QPointer because the card may be gone when the
// dialog closes.
QCoro::Task<> FinanceLegacyCreditAttributionScreen::onCardButton(QVariantMap row, QPointer<QPushButton> button)
{
    QPointer<FinanceLegacyCreditAttributionScreen> self(this);
    // What was typed, copied out when "Attribute" closes the dialog (its fields go with it).
    auto answer = std::make_shared<QPair<QString, QString>>();
    ResponsiveModal::BodyBuilder body = [answer](ResponsiveModal *modal) -> QWidget * {
        auto *fields = new QWidget;
        auto *column = Kit::column(fields, {0, 0, 0, 0}, 10);
        QLabel *warning = Kit::text(
            QStringLiteral("This permanently brings this historic credit into the active cooperative policy. Confirm the "
                           "board authority and reason before continuing."),
            {14, 400, AppTheme::Palette::slate900}, fields, Kit::TextLook::plain);
        warning->setObjectName(QStringLiteral("legacyAttributionWarning"));
        column->addWidget(warning);
        Kit::LabelledEdit reference = Kit::labelledEdit(fields, QStringLiteral("resolutionReferenceField"),
                                                      QStringLiteral("Board resolution reference"), QString());
        column->addWidget(reference.box);
        auto *reason = Kit::addTextArea(column, QStringLiteral("Attribution reason"), QStringLiteral("attributionReasonField"), 3, fields);
        QPointer<QLineEdit> referenceEdit(reference.edit);
        QPointer<QPlainTextEdit> reasonEdit(reason);
        // Reads through QPointers, so a field that is already destroyed gives an empty text, which
        // the check after the dialog refuses.
        auto collect = [answer, referenceEdit, reasonEdit] {
            answer->first = referenceEdit ? referenceEdit->text() : QString();
            answer->second = reasonEdit ? reasonEdit->toPlainText() : QString();
        };
        // The dialog scrolls when the window is too low for it.
        auto *scroll = new FinanceFormScroll(fields);
        return FinanceQueuePage::dialogBody(modal, QStringLiteral("legacyAttributionDialogBody"), scroll,
                                            QStringLiteral("Attribute"), QStringLiteral("confirmAttributionButton"), collect);
    };
    const std::optional<QVariant> closed = co_await DesktopModalHelper::showResponsiveModal(
        this, body, FinanceQueuePage::dialogOptions(QStringLiteral("Attribute legacy credit"), QStringLiteral("history")));
    // The page may have been destroyed during the wait, so self is tested before any further use
    // of it. A dialog closed without a result ends here with nothing sent.
    if (!self || !closed)
        co_return;
    const QString reference = answer->first.trimmed();
    const QString reason = answer->second.trimmed();
    // Lengths are counted after trimming: " ab " has 2 characters and is refused, "abc" passes.
    // The reference just has to be non-empty. The dialog has closed by now, so a refused user
    // opens it again.
    if (reference.isEmpty() || reason.size() < 3) {
        showFinanceError(self, QStringLiteral("A board resolution reference and reason are required."));
        co_return;
    }
    AppState *state = self->appState();
    const QString financingId = SettlementRules::raw(row.value(QStringLiteral("financing_id")));
    const QString partnershipId = SettlementRules::raw(row.value(QStringLiteral("partnership_id")));
    // The lambda is a coroutine, and its captures live in the function object, not in the
    // coroutine's frame. Keeping it in a local that lasts until runAction has been awaited keeps
    // the captured ids and texts alive.
    std::function<QCoro::Task<>()> call = [state, financingId, partnershipId, reason, reference]() -> QCoro::Task<> {
        // The reason goes before the reference here, the reverse of their order in the answer
        // pair. Both are strings, so the compiler would not notice a swap.
        co_await state->attributeLegacyCooperativeCredit(financingId, partnershipId, reason, reference);
    };
    co_await FinanceQueuePage::runAction(QPointer<FinanceQueuePage>(self.data()), button, call,
                                         QStringLiteral("Legacy credit attributed to the cooperative."));
}
