// The program's icon: opaque square pictures at every size, four sharp bars of different
// heights on a line, centred, and the _NET_WM_ICON value that carries them.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "app/desktop_properties.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(IconArgb, EverySizeIsSquareAndOpaqueAndNoneBelowOne) {
    for (int size : {0, -1, -48}) EXPECT_TRUE(icon_argb(size).empty()) << size;
    for (int size = 1; size <= 256; ++size) {
        const std::vector<uint32_t> px = icon_argb(size);
        ASSERT_EQ(px.size(), std::size_t(size) * size) << size;
        std::size_t translucent = 0;
        for (uint32_t p : px) translucent += p >> 24 != 0xff;
        EXPECT_EQ(translucent, 0u) << size << " px";
    }
}

// A bar as a row of the picture shows it: the columns where it leaves the tile, whose
// colour is that row's first pixel.
struct BarRun {
    int x0, x1;  // [x0, x1)
    uint32_t colour;
};

std::vector<BarRun> runs_in_row(const std::vector<uint32_t>& px, int size, int y) {
    std::vector<BarRun> out;
    const uint32_t* row = &px[std::size_t(y) * size];
    for (int x = 0; x < size; ++x) {
        if (row[x] == row[0]) continue;
        if (out.empty() || out.back().x1 != x || out.back().colour != row[x])
            out.push_back({x, x, row[x]});
        out.back().x1 = x + 1;
    }
    return out;
}

// From the bottom: the line the bars stand on spans all four; above it each bar is a
// column of whole pixels, one colour per row (no edge pixel blends bar and tile); the
// four have one width, one gap between them, the same margin left and right within a
// pixel, and the heights of loads 45, 85, 30 and 65 %. Bars 1 and 3 are the calm colour,
// the other two each a warmer one of their own.
TEST(IconArgb, FourSharpBarsOnALineAtTheSizesInUse) {
    for (int size : {16, 32, 48, 64, 128}) {
        SCOPED_TRACE(std::to_string(size) + " px");
        const std::vector<uint32_t> px = icon_argb(size);
        int bottom = size - 1;  // the line's lowest row: below it, only the tile
        while (bottom > 0 && runs_in_row(px, size, bottom).empty()) --bottom;
        const std::vector<BarRun> lowest = runs_in_row(px, size, bottom);
        ASSERT_EQ(lowest.size(), 1u) << "the lowest row of the picture is not one line";
        const BarRun base = lowest[0];
        int top_of_bars = bottom;  // the first row above the line
        while (top_of_bars > 0 && runs_in_row(px, size, top_of_bars).size() == 1) --top_of_bars;
        const std::vector<BarRun> bars = runs_in_row(px, size, top_of_bars);
        ASSERT_EQ(bars.size(), 4u);
        EXPECT_EQ(bars[0].x0, base.x0);
        EXPECT_EQ(bars[3].x1, base.x1);
        EXPECT_LE(std::abs(base.x0 - (size - base.x1)), 1) << "off centre";
        int heights[4] = {};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("bar " + std::to_string(i + 1));
            EXPECT_EQ(bars[i].x1 - bars[i].x0, bars[0].x1 - bars[0].x0) << "width";
            if (i > 0) {
                EXPECT_EQ(bars[i].x0 - bars[i - 1].x1, bars[1].x0 - bars[0].x1) << "gap";
            }
            // Up the bar's columns while they are not the tile.
            for (int y = top_of_bars; y >= 0; --y) {
                const std::vector<BarRun> row = runs_in_row(px, size, y);
                bool found = false;
                for (const BarRun& r : row)
                    if (r.x0 == bars[i].x0 && r.x1 == bars[i].x1) found = true;
                if (!found) break;
                ++heights[i];
            }
            EXPECT_GT(heights[i], 0);
        }
        EXPECT_GT(heights[1], heights[3]);
        EXPECT_GT(heights[3], heights[0]);
        EXPECT_GT(heights[0], heights[2]);
        EXPECT_EQ(bars[0].colour, bars[2].colour) << "calm";
        EXPECT_NE(bars[1].colour, bars[0].colour);
        EXPECT_NE(bars[3].colour, bars[0].colour);
        EXPECT_NE(bars[1].colour, bars[3].colour);
        // Nothing of the picture strays above the tallest bar.
        for (int y = 0; y < top_of_bars - heights[1] + 1; ++y)
            EXPECT_TRUE(runs_in_row(px, size, y).empty()) << "row " << y;
    }
}

// Each size in turn: its width, its height, then its size * size pixels; sizes below 1
// leave nothing, and every item is a 32-bit ARGB value however wide a long is.
TEST(NetWmIcon, EachSizeIsItsWidthHeightAndPixelsInTurn) {
    EXPECT_TRUE(net_wm_icon({}).empty());
    EXPECT_TRUE(net_wm_icon({0, -5}).empty());
    const std::vector<unsigned long> value = net_wm_icon({16, 0, 1, -3, 48});
    std::vector<unsigned long> want;
    for (int size : {16, 1, 48}) {
        want.push_back(unsigned(size));
        want.push_back(unsigned(size));
        for (uint32_t p : icon_argb(size)) want.push_back(p);
    }
    ASSERT_EQ(value.size(), want.size());
    std::size_t first_difference = value.size();
    for (std::size_t i = 0; i < value.size() && first_difference == value.size(); ++i)
        if (value[i] != want[i]) first_difference = i;
    EXPECT_EQ(first_difference, value.size()) << "the first item that differs";
    for (unsigned long v : value) ASSERT_LE(v, 0xffffffffUL);

    // What the window offers: 16, 32 and 48.
    EXPECT_EQ(std::vector<int>(std::begin(kWindowIconSizes), std::end(kWindowIconSizes)),
              (std::vector<int>{16, 32, 48}));
}

}  // namespace
