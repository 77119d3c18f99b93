/*
 * Takes a credit request through its pickup: a modal asks for the farmer's code, lets quantities
 * be changed, and sends both to AppState. showCreditPickupVerificationDialog() settles which
 * approved request is meant, then run() opens the dialog and waits for its answer. Inside the
 * dialog, build() creates the widgets once, handlers change m_state, and refresh() redraws from
 * it; verifyOtp() checks the entry, locks the modal, waits for the backend and closes with true.
 * The CreditPickupFlow functions at the end connect this to the request queue, the shell and the
 * review screen. Since widgets can be destroyed during a wait, they are held in QPointers and
 * tested again afterwards.
 */
#include "screens/credit/credit_pickup_dialog.h"

#include "l10n/money_format.h"
#include "screens/credit/credit_requests_screen.h"
#include "screens/credit/credit_review_dialogs.h"
#include "screens/shell/shell_gates.h"
#include "services/app_state.h"
#include "services/credit/credit_operations_support.h"
#include "services/finance/finance_values.h"
#include "theme/palette.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_answer_row.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

namespace {

// A button whose size is that of the texts laid out in it.
class PickupLayoutButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    // A plain QPushButton measures only its own text and icon, so labels laid out inside it would
    // not count. Each size question therefore goes to the layout when there is one.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
    }
    // Passing on height-for-width lets wrapping labels inside make the button taller when it gets
    // narrower.
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        return layout() ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
    }
};

// The code field: centred digits, with its hint shown while empty even when focused (a
// centred line edit hides its placeholder under the cursor once it has focus).
class PickupCodeField : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLineEdit::paintEvent(event);
        // Without focus the base class has already drawn the hint, so it is painted here only for
        // an empty, focused field; otherwise it would be drawn twice.
        if (!text().isEmpty() || placeholderText().isEmpty() || !hasFocus())
            return;
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, placeholderText());
    }
};

// A line's name on at most two lines, the second cut with an ellipsis when the name is
// longer; the whole name stays in fullText().
class PickupLineName : public QLabel
{
public:
    PickupLineName(const QString &text, QWidget *parent)
        : QLabel(parent)
        , m_fullText(text)
    {
        // Word wrap is off because fit() places the line break itself. The Ignored policy lets the
        // row's layout set the width, whatever the length of the name.
        setWordWrap(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
    }
    const QString &fullText() const { return m_fullText; }
    QSize sizeHint() const override
    {
        // Room for two lines is asked for even when the name needs one, so the hint stays the same
        // when fit() changes the number of lines. With a line spacing of 16 the height is 34.
        return {QLabel::sizeHint().width(), fontMetrics().lineSpacing() * 2 + 2};
    }
    QSize minimumSizeHint() const override { return {0, fontMetrics().lineSpacing() + 2}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        // The fit is measured with the current font, so a new font or style sheet makes the
        // earlier line break obsolete.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fit();
    }

private:
    // Fills the first line word by word and elides the rest on the second. If "Maize Seed Hybrid
    // 10kg" has room for "Maize Seed" but not for the third word, the loop stops with used at 2
    // and the second line becomes "Hybrid 10kg", cut if it is too wide.
    void fit()
    {
        const int room = contentsRect().width();
        // Before the first layout there may be no width to measure against; resizeEvent() calls
        // again once there is.
        if (room <= 0)
            return;
        const QFontMetrics metrics = fontMetrics();
        QString shown = m_fullText;
        if (metrics.horizontalAdvance(m_fullText) > room) {
            const QStringList words = m_fullText.split(QLatin1Char(' '));
            QString first;
            qsizetype used = 0;
            for (; used < words.size(); ++used) {
                const QString next = first.isEmpty() ? words.at(used) : first + QLatin1Char(' ') + words.at(used);
                if (metrics.horizontalAdvance(next) > room)
                    break;
                first = next;
            }
            // An empty first line means that the first word alone is wider than the room. The
            // whole name is then elided on a single line.
            shown = first.isEmpty() ? metrics.elidedText(m_fullText, Qt::ElideRight, room)
                                    : first + QLatin1Char('\n')
                                          + metrics.elidedText(words.mid(used).join(QLatin1Char(' ')), Qt::ElideRight, room);
        }
        // setText() can ask for a new layout pass, which may resize the label and lead back here;
        // skipping an unchanged text ends that circle.
        if (shown != text())
            setText(shown);
        // The tooltip appears whenever the shown text differs from the name, so also when it was
        // only broken into two lines and nothing was cut.
        setToolTip(shown == m_fullText ? QString() : m_fullText);
    }

    QString m_fullText;
};

const QColor kPickupInk(AppTheme::Palette::slate900);
const QColor kPickupMuted(AppTheme::Palette::slate500);
const QColor kPickupGreen(AppTheme::Palette::green700);
const QColor kPickupAmber(AppTheme::Palette::amber700);
constexpr std::chrono::milliseconds kPickupSnack{4000};

QToolButton *pickupStepButton(const QString &icon, const QColor &color, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(ShellIcon::icon(icon, 18, color));
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(34, 34);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(AppTheme::sheet(QStringLiteral("QToolButton { border: 1px solid %slate300; border-radius: 17px; background: white; }"
                                         "QToolButton:disabled { background: %slate100; border-color: %slate200; }")));
    return button;
}

// The first non-blank value wins, with "id" ahead of "request_id". An empty result means that the
// request cannot be looked up in the queue.
QString pickupRequestId(const QVariantMap &request)
{
    for (const char *key : {"id", "request_id"}) {
        const QString value = request.value(QString::fromLatin1(key)).toString().trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// A snack bar over the opener, or over the dialog's window while it is shown.
void pickupNotice(QWidget *context, const QString &text, AppSnackBar::Tone tone)
{
    // The context may be a QPointer whose widget was destroyed while a pickup ran; there is then
    // no place for the notice and it is dropped.
    if (context)
        AppSnackBar::showToned(context, text, tone, kPickupSnack, QStringLiteral("creditPickupNotice"));
}

} // namespace

CreditPickupVerificationDialog::CreditPickupVerificationDialog(AppState &state, QVariantMap request,
                                                               ResponsiveModal *modal, QPointer<QWidget> opener)
    : QWidget(modal)
    , m_app(state)
    , m_request(std::move(request))
    , m_modal(modal)
    , m_opener(std::move(opener))
{
    setObjectName(QStringLiteral("creditPickupDialog"));
    // The order matters: build() makes one stepper for each item that initItems() has set up, and
    // refresh() fills the labels that build() leaves empty.
    m_state.initItems(m_request);
    build();
    refresh();
    // Another run for this request (from another screen) keeps the button disabled.
    connect(&m_app, &AppState::changed, this, [this] { refresh(); });
}

// The modal fits the dialog to what its scroll area holds, at the card's width, and
// scrolls only when the window is shorter. The dialog names no height of its own: the
// content's hint already stands in the scroll area's (a hint of the content on top of
// that counted what the adjustments add twice).
void CreditPickupVerificationDialog::refitModal()
{
    // Activating the layout first makes pending changes, such as a line just shown or hidden,
    // count in the size that the modal is about to measure.
    if (m_content && m_content->layout())
        m_content->layout()->activate();
    updateGeometry();
    if (m_modal)
        m_modal->refit();
}

QString CreditPickupVerificationDialog::requestId() const
{
    return pickupRequestId(m_request);
}

// Runs once, from the constructor. The fixed texts come from the request here; the summary, the
// partial line, the quantities and the confirm label start empty and belong to refresh().
void CreditPickupVerificationDialog::build()
{
    auto *outer = Kit::column(this, {0, 0, 0, 0});
    auto *scroll = Kit::scrollArea(this, QStringLiteral("creditPickupScroll"), Kit::Scrolling::vertical);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("creditPickupContent"));
    // The modal's white card shows through, rounded corners included.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    auto *column = Kit::column(content, {22, 18, 22, 20}, 10);

    auto *titleRow = new QHBoxLayout;
    // Headed with the look of the modal's own header.
    QLabel *title = ModalLook::title(QStringLiteral("Verify pickup"), content);
    title->setObjectName(QStringLiteral("creditPickupTitle"));
    titleRow->addWidget(title, 1);
    QToolButton *close = ModalLook::closeButton(QStringLiteral("Close"), content);
    close->setObjectName(QStringLiteral("creditPickupClose"));
    // Closing with false makes run() return false, the same answer as for a modal that ends
    // without a value.
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_modal)
            m_modal->closeWith(false);
    });
    titleRow->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    QString farmer = FinanceValues::trimmedOrEmpty(m_request.value(QStringLiteral("farmer_name")));
    if (farmer.isEmpty())
        farmer = QStringLiteral("Farmer");
    QLabel *name = Kit::text(farmer, {15, 700, kPickupInk}, content, Kit::TextLook::measured);
    name->setObjectName(QStringLiteral("creditPickupFarmer"));
    column->addWidget(name);
    m_summary = Kit::text(QString(), {13, 500, kPickupMuted}, content, Kit::TextLook::measured);
    m_summary->setObjectName(QStringLiteral("creditPickupSummary"));
    column->addWidget(m_summary);
    m_partial = Kit::text(QString(), {13, 700, kPickupAmber}, content, Kit::TextLook::measured);
    m_partial->setObjectName(QStringLiteral("creditPickupPartial"));
    column->addWidget(m_partial);

    m_code = new PickupCodeField(content);
    m_code->setObjectName(QStringLiteral("creditPickupCode"));
    // Six characters match the six dots of the placeholder and the "6-digit code" hint below the
    // field.
    m_code->setMaxLength(6);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setPlaceholderText(QStringLiteral("••••••"));
    // These hints steer on-screen keyboards only; letters can still be typed or pasted, so
    // verifyOtp() has the text checked by codeRefusal().
    m_code->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    QFont codeFont = m_code->font();
    codeFont.setPixelSize(26);
    codeFont.setWeight(QFont::Bold);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 10);
    m_code->setFont(codeFont);
    m_code->setMinimumHeight(58);
    QPalette codePalette = m_code->palette();
    // The colour goes into the palette because PickupCodeField::paintEvent() takes it from there
    // when it draws the hint itself.
    codePalette.setColor(QPalette::PlaceholderText, QColor(AppTheme::Palette::slate400));
    m_code->setPalette(codePalette);
    m_code->setStyleSheet(AppTheme::sheet(QStringLiteral("QLineEdit#creditPickupCode { border: 1px solid %slate300; border-radius: 12px;"
                                         " background: %slate50; color: %slate900; padding: 4px 8px; }"
                                         "QLineEdit#creditPickupCode:focus { border: 2px solid %green700; background: white; }")));
    // textEdited reports changes made by the user and not those made with setText(), so only a
    // real entry stops outside presses from closing the dialog.
    connect(m_code, &QLineEdit::textEdited, this, &CreditPickupVerificationDialog::keepEntered);
    // Enter goes through the button, so it runs the same path as a press and does nothing while
    // refresh() holds the button disabled.
    connect(m_code, &QLineEdit::returnPressed, this, [this] {
        if (m_confirm->isEnabled())
            m_confirm->click();
    });
    column->addSpacing(4);
    column->addWidget(m_code);
    QLabel *hint =
        Kit::text(QStringLiteral("6-digit code from farmer SMS"), {12, 500, kPickupMuted}, content, Kit::TextLook::measured);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);

    // A request without items gets no adjust section and no steppers, which is why toggleAdjust()
    // tests m_adjustBody before using it.
    if (!m_state.items().isEmpty()) {
        auto *section = Kit::styledFrame(content, QStringLiteral("creditPickupAdjust"), AppTheme::sheet(QStringLiteral("QFrame#creditPickupAdjust { border: 1px solid %slate200; border-radius: 12px; }")));
        auto *sectionColumn = Kit::column(section, {12, 8, 12, 8}, 6);
        m_adjustToggle = new PickupLayoutButton(section);
        m_adjustToggle->setObjectName(QStringLiteral("creditPickupAdjustToggle"));
        m_adjustToggle->setCursor(Qt::PointingHandCursor);
        m_adjustToggle->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
        auto *toggleRow = Kit::row(m_adjustToggle, {0, 2, 0, 2});
        auto *toggleTexts = Kit::column(nullptr, 1);
        toggleTexts->addWidget(
            Kit::text(QStringLiteral("Adjust quantities"), {14, 700, kPickupInk}, m_adjustToggle, Kit::TextLook::measured));
        toggleTexts->addWidget(Kit::text(QStringLiteral("Only if you cannot hand over everything ordered"),
                                         {12, 500, kPickupMuted}, m_adjustToggle, Kit::TextLook::measured));
        toggleRow->addLayout(toggleTexts, 1);
        m_adjustChevron = new QLabel(m_adjustToggle);
        m_adjustChevron->setPixmap(ShellIcon::pixmap(QStringLiteral("chevron_down"), 18, kPickupMuted));
        toggleRow->addWidget(m_adjustChevron);
        // The labels and the arrow let mouse events through, so the whole area acts as one button.
        // This has to follow the adding of the children, since findChildren() returns only those
        // that exist by then.
        for (QWidget *child : m_adjustToggle->findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(m_adjustToggle, &QPushButton::clicked, this, &CreditPickupVerificationDialog::toggleAdjust);
        sectionColumn->addWidget(m_adjustToggle);
        m_adjustBody = new QWidget(section);
        m_adjustBody->setObjectName(QStringLiteral("creditPickupAdjustBody"));
        auto *rows = Kit::column(m_adjustBody, {0, 4, 0, 0}, 6);
        // The position ties a row to its item: refresh() reads stepper i and item i together, so
        // the items must keep their order after this point.
        for (qsizetype i = 0; i < m_state.items().size(); ++i)
            rows->addWidget(buildQuantityStepper(i, m_state.items().at(i)));
        auto *reset = new QPushButton(QStringLiteral("Reset to full order"), m_adjustBody);
        reset->setObjectName(QStringLiteral("creditPickupReset"));
        reset->setFlat(true);
        reset->setCursor(Qt::PointingHandCursor);
        reset->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { color: %green700; background: transparent; font-weight: 600;"
                                            " border: none; padding: 6px; min-height: 0px; }"
                                            "QPushButton:hover { text-decoration: underline; }")));
        // The quantities are reset in m_state, not in the labels; refresh() then brings the rows,
        // the summary and the partial line back in step.
        connect(reset, &QPushButton::clicked, this, [this] {
            m_state.resetToFullOrder();
            refresh();
        });
        rows->addWidget(reset, 0, Qt::AlignLeft);
        // The rows start folded away, matching the downward arrow; toggleAdjust() opens them.
        m_adjustBody->hide();
        sectionColumn->addWidget(m_adjustBody);
        column->addWidget(section);
    }

    m_confirm = Kit::solidButton(QString(), content);
    m_confirm->setObjectName(QStringLiteral("creditPickupConfirm"));
    m_confirm->setMinimumHeight(48);
    auto *confirmLayout = Kit::row(m_confirm, {0, 0, 0, 0});
    // The spinner sits in the middle of the button, where its text would be, so refresh() empties
    // the text while the spinner is visible.
    m_spinner = new BusySpinner(20, Qt::white, m_confirm);
    m_spinner->hide();
    confirmLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // verifyOtp() reports through notices and by closing the modal, so there is no result left to
    // handle here.
    connect(m_confirm, &QPushButton::clicked, this, [this] { QCoro::connect(verifyOtp(), this, [] {}); });
    column->addSpacing(6);
    column->addWidget(m_confirm);
    column->addStretch(1);

    scroll->setWidget(content);
    m_content = content;
    outer->addWidget(scroll);
    setMaximumWidth(400);
}

// Builds one row with a name, minus, quantity and plus. The buttons do not touch the label: they
// change m_state and let refresh() write the quantity and decide which buttons stay enabled.
QWidget *CreditPickupVerificationDialog::buildQuantityStepper(qsizetype index, const PickupStockItem &item)
{
    auto *row = new QWidget(m_adjustBody);
    row->setObjectName(QStringLiteral("creditPickupLine%1").arg(index));
    auto *layout = Kit::row(row, {0, 0, 0, 0}, 8);
    auto *name = new PickupLineName(item.name, row);
    name->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { font-size: 13px; font-weight: 600; color: %slate900; background: transparent; }")));
    name->setObjectName(QStringLiteral("creditPickupLineName"));
    layout->addWidget(name, 1);
    StepperWidgets widgets;
    widgets.minus = pickupStepButton(QStringLiteral("remove"), kPickupMuted, QStringLiteral("creditPickupMinus"), row);
    widgets.quantity = Kit::text(QString(), {15, 800, kPickupInk}, row, Kit::TextLook::measured);
    widgets.quantity->setObjectName(QStringLiteral("creditPickupQuantity"));
    widgets.quantity->setAlignment(Qt::AlignCenter);
    widgets.quantity->setMinimumWidth(36);
    widgets.quantity->setWordWrap(false);
    widgets.plus = pickupStepButton(QStringLiteral("add"), kPickupGreen, QStringLiteral("creditPickupPlus"), row);
    layout->addWidget(widgets.minus);
    layout->addWidget(widgets.quantity);
    layout->addWidget(widgets.plus);
    // The handler keeps the index and not `item`, so each press works on the quantity that m_state
    // holds at that moment.
    connect(widgets.minus, &QToolButton::clicked, this, [this, index] {
        keepEntered();
        m_state.decrease(index);
        refresh();
    });
    connect(widgets.plus, &QToolButton::clicked, this, [this, index] {
        keepEntered();
        m_state.increase(index);
        refresh();
    });
    // Rows must be appended in item order, because refresh() uses the position in this list as the
    // item index.
    m_steppers.append(widgets);
    return row;
}

void CreditPickupVerificationDialog::keepEntered()
{
    // Once a code or a quantity was entered, a press beside the dialog or Escape no longer
    // closes it; its close button still does.
    if (m_modal)
        m_modal->setDismissible(false);
}

void CreditPickupVerificationDialog::toggleAdjust()
{
    if (!m_adjustBody)
        return;
    // isHidden() reads the body's own flag. isVisible() would also be false while a parent is not
    // shown and could give the wrong direction.
    const bool open = m_adjustBody->isHidden();
    m_adjustBody->setVisible(open);
    m_adjustChevron->setPixmap(ShellIcon::pixmap(open ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"), 18, kPickupMuted));
    refitModal();
}

// Brings the widgets in line with m_state and with AppState. It must follow each change to
// m_state, and it also runs on AppState::changed, so it has to give the same result when nothing
// has changed.
void CreditPickupVerificationDialog::refresh()
{
    m_summary->setText(m_state.pickupSummaryLine());
    const QString partial = m_state.partialLine();
    m_partial->setText(partial);
    // The visibility changes only when it disagrees with the text. When partialLine() first
    // returns a text, the hidden line is shown and the modal refitted; a further press that only
    // alters the wording causes no refit.
    if (m_partial->isHidden() != partial.isEmpty()) {
        m_partial->setVisible(!partial.isEmpty());
        refitModal();
    }
    // The loop is bounded by both lists, so neither index can run past its end.
    for (qsizetype i = 0; i < m_steppers.size() && i < m_state.items().size(); ++i) {
        const StepperWidgets &widgets = m_steppers.at(i);
        widgets.quantity->setText(PickupStockItem::quantityText(m_state.items().at(i).currentQuantity));
        widgets.minus->setEnabled(m_state.canDecrease(i));
        widgets.plus->setEnabled(m_state.canIncrease(i));
    }
    // Two things disable the button: this dialog's own run, and one for the same request started
    // elsewhere. Only the own run swaps the label for the spinner; during another run the label
    // stays readable.
    const bool busy = m_state.verifying || m_app.isCreditOperationRunning(requestId());
    m_confirm->setText(m_state.verifying ? QString() : m_state.confirmLabel());
    m_confirm->setEnabled(!busy);
    m_spinner->setVisible(m_state.verifying);
}

// Checks the entry, sends it and reports the outcome. The checks come before the lock, so a
// refusal leaves the dialog open and editable; after the lock each way out that still has a dialog
// passes the unlocking below.
QCoro::Task<> CreditPickupVerificationDialog::verifyOtp()
{
    // Control returns to the event loop during the waits, so a second call could arrive while the
    // first is still running; it ends here.
    if (m_state.verifying)
        co_return;
    QPointer<CreditPickupVerificationDialog> self(this);
    // The dialog may be destroyed during the first wait. The second request is sent through this
    // reference and the local copies below, not through members.
    AppState &app = m_app;
    const QString code = m_code->text().trimmed();
    if (const std::optional<QString> refusal = m_state.codeRefusal(code)) {
        pickupNotice(this, *refusal, AppSnackBar::Tone::warning);
        co_return;
    }
    if (const std::optional<QString> refusal = m_state.unitsRefusal()) {
        pickupNotice(this, *refusal, AppSnackBar::Tone::error);
        co_return;
    }
    if (!app.isOnline) {
        pickupNotice(this, QString::fromLatin1(CreditPickupVerificationDialogState::kOfflineText), AppSnackBar::Tone::error);
        co_return;
    }
    // What is sent is what the dialog shows now; later stepper presses do not reach it.
    const QString id = requestId();
    const std::optional<QString> note = m_state.handoverNote();
    const Money handedUnits = m_state.fulfilledTotalUnits();
    const Money handedTotal = m_state.currentTotalCost();
    const QList<Money> lineQuantities = m_state.lineQuantities();
    // The extra backend question is needed only when a cart of several lines is partial. With one
    // line, a reduced quantity goes straight to verification.
    const bool partialOfSeveral = m_state.isPartial() && m_state.items().size() > 1;
    // The copy is taken before the wait and keeps the quantities as sent. The success text is
    // built from it after the modal has been told to close, when the members may no longer exist.
    const CreditPickupVerificationDialogState snapshot = m_state;
    m_state.verifying = true;
    // Locking comes before the first wait, so the dialog cannot be dismissed while the backend is
    // working.
    if (m_modal)
        m_modal->setLocked(true);
    refresh();

    bool wholeCartOnly = false;
    if (partialOfSeveral) {
        // A cooperative-financed cart is disbursed by the backend with one quantity for all
        // of its lines: a part of it cannot be recorded, so it is not sent.
        const std::optional<QVariantMap> flags = co_await app.fetchFinancingScopeFlags(id);
        // Both conditions are needed: an organisation id and more than one cart line. A cart with
        // an organisation and three lines is held back; with one line it is sent.
        if (flags && !FinanceValues::trimmedOrEmpty(flags->value(QStringLiteral("organization_id"))).isEmpty()) {
            const std::optional<QVariantList> lines = FinanceValues::list(flags->value(QStringLiteral("cart_line_items")));
            wholeCartOnly = lines && lines->size() > 1;
        }
    }
    bool verified = false;
    if (!wholeCartOnly)
        verified = co_await app.adjustAndVerifyPickupOtp(id, code, note, handedUnits, handedTotal, lineQuantities);
    // No member may be touched before this test, since the dialog can have been destroyed while
    // waiting. A pickup already sent is not undone by that.
    if (!self)
        co_return;
    // The dialog is unlocked before the outcomes are told apart. A refused code would otherwise
    // leave it locked with its button disabled, with no way to try again.
    m_state.verifying = false;
    if (m_modal)
        m_modal->setLocked(false);
    refresh();
    // Nothing was sent in this case, so `verified` is still false; without this return the next
    // branch would report the code as invalid.
    if (wholeCartOnly) {
        pickupNotice(this, QString::fromLatin1(CreditPickupVerificationDialogState::kWholeCartText), AppSnackBar::Tone::warning);
        co_return;
    }
    if (!verified) {
        // A code the backend or the row refused reads as invalid; a pickup stopped by the
        // connection or a failed write says so instead.
        const QString failure = app.lastDisbursementFailure;
        pickupNotice(this, failure.isEmpty() ? QString::fromLatin1(CreditPickupVerificationDialogState::kInvalidCodeText) : failure,
                     AppSnackBar::Tone::error);
        co_return;
    }
    // The opener and the warning are copied before closeWith(), because closing may destroy the
    // dialog. The lines after it use locals only.
    QPointer<QWidget> opener = m_opener;
    const QString warning = app.lastDisbursementWarning;
    if (m_modal)
        m_modal->closeWith(true);
    // A warning does not undo the pickup: the modal has closed with true, and the success text is
    // shown with the warning added and in the warning tone.
    if (warning.isEmpty())
        pickupNotice(opener, snapshot.successText(), AppSnackBar::Tone::success);
    else
        pickupNotice(opener, snapshot.successText() + QLatin1Char(' ') + warning, AppSnackBar::Tone::warning);
}

// Opens the dialog for one request and returns true only if verifyOtp() closed it after a verified
// pickup. `state` is held by reference across the wait, so it has to outlive the dialog.
QCoro::Task<bool> CreditPickupVerificationDialog::run(QWidget *context, AppState &state, QVariantMap request)
{
    if (!context)
        co_return false;
    // The queue's own map, so the dialog shows the request as it stands now.
    if (const std::optional<QVariantMap> current = CreditPickupFlow::queueEntry(state, request))
        request = *current;
    ResponsiveModalOptions options;
    // A dialog at every width, at most 400 px wide, headed by its own title line.
    options.alwaysDialog = true;
    options.desktopMaxWidth = 400;
    options.expandBody = false;
    QPointer<QWidget> opener(context);
    // This local lives in the coroutine's frame, so the reference held by `body` stays valid
    // during the wait.
    CreditPickupVerificationDialog *dialog = nullptr;
    auto body = [&state, request, opener, &dialog](ResponsiveModal *modal) -> QWidget * {
        dialog = new CreditPickupVerificationDialog(state, request, modal, opener);
        return dialog;
    };
    // The task is kept instead of being awaited at once, which leaves room to set the focus while
    // the modal is open.
    QCoro::Task<std::optional<QVariant>> shown = DesktopModalHelper::showResponsiveModal(context, body, options);
    // The zero timer moves the focus on the next pass of the event loop, after the work of opening
    // is done. With the code field as its context, the timer does nothing if the field is
    // destroyed first.
    if (dialog)
        QTimer::singleShot(0, dialog->codeField(), qOverload<>(&QWidget::setFocus));
    const std::optional<QVariant> result = co_await std::move(shown);
    co_return result && result->toBool();
}

namespace {

// One order of the picker. A press closes the modal with the row's index, not with the request, so
// the caller must look it up in the list that the rows were built from.
QWidget *pickupOrderRow(const QVariantMap &request, ResponsiveModal *modal, int index, QWidget *parent)
{
    auto *row = new PickupLayoutButton(parent);
    row->setObjectName(QStringLiteral("creditPickupOrder%1").arg(index));
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(64);
    row->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: white; border: 1px solid %slate200; border-radius: 12px;"
                                      " text-align: left; } QPushButton:hover { border-color: %green700; }")));
    auto *layout = Kit::row(row, {14, 8, 14, 8});
    auto *texts = Kit::column(nullptr, 2);
    QString farmer = FinanceValues::trimmedOrEmpty(request.value(QStringLiteral("farmer_name")));
    QString item = FinanceValues::trimmedOrEmpty(request.value(QStringLiteral("item_name")));
    texts->addWidget(Kit::elidedText(farmer.isEmpty() ? QStringLiteral("Farmer") : farmer, {14, 700, kPickupInk}, row));
    texts->addWidget(Kit::elidedText(item.isEmpty() ? QStringLiteral("Inputs") : item, {12, 500, kPickupMuted}, row));
    layout->addLayout(texts, 1);
    auto *right = Kit::column(nullptr, 2);
    QLabel *amount = Kit::text(formatKes(CreditOps::amountOr(request.value(QStringLiteral("total_cost")), Money()), 0),
                               {14, 800, kPickupInk}, row, Kit::TextLook::measured);
    amount->setWordWrap(false);
    amount->setAlignment(Qt::AlignRight);
    right->addWidget(amount);
    QLabel *label = Kit::text(QStringLiteral("Approved"), {12, 700, kPickupGreen}, row, Kit::TextLook::measured);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignRight);
    right->addWidget(label);
    layout->addLayout(right);
    for (QWidget *child : row->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(row, &QPushButton::clicked, modal, [modal, index] { modal->closeWith(index); });
    return row;
}

// Lists the approved requests and answers with the index of the chosen one. The builder captures
// its own copy of the list, so it does not depend on the caller's.
QCoro::Task<std::optional<QVariant>> pickupPicker(QWidget *context, QList<QVariantMap> approved)
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Select Order for Pickup"),
                                                                       QStringLiteral("inventory_box"), 460);
    return DesktopModalHelper::showResponsiveModal(
        context,
        [approved](ResponsiveModal *modal) -> QWidget * {
            auto *body = new QWidget;
            body->setObjectName(QStringLiteral("creditPickupPicker"));
            auto *column = Kit::column(body, {20, 4, 20, 16}, 8);
            for (int i = 0; i < approved.size(); ++i)
                column->addWidget(pickupOrderRow(approved.at(i), modal, i, body));
            auto *cancel = Kit::outlineButton(QStringLiteral("Cancel"), kPickupMuted, body);
            cancel->setObjectName(QStringLiteral("creditPickupPickerCancel"));
            // Cancel answers with an invalid QVariant, because 0 is the index of the first order
            // and could not be told apart from a choice.
            QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->closeWith(QVariant()); });
            column->addWidget(cancel, 0, Qt::AlignRight);
            return body;
        },
        options);
}

// Shown in place of the picker when there is nothing to pick up. The caller switches to the credit
// request view if the answer reads as true.
QCoro::Task<std::optional<QVariant>> pickupNoneWaiting(QWidget *context)
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("No Pickups Awaiting OTP"),
                                                                       QStringLiteral("info"), 460);
    return DesktopModalHelper::showResponsiveModal(
        context,
        [](ResponsiveModal *modal) -> QWidget * {
            auto *body = new QWidget;
            body->setObjectName(QStringLiteral("creditPickupNoneWaiting"));
            auto *column = Kit::column(body, {24, 4, 24, 20}, 16);
            column->addWidget(Kit::text(
                QStringLiteral("There are currently no approved credit requests waiting for input pickup. You can review "
                               "and approve pending requests first."),
                {14, 500, kPickupMuted}, body, Kit::TextLook::measured));
            auto *dismiss = Kit::outlineButton(QStringLiteral("Dismiss"), kPickupMuted, body);
            dismiss->setObjectName(QStringLiteral("creditPickupDismiss"));
            auto *view = Kit::solidButton(QStringLiteral("View Requests"), body);
            view->setObjectName(QStringLiteral("creditPickupViewRequests"));
            Kit::addAnswerRow(column, modal, dismiss, view);
            return body;
        },
        options);
}

} // namespace

// A given request goes straight to the dialog. Without one, the number of approved requests
// decides: none shows a message, one opens directly, and two or more open the picker first. The
// result is true only after a verified pickup.
QCoro::Task<bool> showCreditPickupVerificationDialog(QWidget *context, AppState &state, std::optional<QVariantMap> request)
{
    QPointer<QWidget> screen(context);
    if (!screen)
        co_return false;
    if (request) {
        const bool verified = co_await CreditPickupVerificationDialog::run(screen, state, *request);
        co_return verified;
    }
    const QList<QVariantMap> approved = CreditPickupFlow::approvedRequests(state);
    if (approved.isEmpty()) {
        const std::optional<QVariant> choice = co_await pickupNoneWaiting(screen);
        // The screen is tested again because it can be closed while the message is open; the view
        // changes only if it is still there.
        if (screen && choice && choice->toBool())
            state.setAgrovetDesktopView(AgrovetDesktopView::creditRequests);
        co_return false;
    }
    if (approved.size() == 1) {
        const bool verified = co_await CreditPickupVerificationDialog::run(screen, state, approved.first());
        co_return verified;
    }
    const std::optional<QVariant> picked = co_await pickupPicker(screen, approved);
    // isValid() has to be tested before toInt(): the invalid value from Cancel would convert to 0
    // and open the first order.
    if (!screen || !picked || !picked->isValid())
        co_return false;
    const int index = picked->toInt();
    // The index refers to the list as it was when the picker opened, so it fits the rows that were
    // shown even if the queue has changed since. run() then looks up the current entry.
    if (index < 0 || index >= approved.size())
        co_return false;
    const bool verified = co_await CreditPickupVerificationDialog::run(screen, state, approved.at(index));
    co_return verified;
}

namespace CreditPickupFlow {

// Collects the queue entries whose status is "approved" in any letter case. "approval_status"
// counts only when "status" is empty, so an entry with status "pending" and approval_status
// "approved" is left out.
QList<QVariantMap> approvedRequests(const AppState &state)
{
    QList<QVariantMap> approved;
    for (const InputCreditRequest &record : state.operatorCreditRequestRecords()) {
        const QVariantMap fields = record.fields();
        QString status = fields.value(QStringLiteral("status")).toString();
        if (status.isEmpty())
            status = fields.value(QStringLiteral("approval_status")).toString();
        if (status.toLower() == QLatin1String("approved"))
            approved.append(fields);
    }
    return approved;
}

// Returns nothing for a request without an id or one that is not in the queue; callers then go on
// with the map they already have.
std::optional<QVariantMap> queueEntry(const AppState &state, const QVariantMap &request)
{
    const QString id = pickupRequestId(request);
    if (id.isEmpty())
        return std::nullopt;
    if (const std::optional<InputCreditRequest> found = CreditOps::findQueueEntry(state, id))
        return found->fields();
    return std::nullopt;
}

namespace {

// The request is taken by value because the signal's argument is a reference that may end with the
// emission, while this coroutine goes on across the dialog.
QCoro::Task<> pickupFromQueue(QPointer<CreditRequestsScreen> queue, AppState *state, QVariantMap request)
{
    if (queue)
        co_await showCreditPickupVerificationDialog(queue, *state, request);
}

// The code is sent again even if the queue screen closes in the meantime; only the showing of the
// result depends on the screen still being there.
QCoro::Task<> resendFromQueue(QPointer<CreditRequestsScreen> queue, AppState *state, QVariantMap request, bool fromInspector)
{
    const std::optional<QString> failure = co_await state->resendPickupOtp(pickupRequestId(request));
    if (queue)
        queue->showResendResult(request, fromInspector, failure);
}

// An empty answer means that the pickup was not verified. Otherwise the review screen gets the
// queue's entry as it stands after the pickup, or its own map back when the queue no longer holds
// that request.
QCoro::Task<std::optional<QVariantMap>> pickupForReview(QWidget *parent, AppState &state, QVariantMap request)
{
    const bool verified = co_await CreditPickupVerificationDialog::run(parent, state, request);
    if (!verified)
        co_return std::nullopt;
    if (const std::optional<QVariantMap> current = queueEntry(state, request))
        co_return *current;
    co_return request;
}

} // namespace

// The queue is the context of both connections, so they end with it. `state` is captured by
// reference and must outlive the queue.
void attachToQueue(CreditRequestsScreen *queue, AppState &state)
{
    QPointer<CreditRequestsScreen> guarded(queue);
    QObject::connect(queue, &CreditRequestsScreen::pickupVerificationRequested, queue,
                     [guarded, &state](const QVariantMap &request) {
                         QCoro::connect(pickupFromQueue(guarded, &state, request), guarded.data(), [] {});
                     });
    QObject::connect(queue, &CreditRequestsScreen::resendPickupRequested, queue,
                     [guarded, &state](const QVariantMap &request, bool fromInspector) {
                         QCoro::connect(resendFromQueue(guarded, &state, request, fromInspector), guarded.data(), [] {});
                     });
}

// Fills the hooks through which the shell and the review screen open the pickup. The shell passes
// no request, so an order may have to be picked first, and its result is ignored; the review hook
// names its request and gets the updated map back.
void installHandlers()
{
    ShellGates::handlers().creditPickupVerification = [](QWidget *context, AppState &state) {
        if (context)
            QCoro::connect(showCreditPickupVerificationDialog(context, state), context, [](bool) {});
    };
    CreditReviewDialogs::handlers().pickupVerification = pickupForReview;
}

} // namespace CreditPickupFlow
