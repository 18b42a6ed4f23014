// loadlane.exe end to end: what it prints before it opens a window (the bytes the X11 build
// prints, without carriage returns), the themed window in its screenshot, and the window
// driven by clicks and key strokes posted to it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "loadlane_exe_process.h"
#include "png_rgb_read.h"
#include "runtime/options.h"
#include "tests/support/example_run.h"

namespace {

using wintest::LoadlaneExe;
using wintest::lines_of;
using wintest::occurrences;
using wintest::read_file;

// The variables the program reads must not leak in from the environment of the run.
class CleanEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        for (const wchar_t* v :
             {L"FERRULE_THEME", L"FERRULE_RENDER_MODE", L"FERRULE_ROUNDED", L"FERRULE_NO_CACHE"})
            SetEnvironmentVariableW(v, nullptr);
    }
};
const auto* const g_clean_environment = ::testing::AddGlobalTestEnvironment(new CleanEnvironment);

std::string usage() {
    return fr_options_usage(
        "loadlane", "app options: none (GUI app; common options above)",
        {"cpu_user_jiffies", "cpu_system_jiffies", "cpu_idle_jiffies", "cpu_iowait_jiffies"});
}

// The program's output is compared byte for byte with the texts the X11 build's tests
// expect: a console program on Windows must not turn its line feeds into CR LF.
TEST(LoadlaneExe, PrintsWhatTheX11BuildPrints) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--help"}, 0, usage(), ""},
        {{"--version"}, 0, "loadlane 1.0.0\n", ""},
        {{"--bogus"}, 2, "", "error: unknown option --bogus\n" + usage()},
        {{"--geometry", "1x1"},
         2,
         "",
         "error: invalid --geometry '1x1' (want WxH, 200x150..7680x4320)\n" + usage()},
    };
    for (const Case& c : cases) {
        LoadlaneExe exe(c.args);
        ASSERT_TRUE(exe.started());
        EXPECT_EQ(exe.wait_exit(60), c.status) << c.args[0];
        EXPECT_EQ(exe.out(), c.out) << c.args[0];
        EXPECT_EQ(exe.err(), c.err) << c.args[0];
        EXPECT_EQ(exe.out().find('\r'), std::string::npos) << c.args[0];
    }
}

struct Rgb {
    int r, g, b;
};

Rgb pixel(const wintest::RgbImage& im, int x, int y) {
    const unsigned char* p = im.at(x, y);
    return {p[0], p[1], p[2]};
}

::testing::AssertionResult has_colour(const wintest::RgbImage& im, int x, int y, Rgb want) {
    Rgb got = pixel(im, x, y);
    if (got.r == want.r && got.g == want.g && got.b == want.b) return ::testing::AssertionSuccess();
    char text[96];
    std::snprintf(text, sizeof text, "at %d,%d: %02x%02x%02x, expected %02x%02x%02x", x, y, got.r,
                  got.g, got.b, want.r, want.g, want.b);
    return ::testing::AssertionFailure() << text;
}

// Text ink: light pixels on the dark theme, whether GDI drew them blended or not.
int light_pixels(const wintest::RgbImage& im, int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            Rgb p = pixel(im, i, j);
            n += p.r >= 0xa0 && p.g >= 0xa0 && p.b >= 0xa0;
        }
    return n;
}

// The themed window as the screenshot service caught it, with the log written beside it.
TEST(LoadlaneExe, ScreenshotShowsTheThemedWindow) {
    const std::string shot = "loadlane-exe-shots/nord/window.png", log = "loadlane-exe.csv";
    std::remove(shot.c_str());
    std::remove(log.c_str());
    LoadlaneExe exe({"--theme", "nord", "--screenshot", shot, "--logging", log});
    ASSERT_TRUE(exe.started());
    ASSERT_EQ(exe.wait_exit(60), 0) << exe.err();
    EXPECT_EQ(exe.err(), "screenshot written to " + shot + "\n");

    wintest::RgbImage im = wintest::read_png_rgb(shot);
    ASSERT_EQ(im.error, "");
    ASSERT_EQ(im.width, 960);
    ASSERT_EQ(im.height, 680);
    const Rgb bg{0x2e, 0x34, 0x40};
    for (auto p : {std::pair<int, int>{1, 1}, {958, 678}, {950, 650}, {5, 600}, {940, 300}})
        EXPECT_TRUE(has_colour(im, p.first, p.second, bg));

    // Cards are rendered in software: the same pixels as the X11 build draws. Every button
    // has the same gradient from top to bottom, left of its text.
    struct Probe {
        const char* what;
        int x, y;
        Rgb colour;
    } probes[] = {
        {"Refresh, top", 191, 550, {0x46, 0x4d, 0x5c}},
        {"Refresh, middle", 191, 560, {0x41, 0x48, 0x57}},
        {"Refresh, bottom", 191, 572, {0x3b, 0x42, 0x51}},
        {"Stop", 301, 560, {0x41, 0x48, 0x57}},
        {"Show example data", 391, 560, {0x41, 0x48, 0x57}},
        {"Run selftest", 581, 560, {0x41, 0x48, 0x57}},
        {"entry", 110, 560, {0x41, 0x48, 0x57}},
        {"graph card", 22, 200, {0x34, 0x39, 0x45}},
        {"graph card, bottom", 30, 280, {0x2d, 0x32, 0x3e}},
        {"table grid", 25, 520, {0x4c, 0x56, 0x6a}},
        {"table", 930, 525, {0x3b, 0x42, 0x52}},
    };
    for (const Probe& p : probes) EXPECT_TRUE(has_colour(im, p.x, p.y, p.colour)) << p.what;

    struct Area {
        const char* what;
        int x, y, w, h, min_ink;
    } areas[] = {
        {"title", 20, 12, 920, 26, 200},         {"Refresh", 185, 545, 100, 34, 60},
        {"Stop", 295, 545, 80, 34, 30},          {"Show example data", 385, 545, 180, 34, 120},
        {"Run selftest", 575, 545, 165, 34, 80}, {"entry", 105, 545, 60, 34, 20},
    };
    for (const Area& a : areas)
        EXPECT_GE(light_pixels(im, a.x, a.y, a.w, a.h), a.min_ink) << a.what;
    EXPECT_EQ(light_pixels(im, 20, 585, 920, 10), 0) << "between the buttons and the summary";

    // The log in byte mode as well: one sample row at the start, one shutdown row.
    std::string text = read_file(log);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::vector<std::string> rows = lines_of(text);
    ASSERT_EQ(rows.size(), 3u) << text;
    EXPECT_EQ(rows[0],
              "timestamp,app,event,cpu_user_jiffies,cpu_system_jiffies,cpu_idle_jiffies,"
              "cpu_iowait_jiffies");
    EXPECT_NE(rows[1].find(",loadlane,sample,"), std::string::npos) << rows[1];
    EXPECT_EQ(rows[2].substr(20), ",loadlane,shutdown,,,,") << rows[2];
    std::remove(shot.c_str());
    std::remove(log.c_str());
}

// Centres of the controls in the window.
constexpr int kRowY = 562;
constexpr int kEntryX = 120, kSelftestX = 657, kExampleX = 475;

const std::string kFrameEnd = " cores)\n";

// Live sampling reads the kernel's per-processor times, which wine makes of the host's
// /proc/stat. Closing the window returns from main: the exit handler ends the log, although
// the service thread still waits for its next row.
TEST(LoadlaneExe, ClicksAndKeysDriveTheWindow) {
    const std::string log = "loadlane-exe-clicks.csv";
    std::remove(log.c_str());
    LoadlaneExe exe({"--logging", log, "--interval", "0.5"});
    ASSERT_TRUE(exe.started());
    HWND w = exe.window(60);
    ASSERT_NE(w, nullptr) << exe.err();
    ASSERT_TRUE(exe.wait_out(kFrameEnd, 2, 60)) << "live frames, one a second:\n" << exe.out();

    // "601.0" is read as 601 and held at the longest interval, 60 s. The self test's line
    // shows that the keys before it have been handled.
    wintest::post_click(w, kEntryX, kRowY);
    for (UINT vk : {UINT(VK_HOME), UINT('6'), UINT('0')}) wintest::post_key(w, vk);
    wintest::post_click(w, kSelftestX, kRowY);
    ASSERT_TRUE(exe.wait_out("selftest: ok (one per-core frame drawn)\n", 1, 60)) << exe.out();
    std::size_t edited = exe.out().size();
    Sleep(3000);
    EXPECT_EQ(occurrences(exe.out(), kFrameEnd, edited), 0) << "no sample within 3 s of 60 s";

    // Back to "1.0": sampling resumes.
    wintest::post_click(w, kEntryX, kRowY);
    for (UINT vk : {UINT(VK_HOME), UINT(VK_DELETE), UINT(VK_DELETE)}) wintest::post_key(w, vk);
    EXPECT_TRUE(exe.wait_out(kFrameEnd, 1, 60, exe.out().size())) << "sampling again";

    std::size_t before = exe.out().size();
    wintest::post_click(w, kExampleX, kRowY);
    ASSERT_TRUE(exe.wait_out("example: ok", 1, 60, before)) << exe.out();
    std::string out = exe.out();
    std::size_t start = out.find("example: starting", before);
    ASSERT_NE(start, std::string::npos);
    std::string report = out.substr(start, kExampleRun.size());
    EXPECT_EQ(report, kExampleRun);
    EXPECT_EQ(lines_of(report).size(), 17u);

    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(exe.wait_exit(60), 0);
    EXPECT_EQ(exe.err(), "");
    std::vector<std::string> rows = lines_of(read_file(log));
    ASSERT_GE(rows.size(), 3u);
    for (std::size_t i = 1; i + 1 < rows.size(); ++i)
        EXPECT_NE(rows[i].find(",loadlane,sample,"), std::string::npos) << rows[i];
    EXPECT_EQ(rows.back().substr(20), ",loadlane,shutdown,,,,") << rows.back();
    std::remove(log.c_str());
}

BOOL WINAPI ignore_console_event(DWORD) {
    return TRUE;
}

// Ctrl+C in the program's console while it logs: the service thread ends the log and the
// process, with status 0. (Ctrl+Break, which only the console routine turns into a stop
// request, cannot be tested here: wine's GenerateConsoleCtrlEvent fails for it.)
TEST(LoadlaneExe, CtrlCInItsConsoleEndsTheRunWithTheLog) {
    const std::string log = "loadlane-exe-ctrl-c.csv";
    std::remove(log.c_str());
    LoadlaneExe exe({"--logging", log}, CREATE_NEW_CONSOLE);
    ASSERT_TRUE(exe.started());
    ASSERT_NE(exe.window(60), nullptr) << exe.err();
    ASSERT_TRUE(wintest::wait_for([&] { return lines_of(read_file(log)).size() >= 2; }, 60));
    // Control events go to every process of a console: join the program's, and let the
    // event pass by here.
    FreeConsole();
    ASSERT_TRUE(AttachConsole(exe.pid())) << GetLastError();
    SetConsoleCtrlHandler(ignore_console_event, TRUE);
    EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    EXPECT_EQ(exe.wait_exit(60), 0);
    FreeConsole();
    SetConsoleCtrlHandler(ignore_console_event, FALSE);
    std::vector<std::string> rows = lines_of(read_file(log));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.back().substr(20), ",loadlane,shutdown,,,,") << rows.back();
    std::remove(log.c_str());
}

// Asks the window whether the session may end, as Windows does at log-off and shutdown; the
// answer, TRUE, comes back in *answer.
bool query_end_session(HWND w, LPARAM reason, DWORD_PTR* answer) {
    return SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, reason, SMTO_NORMAL, 30000, answer) != 0;
}

// The session's end while the program logs, told to the window (log-off and shutdown send it
// WM_QUERYENDSESSION and then WM_ENDSESSION, after which Windows may end the process at once) or
// to its console handler (closing the console, logging off, shutting down). Each ends the run
// as a stop request does: the log's last row is "shutdown" and the status is 0.
TEST(LoadlaneExe, SessionEndAndConsoleEventsEndTheRunWithTheLog) {
    struct Ending {
        const char* name;
        std::function<void(LoadlaneExe&, HWND)> deliver;
    };
    auto end_session = [](LPARAM reason) {
        return [reason](LoadlaneExe&, HWND w) {
            DWORD_PTR answer = 0;
            EXPECT_TRUE(query_end_session(w, reason, &answer)) << GetLastError();
            EXPECT_EQ(answer, DWORD_PTR(TRUE)) << "the session may end";
            // The process ends before it answers this one.
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(w, WM_ENDSESSION, TRUE, reason, SMTO_NORMAL, 30000, &ignored);
        };
    };
    auto console = [](DWORD event) {
        return [event](LoadlaneExe& exe, HWND) {
            EXPECT_TRUE(exe.send_console_event(event)) << GetLastError();
        };
    };
    const Ending endings[] = {
        {"log-off, to the window", end_session(ENDSESSION_LOGOFF)},
        {"shutdown, to the window", end_session(0)},
        {"console closed", console(CTRL_CLOSE_EVENT)},
        {"log-off, to the console", console(CTRL_LOGOFF_EVENT)},
        {"shutdown, to the console", console(CTRL_SHUTDOWN_EVENT)},
    };
    const std::string log = "loadlane-exe-session.csv";
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        std::remove(log.c_str());
        LoadlaneExe exe({"--logging", log});
        ASSERT_TRUE(exe.started());
        HWND w = exe.window(60);
        ASSERT_NE(w, nullptr) << exe.err();
        ASSERT_TRUE(wintest::wait_for([&] { return lines_of(read_file(log)).size() >= 2; }, 60));
        e.deliver(exe, w);
        EXPECT_EQ(exe.wait_exit(30), 0);
        EXPECT_EQ(exe.err(), "");
        std::vector<std::string> rows = lines_of(read_file(log));
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows.back().substr(20), ",loadlane,shutdown,,,,") << rows.back();
        EXPECT_EQ(occurrences(read_file(log), ",shutdown,"), 1);
    }
    std::remove(log.c_str());
}

// A session end that another program called off (WM_ENDSESSION with FALSE) ends nothing: the
// window goes on until it is closed, and the log gets its one "shutdown" row then.
TEST(LoadlaneExe, ASessionEndCalledOffLeavesTheRunGoing) {
    const std::string log = "loadlane-exe-session-off.csv";
    std::remove(log.c_str());
    LoadlaneExe exe({"--logging", log});
    ASSERT_TRUE(exe.started());
    HWND w = exe.window(60);
    ASSERT_NE(w, nullptr) << exe.err();
    DWORD_PTR answer = 0;
    ASSERT_TRUE(query_end_session(w, ENDSESSION_LOGOFF, &answer));
    EXPECT_EQ(answer, DWORD_PTR(TRUE));
    EXPECT_NE(SendMessageTimeoutW(w, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000,
                                  &answer),
              0);
    EXPECT_EQ(exe.wait_exit(2), -1) << "still running";
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(exe.wait_exit(60), 0);
    std::string text = read_file(log);
    EXPECT_EQ(occurrences(text, ",shutdown,"), 1) << text;
    EXPECT_EQ(lines_of(text).back().substr(20), ",loadlane,shutdown,,,,");
    std::remove(log.c_str());
}

}  // namespace
