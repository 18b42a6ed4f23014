// The open card frame: what it knows of its drawable's pixels, and the clip it keeps to.
#include "toolkit/card_frame.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "toolkit/card_glyphs.h"

namespace xf {

CardFrame& card_frame() {
    static CardFrame f;
    return f;
}

bool meets_frame_clip(Drawable drawable, const Rect& r) {
    return frame_clip_meets(drawable, r.x, r.y, r.x + r.w, r.y + r.h);
}

bool clipped_frame(Drawable drawable) {
    const CardFrame& f = card_frame();
    return f.open && f.drawable == drawable && !f.clip.empty();
}

void clip_to_frame(Display* display, Drawable drawable, GC gc) {
    const CardFrame& f = card_frame();
    if (f.open && f.drawable == drawable && !f.clip.empty())
        XSetClipRectangles(display, gc, 0, 0, const_cast<XRectangle*>(f.clip.data()),
                           static_cast<int>(f.clip.size()), Unsorted);
}

GC frame_gc(CardFrame& f, Drawable drawable, GC& slot, bool clipped) {
    if (!slot) {
        XGCValues v;
        v.graphics_exposures = False;
        slot = XCreateGC(f.display, drawable, GCGraphicsExposures, &v);
        if (slot && clipped) clip_to_frame(f.display, f.drawable, slot);
    }
    return slot;
}

namespace {

void copy_rows(const std::uint32_t* src, int src_stride, std::uint32_t* dst, int dst_stride, int w,
               int h) {
    for (int y = 0; y < h; ++y, src += src_stride, dst += dst_stride)
        std::memcpy(dst, src, static_cast<std::size_t>(w) * 4);
}

}  // namespace

// The atlas that gives the pixels of the text `op`, made for its font at the font's first
// text under a card; null when they are not known.
const GlyphAtlas* text_atlas(const CardFrame& f, const FrameOp& op) {
    const FrameText& t = f.texts[op.layer];
    const GlyphAtlas* atlas = glyph_atlas(f.display, t.font);
    return atlas && atlas_draws(*atlas, f.text_bytes.data() + t.at, t.n) ? atlas : nullptr;
}

Rect known_under(const CardFrame& f, const Rect& p, std::uint32_t* under) {
    const std::size_t n = static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h);
    std::fill(under, under + n, f.background);
    // By op: whether only the server knows its pixels, for the ops that meet p.
    static std::vector<std::uint8_t> unknown_op;
    unknown_op.assign(f.ops.size(), 0);
    std::size_t first_drawn = f.ops.size();
    bool covered_after = false;  // something known lies over what was drawn
    for (std::size_t i = 0; i < f.ops.size(); ++i) {
        const FrameOp& op = f.ops[i];
        Rect r = intersect(op.area, p);
        if (empty(r)) continue;
        std::uint32_t* to = under + static_cast<std::size_t>(r.y - p.y) * p.w + (r.x - p.x);
        if (op.kind == FrameOp::kText) {
            // A text covers nothing: its glyphs are set over what lay there, known or not.
            if (const GlyphAtlas* atlas = text_atlas(f, op)) {
                const FrameText& t = f.texts[op.layer];
                draw_glyphs(*atlas, f.text_bytes.data() + t.at, t.n, t.x, t.baseline, op.rgb, p,
                            under);
            } else {
                unknown_op[i] = 1;
                first_drawn = std::min(first_drawn, i);
            }
        } else if (op.kind == FrameOp::kDrawn) {
            unknown_op[i] = 1;
            first_drawn = std::min(first_drawn, i);
        } else if (op.kind == FrameOp::kLayer) {
            const ComposedLayer& l = f.layers[op.layer];
            copy_rows(l.pixels->data() + static_cast<std::size_t>(r.y - l.area.y) * l.area.w +
                          (r.x - l.area.x),
                      l.area.w, to, p.w, r.w, r.h);
            covered_after = covered_after || first_drawn < i;
        } else {
            for (int y = 0; y < r.h; ++y) std::fill(to + y * p.w, to + y * p.w + r.w, op.rgb);
            covered_after = covered_after || first_drawn < i;
        }
    }
    if (first_drawn == f.ops.size()) return Rect{p.x, p.y, 0, 0};
    // Which pixels are drawn and not covered since, when something covered them. A known
    // text over drawn pixels leaves them to be read: it sets only some of them.
    static std::vector<std::uint8_t> unknown;
    if (covered_after) unknown.assign(n, 0);
    int x0 = p.x + p.w, y0 = p.y + p.h, x1 = p.x, y1 = p.y;
    for (std::size_t i = first_drawn; i < f.ops.size(); ++i) {
        const FrameOp& op = f.ops[i];
        Rect r = intersect(op.area, p);
        if (empty(r) || (op.kind == FrameOp::kText && !unknown_op[i])) continue;
        if (!covered_after) {
            x0 = std::min(x0, r.x);
            y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.w);
            y1 = std::max(y1, r.y + r.h);
            continue;
        }
        std::uint8_t* m = unknown.data() + static_cast<std::size_t>(r.y - p.y) * p.w + (r.x - p.x);
        for (int y = 0; y < r.h; ++y) std::fill(m + y * p.w, m + y * p.w + r.w, unknown_op[i]);
    }
    if (covered_after) {
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                if (!unknown[static_cast<std::size_t>(y) * p.w + x]) continue;
                x0 = std::min(x0, p.x + x);
                y0 = std::min(y0, p.y + y);
                x1 = std::max(x1, p.x + x + 1);
                y1 = std::max(y1, p.y + y + 1);
            }
    }
    return Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void add_layer(CardFrame& f, const Rect& area,
               std::shared_ptr<const std::vector<std::uint32_t>> pixels) {
    if (f.used == f.layers.size()) f.layers.emplace_back();
    ComposedLayer& l = f.layers[f.used];
    l.area = area;
    l.pixels = std::move(pixels);
    f.ops.push_back(FrameOp{FrameOp::kLayer, area, 0, f.used++});
}

void add_op(CardFrame& f, FrameOp::Kind kind, const Rect& r, std::uint32_t rgb) {
    Rect d = intersect(r, f.bounds);
    if (!empty(d)) f.ops.push_back(FrameOp{kind, d, rgb, 0});
}

void open_card_frame(Display* display, Drawable drawable, int width, int height,
                     unsigned long background) {
    CardFrame& f = card_frame();
    f.open = true;
    f.display = display;
    f.drawable = drawable;
    f.copy_gc = nullptr;
    f.clip_gc = nullptr;
    f.clip.clear();
    f.clip_edges.clear();
    f.bounds = Rect{0, 0, width, height};
    f.background = static_cast<std::uint32_t>(background) & 0xffffff;
    f.ops.clear();
    f.texts.clear();
    f.text_bytes.clear();
    f.caller_notes = false;
    f.reads_nothing = false;
    f.refused_a_read = false;
    f.blends.clear();
    f.used = 0;
    for (ComposedLayer& l : f.layers) l.pixels.reset();  // the parts keep what they hold
}

void note_drawn(Drawable drawable, int x1, int y1, int x2, int y2) {
    CardFrame& f = card_frame();
    if (f.open && f.drawable == drawable)
        add_op(f, FrameOp::kDrawn, Rect{x1, y1, x2 - x1, y2 - y1}, 0);
}

void note_text(Drawable drawable, const XFontStruct* font, unsigned long fg, int x, int baseline,
               const char* text, std::size_t n, const Rect& ink) {
    CardFrame& f = card_frame();
    if (!f.open || f.drawable != drawable || n == 0) return;
    const std::size_t ops = f.ops.size();
    add_op(f, FrameOp::kText, ink, static_cast<std::uint32_t>(fg) & 0xffffff);
    if (f.ops.size() == ops) return;  // outside the frame
    f.ops.back().layer = f.texts.size();
    f.texts.push_back(FrameText{font, x, baseline, f.text_bytes.size(), n});
    f.text_bytes.append(text, n);
}

void note_filled(Drawable drawable, int x1, int y1, int x2, int y2, unsigned long pixel) {
    CardFrame& f = card_frame();
    if (f.open && f.drawable == drawable)
        add_op(f, FrameOp::kSolid, Rect{x1, y1, x2 - x1, y2 - y1},
               static_cast<std::uint32_t>(pixel) & 0xffffff);
}

const std::vector<FrameArea>& card_frame_blends() {
    return card_frame().blends;
}

void card_frame_reads_nothing() {
    card_frame().reads_nothing = true;
}

bool card_frame_refused_a_read() {
    const CardFrame& f = card_frame();
    return f.open && f.refused_a_read;
}

bool set_card_caller_notes(bool notes) {
    CardFrame& f = card_frame();
    return std::exchange(f.caller_notes, notes);
}

bool card_frame_open_for(Drawable drawable) {
    const CardFrame& f = card_frame();
    return f.open && f.drawable == drawable;
}

bool frame_size(Drawable drawable, int& width, int& height) {
    const CardFrame& f = card_frame();
    if (!f.open || f.drawable != drawable) return false;
    width = f.bounds.w;
    height = f.bounds.h;
    return true;
}

void clip_card_frame(const XRectangle* rects, int n) {
    CardFrame& f = card_frame();
    if (!f.open) return;
    f.clip.assign(rects, rects + std::max(n, 0));
    f.clip_edges.clear();
    for (const XRectangle& c : f.clip)
        f.clip_edges.push_back(Edges{c.x, c.y, c.x + c.width, c.y + c.height});
    f.last_met = 0;
}

bool frame_clip_meets(Drawable drawable, int x1, int y1, int x2, int y2) {
    CardFrame& f = card_frame();
    if (!f.open || f.drawable != drawable || f.clip.empty()) return true;
    if (x2 <= x1 || y2 <= y1) return false;
    if (f.last_met < f.clip_edges.size() && meets(f.clip_edges[f.last_met], x1, y1, x2, y2))
        return true;
    for (std::size_t i = 0; i < f.clip_edges.size(); ++i) {
        if (!meets(f.clip_edges[i], x1, y1, x2, y2)) continue;
        f.last_met = i;
        return true;
    }
    return false;
}

bool frame_clip_areas(Drawable drawable, int x1, int y1, int x2, int y2,
                      std::vector<FrameArea>& out) {
    const CardFrame& f = card_frame();
    out.clear();
    if (!f.open || f.drawable != drawable || f.clip.empty()) return false;
    for (const Edges& c : f.clip_edges)
        if (meets(c, x1, y1, x2, y2)) out.push_back(FrameArea{c.x1, c.y1, c.x2, c.y2});
    return true;
}

bool frame_clip_span(Drawable drawable, int x1, int y1, int x2, int y2, int& left, int& right) {
    const CardFrame& f = card_frame();
    if (x2 <= x1 || y2 <= y1) return false;
    if (!f.open || f.drawable != drawable || f.clip.empty()) {
        left = x1;
        right = x2;
        return true;
    }
    bool met = false;
    for (const Edges& c : f.clip_edges) {
        if (!meets(c, x1, y1, x2, y2)) continue;
        left = met ? std::min(left, c.x1) : c.x1;
        right = met ? std::max(right, c.x2) : c.x2;
        met = true;
    }
    return met;
}

bool copy_in_frame_clip(Drawable source, Drawable to, int x, int y, int w, int h) {
    CardFrame& f = card_frame();
    if (!f.open || !f.clip_gc || w <= 0 || h <= 0) return false;
    XCopyArea(f.display, source, to, f.clip_gc, x, y, static_cast<unsigned>(w),
              static_cast<unsigned>(h), x, y);
    return true;
}

void close_card_frame() {
    CardFrame& f = card_frame();
    for (GC* gc : {&f.copy_gc, &f.clip_gc}) {
        if (*gc) XFreeGC(f.display, *gc);
        *gc = nullptr;
    }
    f.open = false;
}

}  // namespace xf
