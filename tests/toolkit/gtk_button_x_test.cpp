// The push button drawn on a real X server: where its text lands and how it is cut, the
// focus frame, the pressed fill and the disabled text colour.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/text_ink.h"
#include "support/fixed_font_style.h"
#include "support/x_test_support.h"
#include "toolkit/base/design.h"
#include "toolkit/card_cache.h"
#include "toolkit/gtk_button.h"

namespace {

constexpr Srgb kWindow{0, 128, 0};
constexpr Srgb kBg{220, 220, 220};
constexpr Srgb kBgActive{40, 90, 160};
constexpr Srgb kBorder{200, 30, 30};
constexpr Srgb kFg{255, 0, 255};  // occurs in no frame, card or shadow
constexpr Srgb kDisabled{140, 140, 140};
constexpr int kX = 20, kY = 30, kH = 34;
constexpr int kWinW = 300, kWinH = 100;

// Buttons at (20, 30), 34 high, drawn with a square style in the 8 x 13 fixed font
// (8 pixels per byte, ascent 11, descent 2).
class ButtonDrawTest : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        unsetenv("FERRULE_ROUNDED");
        win = window(0, 0, kWinW, kWinH, kWindow);
        font = testsupport::fixed_font_style(styles, display, screen, gc, win, kBg, kBgActive,
                                             kBorder, kFg);
        ASSERT_TRUE(font) << "the tests need the 8x13 fixed font";
    }
    void TearDown() override {
        xf::design_ref() = xf::DesignTokens{};
        xf::card_cache().clear();
        XTest::TearDown();
    }
    GtkButton button(int width, const std::string& text) {
        GtkButton b{display, screen, win, gc, &styles, kX, kY, width, kH};
        b.text = text;
        return b;
    }
    Srgb at(int x, int y) { return testsupport::read_rgb(display, win, x, y); }
    // Draws the button on a fresh background.
    void draw(GtkButton& b) {
        testsupport::fill_rgb(display, win, kWindow, 0, 0, kWinW, kWinH);
        b.draw();
    }

    SStyle_Manager styles;
    Window win = 0;
    XFontStruct* font = nullptr;
};

TEST_F(ButtonDrawTest, TextIsCutToThePaddingAndPlacedByThePlacementRule) {
    struct Case {
        bool rounded;  // padding 14 instead of 2
        int width;
        const char* text;
        const char* drawn;  // "" = no text at all
        int dx;             // left edge of the text from x1
    };
    const char* wide = "abcdefghijklmnopqrstuvwxy";  // 200 pixels
    const Case cases[] = {
        {true, 100, wide, "abcdef...", 14},     // 72 available: 48 + "..."
        {false, 100, wide, "abcdefghi...", 2},  // 96 available
        {true, 100, "Refresh", "Refresh", 22},  // centred: (100 - 56) / 2
        {false, 100, "Stop", "Stop", 34},       // (100 - 32) / 2
        {false, 101, "Stop", "Stop", 34},       // an odd remainder rounds left
        {false, 20, "Stop", "St", 2},           // 16 available: no room for "..."
        {false, 3, "Stop", "", 0},              // nothing fits
        {false, 100, "", "", 0},
    };
    // Baseline: y1 + (34 + 11 - 2) / 2.
    const int baseline = kY + 21;
    Window reference = window(0, kWinH + 10, kWinW, kWinH, kWindow);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width) +
                     (c.rounded ? " rounded" : " flat"));
        xf::design_ref().active = c.rounded;
        GtkButton b = button(c.width, c.text);
        draw(b);
        testsupport::fill_rgb(display, reference, kWindow, 0, 0, kWinW, kWinH);
        if (*c.drawn)
            testsupport::draw_reference(display, reference, font, kFg,
                                        {{c.drawn, kX + c.dx, baseline}});
        EXPECT_TRUE(testsupport::same_ink(
            testsupport::read_ink(display, win, kFg, 0, 0, kWinW, kWinH),
            testsupport::read_ink(display, reference, kFg, 0, 0, kWinW, kWinH)));
    }
}

TEST_F(ButtonDrawTest, FocusFrameLiesThreePixelsInsideTheEdge) {
    // A 100 x 34 button: x1 20, x2 120, y1 30, y2 64. The frame spans x 23..117, y 33..61.
    struct Probe {
        int x, y;
        bool on_frame;
    };
    const Probe probes[] = {
        {23, 47, true},  {117, 47, true}, {70, 33, true},  {70, 61, true},   {23, 33, true},
        {117, 61, true}, {22, 47, false}, {24, 47, false}, {116, 47, false}, {118, 47, false},
        {70, 32, false}, {70, 34, false}, {70, 60, false}, {70, 62, false},
    };
    for (bool focused : {false, true}) {
        GtkButton b = button(100, "");
        b.focused = focused;
        draw(b);
        for (const Probe& p : probes)
            EXPECT_EQ(at(p.x, p.y), focused && p.on_frame ? kBorder : kBg)
                << "focused " << focused << " at " << p.x << "," << p.y;
    }
}

TEST_F(ButtonDrawTest, TinyFocusedButtonDrawsNoFrame) {
    // w - 6 is negative; taken as unsigned it would be a frame reaching across the window.
    GtkButton b = button(5, "");
    b.focused = true;
    draw(b);
    EXPECT_EQ(at(kX + 60, kY + 3), kWindow);
    EXPECT_EQ(at(kX + 3, kY + 20), kBg);
}

TEST_F(ButtonDrawTest, PressedButtonIsFilledWithTheActiveBackground) {
    struct Case {
        bool rounded, pressed;
        Srgb fill;
    };
    const Case cases[] = {
        {false, false, kBg},
        {false, true, kBgActive},
        {true, false, kBg},  // a card, shaded around the colour
        {true, true, kBgActive},
    };
    for (const Case& c : cases) {
        xf::design_ref().active = c.rounded;
        GtkButton b = button(100, "");
        b.pressed = c.pressed;
        draw(b);
        Srgb centre = at(kX + 50, kY + 17);
        int tolerance = c.rounded ? 12 : 0;  // the card's gradient: +7% toward white, -5%
        EXPECT_NEAR(centre.r, c.fill.r, tolerance) << c.rounded << c.pressed << " " << centre;
        EXPECT_NEAR(centre.g, c.fill.g, tolerance) << c.rounded << c.pressed << " " << centre;
        EXPECT_NEAR(centre.b, c.fill.b, tolerance) << c.rounded << c.pressed << " " << centre;
    }
}

TEST_F(ButtonDrawTest, DisabledButtonDrawsItsTextInTheDisabledColour) {
    Window reference = window(0, kWinH + 10, kWinW, kWinH, kWindow);
    testsupport::draw_reference(display, reference, font, kFg, {{"Stop", kX + 34, kY + 21}});
    testsupport::Ink expected = testsupport::read_ink(display, reference, kFg, 0, 0, kWinW, kWinH);
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        GtkButton b = button(100, "Stop");
        b.enabled = enabled;
        draw(b);
        Srgb ink = enabled ? kFg : kDisabled, other = enabled ? kDisabled : kFg;
        EXPECT_TRUE(testsupport::same_ink(
            testsupport::read_ink(display, win, ink, 0, 0, kWinW, kWinH), expected));
        EXPECT_EQ(
            testsupport::describe(testsupport::read_ink(display, win, other, 0, 0, kWinW, kWinH)),
            "no ink");
    }
}

// A button reaching to the end of the int range, or lying far out: drawn where its box
// is, worked out in 64 bits. Its text, centred on a place far beyond the window, shows
// nowhere; before, the sums wrapped round and the text of a button at x 100 as wide as an
// int was drawn from x 78, outside its box.
TEST_F(ButtonDrawTest, ButtonsOfAnyIntsDrawOnlyWithinTheirBoxes) {
    struct Case {
        const char* what;
        int x, y, width, height;
    };
    const Case cases[] = {
        {"as wide as an int", 100, 30, INT_MAX, 34},
        {"as high as an int", 20, 30, 100, INT_MAX},
        {"from the smallest int to the window", INT_MIN, 30, INT_MAX, 34},
        {"past the wire's 16 bits", 70000, 30, 100, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GtkButton b{display, screen, win, gc, &styles, c.x, c.y, c.width, c.height};
        b.text = "Button";
        b.focused = true;
        testsupport::fill_rgb(display, win, kWindow, 0, 0, kWinW, kWinH);
        b.draw();
        const long long x2 = static_cast<long long>(c.x) + c.width;
        const long long y2 = static_cast<long long>(c.y) + c.height;
        std::vector<unsigned long> shown = testsupport::read_area(display, win, 0, 0, kWinW, kWinH);
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(kWinW * kWinH));
        int outside = 0, text = 0;
        for (int y = 0; y < kWinH; ++y)
            for (int x = 0; x < kWinW; ++x) {
                const Srgb p =
                    testsupport::pixel_rgb(shown[static_cast<std::size_t>(y * kWinW + x)]);
                const bool in_box =
                    x >= c.x && x <= x2 && y >= c.y && y <= y2;  // the outline's edges too
                outside += !in_box && p != kWindow;
                text += p == kFg;
            }
        EXPECT_EQ(outside, 0) << "pixels changed outside the box";
        EXPECT_EQ(text, 0) << "text pixels";
        if (c.x >= 0 && c.x < kWinW - 10) {
            EXPECT_EQ(at(c.x + 10, c.y + 20), kBg);
        }
    }
}

}  // namespace
