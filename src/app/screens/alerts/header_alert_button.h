#pragma once

#include "widgets/exporter/header_alert_slot.h"
#include "theme/palette.h"
#include "widgets/role_alerts/header_icon_button.h"

#include <functional>

class AppState;

// The bell with the unread badge in the workstation headers. It renders from the state's
// alerts controller (made on first use) and follows every change of it; after its first
// frame it asks for a refresh without force. Tapping runs `onTap` when one is given, else
// opens the alerts screen as a page.
class HeaderAlertButton : public HeaderIconButton
{
    Q_OBJECT
public:
    HeaderAlertButton(AppState &state, Colors colors, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    // The one-line way for a header: slate colours (icon slate700 on slate100, border
    // slate200), named "alertBell"; `onTap` switches the host to its alerts view (empty: the
    // alerts page).
    static HeaderAlertButton *forWorkstationHeader(AppState &state, std::function<void()> onTap, QWidget *parent);
    static Colors slateColors();
    // What the exporter headers' alert slot builds. With a press action the bell sits in the
    // workstation's white bar (slate colours, the action switches the pane to its alerts
    // view); without one it sits on the green home header (the light default colours) and
    // opens the alerts page.
    static HeaderAlertSlot::Factory slotFactory(AppState &state);

    // Reads the controller again (the controller's changes call it).
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onClicked();

    AppState &m_state;
    std::function<void()> m_onTap;
    bool m_firstShown = false;
};
