// The push button: press and release tracking, key activation, and its drawing.
#include "toolkit/gtk_button.h"

#include <X11/keysym.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <string>
#include <utility>

#include "toolkit/base/caches.h"
#include "toolkit/cards.h"
#include "toolkit/primitives.h"

namespace {

// Keys that activate a focused button. The keypad Enter is deliberately not one of them.
constexpr unsigned long kActivationKeys[] = {XK_Return, XK_space};

// Halves, rounding toward minus infinity also for negative values.
long long floor_half(long long v) {
    return v >= 0 ? v / 2 : -((1 - v) / 2);
}

// Left edge of text tw pixels wide: centred (an odd remainder rounds left), at least p
// from the left edge, and moved left to stay p from the right edge when there is room.
// In 64 bits, as the other edges here: the button's sides may be any ints.
long long text_left(long long x1, long long x2, long long tw, long long p) {
    long long w = x2 - x1;
    long long c = w - tw >= 0 && (w - tw) / 2 >= p ? x1 + (w - tw) / 2 : x1 + p;
    return x2 - p - tw >= x1 + p ? std::min(c, x2 - p - tw) : c;
}

// The text cut to fit inside the padding, placed by text_left, its baseline centring the
// font's ascent and descent in the height.
void draw_text(Display* display, Window window, GC gc, const SStyle& s, const std::string& text,
               int x1, int y1, int x2, int y2) {
    int p = xf::text_padding(s);  // 2 with rounded drawing off
    long long room = static_cast<long long>(x2) - x1 - 2LL * p;
    std::string t = xf::fit_text(s, text, static_cast<int>(std::min<long long>(room, INT_MAX)));
    if (t.empty()) return;
    XSetFont(display, gc, s.font->fid);
    XSetForeground(display, gc, s.fg);
    int tw = xf::text_width_cached(s.font, t);
    long long baseline =
        y1 + floor_half(static_cast<long long>(y2) - y1 + s.font->ascent - s.font->descent);
    xf::send_text(display, window, gc, s.font, text_left(x1, x2, tw, p), baseline, t);
}

}  // namespace

GtkButton::GtkButton(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles,
                     int x, int y, int width, int height)
    : display(display),
      screen(screen),
      window(window),
      gc(gc),
      styles(styles),
      x1(x),
      y1(y),
      x2(xf::far_edge(x, width)),
      y2(xf::far_edge(y, height)) {}

bool GtkButton::on_button_press(int x, int y, unsigned button) {
    if (!visible || !xf::widget_contains(x, y, x1, y1, x2, y2)) return false;
    if (!enabled || button != 1) return false;
    focused = true;
    pressed = true;
    return true;
}

bool GtkButton::on_button_release(int x, int y, unsigned button) {
    if (!pressed || button != 1) return false;
    pressed = false;
    // The release ends the press wherever it happens; only one on the button clicks.
    if (!visible || !xf::widget_contains(x, y, x1, y1, x2, y2)) return true;
    if (on_click) on_click();
    return true;
}

bool GtkButton::on_key(unsigned long keysym, const char* /*text*/) {
    if (!focused || !enabled) return false;
    if (std::find(std::begin(kActivationKeys), std::end(kActivationKeys), keysym) ==
        std::end(kActivationKeys))
        return false;
    if (on_click) on_click();
    return true;
}

void GtkButton::draw() {
    if (!visible || !styles) return;
    SStyle s = styles->resolve(style_name);
    if (!enabled) xf::set_text_color(s, *styles, disabled_fg);
    if (pressed) {
        std::swap(s.bg, s.bg_active);
        s.bg_rgb = s.bg_active_rgb;  // so that a card is shaded from the pressed colour too
    }
    xf::draw_polished_control(display, window, gc, s, x1, y1, x2, y2);
    if (s.font && !text.empty()) draw_text(display, window, gc, s, text, x1, y1, x2, y2);
    // A button smaller than the frame gets none: Xlib would take the negative size as a
    // huge unsigned one. The frame's edges are pinned to the X coordinate space, past which
    // no drawable reaches.
    const long long w = static_cast<long long>(x2) - x1, h = static_cast<long long>(y2) - y1;
    if (focused && w >= 6 && h >= 6) {
        const int left = xf::pin_coordinate(x1 + 3LL), right = xf::pin_coordinate(x2 - 3LL);
        const int top = xf::pin_coordinate(y1 + 3LL), bottom = xf::pin_coordinate(y2 - 3LL);
        XSetForeground(display, gc, s.border);
        XDrawRectangle(display, window, gc, left, top, static_cast<unsigned>(right - left),
                       static_cast<unsigned>(bottom - top));
    }
    xf::flush_drawing(display, window);
}
