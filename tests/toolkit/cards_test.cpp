// Card geometry, rendering, the key and its hash, and the cache bound (no display).
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "toolkit/cards.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "toolkit/caches.h"
#include "toolkit/design.h"

namespace {

// A 100 x 34 button card with the default tokens and a full-strength shadow.
xf::CardSpec button_card() {
    xf::CardSpec s;
    s.width = 100;
    s.height = 34;
    s.radius = 8;
    s.border_width = 1;
    s.shadow_offset = 6;
    s.shadow_blur = 16;
    s.shadow_alpha = 0.45;
    s.top = {200, 100, 50};
    s.bottom = {100, 50, 0};
    s.border = {0, 0, 0};
    s.backdrop = {13, 17, 23};
    return s;
}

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

// Every value the blend divides: card * a + background * (255 - a) is at most 255 * 255.
TEST(CardBlend, Div255IsTheIntegerDivisionForEveryBlendValue) {
    for (std::uint32_t x = 0; x <= 255u * 255u; ++x) ASSERT_EQ(xf::div255(x), x / 255) << x;
}

TEST(CardKey, EqualityAndHashFollowEveryField) {
    const xf::CardKey base = button_card();
    const xf::CardKeyHash hash;
    // One change per field; each must give an unequal key with (here) a different hash.
    const std::function<void(xf::CardKey&)> changes[] = {
        [](xf::CardKey& k) { k.width++; },           [](xf::CardKey& k) { k.height++; },
        [](xf::CardKey& k) { k.radius++; },          [](xf::CardKey& k) { k.border_width++; },
        [](xf::CardKey& k) { k.shadow_offset++; },   [](xf::CardKey& k) { k.shadow_blur++; },
        [](xf::CardKey& k) { k.shadow_alpha /= 2; }, [](xf::CardKey& k) { k.top.r++; },
        [](xf::CardKey& k) { k.bottom.g++; },        [](xf::CardKey& k) { k.border.b++; },
        [](xf::CardKey& k) { k.backdrop.r++; },      [](xf::CardKey& k) { k.shadow_alpha = 0; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        xf::CardKey k = base;
        changes[i](k);
        EXPECT_NE(k, base) << "change " << i;
        EXPECT_NE(hash(k), hash(base)) << "change " << i;
    }
    xf::CardKey same = base;
    EXPECT_EQ(same, base);
    EXPECT_EQ(hash(same), hash(base));

    // 0.0 and -0.0 are equal keys and so must hash alike.
    xf::CardKey zero = base, negative_zero = base;
    zero.shadow_alpha = 0.0;
    negative_zero.shadow_alpha = -0.0;
    EXPECT_EQ(zero, negative_zero);
    EXPECT_EQ(hash(zero), hash(negative_zero));
}

TEST(CardKey, HashOfAZeroKeyFollowsTheFnvSteps) {
    // All fields 0: six xor-multiply steps, no alpha term, four multiply-xor steps with
    // packed 0, and a final multiply: the offset basis times the prime to the 11th.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 11; ++i) h *= 0x100000001b3ull;
    EXPECT_EQ(xf::CardKeyHash{}(xf::CardKey{}), static_cast<std::size_t>(h));

    // One colour: h = (h * P) ^ packed, so a packed value shows up in the xor.
    xf::CardKey k;
    k.backdrop = {1, 2, 3};
    std::uint64_t g = 0xcbf29ce484222325ull;
    for (int i = 0; i < 9; ++i) g *= 0x100000001b3ull;
    g = ((g * 0x100000001b3ull) ^ 0x010203u) * 0x100000001b3ull;
    EXPECT_EQ(xf::CardKeyHash{}(k), static_cast<std::size_t>(g));
}

class CardCacheTest : public ::testing::Test {
  protected:
    void SetUp() override { xf::card_cache().clear(); }
    void TearDown() override {
        xf::card_cache().clear();
        xf::design_ref() = xf::DesignTokens{};
    }
};

TEST_F(CardCacheTest, KeyTakesTokensStrengthAndCapsTheRadius) {
    xf::design_ref().shadow_alpha = 0.18;
    const Srgb backdrop{1, 2, 3};
    xf::CardKey k = xf::card_key(100, 34, 40, {9, 9, 9}, {8, 8, 8}, {7, 7, 7}, 0.5, &backdrop);
    EXPECT_EQ(k.radius, 17);
    EXPECT_EQ(k.border_width, 1);
    EXPECT_EQ(k.shadow_offset, 6);
    EXPECT_EQ(k.shadow_blur, 16);
    EXPECT_DOUBLE_EQ(k.shadow_alpha, 0.09);
    EXPECT_EQ(k.backdrop, backdrop);
    EXPECT_EQ(xf::card_key(100, 34, 5, {}, {}, {}, 1.0, nullptr).backdrop, (Srgb{13, 17, 23}));
    EXPECT_EQ(xf::card_key(100, 35, 40, {}, {}, {}, 1.0, nullptr).radius, 17);
}

TEST_F(CardCacheTest, StrengthsGiveDifferentKeysAndImages) {
    xf::CardKey half = xf::card_key(60, 34, 8, {50, 60, 70}, {40, 50, 60}, {9, 9, 9}, 0.5, nullptr);
    xf::CardKey full = xf::card_key(60, 34, 8, {50, 60, 70}, {40, 50, 60}, {9, 9, 9}, 1.0, nullptr);
    EXPECT_NE(half, full);
    const xf::CachedCard& a = xf::cached_card(half);
    const xf::CachedCard& b = xf::cached_card(full);
    EXPECT_EQ(xf::card_cache().size(), 2u);
    EXPECT_NE(xf::card_image(a), xf::card_image(b));
}

TEST_F(CardCacheTest, MissRendersOnceThenHits) {
    std::uint32_t hits0 = xf::cache_hits(), misses0 = xf::cache_misses();
    xf::CardKey k = xf::card_key(120, 20, 8, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 1.0, nullptr);
    const xf::CachedCard& first = xf::cached_card(k);
    const xf::CachedCard& second = xf::cached_card(k);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(xf::cache_misses() - misses0, 1u);
    EXPECT_EQ(xf::cache_hits() - hits0, 1u);
    EXPECT_EQ(first.pad, 24);
    EXPECT_EQ(first.width, 168);
    EXPECT_EQ(first.height, 68);
    int w, h;
    EXPECT_EQ(xf::card_image(first), xf::render_card_rgba(k, w, h));
}

// A cached card keeps its image without the interior, and the straight stretches of its
// edges above and below it as one pixel a row, and gives back every pixel of it: large
// and small cards, gradients, a radius past the card's size, no interior at all.
TEST_F(CardCacheTest, CachedImagesKeepTheEdgesAndGiveBackEveryPixel) {
    struct Case {
        const char* what;
        int width, height, radius;
        Srgb top, bottom;
        double strength;
        double most;  // of the image's pixels kept
    };
    const Case cases[] = {
        {"a graph's frame", 920, 190, 8, {40, 50, 60}, {10, 20, 30}, 1.0, 0.1},
        {"a table's frame, flat colour", 920, 230, 12, {40, 50, 60}, {40, 50, 60}, 0.5, 0.1},
        {"a button", 100, 34, 8, {90, 90, 90}, {60, 60, 60}, 1.0, 0.5},
        {"radius past the size", 30, 12, 40, {1, 2, 3}, {4, 5, 6}, 1.0, 1},
        {"no interior", 3, 3, 1, {1, 2, 3}, {1, 2, 3}, 0.0, 1},
        {"no shadow", 200, 80, 4, {200, 10, 10}, {10, 10, 200}, 0.0, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xf::CardKey k = xf::card_key(c.width, c.height, c.radius, c.top, c.bottom, {7, 8, 9},
                                     c.strength, nullptr);
        const xf::CachedCard& card = xf::cached_card(k);
        int w = 0, h = 0;
        std::vector<std::uint32_t> full = xf::render_card_rgba(k, w, h);
        ASSERT_EQ(card.width, w);
        ASSERT_EQ(card.height, h);
        EXPECT_TRUE(xf::card_image(card) == full);
        EXPECT_LE(card.edges.size(), c.most * static_cast<double>(full.size()));
        // Pieces of rows across the interior's edges, as blends read them.
        for (int y : {0, h / 2, h - 1})
            for (auto [x, n] : {std::pair{0, w}, {w / 3, w / 3}, {w - 1, 1}, {1, w / 2}}) {
                std::vector<std::uint32_t> got(static_cast<std::size_t>(n));
                xf::card_row(card, x, y, n, got.data());
                EXPECT_TRUE(std::equal(got.begin(), got.end(),
                                       full.begin() + static_cast<std::ptrdiff_t>(y) * w + x))
                    << "row " << y << " from " << x << ", " << n << " pixels";
            }
    }
}

TEST_F(CardCacheTest, InsertOverTheBoundEmptiesTheWholeCache) {
    auto tiny = [](int i) {
        return xf::card_key(3, 3, 1, {i & 255, i >> 8, 0}, {0, 0, 0}, {0, 0, 0}, 0.0, nullptr);
    };
    for (int i = 0; i <= static_cast<int>(xf::kCardCacheBound); ++i) xf::cached_card(tiny(i));
    EXPECT_EQ(xf::card_cache().size(), xf::kCardCacheBound + 1);
    xf::cached_card(tiny(0));  // a hit leaves it alone
    EXPECT_EQ(xf::card_cache().size(), xf::kCardCacheBound + 1);

    xf::cached_card(tiny(5000));  // the 1026th distinct card
    EXPECT_EQ(xf::card_cache().size(), 1u);
    EXPECT_EQ(xf::card_cache().count(tiny(5000)), 1u);
}

// --- Tests against a clipped frame's rectangles ---------------------------------------------
// Whether a box meets the clip, and the span of the rectangles it meets, must be what a look
// at every rectangle gives: clips of rectangles in rows far apart, overlapping, empty,
// reaching above zero and spanning many rows, probed by boxes of four sizes all over,
// each test after one that met the first rectangle, which the next test then tries first.
TEST(CardFrameClip, TestsAgreeWithEveryRectangle) {
    struct Clip {
        const char* what;
        std::vector<XRectangle> rects;
    };
    const Clip clips[] = {
        {"strips along one row", {{89, 259, 31, 10}, {153, 259, 30, 10}, {400, 258, 60, 12}}},
        {"rows far apart", {{330, 73, 14, 13}, {89, 259, 31, 10}, {78, 606, 14, 13}}},
        {"overlapping, empty and tall",
         {{10, 10, 50, 300}, {40, 40, 0, 20}, {40, 40, 20, 0}, {30, 95, 80, 2}, {0, 31, 5, 2}}},
        {"above zero", {{-20, -40, 30, 30}, {5, -3, 2, 70}}},
    };
    for (const Clip& c : clips) {
        SCOPED_TRACE(c.what);
        xf::open_card_frame(nullptr, 7, 960, 680, 0);
        xf::clip_card_frame(c.rects.data(), static_cast<int>(c.rects.size()));
        int disagree = 0;
        std::vector<xf::FrameArea> areas;
        for (int y1 = -50; y1 < 640; y1 += 7)
            for (int x1 = -30; x1 < 500; x1 += 11)
                for (int size : {1, 3, 9, 40}) {
                    const int x2 = x1 + size, y2 = y1 + (size == 40 ? 2 : size);
                    bool met = false;
                    int left = 0, right = 0;
                    std::size_t meeting = 0;
                    for (const XRectangle& r : c.rects) {
                        if (!(x1 < r.x + r.width && r.x < x2 && y1 < r.y + r.height && r.y < y2))
                            continue;
                        left = met ? std::min(left, int{r.x}) : r.x;
                        right = met ? std::max(right, r.x + r.width) : r.x + r.width;
                        met = true;
                        ++meeting;
                    }
                    int l = -1, r = -1;
                    const bool span = xf::frame_clip_span(7, x1, y1, x2, y2, l, r);
                    const bool clipped = xf::frame_clip_areas(7, x1, y1, x2, y2, areas);
                    const bool areas_meet =
                        std::all_of(areas.begin(), areas.end(), [&](const xf::FrameArea& a) {
                            return x1 < a.x2 && a.x1 < x2 && y1 < a.y2 && a.y1 < y2;
                        });
                    disagree += xf::frame_clip_meets(7, x1, y1, x2, y2) != met || span != met ||
                                (met && (l != left || r != right)) || !clipped ||
                                areas.size() != meeting || !areas_meet;
                    const XRectangle& first = c.rects.front();
                    EXPECT_TRUE(xf::frame_clip_meets(7, first.x, first.y, first.x + 1, first.y + 1));
                }
        EXPECT_EQ(disagree, 0);
        EXPECT_TRUE(xf::frame_clip_meets(8, 0, 0, 1, 1)) << "another drawable is not clipped";
        EXPECT_FALSE(xf::frame_clip_areas(8, 0, 0, 1, 1, areas));
        xf::close_card_frame();
        EXPECT_FALSE(xf::frame_clip_areas(7, 0, 0, 1, 1, areas)) << "no frame is open";
    }
}

}  // namespace
