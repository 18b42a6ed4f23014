// Named styles (pixels, their colours, corner radius, border width, font) and the
// per-window registry that resolves a style name at every draw.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "toolkit/base/srgb.h"

struct FrTheme;

// A value type: resolve hands out copies, which a widget may change before drawing.
struct SStyle {
    unsigned long bg = 0;                            // panels, controls and flat rounded fills
    unsigned long bg_active = 0;                     // a pressed button
    unsigned long border = 0;                        // outlines, a button's focus frame
    unsigned long fg = 0;                            // text
    Srgb bg_rgb, bg_active_rgb, border_rgb, fg_rgb;  // the colours the pixels came from
    bool has_rgb = false;  // the four Srgb fields are valid; cards are tried only then
    int radius = 0;        // flat rounded drawing; 0 = square
    int border_width = 1;
    XFontStruct* font = nullptr;  // shared from the font cache, never freed here
    std::string name;
};

// Every field alike; the same font is the same loaded font.
inline bool operator==(const SStyle& a, const SStyle& b) {
    return a.bg == b.bg && a.bg_active == b.bg_active && a.border == b.border && a.fg == b.fg &&
           a.bg_rgb == b.bg_rgb && a.bg_active_rgb == b.bg_active_rgb &&
           a.border_rgb == b.border_rgb && a.fg_rgb == b.fg_rgb && a.has_rgb == b.has_rgb &&
           a.radius == b.radius && a.border_width == b.border_width && a.font == b.font &&
           a.name == b.name;
}

struct SStyle_Manager {
    std::vector<SStyle> styles;  // in registration order
    Display* display = nullptr;
    Window window = 0;
    int screen = 0;
    GC gc = nullptr;
    int current = 0;  // the style for an empty or unknown name

    // Appends a style (also under an existing name; resolve finds the first). When
    // neither the font nor "fixed" nor "helvetica" loads, prints a line and adds nothing.
    void add_style_ex(const std::string& name, Srgb bg, Srgb bg_active, Srgb border, Srgb fg,
                      int radius, int border_width, const std::string& font_name);
    // The first style of that exact name; else the current one; else the empty style.
    SStyle resolve(const std::string& name);
    // Makes the first style of that exact name current; an unknown name changes nothing.
    void set_current(const std::string& name);
};

// Registers "default" (from the theme, or fixed greys without one) and "dark", then makes
// "default" current.
void fr_add_standard_styles(SStyle_Manager& styles, const FrTheme* theme);
// The font of the standard styles, which a start-up can load ahead of them.
const char* fr_standard_style_font();
