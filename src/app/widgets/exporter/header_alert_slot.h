#pragma once

#include <functional>

class QWidget;

// Where the exporter headers put the role alerts' header button (the bell with its
// unread badge). The alerts area installs the factory; until then the slot is empty.
namespace HeaderAlertSlot {

// Builds the button under `parent`; `onPress` empty means the button's own action (open
// the alerts screen as a page).
using Factory = std::function<QWidget *(QWidget *parent, std::function<void()> onPress)>;
Factory &factory();

// The button, or an empty slot widget; either way named "headerAlertSlot".
QWidget *make(QWidget *parent, std::function<void()> onPress = {});

} // namespace HeaderAlertSlot
