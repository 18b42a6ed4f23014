// Main window: construction and theming of the widgets, the views, the full redraw and
// the event routing.
#include "app/main_window.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "app/app.h"
#include "app/number_text.h"
#include "app/reports.h"
#include "app/sampler.h"
#include "runtime/themes.h"
#include "toolkit/caches.h"
#include "toolkit/cards.h"
#include "toolkit/design.h"
#include "toolkit/gtk_button.h"
#include "toolkit/gtk_entry.h"
#include "toolkit/gtk_label.h"
#include "toolkit/primitives.h"
#include "toolkit/retained_scene.h"
#include "toolkit/t_list_view.h"
#include "toolkit/widget.h"
#include "toolkit/x_error_trap.h"
#include "toolkit/x_graph.h"

GtkLabel* g_title_label = nullptr;
GtkLabel* g_status_label = nullptr;
GtkLabel* g_info_label = nullptr;
XGraph* g_graph = nullptr;
TListView* g_table = nullptr;
GtkLabel* g_interval_label = nullptr;
GtkEntry* g_interval_entry = nullptr;
GtkButton* g_refresh_button = nullptr;
GtkButton* g_stop_button = nullptr;
GtkButton* g_mock_button = nullptr;
GtkButton* g_selftest_button = nullptr;
GtkLabel* g_summary_label = nullptr;
GtkEntry* g_focused_entry = nullptr;

namespace {

// --- Layout --------------------------------------------------------------------------------
struct Place {
    int x, y, width, height;
};
// clang-format off
//                                 x    y    width height
constexpr Place kTitlePlace     = {20,  12,  920,  26};
constexpr Place kStatusPlace    = {20,  40,  920,  26};
constexpr Place kInfoPlace      = {20,  68,  920,  26};
constexpr Place kGraphPlace     = {20,  100, 920,  190};
constexpr Place kTablePlace     = {20,  300, 920,  230};
constexpr Place kCaptionPlace   = {20,  545, 85,   34};
constexpr Place kEntryPlace     = {105, 545, 60,   34};
constexpr Place kRefreshPlace   = {185, 545, 100,  34};
constexpr Place kStopPlace      = {295, 545, 80,   34};
constexpr Place kMockPlace      = {385, 545, 180,  34};
constexpr Place kSelftestPlace  = {575, 545, 165,  34};
constexpr Place kSummaryPlace   = {20,  600, 920,  28};
// clang-format on

struct Column {
    const char* title;
    int width;
};
constexpr Column kTableColumns[] = {{"CORE", 120}, {"BAR", 500}, {"PCT", 150}};

constexpr Srgb kSeriesColor{30, 120, 200};

// Each widget pointer in drawing order; f is called with every one, null or not.
template <class F>
void each_widget(F&& f) {
    f(g_title_label);
    f(g_status_label);
    f(g_info_label);
    f(g_graph);
    f(g_table);
    f(g_interval_label);
    f(g_interval_entry);
    f(g_refresh_button);
    f(g_stop_button);
    f(g_mock_button);
    f(g_selftest_button);
    f(g_summary_label);
}

Srgb to_srgb(FrRgb8 c) { return Srgb{c.r, c.g, c.b}; }

template <class W>
W* make(int screen, const Place& p) {
    return new W(g_display, screen, g_window, g_gc, g_styles, p.x, p.y, p.width, p.height);
}

GtkLabel* make_label(int screen, const Place& p, const char* text) {
    GtkLabel* l = make<GtkLabel>(screen, p);
    if (g_theme) l->highlight = to_srgb(g_theme->surface);
    set_label_text(*l, text);
    return l;
}

GtkButton* make_button(int screen, const Place& p, const char* text, void (*action)()) {
    GtkButton* b = make<GtkButton>(screen, p);
    b->text = text;
    b->on_click = action;
    return b;
}

// With `keep_one`, one empty series is left, keeping the first one's room for values.
void reset_graph_view(XGraph& g, bool keep_one = false) {
    if (keep_one) {
        g.series.resize(1);
        XGraph::Series& s = g.series.front();
        std::vector<double> values = std::move(s.values);
        s = XGraph::Series{};
        s.values = std::move(values);
        s.values.clear();
    } else {
        g.series.clear();
    }
    g.view_start = 0;
    g.view_count = 0;
    g.auto_scale = false;
    g.y_min = 0;
    g.y_max = 100;
}

void reset_table_columns(TListView& t) {
    auto same = [](const TListView::TListColumn& a, const Column& b) {
        return a.title == b.title && a.width == b.width;
    };
    if (std::equal(t.columns.begin(), t.columns.end(), std::begin(kTableColumns),
                   std::end(kTableColumns), same))
        return;
    t.columns.clear();
    for (const Column& c : kTableColumns) t.add_column(c.title, c.width);
}

// --- Texts kept while there is no window ------------------------------------------------------
struct ViewTexts {
    std::string status = "starting live watch...";
    std::string info;
    std::string summary;
};

ViewTexts& texts() {
    static ViewTexts t;
    return t;
}

void set_line(GtkLabel* label, std::string& kept, const std::string& text) {
    if (label)
        set_label_text(*label, text);
    else
        kept = text;
}

std::string line_of(const GtkLabel* label, const std::string& kept) {
    return label ? label->text : kept;
}

// --- The number at the start of a text --------------------------------------------------------
// Length of the decimal number (blanks, sign, digits, fraction, exponent) that text starts
// with; 0 when it starts with none. Narrower than strtod, which would also take "inf",
// "nan" and hexadecimal forms.
std::size_t number_prefix(const char* s) {
    std::size_t i = 0;
    while (std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (s[i] == '+' || s[i] == '-') ++i;
    std::size_t digits = 0;
    for (; std::isdigit(static_cast<unsigned char>(s[i])); ++i) ++digits;
    if (s[i] == '.')
        for (++i; std::isdigit(static_cast<unsigned char>(s[i])); ++i) ++digits;
    if (digits == 0) return 0;
    if (s[i] == 'e' || s[i] == 'E') {
        std::size_t e = i + 1;
        if (s[e] == '+' || s[e] == '-') ++e;
        if (std::isdigit(static_cast<unsigned char>(s[e]))) {
            while (std::isdigit(static_cast<unsigned char>(s[e]))) ++e;
            i = e;
        }
    }
    return i;
}

// --- The off-screen frame ---------------------------------------------------------------------
// Cards blend their translucent shadow over what their drawable holds, so every frame is
// composed afresh over the window background; the window receives whole frames, and
// flat frames redrawn in place (below), which read nothing back, are drawn into it.
struct Frame {
    Pixmap pixmap = 0;
    int width = 0, height = 0;         // of pixmap
    int win_width = 0, win_height = 0;  // of the window; 0 until known
    bool failed = false;                // the server could not make a pixmap of that size
    Pixmap shown = 0;  // the pixmap holding the frame the window shows; 0 when none does
    // Flat frames were redrawn in place straight into the window since `shown` was
    // composed: the window shows a later frame than that pixmap holds.
    bool behind = false;
};

Frame& frame() {
    static Frame f;
    return f;
}

constexpr int kWidgetCount = 12;
using WidgetMarks = bool[kWidgetCount];  // by index in drawing order

// What changed since the frame the window shows: anything (a handled key or button, a
// new size, a new window), or only the views of the widgets marked (a text set, the
// sampler's view refreshed), which a frame may then redraw alone.
struct Changes {
    bool anything = true;
    WidgetMarks views{};
};

Changes& changes() {
    static Changes c;
    return c;
}

void changed_anything() { changes().anything = true; }

// A widget not (yet) among the twelve counts as anything.
void changed_view(const void* widget) {
    int i = 0, found = -1;
    each_widget([&](const auto* w) {
        if (w && w == widget) found = i;
        ++i;
    });
    if (found < 0)
        changed_anything();
    else
        changes().views[found] = true;
}

// Nothing changed since the frame shown.
bool frame_current() {
    const Changes& c = changes();
    return !c.anything && std::none_of(std::begin(c.views), std::end(c.views), [](bool v) { return v; });
}

void learn_window_size(Frame& f) {
    if (f.win_width > 0 && f.win_height > 0) return;
    Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    xf::XErrorTrap trap(g_display);
    if (XGetGeometry(g_display, g_window, &root, &x, &y, &w, &h, &border, &depth) &&
        !trap.error_code) {
        f.win_width = static_cast<int>(w);
        f.win_height = static_cast<int>(h);
    }
}

// The pixmap for the window's size, made anew when the size changed; 0 when there is
// none (the frame is then drawn straight into the window).
Pixmap frame_pixmap() {
    Frame& f = frame();
    learn_window_size(f);
    if (f.win_width <= 0 || f.win_height <= 0) return 0;
    if (f.width == f.win_width && f.height == f.win_height) return f.failed ? 0 : f.pixmap;
    if (f.pixmap) XFreePixmap(g_display, f.pixmap);
    f.pixmap = 0;
    f.width = f.win_width;
    f.height = f.win_height;
    {
        // A window the size of a large screen can exceed what the server will allocate.
        xf::XErrorTrap trap(g_display);
        f.pixmap = XCreatePixmap(g_display, g_window, static_cast<unsigned>(f.width),
                                 static_cast<unsigned>(f.height),
                                 static_cast<unsigned>(DefaultDepth(g_display, DefaultScreen(g_display))));
        XSync(g_display, False);
        f.failed = trap.error_code != 0;
    }
    return f.failed ? 0 : f.pixmap;
}

void draw_widgets() {
    each_widget([](auto* w) {
        if (w) w->draw();
    });
}

// --- What each widget may touch outside its cards --------------------------------------------
// Cards composed later in the frame read the server's pixels only where these extents
// (and earlier cards' boxes) lie under their margins, so an extent must hold every pixel
// the widget draws by other means than a card. Where a bound is not certain it is wide.
using Extent = xf::Box;

// How far glyph ink may reach past the font's logical box, plus the reach of a flat
// outline of the widest border a style gives (a rectangle covers x2 and y2 themselves,
// and a wide line spreads to both sides).
int reach(const SStyle& s) {
    int r = 2 + std::max(s.border_width, 1);
    if (!s.font) return r;
    const XCharStruct& lo = s.font->min_bounds;
    const XCharStruct& hi = s.font->max_bounds;
    int ink = std::max({0, -lo.lbearing, hi.rbearing - lo.width, hi.ascent - s.font->ascent,
                        hi.descent - s.font->descent});
    return r + ink;
}

template <class W>
SStyle style_of(const W& w) {
    return w.styles ? w.styles->resolve(w.style_name) : SStyle{};
}

template <class W>
Extent box_extent(const W& w) {
    int r = reach(style_of(w));
    return Extent{w.x1 - r, w.y1 - r, w.x2 + r, w.y2 + r};
}

Extent extent_of(const XGraph& g) { return box_extent(g); }
Extent extent_of(const TListView& t) { return box_extent(t); }
Extent extent_of(const GtkButton& b) { return box_extent(b); }

// A placeholder is drawn from the left padding without being cut to the field.
Extent extent_of(const GtkEntry& e) {
    Extent x = box_extent(e);
    SStyle s = style_of(e);
    x.x2 = std::max(
        x.x2, e.x1 + xf::text_padding(s) + xf::text_width_cached(s.font, e.placeholder) + reach(s));
    return x;
}

// A label's text is not cut to its box: a line starts at the left padding or, aligned,
// further right, and may run past the right edge; a block of lines taller than the
// label starts above it. Marker processing only drops bytes, so the raw text's length
// times the furthest a glyph reaches bounds every line's width and the highlight's. It
// is not measured: the lines that change with every sample would fill the text-width
// cache with texts never met again.
Extent extent_of(const GtkLabel& l) {
    const Frame& f = frame();
    SStyle s = style_of(l);
    if (!(l.halign >= 0 && l.halign <= 1 && l.valign >= 0 && l.valign <= 1))
        return Extent{0, 0, f.width, f.height};
    int r = reach(s);
    int p = xf::text_padding(s);
    int w = l.x2 - l.x1;
    int tw = xf::text_ink_bound(s.font, l.text.size(), 0, 0).x2;
    int line_h = s.font ? s.font->ascent + s.font->descent + 2 : 14;
    int lines = l.wrap && l.styles ? static_cast<int>(l.wrap_lines(s).size()) : 1;
    int above = std::max(0, line_h * lines - (l.y2 - l.y1));
    return Extent{l.x1 - r, l.y1 - above - r, l.x1 + std::max(p + tw, w - p) + r, l.y2 + r};
}

// Whether what the widget draws before its cards is known to the card frame without a
// note beforehand: the graph's, the entry's and the buttons' first drawing is a card over
// the whole box, and the table reports its own fills, outline and texts as it draws. Labels
// draw no card; their extent is noted before as well as after.
bool noted_while_drawn(const GtkLabel&) { return false; }
bool noted_while_drawn(const TListView&) { return true; }
bool noted_while_drawn(const XGraph&) { return true; }
bool noted_while_drawn(const GtkEntry&) { return true; }
bool noted_while_drawn(const GtkButton&) { return true; }

template <class W>
Extent note_extent(Drawable target, const W& w) {
    Extent x = extent_of(w);
    xf::note_drawn(target, x.x1, x.y1, x.x2, x.y2);
    return x;
}

bool empty(const Extent& e) { return e.x2 <= e.x1 || e.y2 <= e.y1; }

Extent unite(const Extent& a, const Extent& b) {
    if (empty(a)) return b;
    if (empty(b)) return a;
    return Extent{std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2),
                  std::max(a.y2, b.y2)};
}

// Whether two extents known not to be empty overlap.
bool overlap(const Extent& a, const Extent& b) {
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

bool meet(const Extent& a, const Extent& b) {
    return !empty(a) && !empty(b) && overlap(a, b);
}

// What each widget's drawing covered in the last frame, in drawing order: its extent and
// the images of its cards. A widget's pixels can only follow a change of the pixels
// under its cards' images, since plain drawing does not read what it covers.
Extent (&footprints())[kWidgetCount] {
    static Extent f[kWidgetCount];
    return f;
}

// --- Backgrounds not filled -------------------------------------------------------------
// Where a widget's first drawing paints every pixel of its box opaque whatever lay there
// (the table's fill; the graph's, without cards), whatever lies under the box before is
// covered: the frame's background need not be filled there first.
template <class W>
Extent cover_of(const W&) {
    return Extent{0, 0, 0, 0};
}
Extent cover_of(const TListView& t) {
    return t.visible ? Extent{t.x1, t.y1, t.x2, t.y2} : Extent{0, 0, 0, 0};
}
Extent cover_of(const XGraph& g) {
    return g.visible && !xf::rounded_enabled() ? Extent{g.x1, g.y1, g.x2, g.y2}
                                               : Extent{0, 0, 0, 0};
}

// What of `r` lies outside `cut`, as up to four rectangles appended to `out`.
void subtract(const Extent& r, const Extent& cut, std::vector<Extent>& out) {
    if (!meet(r, cut)) {
        if (!empty(r)) out.push_back(r);
        return;
    }
    int y1 = std::max(r.y1, cut.y1), y2 = std::min(r.y2, cut.y2);
    for (const Extent& piece : {Extent{r.x1, r.y1, r.x2, y1}, Extent{r.x1, y2, r.x2, r.y2},
                                Extent{r.x1, y1, std::max(r.x1, cut.x1), y2},
                                Extent{std::min(r.x2, cut.x2), y1, r.x2, y2}})
        if (!empty(piece)) out.push_back(piece);
}

// Fills the areas with the window background, but for the boxes the widgets cover. The
// scratch lists keep their storage from one frame to the next.
void fill_background(Drawable target, const std::vector<Extent>& wanted) {
    static std::vector<Extent> areas, rest;
    static std::vector<XRectangle> rects;
    areas.assign(wanted.begin(), wanted.end());
    each_widget([&](const auto* w) {
        if (!w) return;
        Extent cut = cover_of(*w);
        if (empty(cut)) return;
        rest.clear();
        for (const Extent& a : areas) subtract(a, cut, rest);
        areas.swap(rest);
    });
    rects.clear();
    for (const Extent& a : areas)
        rects.push_back(XRectangle{static_cast<short>(a.x1), static_cast<short>(a.y1),
                                   static_cast<unsigned short>(a.x2 - a.x1),
                                   static_cast<unsigned short>(a.y2 - a.y1)});
    XSetForeground(g_display, g_gc, g_background_pixel);
    if (!rects.empty())
        XFillRectangles(g_display, target, g_gc, rects.data(), static_cast<int>(rects.size()));
}

// The widget drawn into `target` inside an open card frame; returns what it covered.
template <class W>
Extent draw_noting(Drawable target, W& w) {
    std::size_t blends = xf::card_frame_blends().size();
    if (!noted_while_drawn(w)) note_extent(target, w);
    w.draw();
    Extent footprint = note_extent(target, w);
    const std::vector<xf::FrameArea>& all = xf::card_frame_blends();
    for (std::size_t b = blends; b < all.size(); ++b)
        footprint = unite(footprint, Extent{all[b].x1, all[b].y1, all[b].x2, all[b].y2});
    return footprint;
}

// --- What the labels, the graph and the table drew last ---------------------------------
// Copies of them as the frame shown drew them, with the styles they drew in: a sample's
// frame then redraws only where their pixels change.
template <class W>
struct Drawn {
    std::optional<W> view;
    SStyle style;
};

struct DrawnLabel {
    const GtkLabel* label = nullptr;
    Drawn<GtkLabel> drawn;
};

struct DrawnViews {
    Drawn<XGraph> graph;
    Drawn<TListView> table;
    DrawnLabel labels[kWidgetCount];  // by label, in the order first drawn
};

DrawnViews& drawn() {
    static DrawnViews d;
    return d;
}

template <class W>
void keep(Drawn<W>& d, const W& w) {
    d.view = w;
    d.style = style_of(w);
}

// The slot of a label; null when all are taken by others.
Drawn<GtkLabel>* drawn_label(const GtkLabel& l, bool take) {
    for (DrawnLabel& d : drawn().labels) {
        if (d.label == &l) return &d.drawn;
        if (!d.label && take) {
            d.label = &l;
            return &d.drawn;
        }
    }
    return nullptr;
}

template <class W>
void remember(const W&) {}
void remember(const XGraph& g) { keep(drawn().graph, g); }
void remember(const TListView& t) { keep(drawn().table, t); }
void remember(const GtkLabel& l) {
    if (Drawn<GtkLabel>* d = drawn_label(l, true)) keep(*d, l);
}

// Where the widget's pixels change against its last drawing, appended to `out`; false
// when that is not known, and the whole widget is to be drawn again.
template <class W>
bool changes_against(const Drawn<W>& d, const W& w, std::vector<Extent>& out) {
    if (!d.view) return false;
    SStyle s = style_of(w);
    const std::size_t had = out.size();
    if (s == d.style && w.changed_areas(*d.view, s, out)) return true;
    out.resize(had);
    return false;
}

template <class W>
bool reported_changes(const W&, std::vector<Extent>&) { return false; }
bool reported_changes(const XGraph& g, std::vector<Extent>& out) {
    return changes_against(drawn().graph, g, out);
}
bool reported_changes(const TListView& t, std::vector<Extent>& out) {
    return changes_against(drawn().table, t, out);
}
bool reported_changes(const GtkLabel& l, std::vector<Extent>& out) {
    const Drawn<GtkLabel>* d = drawn_label(l, false);
    return d && changes_against(*d, l, out);
}

// Widgets draw into `target` while f runs, and into the window again afterwards.
template <class F>
void drawing_into(Drawable target, F&& f) {
    each_widget([target](auto* w) {
        if (w) w->window = target;
    });
    f();
    each_widget([](auto* w) {
        if (w) w->window = g_window;
    });
}

// Every widget drawn into the frame `target`, which was just filled with the window
// background; its cards are composed knowing that.
void draw_widgets_known(Drawable target) {
    const Frame& f = frame();
    xf::open_card_frame(g_display, target, f.width, f.height, g_background_pixel);
    int i = 0;
    each_widget([target, &i](auto* w) {
        Extent& footprint = footprints()[i++];
        footprint = Extent{0, 0, 0, 0};
        if (!w) return;
        footprint = draw_noting(target, *w);
        remember(*w);
    });
    xf::close_card_frame();
}

// Indexes in drawing order of the widgets a motion can change.
constexpr int kGraphIndex = 3, kEntryIndex = 6;

// Without an off-screen frame: the areas whose text can shrink are cleared in place,
// since labels draw no background.
void draw_into_window() {
    const Place cleared[] = {kStatusPlace, kInfoPlace, kSummaryPlace, kEntryPlace};
    for (const Place& p : cleared)
        XClearArea(g_display, g_window, p.x, p.y, static_cast<unsigned>(p.width),
                   static_cast<unsigned>(p.height), False);
    draw_widgets();
}

// The whole frame drawn into `target` and shown.
void draw_into(Pixmap target) {
    const Frame& f = frame();
    fill_background(target, {Extent{0, 0, f.width, f.height}});
    drawing_into(target, [target] { draw_widgets_known(target); });
    XCopyArea(g_display, target, g_window, g_gc, 0, 0, static_cast<unsigned>(f.width),
              static_cast<unsigned>(f.height), 0, 0);
}

// --- Frames redrawn in place ------------------------------------------------------------
// When only some widgets' views changed, the frame shown is redrawn where those widgets
// were and are now (for the graph and the table, only where they report that their
// pixels change): those areas are filled with the background, every widget whose last
// footprint meets them is drawn again in order, clipped to them, and only they are
// copied to the window (a flat frame's are drawn in the window itself). Each pixel of
// the areas then goes through the drawing a whole frame would give it; pixels outside
// them are those of the frame before, which nothing changed.
struct InPlace {
    std::vector<Extent> areas;       // as far as the widgets' changes reach
    std::vector<Extent> within;      // the same, within the frame
    std::vector<XRectangle> rects;   // those, for clipping
    std::vector<int> owner;          // the widget whose change each area holds
    bool reported[kWidgetCount] = {};  // its areas are the ones the widget reported
};

// The areas are never empty (add_area keeps none), so only `e` is checked for that.
bool meets_any(const InPlace& p, const Extent& e) {
    if (empty(e)) return false;
    return std::any_of(p.areas.begin(), p.areas.end(),
                       [&e](const Extent& a) { return overlap(a, e); });
}

void add_area(InPlace& p, const Extent& e, int owner) {
    const Frame& f = frame();
    Extent in = Extent{std::max(e.x1, 0), std::max(e.y1, 0), std::min(e.x2, f.width),
                       std::min(e.y2, f.height)};
    if (empty(in)) return;
    p.areas.push_back(e);
    p.within.push_back(in);
    p.rects.push_back(XRectangle{static_cast<short>(in.x1), static_cast<short>(in.y1),
                                 static_cast<unsigned short>(in.x2 - in.x1),
                                 static_cast<unsigned short>(in.y2 - in.y1)});
    p.owner.push_back(owner);
}

bool inside(const Extent& e, const Extent& area) {
    return empty(e) || (e.x1 >= area.x1 && e.y1 >= area.y1 && e.x2 <= area.x2 && e.y2 <= area.y2);
}

bool same_extent(const Extent& a, const Extent& b) {
    return (empty(a) && empty(b)) ||
           (a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2);
}

// The areas the marked widgets reach, in the frame before and now; their cards keep the
// boxes of the frame before, which drawing checks. Valid until the next call, which
// reuses the storage: a steady frame allocates nothing for them.
InPlace& in_place_areas(const WidgetMarks& marked) {
    static InPlace p;
    static std::vector<Extent> reported;
    p.areas.clear();
    p.within.clear();
    p.rects.clear();
    p.owner.clear();
    std::fill(std::begin(p.reported), std::end(p.reported), false);
    int i = 0;
    each_widget([&](auto* w) {
        int k = i++;
        if (!marked[k] || !w) return;
        reported.clear();
        p.reported[k] = reported_changes(*w, reported);
        if (!p.reported[k]) reported.assign(1, unite(footprints()[k], extent_of(*w)));
        for (const Extent& e : reported) add_area(p, e, k);
    });
    return p;
}

// Which of the areas the GC is clipped to while a frame is redrawn in place. The X server
// tests what it draws against every rectangle of the clip (a wide line, each of its
// spans), so each widget draws clipped to the areas that meet where its drawing can land,
// and does not pay for the areas of the others.
struct AreaClip {
    std::vector<int> set;  // indexes into the areas; all of them while `all`
    bool all = true;
    std::vector<XRectangle> rects;
};

AreaClip& area_clip() {
    static AreaClip c;
    return c;
}

void clip_to_all_areas(const InPlace& p) {
    AreaClip& c = area_clip();
    c.all = true;
    XSetClipRectangles(g_display, g_gc, 0, 0, const_cast<XRectangle*>(p.rects.data()),
                       static_cast<int>(p.rects.size()), Unsorted);
}

// The GC's clip left alone while it is already that set.
void clip_to_areas_meeting(const InPlace& p, const Extent& reach) {
    AreaClip& c = area_clip();
    static std::vector<int> want;
    want.clear();
    for (std::size_t j = 0; j < p.areas.size(); ++j)
        if (overlap(p.areas[j], reach)) want.push_back(static_cast<int>(j));
    if (want.size() == p.areas.size()) {
        if (!c.all) clip_to_all_areas(p);
        return;
    }
    if (!c.all && want == c.set) return;
    c.all = false;
    c.set = want;
    c.rects.clear();
    for (int j : want) c.rects.push_back(p.rects[static_cast<std::size_t>(j)]);
    XSetClipRectangles(g_display, g_gc, 0, 0, c.rects.data(), static_cast<int>(c.rects.size()),
                       Unsorted);
}

// Draws the widgets that reach the areas, clipped to them. False when one of them drew
// outside what the areas allowed: a changed widget beyond its area, or an unchanged one
// differently from before; the frame must then be drawn whole. Each widget draws with
// the GC clipped to the areas that meet where it can draw, which gives the pixels that
// all the areas give: a widget redrawn where it reported changes keeps its footprint
// (else the frame is drawn whole), and one redrawn whole must stay within its own area.
bool redraw_areas(Drawable target, const WidgetMarks& marked, const InPlace& p) {
    const Frame& f = frame();
    xf::open_card_frame(g_display, target, f.width, f.height, g_background_pixel);
    xf::clip_card_frame(p.rects.data(), static_cast<int>(p.rects.size()));
    bool kept = true;
    int i = 0;
    each_widget([&](auto* w) {
        int k = i++;
        Extent& footprint = footprints()[k];
        // A widget that reported its changes draws only where some area meets it.
        bool whole = marked[k] && !p.reported[k];
        if (!w || !(whole || meets_any(p, footprint))) return;
        clip_to_areas_meeting(p, whole ? unite(footprint, extent_of(*w)) : footprint);
        Extent before = footprint;
        footprint = draw_noting(target, *w);
        remember(*w);
        if (!whole) {
            kept = kept && same_extent(footprint, before);
            return;
        }
        // A changed widget with no area lies wholly outside the frame, and must stay there.
        auto a = std::find(p.owner.begin(), p.owner.end(), k);
        kept = kept && (a != p.owner.end()
                            ? inside(footprint, p.areas[static_cast<std::size_t>(a - p.owner.begin())])
                            : !meet(footprint, Extent{0, 0, f.width, f.height}));
    });
    xf::close_card_frame();
    return kept;
}

// The frame shown redrawn in place after changes of views alone; false when it must be
// drawn whole instead.
bool draw_in_place() {
    const Changes& c = changes();
    Frame& f = frame();
    xf::RetainedScene& scene = xf::retained_scene();
    Pixmap shown = f.shown;
    if (c.anything || !frame_shortcuts().in_place || !shown || f.width != f.win_width ||
        f.height != f.win_height || (shown != f.pixmap && shown != scene.pixmap))
        return false;
    // Without cards nothing drawn reads back what lies under it, so the areas of a flat
    // frame are drawn straight into the window, which shows the frame before everywhere:
    // the server is spared copying them there. The pixmap then falls behind the window,
    // and an Expose draws a whole frame instead of repainting from it.
    const bool direct = frame_shortcuts().flat_into_window && !xf::rounded_enabled();
    if (f.behind && !direct) return false;
    Drawable target = direct ? Drawable{g_window} : Drawable{shown};
    InPlace& p = in_place_areas(c.views);
    if (p.rects.empty()) return true;  // nothing marked draws anything differently
    clip_to_all_areas(p);
    fill_background(target, p.within);
    bool kept = false;
    drawing_into(target, [&] { kept = redraw_areas(target, c.views, p); });
    if (direct) {
        f.behind = true;
        if (scene.window == g_window) scene.valid = false;
    } else if (kept) {
        Extent all{0, 0, 0, 0};
        for (const Extent& e : p.within) all = unite(all, e);
        auto copy_to = [&all, target](Drawable to) {
            XCopyArea(g_display, target, to, g_gc, all.x1, all.y1,
                      static_cast<unsigned>(all.x2 - all.x1), static_cast<unsigned>(all.y2 - all.y1),
                      all.x1, all.y1);
        };
        if (!area_clip().all) clip_to_all_areas(p);
        copy_to(g_window);  // the clip keeps the copy to the areas
        // Without the scene's pixmap swap the scene holds a copy of the frame of its own.
        if (scene.valid && scene.pixmap && scene.pixmap != target && scene.window == g_window)
            copy_to(scene.pixmap);
    }
    XSetClipMask(g_display, g_gc, None);
    return kept;
}

// The scene is taken from the frame just composed, not read back from the window: what
// covers part of the window keeps that part from being read back, so the scene would
// hold an older frame there and show it when the part is uncovered. It also spares the
// two round trips of asking the window's size, which the frame already knows. Returns
// the pixmap that holds the frame afterwards.
Pixmap capture_frame(Pixmap source) {
    xf::RetainedScene& s = xf::retained_scene();
    if (xf::render_mode_state() == xf::kRenderImmediate || !s.enabled) return source;
    const Frame& f = frame();
    if (s.window != g_window) {
        s.valid = false;
        s.window = g_window;
    }
    if (s.pixmap && (s.width != f.width || s.height != f.height)) {
        XFreePixmap(g_display, s.pixmap);
        s.pixmap = 0;
    }
    if (!s.pixmap) {
        s.pixmap = XCreatePixmap(g_display, g_window, static_cast<unsigned>(f.width),
                                 static_cast<unsigned>(f.height),
                                 static_cast<unsigned>(DefaultDepth(g_display, DefaultScreen(g_display))));
        s.width = f.width;
        s.height = f.height;
    }
    s.valid = true;
    if (frame_shortcuts().swap_scene) {
        // The next whole frame paints its pixmap whole (the background, or a widget that
        // covers its box), so the scene's old pixels need no keeping.
        std::swap(s.pixmap, frame().pixmap);
        return s.pixmap;
    }
    XCopyArea(g_display, source, s.pixmap, g_gc, 0, 0, static_cast<unsigned>(f.width),
              static_cast<unsigned>(f.height), 0, 0);
    return source;
}

// What a pointer motion can change of the drawing: the graph's crosshair, shown only
// while the pointer is over the plot (taken here as the whole graph, which holds it),
// its pan, and the entry's drag selection.
struct MotionState {
    bool crosshair = false;
    int hover_x = 0, hover_y = 0;
    double view_start = 0, view_count = 0;
    int cursor = 0, anchor = 0, scroll = 0;
};

bool graph_part_equal(const MotionState& a, const MotionState& b) {
    return a.crosshair == b.crosshair && a.hover_x == b.hover_x && a.hover_y == b.hover_y &&
           a.view_start == b.view_start && a.view_count == b.view_count;
}
bool entry_part_equal(const MotionState& a, const MotionState& b) {
    return a.cursor == b.cursor && a.anchor == b.anchor && a.scroll == b.scroll;
}

MotionState motion_state() {
    MotionState m;
    if (const XGraph* g = g_graph) {
        m.crosshair = g->hover && g->hover_x >= g->x1 && g->hover_x <= g->x2 &&
                      g->hover_y >= g->y1 && g->hover_y <= g->y2;
        if (m.crosshair) {
            m.hover_x = g->hover_x;
            m.hover_y = g->hover_y;
        }
        m.view_start = g->view_start;
        m.view_count = g->view_count;
    }
    if (const GtkEntry* e = g_interval_entry) {
        m.cursor = e->cursor;
        m.anchor = e->anchor;
        m.scroll = e->scroll;
    }
    return m;
}

// Pending MotionNotify events right behind this one: only the last position matters for
// hover, drag and selection, so a burst of them is handled as one.
void skip_to_last_motion(XEvent& event) {
    XEvent next;
    while (XEventsQueued(g_display, QueuedAfterReading) > 0) {
        XPeekEvent(g_display, &next);
        if (next.type != MotionNotify) return;
        XNextEvent(g_display, &event);
    }
}

}  // namespace

// --- Construction --------------------------------------------------------------------------------

void build_main_window(int screen) {
    changed_anything();
    drawn() = DrawnViews{};  // the new widgets have drawn nothing yet
    g_title_label = make_label(screen, kTitlePlace, "loadlane -- per-core CPU usage bars");
    g_status_label = make_label(screen, kStatusPlace, "starting live watch...");
    g_info_label = make_label(screen, kInfoPlace, "");

    g_graph = make<XGraph>(screen, kGraphPlace);
    if (g_theme) {
        g_graph->bg_color = to_srgb(g_theme->bg);
        g_graph->grid_color = to_srgb(g_theme->border);
        g_graph->axis_color = to_srgb(g_theme->muted);
    }
    reset_graph_view(*g_graph);  // the demonstration labels stay until the first refresh

    g_table = make<TListView>(screen, kTablePlace);
    if (g_theme) {
        g_table->bg_color = to_srgb(g_theme->surface);
        g_table->sel_color = to_srgb(g_theme->selection);
        g_table->grid_color = to_srgb(g_theme->border);
        g_table->disabled_fg = to_srgb(g_theme->fg);
    }
    reset_table_columns(*g_table);  // the demonstration rows stay until the first refresh

    g_interval_label = make_label(screen, kCaptionPlace, "Interval(s):");

    g_interval_entry = make<GtkEntry>(screen, kEntryPlace);
    if (g_theme) g_interval_entry->fill = to_srgb(g_theme->surface);
    g_interval_entry->set_text("1.0");
    g_interval_entry->placeholder = "";
    g_focused_entry = g_interval_entry;

    g_refresh_button = make_button(screen, kRefreshPlace, "Refresh", do_track);
    g_stop_button = make_button(screen, kStopPlace, "Stop", do_stop);
    g_mock_button = make_button(screen, kMockPlace, "Show example data", run_example);
    g_selftest_button = make_button(screen, kSelftestPlace, "Run selftest", run_selftest_action);

    g_summary_label = make_label(screen, kSummaryPlace, "");
}

// --- Views -----------------------------------------------------------------------------------------

void set_label_text(GtkLabel& label, const std::string& text) {
    changed_view(&label);
    label.text = text;
    label.sel_start = -1;
    label.sel_end = -1;
}

void set_status_text(const std::string& text) { set_line(g_status_label, texts().status, text); }
void set_summary_text(const std::string& text) {
    set_line(g_summary_label, texts().summary, text);
}
void set_info_label() { set_line(g_info_label, texts().info, info_line()); }

std::string status_text() { return line_of(g_status_label, texts().status); }
std::string info_text() { return line_of(g_info_label, texts().info); }
std::string summary_text() { return line_of(g_summary_label, texts().summary); }

double interval_from_text(const std::string& text) {
    std::string number = text.substr(0, number_prefix(text.c_str()));
    double v = number.empty() ? 0 : std::strtod(number.c_str(), nullptr);
    if (!(v > 0)) return 1.0;  // also NaN
    if (v < 0.1) return 0.1;
    if (v > 60) return 60.0;
    return v;
}

// Asked for at every sample, while the entry's text changes only when typed into: the
// value of the last text read is kept.
double interval_seconds() {
    if (!g_interval_entry) return 1.0;
    struct Read {
        std::string text;
        double seconds = 1.0;
        bool valid = false;
    };
    static Read last;
    if (!last.valid || last.text != g_interval_entry->text) {
        last.text = g_interval_entry->text;
        last.seconds = interval_from_text(last.text);
        last.valid = true;
    }
    return last.seconds;
}

WaitTime split_interval(double seconds) {
    long whole = static_cast<long>(seconds);
    return WaitTime{whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1000000)};
}

// Written into `s`, whose storage a row keeps from one sample to the next.
void put_bar_text(std::string& s, double percent) {
    s.resize(static_cast<std::size_t>(kBarWidth) + 2);
    put_bar(&s[0], percent);
}

std::string bar_text(double percent) {
    std::string s;
    put_bar_text(s, percent);
    return s;
}

void put_item_labels(std::vector<std::string>& labels, std::size_t total, std::size_t shown,
                     double interval) {
    labels.resize(shown);
    for (std::string& l : labels) l.clear();
    // Every tenth sample of the run is labelled; item i shows sample first + i (from 0).
    const std::size_t first = total - shown;
    for (std::size_t i = (19 - first % 10) % 10; i < shown; i += 10) {
        append_fixed(labels[i], static_cast<double>(first + i + 1) * interval, 0);  // "%.0fs"
        labels[i] += 's';
    }
}

std::vector<std::string> item_labels(std::size_t total, std::size_t shown, double interval) {
    std::vector<std::string> labels;
    put_item_labels(labels, total, shown, interval);
    return labels;
}

// "all %.1f%% | cores %d | peak %.1f%% | samples %ld"
std::string info_line() {
    std::string s = "all ";
    append_fixed(s, g_last_avg, 1);
    s += "% | cores ";
    append_integer(s, g_ncpu);
    s += " | peak ";
    append_fixed(s, g_run_peak_all, 1);
    s += "% | samples ";
    append_integer(s, g_snap_index);
    return s;
}

// "%s: %ld samples; avg all %.1f%%; peak all %.1f%%"
std::string summary_line() {
    if (g_snap_index == 0 && g_rows.empty()) return "(no samples yet)";
    double avg = g_snap_index < 1 ? 0 : g_run_sum_all / g_snap_index;
    std::string s = g_live ? "live: " : "mock: ";
    append_integer(s, g_snap_index);
    s += " samples; avg all ";
    append_fixed(s, avg, 1);
    s += "%; peak all ";
    append_fixed(s, g_run_peak_all, 1);
    s += '%';
    return s;
}

// A sample's refresh fills the graph's and the table's contents in place: what they
// held keeps its storage, so a steady run allocates nothing for them.
void refresh_view() {
    if (g_graph) {
        changed_view(g_graph);
        reset_graph_view(*g_graph, true);
        std::size_t shown = std::min(g_hist_all.size(), kHistoryShown);
        XGraph::Series& s = g_graph->series.front();
        s.name = "overall %";
        s.color = kSeriesColor;
        s.kind = 0;
        s.values.assign(g_hist_all.end() - static_cast<std::ptrdiff_t>(shown), g_hist_all.end());
        put_item_labels(g_graph->x_labels, static_cast<std::size_t>(g_snap_index), shown,
                        interval_seconds());
    }
    if (g_table) {
        changed_view(g_table);
        std::vector<std::vector<std::string>>& rows = g_table->rows;
        rows.resize(g_rows.size());
        g_table->selected = 0;
        g_table->top = 0;
        reset_table_columns(*g_table);
        for (std::size_t i = 0; i < g_rows.size(); ++i) {
            const Row& r = g_rows[i];
            std::vector<std::string>& cells = rows[i];
            cells.resize(3);
            cells[0] = r.label;
            put_bar_text(cells[1], r.percent);
            cells[2].clear();
            append_fixed(cells[2], r.percent, 1);
            cells[2] += '%';
        }
    }
    set_summary_text(summary_line());
}

// --- Drawing ---------------------------------------------------------------------------------------

FrameShortcuts& frame_shortcuts() {
    static FrameShortcuts shortcuts;
    return shortcuts;
}

namespace {

// A frame: redrawn in place when `in_place` allows it and only views changed since the
// frame shown, else whole.
void redraw(bool in_place) {
    if (!g_display || !g_window) return;
    Frame& f = frame();
    if (in_place && draw_in_place()) {
        XFlush(g_display);
    } else if (Pixmap target = frame_pixmap()) {
        draw_into(target);
        XFlush(g_display);
        f.shown = capture_frame(target);
        f.behind = false;
    } else {
        draw_into_window();
        XFlush(g_display);
        xf::retained_capture(g_display, g_window);
        f.shown = 0;
        f.behind = false;
    }
    changes() = Changes{false, {}};
}

// After a motion: nothing when it changed nothing drawn while the window shows the
// widgets as they are; else a frame, redrawn in place where the graph's or the entry's
// change can reach. A graph that reports view changes could change anything, so then
// the frame is drawn whole.
void redraw_after_motion(const MotionState& before) {
    MotionState after = motion_state();
    if (g_graph && g_graph->on_view_change) changed_anything();
    if (!graph_part_equal(before, after)) changes().views[kGraphIndex] = true;
    if (!entry_part_equal(before, after)) changes().views[kEntryIndex] = true;
    if (frame_current() && frame_shortcuts().skip_still_motion) return;
    redraw(true);
}

}  // namespace

void draw_all() { redraw(false); }
void draw_views() { redraw(true); }

void note_window_size(int width, int height) {
    Frame& f = frame();
    if (width == f.win_width && height == f.win_height) return;
    f.win_width = width;
    f.win_height = height;
    changed_anything();
    // A scene of the old size could still pass for one of the new size if the window was
    // captured between the resize and this event; the Expose that follows must redraw.
    xf::retained_scene().valid = false;
}

// --- Input -----------------------------------------------------------------------------------------

bool route_key(KeySym keysym, const char* text) {
    changed_anything();
    bool entry_used = g_focused_entry && g_focused_entry->on_key(keysym, text);
    if (entry_used) refresh_view();  // the item labels follow an edited interval at once
    for (GtkButton* b : {g_refresh_button, g_stop_button, g_mock_button, g_selftest_button})
        if (b && b->on_key(keysym, text)) return true;
    if (entry_used) return true;
    if (g_graph && g_graph->on_key(keysym)) return true;
    return g_table && g_table->on_key(keysym);
}

bool handle_key(XKeyEvent& event) {
    char text[32];
    KeySym keysym = NoSymbol;
    int n = XLookupString(&event, text, sizeof text - 1, &keysym, nullptr);
    text[n > 0 ? n : 0] = '\0';
    return route_key(keysym, text);
}

bool handle_button_press(int x, int y, unsigned button) {
    changed_anything();
    for (GtkButton* b : {g_refresh_button, g_stop_button, g_mock_button, g_selftest_button})
        if (b && b->on_button_press(x, y, button)) return true;
    if (g_interval_entry && g_interval_entry->on_button_press(x, y, button)) {
        g_focused_entry = g_interval_entry;
        return true;
    }
    if (g_graph && g_graph->on_button_press(x, y, button)) return true;
    return g_table && g_table->on_button_press(x, y, button);
}

bool handle_button_release(int x, int y, unsigned button) {
    changed_anything();
    for (GtkButton* b : {g_refresh_button, g_stop_button, g_mock_button, g_selftest_button})
        if (b && b->on_button_release(x, y, button)) return true;  // a click acts here
    if (button != 1) return false;
    if (g_interval_entry && g_interval_entry->on_button_release(x, y, button)) return true;
    return g_graph && g_graph->on_button_release();
}

bool handle_motion(int x, int y) {
    if (g_interval_entry && g_interval_entry->dragging)
        g_interval_entry->on_motion(x, y);
    else if (g_graph)
        g_graph->on_motion(x, y);
    return true;
}

bool dispatch_event(XEvent& event, Atom wm_delete) {
    switch (event.type) {
        case KeyPress:
            if (handle_key(event.xkey)) draw_all();
            break;
        case ButtonPress:
            if (handle_button_press(event.xbutton.x, event.xbutton.y, event.xbutton.button))
                draw_all();
            break;
        case ButtonRelease:
            if (handle_button_release(event.xbutton.x, event.xbutton.y, event.xbutton.button))
                draw_all();
            break;
        case MotionNotify: {
            skip_to_last_motion(event);
            MotionState before = motion_state();
            handle_motion(event.xmotion.x, event.xmotion.y);
            redraw_after_motion(before);
            break;
        }
        case Expose:
            if (!xf::retained_restore(g_display, g_window, event.xexpose)) draw_all();
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == wm_delete) return false;
            break;
        case DestroyNotify:
            // Someone destroyed the window behind the window manager's back: nothing is
            // left to show or to take input from.
            return event.xdestroywindow.window != g_window;
        case ConfigureNotify:
            // The layout stays put; only the size of the next frame follows the window.
            if (event.xconfigure.window == g_window)
                note_window_size(event.xconfigure.width, event.xconfigure.height);
            break;
        default:
            break;
    }
    return true;
}
