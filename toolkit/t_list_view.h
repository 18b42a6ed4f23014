// TListView: rows of text cells as a report with a column header, as a plain list of
// small or large rows, or as an icon grid, with one row selectable by mouse or keys.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "runtime/styles.h"
#include "toolkit/base/srgb.h"
#include "toolkit/widget.h"

class TListView {
  public:
    struct TListColumn {
        std::string title;
        int width = 0;  // pixels
    };

    // Display modes.
    enum { kIcons = 0, kSmallList = 1, kLargeList = 2, kReport = 3 };

    TListView(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x,
              int y, int width, int height);

    void add_column(const std::string& title, int width);

    void draw();
    // The report part of draw: header cells with their titles, then the visible rows.
    void draw_report(const SStyle& header, const SStyle& row, unsigned long selection_pixel,
                     unsigned long grid_pixel);
    // Where this view, drawn now, can give other pixels than `before` gave when it was
    // drawn, both in `style`: rectangles appended to `out`, none when they draw alike.
    // False when the difference may reach further (anything but the texts of the rows
    // shown in a report differs): the whole box is then to be drawn again.
    bool changed_areas(const TListView& before, const SStyle& style,
                       std::vector<xf::Box>& out) const;
    // Scrolls `top` so that the selected row is among the visible ones (list and report).
    void keep_selection_visible();

    // Arrow keys move the selection; true when the key was used.
    bool on_key(unsigned long keysym);
    // Button 1 on the widget focuses it and may select the row under the pointer; true
    // whenever the press is taken, also when it selects nothing.
    bool on_button_press(int x, int y, unsigned button);

    // The text unchanged when it is at most max_width wide, else its longest prefix that
    // fits with ".." appended, followed by ".."; just ".." when no byte fits.
    static std::string cut_text(const SStyle& style, const std::string& text, int max_width);

    // Columns per line in icon mode, at least 1.
    int icon_columns() const;
    // Rows that fit in the report or a list mode (may be 0 or less: none fit).
    int visible_rows() const;

    // --- The common widget fields ---------------------------------------------------------
    Display* display;
    int screen;
    Window window;
    GC gc;
    SStyle_Manager* styles;
    int x1, y1, x2, y2;
    std::string class_name = "TListView";
    std::string text = "TListView";
    std::string style_name;
    bool visible = true;
    bool enabled = true;
    bool focused = false;

    // --- List view ------------------------------------------------------------------------
    int mode = kReport;
    std::vector<TListColumn> columns;
    std::vector<std::vector<std::string>> rows;  // the first cell is the item's caption
    int selected = 0;
    int top = 0;  // first row shown in the list and report modes
    int header_height = 20;
    int row_height = 18;
    Srgb bg_color;
    Srgb sel_color{180, 205, 240};
    Srgb grid_color;
    Srgb disabled_fg;
    xf::Callback on_select;  // after a selection change by key or mouse

  private:
    void draw_list(const SStyle& square, const SStyle& row, unsigned long selection_pixel);
    void draw_icons(const SStyle& square, const SStyle& row, unsigned long selection_pixel);
    int row_at(int x, int y) const;
    // Report geometry, in 64 bits as all of the view's: the top of row i's strip, and a
    // cell's text baseline in it.
    long long report_row_y(int i) const;
    long long cell_baseline(const SStyle& row, long long row_y) const;
    // The area from (left, top) to (right, bottom), right and bottom outside it.
    void fill(unsigned long pixel, long long left, long long top, long long right,
              long long bottom);
    void draw_text(const SStyle& row, const std::string& s, long long x, long long baseline);
};
