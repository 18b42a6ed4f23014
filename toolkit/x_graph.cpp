// The graph widget: demonstration content, view arithmetic, drawing and event handling.
#include "toolkit/x_graph.h"

#include <X11/keysym.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "runtime/themes.h"
#include "toolkit/base/caches.h"
#include "toolkit/card_frame.h"
#include "toolkit/frame_compositor.h"
#include "toolkit/primitives.h"

namespace {

// --- Conversions that survive any data ---------------------------------------------------
// Series values, the view and the widget size come from the application unchecked, so a
// NaN, an infinity or a degenerate range (division by zero) must never reach a
// double-to-int conversion, which would be undefined.

// A pixel offset truncated toward zero; NaN gives 0. Bounded well inside int so that
// adding a widget position to it cannot overflow.
int pixel_offset(double d) {
    if (std::isnan(d)) return 0;
    return static_cast<int>(std::clamp(d, -1e6, 1e6));  // the conversion truncates
}

// Coordinates travel as 16 bits and Xlib wraps larger ones, which would fold a point far
// below the plot to far above it. Pinned to the 16-bit range instead, the server clips.
int wire_coord(long long v) {
    return static_cast<int>(std::clamp(v, -32768LL, 32767LL));
}
short to_short(long long v) {
    return static_cast<short>(wire_coord(v));
}
// Sizes travel as unsigned 16 bits.
unsigned wire_size(int v) {
    return static_cast<unsigned>(std::clamp(v, 0, 65535));
}

// An item index from an already floored or ceiled value; NaN gives 0.
long long index_of(double d) {
    if (std::isnan(d)) return 0;
    return static_cast<long long>(std::clamp(d, -1e15, 1e15));
}

// --- Demonstration content ---------------------------------------------------------------
// The classic linear congruential generator, so that the demo looks the same everywhere.
struct DemoRandom {
    std::uint32_t s = 12345;
    double next() {
        s = s * 1103515245u + 12345u;
        return ((s >> 16) & 0x7fff) / 32767.0;
    }
};

std::vector<XGraphBar> demo_bars() {
    DemoRandom rnd;
    std::vector<XGraphBar> bars;
    double open = 100;
    for (int i = 0; i < 48; ++i) {
        XGraphBar b;
        b.open = open;
        b.close = open + (rnd.next() - 0.46) * 4;
        b.high = std::max(b.open, b.close) + rnd.next() * 1.2;
        b.low = std::min(b.open, b.close) - rnd.next() * 1.2;
        bars.push_back(b);
        open = b.close;
    }
    return bars;
}

// Mean of the closes of each bar and the (up to) four before it.
std::vector<double> moving_average5(const std::vector<XGraphBar>& bars) {
    std::vector<double> out;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        std::size_t from = i < 4 ? 0 : i - 4;
        double sum = 0;
        for (std::size_t j = from; j <= i; ++j) sum += bars[j].close;
        out.push_back(sum / static_cast<double>(i - from + 1));
    }
    return out;
}

// Half-hour times from 9:30 on; hours keep counting past midnight (up to 33:00).
std::vector<std::string> demo_labels() {
    std::vector<std::string> out;
    for (int t = 570; t <= 1980; t += 30) {
        int m = t % 60;
        out.push_back(std::to_string(t / 60) + ":" + static_cast<char>('0' + m / 10) +
                      static_cast<char>('0' + m % 10));
    }
    return out;
}

Srgb theme_color(FrRgb8 FrTheme::*role, Srgb fallback) {
    const FrTheme* t = fr_theme_active_ref();
    if (!t) return fallback;
    FrRgb8 c = t->*role;
    return Srgb{c.r, c.g, c.b};
}

// --- Geometry ----------------------------------------------------------------------------
// In 64 bits: the widget's sides and margins may be any ints. What is sent is pinned to
// the wire's 16 bits at the last step.
struct Plot {
    long long px, py, pw, ph;
};

Plot plot_with(const XGraph& g, int left_margin) {
    const long long x1 = g.x1, y1 = g.y1;
    return Plot{x1 + left_margin, y1 + 6, (g.x2 - x1) - left_margin - 8,
                (g.y2 - y1) - g.bottom_margin - 12};
}

Plot plot_of(const XGraph& g) {
    return plot_with(g, g.left_margin);
}

// The pixels the graph may set: its rectangle with the right and bottom edges of the
// outline drawn round it (at the largest int, the edges only).
xf::Box box_of(const XGraph& g) {
    return xf::Box{g.x1, g.y1, xf::far_edge(g.x2, 1), xf::far_edge(g.y2, 1)};
}

bool inside(const xf::Box& b, const xf::Box& box) {
    return b.x1 >= box.x1 && b.y1 >= box.y1 && b.x2 <= box.x2 && b.y2 <= box.y2;
}

bool meets(const xf::Box& a, const xf::Box& b) {
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

xf::Box unite_boxes(const xf::Box& a, const xf::Box& b) {
    return xf::Box{std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2),
                   std::max(a.y2, b.y2)};
}

// All items unless 0 < view_count <= N (written so that a NaN count also means all).
double visible_count(const XGraph& g) {
    double n = g.item_count();
    return g.view_count > 0 && g.view_count <= n ? g.view_count : n;
}

double max_start(const XGraph& g) {
    return std::max(g.item_count() - visible_count(g), 0.0);
}

// --- Vertical scale ----------------------------------------------------------------------
struct Scale {
    double lo, hi;
    double step;  // not finite and positive: no ticks
};

// Smallest and largest visible value; false when no series has a visible item.
bool visible_extent(const XGraph& g, long long first, long long last, double& lo, double& hi) {
    bool found = false;
    auto take = [&](double v) {
        lo = found ? std::min(lo, v) : v;
        hi = found ? std::max(hi, v) : v;
        found = true;
    };
    for (const XGraph::Series& s : g.series) {
        long long n = static_cast<long long>(s.kind == 0 ? s.values.size() : s.bars.size());
        for (long long i = std::max(first, 0LL); i < std::min(last, n); ++i) {
            if (s.kind == 0) {
                take(s.values[static_cast<std::size_t>(i)]);
            } else {
                take(s.bars[static_cast<std::size_t>(i)].low);
                take(s.bars[static_cast<std::size_t>(i)].high);
            }
        }
    }
    return found;
}

// 1, 2 or 5 times a power of ten, near a sixth of the range.
double work_out_tick_step(double range) {
    struct Snap {
        double below, times;
    };
    static constexpr Snap kSnaps[] = {{1.5, 1}, {3.5, 2}, {7.5, 5}};
    double s0 = range / 6;
    if (!(s0 > 0) || !std::isfinite(s0)) return 0;
    double b = std::pow(10.0, std::floor(std::log10(s0)));
    double r = s0 / b;
    for (const Snap& snap : kSnaps)
        if (r < snap.below) return snap.times * b;
    return 10 * b;
}

// What is kept between frames is keyed by the doubles it was worked out from, compared
// bit for bit: equal bits give equal results, NaN included.
bool same_doubles(const double* a, const double* b, std::size_t n) {
    return n == 0 || std::memcmp(a, b, n * sizeof(double)) == 0;
}

// The range mostly stays from one frame to the next, and pow and log10 cost more than the
// rest of a layout: the last step is kept.
double tick_step(double range) {
    static thread_local double last_range = 0, last_step = work_out_tick_step(0);
    if (!same_doubles(&range, &last_range, 1)) {
        last_range = range;
        last_step = work_out_tick_step(range);
    }
    return last_step;
}

Scale scale_of(const XGraph& g, long long first, long long last) {
    if (!g.auto_scale) return Scale{g.y_min, g.y_max, tick_step(g.y_max - g.y_min)};
    double mn = 0, mx = 0;
    if (!visible_extent(g, first, last, mn, mx)) return Scale{0, 1, 0.2};
    double pad = (mx - mn) * 0.06 + 1e-9;
    Scale s{mn - pad, mx + pad, 0};
    s.step = tick_step(s.hi - s.lo);
    return s;
}

// The step rule gives at most about ten ticks; the cap only matters where a range tiny
// against its magnitude makes t + step round back to t.
constexpr std::size_t kMaxTicks = 64;

// The tick at zero is labelled "0": ceil gives -0 for a range starting just below zero,
// and repeated addition of a step like 0.2 lands a rounding error short of it.
std::vector<double> tick_values(const Scale& s) {
    std::vector<double> out;
    if (!(s.step > 0) || !std::isfinite(s.step) || !std::isfinite(s.lo) || !std::isfinite(s.hi))
        return out;
    for (double t = std::ceil(s.lo / s.step) * s.step; t <= s.hi && out.size() < kMaxTicks;
         t += s.step) {
        out.push_back(std::fabs(t) < s.step * 1e-9 ? 0.0 : t);
        if (t + s.step == t) break;
    }
    return out;
}

// A tick with its label, measured once: the margin and the label's placement both need
// the width.
struct TickLabel {
    double value;
    std::string text;
    int width;
};

std::vector<TickLabel> work_out_tick_labels(const Scale& s, const SStyle& style) {
    std::vector<TickLabel> out;
    for (double t : tick_values(s)) {
        std::string text = XGraph::fmt(t);
        int width = xf::text_width_cached(style.font, text);
        out.push_back(TickLabel{t, std::move(text), width});
    }
    return out;
}

// The scale, and so its labels, mostly stays from one frame to the next. Fonts are never
// freed while styles point to them, so one font's widths stay.
std::vector<TickLabel> tick_labels(const Scale& s, const SStyle& style) {
    struct Kept {
        double scale[3];
        const XFontStruct* font;
        std::vector<TickLabel> labels;
        bool valid = false;
    };
    static thread_local Kept kept;
    const double scale[3] = {s.lo, s.hi, s.step};
    if (!kept.valid || !same_doubles(kept.scale, scale, 3) || kept.font != style.font) {
        kept.labels = work_out_tick_labels(s, style);
        std::memcpy(kept.scale, scale, sizeof scale);
        kept.font = style.font;
        kept.valid = true;
    }
    return kept.labels;
}

// Room for the widest value label, but never more than a third of the widget unless the
// minimum asks for it.
int left_margin_for(const XGraph& g, const std::vector<TickLabel>& labels) {
    int w = 0;
    for (const TickLabel& l : labels) w = std::max(w, l.width);
    int m = std::max(g.min_left_margin, xf::far_edge(w, 14));
    // A third of any two ints' distance is an int.
    int third = static_cast<int>((static_cast<long long>(g.x2) - g.x1) / 3);
    if (third < m) m = std::max(third, g.min_left_margin);
    return m;
}

// Every k-th item gets a label, about one per 90 pixels; a narrow plot labels only the
// first visible item. 0 without items.
long long label_step(double visible, long long pw) {
    return index_of(pw > 179 ? std::ceil(visible / (pw / 90)) : std::ceil(visible));
}

bool latest_value(const XGraph::Series& s, double& v) {
    if (s.kind == 0) {
        if (s.values.empty()) return false;
        v = s.values.back();
    } else {
        if (s.bars.empty()) return false;
        v = s.bars.back().close;
    }
    return true;
}

// --- Layout ------------------------------------------------------------------------------
// What a draw works out from the view before drawing anything.
struct Layout {
    double visible;
    long long first, last;  // visible index range, last exclusive
    Scale scale;
    std::vector<TickLabel> labels;
    int left_margin;
};

Layout layout_of(const XGraph& g, const SStyle& style) {
    Layout l;
    l.visible = visible_count(g);
    l.first = index_of(std::floor(g.view_start));
    l.last = index_of(std::ceil(g.view_start + l.visible));
    l.scale = scale_of(g, l.first, l.last);
    l.labels = tick_labels(l.scale, style);
    l.left_margin = left_margin_for(g, l.labels);
    return l;
}

// --- Drawing -----------------------------------------------------------------------------
// A 2-pixel line's mitred join reaches up to 1 / sin(5.5 degrees), about 10.4 pixels,
// from its vertex (X bevels sharper joins). A pixel is set where its centre lies in the
// line's outline, so whole pixels reach no further than the outline's distance rounded
// up; one more allows for the server's arithmetic.
constexpr double kMitreTip = 10.43;
constexpr int kRounding = 1;
constexpr int kLineReach = 11 + kRounding;

// --- Keeping to the box -------------------------------------------------------------------
// Values beyond the scale lie above or below the plot, and a view that starts or ends
// part-way through an item puts its first or last item up to half an item past the plot's
// sides: up to the box's edges and beyond, over the window's margin and other widgets,
// where a frame redrawn in place for the graph redraws nothing. What can set pixels outside
// the box is drawn with the GC clipped to the box within the clip it has; drawing that
// stays inside, as it does for values within the scale and a view of whole items, leaves
// the GC's clip alone.

// Its edges pinned to the wire, so that the rectangle keeps to the one it stands for where
// any drawable lies.
XRectangle rectangle_of(int x1, int y1, int x2, int y2) {
    const int left = wire_coord(x1), top = wire_coord(y1);
    return XRectangle{static_cast<short>(left), static_cast<short>(top),
                      static_cast<unsigned short>(wire_size(wire_coord(x2) - left)),
                      static_cast<unsigned short>(wire_size(wire_coord(y2) - top))};
}

// The GC's clip while the graph draws: the areas a frame redrawn in place draws in, or
// the rectangles of a clipped card frame, to which its caller clips the GC alike; false
// when it has none.
bool clip_in_force(const XGraph& g, std::vector<XRectangle>& out) {
    const XRectangle* rects = nullptr;
    int n = 0;
    if (xf::frame_gc_clip(g.gc, rects, n)) {
        out.assign(rects, rects + n);
        return true;
    }
    static thread_local std::vector<xf::FrameArea> areas;
    constexpr int kFar = 1 << 30;
    if (!xf::frame_clip_areas(g.window, -kFar, -kFar, kFar, kFar, areas)) return false;
    out.clear();
    for (const xf::FrameArea& a : areas) out.push_back(rectangle_of(a.x1, a.y1, a.x2, a.y2));
    return true;
}

void set_clip(const XGraph& g, std::vector<XRectangle>& rects) {
    XRectangle none{};  // no rectangle: nothing shows
    XSetClipRectangles(g.display, g.gc, 0, 0, rects.empty() ? &none : rects.data(),
                       static_cast<int>(rects.size()), Unsorted);
}

// The GC clipped to the part of its clip within the box, or to the box without a clip.
void clip_to_box(const XGraph& g, const xf::Box& box) {
    static thread_local std::vector<XRectangle> rects;
    if (!clip_in_force(g, rects)) rects.assign(1, rectangle_of(box.x1, box.y1, box.x2, box.y2));
    std::size_t kept = 0;
    for (const XRectangle& r : rects) {
        const xf::Box b{std::max<int>(r.x, box.x1), std::max<int>(r.y, box.y1),
                        std::min(r.x + r.width, box.x2), std::min(r.y + r.height, box.y2)};
        if (b.x1 < b.x2 && b.y1 < b.y2) rects[kept++] = rectangle_of(b.x1, b.y1, b.x2, b.y2);
    }
    rects.resize(kept);
    set_clip(g, rects);
}

// The span tests a narrower clip must spare the server before it pays for its two
// requests, the clip set and set back: in frame_bench the break-even is near 640.
constexpr long kNarrowClipPaysFrom = 1024;

// The GC clipped to the rectangles of its clip that meet `reach`, each cut to `reach`,
// for drawing `spans` spans there; false, leaving the GC alone, when it has no clip or
// too few tests would be spared. The X server tests each span of a wide line against every
// rectangle of the clip, and a sample's line meets few of the graph's areas: the band it
// moves in, not the labels'.
bool clip_to_reach(const XGraph& g, const xf::Box& reach, long spans) {
    static thread_local std::vector<XRectangle> rects;
    if (!clip_in_force(g, rects)) return false;
    const std::size_t all = rects.size();
    std::size_t kept = 0;
    for (const XRectangle& r : rects) {
        const xf::Box b{std::max<int>(r.x, reach.x1), std::max<int>(r.y, reach.y1),
                        std::min(r.x + r.width, reach.x2), std::min(r.y + r.height, reach.y2)};
        if (b.x1 < b.x2 && b.y1 < b.y2) rects[kept++] = rectangle_of(b.x1, b.y1, b.x2, b.y2);
    }
    if (kept == 0 || static_cast<long>(all - kept) * spans < kNarrowClipPaysFrom) return false;
    rects.resize(kept);
    set_clip(g, rects);
    return true;
}

// The clip the GC had before clip_to_box.
void unclip_from_box(const XGraph& g) {
    static thread_local std::vector<XRectangle> rects;
    if (clip_in_force(g, rects))
        set_clip(g, rects);
    else
        XSetClipMask(g.display, g.gc, None);
}

// The metrics of the glyph a byte draws, as Xlib and the server take them: a byte the font
// has no glyph for draws the default glyph, or nothing without one (null).
const XCharStruct* glyph_of(const XFontStruct* font, unsigned c) {
    auto exists = [](const XCharStruct& m) {
        return m.width != 0 || m.ascent != 0 || m.descent != 0 || m.lbearing != 0 ||
               m.rbearing != 0;
    };
    for (unsigned byte : {c, font->default_char}) {
        if (byte < font->min_char_or_byte2 || byte > font->max_char_or_byte2) continue;
        const XCharStruct& m = font->per_char[byte - font->min_char_or_byte2];
        if (exists(m)) return &m;
    }
    return nullptr;
}

// Where the glyphs of t drawn at x on `baseline` set pixels: each within its own metrics,
// or, in a font without metrics by glyph, within the text's width and the font's bounds.
// Columns are pinned far beyond every drawable, whatever the text's length.
xf::Box glyph_ink(const XFontStruct* font, int x, int baseline, const std::string& t) {
    auto pinned = [](long long column) {
        return static_cast<int>(std::clamp(column, -(1LL << 24), 1LL << 24));
    };
    const XCharStruct& lo = font->min_bounds;
    const XCharStruct& hi = font->max_bounds;
    if (!font->per_char || font->min_byte1 != 0 || font->max_byte1 != 0) {
        const long long right = static_cast<long long>(x) + xf::prefix_width(font, t, t.size()) +
                                std::max(0, hi.rbearing - static_cast<int>(lo.width));
        return xf::Box{x + std::min(0, static_cast<int>(lo.lbearing)), baseline - hi.ascent,
                       pinned(right), baseline + hi.descent};
    }
    xf::Box ink{x, baseline, x, baseline};
    bool inked = false;
    long long pen = x;
    for (unsigned char c : t) {
        const XCharStruct* m = glyph_of(font, c);
        if (!m) continue;
        const xf::Box glyph{pinned(pen + m->lbearing), baseline - m->ascent,
                            pinned(pen + m->rbearing), baseline + m->descent};
        pen += m->width;
        if (glyph.x2 <= glyph.x1 || glyph.y2 <= glyph.y1) continue;
        ink = inked ? unite_boxes(ink, glyph) : glyph;
        inked = true;
    }
    return ink;
}

// Places beyond every drawable, held to where an int has room to work with them.
int far_pinned(long long v) {
    constexpr long long kFar = 1 << 24;
    return static_cast<int>(std::clamp(v, -kFar, kFar));
}

// What one draw has worked out, with the small drawing helpers it uses.
struct Frame {
    const XGraph& g;
    const SStyle& style;
    Plot p;
    Scale scale;
    double visible, item_w;
    long long first, last;  // visible index range, last exclusive
    unsigned long bg, grid, axis;
    xf::Box box;                 // what the graph may set
    mutable bool boxed = false;  // the GC is clipped to the box
    mutable unsigned long pen = 0;
    mutable bool pen_chosen = false;
    mutable int width_wanted = 1, width_set = 1;  // draw() starts with a thin line

    double range() const { return scale.hi - scale.lo; }
    int x_of(long long i) const {
        return wire_coord(p.px +
                          pixel_offset((static_cast<double>(i) - g.view_start + 0.5) * item_w));
    }
    int y_of(double v) const {
        return wire_coord(
            g.y1 + static_cast<long long>(pixel_offset(p.ph * ((scale.hi - v) / range()))) + 6);
    }
    unsigned long pixel(Srgb c) const {
        return xf::alloc_color_cached(g.display, g.screen, c.r, c.g, c.b);
    }

    // Where a line between the points, `spread` wide on either side, can set pixels.
    static xf::Box spanned(int xa, int ya, int xb, int yb, int spread) {
        return xf::Box{std::min(xa, xb) - spread, std::min(ya, yb) - spread,
                       std::max(xa, xb) + spread + 1, std::max(ya, yb) + spread + 1};
    }
    // Whether drawing within `reach` can change a pixel: what lies wholly outside the box,
    // or outside a frame redrawn in place, is not sent.
    bool shows(const xf::Box& reach) const {
        return meets(reach, box) &&
               xf::frame_clip_meets(g.window, reach.x1, reach.y1, reach.x2, reach.y2);
    }
    bool shows(int xa, int ya, int xb, int yb, int spread) const {
        return shows(spanned(xa, ya, xb, yb, spread));
    }
    // A line of the width asked for sets pixels this far from its ends at most: a thin one
    // only between them, a 2-pixel one a pixel to each side and its corners a little more.
    int spread() const { return width_wanted > 1 ? 1 + kRounding : 0; }
    // The colour and line width asked for go onto the GC only just before something is
    // sent: a shape that cannot show then leaves the GC as it was, and Xlib sends no
    // change of it with the next request.
    void color(unsigned long pixel) const {
        pen = pixel;
        pen_chosen = true;
    }
    void line_width(int w) const { width_wanted = w; }
    // Just before something that can set pixels within `reach` is sent.
    void keep_in_box(const xf::Box& reach) const {
        if (boxed || inside(reach, box)) return;
        clip_to_box(g, box);
        boxed = true;
    }
    // For `spans` spans that set pixels only within `reach`, until unclip(): the GC
    // clipped to the part of its clip that `reach` meets within the box, where that pays.
    // False when the GC was left alone.
    bool keep_to_reach(const xf::Box& reach, long spans) const {
        const xf::Box within{std::max(reach.x1, box.x1), std::max(reach.y1, box.y1),
                             std::min(reach.x2, box.x2), std::min(reach.y2, box.y2)};
        if (boxed || within.x1 >= within.x2 || within.y1 >= within.y2 ||
            !clip_to_reach(g, within, spans))
            return false;
        boxed = true;
        return true;
    }
    void ready(const xf::Box& reach) const {
        keep_in_box(reach);
        if (pen_chosen) XSetForeground(g.display, g.gc, pen);
        settle_width();
    }
    // After the last drawing: the GC's clip as it was.
    void unclip() const {
        if (boxed) unclip_from_box(g);
        boxed = false;
    }
    // The GC gets the width last asked for; draw() ends with it, thin.
    void settle_width() const {
        if (width_wanted == width_set) return;
        XGCValues v;
        v.line_width = width_wanted;
        XChangeGC(g.display, g.gc, GCLineWidth, &v);
        width_set = width_wanted;
    }
    // Lines here are at most 2 pixels wide, and run along the axes: pinned to the wire,
    // such a line keeps its pixels where any drawable lies.
    void line(long long xa, long long ya, long long xb, long long yb) const {
        line_on_wire(wire_coord(xa), wire_coord(ya), wire_coord(xb), wire_coord(yb));
    }
    void line_on_wire(int xa, int ya, int xb, int yb) const {
        if (!shows(xa, ya, xb, yb, 2)) return;
        ready(spanned(xa, ya, xb, yb, spread()));
        XDrawLine(g.display, g.window, g.gc, xa, ya, xb, yb);
    }
    void line_style(int s) const {
        XGCValues v;
        v.line_style = s;
        XChangeGC(g.display, g.gc, GCLineStyle, &v);
    }
    // The outline of (x1, y1)-(x2, y2), its right and bottom edges included. An edge
    // before the start (a widget too small for its margins) draws nothing rather than a
    // rectangle wrapped to 16 bits; edges are pinned to the wire, past which no drawable
    // reaches.
    void rect(long long x1, long long y1, long long x2, long long y2) const {
        if (x2 < x1 || y2 < y1) return;
        const int x = wire_coord(x1), y = wire_coord(y1), r = wire_coord(x2), b = wire_coord(y2);
        // An outline sets only its edges' pixels.
        if (!shows(x, y, r, y, 2) && !shows(x, b, r, b, 2) && !shows(x, y, x, b, 2) &&
            !shows(r, y, r, b, 2))
            return;
        const int s = spread();
        ready(xf::Box{x - s, y - s, r + 1 + s, b + 1 + s});
        XDrawRectangle(g.display, g.window, g.gc, x, y, wire_size(r - x), wire_size(b - y));
    }
    // The area from (x1, y1) to (x2, y2), x2 and y2 outside it.
    void fill(long long x1, long long y1, long long x2, long long y2) const {
        if (x2 <= x1 || y2 <= y1) return;
        const xf::Box area{wire_coord(x1), wire_coord(y1), wire_coord(x2), wire_coord(y2)};
        if (area.x2 <= area.x1 || area.y2 <= area.y1 || !shows(area)) return;
        ready(area);
        XFillRectangle(g.display, g.window, g.gc, area.x1, area.y1, wire_size(area.x2 - area.x1),
                       wire_size(area.y2 - area.y1));
    }
    // The item labels carry the run's sample times and the tooltip the values under the
    // pointer: texts met once, which would fill the text-width cache; they are summed
    // from the font's advances instead.
    int text_width(const std::string& t) const { return xf::prefix_width(style.font, t, t.size()); }
    // Where the glyphs of t drawn at x on `baseline` can set pixels: first within the
    // widest glyph's reach, which needs no measuring, and where that leaves the box (the
    // top value label's reaches above it by the font's tallest glyph) within their own.
    // A place far beyond every drawable is taken as one just as far: no text that starts
    // there reaches a drawable.
    xf::Box text_reach(long long x, long long baseline, const std::string& t) const {
        const int at = far_pinned(x), line = far_pinned(baseline);
        const xf::Box widest = xf::text_ink_bound(style.font, t.size(), at, line);
        return inside(widest, box) ? widest : glyph_ink(style.font, at, line, t);
    }
    // Without a font there is no text. The graph keeps to its box, so no glyph outside it
    // is sent.
    void text(long long x, long long y, const std::string& t) const {
        if (!style.font || t.empty()) return;
        const xf::Box reach = text_reach(x, y, t);
        if (!shows(reach)) return;
        keep_in_box(reach);
        xf::draw_text(g.display, g.window, g.gc, style.font, style.fg, x, y, t,
                      xf::Columns{box.x1, box.x2});
    }
};

Frame frame_of(const XGraph& g, const SStyle& style, const Layout& l, unsigned long bg,
               unsigned long grid, unsigned long axis) {
    Plot p = plot_with(g, l.left_margin);
    double item_w = l.visible > 0 ? p.pw / l.visible : p.pw;
    Frame f{g, style, p, l.scale, l.visible, item_w, l.first, l.last, bg, grid, axis, box_of(g)};
    return f;
}

// A grid line along the plot's top or bottom edge is not sent: the frame drawn round the
// plot afterwards covers exactly its pixels.
void draw_ticks(const Frame& f, const std::vector<TickLabel>& labels) {
    const bool framed = f.p.pw >= 0 && f.p.ph >= 0;
    for (const TickLabel& l : labels) {
        int y = f.y_of(l.value);
        f.color(f.grid);
        if (!framed || (y != f.p.py && y != f.p.py + f.p.ph)) f.line(f.p.px, y, f.p.px + f.p.pw, y);
        f.text(f.p.px - l.width - 6, y + 4, l.text);
    }
}

// The visible part of [0, n).
std::pair<long long, long long> clip(const Frame& f, std::size_t n) {
    return {std::max(f.first, 0LL), std::min(f.last, static_cast<long long>(n))};
}

// The line's vertices into `pts`; fewer than two draw nothing.
void work_out_points(const Frame& f, const XGraph::Series& s, std::vector<XPoint>& pts) {
    auto [from, to] = clip(f, s.values.size());
    pts.clear();
    for (long long i = from; i < to; ++i)
        pts.push_back(
            XPoint{to_short(f.x_of(i)), to_short(f.y_of(s.values[static_cast<std::size_t>(i)]))});
    if (pts.size() < 2) pts.clear();
}

// How far from vertex i of a 2-pixel line the pixels it sets there can lie. A butt cap
// reaches half the width. A join's mitre tip lies 1 / sin(a / 2) from the vertex, for
// the angle a between the two segments, and X's mitre limit keeps that below kMitreTip.
// A line that ends where it starts is joined there too, and a segment of no length
// leaves the join's direction open: both take the farthest a join can reach.
int vertex_reach(const std::vector<XPoint>& pts, std::size_t i, bool closed) {
    const std::size_t n = pts.size();
    if (i == 0 || i + 1 == n) return closed ? kLineReach : 1 + kRounding;
    const long long ux = pts[i - 1].x - pts[i].x, uy = pts[i - 1].y - pts[i].y;
    const long long vx = pts[i + 1].x - pts[i].x, vy = pts[i + 1].y - pts[i].y;
    if ((ux == 0 && uy == 0) || (vx == 0 && vy == 0)) return kLineReach;
    const long long dot = ux * vx + uy * vy;
    // At a right angle or blunter, as most joins of a line through samples are, the tip
    // lies at most sqrt(2) from the vertex.
    if (dot <= 0) return 2 + kRounding;
    const double lengths =
        std::sqrt(static_cast<double>(ux * ux + uy * uy) * static_cast<double>(vx * vx + vy * vy));
    const double half_sine = std::sqrt(std::max(0.0, (1 - static_cast<double>(dot) / lengths) / 2));
    const double tip = half_sine > 1 / kMitreTip ? 1 / half_sine : kMitreTip;
    return static_cast<int>(std::ceil(tip)) + kRounding;
}

// A line's vertices, how far each one's pixels reach, and all they are worked out from.
// A sample's frame asks for the line drawn before and the line now, and for the latter
// once more to draw it, so the last two lines are kept.
struct LinePoints {
    double place[9];  // the frame's geometry the points depend on
    std::vector<double> values;
    std::vector<XPoint> pts;
    std::vector<unsigned char> reach;  // by vertex
    xf::Box bounds{0, 0, 0, 0};        // where the whole line can set pixels
    bool used_last = false;

    // What segment i and the joins at its ends set lies within this of the segment.
    int segment_reach(std::size_t i) const { return std::max(reach[i], reach[i + 1]); }
};

bool closed_run(const std::vector<XPoint>& pts, std::size_t first, std::size_t last) {
    return pts[first].x == pts[last - 1].x && pts[first].y == pts[last - 1].y;
}

xf::Box line_bounds(const LinePoints& line) {
    if (line.pts.empty()) return xf::Box{0, 0, 0, 0};
    const int r = *std::max_element(line.reach.begin(), line.reach.end());
    auto by_x = [](XPoint a, XPoint b) { return a.x < b.x; };
    auto by_y = [](XPoint a, XPoint b) { return a.y < b.y; };
    const auto [left, right] = std::minmax_element(line.pts.begin(), line.pts.end(), by_x);
    const auto [top, bottom] = std::minmax_element(line.pts.begin(), line.pts.end(), by_y);
    return xf::Box{left->x - r, top->y - r, right->x + r + 1, bottom->y + r + 1};
}

// Valid until the second call after this one.
const LinePoints& line_points(const Frame& f, const XGraph::Series& s) {
    static thread_local LinePoints kept[2];
    const double place[9] = {static_cast<double>(f.p.px),
                             static_cast<double>(f.p.ph),
                             static_cast<double>(f.g.y1),
                             static_cast<double>(f.first),
                             static_cast<double>(f.last),
                             f.g.view_start,
                             f.item_w,
                             f.scale.hi,
                             f.scale.lo};
    for (LinePoints& k : kept) {
        if (!same_doubles(k.place, place, 9) || k.values.size() != s.values.size() ||
            !same_doubles(k.values.data(), s.values.data(), s.values.size()))
            continue;
        kept[0].used_last = kept[1].used_last = false;
        k.used_last = true;
        return k;
    }
    LinePoints& k = kept[0].used_last ? kept[1] : kept[0];
    std::memcpy(k.place, place, sizeof place);
    k.values = s.values;
    work_out_points(f, s, k.pts);
    const bool closed = !k.pts.empty() && closed_run(k.pts, 0, k.pts.size());
    k.reach.resize(k.pts.size());
    for (std::size_t i = 0; i < k.pts.size(); ++i)
        k.reach[i] = static_cast<unsigned char>(vertex_reach(k.pts, i, closed));
    k.bounds = line_bounds(k);
    kept[0].used_last = kept[1].used_last = false;
    k.used_last = true;
    return k;
}

// Where segment i and the joins at its ends can set pixels (x2, y2 exclusive).
xf::Box segment_box(const LinePoints& line, std::size_t i) {
    const XPoint a = line.pts[i], b = line.pts[i + 1];
    const int r = line.segment_reach(i);
    return xf::Box{std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r + 1,
                   std::max(a.y, b.y) + r + 1};
}

// Which segments of the line (at least two points) can show: those whose box meets the
// clip. Where the points run left to right, as a line through samples does, each clip
// rectangle that meets the line tests only the segments whose span of x can reach it:
// a frame's rectangles then cost about one test a segment, not one for each of them.
void mark_shown(const Frame& f, const LinePoints& line, std::vector<unsigned char>& shown) {
    const std::vector<XPoint>& pts = line.pts;
    const std::size_t n = pts.size() - 1;
    const int reach = *std::max_element(line.reach.begin(), line.reach.end());
    const auto [low, high] =
        std::minmax_element(pts.begin(), pts.end(), [](XPoint a, XPoint b) { return a.y < b.y; });
    static thread_local std::vector<xf::FrameArea> areas;
    const bool rightward =
        std::is_sorted(pts.begin(), pts.end(), [](XPoint a, XPoint b) { return a.x < b.x; });
    shown.assign(n, 0);
    if (!rightward || !xf::frame_clip_areas(f.g.window, pts.front().x - reach, low->y - reach,
                                            pts.back().x + reach + 1, high->y + reach + 1, areas)) {
        for (std::size_t i = 0; i < n; ++i) {
            const xf::Box b = segment_box(line, i);
            shown[i] = xf::frame_clip_meets(f.g.window, b.x1, b.y1, b.x2, b.y2);
        }
        return;
    }
    for (const xf::FrameArea& a : areas) {
        // Segment i spans x from pts[i].x - reach to pts[i + 1].x + reach + 1 at most.
        const std::size_t first = std::upper_bound(pts.begin() + 1, pts.end(), a.x1 - reach - 1,
                                                   [](int x, XPoint p) { return x < p.x; }) -
                                  (pts.begin() + 1);
        const std::size_t end =
            std::lower_bound(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(n),
                             a.x2 + reach, [](XPoint p, int x) { return p.x < x; }) -
            pts.begin();
        for (std::size_t i = first; i < end; ++i) {
            if (shown[i]) continue;
            const xf::Box b = segment_box(line, i);
            shown[i] = b.x1 < a.x2 && a.x1 < b.x2 && b.y1 < a.y2 && a.y1 < b.y2;
        }
    }
}

// The runs of points [first, last) of the line that can show. Whatever a segment and the
// joins at its ends set lies within its reach, so a run of the segments that can show,
// drawn on its own, sets the pixels the whole line sets where anything shows: its ends
// lack only the joins with segments that cannot show. X joins the ends of a line that
// ends where it starts instead, so such a line or run is drawn whole. The X server
// spends about as much on a request of a wide line as on a few of its segments, so runs
// apart by no more than kJoinedGap segments that cannot show are sent as one: those
// segments and their joins set nothing that shows either.
constexpr std::size_t kJoinedGap = 3;

std::vector<std::pair<std::size_t, std::size_t>> shown_runs(const Frame& f,
                                                            const LinePoints& line) {
    const std::vector<XPoint>& pts = line.pts;
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    if (pts.size() < 2) return runs;
    static thread_local std::vector<unsigned char> shown;
    mark_shown(f, line, shown);
    // A segment whose reach misses the box sets nothing that shows.
    if (!inside(line.bounds, f.box))
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            shown[i] = shown[i] && meets(segment_box(line, i), f.box);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        if (!shown[i]) continue;
        // The run before ends at point runs.back().second - 1; segment i starts at point i.
        if (!runs.empty() && i + 1 - runs.back().second <= kJoinedGap)
            runs.back().second = i + 2;
        else
            runs.emplace_back(i, i + 2);
    }
    auto closed = [&pts](const std::pair<std::size_t, std::size_t>& r) {
        return closed_run(pts, r.first, r.second);
    };
    if (!runs.empty() && (std::any_of(runs.begin(), runs.end(), closed) || closed({0, pts.size()})))
        runs.assign(1, {0, pts.size()});
    return runs;
}

// Points [first, last) without the vertices where the line goes straight on. A wide
// line's pixels are those of its segments' polygons and joins, and a straight join adds
// no area, so both set the same pixels; the X server's work grows with the segments, and
// a line through near-idle samples runs flat for most of its length.
void put_turns(const std::vector<XPoint>& pts, std::size_t first, std::size_t last,
               std::vector<XPoint>& out) {
    out.clear();
    for (std::size_t i = first; i < last; ++i) {
        const std::size_t n = out.size();
        if (n >= 2) {
            const long long ux = out[n - 1].x - out[n - 2].x, uy = out[n - 1].y - out[n - 2].y;
            const long long vx = pts[i].x - out[n - 1].x, vy = pts[i].y - out[n - 1].y;
            if (ux * vy == uy * vx && ux * vx + uy * vy > 0) {
                out[n - 1] = pts[i];
                continue;
            }
        }
        out.push_back(pts[i]);
    }
}

// About how many spans the server fills for the runs of a two-pixel line: a sloped
// segment a row over its height and a little more, and a level or upright one none, as
// the server fills those as rectangles.
long line_spans(const LinePoints& line,
                const std::vector<std::pair<std::size_t, std::size_t>>& runs) {
    long spans = 0;
    for (auto [first, last] : runs)
        for (std::size_t i = first; i + 1 < last; ++i) {
            const int dx = line.pts[i + 1].x - line.pts[i].x;
            const int dy = std::abs(line.pts[i + 1].y - line.pts[i].y);
            if (dx != 0 && dy != 0) spans += dy + 2;
        }
    return spans;
}

void draw_line_series(const Frame& f, const XGraph::Series& s) {
    const LinePoints& line = line_points(f, s);
    if (line.pts.empty()) return;
    f.line_width(2);
    f.color(f.pixel(s.color));
    static thread_local std::vector<XPoint> run;
    const auto runs = shown_runs(f, line);
    const bool own_clip = !runs.empty() && f.keep_to_reach(line.bounds, line_spans(line, runs));
    for (auto [first, last] : runs) {
        put_turns(line.pts, first, last, run);
        f.ready(line.bounds);
        XDrawLines(f.g.display, f.g.window, f.g.gc, run.data(), static_cast<int>(run.size()),
                   CoordModeOrigin);
    }
    // What is drawn after the line is clipped as before it.
    if (own_clip) f.unclip();
    f.line_width(1);
}

void draw_bar_series(const Frame& f, const XGraph::Series& s) {
    auto [from, to] = clip(f, s.bars.size());
    if (from >= to) return;
    unsigned long up = f.pixel(s.up_color), down = f.pixel(s.down_color);
    int bw = std::max(1, pixel_offset(f.item_w * 0.6));
    int tl = std::max(1, pixel_offset(f.item_w * 0.35));
    for (long long i = from; i < to; ++i) {
        const XGraphBar& b = s.bars[static_cast<std::size_t>(i)];
        int x = f.x_of(i);
        f.color(b.close >= b.open ? up : down);
        f.line(x, f.y_of(b.high), x, f.y_of(b.low));
        if (s.kind == 1) {
            f.line(x - tl, f.y_of(b.open), x, f.y_of(b.open));
            f.line(x, f.y_of(b.close), x + tl, f.y_of(b.close));
        } else {
            const int top = f.y_of(std::max(b.open, b.close));
            const long long left = static_cast<long long>(x) - bw / 2;
            f.fill(left, top, left + bw,
                   top + std::max(1, f.y_of(std::min(b.open, b.close)) - top));
        }
    }
}

// The items that get a tick and a label: from `from` on every `step`-th before `end`.
struct LabelRun {
    long long from, end, step;
};

LabelRun label_run(const Frame& f) {
    long long k = label_step(f.visible, f.p.pw);
    if (k <= 0) return LabelRun{0, 0, 1};
    long long i = f.first;
    if (i < 0) i += (-i + k - 1) / k * k;  // the first label of the sequence that exists
    return LabelRun{i, std::min(f.last, static_cast<long long>(f.g.x_labels.size())), k};
}

long long item_axis_base(const Frame& f) {
    return f.p.py + f.p.ph;
}

// The plot's frame, in the axis colour.
void draw_plot_frame(const Frame& f) {
    f.color(f.axis);
    f.rect(f.p.px, f.p.py, f.p.px + f.p.pw, f.p.py + f.p.ph);
}

// The item axis, then the plot's frame over it.
void draw_item_axis(const Frame& f) {
    const Plot& p = f.p;
    const long long base = item_axis_base(f);
    f.color(f.axis);
    f.line(p.px, base, p.px + p.pw, base);
    LabelRun run = label_run(f);
    const long long tick_end = base + 4, baseline = base + 16;
    // When no glyph reaches up to the ticks' rows, the order between ticks and labels sets
    // no other pixel, so all ticks go first in the axis colour: the GC's colour is then not
    // switched back and forth for every label. The frame, which reaches no lower than the
    // axis, then goes with the ticks before the labels too.
    const bool apart = !f.style.font || baseline - f.style.font->max_bounds.ascent > tick_end;
    auto label_at = [&f, baseline](long long i) {
        const std::string& label = f.g.x_labels[static_cast<std::size_t>(i)];
        if (label.empty() || !f.style.font) return;
        // Centred, a label starts at most half its widest length left of its item and
        // ends at most that length right of it; one that cannot show is not measured.
        const int x = f.x_of(i);
        const xf::Box widest =
            xf::text_ink_bound(f.style.font, label.size(), x, far_pinned(baseline));
        const int half = (widest.x2 - x) / 2 + 1;
        if (!xf::frame_clip_meets(f.g.window, widest.x1 - half, widest.y1, widest.x2, widest.y2))
            return;
        f.text(x - f.text_width(label) / 2, baseline, label);
    };
    for (long long i = run.from; i < run.end; i += run.step) {
        int x = f.x_of(i);
        f.color(f.axis);
        f.line(x, base, x, tick_end);
        if (!apart) label_at(i);
    }
    draw_plot_frame(f);
    if (apart)
        for (long long i = run.from; i < run.end; i += run.step) label_at(i);
}

std::string legend_text(const XGraph::Series& s) {
    double v = 0;
    return latest_value(s, v) ? s.name + " " + XGraph::fmt(v) : s.name;
}

long long legend_baseline(const XGraph& g, std::size_t k) {
    return g.y1 + 22LL + 16 * static_cast<long long>(k);
}

void draw_legend(const Frame& f) {
    for (std::size_t k = 0; k < f.g.series.size(); ++k) {
        const XGraph::Series& s = f.g.series[k];
        const long long y = legend_baseline(f.g, k);
        f.line_width(2);
        f.color(f.pixel(s.color));
        f.line(f.p.px + 8, y - 4, f.p.px + 26, y - 4);
        f.line_width(1);
        f.text(f.p.px + 32, y, legend_text(s));
    }
}

std::string tip_text(const Frame& f, long long idx) {
    const XGraph& g = f.g;
    auto has = [idx](std::size_t n) { return idx >= 0 && idx < static_cast<long long>(n); };
    auto at = static_cast<std::size_t>(idx);
    std::string tip = has(g.x_labels.size()) ? g.x_labels[at] : std::string();
    tip += "  v=" + XGraph::fmt(f.scale.hi - f.range() * (g.hover_y - (g.y1 + 6LL)) / f.p.ph);
    for (const XGraph::Series& s : g.series) {
        if (s.kind == 0) {
            if (has(s.values.size())) tip += "  " + s.name + " " + XGraph::fmt(s.values[at]);
        } else if (has(s.bars.size())) {
            const XGraphBar& b = s.bars[at];
            tip += "  O " + XGraph::fmt(b.open) + " H " + XGraph::fmt(b.high) + " L " +
                   XGraph::fmt(b.low) + " C " + XGraph::fmt(b.close);
        }
    }
    return tip;
}

bool crosshair_shown(const Frame& f) {
    const XGraph& g = f.g;
    const Plot& p = f.p;
    return g.hover && g.hover_x >= p.px && g.hover_x <= p.px + p.pw && g.hover_y >= p.py &&
           g.hover_y <= p.py + p.ph;
}

long long hover_index(const Frame& f) {
    return index_of(std::floor((f.g.hover_x - f.p.px) / f.item_w + f.g.view_start));
}

// The tooltip's box for a text of width tw: its left edge, then the frame drawn round it.
long long tip_left(const Frame& f, int tw) {
    return std::min(f.g.hover_x + 12LL, f.p.px + f.p.pw - tw - 10);
}

void draw_crosshair(const Frame& f) {
    const XGraph& g = f.g;
    const Plot& p = f.p;
    if (!crosshair_shown(f)) return;
    f.line_style(LineOnOffDash);
    f.color(f.axis);
    f.line(g.hover_x, p.py, g.hover_x, p.py + p.ph);
    f.line(p.px, g.hover_y, p.px + p.pw, g.hover_y);
    f.line_style(LineSolid);

    std::string tip = tip_text(f, hover_index(f));
    int tw = f.text_width(tip);
    const long long bx = tip_left(f, tw), top = g.y1 + 12LL;
    f.color(f.bg);
    f.fill(bx, top, bx + tw + 8, top + 16);
    f.color(f.axis);
    f.rect(bx, top, bx + tw + 8, top + 16);
    f.text(bx + 4, g.y1 + 24LL, tip);
}

// --- What a new draw changes -------------------------------------------------------------
bool same_bar(const XGraphBar& a, const XGraphBar& b) {
    return a.open == b.open && a.high == b.high && a.low == b.low && a.close == b.close;
}

// Everything a draw reads but the values of line series, whose count stays.
bool same_but_values(const XGraph::Series& a, const XGraph::Series& b) {
    return a.name == b.name && a.color == b.color && a.kind == b.kind &&
           a.values.size() == b.values.size() && a.up_color == b.up_color &&
           a.down_color == b.down_color &&
           std::equal(a.bars.begin(), a.bars.end(), b.bars.begin(), b.bars.end(), same_bar);
}

bool same_but_values(const XGraph& a, const XGraph& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 &&
           a.style_name == b.style_name && a.visible == b.visible &&
           a.view_start == b.view_start && a.view_count == b.view_count &&
           a.auto_scale == b.auto_scale && a.y_min == b.y_min && a.y_max == b.y_max &&
           a.min_left_margin == b.min_left_margin && a.bottom_margin == b.bottom_margin &&
           a.hover == b.hover && a.hover_x == b.hover_x && a.hover_y == b.hover_y &&
           a.bg_color == b.bg_color && a.grid_color == b.grid_color &&
           a.axis_color == b.axis_color && a.x_labels.size() == b.x_labels.size() &&
           std::equal(a.series.begin(), a.series.end(), b.series.begin(), b.series.end(),
                      [](const XGraph::Series& x, const XGraph::Series& y) {
                          return same_but_values(x, y);
                      });
}

bool same_layout(const Layout& a, const Layout& b) {
    return a.visible == b.visible && a.first == b.first && a.last == b.last &&
           a.scale.lo == b.scale.lo && a.scale.hi == b.scale.hi &&
           a.scale.step == b.scale.step && a.left_margin == b.left_margin &&
           std::equal(a.labels.begin(), a.labels.end(), b.labels.begin(), b.labels.end(),
                      [](const TickLabel& x, const TickLabel& y) {
                          return x.value == y.value && x.text == y.text && x.width == y.width;
                      });
}

// Changed segments are gathered into boxes about this wide, so that a line near the
// bottom of the plot redraws a low strip rather than the whole plot.
constexpr int kStripWidth = 64;

// What one more area costs, in pixels redrawn: the X server tests every span of a wide
// line against each rectangle of the clip, and a line that moves everywhere has a
// thousand spans, while filling and drawing a pixel more costs a fraction of a test.
constexpr long long kAreaWorth = 4096;

long long box_area(const xf::Box& b) {
    return static_cast<long long>(b.x2 - b.x1) * (b.y2 - b.y1);
}

// Where a line drawn through `now` differs from one drawn through `was` (as many points).
// A strip that meets the one before it joins it when the box of the two covers no more
// than an area's worth beyond what they covered apart: a line that moves everywhere, as
// on a busy machine, gives one band, a line that hardly moves a few long strips, and a
// line with a peak keeps the tall strip of the peak to itself.
void line_changes(const LinePoints& was, const LinePoints& now, std::vector<xf::Box>& out) {
    auto same = [](XPoint a, XPoint b) { return a.x == b.x && a.y == b.y; };
    const std::size_t first = out.size();
    bool open = false;
    xf::Box strip{0, 0, 0, 0};
    auto close = [&] {
        if (!open) return;
        open = false;
        if (out.size() > first) {
            xf::Box& last = out.back();
            xf::Box both = unite_boxes(last, strip);
            if (last.x2 >= strip.x1 &&
                box_area(both) <= box_area(last) + box_area(strip) + kAreaWorth) {
                last = both;
                return;
            }
        }
        xf::add_box(out, strip);
    };
    for (std::size_t i = 0; i + 1 < now.pts.size(); ++i) {
        const XPoint a = was.pts[i], b = was.pts[i + 1], c = now.pts[i], d = now.pts[i + 1];
        if (same(a, c) && same(b, d)) continue;
        const int r = std::max(was.segment_reach(i), now.segment_reach(i));
        xf::Box seg{c.x, c.y, c.x, c.y};
        for (XPoint q : {d, a, b}) seg = unite_boxes(seg, xf::Box{q.x, q.y, q.x, q.y});
        seg = xf::Box{seg.x1 - r, seg.y1 - r, seg.x2 + r + 1, seg.y2 + r + 1};
        if (open && seg.x2 - strip.x1 > kStripWidth) close();
        strip = open ? unite_boxes(strip, seg) : seg;
        open = true;
    }
    close();
}

xf::Box centred_text(const Frame& f, const std::string& t, int x, int baseline) {
    return xf::text_ink_bound(f.style.font, t.size(), x - f.text_width(t) / 2, baseline);
}

// --- Keys --------------------------------------------------------------------------------
void show_all(XGraph& g) {
    g.view_start = 0;
    g.view_count = g.item_count();
    g.fire_view_change();
}
void zoom_in(XGraph& g) {
    g.zoom_at(0.8, 0.5);
}
void zoom_out(XGraph& g) {
    g.zoom_at(1.25, 0.5);
}
void pan_left(XGraph& g) {
    g.view_start = std::max(g.view_start - 0.1 * visible_count(g), 0.0);
    g.fire_view_change();
}
void pan_right(XGraph& g) {
    g.view_start = std::min(g.view_start + 0.1 * visible_count(g), max_start(g));
    g.fire_view_change();
}

struct KeyAction {
    unsigned long keysym;
    void (*run)(XGraph&);
};
constexpr KeyAction kKeys[] = {
    {XK_r, show_all},    {XK_R, show_all},     {XK_Home, show_all}, {XK_plus, zoom_in},
    {XK_equal, zoom_in}, {XK_minus, zoom_out}, {XK_Left, pan_left}, {XK_Right, pan_right},
};

}  // namespace

XGraph::XGraph(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x,
               int y, int width, int height)
    : display(display),
      screen(screen),
      window(window),
      gc(gc),
      styles(styles),
      x1(x),
      y1(y),
      x2(xf::far_edge(x, width)),
      y2(xf::far_edge(y, height)),
      bg_color(theme_color(&FrTheme::bg, {255, 255, 255})),
      grid_color(theme_color(&FrTheme::border, {225, 225, 225})),
      axis_color(theme_color(&FrTheme::muted, {150, 150, 150})) {
    Series candles;
    candles.name = "DEMO";
    candles.kind = 2;
    candles.color = {60, 60, 60};
    candles.bars = demo_bars();
    Series average;
    average.name = "MA(5)";
    average.kind = 0;
    average.color = {230, 126, 34};
    average.values = moving_average5(candles.bars);
    series.push_back(std::move(candles));
    series.push_back(std::move(average));
    x_labels = demo_labels();
}

int XGraph::item_count() const {
    std::size_t n = 0;
    for (const Series& s : series) n = std::max({n, s.values.size(), s.bars.size()});
    return static_cast<int>(n);
}

double XGraph::item_w() const {
    double v = visible_count(*this);
    double pw = plot_of(*this).pw;
    return v > 0 ? pw / v : pw;
}

void XGraph::zoom_at(double factor, double anchor) {
    double n = item_count();
    if (n < 1) return;
    double v = visible_count(*this);
    double c = std::max(std::min(factor * v, n), 5.0);
    double a = anchor * v + view_start;
    view_start = std::max(std::min(a - anchor * c, n - c), 0.0);
    view_count = c;
    if (on_view_change) on_view_change(view_start, c > 0 && c <= n ? c : n);
}

void XGraph::fire_view_change() {
    if (on_view_change) on_view_change(view_start, visible_count(*this));
}

std::string XGraph::fmt(double value) {
    char buf[400];  // the largest double in fixed notation needs 309 digits
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    std::string s(buf, res.ptr);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

void XGraph::draw() {
    if (!visible) return;
    SStyle style = styles->resolve(style_name);
    auto pixel = [this](Srgb c) { return xf::alloc_color_cached(display, screen, c.r, c.g, c.b); };
    unsigned long bg = pixel(bg_color), grid = pixel(grid_color), axis = pixel(axis_color);
    XSetForeground(display, gc, bg);
    // The GC is shared with the other widgets, which leave their border width on it.
    XGCValues thin;
    thin.line_width = 1;
    thin.line_style = LineSolid;
    XChangeGC(display, gc, GCLineWidth | GCLineStyle, &thin);
    xf::draw_shell(display, window, gc, style, bg_color, true, 1.0, x1, y1, x2, y2, true);

    Layout layout = layout_of(*this, style);
    left_margin = layout.left_margin;

    Frame f = frame_of(*this, style, layout, bg, grid, axis);
    draw_ticks(f, layout.labels);
    for (const Series& s : series) {
        if (s.kind == 0)
            draw_line_series(f, s);
        else
            draw_bar_series(f, s);
    }
    draw_item_axis(f);
    draw_legend(f);
    draw_crosshair(f);

    f.color(style.border);
    if (xf::shell_rounded_flag())
        xf::shell_rounded_flag() = false;  // the card's own ring frames the widget
    else
        f.rect(x1, y1, x2, y2);
    f.settle_width();
    f.unclip();
    xf::flush_drawing(display, window);
}

bool XGraph::changed_areas(const XGraph& before, const SStyle& style,
                           std::vector<xf::Box>& out) const {
    if (!same_but_values(*this, before)) return false;
    if (!visible) return true;
    // A fixed scale lays both out alike; only values can move an automatic one.
    Layout now_layout = layout_of(*this, style);
    Layout was_layout = auto_scale ? layout_of(before, style) : now_layout;
    if (!same_layout(now_layout, was_layout)) return false;
    Frame now = frame_of(*this, style, now_layout, 0, 0, 0);
    Frame was = frame_of(before, style, was_layout, 0, 0, 0);
    // A tooltip's text and box follow the values under it.
    if (crosshair_shown(now)) return false;
    for (std::size_t k = 0; k < series.size(); ++k) {
        const Series& s = series[k];
        const Series& b = before.series[k];
        if (s.kind == 0 && s.values != b.values) {
            const LinePoints& a = line_points(was, b);
            const LinePoints& c = line_points(now, s);
            if (a.pts.size() != c.pts.size()) return false;
            line_changes(a, c, out);
        }
        xf::changed_text_boxes(style.font, legend_text(b), legend_text(s), now.p.px + 32,
                               legend_baseline(*this, k), out);
    }
    LabelRun run = label_run(now);
    const int baseline = far_pinned(item_axis_base(now) + 16);
    for (long long i = run.from; i < run.end; i += run.step) {
        const std::string& a = before.x_labels[static_cast<std::size_t>(i)];
        const std::string& c = x_labels[static_cast<std::size_t>(i)];
        if (a == c) continue;
        int x = now.x_of(i);
        xf::add_box(out, unite_boxes(centred_text(was, a, x, baseline), centred_text(now, c, x, baseline)));
    }
    return true;
}

bool XGraph::on_key(unsigned long keysym) {
    if (!focused || !enabled) return false;
    for (const KeyAction& k : kKeys) {
        if (k.keysym != keysym) continue;
        k.run(*this);
        return true;
    }
    return false;
}

bool XGraph::on_button_press(int x, int y, unsigned button) {
    if (!visible || !xf::widget_contains(x, y, x1, y1, x2, y2) || !enabled) return false;
    focused = true;
    Plot p = plot_of(*this);
    double anchor = p.pw > 0 ? std::clamp(static_cast<double>(x - p.px) / p.pw, 0.0, 1.0) : 0.0;
    switch (button) {
        case 4:  // wheel up
            zoom_at(0.8, anchor);
            return true;
        case 5:  // wheel down
            zoom_at(1.25, anchor);
            return true;
        case 1:
            dragging = true;
            drag_x = x;
            drag_view_start = view_start;
            return true;
        default:
            return false;
    }
}

bool XGraph::on_button_release() {
    if (!dragging) return false;
    dragging = false;
    return true;
}

bool XGraph::on_motion(int x, int y) {
    hover = true;
    hover_x = x;
    hover_y = y;
    if (!dragging) return true;
    double start = drag_view_start + static_cast<double>(0LL + drag_x - x) / item_w();
    // A plot of no width has no item width: 0 / 0 would leave the view at NaN.
    if (std::isnan(start)) start = drag_view_start;
    view_start = std::clamp(start, 0.0, max_start(*this));
    if (on_view_change) on_view_change(view_start, visible_count(*this));
    return true;
}
