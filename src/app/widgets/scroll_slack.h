#pragma once

class QLayout;
class QScrollArea;

// A page a few pixels taller than its view shows a scroll bar with nothing to scroll. The
// bottom margin of `padded` (a layout inside the area's content) gives up those pixels: when
// the content with its full margin would overrun the view by at most `most` px and the
// margin is at least the overrun, the margin is shortened by the overrun; once the view
// grows the margin comes back. Anything taller scrolls as before.
namespace ScrollSlack {

void absorb(QScrollArea *area, QLayout *padded, int most = 24);

} // namespace ScrollSlack
