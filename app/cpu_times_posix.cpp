// The per-core counters on Linux: the stat file, /proc/stat unless a test points
// stat_path() at a fixture.
#include "app/cpu_times.h"

#include "app/sampler.h"

int read_cpu_times(CpuReading& reading) { return read_stat_file(stat_path(), reading); }

// /proc/stat is read the same way in every run.
void cpu_times_new_baseline() {}
