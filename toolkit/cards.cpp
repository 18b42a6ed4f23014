// Drawing a card: the rectangles declined or drawn flat, and what the open frame is told.
#include "toolkit/cards.h"

#include "toolkit/card_cache.h"
#include "toolkit/card_compositing.h"
#include "toolkit/card_frame.h"

namespace xf {

namespace {

// Rendering visits every pixel of the image once; a card whose image is larger than this
// (a screen of 4096 x 4096) is drawn flat instead.
constexpr long long kMaxCardPixels = 1LL << 24;

// Whether the card's image, its margins `pad` included, is small enough to render and to
// put.
bool renderable(const CardKey& key, int pad) {
    const long long iw = key.width + 2LL * pad, ih = key.height + 2LL * pad;
    return iw <= kCoordinateLimit && ih <= kCoordinateLimit && iw * ih <= kMaxCardPixels;
}

// Whether no pixel of the card's image, pad pixels round its box, can lie on a drawable.
bool beyond_every_drawable(long long x1, long long y1, long long x2, long long y2, int pad) {
    return x2 + pad <= 0 || y2 + pad <= 0 || x1 - pad >= kCoordinateLimit ||
           y1 - pad >= kCoordinateLimit;
}

// Where the flat shape a caller draws instead of a declined card can reach: the margin of
// a flat outline is its line width, which no style makes as wide as this.
void note_flat(Drawable drawable, long long x1, long long y1, long long x2, long long y2) {
    constexpr int kFlatReach = 4;
    note_drawn(drawable, pin_coordinate(x1 - kFlatReach), pin_coordinate(y1 - kFlatReach),
               pin_coordinate(x2 + kFlatReach), pin_coordinate(y2 + kFlatReach));
}

}  // namespace

bool draw_card(Display* display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2,
               int radius, Srgb top, Srgb bottom, Srgb border, double strength,
               const Srgb* backdrop) {
    // In 64 bits: the caller's rectangle may be anything.
    const long long w = static_cast<long long>(x2) - x1, h = static_cast<long long>(y2) - y1;
    // Whatever happens, the caller goes on drawing over the card's box: a flat shape
    // when the card is declined, its content otherwise.
    if (h <= 2 || w <= 2 || w > kCoordinateLimit || h > kCoordinateLimit ||
        !true_color_24(display)) {
        note_flat(drawable, x1, y1, x2, y2);
        return false;
    }
    const CardKey key = card_key(static_cast<int>(w), static_cast<int>(h), radius, top, bottom,
                                 border, strength, backdrop);
    const int pad = card_pad(key);
    if (!renderable(key, pad)) {
        note_flat(drawable, x1, y1, x2, y2);
        return false;
    }
    // Off every drawable, as a card outside its drawable is: nothing to draw, and the
    // image's coordinates below stay far from overflowing.
    if (beyond_every_drawable(x1, y1, x2, y2, pad)) return true;
    Rect changed{};
    bool drawn = draw_card_pixels(display, drawable, gc, x1, y1, key, changed);
    CardFrame& f = card_frame();
    if (f.open && f.drawable == drawable)
        f.blends.push_back(
            FrameArea{changed.x, changed.y, changed.x + changed.w, changed.y + changed.h});
    if (drawn) {
        // What the caller draws over the card next is not known here, unless it says so.
        if (!f.caller_notes) note_drawn(drawable, x1, y1, x2, y2);
    } else
        note_flat(drawable, x1, y1, x2, y2);
    return drawn;
}

}  // namespace xf
