// The loadlane binary under faults it must survive: /proc/stat vanishing, emptied, growing,
// shrinking and filled with long, numerous or non-numeric lines mid-run; the X server
// killed while logging; logs and screenshots aimed at read-only, full and uncreatable
// places; a window larger than the screen and moved partly off it; and stop signals at
// random moments of a log. Mount faults are made in private mount namespaces.
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/loadlane_process.h"
#include "support/log_checks.h"
#include "support/own_xvfb.h"
#include "support/scratch_files.h"
#include "support/x_test_support.h"

namespace {

using namespace testsupport;

constexpr int kRefreshX = 235, kButtonsY = 562;
// Generous limits that only a hung program reaches: waits end as soon as their condition
// holds, and a loaded machine may start, draw and sample slowly.
constexpr double kFrameWait = 30;
constexpr double kStartWait = 60;

bool may_mount() {
    return can_fake_proc_stat();
}
#define SKIP_WITHOUT_MOUNTS()                                                                 \
    if (!may_mount())                                                                         \
    GTEST_SKIP() << "needs a private mount namespace (unshare -m, as root) to fake the file " \
                    "system"

// A /proc/stat text of `cores` per-core lines whose counters all grow with `step`, the
// machine line first and the kernel's other lines after them. Every core is 50 % busy
// between two steps.
std::string stat_of(int cores, unsigned step, const std::string& core_tail = "") {
    std::string t = "cpu  " + std::to_string(cores * step) + " 0 0 " +
                    std::to_string(cores * step) + " 0 0 0 0 0 0\n";
    for (int i = 0; i < cores; ++i)
        t += "cpu" + std::to_string(i) + " " + std::to_string(step) + " 0 0 " +
             std::to_string(step) + " 0 0 0 0 0 0" + core_tail + "\n";
    return t + "intr 1 2 3\nctxt 4\nbtime 5\nprocesses 6\n";
}

std::string cores_line(int n) {
    return "(" + std::to_string(n) + " cores)\n";
}

class FaultE2ETest : public XTest {
  protected:
    void start(LoadlaneProcess::Options o) {
        proc = std::make_unique<LoadlaneProcess>(o);
        win = proc->find_window(display, kStartWait);
        ASSERT_NE(win, 0u) << "no loadlane window; stderr: " << proc->err();
    }
    bool frames_with(int cores, int count = 1) {
        return proc->wait_out(cores_line(cores), count, kFrameWait);
    }
    int frames_of(int cores) {
        return LoadlaneProcess::occurrences(proc->out(), cores_line(cores));
    }
    // Runs a mount command inside the program's own mount namespace.
    int in_its_namespace(const std::string& cmd) {
        return shell("nsenter -t " + std::to_string(proc->pid()) + " -m " + cmd);
    }
    int close_window() {
        send_wm_delete(display, win);
        return proc->wait_exit(kStartWait);
    }

    std::unique_ptr<LoadlaneProcess> proc;
    Window win = 0;
    ScratchDir scratch;
};

// Each phase rewrites the file (or hides it), optionally presses Refresh, and waits for
// the line that shows the sampler's answer. The window stays up throughout.
TEST_F(FaultE2ETest, ProcStatChangingUnderARunningWindow) {
    SKIP_WITHOUT_MOUNTS();
    const std::string fixture = scratch / "stat";
    ASSERT_TRUE(write_file(fixture, stat_of(4, 100)));
    LoadlaneProcess::Options o;
    o.fake_stat = fixture;
    ASSERT_NO_FATAL_FAILURE(start(o));
    ASSERT_TRUE(frames_with(4)) << proc->out();

    const std::string long_tail(10000 - 40, ' ');
    struct Phase {
        const char* what;
        std::string text;  // the new file; empty: the file is hidden
        bool refresh;
        std::string expect;  // the next line to appear on standard output
    } phases[] = {
        {"more cores than at the start", stat_of(8, 200), false, cores_line(4)},
        {"1000 per-core lines after Refresh", stat_of(1000, 300), true, cores_line(256)},
        {"lines of 10000 characters", stat_of(4, 400, long_tail), true, cores_line(4)},
        {"a per-core line of 10000 non-numeric characters",
         "cpu0 " + std::string(10000, 'x') + "\n" + stat_of(3, 500), true, cores_line(3)},
        {"non-numeric counters", "cpu  1 2 3 4\ncpu0 a b c d\ncpu1 1 2 x 4\nintr 1\n", false,
         "loadlane: cannot read /proc/stat; stopping\n"},
        {"non-numeric counters at Refresh", "cpu0 one two three four\n", true,
         "loadlane: /proc/stat unreadable; nothing to graph\n"},
        {"readable again", stat_of(2, 600), true, cores_line(2)},
        {"emptied", "", false, "loadlane: cannot read /proc/stat; stopping\n"},
    };
    for (const Phase& p : phases) {
        SCOPED_TRACE(p.what);
        std::size_t mark = proc->out().size();
        ASSERT_TRUE(write_file(fixture, p.text));
        if (p.refresh) click(win, kRefreshX, kButtonsY);
        ASSERT_TRUE(LoadlaneProcess::wait_for(
            [&] { return proc->out().find(p.expect, mark) != std::string::npos; }, kFrameWait))
            << proc->out().substr(mark);
        EXPECT_TRUE(proc->running());
    }

    // The file vanishes: /proc itself is covered by an empty file system, then uncovered.
    ASSERT_TRUE(write_file(fixture, stat_of(4, 700)));
    click(win, kRefreshX, kButtonsY);
    ASSERT_TRUE(frames_with(4, frames_of(4) + 1)) << proc->out();
    ASSERT_EQ(in_its_namespace("mount -t tmpfs none /proc"), 0);
    ASSERT_TRUE(proc->wait_out("loadlane: cannot read /proc/stat; stopping\n", 2, kFrameWait))
        << proc->out();
    click(win, kRefreshX, kButtonsY);
    ASSERT_TRUE(
        proc->wait_out("loadlane: /proc/stat unreadable; nothing to graph\n", 2, kFrameWait))
        << proc->out();
    ASSERT_EQ(in_its_namespace("umount /proc"), 0);
    int before = frames_of(4);
    click(win, kRefreshX, kButtonsY);
    ASSERT_TRUE(frames_with(4, before + 1)) << proc->out();

    // The 1000 lines were the only cores not shown, said once.
    EXPECT_EQ(proc->err(), "loadlane: 744 of 1000 cores not shown: at most 256 are shown\n");
    EXPECT_EQ(close_window(), 0);
}

TEST(FaultE2E, XServerKilledWhileLoggingEndsWithAMessageAndTheShutdownRow) {
    OwnXvfb x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    ASSERT_TRUE(LoadlaneProcess::wait_for([&] { return x.accepts_clients(); }, kStartWait))
        << "no connection to " << x.display;
    ScratchDir scratch;
    std::string log = scratch / "cpu.csv";
    LoadlaneProcess::Options o;
    o.args = {"--logging", log, "--interval", "0.1", "--theme", "nord"};
    o.env = {{"DISPLAY", x.display}};
    LoadlaneProcess proc(o);
    // Killed once the loop runs: a frame was sampled, drawn and printed.
    ASSERT_TRUE(proc.wait_out(" cores)\n", 1, kStartWait)) << x.display << ": " << proc.err();
    ASSERT_NE(read_file(log).find(",sample,"), std::string::npos);
    x.kill_now();
    EXPECT_EQ(proc.wait_exit(kStartWait), 1) << "the process must end, not hang";
    EXPECT_NE(proc.err(), "") << "the lost connection must be reported";
    std::printf("on the lost connection: %s", proc.err().c_str());
    LogShape shape = log_shape(read_file(log));
    EXPECT_EQ(shape.fault, "") << read_file(log);
}

// --logging and --screenshot aimed where nothing can be written, each in a namespace of
// its own: a read-only file system, a full one, and directories that cannot be created.
// Every run reports the reason and ends with the status of its service; what was there
// before stays as it was.
TEST(FaultE2E, ServicesAimedAtReadOnlyFullAndUncreatablePlaces) {
    SKIP_WITHOUT_MOUNTS();
    ScratchDir scratch;
    const std::string mnt = scratch / "mnt";
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    // An old log of exactly one tmpfs page: on the full file system not one more byte fits.
    std::string old_log = kLogHeader + "\n";
    const std::string row = "2024-03-05T14:07:09Z,loadlane,sample,1,2,3,4\n";
    const std::string last = "2024-03-05T14:07:10Z,loadlane,shutdown,,,,\n";
    while (old_log.size() + row.size() + 44 + 19 + last.size() < 4096) old_log += row;
    old_log += "2024-03-05T14:07:09Z,loadlane,sample," +
               std::string(4096 - old_log.size() - 44 - last.size(), '7') + ",2,3,4\n" + last;
    ASSERT_EQ(old_log.size(), 4096u);
    const std::string old_png = "not replaced";
    // Set-up run in the namespace before the program: a tmpfs at $M holding an old log
    // and an old screenshot, then made read-only or filled up.
    const std::string seed =
        "mount -t tmpfs -o size=64k none \"$M\" && mkdir \"$M/d\" && "
        "printf '%s' \"$OLD_LOG\" > \"$M/d/cpu.csv\" && "
        "printf '%s' \"$OLD_PNG\" > \"$M/d/shot.png\" && ";
    const std::string ro = "mount -o remount,ro \"$M\" && ";
    const std::string full = "(cat /dev/zero > \"$M/fill\" 2>/dev/null; true) && ";
    struct Case {
        const char* what;
        std::string setup;
        std::vector<std::string> args;
        int status;
        std::string err_start;
    } cases[] = {
        {"log, read-only",
         ro,
         {"--logging", mnt + "/d/cpu.csv"},
         2,
         "error: cannot open logging file " + mnt + "/d/cpu.csv: Read-only file system\n"},
        {"new log, read-only",
         ro,
         {"--logging", mnt + "/d/new.csv"},
         2,
         "error: cannot open logging file " + mnt + "/d/new.csv: Read-only file system\n"},
        {"log, uncreatable directories",
         ro,
         {"--logging", mnt + "/x/y/cpu.csv"},
         2,
         "error: cannot open logging file " + mnt + "/x/y/cpu.csv: No such file or directory\n"},
        {"new log, full",
         full,
         {"--logging", mnt + "/d/new.csv"},
         2,
         "error: cannot write logging file " + mnt + "/d/new.csv: No space left on device\n"},
        {"existing log, full, then SIGTERM",
         full,
         {"--logging", mnt + "/d/cpu.csv", "--interval", "0.1"},
         3,
         "error: writing logging file " + mnt + "/d/cpu.csv: No space left on device\n"},
        {"screenshot, read-only",
         ro,
         {"--screenshot", mnt + "/d/shot.png"},
         1,
         "error: cannot write screenshot " + mnt + "/d/shot.png"},
        {"screenshot, uncreatable directories",
         ro,
         {"--screenshot", mnt + "/x/y/shot.png"},
         1,
         "error: cannot write screenshot " + mnt + "/x/y/shot.png"},
        {"screenshot, full",
         full,
         {"--screenshot", mnt + "/d/shot.png"},
         1,
         "error: cannot write screenshot " + mnt + "/d/shot.png"},
        {"new screenshot, full",
         full,
         {"--screenshot", mnt + "/d/new.png"},
         1,
         "error: cannot write screenshot " + mnt + "/d/new.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The program runs under timeout, which stops a run that would go on with SIGTERM
        // after 3 s; then the namespace's files are copied out for the checks.
        std::string script = seed + c.setup + "timeout --preserve-status -s TERM 3 \"$@\"; s=$?; " +
                             "cp \"$M/d/cpu.csv\" \"$M/d/shot.png\" \"$OUT\"/; ls -A \"$M/d\" > " +
                             "\"$OUT/list\"; exit $s";
        std::string out = scratch / "out";
        ASSERT_EQ(shell("rm -rf '" + out + "' && mkdir '" + out + "'"), 0);
        std::vector<std::string> argv = {"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh",
                                         LOADLANE_BIN};
        for (const std::string& a : c.args) argv.push_back(a);
        RunOptions ro_opts;
        ro_opts.timeout_s = kStartWait;
        ro_opts.set_env = {{"M", mnt}, {"OUT", out}, {"OLD_LOG", old_log}, {"OLD_PNG", old_png}};
        ro_opts.unset_env = {"FERRULE_THEME"};
        RunResult r = run_program(argv, ro_opts);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.compare(0, c.err_start.size(), c.err_start), 0) << r.err;
        EXPECT_LE(LoadlaneProcess::occurrences(r.err, "\n"), 1) << r.err;
        EXPECT_EQ(read_file(out + "/cpu.csv"), old_log);
        EXPECT_EQ(read_file(out + "/shot.png"), old_png);
        // Nothing left behind but what the run could have created whole.
        std::string list = read_file(out + "/list");
        EXPECT_EQ(list.find(".tmp"), std::string::npos) << list;
    }
}

// A new log on a file system that fills up while it runs: the rows that fit are whole,
// the first loss is said once, the run goes on until SIGTERM ends it with the status of
// a log that lost rows.
TEST(FaultE2E, LogFillingUpMidRunSaysSoOnceAndEndsWithItsOwnStatus) {
    SKIP_WITHOUT_MOUNTS();
    ScratchDir scratch;
    const std::string mnt = scratch / "mnt", out = scratch / "out";
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    // A full tmpfs with one page set free again: the log gets 4096 bytes.
    const std::string script =
        "mount -t tmpfs -o size=64k none \"$M\" && (cat /dev/zero > \"$M/fill\" 2>/dev/null; "
        "true) && truncate -s -4096 \"$M/fill\" && "
        "timeout --preserve-status -s TERM 3 \"$@\"; s=$?; cp \"$M/cpu.csv\" \"$OUT\"/; exit $s";
    RunOptions o;
    o.timeout_s = kStartWait;
    o.set_env = {{"M", mnt}, {"OUT", out}};
    o.unset_env = {"FERRULE_THEME"};
    RunResult r = run_program({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh",
                               LOADLANE_BIN, "--logging", mnt + "/cpu.csv", "--interval", "0.01"},
                              o);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err, "error: writing logging file " + mnt + "/cpu.csv: No space left on device\n");
    const std::string log = read_file(out + "/cpu.csv");
    EXPECT_GT(LoadlaneProcess::occurrences(log, ",sample,"), 10) << log;
    EXPECT_LE(log.size(), 4096u);
    // The "shutdown" row fits only if the last gap happens to take it.
    const std::string fault = log_shape(log).fault;
    EXPECT_TRUE(fault.empty() || fault == "the last run has no shutdown row") << fault << "\n"
                                                                              << log;
}

// /dev/full takes no byte and reads as NUL bytes: the log refuses it as a file with
// another first line, the screenshot reports the failed write. A named pipe as the log
// would wait for a writer at the header check, and rows sent to it or to /dev/null are
// kept nowhere: both are refused at once, and nothing is written into the pipe.
TEST(FaultE2E, ServicesAimedAtDevicesAndPipes) {
    ScratchDir scratch;
    const std::string fifo = scratch / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err_start;
    } cases[] = {
        {{"--logging", "/dev/full"},
         2,
         "error: logging file /dev/full exists with different header '\\0"},
        {{"--screenshot", "/dev/full"},
         1,
         "error: cannot write screenshot /dev/full: No space left on device\n"},
        {{"--logging", fifo},
         2,
         "error: cannot open logging file " + fifo + ": not a regular file\n"},
        {{"--logging", "/dev/null"},
         2,
         "error: cannot open logging file /dev/null: not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> argv = {LOADLANE_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunOptions o;
        o.unset_env = {"FERRULE_THEME"};
        o.timeout_s = 20;
        RunResult r = run_program(argv, o);
        EXPECT_FALSE(r.timed_out) << "still waiting";
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.compare(0, c.err_start.size(), c.err_start), 0) << r.err.substr(0, 200);
        EXPECT_EQ(LoadlaneProcess::occurrences(r.err, "\n"), 1);
    }
    // Nothing is waiting in the pipe: a reader opened now finds no writer and no bytes.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    char byte;
    EXPECT_EQ(read(reader, &byte, 1), 0);
    close(reader);
}

// A window larger than the screen, and one moved partly off it to every side, with a
// theme on: drawn, exposed and clicked without an X error ending the process.
TEST_F(FaultE2ETest, WindowsLargerThanOrPartlyOffTheScreen) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<int, int>> moves;
    } cases[] = {
        {{"--geometry", "7680x4320", "--theme", "dracula"}, {{-3000, -2000}}},
        {{"--theme", "nord"}, {{-500, -300}, {900, 800}, {-900, 400}, {300, -600}}},
        {{"--theme", "nord", "--render-mode", "immediate"}, {{-500, -300}, {900, 800}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        LoadlaneProcess::Options o;
        o.args = c.args;
        ASSERT_NO_FATAL_FAILURE(start(o));
        for (auto [x, y] : c.moves) {
            shell("xdotool windowmove " + std::to_string(win) + " " + std::to_string(x) + " " +
                  std::to_string(y));
            // Input and a redraw while partly off the screen; motion over what is left.
            click(win, 475, kButtonsY);
            move_pointer(win, 600, 300);
            XSync(display, False);
        }
        ASSERT_TRUE(proc->running()) << proc->err();
        EXPECT_EQ(close_window(), 0) << proc->err();
        EXPECT_EQ(proc->err(), "");
    }
}

// A log that loses rows while the window runs: a file size limit the program inherits,
// raised while it runs. The window goes on sampling, the loss is said once, the rows
// after the limit was raised go in, and closing the window writes the "shutdown" row and
// ends with the status of a log that lost rows.
TEST_F(FaultE2ETest, LogRowsLostThenFittingAgainUntilTheWindowCloses) {
    const std::string log = scratch / "cpu.csv";
    LoadlaneProcess::Options o;
    o.args = {"--logging", log, "--interval", "0.1"};
    {
        FileSizeLimit limit(400);  // the header and a few rows
        proc = std::make_unique<LoadlaneProcess>(o);
    }
    win = proc->find_window(display, kStartWait);
    ASSERT_NE(win, 0u) << proc->err();
    const std::string said = "error: writing logging file " + log + ": File too large\n";
    ASSERT_TRUE(proc->wait_err(said, kFrameWait)) << proc->err();
    const std::size_t cut = read_file(log).size();
    const int frames_then = LoadlaneProcess::occurrences(proc->out(), " cores)\n");
    ASSERT_TRUE(proc->wait_out(" cores)\n", frames_then + 3, kFrameWait))
        << "the window samples on";
    EXPECT_EQ(read_file(log).size(), cut);
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ASSERT_EQ(prlimit(proc->pid(), RLIMIT_FSIZE, &unlimited, nullptr), 0);
    ASSERT_TRUE(
        LoadlaneProcess::wait_for([&] { return read_file(log).size() > cut + 100; }, kFrameWait));
    EXPECT_EQ(close_window(), 3);
    EXPECT_EQ(proc->err(), said);
    LogShape shape = log_shape(read_file(log));
    EXPECT_EQ(shape.fault, "") << read_file(log);
    EXPECT_EQ(shape.samples.size(), 1u);
}

// Thirty logged runs, each stopped by SIGINT or SIGTERM at a random moment once its first
// row is written: one log, every run in it closed by exactly one "shutdown" row.
TEST_F(FaultE2ETest, StopSignalsAtRandomMomentsLeaveWholeLogs) {
    constexpr int kRuns = 30;
    std::string log = scratch / "cpu.csv";
    unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay_ms(0, 400);
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed));
        std::size_t before = read_file(log).size();
        LoadlaneProcess::Options o;
        o.args = {"--logging", log, "--interval", "0.05"};
        LoadlaneProcess p(o);
        ASSERT_TRUE(LoadlaneProcess::wait_for(
            [&] { return read_file(log).find(",sample,", before) != std::string::npos; },
            kStartWait))
            << p.err();
        sleep_s(delay_ms(rng) / 1000.0);
        kill(p.pid(), run % 2 ? SIGINT : SIGTERM);
        ASSERT_EQ(p.wait_exit(kStartWait), 0) << p.err();
    }
    LogShape shape = log_shape(read_file(log));
    EXPECT_EQ(shape.fault, "");
    EXPECT_EQ(shape.samples.size(), static_cast<std::size_t>(kRuns));
}

}  // namespace
