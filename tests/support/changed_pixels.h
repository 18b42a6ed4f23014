// Checks of the areas a widget reports a new draw changes, and of draws into frames
// clipped to such areas, against real draws.
#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

#include "runtime/styles.h"
#include "support/x_test_support.h"
#include "toolkit/card_frame.h"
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

// What a draw into a clipped frame gave against a whole one: the window's pixels after
// the whole draw, and how many pixels of the clip differ after the clipped one.
struct ClipSeen {
    std::vector<unsigned long> whole;
    int wrong = 0;
    int first_x = -1, first_y = -1;  // the first of them
};

// Draws with draw() into `win` (width x height) once whole; then covers the window with
// `cover` and draws again into a frame clipped to `clip`, as a frame redrawn in place is,
// with `gc` (the widget's) clipped to it too.
template <class Draw>
ClipSeen see_clipped(Display* d, Window win, GC gc, int width, int height, Srgb background,
                     Srgb cover, std::vector<XRectangle> clip, Draw draw) {
    ClipSeen seen;
    draw();
    seen.whole = read_area(d, win, 0, 0, width, height);
    fill_rgb(d, win, cover, 0, 0, width, height);
    XSetClipRectangles(d, gc, 0, 0, clip.data(), static_cast<int>(clip.size()), Unsorted);
    xf::open_card_frame(d, win, width, height, rgb_pixel(background));
    xf::clip_card_frame(clip.data(), static_cast<int>(clip.size()));
    draw();
    xf::close_card_frame();
    XSetClipMask(d, gc, None);
    std::vector<unsigned long> clipped = read_area(d, win, 0, 0, width, height);
    for (const XRectangle& r : clip)
        for (int y = std::max<int>(r.y, 0); y < std::min(r.y + r.height, height); ++y)
            for (int x = std::max<int>(r.x, 0); x < std::min(r.x + r.width, width); ++x) {
                std::size_t i = static_cast<std::size_t>(y * width + x);
                if (clipped[i] == seen.whole[i]) continue;
                if (seen.wrong++ == 0) seen.first_x = x, seen.first_y = y;
            }
    return seen;
}

// How many pixels of the clip the whole draw set to one of `colours`: a clip that is to
// probe some drawing must hold some of it.
inline int pixels_in_clip(const ClipSeen& seen, int width, const std::vector<XRectangle>& clip,
                          const std::vector<Srgb>& colours) {
    int n = 0;
    for (const XRectangle& r : clip)
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                unsigned long p = seen.whole[static_cast<std::size_t>(y * width + x)];
                n += std::any_of(colours.begin(), colours.end(),
                                 [p](Srgb c) { return rgb_pixel(c) == p; });
            }
    return n;
}

// Rectangles of size_x x size_y every step_x and step_y pixels over (x1, y1)-(x2, y2).
inline std::vector<XRectangle> clip_grid(int size_x, int size_y, int step_x, int step_y, int x1,
                                         int y1, int x2, int y2) {
    std::vector<XRectangle> r;
    for (int y = y1; y + size_y <= y2; y += step_y)
        for (int x = x1; x + size_x <= x2; x += step_x)
            r.push_back(XRectangle{static_cast<short>(x), static_cast<short>(y),
                                   static_cast<unsigned short>(size_x),
                                   static_cast<unsigned short>(size_y)});
    return r;
}

}  // namespace testsupport
