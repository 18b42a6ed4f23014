// draw_card on a real X server: the rectangles it declines and those it draws nothing of.
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <climits>
#include <vector>

#include "support/card_draw_test.h"
#include "support/x_test_support.h"
#include "toolkit/card_cache.h"
#include "toolkit/cards.h"

namespace {

using namespace testsupport::card_draw;

TEST_F(CardDrawTest, TinyRectanglesAreDeclinedFromTwoPixels) {
    struct Case {
        int w, h;
        bool drawn;
    };
    const Case cases[] = {
        {3, 3, true}, {2, 10, false}, {10, 2, false}, {0, 0, false}, {-5, 10, false}};
    for (const Case& c : cases)
        EXPECT_EQ(draw(win, 200, 150, 200 + c.w, 150 + c.h), c.drawn) << c.w << "x" << c.h;
    EXPECT_EQ(at(201, 140), kBackground);  // no flat trace of a declined card either
}

// Rectangles of any ints: a card that lies wholly past the X coordinate space is off
// every drawable (drawn, as a card outside the window is, without a pixel changed); one
// too large to render or to put is declined, without rendering. Either way nothing is
// drawn at a place its coordinates wrapped round to.
TEST_F(CardDrawTest, RectanglesOfAnyIntsAreDrawnOrDeclinedWithoutOverflow) {
    struct Case {
        const char* what;
        int x1, y1, x2, y2;
        bool drawn;
    };
    const Case cases[] = {
        {"to the largest int", 12, 10, INT_MAX, 40, false},
        {"over every int", INT_MIN, INT_MIN, INT_MAX, INT_MAX, false},
        {"at the smallest ints", INT_MIN, 10, INT_MIN + 50, 40, true},
        {"at the largest ints", INT_MAX - 50, 10, INT_MAX, 40, true},
        {"below the largest ints", 10, INT_MAX - 50, 60, INT_MAX, true},
        {"wider than a drawable", 0, 10, 40000, 40, false},
        {"too large to render", 0, 0, 5000, 5000, false},
    };
    const std::vector<unsigned long> before = area(0, 0, 400, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xf::card_cache().clear();
        xf::XErrorTrap trap(display);
        EXPECT_EQ(draw(win, c.x1, c.y1, c.x2, c.y2), c.drawn);
        XSync(display, False);
        EXPECT_EQ(trap.error_code, 0);
        EXPECT_TRUE(xf::card_cache().empty()) << "rendered";
        EXPECT_TRUE(area(0, 0, 400, 300) == before) << "pixels changed";
    }
    // A long card reaching in from far off the left is still one, drawn where it shows.
    EXPECT_TRUE(draw(win, -20000, 100, 100, 140));
    EXPECT_EQ(at(50, 120), at(10, 120));
    EXPECT_NE(at(50, 120), kBackground);
    EXPECT_EQ(at(150, 120), kBackground);
}

TEST_F(CardDrawTest, CardEntirelyOutsideTheDrawableDrawsNothingButSucceeds) {
    std::vector<unsigned long> before = area(0, 0, 400, 300);
    EXPECT_TRUE(draw(win, 500, 60, 600, 94));
    EXPECT_TRUE(draw(win, 50, -200, 150, -100));
    EXPECT_EQ(area(0, 0, 400, 300), before);
}

TEST_F(CardDrawTest, DrawableWhoseGeometryCannotBeReadIsDeclined) {
    Pixmap gone =
        XCreatePixmap(display, win, 10, 10, static_cast<unsigned>(DefaultDepth(display, screen)));
    XFreePixmap(display, gone);
    XSync(display, False);
    EXPECT_FALSE(draw(gone, 50, 60, 150, 94));
}

}  // namespace
