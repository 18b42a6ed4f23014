// Drawing primitives: card or flat shapes, radii, hit test and text fitting.
#include "toolkit/primitives.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "toolkit/base/caches.h"
#include "toolkit/base/design.h"
#include "toolkit/card_frame.h"
#include "toolkit/cards.h"
#include "toolkit/widget.h"

namespace xf {

// One record serves the whole process and holds the latest fill only: fill_rounded_rect overwrites
// it, and draw_rounded_outline reads it to learn whether a card already covers the same rectangle.
// An outline must therefore follow its own fill before another fill happens.
RoundedFillRect& rounded_fill_rect() {
    static RoundedFillRect record;
    return record;
}

// Tells the caller of draw_shell whether the last shell came out as a card; each draw_shell call
// resets it, so read it before the next one.
bool& shell_rounded_flag() {
    static bool flag = false;
    return flag;
}

bool rounded_enabled() {
    return design_ref().active && !rounded_switched_off();
}

// The larger of the theme's radius and base, capped at 40, is scaled and then held to half the
// shorter side. With base_radius 10, base 14 and a small scale of 0.5, a 100 x 24 box gets 14 *
// 0.5 = 7, under its limit of 12. A negative size ends as 0.
int radius_for(int width, int height, int base) {
    const DesignTokens& t = design_ref();
    int r = std::min(std::max(t.base_radius, base), 40);
    double factor = height >= 90 || width >= 300 ? t.radius_scale_large : t.radius_scale_small;
    int e = static_cast<int>(std::lround(r * factor));
    return std::max(0, std::min(e, std::min(width, height) / 2));
}

namespace {

// The coordinate of the inner rectangle (lo + l .. hi - l) nearest to p.
long long clamp_inner(long long p, long long lo, long long hi, long long l) {
    return p < lo + l ? lo + l : p < hi - l ? p : hi - l;
}

}  // namespace

// In 64 bits: the rectangle's sides may be any ints, and so the point's distance from the
// inner rectangle.
bool rounded_contains(int px, int py, int x1, int y1, int x2, int y2, int radius) {
    if (px < x1 || px > x2 || py < y1 || py > y2) return false;
    if (!rounded_enabled()) return true;
    if (radius <= 0) return true;
    const long long l = std::min<long long>(radius, std::min(0LL + x2 - x1, 0LL + y2 - y1) >> 1);
    const long long dx = px - clamp_inner(px, x1, x2, l), dy = py - clamp_inner(py, y1, y2, l);
    return l * l >= dx * dx + dy * dy;
}

// Moves c toward 255 by the share t: 100 at 0.2 becomes 131. Nothing clamps the result, so t has
// to lie in 0..1 to keep a channel within 0..255.
int lighten_channel(int c, double t) {
    return static_cast<int>(std::lround((255 - c) * t + c));
}
int darken_channel(int c, double s) {
    return static_cast<int>(std::lround((-c) * s + c));
}

Srgb lighten(Srgb c, double t) {
    return Srgb{lighten_channel(c.r, t), lighten_channel(c.g, t), lighten_channel(c.b, t)};
}

Srgb darken(Srgb c, double s) {
    return Srgb{darken_channel(c.r, s), darken_channel(c.g, s), darken_channel(c.b, s)};
}

// Without a font the 0 leaves the theme's base radius to decide in radius_for.
int font_height(const SStyle& style) {
    return style.font ? style.font->ascent + style.font->descent : 0;
}

namespace {

// Xlib's angles are 64ths of a degree.
constexpr int kQuarter = 90 * 64;

// The corners of a 2r x 2r arc box for each quarter, with the arc's start angle.
struct Corner {
    bool right, bottom;
    // X counts angles counterclockwise from three o'clock, which is why the top right quarter
    // starts at 0.
    int start;
};
// right  bottom  start
constexpr Corner kCorners[] = {
    {false, false, 1 * kQuarter},  // top left
    {true, false, 0},              // top right
    {true, true, 3 * kQuarter},    // bottom right
    {false, true, 2 * kQuarter},   // bottom left
};

using ArcFn = int (*)(Display*, Drawable, GC, int, int, unsigned, unsigned, int, int);

// Xlib puts coordinates into 16 bits of the wire, and sizes into 16 unsigned ones.
bool on_the_wire(long long v) {
    return v >= SHRT_MIN && v <= SHRT_MAX;
}
int wire_coordinate(long long v) {
    return static_cast<int>(std::clamp<long long>(v, SHRT_MIN, SHRT_MAX));
}

// On rectangles pinned to the coordinate space, an arc whose box the wire cannot carry lies
// wholly off every drawable, unless its radius were past 16383, which no style's is: such
// an arc is left out.
void corner_arcs(Display* d, Drawable dr, GC gc, ArcFn arc, int x1, int y1, int x2, int y2, int r) {
    const long long size = 2LL * r;
    if (size > USHRT_MAX) return;
    for (const Corner& c : kCorners) {
        const long long x = c.right ? x2 - size : x1, y = c.bottom ? y2 - size : y1;
        if (!on_the_wire(x) || !on_the_wire(y)) continue;
        arc(d, dr, gc, static_cast<int>(x), static_cast<int>(y), static_cast<unsigned>(size),
            static_cast<unsigned>(size), c.start, kQuarter);
    }
}

// A line along an axis, its ends pinned to the wire: where any drawable lies it sets the
// pixels of the line it stands for.
void axis_line(Display* d, Drawable dr, GC gc, long long xa, long long ya, long long xb,
               long long yb) {
    XDrawLine(d, dr, gc, wire_coordinate(xa), wire_coordinate(ya), wire_coordinate(xb),
              wire_coordinate(yb));
}

// A negative size would reach the server as a huge unsigned one; such a box is empty.
void fill_box(Display* d, Drawable dr, GC gc, int x, int y, int w, int h) {
    if (w > 0 && h > 0)
        XFillRectangle(d, dr, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

// False means no card was drawn, and the caller has to paint the shape another way.
bool card_for_style(Display* d, Drawable dr, GC gc, const SStyle& s, int x1, int y1, int x2, int y2,
                    int radius, double strength) {
    const DesignTokens& t = design_ref();
    return draw_card(d, dr, gc, x1, y1, x2, y2, radius, lighten(s.bg_rgb, t.tint),
                     darken(s.bg_rgb, t.shade), s.border_rgb, strength, nullptr);
}

// The card's shades are computed from bg_rgb and border_rgb, so a style carrying only pixel values
// has to be drawn flat.
bool card_wanted(const SStyle& s) {
    return s.has_rgb && rounded_enabled();
}

// Pinned to the X coordinate space, a rectangle's arithmetic below cannot overflow, and
// what the pin cuts off shows on no drawable.
void pin(int& x1, int& y1, int& x2, int& y2) {
    x1 = pin_coordinate(x1);
    y1 = pin_coordinate(y1);
    x2 = pin_coordinate(x2);
    y2 = pin_coordinate(y2);
}

}  // namespace

void fill_rounded_rect(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1,
                       int y1, int x2, int y2) {
    pin(x1, y1, x2, y2);
    int w = x2 - x1, h = y2 - y1;
    RoundedFillRect& record = rounded_fill_rect();
    record = RoundedFillRect{false, x1, y1, x2, y2};
    if (card_wanted(style) && card_for_style(display, drawable, gc, style, x1, y1, x2, y2,
                                             radius_for(w, h, font_height(style)), 0.5)) {
        record.card = true;
        return;
    }
    XSetForeground(display, gc, style.bg);
    // The corner arcs reach one pixel past the box.
    if (!frame_clip_meets(drawable, x1, y1, x2 + 1, y2 + 1)) return;
    int r = style.radius;
    if (r > 0 && 2LL * r < std::min(w, h)) {
        fill_box(display, drawable, gc, x1 + r, y1, w - 2 * r, h);
        fill_box(display, drawable, gc, x1, y1 + r, w, h - 2 * r);
        corner_arcs(display, drawable, gc, XFillArc, x1, y1, x2, y2, r);
        return;
    }
    fill_box(display, drawable, gc, x1, y1, w, h);
}

void draw_rounded_outline(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1,
                          int y1, int x2, int y2) {
    pin(x1, y1, x2, y2);
    RoundedFillRect& record = rounded_fill_rect();
    bool after_card =
        record.card && record.x1 == x1 && record.y1 == y1 && record.x2 == x2 && record.y2 == y2;
    record.card = false;
    // The card's one-pixel ring already stands in for a thin outline.
    if (after_card && style.border_width < 2) return;

    // A card drawn later over the outline reads it back. A line no wider than the
    // coordinate space reaches this far round the rectangle.
    const long long spread = std::clamp(style.border_width, 1, 2 * kCoordinateLimit);
    const int left = pin_coordinate(x1 - spread), top = pin_coordinate(y1 - spread);
    const int right = pin_coordinate(x2 + spread + 1), bottom = pin_coordinate(y2 + spread + 1);
    note_drawn(drawable, left, top, right, bottom);
    XSetForeground(display, gc, style.border);
    XGCValues values;
    values.line_width = style.border_width;
    XChangeGC(display, gc, GCLineWidth, &values);
    if (!frame_clip_meets(drawable, left, top, right, bottom)) return;
    const long long r = style.radius;
    if (r <= 0) {
        int w = x2 - x1, h = y2 - y1;
        if (w >= 0 && h >= 0)
            XDrawRectangle(display, drawable, gc, x1, y1, static_cast<unsigned>(w),
                           static_cast<unsigned>(h));
        return;
    }
    axis_line(display, drawable, gc, x1 + r, y1, x2 - r, y1);
    axis_line(display, drawable, gc, x2, y1 + r, x2, y2 - r);
    axis_line(display, drawable, gc, x1, y1 + r, x1, y2 - r);
    axis_line(display, drawable, gc, x1 + r, y2, x2 - r, y2);
    corner_arcs(display, drawable, gc, XDrawArc, x1, y1, x2, y2, style.radius);
}

void draw_polished(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1, int y1,
                   int x2, int y2) {
    pin(x1, y1, x2, y2);
    if (card_wanted(style) && card_for_style(display, drawable, gc, style, x1, y1, x2, y2,
                                             radius_for(x2 - x1, y2 - y1, font_height(style)), 1.0))
        return;
    // This fill tries a card again at strength 0.5. If it gets one, the record makes the outline
    // below drop a thin border, so the order matters.
    fill_rounded_rect(display, drawable, gc, style, x1, y1, x2, y2);
    draw_rounded_outline(display, drawable, gc, style, x1, y1, x2, y2);
}

void draw_polished_control(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1,
                           int y1, int x2, int y2) {
    pin(x1, y1, x2, y2);
    if (card_wanted(style)) {
        const DesignTokens& t = design_ref();
        // Unlike radius_for, the small scale applies at any size, so a control 300 or more wide
        // keeps the corners of a narrow one.
        int r = static_cast<int>(std::lround(
            std::min(std::max(t.base_radius, font_height(style)), 40) * t.radius_scale_small));
        // std::clamp needs its upper bound to be no less than the lower; the inner max ensures
        // that for an inverted rectangle.
        r = std::clamp(r, 0, std::max(0, std::min(x2 - x1, y2 - y1) / 2));
        if (card_for_style(display, drawable, gc, style, x1, y1, x2, y2, r, 1.0)) return;
    }
    fill_rounded_rect(display, drawable, gc, style, x1, y1, x2, y2);
    draw_rounded_outline(display, drawable, gc, style, x1, y1, x2, y2);
}

void draw_shell(Display* display, Drawable drawable, GC gc, const SStyle& style, Srgb color,
                bool use_card, double strength, int x1, int y1, int x2, int y2, bool adopt) {
    pin(x1, y1, x2, y2);
    bool& flag = shell_rounded_flag();
    flag = false;
    if (use_card && rounded_enabled()) {
        const DesignTokens& t = design_ref();
        // With adopt, exact white gives way to the style's background; any other colour is kept.
        if (adopt && style.has_rgb && color == Srgb{255, 255, 255}) color = style.bg_rgb;
        Srgb border = style.has_rgb ? style.border_rgb : darken(color, 0.22);
        int r = radius_for(x2 - x1, y2 - y1, font_height(style));
        if (draw_card(display, drawable, gc, x1, y1, x2, y2, r, lighten(color, t.tint),
                      darken(color, t.shade), border, strength, nullptr)) {
            flag = true;
            return;
        }
    }
    // The flat path uses the foreground already in the GC; color affects only the card, so the
    // caller sets the foreground beforehand.
    fill_box(display, drawable, gc, x1, y1, x2 - x1, y2 - y1);
}

// The whole text and "..." are measured through the cache, as every drawn string is; the
// prefixes tried on the way to the cut are not, since they are never drawn.
std::string fit_text(const SStyle& style, const std::string& text, int max_width) {
    if (max_width <= 0) return "";
    if (text_width_cached(style.font, text) <= max_width) return text;
    // When even the dots are too wide, the text is cut without them. In a font 6 pixels per
    // character, "..." takes 18, so a width of 12 leaves two plain characters, while 30 leaves two
    // followed by the dots.
    if (text_width_cached(style.font, "...") > max_width)
        return text.substr(0, fitting_prefix(style.font, text, text.size(), "", max_width));
    std::size_t n = fitting_prefix(style.font, text, text.size(), "...", max_width);
    return text.substr(0, n) + "...";
}

}  // namespace xf
