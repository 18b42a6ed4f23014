// Style registry and the standard styles.
#include "runtime/styles.h"

#include <cstdio>

#include "runtime/console.h"
#include "runtime/themes.h"
#include "toolkit/base/caches.h"

namespace {

// Allocates on the manager's display and screen, so both must be set before a style is added.
unsigned long pixel_of(const SStyle_Manager& m, Srgb c) {
    return xf::alloc_color_cached(m.display, m.screen, c.r, c.g, c.b);
}

// The requested font, else the first fallback that loads; null when none does.
XFontStruct* load_style_font(Display* display, const std::string& name) {
    if (XFontStruct* f = xf::load_font_cached(display, name)) return f;
    for (const char* fallback : {"fixed", "helvetica"})
        if (XFontStruct* f = xf::load_font_cached(display, fallback)) return f;
    return nullptr;
}

// An empty name is left out of the list, which then reads "fixed, helvetica" with no stray comma.
void report_no_font(const std::string& name) {
    std::string tried = name.empty() ? "" : name + ", ";
    fr_console_write("Failed to load any font (tried: " + tried + "fixed, helvetica)\n");
}

Srgb to_srgb(FrRgb8 c) {
    return Srgb{c.r, c.g, c.b};
}

}  // namespace

// Keeps each colour twice, as a pixel for plain X drawing and as the Srgb it came from. The
// colours are allocated before the font is tried, so a style dropped for lack of a font has still
// gone through the colour cache.
void SStyle_Manager::add_style_ex(const std::string& name, Srgb bg, Srgb bg_active, Srgb border,
                                  Srgb fg, int radius, int border_width,
                                  const std::string& font_name) {
    SStyle s;
    s.bg = pixel_of(*this, bg);
    s.bg_active = pixel_of(*this, bg_active);
    s.border = pixel_of(*this, border);
    s.fg = pixel_of(*this, fg);
    s.bg_rgb = bg;
    s.bg_active_rgb = bg_active;
    s.border_rgb = border;
    s.fg_rgb = fg;
    s.has_rgb = true;
    s.radius = radius;
    s.border_width = border_width;
    s.name = name;
    s.font = load_style_font(display, font_name);
    if (!s.font) {
        report_no_font(font_name);
        return;
    }
    styles.push_back(std::move(s));
}

// With "default" and "dark" registered and "default" current, "drak" gives "default". An empty
// name skips the search, so a style registered under an empty name is reached only as the current
// one.
SStyle SStyle_Manager::resolve(const std::string& name) {
    if (!name.empty())
        for (const SStyle& s : styles)
            if (s.name == name) return s;
    if (styles.empty()) return SStyle{};
    // The field is public and may hold any index; one out of range is put back to the first style
    // for later calls as well.
    if (current < 0 || current >= static_cast<int>(styles.size())) current = 0;
    return styles[static_cast<std::size_t>(current)];
}

void SStyle_Manager::set_current(const std::string& name) {
    for (std::size_t i = 0; i < styles.size(); ++i)
        if (styles[i].name == name) {
            current = static_cast<int>(i);
            return;
        }
}

void fr_add_standard_styles(SStyle_Manager& styles, const FrTheme* theme) {
    struct StyleColors {
        const char* name;
        bool themed;  // with a theme: its surface, border and fg instead of these colours
        Srgb bg, bg_active, border, fg;
    };
    // Registered in this order.
    // clang-format off
    static constexpr StyleColors kStandard[] = {
        // name      themed  bg               bg_active        border           fg
        {"default", true,   {225, 225, 225}, {120, 120, 120}, {60, 60, 60},    {20, 20, 20}},
        {"dark",    false,  {45, 45, 48},    {20, 20, 22},    {200, 200, 200}, {240, 240, 240}},
    };
    // clang-format on
    static constexpr int kRadius = 6, kBorderWidth = 1;

    for (StyleColors c : kStandard) {
        if (theme && c.themed) {
            c.bg = to_srgb(theme->surface);
            c.bg_active = to_srgb(theme->border);
            c.border = c.fg = to_srgb(theme->fg);
        }
        styles.add_style_ex(c.name, c.bg, c.bg_active, c.border, c.fg, kRadius, kBorderWidth,
                            fr_standard_style_font());
    }
    styles.set_current("default");
}

const char* fr_standard_style_font() { return "-misc-fixed-medium-r-normal--13-*"; }
