// A text label: '&' markers, wrapping at spaces, alignment and a highlighted range.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "runtime/styles.h"
#include "toolkit/base/srgb.h"
#include "toolkit/widget.h"

class GtkLabel {
  public:
    GtkLabel(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x,
             int y, int width, int height);

    // Draws the lines that fit, without a background: whoever calls it clears the area
    // when the text may have become shorter.
    void draw();
    // The lines to draw with the resolved style s: the text after marker processing,
    // broken at spaces when wrap is set.
    std::vector<std::string> wrap_lines(const SStyle& s) const;
    // Where this label, drawn now, can give other pixels than `before` gave when it was
    // drawn, both in `style`: rectangles appended to `out`, none when they draw alike.
    // False when the difference may reach further (anything but the text of a one-line,
    // left-aligned label without a highlight differs): the whole label is then to be
    // drawn again.
    bool changed_areas(const GtkLabel& before, const SStyle& style,
                       std::vector<xf::Box>& out) const;

    Display* display;
    int screen;
    Window window;
    GC gc;
    SStyle_Manager* styles;
    int x1, y1, x2, y2;
    std::string class_name = "GtkLabel";
    std::string text = "Label";
    std::string style_name;  // empty: the registry's current style
    bool visible = true;
    bool enabled = true;
    bool focused = false;

    double halign = 0.0;  // each line in the free width: 0 left, 0.5 centre, 1 right
    double valign = 0.5;  // the block of lines in the height
    bool wrap = false;
    bool selectable = false;  // draw the highlight range
    bool mnemonic = true;     // "&&" is "&", a single "&" is dropped
    int sel_start = -1;       // highlight range in bytes of the raw text, end exclusive
    int sel_end = -1;
    Srgb disabled_fg;  // the theme's muted colour when a theme is active
    Srgb highlight{160, 190, 230};
};
