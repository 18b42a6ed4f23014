// The label drawn on a real X server: where its lines land with alignment and wrapping,
// which lines fit, and the highlight range.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/changed_pixels.h"
#include "support/text_ink.h"
#include "support/fixed_font_style.h"
#include "support/x_test_support.h"
#include "toolkit/base/design.h"
#include "toolkit/gtk_label.h"

namespace {

constexpr Srgb kWindow{0, 128, 0};
constexpr Srgb kFg{255, 0, 255};
constexpr Srgb kHighlight{250, 250, 0};
constexpr int kX = 20, kY = 40;
constexpr int kWinW = 300, kWinH = 120;

// Labels at (20, 40) drawn in the 8 x 13 fixed font (8 pixels per byte, ascent 11,
// descent 2, so lines are 15 high), flat.
class LabelDrawTest : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        unsetenv("FERRULE_ROUNDED");
        win = window(0, 0, kWinW, kWinH, kWindow);
        font = testsupport::fixed_font_style(styles, display, screen, gc, win, {200, 200, 200},
                                             {90, 90, 90}, {60, 60, 60}, kFg);
        ASSERT_TRUE(font) << "the tests need the 8x13 fixed font";
    }
    void TearDown() override {
        xf::design_ref() = xf::DesignTokens{};
        XTest::TearDown();
    }
    GtkLabel label(int width, int height, const std::string& text) {
        GtkLabel l{display, screen, win, gc, &styles, kX, kY, width, height};
        l.text = text;
        l.highlight = kHighlight;
        return l;
    }
    void draw(GtkLabel& l) {
        testsupport::fill_rgb(display, win, kWindow, 0, 0, kWinW, kWinH);
        l.draw();
    }
    Srgb at(int x, int y) { return testsupport::read_rgb(display, win, x, y); }

    SStyle_Manager styles;
    Window win = 0;
    XFontStruct* font = nullptr;
};

TEST_F(LabelDrawTest, LinesArePlacedByAlignmentAndOnlyWholeLinesAreDrawn) {
    struct Case {
        const char* what;
        int width, height;
        const char* text;
        bool wrap;
        double halign, valign;
        std::vector<testsupport::Placed> expected;  // x and baseline from (x1, y1)
    };
    const Case cases[] = {
        // the block of one 15-pixel line in 26: top 5, baseline 16
        {"left", 200, 26, "Hello", false, 0.0, 0.5, {{"Hello", 2, 16}}},
        {"centre", 200, 26, "Hello", false, 0.5, 0.5, {{"Hello", 80, 16}}},  // 2 + 156 / 2
        {"right", 200, 26, "Hello", false, 1.0, 0.5, {{"Hello", 158, 16}}},
        {"top", 200, 26, "Hello", false, 0.0, 0.0, {{"Hello", 2, 11}}},
        {"bottom", 200, 26, "Hello", false, 0.0, 1.0, {{"Hello", 2, 22}}},
        {"too wide to align", 20, 26, "Hello", false, 1.0, 0.5, {{"Hello", 2, 16}}},
        {"markers", 200, 26, "Save && &Quit&", false, 0.0, 0.5, {{"Save & Quit", 2, 16}}},
        // two lines in 20: top at trunc(-10 * 0.5) = -5; the second line would end at 25
        {"second line cut", 50, 20, "aaaa bbbb", true, 0.0, 0.5, {{"aaaa", 2, 6}}},
        {"both lines", 50, 30, "aaaa bbbb", true, 0.0, 0.5, {{"aaaa", 2, 11}, {"bbbb", 2, 26}}},
        {"wrapped and centred",
         80,
         30,
         "aa bbbbbbbb",
         true,
         0.5,
         0.0,
         {{"aa", 32, 11}, {"bbbbbbbb", 8, 26}}},  // 2 + (76 - 16) / 2, 2 + (76 - 64) / 2
        {"no line fits", 100, 10, "Hello", false, 0.0, 0.0, {}},
        // alignments are held to 0..1, NaN counting as 0
        {"right of right", 200, 26, "Hello", false, 1e30, 0.5, {{"Hello", 158, 16}}},
        {"left of left", 200, 26, "Hello", false, -1e30, 0.5, {{"Hello", 2, 16}}},
        {"no horizontal place", 200, 26, "Hello", false, NAN, 0.5, {{"Hello", 2, 16}}},
        {"below the bottom", 200, 26, "Hello", false, 0.0, 1e30, {{"Hello", 2, 22}}},
        {"above the top", 200, 26, "Hello", false, 0.0, -1e30, {{"Hello", 2, 11}}},
        {"no vertical place", 200, 26, "Hello", false, 0.0, NAN, {{"Hello", 2, 11}}},
        {"a little past the ends", 200, 26, "Hello", false, 1.5, -0.5, {{"Hello", 158, 11}}},
    };
    Window reference = window(0, kWinH + 10, kWinW, kWinH, kWindow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GtkLabel l = label(c.width, c.height, c.text);
        l.wrap = c.wrap;
        l.halign = c.halign;
        l.valign = c.valign;
        draw(l);
        std::vector<testsupport::Placed> placed = c.expected;
        for (testsupport::Placed& p : placed) p.x += kX, p.baseline += kY;
        testsupport::fill_rgb(display, reference, kWindow, 0, 0, kWinW, kWinH);
        testsupport::draw_reference(display, reference, font, kFg, placed);
        EXPECT_TRUE(testsupport::same_ink(
            testsupport::read_ink(display, win, kFg, 0, 0, kWinW, kWinH),
            testsupport::read_ink(display, reference, kFg, 0, 0, kWinW, kWinH)));
    }
}

TEST_F(LabelDrawTest, HighlightCoversTheRangeOfTheRawText) {
    struct Case {
        const char* what;
        const char* text;
        bool selectable, wrap;
        int sel_start, sel_end;
        double halign;
        int from, to;  // highlighted columns from x1, end exclusive; from == to: none
    };
    // The label is 200 x 26: one line's top is 5, so the fill covers rows 6 to 18.
    const Case cases[] = {
        {"range", "aaaaaa", true, false, 1, 3, 0.0, 10, 26},  // 2 + 8 .. + 16
        {"not selectable", "aaaaaa", false, false, 1, 3, 0.0, 0, 0},
        {"end past the text", "aaaaaa", true, false, 4, 100, 0.0, 34, 50},
        {"start past the text", "aaaaaa", true, false, 10, 12, 0.0, 0, 0},
        {"empty range", "aaaaaa", true, false, 3, 3, 0.0, 0, 0},
        {"reversed range", "aaaaaa", true, false, 3, 1, 0.0, 0, 0},
        {"negative start", "aaaaaa", true, false, -1, 3, 0.0, 0, 0},
        {"right aligned", "aaaaaa", true, false, 0, 2, 1.0, 150, 166},        // 2 + 196 - 48
        {"offsets before markers", "a&&aa", true, false, 3, 5, 0.0, 26, 42},  // drawn "a&aa"
        {"two lines", "aaa aaaaaaaaaaaaaaaaaaaaaaaa", true, true, 0, 3, 0.0, 0, 0},
    };
    const int top = kY + 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GtkLabel l = label(200, 26, c.text);
        l.selectable = c.selectable;
        l.wrap = c.wrap;
        l.sel_start = c.sel_start;
        l.sel_end = c.sel_end;
        l.halign = c.halign;
        draw(l);
        if (c.from == c.to) {
            EXPECT_EQ(testsupport::describe(
                          testsupport::read_ink(display, win, kHighlight, 0, 0, kWinW, kWinH)),
                      "no ink");
            continue;
        }
        // Row top + 1 lies above the lower-case letters: only the fill can colour it.
        for (int x = kX - 2; x < kX + 202; ++x) {
            bool inside = x >= kX + c.from && x < kX + c.to;
            ASSERT_EQ(at(x, top + 1), inside ? kHighlight : kWindow) << "column " << x - kX;
        }
        int x = kX + c.from;
        EXPECT_EQ(at(x, top), kWindow);
        EXPECT_EQ(at(x, top + 13), kHighlight);  // h - 2 = 13 rows
        EXPECT_EQ(at(x, top + 14), kWindow);
    }
}

// Drawn into a frame clipped to two columns of pixels, as a frame redrawn in place may be, a
// label sets there the pixels a whole draw sets: the glyphs it leaves out are only those
// whose ink cannot reach the columns. In the font a "J" reaches the last column of its cell,
// a "W" the first.
TEST_F(LabelDrawTest, DrawnIntoAFrameClippedToTwoColumnsSetsTheWholeDrawsPixelsThere) {
    GtkLabel l = label(200, 26, "JJWJJMJJ");
    const int left = kX + 2, right = left + 8 * static_cast<int>(l.text.size());
    int inked = 0;
    for (int x = left - 2; x < right + 2; ++x) {
        SCOPED_TRACE("column " + std::to_string(x));
        const std::vector<XRectangle> clip = {
            {static_cast<short>(x), static_cast<short>(kY), 2, 26}};
        testsupport::ClipSeen seen = testsupport::see_clipped(
            display, win, gc, kWinW, kWinH, kWindow, kHighlight, clip, [&] {
                testsupport::fill_rgb(display, win, kWindow, 0, 0, kWinW, kWinH);
                l.draw();
            });
        EXPECT_EQ(seen.wrong, 0) << "first at " << seen.first_x << "," << seen.first_y;
        inked += testsupport::pixels_in_clip(seen, kWinW, clip, {kFg});
    }
    EXPECT_GT(inked, 0);
}

// Every pixel a second draw changes lies in an area the label reported against the first;
// a change besides the text of a plain one-line label reports none.
TEST_F(LabelDrawTest, ChangedAreasHoldEveryPixelANewDrawChanges) {
    struct Case {
        const char* what;
        void (*change)(GtkLabel&);
        bool reported;
        int most;                             // pixels the reported areas may cover
        void (*before)(GtkLabel&) = nullptr;  // the label as drawn first, if not plain
    };
    const Case cases[] = {
        {"nothing", [](GtkLabel&) {}, true, 0},
        {"a figure", [](GtkLabel& l) { l.text = "all 7.5% | cores 4"; }, true, 20 * 18 * 8},
        // Each figure alone, not the glyphs between them: at most two glyphs' width each.
        {"two figures apart", [](GtkLabel& l) { l.text = "all 8.5% | cores 9"; }, true,
         2 * 16 * 13},
        {"shorter", [](GtkLabel& l) { l.text = "all"; }, true, 20 * 18 * 8},
        {"past the box", [](GtkLabel& l) { l.text = std::string(40, 'W'); }, true, 42 * 18 * 8},
        {"a marker that changes nothing drawn", [](GtkLabel& l) { l.text = "all 3.5&% | cores 4"; },
         true, 0},
        {"centred", [](GtkLabel& l) { l.halign = 0.5; }, false, 0},
        {"wrapped", [](GtkLabel& l) { l.wrap = true; }, false, 0},
        {"highlighted", [](GtkLabel& l) { l.selectable = true; }, false, 0},
        {"disabled", [](GtkLabel& l) { l.enabled = false; }, false, 0},
        {"moved", [](GtkLabel& l) { l.y1 += 1; }, false, 0},
        {"moved right", [](GtkLabel& l) { l.x1 += 1; }, false, 0},
        {"taller, so lower", [](GtkLabel& l) { l.y2 += 10; }, false, 0},
        {"lower in its box", [](GtkLabel& l) { l.valign = 1.0; }, false, 0},
        {"in another style", [](GtkLabel& l) { l.style_name = "other"; }, false, 0},
        {"hidden", [](GtkLabel& l) { l.visible = false; }, false, 0},
        // What one of two draws drew as a plain line the other did not.
        {"no longer centred", [](GtkLabel& l) { l.halign = 0; }, false, 0,
         [](GtkLabel& l) { l.halign = 0.5; }},
        {"no longer wrapped", [](GtkLabel& l) { l.wrap = false; }, false, 0,
         [](GtkLabel& l) { l.wrap = true; }},
        {"no longer highlighted", [](GtkLabel& l) { l.selectable = false; }, false, 0,
         [](GtkLabel& l) {
             l.selectable = true;
             l.sel_start = 0;
             l.sel_end = 3;
         }},
        {"its markers shown", [](GtkLabel& l) { l.mnemonic = false; }, false, 0,
         [](GtkLabel& l) { l.text = "all 3.5&% | cores 4"; }},
        {"disabled, in another grey", [](GtkLabel& l) { l.disabled_fg = kHighlight; }, false, 0,
         [](GtkLabel& l) { l.enabled = false; }},
    };
    styles.add_style_ex("other", {200, 200, 200}, {90, 90, 90}, {60, 60, 60}, {0, 0, 255}, 0, 1,
                        "8x13");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GtkLabel l = label(200, 26, "all 3.5% | cores 4");
        if (c.before) c.before(l);
        testsupport::ChangeSeen s = testsupport::see_change(
            l, c.change, styles, [&](GtkLabel& x) { draw(x); },
            [&] { return testsupport::read_area(display, win, 0, 0, kWinW, kWinH); });
        EXPECT_EQ(s.reported, c.reported);
        if (!c.reported || !s.reported) continue;
        ASSERT_EQ(s.before.size(), s.after.size());
        EXPECT_EQ(testsupport::changed_outside(s.before, s.after, 0, 0, kWinW, s.boxes), 0)
            << "changed pixels outside the areas";
        EXPECT_LE(testsupport::box_pixels(s.boxes), c.most);
    }
}

}  // namespace
