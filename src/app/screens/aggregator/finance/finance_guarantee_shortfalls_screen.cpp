/*
 * Runs two flows around the guarantee reserve: approving a pending shortfall from its card, and
 * requesting a new one from the floating button. Approval confirms a text built from the row and
 * then sends the shortfall id with a key derived from it. A request first waits for the side list
 * of unpaid financing records, then lets the user pick a record, an amount and a reason. Both
 * flows await a dialog, recheck that the screen still exists and hand a deferred service call to
 * runAction. The request dialog returns its input through a shared answer map.
 */
#include "screens/aggregator/finance/finance_guarantee_shortfalls_screen.h"

#include "services/app_state.h"
#include "services/finance/finance_queue_texts.h"
#include "services/finance/settlement_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/finance_error_views.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_text_area.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>


#include <memory>

namespace {

ResponsiveModalOptions shortfallModalOptions(const QString &title)
{
    return FinanceQueuePage::dialogOptions(title, QStringLiteral("savings"));
}

// Gives both dialogs the same body name and button handling. beforeClose is where a form copies
// its input out; the approval dialog has no input and leaves it empty.
QWidget *shortfallDialogBody(ResponsiveModal *modal, QWidget *content, const QString &confirmText,
                             const QString &confirmName, std::function<void()> beforeClose = {})
{
    return FinanceQueuePage::dialogBody(modal, QStringLiteral("shortfallDialogBody"), content, confirmText, confirmName,
                                        std::move(beforeClose));
}

} // namespace

FinanceGuaranteeShortfallsScreen::FinanceGuaranteeShortfallsScreen(QWidget *parent, AppState *state)
    : FinanceQueuePage(QStringLiteral("financeGuaranteeShortfallsScreen"), QStringLiteral("Guarantee reserve"),
                       QStringLiteral("No shortfalls awaiting approval"), state, parent)
{
    // Registered ahead of reload so the source is known when loading starts. The lambda asks for
    // appState() when it runs, not now. runRequest later takes its records from this list.
    setSideList([this] { return appState()->loadUnpaidDisbursedPolicyFinancing(); });
    addFloatingButton(QStringLiteral("requestShortfallButton"), QStringLiteral("add"), QStringLiteral("Request shortfall"),
                      [this] { requestShortfall(); });
    reload();
}

QCoro::Task<QList<QVariantMap>> FinanceGuaranteeShortfallsScreen::loadRows(AppState *state)
{
    return state->loadPendingGuaranteeShortfalls();
}

FinanceQueuePage::Card FinanceGuaranteeShortfallsScreen::cardOf(const QVariantMap &row) const
{
    return {QStringLiteral("savings"), QColor(AppTheme::Palette::goldenrod700), FinanceQueueTexts::shortfallTitle(row),
            FinanceQueueTexts::shortfallSubtitle(row), QStringLiteral("Approve"), QStringLiteral("approveShortfallButton")};
}

// Asks for confirmation, then approves. The dialog carries no input, so only the presence of a
// result matters and its value is not read.
QCoro::Task<> FinanceGuaranteeShortfallsScreen::onCardButton(QVariantMap row, QPointer<QPushButton> button)
{
    QPointer<FinanceGuaranteeShortfallsScreen> self(this);
    const QString text = FinanceQueueTexts::shortfallApprovalText(row);
    ResponsiveModal::BodyBuilder body = [text](ResponsiveModal *modal) -> QWidget * {
        QLabel *question = Kit::text(text, {14, 400, AppTheme::Palette::slate900}, nullptr, Kit::TextLook::plain);
        question->setObjectName(QStringLiteral("approveShortfallText"));
        question->setWordWrap(true);
        return shortfallDialogBody(modal, question, QStringLiteral("Approve"), QStringLiteral("confirmApproveShortfallButton"));
    };
    const std::optional<QVariant> closed = co_await DesktopModalHelper::showResponsiveModal(
        this, body, shortfallModalOptions(QStringLiteral("Approve guarantee reserve draw")));
    // Without a result, or with the screen gone, the reserve is left untouched.
    if (!self || !closed)
        co_return;
    AppState *state = self->appState();
    // The id sent and the key come from the same string, so they cannot disagree: id "17" goes
    // with key "guarantee:17".
    const QString shortfallId = SettlementRules::raw(row.value(QStringLiteral("shortfall_id")));
    // The same key on every attempt: the reserve is drawn once per shortfall.
    const QString key = QStringLiteral("guarantee:") + shortfallId;
    // The closure holds the captures this coroutine reads, so it has to outlive the call; the
    // local keeps it alive while runAction is awaited.
    std::function<QCoro::Task<>()> call = [state, key, shortfallId]() -> QCoro::Task<> {
        co_await state->approveGuaranteeShortfall(key, shortfallId);
    };
    co_await FinanceQueuePage::runAction(QPointer<FinanceQueuePage>(self.data()), button, call,
                                         QStringLiteral("Guarantee draw approved."));
}

void FinanceGuaranteeShortfallsScreen::requestShortfall()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without an
    // awaiter. Control comes back at the first suspension, so runRequest has to guard against the
    // screen's deletion itself.
    runRequest();
}

QCoro::Task<> FinanceGuaranteeShortfallsScreen::runRequest()
{
    QPointer<FinanceGuaranteeShortfallsScreen> self(this);
    // Waits for the side list instead of reading it at once, since the button can be pressed while
    // records are still loading. No value ends the request without a message, whereas an empty
    // list is reported below.
    const std::optional<QList<QVariantMap>> settled = co_await settledSideList();
    if (!self || !settled)
        co_return;
    const QList<QVariantMap> records = *settled;
    if (records.isEmpty()) {
        showFinanceError(self, QStringLiteral("No unpaid disbursed policy-scoped financing records found."));
        co_return;
    }
    // The list keeps the records in loaded order for the choice box, which a hash would not; the
    // hash finds the record behind a chosen id.
    QStringList ids;
    QHash<QString, QVariantMap> byId;
    for (const QVariantMap &record : records) {
        const QString id = SettlementRules::raw(record.value(QStringLiteral("id")));
        ids.append(id);
        byId.insert(id, record);
    }
    auto answer = std::make_shared<QVariantMap>();
    // Preset because the combo's handler runs only on a change: a user who keeps the first record
    // would otherwise submit no id. The list is known to be non-empty here, which first()
    // requires.
    answer->insert(QStringLiteral("id"), ids.first());
    ResponsiveModal::BodyBuilder body = [ids, byId, answer](ResponsiveModal *modal) -> QWidget * {
        auto *fields = new QWidget;
        auto *column = Kit::column(fields, {0, 0, 0, 0}, 10);
        // The combo works with ids as codes and builds each visible entry from the record through
        // byId.
        Kit::LabelledCombo record = Kit::labelledCombo(
            fields, QStringLiteral("financingRecordChoice"), QStringLiteral("Financing record"), ids,
            [byId](const QString &code) { return FinanceQueueTexts::unpaidRecordEntry(byId.value(code)); }, ids.first());
        column->addWidget(record.box);
        const QVariantMap first = byId.value(ids.first());
        Kit::LabelledEdit amount = Kit::labelledEdit(fields, QStringLiteral("shortfallAmountField"),
                                                   FinanceQueueTexts::shortfallAmountLabel(first),
                                                   FinanceQueueTexts::unpaidBalanceText(first));
        amount.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(amount.box);
        auto *reason = Kit::addTextArea(column, QStringLiteral("Reason"), QStringLiteral("shortfallReasonField"), 2, fields);
        // The prefilled reason is long enough to pass the length check below, so it can be
        // submitted unchanged.
        reason->setPlainText(QStringLiteral("Season-end agrovert recovery shortfall"));
        QComboBox *combo = record.combo;
        QLineEdit *amountEdit = amount.edit;
        // The caption label is found by its text, so the text compared must be the one passed to
        // labelledEdit above. If none matches, the pointer stays null and the handler leaves the
        // caption alone.
        QLabel *amountLabel = nullptr;
        for (QLabel *label : amount.box->findChildren<QLabel *>())
            if (label->text() == FinanceQueueTexts::shortfallAmountLabel(first))
                amountLabel = label;
        // Another record puts in its whole unpaid balance, also over an amount typed by hand.
        QObject::connect(combo, &QComboBox::currentIndexChanged, fields, [answer, combo, amountEdit, amountLabel, byId] {
            const QString code = Kit::comboValue(combo);
            // An empty code keeps the previously stored id, amount and caption together.
            if (code.isEmpty())
                return;
            answer->insert(QStringLiteral("id"), code);
            const QVariantMap chosen = byId.value(code);
            amountEdit->setText(FinanceQueueTexts::unpaidBalanceText(chosen));
            if (amountLabel)
                amountLabel->setText(FinanceQueueTexts::shortfallAmountLabel(chosen));
        });
        // Runs as beforeClose, while the fields still exist. The id is not collected here because
        // the preset and the change handler already keep it current.
        auto collect = [answer, amountEdit, reason] {
            answer->insert(QStringLiteral("amount"), amountEdit->text());
            answer->insert(QStringLiteral("reason"), reason->toPlainText());
        };
        return shortfallDialogBody(modal, fields, QStringLiteral("Submit"), QStringLiteral("submitShortfallButton"), collect);
    };
    const std::optional<QVariant> closed = co_await DesktopModalHelper::showResponsiveModal(
        this, body, shortfallModalOptions(QStringLiteral("Request guarantee shortfall")));
    if (!self || !closed)
        co_return;
    // Reason and amount are both checked before any service call. A reason of spaces trims to
    // nothing and stops here.
    const QString reason = answer->value(QStringLiteral("reason")).toString().trimmed();
    if (reason.size() < 3)
        co_return;
    // The typed text has to convert to a Money value; if it does not, the request ends without
    // being sent.
    const std::optional<Money> amount = SettlementRules::adjustmentAmount(answer->value(QStringLiteral("amount")).toString());
    if (!amount)
        co_return;
    const QString financingId = answer->value(QStringLiteral("id")).toString();
    // The maximum in the label is a guide: the backend judges a larger draw.
    AppState *state = self->appState();
    const Money drawn = *amount;
    std::function<QCoro::Task<>()> call = [state, financingId, reason, drawn]() -> QCoro::Task<> {
        co_await state->requestGuaranteeShortfall(financingId, reason, drawn);
    };
    // The button pointer is null because this action starts from the floating button and belongs
    // to no card.
    co_await FinanceQueuePage::runAction(QPointer<FinanceQueuePage>(self.data()), QPointer<QPushButton>(), call,
                                         QStringLiteral("Guarantee shortfall submitted for approval."));
}
