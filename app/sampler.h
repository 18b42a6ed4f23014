// Per-core CPU sampling from the kernel's counters (/proc/stat on Linux): readings,
// percentages, history and the tracking state changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kMaxCpus = 256;
inline constexpr int kBarWidth = 30;
// The newest samples the graph shows: all the history keeps of a run.
inline constexpr std::size_t kHistoryShown = 120;

// One line of the per-core table.
struct Row {
    std::string label;  // "cpu0", "cpu1", ... or "all"
    double percent;     // not clamped
    int bar;            // 0..30
};

// Sampler state; main thread only.
extern std::uint64_t g_prev_idle[kMaxCpus];
extern std::uint64_t g_prev_tot[kMaxCpus];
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
// Reads the kernel's per-core counters through read_cpu_times: -1 when they cannot be
// read, else the number of cores stored (0..256). On Linux they are /proc/stat's per-core
// lines (-1: the file cannot be opened), on Windows the kernel's per-processor times. idle
// and total each have room for 256 counters.
int read_stat(std::uint64_t* idle, std::uint64_t* total);

// The file read_stat reads on Linux; always "/proc/stat" in the program, a fixture in tests.
const char*& stat_path();

// Reads a stat file by path, as read_stat does on Linux.
int read_stat_file(const char* path, std::uint64_t* idle, std::uint64_t* total);

// Parses a whole stat text the way read_stat_file does: lines are taken in pieces of at most
// 511 bytes, and only pieces starting "cpu" plus a non-blank are per-core lines.
int parse_stat(const char* text, std::size_t len, std::uint64_t* idle, std::uint64_t* total);

// Scans one piece like sscanf("%*s %llu %llu ... (10 times)"): returns how many counters
// were converted (0..10) and stores them in counters. Reads at most len bytes and stops
// at a NUL byte.
int parse_stat_counters(const char* piece, std::size_t len, std::uint64_t counters[10]);

// --- Statistics
// Busy percentage of one core between two readings; counters that went backwards wrap.
double busy_percent(std::uint64_t prev_idle, std::uint64_t prev_total, std::uint64_t idle,
                    std::uint64_t total);
double mean_percent(const double* percentages, int count);
int bar_length(double percent);
// Writes "[", the bar of percent ('#' for its length, '-' to kBarWidth), "]" at `to`
// (kBarWidth + 2 bytes); returns the end.
char* put_bar(char* to, double percent);

// Writes one frame (a line per core and the machine line) to stdout and flushes it.
void print_frame(const double* percentages, int count, double overall);
// The same frame as text.
std::string format_frame(const double* percentages, int count, double overall);

void reset_stats();
void record_sample(const double* percentages, int count, double overall);

// --- Tracking
void do_track();
void tick();
void do_stop();
