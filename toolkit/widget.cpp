// Shared widget helpers.
#include "toolkit/widget.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

#include "toolkit/base/caches.h"
#include "toolkit/base/design.h"
#include "toolkit/card_frame.h"
#include "toolkit/primitives.h"

namespace xf {

bool widget_contains(int x, int y, int x1, int y1, int x2, int y2) {
    return rounded_contains(x, y, x1, y1, x2, y2, radius_for(x2 - x1, y2 - y1, 0));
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

Box text_ink_bound(const XFontStruct* font, std::size_t length, int x, int baseline) {
    if (!font || length == 0) return Box{x, baseline, x, baseline};
    const XCharStruct& lo = font->min_bounds;
    const XCharStruct& hi = font->max_bounds;
    int reach = std::max({static_cast<int>(hi.width), static_cast<int>(hi.rbearing), 0});
    // Any length: the right edge is pinned far beyond every drawable instead of overflowing.
    long long right = std::min<long long>(x + static_cast<long long>(std::min<std::size_t>(length, 1u << 20)) * reach,
                                          1 << 24);
    return Box{x + std::min(0, static_cast<int>(lo.lbearing)), baseline - hi.ascent,
               static_cast<int>(right), baseline + hi.descent};
}

namespace {

// A font's advance for every byte, asked of Xlib once. XTextWidth gives a string the sum
// of its bytes' advances, so summing these gives its widths without a call per glyph.
// Kept for the last few fonts used.
struct Advances {
    const XFontStruct* font = nullptr;
    Font fid = 0;
    int of[256] = {};
};

const int* advances_of(const XFontStruct* font) {
    static thread_local Advances kept[4];
    static thread_local std::size_t next = 0;
    for (const Advances& a : kept)
        if (a.font == font && a.fid == font->fid) return a.of;
    Advances& a = kept[next++ % 4];
    a.font = font;
    a.fid = font->fid;
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        a.of[c] = XTextWidth(const_cast<XFontStruct*>(font), &byte, 1);
    }
    return a.of;
}

int width_of(const XFontStruct* font, const char* text, std::size_t length) {
    const int* of = advances_of(font);
    int width = 0;
    for (std::size_t i = 0; i < length; ++i) width += of[static_cast<unsigned char>(text[i])];
    return width;
}

// The ink of one glyph drawn with its origin at x can reach no further than these.
int ink_left(const XFontStruct* font, int x) {
    return x + std::min(0, static_cast<int>(font->min_bounds.lbearing));
}
int ink_right(const XFontStruct* font, int x, int advance) {
    return x + std::max({advance, static_cast<int>(font->max_bounds.rbearing), 0});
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
                  std::size_t now_size, int x, int baseline) {
    const std::size_t shorter = std::min(was_size, now_size);
    std::size_t head = 0;
    while (head < shorter && was[head] == now[head]) ++head;
    std::size_t tail = 0;
    while (tail < shorter - head && was[was_size - 1 - tail] == now[now_size - 1 - tail]) ++tail;
    // The same tail keeps its pixels only where it starts at the same place in both;
    // else the change reaches the end of the longer text.
    int was_end = width_of(font, was, was_size - tail);
    int now_end = width_of(font, now, now_size - tail);
    if (tail > 0 && was_end != now_end) {
        was_end = width_of(font, was, was_size);
        now_end = width_of(font, now, now_size);
    }
    const int to = std::max(was_end, now_end);
    const int from = x + width_of(font, now, head);
    return Box{ink_left(font, from), baseline - font->max_bounds.ascent, ink_right(font, x + to, 0),
               baseline + font->max_bounds.descent};
}

}  // namespace

Box changed_text_bound(const XFontStruct* font, const std::string& was, const std::string& now,
                       int x, int baseline) {
    if (!font || was == now) return Box{x, baseline, x, baseline};
    if (!kGlyphsMeasured)
        return text_ink_bound(font, std::max(was.size(), now.size()), x, baseline);
    return changed_bound(font, was.data(), was.size(), now.data(), now.size(), x, baseline);
}

void changed_text_boxes(const XFontStruct* font, const std::string& was, const std::string& now,
                        int x, int baseline, std::vector<Box>& out) {
    if (!font || was == now) return;
    if (!kGlyphsMeasured) {
        add_box(out, changed_text_bound(font, was, now, x, baseline));
        return;
    }
    const int* advance = advances_of(font);
    const int top = baseline - font->max_bounds.ascent;
    const int bottom = baseline + font->max_bounds.descent;
    // A box per run costs a clip rectangle; runs closer than this share one.
    const int join = 2 * std::max<int>(font->max_bounds.width, 1);
    bool open = false;
    int from = 0, to = 0;
    auto close = [&] {
        if (open) add_box(out, Box{ink_left(font, from), top, to, bottom});
        open = false;
    };
    const std::size_t shorter = std::min(was.size(), now.size());
    int origin = x;  // where glyph i stands in both texts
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
            rest.x1 = ink_left(font, from);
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

int saturated(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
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

// The bytes [first, last) of a text that draw_text sends, and where the first goes.
struct GlyphRun {
    std::size_t first, last;
    int x;
};

GlyphRun shown_glyphs(Drawable drawable, const XFontStruct* font, int x, int baseline,
                      const std::string& text) {
    GlyphRun run{0, text.size(), x};
    if (text.empty() || !font || !card_frame_open_for(drawable)) return run;
    if (!kGlyphsMeasured) {
        Box ink = text_ink_bound(font, text.size(), x, baseline);
        if (!frame_clip_meets(drawable, ink.x1, ink.y1, ink.x2, ink.y2)) run.last = 0;
        return run;
    }
    // Glyphs are left out only at the ends, so the clip is taken as one span across the
    // line: a glyph in a gap between its rectangles is drawn and clipped away.
    const int full = width_of(font, text.data(), text.size());
    int left = 0, right = 0;
    if (!frame_clip_span(drawable, ink_left(font, x), baseline - font->max_bounds.ascent,
                         ink_right(font, x + full, 0), baseline + font->max_bounds.descent, left,
                         right)) {
        run.last = 0;
        return run;
    }
    const int* advance = advances_of(font);
    auto advance_of = [advance](char c) { return advance[static_cast<unsigned char>(c)]; };
    int origin = x;
    for (; run.first < run.last; origin += advance_of(text[run.first]), ++run.first)
        if (ink_right(font, origin, advance_of(text[run.first])) > left) break;
    if (run.first == run.last) return run;
    int end = x + full;
    while (run.last > run.first + 1) {
        int start = end - advance_of(text[run.last - 1]);
        if (ink_left(font, start) < right) break;
        end = start;
        --run.last;
    }
    run.x = origin;
    return run;
}

}  // namespace

void draw_text(Display* display, Drawable drawable, GC gc, const XFontStruct* font,
               unsigned long fg, int x, int baseline, const std::string& text) {
    GlyphRun run = shown_glyphs(drawable, font, x, baseline, text);
    if (run.first == run.last) return;
    if (font) XSetFont(display, gc, font->fid);
    XSetForeground(display, gc, fg);
    const char* shown = text.data() + run.first;
    const std::size_t n = run.last - run.first;
    XDrawString(display, drawable, gc, run.x, baseline, shown, static_cast<int>(n));
    if (font && card_frame_open_for(drawable)) {
        const Box ink = text_ink_bound(font, n, run.x, baseline);
        note_text(drawable, font, fg, run.x, baseline, shown, n,
                  Rect{ink.x1, ink.y1, ink.x2 - ink.x1, ink.y2 - ink.y1});
    }
}

}  // namespace xf
