// Example run and self test.
#include "app/reports.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/sampler.h"
#include "app/views.h"
#include "runtime/console.h"

namespace {

constexpr int kMockCores = 4;
constexpr int kMockReadings = 4;

// Counters [core][reading]; every total rises by exactly 1000 per step, so each
// percentage is 100 minus a tenth of the idle step.
constexpr std::uint64_t MOCK_TOT[kMockCores][kMockReadings] = {
    {1000000, 1001000, 1002000, 1003000},
    {1100000, 1101000, 1102000, 1103000},
    {1200000, 1201000, 1202000, 1203000},
    {1300000, 1301000, 1302000, 1303000},
};
// Row 0 has idle steps of 875, 800 and 0, so core 0 reads 12.5%, 20% and 100% busy.
constexpr std::uint64_t MOCK_IDLE[kMockCores][kMockReadings] = {
    {500000, 500875, 501675, 501675},
    {550000, 550750, 551350, 552350},
    {600000, 600500, 600900, 601567},
    {650000, 650250, 650450, 650783},
};

void say(const char* text) { fr_console_write(text, std::strlen(text)); }
void say(const std::string& text) { fr_console_write(text); }

}  // namespace

// Clearing g_tracking makes tick() return early, so no live sample mixes with the synthetic ones;
// clearing g_live makes summary_line() start with "mock: ".
void run_example() {
    g_tracking = false;
    g_live = false;
    reset_stats();
    g_ncpu = kMockCores;
    say("example: starting synthetic per-core sequence (3 frames, 4 cores)\n");
    // Each frame needs a reading and its successor, so four readings give three frames.
    for (int f = 0; f + 1 < kMockReadings; ++f) {
        double pct[kMockCores];
        for (int c = 0; c < kMockCores; ++c)
            pct[c] = busy_percent(MOCK_IDLE[c][f], MOCK_TOT[c][f], MOCK_IDLE[c][f + 1],
                                  MOCK_TOT[c][f + 1]);
        // The four terms and the 0.25 are tied to kMockCores being 4. The first frame gives (12.5
        // + 25 + 50 + 75) * 0.25 = 40.625.
        double overall = (pct[0] + pct[1] + pct[2] + pct[3]) * 0.25;
        print_frame(pct, kMockCores, overall);
        record_sample(pct, kMockCores, overall);
    }
    // reset_stats() zeroed the peak, so it covers these frames alone: 50.0.
    char line[128];
    std::snprintf(line, sizeof line, "example: ok (3 frames, 4 cores, peak all %.1f%%)\n",
                  g_run_peak_all);
    say(line);
    views().set_status("mock data (3 frames, 4 cores)");
    views().set_info();
    views().refresh();
    views().draw_all();
}

int selftest() {
    FrCpuReading first, second;
    if (read_stat(first) <= 0) {
        say(read_failure_texts().cannot_read);
        return 1;
    }
    // Usage is a ratio of counter differences; busy_percent() returns 0 for a core whose total has
    // not moved.
    run_clock().sleep_for(std::chrono::milliseconds(200));
    if (read_stat(second) < 0) {
        say(read_failure_texts().cannot_read);
        return 1;
    }
    // The cores of both readings, each against its own first counters; the first
    // reading's arrays become the new baseline.
    double pct[kFrMaxCpus];
    // Cores are matched by id and first's arrays compacted in place, so n can be below
    // first.count. The gone list may be null because ngone is touched only with it.
    const int n = advance_cores(first.id, first.idle, first.total, first.count, second, pct,
                                nullptr, nullptr);
    print_frame(pct, n, mean_percent(pct, n), first.id);
    say("selftest: ok (one per-core frame drawn)\n");
    // Ids, counters and g_ncpu change together, since tick() reads the first g_ncpu entries as its
    // baseline. The history and rows stay untouched.
    std::copy(first.id, first.id + n, g_prev_id);
    std::copy(first.idle, first.idle + n, g_prev_idle);
    std::copy(first.total, first.total + n, g_prev_tot);
    g_ncpu = n;
    return 0;
}

void run_selftest_action() {
    int status = selftest();
    // Only the status text changes here, so the info and summary lines are not refreshed.
    views().set_status(status != 0 ? "selftest: FAIL (see stdout)" : "selftest: PASS");
    views().draw_all();
}
