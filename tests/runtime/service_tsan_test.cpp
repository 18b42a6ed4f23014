// The service thread beside a busy main thread, in the real binary: rows every 0.05 s
// while the window is clicked, typed into and redrawn, a screenshot taken from the service
// thread while the main thread draws, and the stop signal. Built with ThreadSanitizer
// (LOADLANE_TSAN) it reports any race between the two threads on standard error, which
// fails the run; in any build the log must come out whole.
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "support/loadlane_process.h"
#include "support/log_checks.h"
#include "support/scratch_files.h"
#include "support/x_test_support.h"

namespace {

using namespace testsupport;

class ServiceThreadTest : public XTest {
  protected:
    void start(std::vector<std::string> args) {
        LoadlaneProcess::Options o;
        o.args = std::move(args);
        proc = std::make_unique<LoadlaneProcess>(o);
        win = proc->find_window(display, 60);
        ASSERT_NE(win, 0u) << "no loadlane window; stderr: " << proc->err();
    }
    // Pointer motion, clicks on the buttons and typing into the interval entry: every
    // one of them is followed by a full redraw on the main thread.
    void keep_main_thread_drawing() {
        for (int i = 0; i < 3; ++i) {
            click(win, 475, 562);  // "Show example data"
            click(win, 235, 562);  // "Refresh"
            click(win, 135, 562);  // the interval entry
            shell("xdotool type --delay 5 0.1");
            for (int x = 100; x < 900; x += 200) move_pointer(win, x, 300 + i * 20);
        }
    }
    // Nothing but our own output on standard error: a race report fails the run.
    void expect_no_race_report() {
        EXPECT_EQ(proc->err().find("ThreadSanitizer"), std::string::npos) << proc->err();
    }

    std::unique_ptr<LoadlaneProcess> proc;
    Window win = 0;
    ScratchDir scratch;
};

TEST_F(ServiceThreadTest, LoggingWhileTheWindowIsDrivenThenClosed) {
    std::string log = scratch / "cpu.csv";
    ASSERT_NO_FATAL_FAILURE(start({"--theme", "nord", "--logging", log, "--interval", "0.05"}));
    keep_main_thread_drawing();
    send_wm_delete(display, win);
    EXPECT_EQ(proc->wait_exit(60), 0) << proc->err();
    LogShape shape = log_shape(read_file(log));
    EXPECT_EQ(shape.fault, "") << read_file(log);
    ASSERT_EQ(shape.samples.size(), 1u);
    EXPECT_GE(shape.samples[0], 2);
    expect_no_race_report();
}

TEST_F(ServiceThreadTest, ScreenshotFromTheServiceThreadWhileTheMainThreadDraws) {
    std::string log = scratch / "cpu.csv", shot = scratch / "shot.png";
    ASSERT_NO_FATAL_FAILURE(start({"--logging", log, "--interval", "0.05", "--screenshot", shot}));
    // The screenshot ends the process two seconds after the thread started; until then
    // the main thread draws.
    while (proc->running()) keep_main_thread_drawing();
    EXPECT_EQ(proc->wait_exit(60), 0) << proc->err();
    EXPECT_FALSE(read_file(shot).empty());
    EXPECT_EQ(log_shape(read_file(log)).fault, "") << read_file(log);
    expect_no_race_report();
}

TEST_F(ServiceThreadTest, StopSignalWhileTheMainThreadDraws) {
    std::string log = scratch / "cpu.csv";
    for (int sig : {SIGTERM, SIGINT}) {
        ASSERT_NO_FATAL_FAILURE(start({"--logging", log, "--interval", "0.05"}));
        keep_main_thread_drawing();
        kill(proc->pid(), sig);
        EXPECT_EQ(proc->wait_exit(60), 0) << proc->err();
        expect_no_race_report();
    }
    LogShape shape = log_shape(read_file(log));
    EXPECT_EQ(shape.fault, "") << read_file(log);
    EXPECT_EQ(shape.samples.size(), 2u);
}

}  // namespace
