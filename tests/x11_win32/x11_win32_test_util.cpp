// Helpers shared by the tests of the Win32 Xlib layer.
#include "x11_win32_test_util.h"

#include <cstdlib>

// The fixture brackets a test with an open and a close of the display, and the free functions work
// on that connection. make_window pairs an X window with its Win32 handle, so that a test can post
// messages to it and collect the results with drain. For drawing, pixel_at and picture both go
// through read_area and so share its handling of a failed read.
void DisplayTest::SetUp() {
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    // True discards events already queued, so a test starts with an empty queue.
    XSync(dpy, True);
}

void DisplayTest::TearDown() { XCloseDisplay(dpy); }

TestWindow make_window(Display* dpy, unsigned int width, unsigned int height,
                       unsigned long background, long event_mask, int x, int y) {
    static int counter = 0;
    std::string title = "x11_win32 test window " + std::to_string(++counter);
    TestWindow w;
    w.id = XCreateSimpleWindow(dpy, RootWindow(dpy, 0), x, y, width, height, 1,
                               BlackPixel(dpy, 0), background);
    // The handle stays null when no window was created.
    if (!w.id) return w;
    XSelectInput(dpy, w.id, event_mask);
    XStoreName(dpy, w.id, title.c_str());
    // Widening char by char is enough because the title is plain ASCII.
    std::wstring wide(title.begin(), title.end());
    w.hwnd = FindWindowW(L"FerruleXWin32", wide.c_str());
    return w;
}

std::vector<XEvent> drain(Display* dpy) {
    std::vector<XEvent> out;
    // XNextEvent would block on an empty queue, so XPending is asked before each call.
    while (XPending(dpy) > 0) {
        XEvent e;
        XNextEvent(dpy, &e);
        out.push_back(e);
    }
    return out;
}

std::vector<XEvent> events_of_type(const std::vector<XEvent>& events, int type) {
    std::vector<XEvent> out;
    for (const XEvent& e : events)
        if (e.type == type) out.push_back(e);
    return out;
}

std::vector<unsigned long> read_area(Display* dpy, Drawable d, int x, int y, int width,
                                     int height) {
    std::vector<unsigned long> out;
    XImage* image = XGetImage(dpy, d, x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return out;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            unsigned int word;
            // Each pixel is taken as four bytes, while rows advance by bytes_per_line, which may
            // include padding.
            memcpy(&word, image->data + row * image->bytes_per_line + col * 4, 4);
            out.push_back(word);
        }
    XDestroyImage(image);
    return out;
}

unsigned long pixel_at(Display* dpy, Drawable d, int x, int y) {
    std::vector<unsigned long> one = read_area(dpy, d, x, y, 1, 1);
    // A failed read gives a marker, since 0 would pass for black.
    return one.empty() ? 0xDEADBEEF : one[0];
}

std::vector<std::string> picture(Display* dpy, Drawable d, int x, int y, int width, int height,
                                 unsigned long ink) {
    std::vector<unsigned long> words = read_area(dpy, d, x, y, width, height);
    std::vector<std::string> rows;
    if (words.empty()) return rows;
    for (int row = 0; row < height; ++row) {
        std::string line;
        for (int col = 0; col < width; ++col) line += words[row * width + col] == ink ? '#' : '.';
        rows.push_back(line);
    }
    return rows;
}

KeyState::KeyState(const std::vector<int>& down, bool caps_lock) {
    BYTE keys[256] = {};
    // The high bit means held and the low bit toggled; codes must lie in 0 to 255.
    for (int vk : down) keys[vk] = 0x80;
    if (caps_lock) keys[VK_CAPITAL] |= 0x01;
    SetKeyboardState(keys);
}

KeyState::~KeyState() {
    BYTE keys[256] = {};
    SetKeyboardState(keys);
}

LPARAM key_lparam(UINT vk, bool extended, bool release, bool alt) {
    // Bit 0 is a repeat count of 1; the scan code starts at bit 16.
    LPARAM lp = 1 | (static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16);
    if (extended) lp |= 1 << 24;
    if (alt) lp |= 1 << 29;
    // Unsigned, because a negative int would sign-extend into a 64-bit LPARAM.
    if (release) lp |= (1u << 30) | (1u << 31);
    return lp;
}
