// Shared widget helpers.
#include "toolkit/widget.h"

#include <algorithm>
#include <cmath>

#include "toolkit/caches.h"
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

}  // namespace xf
