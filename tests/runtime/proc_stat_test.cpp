// The /proc/stat reader: per-core lines into numbered cores with their counters, the scanf
// conversion it matches, long lines in pieces, whole files and the kernel's own file.
#include "runtime/proc_stat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "runtime/cpu_counters.h"
#include "support/stat_fixture.h"

namespace {

using testsupport::Counters;
using testsupport::cores_of;
using testsupport::stat_text;
using testsupport::StatFile;

struct Parsed {
    int count, left_out;
    std::vector<int> id;
    std::vector<std::uint64_t> idle, total;
};

Parsed parse(const std::string& text) {
    FrCpuReading r;
    fr_parse_stat(text.data(), text.size(), r);
    return Parsed{r.count, r.left_out, std::vector<int>(r.id, r.id + r.count),
                  std::vector<std::uint64_t>(r.idle, r.idle + r.count),
                  std::vector<std::uint64_t>(r.total, r.total + r.count)};
}

// What the reader must match: the conversion applied to one NUL-terminated piece.
int sscanf_counters(const std::string& piece, std::uint64_t c[10]) {
    unsigned long long v[10] = {};
    int n = std::sscanf(piece.c_str(), "%*s %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu",
                        &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
    if (n < 0) n = 0;
    for (int i = 0; i < n; ++i) c[i] = v[i];
    return n;
}

void expect_same_as_sscanf(const std::string& piece) {
    std::uint64_t want[10] = {}, got[10] = {};
    int wn = sscanf_counters(piece, want);
    int gn = fr_parse_stat_counters(piece.data(), piece.size(), got);
    ASSERT_EQ(gn, wn) << "piece: [" << piece << "]";
    for (int i = 0; i < wn; ++i) EXPECT_EQ(got[i], want[i]) << "piece: [" << piece << "] #" << i;
}

TEST(StatCounters, MatchTheScanfConversionOnOddLines) {
    const char* pieces[] = {
        "cpu0 1 2 3 4 5 6 7 8 9 10\n",
        "cpu0 1 2 3 4 5 6 7 8 9 10 11 12\n",
        "cpu0 1 2 3\n",
        "cpu0",
        "cpu0 ",
        "",
        "   \t\n",
        "cpu1\t5\t6\v7\f8\r9\n",
        "cpu2 +5 -5 -0 +0\n",
        "cpu3 18446744073709551615 18446744073709551616 99999999999999999999999 -1\n",
        "cpu4 - 5 6 7\n",
        "cpu5 +-5\n",
        "cpu6 12abc 7\n",
        "cpu7 0x10 5\n",
        "cpu8 007 0008 1e3\n",
        "cpu9 1,2,3\n",
        "cpuX 1 2 3 4\n",
        "cpu10 1 2 3 4\0 5 6",
        // Runs of digits around the eight- and sixteen-byte words they are read in.
        "cpu0 1234567 12345678 123456789 909090909090909 1234567890123456\n",
        "cpu0 12345678901234567 -1234567890123456 +98765432 00000000000000001\n",
        "cpu0 9999999999999999999 18446744073709551615 184467440737095516150\n",
        "cpu0 12345678",
        "cpu0 1234567890123456",
        "cpu0 87654321x 1234567890123456x 7\n",
    };
    for (const char* p : pieces) expect_same_as_sscanf(p);
    expect_same_as_sscanf(std::string("cpu1 1 2\0 3 4 5", 15));
}

TEST(StatCounters, MatchTheScanfConversionOnRandomLines) {
    std::mt19937 rng(2024);
    const std::string alphabet = "0123456789     \t+-cpux\n9999";
    for (int k = 0; k < 20000; ++k) {
        std::string piece = "cpu";
        int len = int(rng() % 80);
        for (int i = 0; i < len; ++i) piece += alphabet[rng() % alphabet.size()];
        expect_same_as_sscanf(piece);
        if (HasFatalFailure()) return;
    }
}

TEST(StatParse, CountersBecomeIdleAndTotal) {
    Parsed p = parse(stat_text({{1, 2, 3, 4}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3}}));
    ASSERT_EQ(p.count, 2);  // the three-counter line takes no position
    EXPECT_EQ(p.idle[0], 4u);
    EXPECT_EQ(p.total[0], 10u);
    EXPECT_EQ(p.idle[1], 4u + 5u);
    EXPECT_EQ(p.total[1], 55u);  // guest and guest_nice are added too
}

TEST(StatParse, WhichLinesCountAndTheirNumbers) {
    const std::vector<int> first256 = [] {
        std::vector<int> v(kFrMaxCpus);
        for (int i = 0; i < kFrMaxCpus; ++i) v[std::size_t(i)] = i;
        return v;
    }();
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> ids;
        int left_out;
    } cases[] = {
        {"machine line only", "cpu  1 2 3 4 5 6 7 8 9 10\nintr 5\n", {}, 0},
        {"machine line with a tab", "cpu\t1 2 3 4\n", {}, 0},
        {"empty file", "", {}, 0},
        {"no trailing newline", "cpu0 1 2 3 4", {0}, 0},
        {"numbers as written, in file order", "cpu7 1 2 3 4\ncpu3 1 2 3 4\n", {7, 3}, 0},
        {"gaps", "cpu0 1 2 3 4\ncpu2 1 2 3 4\ncpu4 1 2 3 4\ncpu6 1 2 3 4\n", {0, 2, 4, 6}, 0},
        {"a tab ends the number", "cpu12\t1 2 3 4\n", {12}, 0},
        {"largest int", "cpu2147483647 1 2 3 4\n", {2147483647}, 0},
        {"number beyond int", "cpu2147483648 1 2 3 4\ncpu1 1 2 3 4\n", {1}, 0},
        {"no number", "cpufreq 1 2 3 4\ncpu 1 2 3 4\n", {}, 0},
        {"letters after the number", "cpu3x 1 2 3 4\ncpu4 1 2 3 4\n", {4}, 0},
        {"sign", "cpu-1 1 2 3 4\ncpu+1 1 2 3 4\n", {}, 0},
        {"a repeated number is one core", "cpu1 1 2 3 4\ncpu2 1 2 3 4\ncpu1 9 9 9 9\n", {1, 2}, 0},
        {"a repeat after a lower number", "cpu1 1 2 3 4\ncpu0 1 2 3 4\ncpu1 9 9 9 9\n", {1, 0}, 0},
        {"too few counters take no number", "cpu1 1 2 3\ncpu1 1 2 3 4\n", {1}, 0},
        {"not at line start", " cpu0 1 2 3 4\n", {}, 0},
        {"256 cores", stat_text(cores_of(256, 100)), first256, 0},
        {"300 cores", stat_text(cores_of(300, 100)), first256, 44},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.text);
        EXPECT_EQ(p.count, int(c.ids.size())) << c.name;
        EXPECT_EQ(p.id, c.ids) << c.name;
        EXPECT_EQ(p.left_out, c.left_out) << c.name;
    }
}

TEST(StatParse, OnlyTheFirst256LinesAreUsed) {
    Parsed p = parse(stat_text(cores_of(300, 1000)));
    EXPECT_EQ(p.total[255], 1000u + 255 + 1000 + 2000 + 7);
}

TEST(StatParse, LongLinesArriveInPiecesOf511Bytes) {
    // The counters after byte 511 belong to the next piece, which is not a cpu line.
    std::string longline = "cpu0 1 2 3 4" + std::string(600, ' ') + "5 6\n";
    Parsed p = parse(longline + "cpu1 1 1 1 1\n");
    ASSERT_EQ(p.count, 2);
    EXPECT_EQ(p.total[0], 10u);
    EXPECT_EQ(p.idle[0], 4u);
    EXPECT_EQ(p.total[1], 4u);

    // A piece cut out of a long line counts when it happens to start with "cpu".
    std::string intr = "intr " + std::string(506, '1');
    ASSERT_EQ(intr.size(), 511u);
    p = parse(intr + "cpu9 2 2 2 2\n");
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(p.total[0], 8u);

    // A line of exactly 511 characters leaves its newline as a piece of its own.
    std::string exact = "cpu0 5 5 5 5" + std::string(499, ' ');
    ASSERT_EQ(exact.size(), 511u);
    p = parse(exact + "\ncpu1 1 1 1 1\n");
    EXPECT_EQ(p.count, 2);
}

// The Linux counters read the stat file whole, whatever its size, and report a missing one.
TEST_F(StatFile, ReadsWholeFilesAndReportsMissingOnes) {
    FrCpuReading r;
    // Far larger than any single read: the reader must not stop at its first buffer.
    std::string big = std::string("intr ") + std::string(100000, '7') + "\n";
    write(big + stat_text(cores_of(3, 50)));
    EXPECT_EQ(fr_read_cpu_times(r), 3);
    EXPECT_EQ(r.total[2], 50u + 2 + 50 + 100 + 7);
    std::remove(path_.c_str());
    EXPECT_EQ(fr_read_cpu_times(r), -1);
    EXPECT_EQ(fr_read_stat_file("/nonexistent/stat", r), -1);
}

// The kernel's file is kept open and read again from its start at every sample: each
// reading holds every core. (Its counters are not compared: the kernel's idle and iowait
// times may step back.)
TEST(StatReader, ReadsTheKernelsFileAgainFromItsStart) {
    FrCpuReading r;
    const int first = fr_read_stat_file("/proc/stat", r);
    if (first <= 0) GTEST_SKIP() << "no readable /proc/stat here";
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(fr_read_stat_file("/proc/stat", r), first) << "reading " << i;
        EXPECT_GT(r.total[0], 0u) << "reading " << i;
    }
}

}  // namespace
