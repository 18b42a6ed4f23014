// The main window on a real X server: the widgets at their places with the theme's
// colours, the views, the routing of keys, presses, releases and motion, the redraw and
// Expose rules of the event dispatch, frames that do not darken, and X errors that do not
// end the process.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/main_window.h"
#include "app/sampler.h"
#include "runtime/proc_stat.h"
#include "app/views.h"
#include "runtime/styles.h"
#include "runtime/themes.h"
#include "support/env.h"
#include "support/moving_stat.h"
#include "support/numbered_stat.h"
#include "support/scratch_files.h"
#include "support/x_test_support.h"
#include "toolkit/base/design.h"
#include "toolkit/card_cache.h"
#include "toolkit/card_compositing.h"
#include "toolkit/frame_compositor.h"
#include "toolkit/gtk_button.h"
#include "toolkit/gtk_entry.h"
#include "toolkit/gtk_label.h"
#include "toolkit/retained_scene.h"
#include "toolkit/t_list_view.h"
#include "toolkit/x_graph.h"

namespace {

using testsupport::read_area;
using testsupport::rgb_pixel;

constexpr int kW = 960, kH = 680;
constexpr Srgb kWhite{255, 255, 255};

Srgb srgb(FrRgb8 c) {
    return Srgb{c.r, c.g, c.b};
}

const std::vector<const char*> kPlainAndNord = {nullptr, "nord"};

// Every theme's key, after null (no theme) when `plain`.
std::vector<const char*> theme_keys(bool plain) {
    std::vector<const char*> keys;
    if (plain) keys.push_back(nullptr);
    for (int t = 0; t < kFrThemeCount; ++t) keys.push_back(kFrThemes[t].key);
    return keys;
}

// The program's set-up of the window and its widgets, on a test window of the default
// size; every global is put back afterwards.
class MainWindowTest : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        mode0 = xf::render_mode_state();
        reset_scene();
    }
    void TearDown() override {
        destroy_main_window();
        g_display = nullptr;
        g_window = 0;
        g_gc = nullptr;
        g_styles = nullptr;
        g_theme = nullptr;
        fr_theme_active_ref() = nullptr;
        xf::design_ref() = xf::DesignTokens{};
        xf::card_cache().clear();
        xf::render_mode_state() = mode0;
        reset_scene();
        reset_stats();
        g_ncpu = 0;
        g_live = g_tracking = false;
        XTest::TearDown();
    }

    // As main does it: theme, design tokens, window background, styles, widgets.
    void open(const char* theme_key = nullptr) {
        const FrTheme* theme = theme_key ? fr_theme_find(theme_key) : nullptr;
        ASSERT_EQ(theme != nullptr, theme_key != nullptr);
        fr_theme_active_ref() = theme;
        fr_apply_design(theme);
        g_theme = theme;
        background = theme ? srgb(theme->bg) : kWhite;
        win = window(0, 0, kW, kH, background);
        styles = SStyle_Manager{};
        XSetGraphicsExposures(display, gc, False);
        g_display = display;
        g_window = win;
        g_gc = gc;
        g_background_pixel = rgb_pixel(background);
        use_standard_styles(styles, display, win, screen, gc, theme);
        build_main_window(screen);
        note_window_size(kW, kH);
    }

    // The body once per theme key (null: no theme), each time on a window opened afresh
    // and closed afterwards.
    template <class F>
    void in_each_theme(const std::vector<const char*>& keys, F&& body) {
        for (const char* key : keys) {
            SCOPED_TRACE(key ? key : "no theme");
            open(key);
            body(key);
            TearDown();
            SetUp();
        }
    }

    void reset_scene() {
        xf::RetainedScene& s = xf::retained_scene();
        if (s.pixmap && display) XFreePixmap(display, s.pixmap);
        s = xf::RetainedScene{};
    }

    // The buttons' actions replaced by counters, so that routing can be watched alone.
    void count_clicks() {
        GtkButton* buttons[] = {g_refresh_button, g_stop_button, g_mock_button, g_selftest_button};
        for (int& n : clicks) n = 0;
        for (int i = 0; i < 4; ++i) buttons[i]->on_click = [this, i] { ++clicks[i]; };
    }

    std::vector<unsigned long> pixels(int x = 0, int y = 0, int w = kW, int h = kH) {
        return read_area(display, win, x, y, w, h);
    }
    std::vector<unsigned long> status_area() { return pixels(20, 40, 920, 26); }

    ::testing::AssertionResult shows_ink(int x, int y, int w, int h, Srgb color) {
        for (unsigned long p : pixels(x, y, w, h))
            if (testsupport::pixel_rgb(p) == color) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no pixel of " << color << " in the area";
    }

    XEvent key_event(KeySym keysym) {
        XEvent e{};
        e.xkey.type = KeyPress;
        e.xkey.display = display;
        e.xkey.window = win;
        e.xkey.keycode = XKeysymToKeycode(display, keysym);
        return e;
    }
    XEvent button_event(int type, int x, int y, unsigned button) {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.display = display;
        e.xbutton.window = win;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.button = button;
        return e;
    }
    XEvent motion_event(int x, int y) {
        XEvent e{};
        e.xmotion.type = MotionNotify;
        e.xmotion.display = display;
        e.xmotion.window = win;
        e.xmotion.x = x;
        e.xmotion.y = y;
        return e;
    }
    XEvent expose_event(int x, int y, int w, int h) {
        XEvent e{};
        e.xexpose.type = Expose;
        e.xexpose.display = display;
        e.xexpose.window = win;
        e.xexpose.x = x;
        e.xexpose.y = y;
        e.xexpose.width = w;
        e.xexpose.height = h;
        return e;
    }
    XEvent client_message(Atom first_word) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = display;
        e.xclient.window = win;
        e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(first_word);
        return e;
    }
    Atom wm_delete() { return XInternAtom(display, "WM_DELETE_WINDOW", False); }
    // A motion dispatched with the redraw shortcuts `s`; the defaults are back afterwards.
    void move(int x, int y, xf::FrameShortcuts s = xf::FrameShortcuts{}) {
        xf::frame_shortcuts() = s;
        XEvent e = motion_event(x, y);
        dispatch_event(e, wm_delete());
        xf::frame_shortcuts() = xf::FrameShortcuts{};
    }

    // Ten recorded samples; their newest rows are cpu0 at 25 % and all at 25 %.
    void record_ten() {
        reset_stats();
        g_live = true;
        for (int i = 0; i < 10; ++i) {
            double pct = 25;
            record_sample(&pct, 1, pct);
        }
        refresh_view();
    }

    testsupport::ScopedEnv rounded{"FERRULE_ROUNDED", nullptr};
    int mode0 = 0;
    Window win = 0;
    Srgb background;
    SStyle_Manager styles;
    int clicks[4] = {};
};

// --- Construction ------------------------------------------------------------------------

// What a built widget holds of its row of the window's table.
struct Built {
    int x1, y1, x2, y2;
    std::string text, style;
};
template <class W>
Built built(W* const* slot) {
    const W* w = *slot;
    return Built{w->x1, w->y1, w->x2, w->y2, w->text, w->style_name};
}

TEST_F(MainWindowTest, WidgetsStandAtTheirPlacesWithTheirFirstContent) {
    open();
    std::vector<xf::Box> boxes;
    for (const WindowWidget& d : kWindowWidgets) {
        const Built b = std::visit([](auto slot) { return built(slot); }, d.slot);
        SCOPED_TRACE(b.text);
        EXPECT_EQ(b.x1, d.place.x);
        EXPECT_EQ(b.y1, d.place.y);
        EXPECT_EQ(b.x2, d.place.x + d.place.width);
        EXPECT_EQ(b.y2, d.place.y + d.place.height);
        EXPECT_EQ(b.style, d.style);
        const bool has_text = std::holds_alternative<GtkLabel**>(d.slot) ||
                              std::holds_alternative<GtkButton**>(d.slot) ||
                              std::holds_alternative<GtkEntry**>(d.slot);
        if (has_text) {
            EXPECT_EQ(b.text, d.text);
        }
        // The layout: inside the window of the default size, and no widget over another.
        EXPECT_TRUE(b.x1 >= 0 && b.y1 >= 0 && b.x2 <= kW && b.y2 <= kH);
        for (const xf::Box& o : boxes)
            EXPECT_FALSE(b.x1 < o.x2 && o.x1 < b.x2 && b.y1 < o.y2 && o.y1 < b.y2)
                << "meets the widget at " << o.x1 << "," << o.y1;
        boxes.push_back(xf::Box{b.x1, b.y1, b.x2, b.y2});
    }
    for (const WindowWidget& d : kWindowWidgets) {
        if (GtkLabel** const* l = std::get_if<GtkLabel**>(&d.slot)) {
            EXPECT_EQ((**l)->sel_start, -1);
            EXPECT_EQ((**l)->sel_end, -1);
            EXPECT_EQ((**l)->window, win);
        }
        if (GtkButton** const* b = std::get_if<GtkButton**>(&d.slot)) {
            void (*const* action)() = (**b)->on_click.target<void (*)()>();
            ASSERT_NE(action, nullptr) << d.text;
            EXPECT_EQ(*action, d.action) << d.text;
        }
    }
    EXPECT_TRUE(g_graph->series.empty());
    EXPECT_FALSE(g_graph->x_labels.empty());  // the demonstration labels, until a refresh
    EXPECT_FALSE(g_graph->auto_scale);
    EXPECT_EQ(g_graph->y_min, 0);
    EXPECT_EQ(g_graph->y_max, 100);
    ASSERT_EQ(g_table->columns.size(), 3u);
    const TListView::TListColumn columns[] = {{"CORE", 120}, {"BAR", 500}, {"PCT", 150}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_table->columns[i].title, columns[i].title);
        EXPECT_EQ(g_table->columns[i].width, columns[i].width);
    }
    EXPECT_FALSE(g_table->rows.empty());  // the demonstration rows, until a refresh
    EXPECT_EQ(g_interval_entry->placeholder, "");
    EXPECT_EQ(g_interval_entry->cursor, 3);
    EXPECT_EQ(g_focused_entry, g_interval_entry);
    EXPECT_FALSE(g_interval_entry->focused);
}

// The window installs its views when it is built: what the sampler and the reports show
// reaches its lines, and their frames are the window's.
TEST_F(MainWindowTest, TheWindowInstallsItsViewsOfTheSampler) {
    open();
    views().set_status("stopped");
    views().set_summary("done");
    g_ncpu = 3;
    views().set_info();
    EXPECT_EQ(status_text(), "stopped");
    EXPECT_EQ(summary_text(), "done");
    EXPECT_EQ(info_text(), "all 0.0% | cores 3 | peak 0.0% | samples 0");
    views().refresh();
    EXPECT_EQ(summary_text(), "(no samples yet)");
    EXPECT_EQ(views().draw_all, &draw_all);
    EXPECT_EQ(views().draw_views, &draw_views);
}

TEST_F(MainWindowTest, ThemeColoursOverrideTheWidgetDefaults) {
    in_each_theme({nullptr, "nord", "github-light"}, [&](const char*) {
        const FrTheme* t = g_theme;
        auto pick = [t](FrRgb8 FrTheme::*role, Srgb plain) { return t ? srgb(t->*role) : plain; };
        struct Colour {
            const char* what;
            Srgb got, want;
        };
        const Colour colours[] = {
            {"label highlight", g_status_label->highlight,
             pick(&FrTheme::surface, {160, 190, 230})},
            {"caption highlight", g_interval_label->highlight,
             pick(&FrTheme::surface, {160, 190, 230})},
            {"graph bg", g_graph->bg_color, pick(&FrTheme::bg, {255, 255, 255})},
            {"graph grid", g_graph->grid_color, pick(&FrTheme::border, {225, 225, 225})},
            {"graph axis", g_graph->axis_color, pick(&FrTheme::muted, {150, 150, 150})},
            {"table bg", g_table->bg_color, pick(&FrTheme::surface, {255, 255, 255})},
            {"table selection", g_table->sel_color, pick(&FrTheme::selection, {180, 205, 240})},
            {"table grid", g_table->grid_color, pick(&FrTheme::border, {215, 215, 215})},
            {"table disabled", g_table->disabled_fg, pick(&FrTheme::fg, {140, 140, 140})},
            {"entry fill", g_interval_entry->fill, pick(&FrTheme::surface, {255, 255, 255})},
        };
        for (const Colour& c : colours) EXPECT_EQ(c.got, c.want) << c.what;
    });
}

// --- Views ----------------------------------------------------------------------------------

TEST_F(MainWindowTest, RefreshShowsTheNewest120SamplesAndTheRows) {
    open();
    reset_stats();
    g_live = true;
    for (int i = 0; i < 125; ++i) {
        double pct[2] = {double(i % 100), 12.5};
        record_sample(pct, 2, (pct[0] + pct[1]) / 2);
    }
    g_graph->view_start = 7;  // a zoom and a selection the refresh undoes
    g_graph->view_count = 9;
    g_graph->auto_scale = true;
    g_table->selected = 2;
    g_table->top = 1;
    g_table->add_column("EXTRA", 10);
    refresh_view();

    ASSERT_EQ(g_graph->series.size(), 1u);
    const XGraph::Series& s = g_graph->series[0];
    EXPECT_EQ(s.name, "overall %");
    EXPECT_EQ(s.color, (Srgb{30, 120, 200}));
    EXPECT_EQ(s.kind, 0);
    ASSERT_EQ(s.values.size(), 120u);
    EXPECT_EQ(s.values.front(), g_hist_all[5]);
    EXPECT_EQ(s.values.back(), g_hist_all[124]);
    ASSERT_EQ(g_graph->x_labels.size(), 120u);
    EXPECT_EQ(g_graph->x_labels[4], "10s");
    EXPECT_EQ(g_graph->x_labels[114], "120s");
    EXPECT_EQ(g_graph->view_start, 0);
    EXPECT_EQ(g_graph->view_count, 0);
    EXPECT_FALSE(g_graph->auto_scale);

    EXPECT_EQ(g_table->selected, 0);
    EXPECT_EQ(g_table->top, 0);
    ASSERT_EQ(g_table->columns.size(), 3u);
    auto bar = [](int n) { return "[" + std::string(n, '#') + std::string(30 - n, '-') + "]"; };
    const std::vector<std::vector<std::string>> rows = {
        {"cpu0", bar(7), "24.0%"},
        {"cpu1", bar(4), "12.5%"},
        {"all", bar(5), "18.2%"},  // 18.25 printed to even
    };
    EXPECT_EQ(g_table->rows, rows);
    EXPECT_EQ(summary_text(), "live: 125 samples; avg all 27.2%; peak all 55.8%");
}

// Long after the history dropped its oldest values, the graph shows the newest 120 with
// the times of the run's own samples.
TEST_F(MainWindowTest, ALongRunShowsItsNewestSamplesAtTheirTimes) {
    open();
    reset_stats();
    for (int i = 0; i < 1000; ++i) {
        double pct[1] = {double(i % 97)};
        record_sample(pct, 1, pct[0]);
    }
    refresh_view();
    ASSERT_EQ(g_graph->series.size(), 1u);
    std::vector<double> newest;
    for (int i = 880; i < 1000; ++i) newest.push_back(double(i % 97));
    EXPECT_EQ(g_graph->series[0].values, newest);
    ASSERT_EQ(g_graph->x_labels.size(), 120u);
    EXPECT_EQ(g_graph->x_labels[9], "890s");
    EXPECT_EQ(g_graph->x_labels[119], "1000s");
    EXPECT_EQ(g_graph->x_labels, item_labels(1000, 120, 1.0));
}

TEST_F(MainWindowTest, BeforeTheFirstSampleTheTableIsEmpty) {
    open();
    reset_stats();
    set_info_label();
    refresh_view();
    EXPECT_TRUE(g_table->rows.empty());
    EXPECT_TRUE(g_graph->x_labels.empty());
    ASSERT_EQ(g_graph->series.size(), 1u);
    EXPECT_TRUE(g_graph->series[0].values.empty());
    EXPECT_EQ(summary_text(), "(no samples yet)");
    EXPECT_EQ(info_text(), "all 0.0% | cores 0 | peak 0.0% | samples 0");
}

TEST_F(MainWindowTest, SettingALineDropsItsHighlight) {
    open();
    g_status_label->sel_start = 0;
    g_status_label->sel_end = 4;
    g_summary_label->sel_start = 1;
    g_summary_label->sel_end = 2;
    set_status_text("stopped");
    set_summary_text("done");
    EXPECT_EQ(g_status_label->text, "stopped");
    EXPECT_EQ(status_text(), "stopped");
    EXPECT_EQ(summary_text(), "done");
    for (GtkLabel* l : {g_status_label, g_summary_label}) {
        EXPECT_EQ(l->sel_start, -1);
        EXPECT_EQ(l->sel_end, -1);
    }
}

// --- Keys ----------------------------------------------------------------------------------

TEST_F(MainWindowTest, KeysReachTheEntryThenOneButtonThenTheGraphThenTheTable) {
    enum { kEntry = 1, kRefresh = 2, kStop = 4, kMock = 8, kGraph = 16, kTable = 32 };
    struct Case {
        const char* what;
        int focused;
        KeySym keysym;
        const char* text;
        bool consumed;
        int clicked;  // index of the button that ran, -1 none
        const char* entry_text;
    };
    const Case cases[] = {
        {"nothing focused", 0, XK_Return, "\r", false, -1, "1.0"},
        {"a focused button", kStop, XK_space, " ", true, 1, "1.0"},
        {"the first of two buttons", kRefresh | kStop, XK_space, " ", true, 0, "1.0"},
        {"keypad Enter activates no button", kMock, XK_KP_Enter, "\r", false, -1, "1.0"},
        {"the entry types", kEntry, XK_5, "5", true, -1, "1.05"},
        {"space types and activates", kEntry | kMock, XK_space, " ", true, 2, "1.0 "},
        {"the entry takes Left from the graph", kEntry | kGraph, XK_Left, "", true, -1, "1.0"},
        {"the graph takes Left from the table", kGraph | kTable, XK_Left, "", true, -1, "1.0"},
        {"the table after the graph", kGraph | kTable, XK_Down, "", true, -1, "1.0"},
        {"a key nobody wants", kGraph | kTable, XK_F5, "", false, -1, "1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        count_clicks();
        record_ten();
        g_interval_entry->focused = c.focused & kEntry;
        g_refresh_button->focused = c.focused & kRefresh;
        g_stop_button->focused = c.focused & kStop;
        g_mock_button->focused = c.focused & kMock;
        g_graph->focused = c.focused & kGraph;
        g_table->focused = c.focused & kTable;
        g_graph->view_start = 3;
        g_graph->view_count = 5;
        EXPECT_EQ(route_key(c.keysym, c.text), c.consumed);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(clicks[i], i == c.clicked ? 1 : 0) << "button " << i;
        EXPECT_EQ(g_interval_entry->text, c.entry_text);
        bool graph_moved = g_graph->view_start != 3 && g_graph->view_count == 5;
        EXPECT_EQ(graph_moved, c.keysym == XK_Left && !(c.focused & kEntry)) << "graph";
        EXPECT_EQ(g_table->selected, c.keysym == XK_Down ? 1 : 0) << "table";
        TearDown();
        SetUp();
    }
}

TEST_F(MainWindowTest, EditingTheIntervalRelabelsTheGraphAtOnce) {
    open();
    record_ten();
    EXPECT_EQ(g_graph->x_labels[9], "10s");
    g_interval_entry->focused = true;
    for (KeySym k : {XK_BackSpace, XK_BackSpace, XK_BackSpace}) EXPECT_TRUE(route_key(k, ""));
    EXPECT_TRUE(route_key(XK_2, "2"));
    EXPECT_EQ(g_interval_entry->text, "2");
    EXPECT_EQ(g_graph->x_labels[9], "20s");
    EXPECT_DOUBLE_EQ(interval_seconds(), 2.0);
}

TEST_F(MainWindowTest, KeyEventsAreLookedUpToKeysymAndText) {
    open();
    count_clicks();
    g_interval_entry->focused = true;
    g_selftest_button->focused = true;
    XEvent e = key_event(XK_space);
    ASSERT_NE(e.xkey.keycode, 0u);
    EXPECT_TRUE(handle_key(e.xkey));
    EXPECT_EQ(g_interval_entry->text, "1.0 ");
    EXPECT_EQ(clicks[3], 1);
}

// --- Mouse ---------------------------------------------------------------------------------

TEST_F(MainWindowTest, PressesGoToTheFirstWidgetThatTakesThem) {
    struct Case {
        const char* what;
        int x, y;
        unsigned button;
        bool consumed;
    };
    const Case cases[] = {
        {"Refresh", 235, 562, 1, true},
        {"Run selftest", 650, 562, 1, true},
        {"the entry", 135, 562, 1, true},
        {"the graph", 480, 200, 1, true},
        {"the wheel over the graph", 480, 200, 4, true},
        {"the table", 480, 400, 1, true},
        {"the table with button 3", 480, 400, 3, false},
        {"a button with button 3", 235, 562, 3, false},
        {"the summary line", 480, 614, 1, false},
        {"outside every widget", 950, 670, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        count_clicks();
        g_focused_entry = nullptr;
        EXPECT_EQ(handle_button_press(c.x, c.y, c.button), c.consumed);
        bool on_entry = c.x == 135;
        EXPECT_EQ(g_focused_entry, on_entry ? g_interval_entry : nullptr);
        EXPECT_EQ(g_interval_entry->focused, on_entry);
        EXPECT_EQ(g_refresh_button->pressed, c.x == 235 && c.button == 1);
        EXPECT_EQ(g_selftest_button->pressed, c.x == 650);
        EXPECT_EQ(g_graph->focused, c.y == 200);
        EXPECT_EQ(g_table->focused, c.y == 400 && c.button == 1);
        EXPECT_EQ(clicks[0] + clicks[1] + clicks[2] + clicks[3], 0) << "a press never clicks";
        TearDown();
        SetUp();
    }
}

TEST_F(MainWindowTest, ReleasesClickButtonsAndEndDrags) {
    open();
    count_clicks();
    // A click on "Stop".
    ASSERT_TRUE(handle_button_press(330, 562, 1));
    EXPECT_TRUE(handle_button_release(330, 562, 1));
    EXPECT_EQ(clicks[1], 1);
    // Pressed on "Refresh", released elsewhere: consumed, no click.
    ASSERT_TRUE(handle_button_press(235, 562, 1));
    EXPECT_TRUE(handle_button_release(480, 400, 1));
    EXPECT_EQ(clicks[0], 0);
    // Nothing pressed or dragged.
    EXPECT_FALSE(handle_button_release(480, 400, 1));
    EXPECT_FALSE(handle_button_release(480, 400, 3));
    // A drag of the graph ends with the release of button 1 only.
    ASSERT_TRUE(handle_button_press(480, 200, 1));
    ASSERT_TRUE(g_graph->dragging);
    EXPECT_FALSE(handle_button_release(480, 200, 2));
    EXPECT_TRUE(g_graph->dragging);
    EXPECT_TRUE(handle_button_release(480, 200, 1));
    EXPECT_FALSE(g_graph->dragging);
    // A selection drag in the entry.
    ASSERT_TRUE(handle_button_press(120, 562, 1));
    ASSERT_TRUE(g_interval_entry->dragging);
    EXPECT_TRUE(handle_button_release(120, 562, 1));
    EXPECT_FALSE(g_interval_entry->dragging);
    EXPECT_EQ(clicks[0] + clicks[1] + clicks[2] + clicks[3], 1);
}

TEST_F(MainWindowTest, MotionFollowsTheEntryDragElseTheGraph) {
    open();
    EXPECT_TRUE(handle_motion(300, 150));
    EXPECT_TRUE(g_graph->hover);
    EXPECT_EQ(g_graph->hover_x, 300);
    EXPECT_EQ(g_graph->hover_y, 150);
    // While the entry drags a selection the graph does not see the pointer.
    ASSERT_TRUE(handle_button_press(160, 562, 1));
    ASSERT_TRUE(g_interval_entry->dragging);
    int anchor = g_interval_entry->anchor;
    EXPECT_TRUE(handle_motion(100, 562));
    EXPECT_EQ(g_graph->hover_x, 300);
    EXPECT_EQ(g_interval_entry->cursor, 0);
    EXPECT_EQ(g_interval_entry->anchor, anchor);
    // Outside every widget motion is still taken: every motion redraws.
    EXPECT_TRUE(handle_button_release(100, 562, 1));
    EXPECT_TRUE(handle_motion(950, 670));
    EXPECT_EQ(g_graph->hover_x, 950);
}

// --- Dispatch ------------------------------------------------------------------------------

TEST_F(MainWindowTest, ConsumedEventsRedrawOthersDoNot) {
    struct Case {
        const char* what;
        XEvent event;
        bool go_on;
        bool redraws;
    };
    open();
    const Window other = window(0, 0, 10, 10, kWhite, false);
    XEvent destroy_other{};
    destroy_other.xdestroywindow.type = DestroyNotify;
    destroy_other.xdestroywindow.window = other;
    XEvent destroy_ours = destroy_other;
    destroy_ours.xdestroywindow.window = win;
    XEvent configure{};
    configure.xconfigure.type = ConfigureNotify;
    configure.xconfigure.window = win;
    configure.xconfigure.width = kW;
    configure.xconfigure.height = kH;
    const Case cases[] = {
        {"a key nobody wants", key_event(XK_F5), true, false},
        {"a press outside every widget", button_event(ButtonPress, 950, 670, 1), true, false},
        {"a press on the table", button_event(ButtonPress, 480, 400, 1), true, true},
        {"a release nobody wants", button_event(ButtonRelease, 950, 670, 1), true, false},
        {"any motion", motion_event(950, 670), true, true},
        {"another client message", client_message(XInternAtom(display, "WM_TAKE_FOCUS", False)),
         true, false},
        {"the close request", client_message(wm_delete()), false, false},
        {"a configure", configure, true, false},
        {"another window destroyed", destroy_other, true, false},
        {"our window destroyed", destroy_ours, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_status_text("watching");
        draw_all();
        std::vector<unsigned long> before = status_area();
        set_status_text("a quite different and longer status line");
        XEvent e = c.event;
        EXPECT_EQ(dispatch_event(e, wm_delete()), c.go_on);
        EXPECT_EQ(status_area() != before, c.redraws);
    }
}

TEST_F(MainWindowTest, MotionBurstIsHandledAsItsLastPosition) {
    open();
    XSync(display, False);
    XEvent drain;
    while (XPending(display)) XNextEvent(display, &drain);
    // The queue: two more motions, then a key; XPutBackEvent pushes to the front.
    XEvent key = key_event(XK_F5);
    XEvent m2 = motion_event(300, 160), m1 = motion_event(200, 150);
    XPutBackEvent(display, &key);
    XPutBackEvent(display, &m2);
    XPutBackEvent(display, &m1);
    XEvent first = motion_event(10, 10);
    EXPECT_TRUE(dispatch_event(first, wm_delete()));
    EXPECT_EQ(g_graph->hover_x, 300);
    EXPECT_EQ(g_graph->hover_y, 160);
    ASSERT_GE(XPending(display), 1);
    XEvent next;
    XNextEvent(display, &next);
    EXPECT_EQ(next.type, KeyPress) << "the event after the burst stays queued";
}

TEST_F(MainWindowTest, ExposeRepaintsFromTheSceneUnlessTheModeIsImmediate) {
    for (int mode : {xf::kRenderImmediate, xf::kRenderDirty, xf::kRenderRetained}) {
        SCOPED_TRACE(mode);
        xf::render_mode_state() = mode;
        open();
        // The first Expose draws and enables the scene.
        XEvent e = expose_event(0, 0, kW, kH);
        EXPECT_TRUE(dispatch_event(e, wm_delete()));
        std::vector<unsigned long> frame = pixels();
        EXPECT_EQ(xf::retained_scene().valid, mode != xf::kRenderImmediate);
        // A text change without a redraw, and the window spoilt: an Expose now either copies
        // the old frame back or draws the new text.
        set_status_text("a quite different and longer status line");
        testsupport::fill_rgb(display, win, Srgb{200, 0, 0}, 0, 0, kW, kH);
        e = expose_event(0, 0, kW, kH);
        EXPECT_TRUE(dispatch_event(e, wm_delete()));
        std::vector<unsigned long> now = pixels();
        if (mode == xf::kRenderImmediate) {
            EXPECT_NE(now, frame);
            EXPECT_EQ(pixels(950, 670, 1, 1)[0], rgb_pixel(background));
        } else {
            EXPECT_EQ(now, frame);
        }
        // Dirty mode copies only the exposed rectangle.
        if (mode == xf::kRenderDirty) {
            testsupport::fill_rgb(display, win, Srgb{200, 0, 0}, 0, 0, kW, kH);
            e = expose_event(10, 10, 5, 5);
            dispatch_event(e, wm_delete());
            EXPECT_EQ(pixels(10, 10, 5, 5), std::vector<unsigned long>(25, rgb_pixel(background)));
            EXPECT_EQ(testsupport::read_rgb(display, win, 16, 10), (Srgb{200, 0, 0}));
        }
        TearDown();
        SetUp();
    }
}

// --- Drawing -------------------------------------------------------------------------------

TEST_F(MainWindowTest, RepeatedRedrawsDoNotDarkenTheShadows) {
    open("nord");
    ASSERT_TRUE(xf::design_ref().active);
    record_ten();
    draw_all();
    std::vector<unsigned long> once = pixels();
    for (int i = 1; i < 60; ++i) draw_all();
    std::vector<unsigned long> sixty = pixels();
    ASSERT_EQ(once.size(), sixty.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < once.size(); ++i) differ += once[i] != sixty[i];
    EXPECT_EQ(differ, 0u) << "pixels changed between the first and the sixtieth frame";
}

// States that change what the widgets draw, and texts that reach past their boxes: the
// shortcuts must give the same frame in each.
struct DrawState {
    const char* what;
    void (*apply)();
    bool every_theme = false;  // tried in each theme by the tests that go through them all
};

// A full graph of light load on two cores: each sample moves every point of the history.
void fill_history() {
    for (int i = 0; i < 130; ++i) {
        double pct[2] = {2.0 + i % 5, 4.0 + i % 3};
        record_sample(pct, 2, (pct[0] + pct[1]) / 2);
    }
    refresh_view();
}
const DrawState kDrawStates[] = {
    {"at rest", [] {}},
    {"crosshair in the plot", [] { g_graph->on_motion(300, 150); }},
    {"pressed and focused buttons",
     [] {
         g_refresh_button->pressed = g_refresh_button->focused = true;
         g_stop_button->focused = g_selftest_button->focused = true;
     }},
    {"entry selection while focused",
     [] {
         g_interval_entry->focused = true;
         g_interval_entry->anchor = 0;
         g_interval_entry->cursor = 2;
     }},
    {"table selection on the second row", [] { g_table->selected = 1; }},
    {"highlighted status line",
     [] {
         g_status_label->selectable = true;
         g_status_label->sel_start = 2;
         g_status_label->sel_end = 9;
     }},
    {"a full history", fill_history, true},
    {"texts past their boxes",
     [] {
         set_label_text(*g_interval_label, "Interval in seconds, a caption much too long:");
         set_label_text(*g_info_label, std::string(200, 'W'));
         g_interval_entry->set_text("");
         g_interval_entry->placeholder = "a placeholder far wider than the field";
     },
     true},
};

TEST_F(MainWindowTest, KnownBackgroundUnderCardsGivesTheSameFrame) {
    xf::CardShortcuts& shortcuts = xf::card_shortcuts();
    for (int t = 0; t < kFrThemeCount; ++t) {
        for (const DrawState& state : kDrawStates) {
            SCOPED_TRACE(std::string(kFrThemes[t].key) + ", " + state.what);
            open(kFrThemes[t].key);
            record_ten();
            state.apply();
            shortcuts.known_background = false;
            draw_all();
            std::vector<unsigned long> read_back = pixels();
            shortcuts.known_background = true;
            draw_all();
            draw_all();  // the second frame meets the composed parts of the first
            std::vector<unsigned long> known = pixels();
            ASSERT_EQ(read_back.size(), known.size());
            std::size_t differ = 0;
            for (std::size_t i = 0; i < known.size(); ++i) differ += known[i] != read_back[i];
            EXPECT_EQ(differ, 0u);
            TearDown();
            SetUp();
        }
    }
    shortcuts = xf::CardShortcuts{};
}

TEST_F(MainWindowTest, SceneTakenOverFromTheFrameRepaintsAsTheCopiedOne) {
    xf::render_mode_state() = xf::kRenderRetained;
    for (int t = 0; t < kFrThemeCount; ++t) {
        SCOPED_TRACE(kFrThemes[t].key);
        std::vector<unsigned long> frames[2], restored[2];
        for (bool swap : {false, true}) {
            xf::frame_shortcuts().swap_scene = swap;
            open(kFrThemes[t].key);
            XEvent e = expose_event(0, 0, kW, kH);
            dispatch_event(e, wm_delete());  // enables the scene
            record_ten();
            for (int i = 0; i < 3; ++i) {  // the pixmaps change places every frame
                set_status_text("frame " + std::to_string(i));
                draw_all();
            }
            frames[swap] = pixels();
            testsupport::fill_rgb(display, win, Srgb{200, 0, 0}, 0, 0, kW, kH);
            e = expose_event(0, 0, kW, kH);
            dispatch_event(e, wm_delete());
            restored[swap] = pixels();
            TearDown();
            SetUp();
            xf::render_mode_state() = xf::kRenderRetained;
        }
        EXPECT_TRUE(frames[1] == frames[0]);
        EXPECT_TRUE(restored[1] == frames[1]) << "the scene holds the newest frame";
        EXPECT_TRUE(restored[0] == frames[0]);
    }
    xf::frame_shortcuts() = xf::FrameShortcuts{};
}

// Samples in turn as the sampler shows them, the status line changing length too.
void show_sample(int i) {
    double pct[2] = {10.0 + 23.0 * i, 97.5 - 31.0 * i};
    record_sample(pct, 2, (pct[0] + pct[1]) / 2);
    set_info_label();
    refresh_view();
    const char* status[] = {"watching live...", "x", "a status line far longer than any before it"};
    if (i % 2) set_status_text(status[i % 3]);
    draw_views();
}

// Frames redrawn in place after each sample equal frames drawn whole, in the window and
// in the scene that repaints it: every widget state without a theme and with "nord",
// the state at rest and those marked for every theme with every theme.
TEST_F(MainWindowTest, SampleFramesRedrawnInPlaceEqualFramesDrawnWhole) {
    constexpr int kSamples = 4;
    for (int t = -1; t < kFrThemeCount; ++t) {
        const char* theme = t < 0 ? nullptr : kFrThemes[t].key;
        bool every_state = !theme || std::string(theme) == "nord";
        for (const DrawState& state : kDrawStates) {
            if (!every_state && &state != &kDrawStates[0] && !state.every_theme) continue;
            SCOPED_TRACE(std::string(theme ? theme : "no theme") + ", " + state.what);
            std::vector<unsigned long> shown[2][kSamples + 1];
            for (bool in_place : {false, true}) {
                xf::render_mode_state() = xf::kRenderRetained;
                xf::frame_shortcuts().in_place = in_place;
                open(theme);
                XEvent e = expose_event(0, 0, kW, kH);
                dispatch_event(e, wm_delete());  // enables the scene
                record_ten();
                state.apply();
                draw_all();
                for (int i = 0; i < kSamples; ++i) {
                    show_sample(i);
                    shown[in_place][i] = pixels();
                }
                testsupport::fill_rgb(display, win, Srgb{200, 0, 0}, 0, 0, kW, kH);
                e = expose_event(0, 0, kW, kH);
                dispatch_event(e, wm_delete());
                shown[in_place][kSamples] = pixels();
                TearDown();
                SetUp();
            }
            for (int i = 0; i <= kSamples; ++i)
                EXPECT_TRUE(shown[1][i] == shown[0][i])
                    << (i < kSamples ? "sample " : "repaint ") << i;
        }
    }
    xf::frame_shortcuts() = xf::FrameShortcuts{};
}

// On a busy machine every figure moves: the whole line scrolls and most of the table's
// cells change with each sample. Frames redrawn in place from readings of a moving
// fixture equal frames drawn whole, once the history is full, flat and themed, for a
// machine of 16 cores and one of 256.
TEST_F(MainWindowTest, BusySamplesRedrawnInPlaceEqualFramesDrawnWhole) {
    testsupport::ScratchDir dir;
    const std::string path = dir / "stat";
    const char* saved = fr_stat_path();
    fr_stat_path() = path.c_str();
    struct Case {
        const char* theme;
        int cores;
    } cases[] = {{nullptr, 16}, {"nord", 16}, {nullptr, 256}, {"nord", 256}};
    constexpr int kShown = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.theme ? c.theme : "no theme") + ", " + std::to_string(c.cores) +
                     " cores");
        std::vector<unsigned long> shown[2][kShown];
        for (bool in_place : {false, true}) {
            testsupport::MovingStat stat(c.cores, 0.3, 11);
            auto next_reading = [&] {
                ASSERT_TRUE(testsupport::write_file(path, stat.text()));
                stat.step();
            };
            xf::render_mode_state() = xf::kRenderRetained;
            xf::frame_shortcuts().in_place = in_place;
            open(c.theme);
            XEvent e = expose_event(0, 0, kW, kH);
            dispatch_event(e, wm_delete());
            ::testing::internal::CaptureStdout();
            next_reading();
            do_track();
            for (int i = 0; i < 125 + kShown; ++i) {
                next_reading();
                tick();
                if (i >= 125) shown[in_place][i - 125] = pixels();
            }
            ::testing::internal::GetCapturedStdout();
            TearDown();
            SetUp();
        }
        for (int i = 0; i < kShown; ++i)
            EXPECT_TRUE(shown[1][i] == shown[0][i]) << "sample " << 125 + i;
    }
    xf::frame_shortcuts() = xf::FrameShortcuts{};
    fr_stat_path() = saved;
}

// A sample is drawn straight into the window, flat or themed (its cards composed from
// what the frame knows, reading nothing back), so the scene falls behind it and the next
// Expose draws whole; through the frame shown it keeps the scene. Either way the window
// shows the frame.
TEST_F(MainWindowTest, SamplesAreDrawnIntoTheWindow) {
    struct Case {
        const char* theme;
        bool into_window;
        bool scene_kept;
    };
    const Case cases[] = {{nullptr, true, false},
                          {nullptr, false, true},
                          {"nord", true, false},
                          {"nord", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.theme ? c.theme : "no theme") +
                     (c.into_window ? "" : ", through the frame"));
        xf::render_mode_state() = xf::kRenderRetained;
        open(c.theme);
        XEvent e = expose_event(0, 0, kW, kH);
        dispatch_event(e, wm_delete());  // enables the scene
        record_ten();
        draw_all();
        xf::frame_shortcuts().flat_into_window = c.into_window;
        xf::frame_shortcuts().cards_into_window = c.into_window;
        show_sample(0);
        std::vector<unsigned long> shown = pixels();
        EXPECT_EQ(xf::retained_scene().valid, c.scene_kept);
        draw_all();
        EXPECT_TRUE(pixels() == shown);
        xf::frame_shortcuts() = xf::FrameShortcuts{};
        TearDown();
        SetUp();
    }
}

// What is drawn before a card is known to the card frame, the caption's text under the
// entry's shadow too once its font's glyphs are known, so a whole themed frame reads the
// server's pixels once at most (those glyphs), and a sample redrawn in place not at all.
TEST_F(MainWindowTest, ThemedFramesReadAlmostNothingBack) {
    in_each_theme(theme_keys(false), [&](const char*) {
        record_ten();
        std::uint32_t reads0 = xf::card_read_backs();
        draw_all();
        EXPECT_LE(xf::card_read_backs() - reads0, 1u) << "whole frame";
        reads0 = xf::card_read_backs();
        show_sample(0);
        EXPECT_EQ(xf::card_read_backs() - reads0, 0u) << "in place";
    });
}

// A sample reaches the window only where the views changed: a title painted over stays
// so, the graph and the table are drawn again. A change besides the views draws whole.
TEST_F(MainWindowTest, SampleRedrawsOnlyWhereItsViewsChanged) {
    in_each_theme(kPlainAndNord, [&](const char*) {
        record_ten();
        draw_all();
        const Srgb red{200, 0, 0};
        struct Step {
            const char* what;
            bool whole;
            void (*change)();
        };
        const Step steps[] = {
            {"views alone", false, [] {}},
            {"a key besides", true, [] { route_key(XK_F5, ""); }},
        };
        int i = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            testsupport::fill_rgb(display, win, red, 0, 0, kW, kH);
            step.change();
            show_sample(2 * i++);
            EXPECT_EQ(testsupport::read_rgb(display, win, 300, 20) == red, !step.whole) << "title";
            EXPECT_EQ(testsupport::read_rgb(display, win, 950, 670) == red, !step.whole)
                << "corner";
            EXPECT_NE(testsupport::read_rgb(display, win, 500, 200), red) << "graph";
            EXPECT_NE(testsupport::read_rgb(display, win, 500, 400), red) << "table";
        }
    });
}

// With the history full, a light sample redraws the low strip of the plot where the line
// runs, the legend's value and the table's changed cells: the rest of the plot's top and
// the table's header, painted over, stay so.
TEST_F(MainWindowTest, ALightSampleRedrawsOnlyWhereTheLineAndTheCellsChange) {
    in_each_theme(kPlainAndNord, [&](const char*) {
        fill_history();
        draw_all();
        const Srgb red{200, 0, 0};
        testsupport::fill_rgb(display, win, red, 0, 0, kW, kH);
        double pct[2] = {3.0, 5.0};
        record_sample(pct, 2, 4.0);
        refresh_view();
        draw_views();
        auto red_in = [&](int x, int y, int w, int h) {
            std::vector<unsigned long> p = pixels(x, y, w, h);
            return std::count(p.begin(), p.end(), testsupport::rgb_pixel(red));
        };
        EXPECT_EQ(red_in(300, 110, 600, 100), 600 * 100)
            << "the top of the plot, right of the legend";
        EXPECT_LT(red_in(100, 240, 800, 30), 800 * 30) << "the line's strip";
        EXPECT_EQ(red_in(30, 302, 880, 16), 880 * 16) << "the table's header";
        EXPECT_LT(red_in(30, 322, 880, 40), 880 * 40) << "the table's rows";
    });
}

// In a window smaller than the layout, widgets wholly outside it (the table, the summary)
// do not keep a sample from being redrawn in place, and the frame equals a whole one.
TEST_F(MainWindowTest, SmallWindowRedrawsSamplesInPlace) {
    constexpr int kSmallW = 500, kSmallH = 200;
    const Srgb red{200, 0, 0};
    in_each_theme(kPlainAndNord, [&](const char*) {
        XResizeWindow(display, win, kSmallW, kSmallH);
        note_window_size(kSmallW, kSmallH);
        record_ten();
        draw_all();
        testsupport::fill_rgb(display, win, red, 0, 0, kSmallW, kSmallH);
        show_sample(0);
        EXPECT_EQ(testsupport::read_rgb(display, win, 300, 20), red) << "the title is left alone";
        EXPECT_NE(testsupport::read_rgb(display, win, 300, 150), red) << "the graph is drawn";
        draw_all();
        show_sample(1);
        std::vector<unsigned long> in_place = pixels(0, 0, kSmallW, kSmallH);
        draw_all();
        EXPECT_TRUE(pixels(0, 0, kSmallW, kSmallH) == in_place);
    });
}

// Motions in turn, each with whether it changes what is drawn.
struct MotionStep {
    const char* what;
    void (*before)();
    int x, y;
    bool draws;
};
const MotionStep kMotionSteps[] = {
    {"first motion, outside the graph", [] {}, 950, 660, false},
    {"outside every widget again", [] {}, 950, 670, false},
    {"over a button", [] {}, 230, 560, false},
    {"into the plot", [] {}, 300, 150, true},
    {"within the plot", [] {}, 301, 150, true},
    {"the same place in the plot", [] {}, 301, 150, false},
    {"out of the graph", [] {}, 500, 400, true},
    {"after a text changed without a frame", [] { set_status_text("changed"); }, 500, 410, true},
    {"dragging a selection in the entry",
     [] {
         handle_button_press(160, 562, 1);
         draw_all();
     },
     110, 562, true},
    {"the drag back where it was",
     [] {
         handle_button_release(110, 562, 1);
         handle_button_press(160, 562, 1);
         draw_all();
     },
     160, 562, false},
    {"panning a zoomed graph",
     [] {
         handle_button_release(160, 562, 1);
         g_graph->view_start = 2;
         g_graph->view_count = 4;
         handle_button_press(600, 200, 1);
         draw_all();
     },
     500, 200, true},
};

// One that changes nothing drawn leaves the window as it is (painted over here, so that a
// frame would show), the others draw.
TEST_F(MainWindowTest, MotionThatChangesNothingDrawnIsNotFollowedByAFrame) {
    const xf::FrameShortcuts whole{true, true, false};  // a frame then shows in the corner too
    in_each_theme(kPlainAndNord, [&](const char*) {
        record_ten();
        draw_all();
        for (const MotionStep& step : kMotionSteps) {
            SCOPED_TRACE(step.what);
            step.before();
            std::vector<unsigned long> shown = pixels();
            testsupport::fill_rgb(display, win, Srgb{200, 0, 0}, 0, 0, kW, kH);
            move(step.x, step.y, whole);
            bool drew = testsupport::read_rgb(display, win, 950, 675) == background;
            EXPECT_EQ(drew, step.draws);
            if (drew) continue;
            // What a frame would have shown is what was on screen before.
            move(step.x, step.y, xf::FrameShortcuts{false, true, false});
            EXPECT_TRUE(pixels() == shown);
        }
    });
}

// After each motion the window, whose frame was redrawn in place where it can
// differ, equals a frame drawn whole, over every theme.
TEST_F(MainWindowTest, MotionFramesShownInPartEqualFramesShownWhole) {
    in_each_theme(theme_keys(true), [&](const char*) {
        record_ten();
        draw_all();
        for (const MotionStep& step : kMotionSteps) {
            SCOPED_TRACE(step.what);
            step.before();
            move(step.x, step.y);
            std::vector<unsigned long> shown = pixels();
            move(step.x, step.y, xf::FrameShortcuts{false, true, false});
            EXPECT_TRUE(pixels() == shown);
        }
    });
}

TEST_F(MainWindowTest, FrameIsDrawnOverTheWindowBackground) {
    in_each_theme(kPlainAndNord, [&](const char* key) {
        record_ten();
        testsupport::fill_rgb(display, win, Srgb{200, 0, 0}, 0, 0, kW, kH);
        draw_all();
        // Outside the layout and between the widgets: the background.
        for (auto [x, y] : {std::pair{950, 670}, {5, 5}, {800, 562}, {5, 400}})
            EXPECT_EQ(testsupport::read_rgb(display, win, x, y), background) << x << "," << y;
        // Texts in the style's text colour: the title, a table cell, a button.
        Srgb fg = key ? srgb(g_theme->fg) : Srgb{20, 20, 20};
        EXPECT_TRUE(shows_ink(20, 12, 300, 26, fg)) << "title";
        EXPECT_TRUE(shows_ink(20, 322, 120, 18, fg)) << "first table row";
        EXPECT_TRUE(shows_ink(185, 545, 100, 34, fg)) << "Refresh";
        EXPECT_TRUE(shows_ink(20, 600, 400, 28, fg)) << "summary";
        // Every widget is drawn into the window's frame and handed back its window.
        EXPECT_EQ(g_graph->window, win);
        EXPECT_EQ(g_refresh_button->window, win);
    });
}

TEST_F(MainWindowTest, ShorterTextsLeaveNothingBehind) {
    open("nord");
    set_status_text("a quite different and longer status line");
    draw_all();
    set_status_text("x");
    draw_all();
    std::vector<unsigned long> shrunk = status_area();
    set_status_text("x");
    testsupport::fill_rgb(display, win, background, 0, 0, kW, kH);
    draw_all();
    EXPECT_EQ(status_area(), shrunk);
}

TEST_F(MainWindowTest, FrameFollowsTheWindowSize) {
    open();
    draw_all();
    XResizeWindow(display, win, 1100, 800);
    XSync(display, False);
    testsupport::fill_rgb(display, win, Srgb{200, 0, 0}, 0, 0, 1100, 800);
    xf::retained_scene().valid = true;
    XEvent configure{};
    configure.xconfigure.type = ConfigureNotify;
    configure.xconfigure.window = win;
    configure.xconfigure.width = 1100;
    configure.xconfigure.height = 800;
    EXPECT_TRUE(dispatch_event(configure, wm_delete()));
    EXPECT_FALSE(xf::retained_scene().valid) << "the Expose after a resize must redraw";
    draw_all();
    EXPECT_EQ(testsupport::read_rgb(display, win, 1099, 799), kWhite);
    // The layout does not follow the window.
    EXPECT_EQ(g_summary_label->y2, 628);
}

TEST_F(MainWindowTest, ButtonsRunTheSamplerAndTheReports) {
    open();
    ASSERT_TRUE(handle_button_press(470, 562, 1));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(handle_button_release(470, 562, 1));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("example: starting synthetic"), 0u);
    EXPECT_EQ(status_text(), "mock data (3 frames, 4 cores)");
    EXPECT_EQ(summary_text(), "mock: 3 samples; avg all 46.9%; peak all 50.0%");
    ASSERT_EQ(g_table->rows.size(), 5u);
    EXPECT_EQ(g_table->rows[0],
              (std::vector<std::string>{"cpu0", "[##############################]", "100.0%"}));
    // "Stop" while not tracking does nothing.
    ASSERT_TRUE(handle_button_press(330, 562, 1));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(handle_button_release(330, 562, 1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status_text(), "mock data (3 frames, 4 cores)");
}

// Cores that go offline and come back, and numbers with gaps: after every sample the table
// shows the frame's cores by their numbers with the frame's figures, and the frame redrawn
// in place equals the frame drawn whole, flat and themed.
TEST_F(MainWindowTest, TheTableShowsTheFramesCoresAsTheCoresChange) {
    testsupport::ScratchDir dir;
    const std::string path = dir / "stat";
    const char* saved = fr_stat_path();
    fr_stat_path() = path.c_str();
    const std::vector<std::vector<int>> listings = {
        {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 4, 5, 6, 7}, {0, 1, 2, 4, 5, 6, 7},
        {0, 1, 2, 3, 4, 5, 6, 7}, {0, 2, 4, 6},          {0, 2, 4, 6, 8}};
    for (const char* theme : kPlainAndNord) {
        SCOPED_TRACE(theme ? theme : "no theme");
        std::vector<std::vector<unsigned long>> shown[2];
        for (bool in_place : {false, true}) {
            xf::frame_shortcuts().in_place = in_place;
            open(theme);
            testsupport::NumberedStat stat(listings[0]);
            ASSERT_TRUE(testsupport::write_file(path, stat.text()));
            ::testing::internal::CaptureStdout();
            do_track();
            for (const std::vector<int>& listed : listings) {
                stat.list(listed);
                stat.step();
                ASSERT_TRUE(testsupport::write_file(path, stat.text()));
                ::testing::internal::GetCapturedStdout();
                ::testing::internal::CaptureStdout();
                tick();
                shown[in_place].push_back(pixels());
            }
            const testsupport::FrameRead f =
                testsupport::last_frame(::testing::internal::GetCapturedStdout());
            EXPECT_EQ(testsupport::frame_fault(f, {0, 2, 4, 6}), "");
            ASSERT_EQ(g_table->rows.size(), f.ids.size() + 1);
            for (std::size_t r = 0; r < f.ids.size(); ++r) {
                EXPECT_EQ(g_table->rows[r][0], "cpu" + std::to_string(f.ids[r]));
                char figure[32];
                std::snprintf(figure, sizeof figure, "%.1f%%", f.figures[r]);
                EXPECT_EQ(g_table->rows[r][2], figure);
            }
            TearDown();
            SetUp();
        }
        for (std::size_t i = 0; i < listings.size(); ++i)
            EXPECT_TRUE(shown[1][i] == shown[0][i]) << "sample " << i;
    }
    xf::frame_shortcuts() = xf::FrameShortcuts{};
    fr_stat_path() = saved;
}

// --- X errors ------------------------------------------------------------------------------

TEST_F(MainWindowTest, StrayXErrorsAreReportedOnceAndTheProgramGoesOn) {
    open();
    testing::internal::CaptureStderr();
    install_x_error_reporter();
    const Window bogus = 0x3fffff0;  // an id no client holds
    XMapWindow(display, bogus);
    XSync(display, False);
    XMapWindow(display, bogus);
    XSync(display, False);
    XFreePixmap(display, bogus);
    XSync(display, False);
    XSetErrorHandler(nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    for (std::size_t p = 0, q; (q = err.find('\n', p)) != std::string::npos; p = q + 1)
        lines.push_back(err.substr(p, q - p));
    ASSERT_EQ(lines.size(), 2u) << err;
    EXPECT_EQ(lines[0].rfind("loadlane: X error ignored: BadWindow", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("(request 8)"), std::string::npos) << lines[0];  // X_MapWindow
    EXPECT_EQ(lines[1].rfind("loadlane: X error ignored: BadPixmap", 0), 0u) << lines[1];
    // The connection still works.
    draw_all();
    EXPECT_EQ(testsupport::read_rgb(display, win, 950, 670), kWhite);
}

}  // namespace

// The sampler reading a fixture of `cores` cores at about 30 % whose every figure moves
// from one reading to the next, for as long as the object lives.
struct BusyReadings {
    explicit BusyReadings(int cores, unsigned seed) : stat(cores, 0.3, seed) {
        saved = fr_stat_path();
        fr_stat_path() = path.c_str();
    }
    ~BusyReadings() { fr_stat_path() = saved; }
    void next() {
        ASSERT_TRUE(testsupport::write_file(path, stat.text()));
        stat.step();
    }
    testsupport::ScratchDir dir;
    const std::string path = dir / "stat";
    const char* saved = nullptr;
    testsupport::MovingStat stat;
};

// On a busy machine the clip of each sample meets cards' margins where cells and the line
// change (below the table's header, at the graph's right edge): the pieces there are the
// same from one sample to the next, and are copied from the parts the server keeps, so a
// busy sample, once the history is full, sends no card image, in any theme.
TEST_F(MainWindowTest, BusyThemedSamplesSendNoCardImage) {
    BusyReadings readings(16, 11);
    in_each_theme(theme_keys(false), [&](const char*) {
        ::testing::internal::CaptureStdout();  // the sampler's frames
        readings.next();
        do_track();
        for (int i = 0; i < 125; ++i) {  // the graph's history full: every sample alike
            readings.next();
            tick();
        }
        const std::uint32_t puts0 = xf::card_images_put();
        for (int i = 0; i < 5; ++i) {
            readings.next();
            tick();
        }
        const std::uint32_t puts = xf::card_images_put() - puts0;
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(puts, 0u);
    });
}

// A themed run as a user makes it: the first frame, a click on every button, keys typed
// into the entry, the pointer over the graph and the table, busy samples. Only the first
// frame may read the server's pixels (a font's glyphs, once for the process); every
// frame after it composes its cards from what it knows, and the window shows at the end
// what a whole frame shows.
TEST_F(MainWindowTest, AfterTheFirstFrameNoFrameReadsTheServersPixels) {
    BusyReadings readings(16, 5);
    in_each_theme(theme_keys(false), [&](const char*) {
        xf::render_mode_state() = xf::kRenderRetained;
        count_clicks();
        ::testing::internal::CaptureStdout();  // the sampler's frames
        readings.next();
        do_track();
        std::uint32_t reads0 = xf::card_read_backs();
        XEvent e = expose_event(0, 0, kW, kH);
        dispatch_event(e, wm_delete());  // the first frame
        const std::uint32_t first = xf::card_read_backs() - reads0;
        reads0 = xf::card_read_backs();
        auto click = [&](int x, int y) {
            XEvent press = button_event(ButtonPress, x, y, 1);
            XEvent release = button_event(ButtonRelease, x, y, 1);
            dispatch_event(press, wm_delete());
            dispatch_event(release, wm_delete());
        };
        for (const WindowWidget& w : kWindowWidgets)
            if (w.action) click(w.place.x + w.place.width / 2, w.place.y + w.place.height / 2);
        click(g_interval_entry->x1 + 5, (g_interval_entry->y1 + g_interval_entry->y2) / 2);
        for (KeySym k : {XK_End, XK_5, XK_BackSpace, XK_2}) {
            XEvent key = key_event(k);
            dispatch_event(key, wm_delete());
        }
        for (auto [x, y] : {std::pair{300, 150}, {320, 170}, {480, 400}, {500, 420}}) {
            XEvent motion = motion_event(x, y);
            dispatch_event(motion, wm_delete());
        }
        for (int i = 0; i < 5; ++i) {
            readings.next();
            tick();
        }
        const std::uint32_t after = xf::card_read_backs() - reads0;
        ::testing::internal::GetCapturedStdout();
        EXPECT_LE(first, 1u) << "the first frame";
        EXPECT_EQ(after, 0u) << "the frames after it";
        EXPECT_EQ(clicks[0] + clicks[1] + clicks[2] + clicks[3], 4);
        EXPECT_EQ(g_interval_entry->text, "1.02");
        std::vector<unsigned long> shown = pixels();
        draw_all();
        EXPECT_TRUE(pixels() == shown);
    });
}
