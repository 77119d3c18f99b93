/*
 * Shows the green coffee of one marketing warehouse in three tabs (inbound waybills, stock,
 * receipt history) and runs the dialogs that receive a waybill, add a storage bay or change the
 * warehouse. The constructor builds the widgets, then bootstrapReceivingContext() chooses the
 * warehouse and reload() fetches four lists into members, from which render() draws the page.
 * Receiving, adding a bay, switching and a successful export end in another reload() instead of
 * editing the lists in place. Search and grade changes fetch nothing: renderTabs() filters the
 * lists already held. The coroutines keep a QPointer to the screen and test it after waiting,
 * since the page may be deleted while they are suspended.
 */
#include "screens/aggregator/dry_mill/hub_incoming_green_screen.h"

#include "l10n/shown_dates.h"
#include "l10n/user_error_text.h"
#include "navigation/leaving_top_bar.h"
#include "navigation/navigator_results.h"
#include "navigation/safe_navigation.h"
#include "platform/clipboard.h"
#include "screens/aggregator/dry_mill/dry_mill_card_delegate.h"
#include "screens/aggregator/dry_mill/dry_mill_directory_widgets.h"
#include "screens/aggregator/dry_mill/dry_mill_error_text.h"
#include "screens/aggregator/dry_mill/hub_green_reception_dialogs.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/dispatch/dispatch_shipment_grouping.h"
#include "services/dry_mill/dry_mill_log.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit.h"
#include "widgets/page_state_stack.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/modal_parts.h"

#include <QtCore/QPointer>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace {

// QColor forms of palette entries, for icons and model data; the style sheets name their colours
// by token instead.
const QColor kGreenTeal(AppTheme::Palette::teal700);
const QColor kGreenBlue(AppTheme::Palette::blue700);
const QColor kGreenOk(AppTheme::Palette::green700);

// The fallback is used when the value's text is empty, so a card shows a placeholder instead of a
// blank. The key is read as Latin-1, which lets callers pass plain literals.
QString greenOr(const QVariantMap &row, const char *key, const QString &fallback)
{
    const QString value = GreenIntake::text(row, QString::fromLatin1(key));
    return value.isEmpty() ? fallback : value;
}

// Tries the waybill number, then the dispatch id, then the word "Waybill". The card titles and
// copyWaybill() both use it, so the copied text matches the title on the card.
QString greenTitle(const QVariantMap &row)
{
    QString title = GreenIntake::text(row, QStringLiteral("waybill_number"));
    if (title.isEmpty())
        title = greenOr(row, "dispatch_id", QStringLiteral("Waybill"));
    return title;
}

// A failure as the workspace's messages show it: a guard's or a function's own sentence
// (without "Bad state: "), anything else in the classification's words, never an
// exception's text form or a database's own wording.
QString greenShownError(const std::exception_ptr &error)
{
    return UserErrorText::ownWordsOrClassified(error, QStringLiteral("Green coffee intake"));
}

// The button is returned without a parent; the layout it is added to gives it one. The object name
// is set here so that each caller must supply one.
QPushButton *greenButton(const QString &text, const QString &name, bool filled)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setStyleSheet(filled ? AppTheme::sheet(QStringLiteral("QPushButton { background: %teal700; color: white; border: none; "
                                                  "border-radius: 10px; padding: 0 14px; font-weight: 600; }"))
                                 : AppTheme::sheet(QStringLiteral("QPushButton { background: white; color: %teal700; border: 1px solid %teal200; "
                                                  "border-radius: 10px; padding: 0 14px; font-weight: 600; }")));
    return button;
}

void greenClear(QLayout *layout)
{
    Kit::clearLayout(layout);
}

} // namespace

// Every widget has to exist before the last three statements: render() touches the body, tabs,
// chips and lists, and bootstrapReceivingContext() runs up to its first wait, including a
// render(), before the constructor returns.
HubIncomingGreenScreen::HubIncomingGreenScreen(AppState &state, bool embeddedInWorkstation, QString receivingFacilityId,
                                               QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embeddedInWorkstation)
    , m_givenId(receivingFacilityId.trimmed())
{
    setObjectName(QStringLiteral("HubIncomingGreenScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    // A standalone page carries its own top bar with Refresh. An embedded page has no bar, and
    // renderHero() puts the refresh action in the hero instead.
    if (!embeddedInWorkstation) {
        QFrame *bar = leavingTopBar(QStringLiteral("Incoming Green Coffee"), this).bar;
        QToolButton *refresh =
            DryMillDirectory::barAction(QStringLiteral("refresh"), QStringLiteral("Refresh"), QStringLiteral("greenAppBarRefresh"), bar);
        connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
        bar->layout()->addWidget(refresh);
        column->addWidget(bar);
    }
    m_body = new PageStateStack(QStringLiteral("green"), this);
    m_body->setObjectName(QStringLiteral("greenBody"));
    m_body->failureColumn()->setContentsMargins(16, 16, 16, 16);
    column->addWidget(m_body, 1);

    m_content = new QWidget;
    auto *content = Kit::column(m_content, {16, 12, 16, 0}, 10);
    m_hero = Kit::styledFrame(nullptr, QStringLiteral("greenHero"), AppTheme::sheet(QStringLiteral("#greenHero { background: %teal50; border: 1px solid %teal100; border-radius: 14px; }")));
    m_heroColumn = Kit::column(m_hero, {14, 12, 14, 12});
    content->addWidget(m_hero);
    m_kpis = new QWidget;
    m_kpis->setObjectName(QStringLiteral("greenKpis"));
    content->addWidget(m_kpis);
    m_tabBar = new QTabBar;
    m_tabBar->setObjectName(QStringLiteral("greenTabs"));
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setDrawBase(false);
    // The tabs start without text because the labels depend on the width; renderTabs() writes them
    // on each draw. The index used here is the same one that addresses the badges, models, lists,
    // delegates and state labels.
    for (int i = 0; i < 3; ++i) {
        m_tabBar->addTab(QString());
        // The count badge beside the label, shown only while its list holds rows.
        auto *badge = new QLabel;
        badge->setObjectName(QStringLiteral("greenTabBadge%1").arg(i));
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { background: %teal100; color: %teal900; %1 }"))
                                 .arg(AppTheme::Pill::label(11, 2, 7)));
        // Lets a click on the badge fall through to the tab bar, so it still selects the tab
        // underneath.
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->hide();
        // The tab bar becomes the badge's parent here. The pointer kept in m_tabBadges stays valid
        // when renderTabs() later takes the badge off the tab, because removing a tab button does
        // not delete it.
        m_tabBar->setTabButton(i, QTabBar::RightSide, badge);
        m_tabBadges[i] = badge;
    }
    content->addWidget(m_tabBar, 0, Qt::AlignLeft);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("incoming_green_search"));
    m_search->setPlaceholderText(QStringLiteral("Search waybill, vehicle, origin mill, or lot..."));
    m_search->setFixedHeight(38);
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { setSearch(text); });
    content->addWidget(m_search);
    auto *chipScroll = Kit::scrollArea(nullptr);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(44);
    auto *chipHost = new QWidget;
    auto *chips = Kit::row(chipHost, {0, 2, 0, 2});
    // The all-grades value comes first and the grade codes follow. The same strings serve as chip
    // property, object name and filter value, so a chip can be compared directly with m_grade.
    const QStringList values = QStringList(GreenIntake::allGrades) + GreenIntake::gradeCodes();
    for (const QString &value : values) {
        auto *chip = new QPushButton(value == GreenIntake::allGrades ? QStringLiteral("All Grades") : QStringLiteral("Grade ") + value);
        chip->setObjectName(QStringLiteral("gradeChip_") + value);
        chip->setCheckable(true);
        chip->setProperty("grade", value);
        chip->setStyleSheet(AppTheme::sheet(QStringLiteral(
            "QPushButton { background: white; color: %slate700; border: 1px solid %slate300; border-radius: 14px; padding: 4px 12px; "
            "min-height: 26px; max-height: 30px; }"
            "QPushButton:checked { background: %teal100; color: %teal700; border: 1px solid %teal700; font-weight: 700; }")));
        // A click on a checkable button toggles it by itself, so clicking the current grade again
        // would leave it unchecked. setGradeFilter() ends in renderTabs(), which sets each chip
        // from m_grade again and so restores the mark.
        connect(chip, &QPushButton::clicked, this, [this, value] { setGradeFilter(value); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    chipScroll->setWidget(chipHost);
    content->addWidget(chipScroll);

    m_tabPages = new QStackedWidget;
    // Builds one page per tab, holding both a card list and a message label. showTabState() shows
    // one of the two at a time, so they can share the page's space.
    for (int tab = 0; tab < 3; ++tab) {
        auto *page = new QWidget;
        auto *pageColumn = new QVBoxLayout(page);
        // The bottom clearance keeps the lowest card's buttons free of the snack bars.
        pageColumn->setContentsMargins(0, 0, 0, 72);
        m_models[tab] = new QStandardItemModel(this);
        m_lists[tab] = DryMillCardDelegate::cardList(QStringLiteral("greenList%1").arg(tab), m_models[tab],
                                                     [this] { return reload(); });
        m_lists[tab]->setSelectionMode(QAbstractItemView::NoSelection);
        m_delegates[tab] = new DryMillCardDelegate(m_lists[tab]);
        m_lists[tab]->setItemDelegate(m_delegates[tab]);
        // Queued, so the action starts after the delegate has finished handling the click. The
        // action may open a dialog or refill the very model the clicked card came from.
        connect(m_delegates[tab], &DryMillCardDelegate::buttonClicked, this,
                [this, tab](const QVariantMap &row, int button) {
                    // The button number is the position in the ButtonsRole list that the fill
                    // methods set: for inbound, 0 inspects and the other one receives. Stock cards
                    // have a single button, so its number is not tested. History cards get no
                    // buttons, and no branch handles them.
                    if (tab == inboundTab && button == 0)
                        inspectWaybill(row);
                    else if (tab == inboundTab)
                        receive(row);
                    else if (tab == stockTab)
                        openExportDispatch(row);
                },
                Qt::QueuedConnection);
        connect(m_delegates[tab], &DryMillCardDelegate::copyClicked, this, [this](const QVariantMap &row) { copyWaybill(row); },
                Qt::QueuedConnection);
        pageColumn->addWidget(m_lists[tab], 1);
        m_states[tab] = new QLabel;
        m_states[tab]->setObjectName(QStringLiteral("greenState%1").arg(tab));
        m_states[tab]->setWordWrap(true);
        m_states[tab]->setAlignment(Qt::AlignCenter);
        // The label reads its text as HTML, which is why showTabState() escapes what it puts
        // there.
        m_states[tab]->setTextFormat(Qt::RichText);
        m_states[tab]->setMaximumWidth(520);
        pageColumn->addWidget(m_states[tab], 1, Qt::AlignHCenter);
        m_tabPages->addWidget(page);
    }
    // The pages follow the tab bar and not the other way round, so a change of tab has to go
    // through the bar, as setSelectedTab() does.
    connect(m_tabBar, &QTabBar::currentChanged, m_tabPages, &QStackedWidget::setCurrentIndex);
    content->addWidget(m_tabPages, 1);
    m_body->setContent(m_content);

    render();
    // The layout choice is reduced to 0 or 1. Crossing the width limit needs a full render(),
    // because labels, button places and the KPI layout are all chosen while drawing.
    Kit::onArrangementChange(this, [this] { return int(isWideLayout()); }, [this] { render(); });
    // The returned task is not kept. A QCoro task starts at once and runs on without its handle,
    // so failures must be caught inside the coroutine.
    bootstrapReceivingContext();
}

// An embedded page counts as wide whatever its size. Otherwise the width of the whole window
// decides, not that of this widget: 768 px is wide, 767 px is narrow.
bool HubIncomingGreenScreen::isWideLayout() const
{
    return m_embedded || window()->width() >= 768;
}

QString HubIncomingGreenScreen::warehouseName() const
{
    return m_details.name.value_or(QStringLiteral("Marketing Warehouse"));
}

int HubIncomingGreenScreen::selectedTab() const
{
    return m_tabBar->currentIndex();
}

// An index out of range is moved to the nearest tab: -1 selects tab 0 and 7 selects tab 2.
void HubIncomingGreenScreen::setSelectedTab(int tab)
{
    m_tabBar->setCurrentIndex(qBound(0, tab, 2));
}

// Filters the loaded list on every call and stores no result, so it cannot go stale after a reload
// or a new search.
QList<QVariantMap> HubIncomingGreenScreen::filteredPendingDispatches() const
{
    return GreenIntake::filteredPendingDispatches(m_inbound, m_query);
}

// Stock is the one list the grade chips act on; inbound waybills and history are filtered by the
// search text alone.
QList<QVariantMap> HubIncomingGreenScreen::filteredInventory() const
{
    return GreenIntake::filteredInventory(m_stock, m_query, m_grade);
}

QList<QVariantMap> HubIncomingGreenScreen::filteredHistory() const
{
    return GreenIntake::filteredHistory(m_history, m_query);
}

// Serves both typing and calls from code. When the field differs, setText() emits textChanged and
// enters this method a second time; that inner call finds the texts equal and does not set the
// field again, so the recursion stops after one level.
void HubIncomingGreenScreen::setSearch(const QString &text)
{
    if (m_search->text() != text)
        m_search->setText(text);
    // The field keeps the text as typed and only the query is trimmed. With " TR 12 " in the field
    // the lists are searched for "TR 12", and a trailing space is not taken away while the user is
    // still typing.
    m_query = text.trimmed();
    renderTabs();
}

void HubIncomingGreenScreen::setGradeFilter(const QString &grade)
{
    m_grade = grade;
    renderTabs();
}

// Looks up the organization's warehouses, chooses the receiving one and continues into reload().
// The Retry button of a failed lookup starts it again from the top.
QCoro::Task<> HubIncomingGreenScreen::bootstrapReceivingContext()
{
    QPointer<HubIncomingGreenScreen> self(this);
    AppState *state = &m_state;
    // Both values are read before the wait, so the choice below rests on one consistent pair even
    // if the active facility changes during the lookup.
    const QString activeId = state->activePrimaryFacilityId.trimmed();
    const bool activeIsWarehouse = state->isPrimaryMarketingWarehouseFacility();
    m_starting = true;
    // The old failure is cleared together with raising m_starting, so the render() below shows the
    // spinner when Retry is pressed.
    m_lookupError = nullptr;
    render();
    QList<QVariantMap> warehouses;
    // The failure comes back as a value instead of being thrown. The inner coroutine writes
    // through references into this one's frame, which is sound because this frame stays suspended
    // until the inner one has ended.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        warehouses = co_await state->listOrgMarketingWarehouses(QString());
    });
    if (!self)
        co_return;
    // A failed lookup ends the start: the reason shows with Retry instead of a spinner
    // that never stops.
    m_starting = false;
    if (failure) {
        m_lookupError = failure;
        DryMillLog::warn(QStringLiteral("[HubIncomingGreenScreen] warehouse lookup error: ") + DispatchErrorText::full(failure));
        render();
        // loadFinished is emitted after a failure as well: it tells that an attempt has ended, not
        // that it succeeded.
        Q_EMIT loadFinished();
        co_return;
    }
    m_warehouses = warehouses;
    // The id given to the constructor, the active facility and the fetched list all take part in
    // the choice. The result may be unset, a case reload() handles as a finished, empty load.
    m_warehouseId = GreenIntake::chooseReceivingWarehouse(m_givenId, activeId, activeIsWarehouse, m_warehouses);
    m_details = GreenIntake::resolveFacilityDetails(m_warehouseId, m_warehouses);
    co_await reload();
}

// Fetches inbound waybills, stock, history and bays for the chosen warehouse and replaces the four
// members together. Calls may overlap, for example a refresh during a warehouse switch; the
// generation number decides whose result counts.
QCoro::Task<> HubIncomingGreenScreen::reload()
{
    QPointer<HubIncomingGreenScreen> self(this);
    AppState *state = &m_state;
    // If load 1 is still waiting when load 2 starts, m_generation is 2, so load 1 finds 1 != 2 on
    // its return and leaves every member alone. The number also rises ahead of the early exit
    // below, so losing the warehouse cancels the effect of a load under way.
    const quint64 generation = ++m_generation;
    // Having no warehouse is not treated as an error. The load counts as done with empty lists, so
    // render() shows the page, where the tabs explain that no warehouse is selected.
    if (!m_warehouseId || m_warehouseId->isEmpty()) {
        m_loadPending = false;
        m_loadedOnce = true;
        m_loadError = nullptr;
        m_inbound.clear();
        m_stock.clear();
        m_history.clear();
        m_bays.clear();
        render();
        Q_EMIT loadFinished();
        co_return;
    }
    // A copy of the id, so that all four requests and the whole wait refer to the same warehouse
    // even if m_warehouseId changes.
    const QString id = *m_warehouseId;
    m_loadPending = true;
    // On the first load this draws the spinner. On later ones m_loadedOnce is already set, so the
    // current content stays visible while the new lists arrive.
    render();
    std::exception_ptr failure;
    QList<QVariantMap> results[4];
    try {
        auto inboundTask = state->loadIncomingHubProcessedGradeDispatches(id);
        auto stockTask = state->loadWarehouseGreenInventory(id);
        auto historyTask = state->loadWarehouseReceivedGreenDispatches(id);
        auto baysTask = state->loadReceiptStorageLocations(id);
        // All four run together; each is awaited so that none is left running unseen.
        QCoro::Task<QList<QVariantMap>> *tasks[4] = {&inboundTask, &stockTask, &historyTask, &baysTask};
        // The catch sits inside the loop so that one failed request does not skip waiting for the
        // rest.
        for (int i = 0; i < 4; ++i) {
            try {
                results[i] = co_await std::move(*tasks[i]);
            } catch (...) {
                // Keeps the first failure in the order of the array, not in time: if stock and
                // bays both fail, the stock failure is the one shown, even if the bays failed
                // sooner.
                if (!failure)
                    failure = std::current_exception();
            }
        }
    } catch (...) {
        // A guard that refuses before any call is made.
        failure = std::current_exception();
    }
    // Only the newest reload reaches the display; an older one finishing late is dropped.
    if (!self || generation != m_generation)
        co_return;
    m_loadPending = false;
    m_loadedOnce = true;
    // The result is all or nothing. One failure among the four leaves all four lists as they were
    // and sets m_loadError, which render() shows in place of the content.
    if (failure) {
        DryMillLog::warn(QStringLiteral("[HubIncomingGreenScreen] _reload error: ") + DispatchErrorText::full(failure));
        m_loadError = failure;
    } else {
        m_loadError = nullptr;
        // The positions follow the order of the tasks array above; changing one order without the
        // other would put rows in the wrong tab.
        m_inbound = results[0];
        m_stock = results[1];
        m_history = results[2];
        m_bays = results[3];
    }
    render();
    Q_EMIT loadFinished();
}

// Choosing the current warehouse again does nothing, not even a refresh. Otherwise the details are
// resolved before reload(), because reload() renders before its first wait and the hero reads the
// name from them.
void HubIncomingGreenScreen::switchReceivingWarehouse(const QString &facilityId)
{
    if (m_warehouseId && *m_warehouseId == facilityId)
        return;
    m_warehouseId = facilityId;
    m_details = GreenIntake::resolveFacilityDetails(m_warehouseId, m_warehouses);
    reload();
}

// Lists the warehouses found at the start without fetching them again. A click closes the sheet
// and hands the stored id to switchReceivingWarehouse().
void HubIncomingGreenScreen::openWarehousePickerModal()
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(
        QStringLiteral("Select Receiving Marketing Warehouse"), QString(), 480);
    // A bottom sheet with its drag handle at any width.
    options.alwaysSheet = true;
    auto *sheet = new ModalDialog(this, options);
    sheet->setObjectName(QStringLiteral("warehousePicker"));
    auto *column = Kit::column(sheet, {sheet->sideMargin() - 8, 0, sheet->sideMargin() - 8, 16});
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("warehousePickerList"));
    // Rows of a touch list on the modal's white, each a full-width tap target.
    list->setStyleSheet(AppTheme::sheet(QStringLiteral("QListWidget#warehousePickerList { background: transparent; font-size: 15px; }"
                                       "QListWidget#warehousePickerList::item { padding: 0; border-radius: 10px;"
                                       " color: %slate900; }"
                                       "QListWidget#warehousePickerList::item:hover { background: %slate100; }")));
    list->setCursor(Qt::PointingHandCursor);
    // As tall as its warehouses: the modal scrolls a longer list.
    list->setFrameShape(QFrame::NoFrame);
    list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const QVariantMap &row : m_warehouses) {
        const QString id = GreenIntake::text(row, QStringLiteral("facility_id"));
        const bool selected = m_warehouseId && id == *m_warehouseId;
        // Constructing the item with the list as parent also appends it, so no separate add call
        // is needed.
        auto *item = new QListWidgetItem(list);
        item->setData(Qt::UserRole, id);
        // The item has no display text of its own, since the name is drawn by the entry widget.
        // The accessible text gives screen readers the name.
        item->setData(Qt::AccessibleTextRole, greenOr(row, "facility_name", QStringLiteral("Warehouse")));
        // Each entry: a warehouse icon and the name; the current one highlighted, in bold,
        // with a check mark at its end.
        auto *entry = new QWidget;
        // The entry widget covers its item. Without this attribute it would take the mouse press,
        // and the list would not emit itemClicked.
        entry->setAttribute(Qt::WA_TransparentForMouseEvents);
        entry->setObjectName(selected ? QStringLiteral("warehousePickerSelected") : QStringLiteral("warehousePickerEntry"));
        entry->setStyleSheet(selected ? AppTheme::sheet(QStringLiteral("#warehousePickerSelected { background: %teal100; border-radius: 10px; }"))
                                      : QString());
        auto *entryRow = Kit::row(entry, {10, 10, 10, 10});
        entryRow->addWidget(AppIcon::label(QStringLiteral("warehouse"), 20, selected ? kGreenTeal : QColor(AppTheme::Palette::slate600)));
        auto *name = new QLabel(greenOr(row, "facility_name", QStringLiteral("Warehouse")));
        name->setStyleSheet(selected ? AppTheme::sheet(QStringLiteral("font-weight: 700; color: %slate900; background: transparent;"))
                                     : AppTheme::sheet(QStringLiteral("color: %slate900; background: transparent;")));
        entryRow->addWidget(name, 1);
        if (selected) {
            auto *check = AppIcon::label(QStringLiteral("check"), 20, kGreenTeal);
            check->setObjectName(QStringLiteral("warehousePickerCheck"));
            entryRow->addWidget(check);
        }
        // A list does not measure the widgets placed on its items, so the height is handed over
        // here, after the row has received its icon, name and check mark.
        item->setSizeHint(entry->sizeHint());
        list->setItemWidget(item, entry);
    }
    column->addWidget(list);
    QPointer<HubIncomingGreenScreen> self(this);
    // The id is copied out before the sheet closes, because the item belongs to the list inside
    // that sheet. The sheet is the context object, so the connection ends with it.
    connect(list, &QListWidget::itemClicked, sheet, [self, sheet](QListWidgetItem *item) {
        const QString id = item->data(Qt::UserRole).toString();
        sheet->accept();
        if (self)
            self->switchReceivingWarehouse(id);
    });
    sheet->open();
}

// Takes a waybill through its receipt: load the manifest, let the user enter weights and bays,
// send the accepted lines, then reload. The row is taken by value because the coroutine runs on
// after the caller's map may be gone.
QCoro::Task<> HubIncomingGreenScreen::receive(QVariantMap row)
{
    const QString dispatchId = GreenIntake::text(row, QStringLiteral("dispatch_id"));
    // Without a dispatch id or a warehouse there is nothing to address the receipt to, so the call
    // ends silently.
    if (dispatchId.isEmpty() || !m_warehouseId)
        co_return;
    QPointer<HubIncomingGreenScreen> self(this);
    AppState *state = &m_state;
    // Fixed for the whole receipt: the manifest is loaded for this id and the lines are sent to
    // this id, even if another warehouse is selected in between.
    const QString warehouseId = *m_warehouseId;
    const bool wide = isWideLayout();

    // A modal of its own while the manifest loads: the page under it is not acted on meanwhile.
    // A tap outside does not close it; it goes when the manifest has loaded or failed.
    ResponsiveModalOptions progressOptions;
    progressOptions.desktopMaxWidth = 120;
    progressOptions.expandBody = false;
    progressOptions.isDismissible = false;
    progressOptions.alwaysDialog = true;
    // Held by QPointer because the modal is a child of the screen. If the screen is deleted during
    // the load, this pointer turns null along with self.
    QPointer<ModalDialog> progress = new ModalDialog(this, progressOptions);
    progress->setObjectName(QStringLiteral("greenManifestProgress"));
    auto *progressRow = Kit::row(progress, {24, 24, 24, 24});
    progressRow->addWidget(new BusySpinner(36, AppTheme::color(AppTheme::Color::primary), progress), 0, Qt::AlignCenter);
    progress->open();

    QVariantMap manifest;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        manifest = co_await state->loadProcessedGradeDispatchReceiptManifest(dispatchId, warehouseId);
    });
    if (progress)
        progress->reject();
    if (!self)
        co_return;
    if (failure) {
        AppSnackBar::showToned(this, QStringLiteral("Failed to load dispatch manifest: ") + greenShownError(failure),
                               AppSnackBar::Tone::error, std::chrono::milliseconds(4000), QStringLiteral("greenSnack"));
        co_return;
    }
    // A manifest without lines would open a form with nothing to enter, so the user gets a warning
    // and the receipt stops here.
    if (manifest.value(QStringLiteral("line_items")).toList().isEmpty()) {
        AppSnackBar::showToned(this, QStringLiteral("This waybill has no processed grade line items to receive."),
                               AppSnackBar::Tone::warning, std::chrono::milliseconds(4000), QStringLiteral("greenSnack"));
        co_return;
    }
    // m_bays is read after the manifest wait, so bays from a reload that ended meanwhile are
    // offered too. The callback for adding a bay tests self because it may be called at any time
    // while the dialog is open.
    auto *dialog = new HubGreenReceptionDialog(manifest, m_bays, wide, [self] {
        if (self)
            self->openCreateBayDialog();
    }, this);
    // The answer is read as the dialog closes: it deletes itself once closed.
    auto answer = std::make_shared<std::pair<QVariantList, QString>>();
    // The pair is shared by this handler and the coroutine, so the lines outlive the dialog.
    // Missing notes become an empty string. If the dialog is dismissed the handler does not run,
    // and the pair stays empty.
    connect(dialog, &ModalDialog::accepted, dialog, [answer, dialog] {
        *answer = {dialog->receivedLines(), dialog->notes().value_or(QString())};
    });
    dialog->open();
    const int result = co_await ModalDialog::waitFor(dialog);
    if (!self)
        co_return;
    // The names refer into the shared pair, which answer keeps alive in this coroutine's frame
    // through the receipt call below.
    const auto &[lines, notes] = *answer;
    // Both conditions are needed to go on: the dialog was accepted and it produced at least one
    // line.
    if (result != ModalDialog::Accepted || lines.isEmpty())
        co_return;
    try {
        co_await state->receiveHubProcessedGradeDispatch(dispatchId, lines, warehouseId, notes);
    } catch (...) {
        // Reusing failure is sound, since a manifest failure has already returned and the variable
        // is null at this point.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        AppSnackBar::showToned(this, greenShownError(failure), AppSnackBar::Tone::error,
                               std::chrono::milliseconds(4000), QStringLiteral("greenSnack"));
        co_return;
    }
    AppSnackBar::showToned(this, QStringLiteral("Green coffee received into marketing warehouse inventory."),
                           AppSnackBar::Tone::success, std::chrono::milliseconds(4000), QStringLiteral("greenSnack"));
    // Runs after the message, so the confirmation does not wait for the four requests. The tabs
    // and KPI cards then show the state after the receipt.
    co_await reload();
}

// Shows the manifest from the row already loaded, without a request. Going on to the intake calls
// receive() with a copy of that row, since the reference passed in may not live as long as the
// dialog. Rows without a dispatch id are refused here, as receive() refuses them too.
void HubIncomingGreenScreen::inspectWaybill(const QVariantMap &row)
{
    if (GreenIntake::text(row, QStringLiteral("dispatch_id")).isEmpty())
        return;
    QPointer<HubIncomingGreenScreen> self(this);
    auto *dialog = new ManifestInspectorDialog(row, isWideLayout(), [self, row] {
        if (self)
            self->receive(row);
    }, this);
    dialog->open();
}

void HubIncomingGreenScreen::openCreateBayDialog()
{
    if (!m_warehouseId)
        return;
    auto *dialog = new CreateStorageBayDialog(m_state, *m_warehouseId, this);
    QPointer<HubIncomingGreenScreen> self(this);
    // Acceptance means the bay has been stored, so the reload brings it into m_bays and into the
    // bay count of the KPI cards. Cancelling leaves the lists untouched.
    connect(dialog, &ModalDialog::accepted, this, [self] {
        if (self)
            self->reload();
    });
    dialog->open();
}

// Opens the export dispatch page with this lot preselected and waits for its result. The row is a
// copy because the page may stay open long after the click.
QCoro::Task<> HubIncomingGreenScreen::openExportDispatch(QVariantMap row)
{
    const QString lotId = GreenIntake::text(row, QStringLiteral("processed_inventory_lot_id"));
    if (!m_warehouseId || lotId.isEmpty())
        co_return;
    // A screen that is not inside a navigator cannot push a page, so the action ends here.
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    if (!navigator)
        co_return;
    QPointer<HubIncomingGreenScreen> self(this);
    // The page takes a list of lots, hence the single id wrapped in a QVariantList.
    const QVariantMap arguments{{QStringLiteral("dispatching_facility_id"), *m_warehouseId},
                                {QStringLiteral("dispatching_facility_name"), warehouseName()},
                                {QStringLiteral("initial_lot_ids"), QVariantList{lotId}}};
    const QVariant result =
        co_await NavigatorResults::pushNamedForResult(navigator, QStringLiteral("/aggregator/export-grade-dispatch"), arguments);
    // The type is tested as well as the value, because toBool() would also turn a non-empty string
    // such as "done" into true. Leaving the page without a result causes no reload.
    if (self && result.metaType().id() == QMetaType::Bool && result.toBool())
        co_await self->reload();
}

void HubIncomingGreenScreen::copyWaybill(const QVariantMap &row)
{
    Clipboard::current().setText(greenTitle(row));
    AppSnackBar::showToned(this, QStringLiteral("Waybill number copied"), AppSnackBar::Tone::neutral,
                           std::chrono::milliseconds(4000), QStringLiteral("greenSnack"));
}

// The tests run in order of precedence: the warehouse lookup, then a failure, then the first load,
// then the content. While a spinner or failure is shown, the content widgets are not updated; the
// next draw that reaches the end brings them up to date.
void HubIncomingGreenScreen::render()
{
    if (m_starting) {
        m_body->showLoading();
        return;
    }
    if (m_lookupError || m_loadError) {
        // A lookup failure is named ahead of a load failure, since no warehouse is known without
        // it. Retry follows the same split: the lookup starts over from the beginning, while a
        // failed load repeats just the four requests.
        const bool lookup = bool(m_lookupError);
        QPointer<HubIncomingGreenScreen> self(this);
        m_body->showFailure(lookup ? QStringLiteral("Could not load the marketing warehouses")
                                   : QStringLiteral("Could not load the green-coffee intake"),
                            lookup ? m_lookupError : m_loadError, [self, lookup] {
                                if (!self)
                                    return;
                                if (lookup)
                                    self->bootstrapReceivingContext();
                                else
                                    self->reload();
                            });
        return;
    }
    // Both flags matter: a pending load hides the page behind the spinner when nothing has been
    // loaded yet, and a refresh keeps the page in view.
    if (m_loadPending && !m_loadedOnce) {
        m_body->showLoading();
        return;
    }
    m_body->showContent();
    renderHero();
    renderKpis();
    renderTabs();
}

// Rebuilds the hero from nothing on each draw, because the place and wording of its controls
// differ between wide and narrow.
void HubIncomingGreenScreen::renderHero()
{
    const bool wide = isWideLayout();
    greenClear(m_heroColumn);
    auto *top = new QHBoxLayout;
    auto *icon = AppIcon::label(QStringLiteral("warehouse"), 28, kGreenTeal);
    icon->setObjectName(QStringLiteral("greenHeroIcon"));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    auto *nameRow = new QHBoxLayout;
    auto *name = new QLabel(warehouseName());
    name->setObjectName(QStringLiteral("greenWarehouseName"));
    name->setStyleSheet(AppTheme::sheet(QStringLiteral("font-size: 18px; font-weight: 700; color: %slate900;")));
    nameRow->addWidget(name);
    // The chip appears when the warehouse details carry an operating mode; otherwise the name
    // stands alone.
    if (m_details.operatingMode) {
        auto *mode = new QLabel(m_details.operatingMode->toUpper());
        mode->setObjectName(QStringLiteral("greenModeChip"));
        mode->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %teal100; color: %teal700; border-radius: 8px; padding: 2px 8px; "
                                           "font-size: 11px; font-weight: 700;")));
        nameRow->addWidget(mode);
    }
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    auto *subtitle = new QLabel(wide ? QStringLiteral("Marketing Warehouse Custody & Quality Intake")
                                     : QStringLiteral("Marketing Warehouse Custody & Intake"));
    subtitle->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate600;")));
    texts->addWidget(subtitle);
    top->addLayout(texts, 1);
    // Switching needs an alternative: with one known warehouse the button is left out, with two it
    // appears.
    const bool canSwitch = m_warehouses.size() > 1;
    // The buttons are collected first so that the same ones can go beside the name when wide or
    // into a row of their own when narrow, where equal stretch gives them equal shares of the
    // width.
    QList<QPushButton *> controls;
    if (canSwitch) {
        auto *sw = greenButton(wide ? QStringLiteral("Switch Warehouse") : QStringLiteral("Switch"),
                               QStringLiteral("greenSwitchWarehouse"), false);
        connect(sw, &QPushButton::clicked, this, &HubIncomingGreenScreen::openWarehousePickerModal);
        controls << sw;
    }
    auto *bay = greenButton(wide ? QStringLiteral("New Storage Bay") : QStringLiteral("+ New Bay"), QStringLiteral("greenNewBay"), true);
    connect(bay, &QPushButton::clicked, this, &HubIncomingGreenScreen::openCreateBayDialog);
    controls << bay;
    if (wide) {
        for (QPushButton *b : controls)
            top->addWidget(b, 0, Qt::AlignVCenter);
        // An embedded page counts as wide at any size, so the narrow branch needs no refresh
        // button: a narrow page is standalone and has one in its top bar.
        if (m_embedded) {
            QToolButton *refresh = DryMillDirectory::barAction(QStringLiteral("refresh"), QStringLiteral("Refresh"),
                                                               QStringLiteral("greenHeroRefresh"), m_hero);
            connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
            top->addWidget(refresh, 0, Qt::AlignVCenter);
        }
        m_heroColumn->addLayout(top);
    } else {
        m_heroColumn->addLayout(top);
        auto *row = new QHBoxLayout;
        for (QPushButton *b : controls)
            row->addWidget(b, 1);
        m_heroColumn->addLayout(row);
    }
}

void HubIncomingGreenScreen::renderKpis()
{
    const bool wide = isWideLayout();
    // A widget accepts one layout at a time, so the old one must go before a new one is installed.
    // Deleting a layout does not delete the widgets it arranged; the next statement does that.
    delete m_kpis->layout();
    // Direct children are enough, as each deletes its own descendants. A recursive search would
    // also list those descendants, and they would then be deleted twice.
    qDeleteAll(m_kpis->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    QLayout *layout = nullptr;
    QWidget *host = m_kpis;
    // Wide pages wrap the cards onto further lines. Narrow ones put them in a strip of fixed
    // height that scrolls sideways, so they do not push the tabs down.
    if (wide) {
        layout = new FlowLayout(m_kpis, 12, 8);
    } else {
        auto *outer = Kit::row(m_kpis, {0, 0, 0, 0});
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setFixedHeight(86);
        host = new QWidget;
        auto *row = Kit::row(host, {0, 0, 0, 0}, 12);
        scroll->setWidget(host);
        outer->addWidget(scroll);
        layout = row;
    }
    layout->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const GreenIntake::KpiCard &kpi : GreenIntake::kpiCards(m_inbound, m_stock, int(m_bays.size()))) {
        auto *card = new QFrame(host);
        card->setObjectName(QStringLiteral("greenKpi%1").arg(i++));
        // Selecting by object name keeps the border on the card itself. A plain QFrame selector
        // would also match the labels inside, because QLabel derives from QFrame.
        card->setStyleSheet(AppTheme::sheet(QStringLiteral("#%1 { background: white; border: 1px solid %slate200; border-radius: 12px; }"))
                                .arg(card->objectName()));
        auto *column = Kit::column(card, {12, 8, 12, 8}, 2);
        auto *label = new QLabel(kpi.label);
        label->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 11px;")));
        column->addWidget(label);
        auto *value = new QLabel(kpi.value + (kpi.note.isEmpty() ? QString() : QStringLiteral("  (") + kpi.note + QStringLiteral(")")));
        value->setObjectName(card->objectName() + QStringLiteral("Value"));
        value->setStyleSheet(AppTheme::sheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %slate900;")));
        column->addWidget(value);
        // Measured after the labels are in place, so the text is not cut off. On a wide page a
        // card needing 150 px gets 170 and one needing 210 gets 210; on a narrow page the card's
        // own need decides.
        card->setMinimumWidth(qMax(wide ? 170 : 0, card->minimumSizeHint().width()));
        layout->addWidget(card);
    }
    // The trailing stretch takes up the spare width of the scrolling row, so its cards stay
    // together at the left. The cast yields null for the flow layout, which needs no stretch.
    if (auto *row = qobject_cast<QHBoxLayout *>(layout))
        row->addStretch(1);
}

void HubIncomingGreenScreen::renderTabs()
{
    const bool wide = isWideLayout();
    const QString wideLabels[] = {QStringLiteral("Inbound Waybills"), QStringLiteral("Warehouse Green Stock"),
                                  QStringLiteral("Receipt History")};
    const QString narrowLabels[] = {QStringLiteral("Inbound"), QStringLiteral("Green Stock"), QStringLiteral("History")};
    // The counts come from the full lists, so a search does not change the badges. History is
    // fixed at 0, which keeps its badge hidden however many receipts there are.
    const qsizetype counts[] = {m_inbound.size(), m_stock.size(), 0};
    for (int i = 0; i < 3; ++i) {
        m_tabBar->setTabText(i, wide ? wideLabels[i] : narrowLabels[i]);
        m_tabBadges[i]->setText(QString::number(counts[i]));
        m_tabBadges[i]->setVisible(counts[i] > 0);
        // A hidden badge gives its room back to the tab.
        m_tabBar->setTabButton(i, QTabBar::RightSide, nullptr);
        // QTabBar hides the button it replaces. Setting the same badge again directly would
        // therefore hide it; clearing the place first avoids that, and the badge is shown when it
        // is put back.
        m_tabBar->setTabButton(i, QTabBar::RightSide, counts[i] > 0 ? m_tabBadges[i] : nullptr);
    }
    // The marks are derived from m_grade and not from the clicks, so a filter set by code marks
    // its chip as well.
    for (QPushButton *chip : m_chips)
        chip->setChecked(chip->property("grade").toString() == m_grade);
    fillInbound();
    fillStock();
    fillHistory();
}

// Shows either the list or the message, never both. Heading and text are escaped because the label
// reads HTML and the text may hold a warehouse name: "A & B" goes in as "A &amp; B" and still
// reads "A & B".
void HubIncomingGreenScreen::showTabState(int tab, bool rows, const QString &heading, const QString &text)
{
    m_lists[tab]->setVisible(rows);
    m_states[tab]->setVisible(!rows);
    if (!rows)
        m_states[tab]->setText(AppTheme::sheet(QStringLiteral("<p style='font-size:16px; font-weight:700; color:%slate900;'>")) + heading.toHtmlEscaped()
                               + AppTheme::sheet(QStringLiteral("</p><p style='color:%slate500;'>")) + text.toHtmlEscaped() + QStringLiteral("</p>"));
}

// Empties the tab's list; without a warehouse or without rows the tab shows why instead.
// True when the rows follow.
bool HubIncomingGreenScreen::showTabRows(int tab, const QList<QVariantMap> &rows, const QString &emptyHeading,
                                         const QString &emptyText)
{
    // Emptied ahead of both tests, so the cards of the previous draw are gone whichever way the
    // method returns.
    m_models[tab]->clear();
    // Tested before the rows, because without a warehouse the lists are empty too, and the
    // ordinary empty text would hide the real reason.
    if (!m_warehouseId) {
        showTabState(tab, false, QStringLiteral("No Marketing Warehouse Selected"),
                     QStringLiteral("Register a marketing warehouse under your organization or select an active facility to "
                                    "receive green coffee."));
        return false;
    }
    showTabState(tab, !rows.isEmpty(), emptyHeading, emptyText);
    return !rows.isEmpty();
}

void HubIncomingGreenScreen::fillInbound()
{
    const QList<QVariantMap> rows = filteredPendingDispatches();
    // The explanation depends on the search: with a query the user learns that nothing matched,
    // without one that nothing has been sent yet.
    if (!showTabRows(inboundTab, rows, QStringLiteral("No Inbound Green Coffee Consignments"),
                     m_query.isEmpty() ? QStringLiteral("Dispatches sent from dry mills to ")
                                             + m_details.name.value_or(QStringLiteral("this warehouse"))
                                             + QStringLiteral(" will appear here for gate verification and weighbridge intake.")
                                       : QStringLiteral("No pending waybills match your search query.")))
        return;
    QStandardItemModel *model = m_models[inboundTab];
    const bool wide = isWideLayout();
    for (const DispatchShipmentGroup &group : groupDispatchesByShipment(rows)) {
        // A shipment gets a header when it has several dispatches or a master manifest number. A
        // single dispatch without that number stands as a plain card.
        if (group.dispatches.size() > 1 || !group.masterManifestNumber.value_or(QString()).isEmpty()) {
            auto *header = DryMillCardDelegate::cardItem({}, group.displayTitle(),
                                                         {GreenIntake::manifestGroupSummary(group.dispatches)});
            header->setData(true, DryMillCardDelegate::HeaderRole);
            model->appendRow(header);
        }
        for (const QVariantMap &row : group.dispatches) {
            // Lines and tones run in parallel: each line added below is followed by one tone, or
            // the colours would shift to the wrong lines. An invalid QColor() holds the place of a
            // line without a colour of its own.
            QStringList lines;
            QVariantList tones;
            // Without a dispatch time the whole line is dropped, together with its tone, so the
            // two lists stay the same length.
            if (row.contains(QStringLiteral("dispatched_at")) && !row.value(QStringLiteral("dispatched_at")).isNull()) {
                // A stored time reads as a date and time, never as its ISO text.
                lines << QStringLiteral("Dispatched: ") + L10n::storedDateTime(row.value(QStringLiteral("dispatched_at")));
                tones << QColor();
            }
            lines << greenOr(row, "origin_facility_name", QStringLiteral("Origin Dry Mill")) + QStringLiteral("  ➔  ")
                    + warehouseName();
            tones << QColor(AppTheme::Palette::slate900);
            // The information pills: the truck of the shipment, the truck, the seal (green), the driver.
            QStringList pills;
            if (const auto label = formatTruckManifestLabel(row))
                pills << *label;
            pills << QStringLiteral("Truck ") + greenOr(row, "truck_number", QStringLiteral("—"));
            lines << pills.join(QStringLiteral("   |   "));
            tones << QColor();
            lines << QStringLiteral("Seal ") + greenOr(row, "seal_number", QStringLiteral("—"));
            tones << kGreenOk;
            // The phone number goes in brackets after the driver's name; without one the brackets
            // are left out too.
            lines << greenOr(row, "driver_name", QStringLiteral("—"))
                    + (GreenIntake::text(row, QStringLiteral("driver_phone")).isEmpty()
                           ? QString()
                           : QStringLiteral(" (") + GreenIntake::text(row, QStringLiteral("driver_phone")) + QStringLiteral(")"));
            tones << QColor();
            // One value feeds two lines: 12500 kg appears as kilograms with one decimal and,
            // divided by 1000, as 12.50 MT.
            const double kg = GreenIntake::weightOf(row, QStringLiteral("total_weight_kg"));
            lines << (wide ? QStringLiteral("Total Green: ") : QStringLiteral("Total: ")) + GreenIntake::fixed(kg, 1) + QStringLiteral(" kg");
            tones << QColor(AppTheme::Palette::slate900);
            lines << QString::number(GreenIntake::wholeOf(row, QStringLiteral("total_bags"))) + QStringLiteral(" bags · ")
                    + GreenIntake::fixed(kg / 1000, 2) + QStringLiteral(" MT");
            tones << QColor();
            // The card carries its row, which the click signals hand back, so the handlers need no
            // lookup by position in a list that may have been refilled.
            auto *item = DryMillCardDelegate::cardItem(row, greenTitle(row), lines);
            item->setData(tones, DryMillCardDelegate::LineTonesRole);
            item->setData(QStringLiteral("IN TRANSIT"), DryMillCardDelegate::BadgeRole);
            item->setData(kGreenBlue, DryMillCardDelegate::BadgeToneRole);
            item->setData(true, DryMillCardDelegate::CopyRole);
            // The order is fixed by the constructor's click handler, where button 0 inspects and
            // the other receives. The shorter narrow labels must keep the same order.
            item->setData(wide ? QStringList{QStringLiteral("Inspect Manifest"), QStringLiteral("Receive at Warehouse")}
                               : QStringList{QStringLiteral("Inspect"), QStringLiteral("Receive")},
                          DryMillCardDelegate::ButtonsRole);
            model->appendRow(item);
        }
    }
}

// Builds one card per lot that passes both the search and the grade filter, so the empty message
// can also appear while unfiltered stock exists.
void HubIncomingGreenScreen::fillStock()
{
    const QList<QVariantMap> rows = filteredInventory();
    if (!showTabRows(stockTab, rows, QStringLiteral("No Green Coffee Lots in Stock"),
                     QStringLiteral("Received green coffee from dry mill waybills will be cataloged here with storage bay "
                                    "locations and moisture conformance.")))
        return;
    QStandardItemModel *model = m_models[stockTab];
    for (const QVariantMap &row : rows) {
        const QString grade = greenOr(row, "produced_grade", QStringLiteral("Grade"));
        QString line = GreenIntake::fixed(GreenIntake::weightOf(row, QStringLiteral("available_weight_kg")), 1) + QStringLiteral(" kg · ")
            + QString::number(GreenIntake::wholeOf(row, QStringLiteral("available_bag_count"))) + QStringLiteral(" bags");
        // Moisture is added when the row has a value, so a lot without one does not show a bare
        // percent sign.
        const QString moisture = GreenIntake::text(row, QStringLiteral("final_moisture_percent"));
        if (!moisture.isEmpty())
            line += QStringLiteral(" · ") + moisture + QStringLiteral("% moisture");
        auto *item = DryMillCardDelegate::cardItem(row, greenOr(row, "output_lot_code", QStringLiteral("Lot Code")), {line});
        // The same text gives the card its lead and, two statements below, its colour, so a lot
        // without a grade passes the placeholder "Grade" to gradeColor().
        item->setData(grade, DryMillCardDelegate::LeadRole);
        item->setData(QStringLiteral("Bay ") + greenOr(row, "location_code", QStringLiteral("MAIN")), DryMillCardDelegate::ChipRole);
        item->setData(GreenIntake::gradeColor(grade), DryMillCardDelegate::LeadToneRole);
        item->setData(QStringLiteral("RELEASED"), DryMillCardDelegate::BadgeRole);
        item->setData(kGreenOk, DryMillCardDelegate::BadgeToneRole);
        // A single button, so the click handler for this tab goes straight to openExportDispatch()
        // without looking at the number.
        item->setData(QStringList{QStringLiteral("Dispatch to exporter")}, DryMillCardDelegate::ButtonsRole);
        model->appendRow(item);
    }
}

// Receipts are a record to read: the cards get no buttons and no copy action, unlike those of the
// inbound tab.
void HubIncomingGreenScreen::fillHistory()
{
    const QList<QVariantMap> rows = filteredHistory();
    if (!showTabRows(historyTab, rows, QStringLiteral("No Past Green Receipts"),
                     QStringLiteral("Completed green coffee waybill receipts will be recorded here with delivery timestamps and "
                                    "receiving notes.")))
        return;
    QStandardItemModel *model = m_models[historyTab];
    for (const QVariantMap &row : rows) {
        // Read as a date and time like the dispatch time ("—" when there is none).
        QStringList lines{QStringLiteral("Received: ") + L10n::storedDateTime(row.value(QStringLiteral("destination_received_at")))
                              + QStringLiteral(" · by ") + greenOr(row, "destination_received_by", QStringLiteral("Warehouse Receiver")),
                          GreenIntake::fixed(GreenIntake::weightOf(row, QStringLiteral("total_weight_kg")), 1) + QStringLiteral(" kg · ")
                              + QString::number(GreenIntake::wholeOf(row, QStringLiteral("total_bags"))) + QStringLiteral(" bags · Truck ")
                              + greenOr(row, "truck_number", QStringLiteral("—"))};
        // The notes line is optional, so a card has two lines or three. No tones are set here, and
        // so no second list has to keep step with the lines.
        const QString notes = GreenIntake::text(row, QStringLiteral("receipt_notes"));
        if (!notes.isEmpty())
            lines << QStringLiteral("Notes: ") + notes;
        auto *item = DryMillCardDelegate::cardItem(row, greenTitle(row), lines);
        item->setData(QStringLiteral("RECEIVED"), DryMillCardDelegate::BadgeRole);
        item->setData(kGreenTeal, DryMillCardDelegate::BadgeToneRole);
        model->appendRow(item);
    }
}
