// The open card frame: what a drawable just filled with a background holds, and its clip.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/card_rect.h"

namespace xf {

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
// The size of the drawable the open frame is for, which nothing drawn into it reaches
// past; false when no frame is open for `drawable`.
bool frame_size(Drawable drawable, int& width, int& height);
// Pixels of (x1, y1)-(x2, y2) (x2, y2 exclusive) were drawn by something else than a card.
void note_drawn(Drawable drawable, int x1, int y1, int x2, int y2);
// The glyphs of the n bytes of `text` were drawn in `font` from x on `baseline` in the
// foreground `fg`, with the GC's plain copy and solid fill; `ink` holds every pixel they
// can set. The frame knows their pixels where it knows the font's glyphs (card_glyphs.h),
// and takes them as drawn by something else where it does not. A caller whose GC clip
// within the frame's may have cut some of them (the graph's, kept to its box) notes
// their area as drawn afterwards, as the compositor notes every widget's extent but a
// label's.
void note_text(Drawable drawable, const XFontStruct* font, unsigned long fg, int x, int baseline,
               const char* text, std::size_t n, const Rect& ink);
// Pixels of (x1, y1)-(x2, y2) were all set to `pixel` (a fill of that rectangle in that
// colour): known again, whatever was drawn there before. Pixel values are taken as
// 0xRRGGBB, which they are on the displays whose frames are known.
void note_filled(Drawable drawable, int x1, int y1, int x2, int y2, unsigned long pixel);
// The open frame redraws only these rectangles (drawable coordinates) of a drawable that
// holds a finished frame elsewhere: the caller clips its own GC to them, and the GCs the
// frame makes for its fills and copies get the same clip. Set right after opening, before
// any card is drawn; pixels outside the rectangles are neither known nor written.
void clip_card_frame(const XRectangle* rects, int n);
// The open frame's drawable is a window: where something covers it, what it gives back is
// not what was drawn there, so no card of the frame reads it. A card that would need to
// is not drawn, and the frame says so (card_frame_refused_a_read): its caller draws a
// whole frame instead. Set right after opening, before any card is drawn.
void card_frame_reads_nothing();
// Whether a card of the open frame was left undrawn for a read it may not make.
bool card_frame_refused_a_read();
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
// Copies (x, y, w, h) of `source` to the same place of `to` within the open frame's clip,
// with the GC its cards' copies were clipped with, so that the clip is not sent again for
// another GC; false (nothing copied) when they made no such GC.
bool copy_in_frame_clip(Drawable source, Drawable to, int x, int y, int w, int h);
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

// --- The frame's state, for the compositing and draw_card ----------------------------------
// A margin composed in the open frame: what the drawable holds there until something
// drawn later covers it.
struct ComposedLayer {
    Rect area{};
    std::shared_ptr<const std::vector<std::uint32_t>> pixels;  // the composed part's
};

// A text drawn in an open frame: its bytes are the frame's `text_bytes` from `at`.
struct FrameText {
    const XFontStruct* font;
    int x, baseline;
    std::size_t at, n;
};

// One drawing in an open frame: a composed margin (the layer of that index), a fill of
// one colour, a text (the frame's text of that index, in its colour), or anything else,
// whose pixels only the server knows.
struct FrameOp {
    enum Kind { kLayer, kSolid, kText, kDrawn } kind;
    Rect area;
    std::uint32_t rgb;  // of a solid fill or a text, 0xRRGGBB
    std::size_t layer;  // of a layer; of a text, its index
};

// A rectangle by its edges, x2 and y2 outside it.
struct Edges {
    int x1, y1, x2, y2;
};

// Called for every shape of a frame redrawn in place, so kept to four comparisons.
inline bool meets(const Edges& c, int x1, int y1, int x2, int y2) {
    return x1 < c.x2 && c.x1 < x2 && y1 < c.y2 && c.y1 < y2;
}

struct CardFrame {
    bool open = false;
    Display* display = nullptr;
    Drawable drawable = 0;
    GC copy_gc = nullptr;  // made on first use in the frame: no GraphicsExpose from copies
    GC clip_gc = nullptr;  // the same, clipped as the frame is, for copies into the drawable
    std::vector<XRectangle> clip;   // empty: the whole drawable
    std::vector<Edges> clip_edges;  // the same by their edges, for quick tests
    // The clip rectangle the last test met first: shapes drawn one after another mostly
    // lie in the same one.
    std::size_t last_met = 0;
    Rect bounds{};
    std::uint32_t background = 0;  // 0xRRGGBB
    std::vector<FrameOp> ops;      // what was drawn over the background, in order
    std::vector<FrameText> texts;
    std::string text_bytes;
    std::vector<FrameArea> blends;
    std::vector<ComposedLayer> layers;  // in drawing order; the first `used` are this frame's
    std::size_t used = 0;
    bool caller_notes = false;  // the caller reports what it draws over its cards
    bool reads_nothing = false;  // the drawable is a window (card_frame_reads_nothing)
    bool refused_a_read = false;
};

// The one frame, open or not, for the whole process.
CardFrame& card_frame();

// Whether drawing in r can show: always, but in a clipped frame only where r meets its clip.
// What lies wholly outside the clip is left out, since the clip would drop it anyway.
bool meets_frame_clip(Drawable drawable, const Rect& r);
// Whether a frame with a clip is open for `drawable`.
bool clipped_frame(Drawable drawable);
// GCs made here for drawing into the open frame's drawable keep to its clip, as the
// caller's own GC does.
void clip_to_frame(Display* display, Drawable drawable, GC gc);
// The frame's GC in `slot`, made on first use without GraphicsExpose events and, when
// `clipped`, with the frame's clip.
GC frame_gc(CardFrame& f, Drawable drawable, GC& slot, bool clipped);
// What the frame knows of the part `p`: the background, then in drawing order the
// margins composed, the solid fills and the texts whose glyphs are known over it; what
// else was drawn is only known to the server, until something known covers it again.
// A text's font gets its glyph atlas here when it has none: one read of the server's
// drawing for each new font. Returns the smallest rectangle holding every pixel of `p`
// still drawn by something else, which must be read.
Rect known_under(const CardFrame& f, const Rect& p, std::uint32_t* under);
// A margin composed over the frame: the drawable holds `pixels` in `area` from now on.
void add_layer(CardFrame& f, const Rect& area,
               std::shared_ptr<const std::vector<std::uint32_t>> pixels);
// A drawing of the kind in r (clipped to the frame), with its colour when it is solid.
void add_op(CardFrame& f, FrameOp::Kind kind, const Rect& r, std::uint32_t rgb);

}  // namespace xf
