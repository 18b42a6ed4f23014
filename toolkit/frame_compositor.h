// The frame compositor: a top-level window's frames drawn from its widgets, whole into an
// off-screen copy of the window, or redrawn in place where only some widgets' views
// changed, and shown and captured into the retained scene.
#pragma once

#include <X11/Xlib.h>

#include <variant>
#include <vector>

#include "toolkit/widget.h"

class GtkButton;
class GtkEntry;
class GtkLabel;
class TListView;
class XGraph;

namespace xf {

// One widget of a window, of any of the toolkit's classes.
using FrameWidget = std::variant<GtkLabel*, XGraph*, TListView*, GtkEntry*, GtkButton*>;

// What the compositor draws: the window, the GC the widgets draw with, the window's
// background (frames are composed over it) and the widgets in drawing order. `cleared`:
// areas of the window cleared before its widgets are drawn straight into it (when no
// off-screen copy can be had), where texts that became shorter would leave something
// behind, since labels draw no background.
struct FrameSetup {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    unsigned long background = 0;
    std::vector<FrameWidget> widgets;
    std::vector<Box> cleared;
};

// Makes these the widgets of the window's frames: none of them has drawn anything yet, so
// the next frame is drawn whole.
void set_frame_widgets(const FrameSetup& setup);

// --- What changed since the frame shown
// Anything: a handled key or button, a new size. The next frame is drawn whole.
void frame_changed();
// Only the view of `widget` (its text, its values): the next frame may redraw it alone.
// A widget that is not one of the frame's counts as anything.
void frame_view_changed(const void* widget);

// --- Frames
// Every widget drawn into the off-screen copy over the background, shown with one copy
// and captured into the retained scene; straight into the window where there is no copy.
void draw_whole_frame();
// After changes of views alone, the frame shown redrawn only where the changed widgets
// were and are (for those that report it, only where their pixels change), and only that
// shown; otherwise, or when the frame shown is not at hand, as draw_whole_frame. Both
// give the same pixels.
void draw_frame_in_place();

// What a pointer motion can change of the widgets' drawing: the graphs' crosshairs and
// pans, the entries' drag selections.
struct PointerState {
    struct Part {
        bool crosshair = false;
        int hover_x = 0, hover_y = 0;
        double view_start = 0, view_count = 0;
        int cursor = 0, anchor = 0, scroll = 0;
    };
    std::vector<Part> parts;  // by widget, in drawing order
};
PointerState pointer_state();
// After a motion handled since `before` was taken: no frame when it changed nothing
// drawn while the window shows the widgets as they are; else a frame redrawn in place
// where the changed widgets can reach. A graph that reports view changes could change
// anything, so then the frame is drawn whole.
void frame_after_motion(const PointerState& before);

// The window's size changed (a ConfigureNotify): the next frame is made at that size.
void frame_window_size(int width, int height);
// The window will be of that size: its frames' pixmap is made now, before its widgets are
// set, so that a start-up's batch of requests checks it with the rest (reply_batch.h).
void frame_make_pixmap(Display* display, Window window, int width, int height);

// While a frame redrawn in place draws its widgets, the rectangles the frame has clipped its
// GC, `drawing_gc`, to; false when it has not clipped it. A widget that narrows the clip for
// part of its drawing sets these again afterwards: the frame keeps track of what it set.
bool frame_gc_clip(GC drawing_gc, const XRectangle*& rects, int& n);

// Redraw shortcuts that tests switch off to compare against drawing every time; all of
// them give the same pixels.
struct FrameShortcuts {
    // A pointer motion that changed nothing the widgets draw, after a frame that shows
    // the widgets as they are, is not followed by a frame.
    bool skip_still_motion = true;
    // The frame just shown becomes the retained scene and the scene's pixmap the next
    // frame's, instead of a copy of the one into the other.
    bool swap_scene = true;
    // After changes of only some widgets' views (a sample, a motion over the graph, a
    // drag in the entry), the frame shown is redrawn in place where they can differ.
    bool in_place = true;
    // Such a frame without cards is redrawn straight into the window rather than into
    // the pixmap of the frame shown and copied from there.
    bool flat_into_window = true;
    // And so is one with cards, which are composed from what the frame knows.
    bool cards_into_window = true;
};
FrameShortcuts& frame_shortcuts();

}  // namespace xf
