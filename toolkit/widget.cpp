// Shared widget helpers.
#include "toolkit/widget.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

#include "toolkit/base/caches.h"
#include "toolkit/base/design.h"
#include "toolkit/card_frame.h"
#include "toolkit/cards.h"
#include "toolkit/primitives.h"

namespace xf {

namespace {

int saturated(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace

int far_edge(int start, int size) {
    return saturated(static_cast<long long>(start) + size);
}

// The radius rule only compares the sides with thresholds and halves the smaller one, so
// sides held to the int range give the radius of the true ones.
bool widget_contains(int x, int y, int x1, int y1, int x2, int y2) {
    const int w = saturated(static_cast<long long>(x2) - x1);
    const int h = saturated(static_cast<long long>(y2) - y1);
    return rounded_contains(x, y, x1, y1, x2, y2, radius_for(w, h, 0));
}

int text_padding(const SStyle& style) {
    if (!rounded_enabled()) return 2;
    const DesignTokens& t = design_ref();
    double base = std::min(std::max(t.base_radius, font_height(style)), 40);
    return std::max(2, static_cast<int>(std::lround(base * t.pad_scale)));
}

void set_text_color(SStyle& style, const SStyle_Manager& styles, Srgb color) {
    style.fg = alloc_color_cached(styles.display, styles.screen, color.r, color.g, color.b);
    style.fg_rgb = color;
    style.has_rgb = true;
}

void flush_drawing(Display* display, Drawable drawable) {
    if (!card_frame_open_for(drawable)) XFlush(display);
}

void add_box(std::vector<Box>& out, const Box& b) {
    if (b.x2 > b.x1 && b.y2 > b.y1) out.push_back(b);
}

namespace {

// Edges of ink are pinned this far beyond every drawable instead of overflowing.
constexpr long long kFarInk = 1 << 24;

int pinned_ink(long long v) {
    return static_cast<int>(std::clamp(v, -kFarInk, kFarInk));
}

}  // namespace

Box text_ink_bound(const XFontStruct* font, std::size_t length, int x, int baseline) {
    if (!font || length == 0) return Box{x, baseline, x, baseline};
    const XCharStruct& lo = font->min_bounds;
    const XCharStruct& hi = font->max_bounds;
    int reach = std::max({static_cast<int>(hi.width), static_cast<int>(hi.rbearing), 0});
    long long right = x + static_cast<long long>(std::min<std::size_t>(length, 1u << 20)) * reach;
    return Box{pinned_ink(static_cast<long long>(x) + std::min(0, static_cast<int>(lo.lbearing))),
               pinned_ink(static_cast<long long>(baseline) - hi.ascent), pinned_ink(right),
               pinned_ink(static_cast<long long>(baseline) + hi.descent)};
}

namespace {

// A font's advance for every byte, asked of Xlib once. XTextWidth gives a string the sum
// of its bytes' advances, so summing these gives its widths without a call per glyph.
// Kept for the last few fonts used.
struct Advances {
    const XFontStruct* font = nullptr;
    Font fid = 0;
    int of[256] = {};
    bool forward = true;  // no advance is negative: glyphs stand left to right
};

const Advances& font_advances(const XFontStruct* font) {
    static thread_local Advances kept[4];
    static thread_local std::size_t next = 0;
    for (const Advances& a : kept)
        if (a.font == font && a.fid == font->fid) return a;
    Advances& a = kept[next++ % 4];
    a.font = font;
    a.fid = font->fid;
    a.forward = true;
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        a.of[c] = XTextWidth(const_cast<XFontStruct*>(font), &byte, 1);
        a.forward = a.forward && a.of[c] >= 0;
    }
    return a;
}

const int* advances_of(const XFontStruct* font) {
    return font_advances(font).of;
}

long long width_of(const XFontStruct* font, const char* text, std::size_t length) {
    const int* of = advances_of(font);
    long long width = 0;
    for (std::size_t i = 0; i < length; ++i) width += of[static_cast<unsigned char>(text[i])];
    return width;
}

// The ink of one glyph drawn with its origin at x can reach no further than these.
long long ink_left(const XFontStruct* font, long long x) {
    return x + std::min(0, static_cast<int>(font->min_bounds.lbearing));
}
long long ink_right(const XFontStruct* font, long long x, int advance) {
    return x + std::max({advance, static_cast<int>(font->max_bounds.rbearing), 0});
}

// A box worked out in 64 bits, its edges pinned far beyond every drawable.
Box pinned_box(long long x1, long long y1, long long x2, long long y2) {
    return Box{pinned_ink(x1), pinned_ink(y1), pinned_ink(x2), pinned_ink(y2)};
}

}  // namespace

// The Win32 layer measures text through GDI, with a device context made for every call,
// so there glyphs are not measured one by one: a changed text counts from its start, and
// a text is drawn whole.
#ifdef _WIN32
constexpr bool kGlyphsMeasured = false;
#else
constexpr bool kGlyphsMeasured = true;
#endif

namespace {

// changed_text_bound for the bytes was[0, was_size) and now[0, now_size).
Box changed_bound(const XFontStruct* font, const char* was, std::size_t was_size, const char* now,
                  std::size_t now_size, long long x, long long baseline) {
    const std::size_t shorter = std::min(was_size, now_size);
    std::size_t head = 0;
    while (head < shorter && was[head] == now[head]) ++head;
    std::size_t tail = 0;
    while (tail < shorter - head && was[was_size - 1 - tail] == now[now_size - 1 - tail]) ++tail;
    // The same tail keeps its pixels only where it starts at the same place in both;
    // else the change reaches the end of the longer text.
    long long was_end = width_of(font, was, was_size - tail);
    long long now_end = width_of(font, now, now_size - tail);
    if (tail > 0 && was_end != now_end) {
        was_end = width_of(font, was, was_size);
        now_end = width_of(font, now, now_size);
    }
    const long long to = std::max(was_end, now_end);
    const long long from = x + width_of(font, now, head);
    return pinned_box(ink_left(font, from), baseline - font->max_bounds.ascent,
                      ink_right(font, x + to, 0), baseline + font->max_bounds.descent);
}

}  // namespace

Box changed_text_bound(const XFontStruct* font, const std::string& was, const std::string& now,
                       long long x, long long baseline) {
    if (!font || was == now) return pinned_box(x, baseline, x, baseline);
    if (!kGlyphsMeasured)
        return text_ink_bound(font, std::max(was.size(), now.size()), pinned_ink(x),
                              pinned_ink(baseline));
    return changed_bound(font, was.data(), was.size(), now.data(), now.size(), x, baseline);
}

void changed_text_boxes(const XFontStruct* font, const std::string& was, const std::string& now,
                        long long x, long long baseline, std::vector<Box>& out) {
    if (!font || was == now) return;
    if (!kGlyphsMeasured) {
        add_box(out, changed_text_bound(font, was, now, x, baseline));
        return;
    }
    const int* advance = advances_of(font);
    const long long top = baseline - font->max_bounds.ascent;
    const long long bottom = baseline + font->max_bounds.descent;
    // A box per run costs a clip rectangle; runs closer than this share one.
    const int join = 2 * std::max<int>(font->max_bounds.width, 1);
    bool open = false;
    long long from = 0, to = 0;
    auto close = [&] {
        if (open) add_box(out, pinned_box(ink_left(font, from), top, to, bottom));
        open = false;
    };
    const std::size_t shorter = std::min(was.size(), now.size());
    long long origin = x;  // where glyph i stands in both texts
    std::size_t i = 0;
    for (; i < shorter; ++i) {
        const int a = advance[static_cast<unsigned char>(was[i])];
        const int c = advance[static_cast<unsigned char>(now[i])];
        if (was[i] != now[i]) {
            if (a != c) break;  // the glyphs after it move
            if (open && origin - to > join) close();
            if (!open) from = to = origin;
            open = true;
            to = std::max(to, ink_right(font, origin, c));
        }
        origin += c;
    }
    // From a glyph that changes width, or the end of the shorter text, the rest is one
    // change that starts where both texts put that glyph.
    if (i < was.size() || i < now.size()) {
        Box rest = changed_bound(font, was.data() + i, was.size() - i, now.data() + i,
                                 now.size() - i, origin, baseline);
        if (open && rest.x1 - to <= join)
            rest.x1 = pinned_ink(ink_left(font, from));
        else
            close();
        add_box(out, rest);
        return;
    }
    close();
}

namespace {

// Every byte's advance in `font`, or 8 for every byte without one.
const int* byte_advances(const XFontStruct* font) {
    static const struct Eight {
        int of[256];
        Eight() { std::fill(std::begin(of), std::end(of), 8); }
    } eight;
    return font ? advances_of(font) : eight.of;
}

long long advance_sum(const int* advance, const char* text, std::size_t length) {
    long long width = 0;
    for (std::size_t i = 0; i < length; ++i) width += advance[static_cast<unsigned char>(text[i])];
    return width;
}

// A prefix's width falls by its last byte's advance as that byte goes: the cut from the
// end costs one step a byte, after one pass for the longest prefix.
std::size_t fit_by_advances(const XFontStruct* font, const std::string& text, std::size_t longest,
                            const std::string& suffix, int max_width) {
    const int* advance = byte_advances(font);
    long long width = advance_sum(advance, suffix.data(), suffix.size()) +
                      advance_sum(advance, text.data(), longest);
    for (std::size_t n = longest; n > 0; --n) {
        if (width <= max_width) return n;
        width -= advance[static_cast<unsigned char>(text[n - 1])];
    }
    return 0;
}

// Where a text's width is not the sum of its bytes' (the Win32 layer measures characters,
// not bytes), each candidate is measured whole, as it will be drawn. Widths grow with the
// prefix, so the lengths that fit are those up to one, found by halving.
std::size_t fit_by_search(const XFontStruct* font, const std::string& text, std::size_t longest,
                          const std::string& suffix, int max_width) {
    std::string candidate;
    auto fits = [&](std::size_t n) {
        candidate.assign(text, 0, n);
        candidate += suffix;
        int length = static_cast<int>(std::min<std::size_t>(candidate.size(), INT_MAX));
        return XTextWidth(const_cast<XFontStruct*>(font), candidate.data(), length) <= max_width;
    };
    std::size_t lo = 0, hi = longest;  // lo fits (or is 0); nothing longer than hi does
    while (lo < hi) {
        std::size_t mid = hi - (hi - lo) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

}  // namespace

void prefix_widths(const XFontStruct* font, const std::string& text, std::vector<int>& widths) {
    const int* advance = byte_advances(font);
    widths.resize(text.size() + 1);
    widths[0] = 0;
    long long x = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        x += advance[static_cast<unsigned char>(text[i])];
        widths[i + 1] = saturated(x);
    }
}

int prefix_width(const XFontStruct* font, const std::string& text, std::size_t n) {
    return saturated(advance_sum(byte_advances(font), text.data(), std::min(n, text.size())));
}

std::size_t fitting_prefix(const XFontStruct* font, const std::string& text, std::size_t longest,
                           const std::string& suffix, int max_width) {
    longest = std::min(longest, text.size());
    if (!font || kGlyphsMeasured) return fit_by_advances(font, text, longest, suffix, max_width);
    return fit_by_search(font, text, longest, suffix, max_width);
}

namespace {

// What one PolyText request may carry. Every X server takes requests of 4096 four-byte
// units (the least maximum the protocol allows; XDrawString never uses the extended
// length), and XDrawString packs a text into items of at most 254 bytes with 2 bytes of
// header each, after the request's 16: 16,000 bytes fit with room to spare. A longer run
// of glyphs goes out in several requests, each starting where the glyphs before it end,
// which sets the same pixels.
constexpr std::size_t kTextRequestBytes = 16000;

// The wire carries a text's origin as 16 bits.
bool on_the_wire(long long v) {
    return v >= SHRT_MIN && v <= SHRT_MAX;
}

// Where a drawable, or the open frame's, has pixels: from 0 to its size.
Columns drawable_columns(Drawable drawable, long long& rows) {
    rows = kCoordinateLimit;
    Columns c{0, kCoordinateLimit};
    int width = 0, height = 0;
    if (frame_size(drawable, width, height)) {
        c.right = std::min<long long>(c.right, width);
        rows = std::min<long long>(rows, height);
    }
    return c;
}

// The bytes [first, last) of a text that is sent, and where the first goes.
struct GlyphRun {
    std::size_t first, last;
    long long x;
};

constexpr GlyphRun kNoGlyphs{0, 0, 0};

// The glyphs whose ink can meet the columns [left, right): from the first whose ink
// reaches past `left` to the last whose ink starts before `right`. Where no glyph advances
// leftward the glyphs' places only grow, so the walk ends at `right`; otherwise the last
// is found walking back from the text's end.
GlyphRun glyphs_between(const XFontStruct* font, long long x, const std::string& text,
                        long long left, long long right) {
    const Advances& a = font_advances(font);
    const long long lean = std::min(0, static_cast<int>(font->min_bounds.lbearing));
    const long long reach = std::max(0, static_cast<int>(font->max_bounds.rbearing));
    auto advance_of = [&a](char c) { return a.of[static_cast<unsigned char>(c)]; };
    GlyphRun run{0, text.size(), x};
    long long origin = x;
    for (; run.first < run.last; origin += advance_of(text[run.first]), ++run.first)
        if (origin + std::max<long long>(advance_of(text[run.first]), reach) > left) break;
    if (run.first == run.last || origin + lean >= right) return kNoGlyphs;
    run.x = origin;
    if (a.forward) {
        run.last = run.first + 1;
        for (origin += advance_of(text[run.first]); run.last < text.size();
             origin += advance_of(text[run.last]), ++run.last)
            if (origin + lean >= right) break;
        return run;
    }
    long long end = origin + advance_sum(a.of, text.data() + run.first, run.last - run.first);
    while (run.last > run.first + 1) {
        const long long start = end - advance_of(text[run.last - 1]);
        if (start + lean < right) break;
        end = start;
        --run.last;
    }
    return run;
}

// Where the text's glyphs end, or some place at or past `stop` when they stand left to
// right and reach that far: no need to walk further.
long long text_end(const XFontStruct* font, long long x, const std::string& text, long long stop) {
    const Advances& a = font_advances(font);
    if (!a.forward) return x + advance_sum(a.of, text.data(), text.size());
    for (char c : text) {
        if (x >= stop) return x;
        x += a.of[static_cast<unsigned char>(c)];
    }
    return x;
}

// The glyphs of the text that can show on the drawable within `shown`, and, when
// `clipped`, within the span of the frame's clip that the text meets.
GlyphRun shown_glyphs(Drawable drawable, const XFontStruct* font, long long x, long long baseline,
                      const std::string& text, Columns shown, bool clipped) {
    if (text.empty() || !font) return kNoGlyphs;
    long long rows = 0;
    Columns c = drawable_columns(drawable, rows);
    c.left = std::max(c.left, shown.left);
    c.right = std::min(c.right, shown.right);
    const long long top = baseline - font->max_bounds.ascent;
    const long long bottom = baseline + font->max_bounds.descent;
    if (c.left >= c.right || !on_the_wire(baseline) || bottom <= 0 || top >= rows) return kNoGlyphs;
    if (!kGlyphsMeasured) {
        // Drawn whole, where an int holds its place.
        Box ink = text_ink_bound(font, text.size(), 0, 0);
        if (x < INT_MIN / 2 || x > INT_MAX / 2 || x + ink.x2 <= c.left || x + ink.x1 >= c.right)
            return kNoGlyphs;
        if (clipped && !frame_clip_meets(drawable, pinned_ink(x + ink.x1), static_cast<int>(top),
                                         pinned_ink(x + ink.x2), static_cast<int>(bottom)))
            return kNoGlyphs;
        return GlyphRun{0, text.size(), x};
    }
    if (clipped && card_frame_open_for(drawable)) {
        // Glyphs are left out only at the ends, so the clip is taken as one span across the
        // line: a glyph in a gap between its rectangles is drawn and clipped away.
        const long long lean = std::min(0, static_cast<int>(font->min_bounds.lbearing));
        const long long reach = std::max(0, static_cast<int>(font->max_bounds.rbearing));
        const long long from = std::max(c.left, x + lean);
        const long long to = std::min(c.right, text_end(font, x, text, c.right) + reach);
        int left = 0, right = 0;
        if (from >= to ||
            !frame_clip_span(drawable, static_cast<int>(from), static_cast<int>(top),
                             static_cast<int>(to), static_cast<int>(bottom), left, right))
            return kNoGlyphs;
        c.left = std::max<long long>(c.left, left);
        c.right = std::min<long long>(c.right, right);
    }
    return glyphs_between(font, x, text, c.left, c.right);
}

// The run in requests of at most kTextRequestBytes, each from where the glyphs before it
// end, measured from the same advances that chose the run. The Win32 layer has no
// requests to keep short, and places its characters itself: there the run goes whole.
void send_run(Display* display, Drawable drawable, GC gc, const XFontStruct* font,
              const std::string& text, const GlyphRun& run, long long baseline) {
    const std::size_t most = kGlyphsMeasured ? kTextRequestBytes : run.last - run.first;
    long long x = run.x;
    for (std::size_t i = run.first; i < run.last;) {
        const std::size_t n = std::min(run.last - i, most);
        if (kGlyphsMeasured && !on_the_wire(x))
            return;  // only past a glyph wider than any drawable
        XDrawString(display, drawable, gc, static_cast<int>(x), static_cast<int>(baseline),
                    text.data() + i, static_cast<int>(std::min<std::size_t>(n, INT_MAX)));
        if (kGlyphsMeasured) x += advance_sum(advances_of(font), text.data() + i, n);
        i += n;
    }
}

// Tells an open card frame what a run of glyphs drew, so that cards composed over it later
// need not read the pixels back. A run beyond the wire's coordinates (never inside a frame,
// whose pixmap is the window's size) is told as an area the frame does not know.
void note_run(Drawable drawable, const XFontStruct* font, unsigned long fg,
              const std::string& text, const GlyphRun& run, long long baseline) {
    if (!font || !card_frame_open_for(drawable)) return;
    const std::size_t n = run.last - run.first;
    if (!on_the_wire(run.x) || !on_the_wire(baseline)) {
        note_drawn(drawable, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
        return;
    }
    const int x = static_cast<int>(run.x), y = static_cast<int>(baseline);
    const Box ink = text_ink_bound(font, n, x, y);
    note_text(drawable, font, fg, x, y, text.data() + run.first, n,
              Rect{ink.x1, ink.y1, ink.x2 - ink.x1, ink.y2 - ink.y1});
}

}  // namespace

void draw_text(Display* display, Drawable drawable, GC gc, const XFontStruct* font,
               unsigned long fg, long long x, long long baseline, const std::string& text,
               Columns shown) {
    GlyphRun run = shown_glyphs(drawable, font, x, baseline, text, shown, true);
    if (run.first == run.last) return;
    XSetFont(display, gc, font->fid);
    XSetForeground(display, gc, fg);
    send_run(display, drawable, gc, font, text, run, baseline);
    note_run(drawable, font, fg, text, run, baseline);
}

void send_text(Display* display, Drawable drawable, GC gc, const XFontStruct* font, long long x,
               long long baseline, const std::string& text, Columns shown) {
    GlyphRun run = shown_glyphs(drawable, font, x, baseline, text, shown, false);
    if (run.first != run.last) send_run(display, drawable, gc, font, text, run, baseline);
}

}  // namespace xf
