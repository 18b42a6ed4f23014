// The main window's texts that need no display: the interval rule and its split for the
// wait, the table's text bars, the graph's item labels, the info and summary lines.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/sampler.h"

namespace {

TEST(IntervalRule, ReadsTheLeadingNumberAndKeepsItWithinRange) {
    struct Case {
        const char* text;
        double seconds;
    };
    const Case cases[] = {
        {"1.0", 1.0},    {"2", 2.0},       {"2.5", 2.5},     {"0.1", 0.1},   {"60", 60.0},
        {"0.05", 0.1},   {"0.0999", 0.1},  {"60.01", 60.0},  {"120", 60.0},  {"1e999", 60.0},
        {"", 1.0},       {"abc", 1.0},     {"0", 1.0},       {"-3", 1.0},    {"-0.5", 1.0},
        {" \t 3", 3.0},  {"+4", 4.0},      {"3s", 3.0},      {"1.5.7", 1.5}, {".5", 0.5},
        {"5.", 5.0},     {"2e1", 20.0},    {"5e-1", 0.5},    {"1E+1", 10.0}, {"3e", 3.0},
        {"3e+", 3.0},    {"0.2,5", 0.2},   {"1e-400", 1.0},  {"-", 1.0},     {".", 1.0},
        // Only decimal numbers count: no infinity, no NaN, no hexadecimal.
        {"inf", 1.0},    {"infinity", 1.0}, {"nan", 1.0},    {"0x10", 1.0},  {"0x1p3", 1.0},
        {"1,5", 1.0},    {"e5", 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(interval_from_text(c.text), c.seconds) << "text: [" << c.text << "]";
}

TEST(IntervalRule, WithoutTheEntryTheIntervalIsOneSecond) {
    ASSERT_EQ(g_interval_entry, nullptr);
    EXPECT_DOUBLE_EQ(interval_seconds(), 1.0);
}

TEST(IntervalRule, SplitsIntoTruncatedSecondsAndMicroseconds) {
    struct Case {
        double seconds;
        long whole, micro;
    };
    const Case cases[] = {
        {1.0, 1, 0}, {2.5, 2, 500000}, {0.1, 0, 100000}, {60.0, 60, 0}, {0.25, 0, 250000},
        {59.999999, 59, 999999},
    };
    for (const Case& c : cases) {
        WaitTime w = split_interval(c.seconds);
        EXPECT_EQ(w.seconds, c.whole) << c.seconds;
        EXPECT_EQ(w.microseconds, c.micro) << c.seconds;
    }
}

TEST(TableTexts, BarHasThirtyPositionsFilledByTheBarRule) {
    struct Case {
        double percent;
        int filled;
    };
    const Case cases[] = {{0, 0},     {12.5, 4},   {40.625, 12}, {75, 23},
                          {100, 30},  {250, 30},   {-5, 0},      {1.6, 0}, {1.7, 1}};
    for (const Case& c : cases) {
        std::string want = "[" + std::string(std::size_t(c.filled), '#') +
                           std::string(std::size_t(30 - c.filled), '-') + "]";
        EXPECT_EQ(bar_text(c.percent), want) << c.percent;
    }
}

TEST(GraphLabels, EveryTenthSampleCarriesItsNominalTime) {
    // 125 samples, the newest 120 shown: samples 6..125 counting from 1.
    std::vector<std::string> labels = item_labels(125, 120, 1.0);
    ASSERT_EQ(labels.size(), 120u);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        std::size_t sample = 125 - 120 + i + 1;
        std::string want = sample % 10 == 0 ? std::to_string(sample) + "s" : "";
        EXPECT_EQ(labels[i], want) << "sample " << sample;
    }
    EXPECT_EQ(labels[4], "10s");
    EXPECT_EQ(labels[114], "120s");

    struct Case {
        std::size_t total, shown;
        double interval;
        std::size_t index;
        const char* label;
    };
    const Case cases[] = {
        {10, 10, 2.0, 9, "20s"},  // the current interval, not measured time
        {10, 10, 0.25, 9, "2s"},  // "%.0f" rounds 2.5 to even
        {20, 20, 1.5, 19, "30s"},
        {20, 20, 1.5, 9, "15s"},
        {9, 9, 1.0, 8, ""},        // a run of nine samples has no label yet
    };
    for (const Case& c : cases) {
        std::vector<std::string> l = item_labels(c.total, c.shown, c.interval);
        ASSERT_EQ(l.size(), c.shown);
        EXPECT_EQ(l[c.index], c.label) << c.total << " samples, interval " << c.interval;
    }
    EXPECT_TRUE(item_labels(0, 0, 1.0).empty());
}

}  // namespace
