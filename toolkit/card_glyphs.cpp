// Glyph atlases: a font's printable glyphs drawn once on the server and read back, so that
// the pixels of texts drawn in a card frame are known.
#include "toolkit/card_glyphs.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

#include "toolkit/base/x_error_trap.h"
#include "toolkit/card_compositing.h"

namespace xf {

namespace {

struct KeptAtlas {
    Display* display;
    const XFontStruct* font;
    Font fid;
    std::unique_ptr<GlyphAtlas> atlas;  // null: it could not be made, and is not tried again
};

// A window uses a font or two; emptied whole past this, like the other caches.
constexpr std::size_t kAtlasesBound = 16;

std::vector<KeptAtlas>& atlases() {
    static std::vector<KeptAtlas> kept;
    return kept;
}

KeptAtlas* find_atlas(Display* display, const XFontStruct* font) {
    for (KeptAtlas& k : atlases())
        if (k.display == display && k.font == font && k.fid == font->fid) return &k;
    return nullptr;
}

constexpr int kGlyphs = kLastGlyph - kFirstGlyph + 1;

// The atlas is read back by the green channel's planes alone, a quarter of the pixels'
// bytes. Smoothed text has edge pixels between black and white in every channel (a
// subpixel one in green, the middle subpixel, too), so these planes still tell bitmaps
// from smoothed glyphs.
constexpr unsigned long kGreenPlanes = 0x00ff00;

// The glyphs drawn in white on black into a pixmap, one to a cell, and read back: one
// round trip, once per font. Null when a request fails or the cells do not fit a pixmap.
std::unique_ptr<GlyphAtlas> make_atlas(Display* display, const XFontStruct* font) {
    auto a = std::make_unique<GlyphAtlas>();
    a->left = std::min(0, static_cast<int>(font->min_bounds.lbearing));
    a->ascent = std::max(0, static_cast<int>(font->max_bounds.ascent));
    a->cell_w = std::max(0, font->max_bounds.rbearing - a->left);
    a->cell_h = a->ascent + std::max(0, static_cast<int>(font->max_bounds.descent));
    XFontStruct* f = const_cast<XFontStruct*>(font);
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        a->advance[c] = XTextWidth(f, &byte, 1);
    }
    const long width = static_cast<long>(a->cell_w) * kGlyphs;
    a->bits.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(a->cell_h), 0);
    if (width == 0 || a->cell_h == 0) {  // no glyph has ink
        a->bitmaps = true;
        return a;
    }
    if (width > 32767 || a->cell_h > 32767) return nullptr;
    const int screen = DefaultScreen(display);
    const unsigned w = static_cast<unsigned>(width), h = static_cast<unsigned>(a->cell_h);
    XErrorTrap trap(display);
    Pixmap pixmap = XCreatePixmap(display, RootWindow(display, screen), w, h,
                                  static_cast<unsigned>(DefaultDepth(display, screen)));
    if (!pixmap) return nullptr;
    XGCValues v;
    v.foreground = 0;
    v.graphics_exposures = False;
    GC gc = XCreateGC(display, pixmap, GCForeground | GCGraphicsExposures, &v);
    XImage* image = nullptr;
    if (gc) {
        XFillRectangle(display, pixmap, gc, 0, 0, w, h);
        XSetForeground(display, gc, 0xffffff);
        XSetFont(display, gc, font->fid);
        for (int i = 0; i < kGlyphs; ++i) {
            const char byte = static_cast<char>(kFirstGlyph + i);
            XDrawString(display, pixmap, gc, i * a->cell_w - a->left, a->ascent, &byte, 1);
        }
        ++card_read_backs();
        image = XGetImage(display, pixmap, 0, 0, w, h, kGreenPlanes, XYPixmap);
        XFreeGC(display, gc);
    }
    XFreePixmap(display, pixmap);
    if (!image || trap.error_code) {
        if (image) XDestroyImage(image);
        return nullptr;
    }
    // The planes come back packed, as a pixel of the image's depth.
    const unsigned long ink =
        image->depth >= 1 && image->depth < 32 ? (1UL << image->depth) - 1 : 0;
    a->bitmaps = ink != 0;
    for (int y = 0; y < a->cell_h; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y) & ink;
            if (pixel != 0 && pixel != ink) a->bitmaps = false;
            const int cell = x / a->cell_w;
            a->bits[(static_cast<std::size_t>(cell) * a->cell_h + y) * a->cell_w +
                    (x - cell * a->cell_w)] = pixel != 0;
        }
    XDestroyImage(image);
    return a;
}

}  // namespace

const GlyphAtlas* made_glyph_atlas(Display* display, const XFontStruct* font) {
    const KeptAtlas* k = font ? find_atlas(display, font) : nullptr;
    return k ? k->atlas.get() : nullptr;
}

const GlyphAtlas* glyph_atlas(Display* display, const XFontStruct* font) {
    if (!font) return nullptr;
    if (const KeptAtlas* k = find_atlas(display, font)) return k->atlas.get();
    if (atlases().size() >= kAtlasesBound) atlases().clear();
    atlases().push_back(KeptAtlas{display, font, font->fid, make_atlas(display, font)});
    return atlases().back().atlas.get();
}

bool atlas_draws(const GlyphAtlas& atlas, const char* text, std::size_t n) {
    if (!atlas.bitmaps) return false;
    return std::all_of(text, text + n, [](char c) {
        const unsigned char b = static_cast<unsigned char>(c);
        return b >= kFirstGlyph && b <= kLastGlyph;
    });
}

void draw_glyphs(const GlyphAtlas& atlas, const char* text, std::size_t n, int x, int baseline,
                 std::uint32_t rgb, const Rect& p, std::uint32_t* under) {
    const std::size_t cell_size =
        static_cast<std::size_t>(atlas.cell_w) * static_cast<std::size_t>(atlas.cell_h);
    long long origin = x;  // a long text runs far past every drawable
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        const long long cell_x = origin + atlas.left;
        origin += atlas.advance[b];
        if (cell_x + atlas.cell_w <= p.x || cell_x >= p.x + p.w) continue;
        const Rect cell{static_cast<int>(cell_x), baseline - atlas.ascent, atlas.cell_w,
                        atlas.cell_h};
        const Rect r = intersect(cell, p);
        if (empty(r)) continue;
        const std::uint8_t* bits = atlas.bits.data() + (b - kFirstGlyph) * cell_size;
        for (int y = r.y; y < r.y + r.h; ++y) {
            const std::uint8_t* row = bits + static_cast<std::size_t>(y - cell.y) * atlas.cell_w;
            std::uint32_t* to = under + static_cast<std::size_t>(y - p.y) * p.w;
            for (int px = r.x; px < r.x + r.w; ++px)
                if (row[px - cell.x]) to[px - p.x] = rgb;
        }
    }
}

}  // namespace xf
