// The kernel's /proc/stat as text: per-core lines into a reading, the machine-wide line
// into the log's values, from a string or from a file by path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cpu_counters.h"

// The file the Linux counters read; always "/proc/stat" in the program, a fixture in tests.
const char*& fr_stat_path();

// Reads a stat file by path into `reading`: -1 when it cannot be opened, else the number of
// cores stored. The kernel's file is kept open and read again from its start.
int fr_read_stat_file(const char* path, FrCpuReading& reading);

// Parses a whole stat text the way fr_read_stat_file does: lines are taken in pieces of at
// most 511 bytes, and only pieces starting "cpu" plus a non-blank are per-core lines. A
// line is a core when "cpu" is followed by its number (digits up to the first blank) and
// at least four counters; a number seen before in the same text is not a second core.
// idle = idle + iowait, total = the sum of all ten counters.
int fr_parse_stat(const char* text, std::size_t len, FrCpuReading& reading);

// Scans one piece like sscanf("%*s %llu %llu ... (10 times)"): returns how many counters
// were converted (0..10) and stores them in counters. Reads at most len bytes and stops
// at a NUL byte.
int fr_parse_stat_counters(const char* piece, std::size_t len, std::uint64_t counters[10]);

// The machine-wide line of the stat file at path ("cpu %llu %llu %llu %llu %llu": user,
// nice, system, idle, iowait; nice is not kept); what cannot be read is 0.
FrCpuJiffies fr_cpu_jiffies_from(const char* path);
