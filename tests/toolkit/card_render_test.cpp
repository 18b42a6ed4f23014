// Card geometry and rendering, with alpha and over the backdrop (no display).
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "toolkit/card_render.h"

#include <cstdint>
#include <vector>

#include "support/button_card.h"

namespace {

using testsupport::button_card;

struct Image {
    std::vector<std::uint32_t> px;
    int w = 0, h = 0, pad = 0;
    // The pixel at card coordinates (x, y).
    std::uint32_t at(int x, int y) const {
        return px[static_cast<std::size_t>((y + pad) * w + (x + pad))];
    }
};

Image rgba(const xf::CardSpec& s) {
    Image im;
    im.px = xf::render_card_rgba(s, im.w, im.h);
    im.pad = xf::card_pad(s);
    return im;
}

Image opaque(const xf::CardSpec& s) {
    Image im;
    im.px = xf::render_card(s, im.w, im.h);
    im.pad = xf::card_pad(s);
    return im;
}

TEST(CardGeometry, ShadowMarginIsOffsetPlusBlurPlusTwo) {
    xf::CardSpec s = button_card();
    Image with_shadow = rgba(s);
    EXPECT_EQ(with_shadow.pad, 24);
    EXPECT_EQ(with_shadow.w, 100 + 48);
    EXPECT_EQ(with_shadow.h, 34 + 48);
    EXPECT_EQ(with_shadow.px.size(), 148u * 82u);

    s.shadow_offset = -6;  // the margin uses the offset's magnitude
    EXPECT_EQ(xf::card_pad(s), 24);

    s.shadow_alpha = 0;
    Image flat = rgba(s);
    EXPECT_EQ(flat.pad, 2);
    EXPECT_EQ(flat.w, 104);
    EXPECT_EQ(flat.h, 38);
}

TEST(CardGeometry, WithoutShadowEveryPixelOffTheShapeIsTransparent) {
    xf::CardSpec s = button_card();
    s.shadow_alpha = 0;
    Image im = rgba(s);
    for (int y = -2; y < 36; ++y)
        for (int x = -2; x < 102; ++x)
            if (x < 0 || y < 0 || x >= 100 || y >= 34) {
                ASSERT_EQ(im.at(x, y), 0u) << x << "," << y;
            }
}

TEST(CardRender, PixelsAtKnownPlaces) {
    const xf::CardSpec s = button_card();
    Image im = rgba(s);
    // Interior: row 17 of 34 is 17/33 of the way from top to bottom, fully opaque.
    EXPECT_EQ(im.at(50, 17), 0xff944a18u);  // (148, 74, 24)
    // Row 1 lies just inside the one-pixel ring: its row colour, 1/33 of the way down,
    // untouched by the border although the interior shortcut does not cover it.
    EXPECT_EQ(im.at(50, 1), 0xffc56230u);  // (197, 98, 48)
    // The top edge's centre is half covered by the ring: halfway to the border colour.
    EXPECT_EQ(im.at(50, 0), 0xff643219u);  // (100, 50, 25)
    // Three rows below the card only the shadow is left: black at 0.45 * smooth(0.65625).
    EXPECT_EQ(im.at(50, 37), 0x53000000u);
    // The image's corner is far from the shadow.
    EXPECT_EQ(im.at(-24, -24), 0u);
    // The rounded corner: (0, 0) lies outside the shape, (2, 2) on its anti-aliased edge.
    EXPECT_EQ(im.at(0, 0) >> 24, 0u);
    std::uint32_t corner_alpha = im.at(2, 2) >> 24;
    EXPECT_GT(corner_alpha, 0u);
    EXPECT_LT(corner_alpha, 255u);
}

TEST(CardRender, OpaqueCardIsComposedOverTheBackdrop) {
    const xf::CardSpec s = button_card();
    Image im = opaque(s);
    ASSERT_EQ(im.w, 148);
    EXPECT_EQ(im.at(-24, -24), 0x0d1117u);  // the backdrop, alpha byte 0
    EXPECT_EQ(im.at(50, 37), 0x090b0fu);    // the backdrop darkened by the shadow
    EXPECT_EQ(im.at(50, 17), 0x944a18u);    // interior row colour
    EXPECT_EQ(im.at(50, 0), 0x643219u);     // fully covered ring pixel
    for (std::uint32_t p : im.px) ASSERT_EQ(p >> 24, 0u);
}

TEST(CardRender, SingleRowCardTakesTheTopColour) {
    xf::CardSpec s = button_card();
    s.height = 1;
    s.radius = 0;
    s.border_width = 0;
    Image im = rgba(s);
    EXPECT_EQ(im.at(50, 0), 0xffc86432u);  // top, although the bottom differs
}

}  // namespace
