/*
 * Shows the lots in active processing as filterable cards and starts the next stage of a lot. A
 * load brings the lots; on success buildContent() makes the whole content anew, and applyFilter()
 * deals the cards that pass the stage and the query into columns. The query and the stage live in
 * the screen, not in the widgets, so they outlast a rebuild. The layout depends on the window
 * width and the texts and stages on the facility type, so a resize or a state change can cause a
 * rebuild as well. run() opens the step sheet for a lot and reloads or prompts according to its
 * result.
 */
#include "screens/processing/processing_runs_screen.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/processing/processing_run_card.h"
#include "screens/processing/processing_list_pages.h"
#include "screens/processing/processing_step_sheet.h"
#include "screens/processing/processor_desk_widgets.h"
#include "services/app_state.h"
#include "services/processing/facility_processing_floor.h"
#include "services/processing/processing_figures.h"
#include "services/processing/processing_runs_view.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_answer_row.h"
#include "widgets/page_state_stack.h"
#include "widgets/processing/processing_list_states.h"
#include "widgets/processing/processing_screen_loads.h"
#include "widgets/processing/processing_search_field.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace {

// The height of a stage chip, border included; its ends are rounded by half of it.
constexpr int kStageChipHeight = 34;

namespace Runs = ProcessingRunsView;

// kRunsWide is compared with the width of the window, not of this screen; kRunsMaxContent caps the
// width of the content inside it.
constexpr int kRunsWide = 800;
constexpr int kRunsMaxContent = 1440;

QLabel *runsLabel(const QString &text, const char *name, int px, int weight, const char *colour, QWidget *parent)
{
    return ProcessingListStates::lineLabel(text, QLatin1String(name), px, weight, colour, parent);
}

// The dry-parchment prompt's body (built outside the coroutine that shows it).
ResponsiveModal::BodyBuilder runsDryParchmentBody()
{
    return [](ResponsiveModal *modal) -> QWidget * {
        auto *body = new QWidget(modal);
        body->setObjectName(QStringLiteral("dryParchmentPrompt"));
        auto *column = Kit::column(body, {24, 24, 24, 20}, 12);
        column->addWidget(AppIcon::label(QStringLiteral("local_shipping"), 40, QColor(AppTheme::Palette::amber600), body), 0,
                          Qt::AlignHCenter);
        QLabel *title = runsLabel(QStringLiteral("Dry parchment recorded"), "dryParchmentTitle", 18, 700, AppTheme::Css::slate900, body);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        QLabel *text = runsLabel(QStringLiteral("Wet-mill processing is complete for this lot. Open the Mill Dispatch tab "
                                                "to send dry parchment to a registered dry mill."),
                                 "dryParchmentText", 13, 400, AppTheme::Css::slate600, body);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        QPushButton *later = Kit::textButton(QStringLiteral("Later"), body);
        later->setObjectName(QStringLiteral("dryParchmentLater"));
        QPushButton *open = Kit::primaryButton(QStringLiteral("Open Mill Dispatch"), body);
        open->setObjectName(QStringLiteral("dryParchmentOpen"));
        // The modal gives back the answer of this row; showDryParchmentPrompt() goes on to Mill
        // Dispatch only if it converts to true.
        Kit::addAnswerRow(column, modal, later, open);
        return body;
    };
}

} // namespace

// The pages and the scroll area must exist before reload(), because buildContent() puts its result
// into m_scroll. An embedded screen gets no bar of its own, and so no back button.
ProcessingRunsScreen::ProcessingRunsScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent), m_state(state), m_embedded(embedded), m_lots(new ProcessingFloorLotsLoad(this))
{
    auto *column = Kit::screenColumn(this, QStringLiteral("ProcessingRunsScreen"), "slate50");
    if (!embedded) {
        const Kit::TopBar top = ProcessorDesk::backBar(this, QStringLiteral("Processing Runs"),
                                                       QStringLiteral("runsBack"), ScreenLeave::maybePop);
        m_back = top.back;
        QFrame *bar = top.bar;
        bar->setObjectName(QStringLiteral("runsAppBar"));
        column->addWidget(bar);
        // The bar starts hidden; resizeEvent() shows it once the window is known to be narrow.
        bar->hide();
    }
    // reload() serves as the retry action and so also as the pull to refresh. buildContent() runs
    // after each successful load, not just the first.
    addProcessingListPages(column, QStringLiteral("runs"), this, &m_pages, &m_scroll, m_lots,
                           {QStringLiteral("Could not load the processing runs."), QStringLiteral("Retry"),
                            [this] { reload(); }, [this] { buildContent(); }, [this] { Q_EMIT loadFinished(); }});
    connect(&m_state, &AppState::changed, this, [this] { onStateChanged(); });
    reload();
}

ProcessingRunsScreen::~ProcessingRunsScreen() = default;

// Asked afresh on each call, since the active facility can change while the screen is open.
// buildContent() notes the answer it built with, so that onStateChanged() can tell when the
// content is out of date.
bool ProcessingRunsScreen::isDryMill() const
{
    return m_state.activePrimaryFacilityType == QLatin1String("dry_mill");
}

// Decides between pushing a route and switching the desktop view. A window of 799 px counts as
// narrow and one of 800 px does not; an embedded screen never does, however small its window.
bool ProcessingRunsScreen::narrowOutsideWorkstation() const
{
    const QWidget *w = window();
    return !m_embedded && w && w->width() < kRunsWide;
}

// Reads m_wide, so resizeEvent() has to update that first. A narrow layout has one column at any
// width.
int ProcessingRunsScreen::columnsFor(int width) const
{
    return m_wide ? ProcessingFigures::cardColumns(width) : 1;
}

void ProcessingRunsScreen::reload()
{
    m_lots->reload(m_state);
}

// The app state signals many changes that do not matter here, so a rebuild happens only if the
// facility type or the count of lots ready for dispatch differs from what was built. A count going
// from 2 to 3 rebuilds at a wet mill; at a dry mill the count is taken as 0 on both sides and
// plays no part. Before a load has succeeded there is nothing to rebuild.
void ProcessingRunsScreen::onStateChanged()
{
    if (m_lots->status() != ProcessingLoadBase::Status::succeeded)
        return;
    const int millReady = isDryMill() ? 0 : m_state.processingHubMillDispatchCount();
    if (isDryMill() != m_builtDryMill || millReady != m_builtMillReady)
        buildContent();
}

void ProcessingRunsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ProcessorDesk::showBackWhenPoppable(m_back, this);
}

void ProcessingRunsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QWidget *w = window();
    const bool wide = m_embedded || (w ? w->width() : event->size().width()) >= kRunsWide;
    if (!m_embedded)
        if (QWidget *bar = findChild<QFrame *>(QStringLiteral("runsAppBar")))
            bar->setVisible(!wide);
    // The 48 px are the two side paddings of 24 px in the wide layout: a screen 1600 px wide is
    // capped at 1440 and leaves 1392 px for the columns.
    const int available = qMin(event->size().width(), kRunsMaxContent) - 48;
    // Crossing the limit changes the header, the search field and the paddings, so the whole
    // content is rebuilt; buildContent() ends in applyFilter(), hence the return. Without loaded
    // lots the new values are only stored, and the build after the load picks them up.
    if (wide != m_wide) {
        m_wide = wide;
        m_columns = columnsFor(available);
        if (m_lots->status() == ProcessingLoadBase::Status::succeeded)
            buildContent();
        return;
    }
    // Within the same layout only the number of columns can change, and for that it is enough to
    // deal the cards again.
    const int columns = columnsFor(available);
    if (columns != m_columns) {
        m_columns = columns;
        applyFilter();
    }
}

QWidget *ProcessingRunsScreen::buildPendingBanner(int pending, QWidget *parent)
{
    const bool dry = isDryMill();
    auto *banner = Kit::styledFrame(parent, QStringLiteral("runsPendingBanner"), AppTheme::sheet(QStringLiteral("QFrame#runsPendingBanner { background: %amber50; border: 1px solid %amber200;"
                                         " border-radius: 14px; }")));
    auto *row = Kit::row(banner, {16, 12, 12, 12}, 12);
    row->addWidget(AppIcon::label(QStringLiteral("move_to_inbox"), 26, QColor(AppTheme::Palette::amber600), banner), 0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 2);
    QLabel *title = runsLabel(Runs::pendingBannerText(pending, dry), "runsPendingText", 14, 700, AppTheme::Css::amber800, banner);
    title->setWordWrap(true);
    texts->addWidget(title);
    QLabel *line = runsLabel(dry ? QStringLiteral("Stored lots have been issued from Silos. Accept transfers to add them "
                                                  "to your hulling queue.")
                                 : QStringLiteral("Accept incoming transfers to start processing stages."),
                             "runsPendingLine", 12, 400, AppTheme::Css::amber700, banner);
    line->setWordWrap(true);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    QPushButton *review = Kit::primaryButton(QStringLiteral("Review & Accept"), banner);
    review->setObjectName(QStringLiteral("runsReviewPending"));
    connect(review, &QPushButton::clicked, this, [this] { reviewPending(); });
    row->addWidget(review, 0, Qt::AlignVCenter);
    return banner;
}

// Besides returning the header this sets m_search, which buildContent() needs right afterwards.
QWidget *ProcessingRunsScreen::buildTelemetry(QWidget *parent)
{
    const bool dry = isDryMill();
    // The figures count all active runs, whatever stage or query is set, so the tiles do not
    // change while the user filters.
    const Runs::StageCounts counts = Runs::stageCounts(Runs::activeRuns(m_lots->value(), dry));
    QVBoxLayout *column = nullptr;
    QToolButton *refresh = nullptr;
    QFrame *header = ProcessingListStates::titledHeader(
        {QStringLiteral("runsTelemetry"),
         Kit::iconBadge(QStringLiteral("factory"), QColor(AppTheme::Palette::amber700), QColor(AppTheme::Palette::amber100), 44, parent),
         QStringLiteral("Active Processing Runs"), QStringLiteral("runsTitle"),
         dry ? QStringLiteral("Dry-mill hulling and dehusking (dry parchment → green out-turn)")
             : QStringLiteral("Live wet-mill pulping, washing, and drying floor operations"),
         QStringLiteral("runsSubtitle"), QStringLiteral("runsRefresh"), QStringLiteral("Refresh Runs")},
        parent, &column, &refresh);
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });

    auto *tiles = Kit::row(nullptr, 12);
    // Each tile is added with stretch 1, so the three share the width of the row evenly.
    const auto tile = [&](const char *name, const QString &label, const QString &value, const QString &caption) {
        tiles->addWidget(ProcessingListStates::figureTile(QLatin1String(name), QStringLiteral("runs"), label, value,
                                                          caption, header),
                         1);
    };
    tile("runsTileActive", QStringLiteral("Active Runs"), QString::number(counts.total),
         Runs::activeRunsCaption(counts.total));
    tile("runsTileVolume", QStringLiteral("Total In-Flight Volume"), Runs::inFlightText(counts.inFlightKg),
         QStringLiteral("Live floor batch mass"));
    tile("runsTilePipeline", dry ? QStringLiteral("Milling queue") : QStringLiteral("Floor Pipeline"),
         Runs::pipelineValue(counts, dry),
         dry ? QStringLiteral("Lots awaiting or in hulling") : QStringLiteral("Pulping · Washing · Drying"));
    column->addLayout(tiles);
    m_search = new ProcessingSearchField(QStringLiteral("Search processing runs by lot code, variety, grade, or ID..."),
                                         46, header);
    column->addWidget(m_search);
    return header;
}

// Builds one chip per stage of the facility type, in a strip that scrolls sideways when the chips
// do not fit. The counts on them cover all active runs and ignore the current filter.
QWidget *ProcessingRunsScreen::buildStageChips(QWidget *parent)
{
    const bool dry = isDryMill();
    const Runs::StageCounts counts = Runs::stageCounts(Runs::activeRuns(m_lots->value(), dry));
    auto *scroll = Kit::scrollArea(parent, QStringLiteral("runsStageChipsScroll"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *row = new QWidget(scroll);
    row->setObjectName(QStringLiteral("runsStageChips"));
    auto *layout = Kit::row(row, {0, 0, 0, 4}, 8);
    QList<std::pair<QString, QString>> chips; // key, label with count
    if (dry) {
        chips = {{QStringLiteral("all"), QStringLiteral("All (%1)").arg(counts.total)},
                 {QStringLiteral("milling"), QStringLiteral("Hulling (%1)").arg(counts.milling)}};
    } else {
        chips = {{QStringLiteral("all"), QStringLiteral("All Stages (%1)").arg(counts.total)},
                 {QStringLiteral("pulping"), QStringLiteral("Pulping (%1)").arg(counts.pulping)},
                 {QStringLiteral("washing"), QStringLiteral("Washing (%1)").arg(counts.washing)},
                 {QStringLiteral("drying"), QStringLiteral("Drying (%1)").arg(counts.drying)}};
    }
    for (const auto &[key, label] : chips) {
        auto *chip = new QPushButton(label, row);
        chip->setObjectName(QStringLiteral("runsStageChip"));
        // The key travels with the chip as a property, and applyFilter() reads it to decide which
        // chip is checked.
        chip->setProperty("stageKey", key);
        // The chips are checkable but not in an exclusive group. A click on the active chip first
        // unchecks it, and the applyFilter() call behind setStageFilter() then checks it again.
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(kStageChipHeight);
        // sheet() fills in the colour names and leaves %1 in place, which arg() then replaces with
        // the box rules of the pill.
        chip->setStyleSheet(AppTheme::sheet(QStringLiteral(
            "QPushButton { background: white; color: %slate700; border: 1px solid %slate300;"
            " padding: 0 14px; font-weight: 600; %1 }"
            "QPushButton:checked { background: %amber100; color: %amber800; border-color: %amber500; }"))
                                .arg(AppTheme::Pill::box(kStageChipHeight, 1)));
        // The slot outlives the chips list, so it keeps its own copy of the key.
        const QString chipKey = key;
        connect(chip, &QPushButton::clicked, this, [this, chipKey] { setStageFilter(chipKey); });
        layout->addWidget(chip);
    }
    layout->addStretch(1);
    scroll->setWidget(row);
    // The vertical scroll bar is off, so the strip must be tall enough for the row. Chips of 34 px
    // and a bottom margin of 4 px make a row of 38 px, and the strip becomes 44 px high.
    scroll->setFixedHeight(row->sizeHint().height() + 6);
    return scroll;
}

// Makes the empty state with a button that has no text yet; applyFilter() fills in the wording.
// What a click does is decided when it happens: with a query or a stage set it clears both,
// otherwise it opens Mill Dispatch.
ProcessingListStates::ListEmptyState *ProcessingRunsScreen::buildEmptyState(QWidget *parent)
{
    QPushButton *button = Kit::primaryButton(QString(), parent);
    button->setObjectName(QStringLiteral("runsEmptyButton"));
    connect(button, &QPushButton::clicked, this, [this] {
        if (!m_query.isEmpty() || m_stageKey != QLatin1String("all")) {
            setQuery(QString());
            setStageFilter(QStringLiteral("all"));
        } else {
            openMillDispatch();
        }
    });
    return new ProcessingListStates::ListEmptyState(QStringLiteral("runs"), {17, 72, 220}, button, parent);
}

// Replaces the whole content for the current facility type, width and lots. The filter is not
// reset, since m_query and m_stageKey are left alone.
void ProcessingRunsScreen::buildContent()
{
    if (m_content)
        m_content->deleteLater();
    // The old cards are children of the old content and are destroyed with it, so the lists are
    // only emptied here. If m_cards kept its pointers, applyFilter() at the end would delete the
    // same cards a second time.
    m_cards.clear();
    m_gridColumns.clear();
    // These two record what the content is built for. onStateChanged() compares against them, and
    // applyFilter() uses the count for the empty state.
    m_builtDryMill = isDryMill();
    m_builtMillReady = m_builtDryMill ? 0 : m_state.processingHubMillDispatchCount();

    QWidget *content = nullptr;
    QWidget *outer = ProcessingListStates::centredContent(m_wide ? QStringLiteral("runsWide") : QStringLiteral("runsNarrow"),
                                                          kRunsMaxContent, m_scroll, &content);
    auto *column = new QVBoxLayout(content);
    const int pad = m_wide ? 24 : 16;
    column->setContentsMargins(pad, m_wide ? 20 : 12, pad, 24);
    column->setSpacing(16);
    const QList<QVariantMap> pending = Runs::pendingAcceptance(m_lots->value());

    // Each branch must set m_search: the wide one does so inside buildTelemetry(), the narrow one
    // directly. The pending banner comes first in the wide layout and after the search bar in the
    // narrow one, and is left out if no lot awaits acceptance.
    if (m_wide) {
        if (!pending.isEmpty())
            column->addWidget(buildPendingBanner(int(pending.size()), content));
        column->addWidget(buildTelemetry(content));
    } else {
        QLabel *banner = runsLabel(QStringLiteral("Primary Milling & Processing Pathway · Authorized for Processing "
                                                  "Operators & Managers."),
                                   "runsNarrowBanner", 13, 600, AppTheme::Css::amber800, content);
        banner->setWordWrap(true);
        banner->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { color: %amber800; background: %amber50; border: 1px solid %amber200;"
                                             " border-radius: 12px; padding: 10px 12px; }")));
        column->addWidget(banner);
        m_search = new ProcessingRunsSearchBar(content);
        column->addWidget(m_search);
        if (!pending.isEmpty())
            column->addWidget(buildPendingBanner(int(pending.size()), content));
    }
    ProcessingListStates::followQuery(m_search, QStringLiteral("runsSearch"), m_query, this, [this] { applyFilter(); });
    m_chips = buildStageChips(content);
    column->addWidget(m_chips);

    m_gridRow = ProcessingListStates::addColumnRow(column, QStringLiteral("runsGrid"), content, m_grid);
    m_empty = buildEmptyState(content);
    column->addWidget(m_empty);
    column->addStretch(1);
    // The scroll area destroys its previous widget when it is given a new one, so no pointer into
    // the old content may be used from here on. The search field, chips, grid and empty state were
    // all replaced above.
    m_scroll->setWidget(outer);
    m_content = outer;
    // Comes last because it needs the chips, the grid and the empty state of the new content.
    applyFilter();
}

// Brings chips, cards and empty state in line with m_stageKey, m_query and m_columns. Cards are
// not reused: each call deletes them and makes new ones, so a card pointer taken earlier is no
// longer valid afterwards.
void ProcessingRunsScreen::applyFilter()
{
    // A resize or a new query can arrive before the first load has built the grid; the values are
    // stored by then and the first build applies them.
    if (!m_grid)
        return;
    const bool dry = isDryMill();
    for (QPushButton *chip : m_chips->findChildren<QPushButton *>(QStringLiteral("runsStageChip")))
        chip->setChecked(chip->property("stageKey").toString() == m_stageKey);

    // qDeleteAll() leaves the dangling pointers in the list, so the list has to be cleared
    // straight after it.
    qDeleteAll(m_cards);
    m_cards.clear();
    // At least one column is needed, because the count is the divisor that picks a column for each
    // card below.
    const int columns = qMax(1, m_columns);
    m_gridColumns = ProcessingListStates::openColumns(m_gridRow, columns, columns > 1 ? 14 : 12);
    const QList<QVariantMap> runs = Runs::activeRuns(m_lots->value(), dry);
    const std::optional<QString> facilityType = FacilityProcessingFloor::facilityTypeForProgress(m_state);
    int shown = 0;
    for (const QVariantMap &lot : runs) {
        if (!Runs::passesStage(lot, m_stageKey) || !Runs::matches(lot, m_query))
            continue;
        // Cards react to hover only in the wide layout with more than one column.
        auto *card = new ProcessingRunCard(lot, m_wide && columns > 1, dry, facilityType, m_grid);
        connect(card, &ProcessingRunCard::run, this, [this](const QVariantMap &row) { run(row); });
        // Cards are dealt in turn by the number shown so far, so lots that were filtered out leave
        // no gaps: with three columns, five cards go to columns 0, 1, 2, 0 and 1.
        m_gridColumns.at(shown % columns)->addWidget(card);
        m_cards.append(card);
        ++shown;
    }
    ProcessingListStates::closeColumns(m_gridColumns);
    m_grid->setVisible(shown > 0);
    m_empty->setVisible(shown == 0);
    if (shown > 0)
        return;
    // The empty list counts as filtered only if there are active runs that the stage or the query
    // hides. With no active runs at all it gets the other wording, even while a query is set.
    const bool filtered = !runs.isEmpty() && (m_stageKey != QLatin1String("all") || !m_query.isEmpty());
    const Runs::EmptyState state = Runs::emptyState(filtered, dry, m_builtMillReady);
    const bool amber = state.kind == Runs::EmptyState::Kind::filtered;
    m_empty->showState({amber ? QStringLiteral("search_off") : QStringLiteral("factory"), 36,
                   amber ? QColor(AppTheme::Palette::amber600) : QColor(AppTheme::Palette::slate500),
                   amber ? AppTheme::sheet(QStringLiteral("background: %amber100; border-radius: 36px;"))
                         : AppTheme::sheet(QStringLiteral("background: %slate100; border-radius: 36px;")),
                   state.heading, state.text, state.button});
}

QList<ProcessingRunCard *> ProcessingRunsScreen::cardsInColumn(int column) const
{
    return ProcessingListStates::cardsInColumn<ProcessingRunCard>(m_gridColumns, column);
}

void ProcessingRunsScreen::setQuery(const QString &query)
{
    ProcessorDesk::takeQuery(m_search, m_query, query);
    applyFilter();
}

// The key should be one that a chip carries in stageKey; with any other no chip ends up checked.
void ProcessingRunsScreen::setStageFilter(const QString &key)
{
    m_stageKey = key;
    applyFilter();
}

// Opens a route and reloads the lots when it is popped, whatever it returns, as the user may have
// changed them there. The screen can be gone by then, so the callback holds a QPointer and not
// this. Without a navigator nothing happens.
void ProcessingRunsScreen::pushAndReload(const QString &route, const QVariant &argument)
{
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    if (!navigator)
        return;
    QPointer<ProcessingRunsScreen> self(this);
    navigator->pushNamed(route, argument, [self](const QVariant &) {
        if (self)
            self->reload();
    });
}

// Leads to the incoming lots, as a pushed route in a narrow window and as a desktop view
// otherwise. A dry mill asks for tab 2 on both ways. Only the pushed route reloads this screen on
// return.
void ProcessingRunsScreen::reviewPending()
{
    const bool dry = isDryMill();
    if (narrowOutsideWorkstation()) {
        if (dry)
            pushAndReload(QStringLiteral("/aggregator/incoming-parchment"), QVariantMap{{QStringLiteral("tab"), 2}});
        else
            pushAndReload(QStringLiteral("/aggregator/incoming-handoffs"));
        return;
    }
    if (dry)
        m_state.setAggregatorDesktopView(AggregatorDesktopView::processingIncoming, 2);
    else
        m_state.setAggregatorDesktopView(AggregatorDesktopView::processingIncoming);
}

void ProcessingRunsScreen::openMillDispatch()
{
    if (narrowOutsideWorkstation()) {
        pushAndReload(QStringLiteral("/aggregator/mill-dispatch"));
        return;
    }
    m_state.setAggregatorDesktopView(AggregatorDesktopView::processingMillDispatch);
}

// The lot is taken by value because the coroutine goes on after its caller has returned; a
// reference to the map of a card could dangle once the cards are rebuilt.
QCoro::Task<> ProcessingRunsScreen::run(QVariantMap lot)
{
    QPointer<ProcessingRunsScreen> self(this);
    AppState &state = m_state;
    const QVariant result = co_await showProcessingStepSheet(this, lot, state);
    // The screen may have been destroyed while the sheet was open, so no member may be touched
    // before this check.
    if (!self)
        co_return;
    // The type is tested before the value because QVariant converts freely: this very string would
    // give true from toBool() and pass for a plain success in the branch below.
    const bool dryParchment = result.metaType().id() == QMetaType::QString
        && result.toString() == QLatin1String("parchment_ready_for_dispatch");
    if (dryParchment) {
        if (!isDryMill()) {
            reload();
            // Emitted before the prompt, so listeners do not wait for the user's answer. The
            // co_return afterwards keeps the signal at the end of the function from being sent a
            // second time.
            Q_EMIT runFinished(result);
            co_await showDryParchmentPrompt();
            co_return;
        }
    } else if (result.metaType().id() == QMetaType::Bool && result.toBool()) {
        AppSnackBar::showToned(this, QStringLiteral("Processing stage completed successfully."),
                               AppSnackBar::Tone::success, std::chrono::milliseconds(4000));
        reload();
    }
    Q_EMIT runFinished(result);
}

QCoro::Task<> ProcessingRunsScreen::showDryParchmentPrompt()
{
    QPointer<ProcessingRunsScreen> self(this);
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 440;
    options.expandBody = false;
    options.alwaysDialog = true;
    // Sent just before the modal is requested, so a listener cannot count on the prompt being
    // there yet.
    Q_EMIT dryParchmentPromptOpened();
    // As a local the builder lives in the coroutine frame until the prompt has closed.
    const ResponsiveModal::BodyBuilder body = runsDryParchmentBody();
    const std::optional<QVariant> choice = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    // Only a true answer goes on. A prompt that ends without a value, or a screen destroyed in the
    // meantime, stops here.
    if (!self || !choice || !choice->toBool())
        co_return;
    openMillDispatch();
}
