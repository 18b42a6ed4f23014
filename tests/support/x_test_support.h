// Helpers for tests that draw on a real X server (they run under with-xvfb, a private
// 24-bit TrueColor Xvfb): the connection, mapped test windows and pixels read back.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <vector>

#include "toolkit/base/srgb.h"
#include "toolkit/base/x_error_trap.h"

namespace testsupport {

// One connection for the whole test program, never closed: the toolkit's caches are keyed
// by the Display pointer and keep what they loaded for the life of the process, so a
// closed and reopened connection could reuse a pointer the caches still hold. Null when
// DISPLAY does not name a server.
inline Display* test_display() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

// 0xRRGGBB, the pixel layout of the 24-bit TrueColor screens the tests use.
inline unsigned long rgb_pixel(Srgb c) {
    return static_cast<unsigned long>((c.r & 255) << 16 | (c.g & 255) << 8 | (c.b & 255));
}
inline Srgb pixel_rgb(unsigned long p) {
    return Srgb{static_cast<int>(p >> 16 & 255), static_cast<int>(p >> 8 & 255),
                static_cast<int>(p & 255)};
}

// Blocks until the window is viewable. Without a window manager that is the MapNotify.
inline void wait_viewable(Display* d, Window w) {
    XEvent ev;
    XWindowEvent(d, w, StructureNotifyMask, &ev);
    while (ev.type != MapNotify) XWindowEvent(d, w, StructureNotifyMask, &ev);
    XSync(d, False);
}

// A top-level window at (x, y) in screen coordinates with a solid background; mapped and
// viewable on return unless `map` is false.
inline Window make_window(Display* d, int x, int y, int w, int h, Srgb background,
                          bool map = true) {
    int s = DefaultScreen(d);
    XSetWindowAttributes a{};
    a.background_pixel = rgb_pixel(background);
    a.override_redirect = True;  // placed exactly where asked, even under a window manager
    a.event_mask = StructureNotifyMask;
    Window win =
        XCreateWindow(d, RootWindow(d, s), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                      0, DefaultDepth(d, s), InputOutput, DefaultVisual(d, s),
                      CWBackPixel | CWOverrideRedirect | CWEventMask, &a);
    if (map) {
        XMapWindow(d, win);
        wait_viewable(d, win);
    }
    return win;
}

// Fills a rectangle with a colour through a private GC.
inline void fill_rgb(Display* d, Drawable dr, Srgb c, int x, int y, int w, int h) {
    GC gc = XCreateGC(d, dr, 0, nullptr);
    XSetForeground(d, gc, rgb_pixel(c));
    XFillRectangle(d, dr, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFreeGC(d, gc);
    XSync(d, False);
}

// The pixels of an area, row by row, as 0xRRGGBB; empty when the area cannot be read.
inline std::vector<unsigned long> read_area(Display* d, Drawable dr, int x, int y, int w, int h) {
    XSync(d, False);
    std::vector<unsigned long> out;
    xf::XErrorTrap trap(d);
    XImage* img = XGetImage(d, dr, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
    if (!img) return out;
    out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) out.push_back(XGetPixel(img, c, r) & 0xffffff);
    XDestroyImage(img);
    return out;
}

// One pixel; (-1, -1, -1) when it cannot be read.
inline Srgb read_rgb(Display* d, Drawable dr, int x, int y) {
    std::vector<unsigned long> p = read_area(d, dr, x, y, 1, 1);
    return p.empty() ? Srgb{-1, -1, -1} : pixel_rgb(p[0]);
}

// Base of X test fixtures: the shared connection, its default screen and a fresh GC per
// test. No reachable server is a failure: these tests only run under with-xvfb.
class XTest : public ::testing::Test {
  protected:
    void SetUp() override {
        display = test_display();
        ASSERT_NE(display, nullptr) << "no X display (run the test under with-xvfb)";
        screen = DefaultScreen(display);
        gc = XCreateGC(display, RootWindow(display, screen), 0, nullptr);
    }
    void TearDown() override {
        for (Window w : windows_) XDestroyWindow(display, w);
        windows_.clear();
        if (gc) XFreeGC(display, gc);
        if (display) XSync(display, False);
    }
    // make_window, destroyed at the end of the test.
    Window window(int x, int y, int w, int h, Srgb background, bool map = true) {
        Window win = make_window(display, x, y, w, h, background, map);
        windows_.push_back(win);
        return win;
    }

    Display* display = nullptr;
    int screen = 0;
    GC gc = nullptr;

  private:
    std::vector<Window> windows_;
};

}  // namespace testsupport

// Prints colours in assertion messages.
inline std::ostream& operator<<(std::ostream& os, Srgb c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
