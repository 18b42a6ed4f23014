// Theme catalogue: lookup, listing, the relations between the colour roles, and the design
// tokens a theme gives.
#include "runtime/themes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/base/design.h"

namespace {

bool same(FrRgb8 a, FrRgb8 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(Themes, FindMatchesWholeKeysExactly) {
    struct Case {
        const char* key;
        int index;  // -1: not found
    } cases[] = {
        {"github-dark", 0}, {"nord", 6},  {"solarized-light", 11}, {"Nord", -1},
        {"nord ", -1},      {"", -1},     {"nor", -1},             {nullptr, -1},
    };
    for (const Case& c : cases) {
        const FrTheme* want = c.index < 0 ? nullptr : &kFrThemes[c.index];
        EXPECT_EQ(fr_theme_find(c.key), want) << (c.key ? c.key : "(null)");
    }
}

TEST(Themes, KeysAreUniqueAndInListingOrder) {
    const char* keys[] = {"github-dark",   "one-dark",       "dracula",      "monokai",
                          "tokyo-night",   "catppuccin-mocha", "nord",       "solarized-dark",
                          "gruvbox-dark",  "github-light",   "catppuccin-latte", "solarized-light"};
    for (int i = 0; i < kFrThemeCount; ++i) {
        EXPECT_STREQ(kFrThemes[i].key, keys[i]);
        EXPECT_EQ(kFrThemes[i].dark, i < 9) << keys[i];
    }
}

// The status colours repeat palette hues; the accent is palette[0] except in the two
// Catppuccin flavours, whose accent is the mauve. A slip in the table breaks one of these.
TEST(Themes, ColourRolesAgreeWithThePalette) {
    for (const FrTheme& t : kFrThemes) {
        EXPECT_TRUE(same(t.green, t.palette[1])) << t.key;
        EXPECT_TRUE(same(t.yellow, t.palette[2])) << t.key;
        EXPECT_TRUE(same(t.red, t.palette[3])) << t.key;
        bool catppuccin = std::string(t.key).rfind("catppuccin", 0) == 0;
        EXPECT_EQ(same(t.accent, t.palette[0]), !catppuccin) << t.key;
        if (catppuccin) {
            EXPECT_TRUE(same(t.accent, t.palette[4])) << t.key;
        }
    }
}

TEST(Themes, SpotColours) {
    const FrTheme& sd = *fr_theme_find("solarized-dark");
    EXPECT_TRUE(same(sd.surface, FrRgb8{0x07, 0x36, 0x42}));
    EXPECT_TRUE(same(sd.selection, sd.surface));
    const FrTheme& dr = *fr_theme_find("dracula");
    EXPECT_TRUE(same(dr.selection, FrRgb8{0x44, 0x47, 0x5a}));
    EXPECT_TRUE(same(dr.border, dr.selection));
    const FrTheme& gl = *fr_theme_find("github-light");
    EXPECT_TRUE(same(gl.bg, FrRgb8{0xff, 0xff, 0xff}));
    EXPECT_TRUE(same(gl.palette[7], FrRgb8{0xbf, 0x39, 0x89}));
}

TEST(Themes, ListingLines) {
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    fr_theme_list(f);
    std::fclose(f);
    std::string s(text, size);
    free(text);
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 13);
    EXPECT_EQ(s.substr(0, s.find('\n') + 1),
              "Available themes (--theme <name> or FERRULE_THEME=<name>):\n");
    EXPECT_NE(s.find("\n  github-dark          GitHub Primer dark; most-installed VS Code color "
                     "theme family. (dark)\n"),
              std::string::npos);
    EXPECT_NE(s.find("\n  solarized-light      Ink-on-cream Solarized counterpart sharing the "
                     "accent set. (light)\n"),
              std::string::npos);
}

TEST(Themes, NoActiveThemeAtStart) { EXPECT_EQ(fr_theme_active_ref(), nullptr); }

// --- The design tokens a theme gives ---------------------------------------------------

class ThemeDesign : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("FERRULE_ROUNDED"); }
    void TearDown() override {
        unsetenv("FERRULE_ROUNDED");
        xf::design_ref() = xf::DesignTokens{};
    }
};

TEST_F(ThemeDesign, NullThemeChangesNothing) {
    fr_apply_design(nullptr);
    EXPECT_FALSE(xf::design_ref().active);
}

TEST_F(ThemeDesign, ThemesSetShadowBackdropAndAccents) {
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

TEST_F(ThemeDesign, EqualDistancesKeepTheEarlierCandidate) {
    FrTheme t = kFrThemes[0];
    for (FrRgb8& p : t.palette) p = {0, 0, 0};
    t.accent = {140, 90, 255};      // 10 from violet
    t.palette[2] = {160, 90, 255};  // also 10: the accent, earlier, wins
    fr_apply_design(&t);
    EXPECT_EQ(xf::design_ref().accent_violet, (Srgb{140, 90, 255}));
    t.accent = {0, 0, 0};
    t.palette[5] = {140, 90, 255};  // now palette[2] is the earlier of the two
    fr_apply_design(&t);
    EXPECT_EQ(xf::design_ref().accent_violet, (Srgb{160, 90, 255}));
}

TEST_F(ThemeDesign, PinkFallsBackToVioletWhenEveryCandidateIsViolet) {
    FrTheme t = kFrThemes[0];
    t.accent = {10, 20, 30};
    for (FrRgb8& p : t.palette) p = t.accent;
    fr_apply_design(&t);
    EXPECT_EQ(xf::design_ref().accent_violet, (Srgb{10, 20, 30}));
    EXPECT_EQ(xf::design_ref().accent_pink, (Srgb{10, 20, 30}));
}

TEST_F(ThemeDesign, RoundedSwitch) {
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
            EXPECT_EQ(xf::design_ref().shadow_alpha, 0.45);
            EXPECT_EQ(xf::design_ref().backdrop, (Srgb{13, 17, 23}));
        }
    }
}

}  // namespace
