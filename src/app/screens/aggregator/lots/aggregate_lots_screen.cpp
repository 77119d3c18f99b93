/*
 * Shows the aggregate lots as cards in one to three columns, with totals, stage chips and a menu
 * of actions for each lot. reload() puts up the busy page and starts runLoad, whose answer goes to
 * showLots or showFailure; render() then derives the totals, the chip counts and the page to show
 * from the model. The model feeds a stage filter, and the card list deals the filtered rows into
 * column models, so an index from a view must be mapped back through two proxies to reach a lot.
 * Batch changes in the app state enter the model through a listener, without a new load.
 */
#include "screens/aggregator/lots/aggregate_lots_screen.h"

#include "l10n/user_error_text.h"
#include "navigation/leaving_top_bar.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/lots/lot_card_delegate.h"
#include "screens/aggregator/lots/lot_card_model.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/busy_indicator.h"
#include "widgets/busy_page.h"
#include "widgets/kit/kit.h"
#include "widgets/processing/round_robin_card_list.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/responsive_content_wrapper.h"
#include "widgets/sync_list_view.h"

#include <QtCore/QTimer>
#include <QtGui/QResizeEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>

#include <cmath>

namespace {

QLabel *lotsLabel(const QString &text, const char *name, int px, int weight, const char *colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // A QLabel otherwise guesses whether its text is rich text, so a "<" in an error message could
    // be taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                             .arg(QLatin1String(colour))
                             .arg(px)
                             .arg(weight));
    return label;
}

QPushButton *lotsPrimaryButton(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(AppIcon::icon(QStringLiteral("add"), 18, Qt::white), text, parent);
    button->setObjectName(QLatin1String(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    button->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: %green700; color: white; border: none; border-radius: 12px;"
                                         " padding: 0 16px; font-weight: 700; font-size: 13px; }"
                                         "QPushButton:hover { background: %green800; }")));
    return button;
}

// The limits belong to the wider layout: 799 gives one column, 800 gives two, 1349 still two and
// 1350 three.
int lotsColumnsFor(int width)
{
    if (width >= 1350)
        return 3;
    if (width >= 800)
        return 2;
    return 1;
}

} // namespace

AggregateLotsScreen::AggregateLotsScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
    , m_model(new LotCardModel(this))
    , m_filtered(new LotStageFilterModel(this))
    , m_delegate(new LotCardDelegate(this))
{
    setObjectName(QStringLiteral("AggregateLotsScreen"));
    // A subclass of QWidget does not paint a style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(AppTheme::sheet(QStringLiteral("#AggregateLotsScreen { background: %slate50; }")));
    m_filtered->setSourceModel(m_model);

    auto *frame = Kit::column(this, {0, 0, 0, 0}, 0);
    m_topBar = leavingTopBar(QStringLiteral("Aggregate Lots"), this).bar;
    m_topBar->setObjectName(QStringLiteral("lotsTopBar"));
    frame->addWidget(m_topBar);

    // The pages are switched by number, so the order in which they are added must stay 0 loading,
    // 1 failed, 2 empty, 3 list. reload(), showFailure() and render() rely on it.
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("lotsPages"));
    // 0: loading.
    addBusyPage(m_pages, QStringLiteral("lotsLoading"));
    // 1: failed.
    auto *failed = new QWidget(m_pages);
    failed->setObjectName(QStringLiteral("lotsFailed"));
    auto *failedColumn = new QVBoxLayout(failed);
    m_errorText = lotsLabel(QString(), "lotsError", 14, 500, AppTheme::Css::red700, failed);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    // One part of the free space goes above the text and two below, which puts it about a third of
    // the way down.
    failedColumn->addStretch(1);
    failedColumn->addWidget(m_errorText);
    failedColumn->addStretch(2);
    m_pages->addWidget(failed);
    // 2: no lots at all.
    auto *empty = new QWidget(m_pages);
    empty->setObjectName(QStringLiteral("lotsEmpty"));
    auto *emptyColumn = Kit::column(empty, 10);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(AppIcon::label(QStringLiteral("layers"), 56, QColor(AppTheme::Palette::slate400), empty), 0, Qt::AlignHCenter);
    auto *emptyTitle = lotsLabel(QStringLiteral("No aggregate lots yet"), "lotsEmptyTitle", 18, 700, AppTheme::Css::slate900, empty);
    emptyColumn->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    auto *emptyText = lotsLabel(QStringLiteral("Create a green-coffee lot, then allocate received farmer batches."),
                                "lotsEmptyText", 13, 400, AppTheme::Css::slate500, empty);
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    auto *emptyCreate = lotsPrimaryButton(QStringLiteral("New Lot"), "lotsEmptyCreate", empty);
    // The returned task is dropped and the coroutine runs on by itself. This is why the flows
    // guard the screen with a QPointer after each wait.
    connect(emptyCreate, &QPushButton::clicked, this, [this] { createLot(); });
    emptyColumn->addWidget(emptyCreate, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(2);
    m_pages->addWidget(empty);

    // 3: the list: header (wide), stage chips, cards.
    auto *listPage = new QWidget(m_pages);
    listPage->setObjectName(QStringLiteral("lotsListContent"));
    auto *listColumn = Kit::column(listPage, {20, 16, 20, 0}, 14);
    m_header = new QWidget(listPage);
    m_header->setObjectName(QStringLiteral("lotsHeader"));
    auto *headerColumn = Kit::column(m_header, {0, 0, 0, 0}, 14);
    auto *titleRow = Kit::row(nullptr, 10);
    m_back = new QPushButton(m_header);
    m_back->setObjectName(QStringLiteral("lotsBack"));
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setIcon(AppIcon::icon(QStringLiteral("arrow_back"), 20, QColor(AppTheme::Palette::slate900)));
    m_back->setFlat(true);
    m_back->setFixedSize(36, 36);
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QPushButton::clicked, this, [this] { SafeNavigation::popOrReplace(this); });
    titleRow->addWidget(m_back, 0, Qt::AlignTop);
    auto *titles = Kit::column(nullptr, 2);
    titles->addWidget(lotsLabel(QStringLiteral("Aggregate Lots"), "lotsTitle", 22, 800, AppTheme::Css::slate900, m_header));
    auto *subtitle = lotsLabel(QStringLiteral("Consolidate, grade and track farmer batch allocations across mill stages"),
                               "lotsSubtitle", 13, 400, AppTheme::Css::slate500, m_header);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    titleRow->addLayout(titles, 1);
    auto *newLot = lotsPrimaryButton(QStringLiteral("New Lot"), "lotsNewLot", m_header);
    connect(newLot, &QPushButton::clicked, this, [this] { createLot(); });
    titleRow->addWidget(newLot, 0, Qt::AlignTop);
    headerColumn->addLayout(titleRow);
    auto *stats = Kit::row(nullptr, 12);
    // The order is fixed: render() writes the four values by index, 0 for the lot count up to 3
    // for the dispatched lots.
    const QStringList statLabels{QStringLiteral("Total Lots"), QStringLiteral("Allocated Weight"),
                                 QStringLiteral("In Processing"), QStringLiteral("Dispatched")};
    for (int i = 0; i < statLabels.size(); ++i) {
        // The rule names the pill by its id, for example "QFrame#lotsStat2", because QLabel is a
        // QFrame as well: a plain QFrame rule would also draw the border around the two labels
        // inside.
        auto *pill = Kit::styledFrame(m_header, QStringLiteral("lotsStat%1").arg(i), AppTheme::sheet(QStringLiteral("QFrame#lotsStat%1 { background: white; border: 1px solid %slate200;"
                                           " border-radius: 14px; }"))
                                .arg(i));
        auto *pillColumn = Kit::column(pill, {14, 10, 14, 10}, 2);
        pillColumn->addWidget(lotsLabel(statLabels.at(i), "lotsStatLabel", 12, 600, AppTheme::Css::slate500, pill));
        QLabel *value = lotsLabel(QStringLiteral("0"), "lotsStatValue", 18, 800, AppTheme::Css::slate900, pill);
        pillColumn->addWidget(value);
        m_statValues.append(value);
        stats->addWidget(pill, 1);
    }
    headerColumn->addLayout(stats);
    listColumn->addWidget(m_header);

    auto *chipScroll = Kit::scrollArea(listPage, QStringLiteral("lotsChipsBar"));
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A row wider than the page shows its bar, so that the last chips can be reached with a
    // mouse; the row grows by the bar's height only while the bar shows.
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setFixedHeight(38);
    // The maximum is 0 while all chips fit. Once they don't, a bar 12 pixels high, for example,
    // takes the row from 38 to 50, so the chips are not squeezed by it.
    connect(chipScroll->horizontalScrollBar(), &QScrollBar::rangeChanged, chipScroll, [chipScroll](int, int maximum) {
        const int bar = chipScroll->horizontalScrollBar()->sizeHint().height();
        chipScroll->setFixedHeight(38 + (maximum > 0 ? bar : 0));
    });
    chipScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *chipRow = new QWidget(chipScroll);
    chipRow->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *chipLayout = Kit::row(chipRow, {0, 0, 0, 0}, 8);
    for (const LotDesk::StageFilter &filter : LotDesk::stageFilters()) {
        auto *chip = new QPushButton(filter.label, chipRow);
        chip->setObjectName(QStringLiteral("lotsChip_") + filter.key);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(34);
        chip->setStyleSheet(AppTheme::sheet(QStringLiteral(
            "QPushButton { background: white; color: %slate700; border: 1px solid %slate300; border-radius: 17px;"
            " padding: 0 14px; font-size: 13px; font-weight: 600; min-height: 32px; max-height: 32px; }"
            "QPushButton:checked { background: %green100; color: %green800; border: 1px solid %green500; }")));
        // Copied, so that the click handler owns its key and does not depend on the loop's
        // reference.
        const QString key = filter.key;
        connect(chip, &QPushButton::clicked, this, [this, key] { setStage(key); });
        chipLayout->addWidget(chip);
        // Kept in the order of stageFilters(), since render() pairs chips and filters by index.
        m_chips.append(chip);
    }
    chipLayout->addStretch(1);
    chipScroll->setWidget(chipRow);
    listColumn->addWidget(chipScroll);

    // A second stack within the list page: 0 holds the cards, 1 the text for a stage without lots.
    // The header and chips stay visible in both cases, so another stage can be picked.
    m_cardArea = new QStackedWidget(listPage);
    m_cards = new RoundRobinCardList(m_filtered, m_delegate, m_cardArea);
    PullToRefresh::attachInstant(m_cards, [this] { reload(); });
    m_cards->setObjectName(QStringLiteral("lotsCards"));
    m_cards->setColumnRule(lotsColumnsFor);
    m_cardArea->addWidget(m_cards);
    m_stageEmpty = lotsLabel(QString(), "lotsStageEmpty", 14, 500, AppTheme::Css::slate500, m_cardArea);
    m_stageEmpty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_stageEmpty->setWordWrap(true);
    m_stageEmpty->setContentsMargins(0, 40, 0, 0);
    m_cardArea->addWidget(m_stageEmpty);
    listColumn->addWidget(m_cardArea, 1);
    auto *wrapper = new ResponsiveContentWrapper(listPage, 1440, QMargins(), m_pages);
    wrapper->setObjectName(QStringLiteral("lotsList"));
    m_pages->addWidget(wrapper);

    frame->addWidget(m_pages, 1);

    // A direct child of the screen and in no layout, so that it floats over the pages;
    // applyLayout() places, shows and raises it.
    m_fab = lotsPrimaryButton(QStringLiteral("New lot"), "lotsFab", this);
    m_fab->setMinimumHeight(48);
    connect(m_fab, &QPushButton::clicked, this, [this] { createLot(); });

    connect(m_delegate, &LotCardDelegate::menuRequested, this, &AggregateLotsScreen::showMenu);
    connect(m_delegate, &LotCardDelegate::toggleRequested, this, [this](const QModelIndex &index) {
        // The index belongs to the model of one dealt column. Anything that is not a proxy cannot
        // be mapped back and is ignored.
        const auto *column = qobject_cast<const QAbstractProxyModel *>(index.model());
        if (!column)
            return;
        // Two steps back: from the column to the filtered list, then from there to the model's own
        // row.
        const QModelIndex source = m_filtered->mapToSource(column->mapToSource(index));
        m_model->toggleExpanded(source);
        // An expanded or collapsed card changes height, and the views must lay out their items
        // again to take up the new size.
        for (SyncListView *view : m_cards->columnViews())
            view->doItemsLayout();
    });
    // The dealt columns are made anew when the column count changes: watch the new ones.
    connect(m_filtered, &QAbstractItemModel::modelReset, this, [this] { QTimer::singleShot(0, this, [this] { watchColumns(); }); });

    QPointer<AggregateLotsScreen> self(this);
    // Updates only the model. The totals and chip counts are worked out from the lots and not from
    // the batches, so no render() is needed here.
    m_stateListener = m_state.addListener([self] {
        if (self)
            self->m_model->setBatches(self->m_state.batches());
    });
    // The first layout sets the bars and the button for the busy page. The load comes last because
    // its coroutine starts running at once and may use any of the widgets built above.
    applyLayout();
    reload();
}

AggregateLotsScreen::~AggregateLotsScreen()
{
    // The app state outlives the screen, so the listener is taken off here and does not pile up
    // with each visit.
    m_state.removeListener(m_stateListener);
}

bool AggregateLotsScreen::isWide() const
{
    // An embedded screen counts as wide at any width: at 600 pixels it shows the header and no
    // floating button, while the number of card columns still follows the width.
    return m_embedded || width() >= 800;
}

const QString &AggregateLotsScreen::stage() const
{
    return m_filtered->stage();
}

void AggregateLotsScreen::reload()
{
    m_pages->setCurrentIndex(0);
    // Raising the serial makes every load still running out of date. If load 4 is waiting and this
    // starts 5, the answer to 4 no longer matches and is dropped without a loadFinished; only 5
    // fills the page.
    runLoad(++m_loadSerial);
}

QCoro::Task<> AggregateLotsScreen::runLoad(quint64 serial)
{
    QPointer<AggregateLotsScreen> self(this);
    AppState &state = m_state;
    QList<QVariantMap> lots;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        lots = co_await state.loadAggregateLots();
    });
    // A later load replaces this one; a screen that is gone changes nothing.
    if (!self || serial != self->m_loadSerial)
        co_return;
    if (failure)
        self->showFailure(failure);
    else
        self->showLots(lots);
    Q_EMIT self->loadFinished();
}

void AggregateLotsScreen::showLots(const QList<QVariantMap> &lots)
{
    // The batches go in with the lots, so that the cards are complete from the first paint and
    // need not wait for the next state change.
    m_model->setLots(lots, m_state.batches());
    render();
}

void AggregateLotsScreen::showFailure(const std::exception_ptr &error)
{
    // The failure replaces the whole page, and the rows of an earlier load stay in the model
    // unseen until the next load answers.
    m_errorText->setText(QStringLiteral("Could not load aggregate lots.\n")
                         + UserErrorText::loadMessage(error, QStringLiteral("Aggregate lots")));
    m_pages->setCurrentIndex(1);
}

void AggregateLotsScreen::setStage(const QString &key)
{
    // The filter must change first: render() reads the stage and the remaining row count back from
    // it.
    m_filtered->setStage(key);
    render();
}

void AggregateLotsScreen::render()
{
    const QList<LotCardRow> &rows = m_model->rows();
    // Tests all rows, not the filtered ones. Only a desk without a single lot gets the empty page;
    // an empty stage is handled further down.
    if (rows.isEmpty()) {
        m_pages->setCurrentIndex(2);
        applyLayout();
        return;
    }
    double allocated = 0;
    int processing = 0;
    int dispatched = 0;
    QHash<QString, int> perStage;
    // Counts over all lots, so the totals and the chip numbers stay the same whichever chip is
    // chosen. The inner loop does not stop at a match: a lot counts for each filter it fits.
    for (const LotCardRow &row : rows) {
        allocated += LotDesk::allocatedWeight(row.lot);
        for (const LotDesk::StageFilter &filter : LotDesk::stageFilters()) {
            if (LotDesk::matchesStage(row.lot, filter.key))
                ++perStage[filter.key];
        }
    }
    // value() gives 0 for a stage no lot is in, so these keys need no check.
    processing = perStage.value(QStringLiteral("processing"));
    dispatched = perStage.value(QStringLiteral("dispatched"));
    m_statValues[0]->setText(QString::number(rows.size()));
    // The sum is rounded, not its parts: 100.4 and 200.4 make 300.8 and show as "301 kg", where
    // rounding each first would give 300.
    m_statValues[1]->setText(QString::number(std::llround(allocated)) + QStringLiteral(" kg"));
    m_statValues[2]->setText(QString::number(processing));
    m_statValues[3]->setText(QString::number(dispatched));
    const QList<LotDesk::StageFilter> &filters = LotDesk::stageFilters();
    for (int i = 0; i < filters.size(); ++i) {
        m_chips[i]->setText(filters[i].label + QStringLiteral(" (") + QString::number(perStage.value(filters[i].key))
                            + QLatin1Char(')'));
        // A checkable button flips itself when clicked, so clicking the current chip would switch
        // it off. Setting all chips from the filter's stage keeps exactly the current one on.
        m_chips[i]->setChecked(filters[i].key == stage());
    }
    if (m_filtered->rowCount() == 0) {
        m_stageEmpty->setText(QStringLiteral("No lots are currently in the ") + LotDesk::stageLabel(stage()).toLower()
                              + QStringLiteral(" stage."));
        m_cardArea->setCurrentIndex(1);
    } else {
        m_cardArea->setCurrentIndex(0);
    }
    m_pages->setCurrentIndex(3);
    applyLayout();
    // Covers views that came into being since the last call; the page is current and laid out by
    // now.
    watchColumns();
}

// Works out everything that depends on width and place in the navigation. It runs at construction,
// on each resize and at the end of render(), and may be repeated freely, since it only sets state.
void AggregateLotsScreen::applyLayout()
{
    const bool wide = isWide();
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    // Going back needs a navigator with more than one page and this screen not at the bottom. As
    // the second of two pages it can go back; as the first, with another page on top, it cannot.
    const bool canGoBack = !m_embedded && navigator && navigator->count() > 1 && navigator->indexOf(this) != 0;
    // Hidden when embedded, and on a wide page with nothing to go back to, where the header
    // already carries the title. A first page 1000 pixels wide hides it; the same page at 500
    // shows it.
    m_topBar->setVisible(!m_embedded && !(wide && !canGoBack));
    m_header->setVisible(wide);
    m_back->setVisible(wide && canGoBack);
    m_fab->setVisible(!wide);
    // The last card can scroll clear of the floating button.
    m_cards->setBottomMargin(wide ? 24 : 84);
    if (!wide) {
        const QSize hint = m_fab->sizeHint().expandedTo(QSize(120, 48));
        // Keeps 20 pixels from the right and bottom edges. A 120 by 48 button on a 400 by 700
        // screen lands at x 260, y 632. The 84 pixel margin under the cards leaves 16 above a
        // button of that height.
        m_fab->setGeometry(width() - hint.width() - 20, height() - hint.height() - 20, hint.width(), hint.height());
        m_fab->raise();
    }
}

void AggregateLotsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void AggregateLotsScreen::watchColumns()
{
    for (SyncListView *view : m_cards->columnViews()) {
        // This runs after every render and model reset, often for views already watched. Taking
        // the filter off first leaves it installed once on each viewport, which is where a scroll
        // area receives its wheel events.
        view->viewport()->removeEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
}

// Returning true swallows the wheel and false lets the list scroll as usual. So the batch box
// takes the wheel only while the pointer is over it and it really moved.
bool AggregateLotsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return QWidget::eventFilter(watched, event);
    // The wheel over an expanded card's batch box scrolls the box while it can move.
    for (SyncListView *view : m_cards->columnViews()) {
        if (view->viewport() != watched)
            continue;
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint pos = wheel->position().toPoint();
        const QModelIndex index = view->indexAt(pos);
        if (!index.isValid() || !index.data(LotCardModel::ExpandedRole).toBool())
            return false;
        // The cast relies on each column view showing a proxy over the filtered list; the mapping
        // is the same as for the expand toggle.
        const auto *column = static_cast<const QAbstractProxyModel *>(index.model());
        const LotCardRow *row = m_model->rowOf(m_filtered->mapToSource(column->mapToSource(index)));
        if (!row)
            return false;
        // The position of the batch box is computed, as a card has no widgets of its own to ask.
        // The rectangle, font and gap must be those the card is drawn with, or the hit test drifts
        // from the picture.
        const LotCardDelegate::Geometry g =
            LotCardDelegate::geometry(view->visualRect(index), *row, true, view->font(), m_delegate->property("cardGap").toInt());
        if (!g.batchBox.contains(pos))
            return false;
        // One notch of a common wheel is 120, so a turn down (-120) moves the batches 30 pixels on
        // and a turn up 30 back. The offset is kept by lot id. At either end nothing moves, and
        // the list takes over.
        if (m_delegate->scrollBatches(row->lotId, -wheel->angleDelta().y() / 4, g.batchContentHeight, g.batchBox.height())) {
            view->viewport()->update(g.batchBox);
            return true;
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void AggregateLotsScreen::showMenu(const QModelIndex &index, const QPoint &globalPos)
{
    // Taken as a copy now, because a reload while the menu is open can make the index invalid. The
    // chosen action then works on the lot as it was when the menu opened.
    const QVariantMap lot = index.data(LotCardModel::LotRole).toMap();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("lotActionsMenu"));
    // popup() returns at once, so nothing here could delete the menu afterwards; it deletes itself
    // when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const LotDesk::MenuEntry &entry : LotDesk::menuEntries(lot, m_state.activePrimaryFacilityType)) {
        QAction *action = menu->addAction(entry.text);
        const LotDesk::LotAction which = entry.action;
        connect(action, &QAction::triggered, this, [this, which, lot] { handleLotAction(which, lot); });
    }
    menu->popup(globalPos);
}

void AggregateLotsScreen::handleLotAction(LotDesk::LotAction action, const QVariantMap &lot)
{
    QPointer<AggregateLotsScreen> self(this);
    // Waits one turn of the event loop, so that the menu has finished with the click before a
    // dialog or page opens. The map is captured by value, as the reference ends with this call.
    // With the screen as its context, the timer does not fire once the screen is gone.
    QTimer::singleShot(0, this, [self, action, lot] {
        if (!self)
            return;
        using A = LotDesk::LotAction;
        switch (action) {
        case A::allocate: self->allocate(lot); break;
        case A::overrideAllocate: self->overrideAllocate(lot); break;
        case A::recordProcessing: self->recordProcessing(lot); break; // retired: the menu never offers it
        case A::sendToProcessing: self->sendToProcessing(lot); break;
        case A::exportEudr: self->exportEudrGeoJson(lot); break;
        case A::dispatch: self->dispatchLot(lot); break;
        case A::gradeDispatch:
            // Only opens another page, without handing the lot over, and does nothing when the
            // screen is not inside a navigator.
            if (Navigator *navigator = SafeNavigation::navigatorOf(self))
                navigator->pushNamed(QStringLiteral("/aggregator/grade-dispatch"));
            break;
        case A::shareWaybill: self->shareDispatchedLotWaybill(lot); break;
        case A::blend: self->blendLots(lot); break;
        }
    });
}
