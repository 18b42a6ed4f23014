// The processor counters of the system the program runs on: per core for the sampler, for
// the whole machine for the log. One unit per platform implements both side by side
// (cpu_counters_linux.cpp, cpu_counters_win32.cpp), chosen from the build's table of
// platforms.
#pragma once

#include <cstdint>

// --- Per core
inline constexpr int kFrMaxCpus = 256;

// One reading of the per-core counters, cores in the order the system lists them.
struct FrCpuReading {
    int count = 0;       // cores stored, 0..kFrMaxCpus
    int left_out = 0;    // cores beyond the first kFrMaxCpus, counted but not stored
    int id[kFrMaxCpus];  // the system's number of each core: "cpu3" is core 3
    std::uint64_t idle[kFrMaxCpus];
    std::uint64_t total[kFrMaxCpus];
};

// Reads every core's number, idle and total counters: -1 when the counters cannot be read,
// else how many cores were stored (0..kFrMaxCpus); cores beyond those are counted in
// left_out. A core keeps its number from one reading to the next, while its position moves
// when cores before it go or come.
int fr_read_cpu_times(FrCpuReading& reading);

// What the per-core counters are read from, as the program's messages name it:
// "/proc/stat" on Linux, "processor times" on Windows.
const char* fr_cpu_times_name();

// Says that the next fr_read_cpu_times starts a new run: a baseline that no earlier reading
// is compared with, whose cores may differ from the run before. A source that fell back to
// a lesser way of reading during the run before tries the full one again.
void fr_cpu_times_new_baseline();

// --- The whole machine
// User, system, idle and iowait time since boot in USER_HZ ticks (1/100 s), as /proc/stat
// counts them: the CSV log's values.
struct FrCpuJiffies {
    unsigned long long user = 0, system = 0, idle = 0, iowait = 0;
};

// Reads them where the system keeps them: the machine-wide line of /proc/stat on Linux,
// GetSystemTimes on Windows, which counts no iowait. What cannot be read is 0.
FrCpuJiffies fr_cpu_jiffies();
