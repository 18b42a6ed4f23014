// The fixture of the tests that draw cards on a real X server, and the blend they must show.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "support/x_test_support.h"
#include "toolkit/base/design.h"
#include "toolkit/card_cache.h"
#include "toolkit/cards.h"

namespace testsupport::card_draw {

inline constexpr Srgb kBackground{200, 220, 240};
inline constexpr Srgb kTop{200, 100, 50}, kBottom{100, 50, 0}, kBorder{0, 0, 0};

// The compositing rule: straight alpha over the background, rounding down.
inline unsigned long over(std::uint32_t card, unsigned long bg) {
    unsigned a = card >> 24;
    unsigned long out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        unsigned c = card >> shift & 255, b = static_cast<unsigned>(bg >> shift & 255);
        out |= static_cast<unsigned long>((c * a + b * (255 - a)) / 255) << shift;
    }
    return out;
}

class CardDrawTest : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        xf::card_cache().clear();
        win = window(0, 0, 400, 300, kBackground);
    }
    void TearDown() override {
        xf::card_cache().clear();
        xf::design_ref() = xf::DesignTokens{};
        XTest::TearDown();
    }
    bool draw(Drawable d, int x1, int y1, int x2, int y2, double strength = 1.0) {
        return xf::draw_card(display, d, gc, x1, y1, x2, y2, 8, kTop, kBottom, kBorder, strength,
                             nullptr);
    }
    const xf::CachedCard& card(int w, int h, double strength = 1.0) {
        return xf::cached_card(xf::card_key(w, h, 8, kTop, kBottom, kBorder, strength, nullptr));
    }
    // Expects the window area (x, y, w, h) to show `card` (whose image origin is at ox, oy)
    // blended over `under`, the area's pixels before the draw.
    void expect_blended(const xf::CachedCard& c, int ox, int oy, int x, int y, int w, int h,
                        const std::vector<unsigned long>& under) {
        std::vector<unsigned long> got = testsupport::read_area(display, win, x, y, w, h);
        ASSERT_EQ(got.size(), under.size());
        const std::vector<std::uint32_t> image = xf::card_image(c);
        for (int r = 0; r < h; ++r)
            for (int col = 0; col < w; ++col) {
                std::size_t i = static_cast<std::size_t>(r * w + col);
                std::uint32_t src =
                    image[static_cast<std::size_t>((y + r - oy) * c.width + (x + col - ox))];
                ASSERT_EQ(got[i], over(src, under[i])) << "at " << x + col << "," << y + r;
            }
    }
    std::vector<unsigned long> area(int x, int y, int w, int h) {
        return testsupport::read_area(display, win, x, y, w, h);
    }
    Srgb at(int x, int y) { return testsupport::read_rgb(display, win, x, y); }

    Window win = 0;
};

}  // namespace testsupport::card_draw
