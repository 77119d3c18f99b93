/*
 * Turns a physical work area and a DPI into a logical window rectangle, and a logical rectangle
 * back into physical pixels, both through the same scale of DPI / 96.
 */
#include "window_placement.h"

#include <algorithm>

namespace {

double scaleFor(unsigned dpi)
{
    return dpi == 0 ? 1.0 : double(dpi) / 96.0;
}

} // namespace

WindowPlacement computeWindowPlacement(std::optional<WorkArea> workArea, unsigned dpi)
{
    const double scale = scaleFor(dpi);
    const WorkArea area = workArea.value_or(WorkArea{0, 0, 1280, 720});

    const double logicalWidth = area.width / scale;
    const double logicalHeight = area.height / scale;

    // The cap applies after the 90 % and before the conversion, which truncates.
    const auto width = static_cast<unsigned>(std::min(logicalWidth * 0.9, 1280.0));
    // A 1366 x 728 area at 96 DPI gives 1229.4 x 655.2, cut to 1229 x 655; the margins 68.5 and
    // 36.5 then place the window at (68, 36).
    const auto height = static_cast<unsigned>(std::min(logicalHeight * 0.9, 720.0));

    // Centred using the already truncated size.
    const auto x = static_cast<int>(std::max((logicalWidth - width) * 0.5 + area.left / scale, 0.0));
    const auto y = static_cast<int>(std::max((logicalHeight - height) * 0.5 + area.top / scale, 0.0));
    return {x, y, width, height};
}

WindowPlacement toPhysical(const WindowPlacement &logical, unsigned dpi)
{
    const double scale = scaleFor(dpi);
    return {static_cast<int>(logical.x * scale), static_cast<int>(logical.y * scale),
            static_cast<unsigned>(logical.width * scale), static_cast<unsigned>(logical.height * scale)};
}
