/*
 * Keeps the header bell's badge and spoken label in step with the alerts controller and turns a
 * tap into an action. The constructor connects to the controller's changed signal and fills the
 * bell once; later changes come back through refresh. The first showing asks the controller to
 * load, and its result arrives by the same signal.
 */
#include "screens/alerts/header_alert_button.h"

#include "l10n/l10n.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "services/alerts/role_alerts_controller.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/kit/kit_first_load.h"

#include <QtCore/QPointer>

HeaderAlertButton::HeaderAlertButton(AppState &state, Colors colors, std::function<void()> onTap, QWidget *parent)
    : HeaderIconButton(QStringLiteral("bell"), colors, parent), m_state(state), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("alertBell"));
    connect(&m_state.roleAlertsController(), &RoleAlertsController::changed, this, &HeaderAlertButton::refresh);
    connect(this, &QToolButton::clicked, this, &HeaderAlertButton::onClicked);
    // The signal reports only later changes, so the present count has to be read here.
    refresh();
}

HeaderIconButton::Colors HeaderAlertButton::slateColors()
{
    Colors colors;
    colors.icon = QColor(AppTheme::Palette::slate700);
    colors.background = QColor(AppTheme::Palette::slate100);
    colors.border = QColor(AppTheme::Palette::slate200);
    return colors;
}

HeaderAlertButton *HeaderAlertButton::forWorkstationHeader(AppState &state, std::function<void()> onTap,
                                                           QWidget *parent)
{
    return new HeaderAlertButton(state, slateColors(), std::move(onTap), parent);
}

HeaderAlertSlot::Factory HeaderAlertButton::slotFactory(AppState &state)
{
    // The returned factory is used after this call has ended; it keeps a pointer to the state,
    // which must outlive it.
    AppState *target = &state;
    return [target](QWidget *parent, std::function<void()> onPress) -> QWidget * {
        if (onPress)
            return forWorkstationHeader(*target, std::move(onPress), parent);
        return new HeaderAlertButton(*target, Colors{}, {}, parent);
    };
}

void HeaderAlertButton::refresh()
{
    const RoleAlertsController &controller = m_state.roleAlertsController();
    const int count = controller.badgeCount();
    setBadgeText(controller.badgeLabel());
    // A count of 0 takes the text for no alerts; a count of 3 passes "3" into the other one.
    if (count < 1)
        setSemanticsLabel(L10n::tr(QStringLiteral("alerts_header_semantics_empty")));
    else
        setSemanticsLabel(L10n::tr(QStringLiteral("alerts_header_semantics"), {{QStringLiteral("count"), QString::number(count)}}));
}

void HeaderAlertButton::showEvent(QShowEvent *event)
{
    HeaderIconButton::showEvent(event);
    // After the first frame: a running load is left alone.
    Kit::startFirstLoad(this, m_firstShown, [this] { m_state.roleAlertsController().refresh(false); });
}

void HeaderAlertButton::onClicked()
{
    if (m_onTap) {
        m_onTap();
        return;
    }
    // Without a navigator around the bell, the tap does nothing.
    if (Navigator *navigator = SafeNavigation::navigatorOf(this))
        navigator->pushNamed(QStringLiteral("/alerts"));
}
