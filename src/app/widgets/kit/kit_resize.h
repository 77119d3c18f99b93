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
// Runs `relayout` after a resize of `watched` that changes what `arrangement` answers: the
// arrangement its width calls for (wide or narrow, side by side or stacked, a column count).
// A page built this way is rebuilt when its arrangement changes, not at every pixel of a
// window drag. The answer at the call is the first one compared against; the watch ends
// with `watched`.
void onArrangementChange(QWidget *watched, std::function<int()> arrangement, std::function<void()> relayout);

} // namespace Kit
