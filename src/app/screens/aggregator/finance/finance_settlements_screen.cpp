/*
 * Lists farmer settlements as cards with their deduction lines and runs the actions their status
 * permits: apply credit, adjust, approve and pay, besides creating a new settlement. reload()
 * reads the settlements and starts the contract read, render() draws the current load state, and
 * each card fetches its own deduction lines. A generation number ties every answer to the load
 * that asked for it, so late answers are dropped. The dialogs share one path: settlementForm()
 * builds the body, wireSettlementForm() connects it, and runSettlementCall() sends the request and
 * runs the success step. Approving an ordinary settlement and applying credit skip the dialog and
 * call the backend directly.
 */
#include "screens/aggregator/finance/finance_settlements_screen.h"

#include "l10n/money_format.h"
#include "screens/aggregator/finance/finance_choices.h"
#include "screens/aggregator/finance/finance_queue_page.h"
#include "screens/aggregator/policy/policy_page_parts.h"
#include "screens/aggregator/pressable_frame.h"
#include "services/app_state.h"
#include "services/finance/finance_errors.h"
#include "services/finance/settlement_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/finance_error_views.h"
#include "widgets/kit/kit.h"
#include "widgets/page_state_stack.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace {

namespace SR = SettlementRules;

// Gives each action button its object name. The switch has no default, so a compiler can warn when
// an action is added without a name; the empty string after it only serves values outside the
// enum.
QString settlementActionName(SR::Action action)
{
    switch (action) {
    case SR::Action::applyCredit: return QStringLiteral("applyCreditButton");
    case SR::Action::adjust: return QStringLiteral("adjustButton");
    case SR::Action::approve: return QStringLiteral("approveButton");
    case SR::Action::pay: return QStringLiteral("payButton");
    }
    return QString();
}

// A dialog body: the fields, then "Cancel" and the primary button at the bottom right.
struct SettlementForm {
    // Created without a parent; the modal receives it as the return value of the body builder.
    QWidget *body = nullptr;
    // Empty at first: each dialog adds its own inputs here, and they land above the buttons.
    QVBoxLayout *fields = nullptr;
    QPushButton *cancel = nullptr;
    Kit::BusyButton *primary = nullptr;
};

// Builds the frame the dialogs have in common. Nothing is connected yet: the caller adds its
// fields and then passes the form to wireSettlementForm().
SettlementForm settlementForm(const QString &primaryText, const QString &primaryName)
{
    SettlementForm form;
    form.body = new QWidget;
    form.body->setObjectName(QStringLiteral("settlementDialogBody"));
    auto *column = Kit::column(form.body, {20, 8, 20, 16}, 12);
    form.fields = Kit::column(nullptr, 12);
    column->addLayout(form.fields);
    // Takes up the spare height, so the buttons stay at the bottom when the dialog is taller than
    // its fields.
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    form.cancel = new QPushButton(QStringLiteral("Cancel"), form.body);
    form.cancel->setObjectName(QStringLiteral("dialogCancelButton"));
    AppTheme::setRole(form.cancel, AppTheme::Role::textButton);
    buttons->addWidget(form.cancel);
    form.primary = new Kit::BusyButton(primaryText, form.body);
    form.primary->setObjectName(primaryName);
    buttons->addWidget(form.primary);
    column->addLayout(buttons);
    return form;
}

// A dialog's call: its primary button disabled while it runs; a failure shown in the
// dialog, which stays open with what was typed; on success the dialog closes and
// `onSuccess` runs.
QCoro::Task<> runSettlementCall(std::function<QCoro::Task<>()> call, QPointer<QPushButton> primary,
                                QPointer<QWidget> dialog, std::function<void()> onSuccess)
{
    // The caller passes a plain QPushButton pointer, so the busy look is applied only if the
    // button really is a BusyButton. Any other button is just disabled.
    auto *busy = qobject_cast<Kit::BusyButton *>(primary.data());
    if (busy)
        busy->setBusy(true);
    if (primary)
        primary->setEnabled(false);
    // `call` is a by-value parameter and so lives in this coroutine's frame. That matters because
    // the click handler starts the task without waiting for it, and its own copy of the call is
    // gone while the request still runs.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await call();
    });
    // The dialog may have been closed during the call, so the pointer is tested again. The button
    // is released before the outcome is looked at, which lets the user press it again after a
    // failure.
    if (primary) {
        if (auto *button = qobject_cast<Kit::BusyButton *>(primary.data()))
            button->setBusy(false);
        primary->setEnabled(true);
    }
    // On a failure `onSuccess` must not run, so the method ends here.
    if (!finishFinanceDialog(dialog, failure))
        co_return;
    if (onSuccess)
        onSuccess();
}

// Wires a dialog body: "Cancel" dismisses the dialog; the primary button, unless its call
// already runs, asks `prepare` for the call to make (none while the form is not ready) and
// runs it with runSettlementCall. Returns the body for the modal.
using SettlementCall = std::function<QCoro::Task<>()>;
QWidget *wireSettlementForm(const SettlementForm &form, ResponsiveModal *modal, std::function<std::optional<SettlementCall>()> prepare,
                            std::function<void()> onSuccess)
{
    QPointer<ResponsiveModal> guard(modal);
    QObject::connect(form.cancel, &QPushButton::clicked, form.body, [guard] {
        if (guard)
            guard->dismiss();
    });
    QPointer<Kit::BusyButton> primary(form.primary);
    QObject::connect(form.primary, &QPushButton::clicked, form.body, [=] {
        // A second press while the first call runs is ignored, so one dialog has at most one
        // request under way.
        if (!primary || primary->isBusy())
            return;
        // Asked anew at every press, so the call carries what the fields hold now and a retry
        // after a failure sends the corrected input.
        const std::optional<SettlementCall> call = prepare();
        if (!call)
            return;
        runSettlementCall(*call, QPointer<QPushButton>(primary.data()), QPointer<QWidget>(guard.data()), onSuccess);
    });
    Kit::holdWhenEdited(modal, form.body);
    return form.body;
}

// Refreshes the screen after a dialog's call succeeded, while the screen still exists.
std::function<void()> refreshSettlements(QPointer<FinanceSettlementsScreen> screen)
{
    return [screen] {
        if (screen)
            screen->refresh();
    };
}

} // namespace

// A null `state` falls back to the shared AppState. The order matters: render(), which reload()
// runs at once, uses the list, the pages and the floating button, so all of them must exist before
// the last line.
FinanceSettlementsScreen::FinanceSettlementsScreen(QWidget *parent, AppState *state)
    : QWidget(parent)
    , m_state(state ? state : &AppState::instance())
    , m_contracts(new FinanceSideList(this))
{
    // Room at the end so that the floating button never covers the last card.
    const FinanceQueuePage::ListFrame frame = FinanceQueuePage::buildListFrame(
        this, QStringLiteral("financeSettlementsScreen"), QStringLiteral("Farmer settlements"),
        {QStringLiteral("settlementsList"), QStringLiteral("financeSettlementsScroll"), QStringLiteral("settlements"),
         QStringLiteral("settlementsPages")},
        {16, 16, 16, 96}, [this] { refresh(); });
    m_listHost = frame.host;
    m_list = frame.list;
    m_pages = frame.pages;

    m_newSettlement = policyFloatingButton(this, QStringLiteral("New settlement"), QStringLiteral("newSettlementButton"), QStringLiteral("request_quote"),
                                   [this] { createSettlement(); });
    // The task is not awaited; it runs up to its first wait within the constructor, so the loading
    // state is drawn straight away.
    reload();
}

void FinanceSettlementsScreen::refresh()
{
    reload();
}

// Reads the list again from the start. Several reloads may overlap, for example a refresh pressed
// during a load, and only the newest may change the screen. Each one takes a new generation number
// and compares it after its wait.
QCoro::Task<> FinanceSettlementsScreen::reload()
{
    QPointer<FinanceSettlementsScreen> self(this);
    AppState *state = m_state;
    // For example, reload 4 is still waiting when reload 5 starts, and the member becomes 5. When
    // the answer to 4 arrives, 4 no longer equals 5 and its rows are dropped, even if they come
    // after those of 5.
    const quint64 generation = ++m_generation;
    m_loadState = LoadState::loading;
    // Forgets the deduction lines of the previous load, so every card built afterwards reads them
    // again. Without this a refresh after applying credit would still show the old lines.
    m_deductions.clear();
    render();
    // The contracts are read alongside the settlements and not waited for here. Only runCreate()
    // needs them, so a slow or failed contract read does not hold up the list.
    m_contracts->start([this, generation] { return generation == m_generation; },
                       [state] { return state->loadFacilityContracts(); });
    QList<QVariantMap> rows;
    // The rows go into a local first. The members are changed only after the check below, when
    // this load is known to be the current one.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        rows = co_await state->loadFacilitySettlements();
    });
    // `self` is tested first: the member may be read only if the screen still exists.
    if (!self || generation != self->m_generation)
        co_return;
    // Stored on success too, when it is null, so an error from an earlier load does not linger.
    self->m_failure = failure;
    if (failure) {
        self->m_loadState = LoadState::failed;
        self->m_settlements.clear();
    } else {
        self->m_loadState = LoadState::loaded;
        self->m_settlements = rows;
    }
    self->render();
}

// Draws the page from the members alone: loading, failed, empty, or one card for each settlement.
// It starts by removing the old cards, whichever state follows.
void FinanceSettlementsScreen::render()
{
    Kit::clearLayout(m_list);
    // Both maps refer to widgets of the list just cleared, so they are emptied along with it. A
    // deduction answer that arrives afterwards then finds no host and draws nothing.
    m_cards.clear();
    m_deductionHosts.clear();
    // Keeps the floating button above the pages it overlaps.
    m_newSettlement->raise();
    const QSize hint = m_newSettlement->sizeHint();
    // Places the button 24 pixels from the right and bottom edges. On a screen of 800 by 600 with
    // a hint 180 wide, x is 800 - 180 - 24 = 596 and y is 600 - 52 - 24 = 524.
    m_newSettlement->setGeometry(width() - hint.width() - 24, height() - 52 - 24, hint.width(), 52);
    if (m_loadState == LoadState::loading) {
        m_pages->showLoading();
        return;
    }
    if (m_loadState == LoadState::failed) {
        QPointer<FinanceSettlementsScreen> self(this);
        // The failure page keeps the retry handler, so the handler holds a guarded pointer and
        // does nothing once the screen is gone.
        m_pages->showFailure(QString(), FinanceErrors::classifyLoad(m_failure),
                             [self] {
                                 if (self)
                                     self->refresh();
                             });
        return;
    }
    if (m_settlements.isEmpty()) {
        m_pages->showEmpty({QStringLiteral("payments"), QStringLiteral("No settlements yet"),
                            QStringLiteral("Create one from a received batch."), QString(), {}});
        return;
    }
    m_pages->showContent();
    for (const QVariantMap &settlement : std::as_const(m_settlements))
        m_list->addWidget(buildCard(settlement, m_listHost));
    // Takes the space left over, so a few cards stay at the top instead of spreading over the
    // height.
    m_list->addStretch(1);
}

// Builds one card: a header that can be pressed, and below it a body with the deduction lines and
// the action buttons. It also registers the card under its id and starts the read of its lines if
// this load has not done so yet.
QWidget *FinanceSettlementsScreen::buildCard(const QVariantMap &settlement, QWidget *parent)
{
    const QString id = SR::settlementId(settlement);
    const QString status = SR::status(settlement);
    QFrame *card = Kit::card(parent, QStringLiteral("settlementCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    card->setProperty("settlementId", id);
    auto *column = Kit::column(card, {0, 0, 0, 0}, 0);

    // Made before the header because the header's press handler needs a pointer to it. The order
    // on screen comes from the layout, where the header is added first.
    auto *body = new QWidget(card);
    body->setObjectName(QStringLiteral("settlementCardBody"));
    QPointer<QWidget> bodyGuard(body);
    // Each press flips the body between shown and hidden. The choice is kept only in the widget,
    // so a rebuilt card is open again.
    auto *header = new PressableFrame(
        [bodyGuard] {
            if (bodyGuard)
                bodyGuard->setVisible(!bodyGuard->isVisible());
        },
        card);
    header->setObjectName(QStringLiteral("settlementCardHeader"));
    auto *row = Kit::row(header, {14, 12, 14, 12}, 12);
    const bool paid = status == QLatin1String("paid");
    auto *icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("settlementStatusIcon"));
    icon->setProperty("icon", SR::statusIcon(status));
    icon->setPixmap(ShellIcon::pixmap(SR::statusIcon(status), 24, paid ? QColor(AppTheme::Palette::green500) : QColor(AppTheme::Palette::green700)));
    row->addWidget(icon);
    auto *texts = Kit::column(nullptr, 2);
    QLabel *title = Kit::text(SR::title(settlement), {15, 700, AppTheme::Palette::slate900}, header, Kit::TextLook::plain);
    title->setObjectName(QStringLiteral("settlementTitle"));
    texts->addWidget(title);
    QLabel *subtitle = Kit::text(SR::subtitle(settlement), {12, 500, AppTheme::Palette::slate500}, header, Kit::TextLook::plain);
    // The status and the net amount as the backend returns them.
    AppTheme::setVerbatim(subtitle);
    subtitle->setObjectName(QStringLiteral("settlementSubtitle"));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto *chevron = new QLabel(header);
    chevron->setPixmap(ShellIcon::pixmap(QStringLiteral("chevron_down"), 18, QColor(AppTheme::Palette::slate400)));
    row->addWidget(chevron);
    column->addWidget(header);

    auto *inner = Kit::column(body, {14, 0, 14, 12}, 8);
    auto *lines = new QWidget(body);
    lines->setObjectName(QStringLiteral("deductionLines"));
    // The id is put on the widget as a property as well, so the lines can be matched to their
    // settlement from outside.
    lines->setProperty("settlementId", id);
    new QVBoxLayout(lines);
    lines->layout()->setContentsMargins(0, 0, 0, 0);
    lines->layout()->setSpacing(4);
    inner->addWidget(lines);
    m_cards.insert(id, card);
    // Must come before renderDeductions() is called, as that method finds the widget to fill
    // through this map.
    m_deductionHosts.insert(id, lines);
    // The status alone decides which buttons appear. A status without actions gets no button row
    // at all.
    const QList<SR::Action> actions = SR::actions(status);
    if (!actions.isEmpty()) {
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QPointer<FinanceSettlementsScreen> self(this);
        for (SR::Action action : actions) {
            auto *button = new QPushButton(SR::actionLabel(action), body);
            button->setObjectName(settlementActionName(action));
            button->setStyleSheet(Kit::compactButtonStyle(action == SR::Action::approve || action == SR::Action::pay));
            // The settlement is captured by value: a later reload replaces m_settlements, and a
            // reference into that list would then dangle.
            connect(button, &QPushButton::clicked, this, [self, settlement, action] {
                if (!self)
                    return;
                switch (action) {
                case SR::Action::applyCredit: self->applyPolicyDeductions(settlement); break;
                case SR::Action::adjust: self->requestAdjustment(settlement); break;
                case SR::Action::approve: self->approveSettlement(settlement); break;
                case SR::Action::pay: self->paySettlement(settlement); break;
                }
            });
            buttons->addWidget(button);
        }
        inner->addLayout(buttons);
    }
    column->addWidget(body);
    body->setVisible(true);
    // The lines are read once for this card of this list load.
    if (!m_deductions.contains(id)) {
        // The empty optional marks the lines as being read. It is stored before loadDeductions()
        // starts, because that task may finish without suspending, and storing the mark afterwards
        // would overwrite the lines it had just delivered.
        m_deductions.insert(id, std::nullopt);
        loadDeductions(id, m_generation);
    }
    // Draws whatever is known by now: the progress bar while the read runs, or the lines if they
    // have already arrived.
    renderDeductions(id);
    return card;
}

// Reads one card's lines and redraws only that card. The id and the generation are by-value
// parameters, so they outlast the call from buildCard(), which does not wait for the task.
QCoro::Task<> FinanceSettlementsScreen::loadDeductions(QString settlementId, quint64 generation)
{
    QPointer<FinanceSettlementsScreen> self(this);
    AppState *state = m_state;
    QList<QVariantMap> lines;
    try {
        lines = co_await state->loadSettlementDeductionLines(settlementId);
    } catch (...) {
        // A failed read shows as the card's empty text.
        lines.clear();
    }
    // An answer for an older load is thrown away. Otherwise it would put old lines into the map
    // that reload() has cleared, and could replace newer ones.
    if (!self || generation != self->m_generation)
        co_return;
    self->m_deductions.insert(settlementId, lines);
    self->renderDeductions(settlementId);
}

// Fills a card's line area from m_deductions in one of three forms: a progress bar while nothing
// has been read, a sentence when the read gave no lines, or one row for each line. The area is
// cleared first, so the method can be called repeatedly for the same card.
void FinanceSettlementsScreen::renderDeductions(const QString &settlementId)
{
    // Null when no card with this id is on screen, as happens while the list itself is loading.
    QWidget *host = m_deductionHosts.value(settlementId);
    if (!host)
        return;
    Kit::clearLayout(host->layout());
    // A missing entry and one still being read both give an empty optional here, so both show the
    // progress bar. A finished read without lines gives a list that exists but is empty.
    const std::optional<QList<QVariantMap>> lines = m_deductions.value(settlementId);
    if (!lines) {
        auto *bar = new QProgressBar(host);
        bar->setObjectName(QStringLiteral("deductionProgress"));
        // A minimum and maximum of 0 make Qt show a moving busy indicator, as the share already
        // done is not known.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        host->layout()->addWidget(bar);
        return;
    }
    if (lines->isEmpty()) {
        QLabel *none = Kit::text(QStringLiteral("No policy-scoped agrovert deductions applied yet."),
                                 {12, 400, AppTheme::Palette::slate500}, host, Kit::TextLook::plain);
        none->setObjectName(QStringLiteral("noDeductionsText"));
        host->layout()->addWidget(none);
        return;
    }
    for (const QVariantMap &line : *lines) {
        auto *entry = new QWidget(host);
        entry->setObjectName(QStringLiteral("deductionLine"));
        auto *row = Kit::row(entry, {0, 2, 0, 2});
        auto *texts = Kit::column(nullptr, 0);
        QLabel *title = Kit::text(SR::deductionTitle(line), {13, 600, AppTheme::Palette::slate900}, entry, Kit::TextLook::plain);
        title->setObjectName(QStringLiteral("deductionTitle"));
        texts->addWidget(title);
        QLabel *subtitle = Kit::text(SR::deductionSubtitle(line), {11, 400, AppTheme::Palette::slate500}, entry, Kit::TextLook::plain);
        subtitle->setObjectName(QStringLiteral("deductionSubtitle"));
        AppTheme::setVerbatim(subtitle);
        texts->addWidget(subtitle);
        // The stretch gives the texts the free width and pushes the amount to the right edge.
        row->addLayout(texts, 1);
        QLabel *amount = Kit::text(SR::deductionAmount(line), {13, 700, AppTheme::Palette::slate900}, entry, Kit::TextLook::plain);
        amount->setObjectName(QStringLiteral("deductionAmount"));
        AppTheme::setVerbatim(amount);
        row->addWidget(amount);
        host->layout()->addWidget(entry);
    }
}

// Looks up the payment object of a settlement and makes it on the first request; a later request
// with the same id gets the same object. The map holds pointers, so the returned reference stays
// valid when further entries make the map grow.
SettlementPayment &FinanceSettlementsScreen::paymentOf(const QString &settlementId)
{
    std::shared_ptr<SettlementPayment> &payment = m_payments[settlementId];
    if (!payment)
        payment = std::make_shared<SettlementPayment>(settlementId);
    return *payment;
}

// ---- Actions ----

void FinanceSettlementsScreen::createSettlement()
{
    runCreate();
}

// Opens the create dialog once there is something to choose from. It needs at least one contract
// and one eligible batch and reports the missing one in that order, so the dialog is never built
// with an empty combo box.
QCoro::Task<> FinanceSettlementsScreen::runCreate()
{
    QPointer<FinanceSettlementsScreen> self(this);
    // Waits for the contract read that reload() started; a press made early simply takes longer to
    // open the dialog.
    const std::optional<QList<QVariantMap>> settled = co_await m_contracts->settled();
    // The user may have moved to another page during the wait. A hidden screen then opens neither
    // a dialog nor a message.
    if (!self || !self->isVisible())
        co_return;
    // Every loaded contract is offered, active or not: the backend judges the pricing.
    const QList<QVariantMap> contracts = settled.value_or(QList<QVariantMap>());
    // A failed contract read was turned into an empty list above, so it ends with this same
    // message.
    if (contracts.isEmpty()) {
        showFinanceError(self, QStringLiteral("Create an active purchase contract first."));
        co_return;
    }
    // Taken from the batches AppState holds at this moment, without a new read.
    const QStringList batches = SR::eligibleBatchIds(self->m_state->batchList);
    if (batches.isEmpty()) {
        showFinanceError(self, QStringLiteral("There are no received batches eligible to price."));
        co_return;
    }
    QStringList contractIds;
    // The combo stores contract ids and shows contract codes; this map leads from one to the
    // other.
    QHash<QString, QString> contractLabels;
    for (const QVariantMap &contract : contracts) {
        const QString id = SR::contractId(contract);
        contractIds.append(id);
        contractLabels.insert(id, SR::raw(contract.value(QStringLiteral("contract_code"))));
    }
    AppState *state = self->m_state;
    ResponsiveModal::BodyBuilder builder = [self, state, batches, contractIds, contractLabels](ResponsiveModal *modal) -> QWidget * {
        SettlementForm form = settlementForm(QStringLiteral("Create"), QStringLiteral("createSettlementButton"));
        Kit::LabelledCombo batch = Kit::labelledCombo(form.body, QStringLiteral("batchChoice"), QStringLiteral("Received batch"),
                                                    batches, [](const QString &code) { return code; }, batches.first());
        Kit::LabelledCombo contract = Kit::labelledCombo(
            form.body, QStringLiteral("contractChoice"), QStringLiteral("Contract"), contractIds,
            [contractLabels](const QString &code) { return contractLabels.value(code); }, contractIds.first());
        form.fields->addWidget(batch.box);
        form.fields->addWidget(contract.box);
        QPointer<QComboBox> batchCombo(batch.combo);
        QPointer<QComboBox> contractCombo(contract.combo);
        auto prepare = [=]() -> std::optional<SettlementCall> {
            // The fields are held through guarded pointers, and without them there is nothing to
            // read, so no call is made.
            if (!batchCombo || !contractCombo)
                return std::nullopt;
            const QString batchId = Kit::comboValue(batchCombo);
            const QString contractId = Kit::comboValue(contractCombo);
            // The call captures the chosen values, not the combo boxes, so it no longer needs the
            // dialog once it has started.
            return [state, batchId, contractId]() -> QCoro::Task<> { co_await state->createProvisionalBatchSettlement(batchId, contractId); };
        };
        return wireSettlementForm(form, modal, prepare, refreshSettlements(self));
    };
    DesktopModalHelper::open(self, builder, FinanceQueuePage::dialogOptions(QStringLiteral("Create provisional settlement"),
                                                                   QStringLiteral("request_quote")));
}

// Takes one of two ways. An ordinary settlement is marked payable at once, while a buyer sale
// first asks for the buyer's invoice number, because its call needs that number as well as the id.
void FinanceSettlementsScreen::approveSettlement(const QVariantMap &settlement)
{
    if (!SR::isBuyerSale(settlement)) {
        runApprove(settlement);
        return;
    }
    QPointer<FinanceSettlementsScreen> self(this);
    AppState *state = m_state;
    // Only the id is taken along, since the reference to the settlement does not outlive this
    // method and the dialog does.
    const QString id = SR::settlementId(settlement);
    ResponsiveModal::BodyBuilder builder = [self, state, id](ResponsiveModal *modal) -> QWidget * {
        SettlementForm form = settlementForm(QStringLiteral("Approve"), QStringLiteral("approveBuyerSaleButton"));
        Kit::LabelledEdit invoice = Kit::labelledEdit(form.body, QStringLiteral("invoiceField"),
                                                    QStringLiteral("Buyer invoice number"), QString());
        form.fields->addWidget(invoice.box);
        QPointer<QLineEdit> field(invoice.edit);
        auto prepare = [=]() -> std::optional<SettlementCall> {
            if (!field)
                return std::nullopt;
            const QString number = field->text();
            return [state, number, id]() -> QCoro::Task<> { co_await state->approveBuyerSaleSettlement(number, id); };
        };
        return wireSettlementForm(form, modal, prepare, refreshSettlements(self));
    };
    DesktopModalHelper::open(this, builder, FinanceQueuePage::dialogOptions(QStringLiteral("Approve buyer-sale settlement"),
                                                                   QStringLiteral("fact_check")));
}

// Approves without a dialog, so a failure is shown on the screen itself. The settlement is a
// by-value parameter because the caller does not wait for the task.
QCoro::Task<> FinanceSettlementsScreen::runApprove(QVariantMap settlement)
{
    QPointer<FinanceSettlementsScreen> self(this);
    AppState *state = m_state;
    const QString id = SR::settlementId(settlement);
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await state->markBatchSettlementPayable(id);
    });
    // Both outcomes below use the screen, so nothing is shown or reloaded when it closed during
    // the call.
    if (!self)
        co_return;
    if (failure) {
        showFinanceError(self, failure);
        co_return;
    }
    // Reads the list again, so the card gets its new status and the actions that go with it.
    self->refresh();
}

void FinanceSettlementsScreen::paySettlement(const QVariantMap &settlement)
{
    QPointer<FinanceSettlementsScreen> self(this);
    AppState *state = m_state;
    const QString id = SR::settlementId(settlement);
    SettlementPayment payment = paymentOf(id);
    ResponsiveModal::BodyBuilder builder = [self, state, payment](ResponsiveModal *modal) -> QWidget * {
        SettlementForm form = settlementForm(QStringLiteral("Record payment"), QStringLiteral("recordPaymentButton"));
        Kit::LabelledCombo method = financeChoiceCombo(form.body, QStringLiteral("paymentMethodChoice"),
                                                       QStringLiteral("Payment method"), SR::paymentMethods(), QStringLiteral("mpesa"));
        Kit::LabelledEdit reference = Kit::labelledEdit(form.body, QStringLiteral("paymentReferenceField"),
                                                      QStringLiteral("Payment reference"), QString());
        form.fields->addWidget(method.box);
        form.fields->addWidget(reference.box);
        QPointer<QComboBox> methodCombo(method.combo);
        QPointer<QLineEdit> field(reference.edit);
        auto prepare = [=]() -> std::optional<SettlementCall> {
            if (!methodCombo || !field)
                return std::nullopt;
            // Method and reference are read when the button is pressed and passed on as plain
            // values, so later edits in the dialog do not change a request already under way.
            const QString methodValue = Kit::comboValue(methodCombo);
            const QString referenceText = field->text();
            return [state, payment, methodValue, referenceText]() -> QCoro::Task<> {
                SettlementPayment shared = payment;
                co_await shared.submit(state, methodValue, referenceText);
            };
        };
        return wireSettlementForm(form, modal, prepare, refreshSettlements(self));
    };
    DesktopModalHelper::open(this, builder, FinanceQueuePage::dialogOptions(QStringLiteral("Record payment"), QStringLiteral("payments")));
}

// Asks for a type, an amount and a reason, and sends them as a request. Input that is not ready
// stops in `prepare`, which then returns no call, so the button never enters its busy state.
void FinanceSettlementsScreen::requestAdjustment(const QVariantMap &settlement)
{
    QPointer<FinanceSettlementsScreen> self(this);
    AppState *state = m_state;
    const QString id = SR::settlementId(settlement);
    ResponsiveModal::BodyBuilder builder = [self, state, id](ResponsiveModal *modal) -> QWidget * {
        SettlementForm form = settlementForm(QStringLiteral("Request"), QStringLiteral("requestAdjustmentButton"));
        Kit::LabelledCombo type = financeChoiceCombo(form.body, QStringLiteral("adjustmentTypeChoice"),
                                                     QStringLiteral("Adjustment type"), SR::adjustmentTypes(), QStringLiteral("levy"));
        Kit::LabelledEdit amount = Kit::labelledEdit(form.body, QStringLiteral("deductionAmountField"),
                                                   QStringLiteral("Deduction amount (KES)"), QString());
        // Only a hint for on-screen keyboards: it does not stop other characters from being typed,
        // so the text is still parsed when the button is pressed.
        amount.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        auto *reasonLabel = Kit::text(QStringLiteral("Reason"), {13, 600, AppTheme::Palette::slate600}, form.body, Kit::TextLook::plain);
        auto *reason = new QPlainTextEdit(form.body);
        reason->setObjectName(QStringLiteral("adjustmentReasonField"));
        // Room for two lines of text plus 24 pixels for the frame and margins. With a line spacing
        // of 17 the height is 17 * 2 + 24 = 58.
        reason->setFixedHeight(reason->fontMetrics().lineSpacing() * 2 + 24);
        form.fields->addWidget(type.box);
        form.fields->addWidget(amount.box);
        form.fields->addWidget(reasonLabel);
        form.fields->addWidget(reason);
        QPointer<QComboBox> typeCombo(type.combo);
        QPointer<QLineEdit> amountField(amount.edit);
        QPointer<QPlainTextEdit> reasonField(reason);
        auto prepare = [=]() -> std::optional<SettlementCall> {
            if (!typeCombo || !amountField || !reasonField)
                return std::nullopt;
            // Empty when the text does not give a usable amount. The length of the reason is
            // measured without outer spaces, so " ok " counts as 2 and is refused, while the text
            // that is sent keeps its spaces.
            const std::optional<Money> value = SR::adjustmentAmount(amountField->text());
            const QString reasonText = reasonField->toPlainText();
            // Nothing is sent, and the dialog stays as it is, until the form holds a
            // positive amount and a reason of at least three characters.
            if (!value || reasonText.trimmed().size() < 3)
                return std::nullopt;
            const QString typeValue = Kit::comboValue(typeCombo);
            const Money deduction = *value;
            return [state, typeValue, reasonText, id, deduction]() -> QCoro::Task<> { co_await state->requestDuvevoRettlementAdjustment(typeValue, reasonText, id, deduction); };
        };
        // Unlike the other dialogs, success shows a notice and does not reload the list, because
        // the request still has to be approved by finance.
        return wireSettlementForm(form, modal, prepare, [self] {
            if (self)
                Kit::colouredNotice(self, QStringLiteral("Adjustment request submitted for finance approval."), AppTheme::Color::successText);
        });
    };
    DesktopModalHelper::open(this, builder, FinanceQueuePage::dialogOptions(QStringLiteral("Request settlement adjustment"),
                                                                   QStringLiteral("price_check")));
}

void FinanceSettlementsScreen::applyPolicyDeductions(const QVariantMap &settlement)
{
    runApplyDeductions(settlement);
}

// Applies the credit deductions directly from the card's button, without a dialog, so both the
// result and a failure are shown on the screen.
QCoro::Task<> FinanceSettlementsScreen::runApplyDeductions(QVariantMap settlement)
{
    QPointer<FinanceSettlementsScreen> self(this);
    AppState *state = m_state;
    const QString id = SR::settlementId(settlement);
    Money applied;
    // The same prefix on every press: the backend applies a settlement's deductions once.
    const QString prefix = QStringLiteral("settlement:") + id;
    // This form of failureOf() also takes a place for the result: `applied` receives the amount
    // when the call succeeds. It is read only after the failure check.
    const std::exception_ptr failure = co_await Awaited::failureOf(state->applyPolicyCreditDeductions(prefix, id), applied);
    if (!self)
        co_return;
    if (failure) {
        showFinanceError(self, failure);
        co_return;
    }
    // The amount as the backend gave it.
    Kit::colouredNotice(self, QStringLiteral("Applied KES ") + applied.toString()
                                  + QStringLiteral(" in policy-scoped agrovert deductions."), AppTheme::Color::successText);
    // Rebuilds the cards and reads their deduction lines again, so the amounts just applied appear
    // on the settlement.
    self->refresh();
}
