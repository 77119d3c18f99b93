#pragma once

#include <functional>

class QObject;
class QWidget;

namespace Kit {

// Runs `run` each time `watched` is resized, before the widget handles the resize itself, for as
// long as both `watched` and `context` (what `run` works on) exist. The event is never eaten.
void onResize(QWidget *watched, QObject *context, std::function<void()> run);
// The same, and also each time `watched` is shown.
void onResizeOrShow(QWidget *watched, QObject *context, std::function<void()> run);

} // namespace Kit
