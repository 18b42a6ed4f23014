// The per-core counters of the system the program runs on: /proc/stat on Linux, the
// kernel's per-processor times on Windows. One source per platform implements them
// (cpu_times_posix.cpp, cpu_times_win32.cpp), chosen by the build.
#pragma once

struct CpuReading;

// Reads every core's number, idle and total counters: -1 when the counters cannot be read,
// else how many cores were stored (0..kMaxCpus); cores beyond those are counted in
// left_out. Cores come in the order the system lists them; a core keeps its number from one
// reading to the next, while its position moves when cores before it go or come.
int read_cpu_times(CpuReading& reading);

// Says that the next read_cpu_times starts a new run: a baseline that no earlier reading is
// compared with, whose cores may differ from the run before. A source that fell back to a
// lesser way of reading during the run before tries the full one again.
void cpu_times_new_baseline();
