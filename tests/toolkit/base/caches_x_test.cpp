// The font and colour caches against a real X server, with caching on and off.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "support/env.h"
#include "support/x_test_support.h"
#include "toolkit/base/caches.h"

namespace {

// Runs the font and colour caches on the connection the whole program shares, so entries and
// counters carry over from one test to the next. A test that needs a miss therefore starts from a
// key the cache does not hold, and counts are compared with a snapshot taken inside the test. The
// no-cache switch is undecided again before and after each test.
class ServerCacheTest : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        set_switch(nullptr);
    }
    void TearDown() override {
        set_switch(nullptr);
        XTest::TearDown();
    }
    // Puts the switch back to undecided with FERRULE_NO_CACHE as given (null = unset).
    static void set_switch(const char* value) {
        testsupport::set_env("FERRULE_NO_CACHE", value);
        // -1 makes the next cached call read the variable again; without it, a decision taken
        // earlier would outlast the change of environment.
        xf::no_cache() = -1;
    }
    testsupport::ScopedEnv no_cache_env{"FERRULE_NO_CACHE", nullptr};
    // The initialisers read the counters at the moment a Counts is declared, so declare it after
    // any preparation and before the first call to be measured.
    struct Counts {
        std::uint32_t font_hits = xf::font_cache_hits(), font_misses = xf::font_cache_misses();
        std::uint32_t color_hits = xf::color_cache_hits(), color_misses = xf::color_cache_misses();
        std::uint32_t text_hits = xf::text_cache_hits(), text_misses = xf::text_cache_misses();
    };
};

TEST_F(ServerCacheTest, FontIsLoadedOnceThenServedFromTheCache) {
    // An earlier test may have loaded this font on the same display; the first load would then be
    // a hit and the miss count 0.
    xf::font_cache().erase({display, "fixed"});
    Counts c0;
    XFontStruct* first = xf::load_font_cached(display, "fixed");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(xf::load_font_cached(display, "fixed"), first);
    EXPECT_EQ(xf::font_cache_misses() - c0.font_misses, 1u);
    EXPECT_EQ(xf::font_cache_hits() - c0.font_hits, 1u);
    EXPECT_EQ(xf::font_cache().at({display, "fixed"}), first);
}

TEST_F(ServerCacheTest, EmptyNameIsNullAndNotCounted) {
    Counts c0;
    EXPECT_EQ(xf::load_font_cached(display, ""), nullptr);
    EXPECT_EQ(xf::font_cache_misses(), c0.font_misses);
    EXPECT_EQ(xf::font_cache_hits(), c0.font_hits);
}

TEST_F(ServerCacheTest, FontThatDoesNotLoadIsTriedAgainEveryTime) {
    Counts c0;
    const std::size_t size0 = xf::font_cache().size();
    EXPECT_EQ(xf::load_font_cached(display, "-nosuch-font-*"), nullptr);
    EXPECT_EQ(xf::load_font_cached(display, "-nosuch-font-*"), nullptr);
    EXPECT_EQ(xf::font_cache_misses() - c0.font_misses, 2u);
    // A failed load leaves no null entry behind, which is why the second try above is a miss too.
    EXPECT_EQ(xf::font_cache().size(), size0);
}

TEST_F(ServerCacheTest, ColorIsAllocatedOnceAndKeyedByItsLowBytes) {
    Counts c0;
    // The single miss expected below needs a colour that no other test here allocates.
    unsigned long p = xf::alloc_color_cached(display, screen, 10, 20, 30);
    EXPECT_EQ(p, testsupport::rgb_pixel({10, 20, 30}));
    // Only the low byte of each channel counts: 266 & 255 = 10.
    EXPECT_EQ(xf::alloc_color_cached(display, screen, 266, 20, 30), p);
    EXPECT_EQ(xf::color_cache_hits() - c0.color_hits, 1u);
    EXPECT_EQ(xf::color_cache_misses() - c0.color_misses, 1u);
    // The key packs the masked channels: 10, 20, 30 are 0a, 14, 1e in hex.
    EXPECT_EQ(xf::color_cache().at(xf::ColorKey{display, screen, 0x0a141eul}), p);
}

TEST_F(ServerCacheTest, FullIntensityAllocatesTheTopPixel) {
    // Widening by a shift gives 0xff00, which still selects the brightest level.
    EXPECT_EQ(xf::alloc_color_cached(display, screen, 255, 255, 255), 0xfffffful);
    // 128 widens to 0x8000, whose top byte 0x80 is the middle channel of the pixel.
    EXPECT_EQ(xf::alloc_color_cached(display, screen, 0, 128, 255), 0x0080fful);
}

TEST_F(ServerCacheTest, CachingOffLoadsAndAllocatesEveryTimeButStillCountsMisses) {
    set_switch("1");
    // Entries left by earlier tests would break the checks at the end that nothing was stored.
    xf::font_cache().erase({display, "fixed"});
    xf::color_cache().erase(xf::ColorKey{display, screen, 0x010203ul});
    Counts c0;
    for (int i = 0; i < 2; ++i) {
        XFontStruct* f = xf::load_font_cached(display, "fixed");
        ASSERT_NE(f, nullptr);
        EXPECT_GT(xf::text_width_cached(f, "abc"), 0);
        EXPECT_EQ(xf::alloc_color_cached(display, screen, 1, 2, 3), 0x010203ul);
    }
    EXPECT_EQ(xf::font_cache_misses() - c0.font_misses, 2u);
    EXPECT_EQ(xf::font_cache_hits(), c0.font_hits);
    EXPECT_EQ(xf::color_cache_misses() - c0.color_misses, 2u);
    EXPECT_EQ(xf::color_cache_hits(), c0.color_hits);
    // Unlike fonts and colours, text widths measured with caching off do not count even as misses.
    EXPECT_EQ(xf::text_cache_misses(), c0.text_misses);
    EXPECT_EQ(xf::text_cache_hits(), c0.text_hits);
    EXPECT_EQ(xf::font_cache().count({display, "fixed"}), 0u);
    EXPECT_EQ(xf::color_cache().count(xf::ColorKey{display, screen, 0x010203ul}), 0u);
}

TEST_F(ServerCacheTest, CachedWidthOfARealFontMatchesTheServerFont) {
    XFontStruct* f = xf::load_font_cached(display, "fixed");
    ASSERT_NE(f, nullptr);
    const std::string text = "Refresh 12.5%";
    int direct = XTextWidth(f, text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(xf::text_width_cached(f, text), direct);
    // Repeated so that the width served from the cache is compared as well as the one just
    // measured.
    EXPECT_EQ(xf::text_width_cached(f, text), direct);
}

}  // namespace
