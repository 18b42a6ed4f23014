// Processor groups: one reading gathered from the groups' recorded answers, the fallback to
// the calling thread's group, and the line about the processors a reading lacks.
#include "app/processor_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sampler.h"

namespace {

constexpr int kFails = -1;

// Answers as a system gave them: each group's record count (or kFails), what a read of the
// calling thread's group gives, and the reads that were asked for (a group's number, or
// kOwn).
struct Recorded {
    std::vector<int> sizes;
    std::vector<int> by_group;  // empty: the system has no group-numbered read
    int own;
    int own_group;  // the group the calling thread runs in
    std::vector<int> asked;
};
constexpr int kOwn = -1;

// Processor p of group g: idle 1000 g + p, kernel idle + 7, user 3; busy is always 10.
ProcessorTimes times_of(int g, int p) {
    const std::uint64_t idle = 1000u * std::uint64_t(g) + std::uint64_t(p);
    return {idle, idle + 7, 3};
}

int fill(int g, int n, ProcessorTimes* to) {
    for (int p = 0; p < n && p < kMaxCpus; ++p) to[p] = times_of(g, p);
    return n < kMaxCpus ? n : kMaxCpus;
}

int read_group(void* context, int group, ProcessorTimes* to) {
    auto* r = static_cast<Recorded*>(context);
    r->asked.push_back(group);
    const int n = r->by_group[std::size_t(group)];
    return n < 0 ? n : fill(group, n, to);
}

int read_own_group(void* context, ProcessorTimes* to) {
    auto* r = static_cast<Recorded*>(context);
    r->asked.push_back(kOwn);
    return r->own < 0 ? r->own : fill(r->own_group, r->own, to);
}

struct Reading {
    int count;
    std::vector<std::uint64_t> idle, total;
    std::string note;
};

Reading read(Recorded& r, ProcessorReadState& state) {
    Reading got{0, std::vector<std::uint64_t>(kMaxCpus), std::vector<std::uint64_t>(kMaxCpus), ""};
    const ProcessorSource source{int(r.sizes.size()), r.sizes.data(),
                                 r.by_group.empty() ? nullptr : read_group, read_own_group, &r};
    got.count = read_processor_groups(source, state, got.idle.data(), got.total.data(), got.note);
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
        {"no group-numbered read: the calling thread's group",
         {{64, 16}, {}, 16, 1, {}},
         16,
         {kOwn},
         {{0, 1, 0}, {15, 1, 15}},
         "loadlane: 64 of 80" + own_only},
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
        {"beyond 256 processors nothing is said, and the last group is not asked",
         {{64, 64, 64, 64, 44}, {64, 64, 64, 64, 44}, 64, 0, {}},
         kMaxCpus,
         {0, 1, 2, 3},
         {{255, 3, 63}},
         ""},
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
        ProcessorReadState state;
        Reading got = read(c.answers, state);
        EXPECT_EQ(got.count, c.count) << c.name;
        EXPECT_EQ(c.answers.asked, c.asked) << c.name;
        EXPECT_EQ(got.note, c.note) << c.name;
        for (const From& f : c.from) {
            const ProcessorTimes t = times_of(f.group, f.processor);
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
    ProcessorReadState state;
    Reading got = read(r, state);
    ASSERT_EQ(got.count, 1);
    EXPECT_EQ(got.idle[0], 0u);
    EXPECT_EQ(got.total[0], 10u);
    EXPECT_DOUBLE_EQ(busy_percent(0, 0, got.idle[0], got.total[0]), 100.0);
}

// The line is said once a run. Once group 0 could not be read by number, later readings go
// to the calling thread's group at once; a later group that failed is asked again.
TEST(ProcessorGroups, LaterReadingsRememberTheFirst) {
    struct Case {
        const char* name;
        Recorded answers;
        std::vector<int> asked_later;
    } cases[] = {
        {"fallback", {{64, 16}, {kFails, 16}, 64, 0, {}}, {kOwn}},
        {"unread group", {{64, 16}, {64, kFails}, 64, 0, {}}, {0, 1}},
    };
    for (Case& c : cases) {
        ProcessorReadState state;
        EXPECT_NE(read(c.answers, state).note, "") << c.name;
        c.answers.asked.clear();
        Reading later = read(c.answers, state);
        EXPECT_EQ(later.count, 64) << c.name;
        EXPECT_EQ(later.note, "") << c.name;
        EXPECT_EQ(c.answers.asked, c.asked_later) << c.name;
    }
}

}  // namespace
