/*
 * Shows one exporter view at a time in a pane under a breadcrumb bar and follows AppState in doing
 * so. The pane changes when AppState::changed reaches onStateChanged and the view there differs
 * from the one shown; a new navigator is then built. Moves within a view come from that
 * navigator's routeChanged signal through syncInnerStack. Both paths end in refreshBar, which
 * decides whether the back button is visible.
 */
#include "screens/exporter/exporter_desktop_workstation.h"

#include "navigation/navigator.h"
#include "screens/exporter/exporter_page_opening.h"
#include "screens/shell/desktop_logout_button.h"
#include "services/app_state.h"
#include "services/exporter/exporter_desktop_navigation.h"
#include "theme/palette.h"
#include "widgets/exporter/exporter_desktop_pane_scope.h"
#include "widgets/exporter/header_alert_slot.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace {

QLabel *breadcrumbChevron(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(ShellIcon::pixmap(QStringLiteral("chevron_right"), 16, QColor(AppTheme::Palette::slate400)));
    return label;
}

// The values the root page of a view is built with.
QVariantMap rootValuesOf(ExporterDesktopView view)
{
    QVariantMap values;
    // The alerts sit inside the pane, under the breadcrumb, without an app bar (and its back
    // arrow) of their own: the alerts page is built embedded.
    if (view == ExporterDesktopView::alerts)
        values.insert(QStringLiteral("embedded"), true);
    return values;
}

} // namespace

// The state is held by reference and has to outlive this widget. The view shown at the start is
// read from it, so the first pane needs no change signal.
ExporterDesktopWorkstation::ExporterDesktopWorkstation(AppState &state, SelectView onSelectView, QWidget *parent)
    : QWidget(parent), m_state(state), m_onSelectView(std::move(onSelectView)), m_shownView(state.exporterDesktopView)
{
    setObjectName(QStringLiteral("exporterDesktopWorkstation"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    // The order matters: buildBar puts the bar at the top of the column made just above, and
    // creates the button and labels that refreshBar uses further down.
    buildBar();
    m_scope = new ExporterDesktopPaneScope(nullptr, this);
    column->addWidget(m_scope, 1);
    buildPane();
    refreshBar();
    connect(&m_state, &AppState::changed, this, &ExporterDesktopWorkstation::onStateChanged);
}

void ExporterDesktopWorkstation::buildBar()
{
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("exporterWorkstationBar"));
    bar->setFixedHeight(kBarHeight);
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(AppTheme::sheet(QStringLiteral("#exporterWorkstationBar { background: %white; border-bottom: 1px solid %slate200; }")));
    auto *row = Kit::row(bar, {12, 0, 12, 0}, 8);

    m_back = new QToolButton(bar);
    m_back->setObjectName(QStringLiteral("exporterWorkstationBack"));
    m_back->setToolTip(QStringLiteral("Go back"));
    m_back->setAutoRaise(true);
    m_back->setIcon(ShellIcon::icon(QStringLiteral("arrow_back"), 18, QColor(AppTheme::Palette::slate800)));
    m_back->setIconSize(QSize(18, 18));
    connect(m_back, &QToolButton::clicked, this, &ExporterDesktopWorkstation::handleBack);
    row->addWidget(m_back);

    QLabel *root = Kit::text(QStringLiteral("Export warehouse"), {14, 400, QColor(AppTheme::Palette::slate700)}, bar,
                             Kit::TextLook::bodyLine);
    root->setObjectName(QStringLiteral("exporterBreadcrumbRoot"));
    row->addWidget(root);
    row->addWidget(breadcrumbChevron(bar));
    m_section =
        Kit::text(QString(), {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, bar, Kit::TextLook::bodyLine);
    m_section->setObjectName(QStringLiteral("exporterBreadcrumbSection"));
    row->addWidget(m_section);
    row->addWidget(breadcrumbChevron(bar));
    m_title = Kit::text(QString(), {14, 700}, bar, Kit::TextLook::bodyLine);
    m_title->setObjectName(QStringLiteral("exporterBreadcrumbTitle"));
    row->addWidget(m_title);
    row->addStretch(1);

    // The alerts open inside the pane rather than as a page of their own.
    auto openAlerts = [this] {
        if (m_onSelectView)
            m_onSelectView(ExporterDesktopView::alerts);
    };
    row->addWidget(HeaderAlertSlot::make(bar, openAlerts));
    row->addWidget(new DesktopLogoutButton(m_state, DesktopLogoutButton::Colors{}, bar));
    // Relies on the constructor having installed the vertical column already, as layout() would
    // otherwise be null.
    static_cast<QVBoxLayout *>(layout())->addWidget(bar);
}

// Starts the view in m_shownView from its root page, so that member has to be set before the call.
void ExporterDesktopWorkstation::buildPane()
{
    // A navigator of its own per view: the pages pushed in a view leave with it.
    auto *navigator = new Navigator;
    navigator->setObjectName(QStringLiteral("exporterPaneNavigator"));
    navigator->setProperty("exporterView", int(m_shownView));
    m_scope->setChild(navigator);
    // A local copy for the page builder, which then depends neither on this widget nor on a later
    // change of m_shownView.
    const ExporterDesktopView view = m_shownView;
    navigator->pushPage(kRootPageName, [view](QWidget *parent) {
        return ExporterPageOpening::buildPageOfClass(ExporterDesktopViews::screenClass(view), rootValuesOf(view), parent);
    });
    m_paneNavigator = navigator;
    // The root page is pushed before the connection below exists, so its signal does not arrive
    // here and the flag is set by hand.
    m_innerCanGoBack = false;
    // ExporterNavStackObserver: every push, pop or replacement reaches syncInnerStack.
    QPointer<Navigator> observed(navigator);
    connect(navigator, &Navigator::routeChanged, this, [this, observed] {
        if (observed)
            syncInnerStack(observed);
    });
}

// The bar is refreshed just when the answer flips: a push from the root page shows the back
// button, while a further push changes nothing.
void ExporterDesktopWorkstation::syncInnerStack(Navigator *navigator)
{
    m_paneNavigator = navigator;
    const bool canGoBack = navigator && navigator->canPop();
    if (canGoBack != m_innerCanGoBack) {
        m_innerCanGoBack = canGoBack;
        refreshBar();
    }
}

// With one page pushed over the root, the first press removes that page and the next one goes back
// in the view history.
void ExporterDesktopWorkstation::handleBack()
{
    if (m_paneNavigator && m_paneNavigator->canPop()) {
        m_paneNavigator->pop();
        return;
    }
    m_state.popExporterDesktopView();
}

void ExporterDesktopWorkstation::onStateChanged()
{
    // The signal can arrive without a change of view. The comparison then keeps the navigator and
    // the pages pushed in it.
    if (m_state.exporterDesktopView != m_shownView) {
        m_shownView = m_state.exporterDesktopView;
        m_paneNavigator = nullptr;
        m_innerCanGoBack = false;
        buildPane();
    }
    // Done even when the view is the same, because the length of the history also decides whether
    // the back button shows.
    refreshBar();
}

// A history of a single entry is not enough; the button then shows only if the pane has an inner
// page to leave.
bool ExporterDesktopWorkstation::backShown() const
{
    return m_state.exporterDesktopHistory.size() >= 2 || m_innerCanGoBack;
}

QString ExporterDesktopWorkstation::breadcrumbSection() const
{
    return m_section->text();
}

QString ExporterDesktopWorkstation::breadcrumbTitle() const
{
    return m_title->text();
}

// Section and title come from the view alone, so pages pushed inside the pane leave the breadcrumb
// as it is.
void ExporterDesktopWorkstation::refreshBar()
{
    m_back->setVisible(backShown());
    m_section->setText(ExporterDesktopViews::section(m_shownView));
    m_title->setText(ExporterDesktopViews::title(m_shownView));
}
