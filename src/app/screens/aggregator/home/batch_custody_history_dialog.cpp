/*
 * Shows the custody history of one batch in a modal dialog and lets the user copy it as text.
 * loadHistory() resets the state, draws the spinner and starts runLoad(), which stores either the
 * events or the failure and calls render() again. render() empties the body and refills it from
 * the loading flag, the error and the events, in that order of precedence. Loads are numbered, so
 * an answer that has been overtaken by a retry is dropped. The chips and the button row are built
 * once in the constructor and lie outside the part that is redrawn.
 */
#include "screens/aggregator/home/batch_custody_history_dialog.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"

#include "l10n/user_error_text.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "screens/aggregator/home/home_card.h"
#include "services/app_state.h"
#include "services/custody/custody_events.h"
#include "services/exporter/exporter_errors.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit.h"
#include "widgets/pill_label.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>


namespace {

QPushButton *custodyButton(const QString &text, bool filled, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    // The theme's buttons: filled for the main action, outlined otherwise.
    AppTheme::setRole(b, filled ? AppTheme::Role::primaryButton : AppTheme::Role::secondaryButton);
    return b;
}

ResponsiveModalOptions custodyOptions(const BatchItem &batch, const QWidget *context)
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Chain of Custody Log"),
                                                                       QStringLiteral("shield"), 680);
    options.subtitle = QStringLiteral("Batch #") + batch.batchId + QStringLiteral(" • Digital Traceability Audit");
    // The dialog is at most 740 px high (as a share of the window it opens over); the sheet
    // is a panel of 88 % of the window's height.
    const QWidget *window = context ? context->window() : nullptr;
    // The limit is a share of the window's height: 1000 px gives 0.74, while 600 px would give
    // 1.23 and is capped at 1. With no window, or one that has no height yet, the option keeps its
    // default and the division by zero is avoided.
    if (window && window->height() > 0)
        options.desktopMaxHeight = std::min(1.0, 740.0 / window->height());
    options.sheetExtent = SheetExtent{0.88, 0.88, 0.88};
    return options;
}

} // namespace

// The base class is initialised before the members, so custodyOptions() still reads the batch id
// before the batch is moved into m_batch. The body below has to use m_batch, because the parameter
// is empty-handed by then. The state is used by later loads and must outlive the dialog.
BatchCustodyHistoryDialog::BatchCustodyHistoryDialog(AppState &state, BatchItem batch, QWidget *context)
    : ModalDialog(context, custodyOptions(batch, context))
    , m_state(state)
    , m_batch(std::move(batch))
{
    setObjectName(QStringLiteral("batchCustodyHistoryDialog"));
    auto *root = Kit::column(this, {sideMargin(), 0, sideMargin(), 4}, 12);

    // Context chips, after the ledger's mark, in one row that scrolls sideways.
    auto *chips = new QWidget;
    auto *flow = Kit::row(chips, {0, 0, 0, 0}, 6);
    flow->addWidget(new PillLabel(QStringLiteral("Verified Ledger"), QColor(AppTheme::Palette::green700), QColor(AppTheme::Palette::green100), 12, chips));
    // The chips are written in English: the bag count too.
    const QStringList chipTexts{
        m_batch.commodity + QStringLiteral(" (") + m_batch.variety + QLatin1Char(')'),
        QString::number(m_batch.weight, 'f', 1) + QStringLiteral(" kg (")
            + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), m_batch.bags, L10n::Noun::bag) + QLatin1Char(')'),
        QStringLiteral("Grade ") + m_batch.grade,
        QString::number(m_batch.moisture, 'f', 1) + QStringLiteral("% moisture"),
        m_batch.plotName.isEmpty() ? QStringLiteral("Primary Plot") : m_batch.plotName,
    };
    // The texts are complete before this loop; an unnamed plot has already been replaced by
    // "Primary Plot", so no chip is blank for want of a plot name.
    for (const QString &text : chipTexts) {
        auto *chip = new PillLabel(text, QColor(AppTheme::Palette::slate600), QColor(AppTheme::Palette::slate100), 12, chips);
        chip->setObjectName(QStringLiteral("custodyChip"));
        flow->addWidget(chip);
    }
    // Takes up the spare width, so that the chips keep their own size and stay to the left.
    flow->addStretch(1);
    auto *chipRow = new QScrollArea(this);
    chipRow->setObjectName(QStringLiteral("custodyChipRow"));
    chipRow->setWidget(chips);
    chipRow->setWidgetResizable(true);
    chipRow->setFrameShape(QFrame::NoFrame);
    // With both bars hidden, the row can be fixed to the height of the chips without a bar
    // covering them.
    chipRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipRow->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    chipRow->viewport()->setAutoFillBackground(false);
    chips->setAutoFillBackground(false);
    chipRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Has to come after the chips have been added, since the height is taken from their size hint.
    chipRow->setFixedHeight(chips->sizeHint().height());
    root->addWidget(chipRow);

    auto *scroll = Kit::scrollArea(this, QStringLiteral("custodyScroll"), Kit::Scrolling::vertical);
    // The timeline lies on the dialog's own white, not on a grey box.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *bodyHost = new QWidget;
    // render() clears and refills this column; the scroll area around it stays the same through
    // loads and retries.
    m_body = Kit::column(bodyHost, {0, 0, 0, 0}, 0);
    scroll->setWidget(bodyHost);
    bodyHost->setAutoFillBackground(false); // setWidget turned it on
    root->addWidget(scroll, 1);
    m_scroll = scroll;

    QPushButton *closeButton = custodyButton(QStringLiteral("Close"), false, this);
    closeButton->setObjectName(QStringLiteral("custodyCloseButton"));
    // Close ends the dialog as a rejection, since there is no result to hand back.
    connect(closeButton, &QPushButton::clicked, this, &ModalDialog::reject);
    QPushButton *copy = custodyButton(QStringLiteral("Copy audit certificate"), true, this);
    copy->setObjectName(QStringLiteral("custodyCopy"));
    connect(copy, &QPushButton::clicked, this, &BatchCustodyHistoryDialog::copyAuditTrail);
    // Must be set before loadHistory() below, because the first render() already shows or hides
    // this button.
    m_copy = copy;
    root->addWidget(actionRow({closeButton, copy}));

    // Comes last, as it draws at once into the widgets made above.
    loadHistory();
}

// Serves both the first load and the retry button. Clearing the old error and events first means a
// retry shows the spinner, not the earlier failure, and hides the copy button until new events are
// in.
void BatchCustodyHistoryDialog::loadHistory()
{
    m_loading = true;
    m_error = nullptr;
    m_events.reset();
    render();
    // The number is raised before it is passed on, so the load just started is the current one. If
    // load 4 is still waiting when a retry starts load 5, the answer to 4 finds 5 in m_generation
    // and is ignored.
    runLoad(++m_generation);
}

QCoro::Task<> BatchCustodyHistoryDialog::runLoad(int generation)
{
    // The dialog can be closed during the wait, so what the load needs is copied to locals here,
    // and members are used again just after the check on self.
    QPointer<BatchCustodyHistoryDialog> self(this);
    AppState *state = &m_state;
    const QString id = m_batch.batchId;
    // Filled by the lambda through a reference. That is valid because the list lives in this
    // coroutine's frame, which stays in place until the awaited work has ended.
    QList<QVariantMap> events;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        events = co_await state->loadFacilityBatchCustodyHistory(id);
    });
    // A closed dialog or a load replaced by "Retry connection" changes nothing.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_loading = false;
    // Exactly one of the two members is set, since loadHistory() cleared both. render() relies on
    // this when it reads m_events without testing it.
    if (failure)
        self->m_error = failure;
    else
        self->m_events = events;
    self->render();
    // Once the new rows are shown: the layout counts no row until its posted show.
    QMetaObject::invokeMethod(self, [self] {
        // This runs in a later pass of the event loop, so the dialog may have been closed since it
        // was posted and is checked again.
        if (self && self->modal())
            self->modal()->refit();
    }, Qt::QueuedConnection);
}

void BatchCustodyHistoryDialog::render()
{
    Kit::clearLayoutItems(m_body);
    // Hidden while loading, after a failure and for an empty history, which are the same cases in
    // which copyAuditTrail() would have nothing to copy.
    m_copy->setVisible(m_events && !m_events->isEmpty());
    // The widget that carries the column is the parent for the labels and panels made below.
    QWidget *host = m_body->parentWidget();
    if (m_loading) {
        m_body->addSpacing(30);
        m_body->addWidget(new BusySpinner(28, QColor(AppTheme::Palette::green700), host), 0, Qt::AlignHCenter);
        m_body->addWidget(Kit::text(QStringLiteral("Verifying digital custody chain…"),
                                    {13, 400, AppTheme::Palette::slate500}, host, Kit::TextLook::bare), 0, Qt::AlignHCenter);
        m_body->addStretch(1);
        return;
    }
    if (m_error) {
        // A sentence written for people as it stands (without "Bad state: "); an internal
        // failure in its classified words.
        const QString text = UserErrorText::ownWordsOrClassified(m_error, QStringLiteral("Batch custody history"));
        // The refusal is recognised by its wording alone, and the search is case-sensitive. If
        // that sentence changes at its source, this case falls back to the red general error
        // panel.
        const bool restricted = ExporterErrors::fullText(m_error).contains(QLatin1String("batch is not in this facility custody"));
        // homeCard() returns the panel and hands its inner layout back through this pointer.
        QBoxLayout *box = nullptr;
        QFrame *panel = homeCard(host, &box, restricted ? QColor(AppTheme::Palette::amber50) : QColor(AppTheme::Palette::red50),
                                 restricted ? QColor(AppTheme::Palette::amber200) : QColor(AppTheme::Palette::red200));
        panel->setObjectName(restricted ? QStringLiteral("custodyRestricted") : QStringLiteral("custodyError"));
        box->addWidget(AppIcon::label(restricted ? QStringLiteral("shield") : QStringLiteral("error"), 28,
                                      restricted ? QColor(AppTheme::Palette::amber700) : QColor(AppTheme::Palette::red600), panel));
        box->addWidget(Kit::text(restricted ? QStringLiteral("Restricted Facility Custody") : QStringLiteral("Could Not Load Custody History"),
                                 {15, 700, AppTheme::Palette::slate900}, panel, Kit::TextLook::bare));
        // A refusal gets its own fixed explanation with the batch number; the classified text
        // prepared above is used for other failures.
        QLabel *message = Kit::text(restricted ? QStringLiteral("This facility has not yet scanned or accepted custody of batch #") + m_batch.batchId
                                                     + QStringLiteral(". The full cryptographic custody log unlocks once accepted at intake.")
                                               : text,
                                    {13, 400, AppTheme::Palette::slate600}, panel, Kit::TextLook::bare);
        message->setObjectName(QStringLiteral("custodyErrorText"));
        box->addWidget(message);
        QPushButton *retry = custodyButton(QStringLiteral("Retry connection"), false, panel);
        retry->setObjectName(QStringLiteral("custodyRetry"));
        // Goes through loadHistory(), so a retry clears the panel and takes a new load number,
        // which makes any older answer void.
        connect(retry, &QPushButton::clicked, this, &BatchCustodyHistoryDialog::loadHistory);
        box->addWidget(retry, 0, Qt::AlignLeft);
        m_body->addWidget(panel);
        m_body->addStretch(1);
        return;
    }
    // Reached with neither loading nor an error, so the events have been set and reading them is
    // valid. An empty list is a normal answer and gets its own message instead of an error panel.
    if (m_events->isEmpty()) {
        m_body->addSpacing(24);
        m_body->addWidget(Kit::text(QStringLiteral("No Custody Events Logged"), {15, 700, AppTheme::Palette::slate900},
                                    host, Kit::TextLook::bare), 0, Qt::AlignHCenter);
        m_body->addWidget(Kit::text(QStringLiteral("Cryptographic custody entries are recorded when this batch is inspected, weighed, or allocated."),
                                    {13, 400, AppTheme::Palette::slate500}, host, Kit::TextLook::bare));
        m_body->addStretch(1);
        return;
    }
    auto *heading = new QHBoxLayout;
    QLabel *count = Kit::text(QString::number(m_events->size()) + QStringLiteral(" CUSTODY MILESTONES RECORDED"),
                              {12, 700, AppTheme::Palette::slate600}, host, Kit::TextLook::bare);
    count->setObjectName(QStringLiteral("custodyCount"));
    heading->addWidget(count, 1);
    heading->addWidget(Kit::text(QStringLiteral("Sorted chronologically"), {11, 400, AppTheme::Palette::slate500}, host, Kit::TextLook::bare));
    m_body->addLayout(heading);
    m_body->addSpacing(8);
    // The rows keep the order of the loaded list. The flags tell an item where the rail ends; a
    // single event is both first and last and so has no line above or below its node.
    for (qsizetype i = 0; i < m_events->size(); ++i)
        m_body->addWidget(buildTimelineItem(m_events->at(i), i == 0, i == m_events->size() - 1));
    m_body->addStretch(1);
}

QWidget *BatchCustodyHistoryDialog::buildTimelineItem(const QVariantMap &event, bool first, bool last)
{
    // An event without a type is styled under the name "Event", so it still gets a row.
    const QVariant type = event.value(QStringLiteral("event_type"));
    const EventStyling style = EventStyling::fromType(type.isNull() || !type.isValid() ? QStringLiteral("Event") : type.toString());
    auto *item = new QWidget;
    item->setObjectName(QStringLiteral("custodyTimelineItem"));
    auto *h = Kit::row(item, {0, 0, 0, 0}, 10);
    auto *rail = Kit::column(nullptr, 0);
    // An unwanted line is made transparent, not left out. It still takes its 8 px, so the node
    // sits at the same height in the first row as in the others.
    auto line = [item](bool visible) {
        auto *l = new QFrame(item);
        l->setFixedWidth(2);
        l->setMinimumHeight(8);
        l->setStyleSheet(visible ? AppTheme::sheet(QStringLiteral("background: %slate200;")) : QStringLiteral("background: transparent;"));
        return l;
    };
    rail->addWidget(line(!first), 0, Qt::AlignHCenter);
    auto *node = new QLabel(item);
    node->setFixedSize(34, 34);
    node->setAlignment(Qt::AlignCenter);
    node->setPixmap(AppIcon::pixmap(style.icon, 18, style.color));
    // The radius of 17 is half the node's 34 px, which turns the square label into a circle.
    node->setStyleSheet(QStringLiteral("background: %1; border: 2px solid %2; border-radius: 17px;").arg(style.background.name(), style.color.name()));
    rail->addWidget(node, 0, Qt::AlignHCenter);
    // The lower line has the stretch, so it grows with the card beside it and reaches the bottom
    // of the row, where the next row's upper line carries on.
    rail->addWidget(line(!last), 1, Qt::AlignHCenter);
    h->addLayout(rail);

    QBoxLayout *box = nullptr;
    QFrame *card = homeCard(item, &box, Qt::white, QColor(AppTheme::Palette::slate200), 12);
    auto *top = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    QLabel *label = Kit::text(style.label, {14, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::bare);
    label->setObjectName(QStringLiteral("custodyEventLabel"));
    texts->addWidget(label);
    QString actor = CustodyText::formatActorRole(event.value(QStringLiteral("actor_role")));
    const QString phone = event.value(QStringLiteral("actor_phone")).toString();
    // The separator is added together with the phone number, so a role without a number has no
    // dangling dot.
    if (!phone.isEmpty())
        actor += QStringLiteral(" • ") + phone;
    // The event's colour is adjusted for reading on white, because some of the styling colours may
    // be too pale for small text.
    texts->addWidget(Kit::text(actor, {12, 400, AppTheme::readableOn(style.color, Qt::white)}, card, Kit::TextLook::bare));
    top->addLayout(texts, 1);
    top->addWidget(new PillLabel(CustodyText::formatDateTime(event.value(QStringLiteral("occurred_at"))), QColor(AppTheme::Palette::slate600),
                                 QColor(AppTheme::Palette::slate100), 11, card),
                   0, Qt::AlignTop);
    box->addLayout(top);
    const QVariant payload = event.value(QStringLiteral("payload"));
    // Details appear just for a payload that holds a QVariantMap with something in it. A missing,
    // empty or differently typed payload leaves the card with its heading alone, without a
    // dividing line.
    if (payload.typeId() == QMetaType::QVariantMap && !payload.toMap().isEmpty()) {
        const CustodyPayloadBreakdown breakdown = CustodyText::payloadBreakdown(payload.toMap());
        auto *rule = new QFrame(card);
        rule->setFrameShape(QFrame::HLine);
        rule->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate200;")));
        box->addWidget(rule);
        auto *pills = new QWidget(card);
        // Wraps the pills onto further lines when the card is narrow, with 6 px between them in
        // both directions.
        auto *flow = new FlowLayout(pills, 6, 6);
        for (const CustodyPayloadPill &p : breakdown.pills) {
            auto *pill = new PillLabel(p.text, p.color, p.background, 11, pills);
            pill->setObjectName(QStringLiteral("custodyPayloadPill"));
            flow->addWidget(pill);
        }
        box->addWidget(pills);
        // The reason and the note are taken apart from the pills by payloadBreakdown() and shown
        // as full sentences below them; an empty one adds no widget.
        if (!breakdown.reason.isEmpty()) {
            QBoxLayout *reasonBox = nullptr;
            QFrame *reason = homeCard(card, &reasonBox, QColor(AppTheme::Palette::amber50), QColor(AppTheme::Palette::amber200), 8);
            reasonBox->addWidget(Kit::text(QStringLiteral("Reason: ") + breakdown.reason,
                                           {12, 400, QColor(AppTheme::Palette::amber800)}, reason, Kit::TextLook::bare));
            box->addWidget(reason);
        }
        if (!breakdown.note.isEmpty()) {
            QLabel *note = Kit::text(QStringLiteral("Notes: ") + breakdown.note, {12, 400, AppTheme::Palette::slate600}, card, Kit::TextLook::bare);
            // setStyleSheet() replaces the whole sheet, so the italic rule is appended to the
            // existing one. Setting it alone would lose the font and colour given by Kit::text().
            note->setStyleSheet(note->styleSheet() + QStringLiteral(" font-style: italic;"));
            box->addWidget(note);
        }
    }
    // The card takes the remaining width, while the rail keeps the width of its node.
    h->addWidget(card, 1);
    return item;
}

void BatchCustodyHistoryDialog::copyAuditTrail()
{
    // Repeats the condition under which render() shows the button, so a call from elsewhere cannot
    // read a missing list or copy an empty certificate.
    if (!m_events || m_events->isEmpty())
        return;
    // The certificate is made from the events on screen, without a new load, and carries the time
    // of copying.
    Clipboard::current().setText(CustodyText::auditCertificate(m_batch, *m_events, Clock::current().now()));
    AppSnackBar::showMessage(this, QStringLiteral("Chain of custody audit trail copied to clipboard"), std::chrono::milliseconds(2000));
}

QCoro::Task<> BatchCustodyHistoryDialog::show(QWidget *context, AppState &state, BatchItem batch)
{
    // Without a context there is nothing to open over, so the task ends at once and no dialog is
    // made.
    if (!context)
        co_return;
    auto *dialog = new BatchCustodyHistoryDialog(state, std::move(batch), context);
    dialog->open();
    // Awaiting here keeps the task open until waitFor() is done with the dialog, so a caller that
    // awaits show() does not continue while it is still being read.
    co_await ModalDialog::waitFor(dialog);
}
