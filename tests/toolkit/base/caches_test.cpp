// The text-width cache, its bound and the no-cache switch, measured with a stand-in font.
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "toolkit/base/caches.h"

#include <string>

#include "support/env.h"
#include "support/fake_font.h"

namespace {

// Each test starts with the switch undecided, FERRULE_NO_CACHE unset and an empty width
// cache, and leaves them that way.
class TextWidthCacheTest : public ::testing::Test {
  protected:
    void SetUp() override { reset(nullptr); }
    void TearDown() override { reset(nullptr); }
    // Undecided switch, FERRULE_NO_CACHE as given (null = unset), empty width cache.
    static void reset(const char* no_cache_value) {
        testsupport::set_env("FERRULE_NO_CACHE", no_cache_value);
        xf::no_cache() = -1;
        xf::text_width_cache().clear();
    }
    testsupport::ScopedEnv no_cache_env{"FERRULE_NO_CACHE", nullptr};
    std::uint32_t hits0 = xf::text_cache_hits(), misses0 = xf::text_cache_misses();
    std::uint32_t hits() const { return xf::text_cache_hits() - hits0; }
    std::uint32_t misses() const { return xf::text_cache_misses() - misses0; }

    XFontStruct font7 = testsupport::fake_font(23, 7);
    XFontStruct font9 = testsupport::fake_font(2, 9);
};

TEST_F(TextWidthCacheTest, NullFontIsEightPixelsPerByteWithoutTouchingTheCache) {
    EXPECT_EQ(xf::text_width_cached(nullptr, "abc"), 24);
    EXPECT_EQ(xf::text_width_cached(nullptr, ""), 0);
    EXPECT_EQ(xf::no_cache(), -1);  // the switch was not consulted
    EXPECT_EQ(hits() + misses(), 0u);
    EXPECT_TRUE(xf::text_width_cache().empty());
}

TEST_F(TextWidthCacheTest, SwitchIsDecidedFromTheEnvironmentAtFirstUse) {
    struct Case {
        const char* value;  // null = unset
        int decided;
    };
    const Case cases[] = {
        {nullptr, 0}, {"1", 1}, {"on", 1}, {"", 0}, {"yes", 0}, {"ON", 0}, {"2", 0}, {"1 ", 0},
    };
    for (const Case& c : cases) {
        reset(c.value);
        xf::text_width_cached(&font7, "x");
        EXPECT_EQ(xf::no_cache(), c.decided) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(TextWidthCacheTest, ChangingTheVariableAfterFirstUseHasNoEffect) {
    xf::text_width_cached(&font7, "abc");
    testsupport::set_env("FERRULE_NO_CACHE", "1");
    EXPECT_EQ(xf::text_width_cached(&font7, "abc"), 21);
    EXPECT_EQ(xf::no_cache(), 0);
    EXPECT_EQ(misses(), 1u);
    EXPECT_EQ(hits(), 1u);
}

TEST_F(TextWidthCacheTest, CachingOffMeasuresEveryTimeAndCountsNothing) {
    reset("on");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(xf::text_width_cached(&font7, "abcd"), 28);
    EXPECT_EQ(hits() + misses(), 0u);
    EXPECT_TRUE(xf::text_width_cache().empty());
}

TEST_F(TextWidthCacheTest, SecondMeasurementIsAHit) {
    EXPECT_EQ(xf::text_width_cached(&font7, "abc"), 21);
    EXPECT_EQ(xf::text_width_cached(&font7, "abc"), 21);
    EXPECT_EQ(misses(), 1u);
    EXPECT_EQ(hits(), 1u);
}

TEST_F(TextWidthCacheTest, FontIdAndTextAreSeparatedInTheKey) {
    EXPECT_EQ(xf::text_width_key(23, "1"), std::string("23\0"
                                                       "1",
                                                       4));
    EXPECT_NE(xf::text_width_key(23, "1"), xf::text_width_key(2, "31"));
    EXPECT_EQ(xf::text_width_key(0, ""), std::string("0\0", 2));

    // Same text, two fonts: two entries, each with its own width.
    EXPECT_EQ(xf::text_width_cached(&font7, "31"), 14);
    EXPECT_EQ(xf::text_width_cached(&font9, "31"), 18);
    EXPECT_EQ(xf::text_width_cache().size(), 2u);
    // "1" with font 23 and "31" with font 2 must not collide either.
    EXPECT_EQ(xf::text_width_cached(&font7, "1"), 7);
    EXPECT_EQ(misses(), 3u);
}

TEST_F(TextWidthCacheTest, MissOverTheBoundEmptiesTheWholeCache) {
    const std::size_t bound = xf::kTextWidthCacheBound;
    for (std::size_t i = 0; i <= bound; ++i) xf::text_width_cached(&font7, std::to_string(i));
    EXPECT_EQ(xf::text_width_cache().size(), bound + 1);  // the 8193rd miss is still stored

    EXPECT_EQ(xf::text_width_cached(&font7, "one more"), 56);
    EXPECT_EQ(xf::text_width_cache().size(), 1u);
    EXPECT_EQ(xf::text_width_cache().count(xf::text_width_key(23, "one more")), 1u);

    // A hit never empties it; an earlier text is measured again.
    xf::text_width_cached(&font7, "one more");
    EXPECT_EQ(xf::text_width_cache().size(), 1u);
    std::uint32_t before = misses();
    xf::text_width_cached(&font7, "0");
    EXPECT_EQ(misses(), before + 1);
}

// A text longer than the cached length is measured every time and never kept, so no text,
// however long, grows the cache; one of the cached length is kept as any other.
TEST_F(TextWidthCacheTest, LongTextsAreMeasuredWithoutBeingKept) {
    const std::string kept(xf::kTextWidthCachedLength, 'a');
    const std::string longer(xf::kTextWidthCachedLength + 1, 'a');
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(xf::text_width_cached(&font7, longer), 7 * static_cast<int>(longer.size()));
        EXPECT_EQ(xf::text_width_cached(&font7, kept), 7 * static_cast<int>(kept.size()));
    }
    EXPECT_EQ(misses(), 3u);  // the longer text twice, the other once
    EXPECT_EQ(hits(), 1u);
    EXPECT_EQ(xf::text_width_cache().size(), 1u);
}

}  // namespace
