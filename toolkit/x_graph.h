// XGraph: line series and OHLC bar or candle series over one shared item axis, with
// automatic or fixed vertical scale, a legend, a crosshair tooltip, zoom and panning.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/styles.h"
#include "toolkit/base/srgb.h"
#include "toolkit/widget.h"

// One item of a bar series.
struct XGraphBar {
    double open = 0, high = 0, low = 0, close = 0;
};

class XGraph {
  public:
    struct Series {
        std::string name;  // legend and tooltip
        Srgb color{0, 100, 200};
        int kind = 0;  // 0 line (values), 1 OHLC bars, anything else candles (bars)
        std::vector<double> values;
        std::vector<XGraphBar> bars;
        Srgb up_color{0, 150, 0};      // close >= open
        Srgb down_color{200, 30, 30};  // close < open
    };

    // Told the first visible item and the visible count after a view change.
    using ViewCallback = std::function<void(double start, double count)>;

    // Fills demonstration content (a candle series and its 5-item moving average), which
    // the application may replace.
    XGraph(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x, int y,
           int width, int height);

    // --- View -----------------------------------------------------------------------------
    // The longest series, counting values and bars; 0 without series.
    int item_count() const;
    // Plot pixels per visible item, from the left margin of the last draw.
    double item_w() const;
    // Zooms by factor (below 1 shows fewer items, never fewer than 5) keeping the item at
    // anchor (0..1 of the plot width) in place.
    void zoom_at(double factor, double anchor);
    // Calls on_view_change with view_start and the visible count, if it is set.
    void fire_view_change();

    // Fixed with 2 decimals in the classic locale, trailing zeros and a bare "." removed.
    static std::string fmt(double value);

    void draw();
    // Where this graph, drawn now, can give other pixels than `before` gave when it was
    // drawn, both in `style`: rectangles appended to `out`, none when they draw alike.
    // False when the difference may reach further (anything but the values of line
    // series differs, or moves the scale, or a tooltip shows): the whole box is then to
    // be drawn again.
    bool changed_areas(const XGraph& before, const SStyle& style,
                       std::vector<xf::Box>& out) const;

    // --- Events (true when used) -------------------------------------------------------------
    // r/R/Home show all, +/= zoom in, - zoom out, Left/Right pan; only while focused.
    bool on_key(unsigned long keysym);
    // Focuses; the wheel zooms around the pointer, button 1 starts a pan drag.
    bool on_button_press(int x, int y, unsigned button);
    // Ends a pan drag.
    bool on_button_release();
    // Remembers the pointer for the crosshair and pans while dragging.
    bool on_motion(int x, int y);

    Display* display;
    int screen;
    Window window;
    GC gc;
    SStyle_Manager* styles;
    int x1, y1, x2, y2;
    std::string class_name = "XGraph";
    std::string text = "Graph";
    std::string style_name;  // empty: the registry's current style
    bool visible = true;
    bool enabled = true;
    bool focused = false;

    std::vector<Series> series;         // drawn in order; legend order
    std::vector<std::string> x_labels;  // label of item i
    double view_start = 0;              // first visible item; may be fractional
    double view_count = 0;              // 0 or less: all items
    bool auto_scale = true;             // false: y_min..y_max
    double y_min = 0, y_max = 1;
    int min_left_margin = 56;  // room for the value labels at least
    int left_margin = 56;      // used by the last draw
    int bottom_margin = 20;    // room for the item labels
    bool dragging = false;
    int drag_x = 0;              // pointer x where the drag started
    double drag_view_start = 0;  // view_start where the drag started
    bool hover = false;          // hover_x, hover_y are valid
    int hover_x = 0, hover_y = 0;
    Srgb bg_color;    // background and tooltip fill
    Srgb grid_color;  // horizontal grid lines
    Srgb axis_color;  // axes, ticks, plot frame, crosshair, tooltip frame
    ViewCallback on_view_change;
};
