// What every widget class shares: the hit test, the text padding and the disabled-text
// colour. Each class repeats the common leading fields itself:
//   display, screen, window, gc, styles, x1, y1, x2, y2, class_name, text, style_name,
//   visible, enabled, focused
// and takes (Display*, screen, Window, GC, SStyle_Manager*, x, y, width, height) in its
// constructor.
#pragma once

#include <X11/Xlib.h>

#include <climits>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "runtime/styles.h"
#include "toolkit/base/srgb.h"

namespace xf {

// A callback taking no arguments; empty when unset.
using Callback = std::function<void()>;

// start + size held to the int range: a widget's right or bottom edge, whatever its size.
int far_edge(int start, int size);

// The point is on the widget: its rectangle with the edges, minus the rounded corners
// while rounded drawing is on.
bool widget_contains(int x, int y, int x1, int y1, int x2, int y2);

// Text padding of buttons and labels: 2 with rounded drawing off, else
// max(2, lround(min(max(base_radius, font height), 40) * pad_scale)).
int text_padding(const SStyle& style);

// Replaces the style's text colour, as widgets do while disabled.
void set_text_color(SStyle& style, const SStyle_Manager& styles, Srgb color);

// Ends a widget's draw: its requests go to the server now, unless it drew into a frame
// being composed off-screen, which its composer sends whole when it shows the frame (a
// flush per widget would wake the server once per widget for nothing it can show).
void flush_drawing(Display* display, Drawable drawable);

// A rectangle of pixels from (x1, y1) to (x2, y2), x2 and y2 outside it.
struct Box {
    int x1, y1, x2, y2;
};

// Appends b to out unless it is empty.
void add_box(std::vector<Box>& out, const Box& b);

// Where the ink of a text of `length` bytes drawn at x on `baseline` can lie: no glyph
// reaches further than the font's widest, so the text needs no measuring. Empty without
// a font or bytes.
Box text_ink_bound(const XFontStruct* font, std::size_t length, int x, int baseline);

// Where pixels of a one-line text drawn at x on `baseline` can differ between the texts
// `was` and `now`: from the first glyph that differs to the last one, or to the end
// unless the glyphs after it keep their places. Glyphs are drawn each where the widths
// before it put it, whatever their neighbours. Empty when the texts are the same.
Box changed_text_bound(const XFontStruct* font, const std::string& was, const std::string& now,
                       long long x, long long baseline);

// The same as boxes appended to out, for a text that changes in places: while each
// glyph that differs is as wide as the one it replaces, every glyph keeps its place, so
// each run of differing glyphs gets a box of its own (runs less than two glyphs apart
// share one). From a glyph that changes width, or where one text ends, the rest is one
// box as above. Nothing when the texts are the same.
void changed_text_boxes(const XFontStruct* font, const std::string& was, const std::string& now,
                        long long x, long long baseline, std::vector<Box>& out);

// --- Measuring the prefixes of a text ---------------------------------------------------
// Fitting a text and placing a caret ask for the widths of many prefixes of one text.
// These measure them in one pass over the glyphs' advances instead of a measurement per
// prefix, which would cost the text's length each and fill the text-width cache with
// prefixes never asked for again. Widths are XTextWidth's (8 pixels a byte without a
// font), saturated at the int range.

// widths[i] = the width of the first i bytes, for i = 0 .. text.size(): the sum of their
// advances, which is where each byte goes when they are drawn one at a time (and, with
// Xlib, XTextWidth of the prefix).
void prefix_widths(const XFontStruct* font, const std::string& text, std::vector<int>& widths);
// widths[n] alone, for n up to text.size().
int prefix_width(const XFontStruct* font, const std::string& text, std::size_t n);

// The length of the longest prefix of at most `longest` bytes that is at most max_width
// wide when followed by `suffix`, as removing bytes from the end one at a time finds it;
// 0 when no prefix of a byte or more is.
std::size_t fitting_prefix(const XFontStruct* font, const std::string& text, std::size_t longest,
                           const std::string& suffix, int max_width);

// --- Sending text -----------------------------------------------------------------------
// Only the glyphs that can show are sent: those whose ink can meet a drawable's columns
// (0 to 32766, or the open frame's drawable's), and the columns the caller says its text
// shows in at most. A text of any length thus costs the server what its shown part costs,
// and the requests, however many glyphs show, stay within what every server takes.
// Positions are 64-bit, since a widget's edges may be any ints and its text's place
// beyond them.

// Window columns from left (included) to right (excluded).
struct Columns {
    long long left, right;
};
inline constexpr Columns kEveryColumn{LLONG_MIN, LLONG_MAX};

// Draws the text as XDrawString does with the GC's font set to `font` and its foreground
// to fg, the glyphs that can show within `shown`; into a frame redrawn in place only the
// glyphs from the first to the last whose ink can meet its clip, each where it stands in
// the whole text, so a line whose end alone changed sends only its end. A text no glyph
// of which can show sends nothing and sets nothing on the GC; without a font nothing is
// drawn.
void draw_text(Display* display, Drawable drawable, GC gc, const XFontStruct* font,
               unsigned long fg, long long x, long long baseline, const std::string& text,
               Columns shown = kEveryColumn);
// The same with the GC's font (which must be `font`) and foreground as the caller set
// them, whatever the clip.
void send_text(Display* display, Drawable drawable, GC gc, const XFontStruct* font, long long x,
               long long baseline, const std::string& text, Columns shown = kEveryColumn);

}  // namespace xf
