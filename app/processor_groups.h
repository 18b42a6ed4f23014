// Windows' logical processors gathered into one per-core reading, processor group by
// processor group: which reads are made, in what order, and how their records become the
// sampler's counters, apart from the system calls, so that recorded answers can stand in
// for them.
#pragma once

#include <cstdint>
#include <string>

// One logical processor's times since boot as the Windows kernel keeps them, in 100 ns units.
struct ProcessorTimes {
    std::uint64_t idle;
    std::uint64_t kernel;  // idle time included
    std::uint64_t user;
};

// Where the records come from: the system's calls in the program, recorded answers in
// tests. Each read stores at most kMaxCpus records at `to` and returns how many, or -1
// when the system did not answer.
struct ProcessorSource {
    int groups;              // active processor groups
    const int* group_sizes;  // the active logical processors of each group
    // Reads one group by its number; null where the system has no such call.
    int (*read_group)(void* context, int group, ProcessorTimes* to);
    // Reads the group of the calling thread, all that a read without a group number gives.
    int (*read_own_group)(void* context, ProcessorTimes* to);
    void* context;
};

// What one run's readings remember from the readings before.
struct ProcessorReadState {
    // Groups are read by number until group 0 does not answer; from then on the calling
    // thread's group is read.
    bool by_group = true;
    // The processors that the readings lack have been reported.
    bool told = false;
};

// Takes one reading of every group in group order, each group's processors in the order the
// system lists them: idle = the idle time, total = kernel plus user time (busy = total - idle).
// Returns -1 when nothing could be read, else how many processors were stored (0..kMaxCpus;
// idle and total each have room for kMaxCpus). The first reading that lacks processors the
// machine has, other than those beyond kMaxCpus, puts the line that says how many into
// `note`, for standard error; later readings leave `note` alone.
int read_processor_groups(const ProcessorSource& source, ProcessorReadState& state,
                          std::uint64_t* idle, std::uint64_t* total, std::string& note);
