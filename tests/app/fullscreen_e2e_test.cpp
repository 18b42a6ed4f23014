// --fullscreen with and without a window manager. The window asks for the fullscreen
// state before it is mapped; a manager that knows the state (openbox here) grants it and
// makes the window cover the screen, and without one the window is made as large as the
// screen itself.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <memory>
#include <string>
#include <vector>

#include "support/loadlane_process.h"
#include "support/window_manager.h"
#include "support/x_properties.h"
#include "support/x_test_support.h"

namespace {

using namespace testsupport;

// Generous for a slow machine: these are deadlines, not expectations.
constexpr double kDeadline = 60;

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Box& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << b.width << "x" << b.height << "+" << b.x << "+" << b.y;
}

// The window with its border, in root coordinates, wherever it sits in the tree: under a
// window manager it is inside the manager's frame.
Box outer_box(Display* d, Window w) {
    Window root = 0, child = 0;
    int x = 0, y = 0, rx = 0, ry = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    xf::XErrorTrap trap(d);
    if (!XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(d, w, root, 0, 0, &rx, &ry, &child))
        return Box{};
    const int b = int(border);
    return Box{rx - b, ry - b, int(width) + 2 * b, int(height) + 2 * b};
}

// The viewable window whose _NET_WM_PID is pid, searched through the whole tree; 0 if
// there is none yet.
Window window_of(Display* d, Window under, pid_t pid) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    xf::XErrorTrap trap(d);  // windows may go while they are looked at
    if (!XQueryTree(d, under, &root, &parent, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        const Property p = read_property(d, kids[i], "_NET_WM_PID");
        XWindowAttributes a{};
        if (p.longs.size() == 1 && p.longs[0] == unsigned(pid) &&
            XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable)
            found = kids[i];
        else
            found = window_of(d, kids[i], pid);
    }
    if (kids) XFree(kids);
    return found;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

class FullscreenE2ETest : public XTest {
  protected:
    void start_fullscreen() {
        LoadlaneProcess::Options o;
        o.args = {"--fullscreen"};
        proc = std::make_unique<LoadlaneProcess>(o);
        LoadlaneProcess::wait_for(
            [&] { return (win = window_of(display, DefaultRootWindow(display), proc->pid())); },
            kDeadline);
        ASSERT_NE(win, 0u) << "no loadlane window; stderr: " << proc->err();
    }
    Box screen_box() const {
        return Box{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    }
    std::vector<std::string> state() const {
        return atom_names(display, read_property(display, win, "_NET_WM_STATE"));
    }
    bool managed() const {
        const Property clients =
            read_property(display, DefaultRootWindow(display), "_NET_CLIENT_LIST");
        for (unsigned long w : clients.longs)
            if (w == win) return true;
        return false;
    }
    int close_window() {
        send_wm_delete(display, win);
        return proc->wait_exit(kDeadline);
    }

    std::unique_ptr<LoadlaneProcess> proc;
    Window win = 0;
};

// Nobody grants the state, so the window is made the screen's size, border included, at
// the screen's corner; the wish stays on the window for a manager that comes later.
TEST_F(FullscreenE2ETest, WithoutAWindowManagerTheWindowIsTheScreensSize) {
    ASSERT_NO_FATAL_FAILURE(start_fullscreen());
    EXPECT_EQ(outer_box(display, win), screen_box());
    EXPECT_EQ(state(), std::vector<std::string>{"_NET_WM_STATE_FULLSCREEN"});
    EXPECT_EQ(close_window(), 0);
    EXPECT_EQ(proc->err(), "");
}

// openbox manages the window, puts the fullscreen state into its _NET_WM_STATE and gives
// it the whole screen, without a frame around it.
TEST_F(FullscreenE2ETest, OpenboxGrantsTheFullscreenStateAndTheWholeScreen) {
    if (Openbox::program().empty())
        GTEST_SKIP() << "openbox is not installed (the Debian package openbox)";
    Openbox wm;
    ASSERT_TRUE(wm.wait_ready(display, kDeadline))
        << "openbox did not take the screen; it said: " << wm.err();
    ASSERT_NO_FATAL_FAILURE(start_fullscreen());
    // The manager's work takes its time: wait for all of it, then say what is missing.
    wm.wait_for(
        display,
        [&] {
            return managed() && holds(state(), "_NET_WM_STATE_FULLSCREEN") &&
                   outer_box(display, win) == screen_box();
        },
        kDeadline);
    EXPECT_TRUE(managed()) << "not in openbox's _NET_CLIENT_LIST";
    EXPECT_TRUE(holds(state(), "_NET_WM_STATE_FULLSCREEN"));
    EXPECT_EQ(outer_box(display, win), screen_box());
    const Property extents = read_property(display, win, "_NET_FRAME_EXTENTS");
    EXPECT_EQ(extents.longs, (std::vector<unsigned long>{0, 0, 0, 0})) << "a frame around it";
    EXPECT_EQ(close_window(), 0) << "stderr: " << proc->err();
}

}  // namespace
