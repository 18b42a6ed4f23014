// The per-core counters of the system the program runs on: /proc/stat on Linux, the
// kernel's per-processor times on Windows. One source per platform implements them
// (cpu_times_posix.cpp, cpu_times_win32.cpp), chosen by the build.
#pragma once

#include <cstdint>

// Reads every core's idle and total counters into idle and total, which each have room for
// kMaxCpus: -1 when the counters cannot be read, else how many cores were stored
// (0..kMaxCpus). Core positions keep their order from one reading to the next.
int read_cpu_times(std::uint64_t* idle, std::uint64_t* total);

// Says that the next read_cpu_times starts a new run: a baseline that no earlier reading is
// compared with, whose cores may differ from the run before. A source that fell back to a
// lesser way of reading during the run before tries the full one again.
void cpu_times_new_baseline();
