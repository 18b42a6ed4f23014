// The one style of the widget tests that count pixels by bytes: "test", flat, in the
// 8 x 13 fixed font (8 pixels a byte, ascent 11, descent 2).
#pragma once

#include <X11/Xlib.h>

#include "runtime/styles.h"

namespace testsupport {

// Sets `styles` up for widgets on `win` with that style alone, in these colours; its font,
// or null when the server has no such font.
inline XFontStruct* fixed_font_style(SStyle_Manager& styles, Display* display, int screen, GC gc,
                                     Window win, Srgb bg, Srgb bg_active, Srgb border, Srgb fg) {
    styles.display = display;
    styles.window = win;
    styles.screen = screen;
    styles.gc = gc;
    styles.add_style_ex("test", bg, bg_active, border, fg, 0, 1, "8x13");
    if (styles.styles.size() != 1) return nullptr;
    XFontStruct* font = styles.styles[0].font;
    const bool fixed =
        font && font->ascent == 11 && font->descent == 2 && XTextWidth(font, "W", 1) == 8;
    return fixed ? font : nullptr;
}

}  // namespace testsupport
