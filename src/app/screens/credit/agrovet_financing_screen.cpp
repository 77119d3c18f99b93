/*
 * Shows a farmer's credit as a column of cards: balances, policy orders, settlement deductions and
 * legacy records. startLoads() resets the three remote sections and starts a coroutine for each,
 * which stores its rows or its failure in m_sections and calls rebuild(). rebuild() replaces the
 * whole body from m_sections and the app state, and a change of the app state leads there too, so
 * the builders need no code to update existing widgets. m_generation ties a load to the start it
 * belongs to, so a late result of an earlier one is dropped. Refresh, Retry and a submitted
 * dispute go through reloadRemoteSections(), which brings the app state up to date before loading.
 */
#include "screens/credit/agrovet_financing_screen.h"

#include "l10n/money_format.h"
#include "l10n/user_error_text.h"
#include "screens/credit/credit_ledger_rules.h"
#include "services/app_state.h"
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_errors.h"
#include "services/operating_currency.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"
#include "widgets/modal_dialog.h"
#include "widgets/pill_label.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace {

namespace CLR = CreditLedgerRules;

const QColor kLedgerInk(AppTheme::Palette::slate900);
const QColor kLedgerMuted(AppTheme::Palette::slate500);
const QColor kLedgerGreen(AppTheme::Palette::green700);
constexpr int kLedgerMaxWidth = 1040;
// Cuts the cards of policy orders and of deductions; balances and legacy records are listed in
// full.
constexpr int kLedgerSectionLimit = 20;

QFrame *ledgerCard(QWidget *parent, const QString &name)
{
    // The name serves as object name and as selector, so the border stays on this frame and does
    // not reach its children. It is filled in after sheet() has replaced the palette names. The
    // section builders cast the card's layout to QVBoxLayout, so it must stay a column.
    auto *card = Kit::styledFrame(parent, name, AppTheme::sheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid %slate200; border-radius: 14px; }")).arg(name));
    Kit::column(card, {16, 14, 16, 14}, 8);
    return card;
}

QProgressBar *ledgerProgress(QWidget *parent, const QString &name)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(name);
    // A range from 0 to 0 makes Qt show a busy bar without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    return bar;
}

// A label on the left and a figure on the right.
QHBoxLayout *ledgerFigureRow(QWidget *parent, const QString &label, const QString &value, const QString &name)
{
    // The caption takes the spare width, which pushes the figure to the right edge.
    auto *row = new QHBoxLayout;
    QLabel *caption = Kit::text(label, {13, 500, kLedgerMuted}, parent, Kit::TextLook::measured);
    caption->setObjectName(name + QStringLiteral("Label"));
    row->addWidget(caption, 1);
    QLabel *figure = Kit::text(value, {13, 700, kLedgerInk}, parent, Kit::TextLook::measured);
    figure->setObjectName(name);
    figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(figure);
    return row;
}

} // namespace

AgrovetFinancingScreen::DisputeReasonPrompt &AgrovetFinancingScreen::disputeReasonPrompt()
{
    // The static is handed out by reference, so assigning through it replaces the prompt for the
    // whole process, for example by one that answers without a dialog. It starts as
    // askDisputeReason().
    static DisputeReasonPrompt prompt = &AgrovetFinancingScreen::askDisputeReason;
    return prompt;
}

QCoro::Task<std::optional<QString>> AgrovetFinancingScreen::askDisputeReason(QWidget *context)
{
    // No value means that nothing was submitted: there was no widget to open on, or the dialog
    // closed in another way than by Submit. A submitted text comes back as typed and may be empty;
    // disputeDeduction() trims and checks it.
    if (!context)
        co_return std::nullopt;
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Dispute deduction"),
                                                                       QStringLiteral("warning"), 480);
    // A dialog at every width, left by "Cancel" or "Submit".
    options.alwaysDialog = true;
    options.closeButton = false;
    auto *dialog = new ModalDialog(context, options);
    dialog->setObjectName(QStringLiteral("creditDisputeDialog"));
    auto *layout = Kit::column(dialog, {24, 4, 24, 0}, 10);
    layout->addWidget(
        Kit::text(QStringLiteral("Why is this deduction incorrect?"), {13, 500, kLedgerMuted}, dialog, Kit::TextLook::measured));
    auto *reason = new QPlainTextEdit(dialog);
    reason->setObjectName(QStringLiteral("creditDisputeReason"));
    // Room for three lines of text plus 28 pixels: a line spacing of 17 gives 79.
    reason->setFixedHeight(reason->fontMetrics().lineSpacing() * 3 + 28);
    layout->addWidget(reason);
    // Once a reason is typed, a press beside the dialog or Escape no longer closes it.
    QObject::connect(reason, &QPlainTextEdit::textChanged, dialog, [dialog] {
        // Set in the options and also on the modal if there is one, since an open modal has to be
        // told directly. This goes one way: emptying the text again does not make the dialog
        // dismissible, but both buttons still close it.
        dialog->options().isDismissible = false;
        if (ResponsiveModal *modal = dialog->modal())
            modal->setDismissible(false);
    });
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("creditDisputeCancel"));
    AppTheme::setRole(cancel, AppTheme::Role::textButton);
    auto *submit = new QPushButton(QStringLiteral("Submit"), dialog);
    submit->setObjectName(QStringLiteral("creditDisputeSubmit"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &ModalDialog::reject);
    QObject::connect(submit, &QPushButton::clicked, dialog, &ModalDialog::accept);
    layout->addWidget(ModalLook::actionRow({cancel, submit}, nullptr, dialog));
    // The reason is kept as the dialog closes: it deletes itself once closed.
    auto typed = std::make_shared<QString>();
    // Handler and coroutine share the string, so it outlives the editor. Reading the editor after
    // the wait instead could touch a deleted widget. The connection has to exist before the dialog
    // opens.
    QObject::connect(dialog, &ModalDialog::accepted, dialog, [typed, reason] { *typed = reason->toPlainText(); });
    dialog->open();
    // The coroutine is suspended here while the event loop runs on, so the screen behind can be
    // rebuilt or deleted before the answer arrives.
    const int result = co_await ModalDialog::waitFor(dialog);
    if (result != ModalDialog::Accepted)
        co_return std::nullopt;
    co_return *typed;
}

AgrovetFinancingScreen::AgrovetFinancingScreen(AppState &state, bool embeddedInWorkstation, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embeddedInWorkstation)
{
    setObjectName(QStringLiteral("agrovetFinancingScreen"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#agrovetFinancingScreen { background: %slate50; }")));
    // Must come before the listener and the loads, because rebuild() puts the body into
    // m_contentLayout, which is made here.
    buildChrome();
    // The callback captures this screen, so the destructor has to remove it by the id kept here.
    m_listener = m_state.addListener([this] { rebuild(); });
    // Started without waiting: the policy credit refresh and the reconciliation notify
    // when done; the sections load meanwhile.
    m_state.refreshFarmerPolicyCredit();
    m_state.reconcileInputCreditLogsWithPolicyOrders();
    startLoads();
}

AgrovetFinancingScreen::~AgrovetFinancingScreen()
{
    // Without this a later change of the app state would call into a deleted screen. The state is
    // held by reference and used here, so it must outlive the screen.
    m_state.removeListener(m_listener);
}

const AgrovetFinancingScreen::Section &AgrovetFinancingScreen::section(SectionId id) const
{
    // The numeric value of a SectionId is its index in m_sections, so the enum and the array must
    // stay in step.
    return m_sections[int(id)];
}

QString AgrovetFinancingScreen::money(double amount, int decimals) const
{
    // An amount that gives no Money is shown as a default Money instead of failing. Callers pass 2
    // decimals for the legacy total and the record costs, 0 for limits and deductions.
    return L10n::formatOperatingMoney(m_state, Money::fromDouble(amount).value_or(Money()), decimals);
}

void AgrovetFinancingScreen::buildChrome()
{
    // Runs once; later changes replace m_body inside m_content, so the scroll area and the bar
    // survive a rebuild.
    auto *root = Kit::column(this, {0, 0, 0, 0}, 0);
    // Embedded, the screen has no bar and so no refresh button of its own; Retry and a submitted
    // dispute still reload it.
    if (!m_embedded) {
        auto *bar = Kit::styledFrame(this, QStringLiteral("creditLedgerAppBar"), AppTheme::sheet(QStringLiteral("QFrame#creditLedgerAppBar { background: %green700; }")));
        auto *row = Kit::row(bar, {16, 10, 8, 10});
        row->addWidget(Kit::text(QStringLiteral("My Credit Ledger"), {19, 800, Qt::white}, bar, Kit::TextLook::measured), 1);
        auto *refresh = new QToolButton(bar);
        refresh->setObjectName(QStringLiteral("creditLedgerRefresh"));
        refresh->setToolTip(QStringLiteral("Refresh ledger"));
        refresh->setIcon(ShellIcon::icon(QStringLiteral("refresh"), 22, Qt::white));
        refresh->setIconSize(QSize(22, 22));
        refresh->setAutoRaise(true);
        refresh->setCursor(Qt::PointingHandCursor);
        // The returned task is dropped: a QCoro task starts at once and runs on without its
        // handle.
        connect(refresh, &QToolButton::clicked, this, [this] { reloadRemoteSections(); });
        row->addWidget(refresh);
        root->addWidget(bar);
    }
    auto *scroll = Kit::scrollArea(this, QStringLiteral("creditLedgerScroll"), Kit::Scrolling::vertical);
    auto *outer = new QWidget(scroll);
    // Lets the background of the screen show through. The rule has no selector and so applies to
    // child widgets as well, which is why the cards set their background by object name.
    outer->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *centre = Kit::row(outer, {16, 16, 16, 24});
    m_content = new QWidget(outer);
    m_content->setObjectName(QStringLiteral("creditLedgerContent"));
    m_content->setMaximumWidth(kLedgerMaxWidth);
    m_contentLayout = Kit::column(m_content, {0, 0, 0, 0});
    // Centred and at most kLedgerMaxWidth wide: the side stretches take what is left.
    centre->addStretch(1);
    // With 1368 pixels inside the margins the content stops at 1040 and the sides share 328, 164
    // each. With 768 the weights 1, 1000 and 1 leave the sides under a pixel each.
    centre->addWidget(m_content, 1000);
    centre->addStretch(1);
    scroll->setWidget(outer);
    root->addWidget(scroll, 1);
}

void AgrovetFinancingScreen::startLoads()
{
    // Raised before anything else, so loads still running become outdated at once: if this start
    // is number 5, a result of number 4 arriving later is dropped in loadSection().
    const int generation = ++m_generation;
    for (Section &section : m_sections)
        section = Section{};
    // Draws the reset sections first, so rows of the previous load are gone before new ones
    // arrive.
    rebuild();
    // The three loads are not awaited one after the other: they run side by side, and a failure in
    // one leaves the other two alone.
    loadSection(SectionId::scopedBalances, generation);
    loadSection(SectionId::policyOrders, generation);
    loadSection(SectionId::deductionLines, generation);
}

QCoro::Task<> AgrovetFinancingScreen::loadSection(SectionId id, int generation)
{
    // The screen can be deleted while a read is suspended. The pointer then turns null, and no
    // member may be touched after the wait until it has been checked.
    QPointer<AgrovetFinancingScreen> self(this);
    AppState &state = m_state;
    QList<QVariantMap> rows;
    std::exception_ptr failure;
    try {
        switch (id) {
        case SectionId::scopedBalances: rows = co_await state.loadScopedCreditBalances(); break;
        case SectionId::policyOrders: rows = co_await state.loadFarmerPolicyFinancingRecords(); break;
        case SectionId::deductionLines: rows = co_await state.loadFarmerDeductionLines(); break;
        }
    } catch (...) {
        // Kept rather than passed on, because the section shows it. The rows stay empty in this
        // case, as the assignment did not happen.
        failure = std::current_exception();
    }
    // A later reload replaced this load, or the screen went: nothing to show.
    if (!self || generation != self->m_generation)
        co_return;
    Section &section = self->m_sections[int(id)];
    section.loading = false;
    section.rows = std::move(rows);
    // The optional is set on failure alone: one holding a null pointer would still count as an
    // error in addSectionWait().
    if (failure)
        section.error = failure;
    self->rebuild();
}

QCoro::Task<> AgrovetFinancingScreen::reloadRemoteSections()
{
    QPointer<AgrovetFinancingScreen> self(this);
    // Taken before the first wait, so the second call below does not read m_state through a screen
    // that may be gone by then.
    AppState &state = m_state;
    // One after the other, and the sections are loaded after both, so they are read from the state
    // these calls leave. Until startLoads() resets them, the sections keep the rows they have.
    co_await state.reconcileInputCreditLogsWithPolicyOrders();
    co_await state.refreshFarmerPolicyCredit();
    if (self)
        self->startLoads();
}

// The line is taken by value so that it lives in the coroutine. A rebuild while the dialog is open
// deletes the button and the handler that passed it, and a reference into them would dangle.
QCoro::Task<> AgrovetFinancingScreen::disputeDeduction(QVariantMap line)
{
    QPointer<AgrovetFinancingScreen> self(this);
    // Called through the replaceable prompt. A cancelled dialog ends the dispute without a
    // message, as does a screen that closed meanwhile.
    const std::optional<QString> typed = co_await disputeReasonPrompt()(this);
    if (!self || !typed)
        co_return;
    const QString reason = typed->trimmed();
    // Measured after trimming, so three characters have to be more than blanks: " ok " counts as 2
    // and is not sent.
    if (reason.size() < 3)
        co_return;
    const QString lineId = line.value(QStringLiteral("line_id")).toString();
    // Gives the exception back as a value, null when the call went through, so the check for a
    // deleted screen comes first in both cases.
    const std::exception_ptr failure = co_await Awaited::failureOf(self->m_state.openCreditDeductionDispute(lineId, reason));
    if (!self)
        co_return;
    if (failure) {
        // The list is left as it is after a failure, so the same line can be disputed again.
        AppSnackBar::showColoured(self, FinanceErrors::errorText(failure), QColor(AppTheme::Palette::red600).rgb());
        co_return;
    }
    AppSnackBar::showColoured(self, QStringLiteral("Dispute submitted. Only this amount is held pending review."),
                              QColor(AppTheme::Palette::green700).rgb(), std::chrono::milliseconds(4000));
    // Loads the lines again, so status and Dispute button follow what is now recorded.
    co_await self->reloadRemoteSections();
}

void AgrovetFinancingScreen::rebuild()
{
    // There is no body yet on the first call. Later calls can come from a button inside the old
    // body, so it must not be deleted on the spot.
    if (m_body) {
        // Out of view and out of the tree at once; deleted once its events are done.
        m_body->hide();
        // Leaving the parent also takes the old body out of m_contentLayout, so the layout holds
        // one body at a time.
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_body = new QWidget(m_content);
    m_body->setObjectName(QStringLiteral("creditLedgerBody"));
    auto *layout = Kit::column(m_body, {0, 0, 0, 0}, 16);
    layout->addWidget(buildScopedBalancesCard(m_body));
    layout->addWidget(buildPolicyOrdersSection(m_body));
    layout->addWidget(buildDeductionLinesSection(m_body));
    // Comes from the app state and not from a section, so this part has neither a progress bar nor
    // an error card.
    const QVariantList legacy = m_state.legacyInputCreditLogs();
    auto *header = new QHBoxLayout;
    header->addWidget(Kit::text(QStringLiteral("Legacy credit records"), {16, 800, kLedgerInk}, m_body, Kit::TextLook::measured),
                      1);
    auto *count = new PillLabel(CLR::recordCount(legacy.size()), kLedgerGreen, QColor(AppTheme::Palette::green100), 11, m_body);
    count->setObjectName(QStringLiteral("creditLedgerLegacyCount"));
    header->addWidget(count);
    layout->addLayout(header);
    layout->addWidget(buildLedgerList(m_body));
    // Takes the spare height, so short content stays at the top instead of being spread out.
    layout->addStretch(1);
    m_contentLayout->addWidget(m_body);
    // A widget created under a parent that is already visible starts hidden, which is the case at
    // each rebuild after the screen was first shown.
    m_body->show();
}

QWidget *AgrovetFinancingScreen::buildQueryError(QWidget *parent, const std::optional<std::exception_ptr> &error, const QString &name)
{
    // The name is the stem for the object names of the message and of the Retry button, so it
    // should differ from section to section.
    auto *card = Kit::styledFrame(parent, name, AppTheme::sheet(QStringLiteral("QFrame#%1 { background: %red50; border: 1px solid %red200; border-radius: 12px; }")).arg(name));
    auto *layout = Kit::row(card, {12, 10, 12, 10});
    auto *icon = new QLabel(card);
    icon->setPixmap(ShellIcon::pixmap(QStringLiteral("error"), 22, QColor(AppTheme::Palette::red600)));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(
        Kit::text(QStringLiteral("Could not load this section"), {13, 700, QColor(AppTheme::Palette::red800)}, card, Kit::TextLook::measured));
    // A failure written for people reads as written (without a leading "Exception:"); a
    // technical one as its classification words it.
    const std::exception_ptr failure = error.value_or(std::exception_ptr());
    // value_or() has its argument computed beforehand, so loadMessage() also runs when a readable
    // sentence exists. A missing exception takes the other branch, since neither call would have
    // anything to read.
    const QString text = failure ? UserErrorText::readableSentence(failure).value_or(
                                       UserErrorText::loadMessage(failure, QStringLiteral("Credit ledger")))
                                 : CLR::displayMessage(failure);
    QLabel *message = Kit::text(CLR::displayMessage(text), {12, 400, QColor(AppTheme::Palette::red900)}, card, Kit::TextLook::measured);
    message->setObjectName(name + QStringLiteral("Message"));
    texts->addWidget(message);
    layout->addLayout(texts, 1);
    QPushButton *retry = Kit::outlineButton(QStringLiteral("Retry"), QColor(AppTheme::Palette::red600), card);
    retry->setObjectName(name + QStringLiteral("Retry"));
    retry->setIcon(ShellIcon::icon(QStringLiteral("refresh"), 16, QColor(AppTheme::Palette::red600)));
    // Reloads all three sections, not just the one that failed.
    connect(retry, &QPushButton::clicked, this, [this] { reloadRemoteSections(); });
    layout->addWidget(retry, 0, Qt::AlignVCenter);
    return card;
}

bool AgrovetFinancingScreen::addSectionWait(QWidget *card, const Section &shown, const QString &name)
{
    // Returns true when the section has no result to show and the card got a progress bar or an
    // error instead; the caller then returns the card as it stands. False means the rows are
    // loaded, though there may be none. Loading is tested first and so hides an error. The cast
    // relies on the column made by ledgerCard().
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    if (shown.loading)
        layout->addWidget(ledgerProgress(card, name + QStringLiteral("Progress")));
    else if (shown.error)
        layout->addWidget(buildQueryError(card, shown.error, name + QStringLiteral("Error")));
    else
        return false;
    return true;
}

QWidget *AgrovetFinancingScreen::buildScopedBalancesCard(QWidget *parent)
{
    QFrame *card = ledgerCard(parent, QStringLiteral("creditLedgerBalances"));
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    layout->addWidget(Kit::text(QStringLiteral("Credit balances"), {16, 800, kLedgerInk}, card, Kit::TextLook::measured));
    // Added before the wait is checked: this total is in the app state, so it stays readable while
    // the balances load and after they failed.
    layout->addLayout(ledgerFigureRow(card, QStringLiteral("Legacy total outstanding"), money(m_state.outstandingInputCredit, 2),
                                      QStringLiteral("creditLedgerLegacyOutstanding")));
    const Section &balances = section(SectionId::scopedBalances);
    if (addSectionWait(card, balances, QStringLiteral("creditLedgerBalances")))
        return card;
    // Returns before the limits below, so in policy credit mode they too are left out when no
    // scoped balance exists.
    if (balances.rows.isEmpty()) {
        QLabel *none = Kit::text(QStringLiteral("No cooperative-scoped credit limits yet."), {13, 400, kLedgerMuted}, card,
                                 Kit::TextLook::measured);
        none->setObjectName(QStringLiteral("creditLedgerNoScoped"));
        layout->addWidget(none);
        return card;
    }
    // Makes a new line at each call, because a widget can have one place in a layout and two
    // dividers may be needed.
    const auto divider = [card] {
        auto *line = new QFrame(card);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate200;")));
        return line;
    };
    layout->addWidget(divider());
    layout->addWidget(
        Kit::text(QStringLiteral("Per-cooperative scoped limits"), {13, 700, kLedgerInk}, card, Kit::TextLook::measured));
    // These figures come from the app state, not from the loaded rows, and are added in policy
    // credit mode alone.
    if (m_state.policyCreditMode) {
        layout->addLayout(ledgerFigureRow(card, QStringLiteral("Your assigned limit (cooperative)"),
                                          money(m_state.calculatedCreditLimit().toDouble(), 0),
                                          QStringLiteral("creditLedgerAssignedLimit")));
        const double ceiling = m_state.cooperativePolicyCreditCeiling().toDouble();
        // Whether the ceiling gets a line of its own is decided from the ceiling and the assigned
        // limit together.
        if (CLR::showsSeasonCeiling(ceiling, m_state.cooperativeAssignedCreditLimit().toDouble()))
            layout->addLayout(ledgerFigureRow(card, QStringLiteral("Season policy ceiling"), money(ceiling, 0),
                                              QStringLiteral("creditLedgerSeasonCeiling")));
        layout->addLayout(ledgerFigureRow(card, QStringLiteral("Available to spend"),
                                          money(m_state.availableCreditLimit().toDouble(), 0),
                                          QStringLiteral("creditLedgerAvailable")));
        layout->addWidget(divider());
    }
    // A row for season "S1" with 1200 used of 5000 reads "S1 • ", the organisation's label and,
    // when frozen, " (frozen)", with 1200 / 5000 at the right, both as money without decimals. A
    // missing amount reads as 0.
    for (const QVariantMap &row : balances.rows) {
        QString left = row.value(QStringLiteral("season")).toString() + QStringLiteral(" • ")
                       + CLR::organisationLabel(row.value(QStringLiteral("organization_id")).toString());
        if (row.value(QStringLiteral("is_frozen")).toBool())
            left += QStringLiteral(" (frozen)");
        const QString right = money(row.value(QStringLiteral("utilized_credit_amount")).toDouble(), 0) + QStringLiteral(" / ")
                              + money(row.value(QStringLiteral("max_credit_amount")).toDouble(), 0);
        layout->addLayout(ledgerFigureRow(card, left, right, QStringLiteral("creditLedgerScopedRow")));
    }
    return card;
}

QWidget *AgrovetFinancingScreen::buildPolicyOrdersSection(QWidget *parent)
{
    QFrame *card = ledgerCard(parent, QStringLiteral("creditLedgerPolicyOrders"));
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    const Section &orders = section(SectionId::policyOrders);
    auto *header = new QHBoxLayout;
    header->addWidget(
        Kit::text(QStringLiteral("Cooperative policy orders"), {16, 800, kLedgerInk}, card, Kit::TextLook::measured), 1);
    // Shown once the rows are there, so no count of zero appears while loading or after a failure.
    if (!orders.loading && !orders.error) {
        QLabel *count = Kit::text(CLR::orderCount(orders.rows.size()), {12, 600, kLedgerMuted}, card, Kit::TextLook::measured);
        count->setObjectName(QStringLiteral("creditLedgerPolicyCount"));
        header->addWidget(count);
    }
    layout->addLayout(header);
    if (addSectionWait(card, orders, QStringLiteral("creditLedgerPolicy")))
        return card;
    if (orders.rows.isEmpty())
        layout->addWidget(Kit::text(QStringLiteral("Policy-scoped agrovert orders will appear here after checkout."),
                                    {13, 400, kLedgerMuted}, card, Kit::TextLook::measured));
    // The count above covers the full list while the cards stop at the limit: 35 orders are
    // counted as 35 and show the first 20. A shorter list is taken whole, as mid() stops at its
    // end. Each order is first turned into the form of a ledger log, so one card builder serves
    // both orders and legacy records.
    for (const QVariantMap &order : orders.rows.mid(0, kLedgerSectionLimit))
        layout->addWidget(buildCreditRecordCard(card, CooperativePolicyService::farmerPolicyFinancingToLedgerLog(order), true));
    return card;
}

QWidget *AgrovetFinancingScreen::buildDeductionLinesSection(QWidget *parent)
{
    QFrame *card = ledgerCard(parent, QStringLiteral("creditLedgerDeductions"));
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    layout->addWidget(Kit::text(QStringLiteral("Settlement deductions"), {16, 800, kLedgerInk}, card, Kit::TextLook::measured));
    layout->addWidget(
        Kit::text(QStringLiteral("Agrovert credit taken from your produce payouts. Dispute a specific line if incorrect."),
                  {12, 400, kLedgerMuted}, card, Kit::TextLook::measured));
    const Section &lines = section(SectionId::deductionLines);
    // Title and explanation are already in the card here, so they stay visible while loading and
    // on failure.
    if (addSectionWait(card, lines, QStringLiteral("creditLedgerDeductions")))
        return card;
    if (lines.rows.isEmpty()) {
        layout->addWidget(Kit::text(QStringLiteral("No settlement deductions applied yet."), {13, 400, kLedgerMuted}, card,
                                    Kit::TextLook::measured));
        return card;
    }
    // Takes the lines in the order they were loaded and stops after the first 20.
    for (const QVariantMap &line : lines.rows.mid(0, kLedgerSectionLimit)) {
        auto *tile = Kit::styledFrame(card, QStringLiteral("creditLedgerDeductionLine"), AppTheme::sheet(QStringLiteral("QFrame#creditLedgerDeductionLine { background: %slate50; border-radius: 10px; }")));
        auto *row = Kit::row(tile, {12, 8, 12, 8});
        auto *texts = new QVBoxLayout;
        texts->addWidget(Kit::text(CLR::deductionTitle(line), {13, 700, kLedgerInk}, tile, Kit::TextLook::measured));
        texts->addWidget(Kit::text(CLR::deductionStatus(line) + QStringLiteral(" · settlement ")
                                       + CLR::settlementLabel(line.value(QStringLiteral("settlement_id")).toString()),
                                   {12, 400, kLedgerMuted}, tile, Kit::TextLook::measured));
        row->addLayout(texts, 1);
        auto *side = new QVBoxLayout;
        QLabel *amount = Kit::text(money(line.value(QStringLiteral("applied_amount")).toDouble(), 0), {13, 800, kLedgerInk}, tile,
                                   Kit::TextLook::measured);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        side->addWidget(amount);
        // The rule looks at the line itself, so lines with and without the button can stand side
        // by side.
        if (CLR::canDispute(line)) {
            QPushButton *dispute = Kit::outlineButton(QStringLiteral("Dispute"), QColor(AppTheme::Palette::red600), tile);
            dispute->setObjectName(QStringLiteral("creditLedgerDispute"));
            // The handler holds its own copy of the line, since `line` refers to a list that goes
            // away when this method ends.
            connect(dispute, &QPushButton::clicked, this, [this, line] { disputeDeduction(line); });
            side->addWidget(dispute, 0, Qt::AlignRight);
        }
        row->addLayout(side);
        layout->addWidget(tile);
    }
    return card;
}

QWidget *AgrovetFinancingScreen::buildLedgerList(QWidget *parent)
{
    const QVariantList records = m_state.legacyInputCreditLogs();
    auto *list = new QWidget(parent);
    list->setObjectName(QStringLiteral("creditLedgerLegacyList"));
    auto *layout = Kit::column(list, {0, 0, 0, 0}, 10);
    // An empty list gets an icon and a hint under the same object name, so the widget can be found
    // in both cases.
    if (records.isEmpty()) {
        auto *icon = new QLabel(list);
        icon->setPixmap(ShellIcon::pixmap(QStringLiteral("request_quote"), 44, QColor(AppTheme::Palette::slate400)));
        icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(icon);
        QLabel *title =
            Kit::text(QStringLiteral("No legacy store credit records"), {14, 700, kLedgerInk}, list, Kit::TextLook::measured);
        title->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
        QLabel *hint =
            Kit::text(QStringLiteral("Non-cooperative store credit appears here. Cooperative policy orders are listed above."),
                      {12, 400, kLedgerMuted}, list, Kit::TextLook::measured);
        hint->setAlignment(Qt::AlignCenter);
        layout->addWidget(hint);
        return list;
    }
    // No limit here: one card per record. The false selects the store look and a subtitle without
    // the season.
    for (const QVariant &record : records)
        layout->addWidget(buildCreditRecordCard(list, record.toMap(), false));
    return list;
}

// Builds the card for both kinds of record. showSeason stands for a cooperative policy order: it
// selects the bank icon on green instead of the store icon on orange, and is handed on to the
// subtitle rule.
QWidget *AgrovetFinancingScreen::buildCreditRecordCard(QWidget *parent, const QVariantMap &record, bool showSeason)
{
    auto *card = Kit::styledFrame(parent, QStringLiteral("creditLedgerRecord"), AppTheme::sheet(QStringLiteral("QFrame#creditLedgerRecord { background: white; border: 1px solid %slate200; border-radius: 12px; }")));
    auto *row = Kit::row(card, {12, 10, 12, 10}, 12);
    auto *badge = new QLabel(card);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(ShellIcon::pixmap(showSeason ? QStringLiteral("account_balance") : QStringLiteral("store"), 20,
                                       showSeason ? kLedgerGreen : QColor(AppTheme::Palette::amber600)));
    badge->setStyleSheet(showSeason ? AppTheme::sheet(QStringLiteral("background: %green100; border-radius: 10px;"))
                                    : AppTheme::sheet(QStringLiteral("background: %orange100; border-radius: 10px;")));
    row->addWidget(badge, 0, Qt::AlignTop);
    // Made without a widget, because it becomes part of the card's row further down; its labels
    // have the card as parent from the start.
    auto *texts = Kit::column(nullptr, 3);
    QLabel *title = Kit::text(CLR::recordTitle(record), {14, 700, kLedgerInk}, card, Kit::TextLook::measured);
    title->setObjectName(QStringLiteral("creditLedgerRecordTitle"));
    texts->addWidget(title);
    texts->addWidget(Kit::text(CLR::recordSubtitle(record, showSeason), {12, 400, kLedgerMuted}, card, Kit::TextLook::measured));
    const QString pickup = CLR::recordPickupLine(record);
    // An empty line means there is no pickup to tell of, and the icon is left out with it.
    if (!pickup.isEmpty()) {
        auto *line = new QHBoxLayout;
        auto *icon = new QLabel(card);
        icon->setPixmap(ShellIcon::pixmap(QStringLiteral("sms"), 14, kLedgerGreen));
        line->addWidget(icon);
        QLabel *code = Kit::text(pickup, {12, 600, kLedgerGreen}, card, Kit::TextLook::measured);
        code->setObjectName(QStringLiteral("creditLedgerPickupLine"));
        line->addWidget(code, 1);
        texts->addLayout(line);
    }
    const QVariant notes = record.value(QStringLiteral("adjustment_notes"));
    // The type is checked as well as the content, so a null, a number or a map under this key
    // gives no pill.
    if (notes.typeId() == QMetaType::QString && !notes.toString().isEmpty()) {
        auto *partial = new PillLabel(QStringLiteral("Partial Pickup: ") + notes.toString(), QColor(AppTheme::Palette::amber700), QColor(AppTheme::Palette::amber100), 11, card);
        partial->setObjectName(QStringLiteral("creditLedgerPartialPickup"));
        texts->addWidget(partial, 0, Qt::AlignLeft);
    }
    row->addLayout(texts, 1);
    auto *side = new QVBoxLayout;
    QVariant amount = record.value(QStringLiteral("cost"));
    // `total_cost` stands in when `cost` is missing or null: no cost and a total of 450 shows 450
    // with two decimals. A cost of 0 is a value and is kept. With neither present the figure is 0.
    if (amount.isNull())
        amount = record.value(QStringLiteral("total_cost"));
    QLabel *figure = Kit::text(money(amount.toDouble(), 2), {14, 800, kLedgerInk}, card, Kit::TextLook::measured);
    figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    side->addWidget(figure);
    const CLR::StatusPill pill = CLR::approvalStatusPill(record.value(QStringLiteral("approval_status")).toString());
    auto *status = new PillLabel(pill.label, pill.text, pill.background, 11, card, PillLabel::Colours::asNamed);
    status->setObjectName(QStringLiteral("creditLedgerRecordStatus"));
    side->addWidget(status, 0, Qt::AlignRight);
    // Keeps amount and status at the top when the texts beside them are taller.
    side->addStretch(1);
    row->addLayout(side);
    return card;
}
