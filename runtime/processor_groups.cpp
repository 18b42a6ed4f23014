// Windows' processor groups read into one per-core reading.
#include "runtime/processor_groups.h"

#include <algorithm>

#include "runtime/cpu_counters.h"

namespace {

// Stores n records from position `at` on, as far as room remains; the new count.
int store(const FrProcessorTimes* from, int n, int at, std::uint64_t* idle, std::uint64_t* total) {
    for (int i = 0; i < n && at < kFrMaxCpus; ++i, ++at) {
        idle[at] = from[i].idle;
        total[at] = from[i].kernel + from[i].user;
    }
    return at;
}

int machine_processors(const FrProcessorSource& source) {
    int n = 0;
    for (int g = 0; g < source.groups; ++g) n += source.group_sizes[g];
    return n;
}

// Why a reading of `count` processors holds fewer than the machine has.
std::string shortfall_reason(const FrProcessorReadState& state, int unread_group, int count) {
    if (!state.by_group)
        return "this system lets a program read only the processor group it runs in";
    if (unread_group >= 0)
        return "processor group " + std::to_string(unread_group) + " cannot be read";
    if (count >= kFrMaxCpus) return "only the first " + std::to_string(kFrMaxCpus) + " are shown";
    return "the system listed fewer processors than it counts";
}

// Reads the groups by number in order into idle and total; the count. Sets `unread_group`
// to a later group that did not answer, and turns state.by_group off when group 0 did not.
int read_by_group(const FrProcessorSource& source, FrProcessorReadState& state, std::uint64_t* idle,
                  std::uint64_t* total, int& unread_group) {
    FrProcessorTimes got[kFrMaxCpus];
    int count = 0;
    for (int g = 0; g < source.groups && count < kFrMaxCpus; ++g) {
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
        }
        break;
    }
    return count;
}

// The group that the run's readings of the calling thread's group come from: group 0, where
// the thread is kept from now on, so that its processors hold the positions they hold in a
// reading by number. A thread that cannot be moved is read in the group it runs in, unless
// the run's readings so far were by number and so began with group 0.
int group_to_keep(const FrProcessorSource& source, const FrProcessorReadState& state) {
    if (source.keep_in_group(source.context, 0) || !state.last_idle.empty()) return 0;
    return source.thread_group(source.context);
}

// Reads the calling thread's group, as one of the kept group. A thread that could not be
// kept there may run elsewhere: a reading is taken only when the thread ran in the kept
// group both before and after it. Another group's counters would be subtracted from the
// kept group's, so such a reading gives the run's last reading again instead. The sampler
// then sees a sample in which no time passed and keeps tracking; the next reading of the
// kept group covers all the time since. A run with no reading yet has nothing to give: -1.
int read_kept_group(const FrProcessorSource& source, FrProcessorReadState& state, std::uint64_t* idle,
                    std::uint64_t* total) {
    if (state.kept_group < 0) state.kept_group = group_to_keep(source, state);
    FrProcessorTimes got[kFrMaxCpus];
    const int before = source.thread_group(source.context);
    const int n = source.read_own_group(source.context, got);
    const int after = source.thread_group(source.context);
    if (n < 0) return -1;
    if (before == state.kept_group && after == state.kept_group)
        return store(got, n, 0, idle, total);
    const std::size_t last = state.last_idle.size();
    if (last == 0) return -1;
    std::copy(state.last_idle.begin(), state.last_idle.end(), idle);
    std::copy(state.last_total.begin(), state.last_total.end(), total);
    return int(last);
}

void remember(FrProcessorReadState& state, const std::uint64_t* idle, const std::uint64_t* total,
              int count) {
    state.last_idle.assign(idle, idle + count);
    state.last_total.assign(total, total + count);
}

}  // namespace

int fr_read_processor_groups(const FrProcessorSource& source, FrProcessorReadState& state,
                          std::uint64_t* idle, std::uint64_t* total, std::string& note) {
    int count = 0;
    int unread_group = -1;
    if (!source.read_group || source.groups <= 0) state.by_group = false;
    if (state.by_group) count = read_by_group(source, state, idle, total, unread_group);
    if (!state.by_group) count = read_kept_group(source, state, idle, total);
    if (count < 0) return -1;
    remember(state, idle, total, count);

    const int machine = machine_processors(source);
    if (count < machine && !state.told) {
        state.told = true;
        note = "loadlane: " + std::to_string(machine - count) + " of " + std::to_string(machine) +
               " processors not shown: " + shortfall_reason(state, unread_group, count) + "\n";
    }
    return count;
}

void fr_new_processor_baseline(FrProcessorReadState& state) {
    state.by_group = true;
    state.kept_group = -1;
    state.last_idle.clear();
    state.last_total.clear();
}
