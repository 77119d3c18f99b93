/*
 * Shows the catalogue's cart as an editable bottom sheet and sends it off as a credit checkout.
 * The cart stays with the catalogue screen: line controls write quantities back to it, and
 * render() rebuilds lines, figures and button state from it. confirm() copies the lines into a
 * request, asks for agreement first in a policy checkout, then either closes the sheet and lets
 * the catalogue finish, or shows an error and unlocks the sheet. m_submitting ties this together,
 * holding the controls and, through the event filter, the modal around the sheet. open() therefore
 * calls guardModal() once the modal has been built.
 */
#include "screens/agrovet/agrovet_checkout_sheet.h"

#include "screens/agrovet/agrovet_store_catalog_screen.h"
#include "screens/auth/gate_dialogs.h"
#include "services/app_state.h"
#include "services/operating_currency.h"
#include "theme/palette.h"
#include "widgets/agrovet/cart_quantity_control.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Green and red also carry meaning here: the total is green within the credit limit and red beyond
// it.
const QColor kSheetInk(AppTheme::Palette::slate900);
const QColor kSheetMuted(AppTheme::Palette::slate500);
const QColor kSheetGreen(AppTheme::Palette::green700);
const QColor kSheetRed(AppTheme::Palette::red700);

// The label takes all spare width and the value is right-aligned, so the amounts of several rows
// line up at the right edge. Wrapping is off for the value so that an amount stays on one line.
// The caller keeps the value label to change its text later.
QHBoxLayout *sheetFigureRow(const QString &label, QLabel *value, QWidget *parent, int px = 14)
{
    auto *row = new QHBoxLayout;
    row->addWidget(Kit::text(label, {px, 600, kSheetInk}, parent, Kit::TextLook::measured), 1);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setWordWrap(false);
    row->addWidget(value);
    return row;
}

} // namespace

AgrovetCheckoutSheet *AgrovetCheckoutSheet::open(AgrovetStoreCatalogScreen &catalog, const QString &checkoutReference)
{
    ResponsiveModalOptions options;
    // A bottom sheet at every width, at most 640 px wide, opening at 80 % of the window's
    // height and dragged between 50 % and 95 %; the body heads itself so that its close
    // button can be held while a checkout runs.
    options.alwaysSheet = true;
    options.desktopMaxWidth = 640;
    options.sheetMaxWidth = 640;
    options.sheetExtent = SheetExtent{0.8, 0.5, 0.95};
    AgrovetCheckoutSheet *sheet = nullptr;
    QPointer<AgrovetStoreCatalogScreen> screen(&catalog);
    // The builder writes the new sheet into the local variable captured by reference, so it has to
    // run before this call returns. If it never ran, sheet stays null and the caller gets null.
    DesktopModalHelper::open(&catalog, [&sheet, screen, checkoutReference](ResponsiveModal *modal) -> QWidget * {
        sheet = new AgrovetCheckoutSheet(*screen, checkoutReference, modal);
        return sheet;
    }, options);
    // The guard comes after the open call because it walks the modal's widgets, which must exist
    // by then.
    if (sheet)
        sheet->guardModal();
    return sheet;
}

// Builds the fixed parts once: heading, store, summary frame and button. Amount labels and button
// start without text; render() fills them, and the cart lines, at the end and again after each
// change of state.
AgrovetCheckoutSheet::AgrovetCheckoutSheet(AgrovetStoreCatalogScreen &catalog, QString checkoutReference, ResponsiveModal *modal)
    : QWidget(modal)
    , m_catalog(&catalog)
    , m_reference(std::move(checkoutReference))
    , m_modal(modal)
{
    setObjectName(QStringLiteral("agrovetCheckoutSheet"));
    auto *column = Kit::column(this, {20, 0, 20, 20}, 12);
    auto *titleRow = Kit::row(nullptr, 12);
    QLabel *icon = ModalLook::titleIcon(QStringLiteral("shopping_cart"), ResponsiveModal::iconColorOf(modal->options()), 36, this);
    icon->setObjectName(QStringLiteral("checkoutTitleIcon"));
    titleRow->addWidget(icon, 0, Qt::AlignVCenter);
    QLabel *title = ModalLook::title(QStringLiteral("Review Cart & Credit Checkout"), this);
    title->setObjectName(QStringLiteral("checkoutTitle"));
    titleRow->addWidget(title, 1);
    m_close = ModalLook::closeButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("checkoutClose"));
    // The flag is tested as well as the button being disabled, so a click cannot dismiss the sheet
    // during a checkout.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (!m_submitting && m_modal)
            m_modal->dismiss();
    });
    titleRow->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);
    const AgrovetStore &store = catalog.arguments().store;
    QLabel *storeName = Kit::text(store.name.value(), {16, 800, kSheetInk}, this, Kit::TextLook::measured);
    storeName->setObjectName(QStringLiteral("checkoutStoreName"));
    column->addWidget(storeName);
    QLabel *pickup =
        Kit::text(QStringLiteral("Pickup: ") + store.location.value(), {13, 500, kSheetMuted}, this, Kit::TextLook::measured);
    pickup->setObjectName(QStringLiteral("checkoutPickup"));
    column->addWidget(pickup);

    // The cart lines get a layout of their own, so render() can clear and refill it without
    // touching the heading above or the summary and button below.
    m_lines = Kit::column(nullptr, 8);
    column->addLayout(m_lines);

    m_summary = new QFrame(this);
    m_summary->setObjectName(QStringLiteral("checkoutSummary"));
    auto *summary = Kit::column(m_summary, {16, 14, 16, 14}, 8);
    m_available = Kit::text(QString(), {14, 700, kSheetInk}, m_summary, Kit::TextLook::measured);
    m_available->setObjectName(QStringLiteral("checkoutAvailable"));
    m_total = Kit::text(QString(), {14, 800, kSheetGreen}, m_summary, Kit::TextLook::measured);
    m_total->setObjectName(QStringLiteral("checkoutTotal"));
    m_remaining = Kit::text(QString(), {15, 800, kSheetInk}, m_summary, Kit::TextLook::measured);
    m_remaining->setObjectName(QStringLiteral("checkoutRemaining"));
    summary->addLayout(sheetFigureRow(QStringLiteral("Available Credit Limit:"), m_available, m_summary));
    summary->addLayout(sheetFigureRow(QStringLiteral("Total Cart Cost:"), m_total, m_summary));
    auto *divider = new QFrame(m_summary);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(15, 23, 42, 0.12);"));
    summary->addWidget(divider);
    summary->addLayout(sheetFigureRow(QStringLiteral("Remaining Credit After Purchase:"), m_remaining, m_summary, 15));
    column->addWidget(m_summary);

    m_confirm = Kit::solidButton(QString(), this);
    m_confirm->setObjectName(QStringLiteral("checkoutConfirm"));
    m_confirm->setMinimumHeight(50);
    // While the request runs a turning mark stands at the button's left, as in the other
    // busy buttons.
    auto *confirmRow = Kit::row(m_confirm, {16, 0, 0, 0});
    m_confirmSpinner = new BusySpinner(18, QColor(AppTheme::Palette::slate500), m_confirm);
    m_confirmSpinner->setObjectName(QStringLiteral("checkoutConfirmSpinner"));
    // The mark lies on top of the button, so mouse events pass through it to the button.
    m_confirmSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_confirmSpinner->hide();
    confirmRow->addWidget(m_confirmSpinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
    confirmRow->addStretch(1);
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    column->addWidget(m_confirm);
    column->addStretch(1);
    // Has to stay last: it writes to the line layout, the summary labels, the button and the
    // spinner, all created above.
    render();
}

// Read from the cart at each call, never stored, so it follows quantity changes. Once the
// catalogue screen is gone the result is a default Money().
Money AgrovetCheckoutSheet::total() const
{
    return m_catalog ? m_catalog->cart().cartTotalCost() : Money();
}

Money AgrovetCheckoutSheet::available() const
{
    return m_catalog ? m_catalog->availableCredit() : Money();
}

// Installs this sheet as event filter on the modal and on each widget in it that lies outside the
// sheet. The sheet's own widgets are left out because render() and setSubmitting() disable them
// instead. Only widgets present at the time of the call are reached.
void AgrovetCheckoutSheet::guardModal()
{
    if (!m_modal)
        return;
    m_modal->installEventFilter(this);
    for (QWidget *child : m_modal->findChildren<QWidget *>()) {
        if (child != this && !isAncestorOf(child))
            child->installEventFilter(this);
    }
}

// Returning true swallows the event before the watched widget sees it. Only mouse button, mouse
// move and key press events are held back; painting, resizing and timers go on, so the sheet keeps
// drawing while it waits.
bool AgrovetCheckoutSheet::eventFilter(QObject *watched, QEvent *event)
{
    // While a checkout runs the barrier, the drag handle and Escape cannot close the sheet.
    if (m_submitting) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The flag is set before render(), which reads it for the line controls, the button text and the
// spinner. Passing false unlocks everything again, so each path of confirm() that leaves the sheet
// open must end with that call.
void AgrovetCheckoutSheet::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_close->setEnabled(!submitting);
    render();
}

// Rebuilds all lines from the cart instead of updating them in place. An empty cart dismisses the
// sheet, so removing the last item closes it; during a checkout it stays open, because confirm()
// still has to report the outcome.
void AgrovetCheckoutSheet::render()
{
    if (!m_catalog)
        return;
    const AgrovetCatalogCart &cart = m_catalog->cart();
    if (cart.isEmpty() && !m_submitting) {
        if (m_modal)
            m_modal->dismiss();
        return;
    }
    // The old rows go first, or each call would add a second set below them.
    Kit::clearLayoutItems(m_lines);
    AppState &state = m_catalog->appState();
    for (const auto &[productId, quantity] : cart.lines()) {
        // The lookup can yield null; the line is then still drawn, named "Item" and with a default
        // Money() as its price, so it can be removed.
        const AgrovetProduct *product = cart.product(productId);
        const Money unit = product ? cart.unitPrice(*product) : Money();
        auto *row = new QFrame(this);
        row->setObjectName(QStringLiteral("checkoutLine"));
        row->setProperty("productId", productId);
        row->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#checkoutLine { background: %slate50; border-radius: 14px; }")));
        auto *line = Kit::row(row, {12, 10, 8, 10});
        auto *texts = Kit::column(nullptr, 2);
        QLabel *name = Kit::text(product ? product->name.value() : QStringLiteral("Item"), {14, 700, kSheetInk}, row,
                                 Kit::TextLook::measured);
        name->setObjectName(QStringLiteral("checkoutLineName"));
        texts->addWidget(name);
        // The line total is unit price times quantity: at 12.50 and quantity 3 it reads 12.50 each
        // and 37.50 in total, both in the operating currency's format with 2 as the decimals
        // argument.
        QLabel *price = Kit::text(L10n::formatOperatingMoney(state, unit, 2) + QStringLiteral(" each • Total: ")
                                      + L10n::formatOperatingMoney(state, unit * quantity, 2),
                                  {12, 500, kSheetMuted}, row, Kit::TextLook::measured);
        price->setObjectName(QStringLiteral("checkoutLinePrice"));
        texts->addWidget(price);
        line->addLayout(texts, 1);
        // The lower bound is 0, so stepping down to it sends the same quantity 0 as the delete
        // button below.
        auto *control = new CartQuantityControl(quantity, 0, AgrovetCatalogCart::kMaxQuantity, row);
        control->setInteractive(!m_submitting);
        // The handlers run long after this loop pass, so they hold their own copy of the id and a
        // guarded pointer to the catalogue. They change only the catalogue's cart; the figures on
        // this sheet follow at the next render().
        const QString id = productId;
        QPointer<AgrovetStoreCatalogScreen> catalog = m_catalog;
        connect(control, &CartQuantityControl::quantityChanged, this, [catalog, id](qint64 value) {
            if (catalog)
                catalog->setCartQuantity(id, value);
        });
        line->addWidget(control);
        auto *remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("checkoutLineDelete"));
        remove->setIcon(ShellIcon::icon(QStringLiteral("delete"), 20, kSheetRed));
        remove->setToolTip(QStringLiteral("Remove from cart"));
        remove->setAutoRaise(true);
        remove->setEnabled(!m_submitting);
        connect(remove, &QToolButton::clicked, this, [catalog, id] {
            if (catalog)
                catalog->setCartQuantity(id, 0);
        });
        line->addWidget(remove);
        m_lines->addWidget(row);
    }
    renderSummary();
}

// Uses m_catalog without a test, so call it only from render(), which returns early when the
// catalogue is gone. One withinLimit() result picks the frame colours, the text colours, the
// button text and whether the button works, so they cannot disagree.
void AgrovetCheckoutSheet::renderSummary()
{
    AppState &state = m_catalog->appState();
    const bool within = withinLimit();
    m_summary->setProperty("withinLimit", within);
    m_summary->setStyleSheet(within ? AppTheme::sheet(QStringLiteral("QFrame#checkoutSummary { background: %green50; border: 1px solid %green200; border-radius: 16px; }"))
                                    : AppTheme::sheet(QStringLiteral("QFrame#checkoutSummary { background: %red50; border: 1px solid %red200; border-radius: 16px; }")));
    m_available->setText(L10n::formatOperatingMoney(state, available(), 2));
    m_total->setText(L10n::formatOperatingMoney(state, total(), 2));
    // A new style sheet replaces the label's previous one whole, so size and weight are repeated
    // with the constructor's values, here 14 and 800, and below 15 and 800 for the remaining
    // credit.
    m_total->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; font-weight: 800; color: %1; }")
                               .arg((within ? kSheetGreen : kSheetRed).name()));
    m_remaining->setText(L10n::formatOperatingMoney(state, remaining(), 2));
    m_remaining->setStyleSheet(QStringLiteral("QLabel { font-size: 15px; font-weight: 800; color: %1; }")
                                   .arg((within ? kSheetInk : kSheetRed).name()));
    // A running checkout comes first, so the busy text stays even if the limit result changes
    // meanwhile.
    if (m_submitting)
        m_confirm->setText(QStringLiteral("Processing credit request..."));
    else if (!within)
        m_confirm->setText(QStringLiteral("Exceeds Credit Limit"));
    else
        m_confirm->setText(QStringLiteral("Confirm Credit Checkout (") + L10n::formatOperatingMoney(state, total(), 2) + QLatin1Char(')'));
    m_confirmSpinner->setVisible(m_submitting);
    m_confirm->setEnabled(within && !m_submitting);
}

// Shows the credit terms and waits for the answer. Only an explicit yes gives true; a dialog that
// ends without an answer counts as a refusal. After the wait only the local answer is read, no
// member, since the sheet may be gone by then; the caller checks for that.
QCoro::Task<bool> AgrovetCheckoutSheet::askAgreement()
{
    auto card = [](GateModal *modal) -> QFrame * {
        auto *frame = Kit::styledFrame(modal, QStringLiteral("coopAgreementDialog"), QStringLiteral("QFrame#coopAgreementDialog { background: white; border-radius: 18px; }"));
        auto *column = Kit::column(frame, {22, 20, 22, 18}, 12);
        column->addWidget(
            Kit::text(QStringLiteral("Cooperative credit agreement"), {18, 800, kSheetInk}, frame, Kit::TextLook::measured));
        column->addWidget(Kit::text(
            QStringLiteral("I accept the cooperative input credit terms for this season. Repayment will be deducted from my "
                           "produce settlement according to the active policy."),
            {14, 500, QColor(AppTheme::Palette::slate700)}, frame, Kit::TextLook::measured));
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), frame);
        cancel->setObjectName(QStringLiteral("coopAgreementCancel"));
        cancel->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: transparent; color: %slate700; border: 1px solid %slate200;"
                                             " border-radius: 12px; padding: 0px 16px; min-height: 0px; font-weight: 600; }")));
        cancel->setFixedHeight(40);
        QPushButton *agree = Kit::solidButton(QStringLiteral("I agree"), frame);
        agree->setObjectName(QStringLiteral("coopAgreementAccept"));
        agree->setFixedHeight(40);
        modal->addAnswerRow(column, cancel, agree);
        return frame;
    };
    GateModalOptions options;
    // A click beside the dialog does not close it, so the buyer has to choose one of the answers.
    options.barrierDismissible = false;
    const std::optional<QVariant> answer = co_await GateModal::ask(this, card, options);
    co_return answer.has_value() && answer->toBool();
}

// Runs one checkout from click to result. Everything needed after a wait is held in locals or
// guarded pointers, because the sheet or the catalogue can be destroyed while the coroutine is
// suspended.
QCoro::Task<> AgrovetCheckoutSheet::confirm()
{
    // The limit is tested again because the button's state dates from the last render() and the
    // cart or credit may have changed since.
    if (m_submitting || !m_catalog || !withinLimit())
        co_return;
    QPointer<AgrovetCheckoutSheet> self(this);
    QPointer<AgrovetStoreCatalogScreen> catalog = m_catalog;
    AppState &state = catalog->appState();
    // Locks the sheet before the agreement dialog opens, not just before the request, so a second
    // click cannot start another checkout and the cart lines cannot be edited from here meanwhile.
    setSubmitting(true);

    // The request carries a copy of names, prices and quantities as they stand now, so a later
    // change to the cart does not alter what is sent.
    QList<AgrovetCheckoutItem> items;
    for (const auto &[productId, quantity] : catalog->cart().lines()) {
        const AgrovetProduct *product = catalog->cart().product(productId);
        AgrovetCheckoutItem item;
        item.productId = productId;
        item.name = product ? product->name.value() : QString();
        item.unitPrice = product ? catalog->cart().unitPrice(*product) : Money();
        item.quantity = quantity;
        items.append(item);
    }

    // Empty means success; a text is the error to show to the buyer. A thrown exception is kept
    // apart in failure and turned into a general message below.
    std::optional<QString> outcome;
    std::exception_ptr failure;
    try {
        // This test alone guards the dereference of partnershipId below, so a policy checkout must
        // have one set. Refusing the agreement unlocks the sheet and sends nothing, leaving the
        // cart as it was.
        if (catalog->isPolicyCheckout()) {
            const bool agreed = co_await askAgreement();
            if (!self)
                co_return;
            if (!agreed) {
                setSubmitting(false);
                co_return;
            }
            outcome = co_await state.checkoutPolicyScopedCart(m_reference, items, *catalog->arguments().partnershipId);
        } else {
            outcome = co_await state.checkoutAgrovetCart(items, catalog->arguments().store, m_reference);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested first, since m_modal is a member and can be read only while the sheet still
    // exists.
    if (!self || !m_modal)
        co_return;
    if (failure)
        outcome = QStringLiteral("The credit checkout could not be completed. Please try again.");
    if (outcome) {
        setSubmitting(false);
        AppSnackBar::showToned(window(), *outcome, AppSnackBar::Tone::error);
        co_return;
    }
    // The flag is cleared directly instead of through setSubmitting(), whose render() would
    // dismiss the modal on an empty cart before closeWith(true) could report success.
    m_submitting = false;
    // Closing the modal may destroy this sheet, its child, so from here on only the local pointers
    // are used and no member is touched.
    QPointer<ResponsiveModal> modal = m_modal;
    modal->closeWith(true);
    if (catalog)
        catalog->finishCheckout();
}

ResponsiveModal *AgrovetCheckoutSheet::modal() const
{
    return m_modal;
}
