// What the loadlane window tells its desktop, read back from the real binary as a window
// manager reads it: the test holds the root window's SubstructureRedirect, as a window
// manager does, so the window's map request comes to the test, which reads everything
// then, where a window manager decides how to manage the window, and only then maps it.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/desktop_properties.h"
#include "support/loadlane_e2e.h"
#include "support/x_properties.h"

namespace {

using namespace testsupport;

constexpr const char* kTitle = "loadlane - toolbench";

std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

// A format-32 property's items as xprop prints them: numbers, or for ATOM the names,
// separated by ", ".
std::string shown(Display* d, const Property& p) {
    if (p.format == 8) return p.bytes;
    std::string out;
    for (unsigned long v : p.longs) {
        if (!out.empty()) out += ", ";
        out += p.type == "ATOM" ? atom_name(d, static_cast<Atom>(v)) : std::to_string(v);
    }
    return out;
}

// Where a _NET_WM_ICON value first departs from icons of the given sizes, each its width,
// its height and then icon_argb's pixels; empty when it does not.
std::string icon_mismatch(const std::vector<unsigned long>& value, const std::vector<int>& sizes) {
    std::size_t at = 0;
    for (int size : sizes) {
        const std::string icon = std::to_string(size) + " px icon";
        if (value.size() < at + 2) return "ends before the " + icon;
        if (value[at] != unsigned(size) || value[at + 1] != unsigned(size))
            return "the " + icon + " is " + std::to_string(value[at]) + " x " +
                   std::to_string(value[at + 1]);
        at += 2;
        const std::vector<uint32_t> pixels = icon_argb(size);
        if (value.size() < at + pixels.size()) return "the " + icon + " is cut short";
        for (std::size_t i = 0; i < pixels.size(); ++i)
            if (value[at + i] != pixels[i])
                return "the " + icon + " differs at pixel " + std::to_string(i);
        at += pixels.size();
    }
    return value.size() == at ? "" : std::to_string(value.size() - at) + " items after the icons";
}

// The position and size flags of WM_NORMAL_HINTS by name, "PPosition|USSize".
std::string size_flags(long flags) {
    const struct {
        long flag;
        const char* name;
    } names[] = {
        {USPosition, "USPosition"}, {USSize, "USSize"}, {PPosition, "PPosition"}, {PSize, "PSize"}};
    std::string out;
    for (const auto& n : names)
        if (flags & n.flag) out += (out.empty() ? "" : "|") + std::string(n.name);
    return out;
}

class DesktopPropertiesE2ETest : public XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        if (HasFatalFailure()) return;
        xf::XErrorTrap trap(display);
        XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
        XSync(display, False);
        ASSERT_EQ(trap.error_code, 0) << "another client manages the screen";
    }
    void TearDown() override {
        XSelectInput(display, DefaultRootWindow(display), NoEventMask);
        XSync(display, True);  // no map requests left for the next test
        XTest::TearDown();
    }

    // Starts the binary and waits for its map request; the window asking, 0 if none came.
    Window start(const std::vector<std::string>& args) {
        LoadlaneProcess::Options o;
        o.args = args;
        proc = std::make_unique<LoadlaneProcess>(o);
        XEvent ev{};
        const bool asked = LoadlaneProcess::wait_for(
            [&] { return XCheckTypedEvent(display, MapRequest, &ev) == True; }, 30);
        return asked ? ev.xmaprequest.window : 0;
    }
    // Maps the window as a window manager lets it be, then closes it; the exit status.
    int map_and_close(Window w) {
        XMapWindow(display, w);
        XSync(display, False);
        send_wm_delete(display, w);
        return proc->wait_exit(30);
    }

    std::unique_ptr<LoadlaneProcess> proc;
};

TEST_F(DesktopPropertiesE2ETest, ClassNamesMachinePidHintsAndIconAreThereAtTheMapRequest) {
    const Window w = start({});
    ASSERT_NE(w, 0u) << "no map request; stderr: " << proc->err();
    const std::string host = host_name();
    ASSERT_FALSE(host.empty());
    struct Expected {
        const char* name;
        const char* type;
        int format;
        std::string value;  // as shown()
    } expected[] = {
        {"WM_CLASS", "STRING", 8, std::string("loadlane\0Loadlane\0", 18)},
        {"WM_NAME", "STRING", 8, kTitle},
        {"_NET_WM_NAME", "UTF8_STRING", 8, kTitle},
        {"WM_CLIENT_MACHINE", "STRING", 8, host},
        {"_NET_WM_PID", "CARDINAL", 32, std::to_string(proc->pid())},
        {"WM_PROTOCOLS", "ATOM", 32, "WM_DELETE_WINDOW"},
        {"_NET_WM_STATE", "", 0, ""},  // only with --fullscreen
    };
    for (const Expected& e : expected) {
        const Property p = read_property(display, w, e.name);
        EXPECT_EQ(p.type, e.type) << e.name;
        EXPECT_EQ(p.format, e.format) << e.name;
        EXPECT_EQ(shown(display, p), e.value) << e.name;
    }

    // The window manager gives it the focus, in the normal (not iconic) state.
    XWMHints* hints = XGetWMHints(display, w);
    ASSERT_NE(hints, nullptr) << "no WM_HINTS";
    EXPECT_EQ(hints->flags & (InputHint | StateHint), InputHint | StateHint);
    EXPECT_EQ(hints->input, True);
    EXPECT_EQ(hints->initial_state, NormalState);
    XFree(hints);

    const Property icon = read_property(display, w, "_NET_WM_ICON");
    EXPECT_EQ(icon.type, "CARDINAL");
    EXPECT_EQ(icon.format, 32);
    EXPECT_EQ(icon_mismatch(icon.longs, {16, 32, 48}), "");

    EXPECT_EQ(map_and_close(w), 0);
    EXPECT_EQ(proc->err(), "");
}

// The size hints say the window's own position and size; the size is the user's only when
// --geometry gave it, and never with --fullscreen, which asks for the fullscreen state
// instead. No option gives a position, so it is never the user's.
TEST_F(DesktopPropertiesE2ETest, SizeHintsAndStateFollowTheOptions) {
    const int sw = DisplayWidth(display, screen), sh = DisplayHeight(display, screen);
    const WindowBox full{0, 0, sw - 2, sh - 2};  // with its border, as large as the screen
    struct Case {
        std::vector<std::string> args;
        WindowBox box;
        long size_flag;
        std::string state;
    } cases[] = {
        {{}, {20, 20, 960, 680}, PSize, ""},
        {{"--geometry", "800x600"}, {20, 20, 800, 600}, USSize, ""},
        {{"--geometry=200x150"}, {20, 20, 200, 150}, USSize, ""},
        {{"--fullscreen"}, full, PSize, "_NET_WM_STATE_FULLSCREEN"},
        {{"--geometry", "800x600", "--fullscreen"}, full, PSize, "_NET_WM_STATE_FULLSCREEN"},
    };
    for (const Case& c : cases) {
        std::string name = "no options";
        if (!c.args.empty()) name = c.args[0] + (c.args.size() > 2 ? " ... " + c.args.back() : "");
        const Window w = start(c.args);
        ASSERT_NE(w, 0u) << name << ": no map request; stderr: " << proc->err();

        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(display, w, &hints, &supplied)) << name;
        EXPECT_EQ(size_flags(hints.flags), size_flags(PPosition | c.size_flag)) << name;
        const struct {
            const char* what;
            WindowBox box;
        } boxes[] = {{"hints", {hints.x, hints.y, hints.width, hints.height}},
                     {"window", window_box(display, w)}};
        for (const auto& b : boxes) {
            EXPECT_EQ(b.box.x, c.box.x) << name << ": " << b.what;
            EXPECT_EQ(b.box.y, c.box.y) << name << ": " << b.what;
            EXPECT_EQ(b.box.width, c.box.width) << name << ": " << b.what;
            EXPECT_EQ(b.box.height, c.box.height) << name << ": " << b.what;
        }

        const Property state = read_property(display, w, "_NET_WM_STATE");
        EXPECT_EQ(state.type, c.state.empty() ? "" : "ATOM") << name;
        EXPECT_EQ(shown(display, state), c.state) << name;

        EXPECT_EQ(map_and_close(w), 0) << name;
    }
}

}  // namespace
