// Processor groups: one reading gathered from the groups' recorded answers, the fallback to
// the calling thread's group, which is kept in one group for a run, and the line about the
// processors a reading lacks.
#include "runtime/processor_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/cpu_counters.h"

namespace {

constexpr int kFails = -1;
constexpr int kStays = -1;

// Answers as a system gave them: each group's record count (or kFails), what a read of the
// calling thread's group gives, and the reads that were asked for (a group's number, or
// kOwn). The thread runs in one group; unless it was kept in a group, it may move to another
// at a read of its own group.
struct Recorded {
    std::vector<int> sizes;
    std::vector<int> by_group;  // empty: the system has no group-numbered read
    int own;
    int own_group;  // the group the calling thread runs in
    std::vector<int> asked;
    bool movable = true;    // the thread can be kept in a group
    int moves_to = kStays;  // where an unkept thread runs from its next read of its own group
    bool kept = false;
    int epoch = 0;  // how often the counters advanced
};
constexpr int kOwn = -1;

// Processor p of group g at an epoch: idle 1000 g + p + 100000 epoch, kernel idle + 7,
// user 3; busy is always 10.
FrProcessorTimes times_of(int g, int p, int epoch = 0) {
    const std::uint64_t idle =
        1000u * std::uint64_t(g) + std::uint64_t(p) + 100000u * std::uint64_t(epoch);
    return {idle, idle + 7, 3};
}

int fill(int g, int n, int epoch, FrProcessorTimes* to) {
    for (int p = 0; p < n && p < kFrMaxCpus; ++p) to[p] = times_of(g, p, epoch);
    return n < kFrMaxCpus ? n : kFrMaxCpus;
}

int read_group(void* context, int group, FrProcessorTimes* to) {
    auto* r = static_cast<Recorded*>(context);
    r->asked.push_back(group);
    const int n = r->by_group[std::size_t(group)];
    return n < 0 ? n : fill(group, n, r->epoch, to);
}

int read_own_group(void* context, FrProcessorTimes* to) {
    auto* r = static_cast<Recorded*>(context);
    r->asked.push_back(kOwn);
    if (!r->kept && r->moves_to != kStays) r->own_group = r->moves_to;
    r->moves_to = kStays;
    return r->own < 0 ? r->own : fill(r->own_group, r->own, r->epoch, to);
}

int thread_group(void* context) {
    return static_cast<Recorded*>(context)->own_group;
}

bool keep_in_group(void* context, int group) {
    auto* r = static_cast<Recorded*>(context);
    if (!r->movable) return false;
    r->own_group = group;
    r->kept = true;
    return true;
}

struct Reading {
    int count;
    std::vector<std::uint64_t> idle, total;
    std::string note;
};

Reading read(Recorded& r, FrProcessorReadState& state) {
    Reading got{0, std::vector<std::uint64_t>(kFrMaxCpus), std::vector<std::uint64_t>(kFrMaxCpus), ""};
    const FrProcessorSource source{int(r.sizes.size()),
                                 r.sizes.data(),
                                 r.by_group.empty() ? nullptr : read_group,
                                 read_own_group,
                                 thread_group,
                                 keep_in_group,
                                 &r};
    got.count = fr_read_processor_groups(source, state, got.idle.data(), got.total.data(), got.note);
    return got;
}

// Where each position's counters came from: group and processor.
struct From {
    int position, group, processor;
};

TEST(ProcessorGroups, OneReadingFromTheGroupsAnswers) {
    const std::string own_only =
        " processors not shown: this system lets a program read only the processor group it "
        "runs in\n";
    struct Case {
        const char* name;
        Recorded answers;
        int count;
        std::vector<int> asked;
        std::vector<From> from;
        std::string note;
    } cases[] = {
        {"1 group of 15", {{15}, {15}, 15, 0, {}}, 15, {0}, {{0, 0, 0}, {14, 0, 14}}, ""},
        {"2 groups of 64 + 16",
         {{64, 16}, {64, 16}, 64, 0, {}},
         80,
         {0, 1},
         {{0, 0, 0}, {63, 0, 63}, {64, 1, 0}, {79, 1, 15}},
         ""},
        {"group 1 fails: the groups before it keep their positions",
         {{64, 16}, {64, kFails}, 64, 0, {}},
         64,
         {0, 1},
         {{63, 0, 63}},
         "loadlane: 16 of 80 processors not shown: processor group 1 cannot be read\n"},
        {"group 1 of 3 fails: group 2 is not asked",
         {{8, 8, 8}, {8, kFails, 8}, 8, 0, {}},
         8,
         {0, 1},
         {{7, 0, 7}},
         "loadlane: 16 of 24 processors not shown: processor group 1 cannot be read\n"},
        {"no group-numbered read: the thread is kept in group 0",
         {{64, 64}, {}, 64, 1, {}},
         64,
         {kOwn},
         {{0, 0, 0}, {63, 0, 63}},
         "loadlane: 64 of 128" + own_only},
        {"no group-numbered read, a thread that cannot be moved: its own group",
         {{64, 16}, {}, 16, 1, {}, false},
         16,
         {kOwn},
         {{0, 1, 0}, {15, 1, 15}},
         "loadlane: 64 of 80" + own_only},
        {"a thread that cannot be kept moves during the first reading: nothing to give",
         {{64, 64}, {}, 64, 0, {}, false, 1},
         -1,
         {kOwn},
         {},
         ""},
        {"group 0 fails: the calling thread's group",
         {{64, 16}, {kFails, 16}, 64, 0, {}},
         64,
         {0, kOwn},
         {{63, 0, 63}},
         "loadlane: 16 of 80" + own_only},
        {"one group without a group-numbered read shows everything",
         {{15}, {kFails}, 15, 0, {}},
         15,
         {0, kOwn},
         {{14, 0, 14}},
         ""},
        {"a group that lists fewer than it counts",
         {{64, 16}, {64, 12}, 64, 0, {}},
         76,
         {0, 1},
         {{75, 1, 11}},
         "loadlane: 4 of 80 processors not shown: the system listed fewer processors than it "
         "counts\n"},
        {"300 processors: the first 256, and the last group is not asked",
         {{64, 64, 64, 64, 44}, {64, 64, 64, 64, 44}, 64, 0, {}},
         kFrMaxCpus,
         {0, 1, 2, 3},
         {{kFrMaxCpus - 1, 3, 63}},
         "loadlane: " + std::to_string(300 - kFrMaxCpus) +
             " of 300 processors not shown: only the first " + std::to_string(kFrMaxCpus) +
             " are shown\n"},
        {"the calling thread's group of 300 processors",
         {{64, 64, 64, 64, 44}, {}, 64, 0, {}},
         64,
         {kOwn},
         {{63, 0, 63}},
         "loadlane: 236 of 300" + own_only},
        {"nothing answers", {{64, 16}, {kFails, kFails}, kFails, 0, {}}, -1, {0, kOwn}, {}, ""},
        {"no groups counted: the calling thread's group", {{}, {4}, 4, 0, {}}, 4, {kOwn}, {}, ""},
    };
    for (Case& c : cases) {
        FrProcessorReadState state;
        Reading got = read(c.answers, state);
        EXPECT_EQ(got.count, c.count) << c.name;
        EXPECT_EQ(c.answers.asked, c.asked) << c.name;
        EXPECT_EQ(got.note, c.note) << c.name;
        for (const From& f : c.from) {
            const FrProcessorTimes t = times_of(f.group, f.processor);
            EXPECT_EQ(got.idle[std::size_t(f.position)], t.idle) << c.name << " @" << f.position;
            EXPECT_EQ(got.total[std::size_t(f.position)], t.kernel + t.user)
                << c.name << " @" << f.position;
        }
    }
}

// idle = IdleTime, total = KernelTime + UserTime: the kernel time holds the idle time, so
// busy is what is left of both.
TEST(ProcessorGroups, KernelTimeHoldsTheIdleTime) {
    Recorded r{{1}, {}, 1, 0, {}};
    FrProcessorReadState state;
    Reading got = read(r, state);
    ASSERT_EQ(got.count, 1);
    EXPECT_EQ(got.idle[0], 0u);
    EXPECT_EQ(got.total[0], 10u);
    EXPECT_EQ(got.total[0] - got.idle[0], got.total[0]) << "all of it busy";
}

// The line is said once. Once group 0 could not be read by number, later readings go to the
// calling thread's group at once, until the next baseline; a later group that failed is asked
// again.
TEST(ProcessorGroups, LaterReadingsRememberTheFirst) {
    struct Case {
        const char* name;
        Recorded answers;
        std::vector<int> asked_later;
        int count_later;
    } cases[] = {
        {"fallback", {{64, 16}, {kFails, 16}, 64, 0, {}}, {kOwn}, 64},
        {"unread group", {{64, 16}, {64, kFails}, 64, 0, {}}, {0, 1}, 64},
        {"300 processors",
         {{64, 64, 64, 64, 44}, {64, 64, 64, 64, 44}, 64, 0, {}},
         {0, 1, 2, 3},
         kFrMaxCpus},
    };
    for (Case& c : cases) {
        FrProcessorReadState state;
        EXPECT_NE(read(c.answers, state).note, "") << c.name;
        c.answers.asked.clear();
        Reading later = read(c.answers, state);
        EXPECT_EQ(later.count, c.count_later) << c.name;
        EXPECT_EQ(later.note, "") << c.name;
        EXPECT_EQ(c.answers.asked, c.asked_later) << c.name;
    }
}

// Every reading of a run is of the same processors at the same positions, whether the thread
// moves between groups or group 0 stops answering by number; a reading that would break that
// gives the run's last reading again. A new baseline tries the read by number again.
TEST(ProcessorGroups, ARunReadsTheSameProcessors) {
    // Position `position` holds processor `processor` of `group` as read at step `step`.
    struct Held {
        int position, group, processor, step;
    };
    struct Step {
        bool baseline;              // a new baseline starts with this reading
        std::vector<int> by_group;  // the answers by number from this reading on; {}: as before
        int moves_to;               // where an unkept thread goes at this reading, or kStays
        int count;
        std::vector<Held> held;
        std::vector<int> asked;
    };
    struct Case {
        const char* name;
        Recorded answers;
        std::vector<Step> steps;
    } cases[] = {
        {"a thread that moves is kept in group 0",
         {{64, 64}, {}, 64, 1, {}},
         {{false, {}, kStays, 64, {{0, 0, 0, 0}, {63, 0, 63, 0}}, {kOwn}},
          {false, {}, 1, 64, {{0, 0, 0, 1}, {63, 0, 63, 1}}, {kOwn}}}},
        {"a thread that cannot be kept: readings from another group give the last again",
         {{64, 64}, {}, 64, 0, {}, false},
         {{false, {}, kStays, 64, {{0, 0, 0, 0}}, {kOwn}},
          {false, {}, 1, 64, {{0, 0, 0, 0}, {63, 0, 63, 0}}, {kOwn}},
          {false, {}, kStays, 64, {{0, 0, 0, 0}}, {kOwn}},
          // Back in group 0 only after the reading began: not known to be group 0's.
          {false, {}, 0, 64, {{0, 0, 0, 0}}, {kOwn}},
          {false, {}, kStays, 64, {{0, 0, 0, 4}, {63, 0, 63, 4}}, {kOwn}}}},
        {"group 0 fails once and answers again after a new baseline",
         {{64, 16}, {kFails, 16}, 64, 0, {}},
         {{false, {}, kStays, 64, {{63, 0, 63, 0}}, {0, kOwn}},
          {false, {64, 16}, kStays, 64, {{63, 0, 63, 1}}, {kOwn}},
          {true, {}, kStays, 80, {{63, 0, 63, 2}, {79, 1, 15, 2}}, {0, 1}},
          {false, {}, kStays, 80, {{79, 1, 15, 3}}, {0, 1}}}},
        {"group 0 fails during a run: its processors keep their positions",
         {{64, 64}, {64, 64}, 64, 1, {}},
         {{false, {}, kStays, 128, {{0, 0, 0, 0}, {64, 1, 0, 0}}, {0, 1}},
          {false, {kFails, 64}, kStays, 64, {{0, 0, 0, 1}, {63, 0, 63, 1}}, {0, kOwn}}}},
        {"group 0 fails during a run and the thread cannot be moved there",
         {{64, 64}, {64, 64}, 64, 1, {}, false},
         {{false, {}, kStays, 128, {{0, 0, 0, 0}}, {0, 1}},
          {false, {kFails, 64}, kStays, 128, {{0, 0, 0, 0}, {127, 1, 63, 0}}, {0, kOwn}}}},
    };
    for (Case& c : cases) {
        FrProcessorReadState state;
        Recorded& r = c.answers;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const std::string at = std::string(c.name) + ", step " + std::to_string(i);
            if (step.baseline) fr_new_processor_baseline(state);
            if (!step.by_group.empty()) r.by_group = step.by_group;
            r.moves_to = step.moves_to;
            r.epoch = int(i);
            r.asked.clear();
            Reading got = read(r, state);
            EXPECT_EQ(got.count, step.count) << at;
            EXPECT_EQ(r.asked, step.asked) << at;
            for (const Held& h : step.held) {
                const FrProcessorTimes t = times_of(h.group, h.processor, h.step);
                EXPECT_EQ(got.idle[std::size_t(h.position)], t.idle) << at << " @" << h.position;
                EXPECT_EQ(got.total[std::size_t(h.position)], t.kernel + t.user)
                    << at << " @" << h.position;
            }
        }
    }
}

}  // namespace
