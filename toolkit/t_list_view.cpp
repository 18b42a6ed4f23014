// TListView: the report, the two list modes, the icon grid, and selection by key and mouse.
#include "toolkit/t_list_view.h"

#include <X11/keysym.h>

#include <algorithm>
#include <climits>

#include "runtime/themes.h"
#include "toolkit/base/caches.h"
#include "toolkit/card_frame.h"
#include "toolkit/cards.h"
#include "toolkit/primitives.h"

namespace {

// Icon grid cells: each item takes a 78 x 66 slot, drawn 4 pixels in from its corner.
constexpr int kIconSlotW = 78;
constexpr int kIconSlotH = 66;
constexpr int kIconInset = 4;
constexpr int kIconItemW = 74;  // the selection fill; the caption is centred in it
constexpr int kIconItemH = 62;
constexpr int kIconCaptionMax = 68;

// Row geometry of the two list modes.
struct ListGeometry {
    int row_h, square, square_offset;
};
constexpr ListGeometry kSmallRows{20, 14, 3};
constexpr ListGeometry kLargeRows{30, 22, 4};

const ListGeometry* list_geometry(int mode) {
    if (mode == TListView::kSmallList) return &kSmallRows;
    if (mode == TListView::kLargeList) return &kLargeRows;
    return nullptr;
}

// The arrow keys: which way each moves, and whether it moves by a whole icon line.
struct ArrowKey {
    unsigned long keysym;
    int direction;
    bool vertical;
};
constexpr ArrowKey kArrowKeys[] = {
    // keysym    direction  vertical
    {XK_Left, -1, false},
    {XK_Up, -1, true},
    {XK_Right, +1, false},
    {XK_Down, +1, true},
};

Srgb theme_color(FrRgb8 c) {
    return Srgb{c.r, c.g, c.b};
}

int floor_half(int v) {
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// A place far beyond every drawable taken as one just as far, where an int has room to
// work with it.
int far(long long v) {
    return static_cast<int>(std::clamp(v, -(1LL << 24), 1LL << 24));
}

int count(const std::vector<std::string>& v) {
    return static_cast<int>(v.size());
}

// Column edges are summed in 64 bits, since a width may be any int. Whatever lies wholly
// past the X coordinate space shows on no drawable and is left out; the rest is drawn
// pinned to that space.
bool within_coordinates(long long x) {
    return x >= -xf::kCoordinateLimit && x <= xf::kCoordinateLimit;
}
bool reaches_coordinates(long long left, long long right) {
    return std::max(left, right) >= -xf::kCoordinateLimit &&
           std::min(left, right) <= xf::kCoordinateLimit;
}

// Marks a column whose cells show no text.
constexpr int kNoText = INT_MIN;

// Where the texts of each column's cells start, 5 pixels into the column: kNoText for a
// column too narrow for even ".." beside its margins of 8 pixels, or one that starts past
// the X coordinate space. Worked out once for all the rows.
void cell_text_starts(const TListView& v, std::vector<int>& starts) {
    starts.clear();
    long long x = v.x1 + 2LL;
    for (const TListView::TListColumn& c : v.columns) {
        const bool room = c.width - 8LL > 7;
        starts.push_back(room && within_coordinates(x + 5) ? static_cast<int>(x + 5) : kNoText);
        x += c.width;
    }
}

}  // namespace

TListView::TListView(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles,
                     int x, int y, int width, int height)
    : display(display),
      screen(screen),
      window(window),
      gc(gc),
      styles(styles),
      x1(x),
      y1(y),
      x2(xf::far_edge(x, width)),
      y2(xf::far_edge(y, height)) {
    const FrTheme* theme = fr_theme_active_ref();
    bg_color = theme ? theme_color(theme->bg) : Srgb{255, 255, 255};
    grid_color = theme ? theme_color(theme->border) : Srgb{215, 215, 215};
    disabled_fg = theme ? theme_color(theme->muted) : Srgb{140, 140, 140};

    add_column("Name", 130);
    add_column("Size", 70);
    add_column("Type", 110);
    rows = {
        {"alpha.txt", "12 KB", "Text file"}, {"beta.png", "340 KB", "PNG image"},
        {"gamma.cpp", "8 KB", "C++ source"}, {"delta.zip", "1.2 MB", "Archive"},
        {"epsilon", "-", "Folder"},          {"zeta.dat", "96 KB", "Data file"},
    };
}

void TListView::add_column(const std::string& title, int width) {
    columns.push_back(TListColumn{title, width});
}

// --- Geometry -------------------------------------------------------------------------------

// Sizes are worked out in 64 bits: the view's edges may be any ints.
int TListView::icon_columns() const {
    return static_cast<int>(std::max(1LL, (0LL + x2 - x1) / kIconSlotW));
}

// A row height of 0 or less fits no row, as in a view too low for one.
int TListView::visible_rows() const {
    long long avail = 0LL + y2 - y1;
    int h = 0;
    if (mode == kReport) {
        avail -= header_height;
        h = row_height;
    } else if (const ListGeometry* g = list_geometry(mode)) {
        h = g->row_h;
    }
    if (h <= 0) return 0;
    return static_cast<int>(std::clamp<long long>((avail - 4) / h, INT_MIN, INT_MAX));
}

// The row under a point on the widget, or -1 where there is none (header, below the
// last row, right of the last icon column).
int TListView::row_at(int x, int y) const {
    const long long dx = 0LL + x - x1;
    const long long dy = 0LL + y - y1;
    long long index = -1;
    if (mode == kReport) {
        if (dy < header_height || row_height <= 0) return -1;
        index = (dy - header_height - 2) / row_height + static_cast<long long>(top);
    } else if (const ListGeometry* g = list_geometry(mode)) {
        index = (dy - 2) / g->row_h + static_cast<long long>(top);
    } else if (mode == kIcons) {
        const int per_line = icon_columns();
        const long long column = (dx - kIconInset) / kIconSlotW;
        if (column >= per_line) return -1;
        index = (dy - kIconInset) / kIconSlotH * per_line + column;
    }
    if (index < 0 || index >= static_cast<long long>(rows.size())) return -1;
    return static_cast<int>(index);
}

// --- Drawing ----------------------------------------------------------------------------------

// Only the text and its cut are drawn, so only the text goes through the width cache.
std::string TListView::cut_text(const SStyle& style, const std::string& text, int max_width) {
    if (xf::text_width_cached(style.font, text) <= max_width) return text;
    if (text.empty()) return "..";
    std::size_t n = xf::fitting_prefix(style.font, text, text.size() - 1, "..", max_width);
    return text.substr(0, n) + "..";
}

namespace {

// Reports to an open card frame the outline drawn round (x1, y1)-(x2, y2): a line at most
// one pixel wide sets exactly the pixels of the rectangle's edge (the widgets leave the
// shared GC drawing solid lines in GXcopy), a wider one is only known to lie near it.
void note_outline(Drawable window, int x1, int y1, int x2, int y2, unsigned long pixel,
                  int width) {
    if (width <= 1) {
        xf::note_filled(window, x1, y1, x2, y1 + 1, pixel);
        xf::note_filled(window, x1, y2 - 1, x2, y2, pixel);
        xf::note_filled(window, x1, y1, x1 + 1, y2, pixel);
        xf::note_filled(window, x2 - 1, y1, x2, y2, pixel);
        return;
    }
    auto drawn = [window](long long a, long long b, long long c, long long d) {
        xf::note_drawn(window, xf::pin_coordinate(a), xf::pin_coordinate(b), xf::pin_coordinate(c),
                       xf::pin_coordinate(d));
    };
    const long long w = width;
    drawn(x1 - w, y1 - w, x2 + w, y1 + w);
    drawn(x1 - w, y2 - w, x2 + w, y2 + w);
    drawn(x1 - w, y1 - w, x1 + w, y2 + w);
    drawn(x2 - w, y1 - w, x2 + w, y2 + w);
}

int pin(long long v) {
    return xf::pin_coordinate(v);
}

}  // namespace

// The area's edges are pinned to the X coordinate space, past which no drawable reaches.
void TListView::fill(unsigned long pixel, long long left, long long top, long long right,
                     long long bottom) {
    if (right <= left || bottom <= top) return;
    const int x = pin(left), y = pin(top), x2 = pin(right), y2 = pin(bottom);
    if (x2 <= x || y2 <= y) return;
    xf::note_filled(window, x, y, x2, y2, pixel);
    if (!xf::frame_clip_meets(window, x, y, x2, y2)) return;
    XSetForeground(display, gc, pixel);
    XFillRectangle(display, window, gc, x, y, static_cast<unsigned>(x2 - x),
                   static_cast<unsigned>(y2 - y));
}

void TListView::draw_text(const SStyle& row, const std::string& s, long long x,
                          long long baseline) {
    if (!row.font || s.empty()) return;
    // Cards drawn later over the text (the next header cell's margin) read it back.
    xf::Box ink = xf::text_ink_bound(row.font, s.size(), far(x), far(baseline));
    xf::note_drawn(window, ink.x1, ink.y1, ink.x2, ink.y2);
    xf::draw_text(display, window, gc, row.font, row.fg, x, baseline, s);
}

long long TListView::report_row_y(int i) const {
    return 0LL + y1 + header_height + (0LL + i - top) * row_height + 2;
}

long long TListView::cell_baseline(const SStyle& row, long long row_y) const {
    const int ascent = row.font ? row.font->ascent : 0;
    const int descent = row.font ? row.font->descent : 0;
    return row_y + (0LL + row_height + ascent - descent) / 2;
}

void TListView::draw() {
    if (!visible) return;
    SStyle s = styles->resolve(style_name);
    auto pixel = [&](Srgb c) { return xf::alloc_color_cached(display, screen, c.r, c.g, c.b); };
    const unsigned long bg_pixel = pixel(bg_color);
    const unsigned long sel_pixel = pixel(sel_color);
    const unsigned long grid_pixel = pixel(grid_color);

    fill(bg_pixel, x1, y1, x2, y2);
    XSetForeground(display, gc, s.border);
    XGCValues line{};
    line.line_width = s.border_width;
    XChangeGC(display, gc, GCLineWidth, &line);
    if (x2 - 1LL >= x1 && y2 - 1LL >= y1) {
        const int left = pin(x1), top = pin(y1), right = pin(x2 - 1LL), bottom = pin(y2 - 1LL);
        XDrawRectangle(display, window, gc, left, top, static_cast<unsigned>(right - left),
                       static_cast<unsigned>(bottom - top));
        note_outline(window, left, top, pin(x2), pin(y2), s.border, s.border_width);
    }

    SStyle r = s;
    if (!enabled) xf::set_text_color(r, *styles, disabled_fg);

    // Everything drawn here is reported to a card frame open on the window, so the header
    // cells' and squares' cards need no read of what lies under them.
    bool notes = xf::set_card_caller_notes(true);
    if (mode == kReport)
        draw_report(s, r, sel_pixel, grid_pixel);
    else if (list_geometry(mode))
        draw_list(s, r, sel_pixel);
    else if (mode == kIcons)
        draw_icons(s, r, sel_pixel);
    xf::set_card_caller_notes(notes);
    xf::flush_drawing(display, window);
}

void TListView::draw_report(const SStyle& header, const SStyle& row, unsigned long selection_pixel,
                            unsigned long grid_pixel) {
    const int ascent = row.font ? row.font->ascent : 0;
    const int descent = row.font ? row.font->descent : 0;

    long long cx = x1 + 2LL;
    for (const TListColumn& c : columns) {
        const long long right = cx + c.width;
        if (reaches_coordinates(cx, right))
            xf::draw_polished(display, window, gc, header, pin(cx), pin(y1 + 1LL), pin(right),
                              pin(0LL + y1 + header_height));
        if (within_coordinates(cx + 5))
            draw_text(row, c.title, cx + 5,
                      0LL + y1 + 1 + (0LL + header_height + ascent - descent - 1) / 2);
        cx = right;
    }

    const int n = visible_rows();
    if (n <= 0 || top < 0) return;
    static std::vector<int> starts;  // kept, so that a draw allocates nothing
    cell_text_starts(*this, starts);
    const int last = static_cast<int>(std::min<long long>(rows.size(), 0LL + top + n));
    for (int i = top; i < last; ++i) {
        const long long y = report_row_y(i);
        if (i == selected) fill(selection_pixel, x1 + 2LL, y, x2 - 2LL, y + row_height);
        const long long spread =
            std::max(1, header.border_width);  // the outline's width is on the GC
        const long long line_y = y + row_height;
        const int left = pin(x1 + 2LL - spread), top_edge = pin(line_y - spread);
        const int right = pin(x2 - 2LL + spread + 1), bottom = pin(line_y + spread + 1);
        xf::note_drawn(window, left, top_edge, right, bottom);
        if (xf::frame_clip_meets(window, left, top_edge, right, bottom)) {
            XSetForeground(display, gc, grid_pixel);
            XDrawLine(display, window, gc, pin(x1 + 2LL), pin(line_y), pin(x2 - 2LL), pin(line_y));
        }

        const std::vector<std::string>& cells = rows[static_cast<std::size_t>(i)];
        const int shown = std::min(static_cast<int>(columns.size()), count(cells));
        for (int c = 0; c < shown; ++c) {
            const int x = starts[static_cast<std::size_t>(c)];
            const std::string& cell = cells[static_cast<std::size_t>(c)];
            if (x != kNoText && row.font && !cell.empty()) {
                const int avail = columns[static_cast<std::size_t>(c)].width - 8;
                const long long baseline = cell_baseline(row, y);
                // Cut, a text is at most a byte longer: one that cannot show either way
                // is only noted, as far as it could reach, and not measured.
                const xf::Box reach =
                    xf::text_ink_bound(row.font, cell.size() + 1, x, far(baseline));
                if (!xf::frame_clip_meets(window, reach.x1, reach.y1, reach.x2, reach.y2))
                    xf::note_drawn(window, reach.x1, reach.y1, reach.x2, reach.y2);
                else if (xf::text_width_cached(row.font, cell) <= avail)
                    draw_text(row, cell, x, baseline);  // as it is, without a copy
                else
                    draw_text(row, cut_text(row, cell, avail), x, baseline);
            }
        }
    }
}

void TListView::draw_list(const SStyle& square, const SStyle& row, unsigned long selection_pixel) {
    const ListGeometry& g = *list_geometry(mode);
    const int ascent = row.font ? row.font->ascent : 0;
    const int descent = row.font ? row.font->descent : 0;
    const int n = visible_rows();
    if (n <= 0 || top < 0) return;
    const int last = static_cast<int>(std::min<long long>(rows.size(), 0LL + top + n));
    for (int i = top; i < last; ++i) {
        const long long y = y1 + 2 + (0LL + i - top) * g.row_h;
        if (i == selected) fill(selection_pixel, x1 + 2LL, y, x2 - 2LL, y + g.row_h);
        const long long sq_y = y + g.square_offset;
        xf::draw_polished(display, window, gc, square, pin(x1 + 6LL), pin(sq_y),
                          pin(x1 + 6LL + g.square), pin(sq_y + g.square));
        const std::vector<std::string>& cells = rows[static_cast<std::size_t>(i)];
        if (!cells.empty())
            draw_text(row, cells[0], 0LL + x1 + g.square + 12,
                      y + (g.row_h + ascent - descent) / 2);
    }
}

void TListView::draw_icons(const SStyle& square, const SStyle& row, unsigned long selection_pixel) {
    const int per_line = icon_columns();
    const int ascent = row.font ? row.font->ascent : 0;
    const int descent = row.font ? row.font->descent : 0;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const long long x = x1 + (0LL + i % per_line) * kIconSlotW + kIconInset;
        const long long y = y1 + (0LL + i / per_line) * kIconSlotH + kIconInset;
        if (y + kIconSlotH > y2) break;
        if (i == selected) fill(selection_pixel, x, y, x + kIconItemW, y + kIconItemH);
        xf::draw_polished(display, window, gc, square, pin(x + 20), pin(y + 3), pin(x + 54),
                          pin(y + 37));

        const std::vector<std::string>& cells = rows[static_cast<std::size_t>(i)];
        if (cells.empty() || !row.font) continue;
        const std::string caption = cut_text(row, cells[0], kIconCaptionMax);
        const int width = xf::text_width_cached(row.font, caption);
        draw_text(row, caption, x + floor_half(kIconItemW - width),
                  y + 40 + floor_half(ascent - descent + 22));
    }
}

// --- What a new draw changes -------------------------------------------------------------

namespace {

bool same_columns(const std::vector<TListView::TListColumn>& a,
                  const std::vector<TListView::TListColumn>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TListView::TListColumn& x, const TListView::TListColumn& y) {
                          return x.title == y.title && x.width == y.width;
                      });
}

// Everything a draw reads but the rows.
bool same_but_rows(const TListView& a, const TListView& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 &&
           a.style_name == b.style_name && a.visible == b.visible && a.enabled == b.enabled &&
           a.mode == b.mode && a.selected == b.selected && a.top == b.top &&
           a.header_height == b.header_height && a.row_height == b.row_height &&
           a.bg_color == b.bg_color && a.sel_color == b.sel_color &&
           a.grid_color == b.grid_color && a.disabled_fg == b.disabled_fg &&
           same_columns(a.columns, b.columns);
}

int shown_rows(const TListView& t) {
    const int n = t.visible_rows();
    if (n <= 0 || t.top < 0) return 0;
    return static_cast<int>(std::min<long long>(t.rows.size(), 0LL + t.top + n));
}

}  // namespace

bool TListView::changed_areas(const TListView& before, const SStyle& style,
                              std::vector<xf::Box>& out) const {
    if (!same_but_rows(*this, before)) return false;
    if (!visible) return true;
    if (mode != kReport) return rows == before.rows;
    const int last = shown_rows(*this);
    if (last != shown_rows(before)) return false;
    static std::vector<int> starts;  // kept, as in draw_report: a sample allocates nothing
    cell_text_starts(*this, starts);
    for (int i = top; i < last; ++i) {
        const std::vector<std::string>& now = rows[static_cast<std::size_t>(i)];
        const std::vector<std::string>& was = before.rows[static_cast<std::size_t>(i)];
        if (now == was) continue;
        const int shown = std::min(static_cast<int>(columns.size()), count(now));
        if (shown != std::min(static_cast<int>(columns.size()), count(was))) return false;
        const long long baseline = cell_baseline(style, report_row_y(i));
        for (int c = 0; c < shown; ++c) {
            const std::size_t k = static_cast<std::size_t>(c);
            if (starts[k] != kNoText && now[k] != was[k]) {
                const int avail = columns[k].width - 8;
                std::string a = cut_text(style, now[k], avail), b = cut_text(style, was[k], avail);
                xf::changed_text_boxes(style.font, b, a, starts[k], baseline, out);
            }
        }
    }
    return true;
}

// --- Selection --------------------------------------------------------------------------------

void TListView::keep_selection_visible() {
    if (mode != kReport && !list_geometry(mode)) return;
    const int n = visible_rows();
    if (selected < top) top = selected;
    if (static_cast<long long>(selected) >= 0LL + top + n)
        top = static_cast<int>(static_cast<long long>(selected) - n + 1);
}

bool TListView::on_key(unsigned long keysym) {
    if (!focused || !enabled || rows.empty()) return false;
    const ArrowKey* key = nullptr;
    for (const ArrowKey& k : kArrowKeys)
        if (k.keysym == keysym) key = &k;
    if (!key) return false;

    const long long step = (mode == kIcons && key->vertical) ? icon_columns() : 1;
    const long long last = static_cast<long long>(rows.size()) - 1;
    long long next = selected + key->direction * step;
    next = key->direction < 0 ? std::max(next, 0LL) : std::min(next, last);
    selected = static_cast<int>(next);
    keep_selection_visible();
    if (on_select) on_select();
    return true;
}

bool TListView::on_button_press(int x, int y, unsigned button) {
    if (!visible || !xf::widget_contains(x, y, x1, y1, x2, y2) || !enabled || button != 1)
        return false;
    focused = true;
    const int index = row_at(x, y);
    if (index < 0) return true;
    selected = index;
    if (on_select) on_select();
    return true;
}
