// Cards: anti-aliased rounded rectangles with a gradient, a border ring and a soft
// shadow, rendered in software, cached, and blended onto a drawable.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "toolkit/srgb.h"

namespace xf {

// --- The X coordinate space --------------------------------------------------------------
// Xlib sends coordinates and sizes as 16-bit numbers, so no drawable reaches past 32767
// either way. Shapes whose callers' sizes may be anything are pinned to this range before
// their geometry is worked out: what lies beyond it shows on no drawable.
inline constexpr int kCoordinateLimit = 32767;
// v clamped to -kCoordinateLimit .. kCoordinateLimit.
inline int pin_coordinate(long long v) {
    return static_cast<int>(v < -kCoordinateLimit  ? -kCoordinateLimit
                            : v > kCoordinateLimit ? kCoordinateLimit
                                                   : v);
}

// --- Description and cache key -----------------------------------------------------------
struct CardSpec {
    int width = 0, height = 0;  // the card itself, without the shadow margin
    int radius = 0;
    int border_width = 0;
    int shadow_offset = 0;    // the shadow is the card's shape moved down this far
    int shadow_blur = 0;      // distance over which the shadow fades
    double shadow_alpha = 0;  // peak shadow opacity; 0 = no shadow
    Srgb top, bottom;         // fill of the first and the last row
    Srgb border;
    Srgb backdrop;  // assumed behind the card by the opaque renderer
};

// Everything that decides a card's pixels is in its description, so it is the key.
using CardKey = CardSpec;

bool operator==(const CardSpec& a, const CardSpec& b);
inline bool operator!=(const CardSpec& a, const CardSpec& b) {
    return !(a == b);
}

// FNV-1a style over the six ints, the shadow alpha (when not 0) and the four colours.
struct CardKeyHash {
    std::size_t operator()(const CardKey& key) const;
};

// --- Rendered cards ------------------------------------------------------------------------
// Rows of the card's opaque interior that share one colour: rows y .. y + rows - 1 of the
// card (not of the image), 0xRRGGBB.
struct InteriorRun {
    int y = 0, rows = 0;
    std::uint32_t rgb = 0;
};

struct CachedCard {
    int width = 0, height = 0;  // of the image
    int pad = 0;                // margin around the card inside the image
    // The smallest rectangle of the image holding every pixel with a non-zero alpha: a
    // blend leaves everything outside it as it was, so it neither reads nor writes there.
    int visible_x = 0, visible_y = 0, visible_w = 0, visible_h = 0;
    // The opaque interior, whose pixels do not depend on what lies under them, as runs
    // of equal rows: it can be filled instead of being sent as image data.
    std::vector<InteriorRun> interior_runs;
    // The image (ARGB, alpha in the top byte) is kept without its interior, which holds
    // most of a large card's pixels: the strips left and right of it beside it, and the
    // rows above and below it, each whole or, where its pixels over the interior's
    // columns are all one (the straight stretch of an edge and its shadow), as its parts
    // left and right of those columns with that one pixel between them. Interior row y of
    // the image is core_rgb[y - core_y] throughout, opaque. An empty interior keeps every
    // row whole. Row y is edges[row_start[y]] to edges[row_start[y + 1]].
    int core_x = 0, core_y = 0, core_w = 0, core_h = 0;  // image coordinates
    std::vector<std::uint32_t> edges;
    std::vector<std::size_t> row_start;
    std::vector<std::uint32_t> core_rgb;  // with the alpha byte
};

// Pixels x .. x + n - 1 of the image's row y (all inside the image) into `out`.
void card_row(const CachedCard& card, int x, int y, int n, std::uint32_t* out);
// The card's whole image, row by row.
std::vector<std::uint32_t> card_image(const CachedCard& card);

using CardCache = std::unordered_map<CardKey, CachedCard, CardKeyHash>;
// Emptied whole before an insert that finds more than kCardCacheBound entries.
CardCache& card_cache();
inline constexpr std::size_t kCardCacheBound = 1024;

// The margin around the card: room for the shadow, or 2 without one.
int card_pad(const CardSpec& card);

// Straight (not premultiplied) ARGB image of (width + 2 pad) x (height + 2 pad) pixels.
std::vector<std::uint32_t> render_card_rgba(const CardSpec& card, int& image_width,
                                            int& image_height);
// The same image composed over the card's backdrop, opaque RGB with the alpha byte 0.
std::vector<std::uint32_t> render_card(const CardSpec& card, int& image_width, int& image_height);

// The key draw_card uses: the rectangle's size, the radius capped at half the shorter
// side, the tokens' border and shadow, shadow alpha = strength x the tokens' alpha, and
// the backdrop override or the tokens' backdrop.
CardKey card_key(int width, int height, int radius, Srgb top, Srgb bottom, Srgb border,
                 double strength, const Srgb* backdrop);

// Reads of a drawable's pixels for cards' margins, each a round trip to the server.
std::uint32_t& card_read_backs();

// The cached image for a key, rendered and inserted on a miss (counted in cache_hits and
// cache_misses).
const CachedCard& cached_card(const CardKey& key);

// --- Frames composed over a known background ----------------------------------------------
// While a frame is open for a drawable, that drawable was just filled with `background`
// and every other drawing in it is reported with note_drawn. A card's translucent margin
// then needs the server's pixels only where something reported (or an earlier card's
// box) lies under it: elsewhere it lies over the background or over margins composed
// earlier in the frame, which are known here, so those parts are blended without a read.
// Cards on other drawables, and all cards while no frame is open, read back as before.
// Margins composed in a frame are also kept on the server, so that a margin met again
// is copied there instead of being sent as image data with every frame.
void open_card_frame(Display* display, Drawable drawable, int width, int height,
                     unsigned long background);
// Whether a frame is open for `drawable`.
bool card_frame_open_for(Drawable drawable);
// Pixels of (x1, y1)-(x2, y2) (x2, y2 exclusive) were drawn by something else than a card.
void note_drawn(Drawable drawable, int x1, int y1, int x2, int y2);
// Pixels of (x1, y1)-(x2, y2) were all set to `pixel` (a fill of that rectangle in that
// colour): known again, whatever was drawn there before. Pixel values are taken as
// 0xRRGGBB, which they are on the displays whose frames are known.
void note_filled(Drawable drawable, int x1, int y1, int x2, int y2, unsigned long pixel);
// The open frame redraws only these rectangles (drawable coordinates) of a drawable that
// holds a finished frame elsewhere: the caller clips its own GC to them, and the GCs the
// frame makes for its fills and copies get the same clip. Set right after opening, before
// any card is drawn; pixels outside the rectangles are neither known nor written.
void clip_card_frame(const XRectangle* rects, int n);
// Whether drawing within (x1, y1)-(x2, y2) of `drawable` can change a pixel: false only
// while a clipped frame is open for it and the box misses every clip rectangle. The clip
// would drop such drawing anyway, so callers leave it out and spare the server the work.
bool frame_clip_meets(Drawable drawable, int x1, int y1, int x2, int y2);
// The leftmost and rightmost edges of the clip rectangles that meet (x1, y1)-(x2, y2)
// (the box's own without a clipped frame open for the drawable); false when none does.
bool frame_clip_span(Drawable drawable, int x1, int y1, int x2, int y2, int& left, int& right);
// Whether the caller of the cards drawn from now on reports with note_drawn and
// note_filled everything it draws over them; by default a drawn card's box counts as
// drawn over. Returns the setting before.
bool set_card_caller_notes(bool notes);
void close_card_frame();
// Where cards of the open frame may have blended over what lay under them (the parts of
// their images that are not fully transparent), in drawing order: only there can a
// card's pixels follow a change under it.
struct FrameArea {
    int x1, y1, x2, y2;
};
const std::vector<FrameArea>& card_frame_blends();
// The clip rectangles that meet (x1, y1)-(x2, y2) (x2, y2 exclusive) into `out`, in no
// particular order; false when no clipped frame is open for `drawable`, so that drawing
// anywhere in it can change a pixel. A caller testing many shapes against the clip
// tests each against only these.
bool frame_clip_areas(Drawable drawable, int x1, int y1, int x2, int y2,
                      std::vector<FrameArea>& out);

// Compositing shortcuts that tests switch off to compare against the general path; both
// give the same pixels.
struct CardShortcuts {
    bool known_background = true;  // the open frame above
    bool word_reads = true;        // read-back pixels taken as 32-bit words when they are
    bool server_margins = true;    // margins met again in a frame copied on the server
};
CardShortcuts& card_shortcuts();

// x / 255 rounded down, for 0 <= x <= 255 * 255, without a division.
inline std::uint32_t div255(std::uint32_t x) {
    return (x + 1 + (x >> 8)) >> 8;
}

// --- Drawing -------------------------------------------------------------------------------
// Blends the card for (x1, y1)-(x2, y2) over what the drawable shows. Returns false when
// the caller must draw a flat shape instead: a side of 2 pixels or less, a display without
// 24-bit true colour, a drawable whose geometry cannot be read. A card entirely outside
// the drawable draws nothing and returns true. When the area cannot be read back (an
// unmapped window, an area past the screen) the opaque card over the backdrop is put.
bool draw_card(Display* display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2,
               int radius, Srgb top, Srgb bottom, Srgb border, double strength,
               const Srgb* backdrop);

}  // namespace xf
