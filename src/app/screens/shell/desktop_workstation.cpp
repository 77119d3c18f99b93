/*
 * Shows the desktop view that AppState holds for one role, with a header above it for every role
 * but the exporter. currentView turns the state into a label, a page and a history size, and
 * refresh() copies these into the header and the pane. The header's buttons do not touch the pane:
 * they change the state or push a route, and the pane follows at the next refresh(). The role is
 * fixed at construction, so another role needs a new DesktopWorkstation.
 */
#include "screens/shell/desktop_workstation.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/alerts/header_alert_button.h"
#include "screens/shell/desktop_logout_button.h"
#include "screens/shell/role_tabs.h"
#include "screens/shell/shell_page_host.h"
#include "screens/shell/workstation_views.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/shell_icon.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

// What refresh() needs from the state for one role, read in one go so that header and pane
// describe the same view.
struct CurrentView
{
    WorkstationViews::ViewInfo info;
    ShellPage page;
    // Number of entries in the role's view history. The back button needs at least 2, so the
    // default of 1 keeps it hidden.
    int historySize = 1;
};

// Reads the fields of the given role only; the other roles' views and histories play no part. The
// sizes are cast to int because a narrowing conversion inside braces does not compile.
CurrentView currentView(const AppState &state, UserRole role)
{
    switch (role) {
    case UserRole::farmer:
        return {WorkstationViews::farmerInfo(state.farmerDesktopView),
                WorkstationViews::farmerPage(state.farmerDesktopView, state.farmerDesktopViewArguments),
                int(state.farmerDesktopHistory.size())};
    case UserRole::agrovet:
        return {WorkstationViews::agrovetInfo(state.agrovetDesktopView),
                WorkstationViews::agrovetPage(state.agrovetDesktopView), int(state.agrovetDesktopHistory.size())};
    case UserRole::aggregator:
        // At a dry mill the pane shows the hulling runs for the views a dry mill has none
        // of (the starting dashboard among them); the header names the view shown.
        return {WorkstationViews::aggregatorInfo(state.isPrimaryDryMillFacility()
                                                     ? DesktopViews::dryMillReplacement(state.aggregatorDesktopView)
                                                     : state.aggregatorDesktopView),
                WorkstationViews::aggregatorPage(state.aggregatorDesktopView, state.aggregatorDesktopViewArguments,
                                                 state.activePrimaryFacilityType, state.isProcessorApproved()),
                int(state.aggregatorDesktopHistory.size())};
    case UserRole::exporter:
        // Leaves the switch for the fixed page below, which comes with an empty ViewInfo.
        break;
    }
    // The exporter workstation has its own bar and follows the exporter view itself.
    return {{}, ShellPage{QString::fromLatin1(WorkstationViews::kExporterWorkstationPage), {}, {}, {}}, 1};
}

QLabel *chevron(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(ShellIcon::pixmap(QStringLiteral("chevron_right"), 16, QColor(AppTheme::Palette::slate400)));
    return label;
}

} // namespace

DesktopWorkstation::DesktopWorkstation(AppState &state, UserRole role, QWidget *parent)
    : QWidget(parent), m_state(state), m_role(role)
{
    setObjectName(QStringLiteral("desktopWorkstation"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    // For the exporter m_header stays null, and so do all the widgets buildHeader would create.
    // refresh() tests m_header before it touches any of them.
    if (m_role != UserRole::exporter) {
        buildHeader();
        column->addWidget(m_header);
    }
    // The pane needs a page and a title when it is constructed, so the view is read here once;
    // refresh() then reads it again and fills the header as well.
    const CurrentView first = currentView(m_state, m_role);
    m_pane = new ShellPageHost(m_state, first.page, this, ShellPageHost::Placement::shell, first.info.label);
    m_pane->setObjectName(QStringLiteral("workstationPane"));
    // The stretch of 1 gives the pane all the height that the fixed header leaves.
    column->addWidget(m_pane, 1);
    refresh();
}

// The dryMill flag changes the title of the aggregator alone; refresh() can therefore pass it for
// any role.
QString DesktopWorkstation::workspaceTitle(UserRole role, bool dryMill)
{
    switch (role) {
    case UserRole::farmer:
        return QStringLiteral("Farmer Workspace");
    case UserRole::agrovet:
        return QStringLiteral("Agrovet Workspace");
    case UserRole::aggregator:
        return dryMill ? QStringLiteral("Dry Mill Operations") : QStringLiteral("Aggregator Operations");
    case UserRole::exporter:
        return QStringLiteral("Export warehouse");
    }
    // Reached only by a value outside the enumeration; the title is empty then.
    return {};
}

// Creates the header's widgets without their texts, which depend on the state; the constructor's
// call to refresh() fills them in before the header is seen.
void DesktopWorkstation::buildHeader()
{
    m_header = new QFrame(this);
    m_header->setObjectName(QStringLiteral("workstationHeader"));
    m_header->setFixedHeight(kHeaderHeight);
    // The header's one sheet, set once: its parts are styled by name.
    m_header->setStyleSheet(AppTheme::sheet(QStringLiteral(
        "#workstationHeader { background: %white; border-bottom: 1px solid %slate200; }"
        " QLabel#workstationTitle { color: %slate700; }"
        " QLabel#workstationSection { color: %slate500; }"
        " QLabel#workstationViewLabel { color: %slate900; }"
        " QPushButton#pendingSyncChip { background: %amber100; color: %amber800; border: 1px solid %amber200;"
        " border-radius: 14px; padding: 4px 12px; font-size: 12px; font-weight: 600; min-height: 0; }")));
    // From left to right: back, then title, section and view label with a chevron between them,
    // then the stretch that pushes the chip, the bell and the sign-out button to the right edge.
    auto *row = Kit::row(m_header, {12, 0, 12, 0}, 8);

    m_back = new QToolButton(m_header);
    m_back->setObjectName(QStringLiteral("workstationBack"));
    m_back->setToolTip(QStringLiteral("Go back"));
    m_back->setAutoRaise(true);
    m_back->setIcon(ShellIcon::icon(QStringLiteral("arrow_back"), 18, QColor(AppTheme::Palette::slate800)));
    m_back->setIconSize(QSize(18, 18));
    connect(m_back, &QToolButton::clicked, this, &DesktopWorkstation::goBack);
    row->addWidget(m_back);

    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("workstationTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    row->addWidget(m_title);
    row->addWidget(chevron(m_header));
    m_section = new QLabel(m_header);
    m_section->setObjectName(QStringLiteral("workstationSection"));
    QFont sectionFont = m_section->font();
    sectionFont.setPixelSize(12);
    m_section->setFont(sectionFont);
    row->addWidget(m_section);
    row->addWidget(chevron(m_header));
    m_viewLabel = new QLabel(m_header);
    m_viewLabel->setObjectName(QStringLiteral("workstationViewLabel"));
    QFont labelFont = m_viewLabel->font();
    labelFont.setPixelSize(14);
    labelFont.setBold(true);
    m_viewLabel->setFont(labelFont);
    row->addWidget(m_viewLabel);
    row->addStretch(1);

    m_pendingChip = new QPushButton(m_header);
    m_pendingChip->setObjectName(QStringLiteral("pendingSyncChip"));
    m_pendingChip->setCursor(Qt::PointingHandCursor);
    m_pendingChip->setIcon(ShellIcon::icon(QStringLiteral("sync_problem"), 14, QColor::fromRgba(AppTheme::Color::warningInk)));
    connect(m_pendingChip, &QPushButton::clicked, this, &DesktopWorkstation::openSyncCenter);
    row->addWidget(m_pendingChip);

    // Farmer, aggregator and exporter switch to their alerts view; the agrovet's bell opens
    // the alerts as a page of their own above the shell.
    std::function<void()> onTap;
    // The empty function left for the agrovet is what tells the bell to use its own way of opening
    // the alerts.
    if (m_role != UserRole::agrovet)
        onTap = [this] { openAlerts(); };
    m_bell = HeaderAlertButton::forWorkstationHeader(m_state, std::move(onTap), m_header);
    row->addWidget(m_bell);

    // The default Colors give the red look. This button hides itself on narrow windows, so the
    // header does not handle its visibility.
    m_logout = new DesktopLogoutButton(m_state, DesktopLogoutButton::Colors{}, m_header);
    row->addWidget(m_logout);
}

// Safe to repeat: it creates no widgets itself and only sets their values from the current state,
// so calling it with nothing changed shows the same view again.
void DesktopWorkstation::refresh()
{
    const CurrentView view = currentView(m_state, m_role);
    if (m_header) {
        // With one entry there is no earlier view to return to; from the second on the button
        // appears.
        m_back->setVisible(view.historySize >= 2);
        m_title->setText(workspaceTitle(m_role, m_state.isPrimaryDryMillFacility()));
        m_section->setText(view.info.section);
        m_viewLabel->setText(view.info.label);
        const int pending = m_state.totalUnsyncedCount();
        // The chip is hidden at 0. With 3 unsynced items it reads "3 Pending Sync".
        m_pendingChip->setVisible(pending > 0);
        m_pendingChip->setText(QString::number(pending) + QStringLiteral(" Pending Sync"));
    }
    m_pane->setTitle(view.info.label);
    // The page is passed on at every refresh, whether or not the view has changed.
    m_pane->setPage(view.page);
}

// Each role has its own history in the state, so the pop must go to the one that currentView reads
// for this role.
void DesktopWorkstation::goBack()
{
    switch (m_role) {
    case UserRole::farmer:
        m_state.popFarmerDesktopView();
        break;
    case UserRole::agrovet:
        m_state.popAgrovetDesktopView();
        break;
    case UserRole::aggregator:
        m_state.popAggregatorDesktopView();
        break;
    case UserRole::exporter:
        m_state.popExporterDesktopView();
        break;
    }
}

// Opens the sync centre as a desktop view of the role, inside the pane, so the header stays in
// place.
void DesktopWorkstation::openSyncCenter()
{
    switch (m_role) {
    case UserRole::farmer:
        m_state.setFarmerDesktopView(FarmerDesktopView::syncCenter);
        break;
    case UserRole::agrovet:
        m_state.setAgrovetDesktopView(AgrovetDesktopView::syncCenter);
        break;
    case UserRole::aggregator:
        m_state.setAggregatorDesktopView(AggregatorDesktopView::syncCenter);
        break;
    case UserRole::exporter:
        // The pending chip that calls this belongs to the header, which the exporter does not
        // have.
        break;
    }
}

void DesktopWorkstation::openAlerts()
{
    switch (m_role) {
    case UserRole::farmer:
        m_state.setFarmerDesktopView(FarmerDesktopView::alerts);
        break;
    case UserRole::aggregator:
        m_state.setAggregatorDesktopView(AggregatorDesktopView::alerts);
        break;
    case UserRole::agrovet:
        // The agrovet's alerts are a route above the shell, not a desktop view, so the navigator
        // is needed; without one nothing happens.
        if (Navigator *navigator = SafeNavigation::navigatorOf(this))
            navigator->pushNamed(QStringLiteral("/alerts"));
        break;
    case UserRole::exporter:
        m_state.setExporterDesktopView(ExporterDesktopView::alerts);
        break;
    }
}
