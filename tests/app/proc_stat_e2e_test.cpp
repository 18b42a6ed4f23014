// The loadlane binary measuring /proc/stat texts of our choosing: it runs in a private
// mount namespace with a fixture bind-mounted over /proc/stat, which the tests rewrite
// between samples. Checks the printed frames, the core count, the file going away, the
// self test and the stop report, and the CSV log's machine-wide counters.
#include "support/loadlane_e2e.h"
#include "support/numbered_stat.h"

#include <string>
#include <vector>

namespace {

using namespace testsupport;

// Four cores as the fixture starts. The next reading adds, per core, the counters that
// make cpu0 12.5 % busy, cpu1 50 % (idle counted with iowait), cpu2 100 % and cpu3 0 %
// (its counters did not move: 0, and still part of the mean).
const std::vector<CoreTimes> kStart = {
    {1000, 0, 1000, 0}, {1000, 0, 1000, 0}, {1000, 0, 1000, 0}, {1000, 0, 1000, 0}};
const std::vector<CoreTimes> kBusy = {
    {1100, 25, 1875, 0}, {1500, 0, 1300, 200}, {1900, 100, 1000, 0}, {1000, 0, 1000, 0}};
const std::string kBusyFrame =
    "cpu0   [####--------------------------]  12.5%\n"
    "cpu1   [###############---------------]  50.0%\n"
    "cpu2   [##############################] 100.0%\n"
    "cpu3   [------------------------------]   0.0%\n"
    "all   [############------------------]  40.6%  (4 cores)\n";
const std::string kIdleLine = "all   [------------------------------]   0.0%";

// The sampler waits one interval (1 s by default) between samples; a rewrite right after
// a frame lands well inside the gap before the next reading.
constexpr double kFrameWait = 5;

class ProcStatE2ETest : public LoadlaneE2ETest {
  protected:
    void SetUp() override {
        LoadlaneE2ETest::SetUp();
        if (!can_fake_proc_stat())
            GTEST_SKIP() << "cannot bind-mount over /proc/stat here (needs a private mount "
                            "namespace: unshare -m as root)";
    }
    void start_with(const std::string& stat, std::vector<std::string> args = {}) {
        fixture = scratch / "stat";
        ASSERT_TRUE(write_file(fixture, stat));
        LoadlaneProcess::Options o;
        o.args = args;
        o.fake_stat = fixture;
        start(o);
    }
    void rewrite(const std::string& stat) { ASSERT_TRUE(write_file(fixture, stat)); }
    // Waits for `more` frames after the ones already printed.
    bool next_frames(int more = 1) {
        return proc->wait_out(" cores)\n", frames(proc->out()) + more, kFrameWait);
    }

    std::string fixture;
};

TEST_F(ProcStatE2ETest, FramesFollowTheCountersThenSelftestAndStopReportOnThem) {
    ASSERT_NO_FATAL_FAILURE(start_with(stat_text(kStart)));
    ASSERT_TRUE(next_frames()) << proc->out();
    // Unchanged counters: every core 0.0, four of them.
    EXPECT_NE(proc->out().find(kIdleLine + "  (4 cores)\n"), std::string::npos) << proc->out();

    rewrite(stat_text(kBusy));
    ASSERT_TRUE(proc->wait_out(kBusyFrame, 1, kFrameWait)) << proc->out();

    // The self test prints its own frame between the samples and records nothing.
    click_at(kSelftestAt);
    ASSERT_TRUE(proc->wait_out("selftest: ok (one per-core frame drawn)\n")) << proc->out();
    click_at(kStopAt);
    ASSERT_TRUE(proc->wait_out("loadlane: stopped after ")) << proc->out();
    std::string out = proc->out();
    std::size_t stop = out.find("loadlane: stopped after ");
    int samples = frames(out.substr(0, stop)) - 1;  // less the self test's frame
    EXPECT_EQ(out.substr(stop),
              "loadlane: stopped after " + std::to_string(samples) + " samples; peak all 40.6%\n");
    std::string idle_frame_end = kIdleLine + "  (4 cores)\n";
    std::size_t selftest = out.find("selftest: ok");
    ASSERT_GT(selftest, idle_frame_end.size());
    EXPECT_EQ(out.substr(selftest - idle_frame_end.size(), idle_frame_end.size()), idle_frame_end)
        << "the self test's frame (two readings of unchanged counters) comes right before "
           "its verdict";

    // Stopped: no more frames, and a second stop says nothing.
    sleep_s(1.5);
    click_at(kStopAt);
    sleep_s(0.3);
    EXPECT_EQ(proc->out(), out);
    EXPECT_EQ(proc->err(), "");
    EXPECT_EQ(close_window(), 0);
}

TEST_F(ProcStatE2ETest, CoresThatVanishStayGoneUntilRefreshAndAnEmptyFileStopsTracking) {
    ASSERT_NO_FATAL_FAILURE(start_with(stat_text(kStart)));
    ASSERT_TRUE(next_frames()) << proc->out();

    // Two cores left: the frames shrink to them, and one line says which went.
    rewrite(stat_text({kBusy[0], kBusy[1]}));
    std::size_t mark = proc->out().size();
    ASSERT_TRUE(next_frames()) << proc->out();
    EXPECT_EQ(out_since(mark),
              "loadlane: cpu2, cpu3 went away; no longer shown (Refresh shows the cores present)\n"
              "cpu0   [####--------------------------]  12.5%\n"
              "cpu1   [###############---------------]  50.0%\n"
              "all   [#########---------------------]  31.2%  (2 cores)\n");

    // Back to four: the run shows the two it kept, and says once that two are not shown.
    rewrite(stat_text(kBusy));
    ASSERT_TRUE(next_frames(2)) << proc->out();
    EXPECT_NE(proc->out().rfind("  (2 cores)\n"), std::string::npos);
    EXPECT_EQ(proc->out().find("(4 cores)", mark), std::string::npos) << proc->out();
    EXPECT_EQ(LoadlaneProcess::occurrences(
                  out_since(mark), "loadlane: cpu2, cpu3 appeared after the start; not shown "
                                   "(Refresh shows the cores present)\n"),
              1)
        << out_since(mark);

    // Refresh takes a new baseline with all four.
    click_at(kRefreshAt);
    ASSERT_TRUE(proc->wait_out("(4 cores)\n", 2, kFrameWait)) << proc->out();

    // A file without per-core lines (only the machine line, or nothing at all) ends
    // tracking with one line; the window stays.
    rewrite("cpu  1 2 3 4 5 6 7 8 0 0\nintr 1\n");
    ASSERT_TRUE(proc->wait_out("loadlane: cannot read /proc/stat; stopping\n")) << proc->out();
    std::string out = proc->out();
    sleep_s(1.5);
    EXPECT_EQ(proc->out(), out) << "no sampling after the file went away";
    EXPECT_TRUE(proc->running());

    // Refresh finds the cores again.
    rewrite(stat_text(kStart));
    click_at(kRefreshAt);
    ASSERT_TRUE(next_frames()) << proc->out();
    std::string out_now = proc->out();
    EXPECT_EQ(out_now.substr(out_now.rfind('(')), "(4 cores)\n");
    EXPECT_EQ(proc->err(), "");
    EXPECT_EQ(close_window(), 0);
}

// Cores known by their numbers, each at a load of its own, on a fixture rewritten in place
// after every frame: a core that goes offline and comes back, numbers with gaps from the
// start, more cores than are shown. Every frame shows its own cores' loads.
TEST_F(ProcStatE2ETest, EveryRowIsItsOwnCoresLoadAsCoresGoAndCome) {
    auto numbers = [](int from, int to, int skip = -1) {
        std::vector<int> v;
        for (int i = from; i < to; ++i)
            if (i != skip) v.push_back(i);
        return v;
    };
    const std::vector<int> eight = numbers(0, 8), without3 = numbers(0, 8, 3);
    struct Step {
        std::vector<int> listed;
        bool refresh;  // Refresh first; the frame after the new baseline is not checked
        std::vector<int> shown;
    };
    struct Case {
        const char* name;
        std::vector<int> start;
        std::vector<Step> steps;
        std::vector<std::string> said;  // each once on standard output
        std::string err;
    } cases[] = {
        {"offline and back",
         eight,
         {{eight, false, eight},
          {without3, false, without3},
          {without3, false, without3},
          {eight, false, without3},
          {eight, true, eight}},
         {"loadlane: cpu3 went away; no longer shown (Refresh shows the cores present)\n",
          "loadlane: cpu3 appeared after the start; not shown (Refresh shows the cores present)\n"},
         ""},
        {"gaps from the start", {0, 2, 4, 6}, {{{0, 2, 4, 6}, false, {0, 2, 4, 6}}}, {}, ""},
        {"300 cores",
         numbers(0, 300),
         {{numbers(0, 300), false, numbers(0, 256)}},
         {},
         "loadlane: 44 of 300 cores not shown: at most 256 are shown\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NumberedStat stat(c.start);
        ASSERT_NO_FATAL_FAILURE(start_with(stat.text()));
        ASSERT_TRUE(next_frames()) << proc->out();  // unchanged counters: not checked
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = c.steps[i];
            stat.list(s.listed);
            if (s.refresh) {
                click_at(kRefreshAt);
                ASSERT_TRUE(next_frames()) << proc->out();
            }
            stat.step();
            rewrite(stat.text());
            ASSERT_TRUE(next_frames()) << proc->out();
            EXPECT_EQ(frame_fault(last_frame(proc->out()), s.shown), "");
        }
        for (const std::string& line : c.said)
            EXPECT_EQ(LoadlaneProcess::occurrences(proc->out(), line), 1) << line;
        EXPECT_EQ(proc->err(), c.err);
        EXPECT_EQ(close_window(), 0);
    }
}

TEST_F(ProcStatE2ETest, UnreadableAtStartThenTheExampleStillRunsAndRefreshRecovers) {
    ASSERT_NO_FATAL_FAILURE(start_with(""));
    ASSERT_TRUE(proc->wait_out("loadlane: /proc/stat unreadable; nothing to graph\n"));
    sleep_s(1.3);
    EXPECT_EQ(frames(proc->out()), 0) << "nothing to sample";

    click_at(kSelftestAt);
    ASSERT_TRUE(proc->wait_out("loadlane: cannot read /proc/stat\n")) << proc->out();
    click_at(kStopAt);  // not tracking: nothing
    click_at(kExampleAt);
    ASSERT_TRUE(proc->wait_out("example: ok (3 frames, 4 cores, peak all 50.0%)\n"));
    EXPECT_EQ(proc->out(), "loadlane: /proc/stat unreadable; nothing to graph\n"
                           "loadlane: cannot read /proc/stat\n" +
                               kExampleRun);
    EXPECT_EQ(proc->err(), "");

    rewrite(stat_text(kStart));
    click_at(kRefreshAt);
    ASSERT_TRUE(proc->wait_out("  (4 cores)\n", 4, kFrameWait)) << proc->out();
    EXPECT_EQ(close_window(), 0);
}

// The log reads the machine-wide line itself: user, system, idle and iowait, raw.
TEST_F(ProcStatE2ETest, LogRowsCarryTheMachineLineAndZerosWhenItIsGone) {
    std::string log = scratch / "cpu.csv";
    ASSERT_NO_FATAL_FAILURE(start_with(stat_text({{100, 20, 300, 40}, {5, 6, 7, 8}}),
                                       {"--logging", log, "--interval", "0.2"}));
    sleep_s(0.5);
    rewrite("");
    sleep_s(1);  // room for five rows at 0.2 s; two are enough
    EXPECT_EQ(close_window(), 0);

    std::vector<std::vector<std::string>> rows = csv_rows(read_file(log));
    ASSERT_GE(rows.size(), 5u) << read_file(log);
    int full = 0, zero = 0;
    for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 7u);
        EXPECT_EQ(rows[i][2], "sample");
        std::vector<std::string> values(rows[i].begin() + 3, rows[i].end());
        if (values == std::vector<std::string>{"105", "26", "307", "48"}) {
            EXPECT_EQ(zero, 0) << "rows keep their order";
            ++full;
        } else if (values == std::vector<std::string>{"0", "0", "0", "0"}) {
            ++zero;
        } else {
            ADD_FAILURE() << "row " << i << ": " << rows[i][3] << "," << rows[i][4] << ","
                          << rows[i][5] << "," << rows[i][6];
        }
    }
    EXPECT_GE(full, 2);
    EXPECT_GE(zero, 2);
    EXPECT_EQ(rows.back(), (std::vector<std::string>{rows.back()[0], "loadlane", "shutdown", "",
                                                     "", "", ""}));
}

}  // namespace
