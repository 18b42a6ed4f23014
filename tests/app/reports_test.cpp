// Example run and self test: their exact output and what they leave in the sampler.
#include "app/reports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/sampler.h"
#include "runtime/proc_stat.h"
#include "support/example_run.h"
#include "support/recorded_views.h"
#include "support/scratch_files.h"

namespace {

using testsupport::recorded_views;
using testsupport::take_calls;

std::string status_text() { return recorded_views().status; }
std::string summary_text() { return recorded_views().summary; }
std::string info_text() { return recorded_views().info; }

// The capture ends before the text is returned. Google Test allows one stdout capturer at a time,
// so an action must not start its own.
std::string captured(void (*action)()) {
    ::testing::internal::CaptureStdout();
    action();
    return ::testing::internal::GetCapturedStdout();
}

TEST(Example, PrintsSeventeenFixedLines) {
    // Both flags start true because the run has to replace a live tracking state; the next test
    // checks that they end false.
    g_tracking = true;
    g_live = true;
    std::string out = captured(run_example);
    EXPECT_EQ(out, kExampleRun);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 17);
}

TEST(Example, LeavesTheExampleState) {
    testsupport::RecordingViews recording;
    for (int run = 0; run < 2; ++run) {  // twice gives the same result
        captured(run_example);
        EXPECT_EQ(take_calls(), (std::vector<std::string>{"status: mock data (3 frames, 4 cores)",
                                                          "info", "refresh", "draw_all"}));
        EXPECT_FALSE(g_tracking);
        EXPECT_FALSE(g_live);
        EXPECT_EQ(g_ncpu, 4);
        EXPECT_EQ(g_snap_index, 3);
        EXPECT_EQ(g_run_sum_all, 140.625);
        EXPECT_EQ(g_last_avg, 50.0);
        EXPECT_EQ(g_run_peak_all, 50.0);
        ASSERT_EQ(g_rows.size(), 5u);
        EXPECT_EQ(g_rows[2].bar, 10);
        EXPECT_EQ(g_rows[4].label, "all");
        EXPECT_EQ(status_text(), "mock data (3 frames, 4 cores)");
        EXPECT_EQ(summary_text(), "mock: 3 samples; avg all 46.9%; peak all 50.0%");
        EXPECT_EQ(info_text(), "all 50.0% | cores 4 | peak 50.0% | samples 3");
    }
    EXPECT_EQ(captured(do_stop), "");  // not tracking
    EXPECT_EQ(g_snap_index, 3);
}

// Serves the self test its two readings through a FIFO at the sampler's path, so each
// open gets the next text; a null text removes the path instead.
class SelfTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = "/tmp/loadlane-selftest-XXXXXX";
        ASSERT_NE(mkdtemp(&dir_[0]), nullptr);
        path_ = dir_ + "/stat";
        saved_ = fr_stat_path();
        fr_stat_path() = path_.c_str();
        g_tracking = false;
        g_live = false;
    }
    void TearDown() override {
        if (server_.joinable()) server_.join();
        fr_stat_path() = saved_;
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    void serve(std::vector<const char*> texts) {
        ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
        server_ = std::thread([this, texts] {
            for (const char* t : texts) {
                if (!t) {
                    unlink(path_.c_str());
                    return;
                }
                int fd = open(path_.c_str(), O_WRONLY);
                if (fd < 0) return;
                (void)!write(fd, t, std::strlen(t));
                close(fd);
                wait_until_reader_closed();
            }
        });
    }
    // A non-blocking open for writing fails with ENXIO once no reader has the FIFO open.
    void wait_until_reader_closed() {
        for (;;) {
            int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) return;
            close(fd);
            usleep(1000);
        }
    }
    struct Outcome {
        int status;
        std::string out, err;
    };
    Outcome run(int (*fn)()) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int st = fn();
        return {st, ::testing::internal::GetCapturedStdout(),
                ::testing::internal::GetCapturedStderr()};
    }
    std::string dir_, path_;
    const char* saved_ = nullptr;
    std::thread server_;
};

// cpu0 goes from idle 100 of 100 to 100 of 200, so it is 100% busy; cpu1 goes to 150 of 200, so
// 50%. The mean is 75. cpu2 has no first reading and is left out.
TEST_F(SelfTest, OneFrameFromTwoReadingsMovesTheBaseline) {
    serve({"cpu  1 1 1 1\ncpu0 0 0 0 100\ncpu1 0 0 0 100\n",
           "cpu  1 1 1 1\ncpu0 100 0 0 100\ncpu1 50 0 0 150\ncpu2 9 9 9 9\n"});
    g_snap_index = 7;
    Outcome o = run(selftest);
    EXPECT_EQ(o.status, 0);
    double pct[] = {100.0, 50.0};
    EXPECT_EQ(o.out, format_frame(pct, 2, 75.0) + "selftest: ok (one per-core frame drawn)\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(g_ncpu, 2);
    EXPECT_EQ(g_prev_tot[1], 200u);
    EXPECT_EQ(g_prev_idle[1], 150u);
    EXPECT_EQ(g_snap_index, 7);  // nothing recorded
}

// A core that went away between the readings is left out; the others keep their numbers
// and are each compared with their own first counters.
TEST_F(SelfTest, CoresAreMatchedByTheirNumbers) {
    serve({"cpu  1 1 1 1\ncpu0 0 0 0 100\ncpu2 0 0 0 100\ncpu5 0 0 0 100\n",
           "cpu  1 1 1 1\ncpu0 100 0 0 100\ncpu5 25 0 0 175\ncpu6 9 9 9 9\n"});
    Outcome o = run(selftest);
    EXPECT_EQ(o.status, 0);
    const double pct[] = {100.0, 25.0};
    const int ids[] = {0, 5};
    EXPECT_EQ(o.out, format_frame(pct, 2, 62.5, ids) + "selftest: ok (one per-core frame drawn)\n");
    ASSERT_EQ(g_ncpu, 2);
    EXPECT_EQ(g_prev_id[1], 5);
    EXPECT_EQ(g_prev_tot[1], 200u);
}

// A reading with zero cores differs from a failed one: the frame is drawn with no core lines and
// the status is still 0.
TEST_F(SelfTest, SecondReadingWithoutCoresGivesAnEmptyFrame) {
    serve({"cpu0 0 0 0 100\n", "cpu  1 2 3 4\n"});
    Outcome o = run(selftest);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, format_frame(nullptr, 0, 0.0) + "selftest: ok (one per-core frame drawn)\n");
    EXPECT_EQ(g_ncpu, 0);
}

// 5 and 1234 are marker values that no reading here would produce, so finding them at the end
// shows that the baseline was not written.
TEST_F(SelfTest, UnreadableReadingsFailWithoutTouchingTheBaseline) {
    g_ncpu = 5;
    g_prev_tot[0] = 1234;
    // The message is on standard output, where the verdict in the window points.
    Outcome o = run(selftest);  // no file at all
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "loadlane: cannot read /proc/stat\n");
    EXPECT_EQ(o.err, "");

    serve({"cpu0 0 0 0 100\n", nullptr});  // the file goes away between the readings
    o = run(selftest);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "loadlane: cannot read /proc/stat\n");
    EXPECT_EQ(o.err, "");
    // The first reading succeeded with one core, yet the count is still 5: the baseline is stored
    // only after both readings succeed.
    EXPECT_EQ(g_ncpu, 5);
    EXPECT_EQ(g_prev_tot[0], 1234u);
}

TEST_F(SelfTest, ActionReportsTheVerdict) {
    testsupport::RecordingViews recording;
    run([] {
        run_selftest_action();
        return 0;
    });
    EXPECT_EQ(take_calls(),
              (std::vector<std::string>{"status: selftest: FAIL (see stdout)", "draw_all"}));
    serve({"cpu0 0 0 0 100\n", "cpu0 0 0 0 100\n"});
    run([] {
        run_selftest_action();
        return 0;
    });
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"status: selftest: PASS", "draw_all"}));
}

// The self test waits on the run's clock between its readings: a clock whose wait moves
// the counters on gives the second reading at once.
TEST_F(SelfTest, WaitsOnTheRunsClockBetweenItsReadings) {
    static std::vector<long> waits;
    static std::string path;
    waits.clear();
    path = path_;
    ASSERT_TRUE(testsupport::write_file(path, "cpu0 0 0 0 100\n"));
    const RunClock saved = run_clock();
    run_clock().sleep_for = [](std::chrono::milliseconds span) {
        waits.push_back(long(span.count()));
        testsupport::write_file(path, "cpu0 100 0 0 100\n");
    };
    Outcome o = run(selftest);
    run_clock() = saved;
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(waits, std::vector<long>{200});
    const double pct[] = {100.0};
    EXPECT_EQ(o.out, format_frame(pct, 1, 100.0) + "selftest: ok (one per-core frame drawn)\n");
}

}  // namespace
