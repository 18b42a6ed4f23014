// Checks drawn text against a reference drawn straight with Xlib: the "ink" of an area is
// the set of pixels of exactly the text colour, which core fonts draw without blending.
#pragma once

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/x_test_support.h"

namespace testsupport {

// One row-major flag per pixel of the area: the pixel is exactly `color`.
struct Ink {
    int width = 0, height = 0;
    std::vector<bool> on;
};

inline Ink read_ink(Display* d, Drawable dr, Srgb color, int x, int y, int w, int h) {
    Ink ink{w, h, {}};
    for (unsigned long p : read_area(d, dr, x, y, w, h)) ink.on.push_back(pixel_rgb(p) == color);
    return ink;
}

// The bounding box and count of the ink, for failure messages.
inline std::string describe(const Ink& ink) {
    int l = ink.width, t = ink.height, r = -1, b = -1, n = 0;
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x) {
            if (!ink.on[static_cast<std::size_t>(y * ink.width + x)]) continue;
            ++n;
            l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        }
    std::ostringstream os;
    if (n == 0)
        os << "no ink";
    else
        os << n << " pixels in x " << l << ".." << r << ", y " << t << ".." << b;
    return os.str();
}

// A string to draw in the reference, at its left edge x and baseline y.
struct Placed {
    std::string text;
    int x, baseline;
};

// Draws the strings with the font in `color` on `dr` through a private GC.
inline void draw_reference(Display* d, Drawable dr, XFontStruct* font, Srgb color,
                           const std::vector<Placed>& strings) {
    GC gc = XCreateGC(d, dr, 0, nullptr);
    XSetFont(d, gc, font->fid);
    XSetForeground(d, gc, rgb_pixel(color));
    for (const Placed& s : strings)
        XDrawString(d, dr, gc, s.x, s.baseline, s.text.data(), static_cast<int>(s.text.size()));
    XFreeGC(d, gc);
    XSync(d, False);
}

inline ::testing::AssertionResult same_ink(const Ink& drawn, const Ink& expected) {
    if (drawn.on == expected.on) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "drawn: " << describe(drawn) << "; expected: " << describe(expected);
}

}  // namespace testsupport
