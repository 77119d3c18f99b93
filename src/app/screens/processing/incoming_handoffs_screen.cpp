/*
 * Shows the lots transferred to a facility and lets the user accept or reject each one. reload()
 * fetches the rows into m_transfers, a successful load leads to buildContent(), and applyFilter()
 * then lays out the cards that match m_query. A card's decision runs through decide(), which sends
 * it, fetches the list again and hands the new rows to m_transfers. When an acceptance empties the
 * list, a dialog offers the next step and goOn() takes the user there. The m_deciding set holds
 * the ids under decision, so that cards rebuilt meanwhile keep their busy state.
 */
#include "screens/processing/incoming_handoffs_screen.h"

#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/backend/backend_errors.h"
#include "screens/processing/handoff_transfer_card.h"
#include "screens/processing/processing_list_pages.h"
#include "screens/processing/processor_desk_widgets.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/processing/facility_processing_floor.h"
#include "services/processing/handoff_inbox_view.h"
#include "services/processing/processing_figures.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "utils/classifiable_error.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/kit/kit.h"
#include "widgets/page_state_stack.h"
#include "widgets/processing/processing_list_states.h"
#include "widgets/processing/processing_screen_loads.h"
#include "widgets/processing/processing_search_field.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

Q_LOGGING_CATEGORY(lcIncomingHandoffs, "kavendu.processing.handoffs")

namespace {

namespace Inbox = HandoffInboxView;

// Compared with the screen's own width for the choice of layout, but with the whole window's width
// in goOn().
constexpr int kInboxWide = 800;

QLabel *inboxLabel(const QString &text, const char *name, int px, int weight, const char *colour, QWidget *parent)
{
    return ProcessingListStates::lineLabel(text, QLatin1String(name), px, weight, colour, parent);
}

// The failure lines of a decision: the cross mark with the id and the error, the query
// error's fields, and where it was caught.
void inboxLogDecisionFailure(bool accept, const QString &transferId, const std::exception_ptr &error)
{
    const QString what = accept ? QStringLiteral("ACCEPT") : QStringLiteral("REJECT");
    qCWarning(lcIncomingHandoffs).noquote() << QStringLiteral("❌ [IncomingHandoffsScreen] ") + what
                                                   + QStringLiteral(" transfer failed for transferId ") + transferId
                                                   + QStringLiteral(": ") + DispatchErrorText::full(error);
    try {
        // Rethrowing is the way to get at the type behind an exception_ptr. Errors other than a
        // PostgrestException have no further fields to log, so the last handler swallows them and
        // the closing line is still written.
        std::rethrow_exception(error);
    } catch (const PostgrestException &e) {
        const QString type = QStringLiteral("   ") + errorTypeName(ErrorKind::query);
        qCWarning(lcIncomingHandoffs).noquote() << type + QStringLiteral(" message: ") + e.message();
        qCWarning(lcIncomingHandoffs).noquote() << type + QStringLiteral(" code: ") + e.code;
        qCWarning(lcIncomingHandoffs).noquote() << type + QStringLiteral(" details: ") + e.details;
        qCWarning(lcIncomingHandoffs).noquote() << type + QStringLiteral(" hint: ") + e.hint;
    } catch (...) {
    }
    qCWarning(lcIncomingHandoffs).noquote() << QStringLiteral("   [IncomingHandoffsScreen STACK] caught by the screen");
}

// The 3 s snack bar after a decision: green for an acceptance, red for a rejection.
void inboxShowDecision(QWidget *context, bool accept, bool millRelease)
{
    const AppSnackBar::Tone tone = accept ? AppSnackBar::Tone::success : AppSnackBar::Tone::error;
    AppSnackBar::showToned(context, Inbox::decisionText(accept, millRelease), tone, std::chrono::milliseconds(3000));
}

// The proceed dialog's body (built outside the coroutine that shows it).
ResponsiveModal::BodyBuilder inboxProceedBody(bool millRelease)
{
    // The flag is captured by value because the builder is called after this function has
    // returned. The widgets hang under the modal through body, which owns them.
    return [millRelease](ResponsiveModal *modal) -> QWidget * {
            auto *body = new QWidget(modal);
            body->setObjectName(QStringLiteral("proceedDialog"));
            auto *column = Kit::column(body, {24, 24, 24, 20}, 12);
            column->addWidget(AppIcon::label(millRelease ? QStringLiteral("local_shipping") : QStringLiteral("check_circle"),
                                             44, QColor(AppTheme::Palette::green600), body),
                              0, Qt::AlignHCenter);
            QLabel *title = inboxLabel(millRelease ? QStringLiteral("Ready for mill dispatch")
                                                   : QStringLiteral("All Handoffs Accepted"),
                                       "proceedTitle", 18, 700, AppTheme::Css::slate900, body);
            title->setAlignment(Qt::AlignCenter);
            title->setWordWrap(true);
            column->addWidget(title);
            QLabel *text = inboxLabel(
                millRelease ? QStringLiteral("This facility does not hull dry parchment. Open Mill Dispatch to send it to a "
                                             "registered dry mill.")
                            : QStringLiteral("The accepted lots are now ready on the processing floor. Would you like to "
                                             "proceed to Processing Runs to begin milling, drying, or stage operations?"),
                "proceedText", 13, 400, AppTheme::Css::slate600, body);
            text->setAlignment(Qt::AlignCenter);
            text->setWordWrap(true);
            column->addWidget(text);
            auto *main = new QPushButton(millRelease ? QStringLiteral("Open Mill Dispatch")
                                                     : QStringLiteral("Proceed to Processing Runs"),
                                         body);
            main->setObjectName(QStringLiteral("proceedMain"));
            main->setIcon(AppIcon::icon(millRelease ? QStringLiteral("local_shipping")
                                                    : QStringLiteral("precision_manufacturing"),
                                        18, Qt::white));
            main->setCursor(Qt::PointingHandCursor);
            // The value given to closeWith() is what showProceedToProcessingModal() receives: true
            // moves on, false stays on the screen.
            QObject::connect(main, &QPushButton::clicked, modal, [modal] { modal->closeWith(true); });
            column->addWidget(main);
            auto *stay = new QPushButton(QStringLiteral("Stay Here"), body);
            stay->setObjectName(QStringLiteral("proceedStay"));
            AppTheme::setRole(stay, AppTheme::Role::textButton);
            stay->setCursor(Qt::PointingHandCursor);
            QObject::connect(stay, &QPushButton::clicked, modal, [modal] { modal->closeWith(false); });
            column->addWidget(stay);
            return body;
        };
}

} // namespace

// Embedded in the workstation the screen has no back bar of its own, and so no refresh button
// there; the wide layout brings another one in its header. The first load starts at the end of
// construction.
IncomingHandoffsScreen::IncomingHandoffsScreen(AppState &state, bool embeddedInWorkstation, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embeddedInWorkstation)
    , m_transfers(new ProcessingRowsLoad(this))
{
    auto *column = Kit::screenColumn(this, QStringLiteral("IncomingHandoffsScreen"), "slate50");
    if (!embeddedInWorkstation) {
        QFrame *bar =
            ProcessorDesk::backBar(this, QStringLiteral("Incoming Lot Handoffs"), QStringLiteral("handoffsBack")).bar;
        QToolButton *refresh =
            ProcessingListStates::refreshButton(QStringLiteral("handoffsRefresh"), QStringLiteral("Refresh Handoffs"), bar);
        connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
        bar->layout()->addWidget(refresh);
        column->addWidget(bar);
    }
    // The pages and their callbacks are set up before the first reload(), so that its outcome
    // finds them in place. Retry starts the same load as the refresh buttons.
    addProcessingListPages(column, QStringLiteral("handoffs"), this, &m_pages, &m_scroll, m_transfers,
                           {QStringLiteral("Could not load the incoming handoffs."), QStringLiteral("Retry"),
                            [this] { reload(); }, [this] { buildContent(); }, [this] { Q_EMIT loadFinished(); }});
    reload();
}

IncomingHandoffsScreen::~IncomingHandoffsScreen() = default;

void IncomingHandoffsScreen::reload()
{
    // The loader captures the application state and not the screen, so it holds no pointer to a
    // screen that may be closed during the load. The state itself has to outlive the load.
    AppState *s = &m_state;
    m_transfers->start([s] { return s->loadIncomingProcessingTransfers(); });
}

// Crossing the width of 800 swaps the header, margins and search field, so the content is built
// anew. A change of the column count alone only needs the cards to be laid out again. Going from
// 799 to 800 is the first case.
void IncomingHandoffsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = event->size().width() >= kInboxWide;
    const int columns = wide ? Inbox::gridColumns(event->size().width()) : 1;
    if (wide != m_wide) {
        m_wide = wide;
        m_columns = columns;
        // Without loaded rows there is nothing to build yet. The stored m_wide and m_columns are
        // picked up by buildContent() once a load succeeds.
        if (m_transfers->status() == ProcessingLoadBase::Status::succeeded)
            buildContent();
        return;
    }
    if (columns != m_columns) {
        m_columns = columns;
        applyFilter();
    }
}

ProcessingListStates::ListEmptyState *IncomingHandoffsScreen::buildEmptyState(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("handoffsEmptyButton"));
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [this] {
        // One button serves both empty states and decides at the click. With no rows loaded it
        // leads to the processing runs, otherwise it clears the search. This has to agree with the
        // button labels that applyFilter() sets.
        if (m_transfers->value().isEmpty())
            goOn(false, false);
        else
            setQuery(QString());
    });
    return new ProcessingListStates::ListEmptyState(QStringLiteral("handoffs"), {17, 0, 220}, button, parent);
}

void IncomingHandoffsScreen::buildContent()
{
    if (m_content)
        m_content->deleteLater();
    // The old cards belong to the content being replaced. card() and shownCards() walk this list,
    // so no pointer to them may stay in it.
    m_cards.clear();
    auto *content = new QWidget(m_scroll);
    content->setObjectName(m_wide ? QStringLiteral("handoffsWide") : QStringLiteral("handoffsNarrow"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    const int pad = m_wide ? 24 : 16;
    column->setContentsMargins(pad, m_wide ? 20 : 12, pad, 24);
    column->setSpacing(16);
    const QList<QVariantMap> &rows = m_transfers->value();

    if (m_wide) {
        QVBoxLayout *headerColumn = nullptr;
        QToolButton *refresh = nullptr;
        QFrame *header = ProcessingListStates::titledHeader(
            {QStringLiteral("handoffsHeader"),
             Kit::iconBadge(QStringLiteral("inbox"), QColor(AppTheme::Palette::teal700), QColor(AppTheme::Palette::teal100), 44, content),
             QStringLiteral("Incoming Produce Intake"), QStringLiteral("handoffsHeaderTitle"),
             QStringLiteral("Review and accept transferred aggregate lots into processing runs"),
             QStringLiteral("handoffsHeaderSubtitle"), QStringLiteral("handoffsHeaderRefresh"), QStringLiteral("Refresh Lots")},
            content, &headerColumn, &refresh);
        connect(refresh, &QToolButton::clicked, this, [this] { reload(); });

        auto *tiles = Kit::row(nullptr, 12);
        // Adds one figure tile and keeps its value label for updateFigures(). The equal stretch of
        // 1 gives the tiles the same share of the row. A caption pointer is passed only where the
        // caption changes later, as for the lots.
        const auto tile = [&](const char *name, const QString &label, QPointer<QLabel> &value, QLabel **caption,
                              const QString &captionText) {
            QLabel *valueLabel = nullptr;
            tiles->addWidget(ProcessingListStates::figureTile(QLatin1String(name), QStringLiteral("handoffs"), label,
                                                              QString(), captionText, header, &valueLabel, caption),
                             1);
            value = valueLabel;
        };
        QLabel *lotsCaption = nullptr;
        tile("handoffsTileLots", QStringLiteral("Pending Lots"), m_lotsValue, &lotsCaption, QString());
        m_lotsCaption = lotsCaption;
        tile("handoffsTileWeight", QStringLiteral("Pending Weight"), m_weightValue, nullptr, QStringLiteral("Total volume"));
        tile("handoffsTileCommodities", QStringLiteral("Commodities"), m_commoditiesValue, nullptr,
             QStringLiteral("Active types"));
        headerColumn->addLayout(tiles);
        m_search = new ProcessingSearchField(QStringLiteral("Search lots by lot code, commodity, or notes..."), 46, header);
        headerColumn->addWidget(m_search);
        column->addWidget(header);
    } else {
        QLabel *banner = inboxLabel(QStringLiteral("Receiving & Intake Pathway · Authorized for Receivers & Facility "
                                                   "Managers."),
                                    "handoffsBanner", 13, 600, AppTheme::Css::teal700, content);
        banner->setWordWrap(true);
        banner->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { color: %teal700; background: %teal50; border: 1px solid %teal200;"
                                             " border-radius: 12px; padding: 10px 12px; }")));
        column->addWidget(banner);
        // The narrow layout offers a search only when there are rows to search; the wide one has
        // the field in its header in either case.
        if (!rows.isEmpty()) {
            m_search = new ProcessingSearchField(QStringLiteral("Search lots..."), 46, content);
            column->addWidget(m_search);
        }
    }
    // The text is kept in m_query and not just in the field, so a search survives the rebuild
    // after a resize or a reload.
    if (m_search)
        ProcessingListStates::followQuery(m_search, QStringLiteral("handoffsSearch"), m_query, this,
                                          [this] { applyFilter(); });

    m_cardsBox = new QWidget(content);
    m_cardsBox->setObjectName(QStringLiteral("handoffsCards"));
    m_grid = new QGridLayout(m_cardsBox);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(Inbox::kCardGap);
    m_grid->setVerticalSpacing(m_wide ? Inbox::kCardGap : 12);
    for (const QVariantMap &row : rows) {
        auto *card = new HandoffTransferCard(row, m_cardsBox);
        // A rebuild can happen while a decision is still running, for example after a resize. The
        // new card has to start busy, or its buttons would look ready again.
        card->setDeciding(m_deciding.contains(card->transferId()));
        connect(card, &HandoffTransferCard::decided, this,
                [this](const QVariantMap &transfer, bool accept) { decide(transfer, accept); });
        m_cards.append(card);
    }
    column->addWidget(m_cardsBox);
    m_empty = buildEmptyState(content);
    column->addWidget(m_empty);
    column->addStretch(1);
    m_scroll->setWidget(content);
    m_content = content;
    // These two come last because they write into the labels, grid and empty state made above.
    updateFigures();
    applyFilter();
}

// The figures cover all loaded rows, whatever the search shows. The narrow layout creates no
// tiles, hence the check before each label.
void IncomingHandoffsScreen::updateFigures()
{
    const QList<QVariantMap> &rows = m_transfers->value();
    if (m_lotsValue)
        m_lotsValue->setText(QString::number(rows.size()));
    if (m_lotsCaption)
        m_lotsCaption->setText(Inbox::pendingLotsCaption(int(rows.size())));
    if (m_weightValue)
        m_weightValue->setText(Inbox::pendingWeightText(Inbox::totalWeight(rows)));
    if (m_commoditiesValue)
        m_commoditiesValue->setText(QString::number(Inbox::commodityCount(rows)));
}

// Lays the grid out from scratch each time, so that hidden cards leave no holes between the
// matching ones. It may be called before any content exists, in which case it does nothing.
void IncomingHandoffsScreen::applyFilter()
{
    if (!m_grid)
        return;
    // takeAt() hands over the layout item, which must be deleted here. The card itself is
    // untouched, as it is a child of m_cardsBox and not of the item.
    while (QLayoutItem *item = m_grid->takeAt(0))
        delete item;
    int shown = 0;
    const int columns = qMax(1, m_columns);
    for (HandoffTransferCard *card : std::as_const(m_cards)) {
        const bool match = Inbox::matches(card->transfer(), m_query);
        card->setVisible(match);
        if (!match)
            continue;
        // The position counts matches only. With 2 columns the third match has shown = 2 and goes
        // to row 1, column 0.
        m_grid->addWidget(card, shown / columns, shown % columns, Qt::AlignTop);
        ++shown;
    }
    // Columns no longer in use are set back to 0, since a grid keeps a stretch once given and
    // would go on reserving space for them. From 3 columns to 1, the columns 1 and 2 are reset.
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    m_cardsBox->setVisible(shown > 0);
    // Tells an empty inbox from a search without a match; the two get different texts and a
    // different button label.
    const bool none = m_cards.isEmpty();
    m_empty->setVisible(shown == 0);
    if (shown > 0)
        return;
    if (none)
        m_empty->showState({QStringLiteral("inbox"), 56, QColor(AppTheme::Palette::slate400), QString(),
                            QStringLiteral("No handoffs awaiting acceptance"),
                            QStringLiteral("All transferred lots have been accepted or no new transfers have been "
                                           "dispatched from reception."),
                            QStringLiteral("Go to Processing Runs")});
    else
        m_empty->showState({QStringLiteral("search_off"), 56, QColor(AppTheme::Palette::amber600), QString(),
                            QStringLiteral("No matching incoming lots"),
                            QStringLiteral("Try adjusting your search query \"") + m_query
                                + QStringLiteral("\" or clearing the filter."),
                            QStringLiteral("Clear Search Filter")});
}

void IncomingHandoffsScreen::setQuery(const QString &query)
{
    // The query is taken over first, since applyFilter() reads m_query and the empty state quotes
    // it.
    ProcessorDesk::takeQuery(m_search, m_query, query);
    applyFilter();
}

QList<HandoffTransferCard *> IncomingHandoffsScreen::shownCards() const
{
    QList<HandoffTransferCard *> out;
    for (HandoffTransferCard *card : m_cards)
        if (!card->isHidden())
            out.append(card);
    return out;
}

// Gives nullptr for an id that is not listed. Callers must check, because a reload may have
// removed the card while they waited.
HandoffTransferCard *IncomingHandoffsScreen::card(const QString &transferId) const
{
    for (HandoffTransferCard *c : m_cards)
        if (c->transferId() == transferId)
            return c;
    return nullptr;
}

QString IncomingHandoffsScreen::decisionErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PostgrestException &e) {
        // The refusal's message with its hint when it is worded for people; a database's
        // own wording reads as its class.
        QString quoted = e.message();
        // A message "Lot closed" with the hint "Ask a manager" is offered as "Lot closed (Ask a
        // manager)".
        if (!e.hint.isEmpty())
            quoted += QStringLiteral(" (") + e.hint + QLatin1Char(')');
        return UserErrorText::quotedOrClassified(error, quoted, QStringLiteral("Processing"));
    } catch (...) {
    }
    return UserErrorText::actionMessage(error, QStringLiteral("Processing"));
}

// The transfer is taken by value because the card passes a reference and this coroutine goes on
// after the signal has returned. Different transfers can be under decision at once, but a second
// call for the same id ends at once until the first has finished.
QCoro::Task<> IncomingHandoffsScreen::decide(QVariantMap transfer, bool accept)
{
    // The screen can be closed during each wait. This guarded pointer is tested after every
    // co_await, before a member is touched again.
    QPointer<IncomingHandoffsScreen> self(this);
    AppState &state = m_state;
    const QString id = ProcessingFigures::text(transfer.value(QStringLiteral("transfer_id")));
    if (m_deciding.contains(id))
        co_return;
    m_deciding.insert(id);
    if (HandoffTransferCard *c = card(id))
        c->setDeciding(true);

    // The error is stored and dealt with further down, so that a failed request and a failed
    // reload share one branch, and so that the check of self comes before any use of the screen.
    std::exception_ptr failure;
    bool millRelease = false;
    QList<QVariantMap> reloaded;
    try {
        const QVariantMap reply = co_await state.acceptLotForProcessing(accept, id);
        millRelease = FacilityProcessingFloor::isMillDispatchRelease(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        inboxShowDecision(this, accept, millRelease);
        // The error comes back as a value instead of being thrown, and the rows go into reloaded.
        // The confirmation is shown first, so the user does not wait for the new list to see it.
        failure = co_await Awaited::failureOf(state.loadIncomingProcessingTransfers(), reloaded);
        if (!self)
            co_return;
    }
    // Taken out before the new rows are handed over, because buildContent() reads the set and
    // would otherwise show a transfer that is still listed as busy.
    m_deciding.remove(id);
    if (failure) {
        inboxLogDecisionFailure(accept, id, failure);
        // Looked up again, since the card found before the request may have been replaced by a
        // rebuild.
        if (HandoffTransferCard *c = card(id))
            c->setDeciding(false);
        AppSnackBar::showToned(this, decisionErrorText(failure), AppSnackBar::Tone::error);
        Q_EMIT decisionFinished(id);
        co_return;
    }
    // Passes on the rows already fetched, so the list is renewed without starting another load.
    m_transfers->complete(reloaded);
    Q_EMIT decisionFinished(id);
    // Only the acceptance that empties the inbox leads on. With two lots pending, accepting the
    // first leaves one row and shows no dialog; accepting the second shows it. A rejection never
    // does.
    if (accept && reloaded.isEmpty())
        co_await showProceedToProcessingModal(millRelease);
}

// A screen of its own in a window narrower than 800 moves by route. Embedded, or in a window of
// 800 and more, it switches the desktop view in the application state instead.
void IncomingHandoffsScreen::goOn(bool millRelease, bool fromDialog)
{
    const QWidget *w = window();
    const bool narrowWindow = w && w->width() < kInboxWide;
    if (!m_embedded && narrowWindow) {
        Navigator *navigator = SafeNavigation::navigatorOf(this);
        if (!navigator)
            return;
        const QString route = millRelease ? QStringLiteral("/aggregator/mill-dispatch")
                                          : QStringLiteral("/aggregator/processing-runs");
        // Coming from the dialog the inbox is empty, so the new page takes its place and going
        // back does not return to it. The button of the empty state leaves this screen underneath.
        if (fromDialog)
            navigator->pushReplacementNamed(route);
        else
            navigator->pushNamed(route);
        return;
    }
    m_state.setAggregatorDesktopView(millRelease ? AggregatorDesktopView::processingMillDispatch
                                                 : AggregatorDesktopView::processingRuns);
}

QCoro::Task<> IncomingHandoffsScreen::showProceedToProcessingModal(bool millRelease)
{
    QPointer<IncomingHandoffsScreen> self(this);
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 440;
    options.expandBody = false;
    Q_EMIT proceedDialogOpened(millRelease);
    const ResponsiveModal::BodyBuilder body = inboxProceedBody(millRelease);
    const std::optional<QVariant> result = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    // Moves on only for an explicit true. A dialog closed without a result and "Stay Here" both
    // end here, as does a screen that was destroyed while the dialog was open.
    if (!self || !result || !result->toBool())
        co_return;
    goOn(millRelease, true);
}
