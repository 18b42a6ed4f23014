// Shared widget helpers.
#include "toolkit/widget.h"

#include <algorithm>
#include <cmath>

#include "toolkit/caches.h"
#include "toolkit/cards.h"
#include "toolkit/design.h"
#include "toolkit/primitives.h"

namespace xf {

bool widget_contains(int x, int y, int x1, int y1, int x2, int y2) {
    return rounded_contains(x, y, x1, y1, x2, y2, radius_for(x2 - x1, y2 - y1, 0));
}

int text_padding(const SStyle& style) {
    if (!rounded_enabled()) return 2;
    const DesignTokens& t = design_ref();
    double base = std::min(std::max(t.base_radius, font_height(style)), 40);
    return std::max(2, static_cast<int>(std::lround(base * t.pad_scale)));
}

void set_text_color(SStyle& style, const SStyle_Manager& styles, Srgb color) {
    style.fg = alloc_color_cached(styles.display, styles.screen, color.r, color.g, color.b);
    style.fg_rgb = color;
    style.has_rgb = true;
}

void flush_drawing(Display* display, Drawable drawable) {
    if (!card_frame_open_for(drawable)) XFlush(display);
}

void add_box(std::vector<Box>& out, const Box& b) {
    if (b.x2 > b.x1 && b.y2 > b.y1) out.push_back(b);
}

Box text_ink_bound(const XFontStruct* font, std::size_t length, int x, int baseline) {
    if (!font || length == 0) return Box{x, baseline, x, baseline};
    const XCharStruct& lo = font->min_bounds;
    const XCharStruct& hi = font->max_bounds;
    int reach = std::max({static_cast<int>(hi.width), static_cast<int>(hi.rbearing), 0});
    // Any length: the right edge is pinned far beyond every drawable instead of overflowing.
    long long right = std::min<long long>(x + static_cast<long long>(std::min<std::size_t>(length, 1u << 20)) * reach,
                                          1 << 24);
    return Box{x + std::min(0, static_cast<int>(lo.lbearing)), baseline - hi.ascent,
               static_cast<int>(right), baseline + hi.descent};
}

}  // namespace xf
