// The label's lines: '&' markers, wrapping at spaces and the wrap width, and its initial
// disabled colour (no display).

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "toolkit/gtk_label.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/themes.h"
#include "support/fake_font.h"
#include "toolkit/base/design.h"

namespace {

using Lines = std::vector<std::string>;

class LabelTest : public ::testing::Test {
  protected:
    void SetUp() override { unsetenv("FERRULE_ROUNDED"); }
    void TearDown() override {
        xf::design_ref() = xf::DesignTokens{};
        fr_theme_active_ref() = nullptr;
    }
    SStyle_Manager styles;
    SStyle fontless;  // 8 pixels per byte
};

TEST_F(LabelTest, LinesFollowMarkersAndWrapping) {
    struct Case {
        const char* text;
        bool mnemonic, wrap;
        int width;
        bool rounded;  // padding 14 instead of 2
        Lines lines;
    };
    const Case cases[] = {
        // markers
        {"Save && &Quit&", true, false, 100, false, {"Save & Quit"}},
        {"Save && &Quit&", false, false, 100, false, {"Save && &Quit&"}},
        {"&&&", true, false, 100, false, {"&"}},
        {"&", true, false, 100, false, {""}},
        {"a&\nb", true, false, 100, false, {"a\nb"}},  // the byte after "&" is kept as it is
        {"", true, false, 100, false, {""}},
        // without wrap nothing is broken, not even at line breaks
        {"one two\nthree four", true, false, 10, false, {"one two\nthree four"}},
        // the wrap width: 100 - 4 flat
        {"aaaa bbbb cccc", true, true, 100, false, {"aaaa bbbb", "cccc"}},
        {"aaaa bbbb cccc", true, true, 76, false, {"aaaa bbbb", "cccc"}},  // 72 <= 72
        {"aaaa bbbb cccc", true, true, 75, false, {"aaaa", "bbbb", "cccc"}},
        // ... and 100 - 28 rounded
        {"aaaa bbbb cccc", true, true, 100, true, {"aaaa bbbb", "cccc"}},  // 72 <= 72
        {"aaaa bbbb cccc", true, true, 99, true, {"aaaa", "bbbb", "cccc"}},
        // a word wider than the label still gets its line
        {"abcdefghijklmnop x", true, true, 50, false, {"abcdefghijklmnop", "x"}},
        {"x abcdefghijklmnop", true, true, 50, false, {"x", "abcdefghijklmnop"}},
        // consecutive spaces give empty words, kept inside a line
        {"a  b", true, true, 100, false, {"a  b"}},
        {"aaaa  bbbb", true, true, 50, false, {"aaaa ", "bbbb"}},
        {"", true, true, 100, false, {""}},
        {" ", true, true, 100, false, {""}},
        // markers go before measuring: "File Edit" is 72 wide
        {"&File &Edit", true, true, 76, false, {"File Edit"}},
        {"&File &Edit", false, true, 76, false, {"&File", "&Edit"}},
        // a label too narrow for any text: every word on its own line
        {"a b", true, true, 0, false, {"a", "b"}},
        {"a b", true, true, -20, true, {"a", "b"}},
    };
    for (const Case& c : cases) {
        xf::design_ref().active = c.rounded;
        GtkLabel label{nullptr, 0, 0, nullptr, &styles, 0, 0, c.width, 20};
        label.text = c.text;
        label.mnemonic = c.mnemonic;
        label.wrap = c.wrap;
        EXPECT_EQ(label.wrap_lines(fontless), c.lines)
            << "\"" << c.text << "\" width " << c.width << (c.rounded ? " rounded" : "");
    }
}

TEST_F(LabelTest, DisabledColourIsTheActiveThemesMutedColour) {
    GtkLabel plain{nullptr, 0, 0, nullptr, &styles, 0, 0, 100, 20};
    EXPECT_EQ(plain.disabled_fg, (Srgb{140, 140, 140}));

    const FrTheme* nord = fr_theme_find("nord");
    ASSERT_NE(nord, nullptr);
    fr_theme_active_ref() = nord;
    GtkLabel themed{nullptr, 0, 0, nullptr, &styles, 0, 0, 100, 20};
    EXPECT_EQ(themed.disabled_fg, (Srgb{nord->muted.r, nord->muted.g, nord->muted.b}));
    EXPECT_NE(themed.disabled_fg, (Srgb{140, 140, 140}));
}

TEST_F(LabelTest, StartsWithTheCommonShape) {
    GtkLabel label{nullptr, 0, 0, nullptr, &styles, 20, 40, 920, 26};
    EXPECT_EQ(label.x2, 940);
    EXPECT_EQ(label.y2, 66);
    EXPECT_EQ(label.class_name, "GtkLabel");
    EXPECT_EQ(label.text, "Label");
    EXPECT_EQ(label.sel_start, -1);
    EXPECT_EQ(label.sel_end, -1);
    EXPECT_EQ(label.highlight, (Srgb{160, 190, 230}));
}

// The areas a text change reports lie where the line is drawn: an alignment past 0..1 is
// held to the nearer end. (A NaN alignment, unequal to itself, reports no areas at all.)
TEST_F(LabelTest, ChangedAreasFollowTheAlignmentHeldToZeroToOne) {
    struct Case {
        double valign, as;
    };
    const Case cases[] = {{1e30, 1.0}, {-1e30, 0.0}, {2.5, 1.0}, {-0.5, 0.0}};
    XFontStruct font = testsupport::fake_font(31, 6);
    font.max_bounds.ascent = 10;  // how far the ink of a glyph can reach
    font.max_bounds.descent = 3;
    SStyle s;
    s.font = &font;
    auto boxes = [&](double valign) {
        // A 40-pixel label, 15-pixel lines: the line's top moves by up to 25 pixels.
        GtkLabel was{nullptr, 0, 0, nullptr, &styles, 10, 100, 200, 40};
        was.text = "abc";
        was.valign = valign;
        GtkLabel now = was;
        now.text = "abd";
        std::vector<xf::Box> out;
        EXPECT_TRUE(now.changed_areas(was, s, out));
        return out;
    };
    for (const Case& c : cases) {
        std::vector<xf::Box> got = boxes(c.valign), want = boxes(c.as);
        ASSERT_EQ(got.size(), 1u) << c.valign;
        ASSERT_EQ(want.size(), 1u);
        EXPECT_EQ(got[0].y1, want[0].y1) << c.valign;
        EXPECT_EQ(got[0].y2, want[0].y2) << c.valign;
    }
}

TEST_F(LabelTest, DrawWithoutRegistryDrawsNothing) {
    GtkLabel label{nullptr, 0, 0, nullptr, nullptr, 0, 0, 100, 20};
    label.draw();  // would dereference the missing registry
}

}  // namespace
