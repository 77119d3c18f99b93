#pragma once

#include <functional>

class QObject;
class QWidget;

// The system back gesture of a screen on a desktop: the Back key, the platform's Back
// shortcut (Alt+Left), Escape, the mouse's back button over the screen, and Backspace
// while the focus is not in a text field (a text field keeps Backspace for itself). Each runs
// `onBack` once. The returned object lives as long as the screen.
namespace SystemBack {

QObject *install(QWidget *screen, std::function<void()> onBack);

} // namespace SystemBack
