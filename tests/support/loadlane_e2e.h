// What the end-to-end tests of the loadlane binary share: a fixture that starts it on the
// test's X server and finds its window, where its controls are, fake /proc/stat texts,
// frames counted in its output and CSV logs split into fields.
#pragma once

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <X11/Xlib.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/loadlane_process.h"
#include "support/scratch_files.h"
#include "support/x_test_support.h"

namespace testsupport {

// Centres of the controls, in window coordinates; the layout is fixed.
struct Point {
    int x, y;
};
constexpr Point kEntryAt{135, 562};
constexpr Point kRefreshAt{235, 562};
constexpr Point kStopAt{335, 562};
constexpr Point kExampleAt{475, 562};
constexpr Point kSelftestAt{657, 562};

// --- Fake /proc/stat

// The counters of one core that the sampler and the log read; the rest stay 0.
struct CoreTimes {
    unsigned long long user, system, idle, iowait;
};

// A /proc/stat text: the machine line (the sums, as the kernel writes it), one line per
// core, and the other lines the kernel puts after them.
inline std::string stat_text(const std::vector<CoreTimes>& cores) {
    CoreTimes all{0, 0, 0, 0};
    for (const CoreTimes& c : cores) {
        all.user += c.user;
        all.system += c.system;
        all.idle += c.idle;
        all.iowait += c.iowait;
    }
    auto line = [](const std::string& name, const CoreTimes& c) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s %llu 0 %llu %llu %llu 0 0 0 0 0\n", name.c_str(),
                      c.user, c.system, c.idle, c.iowait);
        return std::string(buf);
    };
    std::string text = line("cpu ", all);
    for (std::size_t i = 0; i < cores.size(); ++i) text += line("cpu" + std::to_string(i), cores[i]);
    return text + "intr 12345 0 0\nctxt 67890\nbtime 1700000000\nprocesses 4242\n";
}

// --- Output

// Sample frames (and self-test frames) printed so far: each ends with its core count.
inline int frames(const std::string& out) { return LoadlaneProcess::occurrences(out, " cores)\n"); }

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The fields of every line, empty fields kept ("a,b,,," has five).
inline std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : lines_of(text)) {
        std::vector<std::string> fields(1);
        for (char c : line) {
            if (c == ',')
                fields.emplace_back();
            else
                fields.back() += c;
        }
        rows.push_back(fields);
    }
    return rows;
}

// --- The running program

struct WindowBox {
    int x, y, width, height;
};

inline WindowBox window_box(Display* d, Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    return {a.x, a.y, a.width, a.height};
}

// Pixels of `w` that are exactly `color`, in an area of window coordinates.
inline int count_color(Display* d, Window w, Srgb color, int x, int y, int width, int height) {
    int n = 0;
    for (unsigned long p : read_area(d, w, x, y, width, height)) n += pixel_rgb(p) == color;
    return n;
}

// A test that runs the real binary: start() launches it and waits for its window, the
// helpers drive it, and whatever is still running at the end is killed.
class LoadlaneE2ETest : public XTest {
  protected:
    void start(const LoadlaneProcess::Options& o) {
        proc = std::make_unique<LoadlaneProcess>(o);
        win = proc->find_window(display);
        ASSERT_NE(win, 0u) << "no loadlane window; stderr: " << proc->err();
        // The window is mapped before the widgets exist; their first drawing follows.
        sleep_s(0.3);
    }
    void click_at(Point p, int button = 1) { click(win, p.x, p.y, button); }

    // Closes the window as a window manager does; the exit status.
    int close_window() {
        send_wm_delete(display, win);
        return proc->wait_exit(10);
    }

    // Output that arrives from now on.
    std::string out_since(std::size_t mark) { return proc->out().substr(mark); }

    std::unique_ptr<LoadlaneProcess> proc;
    Window win = 0;
    ScratchDir scratch;
};

}  // namespace testsupport
