// The corner-radius rule, the rounded hit test, colour arithmetic and text fitting
// (no display).

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "toolkit/primitives.h"

#include "support/env.h"
#include "support/fake_font.h"
#include "toolkit/base/design.h"

namespace {

// Tokens and FERRULE_ROUNDED are process-wide: every test leaves them as it found them.
class PrimitivesTest : public ::testing::Test {
  protected:
    void TearDown() override { xf::design_ref() = xf::DesignTokens{}; }
    testsupport::ScopedEnv rounded{"FERRULE_ROUNDED", nullptr};
};

TEST_F(PrimitivesTest, RadiusFollowsSizeBaseAndTheCap) {
    struct Case {
        int w, h, base, radius;
    };
    const Case cases[] = {
        {100, 34, 0, 8},    // 16 x 0.5
        {100, 34, 13, 8},   // a font below the base radius changes nothing
        {100, 34, 20, 10},  // a taller font raises the base
        {400, 30, 13, 15},  // wide: 16 x 1.1 = 18, capped at 30 / 2
        {920, 190, 0, 18},  // large
        {100, 90, 0, 18},   // 90 high is large
        {100, 89, 0, 8},    {299, 89, 0, 8}, {300, 89, 0, 18},  // 300 wide is large
        {920, 190, 99, 44},                                     // base capped at 40: lround(44.0)
        {100, 34, 60, 17},                                      // 40 x 0.5 = 20, capped at 34 / 2
        {5, 3, 0, 1},                                           // 3 / 2 truncates
        {0, 34, 0, 0},      {-10, 34, 0, 0},                    // never negative
    };
    for (const Case& c : cases)
        EXPECT_EQ(xf::radius_for(c.w, c.h, c.base), c.radius) << c.w << "x" << c.h << " " << c.base;
}

TEST_F(PrimitivesTest, RadiusIgnoresWhetherTheTokensAreActive) {
    xf::design_ref().active = true;
    EXPECT_EQ(xf::radius_for(100, 34, 0), 8);
}

TEST_F(PrimitivesTest, RoundedDrawingNeedsActiveTokensAndNoSwitchOff) {
    struct Case {
        bool active;
        const char* env;  // null = unset
        bool enabled;
    };
    const Case cases[] = {
        {false, nullptr, false}, {true, nullptr, true}, {true, "0", false}, {true, "off", false},
        {true, "OFF", true},     {true, "false", true}, {true, "", true},   {false, "1", false},
    };
    for (const Case& c : cases) {
        xf::design_ref().active = c.active;
        testsupport::set_env("FERRULE_ROUNDED", c.env);
        EXPECT_EQ(xf::rounded_enabled(), c.enabled) << c.active << " " << (c.env ? c.env : "-");
    }
}

TEST_F(PrimitivesTest, HitTestCutsCornersOnlyWhileRoundedDrawingIsOn) {
    struct Case {
        int px, py;
        bool rounded, flat;
    };
    // A 100 x 34 rectangle at (10, 20) with radius 8.
    const Case cases[] = {
        {10, 20, false, true},    // the corner pixel: 8^2 + 8^2 > 64
        {12, 22, false, true},    // 6^2 + 6^2 = 72 > 64
        {13, 23, true, true},     // 5^2 + 5^2 = 50
        {110, 54, false, true},   // the opposite corner; the edges belong to the rectangle
        {60, 20, true, true},     // top edge
        {110, 37, true, true},    // right edge
        {18, 20, true, true},     // where the arc meets the edge
        {9, 37, false, false},    // outside on the left
        {111, 37, false, false},  // outside on the right
        {60, 55, false, false},   // below
    };
    for (bool on : {true, false}) {
        xf::design_ref().active = on;
        for (const Case& c : cases)
            EXPECT_EQ(xf::rounded_contains(c.px, c.py, 10, 20, 110, 54, 8), on ? c.rounded : c.flat)
                << c.px << "," << c.py << (on ? " rounded" : " flat");
    }
}

TEST_F(PrimitivesTest, HitTestRadiusIsCappedAtHalfTheShorterSideAndZeroIsSquare) {
    xf::design_ref().active = true;
    // Radius 50 on a 20 x 10 box acts as 5: (2, 2) is 3^2 + 3^2 = 18 < 25 inside.
    EXPECT_TRUE(xf::rounded_contains(2, 2, 0, 0, 20, 10, 50));
    EXPECT_FALSE(xf::rounded_contains(1, 0, 0, 0, 20, 10, 50));
    EXPECT_TRUE(xf::rounded_contains(0, 0, 0, 0, 20, 10, 0));
    EXPECT_TRUE(xf::rounded_contains(0, 0, 0, 0, 20, 10, -3));
}

TEST(ColorArithmetic, LightenAndDarkenRoundInTheirOwnOrder) {
    struct Case {
        int c;
        double t;
        int lightened, darkened;
    };
    const Case cases[] = {
        {205, 0.07, 209, 191},  // (255 - 205) x 0.07 + 205 is exactly 208.5
        {0, 0.07, 18, 0},       // 17.85
        {255, 0.05, 255, 242},  // 242.25
        {255, 0.22, 255, 199},  // white darkened for a shell border: 198.9
        {100, 0.0, 100, 100},  {100, 1.0, 255, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xf::lighten_channel(c.c, c.t), c.lightened) << c.c << " " << c.t;
        EXPECT_EQ(xf::darken_channel(c.c, c.t), c.darkened) << c.c << " " << c.t;
    }
    EXPECT_EQ(xf::lighten(Srgb{205, 0, 255}, 0.07), (Srgb{209, 18, 255}));
    EXPECT_EQ(xf::darken(Srgb{205, 0, 255}, 0.05), (Srgb{195, 0, 242}));
}

TEST(FitText, CutsFromTheEndWithAnEllipsisWhenOneFits) {
    SStyle no_font;  // 8 pixels per byte
    const std::string twelve = "abcdefghijkl";
    struct Case {
        int max_width;
        const char* fitted;
    };
    const Case cases[] = {
        {96, "abcdefghijkl"},  // fits whole
        {200, "abcdefghijkl"},
        {95, "abcdefgh..."},  // one pixel short: 8 bytes and "..." (88)
        {50, "abc..."},       // "..." is 24, the rest may be 26: three bytes
        {25, "..."},          // "..." fits, no byte with it
        {24, "..."},
        {23, "ab"},  // no ellipsis fits: the longest prefix that does
        {20, "ab"},
        {7, ""},
        {0, ""},
        {-5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xf::fit_text(no_font, twelve, c.max_width), c.fitted) << c.max_width;
    EXPECT_EQ(xf::fit_text(no_font, "", 10), "");
}

TEST(FitText, MeasuresWithTheStyleFont) {
    XFontStruct font = testsupport::fake_font(77, 5);
    SStyle s;
    s.font = &font;
    EXPECT_EQ(xf::fit_text(s, "abcdefghijkl", 60), "abcdefghijkl");  // 12 x 5
    EXPECT_EQ(xf::fit_text(s, "abcdefghijkl", 40), "abcde...");      // 25 + 15
    EXPECT_EQ(xf::font_height(s), 13);
    EXPECT_EQ(xf::font_height(SStyle{}), 0);
}

}  // namespace
