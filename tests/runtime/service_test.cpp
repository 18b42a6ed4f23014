// Service thread scheduling and the logged values.
// gtest comes before the X headers, whose None macro it would trip over.
#include <gtest/gtest.h>

#include "runtime/service.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/scratch_files.h"

namespace {

TEST(ServiceSchedule, NextRow) {
    struct Case {
        double next, interval, t, want;
    } cases[] = {
        {0.5, 0.5, 0.5, 1.0},       // on time
        {0.5, 0.5, 0.731, 1.0},     // a little late: the grid is kept
        {0.5, 0.5, 7.25, 7.75},     // woken very late: one row, the next one interval later
        {5, 5, 5, 10},
        // An interval too small to move the clock: at most one row per millisecond.
        {1e-300, 1e-300, 0.004, 0.005},
        {0.0002, 0.0002, 0.004, 0.005},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(fr_next_row_time(c.next, c.interval, c.t), c.want)
            << c.next << " " << c.interval << " " << c.t;
    EXPECT_TRUE(std::isinf(fr_next_row_time(INFINITY, INFINITY, 1.0)));
}

TEST(ServiceSchedule, NextRowAlwaysMovesPastTheClock) {
    for (double interval : {1e-300, 1e-12, 1e-9, 1e-6, 1e-4})
        for (double t : {0.0, 0.001, 1.234, 86400.123, 1e7})
            EXPECT_GE(fr_next_row_time(t, interval, t), t + 0.001) << interval << " " << t;
}

TEST(ServiceSchedule, WaitSeconds) {
    struct Case {
        FrServiceClock c;
        double t, want;
    } cases[] = {
        {{true, true, 5, 5}, 0.25, 1.75},     // the screenshot comes first
        {{true, true, 0.5, 1.5}, 1.0, 0.5},   // a row before the screenshot
        {{false, true, 5, 0}, 0.5, 1.5},
        {{true, false, 5, 5}, 1.0, 4.0},
        {{false, false, 5, 0}, 12.0, 3600.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(fr_wait_seconds(c.c, c.t), c.want);
}

TEST(ServiceSchedule, TimeoutMilliseconds) {
    struct Case {
        double w;
        int ms;
    } cases[] = {{0, 0},       {-1, 0},         {1e-9, 1},         {0.0005, 1},
                 {1.5, 1501},  {3600, 3600001}, {2147483, 2147483001},
                 {2147484, 2147483647}, {INFINITY, 2147483647}, {NAN, 0}};
    for (const Case& c : cases) EXPECT_EQ(fr_wait_timeout_ms(c.w), c.ms) << c.w;
}

TEST(ServiceValues, MachineWideCountersAsDecimalTexts) {
    char path[] = "/tmp/loadlane-values-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    struct Case {
        const char* text;
        std::vector<std::string> values;
    } cases[] = {
        {"cpu  4705 150 1120 16250 520 0 3 0 0 0\ncpu0 1 2 3 4\n", {"4705", "1120", "16250", "520"}},
        {"cpu 18446744073709551615 0 7 8 9\n", {"18446744073709551615", "7", "8", "9"}},
        {"cpu  1 2 3\n", {"1", "3", "0", "0"}},
        {"intr 1 2 3\ncpu 1 2 3 4 5\n", {"0", "0", "0", "0"}},
        {"", {"0", "0", "0", "0"}},
    };
    for (const Case& c : cases) {
        FILE* f = std::fopen(path, "w");
        std::fputs(c.text, f);
        std::fclose(f);
        EXPECT_EQ(fr_log_values_from(path), c.values) << c.text;
    }
    std::remove(path);
    EXPECT_EQ(fr_log_values_from(path), (std::vector<std::string>{"0", "0", "0", "0"}));
    EXPECT_EQ(fr_log_values().size(), 4u);
}

TEST(ServiceValues, Columns) {
    EXPECT_EQ(fr_log_columns(), (std::vector<std::string>{"cpu_user_jiffies", "cpu_system_jiffies",
                                                          "cpu_idle_jiffies",
                                                          "cpu_iowait_jiffies"}));
}

// The status a run ends with: its own, unless it would be 0 and the log lost a row, the
// "shutdown" row included. The loss is said once on standard error, however many rows
// go.
TEST(ServiceExit, LostRowsTurnASuccessfulEndIntoTheirOwnStatus) {
    testsupport::ScratchDir dir;
    const std::string path = dir / "cpu.csv";
    std::string error;
    struct Case {
        const char* name;
        bool lose_shutdown;
        int status, want;
        std::string said;
    } cases[] = {
        {"whole log", false, 0, 0, ""},
        {"shutdown row lost", true, 0, kFrExitLogLostRows,
         "error: writing logging file " + path + ": File too large\n"},
        {"lost again, said before", true, 0, kFrExitLogLostRows, ""},
        {"lost on a failed run", true, 1, 1, ""},
        {"whole log again", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(g_logger.open(path, kFrLogApp, fr_log_columns(), error)) << error;
        const std::string before = testsupport::read_file(path);
        testing::internal::CaptureStderr();
        int status;
        {
            testsupport::FileSizeLimit full(c.lose_shutdown ? before.size() : 1 << 20);
            status = fr_exit_status(c.status);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.name;
        EXPECT_EQ(status, c.want) << c.name;
        EXPECT_EQ(testsupport::read_file(path).size() > before.size(), !c.lose_shutdown);
        EXPECT_EQ(fr_exit_status(c.status), c.want) << c.name << ", asked again";
    }
}

}  // namespace
