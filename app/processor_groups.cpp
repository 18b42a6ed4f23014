// Windows' processor groups read into one per-core reading.
#include "app/processor_groups.h"

#include "app/sampler.h"

namespace {

// Stores n records from position `at` on, as far as room remains; the new count.
int store(const ProcessorTimes* from, int n, int at, std::uint64_t* idle, std::uint64_t* total) {
    for (int i = 0; i < n && at < kMaxCpus; ++i, ++at) {
        idle[at] = from[i].idle;
        total[at] = from[i].kernel + from[i].user;
    }
    return at;
}

int machine_processors(const ProcessorSource& source) {
    int n = 0;
    for (int g = 0; g < source.groups; ++g) n += source.group_sizes[g];
    return n;
}

// Why a reading holds fewer processors than the machine has.
std::string shortfall_reason(const ProcessorReadState& state, int unread_group) {
    if (!state.by_group)
        return "this system lets a program read only the processor group it runs in";
    if (unread_group >= 0)
        return "processor group " + std::to_string(unread_group) + " cannot be read";
    return "the system listed fewer processors than it counts";
}

}  // namespace

int read_processor_groups(const ProcessorSource& source, ProcessorReadState& state,
                          std::uint64_t* idle, std::uint64_t* total, std::string& note) {
    ProcessorTimes got[kMaxCpus];
    int count = 0;
    int unread_group = -1;
    if (!source.read_group || source.groups <= 0) state.by_group = false;
    for (int g = 0; state.by_group && g < source.groups && count < kMaxCpus; ++g) {
        const int n = source.read_group(source.context, g, got);
        if (n >= 0) {
            count = store(got, n, count, idle, total);
            continue;
        }
        // A system that cannot read group 0 by number cannot read any group by number. A
        // later group that fails ends the reading: the groups before it keep their positions.
        if (g == 0) {
            state.by_group = false;
        } else {
            unread_group = g;
            break;
        }
    }
    if (!state.by_group) {
        const int n = source.read_own_group(source.context, got);
        if (n < 0) return -1;
        count = store(got, n, 0, idle, total);
    }

    const int machine = machine_processors(source);
    const int expected = machine < kMaxCpus ? machine : kMaxCpus;
    if (count < expected && !state.told) {
        state.told = true;
        note = "loadlane: " + std::to_string(machine - count) + " of " + std::to_string(machine) +
               " processors not shown: " + shortfall_reason(state, unread_group) + "\n";
    }
    return count;
}
