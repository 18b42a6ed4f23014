// A stand-in XFontStruct for measuring without a display: every byte has the same width,
// which XTextWidth reads from min_bounds when a font has no per-character table.
#pragma once

#include <X11/Xlib.h>

namespace testsupport {

inline XFontStruct fake_font(Font id, short char_width, short ascent = 10, short descent = 3) {
    XFontStruct f{};
    f.fid = id;
    f.min_char_or_byte2 = 0;
    f.max_char_or_byte2 = 255;
    f.min_bounds.width = char_width;
    f.max_bounds.width = char_width;
    f.ascent = ascent;
    f.descent = descent;
    return f;
}

}  // namespace testsupport
