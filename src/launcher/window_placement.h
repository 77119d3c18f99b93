#pragma once

#include <optional>

// Where the top-level window opens: 90 % of the primary screen's work area in logical
// pixels, at most 1280 x 720, centred on the work area and never at a negative position.
struct WorkArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct WindowPlacement {
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;

    bool operator==(const WindowPlacement &) const = default;
};

// `workArea` is in physical pixels; nullopt when it cannot be read (1280 x 720 at (0, 0)
// is used then). `dpi` is the screen's DPI, 96 meaning 100 %; 0 counts as 96.
WindowPlacement computeWindowPlacement(std::optional<WorkArea> workArea, unsigned dpi);

// The physical rectangle a logical placement is created with on a screen of `dpi`.
WindowPlacement toPhysical(const WindowPlacement &logical, unsigned dpi);
