// The main window: its twelve widgets at fixed positions, the views of the sampler's
// state, the full redraw and the routing of input events.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <vector>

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

// Builds the widgets on g_window with g_gc and g_styles, themed from g_theme, and installs
// the window's views of the sampler (window_views). The styles must exist already.
void build_main_window(int screen);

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
