// The drawing primitives on a real X server: flat fills and outlines pixel by pixel, and
// when each shape becomes a card instead.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <climits>

#include "support/env.h"
#include "support/x_test_support.h"
#include "toolkit/base/design.h"
#include "toolkit/card_cache.h"
#include "toolkit/primitives.h"

namespace {

constexpr Srgb kBackground{200, 220, 240};  // the window
constexpr Srgb kFill{30, 60, 90};           // the style's bg
constexpr Srgb kOutline{250, 0, 0};         // the style's border pixel
constexpr Srgb kRing{0, 0, 250};            // the style's border_rgb, used by cards

class PrimitivesDrawTest : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        xf::card_cache().clear();
        xf::rounded_fill_rect() = xf::RoundedFillRect{};
        win = window(0, 0, 400, 300, kBackground);
        style.bg = testsupport::rgb_pixel(kFill);
        style.border = testsupport::rgb_pixel(kOutline);
        style.bg_rgb = kFill;
        style.border_rgb = kRing;
        style.has_rgb = true;
        style.radius = 6;
        style.border_width = 1;
    }
    void TearDown() override {
        xf::design_ref() = xf::DesignTokens{};
        xf::card_cache().clear();
        XTest::TearDown();
    }
    void cards_on() { xf::design_ref().active = true; }
    Srgb at(int x, int y) { return testsupport::read_rgb(display, win, x, y); }
    // The key of a card the primitives draw for the style's background.
    xf::CardKey style_key(int w, int h, int radius, double strength) const {
        const xf::DesignTokens& t = xf::design_ref();
        return xf::card_key(w, h, radius, xf::lighten(kFill, t.tint), xf::darken(kFill, t.shade),
                            kRing, strength, nullptr);
    }

    struct Probe {
        int x, y;
        Srgb color;
    };
    void expect_pixels(std::initializer_list<Probe> probes) {
        for (const Probe& p : probes)
            EXPECT_EQ(at(p.x, p.y), p.color) << "at " << p.x << "," << p.y;
    }

    testsupport::ScopedEnv rounded{"FERRULE_ROUNDED", nullptr};
    Window win = 0;
    SStyle style;
};

TEST_F(PrimitivesDrawTest, FlatFillRoundsItsCornersWithinTheRectangle) {
    xf::fill_rounded_rect(display, win, gc, style, 20, 20, 120, 54);
    expect_pixels({
        {70, 37, kFill},        // centre
        {26, 20, kFill},        // the top band starts r in
        {20, 26, kFill},        // the middle band starts r down
        {119, 37, kFill},       // last column
        {70, 53, kFill},        // last row
        {20, 20, kBackground},  // corners are left out
        {119, 20, kBackground},
        {20, 53, kBackground},
        {119, 53, kBackground},
        {120, 37, kBackground},  // x2 and y2 are outside
        {70, 54, kBackground},
    });
    EXPECT_FALSE(xf::rounded_fill_rect().card);
}

TEST_F(PrimitivesDrawTest, FlatFillTooSmallForItsRadiusIsAPlainRectangle) {
    // 2r = 12 is not below 10.
    xf::fill_rounded_rect(display, win, gc, style, 20, 20, 30, 30);
    std::vector<unsigned long> px = testsupport::read_area(display, win, 20, 20, 10, 10);
    for (unsigned long p : px) ASSERT_EQ(p, testsupport::rgb_pixel(kFill));
    EXPECT_EQ(at(30, 25), kBackground);
}

TEST_F(PrimitivesDrawTest, OutlineDrawsStraightEdgesAndRoundCorners) {
    xf::draw_rounded_outline(display, win, gc, style, 20, 20, 120, 54);
    expect_pixels({
        {26, 20, kOutline},
        {114, 20, kOutline},  // top, from x1 + r to x2 - r
        {26, 54, kOutline},
        {114, 54, kOutline},  // bottom, on y2
        {20, 26, kOutline},
        {20, 48, kOutline},  // left
        {120, 26, kOutline},
        {120, 48, kOutline},  // right, on x2
        {20, 20, kBackground},
        {120, 54, kBackground},  // the arcs cut the corners
        {70, 37, kBackground},
    });
}

TEST_F(PrimitivesDrawTest, OutlineKeepsItsRadiusEvenWhereTheFillIsSquare) {
    style.radius = 6;
    xf::draw_rounded_outline(display, win, gc, style, 20, 20, 30, 30);
    EXPECT_EQ(at(20, 20), kBackground);  // no square corner
    style.radius = 0;
    xf::draw_rounded_outline(display, win, gc, style, 50, 20, 60, 30);
    expect_pixels(
        {{50, 20, kOutline}, {60, 30, kOutline}, {55, 20, kOutline}, {55, 25, kBackground}});
}

TEST_F(PrimitivesDrawTest, OutlineLeavesItsLineWidthOnTheGC) {
    style.border_width = 3;
    xf::draw_rounded_outline(display, win, gc, style, 20, 20, 120, 54);
    XGCValues v;
    ASSERT_TRUE(XGetGCValues(display, gc, GCLineWidth, &v));
    EXPECT_EQ(v.line_width, 3);
}

TEST_F(PrimitivesDrawTest, OutlineAfterACardFillOfTheSameRectangleIsSkippedWhenThin) {
    cards_on();
    style.radius = 0;  // a drawn outline is then a plain rectangle through (70, 20)
    struct Case {
        int border_width;
        int outline_y2;  // 54: the filled rectangle
        bool drawn;
    };
    const Case cases[] = {{1, 54, false}, {2, 54, true}, {1, 60, true}};
    for (const Case& c : cases) {
        style.border_width = c.border_width;
        xf::fill_rounded_rect(display, win, gc, style, 20, 20, 120, 54);
        ASSERT_TRUE(xf::rounded_fill_rect().card);
        xf::draw_rounded_outline(display, win, gc, style, 20, 20, 120, c.outline_y2);
        EXPECT_FALSE(xf::rounded_fill_rect().card);  // cleared whatever the rectangle
        EXPECT_EQ(at(70, 20) == kOutline, c.drawn)
            << "width " << c.border_width << " y2 " << c.outline_y2;
    }
    // Once the record is cleared, an outline of the same rectangle is drawn again.
    style.border_width = 1;
    xf::fill_rounded_rect(display, win, gc, style, 20, 20, 120, 54);
    xf::draw_rounded_outline(display, win, gc, style, 20, 20, 120, 54);
    xf::draw_rounded_outline(display, win, gc, style, 20, 20, 120, 54);
    EXPECT_EQ(at(70, 20), kOutline);
}

TEST_F(PrimitivesDrawTest, FillBecomesACardOnlyWhenRoundedDrawingIsOnAndColoursAreKnown) {
    struct Case {
        bool active;
        const char* rounded_env;
        bool has_rgb;
        int y2;  // 22: a card of height 2 is declined
        bool card;
    };
    const Case cases[] = {
        {true, nullptr, true, 54, true},   {false, nullptr, true, 54, false},
        {true, "off", true, 54, false},    {true, "0", true, 54, false},
        {true, nullptr, false, 54, false}, {true, nullptr, true, 22, false},
    };
    for (const Case& c : cases) {
        xf::design_ref().active = c.active;
        testsupport::set_env("FERRULE_ROUNDED", c.rounded_env);
        style.has_rgb = c.has_rgb;
        testsupport::fill_rgb(display, win, kBackground, 0, 0, 400, 300);
        xf::fill_rounded_rect(display, win, gc, style, 20, 20, 120, c.y2);
        const xf::RoundedFillRect& r = xf::rounded_fill_rect();
        SCOPED_TRACE(::testing::Message() << "case active=" << c.active
                                          << " env=" << (c.rounded_env ? c.rounded_env : "-")
                                          << " rgb=" << c.has_rgb << " y2=" << c.y2);
        EXPECT_EQ(r.card, c.card);
        EXPECT_EQ(r.x1, 20);
        EXPECT_EQ(r.y2, c.y2);
        // Flat is the style's bg exactly; a card's interior is its gradient.
        EXPECT_EQ(at(70, 21) == kFill, !c.card);
    }
}

TEST_F(PrimitivesDrawTest, CardFillUsesHalfShadowAndTheRadiusRule) {
    cards_on();
    xf::fill_rounded_rect(display, win, gc, style, 20, 20, 120, 54);
    EXPECT_EQ(xf::card_cache().count(style_key(100, 34, 8, 0.5)), 1u);
    const xf::CachedCard& c = xf::cached_card(style_key(100, 34, 8, 0.5));
    // Interior pixels are opaque, so the screen shows the card's own colour.
    std::uint32_t centre =
        xf::card_image(c)[static_cast<std::size_t>((c.pad + 17) * c.width + c.pad + 50)];
    EXPECT_EQ(testsupport::rgb_pixel(at(70, 37)), centre & 0xffffff);
}

TEST_F(PrimitivesDrawTest, PolishedShapesDrawFullShadowCardsWithTheirOwnRadius) {
    cards_on();
    xf::rounded_fill_rect() = xf::RoundedFillRect{true, 1, 2, 3, 4};
    xf::draw_polished(display, win, gc, style, 0, 0, 400, 100);
    EXPECT_EQ(xf::card_cache().count(style_key(400, 100, 18, 1.0)), 1u);  // 16 x 1.1
    // The panel's card does not touch the fill record.
    EXPECT_TRUE(xf::rounded_fill_rect().card);
    EXPECT_EQ(xf::rounded_fill_rect().x2, 3);

    xf::draw_polished_control(display, win, gc, style, 0, 150, 400, 250);
    EXPECT_EQ(xf::card_cache().count(style_key(400, 100, 8, 1.0)), 1u);  // small factor
    EXPECT_EQ(xf::card_cache().size(), 2u);
}

TEST_F(PrimitivesDrawTest, PolishedShapesAreFlatFillAndOutlineWithoutCards) {
    using Shape = void (*)(Display*, Drawable, GC, const SStyle&, int, int, int, int);
    for (Shape shape : {Shape{xf::draw_polished}, Shape{xf::draw_polished_control}}) {
        testsupport::fill_rgb(display, win, kBackground, 0, 0, 400, 300);
        shape(display, win, gc, style, 20, 20, 120, 54);
        expect_pixels({{70, 37, kFill}, {70, 20, kOutline}, {20, 20, kBackground}});
    }
    EXPECT_TRUE(xf::card_cache().empty());
}

// A flat shape reaching past the X coordinate space, with sizes beyond an int's range, is
// drawn as the part of it that shows: nothing overflows, nothing lands at a wrapped-round
// place.
TEST_F(PrimitivesDrawTest, FlatShapesOfAnyIntsDrawThePartThatShows) {
    struct Case {
        const char* what;
        int x1, y1, x2, y2;
        int left, right, top, bottom;  // the part inside the window, edges included
    };
    const Case cases[] = {
        {"over every int across", INT_MIN, 20, INT_MAX, 60, 0, 399, 20, 60},
        {"over every int down", 20, INT_MIN, 60, INT_MAX, 20, 60, 0, 299},
        {"from far left", -40000, 20, 100, 60, 0, 100, 20, 60},
        {"from far above", 20, -40000, 60, 100, 20, 60, 0, 100},
        {"to far right", 100, 20, 40000, 60, 100, 399, 20, 60},
    };
    using Shape = void (*)(Display*, Drawable, GC, const SStyle&, int, int, int, int);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int mx = (c.left + c.right) / 2, my = (c.top + c.bottom) / 2;
        for (Shape shape : {Shape{xf::fill_rounded_rect}, Shape{xf::draw_polished}}) {
            testsupport::fill_rgb(display, win, kBackground, 0, 0, 400, 300);
            xf::XErrorTrap trap(display);
            shape(display, win, gc, style, c.x1, c.y1, c.x2, c.y2);
            XSync(display, False);
            EXPECT_EQ(trap.error_code, 0);
            expect_pixels({{mx, my, kFill},
                           {c.left + 6, c.top + 6, kFill},
                           {c.right - 7, c.bottom - 7, kFill}});
            if (c.right < 399) expect_pixels({{c.right + 1, my, kBackground}});
            if (c.bottom < 299) expect_pixels({{mx, c.bottom + 1, kBackground}});
        }
        // The outline's edges that lie in the window are drawn across it.
        testsupport::fill_rgb(display, win, kBackground, 0, 0, 400, 300);
        xf::draw_rounded_outline(display, win, gc, style, c.x1, c.y1, c.x2, c.y2);
        if (c.top > 0) expect_pixels({{mx, c.top, kOutline}, {mx, c.top + 1, kBackground}});
        if (c.left > 0) expect_pixels({{c.left, my, kOutline}, {c.left + 1, my, kBackground}});
        expect_pixels({{mx, my, kBackground}});
    }
}

TEST_F(PrimitivesDrawTest, ShellCardTakesTheColourOrTheStyleBackground) {
    cards_on();
    const Srgb white{255, 255, 255};
    SStyle plain;  // no colours
    // Without style colours, white stays white and the ring is white darkened by 0.22:
    // the top edge's centre is halfway between 255 and 199.
    xf::draw_shell(display, win, gc, plain, white, true, 1.0, 0, 0, 200, 100, true);
    EXPECT_TRUE(xf::shell_rounded_flag());
    EXPECT_EQ(at(100, 0), (Srgb{227, 227, 227}));

    // With them, white adopts the style's background and the ring is border_rgb.
    const xf::DesignTokens& t = xf::design_ref();
    xf::draw_shell(display, win, gc, style, white, true, 1.0, 0, 150, 200, 250, true);
    EXPECT_EQ(xf::card_cache().count(xf::card_key(200, 100, 18, xf::lighten(kFill, t.tint),
                                                  xf::darken(kFill, t.shade), kRing, 1.0, nullptr)),
              1u);
    // Without adoption white is kept.
    xf::draw_shell(display, win, gc, style, white, true, 0.5, 250, 150, 350, 250, false);
    EXPECT_EQ(xf::card_cache().count(xf::card_key(100, 100, 18, white, xf::darken(white, t.shade),
                                                  kRing, 0.5, nullptr)),
              1u);
}

TEST_F(PrimitivesDrawTest, ShellWithoutACardFillsWithTheGCForeground) {
    struct Case {
        bool active, use_card;
        int y2;
    };
    const Case cases[] = {{false, true, 100}, {true, false, 100}, {true, true, 2}};
    for (const Case& c : cases) {
        xf::design_ref().active = c.active;
        xf::shell_rounded_flag() = true;
        XSetForeground(display, gc, testsupport::rgb_pixel({1, 2, 3}));
        xf::draw_shell(display, win, gc, style, {9, 9, 9}, c.use_card, 1.0, 0, 0, 200, c.y2, true);
        EXPECT_FALSE(xf::shell_rounded_flag());
        EXPECT_EQ(at(0, 0), (Srgb{1, 2, 3}));
        EXPECT_EQ(at(199, c.y2 - 1), (Srgb{1, 2, 3}));
        testsupport::fill_rgb(display, win, kBackground, 0, 0, 400, 300);
    }
}

}  // namespace
