// Main window: construction and theming of the widgets of its table, the views of the
// sampler's state and the event routing; the toolkit's frame compositor draws their frames.
#include "app/main_window.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <variant>

#include "app/app.h"
#include "app/number_text.h"
#include "app/sampler.h"
#include "app/views.h"
#include "runtime/themes.h"
#include "toolkit/base/design.h"
#include "toolkit/frame_compositor.h"
#include "toolkit/gtk_button.h"
#include "toolkit/gtk_entry.h"
#include "toolkit/gtk_label.h"
#include "toolkit/retained_scene.h"
#include "toolkit/t_list_view.h"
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

struct Column {
    const char* title;
    int width;
};
constexpr Column kTableColumns[] = {{"CORE", 120}, {"BAR", 500}, {"PCT", 150}};

constexpr Srgb kSeriesColor{30, 120, 200};

Srgb to_srgb(FrRgb8 c) { return Srgb{c.r, c.g, c.b}; }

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

// Offers something to the window's buttons in their order until one takes it.
template <class Offer>
bool first_button_taking(Offer offer) {
    for (const WindowWidget& d : kWindowWidgets)
        if (GtkButton** const* slot = std::get_if<GtkButton**>(&d.slot); slot && **slot)
            if (offer(***slot)) return true;
    return false;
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

namespace {

xf::Box box_of(const WindowPlace& p) { return xf::Box{p.x, p.y, p.x + p.width, p.y + p.height}; }

template <class W>
W* make(int screen, const WindowWidget& d) {
    const WindowPlace& p = d.place;
    W* w = new W(g_display, screen, g_window, g_gc, g_styles, p.x, p.y, p.width, p.height);
    w->style_name = d.style;
    return w;
}

// One builder per class: the widget at its place, in the theme's colours, with its first
// content.
void build(GtkLabel** slot, const WindowWidget& d, int screen) {
    GtkLabel* l = *slot = make<GtkLabel>(screen, d);
    if (g_theme) l->highlight = to_srgb(g_theme->surface);
    set_label_text(*l, d.text);
}

void build(XGraph** slot, const WindowWidget& d, int screen) {
    XGraph* g = *slot = make<XGraph>(screen, d);
    if (g_theme) {
        g->bg_color = to_srgb(g_theme->bg);
        g->grid_color = to_srgb(g_theme->border);
        g->axis_color = to_srgb(g_theme->muted);
    }
    reset_graph_view(*g);  // the demonstration labels stay until the first refresh
}

void build(TListView** slot, const WindowWidget& d, int screen) {
    TListView* t = *slot = make<TListView>(screen, d);
    if (g_theme) {
        t->bg_color = to_srgb(g_theme->surface);
        t->sel_color = to_srgb(g_theme->selection);
        t->grid_color = to_srgb(g_theme->border);
        t->disabled_fg = to_srgb(g_theme->fg);
    }
    reset_table_columns(*t);  // the demonstration rows stay until the first refresh
}

void build(GtkEntry** slot, const WindowWidget& d, int screen) {
    GtkEntry* e = *slot = make<GtkEntry>(screen, d);
    if (g_theme) e->fill = to_srgb(g_theme->surface);
    e->set_text(d.text);
    e->placeholder = "";
    g_focused_entry = e;
}

void build(GtkButton** slot, const WindowWidget& d, int screen) {
    GtkButton* b = *slot = make<GtkButton>(screen, d);
    b->text = d.text;
    b->on_click = d.action;
}

// The widgets in drawing order become the frames' widgets. Drawn straight into the window,
// the areas marked cleared are cleared first, since labels draw no background.
void compose_main_window() {
    xf::FrameSetup s;
    s.display = g_display;
    s.window = g_window;
    s.gc = g_gc;
    s.background = g_background_pixel;
    for (const WindowWidget& d : kWindowWidgets) {
        std::visit([&](auto slot) { s.widgets.emplace_back(*slot); }, d.slot);
        if (d.cleared) s.cleared.push_back(box_of(d.place));
    }
    xf::set_frame_widgets(s);
}

}  // namespace

void build_main_window(int screen) {
    for (const WindowWidget& d : kWindowWidgets)
        std::visit([&](auto slot) { build(slot, d, screen); }, d.slot);
    compose_main_window();
    views() = window_views();
}

void destroy_main_window() {
    views() = no_views();
    xf::set_frame_widgets(xf::FrameSetup{});
    for (const WindowWidget& d : kWindowWidgets)
        std::visit(
            [](auto slot) {
                delete *slot;
                *slot = nullptr;
            },
            d.slot);
    g_focused_entry = nullptr;
}

// --- Views -----------------------------------------------------------------------------------------

void set_label_text(GtkLabel& label, const std::string& text) {
    xf::frame_view_changed(&label);
    label.text = text;
    label.sel_start = -1;
    label.sel_end = -1;
}

namespace {

void set_line(GtkLabel* label, const std::string& text) {
    if (label) set_label_text(*label, text);
}

std::string line_of(const GtkLabel* label) { return label ? label->text : std::string(); }

}  // namespace

void set_status_text(const std::string& text) { set_line(g_status_label, text); }
void set_summary_text(const std::string& text) { set_line(g_summary_label, text); }
void set_info_label() { set_line(g_info_label, info_line()); }

std::string status_text() { return line_of(g_status_label); }
std::string info_text() { return line_of(g_info_label); }
std::string summary_text() { return line_of(g_summary_label); }

Views window_views() {
    return Views{set_status_text, set_summary_text, set_info_label,
                 refresh_view,    draw_all,         draw_views};
}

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

// A sample's refresh fills the graph's and the table's contents in place: what they
// held keeps its storage, so a steady run allocates nothing for them.
void refresh_view() {
    if (g_graph) {
        xf::frame_view_changed(g_graph);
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
        xf::frame_view_changed(g_table);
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

void draw_all() { xf::draw_whole_frame(); }
void draw_views() { xf::draw_frame_in_place(); }
void note_window_size(int width, int height) { xf::frame_window_size(width, height); }

// --- Input -----------------------------------------------------------------------------------------

bool route_key(KeySym keysym, const char* text) {
    xf::frame_changed();
    bool entry_used = g_focused_entry && g_focused_entry->on_key(keysym, text);
    if (entry_used) refresh_view();  // the item labels follow an edited interval at once
    if (first_button_taking([&](GtkButton& b) { return b.on_key(keysym, text); })) return true;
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
    xf::frame_changed();
    if (first_button_taking([&](GtkButton& b) { return b.on_button_press(x, y, button); }))
        return true;
    if (g_interval_entry && g_interval_entry->on_button_press(x, y, button)) {
        g_focused_entry = g_interval_entry;
        return true;
    }
    if (g_graph && g_graph->on_button_press(x, y, button)) return true;
    return g_table && g_table->on_button_press(x, y, button);
}

bool handle_button_release(int x, int y, unsigned button) {
    xf::frame_changed();
    // A click acts here.
    if (first_button_taking([&](GtkButton& b) { return b.on_button_release(x, y, button); }))
        return true;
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
            xf::PointerState before = xf::pointer_state();
            handle_motion(event.xmotion.x, event.xmotion.y);
            xf::frame_after_motion(before);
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
