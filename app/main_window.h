// The main window: its widgets at fixed positions, declared once in a table, the views of
// the sampler's state, the full redraw and the routing of input events.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "app/reports.h"
#include "app/sampler.h"
#include "app/views.h"

class GtkButton;
class GtkEntry;
class GtkLabel;
class TListView;
class XGraph;

// --- Widgets, created once by build_main_window and never destroyed; null before
extern GtkLabel* g_title_label;
extern GtkLabel* g_status_label;
extern GtkLabel* g_info_label;
extern XGraph* g_graph;
extern TListView* g_table;
extern GtkLabel* g_interval_label;
extern GtkEntry* g_interval_entry;
extern GtkButton* g_refresh_button;
extern GtkButton* g_stop_button;
extern GtkButton* g_mock_button;
extern GtkButton* g_selftest_button;
extern GtkLabel* g_summary_label;
extern GtkEntry* g_focused_entry;  // the entry key presses are offered to

// --- The window's widgets, declared once, in drawing order
// Construction, the frames' widgets and cleared areas, the buttons' order in the routing and
// the teardown all come from this table.
using WidgetSlot = std::variant<GtkLabel**, XGraph**, TListView**, GtkEntry**, GtkButton**>;
struct WindowPlace {
    int x, y, width, height;
};
struct WindowWidget {
    const char* name;    // what the widget is, for messages and benchmarks
    WidgetSlot slot;     // the widget's global, of its class
    WindowPlace place;   // in window coordinates; the layout is fixed
    const char* style;   // "": the registry's current style
    bool cleared;        // a text that can shrink: cleared before a frame drawn into the window
    const char* text;    // the first content: a label's or button's text, the entry's
    void (*action)();    // a button's
};
// clang-format off
inline constexpr WindowWidget kWindowWidgets[] = {
//   name        slot                 x    y    width height  style cleared text                                   action
    {"title",    &g_title_label,     {20,  12,  920,  26},    "",   false,  "loadlane -- per-core CPU usage bars", nullptr},
    {"status",   &g_status_label,    {20,  40,  920,  26},    "",   true,   "starting live watch...",              nullptr},
    {"info",     &g_info_label,      {20,  68,  920,  26},    "",   true,   "",                                    nullptr},
    {"graph",    &g_graph,           {20,  100, 920,  190},   "",   false,  "",                                    nullptr},
    {"table",    &g_table,           {20,  300, 920,  230},   "",   false,  "",                                    nullptr},
    {"caption",  &g_interval_label,  {20,  545, 85,   34},    "",   false,  "Interval(s):",                        nullptr},
    {"entry",    &g_interval_entry,  {105, 545, 60,   34},    "",   true,   "1.0",                                 nullptr},
    {"refresh",  &g_refresh_button,  {185, 545, 100,  34},    "",   false,  "Refresh",                             do_track},
    {"stop",     &g_stop_button,     {295, 545, 80,   34},    "",   false,  "Stop",                                do_stop},
    {"example",  &g_mock_button,     {385, 545, 180,  34},    "",   false,  "Show example data",                   run_example},
    {"selftest", &g_selftest_button, {575, 545, 165,  34},    "",   false,  "Run selftest",                        run_selftest_action},
    {"summary",  &g_summary_label,   {20,  600, 920,  28},    "",   true,   "",                                    nullptr},
};
// clang-format on

// Builds the widgets of the table on g_window with g_gc and g_styles, themed from g_theme,
// and installs the window's views of the sampler (window_views). The styles must exist
// already.
void build_main_window(int screen);
// Destroys them again and puts back views that show nothing; for tests and benchmarks,
// which build windows one after another.
void destroy_main_window();

// --- Views of the sampler's state
void set_label_text(GtkLabel& label, const std::string& text);  // also drops the highlight
void set_status_text(const std::string& text);
void set_summary_text(const std::string& text);
void set_info_label();
void refresh_view();
// The window's views: the operations above and the frames below.
Views window_views();

// What the status, info and summary lines show ("" before the widgets exist).
std::string status_text();
std::string info_text();
std::string summary_text();

// --- Texts the views are made of
// The interval rule: the number the text starts with, in seconds, within 0.1..60; 1 for
// text that does not start with a positive number.
double interval_from_text(const std::string& text);
// The interval the entry holds now (1 before the entry exists).
double interval_seconds();
// The interval split for the wait: whole seconds and microseconds, both truncated.
struct WaitTime {
    long seconds;
    long microseconds;
};
WaitTime split_interval(double seconds);
// "[", 30 positions of "#" (up to the bar length) and "-", "]".
std::string bar_text(double percent);
// Labels of the newest `shown` of `total` samples: every tenth sample is labelled with
// its nominal time since the start of the run, the others with "".
std::vector<std::string> item_labels(std::size_t total, std::size_t shown, double interval);

// --- Drawing, by the frame compositor (toolkit/frame_compositor.h)
// The whole frame: every widget drawn into an off-screen copy of the window over the
// window's background, then shown with one copy and captured into the retained scene.
void draw_all();
// The frame after the views changed (a sample): redrawn in place where only views
// changed since the frame shown, else as draw_all. Both give the same pixels.
void draw_views();
// The window's size changed (a ConfigureNotify): the next frame is made at that size.
void note_window_size(int width, int height);

// --- Input, each reporting whether a widget consumed the event
bool handle_key(XKeyEvent& event);
bool route_key(KeySym keysym, const char* text);
bool handle_button_press(int x, int y, unsigned button);
bool handle_button_release(int x, int y, unsigned button);
bool handle_motion(int x, int y);

// One event of the main loop, with its redraw. False when the loop must end: the window
// manager asked the window to close (a client message carrying wm_delete), or the window
// was destroyed.
bool dispatch_event(XEvent& event, Atom wm_delete);
