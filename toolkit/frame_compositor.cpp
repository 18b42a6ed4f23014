// The frame compositor: frames composed over the window's background from its widgets,
// whole or redrawn in place.
#include "toolkit/frame_compositor.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>

#include "runtime/styles.h"
#include "toolkit/base/caches.h"
#include "toolkit/base/design.h"
#include "toolkit/base/reply_batch.h"
#include "toolkit/base/x_error_trap.h"
#include "toolkit/card_frame.h"
#include "toolkit/gtk_button.h"
#include "toolkit/gtk_entry.h"
#include "toolkit/gtk_label.h"
#include "toolkit/primitives.h"
#include "toolkit/retained_scene.h"
#include "toolkit/t_list_view.h"
#include "toolkit/widget.h"
#include "toolkit/x_graph.h"

namespace {

// --- The window and its widgets ---------------------------------------------------------------
xf::FrameSetup& setup() {
    static xf::FrameSetup s;
    return s;
}

Display* display() {
    return setup().display;
}
Window window() {
    return setup().window;
}
GC gc() {
    return setup().gc;
}
unsigned long background() {
    return setup().background;
}

// f called with each widget, in drawing order.
template <class F>
void each_widget(F&& f) {
    for (xf::FrameWidget& w : setup().widgets) std::visit(f, w);
}

// --- The off-screen frame ---------------------------------------------------------------------
// Cards blend their translucent shadow over what their drawable holds, so every frame is
// composed afresh over the window background; the window receives whole frames, and
// flat frames redrawn in place (below), which read nothing back, are drawn into it.
struct Frame {
    Pixmap pixmap = 0;
    int width = 0, height = 0;          // of pixmap
    int win_width = 0, win_height = 0;  // of the window; 0 until known
    bool failed = false;                // the server could not make a pixmap of that size
    Pixmap shown = 0;  // the pixmap holding the frame the window shows; 0 when none does
    // Frames were redrawn in place straight into the window since `shown` was composed:
    // the window shows a later frame than that pixmap holds.
    bool behind = false;
    // A card of a frame redrawn into the window needed to read back what lay under it:
    // from then on themed frames are redrawn in the frame shown, where reads are sound.
    bool cards_read = false;
};

Frame& frame() {
    static Frame f;
    return f;
}

using WidgetMarks = std::vector<char>;  // by index in drawing order

// What changed since the frame the window shows: anything (a handled key or button, a
// new size, a new window), or only the views of the widgets marked (a text set, the
// sampler's view refreshed), which a frame may then redraw alone.
struct Changes {
    bool anything = true;
    WidgetMarks views;
};

Changes& changes() {
    static Changes c;
    return c;
}

void changed_anything() {
    changes().anything = true;
}

void changed_view(const void* widget) {
    int i = 0, found = -1;
    each_widget([&](const auto* w) {
        if (w == widget) found = i;
        ++i;
    });
    if (found < 0)
        changed_anything();
    else
        changes().views[static_cast<std::size_t>(found)] = true;
}

// Nothing marked: the next frame starts from a clean slate.
void forget_changes() {
    Changes& c = changes();
    c.anything = false;
    c.views.assign(setup().widgets.size(), 0);
}

// Nothing changed since the frame shown.
bool frame_current() {
    const Changes& c = changes();
    return !c.anything && std::none_of(c.views.begin(), c.views.end(), [](char v) { return v; });
}

void learn_window_size(Frame& f) {
    if (f.win_width > 0 && f.win_height > 0) return;
    Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    xf::XErrorTrap trap(display());
    if (XGetGeometry(display(), window(), &root, &x, &y, &w, &h, &border, &depth) &&
        !trap.error_code) {
        f.win_width = static_cast<int>(w);
        f.win_height = static_cast<int>(h);
    }
}

// A pixmap of the window's size, in place of the one before. A window the size of a large
// screen can exceed what the server will allocate, so the request is checked: at once, or
// with the other answers of an open batch of start-up requests.
void make_pixmap(Display* d, Window w, Frame& f) {
    if (f.pixmap) XFreePixmap(d, f.pixmap);
    f.width = f.win_width;
    f.height = f.win_height;
    const unsigned depth = static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d)));
    const unsigned long first = XNextRequest(d);
    if (xf::batch_open(d)) {
        f.pixmap = XCreatePixmap(d, w, static_cast<unsigned>(f.width),
                                 static_cast<unsigned>(f.height), depth);
        f.failed = false;
        xf::batch_check(first, [](int) { frame().failed = true; });
        return;
    }
    xf::XErrorTrap trap(d);
    f.pixmap = XCreatePixmap(d, w, static_cast<unsigned>(f.width), static_cast<unsigned>(f.height),
                             depth);
    XSync(d, False);
    f.failed = trap.error_code != 0;
}

// The pixmap for the window's size, made anew when the size changed; 0 when there is
// none (the frame is then drawn straight into the window).
Pixmap frame_pixmap() {
    Frame& f = frame();
    learn_window_size(f);
    if (f.win_width <= 0 || f.win_height <= 0) return 0;
    if (f.width != f.win_width || f.height != f.win_height) make_pixmap(display(), window(), f);
    return f.failed ? 0 : f.pixmap;
}

void draw_widgets() {
    each_widget([](auto* w) { w->draw(); });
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

Extent extent_of(const XGraph& g) {
    return box_extent(g);
}
Extent extent_of(const TListView& t) {
    return box_extent(t);
}
Extent extent_of(const GtkButton& b) {
    return box_extent(b);
}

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

// Whether the widget reports to the card frame every pixel it draws: a label that draws
// no highlight draws only its texts, whose glyphs the frame comes to know, so cards
// composed after it over the pixels around its texts (the entry's shadow over the caption
// left of it) need not read them back. The others' extents, a selectable label's too, are
// noted after they have drawn: what lies there is taken as known to the server alone.
template <class W>
bool notes_all_it_draws(const W&) {
    return false;
}
bool notes_all_it_draws(const GtkLabel& l) {
    return !l.selectable;
}

// Whether what the widget draws before its cards is known to the card frame without a
// note beforehand: the graph's, the entry's and the buttons' first drawing is a card over
// the whole box, and the table reports its own fills, outline and texts as it draws.
// Labels draw no card.
bool noted_while_drawn(const GtkLabel&) {
    return true;
}
bool noted_while_drawn(const TListView&) {
    return true;
}
bool noted_while_drawn(const XGraph&) {
    return true;
}
bool noted_while_drawn(const GtkEntry&) {
    return true;
}
bool noted_while_drawn(const GtkButton&) {
    return true;
}

template <class W>
Extent note_extent(Drawable target, const W& w) {
    Extent x = extent_of(w);
    xf::note_drawn(target, x.x1, x.y1, x.x2, x.y2);
    return x;
}

bool empty(const Extent& e) {
    return e.x2 <= e.x1 || e.y2 <= e.y1;
}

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
std::vector<Extent>& footprints() {
    static std::vector<Extent> f;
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
    XSetForeground(display(), gc(), background());
    if (!rects.empty())
        XFillRectangles(display(), target, gc(), rects.data(), static_cast<int>(rects.size()));
}

// The widget drawn into `target` inside an open card frame; returns what it covered.
template <class W>
Extent draw_noting(Drawable target, W& w) {
    std::size_t blends = xf::card_frame_blends().size();
    if (!noted_while_drawn(w)) note_extent(target, w);
    w.draw();
    Extent footprint = notes_all_it_draws(w) ? extent_of(w) : note_extent(target, w);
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

// A slot of each kind per widget that reports its changes; slot[k] is widget k's.
struct DrawnViews {
    std::vector<Drawn<GtkLabel>> labels;
    std::vector<Drawn<XGraph>> graphs;
    std::vector<Drawn<TListView>> tables;
    std::vector<int> slot;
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

// The slots of widget k's kind.
std::vector<Drawn<GtkLabel>>& slots_of(const GtkLabel&) {
    return drawn().labels;
}
std::vector<Drawn<XGraph>>& slots_of(const XGraph&) {
    return drawn().graphs;
}
std::vector<Drawn<TListView>>& slots_of(const TListView&) {
    return drawn().tables;
}

// The kinds that report where their pixels change: labels, graphs and tables. The others
// are drawn again whole whenever their view changes.
template <class W>
constexpr bool kReportsChanges =
    std::is_same_v<W, GtkLabel> || std::is_same_v<W, XGraph> || std::is_same_v<W, TListView>;

template <class W>
Drawn<W>& slot_of(int k, const W& w) {
    return slots_of(w)[static_cast<std::size_t>(drawn().slot[static_cast<std::size_t>(k)])];
}

template <class W>
void remember(int k, const W& w) {
    if constexpr (kReportsChanges<W>) keep(slot_of(k, w), w);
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
bool reported_changes(int k, const W& w, std::vector<Extent>& out) {
    if constexpr (kReportsChanges<W>)
        return changes_against(slot_of(k, w), w, out);
    else
        return false;
}

// Widgets draw into `target` while f runs, and into the window again afterwards.
template <class F>
void drawing_into(Drawable target, F&& f) {
    each_widget([target](auto* w) { w->window = target; });
    f();
    each_widget([](auto* w) { w->window = window(); });
}

// Every widget drawn into the frame `target`, which was just filled with the window
// background; its cards are composed knowing that.
void draw_widgets_known(Drawable target) {
    const Frame& f = frame();
    xf::open_card_frame(display(), target, f.width, f.height, background());
    int i = 0;
    each_widget([target, &i](auto* w) {
        const int k = i++;
        footprints()[static_cast<std::size_t>(k)] = draw_noting(target, *w);
        remember(k, *w);
    });
    xf::close_card_frame();
}

// Without an off-screen frame: the areas whose text can shrink are cleared in place,
// since labels draw no background.
void draw_into_window() {
    for (const Extent& c : setup().cleared)
        XClearArea(display(), window(), c.x1, c.y1, static_cast<unsigned>(c.x2 - c.x1),
                   static_cast<unsigned>(c.y2 - c.y1), False);
    draw_widgets();
}

// The whole frame drawn into `target` and shown.
void draw_into(Pixmap target) {
    const Frame& f = frame();
    fill_background(target, {Extent{0, 0, f.width, f.height}});
    drawing_into(target, [target] { draw_widgets_known(target); });
    XCopyArea(display(), target, window(), gc(), 0, 0, static_cast<unsigned>(f.width),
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
    std::vector<Extent> areas;      // as far as the widgets' changes reach
    std::vector<Extent> within;     // the same, within the frame
    std::vector<XRectangle> rects;  // those, for clipping
    std::vector<int> owner;         // the widget whose change each area holds
    std::vector<char> reported;     // by widget: its areas are the ones it reported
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
    return (empty(a) && empty(b)) || (a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2);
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
    p.reported.assign(marked.size(), 0);
    int i = 0;
    each_widget([&](auto* w) {
        const int k = i++;
        const std::size_t at = static_cast<std::size_t>(k);
        if (!marked[at]) return;
        reported.clear();
        p.reported[at] = reported_changes(k, *w, reported);
        if (!p.reported[at]) reported.assign(1, unite(footprints()[at], extent_of(*w)));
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
    bool clipped = false;  // the GC holds `set` (or all the areas) as its clip
    std::vector<XRectangle> rects;
    const InPlace* frame = nullptr;  // the frame whose areas clip the GC; null: not clipped
};

AreaClip& area_clip() {
    static AreaClip c;
    return c;
}

// The frame's areas are known from now on, but the GC keeps no clip until a widget draws:
// the background is filled in the areas themselves, and each widget's drawing sets the
// areas that meet it, so a clip of all the areas would be sent for nothing.
void begin_area_clip(const InPlace& p) {
    AreaClip& c = area_clip();
    c.frame = &p;
    c.clipped = false;
}

void clip_to_all_areas(const InPlace& p) {
    AreaClip& c = area_clip();
    c.all = true;
    c.clipped = true;
    c.frame = &p;
    XSetClipRectangles(display(), gc(), 0, 0, const_cast<XRectangle*>(p.rects.data()),
                       static_cast<int>(p.rects.size()), Unsorted);
}

bool clipped_to_all(const AreaClip& c) {
    return c.clipped && c.all;
}

// The GC's clip left alone while it is already that set.
void clip_to_areas_meeting(const InPlace& p, const Extent& reach) {
    AreaClip& c = area_clip();
    static std::vector<int> want;
    want.clear();
    for (std::size_t j = 0; j < p.areas.size(); ++j)
        if (overlap(p.areas[j], reach)) want.push_back(static_cast<int>(j));
    if (want.size() == p.areas.size()) {
        if (!clipped_to_all(c)) clip_to_all_areas(p);
        return;
    }
    if (c.clipped && !c.all && want == c.set) return;
    c.all = false;
    c.clipped = true;
    c.set = want;
    c.rects.clear();
    for (int j : want) c.rects.push_back(p.rects[static_cast<std::size_t>(j)]);
    XSetClipRectangles(display(), gc(), 0, 0, c.rects.data(), static_cast<int>(c.rects.size()),
                       Unsorted);
}

// Draws the widgets that reach the areas, clipped to them, in a card frame left open for
// the copies that show them (the caller closes it). False when one of them drew
// outside what the areas allowed: a changed widget beyond its area, or an unchanged one
// differently from before; the frame must then be drawn whole. Each widget draws with
// the GC clipped to the areas that meet where it can draw, which gives the pixels that
// all the areas give: a widget redrawn where it reported changes keeps its footprint
// (else the frame is drawn whole), and one redrawn whole must stay within its own area.
bool redraw_areas(Drawable target, const WidgetMarks& marked, const InPlace& p) {
    const Frame& f = frame();
    xf::open_card_frame(display(), target, f.width, f.height, background());
    xf::clip_card_frame(p.rects.data(), static_cast<int>(p.rects.size()));
    if (target == window()) xf::card_frame_reads_nothing();
    bool kept = true;
    int i = 0;
    each_widget([&](auto* w) {
        const int k = i++;
        const std::size_t at = static_cast<std::size_t>(k);
        Extent& footprint = footprints()[at];
        // A widget that reported its changes draws only where some area meets it.
        bool whole = marked[at] && !p.reported[at];
        if (!(whole || meets_any(p, footprint))) return;
        clip_to_areas_meeting(p, whole ? unite(footprint, extent_of(*w)) : footprint);
        Extent before = footprint;
        footprint = draw_noting(target, *w);
        remember(k, *w);
        if (!whole) {
            kept = kept && same_extent(footprint, before);
            return;
        }
        // A changed widget with no area lies wholly outside the frame, and must stay there.
        auto a = std::find(p.owner.begin(), p.owner.end(), k);
        kept =
            kept && (a != p.owner.end()
                         ? inside(footprint, p.areas[static_cast<std::size_t>(a - p.owner.begin())])
                         : !meet(footprint, Extent{0, 0, f.width, f.height}));
    });
    if (xf::card_frame_refused_a_read()) {
        frame().cards_read = true;
        return false;
    }
    return kept;
}

// The frame shown redrawn in place after changes of views alone; false when it must be
// drawn whole instead.
bool draw_in_place() {
    const Changes& c = changes();
    Frame& f = frame();
    xf::RetainedScene& scene = xf::retained_scene();
    Pixmap shown = f.shown;
    if (c.anything || !xf::frame_shortcuts().in_place || !shown || f.width != f.win_width ||
        f.height != f.win_height || (shown != f.pixmap && shown != scene.pixmap))
        return false;
    // Without cards nothing drawn reads back what lies under it, and the cards of a frame
    // redrawn in place are composed from what the frame knows; so the areas are drawn
    // straight into the window, which shows the frame before everywhere: the server is
    // spared copying them there. The pixmap then falls behind the window, and an Expose
    // draws a whole frame instead of repainting from it. A card that needs a read after
    // all leaves the frame to be drawn whole, and later ones to the pixmap.
    const xf::FrameShortcuts& cut = xf::frame_shortcuts();
    const bool direct = cut.flat_into_window &&
                        (!xf::rounded_enabled() || (cut.cards_into_window && !f.cards_read));
    if (f.behind && !direct) return false;
    Drawable target = direct ? Drawable{window()} : Drawable{shown};
    InPlace& p = in_place_areas(c.views);
    if (p.rects.empty()) return true;  // nothing marked draws anything differently
    begin_area_clip(p);
    fill_background(target, p.within);
    bool kept = false;
    drawing_into(target, [&] { kept = redraw_areas(target, c.views, p); });
    if (direct) {
        f.behind = true;
        if (scene.window == window()) scene.valid = false;
    } else if (kept) {
        Extent all{0, 0, 0, 0};
        for (const Extent& e : p.within) all = unite(all, e);
        // The clip keeps the copies to the areas. The card frame's GC has them as its clip
        // when its cards copied through it; else the widgets' GC is clipped to them.
        auto copy_to = [&all, &p, target](Drawable to) {
            const int w = all.x2 - all.x1, h = all.y2 - all.y1;
            if (xf::copy_in_frame_clip(target, to, all.x1, all.y1, w, h)) return;
            if (!clipped_to_all(area_clip())) clip_to_all_areas(p);
            XCopyArea(display(), target, to, gc(), all.x1, all.y1, static_cast<unsigned>(w),
                      static_cast<unsigned>(h), all.x1, all.y1);
        };
        copy_to(window());
        // Without the scene's pixmap swap the scene holds a copy of the frame of its own.
        if (scene.valid && scene.pixmap && scene.pixmap != target && scene.window == window())
            copy_to(scene.pixmap);
    }
    xf::close_card_frame();
    XSetClipMask(display(), gc(), None);
    area_clip().frame = nullptr;
    area_clip().clipped = false;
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
    if (s.window != window()) {
        s.valid = false;
        s.window = window();
    }
    if (s.pixmap && (s.width != f.width || s.height != f.height)) {
        XFreePixmap(display(), s.pixmap);
        s.pixmap = 0;
    }
    if (!s.pixmap) {
        s.pixmap = XCreatePixmap(
            display(), window(), static_cast<unsigned>(f.width), static_cast<unsigned>(f.height),
            static_cast<unsigned>(DefaultDepth(display(), DefaultScreen(display()))));
        s.width = f.width;
        s.height = f.height;
    }
    s.valid = true;
    if (xf::frame_shortcuts().swap_scene) {
        // The next whole frame paints its pixmap whole (the background, or a widget that
        // covers its box), so the scene's old pixels need no keeping.
        std::swap(s.pixmap, frame().pixmap);
        return s.pixmap;
    }
    XCopyArea(display(), source, s.pixmap, gc(), 0, 0, static_cast<unsigned>(f.width),
              static_cast<unsigned>(f.height), 0, 0);
    return source;
}

// --- What a pointer motion changes ---------------------------------------------------------
template <class W>
xf::PointerState::Part pointer_part(const W&) {
    return {};
}

// The crosshair is shown only while the pointer is over the plot (taken here as the whole
// graph, which holds it).
xf::PointerState::Part pointer_part(const XGraph& g) {
    xf::PointerState::Part m;
    m.crosshair =
        g.hover && g.hover_x >= g.x1 && g.hover_x <= g.x2 && g.hover_y >= g.y1 && g.hover_y <= g.y2;
    if (m.crosshair) {
        m.hover_x = g.hover_x;
        m.hover_y = g.hover_y;
    }
    m.view_start = g.view_start;
    m.view_count = g.view_count;
    return m;
}

xf::PointerState::Part pointer_part(const GtkEntry& e) {
    xf::PointerState::Part m;
    m.cursor = e.cursor;
    m.anchor = e.anchor;
    m.scroll = e.scroll;
    return m;
}

bool same_part(const xf::PointerState::Part& a, const xf::PointerState::Part& b) {
    return a.crosshair == b.crosshair && a.hover_x == b.hover_x && a.hover_y == b.hover_y &&
           a.view_start == b.view_start && a.view_count == b.view_count && a.cursor == b.cursor &&
           a.anchor == b.anchor && a.scroll == b.scroll;
}

template <class W>
bool reports_view_changes(const W&) {
    return false;
}
bool reports_view_changes(const XGraph& g) {
    return static_cast<bool>(g.on_view_change);
}

// A frame: redrawn in place when `in_place` allows it and only views changed since the
// frame shown, else whole.
void redraw(bool in_place) {
    if (!display() || !window()) return;
    Frame& f = frame();
    if (in_place && draw_in_place()) {
        XFlush(display());
    } else if (Pixmap target = frame_pixmap()) {
        draw_into(target);
        XFlush(display());
        f.shown = capture_frame(target);
        f.behind = false;
    } else {
        draw_into_window();
        XFlush(display());
        xf::retained_capture(display(), window());
        f.shown = 0;
        f.behind = false;
    }
    forget_changes();
}

}  // namespace

namespace xf {

void set_frame_widgets(const FrameSetup& s) {
    setup() = s;
    setup().widgets.erase(std::remove_if(setup().widgets.begin(), setup().widgets.end(),
                                         [](const FrameWidget& w) {
                                             return std::visit([](auto* p) { return !p; }, w);
                                         }),
                          setup().widgets.end());
    const std::size_t n = setup().widgets.size();
    footprints().assign(n, Extent{0, 0, 0, 0});
    frame().cards_read = false;  // the cards of another set may need no reads
    DrawnViews& d = drawn();
    d = DrawnViews{};
    d.slot.assign(n, -1);
    int k = 0;
    each_widget([&d, &k](const auto* w) {
        using W = std::remove_cv_t<std::remove_pointer_t<decltype(w)>>;
        if constexpr (kReportsChanges<W>) {
            auto& slots = slots_of(*w);
            d.slot[static_cast<std::size_t>(k)] = static_cast<int>(slots.size());
            slots.emplace_back();
        }
        ++k;
    });
    forget_changes();
    changed_anything();
}

void frame_changed() {
    changed_anything();
}
void frame_view_changed(const void* widget) {
    changed_view(widget);
}

void draw_whole_frame() {
    redraw(false);
}
void draw_frame_in_place() {
    redraw(true);
}

PointerState pointer_state() {
    PointerState s;
    each_widget([&s](const auto* w) { s.parts.push_back(pointer_part(*w)); });
    return s;
}

void frame_after_motion(const PointerState& before) {
    PointerState after = pointer_state();
    bool view_reported = false;
    each_widget([&view_reported](const auto* w) { view_reported |= reports_view_changes(*w); });
    if (view_reported) changed_anything();
    for (std::size_t k = 0; k < after.parts.size() && k < before.parts.size(); ++k)
        if (!same_part(before.parts[k], after.parts[k])) changes().views[k] = true;
    if (frame_current() && frame_shortcuts().skip_still_motion) return;
    redraw(true);
}

void frame_make_pixmap(Display* display, Window window, int width, int height) {
    Frame& f = frame();
    frame_window_size(width, height);
    if (width > 0 && height > 0 && (f.width != width || f.height != height))
        make_pixmap(display, window, f);
}

void frame_window_size(int width, int height) {
    Frame& f = frame();
    if (width == f.win_width && height == f.win_height) return;
    f.win_width = width;
    f.win_height = height;
    changed_anything();
    // A scene of the old size could still pass for one of the new size if the window was
    // captured between the resize and this event; the Expose that follows must redraw.
    retained_scene().valid = false;
}

bool frame_gc_clip(GC drawing_gc, const XRectangle*& rects, int& n) {
    const AreaClip& c = area_clip();
    if (!c.frame || !c.clipped || drawing_gc != gc()) return false;
    const std::vector<XRectangle>& set = c.all ? c.frame->rects : c.rects;
    rects = set.data();
    n = static_cast<int>(set.size());
    return true;
}

FrameShortcuts& frame_shortcuts() {
    static FrameShortcuts shortcuts;
    return shortcuts;
}

}  // namespace xf
