// Checks of the areas a widget reports a new draw changes, against two real draws.
#pragma once

#include <algorithm>
#include <vector>

#include "runtime/styles.h"
#include "toolkit/widget.h"

namespace testsupport {

// The pixels that differ between the reads `before` and `after` of the area at (x, y),
// `width` wide, and lie in none of `boxes`; `first` receives the first such pixel's
// offset in the reads, or -1.
inline int changed_outside(const std::vector<unsigned long>& before,
                           const std::vector<unsigned long>& after, int x, int y, int width,
                           const std::vector<xf::Box>& boxes, int* first = nullptr) {
    int outside = 0;
    if (first) *first = -1;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (before[i] == after[i]) continue;
        int px = x + static_cast<int>(i) % width, py = y + static_cast<int>(i) / width;
        bool in = std::any_of(boxes.begin(), boxes.end(), [px, py](const xf::Box& r) {
            return px >= r.x1 && px < r.x2 && py >= r.y1 && py < r.y2;
        });
        if (in) continue;
        if (first && *first < 0) *first = static_cast<int>(i);
        ++outside;
    }
    return outside;
}

// What one change of a widget gave: whether it reported its changed areas against a copy
// from before, those areas, and the checked area's pixels after the draw before the
// change and after a draw with it (both empty when it did not report).
struct ChangeSeen {
    bool reported = false;
    std::vector<xf::Box> boxes;
    std::vector<unsigned long> before, after;
};

// Draws w with draw(w), reads the checked area with read(), copies w and applies
// change(w); then asks w for its changed areas against the copy in its style from
// `styles`, and when it reports them draws and reads again.
template <class W, class Change, class Draw, class Read>
ChangeSeen see_change(W& w, Change change, SStyle_Manager& styles, Draw draw, Read read) {
    ChangeSeen seen;
    draw(w);
    const W was = w;
    std::vector<unsigned long> before = read();
    change(w);
    seen.reported = w.changed_areas(was, styles.resolve(w.style_name), seen.boxes);
    if (!seen.reported) return seen;
    seen.before = std::move(before);
    draw(w);
    seen.after = read();
    return seen;
}

// The pixels the boxes cover, counted once per box.
inline long box_pixels(const std::vector<xf::Box>& boxes) {
    long n = 0;
    for (const xf::Box& r : boxes) n += static_cast<long>(r.x2 - r.x1) * (r.y2 - r.y1);
    return n;
}

}  // namespace testsupport
