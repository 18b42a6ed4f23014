// Widget geometry with hostile numbers. Where a redraw in place asks what a text change
// touches: a list view with columns of any int width, and a label with any alignment (NaN
// and infinities too), each against a reference worked out in 64 bits. And where widgets
// draw: a button, an entry, a graph, a label and a list view at any int position and size
// draw into a stand-in X server that takes every request as Xlib puts it on the wire (16-bit
// coordinates, 16-bit sizes, the GC's clip), and nothing may land outside where a reference
// in 64 bits says the widget draws; the texts of buttons, labels and entries, glyph by glyph,
// where the reference puts them. The build's UndefinedBehaviorSanitizer ends the run at any
// overflow on the way.
//
// Input: a selector byte, then
//  - 0, list view changes: a column count byte (1 to 8 columns), 4 bytes (little-endian) of
//    width for each column, the byte choosing the changed column, then its new text;
//  - 1, label changes: 8 bytes of alignment (the bits of a double), 2 bytes of height (0 to
//    65535), then its new text;
//  - 2 to 6, a button, an entry, a graph, a label or a list view drawn: x, y, width and
//    height (4 bytes each), a byte of flags, six more ints of what the widget has besides
//    (see each check), then its text.
#include <X11/Xlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/styles.h"
#include "toolkit/base/design.h"
#include "toolkit/cards.h"
#include "toolkit/gtk_button.h"
#include "toolkit/gtk_entry.h"
#include "toolkit/gtk_label.h"
#include "toolkit/primitives.h"
#include "toolkit/t_list_view.h"
#include "toolkit/widget.h"
#include "toolkit/x_graph.h"

namespace {

[[noreturn]] void fail(const char* what, long long got, long long want) {
    std::fprintf(stderr, "widget geometry fuzz: %s: got %lld, want %lld\n", what, got, want);
    std::abort();
}

// Every glyph 6 wide; ink 10 above and 3 below the baseline.
constexpr int kGlyph = 6, kAscent = 10, kDescent = 3;

XFontStruct& font() {
    static XFontStruct f = [] {
        XFontStruct s{};
        s.fid = 1;
        s.max_char_or_byte2 = 255;
        s.min_bounds.width = s.max_bounds.width = s.max_bounds.rbearing = kGlyph;
        s.ascent = s.max_bounds.ascent = kAscent;
        s.descent = s.max_bounds.descent = kDescent;
        return s;
    }();
    return f;
}

SStyle style() {
    SStyle s;
    s.font = &font();
    return s;
}

std::uint32_t word(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

bool same(const std::vector<xf::Box>& a, const std::vector<xf::Box>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const xf::Box& x, const xf::Box& y) {
                          return x.x1 == y.x1 && x.y1 == y.y1 && x.x2 == y.x2 && x.y2 == y.y2;
                      });
}

// A 400 x 200 report at (10, 20) with one row; its cell in column `changed` changes.
void check_list_changes(const std::vector<int>& widths, std::size_t changed,
                        const std::string& text) {
    SStyle_Manager styles;
    TListView was(nullptr, 0, 0, nullptr, &styles, 10, 20, 400, 200);
    was.columns.clear();
    was.rows = {std::vector<std::string>(widths.size(), "old")};
    for (int w : widths) was.add_column("", w);
    TListView now = was;
    now.rows[0][changed] = text;

    std::vector<xf::Box> got;
    if (!now.changed_areas(was, style(), got)) fail("a cell's change not reported", 0, 1);
    long long x = 10 + 2;
    for (std::size_t c = 0; c < changed; ++c) x += widths[c];
    const long long room = static_cast<long long>(widths[changed]) - 8;
    std::vector<xf::Box> want;
    const int baseline = 20 + 20 + 2 + (18 + 10 - 3) / 2;
    if (room > 7 && x + 5 >= -xf::kCoordinateLimit && x + 5 <= xf::kCoordinateLimit) {
        const int avail = static_cast<int>(room);
        xf::changed_text_boxes(&font(), TListView::cut_text(style(), "old", avail),
                               TListView::cut_text(style(), text, avail), static_cast<int>(x + 5),
                               baseline, want);
    }
    if (!same(got, want)) fail("list view boxes", static_cast<long long>(got.size()), x + 5);
}

// A label at (10, 100), 200 wide, with a line 15 high.
void check_label_changes(double valign, int height, const std::string& text) {
    SStyle_Manager styles;
    GtkLabel was(nullptr, 0, 0, nullptr, &styles, 10, 100, 200, height);
    was.text = "old";
    was.mnemonic = false;
    was.valign = valign;
    GtkLabel now = was;
    now.text = text;

    std::vector<xf::Box> got;
    const bool reported = now.changed_areas(was, style(), got);
    if (std::isnan(valign)) {
        if (reported) fail("an alignment unequal to itself reported", 1, 0);
        return;
    }
    if (!reported) fail("a text change not reported", 0, 1);
    const double share = valign >= 0 ? std::min(valign, 1.0) : 0.0;
    const long long top = 100 + static_cast<long long>((height - 15) * share);
    std::vector<xf::Box> want;
    if (top + 15 <= 100 + height)
        xf::changed_text_boxes(&font(), "old", text, 10 + 2, static_cast<int>(top + 10), want);
    if (!same(got, want)) fail("label boxes", got.empty() ? 0 : got[0].y1, top);
}

// --- A stand-in X server -------------------------------------------------------------------
// It keeps, of each drawing request, the pixels it can set on a drawable once Xlib has put
// its numbers into the 16-bit fields of the wire and the GC's clip has had its say.

// A rectangle of pixels in 64 bits, x2 and y2 outside it.
struct Area {
    long long x1, y1, x2, y2;
    bool empty() const { return x2 <= x1 || y2 <= y1; }
};

Area meet(const Area& a, const Area& b) {
    return Area{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2),
                std::min(a.y2, b.y2)};
}

bool within(const Area& a, const Area& b) {
    return a.x1 >= b.x1 && a.y1 >= b.y1 && a.x2 <= b.x2 && a.y2 <= b.y2;
}

[[noreturn]] void fail_area(const char* what, const Area& got, const Area& allowed) {
    std::fprintf(stderr,
                 "widget geometry fuzz: %s: pixels (%lld, %lld)-(%lld, %lld), allowed "
                 "(%lld, %lld)-(%lld, %lld)\n",
                 what, got.x1, got.y1, got.x2, got.y2, allowed.x1, allowed.y1, allowed.x2,
                 allowed.y2);
    std::abort();
}

// Shapes reaching past the X coordinate space are pinned to its edge, where a line wider
// than a pixel or a corner's arc may still set a pixel or a few on a drawable 32767 pixels
// across. Drawables here stop short of that.
constexpr long long kPinnedEdge = 32;
constexpr Area kDrawable{0, 0, 32767 - kPinnedEdge, 32767 - kPinnedEdge};

long long wire(int v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}
long long wire_size(unsigned v) {
    return static_cast<std::uint16_t>(v);
}

// One request: what it can set, the GC's clip it was drawn with, and for a text its glyphs.
struct Request {
    Area area;
    bool clipped = false;
    std::vector<Area> clip;
    bool text = false;
    long long x = 0, y = 0;  // a text's origin on the wire
    std::string bytes;
    bool line = false;  // a vertical line at x, for the entry's caret
};

struct Server {
    std::vector<Request> requests;
    int line_width = 0;
    bool clipped = false;
    std::vector<Area> clip;

    // What of `area` the request can set: within a drawable and the request's clip.
    static std::vector<Area> shown(const Request& r, const Area& area) {
        std::vector<Area> out;
        const Area on = meet(area, kDrawable);
        if (on.empty()) return out;
        if (!r.clipped) {
            out.push_back(on);
            return out;
        }
        for (const Area& c : r.clip) {
            const Area part = meet(on, c);
            if (!part.empty()) out.push_back(part);
        }
        return out;
    }
    static std::vector<Area> shown(const Request& r) { return shown(r, r.area); }
    // A line's pixels lie within half its width of it, and a thin line's on it.
    long long half_width() const { return line_width / 2; }
    void add(Request r) {
        r.clipped = clipped;
        if (clipped) r.clip = clip;
        requests.push_back(std::move(r));
    }
};

Server& server() {
    static Server s;
    return s;
}

// A display whose default screen has an 8-bit grey visual: no card is ever drawn.
Display* display() {
    static Visual visual = [] {
        Visual v{};
        v.c_class = StaticGray;
        return v;
    }();
    static Screen screen = [] {
        Screen s{};
        s.root_visual = &visual;
        s.root_depth = 8;
        s.cmap = 1;
        return s;
    }();
    static std::remove_pointer_t<_XPrivDisplay> d = [] {
        std::remove_pointer_t<_XPrivDisplay> x{};
        x.screens = &screen;
        x.nscreens = 1;
        return x;
    }();
    return reinterpret_cast<Display*>(&d);
}

// An outline or an arc in the box at (x, y), w x h: its right and bottom edges included,
// half the line's width round it.
void add_outline(int x, int y, unsigned w, unsigned h) {
    const long long s = server().half_width();
    Request r;
    r.area = Area{wire(x) - s, wire(y) - s, wire(x) + wire_size(w) + s + 1,
                  wire(y) + wire_size(h) + s + 1};
    server().add(r);
}

}  // namespace

// The Xlib calls the widgets make, answered by the stand-in server.
extern "C" {
int XSetForeground(Display*, GC, unsigned long) {
    return 1;
}
int XSetFont(Display*, GC, Font) {
    return 1;
}
int XFlush(Display*) {
    return 1;
}
Status XAllocColor(Display*, Colormap, XColor* c) {
    c->pixel = static_cast<unsigned long>(c->red >> 8 << 16 | c->green >> 8 << 8 | c->blue >> 8);
    return 1;
}
int XChangeGC(Display*, GC, unsigned long mask, XGCValues* v) {
    if (mask & GCLineWidth) server().line_width = v->line_width;
    return 1;
}
int XSetClipRectangles(Display*, GC, int x, int y, XRectangle* rects, int n, int) {
    Server& s = server();
    s.clipped = true;
    s.clip.clear();
    for (int i = 0; i < n; ++i) {
        const long long left = wire(x) + rects[i].x, top = wire(y) + rects[i].y;
        s.clip.push_back(Area{left, top, left + rects[i].width, top + rects[i].height});
    }
    return 1;
}
int XSetClipMask(Display*, GC, Pixmap) {
    server().clipped = false;
    return 1;
}
int XFillRectangle(Display*, Drawable, GC, int x, int y, unsigned w, unsigned h) {
    Request r;
    r.area = Area{wire(x), wire(y), wire(x) + wire_size(w), wire(y) + wire_size(h)};
    server().add(r);
    return 1;
}
int XDrawRectangle(Display*, Drawable, GC, int x, int y, unsigned w, unsigned h) {
    add_outline(x, y, w, h);
    return 1;
}
int XDrawLine(Display*, Drawable, GC, int xa, int ya, int xb, int yb) {
    const long long s = server().half_width();
    Request r;
    r.area = Area{std::min(wire(xa), wire(xb)) - s, std::min(wire(ya), wire(yb)) - s,
                  std::max(wire(xa), wire(xb)) + s + 1, std::max(wire(ya), wire(yb)) + s + 1};
    r.line = wire(xa) == wire(xb);
    r.x = wire(xa);
    server().add(r);
    return 1;
}
int XDrawLines(Display*, Drawable, GC, XPoint* pts, int n, int) {
    if (n <= 0) return 1;
    const long long s = server().half_width();
    Request r;
    r.area = Area{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (int i = 0; i < n; ++i)
        r.area = Area{
            std::min<long long>(r.area.x1, pts[i].x), std::min<long long>(r.area.y1, pts[i].y),
            std::max<long long>(r.area.x2, pts[i].x), std::max<long long>(r.area.y2, pts[i].y)};
    r.area = Area{r.area.x1 - s, r.area.y1 - s, r.area.x2 + s + 1, r.area.y2 + s + 1};
    server().add(r);
    return 1;
}
int XFillArc(Display*, Drawable, GC, int x, int y, unsigned w, unsigned h, int, int) {
    Request r;
    r.area = Area{wire(x), wire(y), wire(x) + wire_size(w) + 1, wire(y) + wire_size(h) + 1};
    server().add(r);
    return 1;
}
int XDrawArc(Display*, Drawable, GC, int x, int y, unsigned w, unsigned h, int, int) {
    add_outline(x, y, w, h);
    return 1;
}
int XDrawString(Display*, Drawable, GC, int x, int y, const char* text, int n) {
    Request r;
    r.text = true;
    r.x = wire(x);
    r.y = wire(y);
    r.bytes.assign(text, static_cast<std::size_t>(std::max(n, 0)));
    r.area = Area{r.x, r.y - kAscent, r.x + kGlyph * static_cast<long long>(r.bytes.size()),
                  r.y + kDescent};
    server().add(r);
    return 1;
}
}

namespace {

// --- What each widget may draw ------------------------------------------------------------------

struct Input {
    int x, y, width, height;
    std::uint8_t flags;
    int aux[6];
    std::string text;
};

// The widget's box in 64 bits, whatever the order of its edges, grown by `slack` each way.
Area box_of(const Input& in, long long slack) {
    const long long xa = in.x, xb = xa + in.width, ya = in.y, yb = ya + in.height;
    return Area{std::min(xa, xb) - slack, std::min(ya, yb) - slack, std::max(xa, xb) + slack + 1,
                std::max(ya, yb) + slack + 1};
}

// A text the reference places: its bytes, where the first glyph's origin lies and on
// which baseline, and which of its bytes are drawn (empty: all).
struct Placed {
    std::string text;
    long long x, baseline;
    std::vector<bool> drawn;
    bool drawn_at(std::size_t i) const { return drawn.empty() || drawn[i]; }
};

// Every shape lies in `shapes`, every visible glyph of every text where `placed` (one of
// them) puts that byte; when `whole`, every glyph of the texts that lies wholly on a
// drawable was sent.
void check_requests(const char* widget, const Area& shapes, const std::vector<Placed>& placed,
                    bool whole) {
    const Server& s = server();
    std::vector<std::vector<bool>> seen;
    for (const Placed& p : placed) seen.emplace_back(p.text.size(), false);
    for (const Request& r : s.requests) {
        const std::vector<Area> parts = Server::shown(r);
        if (parts.empty()) continue;
        if (!r.text) {
            for (const Area& a : parts)
                if (!within(a, shapes)) fail_area(widget, a, shapes);
            continue;
        }
        for (std::size_t j = 0; j < r.bytes.size(); ++j) {
            const long long column = r.x + kGlyph * static_cast<long long>(j);
            if (Server::shown(r, Area{column, r.y - kAscent, column + kGlyph, r.y + kDescent})
                    .empty())
                continue;
            bool found = false;
            for (std::size_t k = 0; k < placed.size() && !found; ++k) {
                const Placed& p = placed[k];
                const long long offset = column - p.x;
                if (r.y != p.baseline || offset < 0 || offset % kGlyph != 0) continue;
                const long long i = offset / kGlyph;
                if (i >= static_cast<long long>(p.text.size()) ||
                    p.text[static_cast<std::size_t>(i)] != r.bytes[j] ||
                    !p.drawn_at(static_cast<std::size_t>(i)))
                    continue;
                seen[k][static_cast<std::size_t>(i)] = true;
                found = true;
            }
            if (!found) fail(widget, column, placed.empty() ? LLONG_MIN : placed[0].x);
        }
    }
    if (!whole) return;
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const Placed& p = placed[k];
        for (std::size_t i = 0; i < p.text.size(); ++i) {
            const long long column = p.x + kGlyph * static_cast<long long>(i);
            const Area ink{column, p.baseline - kAscent, column + kGlyph, p.baseline + kDescent};
            if (!seen[k][i] && within(ink, kDrawable))
                fail("a glyph that shows was not sent", column, p.baseline);
        }
    }
}

// Registered styles: flat, or with the rounding tokens on (a padding of 14), a corner
// radius and a thin border.
SStyle_Manager& styles_for(const Input& in, bool rounded) {
    static SStyle_Manager styles;
    styles.display = display();
    styles.styles.clear();
    SStyle s = style();
    s.radius = in.flags >> 4 & 7;
    s.border_width = 1;
    s.has_rgb = rounded;
    styles.styles.push_back(s);
    xf::design_ref() = xf::DesignTokens{};
    xf::design_ref().active = rounded;
    return styles;
}

void start_drawing() {
    Server& s = server();
    s = Server{};
}

// A press at (x, y) is taken only on the box, edges included; while drawing flat, anywhere
// on it (rounded, the corners are cut).
void check_press(const char* widget, bool taken, int x, int y, int x1, int y1, int x2, int y2,
                 bool rounded) {
    const bool on = x >= x1 && x <= x2 && y >= y1 && y <= y2;
    if (taken && !on) fail(widget, x, x1);
    if (!taken && on && !rounded) fail(widget, x, x1);
}

long long floor_half(long long v) {
    return v >= 0 ? v / 2 : -((1 - v) / 2);
}

// Flags: focused, pressed, disabled, rounded; the radius. aux: a press. Its text centred in
// the box between the paddings, cut by fit_text.
void check_button(const Input& in) {
    const bool rounded = in.flags & 8;
    SStyle_Manager& styles = styles_for(in, rounded);
    GtkButton b(display(), 0, 1, nullptr, &styles, in.x, in.y, in.width, in.height);
    b.text = in.text;
    b.focused = in.flags & 1;
    b.pressed = in.flags & 2;
    b.enabled = !(in.flags & 4);
    start_drawing();
    b.draw();

    const SStyle s = styles.resolve("");
    const long long p = xf::text_padding(s), x1 = b.x1, x2 = b.x2, y1 = b.y1, y2 = b.y2;
    std::vector<Placed> placed;
    const long long room = x2 - x1 - 2 * p;
    const std::string t =
        xf::fit_text(s, in.text, static_cast<int>(std::min<long long>(room, INT_MAX)));
    const long long tw = kGlyph * static_cast<long long>(t.size()), w = x2 - x1;
    long long x = w - tw >= 0 && (w - tw) / 2 >= p ? x1 + (w - tw) / 2 : x1 + p;
    if (x2 - p - tw >= x1 + p) x = std::min(x, x2 - p - tw);
    placed.push_back(Placed{t, x, y1 + floor_half(y2 - y1 + kAscent - kDescent), {}});
    check_requests("button drawn outside its box", box_of(in, 2 * s.radius + 2), placed, true);
    GtkButton pressed = b;
    const bool taken = pressed.on_button_press(in.aux[0], in.aux[1], 1);
    if (b.enabled)
        check_press("button press", taken, in.aux[0], in.aux[1], b.x1, b.y1, b.x2, b.y2, rounded);
}

// Flags: focused, password, placeholder instead of the text, rounded; the align in the
// radius bits. aux: the cursor and the anchor (each taken modulo the text's length + 1),
// a press.
void check_entry(const Input& in) {
    const bool rounded = in.flags & 8;
    SStyle_Manager& styles = styles_for(in, rounded);
    GtkEntry e(display(), 0, 1, nullptr, &styles, in.x, in.y, in.width, in.height);
    e.align = in.flags >> 4 & 3;
    e.password = in.flags & 2;
    e.focused = in.flags & 1;
    const bool placeholder = in.flags & 4;
    e.set_text(placeholder ? std::string() : in.text);
    if (placeholder) e.placeholder = in.text;
    const int length = static_cast<int>(e.text.size());
    e.cursor =
        static_cast<int>(static_cast<unsigned>(in.aux[0]) % static_cast<unsigned>(length + 1));
    e.anchor =
        static_cast<int>(static_cast<unsigned>(in.aux[1]) % static_cast<unsigned>(length + 1));
    e.ensure_cursor_visible();
    start_drawing();
    e.draw();

    const SStyle s = styles.resolve("");
    const long long pad = rounded ? std::lround(16 * xf::design_ref().pad_scale) : 8;
    const long long x1 = e.x1, x2 = e.x2, y1 = e.y1, y2 = e.y2;
    const long long baseline = y1 + (y2 - y1 + kAscent - kDescent) / 2;
    long long x0 = x1 + pad;
    const long long free = (x2 - x1) - 2 * pad - kGlyph * static_cast<long long>(length);
    if (e.align > 0 && length > 0 && free > 0) x0 += e.align == 1 ? free / 2 : free;
    std::vector<Placed> placed;
    if (e.text.empty()) {
        placed.push_back(Placed{e.placeholder, x1 + pad, baseline, {}});
    } else {
        // Each byte that lies at least partly inside the interior, masked or not.
        Placed bytes{e.password ? std::string(e.text.size(), '*') : e.text, x0 - e.scroll, baseline,
                     std::vector<bool>(e.text.size())};
        for (std::size_t i = 0; i < e.text.size(); ++i) {
            const long long px = x0 + kGlyph * static_cast<long long>(i) - e.scroll;
            bytes.drawn[i] = px + kGlyph > x1 + 3 && px < x2 - 3;
        }
        placed.push_back(bytes);
    }
    // The caret stands where the cursor is, scrolled, between 5 pixels in from the top
    // and the bottom.
    const long long caret = x0 + kGlyph * static_cast<long long>(e.cursor) - e.scroll;
    Area shapes = box_of(in, 2 * s.radius + 2);
    Server& srv = server();
    for (Request& r : srv.requests)
        if (r.line && r.x == xf::pin_coordinate(caret)) r.area = Area{0, 0, 0, 0};
    check_requests("entry drawn outside its box", shapes, placed, false);
    const bool taken = e.on_button_press(in.aux[2], in.aux[3], 1);
    check_press("entry press", taken, in.aux[2], in.aux[3], e.x1, e.y1, e.x2, e.y2, rounded);
    if (taken && (e.cursor < 0 || e.cursor > length)) fail("caret off the text", e.cursor, length);
}

// Flags: hover, rounded, focused. aux: the pointer's x and y, the smallest left margin, the
// first visible item and their count (each modulo 64), the bottom margin. The series'
// names are the text. It keeps to its box, edges included.
void check_graph(const Input& in) {
    const bool rounded = in.flags & 2;
    SStyle_Manager& styles = styles_for(in, rounded);
    XGraph g(display(), 0, 1, nullptr, &styles, in.x, in.y, in.width, in.height);
    g.series[0].name = in.text;
    g.series[1].name = in.text.substr(0, in.text.size() / 2);
    g.hover = in.flags & 1;
    g.focused = in.flags & 4;
    g.hover_x = in.aux[0];
    g.hover_y = in.aux[1];
    g.min_left_margin = in.aux[2];
    g.view_start = static_cast<double>(in.aux[3] % 64);
    g.view_count = static_cast<double>(in.aux[4] % 64);
    g.bottom_margin = in.aux[5];
    start_drawing();
    g.draw();
    // Texts too are held to the box: they are not placed here.
    const Area box{g.x1, g.y1, g.x2 + 1LL, g.y2 + 1LL};
    const Server& s = server();
    for (const Request& r : s.requests)
        for (const Area& a : Server::shown(r))
            if (!within(a, box)) fail_area("graph drawn outside its box", a, box);
    const bool taken = g.on_button_press(in.aux[0], in.aux[1], 1);
    check_press("graph press", taken, in.aux[0], in.aux[1], g.x1, g.y1, g.x2, g.y2, rounded);
    g.on_motion(in.aux[5], in.aux[1]);  // a pan drag from the press
}

// Flags: wrap, rounded, selectable, mnemonic; the alignments in the radius bits. aux: the
// highlight's range. A line from the padding, moved by its alignment; the block of lines
// placed in the height.
void check_label(const Input& in) {
    const bool rounded = in.flags & 2;
    SStyle_Manager& styles = styles_for(in, rounded);
    GtkLabel l(display(), 0, 1, nullptr, &styles, in.x, in.y, in.width, in.height);
    static const double kAligns[] = {0.0, 0.5, 1.0, NAN};
    l.text = in.text;
    l.wrap = in.flags & 1;
    l.selectable = in.flags & 4;
    l.mnemonic = in.flags & 8;
    l.halign = kAligns[in.flags >> 4 & 3];
    l.valign = kAligns[in.flags >> 6 & 3];
    l.sel_start = in.aux[0];
    l.sel_end = in.aux[1];
    start_drawing();
    l.draw();

    const SStyle s = styles.resolve("");
    const long long p = xf::text_padding(s), x1 = l.x1, x2 = l.x2, y1 = l.y1, y2 = l.y2;
    const std::vector<std::string> lines = l.wrap_lines(s);
    const long long h = kAscent + kDescent + 2, n = static_cast<long long>(lines.size());
    auto share = [](double a) { return a >= 0 ? std::min(a, 1.0) : 0.0; };
    const long long y0 = y1 + static_cast<long long>((y2 - y1 - h * n) * share(l.valign));
    // Lines start at the padding or right of it; none reaches below the box.
    const Area region{x1 + p, y0, LLONG_MAX / 2, std::max(y2, y0) + 1};
    std::vector<Placed> placed;
    if (!l.wrap && y0 + h <= y2) {
        const std::string& line = lines[0];
        const long long room = x2 - x1 - 2 * p - kGlyph * static_cast<long long>(line.size());
        const long long offset = l.halign != 0 ? static_cast<long long>(room * share(l.halign)) : 0;
        placed.push_back(Placed{line, x1 + p + std::max(0LL, offset), y0 + kAscent, {}});
    }
    if (!l.wrap) {
        check_requests("label drawn outside its place", region, placed, true);
        return;
    }
    const Server& srv = server();
    for (const Request& r : srv.requests)
        for (const Area& a : Server::shown(r))
            if (!within(a, region)) fail_area("wrapped label drawn outside its place", a, region);
}

// Flags: the mode, rounded, disabled. aux: the selection, the first row, the first two
// columns' widths, the row height and the header's. Texts may run past the box to the
// right, as may columns and, in a narrow box, icons and squares; the header reaches its
// height down (or up) whatever the box's, and the rows start below it.
void check_list(const Input& in) {
    const bool rounded = in.flags & 4;
    SStyle_Manager& styles = styles_for(in, rounded);
    TListView v(display(), 0, 1, nullptr, &styles, in.x, in.y, in.width, in.height);
    v.mode = in.flags & 3;
    v.enabled = !(in.flags & 8);
    v.selected = in.aux[0];
    v.top = in.aux[1];
    v.columns[0].width = in.aux[2];
    v.columns[1].width = in.aux[3];
    v.row_height = in.aux[4];
    v.header_height = in.aux[5];
    v.columns[2].title = in.text;
    v.rows[1][0] = in.text;
    v.rows[2][1] = in.text;
    start_drawing();
    v.draw();

    // The columns' edges, wherever their widths put them.
    long long cx = v.x1 + 2LL, lo = cx, hi = cx;
    for (const TListView::TListColumn& c : v.columns) {
        cx += c.width;
        lo = std::min(lo, cx);
        hi = std::max(hi, cx);
    }
    // An outline's corners reach twice the radius from the edges, a column's turned back too.
    const long long reach = 2 + 2 * styles.resolve("").radius;
    const Area box = box_of(in, reach);
    const long long header = 0LL + v.y1 + v.header_height;
    const Area shapes{std::min(box.x1, lo - reach), std::min(box.y1, header - reach),
                      std::max({box.x2, hi + reach + 1, v.x1 + 84LL}),
                      std::max(box.y2, header + reach + 1)};
    // A row lower than the font has its text reach out of it.
    const Area texts{std::min<long long>(v.x1, lo), shapes.y1 - kAscent, LLONG_MAX / 2,
                     shapes.y2 + kAscent};
    const Server& s = server();
    for (const Request& r : s.requests)
        for (const Area& a : Server::shown(r))
            if (!within(a, r.text ? texts : shapes))
                fail_area("list view drawn outside its place", a, r.text ? texts : shapes);
    const int rows = static_cast<int>(v.rows.size());
    const bool taken = v.on_button_press(in.aux[0], in.aux[1], 1);
    if (v.enabled)
        check_press("list view press", taken, in.aux[0], in.aux[1], v.x1, v.y1, v.x2, v.y2,
                    rounded);
    if (taken && v.selected != in.aux[0] && (v.selected < 0 || v.selected >= rows))
        fail("selection off the rows", v.selected, rows);
    v.keep_selection_visible();
    v.on_key(0xff54);  // Down
}

using Check = void (*)(const Input&);
constexpr Check kDrawChecks[] = {check_button, check_entry, check_graph, check_label, check_list};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    xf::design_ref() = xf::DesignTokens{};  // flat, unless an input asks for rounding
    const int selector = data[0] % 7;
    if (selector == 0) {
        const std::size_t n = 1 + data[1] % 8;
        if (size < 2 + 4 * n + 1) return 0;
        std::vector<int> widths;
        for (std::size_t i = 0; i < n; ++i)
            widths.push_back(static_cast<int>(word(data + 2 + 4 * i)));
        const std::size_t changed = data[2 + 4 * n] % n;
        const std::size_t head = 2 + 4 * n + 1;
        check_list_changes(widths, changed,
                           std::string(reinterpret_cast<const char*>(data) + head, size - head));
        return 0;
    }
    if (selector == 1) {
        if (size < 1 + 8 + 2) return 0;
        double valign;
        std::memcpy(&valign, data + 1, sizeof valign);
        const int height = data[9] | data[10] << 8;
        check_label_changes(valign, height,
                            std::string(reinterpret_cast<const char*>(data) + 11, size - 11));
        return 0;
    }
    constexpr std::size_t kHead = 1 + 16 + 1 + 24;
    if (size < kHead) return 0;
    Input in;
    in.x = static_cast<int>(word(data + 1));
    in.y = static_cast<int>(word(data + 5));
    in.width = static_cast<int>(word(data + 9));
    in.height = static_cast<int>(word(data + 13));
    in.flags = data[17];
    for (int i = 0; i < 6; ++i) in.aux[i] = static_cast<int>(word(data + 18 + 4 * i));
    in.text.assign(reinterpret_cast<const char*>(data) + kHead, size - kHead);
    kDrawChecks[selector - 2](in);
    return 0;
}
