/*
 * Shows the facility's batches as one of three pages built up front: a gate, a phone list under
 * day headings, or a desk with a list beside an inspector. Both lists read the same model chain,
 * so filter, query and selection hold across a change of layout. A notice from the app state runs
 * syncFromState, which refills the list, picks the page and calls shownChanged; that refreshes the
 * counter, chips and empty texts and corrects the selection. A new selection starts a custody
 * load, whose answer is kept per batch id and reaches the inspector if that batch is still
 * selected.
 */
#include "screens/aggregator/home/batch_management_screen.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/home/batch_card_delegate.h"
#include "screens/aggregator/home/batch_custody_history_dialog.h"
#include "screens/aggregator/home/batch_exception_resolution_dialog.h"
#include "screens/aggregator/home/batch_list_model.h"
#include "screens/auth/gate_dialogs.h"
#include "services/app_state.h"
#include "services/custody/batch_resolution.h"
#include "services/exporter/exporter_errors.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/stack_page.h"

#include <QtCore/QPointer>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// The values are used as indexes into m_pages, so their order must be the order in which the
// constructor adds the gate, phone and desk pages.
enum BatchScreenPage { batchPageGate, batchPagePhone, batchPageDesk };

QPushButton *batchFilterChip(BatchFilter filter, QWidget *parent)
{
    auto *chip = new QPushButton(BatchViews::filterName(filter), parent);
    chip->setObjectName(QStringLiteral("batchFilterChip"));
    chip->setProperty("kvFilter", int(filter));
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: white; color: %slate700; border: 1px solid %slate300; border-radius: 16px;"
                                       " padding: 0px 12px; font-size: 13px; font-weight: 600; min-height: 30px; max-height: 30px; }"
                                       " QPushButton:hover { background: %green50; }"
                                       " QPushButton:checked { background: %green100; color: %green700; border-color: %green700; }")));
    return chip;
}

// A row that scrolls sideways when it does not fit, with no visible bar.
QScrollArea *batchSideScroller(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed from the content's size hint at this moment, so the row must have all
    // its widgets before it comes here; a taller widget added later would be cut off.
    scroll->setFixedHeight(content->sizeHint().height() + 2);
    return scroll;
}

QWidget *batchEmptyText(const QString &title, const QString &hint, const QString &name, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    auto *col = Kit::column(box, {24, 32, 24, 32});
    // The stretches of 1 above and 2 below set the text a third of the way down the free space:
    // with 300 px to spare, 100 px go above and 200 px below.
    col->addStretch(1);
    col->addWidget(AppIcon::label(QStringLiteral("inventory"), 40, QColor(AppTheme::Palette::slate500), box), 0, Qt::AlignHCenter);
    QLabel *t = Kit::text(title, {15, 700, AppTheme::Palette::slate900}, box, Kit::TextLook::bare);
    t->setAlignment(Qt::AlignCenter);
    col->addWidget(t);
    if (!hint.isEmpty()) {
        QLabel *h = Kit::text(hint, {13, 400, AppTheme::Palette::slate500}, box, Kit::TextLook::bare);
        h->setAlignment(Qt::AlignCenter);
        col->addWidget(h);
    }
    col->addStretch(2);
    return box;
}

} // namespace

BatchManagementScreen::BatchManagementScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
    , m_list(new BatchListModel(this))
    , m_filtered(new BatchFilterModel(m_list, this))
    , m_days(new BatchDayGroupModel(m_filtered, [] { return Clock::current().now().date(); }, this))
    , m_delegate(new BatchCardDelegate(this))
{
    setObjectName(QStringLiteral("batchManagementScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#batchManagementScreen { background: %slate50; }")));
    auto *root = Kit::column(this, {0, 0, 0, 0});
    // The phone list, the two-pane desk and the gate are pages of one stack; only the page
    // shown holds the screen to a width (the desk's panes do not keep a phone window wide).
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildGate());
    m_pages->addWidget(buildPhone());
    m_pages->addWidget(buildDesk());
    root->addWidget(m_pages);

    // Connected after the pages are built, because shownChanged writes to the counter, the two
    // list stacks and the chips without checking that they exist.
    connect(m_filtered, &BatchFilterModel::shownChanged, this, &BatchManagementScreen::shownChanged);
    connect(m_delegate, &BatchCardDelegate::selectRequested, this, [this](const QString &id) {
        // On the phone layout a tap selects nothing, so no custody history is loaded for it.
        if (isTwoPane())
            selectBatch(id);
    });
    connect(m_delegate, &BatchCardDelegate::historyRequested, this, [this](const QString &id) {
        // An id that has left the list since the card was painted is ignored. showHistory takes
        // its batch by value, so the pointer need not outlive this call.
        if (const BatchItem *b = batchOf(id))
            showHistory(*b);
    });
    connect(m_delegate, &BatchCardDelegate::resolveRequested, this, [this](const QString &id) {
        if (const BatchItem *b = batchOf(id))
            resolveBatch(*b);
    });

    QPointer<BatchManagementScreen> self(this);
    m_listener = m_state.addListener([self] {
        if (self)
            self->syncFromState();
    });
    syncFromState();
    // After the first frame: the account's data again from the backend, not awaited; its
    // notification brings the new batches.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        AppState &state = self->m_state;
        state.restoreUserDataFromCloud(state.userPhone());
    });
}

BatchManagementScreen::~BatchManagementScreen()
{
    m_state.removeListener(m_listener);
}

bool BatchManagementScreen::isTwoPane() const
{
    return DesktopModalHelper::isDesktop(this);
}

bool BatchManagementScreen::isGated() const
{
    return m_state.isAggregatorActivityRestricted();
}

BatchFilter BatchManagementScreen::filter() const
{
    return m_filtered->filter();
}

void BatchManagementScreen::setFilter(BatchFilter filter)
{
    m_filtered->setFilter(filter);
    // Needed even when the filter stays the same: a click on the active chip has just unchecked
    // it, and the model, seeing no change, sends no shownChanged that would check it again.
    renderChips();
}

QString BatchManagementScreen::query() const
{
    return m_filtered->query();
}

void BatchManagementScreen::setQuery(const QString &typed)
{
    // The field is written only when its text differs, so that typing, which comes through here
    // too, does not move the cursor. setText does not send textEdited, so it does not call back
    // into this method.
    if (m_search->text() != typed)
        m_search->setText(typed);
    m_filtered->setQuery(typed);
    // The model keeps the trimmed query, so a field holding only spaces shows no clear button.
    m_clear->setVisible(!m_filtered->query().isEmpty());
}

void BatchManagementScreen::selectBatch(const QString &batchId)
{
    if (m_list->rowOfId(batchId) < 0)
        return;
    setSelected(batchId);
    // In the two-pane layout a batch that the filter hides does not stay selected: the first shown
    // batch takes its place, or none if the list is empty.
    correctSelection();
}

std::optional<BatchCustodyView> BatchManagementScreen::custodyOf(const QString &batchId) const
{
    auto it = m_custody.constFind(batchId);
    if (it == m_custody.cend())
        return std::nullopt;
    return *it;
}

// The pointer leads into the list's own entries: use it at once and copy the batch before anything
// that can bring new batches, as setBatches may replace them.
const BatchItem *BatchManagementScreen::batchOf(const QString &batchId) const
{
    const int row = m_list->rowOfId(batchId);
    return row < 0 ? nullptr : &m_list->batch(row);
}

// ---- Pages ----

QWidget *BatchManagementScreen::buildAppBar(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("batchAppBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#batchAppBar { background: white; border-bottom: 1px solid %slate200; }")));
    auto *h = Kit::row(bar, {16, 12, 16, 12});
    QLabel *title = Kit::text(L10n::tr(QStringLiteral("Batch Management")), {20, 700, AppTheme::Palette::slate900}, bar, Kit::TextLook::bare);
    title->setObjectName(QStringLiteral("batchAppBarTitle"));
    h->addWidget(title);
    return bar;
}

QWidget *BatchManagementScreen::buildGate()
{
    auto *page = new StackPage(this);
    page->setObjectName(QStringLiteral("batchGatePage"));
    auto *col = Kit::column(page, {0, 0, 0, 0});
    if (!m_embedded)
        col->addWidget(buildAppBar(page));
    col->addStretch(1);
    QPushButton *open = Kit::smallButton(QStringLiteral("View registration status"), Kit::SmallButton::filled, page);
    open->setObjectName(QStringLiteral("batchGateButton"));
    open->setIcon(AppIcon::icon(QStringLiteral("lock"), 16, Qt::white));
    QPointer<BatchManagementScreen> self(this);
    connect(open, &QPushButton::clicked, this, [self] {
        if (self)
            showAggregatorGateDialog(self, self->m_state);
    });
    col->addWidget(open, 0, Qt::AlignCenter);
    col->addStretch(1);
    return page;
}

QWidget *BatchManagementScreen::buildChips(QWidget *parent, QList<QPushButton *> &chips)
{
    auto *row = new QWidget;
    auto *h = Kit::row(row, {0, 0, 0, 0}, 8);
    for (BatchFilter f : BatchViews::filters()) {
        QPushButton *chip = batchFilterChip(f, row);
        connect(chip, &QPushButton::clicked, this, [this, f] { setFilter(f); });
        chips.append(chip);
        h->addWidget(chip);
    }
    h->addStretch(1);
    return batchSideScroller(row, parent);
}

QWidget *BatchManagementScreen::buildSummary(QWidget *parent)
{
    auto *strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("batchSummary"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#batchSummary { background: white; border: 1px solid %slate200; border-radius: 12px; }")));
    auto *h = Kit::row(strip, {8, 12, 8, 12});
    // The order must match the values in renderSummary, which fills m_summaryValues by position.
    const QStringList labels{QStringLiteral("Received"), QStringLiteral("Allocated"), QStringLiteral("Dispatched"), QStringLiteral("Available kg")};
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (i > 0) {
            auto *divider = new QFrame(strip);
            divider->setFixedSize(1, 40);
            divider->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate200; border: none;")));
            h->addWidget(divider);
        }
        auto *stat = new QWidget(strip);
        auto *col = Kit::column(stat, {0, 0, 0, 0}, 2);
        QLabel *value = Kit::text(QStringLiteral("0"), {22, 700, AppTheme::Palette::green700}, stat, Kit::TextLook::bare);
        value->setObjectName(QStringLiteral("batchSummaryValue"));
        value->setAlignment(Qt::AlignCenter);
        value->setWordWrap(false);
        QLabel *label = Kit::text(labels[i], {12, 400, AppTheme::Palette::slate600}, stat, Kit::TextLook::bare);
        label->setAlignment(Qt::AlignCenter);
        col->addWidget(value);
        col->addWidget(label);
        m_summaryValues.append(value);
        h->addWidget(stat, 1);
    }
    return strip;
}

QListView *BatchManagementScreen::buildList(QWidget *parent)
{
    auto *view = new QListView(parent);
    view->setItemDelegate(m_delegate);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->verticalScrollBar()->setSingleStep(24);
    view->setResizeMode(QListView::Adjust);
    // Items are laid out 100 at a time between events, so a long list does not hold up the window
    // while it is prepared.
    view->setLayoutMode(QListView::Batched);
    view->setBatchSize(100);
    // The view's own selection is off; the chosen batch lives in m_selected, and the model reports
    // it as SelectedRole.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setStyleSheet(AppTheme::sheet(QStringLiteral("QListView { background: %slate50; }")));
    view->setMouseTracking(true);
    return view;
}

QWidget *BatchManagementScreen::buildPhone()
{
    auto *page = new StackPage(this);
    page->setObjectName(QStringLiteral("batchPhonePage"));
    auto *col = Kit::column(page, {0, 0, 0, 0}, 0);
    if (!m_embedded)
        col->addWidget(buildAppBar(page));
    auto *head = Kit::column(nullptr, {12, 12, 12, 6}, 10);
    head->addWidget(buildSummary(page));
    head->addWidget(buildChips(page, m_phoneChips));
    col->addLayout(head);
    m_phoneBody = new QStackedWidget(page);
    QListView *list = buildList(m_phoneBody);
    list->setObjectName(QStringLiteral("batchPhoneList"));
    // Room below the last card, so that it scrolls clear of the floating button.
    list->setStyleSheet(AppTheme::sheet(QStringLiteral("QListView { background: %slate50; padding-bottom: 68px; }")));
    list->setModel(m_days);
    // Page 0 is the list and page 1 the empty text; shownChanged switches by these numbers, and
    // the desk stack keeps the same order.
    m_phoneBody->addWidget(list);
    m_phoneBody->addWidget(batchEmptyText(QStringLiteral("No live batches match this filter. Scan a sealed farmer ticket to begin reception."), {},
                                          QStringLiteral("batchPhoneEmpty"), m_phoneBody));
    col->addWidget(m_phoneBody, 1);

    // The button is a child of the page but in no layout, so placeFab sets its place by hand, and
    // the event filter installed below calls for it when the page is resized.
    m_fab = Kit::smallButton(QStringLiteral("Aggregate lots"), Kit::SmallButton::filled, page);
    m_fab->setObjectName(QStringLiteral("batchAggregateFab"));
    m_fab->setIcon(AppIcon::icon(QStringLiteral("layers"), 16, Qt::white));
    m_fab->setStyleSheet(m_fab->styleSheet() + QStringLiteral(" QPushButton { border-radius: 22px; padding: 0px 20px; min-height: 44px; max-height: 44px; }"));
    page->installEventFilter(this);
    QPointer<BatchManagementScreen> self(this);
    connect(m_fab, &QPushButton::clicked, this, [self] {
        if (Navigator *nav = self ? SafeNavigation::navigatorOf(self) : nullptr)
            nav->pushNamed(QStringLiteral("/aggregator/aggregate-lots"));
    });
    m_fab->raise();
    return page;
}

QWidget *BatchManagementScreen::buildDesk()
{
    auto *page = new StackPage(this);
    page->setObjectName(QStringLiteral("batchDeskPage"));
    auto *col = Kit::column(page, {0, 0, 0, 0}, 0);

    // Top bar: search, chips, counter, aggregate lots.
    auto *barRow = new QWidget;
    barRow->setObjectName(QStringLiteral("batchTopBar"));
    auto *h = Kit::row(barRow, {16, 10, 16, 10}, 10);
    m_search = new QLineEdit(barRow);
    m_search->setObjectName(QStringLiteral("batchSearch"));
    m_search->setFixedWidth(220);
    m_search->setPlaceholderText(QStringLiteral("Search batch, farmer, plot…"));
    m_search->addAction(AppIcon::icon(QStringLiteral("search"), 16, QColor(AppTheme::Palette::slate500)), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(AppTheme::sheet(QStringLiteral("QLineEdit { background: white; color: %slate900; border: 1px solid %slate300; border-radius: 8px;"
                                           " padding: 4px 6px; font-size: 13px; min-height: 24px; max-height: 24px; } QLineEdit:focus { border-color: %green700; }")));
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { setQuery(text); });
    h->addWidget(m_search);
    m_clear = new QToolButton(barRow);
    m_clear->setObjectName(QStringLiteral("batchSearchClear"));
    m_clear->setToolTip(QStringLiteral("Clear search"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(AppIcon::icon(QStringLiteral("close"), 16, QColor(AppTheme::Palette::slate600)));
    m_clear->hide();
    connect(m_clear, &QToolButton::clicked, this, [this] { setQuery({}); });
    h->addWidget(m_clear);
    for (BatchFilter f : BatchViews::filters()) {
        QPushButton *chip = batchFilterChip(f, barRow);
        connect(chip, &QPushButton::clicked, this, [this, f] { setFilter(f); });
        m_deskChips.append(chip);
        h->addWidget(chip);
    }
    m_counter = Kit::text({}, {13, 700, AppTheme::Palette::slate600}, barRow, Kit::TextLook::bare);
    m_counter->setObjectName(QStringLiteral("batchCounter"));
    m_counter->setWordWrap(false);
    h->addWidget(m_counter);
    h->addStretch(1);
    QPushButton *lots = Kit::smallButton(QStringLiteral("Aggregate lots"), Kit::SmallButton::filled, barRow);
    lots->setObjectName(QStringLiteral("batchAggregateLots"));
    lots->setIcon(AppIcon::icon(QStringLiteral("layers"), 16, Qt::white));
    connect(lots, &QPushButton::clicked, this, [this] { m_state.setAggregatorDesktopView(AggregatorDesktopView::aggregateLots); });
    h->addWidget(lots);
    QScrollArea *bar = batchSideScroller(barRow, page);
    bar->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
    col->addWidget(bar);
    auto *line = new QFrame(page);
    line->setFixedHeight(1);
    line->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate200; border: none;")));
    col->addWidget(line);

    // The two panes, 11 : 9.
    auto *panes = Kit::row(nullptr, {0, 0, 0, 0}, 0);
    m_deskList = new QStackedWidget(page);
    QListView *list = buildList(m_deskList);
    list->setObjectName(QStringLiteral("batchDeskList"));
    m_deskView = list;
    // The desk shows the filter model directly, newest first without day headings; the phone list
    // goes through m_days.
    list->setModel(m_filtered);
    m_deskList->addWidget(list);
    m_deskList->addWidget(batchEmptyText(QStringLiteral("No live batches match this filter."),
                                         QStringLiteral("Scan a sealed farmer ticket or receive produce to begin."),
                                         QStringLiteral("batchDeskEmpty"), m_deskList));
    // With 1000 px to share, the stretch factors 11 and 9 give the list 550 px and the inspector
    // 450 px, as long as their minimum widths allow it.
    panes->addWidget(m_deskList, 11);
    m_deskInspector = new QStackedWidget(page);
    m_inspector = new BatchInspector(m_deskInspector);
    m_deskInspector->addWidget(m_inspector);
    m_deskInspector->addWidget(batchEmptyText(QStringLiteral("Select a batch to inspect"),
                                              QStringLiteral("View moisture tests, quality grading, and custody timeline."),
                                              QStringLiteral("batchInspectorPlaceholder"), m_deskInspector));
    panes->addWidget(m_deskInspector, 9);
    col->addLayout(panes, 1);

    QPointer<BatchManagementScreen> self(this);
    connect(m_inspector, &BatchInspector::historyRequested, this, [self] {
        if (self)
            self->showHistory(self->m_inspector->batch());
    });
    connect(m_inspector, &BatchInspector::resolveRequested, this, [self] {
        if (self)
            self->resolveBatch(self->m_inspector->batch());
    });
    connect(m_inspector, &BatchInspector::aggregateRequested, this,
            [this] { m_state.setAggregatorDesktopView(AggregatorDesktopView::aggregateLots); });
    return page;
}

// ---- State ----

void BatchManagementScreen::syncFromState()
{
    // Comes first, since everything below reads the list or the state behind it. A reset here
    // already sends shownChanged, so the selection may be corrected before this call returns.
    m_list->setBatches(m_state.batches());
    renderSummary();
    // Also covers a batch changed in place: a new weight moves no row and sends no shownChanged,
    // yet the counter's total has to follow.
    applyLayout();
    // A batch changed in place: the inspector shows its new fields, its history stays.
    if (m_selected) {
        if (const BatchItem *b = batchOf(*m_selected); b && !(*b == m_inspector->batch()))
            m_inspector->showBatch(*b);
    }
}

void BatchManagementScreen::applyLayout()
{
    const int page = isGated() ? batchPageGate : isTwoPane() ? batchPageDesk : batchPagePhone;
    if (m_pages->currentIndex() != page)
        m_pages->setCurrentIndex(page);
    // Called even when the page stays the same and no batch changed, because a screen that has
    // just become two-pane needs a selection, which the phone layout does not make.
    shownChanged();
    placeFab();
}

bool BatchManagementScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The floating button keeps to the phone page's bottom right corner.
    if (event->type() == QEvent::Resize && m_fab && watched == m_fab->parentWidget())
        placeFab();
    // The resize is only observed: the base class returns false, so the page still handles the
    // event itself.
    return QWidget::eventFilter(watched, event);
}

void BatchManagementScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void BatchManagementScreen::shownChanged()
{
    const int shown = m_filtered->rowCount();
    m_counter->setText(QString::number(shown) + QStringLiteral(" Batches • ") + QString::number(m_filtered->shownWeightKg(), 'f', 1)
                       + QStringLiteral(" KG"));
    m_phoneBody->setCurrentIndex(shown == 0 ? 1 : 0);
    m_deskList->setCurrentIndex(shown == 0 ? 1 : 0);
    renderChips();
    correctSelection();
    // A history that failed to load is asked for again at the next change the screen shows.
    if (m_selected) {
        // A batch without an entry gives a default view, neither loading nor failed, and is left
        // alone.
        const BatchCustodyView view = m_custody.value(*m_selected);
        if (!view.loading && !view.error.isEmpty()) {
            // loadCustody clears the error and sets loading, so further calls of shownChanged
            // while it runs do not start another load.
            loadCustody(*m_selected);
            renderInspector();
        }
    }
}

void BatchManagementScreen::correctSelection()
{
    // With nothing shown the selection is dropped in every layout. With rows shown, only the open
    // desk replaces a missing or hidden selection by the first row; the phone keeps what it had.
    if (m_filtered->rowCount() == 0) {
        setSelected(std::nullopt);
        return;
    }
    if (isTwoPane() && !isGated() && (!m_selected || !m_filtered->containsId(*m_selected)))
        setSelected(m_filtered->batchAt(0).batchId);
}

void BatchManagementScreen::setSelected(const std::optional<QString> &batchId)
{
    // The same batch again is no change and loads nothing; refreshInspector is the way to read its
    // history anew.
    if (batchId == m_selected)
        return;
    m_selected = batchId;
    m_list->setSelectedId(batchId.value_or(QString()));
    // setSelectedId sends no dataChanged, so the change of the selected card is drawn through this
    // repaint.
    m_deskView->viewport()->update();
    // The load starts before the inspector is drawn, so that renderInspector already finds the
    // entry of the running load, along with any events kept from an earlier visit.
    if (batchId)
        loadCustody(*batchId);
    renderInspector();
}

void BatchManagementScreen::renderInspector()
{
    const BatchItem *b = m_selected ? batchOf(*m_selected) : nullptr;
    m_deskInspector->setCurrentIndex(b ? 0 : 1);
    if (!b)
        return;
    m_inspector->showBatch(*b);
    m_inspector->showCustody(m_custody.value(*m_selected));
}

void BatchManagementScreen::renderChips()
{
    for (const QList<QPushButton *> *chips : {&m_phoneChips, &m_deskChips})
        for (QPushButton *chip : *chips)
            chip->setChecked(chip->property("kvFilter").toInt() == int(m_filtered->filter()));
}

void BatchManagementScreen::renderSummary()
{
    // Counts from all batches of the state, not just those shown, so filter and search leave these
    // figures alone.
    const BatchSummary s = BatchViews::summary(m_state.batches());
    const QStringList values{QString::number(s.received), QString::number(s.allocated), QString::number(s.dispatched),
                             QString::number(s.availableKg, 'f', 0)};
    for (qsizetype i = 0; i < m_summaryValues.size(); ++i)
        m_summaryValues[i]->setText(values[i]);
}

void BatchManagementScreen::placeFab()
{
    // The button keeps its natural size, 16 px from the right and bottom edges: a 150 by 44 button
    // on a 400 by 700 page goes to x = 400 - 150 - 16 = 234 and y = 700 - 44 - 16 = 640.
    QWidget *page = m_fab->parentWidget();
    const QSize hint = m_fab->sizeHint();
    m_fab->setGeometry(page->width() - hint.width() - 16, page->height() - hint.height() - 16, hint.width(), hint.height());
    m_fab->raise();
}

// ---- Custody history of the inspector ----

void BatchManagementScreen::refreshInspector()
{
    if (m_selected) {
        loadCustody(*m_selected);
        renderInspector();
    }
}

void BatchManagementScreen::loadCustody(const QString &batchId)
{
    // Serials count up over all batches and the newest is noted per batch. If a batch is loaded as
    // 1 and again as 2, the answer to 1 finds 2 noted and is dropped, whichever comes back first.
    const quint64 serial = ++m_lastSerial;
    m_custodySerial.insert(batchId, serial);
    BatchCustodyView &view = m_custody[batchId];
    // Set before the load starts, since a load that finishes without waiting writes its result to
    // this same entry.
    view.loading = true;
    view.error.clear(); // a retry shows the spinner, a kept timeline stays while it reloads
    runCustodyLoad(batchId, serial);
}

// Loads one batch's custody events and stores either them or the failure's text. The id is passed
// by value because callers hand in a reference to the selection, which can change while the load
// waits.
QCoro::Task<> BatchManagementScreen::runCustodyLoad(QString batchId, quint64 serial)
{
    QPointer<BatchManagementScreen> self(this);
    AppState *state = &m_state;
    QList<QVariantMap> events;
    // failureOf hands an exception back as a value, so both outcomes go through the same checks
    // below.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        events = co_await state->loadFacilityBatchCustodyHistory(batchId);
    });
    // A newer load of the same batch (or a closed screen) wins.
    if (!self || self->m_custodySerial.value(batchId) != serial)
        co_return;
    BatchCustodyView &view = self->m_custody[batchId];
    view.loading = false;
    if (failure) {
        // A failure also drops the events of an earlier load, so after a load the view holds
        // either events or an error, not both.
        view.events.reset();
        view.error = UserErrorText::ownWordsOrClassified(failure, QStringLiteral("Batch custody history"));
    } else {
        view.events = events;
        view.error.clear();
    }
    // An answer for a batch no longer selected is stored without being drawn.
    if (self->m_selected == batchId)
        self->m_inspector->showCustody(view);
    // Sent after a failure too; listeners find the outcome through custodyOf.
    Q_EMIT self->custodyLoaded(batchId);
}

// ---- Dialogs ----

QCoro::Task<> BatchManagementScreen::showHistory(BatchItem batch)
{
    co_await BatchCustodyHistoryDialog::show(this, m_state, std::move(batch));
}

QCoro::Task<> BatchManagementScreen::resolveBatch(BatchItem batch)
{
    // One resolution at a time: a second request while the dialog is open is ignored, and the flag
    // falls again once it returns, with or without a reply.
    if (m_resolving)
        co_return;
    m_resolving = true;
    QPointer<BatchManagementScreen> self(this);
    const QString batchId = batch.batchId;
    const std::optional<QVariantMap> reply = co_await BatchExceptionResolutionDialog::run(this, m_state, std::move(batch));
    // The screen may have been closed during the wait, so from here on members are reached through
    // self.
    if (!self)
        co_return;
    self->m_resolving = false;
    if (!reply)
        co_return;
    AppToast::success(self, BatchResolution::successText(*reply));
    // The resolution added custody events: the inspector reads them again.
    if (self->m_selected == batchId)
        self->refreshInspector();
}
