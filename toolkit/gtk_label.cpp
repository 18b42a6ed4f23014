// The text label: marker processing, word wrapping, alignment and the highlight range.
#include "toolkit/gtk_label.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "runtime/themes.h"
#include "toolkit/base/caches.h"
#include "toolkit/cards.h"
#include "toolkit/widget.h"

namespace {

// Without an active theme a disabled label is drawn in this grey.
constexpr Srgb kDisabledGrey{140, 140, 140};

Srgb initial_disabled_fg() {
    const FrTheme* theme = fr_theme_active_ref();
    if (!theme) return kDisabledGrey;
    return Srgb{theme->muted.r, theme->muted.g, theme->muted.b};
}

// "&&" becomes "&"; a single "&" is dropped and the byte after it kept as it is; a "&" at
// the very end is dropped.
std::string strip_markers(const std::string& text) {
    if (text.find('&') == std::string::npos) return text;  // most texts, redrawn often
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && ++i == text.size()) break;
        out += text[i];
    }
    return out;
}

// Greedy breaking at every space: a line takes words while it stays within max_width, and
// a word wider than that still gets a line of its own. Consecutive spaces give empty
// words, so they survive inside a line.
std::vector<std::string> break_at_spaces(const std::string& text, XFontStruct* font,
                                         int max_width) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t start = 0;;) {
        std::size_t end = text.find(' ', start);
        std::string word = text.substr(start, end == std::string::npos ? end : end - start);
        if (line.empty()) {
            line = word;
        } else if (std::string joined = line + " " + word;
                   xf::text_width_cached(font, joined) <= max_width) {
            line = joined;
        } else {
            lines.push_back(line);
            line = word;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    lines.push_back(line);
    return lines;
}

// An alignment places a line, or the block of lines, in the room left free: 0 at its
// start, 1 at its end. NaN counts as 0 and values past either end as that end, so the
// offset stays within the room.
long long aligned_offset(long long room, double align) {
    double share = align >= 0 ? std::min(align, 1.0) : 0.0;
    return static_cast<long long>(room * share);  // truncated toward zero
}

// The top of the block of n lines of height h.
long long block_top(const GtkLabel& label, int h, int n) {
    long long room = static_cast<long long>(label.y2) - label.y1 - static_cast<long long>(h) * n;
    return label.y1 + aligned_offset(room, label.valign);
}

// The highlight behind a one-line label drawn from x: offsets and widths are those of
// the raw text, before marker processing. Its edges are pinned to the X coordinate space,
// which no drawable reaches past, so that a width of any size reaches the server whole.
void draw_highlight(const GtkLabel& label, const SStyle& s, long long x, long long top, int h) {
    if (!label.selectable || label.sel_start < 0 || label.sel_start >= label.sel_end) return;
    const std::string& text = label.text;
    std::size_t start = static_cast<std::size_t>(label.sel_start);
    // A range that begins past the end of the text marks nothing.
    if (start >= text.size()) return;
    std::string prefix = text.substr(0, start);
    std::string marked = text.substr(start, static_cast<std::size_t>(label.sel_end) - start);
    const Srgb& c = label.highlight;
    XSetForeground(label.display, label.gc,
                   xf::alloc_color_cached(label.display, label.screen, c.r, c.g, c.b));
    const long long left = x + xf::text_width_cached(s.font, prefix);
    const int x1 = xf::pin_coordinate(left);
    const int x2 = xf::pin_coordinate(left + xf::text_width_cached(s.font, marked));
    const int y1 = xf::pin_coordinate(top + 1), y2 = xf::pin_coordinate(top + h - 1);
    if (x2 > x1 && y2 > y1)
        XFillRectangle(label.display, label.window, label.gc, x1, y1,
                       static_cast<unsigned>(x2 - x1), static_cast<unsigned>(y2 - y1));
}

}  // namespace

GtkLabel::GtkLabel(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles,
                   int x, int y, int width, int height)
    : display(display),
      screen(screen),
      window(window),
      gc(gc),
      styles(styles),
      x1(x),
      y1(y),
      x2(xf::far_edge(x, width)),
      y2(xf::far_edge(y, height)),
      disabled_fg(initial_disabled_fg()) {}

std::vector<std::string> GtkLabel::wrap_lines(const SStyle& s) const {
    std::string processed = mnemonic ? strip_markers(text) : text;
    if (!wrap) return {processed};
    // text_padding is 2 with rounded drawing off. Widths are ints: a room past their range
    // takes every line or none, as the int at its end does.
    const long long room = 0LL + x2 - x1 - 2LL * xf::text_padding(s);
    return break_at_spaces(processed, s.font,
                           static_cast<int>(std::clamp<long long>(room, INT_MIN, INT_MAX)));
}

namespace {

// Everything a draw reads but the text, for a label whose text is drawn as one line from
// the left padding and nothing else (no wrapping, no alignment, no highlight).
bool same_plain_line(const GtkLabel& a, const GtkLabel& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 &&
           a.style_name == b.style_name && a.visible == b.visible && a.enabled == b.enabled &&
           a.halign == 0 && b.halign == 0 && a.valign == b.valign && !a.wrap && !b.wrap &&
           !a.selectable && !b.selectable && a.mnemonic == b.mnemonic &&
           a.disabled_fg == b.disabled_fg;
}

}  // namespace

bool GtkLabel::changed_areas(const GtkLabel& before, const SStyle& style,
                             std::vector<xf::Box>& out) const {
    if (!same_plain_line(*this, before)) return false;
    if (!visible || !styles) return true;
    std::string stripped_now, stripped_was;
    if (mnemonic) {
        stripped_now = strip_markers(text);
        stripped_was = strip_markers(before.text);
    }
    const std::string& now = mnemonic ? stripped_now : text;
    const std::string& was = mnemonic ? stripped_was : before.text;
    if (now == was || !style.font) return true;
    // One line: the block's top follows the height alone, as in draw.
    const int h = style.font->ascent + style.font->descent + 2;
    const long long top = block_top(*this, h, 1);
    if (top + h > y2) return true;  // drawn neither before nor now
    // Both start at the left padding.
    xf::changed_text_boxes(style.font, was, now,
                           static_cast<long long>(x1) + xf::text_padding(style),
                           top + style.font->ascent, out);
    return true;
}

void GtkLabel::draw() {
    if (!visible || !styles) return;
    SStyle s = styles->resolve(style_name);
    if (!enabled) xf::set_text_color(s, *styles, disabled_fg);
    std::vector<std::string> lines = wrap_lines(s);
    int n = static_cast<int>(lines.size());
    int h = s.font ? s.font->ascent + s.font->descent + 2 : 14;
    int p = xf::text_padding(s);
    // The block may start above y1 when it is taller than the label; such lines are still
    // drawn, only lines reaching below y2 are not.
    const long long y0 = block_top(*this, h, n);
    for (int i = 0; i < n; ++i) {
        const long long top = y0 + static_cast<long long>(h) * i;
        if (top + h > y2) break;
        if (top + h <= -xf::kCoordinateLimit) continue;  // above every drawable
        const std::string& line = lines[static_cast<std::size_t>(i)];
        long long x = static_cast<long long>(x1) + p;
        // A left-aligned line needs no width: the lines a program changes with every
        // update (counters, times) then stay out of the text-width cache, where they
        // would never be met again.
        if (halign != 0) {
            int lw = xf::text_width_cached(s.font, line);
            long long room = static_cast<long long>(x2) - x1 - 2LL * p - lw;
            x += std::max(0LL, aligned_offset(room, halign));
        }
        if (n == 1) draw_highlight(*this, s, x, top, h);
        if (s.font && !line.empty())
            xf::draw_text(display, window, gc, s.font, s.fg, x, top + s.font->ascent, line);
    }
    xf::flush_drawing(display, window);
}
