// Shared widget helpers that need no X server: where a changed one-line text can change
// pixels, worked out against every glyph that moved or changed, in a font whose glyphs
// differ in width and reach past their advance on both sides.
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/widget.h"

namespace {

// A client-side font: XTextWidth reads only the metrics. Glyph c advances 4 + c % 5
// pixels; 'f' reaches 3 past its advance, 'j' 2 before its origin.
struct FakeFont {
    std::vector<XCharStruct> glyphs = std::vector<XCharStruct>(256);
    XFontStruct font{};
    FakeFont() {
        for (int c = 0; c < 256; ++c) {
            XCharStruct& g = glyphs[static_cast<std::size_t>(c)];
            g.width = static_cast<short>(4 + c % 5);
            g.lbearing = static_cast<short>(c == 'j' ? -2 : 0);
            g.rbearing = static_cast<short>(g.width + (c == 'f' ? 3 : 0));
            g.ascent = 10;
            g.descent = 3;
        }
        font.min_char_or_byte2 = 0;
        font.max_char_or_byte2 = 255;
        font.per_char = glyphs.data();
        font.min_bounds.lbearing = -2;
        font.max_bounds.rbearing = 11;
        font.max_bounds.width = 8;
        font.max_bounds.ascent = 10;
        font.max_bounds.descent = 3;
        font.ascent = 10;
        font.descent = 3;
    }
};

// The x ranges of the ink of every glyph (byte and place) that is in one text and not
// the other: where pixels can differ.
std::vector<std::pair<int, int>> changed_inks(const FakeFont& f, const std::string& a,
                                              const std::string& b, int x) {
    auto placed = [&](const std::string& s) {
        std::vector<std::pair<unsigned char, int>> out;
        int at = x;
        for (char c : s) {
            out.emplace_back(static_cast<unsigned char>(c), at);
            at += f.glyphs[static_cast<unsigned char>(c)].width;
        }
        return out;
    };
    auto pa = placed(a), pb = placed(b);
    std::vector<std::pair<int, int>> inks;
    auto add_missing = [&](const auto& from, const auto& in) {
        for (const auto& g : from) {
            if (std::find(in.begin(), in.end(), g) != in.end()) continue;
            const XCharStruct& m = f.glyphs[g.first];
            inks.emplace_back(g.second + m.lbearing, g.second + m.rbearing);
        }
    };
    add_missing(pa, pb);
    add_missing(pb, pa);
    return inks;
}

// Their overall range; empty (lo > hi) when no glyph changed.
std::pair<int, int> moved_ink(const FakeFont& f, const std::string& a, const std::string& b,
                              int x) {
    int lo = 1 << 20, hi = -(1 << 20);
    for (auto [l, h] : changed_inks(f, a, b, x)) {
        lo = std::min(lo, l);
        hi = std::max(hi, h);
    }
    return {lo, hi};
}

TEST(ChangedTextBound, HoldsEveryGlyphThatChangedOrMovedAndLittleElse) {
    struct Case {
        const char* was;
        const char* now;
    };
    const Case cases[] = {
        {"samples 142", "samples 143"},                // the end
        {"all 3.5% | cores 4", "all 3.0% | cores 4"},  // the middle, same widths: the rest stays
        {"all 3.5% | cores 4", "all 3.6% | cores 4"},  // the middle, wider: the rest moves
        {"all 9.5% | cores 4", "all 10.5% | cores 4"}, // one byte more
        {"peak 12.5%", "peak 2.5%"},                   // one byte fewer
        {"jjjx", "jjjy"},                              // a change beside a glyph reaching left
        {"fx", "fy"},                                  // ...and one reaching right
        {"aj", "ak"},                                  // a changed glyph reaching left
        {"af", "ag"},                                  // ...and right
        {"abc", "xbc"},                                // the first byte
        {"", "new"},
        {"old", ""},
        {"same", "same"},
    };
    FakeFont f;
    const int x = 40, baseline = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.was) + " -> " + c.now);
        xf::Box b = xf::changed_text_bound(&f.font, c.was, c.now, x, baseline);
        auto [lo, hi] = moved_ink(f, c.was, c.now, x);
        if (lo > hi) {  // nothing changed
            EXPECT_TRUE(b.x2 <= b.x1 || b.y2 <= b.y1);
            continue;
        }
        EXPECT_LE(b.x1, lo);
        EXPECT_GE(b.x2, hi);
        EXPECT_EQ(b.y1, baseline - 10);
        EXPECT_EQ(b.y2, baseline + 3);
        // No more than the fonts' reach either side of the glyphs that changed.
        EXPECT_GE(b.x1, lo - 2);
        EXPECT_LE(b.x2, hi + 11);
    }
}

// Glyph widths in the fake font repeat every five bytes: '1' and '6', '2' and '7', 'f'
// and 'k', 'j' and 'o' are as wide as each other.
TEST(ChangedTextBoxes, CoverEveryGlyphThatChangedOrMovedWithinTheSingleBound) {
    struct Case {
        const char* was;
        const char* now;
        const char* kept;  // a run of glyphs between the changes that no box may reach
        std::size_t most;  // boxes at most
    };
    // clang-format off
    const Case cases[] = {
        {"1.2% | cores 15 | samples 161", "6.2% | cores 15 | samples 166", "| cores 15 | samples", 2},
        {"1.2%", "6.7%", nullptr, 1},                              // two runs a glyph apart
        {"1.5", "6.6", nullptr, 1},                                // a run, then the rest moves
        {"samples 142", "samples 147", "samples", 1},              // the end, same width
        {"all 3.5% | cores 4", "all 3.6% | cores 4", nullptr, 1},  // wider: the rest moves
        {"x 1 y 2 z 3", "x 6 y 3 z 8", nullptr, 2},                // ...far after a run
        {"all 9.5% | cores 4", "all 10.5% | cores 4", nullptr, 1}, // one byte more
        {"peak 12.5%", "peak 2.5%", nullptr, 1},                   // one byte fewer
        {"fa", "ka", nullptr, 1},                                  // a changed glyph reaching right
        {"aj", "ao", nullptr, 1},                                  // ...and left
        {"xj", "sj", nullptr, 1},                                  // a kept glyph reaching into a changed one
        {"abc", "abcd", "abc", 1},                                 // bytes added at the end
        {"", "new", nullptr, 1},
        {"old", "", nullptr, 1},
        {"same", "same", nullptr, 0},
    };
    // clang-format on
    FakeFont f;
    const int x = 40, baseline = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.was) + " -> " + c.now);
        std::vector<xf::Box> boxes;
        xf::changed_text_boxes(&f.font, c.was, c.now, x, baseline, boxes);
        const xf::Box single = xf::changed_text_bound(&f.font, c.was, c.now, x, baseline);
        auto covered = [&](int column) {
            return std::any_of(boxes.begin(), boxes.end(), [column](const xf::Box& b) {
                return b.x1 <= column && column < b.x2;
            });
        };
        for (auto [lo, hi] : changed_inks(f, c.was, c.now, x))
            for (int column = lo; column < hi; ++column) EXPECT_TRUE(covered(column)) << column;
        for (const xf::Box& b : boxes) {
            EXPECT_LT(b.x1, b.x2);
            EXPECT_EQ(b.y1, baseline - 10);
            EXPECT_EQ(b.y2, baseline + 3);
            EXPECT_GE(b.x1, single.x1);
            EXPECT_LE(b.x2, single.x2);
        }
        EXPECT_LE(boxes.size(), c.most);
        if (!c.kept) continue;
        // The kept glyphs' own columns, less what a changed neighbour's ink can reach.
        const std::string was = c.was;
        auto place = [&](std::size_t end) {
            int at = x;
            for (std::size_t i = 0; i < end; ++i)
                at += f.glyphs[static_cast<unsigned char>(was[i])].width;
            return at;
        };
        const std::size_t at = was.find(c.kept);
        ASSERT_NE(at, std::string::npos);
        const int from = place(at), to = place(at + std::string(c.kept).size());
        for (int column = from + 11; column < to - 2; ++column)
            EXPECT_FALSE(covered(column)) << column;
    }
}

}  // namespace
