// The card key and its hash, the cached images and the cache bound (no display).
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "toolkit/card_cache.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "support/button_card.h"
#include "toolkit/base/caches.h"
#include "toolkit/base/design.h"

namespace {

using testsupport::button_card;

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

TEST_F(CardCacheTest, InteriorRunsAreTheInteriorRowsByColour) {
    auto card = [](int w, int h) {
        return xf::card_key(w, h, 8, {200, 100, 50}, {100, 50, 0}, {0, 0, 0}, 1.0, nullptr);
    };
    const xf::CachedCard& c = xf::cached_card(card(300, 200));
    int iw = 0, ih = 0;
    const std::vector<std::uint32_t> image = xf::render_card_rgba(card(300, 200), iw, ih);
    ASSERT_GT(c.interior_runs.size(), 1u);  // the gradient changes colour down the card
    // The interior: 9 <= x < 291 (radius 8 plus one), 2 <= y < 198 (border 1 plus one).
    int y = 2;
    for (const xf::InteriorRun& run : c.interior_runs) {
        ASSERT_EQ(run.y, y);
        ASSERT_GT(run.rows, 0);
        for (int r = run.y; r < run.y + run.rows; ++r)
            for (int x : {9, 150, 290})
                ASSERT_EQ(image[static_cast<std::size_t>((r + 24) * iw + x + 24)],
                          0xff000000u | run.rgb)
                    << "row " << r << " column " << x;
        y += run.rows;
    }
    EXPECT_EQ(y, 198);
    EXPECT_TRUE(
        xf::cached_card(card(100, 2 + 2)).interior_runs.empty());  // no interior rows at all
}

}  // namespace
