/*
 * Runs the console where a dry mill takes in waybills, looks after stored lots and follows milling
 * handoffs, each on its own tab. The constructor builds all widgets once; afterwards the members
 * hold the state and render brings the widgets in line with it. Changing a tab or a search updates
 * a member and calls render, while reload fetches the three lists together, stores them only if
 * all succeed, and renders. The shown... functions filter those lists by each tab's query without
 * changing them. Loads are coroutines, so they check that the screen still exists before touching
 * it again.
 */
#include "screens/aggregator/dry_mill/dry_mill_incoming_parchment_screen.h"

#include "navigation/leaving_top_bar.h"
#include "screens/aggregator/dry_mill/dry_mill_incoming_parchment_blocks.h"
#include "theme/palette.h"

#include "l10n/shown_dates.h"
#include "navigation/safe_navigation.h"
#include "platform/backend/backend_errors.h"
#include "screens/aggregator/dry_mill/dry_mill_card_delegate.h"
#include "screens/aggregator/dry_mill/dry_mill_error_text.h"
#include "screens/aggregator/dry_mill/dry_mill_parchment_reception_flow.h"
#include "services/app_state.h"
#include "services/dry_mill/dry_mill_rows.h"
#include "services/intake/intake_numbers.h"
#include "theme/app_theme.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/app_toast.h"
#include "widgets/busy_indicator.h"
#include "widgets/elided_label.h"
#include "widgets/kit/kit.h"
#include "widgets/modal_dialog.h"
#include "widgets/page_state_stack.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_icon.h"

#include <QtCore/QDateTime>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

using namespace IncomingParchmentBlocks;

// `m_initialTab` keeps the number as given, for setInitialTab to compare with, while
// `m_selectedTab` holds the clamped one that indexes the arrays. The widgets must all exist before
// the first render at the end.
DryMillIncomingParchmentScreen::DryMillIncomingParchmentScreen(AppState &state, bool embeddedInWorkstation,
                                                               int initialTab, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embeddedInWorkstation)
    , m_initialTab(initialTab)
    , m_selectedTab(clampTab(initialTab))
{
    setObjectName(QStringLiteral("DryMillIncomingParchmentScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    if (!embeddedInWorkstation) {
        QFrame *bar = leavingTopBar(QStringLiteral("Parchment & Silo Operations"), this).bar;
        // The narrow layout's refresh sits in the bar; the wide one's beside the tabs.
        m_barRefresh = consoleRefreshButton(bar);
        m_barRefresh->setObjectName(QStringLiteral("consoleBarRefresh"));
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle.
        connect(m_barRefresh, &QToolButton::clicked, this, [this] { refresh(); });
        bar->layout()->addWidget(m_barRefresh);
        column->addWidget(bar);
    }
    m_header = new QFrame(this);
    m_header->setObjectName(QStringLiteral("consoleHeader"));
    m_headerGrid = new QGridLayout(m_header);
    m_headerGrid->setContentsMargins(16, 12, 16, 4);
    m_headerGrid->setHorizontalSpacing(12);
    m_headerGrid->setVerticalSpacing(8);
    // Icon, title and subtitle share one widget, so render can hide them together and
    // arrangeHeader can move them as one.
    m_headerLead = new QWidget;
    auto *leadRow = Kit::row(m_headerLead, {0, 0, 0, 0});
    leadRow->addWidget(AppIcon::label(QStringLiteral("warehouse"), 28, kConsoleTeal), 0, Qt::AlignTop);
    auto *leadText = Kit::column(nullptr, 2);
    auto *title = new QLabel(QStringLiteral("Dry Mill Inward & Milling Console"));
    title->setObjectName(QStringLiteral("consoleTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    title->setWordWrap(true);
    leadText->addWidget(title);
    auto *subtitle = new QLabel(QStringLiteral("Weighbridge intake reconciliation, silo bay custody, and hulling floor handoffs."));
    subtitle->setObjectName(QStringLiteral("consoleSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500;")));
    leadText->addWidget(subtitle);
    leadRow->addLayout(leadText, 1);


    auto *track = Kit::styledFrame(nullptr, QStringLiteral("consoleTabTrack"), AppTheme::sheet(QStringLiteral("#consoleTabTrack { background: %slate200; border-radius: 12px; }")));
    track->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *tabRow = Kit::row(track, {4, 4, 4, 4}, 4);
    static const char *const tabIcons[] = {"scale", "inventory_box", "factory"};
    // The position in the button, icon, label and badge lists is the tab number, which render and
    // setSelectedTab count on.
    for (int i = 0; i < 3; ++i) {
        auto *button = new QPushButton;
        button->setObjectName(QStringLiteral("consoleTab%1").arg(i));
        button->setCheckable(true);
        button->setStyleSheet(AppTheme::sheet(QStringLiteral(
            "QPushButton { background: transparent; border: none; border-radius: 9px; padding: 0 10px; }"
            "QPushButton:checked { background: white; border: 1px solid %slate300; }")));
        // The caption is made of child labels in a layout inside the button, because a push
        // button's own text cannot carry a separately coloured badge.
        auto *inner = Kit::row(button, {10, 0, 10, 0}, 6);
        auto *icon = new QLabel;
        icon->setObjectName(QStringLiteral("consoleTabIcon%1").arg(i));
        // Lets presses on the icon reach the button underneath; the label and the badge do the
        // same.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The icon's name is kept on the label, as render draws it again in another colour
        // whenever the selection changes.
        icon->setProperty("icon", QString::fromLatin1(tabIcons[i]));
        auto *label = new QLabel;
        label->setObjectName(QStringLiteral("consoleTabLabel%1").arg(i));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *badge = new QLabel;
        badge->setObjectName(QStringLiteral("consoleTabBadge%1").arg(i));
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setAlignment(Qt::AlignCenter);
        badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        inner->addStretch(1);
        inner->addWidget(icon, 0, Qt::AlignVCenter);
        inner->addWidget(label, 0, Qt::AlignVCenter);
        inner->addWidget(badge, 0, Qt::AlignVCenter);
        inner->addStretch(1);
        // The click toggles this button by itself, and the buttons share no exclusive group.
        // render then sets the checked state of all three, so pressing the selected tab does not
        // leave it unchecked.
        connect(button, &QPushButton::clicked, this, [this, i] { setSelectedTab(i); });
        tabRow->addWidget(button, 1);
        m_tabButtons.append(button);
        m_tabIcons.append(icon);
        m_tabLabels.append(label);
        m_tabBadges.append(badge);
    }
    m_tabTrack = track;
    m_headerRefresh = consoleRefreshButton(m_header);
    m_headerRefresh->setObjectName(QStringLiteral("consoleRefresh"));
    connect(m_headerRefresh, &QToolButton::clicked, this, [this] { refresh(); });
    // Gives the grid a first placement and `m_tabsBesideTitle` a defined value; render moves the
    // tabs under the title if the width turns out too small.
    arrangeHeader(true);
    column->addWidget(m_header);

    // Only this part switches between loading, failure and content. The header stays outside it,
    // so the tabs and refresh remain usable after a failed load.
    m_body = new PageStateStack(QStringLiteral("console"), this);
    m_body->setObjectName(QStringLiteral("consoleBody"));
    m_tabs = new QStackedWidget;
    m_tabs->setObjectName(QStringLiteral("consoleTabs"));
    m_body->setContent(m_tabs);
    column->addWidget(m_body, 1);

    // Pages are added in tab order, so a page's index in the stack is its tab number, as
    // setCurrentIndex needs.
    for (int tab = 0; tab < 3; ++tab) {
        auto *page = new QWidget;
        auto *pageRow = new QHBoxLayout(page);
        // The bottom clearance keeps the lowest card's buttons free of the toasts that report them.
        pageRow->setContentsMargins(16, 8, 16, 84);
        auto *left = new QVBoxLayout;
        auto *stats = Kit::row(nullptr, 8);
        for (const ConsoleStat &stat : kConsoleStats[tab]) {
            // A null label ends the row, giving three cards on the first tab, four on the second
            // and two on the third.
            if (!stat.label)
                break;
            ElidedLabel *value = nullptr;
            stats->addWidget(consoleStatCard(QString::fromLatin1(stat.label), QString::fromLatin1(stat.icon),
                                             QColor::fromRgb(stat.accent), QColor::fromRgb(stat.tint), &value), 1);
            // The size is read before the append, so the numbering starts at 0: the second card of
            // the silo tab is "consoleStat1_1".
            value->setObjectName(QStringLiteral("consoleStat%1_%2").arg(tab).arg(m_statValues[tab].size()));
            m_statValues[tab].append(value);
        }
        left->addLayout(stats);
        auto *search = new QLineEdit;
        search->setObjectName(QStringLiteral("consoleSearch%1").arg(tab));
        search->setPlaceholderText(QString::fromLatin1(kConsoleSearchHints[tab]));
        search->setClearButtonEnabled(true);
        // A search icon in front of the hint.
        search->addAction(AppIcon::icon(QStringLiteral("search"), 18, QColor(AppTheme::Palette::slate500)), QLineEdit::LeadingPosition);
        // Filters the rows already loaded at each change of the text; no request is sent.
        connect(search, &QLineEdit::textChanged, this, [this, tab](const QString &text) { setSearch(tab, text); });
        left->addWidget(search);
        m_models[tab] = new QStandardItemModel(this);
        // The callback returns the refresh task itself, so its caller can wait until the refresh
        // is done.
        m_lists[tab] = DryMillCardDelegate::cardList(QStringLiteral("consoleList%1").arg(tab), m_models[tab],
                                                     [this] { return refresh(); });
        left->addWidget(m_lists[tab], 1);
        m_empty[tab] = consoleEmptyState(tab, &m_emptyTitle[tab], &m_emptyMessage[tab]);
        left->addWidget(m_empty[tab], 1, Qt::AlignHCenter);
        // A view does not take ownership of its delegate, so the list is made its parent and
        // destroys it.
        m_delegates[tab] = new DryMillCardDelegate(m_lists[tab]);
        m_lists[tab]->setItemDelegate(m_delegates[tab]);
        // Queued: a press may rebuild the model the delegate is still painting from.
        connect(m_delegates[tab], &DryMillCardDelegate::buttonClicked, this,
                [this, tab](const QVariantMap &row, int button) { onCardButton(tab, row, button); }, Qt::QueuedConnection);
        // On the intake tab the list gets 5 parts of the width and the reception console 7. On the
        // other tabs this column is alone and takes the full width.
        pageRow->addLayout(left, 5);
        // Only the intake tab has a second column; its members are set here and nowhere else in
        // the constructor.
        if (tab == weighbridgeIntake) {
            m_console = new QWidget;
            m_console->setObjectName(QStringLiteral("receptionConsole"));
            m_consoleColumn = Kit::column(m_console, {0, 0, 0, 0});
            pageRow->addWidget(m_console, 7);
            m_emptyConsole = new QWidget;
            m_emptyConsole->setObjectName(QStringLiteral("emptyConsole"));
            auto *emptyColumn = new QVBoxLayout(m_emptyConsole);
            emptyColumn->addStretch(1);
            emptyColumn->addWidget(consoleDisc(QStringLiteral("scale"), kConsoleTeal, QColor(AppTheme::Palette::teal100)), 0, Qt::AlignHCenter);
            auto *terminalTitle = new QLabel(QStringLiteral("Weighbridge Reception Terminal"));
            terminalTitle->setObjectName(QStringLiteral("emptyConsoleTitle"));
            terminalTitle->setAlignment(Qt::AlignCenter);
            terminalTitle->setStyleSheet(AppTheme::sheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %slate900;")));
            emptyColumn->addWidget(terminalTitle, 0, Qt::AlignHCenter);
            auto *empty = new QLabel(QStringLiteral("Select an incoming waybill from the list on the left to verify physical "
                                                    "security seals, record electronic weighbridge gross weight, complete moisture "
                                                    "testing, and accept coffee into mill custody."));
            empty->setObjectName(QStringLiteral("emptyConsoleText"));
            empty->setWordWrap(true);
            empty->setAlignment(Qt::AlignCenter);
            empty->setMaximumWidth(460);
            empty->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate600;")));
            emptyColumn->addWidget(empty, 0, Qt::AlignHCenter);
            m_startNext = new QPushButton(QStringLiteral("Start Next Pending Waybill"));
            m_startNext->setObjectName(QStringLiteral("startNextWaybill"));
            // Takes the first loaded waybill, regardless of what the search currently hides, and
            // does nothing when there is none.
            connect(m_startNext, &QPushButton::clicked, this, [this] {
                if (!m_incoming.isEmpty())
                    openReceptionWizard(m_incoming.first());
            });
            emptyColumn->addWidget(m_startNext, 0, Qt::AlignHCenter);
            emptyColumn->addStretch(2);
            m_consoleColumn->addWidget(m_emptyConsole);
            // The row map stored in the item is used rather than the row number, which would be
            // wrong in `m_incoming` as soon as a search hides rows.
            connect(m_lists[tab], &QListView::clicked, this, [this](const QModelIndex &index) {
                openReceptionWizard(index.data(kConsoleRowRole).toMap());
            });
        }
        m_tabs->addWidget(page);
    }
    // Sets labels, visibility and the loading state once before any data is there.
    render();
    // The two layout questions are packed into one number so that a change in either triggers
    // render: 0 is narrow, 1 is wide with the tabs under the title, 3 is wide with them beside it.
    // 2 cannot occur, since tabsFitBesideTitle requires the wide layout.
    Kit::onArrangementChange(
        this, [this] { return int(isWideLayout()) + 2 * int(tabsFitBesideTitle()); }, [this] { render(); });
    // Comes last because reload runs at once up to its first wait and calls render on the way.
    reload();
}

// Takes the three parts out of the grid and puts them back, as a widget must leave its old cell
// before it gets a new one. On the first call they are in no cell yet and the removal has no
// effect.
void DryMillIncomingParchmentScreen::arrangeHeader(bool tabsBesideTitle)
{
    // The tabs stand at the right of the title while the width holds both, else under it.
    m_headerGrid->removeWidget(m_headerLead);
    m_headerGrid->removeWidget(m_tabTrack);
    m_headerGrid->removeWidget(m_headerRefresh);
    m_headerGrid->addWidget(m_headerLead, 0, 0);
    // Stays in column 2 in both arrangements; when the tabs are under the title, column 1 is
    // simply empty.
    m_headerGrid->addWidget(m_headerRefresh, 0, 2, Qt::AlignVCenter);
    if (tabsBesideTitle)
        m_headerGrid->addWidget(m_tabTrack, 0, 1, Qt::AlignVCenter);
    else
        m_headerGrid->addWidget(m_tabTrack, 1, 0, 1, 3);
    // The title's column takes the spare width, which pushes the tabs and the refresh button to
    // the right.
    m_headerGrid->setColumnStretch(0, 1);
    // render compares against this and calls here only when the arrangement has to change.
    m_tabsBesideTitle = tabsBesideTitle;
}

// Embedded counts as wide whatever the size. Otherwise the width of the whole window decides, not
// that of this widget: 899 is narrow and 900 is wide.
bool DryMillIncomingParchmentScreen::isWideLayout() const
{
    return m_embedded || window()->width() >= 900;
}

// Measures the screen itself, unlike isWideLayout. An embedded screen 800 px wide is therefore
// wide but has its tabs under the title.
bool DryMillIncomingParchmentScreen::tabsFitBesideTitle() const
{
    return isWideLayout() && width() >= 980;
}

// Clamping keeps the number usable as an index into the tab arrays, whatever the caller passes.
void DryMillIncomingParchmentScreen::setSelectedTab(int tab)
{
    m_selectedTab = clampTab(tab);
    render();
}

// Compares with the last tab given from outside, not the selected one, so repeating the same value
// does not undo the user's choice. Given 1, with the user now on 2, another 1 leaves tab 2 open,
// while 0 switches to tab 0.
void DryMillIncomingParchmentScreen::setInitialTab(int tab)
{
    if (tab == m_initialTab)
        return;
    m_initialTab = tab;
    setSelectedTab(tab);
}

// Trimmed before storing, so a search of blanks only becomes empty and shows all rows. Each tab
// keeps its own query when another is selected.
void DryMillIncomingParchmentScreen::setSearch(int tab, const QString &text)
{
    m_query[clampTab(tab)] = text.trimmed();
    render();
}

// Depends on the layout as well as the query, so the result can change on a resize without new
// data. The order of `m_incoming` is kept.
QList<QVariantMap> DryMillIncomingParchmentScreen::shownDispatches() const
{
    const bool wide = isWideLayout();
    QList<QVariantMap> out;
    for (const QVariantMap &row : m_incoming) {
        QStringList fields{DryMillRows::first(row, {"waybill_number", "dispatch_id"}, QString()),
                           DryMillRows::text(row.value(QStringLiteral("origin_facility_name"))),
                           DryMillRows::text(row.value(QStringLiteral("driver_name")))};
        // The vehicle counts in the wide layout only; a search for a registration that finds a
        // waybill there may find nothing in the narrow one.
        if (wide)
            fields << DryMillRows::text(row.value(QStringLiteral("vehicle_registration")));
        if (consoleMatches(m_query[0], fields))
            out.append(row);
    }
    return out;
}

// The lot's own origin comes first. Without one, the name is looked up by waybill among the
// senders that reload has collected; the answer is empty when that waybill is unknown.
QString DryMillIncomingParchmentScreen::lotSender(const QVariantMap &lot) const
{
    const QString origin = DryMillRows::text(lot.value(QStringLiteral("origin_facility_name")));
    if (!origin.isEmpty())
        return origin;
    return m_senderByWaybill.value(DryMillRows::text(lot.value(QStringLiteral("waybill_number"))));
}

QList<QVariantMap> DryMillIncomingParchmentScreen::shownLots() const
{
    QList<QVariantMap> out;
    for (const QVariantMap &row : m_stored) {
        QStringList fields;
        for (const char *key : {"lot_code", "storage_location", "client_name", "origin_facility_name", "waybill_number"})
            fields << DryMillRows::text(row.value(QString::fromLatin1(key)));
        // Adds the name found through the waybill, so a lot without an origin of its own can still
        // be found by its sender. For a lot that has one this only repeats a field, which does not
        // change the match.
        fields << lotSender(row);
        if (consoleMatches(m_query[1], fields))
            out.append(row);
    }
    return out;
}

// The lot code comes from the nested lot, so a transfer without one is still searched by its
// number and notes.
QList<QVariantMap> DryMillIncomingParchmentScreen::shownTransfers() const
{
    QList<QVariantMap> out;
    for (const QVariantMap &row : m_transfers) {
        const QStringList fields{DryMillRows::text(row.value(QStringLiteral("transfer_number"))),
                                 DryMillRows::text(consoleLotOf(row).value(QStringLiteral("lot_code"))),
                                 DryMillRows::text(row.value(QStringLiteral("notes")))};
        if (consoleMatches(m_query[2], fields))
            out.append(row);
    }
    return out;
}

// Loads all three lists and accepts them only together, so the tabs do not mix data of different
// loads. A failure is stored for render and not thrown to the caller.
QCoro::Task<> DryMillIncomingParchmentScreen::reload()
{
    // The screen may be destroyed while the loads are awaited. After the waits only locals are
    // used until this pointer has been checked.
    QPointer<DryMillIncomingParchmentScreen> self(this);
    AppState *state = &m_state;
    // Numbers the reloads. If one with number 5 is still waiting when another starts as 6, the
    // first finds 5 != 6 on return and leaves without storing, rendering or emitting loadFinished.
    const quint64 generation = ++m_generation;
    m_loading = true;
    render();
    // All three tasks are started before the first is awaited, so they overlap and the wait is
    // roughly that of the slowest one.
    auto incomingTask = state->loadIncomingParchmentDispatches(50);
    auto storedTask = state->loadDryMillStoredParchmentLots();
    auto transfersTask = state->loadIncomingProcessingTransfers();
    QList<QVariantMap> incoming;
    QList<QVariantMap> stored;
    QList<QVariantMap> transfers;
    // A failure comes back as a value, so the remaining tasks are still awaited when an earlier
    // one fails.
    const std::exception_ptr incomingFailure = co_await Awaited::failureOf(std::move(incomingTask), incoming);
    const std::exception_ptr storedFailure = co_await Awaited::failureOf(std::move(storedTask), stored);
    const std::exception_ptr transfersFailure = co_await Awaited::failureOf(std::move(transfersTask), transfers);
    const std::exception_ptr failure = Awaited::firstFailure({incomingFailure, storedFailure, transfersFailure});
    // Only the newest reload reaches the display.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    // Set after a failed load too. A retry then keeps the failure page up instead of returning to
    // the loading page, because `m_loadError` is cleared only by a success.
    m_loadedOnce = true;
    if (failure) {
        // The lists of the last good load are kept, and the tab badges go on counting them while
        // the body shows the failure.
        m_loadError = failure;
    } else {
        m_loadError = nullptr;
        m_incoming = incoming;
        // Remembers who sent each waybill. The map is not cleared here, so a lot whose waybill has
        // since left the incoming list still finds its sender through lotSender; a newer name
        // replaces the older one.
        for (const QVariantMap &row : m_incoming) {
            const QString waybill = DryMillRows::text(row.value(QStringLiteral("waybill_number")));
            const QString sender = DryMillRows::text(row.value(QStringLiteral("origin_facility_name")));
            if (!waybill.isEmpty() && !sender.isEmpty())
                m_senderByWaybill.insert(waybill, sender);
        }
        m_stored = stored;
        m_transfers = transfers;
    }
    render();
    // Emitted after success and failure alike, once the display is up to date.
    Q_EMIT loadFinished();
}

// Updates the hub counts after the lists, even when loading them failed, since reload keeps its
// failure to itself. If the screen is gone by then, the counts are left alone.
QCoro::Task<> DryMillIncomingParchmentScreen::refresh()
{
    QPointer<DryMillIncomingParchmentScreen> self(this);
    AppState *state = &m_state;
    co_await reload();
    if (!self)
        co_return;
    co_await state->refreshProcessingHubCounts();
}

// Brings the widgets in line with the members and can be called at any time after construction.
// The header and tabs are updated first, as they stay visible in every state of the body; the
// returns further down skip only the tab contents.
void DryMillIncomingParchmentScreen::render()
{
    const bool wide = isWideLayout();
    // Wide: the header card with its title, the tabs and their refresh; narrow: the bar's
    // refresh and the tabs alone, with short labels.
    m_headerLead->setVisible(wide);
    // One refresh button shows at a time: this one when wide, the bar's when narrow. An embedded
    // screen has no bar but counts as wide, so it still has this one.
    m_headerRefresh->setVisible(wide);
    if (m_barRefresh)
        m_barRefresh->setVisible(!wide);
    m_header->setStyleSheet(wide ? AppTheme::sheet(QStringLiteral("#consoleHeader { background: white; border-bottom: 1px solid %slate200; }"))
                                 : QString());
    for (int i = 0; i < 3; ++i) {
        // Counts all loaded rows, so a search does not change the badges.
        const int count = i == 0 ? m_incoming.size() : (i == 1 ? m_stored.size() : m_transfers.size());
        const bool selected = i == m_selectedTab;
        m_tabButtons[i]->setChecked(selected);
        // The button's own text is empty, so assistive tools need the name set here.
        m_tabButtons[i]->setAccessibleName(QString::fromLatin1(wide ? kConsoleWideLabels[i] : kConsoleNarrowLabels[i]));
        m_tabLabels[i]->setText(QString::fromLatin1(wide ? kConsoleWideLabels[i] : kConsoleNarrowLabels[i]));
        m_tabLabels[i]->setStyleSheet(selected ? AppTheme::sheet(QStringLiteral("color: %slate900; font-weight: 700; background: transparent;"))
                                               : AppTheme::sheet(QStringLiteral("color: %slate600; background: transparent;")));
        m_tabIcons[i]->setPixmap(AppIcon::icon(m_tabIcons[i]->property("icon").toString(), 18,
                                               selected ? kConsoleTeal : QColor(AppTheme::Palette::slate500))
                                     .pixmap(18, 18));
        // A count shows only above 0: solid in the badge colour (teal where none) on the
        // selected tab, a pale tint with a dark number on the others.
        const bool amber = i == millingHandoffs;
        m_tabBadges[i]->setVisible(count > 0);
        m_tabBadges[i]->setText(QString::number(count));
        m_tabBadges[i]->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: %2; border-radius: 9px; min-width: 8px; min-height: 18px;"
                           " max-height: 18px; padding: 0 5px; font-size: 11px; font-weight: 700; }")
                .arg(selected ? (amber ? AppTheme::sheet(QStringLiteral("%amber700")) : AppTheme::sheet(QStringLiteral("%teal700")))
                              : (amber ? AppTheme::sheet(QStringLiteral("%amber100")) : AppTheme::sheet(QStringLiteral("%slate200"))),
                     selected ? QStringLiteral("white") : (amber ? AppTheme::sheet(QStringLiteral("%amber900")) : AppTheme::sheet(QStringLiteral("%slate800")))));
        m_tabBadges[i]->setProperty("solid", selected);
        // The button is as wide as its icon, label and badge: its own caption is empty.
        m_tabButtons[i]->layout()->activate();
        // A push button derives its size from its caption, not from a layout inside it. The layout
        // is activated first so that the hint reflects the label and badge just changed.
        m_tabButtons[i]->setMinimumWidth(m_tabButtons[i]->layout()->sizeHint().width());
    }
    // The search fields are not kept as members, so the first one is found by the object name the
    // constructor gave it.
    if (auto *waybills = findChild<QLineEdit *>(QStringLiteral("consoleSearch0")))
        waybills->setPlaceholderText(QString::fromLatin1(wide ? kConsoleSearchHints[0] : kConsoleNarrowWaybillHint));
    // The header is laid out again only when the answer has changed, not at each render.
    const bool beside = tabsFitBesideTitle();
    if (beside != m_tabsBesideTitle)
        arrangeHeader(beside);

    // The loading page is for the first load only; later reloads leave the present rows in view
    // until the new ones arrive.
    if (m_loading && !m_loadedOnce) {
        m_body->showLoading();
        return;
    }
    // Checked before the content, so a failed load hides the older rows. The callback handed over
    // starts a new reload.
    if (m_loadError) {
        m_body->showFailure(QStringLiteral("Could not load the inward console"), m_loadError, [this] { reload(); });
        return;
    }
    m_body->showContent();
    // The selected page is brought up here, but all three tabs are filled below, so a later switch
    // does not show stale rows.
    m_tabs->setCurrentIndex(m_selectedTab);
    renderIntake();
    renderSilos();
    renderHandoffs();
}
