/*
 * Lays out the main page in one of three ways chosen from its own width: tabs over a bottom bar, a
 * narrow rail, or a wide sidebar tree, the last two beside a DesktopWorkstation. rebuild()
 * replaces all widgets when the layout, the role or the dry-mill state changes; refresh() only
 * updates the existing ones from AppState. Tab choices go through ShellNavigation, and the display
 * follows when AppState::changed brings refresh(). Two flags keep the order: m_built blocks work
 * before the first show, m_building blocks it while widgets are being made.
 */
#include "screens/shell/main_tab_wrapper_screen.h"

#include "l10n/l10n.h"
#include "navigation/navigator.h"
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "navigation/safe_navigation.h"
#include "screens/shell/desktop_workstation.h"
#include "screens/shell/role_tabs.h"
#include "screens/shell/shell_navigation.h"
#include "screens/shell/shell_page_host.h"
#include "screens/shell/sidebar_tree.h"
#include "services/app_state.h"
#include "services/desktop_views.h"
#include "theme/palette.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/nav_bars.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/shell/sidebar_identity.h"
#include "widgets/shell/sync_tab_badge_icon.h"

#include <QtCore/QScopedValueRollback>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

namespace {

const QColor kSelected(AppTheme::Palette::green700);
const QColor kUnselected(AppTheme::Palette::slate400);

// Shared by the bottom bar and the rail. The pending count goes on one tab at most: with badge
// index 2 and 5 unsynced items, the tab at index 2 gets the badge icons and text, and the others
// keep plain icons. A role without a badge index, or a count of 0, gives no badge.
QList<NavDestination> destinationsFor(const AppState &state)
{
    const QList<RoleTab> tabs = RoleRouter::tabsFor(state);
    const std::optional<int> badgeIndex = RoleRouter::badgeTabIndex(state.currentRole);
    const int pending = state.totalUnsyncedCount();
    QList<NavDestination> out;
    for (int i = 0; i < tabs.size(); ++i) {
        const RoleTab &tab = tabs.at(i);
        NavDestination destination;
        destination.label = L10n::tr(tab.label);
        if (badgeIndex && *badgeIndex == i && pending >= 1) {
            destination.icon = SyncTabBadgeIcon::pixmap(tab.icon, pending, 22, kUnselected);
            destination.selectedIcon = SyncTabBadgeIcon::pixmap(tab.selectedIcon, pending, 24, kSelected);
            destination.badge = SyncTabBadgeIcon::badgeText(pending);
        } else {
            destination.icon = ShellIcon::pixmap(tab.icon, 22, kUnselected);
            destination.selectedIcon = ShellIcon::pixmap(tab.selectedIcon, 24, kSelected);
        }
        out.append(destination);
    }
    return out;
}

// The rail marks the tab of the view the workstation shows. At a dry mill the starting
// view and a few others are shown as the hulling runs, so the mark follows that view
// rather than the stored tab index.
int railIndex(const AppState &state)
{
    const int stored = RoleRouter::clampedIndex(state.tabIndex);
    if (!RoleRouter::isDryMill(state))
        return stored;
    const AggregatorDesktopView shown = DesktopViews::dryMillReplacement(state.aggregatorDesktopView);
    // A view that belongs to no tab falls back to the stored index, so the rail still has a
    // selection.
    return DesktopViews::aggregatorTabForView(shown, true).value_or(stored);
}

} // namespace

MainTabWrapperScreen::MainTabWrapperScreen(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("mainTabWrapperScreen"));
    // The page must be able to take the keyboard focus, or keyPressEvent would not receive the
    // back key.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(AppTheme::Palette::slate50));
    setPalette(palette);
    // buildBody adds and removes the body through layout(), so the empty layout has to exist from
    // here on.
    Kit::column(this, {0, 0, 0, 0}, 0);
    // Nothing is built before the page has the width the window gives it (see showEvent):
    // a layout chosen at the width of a widget not laid out yet would be thrown away at
    // the first resize, with every page it built.
    connect(&m_state, &AppState::changed, this, &MainTabWrapperScreen::refresh);
}

// Both limits are inclusive. The larger one has to be tested first, because a width that reaches
// it passes the smaller test too.
MainTabWrapperScreen::Mode MainTabWrapperScreen::modeForWidth(int width)
{
    if (width >= kWorkstationWidth)
        return Mode::workstation;
    if (width >= kRailWidth)
        return Mode::rail;
    return Mode::phone;
}

// Registers a factory that ignores the route's arguments and binds each screen to the process-wide
// AppState.
void MainTabWrapperScreen::registerPage()
{
    PageRegistry::add(QStringLiteral("MainTabWrapperScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        auto *screen = new MainTabWrapperScreen(AppState::instance(), parent);
        // Back on the first tab leaves the application.
        QObject::connect(screen, &MainTabWrapperScreen::closeRequested, screen, [screen] { screen->window()->close(); });
        return screen;
    });
}

void MainTabWrapperScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows, such as after a page above this one is popped, keep the widgets already built.
    if (m_built)
        return;
    // The layouts above this page may not have placed it yet (a page pushed while its
    // window was hidden): place it from the window down, then build for that width.
    QList<QLayout *> above;
    // Walks from the parent up to the window and includes it. Prepending puts the outermost layout
    // first, and that order matters: each layout must place its children before the next one
    // inside can divide the space it was given.
    for (QWidget *w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (QLayout *outer = w->layout())
            above.prepend(outer);
    for (QLayout *outer : std::as_const(above))
        outer->activate();
    m_mode = modeForWidth(width());
    rebuild();
}

void MainTabWrapperScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resizes before the first show are ignored, since showEvent reads the width itself. Those
    // that arrive during a build are ignored too, so that a build cannot start another one inside
    // itself.
    if (!m_built || m_building)
        return;
    const Mode next = modeForWidth(width());
    // Only crossing a limit replaces the widgets; within one layout the Qt layouts adapt by
    // themselves.
    if (next != m_mode) {
        m_mode = next;
        rebuild();
    }
}

QSize MainTabWrapperScreen::minimumSizeHint() const
{
    // The rail and the workstation need less than the width they start at, so they never
    // keep the window from narrowing into the next layout.
    QSize size = QWidget::minimumSizeHint();
    // The phone layout is the narrowest, with nothing below it to switch to, so it keeps its real
    // minimum.
    if (m_mode != Mode::phone)
        size.setWidth(0);
    return size;
}

void MainTabWrapperScreen::rebuild()
{
    // The role and dry-mill state are recorded first because refresh() compares against them; left
    // stale, the refresh() at the end would call rebuild() again without end.
    m_builtRole = m_state.currentRole;
    m_builtDryMill = RoleRouter::isDryMill(m_state);
    m_built = true;
    {
        // Pages built below may report a change at once (an offline read answers before
        // it returns); the shell refreshes once it is whole.
        const QScopedValueRollback building(m_building, true);
        // The inner block ends right after this call and puts m_building back to false. The
        // refresh() below depends on that, as it returns at once while the flag is set.
        buildBody();
    }
    refresh();
}

void MainTabWrapperScreen::buildBody()
{
    if (m_body) {
        // The old body may hold the very widget whose click led here, so it is hidden now and
        // deleted later, from the event loop, rather than in the middle of its own signal.
        layout()->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    // These all pointed into the old body. Each layout sets only some of them again, and the
    // refresh methods test m_tree, m_rail and m_pendingText for null to tell which parts exist.
    m_stack = nullptr;
    m_tabHosts.clear();
    m_tabBar = nullptr;
    m_sidebar = nullptr;
    m_identity = nullptr;
    m_rail = nullptr;
    m_tree = nullptr;
    m_pendingPill = nullptr;
    m_pendingText = nullptr;
    m_workstation = nullptr;

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("shellBody"));
    layout()->addWidget(m_body);
    if (m_mode == Mode::phone)
        buildPhone(m_body);
    else
        buildDesktop(m_body, m_mode == Mode::workstation);
    // Shown at the size the layout gives it (the whole page, no margins): shown at a new
    // widget's size, every page in it would be laid out and built once more for the real one.
    m_body->setGeometry(contentsRect());
    m_body->show();
    layout()->activate();
}

void MainTabWrapperScreen::refresh()
{
    if (!m_built || m_building)
        return;
    // A new role or dry-mill state needs other tabs and another workstation, which an update in
    // place cannot give. rebuild() ends with its own refresh(), hence the return.
    if (m_state.currentRole != m_builtRole || RoleRouter::isDryMill(m_state) != m_builtDryMill) {
        rebuild();
        return;
    }
    if (m_mode == Mode::phone)
        refreshPhone();
    else
        refreshDesktop();
}

// ---- Phone ----

void MainTabWrapperScreen::buildPhone(QWidget *host)
{
    auto *column = Kit::column(host, {0, 0, 0, 0}, 0);
    m_stack = new QStackedWidget(host);
    m_stack->setObjectName(QStringLiteral("shellTabStack"));
    const QList<RoleTab> tabs = RoleRouter::tabsFor(m_state);
    const QList<ShellPage> pages = RoleRouter::tabScreens(m_state);
    // Every tab gets its own host, added in tab order, so stack index, m_tabHosts index and tab
    // index are the same number. Changing tabs only changes the stack's current page. A page
    // without a matching tab gets an empty title.
    for (int i = 0; i < pages.size(); ++i) {
        const QString title = i < tabs.size() ? L10n::tr(tabs.at(i).label) : QString();
        auto *pageHost = new ShellPageHost(m_state, pages.at(i), m_stack, ShellPageHost::Placement::shell, title);
        m_stack->addWidget(pageHost);
        m_tabHosts.append(pageHost);
    }
    column->addWidget(m_stack, 1);
    m_tabBar = new BottomTabBar(host);
    connect(m_tabBar, &BottomTabBar::destinationSelected, this, &MainTabWrapperScreen::selectTab);
    column->addWidget(m_tabBar);
}

void MainTabWrapperScreen::refreshPhone()
{
    const int selected = RoleRouter::clampedIndex(m_state.tabIndex);
    const QList<ShellPage> pages = RoleRouter::tabScreens(m_state);
    // The page list is computed afresh from the state, so the loop stops at the shorter of the two
    // lists.
    for (int i = 0; i < m_tabHosts.size() && i < pages.size(); ++i)
        m_tabHosts.at(i)->setPage(pages.at(i));
    // The stack and the bar take the same clamped index, which keeps the visible page and the
    // marked tab together.
    m_stack->setCurrentIndex(selected);
    m_tabBar->setDestinations(destinationsFor(m_state), selected);
}

// ---- Desktop ----

void MainTabWrapperScreen::buildDesktop(QWidget *host, bool wide)
{
    // The flag `wide` selects the workstation layout, with the tree; otherwise the rail is built.
    // Sidebar, divider and workstation then stand side by side, and the workstation takes the
    // remaining width.
    auto *row = Kit::row(host, {0, 0, 0, 0}, 0);

    m_sidebar = new QFrame(host);
    m_sidebar->setObjectName(QStringLiteral("shellSidebar"));
    m_sidebar->setFixedWidth(wide ? kTreeSidebarWidth : kRailSidebarWidth);
    // The sidebar's one sheet, set once: its footer's parts are styled by name.
    m_sidebar->setStyleSheet(AppTheme::sheet(QStringLiteral(
        "#shellSidebar { background: %white; }"
        " #footerPendingPill { background: %amber100; border: 1px solid %amber200; border-radius: 12px; }"
        " QLabel#footerPendingText { color: %amber800; font-size: 12px; font-weight: 600; }"
        " QLabel#switchRoleChevron { background: transparent; border: none; }"
        " QPushButton#switchRoleButton[wide=\"true\"] { background: %green50; color: %green700; border: 1px solid %green200;"
        " border-radius: 12px; padding: 8px 12px; text-align: left; font-weight: 600; min-height: 0; }"
        " QPushButton#switchRoleButton[wide=\"false\"] { background: %green50; border: 1px solid %green200;"
        " border-radius: 12px; min-height: 38px; max-height: 38px; padding: 0; }")));
    auto *column = Kit::column(m_sidebar, {wide ? 12 : 2, 12, wide ? 12 : 2, 12}, 10);
    // Identity and workstation are both created for the role of this moment, which is why
    // refresh() rebuilds when the role changes.
    m_identity = new DesktopSidebarIdentity(m_state, m_state.currentRole, wide, m_sidebar);
    column->addWidget(m_identity);
    if (wide) {
        m_tree = new SidebarTreeView(m_sidebar);
        column->addWidget(m_tree, 1);
    } else {
        m_rail = new NavigationRail(m_sidebar);
        connect(m_rail, &NavigationRail::destinationSelected, this, &MainTabWrapperScreen::selectTab);
        column->addWidget(m_rail, 1);
    }
    column->addWidget(buildFooter(m_sidebar, wide));
    row->addWidget(m_sidebar);

    auto *divider = new QFrame(host);
    divider->setObjectName(QStringLiteral("shellDivider"));
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, QColor(AppTheme::Palette::slate200));
    divider->setPalette(line);
    row->addWidget(divider);

    m_workstation = new DesktopWorkstation(m_state, m_state.currentRole, host);
    row->addWidget(m_workstation, 1);
}

QWidget *MainTabWrapperScreen::buildFooter(QWidget *parent, bool wide)
{
    auto *footer = new QWidget(parent);
    footer->setObjectName(QStringLiteral("sidebarFooter"));
    auto *column = Kit::column(footer, {0, 0, 0, 0}, 8);

    auto *pill = new QFrame(footer);
    pill->setObjectName(QStringLiteral("footerPendingPill"));
    auto *pillRow = Kit::row(pill, {10, 6, 10, 6}, 6);
    auto *pillIcon = new QLabel(pill);
    pillIcon->setPixmap(ShellIcon::pixmap(QStringLiteral("sync_problem"), 16, QColor(AppTheme::Palette::amber700)));
    // This stretch and the one added after the icon share the free space equally, which centres
    // the icon.
    if (!wide)
        pillRow->addStretch(1);
    pillRow->addWidget(pillIcon);
    if (!wide) {
        // The rail's pill is the icon alone, centred; its tooltip gives the count.
        pillRow->addStretch(1);
        pillRow->setContentsMargins(4, 6, 4, 6);
    } else {
        // Only the wide footer has a text; in the rail m_pendingText stays null and refreshFooter
        // skips it.
        m_pendingText = new QLabel(pill);
        m_pendingText->setObjectName(QStringLiteral("footerPendingText"));
        pillRow->addWidget(m_pendingText, 1);
    }
    m_pendingPill = pill;
    column->addWidget(pill);

    auto *switchRole = new QPushButton(footer);
    switchRole->setObjectName(QStringLiteral("switchRoleButton"));
    switchRole->setToolTip(QStringLiteral("Switch Workspace Role"));
    switchRole->setCursor(Qt::PointingHandCursor);
    switchRole->setIcon(ShellIcon::icon(QStringLiteral("switch_account"), 18, QColor(AppTheme::Palette::green700)));
    switchRole->setIconSize(QSize(18, 18));
    // The sidebar's sheet picks the button's style by this property. It is set before the button
    // is first shown, because Qt does not re-evaluate property selectors when a property changes
    // later.
    switchRole->setProperty("wide", wide);
    if (wide) {
        switchRole->setText(QStringLiteral("Switch Role"));
        // The button draws its own text at the left, and this layout inside it places the chevron
        // at the right edge. A plain QLabel ignores mouse presses, so a click on the chevron still
        // reaches the button.
        auto *inside = Kit::row(switchRole, {0, 0, 10, 0});
        inside->addStretch(1);
        auto *chevron = new QLabel(switchRole);
        chevron->setPixmap(ShellIcon::pixmap(QStringLiteral("chevron_right"), 16, QColor(AppTheme::Palette::green700)));
        chevron->setObjectName(QStringLiteral("switchRoleChevron"));
        inside->addWidget(chevron);
    } else {
        switchRole->setFixedSize(48, 40);
    }
    connect(switchRole, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = SafeNavigation::navigatorOf(this))
            navigator->pushNamed(QStringLiteral("/role_selection"));
    });
    // Without an alignment the button fills the column's width; in the rail its fixed 48 px are
    // centred.
    column->addWidget(switchRole, 0, wide ? Qt::Alignment() : Qt::AlignHCenter);
    return footer;
}

void MainTabWrapperScreen::refreshFooter()
{
    const int pending = m_state.totalUnsyncedCount();
    // The pill is hidden at 0. The tooltip reads "1 pending item to sync" for one and "4 pending
    // items to sync" for four.
    m_pendingPill->setVisible(pending > 0);
    m_pendingPill->setToolTip(QString::number(pending)
                              + (pending == 1 ? QStringLiteral(" pending item to sync") : QStringLiteral(" pending items to sync")));
    // The text is cut to a width below the sidebar's, since a label asks for the full width of its
    // text and a long one would not fit the fixed sidebar.
    if (m_pendingText)
        m_pendingText->setText(QFontMetrics(m_pendingText->font())
                                   .elidedText(QString::number(pending) + QStringLiteral(" pending sync"),
                                               Qt::ElideRight, kTreeSidebarWidth - 80));
}

void MainTabWrapperScreen::refreshDesktop()
{
    // The tree and the rail exclude each other, so one of these two tests passes. The footer and
    // the workstation exist in both desktop layouts.
    if (m_tree)
        m_tree->setEntries(SidebarTree::build(m_state, m_state.currentRole, m_state.totalUnsyncedCount()));
    if (m_rail)
        m_rail->setDestinations(destinationsFor(m_state), railIndex(m_state));
    refreshFooter();
    m_workstation->refresh();
}

// Serves both the bottom bar and the rail. The index is not applied to the widgets here: they take
// their selection from the state in refresh().
void MainTabWrapperScreen::selectTab(int index)
{
    ShellNavigation::handleTabSelect(this, m_state, m_state.currentRole, index);
}

// A true result from handleBack means the application is to be left; the screen only reports it,
// and the handler connected in registerPage closes the window.
void MainTabWrapperScreen::handleSystemBack()
{
    if (ShellNavigation::handleBack(m_state))
        Q_EMIT closeRequested();
}

void MainTabWrapperScreen::keyPressEvent(QKeyEvent *event)
{
    // Key_Back is the key Qt delivers for the Android back button. It is consumed here, while
    // other keys go to the base class and from there can reach the parent.
    if (event->key() == Qt::Key_Back) {
        handleSystemBack();
        return;
    }
    QWidget::keyPressEvent(event);
}
