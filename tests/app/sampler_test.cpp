// Sampler: the /proc/stat reader, the percentage, bar and frame rules, and the tracking
// state changes, on fixture files.
#include "app/sampler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/numbered_stat.h"
#include "support/stat_fixture.h"
#include "support/recorded_views.h"

namespace {

using testsupport::Counters;
using testsupport::StatFile;
using testsupport::stat_text;
using testsupport::recorded_views;
using testsupport::take_calls;

// What the lines show, as the views recorded it.
std::string status_text() { return recorded_views().status; }
std::string summary_text() { return recorded_views().summary; }
std::string info_text() { return recorded_views().info; }

TEST(Percentages, BusyRule) {
    struct Case {
        // Previous idle and total, then new idle and total, in the argument order of busy_percent.
        // The result is 100 * (1 - idle difference / total difference): the first row has 875 idle
        // of 1000 passed, so 12.5 is busy. The differences are unsigned, so a counter that falls
        // wraps around instead of going negative.
        std::uint64_t pi, pt, ni, nt;
        double percent;
    } cases[] = {
        {0, 0, 875, 1000, 12.5},
        {100, 1000, 100, 1000, 0.0},      // no time passed
        {0, 0, 0, 1000, 100.0},
        {0, 1000, 2000, 2000, -100.0},    // idle rose more than total: not clamped
        {500, 1000, 400, 2000, (1.0 - 18446744073709551516.0 / 1000.0) * 100.0},  // idle wrapped
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(busy_percent(c.pi, c.pt, c.ni, c.nt), c.percent) << c.ni << "/" << c.nt;
    // A total that went backwards wraps to a huge difference: nearly all busy.
    EXPECT_NEAR(busy_percent(0, 1000, 0, 900), 100.0, 1e-9);
}

// The mean divides by the number of cores, not by the busy ones: (50 + 0 + 100 + 0) / 4 = 37.5,
// where leaving the idle cores out would give 75. A count of 0 has to give 0.0 and not a division
// by zero.
TEST(Percentages, MeanIncludesIdleCores) {
    double p[] = {50, 0, 100, 0};
    EXPECT_EQ(mean_percent(p, 4), 37.5);
    EXPECT_EQ(mean_percent(p, 0), 0.0);
}

TEST(Percentages, BarRule) {
    // The bar has 30 cells for 100 %, rounded to the nearest cell with halves going up: 12.5 gives
    // 3.75 and so 4, 75 gives 22.5 and so 23, 1.6 gives 0.48 and so 0, 1.7 gives 0.51 and so 1.
    // The result stays within 0 to 30 even for values far outside an int's range, and NaN gives 0.
    struct Case {
        double percent;
        int bar;
    } cases[] = {
        {12.5, 4},  {40.625, 12}, {75, 23},   {100, 30},     {0, 0},     {-0.1, 0},
        {-50, 0},   {1.6, 0},     {1.7, 1},   {98.3, 29},    {101, 30},  {1e300, 30},
        {-1e300, 0}, {NAN, 0},    {-1e21, 0}, {33.333333, 10}, {66.666667, 20},
    };
    for (const Case& c : cases) EXPECT_EQ(bar_length(c.percent), c.bar) << c.percent;
}

TEST(Frame, LinesAreExact) {
    double p[] = {12.5, 25.0, 50.0, 75.0};
    // The overall figure is passed in, not worked out from the rows; here it is the mean of the
    // four, 162.5 / 4 = 40.625, printed as 40.6.
    EXPECT_EQ(format_frame(p, 4, 40.625),
              "cpu0   [####--------------------------]  12.5%\n"
              "cpu1   [########----------------------]  25.0%\n"
              "cpu2   [###############---------------]  50.0%\n"
              "cpu3   [#######################-------]  75.0%\n"
              "all   [############------------------]  40.6%  (4 cores)\n");
    // With a count of 0 the array may be null, and the "all" line is still printed, so a reader of
    // the output finds a frame even when no core is left.
    EXPECT_EQ(format_frame(nullptr, 0, 0.0),
              "all   [------------------------------]   0.0%  (0 cores)\n");
    // Only the bar is clamped; the number is printed as it is, and a wide one pushes past its five
    // columns. The overall 492.25 is an exact tie in binary, which printf rounds to the even
    // digit, 492.2.
    double odd[] = {-250.0, 1234.5};
    EXPECT_EQ(format_frame(odd, 2, 492.25),
              "cpu0   [------------------------------] -250.0%\n"
              "cpu1   [##############################] 1234.5%\n"
              "all   [##############################] 492.2%  (2 cores)\n");
}

TEST(Frame, NumbersPrintfWritesReadTheSame) {
    // Values where a hand-written number formatter could differ from printf: hundreds of digits,
    // NaN and infinity, the sign of a negative zero, a carry through all digits (999999999999.96
    // becomes 1000000000000.0), and 0.05, whose double lies just above the tie and so prints as
    // 0.1.
    const double values[] = {1e15, -1e300, NAN, -INFINITY, -0.0, 999999999999.96, 0.05};
    for (double v : values) {
        // Must hold -1e300 written out in full: a sign, 301 digits and the decimal, besides the
        // label and the bar.
        char want[512];
        // A full or an empty bar is enough here, because the values are either far above 100 or
        // round to no cell at all. NaN > 50 is false, which gives the empty bar expected for NaN.
        std::snprintf(want, sizeof want, "cpu0   [%s] %5.1f%%\n",
                      std::string(30, v > 50 ? '#' : '-').c_str(), v);
        // The frame goes on with its "all" line, so only its first strlen(want) bytes are
        // compared.
        EXPECT_EQ(format_frame(&v, 1, 0.0).substr(0, std::strlen(want)), want) << v;
    }
}

TEST(Frame, WideIndexesKeepTheirDigits) {
    // 1001 cores make the indexes 0 to 1000. The label pads the number to three columns and adds a
    // space, so cpu999 just fits and cpu1000 moves its bar one column to the right instead of
    // losing a digit.
    std::vector<double> p(1001, 0.0);
    std::string f = format_frame(p.data(), 1001, 0.0);
    EXPECT_NE(f.find("\ncpu999 [---"), std::string::npos);
    EXPECT_NE(f.find("\ncpu1000 [---"), std::string::npos);
}

TEST(Frame, PrintFlushesTheSameBytes) {
    double p[] = {100.0};
    ::testing::internal::CaptureStdout();
    print_frame(p, 1, 100.0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), format_frame(p, 1, 100.0));
}

TEST(Stats, RecordSampleKeepsRunningFigures) {
    reset_stats();
    double a[] = {10, 30};
    record_sample(a, 2, 20);
    record_sample(a, 2, 20);  // equal, not a new peak
    double b[] = {0, 5};
    record_sample(b, 2, 2.5);
    // The history keeps the overall figure of a sample, not its per-core values.
    EXPECT_EQ(g_hist_all, (std::vector<double>{20, 20, 2.5}));
    EXPECT_EQ(g_last_avg, 2.5);
    EXPECT_EQ(g_run_peak_all, 20);
    EXPECT_EQ(g_run_sum_all, 42.5);
    EXPECT_EQ(g_snap_index, 3);
    // The rows describe the newest sample only and are replaced by the next: two cores and a last
    // row for "all".
    ASSERT_EQ(g_rows.size(), 3u);
    EXPECT_EQ(g_rows[1].label, "cpu1");
    EXPECT_EQ(g_rows[1].percent, 5);
    // 5 % of 30 cells is 1.5, rounded up to 2; the overall 2.5 % below is 0.75, so 1.
    EXPECT_EQ(g_rows[1].bar, 2);
    EXPECT_EQ(g_rows[2].label, "all");
    EXPECT_EQ(g_rows[2].bar, 1);
    reset_stats();
    EXPECT_TRUE(g_hist_all.empty() && g_rows.empty());
    EXPECT_EQ(g_snap_index, 0);
    EXPECT_EQ(g_run_peak_all, 0);
}

// A run of any length keeps the same history storage: the newest values the graph shows
// and no more than twice as many, while the statistics go on counting every sample.
TEST(Stats, HistoryStorageStaysFlatOverAMillionSamples) {
    reset_stats();
    // No reading is taken in this test, so the core count that the info line shows is set by hand.
    g_ncpu = 2;
    double sum = 0;
    // Goes on from g_snap_index, which record_sample advances, so the second call continues at
    // sample 1000 and the sum covers each sample once.
    auto run_to = [&sum](int n) {
        for (int i = g_snap_index; i < n; ++i) {
            // The two periods share no factor, so the pair of loads repeats only after 707
            // samples; a history shifted by a few places would show other values.
            double pct[2] = {double(i % 101), double(i % 7)};
            double overall = (pct[0] + pct[1]) / 2;
            sum += overall;
            record_sample(pct, 2, overall);
        }
    };
    run_to(1000);
    // Taken once the history has had 1000 samples to reach its final size; the 999000 that follow
    // must not make it grow.
    const std::size_t storage = g_hist_all.capacity();
    run_to(1000000);
    EXPECT_EQ(g_hist_all.capacity(), storage);
    EXPECT_LE(storage, 2 * kHistoryShown);
    ASSERT_GE(g_hist_all.size(), kHistoryShown);
    for (std::size_t k = 1; k <= kHistoryShown; ++k) {
        // The k-th value from the end belongs to the k-th newest sample, so k = 1 is sample
        // 999999.
        const int i = 1000000 - int(k);
        EXPECT_EQ(g_hist_all[g_hist_all.size() - k], (double(i % 101) + double(i % 7)) / 2) << k;
    }
    EXPECT_EQ(g_snap_index, 1000000);
    // Exact equality holds because the overall figures are multiples of 0.5 and their sum stays
    // far below the range where a double loses such steps.
    EXPECT_EQ(g_run_sum_all, sum);
    // The highest mean is (100 + 6) / 2 = 53, first reached at sample 706, where 706 % 101 = 100
    // and 706 % 7 = 6.
    EXPECT_EQ(g_run_peak_all, 53);
    // The last sample is 999999: 999999 % 101 = 99 and 999999 % 7 = 0, so its overall figure is
    // 49.5.
    EXPECT_EQ(info_line(), "all 49.5% | cores 2 | peak 53.0% | samples 1000000");
    reset_stats();
}

// Tracking on fixture files: one step at a time, with what it printed.
class Tracking : public StatFile {
protected:
    // A member, so that it is in place before SetUp runs and until the test is over.
    testsupport::RecordingViews recording;
    void SetUp() override {
        // This override hides the base's SetUp, so it has to call it. The tracking state below is
        // global and would otherwise carry over from the test before.
        StatFile::SetUp();
        g_tracking = false;
        g_live = false;
        g_ncpu = 0;
        reset_stats();
    }
    // Runs one action and returns just what it wrote to standard output. The actions are plain
    // functions working on globals, so a function pointer is enough.
    std::string step(void (*action)()) {
        ::testing::internal::CaptureStdout();
        action();
        return ::testing::internal::GetCapturedStdout();
    }
    // n cores, each with total = t and idle = i.
    void write_cores(int n, std::uint64_t idle, std::uint64_t total) {
        std::vector<Counters> cores;
        // The first counter takes whatever is not idle, so the four add up to total: idle 1000 of
        // total 2000 gives 1000, 0, 0, 1000. The total must not be less than the idle time, or the
        // unsigned difference wraps.
        for (int k = 0; k < n; ++k) cores.push_back({total - idle, 0, 0, idle});
        write(stat_text(cores));
    }
};

TEST_F(Tracking, StartTickStop) {
    write_cores(4, 1000, 2000);
    EXPECT_EQ(step(do_track), "");  // the baseline prints nothing
    EXPECT_TRUE(g_tracking);
    EXPECT_TRUE(g_live);
    EXPECT_EQ(g_ncpu, 4);
    EXPECT_EQ(status_text(), "watching live...");
    EXPECT_EQ(summary_text(), "(no samples yet)");
    EXPECT_EQ(info_text(), "all 0.0% | cores 4 | peak 0.0% | samples 0");

    write_cores(4, 1500, 3000);  // idle +500 of +1000: 50 %
    std::string frame = step(tick);
    double half[] = {50, 50, 50, 50};
    EXPECT_EQ(frame, format_frame(half, 4, 50));
    EXPECT_EQ(g_snap_index, 1);
    EXPECT_EQ(g_rows.size(), 5u);
    EXPECT_EQ(info_text(), "all 50.0% | cores 4 | peak 50.0% | samples 1");
    EXPECT_EQ(summary_text(), "live: 1 samples; avg all 50.0%; peak all 50.0%");

    write_cores(4, 1500, 3000);  // nothing moved: 0 %
    step(tick);
    // The sample at 0 % counts as well, which brings the average from 50 to (50 + 0) / 2 = 25 and
    // leaves the peak alone.
    EXPECT_EQ(g_hist_all, (std::vector<double>{50, 0}));
    EXPECT_EQ(summary_text(), "live: 2 samples; avg all 25.0%; peak all 50.0%");

    EXPECT_EQ(step(do_stop), "loadlane: stopped after 2 samples; peak all 50.0%\n");
    EXPECT_FALSE(g_tracking);
    EXPECT_EQ(status_text(), "stopped");
    EXPECT_EQ(summary_text(), "loadlane: stopped after 2 samples; peak all 50.0%");
    EXPECT_EQ(step(do_stop), "");  // a second stop does nothing
    EXPECT_EQ(step(tick), "");
    EXPECT_EQ(g_snap_index, 2);  // the statistics remain after the stop
}

// Each state change shows its texts and draws in its own order: the views see exactly
// these calls.
TEST_F(Tracking, EachStateChangeCallsTheViewsInItsOrder) {
    const std::vector<std::string> tracked = {"status: watching live...", "info", "refresh",
                                              "draw_all"};
    write_cores(2, 100, 200);
    step(do_track);
    EXPECT_EQ(take_calls(), tracked);
    write_cores(2, 150, 300);
    step(tick);
    // A tick changes no state, so it sets no status and ends in draw_views, where a start or a
    // stop ends in draw_all.
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"info", "refresh", "draw_views"}));
    step(do_stop);
    // The stop message is set after the refresh, so it is the summary text that remains.
    EXPECT_EQ(take_calls(), (std::vector<std::string>{
                                "refresh", "info", "status: stopped",
                                "summary: loadlane: stopped after 1 samples; peak all 50.0%",
                                "draw_all"}));
    step(tick);
    step(do_stop);
    EXPECT_EQ(take_calls(), std::vector<std::string>{}) << "not tracking: nothing shown";

    step(do_track);
    // Drops the calls of the start, so that the next comparison sees those of the failing tick
    // alone.
    take_calls();
    write("");
    step(tick);
    EXPECT_EQ(take_calls(),
              (std::vector<std::string>{"status: /proc/stat went away", "refresh", "draw_all"}));
    step(do_track);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"status: /proc/stat not available", "info",
                                                      "refresh", "draw_all"}));
}

TEST_F(Tracking, StopBeforeTheFirstTick) {
    write_cores(2, 10, 20);
    // The reading taken here is the baseline, not a sample, so the stop message counts 0 samples
    // and has a peak of 0.0.
    step(do_track);
    EXPECT_EQ(step(do_stop), "loadlane: stopped after 0 samples; peak all 0.0%\n");
}

TEST_F(Tracking, UnreadableAtStart) {
    struct Case {
        const char* name;
        const char* text;  // null: no file
    } cases[] = {{"machine line only", "cpu  1 2 3 4\n"}, {"missing file", nullptr}};
    for (const Case& c : cases) {
        // A run with a sample first, so that the info line has figures to lose.
        write_cores(3, 100, 200);
        step(do_track);
        // Idle +50 of +200 leaves 150 busy: 75 %.
        write_cores(3, 150, 400);
        step(tick);
        ASSERT_EQ(info_text(), "all 75.0% | cores 3 | peak 75.0% | samples 1");
        if (c.text) {
            write(c.text);
        } else {
            std::remove(path_.c_str());
        }
        EXPECT_EQ(step(do_track), "loadlane: /proc/stat unreadable; nothing to graph\n") << c.name;
        EXPECT_FALSE(g_tracking);
        EXPECT_TRUE(g_live);  // kept as it was
        // A start that fails also drops the core count. A tick that fails keeps it, as
        // FileGoesAwayDuringTracking checks.
        EXPECT_EQ(g_ncpu, 0);
        EXPECT_EQ(status_text(), "/proc/stat not available");
        EXPECT_EQ(summary_text(), "(no samples yet)");
        EXPECT_EQ(info_text(), "all 0.0% | cores 0 | peak 0.0% | samples 0")
            << "the info line still shows the run before the reset";
    }
}

TEST_F(Tracking, FileGoesAwayDuringTracking) {
    write_cores(2, 100, 200);
    step(do_track);
    write_cores(2, 150, 400);
    step(tick);
    std::remove(path_.c_str());
    EXPECT_EQ(step(tick), "loadlane: cannot read /proc/stat; stopping\n");
    EXPECT_FALSE(g_tracking);
    EXPECT_EQ(status_text(), "/proc/stat went away");
    EXPECT_EQ(g_snap_index, 1);  // statistics and rows kept
    EXPECT_EQ(g_rows.size(), 3u);
    EXPECT_EQ(g_ncpu, 2);
    EXPECT_EQ(step(tick), "");
    // An empty file is just as unreadable.
    write_cores(2, 100, 200);
    step(do_track);
    write("");
    EXPECT_EQ(step(tick), "loadlane: cannot read /proc/stat; stopping\n");
}

TEST_F(Tracking, CoreCountOnlyShrinksUntilTheNextStart) {
    write_cores(8, 0, 100);
    step(do_track);
    write_cores(6, 0, 200);
    std::string frame = step(tick);
    EXPECT_NE(frame.find("(6 cores)"), std::string::npos);
    EXPECT_EQ(g_ncpu, 6);
    // Cores 6 and 7 are in the file again, but the run has dropped them; only the new start below
    // takes in all eight.
    write_cores(8, 0, 300);
    EXPECT_NE(step(tick).find("(6 cores)"), std::string::npos);
    step(do_track);
    EXPECT_EQ(g_ncpu, 8);
}

TEST_F(Tracking, EachTickIsMeasuredAgainstThePreviousOne) {
    write_cores(1, 0, 1000);
    step(do_track);
    write_cores(1, 500, 2000);  // 50 %
    step(tick);
    write_cores(1, 500, 3000);  // 100 % against the last tick, 66.7 % against the baseline
    step(tick);
    EXPECT_EQ(g_last_avg, 100.0);
}

TEST_F(Tracking, RestartResetsTheStatistics) {
    write_cores(1, 0, 1000);
    step(do_track);
    write_cores(1, 0, 2000);
    step(tick);
    EXPECT_EQ(g_snap_index, 1);
    // Started again without a stop in between: do_track begins a new run even while one is going
    // on.
    step(do_track);
    EXPECT_EQ(g_snap_index, 0);
    EXPECT_TRUE(g_hist_all.empty());
    EXPECT_EQ(g_run_peak_all, 0);
    EXPECT_TRUE(g_tracking);
}


// Cores known by their numbers: readings whose set of cores changes (offline, back, gaps,
// more than 256), each core at a load of its own, checked frame by frame.
class NumberedCores : public Tracking {
protected:
    // The order matters: the new text must be in the file before the action runs, since the action
    // reads it from there. Call stat.list() before this to change which cores the text holds.
    std::string step_with(testsupport::NumberedStat& stat, void (*action)()) {
        stat.step();
        write(stat.text());
        return step(action);
    }
};

// The numbers from `from` up to but not including `to`, without `skip`: numbers(0, 8, 3) is 0, 1,
// 2, 4, 5, 6, 7. The default of -1 matches no core number, so nothing is left out.
std::vector<int> numbers(int from, int to, int skip = -1) {
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        if (i != skip) v.push_back(i);
    return v;
}

TEST_F(NumberedCores, EveryRowIsItsOwnCoresLoad) {
    const std::vector<int> eight = numbers(0, 8), without3 = numbers(0, 8, 3);
    const std::string gone = "loadlane: cpu3 went away; no longer shown (Refresh shows the "
                             "cores present)\n";
    const std::string back = "loadlane: cpu3 appeared after the start; not shown (Refresh "
                             "shows the cores present)\n";
    struct Step {
        std::vector<int> listed;  // the cores of the reading
        bool refresh;             // a new baseline instead of a sample
        std::vector<int> shown;   // the frame's rows
        std::string said;         // what comes before the frame
    };
    // The notes come once a run for each kind. In the second case cpu3 goes and is named; then
    // cpu3 returns while cpu5 goes, and only the return is said, though cpu5 leaves the frame too.
    // Refresh starts a new run, so the loss of cpu6 and cpu7 is told again. Rows follow the order
    // of the baseline, not of the newest reading: 5, 1, 3 stays so. Of 15 cores lost at once,
    // eight are named and 7 counted.
    struct Case {
        const char* name;
        std::vector<int> start;
        std::vector<Step> steps;
    } cases[] = {
        {"a core goes offline and comes back",
         eight,
         {{eight, false, eight, ""},
          {without3, false, without3, gone},
          {without3, false, without3, ""},
          {eight, false, without3, back},
          {eight, false, without3, ""},
          {eight, true, {}, ""},
          {eight, false, eight, ""}}},
        {"said once a run, again after Refresh",
         eight,
         {{without3, false, without3, gone},
          {numbers(0, 8, 5), false, {0, 1, 2, 4, 6, 7}, back},
          {numbers(0, 8, 5), true, {}, ""},
          {numbers(0, 5), false, numbers(0, 5),
           "loadlane: cpu6, cpu7 went away; no longer shown (Refresh shows the cores present)\n"}}},
        {"gaps from the start", {0, 2, 4, 6}, {{{0, 2, 4, 6}, false, {0, 2, 4, 6}, ""}}},
        {"numbers in another order", {5, 1, 3}, {{{1, 3, 5}, false, {5, 1, 3}, ""}}},
        {"every core gone", {1, 2}, {{{7}, false, {},
          "loadlane: cpu1, cpu2 went away; no longer shown (Refresh shows the cores present)\n"
          "loadlane: cpu7 appeared after the start; not shown (Refresh shows the cores present)\n"}}},
        {"many go at once",
         numbers(0, 20),
         {{numbers(0, 5), false, numbers(0, 5),
           "loadlane: cpu5, cpu6, cpu7, cpu8, cpu9, cpu10, cpu11, cpu12 and 7 more went away; "
           "no longer shown (Refresh shows the cores present)\n"}}},
        {"300 cores", numbers(0, 300), {{numbers(0, 300), false, numbers(0, kFrMaxCpus), ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::NumberedStat stat(c.start);
        write(stat.text());
        step(do_track);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = c.steps[i];
            stat.list(s.listed);
            std::string out = step_with(stat, s.refresh ? do_track : tick);
            // A refresh only takes a baseline: it prints no frame, so the step's `shown` is not
            // used and the frame checks are skipped.
            if (s.refresh) {
                EXPECT_EQ(out, "");
                EXPECT_EQ(g_ncpu, int(std::min<std::size_t>(s.listed.size(), kFrMaxCpus)));
                continue;
            }
            // With an empty `said` this compares nothing; the size check further down is what
            // catches an unexpected message.
            EXPECT_EQ(out.substr(0, s.said.size()), s.said) << out.substr(0, 400);
            const testsupport::FrameRead f = testsupport::last_frame(out);
            EXPECT_EQ(testsupport::frame_fault(f, s.shown), "");
            // Builds a frame again from the figures read back and adds the length of the message:
            // any extra or missing byte in the output breaks the sum.
            EXPECT_EQ(out.size(), s.said.size() + format_frame(f.figures.data(), int(f.ids.size()),
                                                               f.overall, f.ids.data())
                                                      .size())
                << "nothing else printed";
            // The rows and the info line show the same cores as the frame.
            ASSERT_EQ(g_rows.size(), s.shown.size() + 1);
            // Stops before the last row, which is "all" and not a core.
            for (std::size_t r = 0; r < s.shown.size(); ++r)
                EXPECT_EQ(g_rows[r].label, "cpu" + std::to_string(s.shown[r]));
            // The bar after the number makes the match exact, so that 6 cores are not found in a
            // longer number.
            EXPECT_NE(info_text().find("| cores " + std::to_string(s.shown.size()) + " |"),
                      std::string::npos)
                << info_text();
        }
    }
}

// More than 256 cores: the first reading says once how many are not shown.
TEST_F(NumberedCores, CoresBeyond256AreCountedOnStandardErrorOnce) {
    testsupport::NumberedStat stat(numbers(0, 300));
    write(stat.text());
    // The flag is global and may have been set by an earlier test with more than 256 cores, such
    // as the 300-core case above; the message would then not appear here.
    told_cores_left_out() = false;
    ::testing::internal::CaptureStderr();
    step(do_track);
    step_with(stat, tick);
    // A second start must not repeat the message, unlike the notes about cores that come and go,
    // which a new start allows again. The expected 44 is 300 - 256.
    step(do_track);
    step_with(stat, tick);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "loadlane: 44 of 300 cores not shown: at most 256 are shown\n");
}

// The texts of the statistics, put back after each test.
class StatsLines : public ::testing::Test {
  protected:
    void TearDown() override {
        reset_stats();
        g_ncpu = 0;
        g_live = false;
        g_tracking = false;
    }
    // Takes the vector by value so that a test can pass the loads as a braced list; the overall
    // figure is given separately and need not be their mean.
    void record(std::vector<double> per_core, double overall) {
        record_sample(per_core.data(), int(per_core.size()), overall);
    }
};

TEST_F(StatsLines, SummaryNamesTheSourceAndTheRunningFigures) {
    reset_stats();
    EXPECT_EQ(summary_line(), "(no samples yet)");
    g_live = true;
    record({10, 30}, 20);
    record({70, 90}, 80);
    EXPECT_EQ(summary_line(), "live: 2 samples; avg all 50.0%; peak all 80.0%");
    // Only the flag changes here; the samples stay, so the same figures appear under the other
    // source's name.
    g_live = false;
    EXPECT_EQ(summary_line(), "mock: 2 samples; avg all 50.0%; peak all 80.0%");
    // Rows without a counted sample still make a summary, with an average of 0.
    g_snap_index = 0;
    // The sum is not divided by a count of 0, and the peak of 80 is kept, because only the counter
    // was set back.
    EXPECT_EQ(summary_line(), "mock: 0 samples; avg all 0.0%; peak all 80.0%");
}

TEST_F(StatsLines, InfoLineShowsTheNewestSampleAndTheCoreCount) {
    reset_stats();
    g_ncpu = 2;
    record({10, 30}, 20.04);
    record({5, 6}, 5.55);
    // 20.04 is printed as 20.0, and 5.55 as 5.5 because its double lies just below the tie. The
    // peak is still that of the first sample, while "all" follows the newest.
    EXPECT_EQ(info_line(), "all 5.5% | cores 2 | peak 20.0% | samples 2");
}

}  // namespace
