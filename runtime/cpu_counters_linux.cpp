// The processor counters on Linux: the kernel's /proc/stat, per-core lines for the sampler
// and the machine-wide line for the log (fr_stat_path() points the sampler's reading at a
// fixture in tests).
#include "runtime/cpu_counters.h"

#include "runtime/proc_stat.h"

int fr_read_cpu_times(FrCpuReading& reading) { return fr_read_stat_file(fr_stat_path(), reading); }

const char* fr_cpu_times_name() { return "/proc/stat"; }

// /proc/stat is read the same way in every run.
void fr_cpu_times_new_baseline() {}

FrCpuJiffies fr_cpu_jiffies() { return fr_cpu_jiffies_from("/proc/stat"); }
