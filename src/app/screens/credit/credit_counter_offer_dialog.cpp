/*
 * Lets a reviewer change the quantities of a credit request line by line and save the result as a
 * counter-offer. openFor shows the dialog, waits until it is destroyed and returns the updated
 * request, or nothing when no save went through. loadLines fetches the lines asynchronously; from
 * then on user actions change m_lines, m_applying or m_error, and refresh redraws the widgets from
 * those members. m_cards runs parallel to m_lines, with the same index for a line and its card.
 * loadLines and apply hold a QPointer to the dialog and check it after their awaits, since the
 * dialog may be gone by then.
 */
#include "screens/credit/credit_counter_offer_dialog.h"

#include "l10n/money_format.h"
#include "services/app_state.h"
#include "services/auth/shared_completion.h"
#include "services/credit/app_state_credit.h"
#include "services/credit/credit_operations_support.h"
#include "services/finance/finance_values.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>


#include <algorithm>
#include <memory>

namespace {

namespace FV = FinanceValues;
namespace COR = CreditCounterOffer;

const QColor kOfferInk(AppTheme::Palette::slate900);
const QColor kOfferMuted(AppTheme::Palette::slate500);
const QColor kOfferGreen(AppTheme::Palette::green700);
const QColor kOfferAmber(AppTheme::Palette::amber700);
const QColor kOfferRed(AppTheme::Palette::red600);
const QColor kOfferDisabled(AppTheme::Palette::slate400);

// Page indexes in m_pages. buildChrome inserts the pages in this order and refresh chooses between
// them by m_loadingLines, so the numbers and the insert order have to change together.
constexpr int kOfferLoadingPage = 0;
constexpr int kOfferContentPage = 1;

// Takes the first key that gives a non-empty text, "id" before "request_id": with an empty "id"
// and "request_id" set to "R7" the result is "R7". When neither has text the id is empty, and
// callers get no other sign of it.
QString counterOfferIdOf(const QVariantMap &request)
{
    for (const char *key : {"id", "request_id"}) {
        const QString id = FV::trimmedOrEmpty(request.value(QLatin1String(key)));
        if (!id.isEmpty())
            return id;
    }
    return {};
}

// The button is created without an icon. Its icon name is kept in the "kvStepIcon" property, from
// which refresh draws the icon in the ink or the disabled colour, so a new button needs a refresh
// before it looks complete.
QToolButton *counterOfferStepButton(const QString &icon, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(38, 38);
    button->setIconSize(QSize(18, 18));
    button->setProperty("kvStepIcon", icon);
    button->setStyleSheet(AppTheme::sheet(QStringLiteral("QToolButton { border: 1px solid %slate300; border-radius: 10px; background: white; }"
                                         "QToolButton:disabled { background: %slate100; border-color: %slate200; }")));
    return button;
}

ResponsiveModalOptions counterOfferOptions()
{
    ResponsiveModalOptions options;
    // No lines are loaded at this point, so the title is the one for a count of 0; refresh sets it
    // again with the real count.
    options.title = COR::title(0);
    options.titleIcon = QStringLiteral("tune");
    // A dialog at every width: the window's width less 32, between 300 and 440, and 78 %
    // of the window's height tall.
    options.alwaysDialog = true;
    options.desktopMaxWidth = 440;
    options.dialogWindowMargin = 32;
    options.dialogMinWidth = 300;
    options.desktopMaxHeight = 0.78;
    options.dialogFullHeight = true;
    options.expandBody = false;
    return options;
}

} // namespace

// The order of the calls matters: refresh and loadLines write to widgets that buildChrome creates.
// loadLines is a coroutine that starts at once and runs up to its first wait inside this
// constructor; its task is not kept, and the rest runs when the lines arrive.
CreditCounterOfferDialog::CreditCounterOfferDialog(AppState &state, QVariantMap request, QString requestId,
                                                   bool cooperativeFinanceReview, OnApplied onApplied, QWidget *context)
    : ModalDialog(context, counterOfferOptions())
    , m_state(state)
    , m_request(std::move(request))
    , m_requestId(std::move(requestId))
    , m_cooperativeFinanceReview(cooperativeFinanceReview)
    , m_onApplied(std::move(onApplied))
{
    setObjectName(QStringLiteral("creditCounterOfferDialog"));
    buildChrome();
    refresh();
    loadLines();
}

// Destruction, not closing, is what ends the wait in openFor. A dialog that was created without a
// relay has nothing to finish.
CreditCounterOfferDialog::~CreditCounterOfferDialog()
{
    // Queued: the wait in openFor resumes after the destruction, never inside it.
    if (m_closedRelay)
        QMetaObject::invokeMethod(m_closedRelay.data(), &SharedCompletion::finish, Qt::QueuedConnection);
}

// Works on its own copy of the request, so the caller's map stays as it was and the offer is found
// only in the returned one.
QVariantMap CreditCounterOfferDialog::requestAfterSave(QVariantMap request, const QList<QVariantMap> &lines, Money total,
                                                       const QString &note)
{
    AppStateCredit::applyCounterOfferToRequest(request, lines, total, note);
    return request;
}

QCoro::Task<std::optional<QVariantMap>> CreditCounterOfferDialog::openFor(QWidget *parent, AppState &state,
                                                                       QVariantMap request, bool cooperativeFinanceReview)
{
    // Shared between this coroutine and the callback stored in the dialog. It stays empty unless
    // apply reports a successful save, which is how a cancelled dialog ends up returning nothing.
    auto outcome = std::make_shared<std::optional<QVariantMap>>();
    const QString requestId = counterOfferIdOf(request);
    auto *dialog = new CreditCounterOfferDialog(
        state, request, requestId, cooperativeFinanceReview,
        [outcome, request](const QList<QVariantMap> &lines, Money total, const QString &note) {
            *outcome = requestAfterSave(request, lines, total, note);
        },
        parent);
    // The relay belongs to this wait, not to the dialog: it outlives the dialog and is
    // finished right after it is gone, so the wait below ends however the dialog ends
    // (closed, or taken down with its parent), and never inside a destruction.
    const auto relay = std::make_unique<SharedCompletion>();
    // Set before the dialog opens, so that the destructor finds the relay however early the dialog
    // goes away.
    dialog->m_closedRelay = relay.get();
    dialog->open();
    // open() does not block, so the wait happens here. apply runs the callback before it accepts
    // the dialog, so the outcome is already filled in when this resumes after a save.
    co_await relay->wait();
    co_return *outcome;
}

// Builds the parts that stay for the dialog's whole life and leaves most texts empty for refresh
// to fill. The line cards are not made here: they go into m_cardsLayout once the lines are known.
void CreditCounterOfferDialog::buildChrome()
{
    auto *root = Kit::column(this, {sideMargin(), 0, sideMargin(), 4}, 12);

    m_pages = new QStackedWidget(this);
    auto *loading = new QWidget(m_pages);
    loading->setObjectName(QStringLiteral("counterOfferLoading"));
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new BusySpinner(32, kOfferGreen, loading), 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    m_pages->insertWidget(kOfferLoadingPage, loading);

    // The lines, totals and note scroll in the modal's body; the actions stay under it.
    auto *content = new QWidget(m_pages);
    content->setObjectName(QStringLiteral("counterOfferContent"));
    auto *column = Kit::column(content, {0, 0, 0, 0}, 12);
    m_intro = Kit::text(QString(), {13, 500, kOfferMuted}, content, Kit::TextLook::measured);
    m_intro->setObjectName(QStringLiteral("counterOfferIntro"));
    column->addWidget(m_intro);
    m_cardsLayout = Kit::column(nullptr, 10);
    column->addLayout(m_cardsLayout);

    auto *totals = Kit::styledFrame(content, QStringLiteral("counterOfferTotals"), AppTheme::sheet(QStringLiteral("QFrame#counterOfferTotals { background: %green50; border: 1px solid %green200;"
                                         " border-radius: 12px; }")));
    auto *totalsLayout = new QGridLayout(totals);
    totalsLayout->setContentsMargins(14, 12, 14, 12);
    totalsLayout->setHorizontalSpacing(12);
    totalsLayout->setVerticalSpacing(8);
    totalsLayout->setColumnStretch(0, 1);
    totalsLayout->addWidget(Kit::text(QStringLiteral("Original total"), {13, 600, kOfferMuted}, totals, Kit::TextLook::measured),
                            0, 0);
    m_originalTotal = Kit::text(QString(), {13, 600, kOfferMuted}, totals, Kit::TextLook::measured);
    m_originalTotal->setObjectName(QStringLiteral("counterOfferOriginalTotal"));
    m_originalTotal->setWordWrap(false);
    // Kept as the untouched base style. refresh derives the struck-through style from it on each
    // run, so the line-through can be taken off again and does not pile up in the sheet.
    m_originalPlainStyle = m_originalTotal->styleSheet();
    totalsLayout->addWidget(m_originalTotal, 0, 1, Qt::AlignRight);
    m_offeredLabel = Kit::text(QString(), {14, 700, kOfferInk}, totals, Kit::TextLook::measured);
    m_offeredLabel->setObjectName(QStringLiteral("counterOfferOfferedLabel"));
    totalsLayout->addWidget(m_offeredLabel, 1, 0);
    m_offeredTotal = Kit::text(QString(), {16, 800, kOfferGreen}, totals, Kit::TextLook::measured);
    m_offeredTotal->setObjectName(QStringLiteral("counterOfferOfferedTotal"));
    m_offeredTotal->setWordWrap(false);
    totalsLayout->addWidget(m_offeredTotal, 1, 1, Qt::AlignRight);
    column->addWidget(totals);

    column->addWidget(Kit::text(QStringLiteral("Counter-offer note"), {13, 700, kOfferInk}, content, Kit::TextLook::measured));
    m_note = new QPlainTextEdit(content);
    m_note->setObjectName(QStringLiteral("counterOfferNote"));
    m_note->setPlaceholderText(QStringLiteral("e.g. Partial stock — adjusted quantities per line"));
    // Filled in before textChanged is connected. The other way round, the request's existing notes
    // would count as an edit and the dialog could no longer be dismissed by a press beside it.
    m_note->setPlainText(FV::textOr(m_request.value(QStringLiteral("notes")), QString()));
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] { keepEntered(); });
    // Room for two lines of text plus 22 pixels for the frame and padding: a line spacing of 17
    // gives a height of 56.
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 2 + 22);
    m_note->setStyleSheet(AppTheme::sheet(QStringLiteral("QPlainTextEdit { border: 1px solid %slate300; border-radius: 10px; padding: 4px;"
                                         " background: white; font-size: 13px; }"
                                         "QPlainTextEdit:disabled { background: %slate50; color: %slate400; }")));
    column->addWidget(m_note);
    m_errorLabel = Kit::text(QString(), {13, 600, kOfferRed}, content, Kit::TextLook::measured);
    m_errorLabel->setObjectName(QStringLiteral("counterOfferError"));
    column->addWidget(m_errorLabel);
    column->addStretch(1);
    m_pages->insertWidget(kOfferContentPage, content);
    root->addWidget(m_pages, 1);

    m_actions = new QWidget(this);
    m_cancel = Kit::outlineButton(QStringLiteral("Cancel"), kOfferMuted, m_actions);
    m_cancel->setObjectName(QStringLiteral("counterOfferCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &CreditCounterOfferDialog::reject);
    m_apply = Kit::solidButton(QStringLiteral("Apply counter-offer"), m_actions);
    m_apply->setObjectName(QStringLiteral("counterOfferApply"));
    auto *applyLayout = Kit::row(m_apply, {14, 0, 0, 0});
    // Drawn on the disabled button while saving, which keeps its full width.
    m_apply->setMinimumWidth(m_apply->sizeHint().width() + 20);
    m_applySpinner = new BusySpinner(16, kOfferMuted, m_apply);
    m_applySpinner->setObjectName(QStringLiteral("counterOfferApplySpinner"));
    applyLayout->addWidget(m_applySpinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
    applyLayout->addStretch(1);
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });
    m_actions->setObjectName(QStringLiteral("counterOfferActions"));
    ResponsiveModal::markActions(m_actions);
    root->addWidget(m_actions);
    // m_actions has no layout yet, so this first call gets past the early return in layoutActions
    // and places the two buttons.
    layoutActions();
}

// Repeats the width rule of counterOfferOptions (window less 32, held between 300 and 440), so the
// two sets of numbers must stay equal. A window of 412 gives a dialog of 380, and 380 - 40 = 340
// keeps the buttons side by side; at 411 the result is 339 and they stack. A window of 320 would
// give 288, is raised to 300, and stacks.
bool CreditCounterOfferDialog::actionsStacked(int windowWidth)
{
    const int dialogWidth = std::clamp(windowWidth - 32, 300, 440);
    return dialogWidth - 40 < 340;
}

// Arranges the same two buttons in a row or a column. It is called on every resize, so it returns
// early when the arrangement already fits.
void CreditCounterOfferDialog::layoutActions()
{
    const QWidget *window = context() ? context()->window() : nullptr;
    // Without a context widget a window width of 390 is assumed. That gives 358 - 40 = 318, so the
    // buttons are stacked.
    const bool stacked = actionsStacked(window ? window->width() : 390);
    if (m_actions->layout() && stacked == m_actionsStacked)
        return;
    m_actionsStacked = stacked;
    // A widget holds one layout at a time, so the old one has to go before the new one is
    // installed. Deleting a layout leaves its widgets alive: both buttons remain children of
    // m_actions and are added again below. On the first call there is no layout and the delete
    // does nothing.
    delete m_actions->layout();
    QBoxLayout *layout = stacked ? static_cast<QBoxLayout *>(new QVBoxLayout(m_actions))
                                 : static_cast<QBoxLayout *>(new QHBoxLayout(m_actions));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Stacked, the main action comes first, on top; side by side, it stands at the right edge with
    // Cancel at the left.
    if (stacked) {
        layout->addWidget(m_apply);
        layout->addWidget(m_cancel);
    } else {
        layout->addWidget(m_cancel);
        layout->addStretch(1);
        layout->addWidget(m_apply);
    }
}

void CreditCounterOfferDialog::resizeEvent(QResizeEvent *event)
{
    ModalDialog::resizeEvent(event);
    // The choice depends on the width of the context's window, not on the size in the event.
    layoutActions();
}

void CreditCounterOfferDialog::reject()
{
    // Nothing closes the dialog while a save is in flight.
    if (m_applying)
        return;
    ModalDialog::reject();
}

// Empties the dialog, shows the loading page, fetches the lines and then builds a card for each.
// Apply stays disabled throughout, because refresh ties it to m_loadingLines.
QCoro::Task<> CreditCounterOfferDialog::loadLines()
{
    m_loadingLines = true;
    m_error.reset();
    m_lines.clear();
    buildLineCards();
    refresh();
    QPointer<CreditCounterOfferDialog> self(this);
    AppState &state = m_state;
    // This copy and the state reference live in the coroutine, so they can be used during the wait
    // without reaching through a dialog that may have been destroyed.
    const QVariantMap request = m_request;
    QList<QVariantMap> lines = co_await state.fetchOperatorCreditRequestCartLines(request);
    if (!self)
        co_return;
    // A request without cart lines is still editable: a single line made from the request itself
    // takes their place.
    if (lines.isEmpty())
        lines.append(COR::singleLineOf(request));
    m_lines = COR::populateLines(lines, state.operatorProducts());
    m_loadingLines = false;
    // m_lines must be set first, because the cards are built from it. The refresh has to follow,
    // since new cards have no total, frame style or step icons yet.
    buildLineCards();
    refresh();
}

// Replaces the whole set of cards. Hiding and unparenting the old frames takes them out of the
// layout at once, while their deletion waits for the event loop. m_cards holds plain pointers, so
// it is cleared before the new cards are appended.
void CreditCounterOfferDialog::buildLineCards()
{
    for (const LineCard &card : std::as_const(m_cards)) {
        card.frame->hide();
        card.frame->setParent(nullptr);
        card.frame->deleteLater();
    }
    m_cards.clear();
    for (int i = 0; i < m_lines.size(); ++i)
        m_cardsLayout->addWidget(buildLineCard(i));
}

// Appends its card to m_cards itself, so it has to be called in index order, starting from an
// empty list; otherwise cards and lines no longer match. The signal handlers capture the index,
// not the line, and look the line up again when they run.
QFrame *CreditCounterOfferDialog::buildLineCard(int index)
{
    const CounterOfferLineItem &line = m_lines.at(index);
    LineCard card;
    card.frame = new QFrame(m_intro->parentWidget());
    // The index makes the name unique, and refresh uses that name in its style selector, so that
    // the card's border and background stay off the labels inside, which are frames too.
    card.frame->setObjectName(QStringLiteral("counterOfferLine%1").arg(index));
    auto *layout = Kit::column(card.frame, {12, 10, 12, 10}, 8);

    auto *top = Kit::row(nullptr, 10);
    top->addWidget(AppIcon::label(COR::categoryIcon(line.category), 22, kOfferGreen, card.frame), 0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 2);
    QLabel *name = Kit::text(line.name, {14, 700, kOfferInk}, card.frame, Kit::TextLook::measured);
    name->setObjectName(QStringLiteral("counterOfferLineName"));
    texts->addWidget(name);
    card.removed = Kit::text(QStringLiteral("Removed"), {12, 700, kOfferRed}, card.frame, Kit::TextLook::measured);
    card.removed->setObjectName(QStringLiteral("counterOfferLineRemoved"));
    texts->addWidget(card.removed);
    QLabel *requested = Kit::text(COR::requestedText(line), {12, 500, kOfferMuted}, card.frame, Kit::TextLook::measured);
    requested->setObjectName(QStringLiteral("counterOfferLineRequested"));
    texts->addWidget(requested);
    top->addLayout(texts, 1);
    layout->addLayout(top);

    auto *bottom = Kit::row(nullptr, 6);
    card.minus = counterOfferStepButton(QStringLiteral("remove"), QStringLiteral("counterOfferMinus"), card.frame);
    card.field = new QLineEdit(line.fieldText(), card.frame);
    card.field->setObjectName(QStringLiteral("counterOfferQuantity"));
    card.field->setAlignment(Qt::AlignCenter);
    card.field->setFixedSize(64, 38);
    card.field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    card.field->setStyleSheet(AppTheme::sheet(QStringLiteral("QLineEdit { border: 1px solid %slate300; border-radius: 10px; font-size: 14px;"
                                             " font-weight: 700; background: white; min-height: 0px; padding: 0px 4px; }"
                                             "QLineEdit:disabled { background: %slate100; color: %slate400; }")));
    card.plus = counterOfferStepButton(QStringLiteral("add"), QStringLiteral("counterOfferPlus"), card.frame);
    connect(card.minus, &QToolButton::clicked, this, [this, index] { stepQuantity(index, -1); });
    connect(card.plus, &QToolButton::clicked, this, [this, index] { stepQuantity(index, 1); });
    // textEdited fires for the user's typing but not for setText, so the text written by
    // stepQuantity does not come back through fieldEdited.
    connect(card.field, &QLineEdit::textEdited, this, [this, index](const QString &text) { fieldEdited(index, text); });
    bottom->addWidget(card.minus);
    bottom->addWidget(card.field);
    bottom->addWidget(card.plus);
    card.total = Kit::text(QString(), {13, 700, kOfferGreen}, card.frame, Kit::TextLook::measured);
    card.total->setObjectName(QStringLiteral("counterOfferLineTotal"));
    card.total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(card.total, 1);
    layout->addLayout(bottom);

    m_cards.append(card);
    return card.frame;
}

// Moves the quantity by one whole unit, counted from the line's effective quantity: plus on a line
// at 3 asks for 4. setQuantity may refuse the new value, and then the field keeps its text.
void CreditCounterOfferDialog::stepQuantity(int index, int delta)
{
    if (m_applying || index >= m_lines.size())
        return;
    CounterOfferLineItem &line = m_lines[index];
    keepEntered();
    if (line.setQuantity(line.effectiveQuantity() + Money::fromWhole(delta))) {
        QLineEdit *field = m_cards.at(index).field;
        field->setText(line.fieldText());
        field->setCursorPosition(int(line.fieldText().size()));
    }
    refresh();
}

// Stores the typed text in the line first, because the quantity is then worked out from that
// stored text. Neither this nor refresh writes back into the field, so half-typed input and the
// cursor are left alone.
void CreditCounterOfferDialog::fieldEdited(int index, const QString &text)
{
    if (index >= m_lines.size())
        return;
    CounterOfferLineItem &line = m_lines[index];
    line.setFieldText(text);
    line.syncQuantityFromController();
    keepEntered();
    refresh();
}

// Works in one direction: setting a quantity back to its old value does not make the dialog
// dismissible again. The option is changed as well as the modal, which may be null.
void CreditCounterOfferDialog::keepEntered()
{
    // Once the reviewer changed something, a press beside the dialog or Escape no longer
    // closes it: only "Cancel" and the close button leave what was entered.
    options().isDismissible = false;
    if (modal())
        modal()->setDismissible(false);
}

// Brings the widgets in line with the members and changes no line itself, so it can be called
// after any change. The quantity fields are the exception: their text is left to the code that
// edits it.
void CreditCounterOfferDialog::refresh()
{
    setTitle(COR::title(m_lines.size()));
    m_intro->setText(COR::introText(m_lines.size()));
    m_pages->setCurrentIndex(m_loadingLines ? kOfferLoadingPage : kOfferContentPage);

    // Checks both lists, so that cards without a line, or lines without a card, are passed over.
    for (int i = 0; i < m_cards.size() && i < m_lines.size(); ++i) {
        const CounterOfferLineItem &line = m_lines.at(i);
        const LineCard &card = m_cards.at(i);
        const bool removed = line.isRemoved();
        card.removed->setVisible(removed);
        card.frame->setStyleSheet(
            QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                .arg(card.frame->objectName(), removed ? AppTheme::sheet(QStringLiteral("%slate100")) : AppTheme::sheet(QStringLiteral("%white")),
                     removed ? AppTheme::sheet(QStringLiteral("%slate400")) : AppTheme::sheet(QStringLiteral("%slate200"))));
        // The effect is created once and then kept while the line stays removed. Setting it to
        // null when the line comes back also deletes it, since the frame owns its effect.
        if (removed) {
            if (!card.frame->graphicsEffect()) {
                auto *fade = new QGraphicsOpacityEffect(card.frame);
                fade->setOpacity(0.55);
                card.frame->setGraphicsEffect(fade);
            }
        } else if (card.frame->graphicsEffect()) {
            card.frame->setGraphicsEffect(nullptr);
        }
        card.total->setText(QStringLiteral("Line total: ") + formatKes(line.lineTotal(), 0));
        // Swaps only the colour inside the existing style and keeps its font settings.
        // QColor::name() writes the "#rrggbb" form that the pattern looks for, so the next refresh
        // finds the colour again.
        card.total->setStyleSheet(card.total->styleSheet().replace(
            QRegularExpression(QStringLiteral("color: #[0-9a-fA-F]{6}")),
            QStringLiteral("color: ") + (line.isReduced() ? kOfferAmber : kOfferGreen).name()));
        card.total->setProperty("kvReduced", line.isReduced());
        const QColor step = m_applying ? kOfferDisabled : kOfferInk;
        // The icons are drawn anew because their colour is part of the picture and does not follow
        // the enabled state by itself.
        for (QToolButton *button : {card.minus, card.plus}) {
            button->setEnabled(!m_applying);
            button->setIcon(AppIcon::icon(button->property("kvStepIcon").toString(), 18, step));
        }
        card.field->setEnabled(!m_applying);
    }

    // The original total is struck through once the offer differs from it: an offer of the
    // same amount strikes out nothing, since nothing was changed.
    const Money original = COR::originalTotal(m_request, m_lines);
    const bool struck = COR::offerChangesTotal(m_request, m_lines);
    m_originalTotal->setText(formatKes(original, 0));
    m_originalTotal->setProperty("kvStruck", struck);
    QFont originalFont = m_originalTotal->font();
    originalFont.setStrikeOut(struck);
    m_originalTotal->setFont(originalFont);
    // The strike is set in the style sheet as well as in the font. It is put in before the closing
    // "; }" of a copy of the plain style, so that text must occur in the style for the replacement
    // to take effect.
    m_originalTotal->setStyleSheet(struck ? QString(m_originalPlainStyle)
                                                .replace(QStringLiteral("; }"), QStringLiteral("; text-decoration: line-through; }"))
                                          : m_originalPlainStyle);
    m_offeredLabel->setText(COR::offeredTotalLabel(COR::activeLineCount(m_lines)));
    m_offeredTotal->setText(formatKes(COR::offeredTotal(m_lines), 0));
    m_note->setEnabled(!m_applying);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());

    if (modal())
        modal()->setLocked(m_applying);
    m_cancel->setEnabled(!m_applying);
    // Apply needs loaded lines and no running save, whereas Cancel stays usable during loading.
    m_apply->setEnabled(!m_loadingLines && !m_applying);
    m_apply->setText(m_applying ? QStringLiteral("Saving…") : QStringLiteral("Apply counter-offer"));
    m_apply->setIcon(m_applying ? QIcon() : AppIcon::icon(QStringLiteral("check"), 18, Qt::white));
    m_applySpinner->setVisible(m_applying);
}

// Checks the lines, saves them by one of two routes and reports the result. An empty answer from
// either route means success; a text is the error to show, and the dialog then stays open with the
// entries intact.
QCoro::Task<> CreditCounterOfferDialog::apply()
{
    if (m_loadingLines || m_applying)
        co_return;
    // Brings each quantity up to date with its field text, so that the check and the payload below
    // work on what the fields show.
    for (CounterOfferLineItem &line : m_lines)
        line.syncQuantityFromController();
    if (const std::optional<QString> invalid = COR::validationError(m_lines)) {
        m_error = invalid;
        refresh();
        co_return;
    }
    // Set before the first wait: from here a second press of Apply, the step buttons and reject
    // are turned away until the save ends.
    m_applying = true;
    m_error.reset();
    refresh();

    const bool cooperativeFinance = m_cooperativeFinanceReview;
    const QString note = COR::noteToSend(m_note->toPlainText(), cooperativeFinance);
    // Payload, note and total are taken from the lines before the wait, so the result reported
    // afterwards describes what was sent.
    const QList<QVariantMap> payload = COR::buildPayloadLines(m_lines);
    const QString requestId = m_requestId;
    // The total worked out here is the fallback; a total_cost found after the save takes its place
    // in either route.
    Money savedTotal = COR::offeredTotal(m_lines);
    QPointer<CreditCounterOfferDialog> self(this);
    AppState &state = m_state;
    std::optional<QString> failure;
    if (cooperativeFinance) {
        // Passed to the call and read again after it, so that a total written into it by the save
        // is the one reported.
        InputCreditRequest working(m_request);
        const std::optional<QString> answer = co_await state.applyPolicyCreditCounterOfferForReview(payload, note, working);
        failure = answer;
        if (!failure)
            savedTotal = FV::amountOr(working.value(QStringLiteral("total_cost")), savedTotal);
    } else {
        const std::optional<QString> answer = co_await state.applyCreditRequestCounterOffer(requestId, payload, note);
        failure = answer;
        if (!failure) {
            // Looked up after the save, by id, to pick up the stored total. If the queue has no
            // such entry, the offered total stands.
            if (const std::optional<InputCreditRequest> entry = CreditOps::findQueueEntry(state, requestId))
                savedTotal = FV::amountOr(entry->value(QStringLiteral("total_cost")), savedTotal);
        }
    }
    if (!self)
        co_return;
    // Has to be cleared in both outcomes: after a failure the refresh below unlocks the controls
    // for another try, and while it is set reject would do nothing.
    m_applying = false;
    if (failure) {
        m_error = failure;
        refresh();
        co_return;
    }
    const QList<QVariantMap> kept = COR::keptPayloadLines(payload);
    // Runs before accept, so that openFor has its result before the dialog can be destroyed and
    // the wait released.
    if (m_onApplied)
        m_onApplied(kept, savedTotal, note);
    // Shown on the page behind, because the dialog itself closes in the next step. The count in
    // the message is that of the kept lines.
    if (QWidget *page = context())
        AppSnackBar::showColoured(page, COR::savedMessage(cooperativeFinance, kept.size()), kOfferGreen.rgb());
    accept();
}
