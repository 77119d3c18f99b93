/*
 * Provides the frame of a review page: a top bar, a scrolling body, a decision bar with note,
 * quick remarks and buttons, and the coroutine that sends a decision. A derived page calls the
 * build functions, which add the body and the decision bar to its layout in call order.
 * buildDecisionBar sets the note field, button box and spinner that setSubmitting and noteText
 * work on. sendDecision locks these while the request runs, then either unlocks them with an error
 * or closes the page through closeReview. DocumentReviewPage adds a document list and passes
 * review and link requests on to it and to ReviewDocuments.
 */
#include "screens/admin/admin_review_page.h"

#include "l10n/user_error_text.h"
#include "navigation/safe_navigation.h"
#include "screens/admin/admin_review_components.h"
#include "screens/admin/review_document_actions.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit.h"

#include <QtCore/QPointer>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

AdminReviewPage::AdminReviewPage(AppState &state, QVariantMap application, CloseCallback onClose, QWidget *parent)
    : QWidget(parent), m_state(state), m_application(std::move(application)), m_onClose(std::move(onClose))
{
    // A QWidget subclass does not paint a background from a style sheet unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground, true);
}

// Without a callback the page leaves through navigation: the result is true when something changed
// and an invalid QVariant otherwise. With a callback, the owner of the page decides what happens
// to it.
void AdminReviewPage::closeReview(bool changed)
{
    if (!m_onClose) {
        SafeNavigation::popOrReplace(this, QStringLiteral("/dashboard"), changed ? QVariant(true) : QVariant());
        return;
    }
    // The callback is not bound to remove the page, so the note and buttons are brought back
    // before it runs.
    if (m_submitting)
        setSubmitting(false);
    // The callback may remove this page; it is the last thing done here.
    const CloseCallback onClose = m_onClose;
    // The call goes through a local copy because a callback that deletes the page also destroys
    // m_onClose, and a std::function must not be destroyed while it runs.
    onClose(changed);
}

QFrame *AdminReviewPage::buildTopBar(const TopBar &spec)
{
    auto *bar = Kit::styledFrame(this, QStringLiteral("reviewTopBar"), AppTheme::sheet(QStringLiteral("#reviewTopBar { background: %white; border-bottom: 1px solid %slate200; }")));
    auto *row = Kit::row(bar, {12, 10, 16, 10}, 10);
    QToolButton *back = ReviewUi::iconButton(QStringLiteral("arrow_back"), 20, QColor(AppTheme::Palette::slate800),
                                             spec.backTooltip, QStringLiteral("reviewBack"), bar);
    // Going back counts as leaving without a change, the same as Cancel.
    connect(back, &QToolButton::clicked, this, [this] { closeReview(false); });
    row->addWidget(back);
    auto *tile = new QFrame(bar);
    tile->setObjectName(QStringLiteral("reviewIconTile"));
    tile->setFixedSize(40, 40);
    // A radius of half the 40 px side makes the tile a circle. HexArgb keeps the alpha of the
    // tint, which the plain colour name would drop.
    tile->setStyleSheet(QStringLiteral("#reviewIconTile { background: %1; border-radius: 20px; }")
                            .arg(QColor::fromRgba(spec.tileTint).name(QColor::HexArgb)));
    auto *tileLayout = Kit::column(tile, {0, 0, 0, 0});
    tileLayout->addWidget(AppIcon::label(spec.icon, 20, QColor::fromRgba(spec.iconColor), tile), 0, Qt::AlignCenter);
    row->addWidget(tile);
    auto *texts = Kit::column(nullptr, 2);
    auto *titleRow = Kit::row(nullptr, 8);
    QLabel *title = ReviewUi::label(spec.title, 17, 700, ReviewUi::kValue, bar, QStringLiteral("reviewTitle"));
    // The title stays on one line and ignores its own preferred width, so a long one cannot force
    // the page wider. It can shrink to 60 px, and the tool tip still gives it in full.
    title->setWordWrap(false);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setMinimumWidth(60);
    title->setToolTip(spec.title);
    titleRow->addWidget(title, 1);
    titleRow->addWidget(buildReviewStatusBadge(spec.status, bar), 0, Qt::AlignVCenter);
    titleRow->addStretch(0);
    texts->addLayout(titleRow);
    texts->addWidget(ReviewUi::label(spec.subtitle, 12, 500, AppTheme::Palette::slate500, bar, QStringLiteral("reviewSubtitle")));
    row->addLayout(texts, 1);
    return bar;
}

// Returns the column inside the scroll area, which is where the caller adds its cards. Passing
// null for scrollOut is fine when the scroll area itself is not needed.
QVBoxLayout *AdminReviewPage::buildBody(QVBoxLayout *page, int maxWidth, QScrollArea **scrollOut)
{
    auto *scroll = Kit::scrollArea(this, QStringLiteral("reviewBodyScroll"), Kit::Scrolling::vertical);
    auto *outer = new QWidget(scroll);
    outer->setObjectName(QStringLiteral("reviewBodyOuter"));
    outer->setStyleSheet(AppTheme::sheet(QStringLiteral("#reviewBodyOuter { background: %slate100; }")));
    QVBoxLayout *column = Kit::centredColumn(outer, maxWidth, QMargins(16, 16, 16, 16));
    scroll->setWidget(outer);
    // The stretch gives the body all the height the bars leave, so only the cards scroll and the
    // bars stay in place.
    page->addWidget(scroll, 1);
    if (scrollOut)
        *scrollOut = scroll;
    return column;
}

// Only Cancel is connected here; the caller connects reject and approve. A prefix of farm names
// the first two farmCancel and farmReject, while approve takes its full name from approveName.
AdminReviewPage::DecisionButtons AdminReviewPage::buildDecisionButtons(const QString &prefix, const QString &rejectText,
                                                                       const QString &approveText,
                                                                       const QString &approveName, QRgb rejectFill)
{
    DecisionButtons buttons;
    buttons.cancel = ReviewUi::button(QStringLiteral("Cancel"), ReviewUi::ButtonLook::outlined, QString(), this,
                                      prefix + QStringLiteral("Cancel"));
    // A rejectFill of 0 selects the deepened theme red in ReviewUi::button; any other value is
    // used as given.
    buttons.reject = ReviewUi::button(rejectText, ReviewUi::ButtonLook::filledRed, QStringLiteral("cancel"), this,
                                      prefix + QStringLiteral("Reject"), rejectFill);
    buttons.approve = ReviewUi::button(approveText, ReviewUi::ButtonLook::filledGreen, QStringLiteral("check"), this,
                                       approveName, AppTheme::Palette::green700);
    connect(buttons.cancel, &QPushButton::clicked, this, [this] { closeReview(false); });
    return buttons;
}

// Meant to be called once per page, after buildBody: the bar is appended to the layout, and a
// second call would point m_note, m_buttons and m_ring at new widgets while the old ones stayed
// visible.
QFrame *AdminReviewPage::buildDecisionBar(QVBoxLayout *page, const DecisionBar &spec, const QList<QPushButton *> &buttons)
{
    auto *bar = Kit::styledFrame(this, QStringLiteral("reviewDecisionBar"), AppTheme::sheet(QStringLiteral("#reviewDecisionBar { background: %white; border-top: 1px solid %slate200; }")));
    auto *outer = Kit::row(bar, {16, 12, 16, 12});
    auto *content = new QWidget(bar);
    content->setMaximumWidth(spec.maxWidth);
    outer->addWidget(content, 1);
    auto *column = Kit::column(content, {0, 0, 0, 0}, 10);

    m_note = new QPlainTextEdit(content);
    m_note->setObjectName(QStringLiteral("reviewNote"));
    m_note->setPlaceholderText(spec.noteHint);
    // Tab moves on to the next control instead of typing a tab character into the note.
    m_note->setTabChangesFocus(true);
    const int lineHeight = m_note->fontMetrics().lineSpacing();
    // The height is fixed from the number of lines asked for: with a line spacing of 17 px, three
    // lines give 17 * 3 + 18 = 69 px.
    m_note->setFixedHeight(lineHeight * spec.noteLines + 18);
    if (spec.noteLines == 1) {
        // A one-line note runs on sideways like a text field instead of wrapping into a
        // second line that the field has no room to show.
        m_note->setLineWrapMode(QPlainTextEdit::NoWrap);
        // A scroll bar would cover the single line. The text still scrolls along with the cursor.
        m_note->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_note->setStyleSheet(AppTheme::sheet(QStringLiteral("QPlainTextEdit { background: %slate50; border: 1px solid %slate200;"
                                         " border-radius: 10px; padding: 4px 6px; font-size: 13px; color: %slate900; }"
                                         "QPlainTextEdit:disabled { color: %slate400; }")));

    auto *remarksRow = Kit::row(nullptr, 10);
    remarksRow->addWidget(ReviewUi::label(QStringLiteral("Quick Remarks:"), 12, 700, AppTheme::Palette::slate700, content), 0, Qt::AlignTop);
    // Each chip is tied to m_note when it is made, so the field has to exist before this loop
    // although it is laid out below the chips.
    QList<QPushButton *> chips;
    for (const QString &remark : spec.remarks)
        chips.append(buildReviewQuickRemarkChip(m_note, remark, content));
    remarksRow->addWidget(new ReviewRemarkChips(chips, spec.wrapRemarksWhenWide, content), 1);
    column->addLayout(remarksRow);

    auto *noteColumn = Kit::column(nullptr, 4);
    noteColumn->addWidget(ReviewUi::label(spec.noteLabel, 12, 600, AppTheme::Palette::slate600, content, QStringLiteral("reviewNoteLabel")));
    noteColumn->addWidget(m_note);

    m_buttons = new QWidget(content);
    m_buttons->setObjectName(QStringLiteral("reviewDecisionButtons"));
    auto *buttonsFlow = new FlowLayout(m_buttons, 8, 8);
    buttonsFlow->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *b : buttons) {
        // The buttons move from the page into one box, so that hiding the box in setSubmitting
        // hides them together.
        b->setParent(m_buttons);
        buttonsFlow->addWidget(b);
    }
    m_ring = new BusySpinner(28, QColor::fromRgba(ReviewUi::kBrandGreen), content);
    m_ring->setObjectName(QStringLiteral("reviewSubmitting"));
    m_ring->hide();

    // The buttons stay on one line (a flow box in a row would shrink to its widest button
    // and stack them).
    int lineWidth = 0;
    // Adds a gap before each button but the first: widths of 80, 100 and 120 give 80 + 8 + 100 + 8
    // + 120 = 316. The 8 must match the spacing of the flow layout above, or the last button may
    // wrap.
    for (QPushButton *b : buttons)
        lineWidth += b->sizeHint().width() + (lineWidth > 0 ? 8 : 0);
    m_buttons->setMinimumWidth(lineWidth);

    if (spec.noteBesideButtons) {
        // The note's label sits right above its field.
        noteColumn->insertStretch(0, 1);
        auto *row = Kit::row(nullptr, 12);
        row->addLayout(noteColumn, 1);
        // The stretch pushes the buttons down level with the note field. Buttons and spinner share
        // this place, as setSubmitting shows one and hides the other.
        auto *actions = new QVBoxLayout;
        actions->addStretch(1);
        actions->addWidget(m_buttons);
        actions->addWidget(m_ring, 0, Qt::AlignRight);
        row->addLayout(actions);
        column->addLayout(row);
    } else {
        column->addLayout(noteColumn);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(m_buttons);
        row->addWidget(m_ring);
        column->addLayout(row);
    }
    page->addWidget(bar);
    // Registers the bar as the floor for snack bars, so a message from showSnack on this page does
    // not cover the note and the buttons.
    ReviewUi::setSnackFloor(this, bar);
    return bar;
}

// The checks let a page without a decision bar call this too. Hiding the buttons also rules out a
// second click while a decision is being sent.
void AdminReviewPage::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    if (m_note)
        m_note->setEnabled(!submitting);
    if (m_buttons)
        m_buttons->setVisible(!submitting);
    if (m_ring)
        m_ring->setVisible(submitting);
}

// Spaces and line breaks at both ends do not count, and a page without a decision bar has an empty
// note.
QString AdminReviewPage::noteText() const
{
    return m_note ? m_note->toPlainText().trimmed() : QString();
}

// A note of nothing but spaces gives nullopt, so the sender can tell a missing note from an empty
// string.
std::optional<QString> AdminReviewPage::sentNote() const
{
    const QString note = noteText();
    if (note.isEmpty())
        return std::nullopt;
    return note;
}

// The verifying decision passes with any note or none. Any other needs three characters after
// trimming: " ok " counts as 2, so the user is told and the result is false. sendDecision does not
// repeat this check, so call it first.
bool AdminReviewPage::hasExplanatoryNote(const QString &decision, const QString &verifyingDecision)
{
    if (decision == verifyingDecision || noteText().size() >= 3)
        return true;
    ReviewUi::showSnack(this, QStringLiteral("Please enter an explanatory audit note of at least 3 characters."),
                        ReviewUi::kRed);
    return false;
}

// The arguments are taken by value because the coroutine outlives the caller's statement;
// references could dangle once it is suspended.
QCoro::Task<> AdminReviewPage::sendDecision(std::function<QCoro::Task<QVariantMap>()> send, QString failurePrefix,
                                            QString successText, QRgb successColor)
{
    // The page can be closed and deleted while the request runs, so the guard must be set up
    // before the first co_await.
    QPointer<AdminReviewPage> self(this);
    setSubmitting(true);
    std::exception_ptr failure;
    try {
        // The returned map is not used. A send counts as successful when it does not throw.
        co_await send();
    } catch (...) {
        // The exception is kept rather than handled here, so that the check for a deleted page
        // comes first for both outcomes.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // After a failure the page stays open with the note as typed, ready for another try.
        setSubmitting(false);
        ReviewUi::showSnack(this, failurePrefix + UserErrorText::actionMessage(failure, failurePrefix.trimmed()), ReviewUi::kRed);
        co_return;
    }
    // The message comes before closing because closeReview may delete this page, which is the
    // widget the snack bar is given.
    ReviewUi::showSnack(this, successText, successColor);
    closeReview(true);
}

// Holds two containers for the same chips: a flow box that wraps and a scrolling single line. The
// chips start in the line, and resizeEvent moves them once a width is known.
ReviewRemarkChips::ReviewRemarkChips(const QList<QPushButton *> &chips, bool wrapWhenWide, QWidget *parent)
    : QWidget(parent), m_chips(chips), m_wrapWhenWide(wrapWhenWide)
{
    setObjectName(QStringLiteral("quickRemarks"));
    auto *column = Kit::column(this, {0, 0, 0, 0});
    m_flow = new QWidget(this);
    auto *flow = new FlowLayout(m_flow, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_flow);
    m_row = Kit::scrollArea(this, QStringLiteral("quickRemarksRow"));
    m_row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_row->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_rowContent = new QWidget(m_row);
    auto *rowLayout = Kit::row(m_rowContent, {0, 0, 0, 0}, 6);
    // This trailing stretch keeps the chips to the left; arrange inserts them in front of it.
    rowLayout->addStretch(1);
    m_row->setWidget(m_rowContent);
    column->addWidget(m_row);
    arrange(false);
}

// Moves the chips into one container and hides the other. Changing the parent also takes a chip
// out of its former layout.
void ReviewRemarkChips::arrange(bool wrap)
{
    m_wrapping = wrap;
    if (wrap) {
        for (QPushButton *chip : std::as_const(m_chips)) {
            chip->setParent(m_flow);
            m_flow->layout()->addWidget(chip);
            // Changing the parent hides a widget, so each chip has to be shown again.
            chip->show();
        }
    } else {
        auto *row = static_cast<QHBoxLayout *>(m_rowContent->layout());
        int at = 0;
        for (QPushButton *chip : std::as_const(m_chips)) {
            chip->setParent(m_rowContent);
            // Counting from 0 keeps the order of the list and leaves the stretch last: three chips
            // take places 0 to 2 and the stretch ends up at 3.
            row->insertWidget(at++, chip);
            chip->show();
        }
        int chipsHeight = 0;
        for (QPushButton *chip : std::as_const(m_chips))
            chipsHeight = qMax(chipsHeight, chip->sizeHint().height());
        // The height follows the tallest chip: heights of 28 and 30 give 30 + 14 = 44 px, and an
        // empty list gives 14.
        m_row->setFixedHeight(chipsHeight + 14);
    }
    m_flow->setVisible(wrap);
    m_row->setVisible(!wrap);
}

void ReviewRemarkChips::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The width that counts is that of the whole decision bar, found by the object name
    // buildDecisionBar gives it. The window stands in when no ancestor has that name.
    const QWidget *bar = window();
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("reviewDecisionBar")) {
            bar = w;
            break;
        }
    }
    // The limit is inclusive: a bar of 768 px wraps the chips, one of 767 px keeps them on the
    // scrolling line.
    const bool wrap = m_wrapWhenWide && bar && bar->width() >= 768;
    // Rearranging can cause another resize event. Acting only on a change of mode ends that loop,
    // since the same bar width gives the same answer.
    if (wrap != m_wrapping)
        arrange(wrap);
}

// The document list is not made here. A derived page has to call makeDocumentList before
// reviewDocument, which relies on m_documents.
DocumentReviewPage::DocumentReviewPage(AppState &state, QVariantMap application, CloseCallback onClose, QString category,
                                       QWidget *parent)
    : AdminReviewPage(state, std::move(application), std::move(onClose), parent), m_category(std::move(category))
{
}

void DocumentReviewPage::makeDocumentList(ReviewDocumentList::Setup setup)
{
    // Replaces any copyLink the caller put in setup. The returned task is dropped on purpose of
    // the callback's plain signature; a QCoro task starts at once and runs on without a holder.
    setup.copyLink = [this](QVariantMap document) { copyInspectionLink(std::move(document)); };
    m_documents = new ReviewDocumentList(this, std::move(setup));
}

QCoro::Task<> DocumentReviewPage::reviewDocument(int row, bool verified)
{
    co_await m_documents->review(row, verified);
}

// The document is taken by value, so the coroutine keeps its own copy while it is suspended.
QCoro::Task<> DocumentReviewPage::copyInspectionLink(QVariantMap document)
{
    co_await ReviewDocuments::copyInspectionLink(m_state, this, m_category, std::move(document));
}
