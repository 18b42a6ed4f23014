// The loadlane window driven as a user and a window manager drive it: where it opens and
// how big, closing it, the four buttons and the interval entry, pointer motion and
// resizing, the theme's background and repainting after it was covered, in every render
// mode.
#include "support/loadlane_e2e.h"

#include <X11/Xatom.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// The per-core lines of this machine's /proc/stat, as the sampler counts them.
int machine_cores() {
    std::ifstream in("/proc/stat");
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.size() > 3 && line.compare(0, 3, "cpu") == 0 && line[3] != ' ' &&
             line[3] != '\t';
    return n;
}

class WindowE2ETest : public LoadlaneE2ETest {
  protected:
    void start_with(std::vector<std::string> args,
                    std::vector<std::pair<std::string, std::string>> env = {}) {
        LoadlaneProcess::Options o;
        o.args = std::move(args);
        o.env = std::move(env);
        start(o);
    }
    std::vector<unsigned long> pixels() {
        WindowBox b = window_box(display, win);
        return read_area(display, win, 0, 0, b.width, b.height);
    }
};

TEST_F(WindowE2ETest, OpensWhereAndAsLargeAsAskedAndClosesOnWmDelete) {
    const int sw = DisplayWidth(display, screen), sh = DisplayHeight(display, screen);
    struct Case {
        std::vector<std::string> args;
        WindowBox box;
    } cases[] = {
        {{}, {20, 20, 960, 680}},
        {{"--geometry", "800x600"}, {20, 20, 800, 600}},
        {{"--geometry=200x150"}, {20, 20, 200, 150}},
        {{"--geometry", "800x600", "--fullscreen"}, {0, 0, sw - 2, sh - 2}},
    };
    for (const Case& c : cases) {
        std::string name = c.args.empty() ? "no options" : c.args[0];
        ASSERT_NO_FATAL_FAILURE(start_with(c.args)) << name;
        WindowBox b = window_box(display, win);
        EXPECT_EQ(b.x, c.box.x) << name;
        EXPECT_EQ(b.y, c.box.y) << name;
        EXPECT_EQ(b.width, c.box.width) << name;
        EXPECT_EQ(b.height, c.box.height) << name;
        EXPECT_EQ(close_window(), 0) << name;
        EXPECT_EQ(proc->err(), "") << name;
    }
}

TEST_F(WindowE2ETest, ClientMessagesOtherThanWmDeleteAreIgnored) {
    ASSERT_NO_FATAL_FAILURE(start_with({}));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = win;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_TAKE_FOCUS", False));
    XSendEvent(display, win, False, NoEventMask, &e);
    XFlush(display);
    sleep_s(0.5);
    EXPECT_TRUE(proc->running());
    EXPECT_EQ(close_window(), 0);
}

// One run through every control: the example (twice, with a Stop that does nothing in
// between), Refresh back to live data, a shorter interval typed into the entry, the self
// test and the stop report.
TEST_F(WindowE2ETest, ButtonsAndTheIntervalEntryDoWhatTheySay) {
    ASSERT_NO_FATAL_FAILURE(start_with({}));
    const std::string cores = "  (" + std::to_string(machine_cores()) + " cores)\n";
    ASSERT_TRUE(proc->wait_out(cores)) << proc->out();
    // The window follows the samples: the info line counts them.
    std::vector<unsigned long> info = read_area(display, win, 20, 68, 920, 26);
    EXPECT_TRUE(LoadlaneProcess::wait_for(
        [&] { return read_area(display, win, 20, 68, 920, 26) != info; }, 5))
        << "the info line stayed as it was while samples came";

    std::size_t mark = proc->out().size();
    click_at(kExampleAt);
    ASSERT_TRUE(proc->wait_out("example: ok")) << proc->out();
    EXPECT_EQ(out_since(mark), kExampleRun);
    // The example ends live tracking, so Stop has nothing to stop.
    click_at(kStopAt);
    sleep_s(1.3);
    EXPECT_EQ(out_since(mark), kExampleRun);
    click_at(kExampleAt);
    ASSERT_TRUE(proc->wait_out("example: ok", 2)) << proc->out();
    EXPECT_EQ(out_since(mark), kExampleRun + kExampleRun);

    mark = proc->out().size();
    click_at(kRefreshAt);
    ASSERT_TRUE(proc->wait_out(cores, LoadlaneProcess::occurrences(proc->out(), cores) + 1))
        << "Refresh starts live sampling again";

    // 1.0 becomes 0.2: five times as many samples. In 3 s the old interval has room for
    // three at most, the new one for fifteen.
    click_at(kEntryAt);
    key("End BackSpace BackSpace BackSpace");
    type_text("0.2");
    sleep_s(0.3);
    int before = frames(proc->out());
    sleep_s(3);
    EXPECT_GE(frames(proc->out()) - before, 6) << "samples in 3 s at an interval of 0.2 s";

    const std::size_t refreshed = mark;
    mark = proc->out().size();
    click_at(kSelftestAt);
    ASSERT_TRUE(proc->wait_out("selftest: ok (one per-core frame drawn)\n")) << proc->out();
    click_at(kStopAt);
    ASSERT_TRUE(proc->wait_out("loadlane: stopped after ")) << proc->out();
    // Refresh started the count afresh: the example's three samples are not in it, nor is
    // the self test's frame.
    const int live = frames(out_since(refreshed)) - 1;
    EXPECT_EQ(proc->out().find("loadlane: stopped after " + std::to_string(live) + " samples;",
                               refreshed),
              proc->out().rfind("loadlane: stopped after "))
        << out_since(refreshed);
    std::vector<std::string> last = lines_of(proc->out());
    EXPECT_EQ(last.back().rfind("loadlane: stopped after ", 0), 0u);
    EXPECT_NE(last.back().find(" samples; peak all "), std::string::npos) << last.back();
    EXPECT_EQ(last.back().back(), '%');
    EXPECT_EQ(proc->err(), "");
    EXPECT_EQ(close_window(), 0);
}

// A moving pointer keeps the loop busy with events, so no sample is taken until the
// pointer has rested for a whole interval. Resizing changes nothing in the layout.
TEST_F(WindowE2ETest, MotionPostponesSamplingAndResizingKeepsTheLayout) {
    ASSERT_NO_FATAL_FAILURE(start_with({}));
    ASSERT_TRUE(proc->wait_out(" cores)\n")) << proc->out();
    // Counted once the pointer is already moving, so that a sample due just before the
    // motion began is not taken for one during it.
    move_pointer(win, 90, 150);
    int before = frames(proc->out());
    std::string moves = "xdotool";
    for (int i = 0; i < 50; ++i)
        moves += " mousemove --window " + std::to_string(win) + " " + std::to_string(100 + i * 7) +
                 " " + std::to_string(150 + (i % 5) * 10) + " sleep 0.05";
    shell(moves);
    auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(frames(proc->out()), before) << "a sample was taken while the pointer moved";
    ASSERT_TRUE(proc->wait_out(" cores)\n", before + 1, 5));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    EXPECT_GT(waited, 0.7) << "the sample came one interval after the motion stopped";

    const int buttons_x = 185, buttons_y = 545, buttons_w = 555, buttons_h = 34;
    std::vector<unsigned long> row = read_area(display, win, buttons_x, buttons_y, buttons_w, buttons_h);
    shell("xdotool windowsize " + std::to_string(win) + " 1100 800");
    sleep_s(0.5);
    EXPECT_EQ(window_box(display, win).width, 1100);
    EXPECT_EQ(read_rgb(display, win, 1050, 750), (Srgb{255, 255, 255})) << "beyond the layout";
    EXPECT_EQ(read_area(display, win, buttons_x, buttons_y, buttons_w, buttons_h), row);
    shell("xdotool windowsize " + std::to_string(win) + " 400 300");
    sleep_s(0.3);
    shell("xdotool windowsize " + std::to_string(win) + " 960 680");
    sleep_s(0.5);
    EXPECT_EQ(read_area(display, win, buttons_x, buttons_y, buttons_w, buttons_h), row)
        << "the buttons are drawn again where they were";
    before = frames(proc->out());
    EXPECT_TRUE(proc->wait_out(" cores)\n", before + 1, 5)) << "still sampling";
    EXPECT_EQ(close_window(), 0);
}

// The window is filled with the theme's background; labels write in its text colour.
TEST_F(WindowE2ETest, ThemeGivesTheBackgroundAndTheTextColour) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        Srgb bg, fg;
    } cases[] = {
        {{}, {}, {255, 255, 255}, {20, 20, 20}},
        {{"--theme", "nord"}, {}, {0x2e, 0x34, 0x40}, {0xec, 0xef, 0xf4}},
        {{"--theme=solarized-light"}, {}, {0xfd, 0xf6, 0xe3}, {0x58, 0x6e, 0x75}},
        {{}, {{"FERRULE_THEME", "dracula"}}, {0x28, 0x2a, 0x36}, {0xf8, 0xf8, 0xf2}},
        {{"--theme", "github-dark"},
         {{"FERRULE_THEME", "dracula"}},
         {0x0d, 0x11, 0x17},
         {0xe6, 0xed, 0xf3}},
    };
    for (const Case& c : cases) {
        std::string name = c.args.empty() ? "no theme option" : c.args[0] + " " + c.args.back();
        ASSERT_NO_FATAL_FAILURE(start_with(c.args, c.env)) << name;
        for (Point p : {Point{1, 1}, Point{958, 678}, Point{950, 650}, Point{5, 600}})
            EXPECT_EQ(read_rgb(display, win, p.x, p.y), c.bg) << name << " at " << p.x << "," << p.y;
        // The first frame follows the mapping; on a busy machine it can take a while.
        EXPECT_TRUE(LoadlaneProcess::wait_for(
            [&] { return count_color(display, win, c.fg, 20, 12, 920, 26) > 100; }, 5))
            << name << ": title text";
        EXPECT_EQ(close_window(), 0) << name;
    }
}

// Covering part of the window and uncovering it again gives back every pixel, whether
// the scene is repainted from the retained copy, only in the exposed rectangle, or by
// drawing everything again.
TEST_F(WindowE2ETest, UncoveredWindowLooksAsBeforeInEveryRenderMode) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
    } cases[] = {
        {{"--render-mode", "immediate"}, {}},
        {{"--render-mode=dirty"}, {}},
        {{"--render-mode", "retained"}, {}},
        {{"--prerender"}, {}},
        {{}, {{"FERRULE_RENDER_MODE", "dirty"}}},
        {{"--render-mode", "dirty"}, {{"FERRULE_RENDER_MODE", "immediate"}}},
    };
    for (const Case& c : cases) {
        std::string name = c.args.empty() ? "FERRULE_RENDER_MODE" : c.args[0];
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--theme", "nord"});
        ASSERT_NO_FATAL_FAILURE(start_with(args, c.env)) << name;
        // The example data stops the sampling, so nothing changes meanwhile.
        click_at(kExampleAt);
        ASSERT_TRUE(proc->wait_out("example: ok")) << name;
        sleep_s(0.3);
        std::vector<unsigned long> before = pixels();
        WindowBox b = window_box(display, win);
        Window cover = make_window(display, b.x + 180, b.y + 130, 400, 300, Srgb{255, 0, 255});
        sleep_s(0.2);
        XDestroyWindow(display, cover);
        XSync(display, False);
        sleep_s(0.4);
        std::vector<unsigned long> after = pixels();
        ASSERT_EQ(after.size(), before.size()) << name;
        int changed = 0;
        for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
        EXPECT_EQ(changed, 0) << name << ": pixels that differ after the expose";
        EXPECT_EQ(close_window(), 0) << name;
    }
}

// Samples taken while part of the window is covered are not lost when it is uncovered:
// the repaint shows the newest frame there, not the one from before the cover came.
TEST_F(WindowE2ETest, UncoveredPartShowsTheSamplesTakenWhileItWasCovered) {
    for (const char* mode : {"dirty", "retained"}) {
        ASSERT_NO_FATAL_FAILURE(start_with({"--theme", "nord", "--render-mode", mode})) << mode;
        ASSERT_TRUE(proc->wait_out(" cores)\n")) << mode;
        std::vector<unsigned long> info = read_area(display, win, 20, 68, 920, 26);
        WindowBox b = window_box(display, win);
        Window cover = make_window(display, b.x, b.y + 30, 600, 200, Srgb{255, 0, 255});
        int seen = frames(proc->out());
        ASSERT_TRUE(proc->wait_out(" cores)\n", seen + 2, 10)) << mode;
        // Right after a sample: the next one is a whole interval away.
        XDestroyWindow(display, cover);
        XSync(display, False);
        sleep_s(0.2);
        EXPECT_NE(read_area(display, win, 20, 68, 920, 26), info)
            << mode << ": the info line still shows the sample count from before the cover";
        EXPECT_EQ(count_color(display, win, Srgb{255, 0, 255}, 0, 30, 600, 200), 0) << mode;
        EXPECT_EQ(close_window(), 0) << mode;
    }
}

}  // namespace
