// Cards: the toolkit's rounded, shaded shapes, drawn over a drawable or declined for a flat one.
#pragma once

#include <X11/Xlib.h>

#include "toolkit/base/srgb.h"

namespace xf {

// --- The X coordinate space --------------------------------------------------------------
// Xlib sends coordinates and sizes as 16-bit numbers, so no drawable reaches past 32767
// either way. Shapes whose callers' sizes may be anything are pinned to this range before
// their geometry is worked out: what lies beyond it shows on no drawable.
inline constexpr int kCoordinateLimit = 32767;
// v clamped to -kCoordinateLimit .. kCoordinateLimit.
inline int pin_coordinate(long long v) {
    return static_cast<int>(v < -kCoordinateLimit  ? -kCoordinateLimit
                            : v > kCoordinateLimit ? kCoordinateLimit
                                                   : v);
}

// --- Drawing -------------------------------------------------------------------------------
// Blends the card for (x1, y1)-(x2, y2) over what the drawable shows. Returns false when
// the caller must draw a flat shape instead: a side of 2 pixels or less, a display without
// 24-bit true colour, a drawable whose geometry cannot be read. A card entirely outside
// the drawable draws nothing and returns true. When the area cannot be read back (an
// unmapped window, an area past the screen) the opaque card over the backdrop is put.
bool draw_card(Display* display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2,
               int radius, Srgb top, Srgb bottom, Srgb border, double strength,
               const Srgb* backdrop);

}  // namespace xf
