// Design tokens from a theme, and the render mode names.
#include "toolkit/design.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/themes.h"

namespace {

// Checks how a theme becomes design tokens, and how names map to render modes. The tokens live in
// one process-wide object behind design_ref() and the rounded switch in the environment, so both
// outlast a test. The fixture therefore clears the variable before and after each test and puts
// default tokens back afterwards; the render mode test needs neither, as it passes its value in as
// an argument.
class DesignTest : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("FERRULE_ROUNDED"); }
    void TearDown() override {
        unsetenv("FERRULE_ROUNDED");
        xf::design_ref() = xf::DesignTokens{};
    }
};

TEST_F(DesignTest, NullThemeChangesNothing) {
    fr_apply_design(nullptr);
    EXPECT_FALSE(xf::design_ref().active);
}

TEST_F(DesignTest, ThemesSetShadowBackdropAndAccents) {
    struct Case {
        const char* key;
        double shadow_alpha;
        Srgb backdrop, violet, pink;
    } cases[] = {
        {"github-dark", 0.45, {13, 17, 23}, {188, 140, 255}, {247, 120, 186}},
        {"github-light", 0.18, {255, 255, 255}, {130, 80, 223}, {191, 57, 137}},
        {"nord", 0.45, {0x2e, 0x34, 0x40}, {0x81, 0xa1, 0xc1}, {0xb4, 0x8e, 0xad}},
        // The palette's blue is nearer to violet than the mauve accent.
        {"catppuccin-mocha", 0.45, {0x1e, 0x1e, 0x2e}, {0x89, 0xb4, 0xfa}, {0xf3, 0x8b, 0xa8}},
    };
    for (const Case& c : cases) {
        // Start from default tokens, so that active and the colours can't be left over from the
        // theme before.
        xf::design_ref() = xf::DesignTokens{};
        fr_apply_design(fr_theme_find(c.key));
        const xf::DesignTokens& d = xf::design_ref();
        EXPECT_TRUE(d.active) << c.key;
        EXPECT_EQ(d.shadow_alpha, c.shadow_alpha) << c.key;
        EXPECT_EQ(d.backdrop, c.backdrop) << c.key;
        EXPECT_EQ(d.accent_violet, c.violet) << c.key;
        EXPECT_EQ(d.accent_pink, c.pink) << c.key;
        EXPECT_EQ(d.base_radius, 16);
        EXPECT_EQ(d.tint, 0.07);
    }
}

TEST_F(DesignTest, EqualDistancesKeepTheEarlierCandidate) {
    FrTheme t = kFrThemes[0];
    // In this copy of the theme every palette entry goes black, leaving only the colours planted
    // below near violet.
    for (FrRgb8& p : t.palette) p = {0, 0, 0};
    t.accent = {140, 90, 255};      // 10 from violet
    t.palette[2] = {160, 90, 255};  // also 10: the accent, earlier, wins
    fr_apply_design(&t);
    EXPECT_EQ(xf::design_ref().accent_violet, (Srgb{140, 90, 255}));
    // Black takes the accent out of the running, so the tie is now between palette entries 2 and
    // 5.
    t.accent = {0, 0, 0};
    t.palette[5] = {140, 90, 255};  // now palette[2] is the earlier of the two
    fr_apply_design(&t);
    EXPECT_EQ(xf::design_ref().accent_violet, (Srgb{160, 90, 255}));
}

// With one colour everywhere, choosing violet leaves no different candidate for pink.
TEST_F(DesignTest, PinkFallsBackToVioletWhenEveryCandidateIsViolet) {
    FrTheme t = kFrThemes[0];
    t.accent = {10, 20, 30};
    for (FrRgb8& p : t.palette) p = t.accent;
    fr_apply_design(&t);
    EXPECT_EQ(xf::design_ref().accent_violet, (Srgb{10, 20, 30}));
    EXPECT_EQ(xf::design_ref().accent_pink, (Srgb{10, 20, 30}));
}

// Only the exact, lower-case "off" and "0" switch the design off; an empty value leaves it on.
TEST_F(DesignTest, RoundedSwitch) {
    struct Case {
        const char* value;
        bool active;
    } cases[] = {{"off", false}, {"0", false}, {"OFF", true}, {"false", true}, {"", true}};
    for (const Case& c : cases) {
        xf::design_ref() = xf::DesignTokens{};
        setenv("FERRULE_ROUNDED", c.value, 1);
        fr_apply_design(fr_theme_find("github-light"));
        EXPECT_EQ(xf::design_ref().active, c.active) << c.value;
        if (!c.active) {
            // The default values are still there: github-light would have set 0.18 and white.
            EXPECT_EQ(xf::design_ref().shadow_alpha, 0.45);
            EXPECT_EQ(xf::design_ref().backdrop, (Srgb{13, 17, 23}));
        }
    }
}

// Names match by exact case, so "Dirty" falls back to retained, as do an empty and an unset (null)
// value.
TEST(RenderMode, NamesFromTheEnvironment) {
    struct Case {
        const char* value;
        int mode;
    } cases[] = {
        {"immediate", xf::kRenderImmediate}, {"dirty", xf::kRenderDirty},
        {"retained", xf::kRenderRetained},   {"prerender", xf::kRenderRetained},
        {"Dirty", xf::kRenderRetained},      {"", xf::kRenderRetained},
        {nullptr, xf::kRenderRetained},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xf::render_mode_from_env(c.value), c.mode) << (c.value ? c.value : "(unset)");
}

}  // namespace
