// The retained scene: an off-screen copy of the last complete frame of the top-level
// window, from which Expose is answered without drawing any widget.
#pragma once

#include <X11/Xlib.h>

namespace xf {

struct RetainedScene {
    Pixmap pixmap = 0;  // off-screen copy of the window's contents
    int width = 0;      // size of pixmap
    int height = 0;
    bool valid = false;    // pixmap holds a complete frame of window at its current size
    bool enabled = false;  // set by the first Expose; no frame is captured before
    Window window = 0;     // the window the frame belongs to
};

RetainedScene& retained_scene();

// Called at the end of every full redraw, after the output was flushed: copies the window
// into the scene unless the render mode is immediate, no Expose has come yet or the
// window is not viewable.
void retained_capture(Display* display, Window window);

// Called for every Expose of the top-level window. Repaints the window from the scene
// (in dirty mode only the exposed rectangle) and flushes; returns false when the scene
// cannot serve and the caller must redraw every widget (which then captures).
bool retained_restore(Display* display, Window window, const XExposeEvent& event);

}  // namespace xf
