// The glyphs of the fonts texts are drawn in, as the server draws them, so that a card
// frame knows the pixels of a text under a card's margin instead of reading them back.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/card_rect.h"

namespace xf {

// A core font's glyphs for the printable ASCII bytes, each in a cell that holds the ink of
// any glyph of the font drawn with its origin at (-left, ascent) of the cell. A text of
// these bytes drawn with a plain copy of one foreground sets exactly the pixels whose
// cell bits are set, each glyph at its origin, the next one an advance further.
struct GlyphAtlas {
    // The server draws the glyphs as bitmaps: every pixel of the atlas read back was the
    // foreground or the background. A server that smooths its text (the Win32 layer's
    // ClearType) gives other pixels, and its texts stay unknown.
    bool bitmaps = false;
    int left = 0, ascent = 0;  // the cells' origin
    int cell_w = 0, cell_h = 0;
    int advance[256] = {};           // of every byte, as XTextWidth gives it
    std::vector<std::uint8_t> bits;  // cell after cell, row by row, 1 where ink is
};

// The first and last bytes the atlas holds.
inline constexpr unsigned char kFirstGlyph = ' ', kLastGlyph = '~';

// The atlas of `font` on `display`; made on first use with one read of the server's
// drawing, counted in card_read_backs. Null when it cannot be made.
const GlyphAtlas* glyph_atlas(Display* display, const XFontStruct* font);
// The same, only when made already: never a round trip.
const GlyphAtlas* made_glyph_atlas(Display* display, const XFontStruct* font);

// Whether every byte of the text is in the atlas, whose bitmaps are known.
bool atlas_draws(const GlyphAtlas& atlas, const char* text, std::size_t n);
// The pixels of `under` (the area `p`, row by row) where the text's glyphs, drawn from x
// on `baseline`, set ink become `rgb`. Caller checks atlas_draws first.
void draw_glyphs(const GlyphAtlas& atlas, const char* text, std::size_t n, int x, int baseline,
                 std::uint32_t rgb, const Rect& p, std::uint32_t* under);

}  // namespace xf
