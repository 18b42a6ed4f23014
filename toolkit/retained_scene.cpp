// Capture and restore of the retained scene.
#include "toolkit/retained_scene.h"

#include <algorithm>

#include "toolkit/base/design.h"
#include "toolkit/base/x_error_trap.h"

namespace xf {

// Answers Expose events from a pixmap instead of redrawing widgets. Capture and restore share one
// function-local static scene, created on first use. The first Expose finds nothing valid, so
// restore returns false but switches capturing on; the full redraw that follows fills the pixmap,
// and later Exposes are copied back from it until the window's size changes.
RetainedScene& retained_scene() {
    static RetainedScene scene;
    return scene;
}

namespace {

// A window destroyed behind our back answers BadWindow; the trap turns that into false.
bool window_attributes(Display* display, Window window, XWindowAttributes& out) {
    // The trap must stand before the request; the call waits for the server's reply, so a failure
    // is already recorded when error_code is read.
    XErrorTrap trap(display);
    return XGetWindowAttributes(display, window, &out) != 0 && trap.error_code == 0;
}

void copy_scene(Display* display, Window window, int x, int y, int w, int h) {
    RetainedScene& s = retained_scene();
    XCopyArea(display, s.pixmap, window, DefaultGC(display, DefaultScreen(display)), x, y,
              static_cast<unsigned>(w), static_cast<unsigned>(h), x, y);
}

}  // namespace

void retained_capture(Display* display, Window window) {
    RetainedScene& s = retained_scene();
    if (render_mode_state() == kRenderImmediate || !s.enabled) return;
    XWindowAttributes a;
    // An unmapped window has no contents to copy, so the scene stays as it was.
    if (!window_attributes(display, window, a) || a.map_state != IsViewable) return;
    if (window != s.window) {
        s.valid = false;
        s.window = window;
    }
    // A pixmap's size is fixed at creation, so a resized window needs a new one.
    if (s.pixmap && (s.width != a.width || s.height != a.height)) {
        XFreePixmap(display, s.pixmap);
        s.pixmap = 0;
    }
    if (!s.pixmap) {
        s.pixmap = XCreatePixmap(display, window, static_cast<unsigned>(a.width),
                                 static_cast<unsigned>(a.height), static_cast<unsigned>(a.depth));
        s.width = a.width;
        s.height = a.height;
    }
    XCopyArea(display, window, s.pixmap, DefaultGC(display, DefaultScreen(display)), 0, 0,
              static_cast<unsigned>(s.width), static_cast<unsigned>(s.height), 0, 0);
    s.valid = true;
}

bool retained_restore(Display* display, Window window, const XExposeEvent& event) {
    RetainedScene& s = retained_scene();
    // Set ahead of every early return, so even a failed restore lets the following redraw be
    // captured.
    s.enabled = true;
    int mode = render_mode_state();
    if (mode == kRenderImmediate || !s.valid || !s.pixmap || s.window != window) return false;
    XWindowAttributes a;
    if (!window_attributes(display, window, a)) return false;
    if (a.width != s.width || a.height != s.height) {
        s.valid = false;
        return false;
    }
    // With a 200 pixel wide scene, an exposed span at x 180, width 50, is cut to 180..200. An
    // empty rectangle takes the whole-scene copy instead.
    if (mode == kRenderDirty && event.width > 0 && event.height > 0) {
        int left = std::max(event.x, 0), top = std::max(event.y, 0);
        int right = std::min(event.x + event.width, s.width);
        int bottom = std::min(event.y + event.height, s.height);
        if (right > left && bottom > top)
            copy_scene(display, window, left, top, right - left, bottom - top);
    } else {
        copy_scene(display, window, 0, 0, s.width, s.height);
    }
    XFlush(display);
    return true;
}

}  // namespace xf
