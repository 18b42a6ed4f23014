// The loadlane binary's unattended services after real runs: the screenshot read back by
// libpng, the CSV log's rows and their timing, the stop signals while a service runs,
// and logs it must refuse without touching them.
#include "support/loadlane_e2e.h"

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/log_checks.h"
#include "support/png_read.h"

namespace {

using namespace testsupport;

constexpr Srgb kNordBg{0x2e, 0x34, 0x40};
constexpr Srgb kNordFg{0xec, 0xef, 0xf4};
const std::string kHeader =
    "timestamp,app,event,cpu_user_jiffies,cpu_system_jiffies,cpu_idle_jiffies,"
    "cpu_iowait_jiffies";

class ServiceE2ETest : public LoadlaneE2ETest {
  protected:
    void start_with(std::vector<std::string> args) {
        LoadlaneProcess::Options o;
        o.args = std::move(args);
        start(o);
    }
};

bool is_timestamp(const std::string& s) {
    int y, mo, d, h, mi, se;
    char z = 0;
    return s.size() == 20 &&
           std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &z) ==
               7 &&
           z == 'Z';
}

bool is_count(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos &&
           (s == "0" || s[0] != '0');
}

// Checks a log written by `runs` runs: the header once, then every run's sample rows and
// its one "shutdown" row; returns the sample rows of each run.
std::vector<int> check_log(const std::string& text, int runs) {
    std::vector<std::vector<std::string>> rows = csv_rows(text);
    std::vector<int> samples;
    EXPECT_FALSE(rows.empty());
    if (rows.empty()) return samples;
    EXPECT_EQ(lines_of(text)[0], kHeader);
    EXPECT_EQ(text.back(), '\n');
    int n = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string>& r = rows[i];
        if (r.size() != 7u) {
            ADD_FAILURE() << "row " << i << " has " << r.size() << " fields";
            continue;
        }
        EXPECT_TRUE(is_timestamp(r[0])) << r[0];
        EXPECT_EQ(r[1], "loadlane");
        if (r[2] == "shutdown") {
            EXPECT_EQ(std::vector<std::string>(r.begin() + 3, r.end()),
                      std::vector<std::string>(4, ""));
            samples.push_back(n);
            n = 0;
            continue;
        }
        EXPECT_EQ(r[2], "sample") << "row " << i;
        for (int k = 3; k < 7; ++k) EXPECT_TRUE(is_count(r[k])) << "row " << i << ": " << r[k];
        ++n;
    }
    EXPECT_EQ(n, 0) << "sample rows after the last shutdown row";
    EXPECT_EQ(static_cast<int>(samples.size()), runs) << text;
    return samples;
}

// The themed window as the screenshot caught it: the theme's background around the
// widgets, text in the theme's colour in the labels and buttons, framed controls.
TEST_F(ServiceE2ETest, ScreenshotShowsTheThemedWindowAndEndsTheRunWithItsLog) {
    std::string shot = scratch / "shots/run1/win.png", log = scratch / "cpu.csv";
    ASSERT_NO_FATAL_FAILURE(start_with({"--theme", "nord", "--screenshot", shot, "--logging", log}));
    EXPECT_EQ(proc->wait_exit(10), 0) << proc->err();
    EXPECT_EQ(proc->err(), "screenshot written to " + shot + "\n");

    RgbImage im = read_png(shot);
    ASSERT_EQ(im.width, 960);
    ASSERT_EQ(im.height, 680);
    for (Point p : {Point{1, 1}, Point{958, 678}, Point{950, 650}, Point{5, 600}})
        EXPECT_EQ(im.at(p.x, p.y), kNordBg) << p.x << "," << p.y;
    struct Area {
        const char* what;
        int x, y, w, h;
        int min_text;  // pixels of the theme's text colour
    } areas[] = {
        {"title", 20, 12, 920, 26, 100},    {"status line", 20, 40, 920, 26, 50},
        {"interval caption", 20, 545, 85, 34, 30}, {"entry", 105, 545, 60, 34, 10},
        {"Refresh", 185, 545, 100, 34, 30}, {"Stop", 295, 545, 80, 34, 20},
        {"Show example data", 385, 545, 180, 34, 60}, {"Run selftest", 575, 545, 165, 34, 50},
        {"table", 20, 300, 920, 230, 30},
    };
    for (const Area& a : areas) {
        EXPECT_GE(im.count(kNordFg, a.x, a.y, a.w, a.h), a.min_text) << a.what;
    }
    // The controls are framed: their inside is not the bare background.
    for (const Area& a : areas) {
        if (a.y != 545 || a.x < 100) continue;
        EXPECT_NE(im.at(a.x + a.w / 2, a.y + 3), kNordBg) << a.what;
    }
    EXPECT_LT(im.count(kNordBg, 20, 100, 920, 190), 920 * 190) << "graph";

    // One sample row at the start, then the shutdown: the screenshot ended the run well
    // before the next row was due after 5 s.
    EXPECT_EQ(check_log(read_file(log), 1), std::vector<int>{1});
}

TEST_F(ServiceE2ETest, ScreenshotSizeQuietAndFailure) {
    std::string shot = scratch / "small.png";
    ASSERT_NO_FATAL_FAILURE(start_with({"--quiet", "--geometry", "800x600", "--screenshot", shot}));
    EXPECT_EQ(proc->wait_exit(10), 0);
    EXPECT_EQ(proc->err(), "") << "--quiet keeps the confirmation back";
    RgbImage im = read_png(shot);
    EXPECT_EQ(im.width, 800);
    EXPECT_EQ(im.height, 600);
    EXPECT_EQ(im.at(1, 1), (Srgb{255, 255, 255})) << "no theme: white";

    // A path under a regular file cannot be written; --quiet does not hide the error.
    ASSERT_TRUE(write_file(scratch / "file", "x"));
    std::string bad = scratch / "file/shot.png";
    ASSERT_NO_FATAL_FAILURE(start_with({"--quiet", "--screenshot", bad}));
    EXPECT_EQ(proc->wait_exit(10), 1);
    EXPECT_EQ(proc->err(), "error: cannot write screenshot " + bad + "\n");
    EXPECT_EQ(read_file(scratch / "file"), "x");
}

TEST_F(ServiceE2ETest, LogRowsEveryIntervalThenOneShutdownRowWhenTheWindowCloses) {
    std::string log = scratch / "logs/2024/cpu.csv";
    auto spawned = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(start_with({"--logging", log, "--interval", "0.5"}));
    sleep_s(2.2 - 0.3);  // start() already waited 0.3 s after the window appeared
    EXPECT_EQ(close_window(), 0);
    double lived = std::chrono::duration<double>(std::chrono::steady_clock::now() - spawned).count();
    std::string text = read_file(log);
    std::vector<int> samples = check_log(text, 1);
    ASSERT_EQ(samples.size(), 1u);
    // Rows at 0, 0.5, 1.0, 1.5 and 2.0 s: the logger ran 2.2 s at least, since its
    // thread starts before the window appears. A slow start or close on a busy machine
    // adds rows, but never more than the whole life of the process had room for.
    EXPECT_GE(samples[0], 5) << text;
    EXPECT_LE(samples[0], static_cast<int>(lived / 0.5) + 1) << text << "in " << lived << " s";
}

TEST_F(ServiceE2ETest, SigintAndSigtermWhileLoggingEndWithAShutdownRow) {
    std::string log = scratch / "cpu.csv";
    for (int sig : {SIGINT, SIGTERM}) {
        ASSERT_NO_FATAL_FAILURE(start_with({"--logging", log, "--interval", "0.2"}));
        kill(proc->pid(), sig);
        EXPECT_EQ(proc->wait_exit(5), 0) << "signal " << sig;
    }
    // Both runs appended to the same file, each ended by its own shutdown row.
    std::vector<int> samples = check_log(read_file(log), 2);
    for (int n : samples) EXPECT_GE(n, 1);
}

// Instances started together on a new log, as `for i in 1 2; do loadlane --logging r.csv &
// done` starts them: one header, whole rows, every run closed by its "shutdown" row.
TEST_F(ServiceE2ETest, InstancesStartedTogetherShareOneLog) {
    constexpr int kInstances = 6, kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string log = scratch / ("shared" + std::to_string(round) + ".csv");
        LoadlaneProcess::Options o;
        o.args = {"--logging", log, "--interval", "0.1"};
        std::vector<std::unique_ptr<LoadlaneProcess>> runs;
        for (int i = 0; i < kInstances; ++i) runs.push_back(std::make_unique<LoadlaneProcess>(o));
        // Every instance has written rows once the log holds a row per instance and more.
        ASSERT_TRUE(LoadlaneProcess::wait_for(
            [&] {
                return LoadlaneProcess::occurrences(read_file(log), ",sample,") >= 2 * kInstances;
            },
            30))
            << read_file(log);
        for (auto& r : runs) kill(r->pid(), SIGTERM);
        for (auto& r : runs) EXPECT_EQ(r->wait_exit(10), 0) << r->err();
        const std::string text = read_file(log);
        EXPECT_EQ(LoadlaneProcess::occurrences(text, kHeader + "\n"), 1) << text;
        LogShape shape = log_shape(text);
        EXPECT_EQ(shape.fault, "") << text;
        EXPECT_EQ(LoadlaneProcess::occurrences(text, ",shutdown,"), kInstances) << text;
    }
}

TEST_F(ServiceE2ETest, WithoutAServiceSigintHasItsDefaultEffect) {
    ASSERT_NO_FATAL_FAILURE(start_with({}));
    kill(proc->pid(), SIGINT);
    EXPECT_EQ(proc->wait_exit(5), -1);
    EXPECT_EQ(proc->term_signal(), SIGINT);
}

// Logs that cannot be used end the start with status 2, before any window, and are left
// exactly as they were.
TEST(ServiceE2E, UnusableLogsAreRefusedUntouched) {
    ScratchDir scratch;
    ASSERT_TRUE(write_file(scratch / "foreign.csv", "time,host,load\r\n1,a,2\n"));
    ASSERT_TRUE(write_file(scratch / "file", "plain"));
    struct Case {
        std::string path, message;
    } cases[] = {
        {scratch / "foreign.csv",
         "logging file " + scratch / "foreign.csv" +
             " exists with different header 'time,host,load', expected '" + kHeader +
             "'; refusing to append/truncate"},
        {scratch / "file/cpu.csv",
         "cannot open logging file " + scratch / "file/cpu.csv" + ": Not a directory"},
    };
    for (const Case& c : cases) {
        RunOptions o;
        o.unset_env = {"FERRULE_THEME"};
        RunResult r = run_program({LOADLANE_BIN, "--logging", c.path}, o);
        EXPECT_EQ(r.status, 2) << c.path;
        EXPECT_EQ(r.err, "error: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(read_file(scratch / "foreign.csv"), "time,host,load\r\n1,a,2\n");
    EXPECT_EQ(read_file(scratch / "file"), "plain");
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"file", "foreign.csv"}));
}

}  // namespace
