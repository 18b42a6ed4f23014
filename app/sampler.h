// Per-core CPU sampling from the system's counters (runtime/cpu_counters.h): readings,
// percentages, history and the tracking state changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/cpu_counters.h"

inline constexpr int kBarWidth = 30;
// The newest samples the graph shows: all the history keeps of a run.
inline constexpr std::size_t kHistoryShown = 120;

// One line of the per-core table.
struct Row {
    std::string label;  // "cpu0", "cpu1", ... or "all"
    double percent;     // not clamped
    int bar;            // 0..30
};

// Sampler state; main thread only. The previous reading of the cores shown: a core is
// found by its number in each new reading, never by its position.
extern std::uint64_t g_prev_idle[kFrMaxCpus];
extern std::uint64_t g_prev_tot[kFrMaxCpus];
extern int g_prev_id[kFrMaxCpus];
extern int g_ncpu;
// The overall percentage of the newest samples, oldest first: at least the newest
// kHistoryShown (all of them in a shorter run), never more than twice as many, so that a
// run of any length holds the same storage. g_snap_index counts the run's samples.
extern std::vector<double> g_hist_all;
extern std::vector<Row> g_rows;
extern double g_last_avg;
extern double g_run_peak_all;
extern double g_run_sum_all;
extern int g_snap_index;
extern bool g_live;
extern bool g_tracking;

// --- Reading
// Reads the system's per-core counters through fr_read_cpu_times: -1 when they cannot be
// read, else the number of cores stored (0..256). On Linux they are /proc/stat's per-core
// lines (-1: the file cannot be opened), on Windows the kernel's per-processor times. The
// first reading that leaves cores out says how many on standard error, once.
int read_stat(FrCpuReading& reading);
// Whether that has been said; a test may say it is not.
bool& told_cores_left_out();

// Position of core `id` in `reading`, looked for from `from` on first, then before it: the
// cores of two readings mostly come in the same order. -1 when the reading lacks it.
int find_core(const FrCpuReading& reading, int id, int from);
// Compares each of `count` cores (ids, idle, total: a previous reading) with its own counters
// in `now`, found by number: the percentages of the cores found into pct, and the arrays
// become those cores with now's counters, in their order. The numbers of the cores not
// found go to gone (and *ngone counts them) unless gone is null. Returns how many were found.
int advance_cores(int* ids, std::uint64_t* idle, std::uint64_t* total, int count,
                  const FrCpuReading& now, double* pct, int* gone, int* ngone);

// --- Statistics
// Busy percentage of one core between two readings; counters that went backwards wrap.
double busy_percent(std::uint64_t prev_idle, std::uint64_t prev_total, std::uint64_t idle,
                    std::uint64_t total);
double mean_percent(const double* percentages, int count);
int bar_length(double percent);
// Writes "[", the bar of percent ('#' for its length, '-' to kBarWidth), "]" at `to`
// (kBarWidth + 2 bytes); returns the end.
char* put_bar(char* to, double percent);

// Writes one frame (a line per core and the machine line) to stdout and flushes it. Core i
// is named by ids[i], the kernel's number; without ids cores are numbered from 0.
void print_frame(const double* percentages, int count, double overall,
                 const int* ids = nullptr);
// The same frame as text.
std::string format_frame(const double* percentages, int count, double overall,
                         const int* ids = nullptr);

void reset_stats();
// Records one sample; the rows are named by ids as print_frame names its lines.
void record_sample(const double* percentages, int count, double overall,
                   const int* ids = nullptr);

// What the sampler and the self test say when the counters cannot be read, naming what is
// read (fr_cpu_times_name(): "/proc/stat" on Linux).
struct ReadFailureTexts {
    std::string unreadable;     // tracking cannot start: a line on standard output
    std::string not_available;  // the status line then
    std::string stopping;       // tracking ends: a line on standard output
    std::string went_away;      // the status line then
    std::string cannot_read;    // the self test fails: a line on standard output
};
const ReadFailureTexts& read_failure_texts();

// --- Texts of the statistics
// "all %.1f%% | cores %d | peak %.1f%% | samples %ld": the newest sample, the cores shown,
// the run's peak and its samples.
std::string info_line();
// "%s: %ld samples; avg all %.1f%%; peak all %.1f%%" ("live" or "mock"), or
// "(no samples yet)".
std::string summary_line();

// --- Tracking
void do_track();
void tick();
void do_stop();
