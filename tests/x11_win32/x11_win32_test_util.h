// Helpers shared by the tests of the Win32 Xlib layer: a display per test, real windows with their
// Win32 handles, the event queue drained, back stores read back, keyboard state set.
#pragma once

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Every test opens the display afresh and closes it afterwards, so drawable ids start at 1 again
// (root 1, then 2, 3, ...). Atoms, key records and serials carry over from test to test.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    Display* dpy = nullptr;
};

struct TestWindow {
    Window id = 0;
    HWND hwnd = nullptr;
};

// A hidden top-level window with the given client size and background. The default place is away
// from the pointer (Xvfb keeps it at the screen centre), so that no stray WM_MOUSEMOVE arrives;
// a second window goes beside the first so that hiding it exposes nothing. Its Win32 handle is
// found by a unique title set with XStoreName.
TestWindow make_window(Display* dpy, unsigned int width, unsigned int height,
                       unsigned long background, long event_mask, int x = 20, int y = 20);

// Every queued event, oldest first, after the Win32 queue has been drained.
std::vector<XEvent> drain(Display* dpy);
std::vector<XEvent> events_of_type(const std::vector<XEvent>& events, int type);

// Back-store words through XGetImage, row by row.
std::vector<unsigned long> read_area(Display* dpy, Drawable d, int x, int y, int width,
                                     int height);
unsigned long pixel_at(Display* dpy, Drawable d, int x, int y);

// An area as rows of '#' (the pixel equals ink) and '.' (anything else), one string per row, for
// exact pictures in expectations.
std::vector<std::string> picture(Display* dpy, Drawable d, int x, int y, int width, int height,
                                 unsigned long ink);

// Sets the thread's keyboard state (keys held and the Caps Lock toggle) for one scope and clears it
// afterwards. Posted key messages do not change the key state, so the tests set it themselves.
class KeyState {
public:
    explicit KeyState(const std::vector<int>& down, bool caps_lock = false);
    ~KeyState();
};

// The lParam of a key message with its scan code, extended flag and, for Alt combinations, the
// context bit 29; releases carry the previous-state and transition bits 30 and 31.
LPARAM key_lparam(UINT vk, bool extended, bool release, bool alt = false);
