// Rectangles by left, top and size, in which the card units render, clip and compose.
#pragma once

#include <algorithm>

namespace xf {

// A rectangle, left/top and size; in card or drawable coordinates as stated.
struct Rect {
    int x, y, w, h;
};

inline bool empty(const Rect& r) {
    return r.w <= 0 || r.h <= 0;
}

inline Rect intersect(const Rect& a, const Rect& b) {
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace xf
