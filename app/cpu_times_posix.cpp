// The per-core counters on Linux: the stat file, /proc/stat unless a test points
// stat_path() at a fixture.
#include "app/cpu_times.h"

#include "app/sampler.h"

int read_cpu_times(CpuReading& reading) { return read_stat_file(stat_path(), reading); }
