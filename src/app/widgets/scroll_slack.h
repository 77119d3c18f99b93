#pragma once

class QAbstractScrollArea;
class QLayout;
class QScrollArea;

// A page a few pixels taller than its view shows a scroll bar with nothing to scroll. The
// bottom margin of `padded` (a layout inside the area's content) gives up those pixels: when
// the content with its full margin would overrun the view by at most `most` px and the
// margin is at least the overrun, the margin is shortened by the overrun; once the view
// grows the margin comes back. Anything taller scrolls as before. A page that fits the view
// once its bar is hidden shows none (the area would keep a bar it showed earlier, measuring
// the page at the narrower width the bar leaves).
namespace ScrollSlack {

void absorb(QScrollArea *area, QLayout *padded, int most = 24);

// A vertical bar `area` showed while its content was taller stays once the content fits: the
// area measures content that wraps (cards in rows, wrapped lines) at the narrower width the
// bar leaves, where it is taller again. Whenever the bar shows, the area is asked once more
// without it and keeps it only when the content does not fit the whole view.
void dropIdleBar(QAbstractScrollArea *area);

} // namespace ScrollSlack
