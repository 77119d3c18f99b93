/*
 * Loads the facility's dispatch history and shows it as a searchable, filterable card list with a
 * summary bar, and runs the cards' waybill download and QR pass actions. Rows go from AppState
 * into the source model, through the filter model, and on to the list view and its delegate. A
 * search edit or a filter change updates the filter model first and then calls renderList, which
 * picks the empty page or the list page. A serial number ties a load to its result, so only the
 * latest load may change the page. Code that resumes after an await checks that the screen still
 * exists before touching it.
 */
#include "screens/aggregator/dispatch_history_screen.h"

#include "l10n/app_error_handler.h"
#include "l10n/user_error_text.h"
#include "navigation/leaving_top_bar.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/dispatch_card_delegate.h"
#include "screens/aggregator/dispatch_history_model.h"
#include "screens/aggregator/dispatch_list_controls.h"
#include "screens/aggregator/dispatch_qr_pass_dialog.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/dispatch/waybill_share_request.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "utils/raw_error.h"
#include "widgets/app_snack_bar.h"
#include "widgets/dispatch_document_actions.h"
#include "widgets/dispatch_label.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_list_view.h"
#include "widgets/line_icons.h"
#include "widgets/page_state_stack.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDispatchHistoryScreen, "kavendu.dispatch.history")

namespace {

namespace View = DispatchHistoryView;

// Taken from the delegate so that the search field, the chips and the summary line up with the
// cards when the window is wide.
constexpr int kHistoryContentWidth = DispatchCardDelegate::kMaxCardWidth;

// `child` as wide as the cards (at most), centred.
QWidget *centredHistoryBlock(QWidget *child, QMargins padding, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *row = Kit::row(block, padding, 0);
    child->setParent(block);
    child->setMaximumWidth(kHistoryContentWidth);
    row->addStretch(1);
    // The large stretch gives the child about 1000 of 1002 parts of the width until it reaches its
    // maximum. The two outer stretches then share what is left over equally, which centres it.
    row->addWidget(child, 1000);
    row->addStretch(1);
    return block;
}

// The order matters: the constructor makes one chip per entry in this order, and setStatusFilter
// matches chips to filters by index.
const View::StatusFilter kHistoryFilters[] = {View::StatusFilter::all, View::StatusFilter::dispatched,
                                              View::StatusFilter::receivedDestination};

} // namespace

// The filter model is built on m_model, so m_model must stay declared before m_filtered in the
// class. The body builds the page from top to bottom and starts the first load last.
DispatchHistoryScreen::DispatchHistoryScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
    , m_model(new DispatchHistoryModel(this))
    , m_filtered(new DispatchHistoryFilterModel(m_model, this))
    , m_delegate(new DispatchCardDelegate(this))
{
    auto *column = Kit::screenColumn(this, QStringLiteral("DispatchHistoryScreen"), "slate50");

    // When embedded there is no bar and m_back stays null, which showEvent tests for.
    if (!embedded) {
        const Kit::TopBar top = leavingTopBar(QStringLiteral("Dispatch History & Waybills"), this);
        m_back = top.back;
        QFrame *bar = top.bar;
        m_back->setObjectName(QStringLiteral("dispatchHistoryBack"));
        QToolButton *refresh = Kit::toolIconButton(QStringLiteral("refresh"), 22, AppTheme::Palette::slate800,
                                                   QStringLiteral("Refresh History"),
                                                   QStringLiteral("dispatchHistoryRefresh"), bar);
        connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
        bar->layout()->addWidget(refresh);
        column->addWidget(bar);
    }

    // Search and filters, as wide as the cards.
    auto *controls = new QWidget(this);
    auto *controlColumn = Kit::column(controls, {0, 0, 0, 0}, 10);
    m_search = dispatchSearchField(QStringLiteral("dispatchHistorySearch"),
                                   QStringLiteral("Search waybill #, driver, truck, or destination..."), 46, controls);
    // The filter has to change before renderList runs, because renderList reads the filtered row
    // count and weight.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_filtered->setQueryText(text);
        renderList();
    });
    controlColumn->addWidget(m_search);

    auto *chipScroll = Kit::scrollArea(controls, QStringLiteral("dispatchHistoryFilters"));
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(48);
    auto *chipRow = new QWidget(chipScroll);
    chipRow->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *chipLayout = Kit::row(chipRow, {0, 2, 0, 2}, 8);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    for (View::StatusFilter filter : kHistoryFilters) {
        // QPushButton takes a single ampersand as a shortcut marker and hides it; doubling it
        // shows one in the caption.
        auto *chip = new QPushButton(View::filterCaption(filter).replace(QLatin1Char('&'), QStringLiteral("&&")), chipRow);
        chip->setObjectName(QStringLiteral("dispatchFilter_") + View::filterValue(filter));
        chip->setCheckable(true);
        // Matches the filter model's initial state, which is also all, so no setStatusFilter call
        // is needed at the start.
        chip->setChecked(filter == View::StatusFilter::all);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(36);
        chip->setStyleSheet(AppTheme::sheet(QStringLiteral(
            "QPushButton { background: white; color: %slate700; border: 1px solid %slate200; border-radius: 18px;"
            " padding: 0 16px; min-height: 0; font-weight: 600; }"
            "QPushButton:checked { background: %green100; color: %green800; border-color: %green500; }")));
        group->addButton(chip);
        // clicked is not emitted by setChecked, so setStatusFilter can update the chips without
        // calling itself again.
        connect(chip, &QPushButton::clicked, this, [this, filter] { setStatusFilter(filter); });
        chipLayout->addWidget(chip);
        m_filterChips.append(chip);
    }
    chipLayout->addStretch(1);
    chipScroll->setWidget(chipRow);
    controlColumn->addWidget(chipScroll);
    column->addWidget(centredHistoryBlock(controls, QMargins(16, 16, 16, 6), this));

    // The load's busy page, error card with Retry and empty state are the shared ones.
    m_pages = new PageStateStack(QStringLiteral("dispatchHistory"), this);
    m_pages->setObjectName(QStringLiteral("dispatchHistoryPages"));

    // The summary and the cards.
    m_listPage = new QWidget(m_pages);
    m_listPage->setObjectName(QStringLiteral("dispatchHistoryListPage"));
    auto *listColumn = Kit::column(m_listPage, {0, 0, 0, 0}, 0);
    // The rule selects by object name because QLabel is a QFrame too: a plain QFrame rule would
    // also give the two labels the background and rounded corners.
    auto *summary = Kit::styledFrame(m_listPage, QStringLiteral("dispatchHistorySummary"), AppTheme::sheet(QStringLiteral("QFrame#dispatchHistorySummary { background: %green900; border-radius: 16px; }")));
    auto *summaryRow = Kit::row(summary, {18, 14, 18, 14});
    m_summaryCount = dispatchLabel(QString(), "dispatchSummaryCount", 15, true, AppTheme::Css::white, summary);
    m_summaryTotal = dispatchLabel(QString(), "dispatchSummaryTotal", 15, true, AppTheme::Css::green200, summary);
    summaryRow->addWidget(m_summaryCount, 1);
    summaryRow->addWidget(m_summaryTotal);
    listColumn->addWidget(centredHistoryBlock(summary, QMargins(16, 6, 16, 4), m_listPage));
    m_list = new QListView(m_listPage);
    m_list->setObjectName(QStringLiteral("dispatchHistoryList"));
    PullToRefresh::attachInstant(m_list, [this] { reload(); });
    Kit::setUpCardList(m_list, m_filtered, m_delegate);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    // Batched mode lays the items out 200 at a time and lets events through in between, so a long
    // history does not block the window while it is laid out.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(200);
    m_list->setMouseTracking(true);
    listColumn->addWidget(m_list, 1);
    m_pages->setContent(m_listPage);
    column->addWidget(m_pages, 1);

    connect(m_delegate, &DispatchCardDelegate::downloadRequested, this,
            [this](const DispatchRecord &record) { downloadWaybillPdf(record); });
    connect(m_delegate, &DispatchCardDelegate::qrPassRequested, this,
            [this](const DispatchRecord &record) { showQrDialog(record); });

    // Comes last because reload switches m_pages to its busy page, and the load's result writes to
    // the summary labels and the models.
    reload();
}

DispatchHistoryScreen::~DispatchHistoryScreen() = default;

void DispatchHistoryScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The failure card stands in the column of the search field and the cards.
    const int side = 16 + std::max(0, (width() - 32 - kHistoryContentWidth) / 2);
    // The side margin is 16 px plus half of the width left beyond the cards and their two 16 px
    // margins. A screen 200 px wider than kHistoryContentWidth + 32 gets 16 + 100 = 116 px on each
    // side; a narrower one stays at 16 because of the max with 0.
    m_pages->failureColumn()->setContentsMargins(side, 24, side, 24);
}

void DispatchHistoryScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Decided on each show and not once in the constructor, so the button follows what the
    // navigator can do at that moment. Without a navigator it is hidden.
    if (m_back) {
        Navigator *navigator = SafeNavigation::navigatorOf(this);
        m_back->setVisible(navigator && navigator->canPop());
    }
}

void DispatchHistoryScreen::reload()
{
    // The constructor's load gets serial 1. If a refresh starts load 2 before the first one ends,
    // runLoad(1) finds m_loadSerial at 2 and drops its rows or error.
    const quint64 serial = ++m_loadSerial;
    // The model still holds the previous rows until setRecords, so without this reset typing in
    // the search during a load would bring the old list back over the busy page.
    m_hasRows = false;
    m_pages->showLoading();
    runLoad(serial);
}

// Waits for the history and hands the outcome to showRows or showFailure. An exception comes back
// as a value in failure, null on success, so both outcomes go through the same check for a stale
// load.
QCoro::Task<> DispatchHistoryScreen::runLoad(quint64 serial)
{
    QPointer<DispatchHistoryScreen> self(this);
    // Taken before the await so that the lambda does not have to reach through the screen, which
    // may be destroyed while the load runs.
    AppState &state = m_state;
    QList<DispatchRecord> rows;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        rows = co_await state.loadFacilityDispatchHistory();
    });
    // A newer load replaced this one, or the screen is gone.
    if (!self || serial != m_loadSerial)
        co_return;
    if (failure)
        showFailure(failure);
    else
        showRows(rows);
    // Emitted after the page has switched, on success and on failure alike. A load that was
    // replaced has already returned above and emits nothing.
    Q_EMIT loadFinished();
}

void DispatchHistoryScreen::showRows(const QList<DispatchRecord> &rows)
{
    m_model->setRecords(rows);
    // Set only after the model holds the new rows, since this flag lets renderList draw from them.
    // The filter and the query were not reset, so they apply to the new rows at once.
    m_hasRows = true;
    renderList();
}

void DispatchHistoryScreen::showFailure(const std::exception_ptr &error)
{
    // The classification's words, with the failure's own sentence where a person may read it.
    m_pages->showFailure(QStringLiteral("Unable to load dispatches"), error, [this] { reload(); });
}

void DispatchHistoryScreen::setStatusFilter(View::StatusFilter filter)
{
    // The exclusive group ignores unchecking its checked button. Going from all to dispatched, the
    // first chip's setChecked(false) does nothing; checking the second chip then makes the group
    // release the first. This also keeps the chips right when the filter is set from code.
    for (int i = 0; i < m_filterChips.size(); ++i)
        m_filterChips[i]->setChecked(kHistoryFilters[i] == filter);
    m_filtered->setStatusFilter(filter);
    renderList();
}

void DispatchHistoryScreen::renderList()
{
    // Only once rows arrived: loading and error pages stay as they are.
    if (!m_hasRows)
        return;
    // Counts the rows left after the status filter and the search, so the empty page can appear
    // although the history has rows. Its title depends only on whether there is a query, not on
    // the chosen chip.
    const int shown = m_filtered->rowCount();
    if (shown == 0) {
        PageEmptyState empty;
        empty.icon = QStringLiteral("local_shipping");
        empty.title = View::emptyTitle(!m_filtered->query().isEmpty());
        empty.line = View::emptyLine();
        m_pages->showEmpty(empty);
        return;
    }
    m_summaryCount->setText(View::summaryCount(shown));
    m_summaryTotal->setText(View::summaryTotal(m_filtered->shownWeightKg()));
    m_pages->showContent();
}

// The record is taken by value because the coroutine outlives the signal that passed it by
// reference. A record without a dispatch id is ignored.
QCoro::Task<> DispatchHistoryScreen::downloadWaybillPdf(DispatchRecord record)
{
    const QString id = DispatchFields::text(record, QStringLiteral("dispatch_id"));
    if (id.isEmpty())
        co_return;
    DispatchDocumentActions &actions = DispatchDocumentActions::current();
    if (!actions.canShareWaybill()) {
        AppSnackBar::showToned(this, DispatchDocumentActions::waybillUnavailableText(), AppSnackBar::Tone::warning);
        co_return;
    }
    // A second request for the same dispatch is dropped while the first one runs. The mark is kept
    // per id, so other dispatches can be downloaded meanwhile.
    if (m_model->isGenerating(id))
        co_return;
    QPointer<DispatchHistoryScreen> self(this);
    AppState &state = m_state;
    DispatchHistoryModel *model = m_model;
    model->setGenerating(id, true);
    // The waybill is built from details fetched by id, not from the list's row. Whichever step
    // throws, the exception lands in failure and the code below still runs.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        const DispatchRecord full = co_await state.loadFullDispatchWaybillDetails(id);
        const WaybillShareRequest request = waybillShareRequestFor(full, Clock::current().now());
        co_await actions.shareWaybillPdf(request);
    });
    // The model is a child of the screen, so once the screen is gone the model pointer must not be
    // used either.
    if (!self)
        co_return;
    if (failure) {
        AppSnackBar::showToned(this,
                               QStringLiteral("Failed to generate waybill PDF: ")
                                   + UserErrorText::actionMessage(failure, QStringLiteral("Dispatch waybill PDF")),
                               AppSnackBar::Tone::error);
    }
    // Reached after success and failure. If the mark stayed, isGenerating would refuse later
    // downloads of this dispatch.
    model->setGenerating(id, false);
}

QCoro::Task<> DispatchHistoryScreen::showQrDialog(DispatchRecord record)
{
    if (!DispatchDocumentActions::current().canShowQrPass()) {
        AppSnackBar::showToned(this, DispatchDocumentActions::qrPassUnavailableText(), AppSnackBar::Tone::warning);
        co_return;
    }
    co_await showDispatchQrPass(this, record);
}
