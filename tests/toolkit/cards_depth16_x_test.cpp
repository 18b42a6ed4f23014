// On a screen that is not 24-bit true colour (this test runs on a 16-bit Xvfb) cards are
// declined and the primitives draw flat shapes instead.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "support/x_test_support.h"
#include "toolkit/base/design.h"
#include "toolkit/card_cache.h"
#include "toolkit/cards.h"
#include "toolkit/primitives.h"

namespace {

class Depth16Test : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        ASSERT_EQ(DefaultDepth(display, screen), 16) << "run with XVFB_SCREEN=...x16";
        xf::design_ref().active = true;
    }
    void TearDown() override {
        xf::design_ref() = xf::DesignTokens{};
        XTest::TearDown();
    }
};

TEST_F(Depth16Test, CardIsDeclinedAndTheFillIsFlat) {
    Window win = window(0, 0, 200, 100, {255, 255, 255});
    EXPECT_FALSE(xf::draw_card(display, win, gc, 10, 10, 110, 44, 8, {200, 100, 50}, {100, 50, 0},
                               {0, 0, 0}, 1.0, nullptr));
    EXPECT_TRUE(xf::card_cache().empty());  // declined before anything is rendered

    SStyle s;
    s.has_rgb = true;
    s.bg = BlackPixel(display, screen);
    s.radius = 0;
    xf::fill_rounded_rect(display, win, gc, s, 10, 10, 110, 44);
    EXPECT_FALSE(xf::rounded_fill_rect().card);
    std::vector<unsigned long> px = testsupport::read_area(display, win, 60, 27, 1, 1);
    ASSERT_EQ(px.size(), 1u);
    EXPECT_EQ(px[0], BlackPixel(display, screen));
}

}  // namespace
