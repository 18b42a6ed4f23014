// Windows' logical processors gathered into one per-core reading, processor group by
// processor group: which reads are made, in what order, and how their records become the
// sampler's counters, apart from the system calls, so that recorded answers can stand in
// for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One logical processor's times since boot as the Windows kernel keeps them, in 100 ns units.
struct FrProcessorTimes {
    std::uint64_t idle;
    std::uint64_t kernel;  // idle time included
    std::uint64_t user;
};

// Where the records come from: the system's calls in the program, recorded answers in
// tests. Each read stores at most kFrMaxCpus records at `to` and returns how many, or -1
// when the system did not answer.
struct FrProcessorSource {
    int groups;              // active processor groups
    const int* group_sizes;  // the active logical processors of each group
    // Reads one group by its number; null where the system has no such call.
    int (*read_group)(void* context, int group, FrProcessorTimes* to);
    // Reads the group of the calling thread, all that a read without a group number gives.
    int (*read_own_group)(void* context, FrProcessorTimes* to);
    // The processor group the calling thread runs on at this moment.
    int (*thread_group)(void* context);
    // Keeps the calling thread on processors of `group` from now on; false when it cannot.
    bool (*keep_in_group)(void* context, int group);
    void* context;
};

// What one run's readings remember from the readings before. A run is a baseline reading
// and the readings compared with it.
struct FrProcessorReadState {
    // Groups are read by number until group 0 does not answer; from then on, until the next
    // baseline, the calling thread's group is read.
    bool by_group = true;
    // The group that readings of the calling thread's group must come from; -1 until the
    // run's first such reading chooses it.
    int kept_group = -1;
    // The processors that the readings lack have been reported.
    bool told = false;
    // The run's last reading, given again in place of one that came from another group.
    std::vector<std::uint64_t> last_idle, last_total;
};

// Takes one reading of every group in group order, each group's processors in the order the
// system lists them: idle = the idle time, total = kernel plus user time (busy = total - idle).
// Returns -1 when nothing could be read, else how many processors were stored (0..kFrMaxCpus;
// idle and total each have room for kFrMaxCpus). Where only the calling thread's group can be
// read, the thread is kept in group 0 (or, when it cannot be moved, in the group it runs in)
// and every reading of the run is of that group. The first reading that lacks processors the
// machine has puts the line that says how many into `note`, for standard error; later
// readings leave `note` alone.
int fr_read_processor_groups(const FrProcessorSource& source, FrProcessorReadState& state,
                          std::uint64_t* idle, std::uint64_t* total, std::string& note);

// Starts a new run: the next reading is a baseline that nothing before is compared with, so
// it tries the read by group number again, even after group 0 failed.
void fr_new_processor_baseline(FrProcessorReadState& state);
