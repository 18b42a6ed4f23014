// Example run and self test.
#include "app/reports.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/main_window.h"
#include "app/sampler.h"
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
// The idle steps cover both ends of the scale: in the last step core 0 gains 0, which gives 100%,
// and core 1 gains 1000, which gives 0%. Core 0's first step of 875 gives 12.5%.
constexpr std::uint64_t MOCK_IDLE[kMockCores][kMockReadings] = {
    {500000, 500875, 501675, 501675},
    {550000, 550750, 551350, 552350},
    {600000, 600500, 600900, 601567},
    {650000, 650250, 650450, 650783},
};

void say(const char* text) { fr_console_write(text, std::strlen(text)); }

}  // namespace

void run_example() {
    // With tracking off, tick() returns at once, so no live sample joins the synthetic ones.
    g_tracking = false;
    g_live = false;
    reset_stats();
    g_ncpu = kMockCores;
    say("example: starting synthetic per-core sequence (3 frames, 4 cores)\n");
    // A frame needs two neighbouring readings, so four readings give three frames.
    for (int f = 0; f + 1 < kMockReadings; ++f) {
        double pct[kMockCores];
        for (int c = 0; c < kMockCores; ++c)
            pct[c] = busy_percent(MOCK_IDLE[c][f], MOCK_TOT[c][f], MOCK_IDLE[c][f + 1],
                                  MOCK_TOT[c][f + 1]);
        // The weight 0.25 and the four terms are tied to kMockCores being 4. The overall values
        // come to 40.625, 50 and 50, so the peak printed below is 50.0%.
        double overall = (pct[0] + pct[1] + pct[2] + pct[3]) * 0.25;
        print_frame(pct, kMockCores, overall);
        record_sample(pct, kMockCores, overall);
    }
    char line[128];
    std::snprintf(line, sizeof line, "example: ok (3 frames, 4 cores, peak all %.1f%%)\n",
                  g_run_peak_all);
    say(line);
    set_status_text("mock data (3 frames, 4 cores)");
    set_info_label();
    refresh_view();
    draw_all();
}

int selftest() {
    std::uint64_t idle1[kMaxCpus], tot1[kMaxCpus], idle2[kMaxCpus], tot2[kMaxCpus];
    int n1 = read_stat(idle1, tot1);
    // Zero means the text was read but held no usable per-core line.
    if (n1 <= 0) {
        say("loadlane: cannot read /proc/stat\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int n2 = read_stat(idle2, tot2);
    if (n2 < 0) {
        say("loadlane: cannot read /proc/stat\n");
        return 1;
    }
    // Only cores present in both readings have a difference to show.
    int n = n1 < n2 ? n1 : n2;
    double pct[kMaxCpus];
    for (int i = 0; i < n; ++i) pct[i] = busy_percent(idle1[i], tot1[i], idle2[i], tot2[i]);
    print_frame(pct, n, mean_percent(pct, n));
    say("selftest: ok (one per-core frame drawn)\n");
    // A tick() that follows measures from this second reading, and g_ncpu limits how many cores it
    // compares. The failure returns above leave the old baseline whole.
    std::memcpy(g_prev_idle, idle2, sizeof idle2[0] * std::size_t(n));
    std::memcpy(g_prev_tot, tot2, sizeof tot2[0] * std::size_t(n));
    g_ncpu = n;
    return 0;
}

void run_selftest_action() {
    int status = selftest();
    set_status_text(status != 0 ? "selftest: FAIL (see stdout)" : "selftest: PASS");
    draw_all();
}
