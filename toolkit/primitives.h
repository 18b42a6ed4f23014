// Drawing primitives every widget frames itself with: rounded fills and outlines,
// polished panels and controls and shells, each as a card or as flat Xlib shapes; the
// corner-radius rule, the rounded hit test and text fitting with "...".
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "runtime/styles.h"
#include "toolkit/base/srgb.h"

namespace xf {

// --- Process-wide drawing records --------------------------------------------------------
// The most recent fill_rounded_rect: whether it drew a card, and where. An outline of the
// same rectangle right after a card is skipped, since the card's ring takes its place.
struct RoundedFillRect {
    bool card = false;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
RoundedFillRect& rounded_fill_rect();
// True when the last draw_shell drew a card.
bool& shell_rounded_flag();

// --- Rules -------------------------------------------------------------------------------
// The design tokens are active and FERRULE_ROUNDED (read at every call) is not "0"/"off".
bool rounded_enabled();
// Corner radius for a width x height element; base is the font height for drawing, 0
// for hit tests. Ignores whether the tokens are active.
int radius_for(int width, int height, int base);
// The rectangle with its edges, minus the rounded corners while rounded drawing is on.
bool rounded_contains(int px, int py, int x1, int y1, int x2, int y2, int radius);

// Colour arithmetic, in this order of operations so that 205 lightened by 0.07 is 209.
int lighten_channel(int c, double t);  // lround((255 - c) * t + c)
int darken_channel(int c, double s);   // lround((-c) * s + c)
Srgb lighten(Srgb c, double t);
Srgb darken(Srgb c, double s);

// The style font's ascent plus descent; 0 without a font.
int font_height(const SStyle& style);

// --- Shapes (x2, y2 exclusive of the size: width = x2 - x1) --------------------------------
void fill_rounded_rect(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1,
                       int y1, int x2, int y2);
// Leaves the style's border width set as the GC's line width.
void draw_rounded_outline(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1,
                          int y1, int x2, int y2);
// A panel: a card with full shadow, or the flat fill and outline.
void draw_polished(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1, int y1,
                   int x2, int y2);
// A control: like draw_polished, but the card radius uses the small factor at any size.
void draw_polished_control(Display* display, Drawable drawable, GC gc, const SStyle& style, int x1,
                           int y1, int x2, int y2);
// A card of `color` (pure white standing for the style's background when adopt is set),
// or a plain fill in the GC's current foreground, which the caller sets.
void draw_shell(Display* display, Drawable drawable, GC gc, const SStyle& style, Srgb color,
                bool use_card, double strength, int x1, int y1, int x2, int y2, bool adopt);

// --- Text --------------------------------------------------------------------------------
// The text cut from the end to fit max_width, with "..." when "..." itself fits.
std::string fit_text(const SStyle& style, const std::string& text, int max_width);

}  // namespace xf
